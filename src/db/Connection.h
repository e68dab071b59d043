// A connection to one Firebird database, in the manner the wizard needs it:
// database name as given, "user_name=" / "password=" parameters, SQL dialect 1.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace Firebird { class IAttachment; }

namespace db {

class Transaction;

/// What lives on a connection and must let go of it when the attachment ends: its
/// statements and its transactions. The connection knows them only through this, so
/// that it depends on neither.
class ConnectionUser {
public:
    /// The attachment is about to end: a statement releases its server handles, a
    /// transaction ends its work.
    virtual void connectionClosing() = 0;
    /// The connection object itself is going: forget it.
    virtual void connectionGone() = 0;

protected:
    ~ConnectionUser() = default;
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// A local path opens the database in-process; "server:path" reaches a server.
    void setDatabaseName(const QString& name) { m_databaseName = name; }
    const QString& databaseName() const { return m_databaseName; }

    /// Connection parameters as "name=value" lines ("user_name=SYSDBA", "password=...").
    QStringList& params() { return m_params; }
    const QStringList& params() const { return m_params; }

    /// Character set the client speaks; the ERP's text is Windows-1252.
    static constexpr const char* kCharacterSet = "WIN1252";
    static constexpr int kSqlDialect = 1;

    void connect();
    /// Creates the database named by databaseName() (dialect 1, default character set
    /// NONE, forced writes off) and leaves the connection attached to it.
    void createDatabase(int pageSize = 16384);
    /// Ends every active transaction with commit, drops the statements' server
    /// handles and detaches. Does nothing when not connected.
    void disconnect();
    bool connected() const { return m_attachment != nullptr; }

    /// The transaction that statements without one of their own use.
    void setDefaultTransaction(Transaction* t) { m_defaultTransaction = t; }
    Transaction* defaultTransaction() const { return m_defaultTransaction; }

    Firebird::IAttachment* handle() const { return m_attachment; }

    // Bookkeeping so that disconnect can end what still refers to the attachment: the
    // statements release their handles before the transactions end.
    void attachStatement(ConnectionUser* statement);
    void detachStatement(ConnectionUser* statement);
    void attachTransaction(ConnectionUser* transaction);
    void detachTransaction(ConnectionUser* transaction);

    /// Server text with this connection's password blanked out, should it ever appear.
    QString scrub(const QString& text) const;

private:
    void attachOrCreate(bool create, int pageSize);
    QString paramValue(const QString& name) const;

    QString m_databaseName;
    QStringList m_params;
    Firebird::IAttachment* m_attachment = nullptr;
    Transaction* m_defaultTransaction = nullptr;
    std::vector<ConnectionUser*> m_transactions;
    std::vector<ConnectionUser*> m_statements;
};

/// The client library answers SIGINT and SIGTERM by shutting down every attachment of
/// the process, and the process then lives on with dead connections. A program that
/// ends itself on those signals, committing and disconnecting first, turns that off
/// while it handles them; with `on` false the library does as it did.
void setProgramEndsOnSignals(bool on);

} // namespace db
