/*
 * Reads the wizard's tables and its journal over a connection of its own and lists, as Spanish
 * sentences, where they contradict each other or what the user asked for; an empty list means no
 * contradiction was found. Stored rows become text by table, key and column, and the journal is
 * replayed in order of id to learn what was created, removed or last changed. The same replay
 * gives the state the menu should show for each process. The session opens at the first read and
 * lasts until close or destruction.
 */
#include "SequenceInvariants.h"

#include "opening/Journal.h"

#include <algorithm>

namespace sequences {

namespace {

/// A table the wizard writes: its key columns and the column naming its company.
struct TableSpec {
    const char* name;
    // The order of the columns matters: keyText joins their values with a slash, and the result
    // has to equal the keys that namedKeys builds from the journal.
    QStringList key;
    const char* company;  ///< nullptr: the table has none
};

// Both the snapshot and the checks go through this list, so a table added here is read and
// compared without further code. Its rows then also need journal entries, or always() reports the
// ones added.
const TableSpec kTables[] = {
    {"SERIESFACTURAS", {"IDSERIESFACTURAS"}, "EMPRESA"},
    {"SERIESDOCUMENTOS", {"IDSERIESDOCUMENTOS"}, "EMPRESA"},
    {"ASISTENTESERIES", {"IDASISTENTESERIES"}, "EMPRESA"},
    {"ACTIVIDADSERIE", {"SERIE", "ACTIVIDAD"}, "EMPRESA"},
    {"FILTROSBUSQUEDAS", {"IDFILTROSBUSQUEDAS"}, nullptr},
    {"PREFERENCIASUSUARIOS", {"IDPREFERENCIASUSUARIOS"}, "EMPRESA"},
    {"CONFPROD", {"EMPRESA"}, "EMPRESA"},
    {"EMPRESAS", {"IDEMPRESAS"}, "IDEMPRESAS"},
};

const char* const kInvoiceCounters[] = {"FACTURAVENTA", "FACTURACOMPRA"};
const char* const kDocumentCounters[] = {"ALBARANVENTA",  "TICKETVENTA",   "PEDIDOVENTA",      "PEDIDOCOMPRA",
                                         "ENTRADAALMACEN", "SALIDAALMACEN", "ALBARANCOMPRA",    "PRESUPUESTOVENTA",
                                         "DEPOSITOVENTA",  "TICKETCOMPRA",  "PARTEPRODUCCION"};

/// A value as the journal keeps it, so that both read alike.
QString text(const db::Value& v) {
    // Stored values pass through the journal's own conversion, since a different format for the
    // same value would look like an unjournaled change. NULL gets a mark of its own, which keeps
    // it apart from an empty text.
    const db::Value t = journal::Journal::text(v);
    return t.isNull() ? QStringLiteral("<null>") : t.toString();
}

// A row of series 12 and activity 3 gets the key "12/3"; a table with one key column gets that
// value alone. A key column absent from the row makes at() throw.
QString keyText(const TableSpec& t, const RowText& row) {
    QStringList parts;
    for (const QString& k : t.key)
        parts << row.at(k);
    return parts.join(QLatin1Char('/'));
}

/// The keys a journal row names: one, or a list of keys or activities.
QStringList namedKeys(const JournalRow& r) {
    // Activity rows are named by two values: the series in the record and the activity in a text
    // column. A creation with record 12 and value after "3" therefore gives "12/3".
    const bool activity = r.table == QLatin1String("ACTIVIDADSERIE");
    if (r.operation == journal::operation::kCreated) {
        // A creation without a record id names no key, so it has no effect on the fates.
        if (!r.record)
            return {};
        return {activity ? QStringLiteral("%1/%2").arg(*r.record).arg(r.after) : QString::number(*r.record)};
    }
    // A removal: a key, or a list in the value before.
    if (activity) {
        // One removal can cover several activities of a series: record 12 with "3, 5" before gives
        // "12/3" and "12/5". Without a record the series part is 0.
        QStringList out;
        for (const QString& a : r.before.split(QStringLiteral(", "), Qt::SkipEmptyParts))
            out << QStringLiteral("%1/%2").arg(r.record.value_or(0)).arg(a.trimmed());
        return out;
    }
    // A record id takes precedence; the value before is read as a list of keys only when there is
    // none, so "12, 13" gives two keys.
    if (r.record)
        return {QString::number(*r.record)};
    QStringList out;
    for (const QString& k : r.before.split(QStringLiteral(", "), Qt::SkipEmptyParts))
        out << k.trimmed();
    return out;
}

/// What the journal says of each key it names: created and not removed since, or removed
/// (and by which process of which year).
struct KeyFate {
    // After the first journal row that names a key, exactly one of alive and removed is true.
    bool alive = false;
    bool removed = false;
    int removedBy = 0;
    int removedYear = 0;
    int createdYear = 0;
    int createdCompany = 0;
};
using Fates = std::map<std::pair<QString, QString>, KeyFate>;

// The rows have to come in the order they were written, because each one overwrites the fate left
// by those before it. A key created, removed and created again ends up alive.
Fates fates(const std::vector<JournalRow>& rows) {
    Fates out;
    for (const JournalRow& r : rows) {
        const bool created = r.operation == journal::operation::kCreated;
        const bool removed = r.operation == journal::operation::kRemoved;
        if (!created && !removed)
            continue;
        for (const QString& k : namedKeys(r)) {
            // The first mention of a key creates its entry here. A removal leaves the creation
            // data in place, and a later creation leaves removedBy and removedYear as they were,
            // so those two mean something only while removed is true.
            KeyFate& f = out[{r.table, k}];
            if (created) {
                f.alive = true;
                f.removed = false;
                f.createdYear = r.year;
                f.createdCompany = r.company;
            } else {
                f.alive = false;
                f.removed = true;
                f.removedBy = r.process;
                f.removedYear = r.year;
            }
        }
    }
    return out;
}

/// The last value after of each changed column, by table, key and column.
std::map<std::tuple<QString, QString, QString>, QString> lastChanges(const std::vector<JournalRow>& rows) {
    // Later rows overwrite earlier ones, so a column changed from 1 to 2 and then to 3 is kept as
    // 3. The key is the record number alone, which matches keyText for tables with one key column.
    std::map<std::tuple<QString, QString, QString>, QString> out;
    for (const JournalRow& r : rows)
        if (r.operation == journal::operation::kChanged && r.record)
            out[{r.table, QString::number(*r.record), r.column}] = r.after;
    return out;
}

} // namespace

// The wanted snapshot sets the scope: a table found only in the current one is not looked at, and
// a column missing from the current row is not reported. Missing rows, differing values and
// surplus rows each give one line.
QStringList difference(const Snapshot& now, const Snapshot& wanted) {
    QStringList out;
    for (const auto& [table, rows] : wanted) {
        const auto t = now.find(table);
        for (const auto& [key, row] : rows) {
            // The test for a missing table comes first, so the iterator is not followed when there
            // is nothing behind it. Past the continue, t is known to be valid.
            if (t == now.end() || !t->second.count(key)) {
                out << QStringLiteral("falta %1 %2").arg(table, key);
                continue;
            }
            const RowText& current = t->second.at(key);
            for (const auto& [column, value] : row) {
                const auto c = current.find(column);
                if (c != current.end() && c->second != value)
                    out << QStringLiteral("%1 %2.%3: %4 en lugar de %5").arg(table, key, column, c->second, value);
            }
        }
        // The pass above starts from the wanted rows and cannot notice surplus ones, so the
        // current rows are walked here in turn.
        if (t != now.end())
            for (const auto& [key, row] : t->second)
                if (!rows.count(key))
                    out << QStringLiteral("sobra %1 %2").arg(table, key);
    }
    return out;
}

// The parameters have to be set before connecting, and the transaction needs its connection before
// it starts. The caller gets a session with a transaction already running, ready for statements.
std::unique_ptr<TestDatabase::Session> attach(const QString& path) {
    auto s = std::make_unique<TestDatabase::Session>();
    s->connection.setDatabaseName(path);
    s->connection.params() = QStringList{QStringLiteral("user_name=") + testing_support::kUser,
                                         QStringLiteral("password=") + testing_support::kPassword};
    s->connection.connect();
    s->transaction.setConnection(&s->connection);
    s->connection.setDefaultTransaction(&s->transaction);
    s->transaction.start();
    return s;
}

// Stores the path without touching the database, so a checker can be made before the file is ready
// to be opened.
Checker::Checker(const QString& path) : m_path(path) {}

Checker::~Checker() { close(); }

void Checker::ensureOpen() {
    if (!m_session)
        m_session = attach(m_path);
}

// Ends the transaction before the connection goes with the session. Calling it twice does no harm,
// and a read after it opens a new session.
void Checker::close() {
    if (m_session) {
        m_session->transaction.commit();
        m_session.reset();
    }
}

// Copies the whole result into memory, with the values in the order of the SELECT list, so callers
// index columns by position and the statement is finished with on return.
std::vector<std::vector<db::Value>> Checker::rows(const QString& sql) {
    ensureOpen();
    db::Statement st(&m_session->connection, &m_session->transaction);
    st.setSql(sql);
    st.open();
    std::vector<std::vector<db::Value>> out;
    while (st.fetch()) {
        std::vector<db::Value> r;
        for (int i = 0; i < st.columnCount(); ++i)
            r.push_back(st.value(i));
        out.push_back(std::move(r));
    }
    return out;
}

// A query without rows gives a default value, so a caller cannot tell it apart from a NULL that
// was read.
db::Value Checker::scalar(const QString& sql) {
    const auto r = rows(sql);
    return r.empty() || r.front().empty() ? db::Value() : r.front().front();
}

Snapshot Checker::snapshot() {
    ensureOpen();
    Snapshot out;
    for (const TableSpec& t : kTables) {
        db::Statement st(&m_session->connection, &m_session->transaction);
        st.setSql(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(t.name)));
        st.open();
        // Indexing adds the entry even when the table has no rows, which is why always() can use
        // at() on each table without looking first.
        TableRows& rows = out[QLatin1String(t.name)];
        while (st.fetch()) {
            RowText r;
            for (int i = 0; i < st.columnCount(); ++i)
                r[st.column(i).name] = text(st.value(i));
            // std::move is only a cast here: the row is emptied by the assignment itself, after
            // keyText has read its key columns.
            rows[keyText(t, r)] = std::move(r);
        }
    }
    // Reads see each commit made since: the transaction goes on from here.
    m_session->transaction.commitRetaining();
    return out;
}

std::vector<JournalRow> Checker::journal() {
    std::vector<JournalRow> out;
    // The journal table may not exist yet, and selecting from it would then fail. Its absence is
    // read as an empty journal.
    if (integer("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ASISTENTESERIESDIARIO'") == 0)
        return out;
    // The ordering by id is what fates, lastChanges and processRun rely on when they let later
    // rows override earlier ones. The indexes below follow this column list.
    for (const auto& r : rows("SELECT IDASISTENTESERIESDIARIO, EMPRESA, EJERCICIO, PROCESO, OPERACION, TABLA, "
                              "IDREGISTRO, COLUMNA, VALORANTES, VALORDESPUES FROM ASISTENTESERIESDIARIO ORDER BY 1")) {
        JournalRow j;
        j.id = r[0].toInt();
        j.company = r[1].toInt();
        j.year = r[2].toInt();
        j.process = r[3].toInt();
        j.operation = r[4].toString();
        j.table = r[5].toString();
        // A NULL record stays unset instead of becoming 0, since namedKeys chooses between a
        // single key and a list by whether it is set.
        if (!r[6].isNull())
            j.record = r[6].toInt();
        j.column = r[7].toString();
        j.before = r[8].toString();
        j.after = r[9].toString();
        out.push_back(std::move(j));
    }
    return out;
}

// Meant to hold after any step of a sequence, finished or interrupted. The checks go from the rows
// of the baseline to the rows added since, then to what the journal names, the links between
// series and finally the series asked for.
QStringList Checker::always(const Expectations& e) {
    QStringList problems;
    const Snapshot now = snapshot();
    const std::vector<JournalRow> j = journal();
    const Fates fate = fates(j);
    const auto changes = lastChanges(j);

    for (const TableSpec& spec : kTables) {
        const QString table = QLatin1String(spec.name);
        const TableRows& current = now.at(table);
        const auto b = e.baseline.find(table);
        // A table missing from the baseline counts as empty, so each of its rows is taken as added
        // by the wizard. The variable has to outlive the reference that may bind to it.
        const TableRows empty;
        const TableRows& before = b == e.baseline.end() ? empty : b->second;
        // The rows there before: still there, each column as left or changed as journaled.
        for (const auto& [key, row] : before) {
            const auto c = current.find(key);
            if (c == current.end()) {
                problems << QStringLiteral("%1 %2, que existía antes, ha desaparecido").arg(table, key);
                continue;
            }
            for (const auto& [column, value] : row) {
                const auto v = c->second.find(column);
                // A value equal to the baseline needs no journal entry, even if it was changed and
                // changed back in between.
                if (v == c->second.end() || v->second == value)
                    continue;
                // The last journaled value has to be the stored one: a column that went from 1 to
                // 2 needs a change row ending in 2. An empty journal value also matches a stored
                // NULL.
                const auto journaled = changes.find({table, key, column});
                if (journaled == changes.end())
                    problems << QStringLiteral("%1 %2.%3 cambiado sin fila en el diario: %4 -> %5")
                                    .arg(table, key, column, value, v->second);
                else if (journaled->second != v->second && !(journaled->second.isEmpty() && v->second == "<null>"))
                    problems << QStringLiteral("%1 %2.%3 vale %4 y el diario dice %5")
                                    .arg(table, key, column, v->second, journaled->second);
            }
        }
        // The rows the wizard added: each named by its journal as created, of the company.
        for (const auto& [key, row] : current) {
            if (before.count(key))
                continue;
            const auto f = fate.find({table, key});
            if (f == fate.end())
                problems << QStringLiteral("%1 %2 guardado sin fila ALTA en el diario").arg(table, key);
            else if (!f->second.alive)
                problems << QStringLiteral("%1 %2 sigue guardado aunque el diario lo da por borrado").arg(table, key);
            // Tables without a company column are skipped. For EMPRESAS the company column is the
            // key itself, so an added row passes only if it is the expected company.
            if (spec.company && row.at(QLatin1String(spec.company)) != QString::number(e.company))
                problems << QStringLiteral("%1 %2 guardado para la empresa %3").arg(table, key,
                                                                                   row.at(QLatin1String(spec.company)));
        }
    }
    // What the journal names: there, or removed as the user asked.
    for (const auto& [name, f] : fate) {
        const auto& [table, key] = name;
        const auto t = now.find(table);
        if (t == now.end())
            continue;  // a table this check does not read
        const bool stored = t->second.count(key) > 0;
        if (f.alive && !stored) {
            problems << QStringLiteral("%1 %2: el diario lo da por creado y no está").arg(table, key);
        } else if (f.removed && !stored) {
            // Two kinds of removal count as asked for: the undo process, for a year listed as
            // undone, and process 1, for a series listed as removable. The year compared is that
            // of the removal row, not of the creation.
            const bool asked = (f.removedBy == journal::kUndoProcess && e.undone.contains(f.removedYear)) ||
                               (f.removedBy == 1 && e.removable.count({table, key.toInt()}));
            if (!asked)
                problems << QStringLiteral("%1 %2 borrado (proceso %3) sin que el usuario lo pidiera")
                                .arg(table, key)
                                .arg(f.removedBy);
        }
    }
    // Links: no wizard-run record, no new document series points at a missing series.
    const TableRows& invoices = now.at(QStringLiteral("SERIESFACTURAS"));
    const TableRows& documents = now.at(QStringLiteral("SERIESDOCUMENTOS"));
    // One branch yields a temporary, so the result is a copy, and binding it to the reference
    // keeps it alive to the end of the method.
    const TableRows& baseRecords = e.baseline.count(QStringLiteral("ASISTENTESERIES"))
                                       ? e.baseline.at(QStringLiteral("ASISTENTESERIES"))
                                       : TableRows{};
    for (const auto& [key, row] : now.at(QStringLiteral("ASISTENTESERIES"))) {
        if (baseRecords.count(key))
            continue;
        // NULL is accepted in these links, as not every run record has to name a series of each
        // kind; a number has to exist in the matching table.
        for (const char* column : {"IDSERIEDOCUMENTO", "IDSERIEDOCUMENTO_N1"}) {
            const QString v = row.at(QLatin1String(column));
            if (v != QLatin1String("<null>") && !documents.count(v))
                problems << QStringLiteral("ASISTENTESERIES %1.%2 nombra la serie de documentos %3, que no existe")
                                .arg(key, QLatin1String(column), v);
        }
        for (const char* column : {"IDSERIEFACTURAVENTA", "IDSERIEFACTURAVENTA_N1", "IDSERIEFACTURACOMPRA",
                                   "IDSERIEFACTURACOMPRA_N1"}) {
            const QString v = row.at(QLatin1String(column));
            if (v != QLatin1String("<null>") && !invoices.count(v))
                problems << QStringLiteral("ASISTENTESERIES %1.%2 nombra la serie de facturas %3, que no existe")
                                .arg(key, QLatin1String(column), v);
        }
    }
    const TableRows& baseDocuments = e.baseline.count(QStringLiteral("SERIESDOCUMENTOS"))
                                         ? e.baseline.at(QStringLiteral("SERIESDOCUMENTOS"))
                                         : TableRows{};
    for (const auto& [key, row] : documents) {
        if (baseDocuments.count(key))
            continue;
        // Stricter than the run records above: "<null>" is not the key of any invoice series, so
        // an unset link is reported as well. A new document series needs all four.
        for (const char* column : {"SERIEFACTURAOFICIAL", "SERIEFACTURAPRIVADO", "SERIEFACTURACOMPRAOFICIAL",
                                   "SERIEFACTURACOMPRAPRIVADO"})
            if (!invoices.count(row.at(QLatin1String(column))))
                problems << QStringLiteral("la serie de documentos %1 (%2) apunta a la serie de facturas %3, que no existe")
                                .arg(key, row.at(QStringLiteral("CODIGO")), row.at(QLatin1String(column)));
    }
    // The series the user asked for.
    for (const WantedSeries& w : e.wanted) {
        const TableRows& series = w.documents ? documents : invoices;
        const RowText* found = nullptr;
        // An id finds the series even if its code came out wrong, which the comparison further
        // down then reports. Without an id the company, year and code have to match, and the last
        // match is the one kept.
        if (w.id) {
            const auto s = series.find(QString::number(w.id));
            if (s != series.end())
                found = &s->second;
        } else {
            // The bindings are references, so the address taken here points into the snapshot,
            // which lives to the end of the method, and not at a copy local to the loop.
            for (const auto& [key, row] : series)
                if (row.at(QStringLiteral("EMPRESA")) == QString::number(e.company) &&
                    row.at(QStringLiteral("EJERCICIO")) == QString::number(w.year) &&
                    row.at(QStringLiteral("CODIGO")) == w.code)
                    found = &row;
        }
        const QString what = QStringLiteral("la serie de %1 %2 de %3 (%4)")
                                 .arg(w.documents ? QStringLiteral("documentos") : QStringLiteral("facturas"), w.code)
                                 .arg(w.year)
                                 .arg(w.askedAt);
        if (!found) {
            problems << QStringLiteral("falta %1").arg(what);
            continue;
        }
        if (found->at(QStringLiteral("CODIGO")) != w.code)
            problems << QStringLiteral("%1 tiene el código %2").arg(what, found->at(QStringLiteral("CODIGO")));
        // An empty name means that the caller has no expectation, not that the stored name should
        // be empty.
        if (!w.name.isEmpty() && found->at(QStringLiteral("NOMBRE")) != w.name)
            problems << QStringLiteral("%1 se llama %2").arg(what, found->at(QStringLiteral("NOMBRE")));
        if (w.countersAtOne) {
            if (w.documents) {
                for (const char* c : kDocumentCounters)
                    if (found->at(QLatin1String(c)) != QLatin1String("1"))
                        problems << QStringLiteral("%1: el contador %2 vale %3").arg(what, QLatin1String(c),
                                                                                     found->at(QLatin1String(c)));
            } else {
                for (const char* c : kInvoiceCounters)
                    if (found->at(QLatin1String(c)) != QLatin1String("1"))
                        problems << QStringLiteral("%1: el contador %2 vale %3").arg(what, QLatin1String(c),
                                                                                     found->at(QLatin1String(c)));
            }
        }
        if (w.documents) {
            // An unset id skips the check. A set one has to appear in both columns of its pair:
            // with sales 7, the official and the private invoice links must each read 7.
            auto check = [&](const std::optional<int>& wantedId, const char* official, const char* proforma) {
                if (!wantedId)
                    return;
                for (const char* c : {official, proforma})
                    if (found->at(QLatin1String(c)) != QString::number(*wantedId))
                        problems << QStringLiteral("%1: %2 vale %3 en lugar de %4")
                                        .arg(what, QLatin1String(c), found->at(QLatin1String(c)))
                                        .arg(*wantedId);
            };
            check(w.sales, "SERIEFACTURAOFICIAL", "SERIEFACTURAPRIVADO");
            check(w.purchase, "SERIEFACTURACOMPRAOFICIAL", "SERIEFACTURACOMPRAPRIVADO");
        }
    }
    return problems;
}

// Rebuilds the state of one process from its journal rows after the last finished undo of that
// company and year. An undo that was started but never finished wipes nothing.
ProcessRun Checker::processRun(int company, int year, int process) {
    ProcessRun run;
    // Zero stands below the ids the journal hands out, so without an undo no row is skipped. A
    // separate pass is needed because the last undo has to be known before the first row is
    // judged.
    int lastUndo = 0;
    const std::vector<JournalRow> all = journal();
    for (const JournalRow& r : all)
        if (r.company == company && r.year == year && r.process == journal::kUndoProcess &&
            r.operation == journal::operation::kFinished)
            lastUndo = r.id;
    for (const JournalRow& r : all) {
        if (r.id <= lastUndo || r.company != company || r.year != year || r.process != process)
            continue;
        // A run is its start, its stages and its end; the records a process names are not.
        if (r.operation != journal::operation::kStarted && r.operation != journal::operation::kFinished &&
            r.operation != journal::operation::kStageDone)
            continue;
        run.journaled = true;
        if (r.operation == journal::operation::kStarted) {
            // A new start opens the run again and forgets the stage reached before it. Start and
            // stage done without an end gives an open run that goes on with the documents; start,
            // stage done and start again goes back to the invoices.
            run.open = true;
            run.invoiceStageDone = false;
        } else if (r.operation == journal::operation::kFinished) {
            run.open = false;
        } else if (r.operation == journal::operation::kStageDone) {
            run.invoiceStageDone = true;
        }
    }
    return run;
}

// Broader than processRun: any row of a process other than the undo counts, including the records
// it names. A finished undo clears the answer, and the undo's own rows never set it.
bool Checker::yearJournaled(int company, int year) {
    int lastUndo = 0;
    bool any = false;
    for (const JournalRow& r : journal()) {
        if (r.company != company || r.year != year)
            continue;
        if (r.process == journal::kUndoProcess && r.operation == journal::operation::kFinished) {
            lastUndo = r.id;
            any = false;
        } else if (r.id > lastUndo && r.process != journal::kUndoProcess) {
            any = true;
        }
    }
    return any;
}

// Lists the series of the year that are both stored and alive in the journal, so those entered by
// other means and those removed since are left out. Any table other than SERIESDOCUMENTOS is
// queried with the key of the invoice series.
QList<int> Checker::madeSeries(int company, int year, const QString& table) {
    const Fates fate = fates(journal());
    const bool documents = table == QLatin1String("SERIESDOCUMENTOS");
    QList<int> out;
    for (const auto& r : rows(QStringLiteral("SELECT %1 FROM %2 WHERE EMPRESA = %3 AND EJERCICIO = %4 ORDER BY 1")
                                  .arg(documents ? QStringLiteral("IDSERIESDOCUMENTOS") : QStringLiteral("IDSERIESFACTURAS"),
                                       table)
                                  .arg(company)
                                  .arg(year))) {
        const auto f = fate.find({table, r[0].toString()});
        if (f != fate.end() && f->second.alive)
            out << r[0].toInt();
    }
    return out;
}

QString Checker::createdText(bool documents, int count) {
    const QString kind = documents ? QStringLiteral("documentos") : QStringLiteral("facturas");
    if (count == 0)
        return QStringLiteral("Ninguna serie de %1 creada").arg(kind);
    if (count == 1)
        return QStringLiteral("1 serie de %1 creada").arg(kind);
    return QStringLiteral("%1 series de %2 creadas").arg(count).arg(kind);
}

// An open run is answered first, since its start also sets journaled. The result is empty when
// there is nothing to tell, either because the process has left no trace or because no series of
// it remains.
QString Checker::processOneLine(int company, int year) {
    const ProcessRun run = processRun(company, year, 1);
    if (run.open)
        return QStringLiteral("Proceso 1 interrumpido: se continúa en la etapa de %1")
            .arg(run.invoiceStageDone ? QStringLiteral("documentos") : QStringLiteral("facturas"));
    if (!run.journaled)
        return {};
    const int invoiceCount = int(madeSeries(company, year, QStringLiteral("SERIESFACTURAS")).size());
    const int documentCount = int(madeSeries(company, year, QStringLiteral("SERIESDOCUMENTOS")).size());
    // A run that leaves no series (a selection cancelled after removing the only series
    // it made by hand) is not news for the menu.
    if (invoiceCount == 0 && documentCount == 0)
        return {};
    QString invoices = createdText(false, invoiceCount);
    QString documents = createdText(true, documentCount);
    // The texts are made to stand alone, so their first letter is lowered to follow the colon:
    // "Ninguna" becomes "ninguna", and a digit stays as it is. createdText does not return an
    // empty text, so index 0 exists.
    invoices[0] = invoices[0].toLower();
    documents[0] = documents[0].toLower();
    return QStringLiteral("Proceso 1 terminado: %1, %2").arg(invoices, documents);
}

// Box p-1 belongs to process p. A box needs its flag in a run record of the year and no open run,
// so an interrupted repeat takes the tick away although the flag of the earlier run is still
// stored.
std::vector<bool> Checker::menuBoxes(int company, int year) {
    const char* const flags[] = {"SERIESACTIVIDAD_SN", "SERIESFILTROS_SN", "ENLACECONTABLE_SN",
                                 "SERIESPREFERENCIAS_SN", "SERIESPRODUCCION_SN"};
    std::vector<bool> boxes(6, false);
    const QString where = QStringLiteral(" FROM ASISTENTESERIES WHERE EMPRESA = %1 AND EJERCICIO = %2").arg(company).arg(year);
    // Both flags have to be set in the same record: one record with invoices and another with
    // documents do not tick the box together.
    boxes[0] = integer(QStringLiteral("SELECT COUNT(*)") + where + " AND SERIESFACTURAS_SN = 1 AND SERIESDOCUMENTOS_SN = 1") > 0 &&
               !processRun(company, year, 1).open;
    for (int p = 2; p <= 6; ++p)
        boxes[size_t(p - 1)] =
            integer(QStringLiteral("SELECT COUNT(*)") + where + QStringLiteral(" AND %1 = 1").arg(QLatin1String(flags[p - 2]))) > 0 &&
            !processRun(company, year, p).open;
    // Box 3, for process 4, also depends on the company: it is cleared unless the accounting
    // program stored for it is the one compared here, whatever the flags say.
    if (scalar(QStringLiteral("SELECT PROGRAMACONTABLE FROM EMPRESAS WHERE IDEMPRESAS = %1").arg(company)).toString() !=
        QLatin1String("Zubal4 SQL"))
        boxes[3] = false;
    return boxes;
}

int Checker::seriesId(bool documents, int company, int year, const QString& code) {
    // Apostrophes are doubled because the code goes into the SQL text: A'1 becomes A''1, which the
    // database reads back as A'1.
    const QString safe = QString(code).replace(QLatin1Char('\''), QStringLiteral("''"));
    return integer(QStringLiteral("SELECT %1 FROM %2 WHERE EMPRESA = %3 AND EJERCICIO = %4 AND CODIGO = '%5'")
                       .arg(documents ? QStringLiteral("IDSERIESDOCUMENTOS") : QStringLiteral("IDSERIESFACTURAS"),
                            documents ? QStringLiteral("SERIESDOCUMENTOS") : QStringLiteral("SERIESFACTURAS"))
                       .arg(company)
                       .arg(year)
                       .arg(safe));
}

// Describes the database without its generated ids, so that two runs with the same outcome give
// equal lists even if they numbered their rows differently. References to series are written as
// code/year/company, such as "A26/2026/1".
QStringList Checker::namedState() {
    std::map<QString, QString> invoiceName, documentName;
    for (const auto& r : rows("SELECT IDSERIESFACTURAS, CODIGO, EJERCICIO, EMPRESA FROM SERIESFACTURAS"))
        invoiceName[r[0].toString()] = r[1].toString() + "/" + r[2].toString() + "/" + r[3].toString();
    for (const auto& r : rows("SELECT IDSERIESDOCUMENTOS, CODIGO, EJERCICIO, EMPRESA FROM SERIESDOCUMENTOS"))
        documentName[r[0].toString()] = r[1].toString() + "/" + r[2].toString() + "/" + r[3].toString();
    // A NULL stays as it is, and an id with no series gets a question mark in front, so a broken
    // link shows in the text instead of being lost.
    auto named = [](const std::map<QString, QString>& names, const QString& id) {
        const auto n = names.find(id);
        return id == QLatin1String("<null>") ? id : n == names.end() ? QStringLiteral("?") + id : n->second;
    };
    // Columns that name a series, and columns that differ between equal runs.
    const QSet<QString> invoiceRefs{"SERIEFACTURAOFICIAL", "SERIEFACTURAPRIVADO", "SERIEFACTURACOMPRAOFICIAL",
                                    "SERIEFACTURACOMPRAPRIVADO", "IDSERIEFACTURAVENTA", "IDSERIEFACTURAVENTA_N1",
                                    "IDSERIEFACTURACOMPRA", "IDSERIEFACTURACOMPRA_N1"};
    const QSet<QString> documentRefs{"IDSERIEDOCUMENTO", "IDSERIEDOCUMENTO_N1", "SERIEPARABIERTO", "SERIEPARCERRADO"};
    const QSet<QString> left{"IDSERIESFACTURAS", "IDSERIESDOCUMENTOS", "IDASISTENTESERIES", "IDFILTROSBUSQUEDAS",
                             "IDPREFERENCIASUSUARIOS", "FECHAALTA", "FECHAMODIFICACION"};
    const Snapshot s = snapshot();
    QStringList out;
    for (const auto& [table, tableRows] : s) {
        for (const auto& [key, row] : tableRows) {
            QStringList cells;
            // For these preference numbers VALOR is treated as the id of a document series and is
            // replaced by its name; for the others it is compared as stored.
            const bool seriesPreference = table == QLatin1String("PREFERENCIASUSUARIOS") &&
                                          QList<int>{93, 94, 97, 98, 99, 100}.contains(row.at("PREFERENCIAS").toInt());
            for (const auto& [column, value] : row) {
                if (left.contains(column))
                    continue;
                QString v = value;
                if (invoiceRefs.contains(column))
                    v = named(invoiceName, value);
                else if (documentRefs.contains(column) || (table == QLatin1String("ACTIVIDADSERIE") && column == "SERIE") ||
                         (seriesPreference && column == QLatin1String("VALOR")))
                    v = named(documentName, value);
                cells << column + "=" + v;
            }
            out << table + " " + cells.join(QLatin1Char('|'));
        }
    }
    // The snapshot is ordered by keys that may differ between equal runs, so the lines are sorted
    // by their own text to make the lists comparable.
    out.sort();
    return out;
}

} // namespace sequences
