// A transaction on one connection, started with the wizard's parameters
// "read_committed", "rec_version", "nowait".
#pragma once

#include "db/Connection.h"

#include <QStringList>

namespace Firebird { class ITransaction; }

namespace db {

class Transaction : public ConnectionUser {
public:
    explicit Transaction(Connection* connection = nullptr);
    /// Ends an active transaction: with rollback, unless it ends with its connection
    /// (setEndsWithConnection), then with commit. Never throws.
    ~Transaction();

    void connectionClosing() override { endForDisconnect(); }
    void connectionGone() override { setConnection(nullptr); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void setConnection(Connection* connection);
    Connection* connection() const { return m_connection; }

    /// A transaction that lives exactly as long as its connection, as those of a data
    /// module do: destroyed while active, it ends as the connection's disconnect would
    /// end it, with commit, so that the order in which the two go away does not decide
    /// what happens to the work. Off by default: a transaction object that goes away
    /// while its connection lives on rolls back what it did not commit.
    void setEndsWithConnection(bool on) { m_endsWithConnection = on; }
    bool endsWithConnection() const { return m_endsWithConnection; }

    /// Transaction parameters, one per line, by their names without the isc_tpb_ prefix.
    QStringList& params() { return m_params; }

    void start();
    void commit();
    /// Does nothing when nothing has been written since the last commit or rollback.
    void commitRetaining();
    void rollback();
    void rollbackRetaining();
    bool inTransaction() const { return m_handle != nullptr; }

    Firebird::ITransaction* handle() const { return m_handle; }

    /// Called by the connection when it goes away under an active transaction.
    void endForDisconnect();

    /// A statement is about to change data in the transaction (or its metadata).
    void noteWrite() { m_writesPending = true; }

    /// Fault injection for tests: a function run before every commit and commit-retaining
    /// of every transaction, told whether anything has been written since the last one (a
    /// test counts those and ends the process at a chosen one). Null, and so never run, in
    /// the program.
    using CommitObserver = void (*)(bool writesPending);
    static void setCommitObserver(CommitObserver observer);

private:
    QByteArray buildTpb() const;
    void aboutToCommit();

    Connection* m_connection = nullptr;
    QStringList m_params{QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                         QStringLiteral("nowait")};
    Firebird::ITransaction* m_handle = nullptr;
    bool m_writesPending = false;
    bool m_endsWithConnection = false;
};

} // namespace db
