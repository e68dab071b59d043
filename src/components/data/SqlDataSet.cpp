/*
 * Runs a dataset's select, insert, modify, delete and refresh statements and moves values between
 * their parameters, result columns and the fields. Opening prepares the select, binds the stored
 * parameters and copies the rows into memory in field order. Posting and deleting go through
 * runWrite, which binds parameters by field name, and then reportWrite, which hands the write to
 * OnWritten. Statement text and transaction are passed on just before use, so a change to either
 * takes effect at the next run. This code issues no commit itself.
 */
#include "components/data/SqlDataSet.h"

#include "db/SqlParams.h"

namespace zk {

SqlDataSet::SqlDataSet(QObject* parent) : DataSet(parent) {}
SqlDataSet::~SqlDataSet() = default;

// The key generator's reader is not touched here; DoOnNewRecord sees that its connection differs
// and makes a new one.
void SqlDataSet::setDatabase(db::Connection* connection) {
    m_database = connection;
    for (db::Statement* st : {&m_select, &m_insert, &m_modify, &m_delete, &m_refresh})
        st->setConnection(connection);
}

db::Transaction* SqlDataSet::transaction() const {
    if (m_transaction)
        return m_transaction;
    return m_database ? m_database->defaultTransaction() : nullptr;
}

void SqlDataSet::setParam(const QString& name, const Value& value) {
    m_params.insert(m_paramNames.require(m_selectSql, name), value);
}

void SqlDataSet::prepare() {
    m_select.setTransaction(transaction());
    if (m_select.sql() != m_selectSql)
        m_select.sql() = m_selectSql;
    m_select.prepare();
}

// Compares the text too, so editing SelectSQL() makes the dataset count as unprepared even while
// the old statement is still held.
bool SqlDataSet::prepared() const { return m_select.prepared() && m_select.sql() == m_selectSql; }

void SqlDataSet::unprepare() { m_select.unprepare(); }

void SqlDataSet::defineFields() {
    // Fields declared beforehand are kept; those taken from an earlier result are rebuilt, since
    // the select may have changed.
    if (fieldCount() > 0 && !fieldsFromResult())
        return;
    if (fieldsFromResult())
        clearFields();
    prepare();
    for (const db::Column& c : m_select.columns()) {
        FieldType type = c.type;
        if (type == FieldType::Date || type == FieldType::Time)
            type = FieldType::Timestamp;
        Field& f = addField(c.name, type, c.size);
        // A column without a relation name is never required, even when it is not nullable.
        f.setRequired(!c.nullable && !c.relation.isEmpty());
    }
    setFieldsFromResult(true);
    markReadOnlyFields();
}

// Columns that neither the insert nor the modify statement writes (joined,
// display-only columns) are read-only; a read-only dataset leaves them all writable
// in memory since nothing is written back.
void SqlDataSet::markReadOnlyFields() {
    if (m_insertSql.isEmpty() && m_modifySql.isEmpty())
        return;
    // With an insert using :ID and :NAME and a modify using :NAME and :OLD_ID, ID and NAME stay
    // writable and a joined CITY becomes read-only. OLD_ID alone would not make ID writable, as
    // the prefix is not stripped here.
    QStringList written = db::parseNamedParams(m_insertSql.join(QLatin1Char('\n'))).names;
    written += db::parseNamedParams(m_modifySql.join(QLatin1Char('\n'))).names;
    for (const auto& f : fields())
        if (!written.contains(f->fieldName().toUpper()))
            f->setReadOnly(true);
}

void SqlDataSet::internalOpen(std::vector<std::vector<Value>>& rows) {
    prepare();
    m_select.clearParams();
    // Goes by the statement's own names: a parameter never set gets a default Value, and values
    // kept for names no longer in the select are ignored.
    for (const QString& name : m_select.paramNames())
        m_select.setParam(name, m_params.value(name));
    m_select.open();
    rows.clear();
    const int count = m_select.columnCount();
    const std::vector<int>& map = columnMap(m_selectColumns, m_select);
    while (m_select.fetch()) {
        // A field with no matching column keeps the default Value in its place.
        std::vector<Value> row(static_cast<size_t>(fieldCount()));
        for (int i = 0; i < fieldCount(); ++i)
            if (map[size_t(i)] >= 0 && map[size_t(i)] < count)
                row[size_t(i)] = m_select.value(map[size_t(i)]);
        rows.push_back(std::move(row));
    }
    m_select.close();
}

const std::vector<int>& SqlDataSet::columnMap(ColumnMap& cache, const db::Statement& st) {
    QStringList names;
    for (int i = 0; i < fieldCount(); ++i)
        names << field(i).fieldName();
    // Fields ID, NAME, TOTAL over a select returning NAME, ID give 1, 0 and a negative index,
    // which callers skip. A change of text, field names or column count rebuilds the map.
    if (cache.sql != st.sql() || cache.fields != names || cache.count != st.columnCount()) {
        cache.columns.assign(size_t(fieldCount()), -1);
        for (int i = 0; i < fieldCount(); ++i)
            cache.columns[size_t(i)] = st.columnIndex(names[i]);
        cache.sql = st.sql();
        cache.fields = names;
        cache.count = st.columnCount();
    }
    return cache.columns;
}

void SqlDataSet::internalClose() { m_select.close(); }

void SqlDataSet::runWrite(QStringList& sql, db::Statement& st, const std::vector<Value>& values,
                          const std::vector<Value>& old) {
    if (sql.isEmpty())
        throw db::Error(QStringLiteral("%1: No se puede modificar un conjunto de datos de solo lectura").arg(objectName()));
    st.setTransaction(transaction());
    if (st.sql() != sql)
        st.sql() = sql;
    st.clearParams();
    for (const QString& name : st.paramNames()) {
        // OLD_ID loses its four-character prefix and takes field ID from the values before the
        // edit; plain ID takes the new value.
        const bool isOld = name.startsWith(QLatin1String("OLD_"));
        const Field* f = findField(isOld ? name.mid(4) : name);
        if (!f)
            continue; // left null
        const std::vector<Value>& source = isOld ? old : values;
        if (size_t(f->index()) < source.size())
            st.setParam(name, source[size_t(f->index())]);
    }
    st.execute();
}

void SqlDataSet::reportWrite(WriteKind kind, const std::vector<Value>& values, const std::vector<Value>& old) {
    if (!OnWritten)
        return;
    try {
        OnWritten(*this, kind, values, old);
    } catch (...) {
        // A write whose record cannot be kept must not become permanent without it.
        db::Transaction* t = transaction();
        if (t && t->inTransaction()) {
            // A failing rollback is swallowed so that the rethrow below still carries the error
            // from OnWritten.
            try {
                t->rollbackRetaining();
            } catch (const std::exception&) {
            }
        }
        throw;
    }
}

void SqlDataSet::internalPost(bool inserting, const std::vector<Value>& values, const std::vector<Value>& old) {
    if (inserting)
        runWrite(m_insertSql, m_insert, values, old);
    else
        runWrite(m_modifySql, m_modify, values, old);
    // Reached only when the write did not throw.
    reportWrite(inserting ? WriteKind::Insert : WriteKind::Update, values, old);
}

void SqlDataSet::internalDelete(const std::vector<Value>& old) {
    // The old values serve as both sets, so :ID and :OLD_ID bind alike in a delete.
    runWrite(m_deleteSql, m_delete, old, old);
    reportWrite(WriteKind::Delete, old, old);
}

void SqlDataSet::DoOnNewRecord() {
    if (!GeneratorField.field.isEmpty() && !GeneratorField.generator.isEmpty()) {
        if (!m_database)
            throw db::Error(QStringLiteral("%1: Sin base de datos").arg(objectName()));
        // The reader is reused until the connection, generator name or increment changes.
        if (!m_generator || m_generator->connection() != m_database ||
            m_generator->generator() != GeneratorField.generator || m_generator->increment() != GeneratorField.increment)
            m_generator = std::make_unique<db::GeneratorReader>(*m_database, GeneratorField.generator,
                                                                GeneratorField.increment);
        const int64_t key = m_generator->next();
        // The key is in the record before the base class's step runs.
        fieldByName(GeneratorField.field).setValue(Value(int32_t(key)));
    }
    DataSet::DoOnNewRecord();
}

bool SqlDataSet::refreshRecord() {
    checkBrowseMode();
    if (isEmpty() || m_refreshSql.isEmpty())
        return false;
    const int row = currentRow();
    // Works on a copy, so a failure or a missing row leaves the record in memory unchanged.
    std::vector<Value> values = recordAt(row);
    m_refresh.setTransaction(transaction());
    if (m_refresh.sql() != m_refreshSql)
        m_refresh.sql() = m_refreshSql;
    m_refresh.clearParams();
    for (const QString& name : m_refresh.paramNames()) {
        const Field* f = findField(name.startsWith(QLatin1String("OLD_")) ? name.mid(4) : name);
        if (f)
            m_refresh.setParam(name, values[size_t(f->index())]);
    }
    m_refresh.open();
    const bool found = m_refresh.fetch();
    if (found) {
        const std::vector<int>& map = columnMap(m_refreshColumns, m_refresh);
        // Fields the refresh statement does not return keep the values they had.
        for (int i = 0; i < fieldCount(); ++i)
            if (map[size_t(i)] >= 0)
                values[size_t(i)] = m_refresh.value(map[size_t(i)]);
    }
    m_refresh.close();
    if (found)
        replaceRecord(row, std::move(values));
    return found;
}

void SqlDataSet::execSQL() {
    // A local statement is used, so the prepared select and its state are left alone.
    db::Statement st(m_database, transaction());
    st.sql() = m_selectSql;
    for (const QString& name : st.paramNames())
        st.setParam(name, m_params.value(name));
    st.execute();
}

} // namespace zk
