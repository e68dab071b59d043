/*
 * Records each step of a run as rows of ASISTENTESERIESDIARIO and reads them back to tell where
 * the processes of a company and year stand. Every row goes through write(), which takes company,
 * year and process from the scope in force; the named methods and datasetWrite() choose the
 * operation, table, column and values it stores. Row keys come from one generator, so their order
 * is the order of events: runStates() replays the rows by key, and position() gives a bookmark
 * that count() and entries() accept as their starting row. The table must exist before anything is
 * written with the journal enabled. With it disabled, writes do nothing and the reading methods
 * return zero or empty results.
 */
#include "opening/Journal.h"

#include "db/Connection.h"
#include "db/Schema.h"
#include "db/Transaction.h"

#include <QDateTime>

#include <stdexcept>

namespace journal {

namespace {

using db::Value;

// Must equal the VARCHAR length of VALORANTES and VALORDESPUES in the CREATE TABLE below. Both
// text() and numberLists() cut to it, so raising it alone would make long values fail at the
// insert.
constexpr int kTextWidth = 1024;

// Rows of this table are keyed by series and activity together, and the journal has one record id:
// the series goes in IDREGISTRO and the activity, as text, in the value column.
const QString kActivityTable = QStringLiteral("ACTIVIDADSERIE");
const QString kActivityColumn = QStringLiteral("ACTIVIDAD");

/// Whether the database has a metadata object: `sql` counts it by the name given.
bool metadataExists(db::Connection& c, db::Transaction& t, const QString& sql, const QString& name) {
    // The name is compared exactly as the system tables hold it. Unquoted identifiers are stored
    // in upper case there, so a name passed in lower case would never be found.
    db::Statement st(&c, &t);
    st.setSql(sql);
    st.setParam(QStringLiteral("ParNombre"), Value(name));
    st.open();
    return st.fetch() && st.value(0).toInt() > 0;
}

const QString kCountTables = QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :ParNombre");
const QString kCountGenerators =
    QStringLiteral("SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = :ParNombre");
const QString kCountIndices = QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = :ParNombre");

/// The journal's metadata, each object with the statement that makes it.
struct MetadataObject {
    // Refers to one of the three queries above, which live as long as the program; a temporary
    // string must not be given here.
    const QString& count;
    QString name;
    QString create;
};
std::vector<MetadataObject> journalObjects() {
    // The order matters: the table has to come before its two indexes, since createIfMissing()
    // makes the objects one after another in this order.
    return {
        {kCountGenerators, QStringLiteral("GENIDASISTENTESERIESDIARIO"),
         QStringLiteral("CREATE GENERATOR GENIDASISTENTESERIESDIARIO")},
        {kCountTables, kTable,
         QStringLiteral("CREATE TABLE ASISTENTESERIESDIARIO (\n"
                        "  IDASISTENTESERIESDIARIO INTEGER NOT NULL,\n"
                        "  EMPRESA INTEGER,\n"
                        "  EJERCICIO INTEGER,\n"
                        "  PROCESO SMALLINT,\n"
                        "  OPERACION VARCHAR(10),\n"
                        "  TABLA VARCHAR(31),\n"
                        "  IDREGISTRO INTEGER,\n"
                        "  COLUMNA VARCHAR(31),\n"
                        "  VALORANTES VARCHAR(1024),\n"
                        "  VALORDESPUES VARCHAR(1024),\n"
                        "  USUARIO INTEGER,\n"
                        "  FECHA TIMESTAMP,\n"
                        "  CONSTRAINT PK_ASISTENTESERIESDIARIO PRIMARY KEY (IDASISTENTESERIESDIARIO))")},
        {kCountIndices, QStringLiteral("IX_ASISTENTESERIESDIARIO_EJER"),
         QStringLiteral("CREATE INDEX IX_ASISTENTESERIESDIARIO_EJER ON ASISTENTESERIESDIARIO (EMPRESA, EJERCICIO, PROCESO)")},
        // Where each process stands is read from its few start, stage and end rows, and
        // the series made by hand from theirs: found by operation, not among all the rows.
        {kCountIndices, QStringLiteral("IX_ASISTENTESERIESDIARIO_OPER"),
         QStringLiteral("CREATE INDEX IX_ASISTENTESERIESDIARIO_OPER ON ASISTENTESERIESDIARIO (EMPRESA, EJERCICIO, OPERACION)")},
    };
}

} // namespace

// The columns whose initial values are journaled one by one when a series is created. A table not
// named here gets an empty list, so its inserts leave just their descriptive row. The lists are
// static, so the returned reference stays valid.
const QStringList& watchedColumns(const QString& table) {
    static const QStringList none;
    static const QStringList invoices{QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"), QStringLiteral("FACTURAVENTA"),
                                      QStringLiteral("FACTURACOMPRA")};
    static const QStringList documents{
        QStringLiteral("CODIGO"),          QStringLiteral("NOMBRE"),         QStringLiteral("ALBARANVENTA"),
        QStringLiteral("TICKETVENTA"),     QStringLiteral("PEDIDOVENTA"),    QStringLiteral("PEDIDOCOMPRA"),
        QStringLiteral("ENTRADAALMACEN"),  QStringLiteral("SALIDAALMACEN"),  QStringLiteral("ALBARANCOMPRA"),
        QStringLiteral("PRESUPUESTOVENTA"), QStringLiteral("DEPOSITOVENTA"), QStringLiteral("TICKETCOMPRA"),
        QStringLiteral("PARTEPRODUCCION"), QStringLiteral("PARFABABIERTO"),  QStringLiteral("PARFABCERRADO"),
        QStringLiteral("RMAPROVEEDOR"),    QStringLiteral("RMACLIENTE")};
    if (table == QLatin1String("SERIESFACTURAS"))
        return invoices;
    if (table == QLatin1String("SERIESDOCUMENTOS"))
        return documents;
    return none;
}

// The insert is built once and reused for every row, so write() must set all eleven parameters
// each time or a value of the previous row would remain. Generator values are not given back by a
// rollback: keys may have gaps, but they keep growing.
Journal::Journal(db::Connection& connection, db::Transaction& transaction)
    : m_connection(connection), m_transaction(transaction), m_insert(&connection, &transaction),
      m_query(&connection, &transaction) {
    // The key comes from the generator inside the insert: no second round trip per row.
    m_insert.sql() = QStringList{
        QStringLiteral("INSERT INTO ASISTENTESERIESDIARIO (IDASISTENTESERIESDIARIO, EMPRESA, EJERCICIO, PROCESO,"),
        QStringLiteral("  OPERACION, TABLA, IDREGISTRO, COLUMNA, VALORANTES, VALORDESPUES, USUARIO, FECHA)"),
        QStringLiteral("VALUES (GEN_ID(GENIDASISTENTESERIESDIARIO, 1), :ParEmpresa, :ParEjercicio, :ParProceso,"),
        QStringLiteral("  :ParOperacion, :ParTabla, :ParIdRegistro, :ParColumna, :ParAntes, :ParDespues, :ParUsuario,"),
        QStringLiteral("  :ParFecha)")};
}

// True only when the generator, the table and both indexes are all there. A journal lacking just
// one index counts as absent until createIfMissing() adds it.
bool Journal::exists(db::Connection& c, db::Transaction& t) {
    for (const MetadataObject& o : journalObjects())
        if (!metadataExists(c, t, o.count, o.name))
            return false;
    return true;
}

void Journal::createIfMissing(db::Connection& c, db::Transaction& t) {
    // Object by object, each committed: a start-up interrupted half-way finishes the rest
    // at the next start.
    for (const MetadataObject& o : journalObjects()) {
        if (metadataExists(c, t, o.count, o.name))
            continue;
        db::Statement st(&c, &t);
        st.setSql(o.create);
        st.execute();
        // Commits whatever else is pending in this transaction too, so it should be called with no
        // unfinished work in it.
        t.commitRetaining();
    }
}

// Null stays null, so "no value" and "empty text" remain distinct. A text of 1500 characters
// becomes its first 1023 plus an ellipsis, 1024 in all; a value shortened like this no longer
// equals the one in the record.
Value Journal::text(const Value& v) {
    if (v.isNull())
        return {};
    QString s = v.toString();
    if (s.size() > kTextWidth)
        s = s.left(kTextWidth - 1) + QChar(0x2026);
    return Value(s);
}

void Journal::write(const QString& operation, const QString& table, const Value& id, const QString& column,
                    const Value& before, const Value& after) {
    // Checked before the scope: with the journal disabled a write outside a run passes silently,
    // and with it enabled the same call throws.
    if (!m_enabled)
        return;
    if (!m_scope)
        throw std::logic_error("journal row written outside a run");
    const RunKey& key = m_scope->key();
    m_insert.setParam(QStringLiteral("ParEmpresa"), Value(int32_t(key.companyId)));
    m_insert.setParam(QStringLiteral("ParEjercicio"), Value(int32_t(key.incomingYear)));
    m_insert.setParam(QStringLiteral("ParProceso"), Value(int16_t(m_scope->process())));
    m_insert.setParam(QStringLiteral("ParOperacion"), Value(operation));
    // An empty table or column is stored as null. Start, stage and end rows therefore have no
    // table, and an empty column tells a row about a whole record from one about a single column.
    m_insert.setParam(QStringLiteral("ParTabla"), table.isEmpty() ? Value() : Value(table));
    m_insert.setParam(QStringLiteral("ParIdRegistro"), id);
    m_insert.setParam(QStringLiteral("ParColumna"), column.isEmpty() ? Value() : Value(column));
    m_insert.setParam(QStringLiteral("ParAntes"), text(before));
    m_insert.setParam(QStringLiteral("ParDespues"), text(after));
    m_insert.setParam(QStringLiteral("ParUsuario"), Value(int32_t(m_userId)));
    // The clock is this machine's, so dates from different machines may not agree; the readers
    // here order by key and never by date.
    m_insert.setParam(QStringLiteral("ParFecha"), Value(QDateTime::currentDateTime()));
    m_insert.execute();
}

void Journal::started() { write(operation::kStarted, {}, {}, {}, {}, {}); }

// The stage name travels in COLUMNA, where runStates() looks for it.
void Journal::stageDone(const QString& stage) { write(operation::kStageDone, {}, {}, stage, {}, {}); }

void Journal::finished() { write(operation::kFinished, {}, {}, {}, {}, {}); }

// The description goes in the after value because nothing existed before; removed() puts it in the
// before value for the mirrored reason.
void Journal::created(const QString& table, int id, const QString& description) {
    write(operation::kCreated, table, Value(int32_t(id)), {}, {}, description.isEmpty() ? Value() : Value(description));
}

void Journal::changed(const QString& table, int id, const QString& column, const Value& before, const Value& after) {
    write(operation::kChanged, table, Value(int32_t(id)), column, before, after);
}

void Journal::removed(const QString& table, int id, const QString& description) {
    write(operation::kRemoved, table, Value(int32_t(id)), {}, description.isEmpty() ? Value() : Value(description), {});
}

// Returns true only when this call wrote the start. A run taken up again while process 1 is still
// open adds no row, and its argument is then ignored, so the stage already recorded stands.
bool Journal::openProcessOne(bool invoiceStageDone) {
    if (!m_enabled)
        return false;
    if (!m_scope)
        throw std::logic_error("journal row written outside a run");
    if (processOneState(m_scope->key()).open)
        return false;
    // The start has to be written before the stage: runStates() ignores a stage row of a process
    // that is not open, and a start clears the stage mark.
    started();
    if (invoiceStageDone)
        stageDone(kInvoiceStage);
    return true;
}

void Journal::madeByHand(const QString& table, int id) {
    write(operation::kMadeByHand, table, Value(int32_t(id)), {}, {}, {});
}

// The id is that of the series in the incoming year: the report of a company's run joins these
// rows to the series table by it to read the code as stored.
void Journal::taken(const QString& table, int id) { write(operation::kTaken, table, Value(int32_t(id)), {}, {}, {}); }

void Journal::createdActivityRow(int series, int activity) {
    write(operation::kCreated, kActivityTable, Value(int32_t(series)), kActivityColumn, {}, Value(QString::number(activity)));
}

void Journal::removedActivityRow(int series, int activity) { removedActivityRows(series, {activity}); }

namespace {

/// Numbers joined into the values of as few journal rows as they fit in.
QStringList numberLists(const QList<int>& numbers) {
    // Splitting here keeps text() from cutting a list and losing keys. With six-digit numbers the
    // first takes 6 characters and each later one 8, so 128 fit in 1022 characters; one more would
    // need 1030 and starts a new list. An empty input gives no lists, hence no journal rows.
    QStringList lists;
    QString current;
    for (int n : numbers) {
        const QString item = QString::number(n);
        // The 2 is the length of the ", " that would join the item to the list.
        if (!current.isEmpty() && current.size() + 2 + item.size() > kTextWidth) {
            lists << current;
            current.clear();
        }
        current += (current.isEmpty() ? QString() : QStringLiteral(", ")) + item;
    }
    if (!current.isEmpty())
        lists << current;
    return lists;
}

} // namespace

// One row names many records, so IDREGISTRO is left null, the column says which key is meant and
// the before value holds the keys.
void Journal::removedKeys(const QString& table, const QString& keyColumn, const QList<int>& keys) {
    for (const QString& list : numberLists(keys))
        write(operation::kRemoved, table, {}, keyColumn, Value(list), {});
}

void Journal::removedActivityRows(int series, const QList<int>& activities) {
    for (const QString& list : numberLists(activities))
        write(operation::kRemoved, kActivityTable, Value(int32_t(series)), kActivityColumn, Value(list), {});
}

// Reads by position: a query used with it must select the ten columns in the order entries() does.
// Null table and column names become empty strings, while the before and after values keep their
// nulls.
Entry entryFrom(const db::Statement& q) {
    return {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(),
            q.value(3).isNull() ? QString() : q.value(3).toString(), q.value(4).toInt(),
            q.value(5).isNull() ? QString() : q.value(5).toString(), q.value(6), q.value(7),
            q.value(8).toDateTime(), q.value(9).toInt()};
}

// Takes the names of the parameters that hold the operations, not the operations themselves.
// Company and year are repeated in every branch so that each can be found through the index on
// company, year and operation. The list must not be empty, as the result would be a bare pair of
// brackets.
QString ofOperations(const QStringList& operations, const QString& companyParam, const QString& yearParam,
                     const QString& prefix) {
    QStringList keys;
    for (const QString& operation : operations)
        keys << QStringLiteral("((%1EMPRESA = :%2) AND (%1EJERCICIO = :%3) AND (%1OPERACION = :%4))")
                    .arg(prefix, companyParam, yearParam, operation);
    return QLatin1Char('(') + keys.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// Counts records, not rows: a removal whose before value is "12, 15, 18" has two commas and names
// three. Without a column the before value is a description, where a comma as in "A25 - Ventas,
// norte" means nothing, so the row counts as one.
int recordsNamed(const Entry& e) {
    if (e.operation != operation::kRemoved || e.column.isEmpty())
        return 1;
    return int(e.before.toString().count(QLatin1Char(',')) + 1);
}

// Turns a dataset's write into journal rows. Both value lists run parallel to fieldNames; inserts
// are described from the new values, deletes from the old ones.
void Journal::datasetWrite(const schema::Table& table, const QStringList& fieldNames, Write kind,
                           const std::vector<Value>& values, const std::vector<Value>& old) {
    if (!m_enabled)
        return;
    // Looks a column up by name and gives null when the dataset did not select it, so a dataset
    // with fewer fields than the table can still be journaled.
    auto at = [&](const std::vector<Value>& row, const QString& column) -> Value {
        const qsizetype i = fieldNames.indexOf(column);
        return i >= 0 && size_t(i) < row.size() ? row[size_t(i)] : Value();
    };
    const QString name = QString::fromLatin1(table.name);
    if (name == kActivityTable) {
        // Keyed by activity and series: named by both (the wizard never edits one).
        auto series = [&](const std::vector<Value>& row) { return at(row, QStringLiteral("SERIE")).toInt(); };
        auto activity = [&](const std::vector<Value>& row) { return at(row, kActivityColumn).toInt(); };
        if (kind == Write::Insert)
            createdActivityRow(series(values), activity(values));
        else if (kind == Write::Delete)
            removedActivityRow(series(old), activity(old));
        return;
    }
    // Only the first key column identifies the record, which is why the activity table, with its
    // double key, is handled apart above.
    const QString key = table.keyColumns.value(0);
    // What a person recognises a series or a filter by; other records by their key alone.
    auto describe = [&](const std::vector<Value>& row) {
        if (fieldNames.contains(QStringLiteral("NOMBREFILTRO")))
            return at(row, QStringLiteral("NOMBREQUERY")).toString() + QStringLiteral(" - ") +
                   at(row, QStringLiteral("NOMBREFILTRO")).toString();
        if (!fieldNames.contains(QStringLiteral("CODIGO")))
            return QString();
        return at(row, QStringLiteral("CODIGO")).toString() + QStringLiteral(" - ") +
               at(row, QStringLiteral("NOMBRE")).toString();
    };
    switch (kind) {
    case Write::Insert:
        // A SERIESFACTURAS insert with all its watched columns present leaves five rows: this one,
        // with no column, and one for each of the four columns. All five carry the same operation,
        // so count() on it gives rows, not series.
        created(name, at(values, key).toInt(), describe(values));
        // A new series' code, name and counters as made: undoing it checks nobody has
        // used or edited it since.
        for (const QString& column : watchedColumns(name))
            if (fieldNames.contains(column))
                write(operation::kCreated, name, at(values, key), column, {}, at(values, column));
        break;
    case Write::Delete:
        removed(name, at(old, key).toInt(), describe(old));
        break;
    case Write::Update:
        // One row for each column that differs, and none when the update changed nothing. The
        // record is named by its old key.
        for (const QString& column : table.columns) {
            const Value before = at(old, column);
            const Value after = at(values, column);
            if (before != after)
                changed(name, at(old, key).toInt(), column, before, after);
        }
        break;
    }
}

// Replays the start, stage and end rows in key order, keeping one state per process number. A
// start followed by the invoice stage leaves process 1 open with that stage done, so it can resume
// at the documents; a later end closes it, and a later start opens it again with the stage
// cleared.
std::array<RunState, kUndoProcess + 1> Journal::runStates(const RunKey& key) {
    std::array<RunState, kUndoProcess + 1> states{};
    if (!m_enabled)
        return states;
    db::Statement& q = m_query;
    // Sorted, the few rows found: walking the key's index in its order would visit every
    // row of the journal.
    q.sql() = QStringList{QStringLiteral("SELECT OPERACION, COLUMNA, PROCESO FROM ASISTENTESERIESDIARIO"),
                          QStringLiteral("WHERE ") + ofOperations({QStringLiteral("ParInicio"), QStringLiteral("ParEtapa"),
                                                                   QStringLiteral("ParFin")}),
                          QStringLiteral("ORDER BY IDASISTENTESERIESDIARIO + 0")};
    q.setParam(QStringLiteral("ParEmpresa"), Value(int32_t(key.companyId)));
    q.setParam(QStringLiteral("ParEjercicio"), Value(int32_t(key.incomingYear)));
    q.setParam(QStringLiteral("ParInicio"), Value(operation::kStarted));
    q.setParam(QStringLiteral("ParEtapa"), Value(operation::kStageDone));
    q.setParam(QStringLiteral("ParFin"), Value(operation::kFinished));
    q.open();
    while (q.fetch()) {
        const QString op = q.value(0).toString();
        const int process = q.value(2).toInt();
        // The number indexes the array, so a row outside 0 to kUndoProcess must be skipped before
        // it is used.
        if (process < 0 || process > kUndoProcess)
            continue;
        // An undo of the opening that ended wipes out what every process had done before it.
        if (process == kUndoProcess && op == operation::kFinished)
            for (int p = 0; p < kUndoProcess; ++p)
                states[size_t(p)] = RunState{};
        // The wipe above spares the undo's own slot, which this row then marks as journaled and
        // closed. An undo that started but never ended wipes nothing.
        RunState& state = states[size_t(process)];
        state.journaled = true;
        if (op == operation::kStarted) {
            state.open = true;
            state.invoiceStageDone = false;
        } else if (op == operation::kFinished) {
            state.open = false;
            state.invoiceStageDone = false;
        } else if (op == operation::kStageDone && state.open && q.value(1).toString() == kInvoiceStage) {
            state.invoiceStageDone = true;
        }
    }
    // The statement is a member shared between calls, so it is closed here, ready for the next
    // query.
    q.close();
    return states;
}

int Journal::lastFinishedUndo(const RunKey& key) {
    if (!m_enabled)
        return 0;
    db::Statement q(&m_connection, &m_transaction);
    q.sql() = QStringList{QStringLiteral("SELECT MAX(IDASISTENTESERIESDIARIO) FROM ASISTENTESERIESDIARIO"),
                          QStringLiteral("WHERE (EMPRESA = :ParEmpresa) AND (EJERCICIO = :ParEjercicio)"),
                          QStringLiteral("AND (PROCESO = :ParProceso) AND (OPERACION = :ParFin)")};
    q.setParam(QStringLiteral("ParEmpresa"), Value(int32_t(key.companyId)));
    q.setParam(QStringLiteral("ParEjercicio"), Value(int32_t(key.incomingYear)));
    q.setParam(QStringLiteral("ParProceso"), Value(int16_t(kUndoProcess)));
    q.setParam(QStringLiteral("ParFin"), Value(operation::kFinished));
    q.open();
    // MAX over no rows still returns one row, holding null, so the fetch alone does not prove an
    // undo was found. The 0 given instead lies below every journal key and works as "from the
    // beginning" when passed as afterRow.
    return q.fetch() && !q.value(0).isNull() ? q.value(0).toInt() : 0;
}

int Journal::position() {
    if (!m_enabled)
        return 0;
    db::Statement q(&m_connection, &m_transaction);
    // A step of 0 reads the generator without advancing it, and RDB$DATABASE serves as a table of
    // exactly one row. The generator is common to all companies and ignores transactions, so the
    // position may belong to another company's row; that does no harm, as the queries that use it
    // also filter by company and year.
    q.setSql(QStringLiteral("SELECT GEN_ID(GENIDASISTENTESERIESDIARIO, 0) FROM RDB$DATABASE"));
    q.open();
    return q.fetch() ? q.value(0).toInt() : 0;
}

// The comparison is strict, so the row at the bookmark itself is left out. Start, stage and end
// rows have a null table, which equals nothing in SQL, and cannot be counted here.
int Journal::count(const RunKey& key, int process, const QString& operation, const QString& table, int afterRow) {
    if (!m_enabled)
        return 0;
    db::Statement q(&m_connection, &m_transaction);
    q.sql() = QStringList{QStringLiteral("SELECT COUNT(*) FROM ASISTENTESERIESDIARIO"),
                          QStringLiteral("WHERE (EMPRESA = :ParEmpresa) AND (EJERCICIO = :ParEjercicio) AND (PROCESO = :ParProceso)"),
                          QStringLiteral("AND (OPERACION = :ParOperacion) AND (TABLA = :ParTabla) AND (IDASISTENTESERIESDIARIO > :ParDesde)")};
    q.setParam(QStringLiteral("ParEmpresa"), Value(int32_t(key.companyId)));
    q.setParam(QStringLiteral("ParEjercicio"), Value(int32_t(key.incomingYear)));
    q.setParam(QStringLiteral("ParProceso"), Value(int16_t(process)));
    q.setParam(QStringLiteral("ParOperacion"), Value(operation));
    q.setParam(QStringLiteral("ParTabla"), Value(table));
    q.setParam(QStringLiteral("ParDesde"), Value(int32_t(afterRow)));
    q.open();
    return q.fetch() ? q.value(0).toInt() : 0;
}

// Returns the rows of every process, oldest first; an afterRow of 0 gives the whole history of the
// company and year.
std::vector<Entry> Journal::entries(const RunKey& key, int afterRow) {
    std::vector<Entry> rows;
    if (!m_enabled)
        return rows;
    db::Statement q(&m_connection, &m_transaction);
    q.sql() = QStringList{
        QStringLiteral("SELECT IDASISTENTESERIESDIARIO, PROCESO, OPERACION, TABLA, IDREGISTRO, COLUMNA, VALORANTES,"),
        QStringLiteral("  VALORDESPUES, FECHA, USUARIO FROM ASISTENTESERIESDIARIO"),
        QStringLiteral("WHERE (EMPRESA = :ParEmpresa) AND (EJERCICIO = :ParEjercicio) AND (IDASISTENTESERIESDIARIO > :ParDesde)"),
        QStringLiteral("ORDER BY IDASISTENTESERIESDIARIO")};
    q.setParam(QStringLiteral("ParEmpresa"), Value(int32_t(key.companyId)));
    q.setParam(QStringLiteral("ParEjercicio"), Value(int32_t(key.incomingYear)));
    q.setParam(QStringLiteral("ParDesde"), Value(int32_t(afterRow)));
    q.open();
    while (q.fetch())
        rows.push_back(entryFrom(q));
    return rows;
}

} // namespace journal
