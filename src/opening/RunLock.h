// One run per company at a time. Two runs of the wizard for the same company would copy
// the same series twice and mark each other's wizard-run records; the second one is
// refused before it writes anything.
//
// The lock is a row of the wizard's own table ASISTENTESERIESBLOQUEO, one per company,
// which the run keeps updated and uncommitted, in a transaction that does not wait, on a
// connection of its own held open for the whole run. Another run that tries the same
// update gets a lock conflict at once. The server lets the row go when the run ends in
// any way, a crash included: the transaction is rolled back with its connection.
//
// The row names, committed, the server's number of the connection that holds it
// (CONEXION, CURRENT_CONNECTION): a run that is refused finds the holder in the server's
// list of attachments (MON$ATTACHMENTS), says who it is, from which machine and since
// when, and SYSDBA may end it when it no longer answers (a machine switched off or cut
// from the network keeps its attachment until the server notices, hours later). A run
// whose lock connection has been ended finds out before its next process.
#pragma once

#include "db/Connection.h"
#include "db/Transaction.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace run_lock {

/// The table of the locks, the wizard's own.
inline const QString kTable = QStringLiteral("ASISTENTESERIESBLOQUEO");

/// The run that holds a company's lock, as the server's list of attachments shows the
/// connection that took it.
struct Holder {
    int attachmentId = 0;
    QString user;
    QString remoteAddress;  ///< empty for a connection in the server's own process (embedded)
    QString remoteHost;
    QString remoteProcess;  ///< the program's path on its machine
    int remotePid = 0;
    QDateTime since;        ///< when the connection was made
};

/// "el usuario SYSDBA, en el equipo PC-ALMACEN (192.168.1.20), con el programa
/// AsistenteSeries.exe, desde el 14/12/2026 a las 10:23": who holds the lock, in words.
QString describe(const Holder& holder);

class RunLock {
public:
    RunLock();
    /// Lets the lock go (rollback, disconnect). Never throws.
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    /// Takes the lock of `companyId` in the database `databaseName`, connecting with
    /// `connectionParams` ("user_name=", "password="). The table is made the first time
    /// (or given its connection column), and the company's row added when missing, each
    /// committed. True when the lock is held now; false when another run of the same
    /// company holds it (nothing is left open then; holder() tells who, when the server
    /// knows). Any other failure of the server throws its error.
    bool acquire(const QString& databaseName, const QStringList& connectionParams, int companyId);

    bool held() const { return m_transaction.inTransaction(); }

    /// After a refused acquire: the run that holds the lock, when its connection is in the
    /// server's list.
    const std::optional<Holder>& holder() const { return m_holder; }

    /// Ends, as SYSDBA, the holder's connection to the database (and the other
    /// connections of the same program there, unless that program is this one), so that
    /// the lock can be taken. Connects on its own to `databaseName`. Throws the server's
    /// error when it refuses.
    static void endHolder(const QString& databaseName, const QStringList& connectionParams, const Holder& holder);

    /// Whether the lock still stands: its connection is alive and the row is still held
    /// by it. False once the server has ended the connection (an administrator, a
    /// network cut) or the lock was let go. Never throws.
    bool stillHeld();

    /// Lets the lock go; does nothing when it is not held.
    void release();

private:
    void prepareTable();
    /// False when another run is adding the same row right now.
    bool addRowIfMissing(int companyId);
    /// The committed row names this connection; false when another run holds the row.
    bool nameThisConnection(int companyId);
    /// Holds the row while it names this connection; false when another run has named
    /// itself meanwhile or holds it.
    bool holdOwnRow(int companyId);
    std::optional<Holder> findHolder(int companyId);

    db::Connection m_connection;
    db::Transaction m_transaction{&m_connection};
    int m_companyId = 0;
    std::optional<Holder> m_holder;
};

} // namespace run_lock
