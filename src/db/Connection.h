// A connection to one Firebird database, in the manner the wizard needs it:
// database name as given, "user_name=" / "password=" parameters, SQL dialect 1.
#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace Firebird { class IAttachment; }

namespace db {

class Transaction;
class Statement;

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

    /// Next value of a generator: "SELECT GEN_ID(%s, %d) FROM RDB$DATABASE".
    int64_t generatorValue(const QString& generator, int increment = 1);

    Firebird::IAttachment* handle() const { return m_attachment; }

    // Bookkeeping so that disconnect can end what still refers to the attachment.
    void attach(Transaction* t);
    void detach(Transaction* t);
    void attach(Statement* s);
    void detach(Statement* s);

    /// Server text with this connection's password blanked out, should it ever appear.
    QString scrub(const QString& text) const;

private:
    void attachOrCreate(bool create, int pageSize);
    QString paramValue(const QString& name) const;

    QString m_databaseName;
    QStringList m_params;
    Firebird::IAttachment* m_attachment = nullptr;
    Transaction* m_defaultTransaction = nullptr;
    std::vector<Transaction*> m_transactions;
    std::vector<Statement*> m_statements;
    // Kept prepared between calls, one per generator: new records take their keys one
    // generator value at a time, often from two generators in turn (a series and its record).
    std::map<QString, std::unique_ptr<Statement>> m_generatorStatements;
};

/// The client library answers SIGINT and SIGTERM by shutting down every attachment of
/// the process, and the process then lives on with dead connections. A program that
/// ends itself on those signals, committing and disconnecting first, turns that off
/// while it handles them; with `on` false the library does as it did.
void setProgramEndsOnSignals(bool on);

} // namespace db
