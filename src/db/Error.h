// One exception type for everything the SQL server refuses.
#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace db {

/// What the server's status vector says besides its formatted text: the reason a failure
/// happened lies in its secondary codes and in the operating system's error number (an I/O
/// error of "open" is a missing file, a refused permission or a full disk by these).
struct ServerStatus {
    /// Every error code of the vector in order; the primary one first.
    std::vector<long> codes;
    /// The strings the codes carry, in order ("read-write", "database", a file name...).
    QStringList arguments;
    /// The error number of the failed system call, as the server's own system reported it:
    /// errno on a Unix server, the Windows error code on a Windows one; 0 when none.
    long unixError = 0;
    long windowsError = 0;
    /// A unique key refused because of a row no other transaction has committed: another
    /// user is writing the same key, and may still roll it back. The server reports it as
    /// it reports a committed repeated value; the statement that ran finds it out.
    bool keyNotCommitted = false;
};

/// Raised for every server or client-library error. `what()` holds the server's
/// own formatted message text (never a password).
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, long iscCode = 0, QString sqlState = {}, ServerStatus status = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_iscCode(iscCode),
          m_sqlState(std::move(sqlState)), m_status(std::move(status)) {
        if (m_status.codes.empty() && iscCode != 0)
            m_status.codes.push_back(iscCode);
    }

    /// The message text as the server formatted it.
    const QString& message() const noexcept { return m_message; }
    /// Primary ISC error code (0 when the error did not come from the server).
    long iscCode() const noexcept { return m_iscCode; }
    /// Five-character SQLSTATE, empty when unknown.
    const QString& sqlState() const noexcept { return m_sqlState; }
    /// The rest of the status vector.
    const ServerStatus& status() const noexcept { return m_status; }
    /// Whether the status vector holds `code`, as its primary code or a secondary one.
    bool hasCode(long code) const {
        return std::find(m_status.codes.begin(), m_status.codes.end(), code) != m_status.codes.end();
    }

private:
    QString m_message;
    long m_iscCode;
    QString m_sqlState;
    ServerStatus m_status;
};

} // namespace db
