/*
 * Gathers what a year's opening did into an OpeningReport and lays it out in a QTextDocument, and
 * lays out the page shown before an undo. build() reads the journal since the last undo and the
 * wizard-run records once and passes them to the add functions, which fill the report section by
 * section. The journal supplies dates, users and changed values, the records supply series and
 * done flags, so a year without a journal still gets a report. writePage() needs only the filled
 * report, not the database. writeUndoPage() starts from an undo::Plan instead and shares
 * ChangeWording, so both pages word a change alike.
 */
#include "opening/OpeningReport.h"

#include "opening/Journal.h"
#include "opening/NewSeries.h"
#include "opening/Principal.h"
#include "opening/ReportPage.h"
#include "db/Schema.h"
#include "opening/SeriesReads.h"
#include "opening/Undo.h"
#include "opening/UpdateProcesses.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <map>

namespace report {

namespace {

using db::Value;

using series_reads::forEachRow;

// Indexed by process number minus one, so the order must follow processes 1 to 6.
const char* const kProcessNames[] = {"Nuevas Series", "Series/Actividad", "Filtros Modo Lista", "Enlace Zubal4 SQL",
                                     "Preferencias", "Fabricación"};

// Process 3 gives "Proceso 3 (Filtros Modo Lista)". Apart from the undo process, which is answered
// before the array is read, the number must lie between 1 and 6 or the index falls outside the
// names.
QString processName(int process) {
    if (process == journal::kUndoProcess)
        return QStringLiteral("Deshacer apertura");
    return QStringLiteral("Proceso %1 (%2)").arg(process).arg(QString::fromUtf8(kProcessNames[process - 1]));
}

// An invalid time gives an empty string. The callers that look a date up in a hash rely on this: a
// missing key yields a default QDateTime, and the cell stays blank.
QString stamp(const QDateTime& t) { return t.isValid() ? t.toString(QStringLiteral("dd/MM/yyyy hh:mm")) : QString(); }

using journal::Entry;

/// How the ERP names a user: its login, or its number when it has none.
QString userName(TFormPrincipal& m, int user) {
    db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
    q.setSql(QStringLiteral("SELECT USUARIO FROM USUARIOS WHERE (IDUSUARIOS = :ParUsuario)"));
    q.setParam(QStringLiteral("ParUsuario"), Value(int32_t(user)));
    q.open();
    // A user that no longer exists and one whose login is blank end up the same: an empty name,
    // replaced by "el usuario 7", which still reads well after "por".
    const QString name = q.fetch() ? q.value(0).toString().trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("el usuario %1").arg(user) : name;
}

/// The users a report names, each read once.
class UserNames {
public:
    explicit UserNames(TFormPrincipal& m) : m_module(m) {}
    QString operator()(int user) {
        auto it = m_names.find(user);
        // The fallback wording is cached like a real name, so a missing user is not looked up
        // again either.
        if (it == m_names.end())
            it = m_names.insert(user, userName(m_module, user));
        return *it;
    }

private:
    TFormPrincipal& m_module;
    QHash<int, QString> m_names;
};

/// The year's journal as the report reads it: every row but those of the processes it
/// never looks at one by one, which are most of a large year's. Left out on the server: the
/// filters made (listed by a join of their own, addFilters), the activity rows and wizard-run
/// records made (read from their tables), and the changes of the wizard-run records' columns
/// other than the filters' done flag. Rows of an undo are all kept.
std::vector<Entry> reportJournal(TFormPrincipal& m, const RunKey& key) {
    // The rows come in ascending key order, and the functions below depend on it: they search for
    // the last undo from the end, replay starts and ends, and take the first and last row as the
    // opening's dates.
    std::vector<Entry> rows;
    db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
    // A row is dropped only if it belongs to processes 1 to 6 and is one of the listed creations
    // or changes; starts, ends, removals and takings pass. COALESCE makes a change without a
    // column name count as different from the filters' flag, so it is left out. The filters' flag
    // changes must stay, since addFilters() tells by them which records were handled under the
    // journal.
    q.sql() = QStringList{
        QStringLiteral("SELECT IDASISTENTESERIESDIARIO, PROCESO, OPERACION, TABLA, IDREGISTRO, COLUMNA, VALORANTES,"),
        QStringLiteral("  VALORDESPUES, FECHA, USUARIO FROM ASISTENTESERIESDIARIO"),
        QStringLiteral("WHERE (EMPRESA = :ParIdEmpresa) AND (EJERCICIO = :ParEjercicio) AND NOT ((PROCESO BETWEEN 1 AND 6)"),
        QStringLiteral("  AND (((OPERACION = :ParAlta) AND (TABLA IN ('FILTROSBUSQUEDAS', 'ACTIVIDADSERIE', 'ASISTENTESERIES')))"),
        QStringLiteral("  OR ((OPERACION = :ParCambio) AND (TABLA = 'ASISTENTESERIES') AND (COALESCE(COLUMNA, '') <> :ParFiltros))))"),
        QStringLiteral("ORDER BY IDASISTENTESERIESDIARIO")};
    q.setParam(QStringLiteral("ParIdEmpresa"), Value(int32_t(key.companyId)));
    q.setParam(QStringLiteral("ParEjercicio"), Value(int32_t(key.incomingYear)));
    q.setParam(QStringLiteral("ParAlta"), Value(journal::operation::kCreated));
    q.setParam(QStringLiteral("ParCambio"), Value(journal::operation::kChanged));
    q.setParam(QStringLiteral("ParFiltros"), Value(schema::kFiltersFlag));
    q.open();
    while (q.fetch())
        rows.push_back(journal::entryFrom(q));
    return rows;
}

/// The journal of the year since its last undo (what an undo took back is no longer the
/// year's), and in `undone` what that undo did: when and by whom, when the opening it took
/// back had started, how many records it deleted and values it set back.
std::vector<Entry> journalOf(TFormPrincipal& m, const RunKey& key, UserNames& names, QString* undone = nullptr,
                             int* undoneRow = nullptr) {
    std::vector<Entry> entries;
    // `undone` and `undoneRow` are left as the caller set them here, and also when no undo has
    // finished, so the caller must initialise them.
    if (!m.journal.enabled())
        return entries;
    entries = reportJournal(m, key);
    auto isUndo = [](const Entry& e, const QString& operation) {
        return e.process == journal::kUndoProcess && e.operation == operation;
    };
    // Searches from the newest row, so of several undos the latest one counts. An undo that
    // started without finishing is not matched and takes nothing away from the year.
    const auto last = std::find_if(entries.rbegin(), entries.rend(),
                                   [&](const Entry& e) { return isUndo(e, journal::operation::kFinished); });
    if (last == entries.rend())
        return entries;
    // base() of a reverse iterator points one past the element it stands for; stepping back one
    // gives the forward iterator to the undo's closing row.
    const auto end = last.base() - 1;
    // The rows of that undo: back from its end to its start.
    int removed = 0, restored = 0;
    auto start = end;
    // The test looks at the current row before stepping back, so the loop ends standing on the
    // undo's start row, or on the first row if there is no start.
    while (start != entries.begin() && !isUndo(*start, journal::operation::kStarted)) {
        --start;
        // Rows of other processes that lie between the undo's start and its end are not part of
        // its counts.
        if (start->process != journal::kUndoProcess)
            continue;
        // A removal row counts for as many records as recordsNamed() reports, while a change row
        // stands for a single value set back.
        removed += start->operation == journal::operation::kRemoved ? journal::recordsNamed(*start) : 0;
        restored += start->operation == journal::operation::kChanged ? 1 : 0;
    }
    // The opening it took back: the first row of a process after the undo before it.
    QDateTime opened;
    // Goes on backwards from the undo's start and overwrites `opened` at each row of a process, so
    // the earliest one remains. It stops at the end of the previous undo, whose opening is a
    // different one. If there is no such row, `opened` stays invalid and the sentence leaves out
    // when the opening began.
    for (auto it = start; it != entries.begin();) {
        --it;
        if (isUndo(*it, journal::operation::kFinished))
            break;
        if (it->process >= 1 && it->process < journal::kUndoProcess)
            opened = it->when;
    }
    if (undone)
        *undone = processName(journal::kUndoProcess) +
                  QStringLiteral(" el %1 por %2%3: %4 registros borrados y %5 valores devueltos a su valor anterior.")
                      .arg(stamp(end->when), names(end->user),
                           opened.isValid() ? QStringLiteral(" (la apertura se había empezado el %1)").arg(stamp(opened))
                                            : QString())
                      .arg(removed)
                      .arg(restored);
    // addFilters() uses this row number as the lower bound of its own query on the journal, so
    // that both readings start at the same point.
    if (undoneRow)
        *undoneRow = end->row;
    // The closing row of the undo goes too: with rows 1 to 10 and an undo ending at row 7, rows 8
    // to 10 remain. Erasing invalidates `end`, so the text and the row number have to be taken
    // before this.
    entries.erase(entries.begin(), end + 1);
    return entries;
}

/// The wizard-run records of the year with the codes of their series.
struct RunRow {
    // The fields are filled by position in runRows(), so their order is tied to the order of the
    // columns selected there. An id of 0 or less is treated below as no series.
    int id;
    // True once the document stage has handled the record; until then its document series are not
    // reported as created or carried.
    bool documentLinked;
    int newSales, oldSales, newPurchase, oldPurchase, newDocument, oldDocument;
    QString oldSalesCode, newSalesCode, newPurchaseCode, oldDocumentCode, newDocumentCode;
    QString documentSalesCode, documentPurchaseCode;  // the new document series' own invoice series
    // The index is the process number minus 2, so flags[1] belongs to process 3. A value of 1
    // means done.
    int flags[5];                                      // processes 2 to 6
};

std::vector<RunRow> runRows(TFormPrincipal& m, const RunKey& key) {
    std::vector<RunRow> rows;
    // The outer joins keep a record whose series are missing or not set; an inner join would drop
    // the whole record from the report. SERIESFACTURAS is joined five times: three for the
    // record's own invoice series, and twice through the new document series, for the invoice
    // series that one is linked to.
    forEachRow(
        m, key,
        {QStringLiteral("SELECT A.IDASISTENTESERIES, A.%1,").arg(schema::kDocumentSeriesFlag),
         QStringLiteral("  A.IDSERIEFACTURAVENTA, A.IDSERIEFACTURAVENTA_N1, A.IDSERIEFACTURACOMPRA,"),
         QStringLiteral("  A.IDSERIEFACTURACOMPRA_N1, A.IDSERIEDOCUMENTO, A.IDSERIEDOCUMENTO_N1,"),
         QStringLiteral("  FV1.CODIGO, FV.CODIGO, FC.CODIGO, D1.CODIGO, D.CODIGO, DV.CODIGO, DC.CODIGO,"),
         QStringLiteral("  A.%1, A.%2, A.%3, A.%4,")
             .arg(schema::kUpdateFlags[0], schema::kUpdateFlags[1], schema::kUpdateFlags[2], schema::kUpdateFlags[3]),
         QStringLiteral("  A.%1").arg(schema::kUpdateFlags[4]),
         QStringLiteral("FROM ASISTENTESERIES A"),
         QStringLiteral("LEFT OUTER JOIN SERIESFACTURAS FV1 ON (A.IDSERIEFACTURAVENTA_N1 = FV1.IDSERIESFACTURAS)"),
         QStringLiteral("LEFT OUTER JOIN SERIESFACTURAS FV ON (A.IDSERIEFACTURAVENTA = FV.IDSERIESFACTURAS)"),
         QStringLiteral("LEFT OUTER JOIN SERIESFACTURAS FC ON (A.IDSERIEFACTURACOMPRA = FC.IDSERIESFACTURAS)"),
         QStringLiteral("LEFT OUTER JOIN SERIESDOCUMENTOS D1 ON (A.IDSERIEDOCUMENTO_N1 = D1.IDSERIESDOCUMENTOS)"),
         QStringLiteral("LEFT OUTER JOIN SERIESDOCUMENTOS D ON (A.IDSERIEDOCUMENTO = D.IDSERIESDOCUMENTOS)"),
         QStringLiteral("LEFT OUTER JOIN SERIESFACTURAS DV ON (D.SERIEFACTURAOFICIAL = DV.IDSERIESFACTURAS)"),
         QStringLiteral("LEFT OUTER JOIN SERIESFACTURAS DC ON (D.SERIEFACTURACOMPRAOFICIAL = DC.IDSERIESFACTURAS)"),
         QStringLiteral("WHERE (A.EJERCICIO = :ParEjercicio) AND (A.EMPRESA = :ParIdEmpresa)"),
         QStringLiteral("ORDER BY A.IDASISTENTESERIES")},
        [&](const db::Statement& q) {
            // Columns 2 to 7 are the ids, new before old for sales, purchase and document. Columns
            // 8 to 14 are the codes, where the sales and document pairs come old before new.
            // Changing the SELECT means changing these positions and the struct together.
            RunRow r{q.value(0).toInt(), q.value(1).toInt() == 1, q.value(2).toInt(), q.value(3).toInt(),
                     q.value(4).toInt(), q.value(5).toInt(), q.value(6).toInt(), q.value(7).toInt(),
                     q.value(8).toString(), q.value(9).toString(), q.value(10).toString(), q.value(11).toString(),
                     q.value(12).toString(), q.value(13).toString(), q.value(14).toString(), {}};
            // The flags start at column 15, after the id, the document flag, six series ids and
            // seven codes.
            for (int f = 0; f < 5; ++f)
                r.flags[f] = q.value(15 + f).toInt();
            rows.push_back(r);
        });
    return rows;
}


/// The codes of the company's document series, to show series ids as people know them.
QHash<int, QString> documentCodes(TFormPrincipal& m, const RunKey& key) {
    // Covers the company's series of any year, not just the incoming one, because the value before
    // a change usually points to a series of an earlier year. The year is added to the text since
    // the same code can exist in more than one.
    QHash<int, QString> codes;
    forEachRow(m, key,
               {QStringLiteral("SELECT IDSERIESDOCUMENTOS, CODIGO, EJERCICIO FROM SERIESDOCUMENTOS "
                               "WHERE (EMPRESA = :ParIdEmpresa)")},
               [&](const db::Statement& q) {
                   codes.insert(q.value(0).toInt(), q.value(1).toString() + QStringLiteral(" de ") + q.value(2).toString());
               });
    return codes;
}

// If id 57 is the series with code A26 of 2026, the stored text "57" becomes "57 (A26 de 2026)".
// Text that is not a number, or a number that names no known series, is shown as it is stored.
QString seriesValue(const Value& v, const QHash<int, QString>& codes) {
    if (v.isNull())
        return QStringLiteral("(vacío)");
    bool ok = false;
    // The blanks are trimmed for the lookup only; the text shown keeps them.
    const int id = v.toString().trimmed().toInt(&ok);
    if (ok && codes.contains(id))
        return v.toString() + QStringLiteral(" (") + codes.value(id) + QLatin1Char(')');
    return v.toString();
}

// Null gets a word of its own, so that it can be told apart from an empty string.
QString plainValue(const Value& v) { return v.isNull() ? QStringLiteral("(vacío)") : v.toString(); }

/// A series a stage took into the opening that no wizard-run record carries (made with
/// "Añadir nueva Serie" and linked to invoice series no record names): listed as new.
void addTakenWithoutRecord(TFormPrincipal& m, OpeningReport& r, const RunKey& key, const std::vector<Entry>& journal,
                           const QSet<int>& invoices, const QSet<int>& documents) {
    // The ids still to be looked up, one set per kind, because an invoice series and a document
    // series may share the same number.
    QSet<int> invoiceIds, documentIds;
    QHash<std::pair<QString, int>, QDateTime> when;
    for (const Entry& e : journal) {
        if (e.process != 1 || e.operation != journal::operation::kTaken)
            continue;
        const bool invoice = e.table == QLatin1String("SERIESFACTURAS");
        // Skips what addSeries() has already listed and what an earlier row named, so a series
        // appears once, with the date of its first taking.
        if ((invoice ? invoices : documents).contains(e.id) || (invoice ? invoiceIds : documentIds).contains(e.id))
            continue;
        (invoice ? invoiceIds : documentIds).insert(e.id);
        when.insert({e.table, e.id}, e.when);
    }
    // Rare: read the year's series once and keep those.
    if (!invoiceIds.isEmpty())
        forEachRow(m, key,
                   {QStringLiteral("SELECT IDSERIESFACTURAS, CODIGO FROM SERIESFACTURAS"),
                    QStringLiteral("WHERE (EMPRESA = :ParIdEmpresa) AND (EJERCICIO = :ParEjercicio)")},
                   [&](const db::Statement& q) {
                       // Only series still present in the table can be found here, so one that was
                       // taken and later deleted is not listed.
                       const int id = q.value(0).toInt();
                       if (invoiceIds.contains(id))
                           r.invoiceSeries.push_back({QStringLiteral("(nueva)"), q.value(1).toString(), {},
                                                      stamp(when.value({QStringLiteral("SERIESFACTURAS"), id}))});
                   });
    if (!documentIds.isEmpty())
        forEachRow(m, key,
                   {QStringLiteral("SELECT D.IDSERIESDOCUMENTOS, D.CODIGO, DV.CODIGO, DC.CODIGO FROM SERIESDOCUMENTOS D"),
                    QStringLiteral("LEFT OUTER JOIN SERIESFACTURAS DV ON (D.SERIEFACTURAOFICIAL = DV.IDSERIESFACTURAS)"),
                    QStringLiteral("LEFT OUTER JOIN SERIESFACTURAS DC ON (D.SERIEFACTURACOMPRAOFICIAL = DC.IDSERIESFACTURAS)"),
                    QStringLiteral("WHERE (D.EMPRESA = :ParIdEmpresa) AND (D.EJERCICIO = :ParEjercicio)")},
                   [&](const db::Statement& q) {
                       const int id = q.value(0).toInt();
                       // The two joins give the codes of the linked invoice series, which is the
                       // link text addSeries() builds from the wizard-run records.
                       if (documentIds.contains(id))
                           r.documentSeries.push_back(
                               {QStringLiteral("(nueva)"), q.value(1).toString(),
                                QStringLiteral("venta %1 / compra %2").arg(q.value(2).toString(), q.value(3).toString()),
                                stamp(when.value({QStringLiteral("SERIESDOCUMENTOS"), id}))});
                   });
}

void addSeries(TFormPrincipal& m, OpeningReport& r, const RunKey& key, const std::vector<RunRow>& rows,
               const std::vector<Entry>& journal) {
    // Keyed by table and id, since ids of different tables can coincide. A year without a journal
    // leaves it empty, and the series are then listed without a date.
    QHash<std::pair<QString, int>, QDateTime> created;
    for (const Entry& e : journal)
        if (e.operation == journal::operation::kCreated)
            created.insert({e.table, e.id}, e.when);
    QSet<int> invoices, documents;
    for (const RunRow& row : rows) {
        // Several records can carry the same invoice series, for instance when it serves more than
        // one document series; the set keeps it to one line.
        if (row.newSales > 0 && !invoices.contains(row.newSales)) {
            invoices.insert(row.newSales);
            // A record whose old and new ids are equal has no outgoing series behind it: the
            // series was made from nothing, so it is shown as "(nueva)" in place of a code.
            r.invoiceSeries.push_back({row.oldSales == row.newSales ? QStringLiteral("(nueva)") : row.oldSalesCode,
                                       row.newSalesCode, {},
                                       stamp(created.value({QStringLiteral("SERIESFACTURAS"), row.newSales}))});
        }
        // A record can already name a document series before its stage is done, so the flag is
        // required as well as the id.
        if (row.documentLinked && row.newDocument > 0 && !documents.contains(row.newDocument)) {
            documents.insert(row.newDocument);
            r.documentSeries.push_back(
                {row.oldDocument == row.newDocument ? QStringLiteral("(nueva)") : row.oldDocumentCode,
                 row.newDocumentCode,
                 QStringLiteral("venta %1 / compra %2").arg(row.documentSalesCode, row.documentPurchaseCode),
                 stamp(created.value({QStringLiteral("SERIESDOCUMENTOS"), row.newDocument}))});
        }
    }
    // Must follow the loop, because the two sets tell it which series already have a line.
    addTakenWithoutRecord(m, r, key, journal, invoices, documents);
}

void addActivities(TFormPrincipal& m, OpeningReport& r, const RunKey& key, const std::vector<RunRow>& rows) {
    QHash<int, QList<int>> bySeries;
    // One query for the whole company, grouped in memory, instead of one per series. The ORDER BY
    // is what puts the activities of a series in ascending order in its line.
    forEachRow(m, key, {QStringLiteral("SELECT SERIE, ACTIVIDAD FROM ACTIVIDADSERIE WHERE (EMPRESA = :ParIdEmpresa) "
                                     "ORDER BY SERIE, ACTIVIDAD")},
               [&](const db::Statement& q) { bySeries[q.value(0).toInt()] << q.value(1).toInt(); });
    QSet<int> listed;
    for (const RunRow& row : rows) {
        // flags[0] belongs to process 2. Records sharing a document series are counted once,
        // otherwise activityRows would add the same rows again.
        if (row.flags[0] != 1 || row.newDocument <= 0 || listed.contains(row.newDocument))
            continue;
        listed.insert(row.newDocument);
        // The rows are those in the table now, not those journaled as copied. A series without any
        // gives an empty list, which is worded as such below.
        const QList<int> activities = bySeries.value(row.newDocument);
        r.activityRows += int(activities.size());
        QStringList names;
        for (int a : activities)
            names << QString::number(a);
        // A series A26 with activities 1, 2 and 5 reads "A26: 3 filas (actividades 1, 2, 5)" and
        // adds 3 to the total. A series with none still gets a line, because the process did
        // handle it.
        r.activities << (activities.isEmpty()
                             ? QStringLiteral("%1: ninguna fila (su serie de origen no tenía)").arg(row.newDocumentCode)
                             : QStringLiteral("%1: %2 %3 (actividades %4)")
                                   .arg(row.newDocumentCode)
                                   .arg(report_page::number(activities.size()))
                                   .arg(activities.size() == 1 ? QStringLiteral("fila") : QStringLiteral("filas"),
                                        names.join(QStringLiteral(", "))));
    }
}

/// The filters the run made, each journaled by its own key: read by a join of the journal's
/// rows with the filters, which the server does once. Rows handled before the journal
/// existed name theirs by the names the process gives; the year's filters are read for them
/// only when there are such rows.
void addFilters(TFormPrincipal& m, OpeningReport& r, const RunKey& key, const std::vector<RunRow>& rows,
                const std::vector<Entry>& journal, int afterRow) {
    // Shared by the two ways of finding filters below, so one that both find is listed once.
    QSet<int> listed;
    auto list = [&](int id, const QString& query, const QString& name) {
        // The lookup by name gives 0 for a filter that does not exist, and this drops it.
        if (id <= 0 || listed.contains(id))
            return;
        listed.insert(id);
        r.filters << CreatedFilter{updates::listCaption(query), name};
    };
    if (m.journal.enabled()) {
        db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
        // An inner join: a filter deleted after it was made no longer appears. The query goes back
        // to the journal table because `journal` does not hold these rows.
        q.sql() = QStringList{
            QStringLiteral("SELECT F.IDFILTROSBUSQUEDAS, F.NOMBREQUERY, F.NOMBREFILTRO FROM ASISTENTESERIESDIARIO J"),
            QStringLiteral("JOIN FILTROSBUSQUEDAS F ON (F.IDFILTROSBUSQUEDAS = J.IDREGISTRO)"),
            QStringLiteral("WHERE (J.EMPRESA = :ParIdEmpresa) AND (J.EJERCICIO = :ParEjercicio) AND (J.OPERACION = :ParAlta)"),
            QStringLiteral("  AND (J.TABLA = 'FILTROSBUSQUEDAS') AND (J.IDASISTENTESERIESDIARIO > :ParDesde)"),
            QStringLiteral("ORDER BY J.IDASISTENTESERIESDIARIO")};
        q.setParam(QStringLiteral("ParIdEmpresa"), Value(int32_t(key.companyId)));
        q.setParam(QStringLiteral("ParEjercicio"), Value(int32_t(key.incomingYear)));
        q.setParam(QStringLiteral("ParAlta"), Value(journal::operation::kCreated));
        // 0 when the year has had no finished undo, which lets in the whole journal; otherwise
        // filters that the undo took back stay out.
        q.setParam(QStringLiteral("ParDesde"), Value(int32_t(afterRow)));
        q.open();
        while (q.fetch())
            list(q.value(0).toInt(), q.value(1).toString(), q.value(2).toString());
    }
    // The rows whose filters were made under the journal.
    QSet<int> rowsJournaled;
    // The entry's id is that of the wizard-run record whose flag was set, so it can be compared
    // with RunRow::id below.
    for (const Entry& e : journal)
        if (e.operation == journal::operation::kChanged && e.column == schema::kFiltersFlag)
            rowsJournaled.insert(e.id);
    // Pointers into `rows`, which does not change while they are in use. They are the records
    // whose filters are done, flags[1] being process 3, without a journal row that says so.
    std::vector<const RunRow*> before;
    for (const RunRow& row : rows)
        if (row.flags[1] == 1 && !rowsJournaled.contains(row.id))
            before.push_back(&row);
    if (before.empty())
        return;
    // Handled before the journal existed: the filters by the names the process gives.
    QHash<std::pair<QString, QString>, int> byName;
    // The table is read whole, without a condition on company or year; the names asked for below
    // carry the series code and the year. If two filters share list and name, the one read last is
    // kept.
    forEachRow(m, key, {QStringLiteral("SELECT IDFILTROSBUSQUEDAS, NOMBREQUERY, NOMBREFILTRO FROM FILTROSBUSQUEDAS")},
               [&](const db::Statement& q) {
                   byName.insert({q.value(1).toString(), q.value(2).toString()}, q.value(0).toInt());
               });
    // A name that is not found gives id 0, which `list` ignores, so no filter is reported that the
    // table does not hold.
    auto named = [&](const QString& query, const QString& name) { list(byName.value({query, name}), query, name); };
    for (const RunRow* row : before) {
        // The lists of documents use the document series' code, while the two invoice lists use
        // the codes of the purchase and sales series.
        for (const QString& query : updates::documentFilterLists())
            named(query, updates::filterName(row->newDocumentCode, key.incomingYear));
        named(updates::kPurchaseInvoiceList, updates::filterName(row->newPurchaseCode, key.incomingYear));
        named(updates::kSalesInvoiceList, updates::filterName(row->newSalesCode, key.incomingYear));
    }
}

/// The values the wizard changes, as a person reads them: whose preference, which datum of
/// the accounting link or of production, a document series by its code.
class ChangeWording {
public:
    // Tells the caller which section a change belongs to; Other covers tables without a section of
    // their own.
    enum class Group { Preference, AccountingLink, Production, Other };

    // Everything needed for the wording is read here, so wording a change afterwards costs no
    // query. Both the series codes and the preference rows reflect the database at the time of
    // construction.
    ChangeWording(TFormPrincipal& m, const RunKey& key) : m_codes(documentCodes(m, key)) {
        // Who each preference row belongs to, named as the ERP shows the user (a fixed-width
        // name without the blanks that pad it).
        forEachRow(m, key,
                   {QStringLiteral("SELECT PU.IDPREFERENCIASUSUARIOS, US.USUARIO, PU.PREFERENCIAS, PU.USUARIO"),
                    QStringLiteral("FROM PREFERENCIASUSUARIOS PU"),
                    QStringLiteral("LEFT OUTER JOIN USUARIOS US ON (PU.USUARIO = US.IDUSUARIOS)"),
                    QStringLiteral("WHERE (PU.EMPRESA = :ParIdEmpresa)")},
                   [&](const db::Statement& q) {
                       // Null when the outer join finds no user for the preference row.
                       QString name = q.value(1).isNull() ? QString() : q.value(1).toString();
                       // Only the blanks at the end are removed; any at the start are kept as part
                       // of the name.
                       while (name.endsWith(QLatin1Char(' ')))
                           name.chop(1);
                       if (name.isEmpty())
                           name = QStringLiteral("el usuario %1").arg(q.value(3).toInt());
                       m_preferenceRows.insert(q.value(0).toInt(), {name, q.value(2).toInt()});
                   });
        // These preferences hold the id of a document series, so their values are shown with the
        // series' code; the rest are shown as stored.
        for (const auto& [id, code] : updates::kSeriesPreferences)
            m_seriesIdPreferences.insert(id);
    }

    /// A change of `column` of the record `id` of `table`, from `before` to `after`.
    std::pair<Group, Change> operator()(const QString& table, int id, const QString& column, const Value& before,
                                        const Value& after) const {
        if (table == QLatin1String("PREFERENCIASUSUARIOS")) {
            // The journal names the preference row, and this map turns it into its owner and
            // preference number. A row absent from the map gives an empty owner and number 0.
            const auto owner = m_preferenceRows.value(id);
            const bool seriesId = m_seriesIdPreferences.contains(owner.second);
            return {Group::Preference,
                    {QStringLiteral("preferencia %1").arg(owner.second),
                     seriesId ? seriesValue(before, m_codes) : plainValue(before),
                     seriesId ? seriesValue(after, m_codes) : plainValue(after), owner.first}};
        }
        // Columns without a wording of their own are shown under their database name, here and for
        // CONFPROD, so no change is lost for lack of a translation.
        if (table == QLatin1String("EMPRESAS")) {
            const QString what = column == QLatin1String("NOMBREEJERCICIOZ4") ? QStringLiteral("Empresa contable")
                                 : column == QLatin1String("EJERCICIOZ4")     ? QStringLiteral("Ejercicio contable")
                                                                             : column;
            return {Group::AccountingLink, {what, plainValue(before), plainValue(after), {}}};
        }
        if (table == QLatin1String("CONFPROD")) {
            const QString what = column == QLatin1String("SERIEPARABIERTO")   ? QStringLiteral("Serie de partes abiertos")
                                 : column == QLatin1String("SERIEPARCERRADO") ? QStringLiteral("Serie de partes cerrados")
                                                                             : column;
            // Production values are ids of document series, hence seriesValue() and not
            // plainValue().
            return {Group::Production, {what, seriesValue(before, m_codes), seriesValue(after, m_codes), {}}};
        }
        // Names the exact place, table, column and record, since there is no friendlier wording
        // for it.
        return {Group::Other,
                {QStringLiteral("%1.%2 del registro %3").arg(table, column).arg(id), plainValue(before), plainValue(after), {}}};
    }

private:
    QHash<int, QString> m_codes;
    // From the key of a preference row to its owner's name and its preference number.
    QHash<int, std::pair<QString, int>> m_preferenceRows;
    QSet<int> m_seriesIdPreferences;
};

void addChanges(TFormPrincipal& m, OpeningReport& r, const RunKey& key, const std::vector<Entry>& journal) {
    const ChangeWording wording(m, key);
    // Goes in journal order, so a value changed twice gives two lines, the first change before the
    // second.
    for (const Entry& e : journal) {
        if (e.operation != journal::operation::kChanged)
            continue;
        // Taken by value and not const, so that the change can be moved into its list.
        auto [group, change] = wording(e.table, e.id, e.column, e.before, e.after);
        switch (group) {
        case ChangeWording::Group::Preference: r.preferences.push_back(std::move(change)); break;
        case ChangeWording::Group::AccountingLink: r.accountingLink.push_back(std::move(change)); break;
        case ChangeWording::Group::Production: r.production.push_back(std::move(change)); break;
        // Not shown in the report: the filters' flag set on the wizard-run records ends up here,
        // and that is the wizard's own bookkeeping. The undo page does show this group.
        case ChangeWording::Group::Other: break;
        }
    }
}

/// How many codes a line of Pendiente names in the summary; the rest are counted.
constexpr int kCodesInBrief = 12;

/// Adds a line of Pendiente: `head`, the codes and `tail`; in brief, a long list of codes
/// keeps its first ones and counts the rest.
void addPendingLine(OpeningReport& r, const QString& head, const QStringList& codes = {}, const QString& tail = {}) {
    // The full line goes to `pending` and the shortened one to `pendingInBrief`. Both lists get
    // one line per call, so they stay in step.
    r.pending << head + codes.join(QStringLiteral(", ")) + tail;
    // Up to 12 codes the two lines are identical; writePage() compares the lists to decide whether
    // the full one needs printing.
    if (codes.size() <= kCodesInBrief) {
        r.pendingInBrief << r.pending.last();
        return;
    }
    // With 15 codes, the first 12 are named and " y 3 más" follows, before the tail.
    r.pendingInBrief << head + codes.mid(0, kCodesInBrief).join(QStringLiteral(", ")) +
                            QStringLiteral(" y %1 más").arg(report_page::number(codes.size() - kCodesInBrief)) + tail;
}

/// The outgoing year's series of one kind, by code, and those of them `carried` holds.
struct Outgoing {
    // Equals `carried` plus the number of codes in `left`, since a row read goes to one or the
    // other.
    int total = 0;
    int carried = 0;
    QStringList left;  ///< codes of the series no record carries, in the order of their codes
};
Outgoing outgoingSeries(TFormPrincipal& m, const RunKey& key, const QString& table, const QString& keyColumn,
                        const QSet<int>& carried) {
    // The set is filled from the wizard-run records and may hold ids that are not of the outgoing
    // year, such as those of brand-new series. They match no row of this query and do not affect
    // the counts.
    Outgoing out;
    forEachRow(m, key,
               {QStringLiteral("SELECT %1, CODIGO FROM %2").arg(keyColumn, table),
                QStringLiteral("WHERE (EMPRESA = :ParIdEmpresa) AND (EJERCICIO = :ParEjercicioSaliente)"),
                QStringLiteral("ORDER BY CODIGO")},
               [&](const db::Statement& q) {
                   ++out.total;
                   if (carried.contains(q.value(0).toInt()))
                       ++out.carried;
                   else
                       out.left << q.value(1).toString();
               });
    return out;
}

/// The series of `table` made with "Añadir nueva Serie" that no stage has taken and nothing
/// has removed since the year's last undo, by the journal's rows of process 1 (the rule of
/// new_series::leftOver, on the rows the report has read), with their codes, in code order.
QStringList leftOverCodes(TFormPrincipal& m, const RunKey& key, const std::vector<Entry>& journal,
                          const QString& table) {
    // Replays the journal in order: made by hand adds the id, taken or removed drops it. Since
    // `journal` starts after the last undo, series made before it do not count.
    QSet<int> waiting;
    for (const Entry& e : journal) {
        if (e.process != 1 || e.table != table)
            continue;
        if (e.operation == journal::operation::kMadeByHand)
            waiting.insert(e.id);
        else if (e.operation == journal::operation::kTaken || e.operation == journal::operation::kRemoved)
            waiting.remove(e.id);
    }
    QStringList codes;
    // With nothing waiting, the usual case, the series table is not read.
    if (waiting.isEmpty())
        return codes;
    // Rare: the year's series of the kind read once, those still there kept.
    const QString keyColumn = table == QLatin1String("SERIESFACTURAS") ? QStringLiteral("IDSERIESFACTURAS")
                                                                         : QStringLiteral("IDSERIESDOCUMENTOS");
    // A waiting series that has disappeared from the table without a journal row is not found here
    // and so is not listed.
    forEachRow(m, key,
               {QStringLiteral("SELECT %1, CODIGO FROM %2").arg(keyColumn, table),
                QStringLiteral("WHERE (EMPRESA = :ParIdEmpresa) AND (EJERCICIO = :ParEjercicio) ORDER BY CODIGO")},
               [&](const db::Statement& q) {
                   if (waiting.contains(q.value(0).toInt()))
                       codes << q.value(1).toString();
               });
    return codes;
}

void addPending(TFormPrincipal& m, OpeningReport& r, const RunKey& key, const std::vector<RunRow>& rows,
                const std::vector<Entry>& journal) {
    // A process started since the last undo and not finished was interrupted.
    bool open[7] = {};
    // Indexed by process number, with position 0 unused. Start and end rows are replayed in order,
    // so the last one decides: a process that finished once and was started again counts as open.
    for (const Entry& e : journal) {
        if (e.process < 1 || e.process > 6)
            continue;
        if (e.operation == journal::operation::kStarted)
            open[e.process] = true;
        else if (e.operation == journal::operation::kFinished)
            open[e.process] = false;
    }
    // Rows of the undo process were skipped above, so an interrupted undo gets no line here.
    for (int p = 1; p <= 6; ++p)
        if (open[p])
            addPendingLine(r, processName(p) + QStringLiteral(": se interrumpió; puede terminarse desde el menú."));

    // Outgoing series that no record carries: the outgoing year's series read once, beside
    // the set of those the year's records carry (an invoice series by any record, a
    // document series by a record whose document stage is done).
    QSet<int> carriedInvoices, carriedDocuments;
    for (const RunRow& row : rows) {
        // For a series made from nothing this is the id of the new series itself, which is not
        // among the outgoing ones and changes nothing.
        carriedInvoices.insert(row.oldSales);
        if (row.documentLinked)
            carriedDocuments.insert(row.oldDocument);
    }
    const Outgoing invoices =
        outgoingSeries(m, key, QStringLiteral("SERIESFACTURAS"), QStringLiteral("IDSERIESFACTURAS"), carriedInvoices);
    const Outgoing documents = outgoingSeries(m, key, QStringLiteral("SERIESDOCUMENTOS"),
                                              QStringLiteral("IDSERIESDOCUMENTOS"), carriedDocuments);
    // Totals and carried counts are kept for the summary, where seriesCount() turns them into a
    // share of the outgoing year.
    r.outgoingInvoiceSeries = invoices.total;
    r.carriedInvoiceSeries = invoices.carried;
    r.outgoingDocumentSeries = documents.total;
    r.carriedDocumentSeries = documents.carried;
    if (!invoices.left.isEmpty())
        addPendingLine(r, QStringLiteral("Series de facturas de %1 sin duplicar: ").arg(key.outgoingYear()),
                       invoices.left, QStringLiteral("."));
    if (!documents.left.isEmpty())
        addPendingLine(r, QStringLiteral("Series de documentos de %1 sin duplicar: ").arg(key.outgoingYear()),
                       documents.left, QStringLiteral("."));
    // Series "Añadir nueva Serie" stored and not yet taken by a stage (kept ticked when a
    // run ended before its stage reached them): they exist, and the stage offers them again.
    const std::pair<new_series::Kind, const char*> made[] = {
        {new_series::Kind::Invoice, "facturas"}, {new_series::Kind::Document, "documentos"}};
    // The same question for both kinds, with the word for the kind used twice in the line: once
    // for what was made and once for the stage that will offer it.
    for (const auto& [kind, name] : made) {
        const QStringList codes = leftOverCodes(m, key, journal, new_series::table(kind));
        if (!codes.isEmpty())
            addPendingLine(r,
                           QStringLiteral("Series de %1 creadas con «Añadir nueva Serie» y aún sin registrar: ")
                               .arg(QLatin1String(name)),
                           codes,
                           QStringLiteral("; se ofrecen marcadas la próxima vez que se abra la etapa de %1.")
                               .arg(QLatin1String(name)));
    }
    // Without records, the remaining processes have nothing to work on, so a single line about
    // process 1 replaces one for each of them. The lines on unduplicated series above have been
    // added already.
    if (rows.empty()) {
        addPendingLine(r, processName(1) + QStringLiteral(": no hay series duplicadas para el ejercicio."));
        return;
    }

    // If the company dataset is closed, the company counts as not using the accounting program.
    const bool zubal = m.tEmpresas.active() &&
                       m.tEmpresas.fieldByName(QStringLiteral("PROGRAMACONTABLE")).asString() == QLatin1String("Zubal4 SQL");
    for (int p = 2; p <= 6; ++p) {
        // Series names for this process; inside the loop `open` hides the array of interrupted
        // processes above.
        QStringList open, skipped;
        for (const RunRow& row : rows) {
            // Anything other than 1 counts as not done.
            if (row.flags[p - 2] == 1)
                continue;
            // A record without a document series is named by its sales invoice series, so the line
            // still tells which one it is.
            const QString name = row.newDocumentCode.isEmpty() ? row.newSalesCode : row.newDocumentCode;
            // Processes 3, 5 and 6 only take rows with a document series.
            if (p != 2 && p != 4 && (!row.documentLinked || row.newDocument <= 0))
                skipped << name;
            else
                open << name;
        }
        // One line for the process instead of its list of series, which nobody could act on.
        // Nothing is lost by moving on, because process 4 never puts a record in `skipped`.
        if (p == 4 && !zubal && !open.isEmpty()) {
            addPendingLine(r, processName(p) + QStringLiteral(": no se ofrece, la empresa no usa Zubal4 SQL."));
            continue;
        }
        // The accounting link is set only with the accounting administrator open.
        const QString reason = p == 4 ? QStringLiteral("; el enlace contable queda sin fijar hasta que se actualice con "
                                                       "el Administrador de Zubal4 SQL accesible")
                                      : QString();
        // Records the process can still handle and those it will not are kept in separate lines,
        // so that the second kind does not look like unfinished work.
        if (!open.isEmpty())
            addPendingLine(r,
                           processName(p) + QStringLiteral(": %1 sin tratar (")
                                                .arg(report_page::count(open.size(), QStringLiteral("serie"),
                                                                        QStringLiteral("series"))),
                           open, QStringLiteral(")") + reason + QStringLiteral("."));
        if (!skipped.isEmpty())
            addPendingLine(r, processName(p) + QStringLiteral(": no trata "), skipped,
                           QStringLiteral(", sin serie de documentos."));
    }
}

/// Who opened the year and when (its first journal row of a process), and its last row.
void addWhoAndWhen(OpeningReport& r, const std::vector<Entry>& journal, UserNames& names) {
    const Entry* first = nullptr;
    const Entry* last = nullptr;
    for (const Entry& e : journal) {
        // Rows of an undo that began and did not finish can still be in the journal; they are not
        // the opening's work and must not set its dates or users.
        if (e.process < 1 || e.process >= journal::kUndoProcess)
            continue;
        if (!first)
            first = &e;
        // Overwritten at each row, so it ends at the last one among the rows reportJournal() kept.
        last = &e;
    }
    // Leaves openedAt invalid, and writePage() then omits the whole sentence about who opened the
    // year.
    if (!first)
        return;
    r.openedAt = first->when;
    r.openedBy = names(first->user);
    r.lastAt = last->when;
    r.lastBy = names(last->user);
}

} // namespace

OpeningReport build(TFormPrincipal& m, const RunKey& key) {
    OpeningReport r;
    r.year = key.incomingYear;
    r.madeAt = QDateTime::currentDateTime();
    // Without an active company dataset the name stays empty and the report is built all the same.
    if (m.tEmpresas.active())
        r.company = m.tEmpresas.fieldByName(QStringLiteral("NOMBRE")).asString();
    // Shared by the undo's sentence and the opening's dates, so a user named in both is read once.
    UserNames names(m);
    // Stays 0 without a finished undo, which addFilters() takes as the start of the journal.
    int undoneRow = 0;
    const std::vector<Entry> journal = journalOf(m, key, names, &r.lastUndo, &undoneRow);
    // Counts only rows after the last undo: a year undone and not touched since has journaled
    // false, and lastUndo is what tells of it.
    r.journaled = !journal.empty();
    addWhoAndWhen(r, journal, names);
    const std::vector<RunRow> rows = runRows(m, key);
    // Together with `journaled` this decides the kind of page: neither means nothing was done, and
    // records without a journal mean the dates are unknown.
    r.recorded = !rows.empty();
    addSeries(m, r, key, rows, journal);
    addActivities(m, r, key, rows);
    addFilters(m, r, key, rows, journal, undoneRow);
    addChanges(m, r, key, journal);
    addPending(m, r, key, rows, journal);
    return r;
}

QString title(const OpeningReport& r) { return QStringLiteral("Informe de apertura del ejercicio %1").arg(r.year); }

namespace {

using report_page::Writer;
using report_page::count;
using report_page::number;

/// A section's heading and its rows, or the words that say it has none.
void section(Writer& w, const QString& title, bool empty, const QString& whenEmpty, const std::function<void()>& body) {
    // The body runs before this function returns, so the lambdas passed in may capture the
    // caller's locals by reference.
    w.heading(title);
    if (empty)
        w.paragraph(whenEmpty, Writer::Style::Italic);
    else
        body();
}

void seriesColumns(Writer& w, const std::vector<CreatedSeries>& series, bool documents) {
    std::vector<QStringList> rows;
    rows.reserve(series.size());
    for (const CreatedSeries& s : series) {
        QStringList row{s.from, s.to};
        // The links cell and its header below depend on the same condition; both must change
        // together or the cells no longer stand under their headings.
        if (documents)
            row << s.links;
        row << s.when;
        rows.push_back(std::move(row));
    }
    QStringList headers{QStringLiteral("Serie saliente"), QStringLiteral("Serie nueva")};
    if (documents)
        headers << QStringLiteral("Series de facturas");
    headers << QStringLiteral("Creada");
    w.columns(headers, rows);
}

void changeColumns(Writer& w, const std::vector<Change>& changes, const QString& what) {
    std::vector<QStringList> rows;
    rows.reserve(changes.size());
    // The owner is not shown, as the two sections that use this table leave it empty.
    for (const Change& c : changes)
        rows.push_back({c.what, c.before, c.after});
    w.columns({what, QStringLiteral("Antes"), QStringLiteral("Después")}, rows);
}

/// The preferences by user: each user's name on the first of its rows.
void preferenceColumns(Writer& w, const std::vector<Change>& changes) {
    // A QHash has no useful order, so `owners` remembers the users in order of first appearance.
    // The pointers refer to `changes`, which outlives this call.
    QHash<QString, std::vector<const Change*>> byOwner;
    QStringList owners;
    for (const Change& c : changes) {
        auto it = byOwner.find(c.owner);
        if (it == byOwner.end()) {
            owners << c.owner;
            it = byOwner.insert(c.owner, {});
        }
        it->push_back(&c);
    }
    std::vector<QStringList> rows;
    rows.reserve(changes.size());
    for (const QString& owner : owners) {
        bool first = true;
        for (const Change* c : byOwner.value(owner)) {
            // A user with three changes gives one row with the name and two with a blank first
            // cell.
            rows.push_back({first ? owner : QString(), c->what, c->before, c->after});
            first = false;
        }
    }
    w.columns({QStringLiteral("Usuario"), QStringLiteral("Preferencia"), QStringLiteral("Antes"), QStringLiteral("Después")},
              rows);
}

/// The filters by name, each with the lists it was made in: "Serie (A26) 2026: Pedidos de
/// compra, Albaranes de compra".
QStringList filtersByName(const QList<CreatedFilter>& filters) {
    // Grouped as in preferenceColumns(): the hash collects the lists and `names` keeps the order
    // in which the names first appeared.
    QHash<QString, QStringList> lists;
    QStringList names;
    for (const CreatedFilter& f : filters) {
        auto it = lists.find(f.name);
        if (it == lists.end()) {
            names << f.name;
            it = lists.insert(f.name, {});
        }
        *it << f.list;
    }
    QStringList out;
    out.reserve(names.size());
    for (const QString& name : names)
        out << name + QStringLiteral(": ") + lists.value(name).join(QStringLiteral(", "));
    return out;
}

/// "5000 creadas; duplicadas 5000 de las 5000 de 2025 (100 %)"
QString seriesCount(int created, int carried, int outgoing, int outgoingYear) {
    // With 3 created, 2 carried, 4 outgoing and 2025 as the outgoing year, the text is "3 creadas;
    // duplicadas 2 de las 4 de 2025 (50 %)." Created can exceed carried because it includes series
    // made from nothing.
    QString out = created == 0 ? QStringLiteral("Ninguna creada")
                               : count(created, QStringLiteral("creada"), QStringLiteral("creadas"));
    // Without outgoing series there is nothing to take a share of, and this also keeps a zero
    // total away from percent().
    if (outgoing > 0)
        out += QStringLiteral("; duplicadas %1 de las %2 de %3 (%4)")
                   .arg(number(carried), number(outgoing))
                   .arg(outgoingYear)
                   .arg(report_page::percent(carried, outgoing));
    return out + QLatin1Char('.');
}

std::vector<std::pair<QString, QString>> counts(const OpeningReport& r) {
    auto changed = [](const std::vector<Change>& changes) {
        return changes.empty() ? QStringLiteral("Sin cambios.")
                               : count(qint64(changes.size()), QStringLiteral("dato cambiado"),
                                       QStringLiteral("datos cambiados")) + QLatin1Char('.');
    };
    // Users are told apart by the name shown, so the figure matches the number of names in the
    // detail table.
    QSet<QString> users;
    for (const Change& c : r.preferences)
        users.insert(c.owner);
    // The order here is the order of the rows in the summary. Outgoing figures are labelled with
    // the year before the report's. The second number of the activities line counts series
    // handled, including those that had no row to copy.
    return {
        {QStringLiteral("Series de facturas"),
         seriesCount(int(r.invoiceSeries.size()), r.carriedInvoiceSeries, r.outgoingInvoiceSeries, r.year - 1)},
        {QStringLiteral("Series de documentos"),
         seriesCount(int(r.documentSeries.size()), r.carriedDocumentSeries, r.outgoingDocumentSeries, r.year - 1)},
        {QStringLiteral("Series por actividad"),
         r.activities.isEmpty()
             ? QStringLiteral("Sin hacer.")
             : QStringLiteral("%1 en %2.").arg(count(r.activityRows, QStringLiteral("fila copiada"),
                                                     QStringLiteral("filas copiadas")),
                                               count(r.activities.size(), QStringLiteral("serie"),
                                                     QStringLiteral("series")))},
        {QStringLiteral("Filtros modo lista"),
         r.filters.isEmpty() ? QStringLiteral("Ninguno creado.")
                             : count(r.filters.size(), QStringLiteral("creado"), QStringLiteral("creados")) +
                                   QLatin1Char('.')},
        {QStringLiteral("Preferencias de usuario"),
         r.preferences.empty()
             ? QStringLiteral("Ninguna cambiada.")
             : QStringLiteral("%1, de %2.").arg(count(qint64(r.preferences.size()), QStringLiteral("cambiada"),
                                                      QStringLiteral("cambiadas")),
                                                count(users.size(), QStringLiteral("usuario"),
                                                      QStringLiteral("usuarios")))},
        {QStringLiteral("Enlace contable"), changed(r.accountingLink)},
        {QStringLiteral("Configuración de producción"), changed(r.production)},
    };
}

// Does not test for an invalid time as stamp() does, so callers must pass a valid one.
QString stampWithWords(const QDateTime& t) {
    return t.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" a las ") + t.toString(QStringLiteral("hh:mm"));
}

} // namespace

void writePage(QTextDocument& document, const OpeningReport& r, Copy copy) {
    Writer w(document);
    w.title(title(r));
    w.paragraph(r.company);
    if (r.openedAt.isValid()) {
        QString who = QStringLiteral("Apertura empezada el %1 por %2.").arg(stampWithWords(r.openedAt), r.openedBy);
        // Compared as text, to the minute: a last change in the same minute and by the same user
        // as the first is not mentioned, since it would print the same words twice.
        if (stampWithWords(r.lastAt) != stampWithWords(r.openedAt) || r.lastBy != r.openedBy)
            who += QStringLiteral(" Último cambio anotado el %1 por %2.").arg(stampWithWords(r.lastAt), r.lastBy);
        w.paragraph(who);
    }
    w.paragraph(QStringLiteral("Informe obtenido el %1.").arg(stampWithWords(r.madeAt)));
    if (!r.lastUndo.isEmpty())
        w.paragraph(r.lastUndo, Writer::Style::Italic);
    // A lambda because the section is needed in two places: on the short page of a year with
    // nothing done, and ahead of the summary otherwise.
    auto pending = [&] {
        section(w, QStringLiteral("Pendiente"), r.pendingInBrief.isEmpty(), QStringLiteral("Nada."), [&] {
            for (const QString& line : r.pendingInBrief)
                w.bullet(line);
        });
    };
    // Such a year still has its pending section, which names the outgoing series that wait to be
    // duplicated. After an undo, the paragraph above has already said why the year is empty.
    if (!r.journaled && !r.recorded) {
        w.paragraph(QStringLiteral("En este ejercicio el asistente aún no ha hecho nada."), Writer::Style::Bold);
        pending();
        return;
    }
    // Records exist but no journal row does, so the dates, users and changed values below are
    // blank or absent; the reader is told why.
    if (!r.journaled)
        w.paragraph(QStringLiteral("Este ejercicio se abrió sin diario del asistente: lo que sigue se lee de los "
                                   "registros del asistente y de la base de datos."),
                    Writer::Style::Italic);
    // Placed before the summary and the detail so that the work left comes first, and so that the
    // summary copy carries it too.
    pending();
    w.heading(QStringLiteral("Resumen"));
    w.smallTable(counts(r));
    // The summary copy ends here and says so, to keep it from being taken for the whole report.
    if (copy == Copy::Summary) {
        w.paragraph(QStringLiteral("Esta copia lleva solo el resumen; el detalle está en el informe en pantalla y en la "
                                   "copia completa (Imprimir todo)."),
                    Writer::Style::Italic);
        return;
    }

    w.heading(QStringLiteral("Detalle"), true, 14);
    section(w, QStringLiteral("Series de facturas"), r.invoiceSeries.empty(), QStringLiteral("Ninguna."),
            [&] { seriesColumns(w, r.invoiceSeries, false); });
    section(w, QStringLiteral("Series de documentos"), r.documentSeries.empty(), QStringLiteral("Ninguna."),
            [&] { seriesColumns(w, r.documentSeries, true); });
    section(w, QStringLiteral("Series por actividad"), r.activities.isEmpty(), QStringLiteral("Sin hacer."), [&] {
        for (const QString& line : r.activities)
            w.bullet(line);
    });
    section(w, QStringLiteral("Filtros modo lista creados"), r.filters.isEmpty(), QStringLiteral("Ninguno."), [&] {
        for (const QString& line : filtersByName(r.filters))
            w.bullet(line);
    });
    section(w, QStringLiteral("Preferencias de usuario"), r.preferences.empty(), QStringLiteral("Ninguna cambiada."),
            [&] { preferenceColumns(w, r.preferences); });
    section(w, QStringLiteral("Enlace contable"), r.accountingLink.empty(), QStringLiteral("Sin cambios."),
            [&] { changeColumns(w, r.accountingLink, QStringLiteral("Dato")); });
    section(w, QStringLiteral("Configuración de producción"), r.production.empty(), QStringLiteral("Sin cambios."),
            [&] { changeColumns(w, r.production, QStringLiteral("Dato")); });
    // The lists differ only if some line was shortened, so the full codes are repeated at the end
    // only when the section above left some out.
    if (r.pendingInBrief != r.pending) {
        w.heading(QStringLiteral("Pendiente, con todas las series"));
        for (const QString& line : r.pending)
            w.bullet(line);
    }
}

QString html(const OpeningReport& r) {
    QTextDocument document;
    writePage(document, r);
    return document.toHtml();
}

QString undoTitle(int year) { return QStringLiteral("Deshacer la apertura del ejercicio %1").arg(year); }

void writeUndoPage(QTextDocument& document, TFormPrincipal& module, const RunKey& key, const undo::Plan& plan,
                   const QString& company) {
    const int year = key.incomingYear;
    // What a person recognises each record by: a series by its code and name, an activity
    // row by its series' code, a filter by its name with the lists it is in.
    QHash<int, QString> documentCodes;
    // A pass of its own, because an activity row may come before its series in the plan and its
    // line needs the code. A series stored without a CODIGO value is simply not in the map.
    for (const undo::Deletion& d : plan.deletions)
        if (d.table == QLatin1String("SERIESDOCUMENTOS"))
            if (const auto code = d.asMade.find(QStringLiteral("CODIGO")); code != d.asMade.end())
                documentCodes.insert(d.id, code->second.toString());
    QStringList invoices, documents;
    // Ordered maps, unlike the hashes above: the activity lines come out by series id and the
    // filters by name without a further sort.
    std::map<int, QStringList> activitiesBySeries;
    std::map<QString, QStringList> filtersByName;
    int runs = 0;
    for (const undo::Deletion& d : plan.deletions) {
        // The id is the last resort for a deletion without a description, so the person confirming
        // still sees that something goes.
        const QString shown = d.description.isEmpty() ? QString::number(d.id) : d.description;
        if (d.table == QLatin1String("SERIESFACTURAS"))
            invoices << shown;
        else if (d.table == QLatin1String("SERIESDOCUMENTOS"))
            documents << shown;
        else if (d.table == QLatin1String("ACTIVIDADSERIE"))
            activitiesBySeries[d.id] << QString::number(d.activity);
        else if (d.table == QLatin1String("FILTROSBUSQUEDAS")) {
            // A filter's description holds its list, " - " and its name. It is cut at the first
            // separator, so further ones stay in the name: in "QX - Serie - B" the position is 2,
            // the list is "QX" and the name, from position 5, "Serie - B".
            const qsizetype dash = shown.indexOf(QStringLiteral(" - "));
            // Without a separator the whole text is the name. The empty entry creates the key, so
            // the filter is still listed, and is removed before the lists are joined.
            if (dash < 0)
                filtersByName[shown] << QString();
            else
                filtersByName[shown.mid(dash + 3)] << updates::listCaption(shown.left(dash));
        } else {
            // Whatever is not one of the four tables above is counted as a wizard-run record and
            // shown only as a number.
            ++runs;
        }
    }
    invoices.sort();
    documents.sort();
    QStringList activities, filters;
    for (auto& [series, list] : activitiesBySeries) {
        // Sorted by value, because as text activity 10 would come before activity 2.
        std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        // A series that is not being deleted has no code in the map and is shown by its id, as in
        // "serie 57".
        activities << QStringLiteral("%1: actividades %2")
                          .arg(documentCodes.value(series, QStringLiteral("serie %1").arg(series)),
                               list.join(QStringLiteral(", ")));
    }
    for (auto& [name, lists] : filtersByName) {
        lists.removeAll(QString());
        filters << (lists.isEmpty() ? name : name + QStringLiteral(": ") + lists.join(QStringLiteral(", ")));
    }
    // The values set back, worded as the report words them, from what they hold now to
    // what they get back.
    std::vector<QStringList> restores;
    const ChangeWording wording(module, key);
    for (const undo::Restore& r : plan.restores) {
        // The written value is passed as the one before and the original as the one after, the
        // reverse of the report, because here the columns are what the datum holds now and what it
        // goes back to.
        auto [group, change] = wording(r.table, r.id, r.column, r.written, r.original);
        // The prefix replaces the report's separate sections, as the values set back share one
        // table here. The Other group has none; its text already names the table.
        const QString part = group == ChangeWording::Group::Preference       ? QStringLiteral("Preferencias: ")
                             : group == ChangeWording::Group::AccountingLink ? QStringLiteral("Enlace contable: ")
                             : group == ChangeWording::Group::Production     ? QStringLiteral("Fabricación: ")
                                                                             : QString();
        const QString owner = change.owner.isEmpty() ? QString() : change.owner + QStringLiteral(", ");
        // A preference reads, for example, "Preferencias: el usuario 7, preferencia 12"; changes
        // without an owner go straight from the prefix to the datum.
        restores.push_back({part + owner + change.what, change.before, change.after});
    }

    Writer w(document);
    w.title(undoTitle(year));
    w.paragraph(company);
    w.paragraph(QStringLiteral("Se borrará lo que la apertura creó y volverán a su valor anterior los datos que cambió, "
                               "todo en una sola operación: o se hace entero o no se hace nada. Revise la lista antes "
                               "de confirmar."));
    // The returned lambda refers to the list and does not copy it, so it must be given a list that
    // lives until section() has run, not a temporary.
    auto items = [&](const QStringList& lines) {
        return [&w, &lines] {
            for (const QString& line : lines)
                w.bullet(line);
        };
    };
    section(w, QStringLiteral("Series de facturas que se borran (%1)").arg(number(invoices.size())),
            invoices.isEmpty(), QStringLiteral("Ninguna."), items(invoices));
    section(w, QStringLiteral("Series de documentos que se borran (%1)").arg(number(documents.size())),
            documents.isEmpty(), QStringLiteral("Ninguna."), items(documents));
    section(w, QStringLiteral("Filas de series por actividad que se borran"), activities.isEmpty(),
            QStringLiteral("Ninguna."), items(activities));
    section(w, QStringLiteral("Filtros modo lista que se borran"), filters.isEmpty(), QStringLiteral("Ninguno."),
            items(filters));
    // Only the number is shown, since these records mean nothing to the person confirming.
    section(w, QStringLiteral("Registros del asistente que se borran"), runs == 0, QStringLiteral("Ninguno."),
            [&] { w.paragraph(QStringLiteral("%1, los de las series nuevas.").arg(number(runs))); });
    section(w, QStringLiteral("Datos que vuelven a su valor anterior"), restores.empty(), QStringLiteral("Ninguno."),
            [&] { w.columns({QStringLiteral("Dato"), QStringLiteral("Ahora"), QStringLiteral("Vuelve a")}, restores); });
    // The page ends with the question itself, so whoever shows it has to offer the answer.
    w.heading(QStringLiteral("¿Desea deshacer la apertura?"));
}

QString undoHtml(TFormPrincipal& module, const RunKey& key, const undo::Plan& plan, const QString& company) {
    // The document lives only for this call; the HTML comes from the same layout that
    // writeUndoPage() gives to any other document.
    QTextDocument document;
    writeUndoPage(document, module, key, plan, company);
    return document.toHtml();
}

} // namespace report
