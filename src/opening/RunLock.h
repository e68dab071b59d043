// One run per company at a time. Two runs of the wizard for the same company would copy
// the same series twice and mark each other's wizard-run records; the second one is
// refused before it writes anything.
//
// The lock is a row of the wizard's own table ASISTENTESERIESBLOQUEO, one per company,
// which the run keeps updated and uncommitted, in a transaction that does not wait, on a
// connection of its own held open for the whole run. Another run that tries the same
// update gets a lock conflict at once. The server lets the row go when the run ends in
// any way, a crash included: the transaction is rolled back with its connection.
#pragma once

#include "db/Connection.h"
#include "db/Transaction.h"

#include <QString>
#include <QStringList>

namespace run_lock {

/// The table of the locks, the wizard's own.
inline const QString kTable = QStringLiteral("ASISTENTESERIESBLOQUEO");

class RunLock {
public:
    RunLock();
    /// Lets the lock go (rollback, disconnect). Never throws.
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    /// Takes the lock of `companyId` in the database `databaseName`, connecting with
    /// `connectionParams` ("user_name=", "password="). The table is made the first time
    /// and the company's row added when missing, each committed. True when the lock is
    /// held now; false when another run of the same company holds it (nothing is left
    /// open then). Any other failure of the server throws its error.
    bool acquire(const QString& databaseName, const QStringList& connectionParams, int companyId);

    bool held() const { return m_transaction.inTransaction(); }

    /// Lets the lock go; does nothing when it is not held.
    void release();

private:
    void createTableIfMissing();
    /// False when another run is adding the same row right now.
    bool addRowIfMissing(int companyId);

    db::Connection m_connection;
    db::Transaction m_transaction{&m_connection};
};

} // namespace run_lock
