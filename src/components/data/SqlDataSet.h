// An SQL dataset over the access layer: a select with named parameters whose
// rows are read when it opens, and, when it is updatable, the insert, modify and
// delete statements that write a posted or deleted record back (":OLD_<column>"
// parameters carry the record's values before the edit), plus a generator-fed key.
#pragma once

#include "components/data/DataSet.h"
#include "db/Connection.h"
#include "db/SqlParams.h"
#include "db/Generator.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <QHash>

#include <functional>

namespace zk {

class SqlDataSet : public DataSet {
    Q_OBJECT
public:
    explicit SqlDataSet(QObject* parent = nullptr);
    ~SqlDataSet() override;

    void setDatabase(db::Connection* connection);
    db::Connection* database() const { return m_database; }
    void setTransaction(db::Transaction* transaction) { m_transaction = transaction; }
    /// The dataset's transaction, or its connection's default one.
    db::Transaction* transaction() const;

    /// The select statement (for a query, its only statement), as lines.
    QStringList& SelectSQL() { return m_selectSql; }
    QStringList& SQL() { return m_selectSql; }
    QStringList& InsertSQL() { return m_insertSql; }
    QStringList& ModifySQL() { return m_modifySql; }
    QStringList& DeleteSQL() { return m_deleteSql; }
    QStringList& RefreshSQL() { return m_refreshSql; }

    /// Sets a parameter of the select, by name without letter case. Throws, as a statement
    /// does, when the select has no parameter of that name, so that a misspelt name does not
    /// leave the select's own parameter null; the select is therefore assigned first.
    void setParam(const QString& name, const Value& value);
    Value param(const QString& name) const { return m_params.value(name.toUpper()); }
    /// The select's parameter names, upper case, each once, in order of first use.
    const QStringList& paramNames() { return m_paramNames.of(m_selectSql); }
    bool hasParam(const QString& name) { return paramNames().contains(name.toUpper()); }

    /// The key field filled from a generator when a record is created.
    struct GeneratorLink {
        QString field;
        QString generator;
        int increment = 1;
    };
    GeneratorLink GeneratorField;

    bool canInsert() const override { return !m_insertSql.isEmpty(); }

    /// The kind of a write reported to OnWritten.
    enum class WriteKind { Insert, Update, Delete };
    /// Raised after a record has been written and before anything commits it, so that what
    /// the write changed can be recorded in the same transaction. When it fails, the write
    /// is taken back with everything else not yet committed in the transaction
    /// (rollback-retaining) and the error reaches the caller.
    std::function<void(SqlDataSet&, WriteKind, const std::vector<Value>& values, const std::vector<Value>& old)>
        OnWritten;

    /// Reads the current record again through the refresh statement, whose parameters are
    /// the record's fields of the same names (":OLD_<column>" too), so that it holds what
    /// is stored now without the whole select being read again. False, with the record
    /// left as it was, when the statement finds no row (the record is no longer stored)
    /// or the dataset has no refresh statement or no record.
    bool refreshRecord();

    /// Runs the statement text as a statement without result (queries used for writes).
    void execSQL();
    /// Prepares the select if it is not prepared with its current text.
    void prepare();
    bool prepared() const;
    /// Drops the prepared select.
    void unprepare();

protected:
    void internalOpen(std::vector<std::vector<Value>>& rows) override;
    void internalClose() override;
    void internalPost(bool inserting, const std::vector<Value>& values, const std::vector<Value>& old) override;
    void internalDelete(const std::vector<Value>& old) override;
    bool keepsFieldsOnClose() const override { return false; }
    void DoOnNewRecord() override;
    /// Declares the fields from the select's columns when none are declared.
    void defineFields() override;

private:
    void runWrite(QStringList& sql, db::Statement& st, const std::vector<Value>& values, const std::vector<Value>& old);
    void reportWrite(WriteKind kind, const std::vector<Value>& values, const std::vector<Value>& old);
    void markReadOnlyFields();

    db::Connection* m_database = nullptr;
    db::Transaction* m_transaction = nullptr;
    /// The key generator's statement, kept prepared from one new record to the next.
    std::unique_ptr<db::GeneratorReader> m_generator;
    QStringList m_selectSql, m_insertSql, m_modifySql, m_deleteSql, m_refreshSql;
    QHash<QString, Value> m_params;
    db::ParamNames m_paramNames;
    /// The column of each field in a statement's result, found by name once for the
    /// statement text, its column count and the field names it was found for.
    struct ColumnMap {
        std::vector<int> columns;
        QStringList sql, fields;
        int count = -1;
    };
    const std::vector<int>& columnMap(ColumnMap& cache, const db::Statement& st);
    ColumnMap m_selectColumns, m_refreshColumns;
    db::Statement m_select, m_insert, m_modify, m_delete, m_refresh;
};

} // namespace zk
