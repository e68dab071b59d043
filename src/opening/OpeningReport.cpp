#include "opening/OpeningReport.h"

#include "opening/Journal.h"
#include "opening/NewSeries.h"
#include "opening/Principal.h"
#include "db/Schema.h"
#include "opening/SeriesReads.h"
#include "opening/Undo.h"
#include "opening/UpdateProcesses.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>
#include <map>

namespace report {

namespace {

using db::Value;

using series_reads::forEachRow;

const char* const kProcessNames[] = {"Nuevas Series", "Series/Actividad", "Filtros Modo Lista", "Enlace Zubal4 SQL",
                                     "Preferencias", "Fabricación"};

QString processName(int process) {
    if (process == journal::kUndoProcess)
        return QStringLiteral("Deshacer apertura");
    return QStringLiteral("Proceso %1 (%2)").arg(process).arg(QString::fromUtf8(kProcessNames[process - 1]));
}

QString stamp(const QDateTime& t) { return t.isValid() ? t.toString(QStringLiteral("dd/MM/yyyy hh:mm")) : QString(); }

using journal::Entry;

/// How the ERP names a user: its login, or its number when it has none.
QString userName(TFormPrincipal& m, int user) {
    db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
    q.setSql(QStringLiteral("SELECT USUARIO FROM USUARIOS WHERE (IDUSUARIOS = :ParUsuario)"));
    q.setParam(QStringLiteral("ParUsuario"), Value(int32_t(user)));
    q.open();
    const QString name = q.fetch() ? q.value(0).toString().trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("el usuario %1").arg(user) : name;
}

/// The journal of the year since its last undo (what an undo took back is no longer the
/// year's), and in `undone` what that undo did: when and by whom, when the opening it took
/// back had started, how many records it deleted and values it set back.
std::vector<Entry> journalOf(TFormPrincipal& m, const RunKey& key, QString* undone = nullptr) {
    std::vector<Entry> entries;
    if (!m.journal.enabled())
        return entries;
    entries = m.journal.entries(key);
    auto isUndo = [](const Entry& e, const QString& operation) {
        return e.process == journal::kUndoProcess && e.operation == operation;
    };
    const auto last = std::find_if(entries.rbegin(), entries.rend(),
                                   [&](const Entry& e) { return isUndo(e, journal::operation::kFinished); });
    if (last == entries.rend())
        return entries;
    const auto end = last.base() - 1;
    // The rows of that undo: back from its end to its start.
    int removed = 0, restored = 0;
    auto start = end;
    while (start != entries.begin() && !isUndo(*start, journal::operation::kStarted)) {
        --start;
        if (start->process != journal::kUndoProcess)
            continue;
        removed += start->operation == journal::operation::kRemoved ? journal::recordsNamed(*start) : 0;
        restored += start->operation == journal::operation::kChanged ? 1 : 0;
    }
    // The opening it took back: the first row of a process after the undo before it.
    QDateTime opened;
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
                      .arg(stamp(end->when), userName(m, end->user),
                           opened.isValid() ? QStringLiteral(" (la apertura se había empezado el %1)").arg(stamp(opened))
                                            : QString())
                      .arg(removed)
                      .arg(restored);
    entries.erase(entries.begin(), end + 1);
    return entries;
}

/// The wizard-run records of the year with the codes of their series.
struct RunRow {
    int id;
    bool documentLinked;
    int newSales, oldSales, newPurchase, oldPurchase, newDocument, oldDocument;
    QString oldSalesCode, newSalesCode, newPurchaseCode, oldDocumentCode, newDocumentCode;
    QString documentSalesCode, documentPurchaseCode;  // the new document series' own invoice series
    int flags[5];                                      // processes 2 to 6
};

std::vector<RunRow> runRows(TFormPrincipal& m, const RunKey& key) {
    std::vector<RunRow> rows;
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
            RunRow r{q.value(0).toInt(), q.value(1).toInt() == 1, q.value(2).toInt(), q.value(3).toInt(),
                     q.value(4).toInt(), q.value(5).toInt(), q.value(6).toInt(), q.value(7).toInt(),
                     q.value(8).toString(), q.value(9).toString(), q.value(10).toString(), q.value(11).toString(),
                     q.value(12).toString(), q.value(13).toString(), q.value(14).toString(), {}};
            for (int f = 0; f < 5; ++f)
                r.flags[f] = q.value(15 + f).toInt();
            rows.push_back(r);
        });
    return rows;
}


/// The codes of the company's document series, to show series ids as people know them.
QHash<int, QString> documentCodes(TFormPrincipal& m, const RunKey& key) {
    QHash<int, QString> codes;
    forEachRow(m, key,
               {QStringLiteral("SELECT IDSERIESDOCUMENTOS, CODIGO, EJERCICIO FROM SERIESDOCUMENTOS "
                               "WHERE (EMPRESA = :ParIdEmpresa)")},
               [&](const db::Statement& q) {
                   codes.insert(q.value(0).toInt(), q.value(1).toString() + QStringLiteral(" de ") + q.value(2).toString());
               });
    return codes;
}

QString seriesValue(const Value& v, const QHash<int, QString>& codes) {
    if (v.isNull())
        return QStringLiteral("(vacío)");
    bool ok = false;
    const int id = v.toString().trimmed().toInt(&ok);
    if (ok && codes.contains(id))
        return v.toString() + QStringLiteral(" (") + codes.value(id) + QLatin1Char(')');
    return v.toString();
}

QString plainValue(const Value& v) { return v.isNull() ? QStringLiteral("(vacío)") : v.toString(); }

/// A series a stage took into the opening that no wizard-run record carries (made with
/// "Añadir nueva Serie" and linked to invoice series no record names): listed as new.
void addTakenWithoutRecord(TFormPrincipal& m, OpeningReport& r, const RunKey& key, const std::vector<Entry>& journal,
                           const QSet<int>& invoices, const QSet<int>& documents) {
    QList<int> invoiceIds, documentIds;
    QHash<std::pair<QString, int>, QDateTime> when;
    for (const Entry& e : journal) {
        if (e.process != 1 || e.operation != journal::operation::kTaken)
            continue;
        const bool invoice = e.table == QLatin1String("SERIESFACTURAS");
        if ((invoice ? invoices : documents).contains(e.id) || (invoice ? invoiceIds : documentIds).contains(e.id))
            continue;
        (invoice ? invoiceIds : documentIds) << e.id;
        when.insert({e.table, e.id}, e.when);
    }
    // Rare: read the year's series once and keep those.
    if (!invoiceIds.isEmpty())
        forEachRow(m, key,
                   {QStringLiteral("SELECT IDSERIESFACTURAS, CODIGO FROM SERIESFACTURAS"),
                    QStringLiteral("WHERE (EMPRESA = :ParIdEmpresa) AND (EJERCICIO = :ParEjercicio)")},
                   [&](const db::Statement& q) {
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
                       if (documentIds.contains(id))
                           r.documentSeries.push_back(
                               {QStringLiteral("(nueva)"), q.value(1).toString(),
                                QStringLiteral("venta %1 / compra %2").arg(q.value(2).toString(), q.value(3).toString()),
                                stamp(when.value({QStringLiteral("SERIESDOCUMENTOS"), id}))});
                   });
}

void addSeries(TFormPrincipal& m, OpeningReport& r, const RunKey& key, const std::vector<RunRow>& rows,
               const std::vector<Entry>& journal) {
    QHash<std::pair<QString, int>, QDateTime> created;
    for (const Entry& e : journal)
        if (e.operation == journal::operation::kCreated)
            created.insert({e.table, e.id}, e.when);
    QSet<int> invoices, documents;
    for (const RunRow& row : rows) {
        if (row.newSales > 0 && !invoices.contains(row.newSales)) {
            invoices.insert(row.newSales);
            r.invoiceSeries.push_back({row.oldSales == row.newSales ? QStringLiteral("(nueva)") : row.oldSalesCode,
                                       row.newSalesCode, {},
                                       stamp(created.value({QStringLiteral("SERIESFACTURAS"), row.newSales}))});
        }
        if (row.documentLinked && row.newDocument > 0 && !documents.contains(row.newDocument)) {
            documents.insert(row.newDocument);
            r.documentSeries.push_back(
                {row.oldDocument == row.newDocument ? QStringLiteral("(nueva)") : row.oldDocumentCode,
                 row.newDocumentCode,
                 QStringLiteral("venta %1 / compra %2").arg(row.documentSalesCode, row.documentPurchaseCode),
                 stamp(created.value({QStringLiteral("SERIESDOCUMENTOS"), row.newDocument}))});
        }
    }
    addTakenWithoutRecord(m, r, key, journal, invoices, documents);
}

void addActivities(TFormPrincipal& m, OpeningReport& r, const RunKey& key, const std::vector<RunRow>& rows) {
    QHash<int, QList<int>> bySeries;
    forEachRow(m, key, {QStringLiteral("SELECT SERIE, ACTIVIDAD FROM ACTIVIDADSERIE WHERE (EMPRESA = :ParIdEmpresa) "
                                     "ORDER BY SERIE, ACTIVIDAD")},
               [&](const db::Statement& q) { bySeries[q.value(0).toInt()] << q.value(1).toInt(); });
    QSet<int> listed;
    for (const RunRow& row : rows) {
        if (row.flags[0] != 1 || row.newDocument <= 0 || listed.contains(row.newDocument))
            continue;
        listed.insert(row.newDocument);
        const QList<int> activities = bySeries.value(row.newDocument);
        QStringList names;
        for (int a : activities)
            names << QString::number(a);
        r.activities << (activities.isEmpty()
                             ? QStringLiteral("%1: ninguna fila (su serie de origen no tenía)").arg(row.newDocumentCode)
                             : QStringLiteral("%1: %2 %3 (actividades %4)")
                                   .arg(row.newDocumentCode)
                                   .arg(activities.size())
                                   .arg(activities.size() == 1 ? QStringLiteral("fila") : QStringLiteral("filas"),
                                        names.join(QStringLiteral(", "))));
    }
}

void addFilters(TFormPrincipal& m, OpeningReport& r, const RunKey& key, const std::vector<RunRow>& rows,
                const std::vector<Entry>& journal) {
    struct Filter {
        QString list, name;
    };
    std::map<int, Filter> all;
    QHash<std::pair<QString, QString>, int> byName;
    forEachRow(m, key, {QStringLiteral("SELECT IDFILTROSBUSQUEDAS, NOMBREQUERY, NOMBREFILTRO FROM FILTROSBUSQUEDAS")},
               [&](const db::Statement& q) {
                   all[q.value(0).toInt()] = {q.value(1).toString(), q.value(2).toString()};
                   byName.insert({q.value(1).toString(), q.value(2).toString()}, q.value(0).toInt());
               });
    // The filters the run made, each journaled by its own key, and the rows whose filters
    // were made under the journal.
    QList<int> journaled;
    QSet<int> rowsJournaled;
    for (const Entry& e : journal) {
        if (e.operation == journal::operation::kCreated && e.table == QLatin1String("FILTROSBUSQUEDAS"))
            journaled << e.id;
        else if (e.operation == journal::operation::kChanged && e.column == schema::kFiltersFlag)
            rowsJournaled.insert(e.id);
    }
    QSet<int> listed;
    auto list = [&](const QList<int>& ids) {
        for (int id : ids) {
            auto it = all.find(id);
            if (id <= 0 || listed.contains(id) || it == all.end())
                continue;
            listed.insert(id);
            r.filters << updates::listCaption(it->second.list) + QStringLiteral(": ") + it->second.name;
        }
    };
    list(journaled);
    for (const RunRow& row : rows) {
        if (row.flags[1] != 1 || rowsJournaled.contains(row.id))
            continue;
        QList<int> ids;
        {
            // Handled before the journal existed: the filters by the names the process gives.
            for (const QString& list : updates::documentFilterLists())
                ids << byName.value({list, updates::filterName(row.newDocumentCode, key.incomingYear)});
            ids << byName.value({updates::kPurchaseInvoiceList, updates::filterName(row.newPurchaseCode, key.incomingYear)})
                << byName.value({updates::kSalesInvoiceList, updates::filterName(row.newSalesCode, key.incomingYear)});
        }
        list(ids);
    }
}

/// The values the wizard changes, as a person reads them: whose preference, which datum of
/// the accounting link or of production, a document series by its code.
class ChangeWording {
public:
    enum class Group { Preference, AccountingLink, Production, Other };

    ChangeWording(TFormPrincipal& m, const RunKey& key) : m_codes(documentCodes(m, key)) {
        // Who each preference row belongs to, named as the ERP shows the user (a fixed-width
        // name without the blanks that pad it).
        forEachRow(m, key,
                   {QStringLiteral("SELECT PU.IDPREFERENCIASUSUARIOS, US.USUARIO, PU.PREFERENCIAS, PU.USUARIO"),
                    QStringLiteral("FROM PREFERENCIASUSUARIOS PU"),
                    QStringLiteral("LEFT OUTER JOIN USUARIOS US ON (PU.USUARIO = US.IDUSUARIOS)"),
                    QStringLiteral("WHERE (PU.EMPRESA = :ParIdEmpresa)")},
                   [&](const db::Statement& q) {
                       QString name = q.value(1).isNull() ? QString() : q.value(1).toString();
                       while (name.endsWith(QLatin1Char(' ')))
                           name.chop(1);
                       if (name.isEmpty())
                           name = QStringLiteral("el usuario %1").arg(q.value(3).toInt());
                       m_preferenceRows.insert(q.value(0).toInt(), {name, q.value(2).toInt()});
                   });
        for (const auto& [id, code] : updates::kSeriesPreferences)
            m_seriesIdPreferences.insert(id);
    }

    /// A change of `column` of the record `id` of `table`, from `before` to `after`.
    std::pair<Group, Change> operator()(const QString& table, int id, const QString& column, const Value& before,
                                        const Value& after) const {
        if (table == QLatin1String("PREFERENCIASUSUARIOS")) {
            const auto owner = m_preferenceRows.value(id);
            const bool seriesId = m_seriesIdPreferences.contains(owner.second);
            return {Group::Preference,
                    {QStringLiteral("%1, preferencia %2").arg(owner.first).arg(owner.second),
                     seriesId ? seriesValue(before, m_codes) : plainValue(before),
                     seriesId ? seriesValue(after, m_codes) : plainValue(after)}};
        }
        if (table == QLatin1String("EMPRESAS")) {
            const QString what = column == QLatin1String("NOMBREEJERCICIOZ4") ? QStringLiteral("Empresa contable")
                                 : column == QLatin1String("EJERCICIOZ4")     ? QStringLiteral("Ejercicio contable")
                                                                             : column;
            return {Group::AccountingLink, {what, plainValue(before), plainValue(after)}};
        }
        if (table == QLatin1String("CONFPROD")) {
            const QString what = column == QLatin1String("SERIEPARABIERTO")   ? QStringLiteral("Serie de partes abiertos")
                                 : column == QLatin1String("SERIEPARCERRADO") ? QStringLiteral("Serie de partes cerrados")
                                                                             : column;
            return {Group::Production, {what, seriesValue(before, m_codes), seriesValue(after, m_codes)}};
        }
        return {Group::Other,
                {QStringLiteral("%1.%2 del registro %3").arg(table, column).arg(id), plainValue(before), plainValue(after)}};
    }

private:
    QHash<int, QString> m_codes;
    QHash<int, std::pair<QString, int>> m_preferenceRows;
    QSet<int> m_seriesIdPreferences;
};

void addChanges(TFormPrincipal& m, OpeningReport& r, const RunKey& key, const std::vector<Entry>& journal) {
    const ChangeWording wording(m, key);
    for (const Entry& e : journal) {
        if (e.operation != journal::operation::kChanged)
            continue;
        auto [group, change] = wording(e.table, e.id, e.column, e.before, e.after);
        switch (group) {
        case ChangeWording::Group::Preference: r.preferences.push_back(std::move(change)); break;
        case ChangeWording::Group::AccountingLink: r.accountingLink.push_back(std::move(change)); break;
        case ChangeWording::Group::Production: r.production.push_back(std::move(change)); break;
        case ChangeWording::Group::Other: break;
        }
    }
}

void addPending(TFormPrincipal& m, OpeningReport& r, const RunKey& key, const std::vector<RunRow>& rows) {
    for (int p = 1; p <= 6; ++p)
        if (m.journal.runState(key, p).open)
            r.pending << processName(p) + QStringLiteral(": se interrumpió; puede terminarse desde el menú.");

    // Outgoing series that no record carries.
    const std::pair<QString, const char*> kinds[] = {
        {QStringLiteral("SELECT S.CODIGO FROM SERIESFACTURAS S WHERE (S.EMPRESA = :ParIdEmpresa) AND (S.EJERCICIO = "
                        ":ParEjercicioSaliente) AND NOT EXISTS (SELECT 1 FROM ASISTENTESERIES A WHERE (A.EMPRESA = "
                        ":ParIdEmpresa) AND (A.EJERCICIO = :ParEjercicio) AND (A.IDSERIEFACTURAVENTA_N1 = "
                        "S.IDSERIESFACTURAS)) ORDER BY S.CODIGO"),
         "Series de facturas de %1 sin duplicar: %2."},
        {QStringLiteral("SELECT S.CODIGO FROM SERIESDOCUMENTOS S WHERE (S.EMPRESA = :ParIdEmpresa) AND (S.EJERCICIO = "
                        ":ParEjercicioSaliente) AND NOT EXISTS (SELECT 1 FROM ASISTENTESERIES A WHERE (A.EMPRESA = "
                        ":ParIdEmpresa) AND (A.EJERCICIO = :ParEjercicio) AND (A.%1 = 1) AND (A.IDSERIEDOCUMENTO_N1 = "
                        "S.IDSERIESDOCUMENTOS)) ORDER BY S.CODIGO")
             .arg(schema::kDocumentSeriesFlag),
         "Series de documentos de %1 sin duplicar: %2."}};
    for (const auto& [sql, text] : kinds) {
        QStringList codes;
        forEachRow(m, key, {sql}, [&](const db::Statement& q) { codes << q.value(0).toString(); });
        if (!codes.isEmpty())
            r.pending << QString::fromUtf8(text).arg(key.outgoingYear()).arg(codes.join(QStringLiteral(", ")));
    }
    // Series "Añadir nueva Serie" stored and not yet taken by a stage (kept ticked when a
    // run ended before its stage reached them): they exist, and the stage offers them again.
    const std::pair<new_series::Kind, const char*> made[] = {
        {new_series::Kind::Invoice, "facturas"}, {new_series::Kind::Document, "documentos"}};
    for (const auto& [kind, name] : made) {
        QStringList codes;
        for (const new_series::LeftOver& d : new_series::leftOver(m, key, kind))
            codes << d.code;
        if (!codes.isEmpty())
            r.pending << QStringLiteral("Series de %1 creadas con «Añadir nueva Serie» y aún sin registrar: %2; se "
                                        "ofrecen marcadas la próxima vez que se abra la etapa de %1.")
                             .arg(QLatin1String(name), codes.join(QStringLiteral(", ")));
    }
    if (rows.empty()) {
        r.pending << processName(1) + QStringLiteral(": no hay series duplicadas para el ejercicio.");
        return;
    }

    const bool zubal = m.tEmpresas.active() &&
                       m.tEmpresas.fieldByName(QStringLiteral("PROGRAMACONTABLE")).asString() == QLatin1String("Zubal4 SQL");
    for (int p = 2; p <= 6; ++p) {
        QStringList open, skipped;
        for (const RunRow& row : rows) {
            if (row.flags[p - 2] == 1)
                continue;
            const QString name = row.newDocumentCode.isEmpty() ? row.newSalesCode : row.newDocumentCode;
            // Processes 3, 5 and 6 only take rows with a document series.
            if (p != 2 && p != 4 && (!row.documentLinked || row.newDocument <= 0))
                skipped << name;
            else
                open << name;
        }
        if (p == 4 && !zubal && !open.isEmpty()) {
            r.pending << processName(p) + QStringLiteral(": no se ofrece, la empresa no usa Zubal4 SQL.");
            continue;
        }
        // The accounting link is set only with the accounting administrator open.
        const QString reason = p == 4 ? QStringLiteral("; el enlace contable queda sin fijar hasta que se actualice con "
                                                       "el Administrador de Zubal4 SQL accesible")
                                      : QString();
        if (!open.isEmpty())
            r.pending << processName(p) + QStringLiteral(": %1 sin tratar (%2)%3.")
                                               .arg(open.size() == 1 ? QStringLiteral("1 serie")
                                                                     : QStringLiteral("%1 series").arg(open.size()),
                                                    open.join(QStringLiteral(", ")), reason);
        if (!skipped.isEmpty())
            r.pending << processName(p) + QStringLiteral(": no trata %1, sin serie de documentos.")
                                               .arg(skipped.join(QStringLiteral(", ")));
    }
}

} // namespace

OpeningReport build(TFormPrincipal& m, const RunKey& key) {
    OpeningReport r;
    r.year = key.incomingYear;
    if (m.tEmpresas.active())
        r.company = m.tEmpresas.fieldByName(QStringLiteral("NOMBRE")).asString();
    const std::vector<Entry> journal = journalOf(m, key, &r.lastUndo);
    r.journaled = !journal.empty();
    const std::vector<RunRow> rows = runRows(m, key);
    r.recorded = !rows.empty();
    addSeries(m, r, key, rows, journal);
    addActivities(m, r, key, rows);
    addFilters(m, r, key, rows, journal);
    addChanges(m, r, key, journal);
    addPending(m, r, key, rows);
    return r;
}

namespace {

QString escaped(const QString& s) { return s.toHtmlEscaped(); }

QString table(const QStringList& headers, const std::vector<QStringList>& rows) {
    QString out = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\"><tr>");
    for (const QString& h : headers)
        out += QStringLiteral("<th align=\"left\" bgcolor=\"#fde08a\">") + escaped(h) + QStringLiteral("</th>");
    out += QStringLiteral("</tr>");
    for (const QStringList& row : rows) {
        out += QStringLiteral("<tr>");
        for (const QString& cell : row)
            out += QStringLiteral("<td>") + escaped(cell) + QStringLiteral("</td>");
        out += QStringLiteral("</tr>");
    }
    return out + QStringLiteral("</table>");
}

/// A heading as a bold paragraph with its size in points. Qt's <h2> and <h3> size
/// themselves from the page's default font, which the window gives in pixels: printed,
/// they came out a few printer dots high.
QString heading(const QString& text, int points, int spaceAbove) {
    return QStringLiteral("<p style=\"font-size: %1pt; font-weight: bold; margin-top: %2px; margin-bottom: 6px;\">")
               .arg(points)
               .arg(spaceAbove) +
           escaped(text) + QStringLiteral("</p>");
}

QString section(const QString& title, const QString& body, bool empty, const QString& whenEmpty) {
    return heading(title, 12, 14) +
           (empty ? QStringLiteral("<p><i>") + escaped(whenEmpty) + QStringLiteral("</i></p>") : body);
}

QString list(const QStringList& items) {
    QString out = QStringLiteral("<ul>");
    for (const QString& item : items)
        out += QStringLiteral("<li>") + escaped(item) + QStringLiteral("</li>");
    return out + QStringLiteral("</ul>");
}

QString seriesTable(const std::vector<CreatedSeries>& series, bool documents) {
    std::vector<QStringList> rows;
    for (const CreatedSeries& s : series) {
        QStringList row{s.from, s.to};
        if (documents)
            row << s.links;
        row << s.when;
        rows.push_back(row);
    }
    QStringList headers{QStringLiteral("Serie saliente"), QStringLiteral("Serie nueva")};
    if (documents)
        headers << QStringLiteral("Series de facturas");
    headers << QStringLiteral("Creada");
    return table(headers, rows);
}

QString changeTable(const std::vector<Change>& changes, const QString& what,
                    const QString& before = QStringLiteral("Antes"), const QString& after = QStringLiteral("Después")) {
    std::vector<QStringList> rows;
    for (const Change& c : changes)
        rows.push_back({c.what, c.before, c.after});
    return table({what, before, after}, rows);
}

} // namespace

QString title(const OpeningReport& r) { return QStringLiteral("Informe de apertura del ejercicio %1").arg(r.year); }

QString html(const OpeningReport& r) {
    QString out = QStringLiteral("<html><body style=\"font-family: Verdana; font-size: 10pt;\">");
    out += heading(title(r), 16, 0);
    out += QStringLiteral("<p>%1</p>").arg(escaped(r.company));
    if (!r.lastUndo.isEmpty())
        out += QStringLiteral("<p><i>%1</i></p>").arg(escaped(r.lastUndo));
    if (!r.journaled && !r.recorded) {
        out += QStringLiteral("<p><b>En este ejercicio el asistente aún no ha hecho nada.</b></p>");
        out += section(QStringLiteral("Pendiente"), list(r.pending), r.pending.isEmpty(), QStringLiteral("Nada."));
        return out + QStringLiteral("</body></html>");
    }
    if (!r.journaled)
        out += QStringLiteral("<p><i>Este ejercicio se abrió sin diario del asistente: lo que sigue se lee de los "
                              "registros del asistente y de la base de datos.</i></p>");
    out += section(QStringLiteral("Series de facturas"), seriesTable(r.invoiceSeries, false), r.invoiceSeries.empty(),
                   QStringLiteral("Ninguna."));
    out += section(QStringLiteral("Series de documentos"), seriesTable(r.documentSeries, true),
                   r.documentSeries.empty(), QStringLiteral("Ninguna."));
    out += section(QStringLiteral("Series por actividad"), list(r.activities), r.activities.isEmpty(),
                   QStringLiteral("Sin hacer."));
    out += section(QStringLiteral("Filtros modo lista creados"), list(r.filters), r.filters.isEmpty(),
                   QStringLiteral("Ninguno."));
    out += section(QStringLiteral("Preferencias de usuario"), changeTable(r.preferences, QStringLiteral("Usuario y preferencia")),
                   r.preferences.empty(), QStringLiteral("Ninguna cambiada."));
    out += section(QStringLiteral("Enlace contable"), changeTable(r.accountingLink, QStringLiteral("Dato")),
                   r.accountingLink.empty(), QStringLiteral("Sin cambios."));
    out += section(QStringLiteral("Configuración de producción"), changeTable(r.production, QStringLiteral("Dato")),
                   r.production.empty(), QStringLiteral("Sin cambios."));
    out += section(QStringLiteral("Pendiente"), list(r.pending), r.pending.isEmpty(), QStringLiteral("Nada."));
    return out + QStringLiteral("</body></html>");
}

QString undoTitle(int year) { return QStringLiteral("Deshacer la apertura del ejercicio %1").arg(year); }

QString undoHtml(TFormPrincipal& module, const RunKey& key, const undo::Plan& plan, const QString& company) {
    const int year = key.incomingYear;
    // What a person recognises each record by: a series by its code and name, an activity
    // row by its series' code, a filter by its name with the lists it is in.
    QHash<int, QString> documentCodes;
    for (const undo::Deletion& d : plan.deletions)
        if (d.table == QLatin1String("SERIESDOCUMENTOS"))
            if (const auto code = d.asMade.find(QStringLiteral("CODIGO")); code != d.asMade.end())
                documentCodes.insert(d.id, code->second.toString());
    QStringList invoices, documents;
    std::map<int, QStringList> activitiesBySeries;
    std::map<QString, QStringList> filtersByName;
    int runs = 0;
    for (const undo::Deletion& d : plan.deletions) {
        const QString shown = d.description.isEmpty() ? QString::number(d.id) : d.description;
        if (d.table == QLatin1String("SERIESFACTURAS"))
            invoices << shown;
        else if (d.table == QLatin1String("SERIESDOCUMENTOS"))
            documents << shown;
        else if (d.table == QLatin1String("ACTIVIDADSERIE"))
            activitiesBySeries[d.id] << QString::number(d.activity);
        else if (d.table == QLatin1String("FILTROSBUSQUEDAS")) {
            const qsizetype dash = shown.indexOf(QStringLiteral(" - "));
            if (dash < 0)
                filtersByName[shown] << QString();
            else
                filtersByName[shown.mid(dash + 3)] << updates::listCaption(shown.left(dash));
        } else {
            ++runs;
        }
    }
    invoices.sort();
    documents.sort();
    QStringList activities, filters;
    for (auto& [series, list] : activitiesBySeries) {
        std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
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
    std::vector<Change> restores;
    const ChangeWording wording(module, key);
    for (const undo::Restore& r : plan.restores) {
        auto [group, change] = wording(r.table, r.id, r.column, r.written, r.original);
        const QString part = group == ChangeWording::Group::Preference       ? QStringLiteral("Preferencias: ")
                             : group == ChangeWording::Group::AccountingLink ? QStringLiteral("Enlace contable: ")
                             : group == ChangeWording::Group::Production     ? QStringLiteral("Fabricación: ")
                                                                             : QString();
        change.what.prepend(part);
        restores.push_back(std::move(change));
    }

    QString out = QStringLiteral("<html><body style=\"font-family: Verdana; font-size: 10pt;\">");
    out += heading(undoTitle(year), 16, 0);
    out += QStringLiteral("<p>%1</p>").arg(escaped(company));
    out += QStringLiteral("<p>Se borrará lo que la apertura creó y volverán a su valor anterior los datos que cambió, "
                          "todo en una sola operación: o se hace entero o no se hace nada. Revise la lista antes de "
                          "confirmar.</p>");
    // A long list runs on as one paragraph: thousands of list items take seconds to lay out.
    auto items = [](const QStringList& lines) {
        return lines.size() <= 100 ? list(lines)
                                   : QStringLiteral("<p>") + escaped(lines.join(QStringLiteral("; "))) +
                                         QStringLiteral(".</p>");
    };
    out += section(QStringLiteral("Series de facturas que se borran (%1)").arg(invoices.size()), items(invoices),
                   invoices.isEmpty(), QStringLiteral("Ninguna."));
    out += section(QStringLiteral("Series de documentos que se borran (%1)").arg(documents.size()), items(documents),
                   documents.isEmpty(), QStringLiteral("Ninguna."));
    out += section(QStringLiteral("Filas de series por actividad que se borran"), items(activities),
                   activities.isEmpty(), QStringLiteral("Ninguna."));
    out += section(QStringLiteral("Filtros modo lista que se borran"), items(filters), filters.isEmpty(),
                   QStringLiteral("Ninguno."));
    out += section(QStringLiteral("Registros del asistente que se borran"),
                   QStringLiteral("<p>%1, los de las series nuevas.</p>").arg(runs), runs == 0, QStringLiteral("Ninguno."));
    out += section(QStringLiteral("Datos que vuelven a su valor anterior"),
                   changeTable(restores, QStringLiteral("Dato"), QStringLiteral("Ahora"), QStringLiteral("Vuelve a")),
                   restores.empty(), QStringLiteral("Ninguno."));
    out += heading(QStringLiteral("¿Desea deshacer la apertura?"), 12, 14);
    return out + QStringLiteral("</body></html>");
}

} // namespace report
