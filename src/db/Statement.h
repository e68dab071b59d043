// An SQL statement on one connection and transaction: text held as lines,
// named ":Param" parameters, execution without result or a result read row by row.
#pragma once

#include "db/Connection.h"
#include "db/SqlParams.h"
#include "db/Value.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace db {

class Connection;
class Transaction;

/// The kinds of column the wizard's datasets distinguish.
enum class FieldType { Unknown, SmallInt, Integer, BigInt, Double, String, FixedChar, Timestamp, Date, Time, Blob, TextBlob, Boolean };

struct Column {
    QString name;      ///< the column's name in the result (its alias), upper case as the server gives it
    QString field;     ///< the underlying table column, empty for expressions
    QString relation;  ///< the underlying table, empty for expressions
    FieldType type = FieldType::Unknown;
    int size = 0;      ///< characters for text columns, bytes otherwise
    int scale = 0;
    bool nullable = true;
};

class Statement : public ConnectionUser {
public:
    explicit Statement(Connection* connection = nullptr, Transaction* transaction = nullptr);
    ~Statement();

    void connectionClosing() override { releaseHandles(); }
    void connectionGone() override { setConnection(nullptr); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void setConnection(Connection* connection);
    Connection* connection() const { return m_connection; }
    /// Without a transaction of its own the statement uses the connection's default one.
    void setTransaction(Transaction* transaction) { m_transaction = transaction; }
    Transaction* transaction() const;

    /// The statement text as a list of lines; callers clear, replace and append lines.
    QStringList& sql() { return m_sql; }
    const QStringList& sql() const { return m_sql; }
    void setSql(const QString& text) { m_sql = text.split(QLatin1Char('\n')); }
    QString sqlText() const { return m_sql.join(QLatin1Char('\n')); }

    /// Parameter names of the current text, upper case, each once, in order of first use.
    QStringList paramNames() const;
    bool hasParam(const QString& name) const;
    /// Sets a parameter by name, ignoring letter case; every place that uses the name gets it.
    /// Throws when the text has no such parameter.
    void setParam(const QString& name, const Value& value);
    Value param(const QString& name) const;
    void clearParams() { m_params.clear(); }

    /// Prepares the text on the server; a second call with an unchanged text does nothing.
    void prepare();
    bool prepared() const;
    void unprepare();

    /// Runs a statement without result (insert, update, delete, DDL). A select is opened instead.
    void execute();
    /// Rows the last execute changed.
    int rowsAffected() const;

    void open();
    /// Runs a select that returns exactly one row (a generator's next value from
    /// RDB$DATABASE, say) and reads the row in one call to the server, where open, fetch and
    /// close take three.
    void selectSingleRow();
    /// Moves to the next row; false (and eof) when there are no more.
    bool fetch();
    void close();
    bool isOpen() const;
    bool eof() const { return m_eof; }

    int columnCount() const { return int(m_columns.size()); }
    const Column& column(int index) const { return m_columns.at(size_t(index)); }
    const std::vector<Column>& columns() const { return m_columns; }
    /// Index of a column by name, ignoring letter case; -1 when absent.
    int columnIndex(const QString& name) const;
    Value value(int index) const;
    /// Throws when the result has no such column.
    Value value(const QString& name) const;

    /// Drops the server handles (used when the connection goes away).
    void releaseHandles();

private:
    struct Handles;
    void bindInput();
    /// Takes the value of each marker, in order, and returns the kind and length of each,
    /// which decide the input message's layout.
    std::vector<uint32_t> collectInputValues();
    /// Writes the values into the input message, storing blob values first.
    void writeInputValues();
    void describeOutput();
    void decodeRow();
    void requireConnection() const;

    Connection* m_connection = nullptr;
    Transaction* m_transaction = nullptr;
    QStringList m_sql;
    QStringList m_preparedLines; // the text as last prepared
    QStringList m_markerNames; // one per '?' of the prepared text
    mutable ParamNames m_names;
    QHash<QString, Value> m_params;

    std::unique_ptr<Handles> m_h; // server handles and message buffers
    std::vector<Column> m_columns;
    std::vector<Value> m_row;
    bool m_eof = true;
    mutable int m_rowsAffected = 0;
    mutable bool m_rowsAffectedKnown = true;
};

} // namespace db
