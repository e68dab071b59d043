#include "opening/Undo.h"

#include "opening/Journal.h"
#include "opening/Principal.h"
#include "opening/ReportPage.h"
#include "opening/RunRecords.h"
#include "opening/UpdateProcesses.h"
#include "components/ErrorText.h"
#include "db/Error.h"
#include "db/Schema.h"
#include "db/Transaction.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <tuple>

namespace undo {

namespace {

using db::Value;

const QString kActivities = QStringLiteral("ACTIVIDADSERIE");
const QString kFilters = QStringLiteral("FILTROSBUSQUEDAS");
const QString kRuns = QStringLiteral("ASISTENTESERIES");
const QString kDocuments = QStringLiteral("SERIESDOCUMENTOS");
const QString kInvoices = QStringLiteral("SERIESFACTURAS");
const QString kPreferences = QStringLiteral("PREFERENCIASUSUARIOS");
const QString kProduction = QStringLiteral("CONFPROD");
const QString kCompanies = QStringLiteral("EMPRESAS");

/// A table the wizard writes, as the undo may touch it: its key column and the columns
/// it may set back. Table and column names read from the journal go into SQL only when
/// they are found here.
struct Writable {
    QString key;
    QStringList columns;
};

const std::map<QString, Writable>& writableTables() {
    static const std::map<QString, Writable> tables = [] {
        std::map<QString, Writable> t;
        auto add = [&](const schema::Table& table) {
            t[QString::fromLatin1(table.name)] = {table.keyColumns.first(), table.columns};
        };
        add(schema::asistenteSeries());
        add(schema::seriesFacturas());
        add(schema::seriesDocumentos());
        add(schema::filtrosBusquedas());
        add(schema::confProd());
        add(schema::empresas());
        t[kPreferences] = {QStringLiteral("IDPREFERENCIASUSUARIOS"), {QStringLiteral("VALOR")}};
        t[kActivities] = {QStringLiteral("SERIE"), {}};
        return t;
    }();
    return tables;
}

/// The order in which created records are deleted: what refers to a series before it.
int deletionRank(const QString& table) {
    static const QStringList order{kActivities, kFilters, kRuns, kDocuments, kInvoices};
    const qsizetype i = order.indexOf(table);
    return i < 0 ? int(order.size()) : int(i);
}

using journal::Entry;

Value integer(int v) { return Value(int32_t(v)); }

void bindKey(db::Statement& q, const RunKey& key) {
    q.setParam(QStringLiteral("ParEmpresa"), integer(key.companyId));
    q.setParam(QStringLiteral("ParEjercicio"), integer(key.incomingYear));
}

/// Whether a journal row is one the processes 1 to 6 wrote for a record.
bool undoable(const Entry& e) {
    using namespace journal::operation;
    return e.process >= 1 && e.process <= 6 &&
           (e.operation == kCreated || e.operation == kChanged || e.operation == kRemoved);
}

/// Thrown where the person asked to stop: the plan ends holding nothing, the undo's
/// transaction is rolled back.
struct Stopped {};

/// How many rows go by between two reports of a long read or of a table's deletions: a
/// report repaints the window, which costs as much as hundreds of rows.
constexpr int kReportEvery = 2000;

/// Tells `progress`, when there is one, what the work is doing, and stops it there when the
/// person asked to.
void tell(Progress* progress, const QString& what, int done = 0, int total = 0) {
    if (!progress)
        return;
    progress->doing(what, done, total);
    if (progress->stopRequested())
        throw Stopped{};
}

/// Two values as the journal keeps them (text, null stays null) compare equal.
bool sameText(const Value& a, const Value& b) {
    const Value x = journal::Journal::text(a);
    const Value y = journal::Journal::text(b);
    if (x.isNull() || y.isNull())
        return x.isNull() == y.isNull();
    return x.toString() == y.toString();
}

QString shown(const Value& v) { return v.isNull() ? QStringLiteral("(vacío)") : v.toString(); }

/// A record the journal says the opening created, as it should still be.
struct CreatedRecord {
    Deletion deletion;
    int order = 0;
};

using RecordKey = std::pair<QString, std::pair<int, int>>;  // table, (id, activity)

struct ChangedColumn {
    Value firstBefore, lastAfter;
    int lastOrder = 0;
};
using ColumnKey = std::tuple<QString, int, QString>;

/// Runs a query in `t` on the key's company (and, where it asks, its year), row by row;
/// `bounds` gives values to further parameters by name.
template <typename Row>
void forEach(db::Transaction& t, const RunKey& key, const QStringList& sql, Row&& row,
             const std::map<QString, int>& bounds = {}) {
    db::Statement q(t.connection(), &t);
    q.sql() = sql;
    // Parameter names come back upper-cased.
    for (const QString& name : q.paramNames()) {
        if (name.compare(QLatin1String("ParEmpresa"), Qt::CaseInsensitive) == 0)
            q.setParam(name, integer(key.companyId));
        else if (name.compare(QLatin1String("ParEjercicio"), Qt::CaseInsensitive) == 0)
            q.setParam(name, integer(key.incomingYear));
        else
            for (const auto& [bound, value] : bounds)
                if (name.compare(bound, Qt::CaseInsensitive) == 0)
                    q.setParam(name, integer(value));
    }
    q.open();
    while (q.fetch())
        row(q);
}

/// The keys of the records of one kind the undo deletes, and the range they span: what the
/// database holds for them is read by key range, so that only those records and the few
/// between them travel, whatever the size of the table.
struct Keys {
    QSet<int> ids;
    int low = 1, high = 0;
    void add(int id) {
        low = ids.isEmpty() ? id : std::min(low, id);
        high = ids.isEmpty() ? id : std::max(high, id);
        ids.insert(id);
    }
    bool contains(int id) const { return ids.contains(id); }
    /// Parameters ParDesde<suffix> and ParHasta<suffix> bound to the range.
    void bind(std::map<QString, int>& to, const QString& suffix = {}) const {
        to[QStringLiteral("ParDesde") + suffix] = low;
        to[QStringLiteral("ParHasta") + suffix] = high;
    }
};

QString seriesName(const Deletion& d) {
    const QString kind = d.table == kInvoices ? QStringLiteral("de facturas") : QStringLiteral("de documentos");
    const auto code = d.asMade.find(QStringLiteral("CODIGO"));
    return QStringLiteral("La serie %1 %2").arg(kind, code != d.asMade.end() ? code->second.toString() : QString::number(d.id));
}

/// What the database holds now, for the records and values of a plan.
struct Inspection {
    QStringList refusals;         ///< each reason the undo cannot go ahead
    std::set<RecordKey> gone;     ///< records to delete that are no longer stored
};

/// The plan's records to delete, by kind, with what the checks look up.
struct Planned {
    std::map<QString, Keys> keys;  ///< by table; activity rows by their series
    std::set<std::pair<int, int>> activityRows;  ///< (series, activity)
    std::map<std::pair<QString, int>, QString> codes;  ///< a new series' code, by table and key
    explicit Planned(const std::vector<Deletion>& deletions) {
        for (const Deletion& d : deletions) {
            keys[d.table].add(d.id);
            if (d.table == kActivities)
                activityRows.insert({d.id, d.activity});
            if (const auto code = d.asMade.find(QStringLiteral("CODIGO")); code != d.asMade.end())
                codes[{d.table, d.id}] = code->second.toString();
        }
    }
    const Keys& of(const QString& table) const {
        static const Keys none;
        const auto k = keys.find(table);
        return k == keys.end() ? none : k->second;
    }
    /// The code of the new series of `table` with key `id` (invoice and document series
    /// number their keys apart, so a key alone may name one of each).
    QString code(const QString& table, int id) const {
        const auto c = codes.find({table, id});
        return c == codes.end() ? QString::number(id) : c->second;
    }
};

/// How the undo reads the values it is about to set back.
enum class Read {
    Look,  ///< as they stand, for the question
    Hold,  ///< locked in the undo's transaction: until it ends, no one else can change them,
           ///< and a change another user has not committed yet refuses at once
};

/// The company's activity rows (series, activity) of the series keyed from `low` to `high`,
/// sorted. No index of the ERP's serves the range: every read goes through the whole table,
/// so the checks before the question read it once for both checks that need it.
using ActivityRows = std::vector<std::pair<int, int>>;
ActivityRows readActivityRows(db::Transaction& t, const RunKey& key, int low, int high) {
    ActivityRows rows;
    forEach(t, key,
            {QStringLiteral("SELECT SERIE, ACTIVIDAD FROM ACTIVIDADSERIE WHERE (EMPRESA = :ParEmpresa) AND"),
             QStringLiteral("(SERIE BETWEEN :ParDesde AND :ParHasta)")},
            [&](const db::Statement& q) { rows.push_back({q.value(0).toInt(), q.value(1).toInt()}); },
            {{QStringLiteral("ParDesde"), low}, {QStringLiteral("ParHasta"), high}});
    std::sort(rows.begin(), rows.end());
    return rows;
}

/// Checks the records to delete of the tables given are still stored, and the new series
/// as the opening made them: neither used (a counter moved) nor edited (code or name). The
/// activity rows are looked up in `read` when given (read over a range that holds the
/// series of the activity rows to delete).
void checkStoredRecords(db::Transaction& t, const RunKey& key, const std::vector<Deletion>& deletions,
                        const Planned& planned, const QStringList& tables, Inspection& out,
                        const ActivityRows* read = nullptr) {
    std::map<QString, std::map<int, std::vector<Value>>> stored;
    for (const QString& table : tables) {
        if (table == kActivities)
            continue;
        const Keys& keys = planned.of(table);
        if (keys.ids.isEmpty())
            continue;
        const QStringList& watched = journal::watchedColumns(table);
        const QString keyColumn = writableTables().at(table).key;
        std::map<QString, int> range;
        keys.bind(range);
        auto& rows = stored[table];
        forEach(t, key,
                {QStringLiteral("SELECT %1 FROM %2 WHERE (%3 BETWEEN :ParDesde AND :ParHasta)")
                     .arg((QStringList{keyColumn} + watched).join(QStringLiteral(", ")), table, keyColumn)},
                [&](const db::Statement& q) {
                    if (!keys.contains(q.value(0).toInt()))
                        return;
                    std::vector<Value> values;
                    for (int c = 0; c < watched.size(); ++c)
                        values.push_back(q.value(1 + c));
                    rows[q.value(0).toInt()] = std::move(values);
                },
                range);
    }
    ActivityRows own;
    const bool activitiesToo = tables.contains(kActivities);
    if (const Keys& series = planned.of(kActivities); activitiesToo && !series.ids.isEmpty() && !read)
        own = readActivityRows(t, key, series.low, series.high);
    const ActivityRows& activityRows = read ? *read : own;

    for (const Deletion& d : deletions) {
        if (d.table == kActivities) {
            if (activitiesToo &&
                !std::binary_search(activityRows.begin(), activityRows.end(), std::pair{d.id, d.activity}))
                out.gone.insert({d.table, {d.id, d.activity}});
            continue;
        }
        const auto table = stored.find(d.table);
        if (table == stored.end())
            continue;
        const auto now = table->second.find(d.id);
        if (now == table->second.end()) {
            out.gone.insert({d.table, {d.id, 0}});  // gone already: nothing to delete
            continue;
        }
        const QStringList& watched = journal::watchedColumns(d.table);
        QStringList edited, moved;
        for (int c = 0; c < watched.size(); ++c) {
            const auto made = d.asMade.find(watched[c]);
            if (made == d.asMade.end() || sameText(made->second, now->second[size_t(c)]))
                continue;
            if (c < 2)
                edited << watched[c];
            else
                moved << QStringLiteral("%1 de %2 a %3").arg(watched[c], shown(made->second), shown(now->second[size_t(c)]));
        }
        if (!edited.isEmpty())
            out.refusals << seriesName(d) + QStringLiteral(" se ha modificado después de la apertura (%1).")
                                                .arg(edited.join(QStringLiteral(", ")));
        if (!moved.isEmpty())
            out.refusals << seriesName(d) + QStringLiteral(" ya se ha usado: su contador ha pasado %1.")
                                                .arg(moved.join(QStringLiteral(", ")));
    }
}

/// Checks each value to set back still holds what the opening wrote; holding, it locks
/// each record it reads.
void checkWrittenValues(db::Transaction& t, const std::vector<Restore>& restores, Read how, QStringList& refusals,
                        Progress* progress) {
    const QString checking = QStringLiteral("Comprobando los datos que vuelven a su valor anterior");
    const int total = int(restores.size());
    tell(progress, checking, 0, total);
    std::map<std::pair<QString, QString>, std::unique_ptr<db::Statement>> reads;  // by table and column
    int done = 0;
    for (const Restore& r : restores) {
        if (++done % kReportEvery == 0)
            tell(progress, checking, done, total);
        std::unique_ptr<db::Statement>& q = reads[{r.table, r.column}];
        if (!q) {
            q = std::make_unique<db::Statement>(t.connection(), &t);
            q->sql() = QStringList{QStringLiteral("SELECT %1 FROM %2 WHERE (%3 = :ParId)%4")
                                       .arg(r.column, r.table, writableTables().at(r.table).key,
                                            how == Read::Hold ? QStringLiteral(" WITH LOCK") : QString())};
        }
        q->setParam(QStringLiteral("ParId"), integer(r.id));
        q->open();
        if (!q->fetch()) {
            refusals << QStringLiteral("El registro %1 de %2 que cambió la apertura ya no existe.").arg(r.id).arg(r.table);
            q->close();
            continue;
        }
        const Value now = q->value(0);
        q->close();
        if (!sameText(now, r.written))
            refusals << QStringLiteral("%1.%2 del registro %3 ya no tiene el valor que puso la apertura (puso %4, ahora "
                                       "tiene %5).")
                            .arg(r.table, r.column)
                            .arg(r.id)
                            .arg(shown(r.written), shown(now));
    }
}

/// Checks no record the ERP keeps, other than those the undo deletes or sets back, refers
/// to a record to delete. The server picks the rows that could refer to one (a link within
/// the range of the new records' keys); each is then checked against the keys themselves.
void checkReferences(db::Transaction& t, const RunKey& key, const Planned& planned, const std::vector<Restore>& restores,
                     QStringList& refusals, const ActivityRows* read = nullptr) {
    const Keys& invoices = planned.of(kInvoices);
    const Keys& documents = planned.of(kDocuments);
    const Keys& runs = planned.of(kRuns);
    std::set<std::tuple<QString, int, QString>> setBack;
    for (const Restore& r : restores)
        setBack.insert({r.table, r.id, r.column});
    std::map<QString, int> ranges;
    invoices.bind(ranges, QStringLiteral("Factura"));
    documents.bind(ranges, QStringLiteral("Documento"));

    // Document series of the ERP invoiced into a new invoice series.
    if (!invoices.ids.isEmpty())
        forEach(t, key,
                {QStringLiteral("SELECT IDSERIESDOCUMENTOS, CODIGO, SERIEFACTURAOFICIAL, SERIEFACTURAPRIVADO,"),
                 QStringLiteral("  SERIEFACTURACOMPRAOFICIAL, SERIEFACTURACOMPRAPRIVADO FROM SERIESDOCUMENTOS"),
                 QStringLiteral("WHERE (EMPRESA = :ParEmpresa) AND ("),
                 QStringLiteral("  (SERIEFACTURAOFICIAL BETWEEN :ParDesdeFactura AND :ParHastaFactura) OR"),
                 QStringLiteral("  (SERIEFACTURAPRIVADO BETWEEN :ParDesdeFactura AND :ParHastaFactura) OR"),
                 QStringLiteral("  (SERIEFACTURACOMPRAOFICIAL BETWEEN :ParDesdeFactura AND :ParHastaFactura) OR"),
                 QStringLiteral("  (SERIEFACTURACOMPRAPRIVADO BETWEEN :ParDesdeFactura AND :ParHastaFactura))")},
                [&](const db::Statement& q) {
                    if (documents.contains(q.value(0).toInt()))
                        return;
                    const char* const links[] = {"SERIEFACTURAOFICIAL", "SERIEFACTURAPRIVADO",
                                                 "SERIEFACTURACOMPRAOFICIAL", "SERIEFACTURACOMPRAPRIVADO"};
                    for (int c = 2; c < 6; ++c)
                        if (!q.value(c).isNull() && invoices.contains(q.value(c).toInt()) &&
                            !setBack.count({kDocuments, q.value(0).toInt(), QString::fromLatin1(links[c - 2])})) {
                            refusals << QStringLiteral("La serie de documentos %1 usa la serie de facturas nueva %2.")
                                            .arg(q.value(1).toString(), planned.code(kInvoices, q.value(c).toInt()));
                            return;
                        }
                },
                ranges);
    if (documents.ids.isEmpty() && invoices.ids.isEmpty())
        return;
    // Preferences that name a new document series and that the undo does not set back.
    QStringList preferenceIds;
    for (const auto& [id, codePreference] : updates::kSeriesPreferences)
        preferenceIds << QString::number(id);
    if (!documents.ids.isEmpty())
        forEach(t, key,
                {QStringLiteral("SELECT IDPREFERENCIASUSUARIOS, PREFERENCIAS, VALOR FROM PREFERENCIASUSUARIOS"),
                 QStringLiteral("WHERE (EMPRESA = :ParEmpresa) AND (VALOR IS NOT NULL) AND (PREFERENCIAS IN (%1))")
                     .arg(preferenceIds.join(QStringLiteral(", ")))},
                [&](const db::Statement& q) {
                    bool ok = false;
                    const int series = q.value(2).toString().trimmed().toInt(&ok);
                    if (ok && documents.contains(series) &&
                        !setBack.count({kPreferences, q.value(0).toInt(), QStringLiteral("VALOR")}))
                        refusals << QStringLiteral("La preferencia %1 de un usuario apunta a la serie de documentos nueva %2.")
                                        .arg(q.value(1).toInt())
                                        .arg(planned.code(kDocuments, series));
                });
    // Production settings that name a new document series and are not set back.
    if (!documents.ids.isEmpty())
        forEach(t, key,
                {QStringLiteral("SELECT EMPRESA, SERIEPARABIERTO, SERIEPARCERRADO FROM CONFPROD WHERE (EMPRESA = :ParEmpresa)")},
                [&](const db::Statement& q) {
                    const char* const columns[] = {"SERIEPARABIERTO", "SERIEPARCERRADO"};
                    for (int c = 0; c < 2; ++c)
                        if (!q.value(1 + c).isNull() && documents.contains(q.value(1 + c).toInt()) &&
                            !setBack.count({kProduction, q.value(0).toInt(), QString::fromLatin1(columns[c])}))
                            refusals << QStringLiteral("La configuración de fabricación (%1) usa la serie de documentos nueva %2.")
                                            .arg(QLatin1String(columns[c]), planned.code(kDocuments, q.value(1 + c).toInt()));
                });
    // Activity rows of a new series that the opening did not make (looked for in `read`
    // when given, read over a range that holds the new document series).
    if (!documents.ids.isEmpty()) {
        const ActivityRows own = read ? ActivityRows() : readActivityRows(t, key, documents.low, documents.high);
        for (const auto& [series, activity] : read ? *read : own)
            if (documents.contains(series) && !planned.activityRows.count({series, activity}))
                refusals << QStringLiteral("La serie de documentos nueva %1 tiene la actividad %2, que no puso la apertura.")
                                .arg(planned.code(kDocuments, series))
                                .arg(activity);
    }
    // Wizard-run records the opening did not make that link a new series, as the series it
    // made or as the outgoing series a later year's opening duplicated.
    forEach(t, key,
            {QStringLiteral("SELECT IDASISTENTESERIES, IDSERIEDOCUMENTO, IDSERIEFACTURAVENTA, IDSERIEFACTURACOMPRA,"),
             QStringLiteral("  IDSERIEDOCUMENTO_N1, IDSERIEFACTURAVENTA_N1, IDSERIEFACTURACOMPRA_N1, EJERCICIO"),
             QStringLiteral("FROM ASISTENTESERIES WHERE (EMPRESA = :ParEmpresa) AND ("),
             QStringLiteral("  (IDSERIEDOCUMENTO BETWEEN :ParDesdeDocumento AND :ParHastaDocumento) OR"),
             QStringLiteral("  (IDSERIEFACTURAVENTA BETWEEN :ParDesdeFactura AND :ParHastaFactura) OR"),
             QStringLiteral("  (IDSERIEFACTURACOMPRA BETWEEN :ParDesdeFactura AND :ParHastaFactura) OR"),
             QStringLiteral("  (IDSERIEDOCUMENTO_N1 BETWEEN :ParDesdeDocumento AND :ParHastaDocumento) OR"),
             QStringLiteral("  (IDSERIEFACTURAVENTA_N1 BETWEEN :ParDesdeFactura AND :ParHastaFactura) OR"),
             QStringLiteral("  (IDSERIEFACTURACOMPRA_N1 BETWEEN :ParDesdeFactura AND :ParHastaFactura))")},
            [&](const db::Statement& q) {
                const int id = q.value(0).toInt();
                if (runs.contains(id))
                    return;
                // A link the undo sets back does not count.
                auto links = [&](int c, const char* column, const Keys& made) {
                    return !q.value(c).isNull() && made.contains(q.value(c).toInt()) &&
                           !setBack.count({kRuns, id, QString::fromLatin1(column)});
                };
                const bool linksNew = links(1, "IDSERIEDOCUMENTO", documents) ||
                                      links(2, "IDSERIEFACTURAVENTA", invoices) ||
                                      links(3, "IDSERIEFACTURACOMPRA", invoices);
                if (linksNew)
                    refusals << QStringLiteral("El registro %1 del asistente, que no hizo esta apertura, enlaza una serie "
                                               "nueva.")
                                    .arg(id);
                // A later year opened from this one: its copies would be left without the
                // series they were made from.
                auto carried = [&](int c, const Keys& made, const QString& table) -> QString {
                    return !q.value(c).isNull() && made.contains(q.value(c).toInt())
                               ? planned.code(table, q.value(c).toInt())
                               : QString();
                };
                for (const auto& [c, made, table, kind] :
                     {std::tuple{4, &documents, kDocuments, "documentos"}, std::tuple{5, &invoices, kInvoices, "facturas"},
                      std::tuple{6, &invoices, kInvoices, "facturas"}}) {
                    const QString code = carried(c, *made, table);
                    if (!code.isEmpty())
                        refusals << QStringLiteral("La apertura del ejercicio %1 ha duplicado la serie de %2 nueva %3: "
                                                   "deshaga antes la apertura de %1.")
                                        .arg(q.value(7).toInt())
                                        .arg(QLatin1String(kind), code);
                }
            },
            ranges);
}

const QString kCheckingRecords = QStringLiteral("Comprobando que lo que se borra sigue como lo dejó la apertura");
const QString kCheckingReferences = QStringLiteral("Buscando otros datos que se refieran a lo que se borra");

/// Everything the undo checks before it writes, as the database stands now.
Inspection inspect(TFormPrincipal& m, const RunKey& key, const std::vector<Deletion>& deletions,
                   const std::vector<Restore>& restores, Progress* progress) {
    Inspection out;
    const Planned planned(deletions);
    db::Transaction& t = m.IBTNegocio;
    tell(progress, kCheckingRecords);
    // The activity rows both checks look at, in one read: of the series of the activity rows
    // to delete and of the new document series.
    std::optional<ActivityRows> activityRows;
    const Keys& activitySeries = planned.of(kActivities);
    const Keys& documents = planned.of(kDocuments);
    if (!activitySeries.ids.isEmpty() || !documents.ids.isEmpty()) {
        const bool both = !activitySeries.ids.isEmpty() && !documents.ids.isEmpty();
        const Keys& one = activitySeries.ids.isEmpty() ? documents : activitySeries;
        activityRows = readActivityRows(t, key, both ? std::min(activitySeries.low, documents.low) : one.low,
                                        both ? std::max(activitySeries.high, documents.high) : one.high);
    }
    const ActivityRows* read = activityRows ? &*activityRows : nullptr;
    checkStoredRecords(t, key, deletions, planned, {kInvoices, kDocuments, kFilters, kRuns, kActivities}, out, read);
    checkWrittenValues(t, restores, Read::Look, out.refusals, progress);
    tell(progress, kCheckingReferences);
    checkReferences(t, key, planned, restores, out.refusals, read);
    out.refusals.removeDuplicates();
    return out;
}

/// Thrown inside the undo's transaction when the database no longer holds what the
/// confirmed plan names: the transaction is rolled back and the user asked to look again.
struct ChangedMeanwhile : std::runtime_error {
    ChangedMeanwhile() : std::runtime_error("changed since planned") {}
};
const QString kChangedMeanwhile = QStringLiteral(
    "Los datos han cambiado desde que se preparó la operación; vuelva a pulsar el botón para ver lo que se deshará ahora.");

/// A step of the undo that cannot be taken, with the reasons worded for the user.
struct Refused : std::runtime_error {
    explicit Refused(QStringList why) : std::runtime_error("refused"), reasons(std::move(why)) {}
    QStringList reasons;
};

/// Why a record to delete cannot be: the database declares links to it (foreign keys),
/// and other data, committed or still being written by another user, refers to it.
QString inUse(const Deletion& d, const std::exception& e) {
    const bool series = d.table == kInvoices || d.table == kDocuments;
    const QString what =
        series ? seriesName(d) : QStringLiteral("El registro %1 de %2 que creó la apertura").arg(d.id).arg(d.table);
    const QString it = series ? QStringLiteral("ella") : QStringLiteral("él");
    return zk::errorText(what + QStringLiteral(" está en uso: otros datos de la base de datos se refieren a %1, o otro "
                                               "usuario los está grabando en este momento, y mientras tanto no se puede "
                                               "borrar. Si otro usuario está trabajando con %1, vuelva a intentarlo "
                                               "cuando termine.")
                                    .arg(it),
                         e);
}

/// Deletes records of one table, `records`, one keyed statement each, and journals them
/// by key. A new series is deleted only while the columns it is checked by hold what the
/// opening left in them, in the same statement: a series another user starts using at any
/// moment is either kept, and the undo refused, or deleted before that user could write
/// it (who is then refused until the undo ends). A statement that deletes other than one
/// record means someone removed or changed it since it was checked.
/// What the undo says it is doing while it deletes the records of a table.
QString deleting(const QString& table) {
    if (table == kActivities)
        return QStringLiteral("Borrando filas de series por actividad");
    if (table == kFilters)
        return QStringLiteral("Borrando filtros modo lista");
    if (table == kRuns)
        return QStringLiteral("Borrando registros del asistente");
    if (table == kDocuments)
        return QStringLiteral("Borrando series de documentos");
    if (table == kInvoices)
        return QStringLiteral("Borrando series de facturas");
    return QStringLiteral("Borrando registros de %1").arg(table);
}

void deleteRecords(db::Transaction& t, journal::Journal& j, const RunKey& key, std::span<const Deletion> records,
                   Progress* progress) {
    const QString& table = records.front().table;
    const QString doing = deleting(table);
    const int total = int(records.size());
    int done = 0;
    tell(progress, doing, 0, total);
    const QString& keyColumn = writableTables().at(table).key;
    const bool activityRows = table == kActivities;
    const QStringList& watched = journal::watchedColumns(table);
    // One statement per set of columns the journal gives as made (the same for every series
    // of a run).
    std::map<QStringList, std::unique_ptr<db::Statement>> statements;
    QStringList madeParams;
    for (qsizetype c = 0; c < watched.size(); ++c)
        madeParams << QStringLiteral("ParHecho%1").arg(c);
    QList<int> keys;
    std::map<int, QList<int>> activitiesBySeries;
    for (const Deletion& d : records) {
        QStringList asMade;
        for (const QString& column : watched)
            if (d.asMade.count(column))
                asMade << column;
        std::unique_ptr<db::Statement>& deletion = statements[asMade];
        if (!deletion) {
            deletion = std::make_unique<db::Statement>(t.connection(), &t);
            QString sql = activityRows ? QStringLiteral("DELETE FROM ACTIVIDADSERIE WHERE (ACTIVIDAD = :ParActividad) AND "
                                                        "(SERIE = :ParId) AND (EMPRESA = :ParEmpresa)")
                                       : QStringLiteral("DELETE FROM %1 WHERE (%2 = :ParId)").arg(table, keyColumn);
            for (qsizetype c = 0; c < asMade.size(); ++c)
                sql += QStringLiteral(" AND (%1 IS NOT DISTINCT FROM :%2)").arg(asMade[c], madeParams[c]);
            deletion->sql() = QStringList{sql};
            if (activityRows)
                deletion->setParam(QStringLiteral("ParEmpresa"), integer(key.companyId));
        }
        deletion->setParam(QStringLiteral("ParId"), integer(d.id));
        if (activityRows)
            deletion->setParam(QStringLiteral("ParActividad"), integer(d.activity));
        for (qsizetype c = 0; c < asMade.size(); ++c)
            deletion->setParam(madeParams[c], d.asMade.at(asMade[c]));
        try {
            deletion->execute();
        } catch (const db::Error& e) {
            if (zk::isReferenceRefusal(e))
                throw Refused({inUse(d, e)});
            throw;
        }
        if (deletion->rowsAffected() != 1) {
            // Changed since it was checked: said as the check before the question says it.
            Inspection why;
            const std::vector<Deletion> one{d};
            checkStoredRecords(t, key, one, Planned(one), {table}, why);
            if (!why.refusals.isEmpty())
                throw Refused(why.refusals);
            throw ChangedMeanwhile();
        }
        if (activityRows)
            activitiesBySeries[d.id] << d.activity;
        else
            keys << d.id;
        if (++done % kReportEvery == 0 && done < total)
            tell(progress, doing, done, total);
    }
    if (activityRows)
        for (const auto& [series, activities] : activitiesBySeries)
            j.removedActivityRows(series, activities);
    else
        j.removedKeys(table, keyColumn, keys);
    tell(progress, doing, total, total);
}

/// Why the server refused a step of the undo, in Spanish, with the server's own words
/// below. Another user's write not yet committed, on a record the undo deletes, sets back
/// or reads to look for references, refuses at once: the undo never waits for anyone.
QString serverRefusal(const std::exception& e) {
    const auto* error = dynamic_cast<const db::Error*>(&e);
    if (error && zk::isConflictWithAnotherUser(*error))
        return zk::errorText(
            QStringLiteral("Otro usuario está grabando en este momento datos que el asistente tiene que borrar, devolver "
                           "a su valor anterior o comprobar; vuelva a intentarlo dentro de un momento."),
            e);
    return zk::errorText(e);
}

/// The undo's transaction: read committed, and a record another user has written and not
/// committed is a conflict at once, whether the undo writes it or only reads it (a row
/// that refers to a new series, being inserted, stops the undo instead of being left to
/// point at nothing).
void startUndoTransaction(db::Transaction& t) {
    t.params() = QStringList{QStringLiteral("read_committed"), QStringLiteral("no_rec_version"), QStringLiteral("nowait")};
    t.start();
}

/// A created row of the journal's older grain: one row per series or per wizard-run record
/// naming every activity or filter it carried, made then or before.
bool olderGrain(const Entry& e) {
    if (e.table == kActivities)
        return e.column.isEmpty();
    if (e.table == kFilters) {
        static const QRegularExpression idList(QStringLiteral("^[0-9]+(, [0-9]+)*$"));
        return e.column.isEmpty() && idList.match(e.after.toString()).hasMatch();
    }
    return false;
}

std::function<void()>& beforeWritesHook() {
    static std::function<void()> hook;
    return hook;
}

} // namespace

void setBeforeWritesHook(std::function<void()> hook) { beforeWritesHook() = std::move(hook); }

Availability availability(TFormPrincipal& m, const RunKey& key) {
    if (m.journal.enabled()) {
        db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
        // Whether there is any such row: the first found will do.
        q.sql() = QStringList{QStringLiteral("SELECT FIRST 1 IDASISTENTESERIESDIARIO FROM ASISTENTESERIESDIARIO"),
                              QStringLiteral("WHERE (EMPRESA = :ParEmpresa) AND (EJERCICIO = :ParEjercicio)"),
                              QStringLiteral("AND (IDASISTENTESERIESDIARIO > :ParDesde) AND (PROCESO BETWEEN 1 AND 6)"),
                              QStringLiteral("AND (OPERACION IN (:ParAlta, :ParCambio))")};
        bindKey(q, key);
        q.setParam(QStringLiteral("ParDesde"), integer(m.journal.lastFinishedUndo(key)));
        q.setParam(QStringLiteral("ParAlta"), Value(journal::operation::kCreated));
        q.setParam(QStringLiteral("ParCambio"), Value(journal::operation::kChanged));
        q.open();
        if (q.fetch())
            return Availability::Journaled;
        // Records of the year and a journal that never named them: made before it existed.
        if (!m.journal.runState(key, 1).journaled && run_records::exist(m, key))
            return Availability::BeforeJournal;
        return Availability::Nothing;
    }
    return run_records::exist(m, key) ? Availability::BeforeJournal : Availability::Nothing;
}

namespace {

Plan makePlan(TFormPrincipal& m, const RunKey& key, Progress* progress) {
    Plan p;
    const Availability available = availability(m, key);
    if (available == Availability::BeforeJournal) {
        p.refusals << QStringLiteral("El ejercicio %1 se abrió antes de que el asistente llevara su diario de cambios.")
                          .arg(key.incomingYear);
        return p;
    }
    if (available == Availability::Nothing)
        return p;

    const int lastUndo = m.journal.lastFinishedUndo(key);
    p.journalUpTo = lastUndo;
    std::map<RecordKey, CreatedRecord> created;
    std::map<ColumnKey, ChangedColumn> changed;
    const QString reading = QStringLiteral("Leyendo el diario del ejercicio %1").arg(key.incomingYear);
    tell(progress, reading);
    int rows = 0, order = 0;
    m.journal.eachEntry(key, lastUndo, [&](const Entry& e) {
        p.journalUpTo = e.row;
        if (++rows % kReportEvery == 0)
            tell(progress, QStringLiteral("%1: %2 filas").arg(reading, report_page::number(rows)));
        if (!undoable(e))
            return;
        ++order;
        const auto table = writableTables().find(e.table);
        if (table == writableTables().end()) {
            p.refusals << QStringLiteral("El diario nombra la tabla %1, que el asistente no sabe deshacer.").arg(e.table);
            return;
        }
        const bool activityRow = e.table == kActivities;
        if (e.operation == journal::operation::kCreated && olderGrain(e)) {
            p.refusals << QStringLiteral("Parte de la apertura se hizo con una versión anterior del asistente, cuyo diario "
                                         "no distingue las filas de actividad y los filtros que creó de los que ya "
                                         "existían.");
            return;
        }
        const int activity =
            activityRow ? (e.operation == journal::operation::kRemoved ? e.before : e.after).toString().toInt() : 0;
        const RecordKey record{e.table, {e.id, activity}};
        if (e.operation == journal::operation::kCreated) {
            CreatedRecord& r = created[record];
            Deletion& d = r.deletion;
            d.table = e.table;
            d.id = e.id;
            d.activity = activity;
            if (activityRow || e.column.isEmpty()) {
                r.order = order;
                d.description = activityRow ? QStringLiteral("actividad %1").arg(activity) : e.after.toString();
            } else {
                d.asMade[e.column] = e.after;
            }
        } else if (e.operation == journal::operation::kRemoved) {
            if (created.erase(record) == 0)
                p.refusals << QStringLiteral("La apertura borró el registro %1 de %2, que no puede recuperarse.")
                                  .arg(e.id)
                                  .arg(e.table);
        } else if (e.operation == journal::operation::kChanged) {
            if (!table->second.columns.contains(e.column)) {
                p.refusals << QStringLiteral("El diario nombra la columna %1 de %2, que el asistente no sabe deshacer.")
                                  .arg(e.column, e.table);
                return;
            }
            if (auto c = created.find({e.table, {e.id, 0}}); c != created.end()) {
                // A change of a record the opening made: it goes with the record; a
                // watched column is expected as last written.
                if (journal::watchedColumns(e.table).contains(e.column))
                    c->second.deletion.asMade[e.column] = e.after;
                return;
            }
            auto [it, first] = changed.try_emplace({e.table, e.id, e.column});
            if (first)
                it->second.firstBefore = e.before;
            it->second.lastAfter = e.after;
            it->second.lastOrder = order;
        }
    });

    std::vector<std::pair<int, Restore>> restores;
    for (const auto& [k, c] : changed) {
        // A value set and set back within the opening needs nothing.
        if (sameText(c.firstBefore, c.lastAfter))
            continue;
        restores.push_back({c.lastOrder, {std::get<0>(k), std::get<1>(k), std::get<2>(k), c.lastAfter, c.firstBefore}});
    }
    std::sort(restores.begin(), restores.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& [o, r] : restores)
        p.restores.push_back(std::move(r));

    // Deleted in an order the references allow: by the table's rank, ranked once per
    // record rather than at every comparison of the sort; newest first within a table.
    std::vector<std::pair<int, CreatedRecord*>> deletions;
    deletions.reserve(created.size());
    for (auto& [k, r] : created)
        deletions.push_back({deletionRank(r.deletion.table), &r});
    std::sort(deletions.begin(), deletions.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->order > b.second->order;
    });
    p.deletions.reserve(deletions.size());
    for (auto& [rank, r] : deletions)
        p.deletions.push_back(std::move(r->deletion));

    const Inspection found = inspect(m, key, p.deletions, p.restores, progress);
    p.refusals << found.refusals;
    // Records no longer stored need no deleting.
    std::erase_if(p.deletions, [&](const Deletion& d) {
        return found.gone.count({d.table, {d.id, d.table == kActivities ? d.activity : 0}}) > 0;
    });
    p.refusals.removeDuplicates();
    return p;
}

} // namespace

Plan plan(TFormPrincipal& m, const RunKey& key, Progress* progress) {
    try {
        return makePlan(m, key, progress);
    } catch (const Stopped&) {
        Plan stopped;
        stopped.cancelled = true;
        return stopped;
    }
}

QString refusalMessage(const QStringList& reasons) {
    return QStringLiteral("No se ha deshecho la apertura y no se ha cambiado nada, porque:\r\n\r\n- ") +
           reasons.join(QStringLiteral("\r\n- "));
}

QString run(TFormPrincipal& m, const RunKey& key, const Plan& confirmed, Progress* progress) {
    if (confirmed.cancelled)
        return kCancelledMessage;
    if (!confirmed.refusals.isEmpty())
        return refusalMessage(confirmed.refusals);
    if (confirmed.nothingToUndo())
        return refusalMessage({QStringLiteral("El ejercicio %1 no tiene nada que deshacer.").arg(key.incomingYear)});

    // The undo has a transaction of its own, with its own journal writer; the program's
    // transaction has nothing pending that it could collide with.
    db::Transaction t(&m.IBDNegocio);
    try {
        if (m.IBTNegocio.inTransaction())
            m.IBTNegocio.commitRetaining();
        startUndoTransaction(t);
        journal::Journal j(m.IBDNegocio, t);
        j.setEnabled(m.journal.enabled());
        j.setUserId(m.journal.userId());
        // What was confirmed still stands: the journal has nothing newer, the new series
        // are as made and the values as written. The values to set back are locked as they
        // are read, and each new series is deleted by a statement that checks it again, so
        // that what is checked is what is set back and deleted. That every other record to
        // delete is still there, each deletion says.
        tell(progress, QStringLiteral("Comprobando que nada ha cambiado desde la pregunta"));
        if (!j.entries(key, confirmed.journalUpTo).empty())
            throw ChangedMeanwhile();
        const Planned planned(confirmed.deletions);
        Inspection now;
        checkStoredRecords(t, key, confirmed.deletions, planned, {kInvoices, kDocuments}, now);
        checkWrittenValues(t, confirmed.restores, Read::Hold, now.refusals, progress);
        if (!now.refusals.isEmpty())
            return refusalMessage(now.refusals);
        if (!now.gone.empty())
            throw ChangedMeanwhile();
        if (beforeWritesHook())
            beforeWritesHook()();

        const journal::RunScope scope(j, key, journal::kUndoProcess);
        j.started();
        // Values first, latest change first, then the records, what refers before what
        // is referred to.
        db::Statement st(&m.IBDNegocio, &t);
        const QString restoring = QStringLiteral("Devolviendo datos a su valor anterior");
        const int restores = int(confirmed.restores.size());
        int restored = 0;
        tell(progress, restoring, 0, restores);
        for (const Restore& r : confirmed.restores) {
            if (restored > 0 && restored % kReportEvery == 0)
                tell(progress, restoring, restored, restores);
            ++restored;
            st.close();
            st.sql() = QStringList{QStringLiteral("UPDATE %1 SET %2 = :ParValor WHERE (%3 = :ParId)")
                                       .arg(r.table, r.column, writableTables().at(r.table).key)};
            st.setParam(QStringLiteral("ParValor"), r.original);
            st.setParam(QStringLiteral("ParId"), integer(r.id));
            st.execute();
            if (st.rowsAffected() != 1)
                throw ChangedMeanwhile();
            j.changed(r.table, r.id, r.column, r.written, r.original);
        }
        const std::span<const Deletion> all(confirmed.deletions);
        for (size_t first = 0; first < all.size();) {
            size_t end = first;
            while (end < all.size() && all[end].table == all[first].table)
                ++end;
            deleteRecords(t, j, key, all.subspan(first, end - first), progress);
            first = end;
        }
        tell(progress, kCheckingReferences);
        // Whatever still refers to a deleted record, now that the undo's own records are
        // gone and its values set back, is someone else's: checked here, where only such
        // records are left to read. A reference another user is writing is a conflict.
        checkReferences(t, key, planned, confirmed.restores, now.refusals);
        if (!now.refusals.isEmpty()) {
            now.refusals.removeDuplicates();
            return refusalMessage(now.refusals);
        }
        j.finished();
        // The last moment a stop is taken: the commit makes it all permanent at once.
        tell(progress, QStringLiteral("Guardando los cambios"));
        t.commit();
    } catch (const Stopped&) {
        return kCancelledMessage;  // rolled back as the transaction ends
    } catch (const ChangedMeanwhile&) {
        return refusalMessage({kChangedMeanwhile});
    } catch (const Refused& r) {
        return refusalMessage(r.reasons);
    } catch (const std::exception& e) {
        return refusalMessage({serverRefusal(e)});
    }
    // The company record shows its values as now stored.
    if (m.tEmpresas.active() && !m.tEmpresas.editing()) {
        m.tEmpresas.close();
        m.tEmpresas.open();
    }
    return {};
}

} // namespace undo
