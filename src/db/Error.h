// One exception type for everything the SQL server refuses.
#pragma once

#include <QString>
#include <stdexcept>
#include <string>

namespace db {

/// Raised for every server or client-library error. `what()` holds the server's
/// own formatted message text (never a password).
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, long iscCode = 0, QString sqlState = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_iscCode(iscCode),
          m_sqlState(std::move(sqlState)) {}

    /// The message text as the server formatted it.
    const QString& message() const noexcept { return m_message; }
    /// Primary ISC error code (0 when the error did not come from the server).
    long iscCode() const noexcept { return m_iscCode; }
    /// Five-character SQLSTATE, empty when unknown.
    const QString& sqlState() const noexcept { return m_sqlState; }

private:
    QString m_message;
    long m_iscCode;
    QString m_sqlState;
};

} // namespace db
