/*
 * Works out, per process number, what an update process would do for a company and incoming year,
 * and words the result in Spanish. preview() hands the number to one counter; each counter starts
 * a fresh Preview and fills it from selects or from a plan made elsewhere. In general, rows counts
 * the wizard rows still to handle and records what would be written. Those two fields mean
 * different things for each process, so previewText() has to be given the same number that
 * produced the Preview.
 */
#include "opening/UpdatePreview.h"

#include "opening/Principal.h"
#include "opening/RunKey.h"
#include "db/Schema.h"
#include "opening/SeriesReads.h"
#include "opening/UpdateProcesses.h"

#include <QHash>
#include <QSet>

#include <array>
#include <functional>

namespace updates {

namespace {

using db::Value;

/// A select of the incoming year, row by row.
void forEachRow(TFormPrincipal& m, const RunKey& key, const QStringList& sql, const std::function<void(const db::Statement&)>& row) {
    series_reads::forEachRow(m, key, sql, row);
}

/// The unmarked wizard-run rows of a process: (outgoing, new) document series, or more columns.
QStringList unmarkedRows(const char* columns, const QString& flag, bool withDocumentSeries) {
    // A mark that is NULL does not satisfy "= 0", so such a row is left out here. The second
    // placeholder becomes either the extra document series condition or nothing, and both are
    // filled in one arg call.
    return {QStringLiteral("SELECT %1 FROM ASISTENTESERIES A").arg(QLatin1String(columns)),
            QStringLiteral("WHERE (A.EJERCICIO = :ParEjercicio) AND (A.EMPRESA = :ParIdEmpresa) AND (A.%1 = 0)%2")
                .arg(flag, withDocumentSeries ? QStringLiteral(" AND (A.%1 = 1)").arg(schema::kDocumentSeriesFlag)
                                              : QString())};
}

Preview activities(TFormPrincipal& m, const RunKey& key) {
    // The company's activity rows by series, read once.
    QHash<int, QSet<int>> bySeries;
    // The activity rows are loaded before the wizard rows are walked, so each wizard row costs two
    // hash lookups and no further query.
    forEachRow(m, key, {QStringLiteral("SELECT SERIE, ACTIVIDAD FROM ACTIVIDADSERIE WHERE (EMPRESA = :ParIdEmpresa)")},
               [&](const db::Statement& q) { bySeries[q.value(0).toInt()].insert(q.value(1).toInt()); });
    Preview p;
    forEachRow(m, key, unmarkedRows("A.IDSERIEDOCUMENTO_N1, A.IDSERIEDOCUMENTO", schema::kActivityFlag, false),
               [&](const db::Statement& q) {
                   ++p.rows;
                   // value() gives an empty set for a series without activities, so a new series
                   // that has none counts all those of its outgoing series. With outgoing {1, 2,
                   // 3} and new {2}, records grows by 2.
                   const QSet<int> present = bySeries.value(q.value(1).toInt());
                   for (int activity : bySeries.value(q.value(0).toInt()))
                       if (!present.contains(activity))
                           ++p.records;
               });
    return p;
}

Preview filters(TFormPrincipal& m, const RunKey& key) {
    // What stops the process making a filter stops it here.
    StoredFilters stored(m, key);
    Preview p;
    auto make = [&](const QString& list, const QString& code, bool invoiceList = false) {
        if (stored.contains(list, code, invoiceList))
            return;
        // Remembering the filter as if already made keeps it from being counted twice: two wizard
        // rows sharing one purchase invoice series add a single filter for it.
        stored.add(list, code, invoiceList);
        ++p.records;
    };
    // The inner joins drop a wizard row that lacks any of its three series, so it counts neither
    // in rows nor in records.
    forEachRow(m, key,
               {QStringLiteral("SELECT SD.CODIGO, SFC.CODIGO, SFV.CODIGO FROM ASISTENTESERIES A"),
                QStringLiteral("INNER JOIN SERIESDOCUMENTOS SD ON (A.IDSERIEDOCUMENTO = SD.IDSERIESDOCUMENTOS)"),
                QStringLiteral("INNER JOIN SERIESFACTURAS SFC ON (A.IDSERIEFACTURACOMPRA = SFC.IDSERIESFACTURAS)"),
                QStringLiteral("INNER JOIN SERIESFACTURAS SFV ON (A.IDSERIEFACTURAVENTA = SFV.IDSERIESFACTURAS)"),
                QStringLiteral("WHERE (A.EJERCICIO = :ParEjercicio) AND (A.EMPRESA = :ParIdEmpresa) AND (A.%1 = 0)")
                    .arg(schema::kFiltersFlag)},
               [&](const db::Statement& q) {
                   // Counted even when all the row's filters are already stored, so rows can be
                   // above zero with records at zero.
                   ++p.rows;
                   for (const QString& list : documentFilterLists())
                       make(list, q.value(0).toString());
                   make(kPurchaseInvoiceList, q.value(1).toString(), true);
                   make(kSalesInvoiceList, q.value(2).toString(), true);
               });
    return p;
}

Preview accountingLink(TFormPrincipal& m, const RunKey& key) {
    Preview p;
    // Rows marked already are left as they are: only the others are counted.
    forEachRow(m, key,
               {QStringLiteral("SELECT COUNT(*) FROM ASISTENTESERIES A"),
                QStringLiteral("WHERE (A.EJERCICIO = :ParEjercicio) AND (A.EMPRESA = :ParIdEmpresa) "
                               "AND (A.%1 IS DISTINCT FROM 1)")
                    .arg(schema::kAccountingLinkFlag)},
               [&](const db::Statement& q) { p.rows = q.value(0).toInt(); });
    // What stops the process stops it here.
    p.linkPending = !accountingListsRead(m);
    // rows stays filled when the link is pending, because both messages of previewText() show it.
    p.records = p.linkPending ? 0 : 1;  // the company record
    return p;
}

/// Outgoing document series of the unmarked rows of a process, by their new series.
QHash<int, int> outgoingSeries(TFormPrincipal& m, const RunKey& key, const QString& flag, Preview& p) {
    QHash<int, int> outgoing;
    forEachRow(m, key, unmarkedRows("A.IDSERIEDOCUMENTO_N1, A.IDSERIEDOCUMENTO", flag, true),
               [&](const db::Statement& q) {
                   // Counted before the null check: a row without an outgoing series is still one
                   // to examine, though it adds nothing to the map.
                   ++p.rows;
                   if (!q.value(0).isNull())
                       outgoing.insert(q.value(0).toInt(), q.value(1).toInt());
               });
    return outgoing;
}

// The counts come from the same planning function as the process, not from a select of their own.
// This is the one counter that fills changes, with a description per planned change.
Preview preferences(TFormPrincipal& m, const RunKey& key) {
    // What the process would change, as it plans it; a value that is no series id names
    // none here, where the run stops on it.
    const PreferencePlan plan = planUserPreferences(m, key, false);
    Preview p;
    p.rows = int(plan.rows.size());
    p.records = plan.records();
    for (const PreferenceChange& c : plan.changes)
        p.changes << describe(c);
    return p;
}

Preview production(TFormPrincipal& m, const RunKey& key) {
    Preview p;
    // This call also sets p.rows, through the reference it is given.
    const QHash<int, int> outgoing = outgoingSeries(m, key, schema::kProductionFlag, p);
    forEachRow(m, key, {QStringLiteral("SELECT SERIEPARABIERTO, SERIEPARCERRADO FROM CONFPROD WHERE (EMPRESA = :ParIdEmpresa)")},
               [&](const db::Statement& q) {
                   // The two columns are checked separately, so one configuration row adds 0, 1 or
                   // 2. If 10 is an outgoing series and 15 is not, the pair (10, 15) adds 1 and
                   // (10, 10) adds 2.
                   for (int column = 0; column < 2; ++column)
                       if (!q.value(column).isNull() && outgoing.contains(q.value(column).toInt()))
                           ++p.records;
               });
    return p;
}

} // namespace

// A process number outside 2 to 6 gives a default Preview, and previewText() answers it with an
// empty string. A new process needs a case in both switches.
Preview preview(TFormPrincipal& m, const RunKey& key, int process) {
    switch (process) {
    case 2: return activities(m, key);
    case 3: return filters(m, key);
    case 4: return accountingLink(m, key);
    case 5: return preferences(m, key);
    case 6: return production(m, key);
    default: return {};
    }
}

QString previewText(int process, const Preview& c) {
    switch (process) {
    case 2:
        return QStringLiteral("Series por enlazar: %1. Filas de actividad que se copiarán: %2.").arg(c.rows).arg(c.records);
    case 3:
        return QStringLiteral("Series por enlazar: %1. Filtros que se crearán: %2.").arg(c.rows).arg(c.records);
    case 4:
        // A pending link gets its own sentence, which presents the same row count as records left
        // unmarked instead of records to be marked.
        if (c.linkPending)
            return QStringLiteral("El enlace contable quedará pendiente: no se puede leer el Administrador de Zubal4 "
                                  "SQL. Quedan %1 registros del ejercicio sin marcar.")
                .arg(c.rows);
        return QStringLiteral("Se guardará el enlace contable en la ficha de la empresa y se marcarán %1 registros "
                              "del ejercicio.")
            .arg(c.rows);
    // Gives only the totals; the descriptions held in changes are not part of this text.
    case 5:
        return QStringLiteral("Series por examinar: %1. Preferencias de usuario que se cambiarán: %2.")
            .arg(c.rows)
            .arg(c.records);
    case 6:
        return QStringLiteral("Series por examinar: %1. Ajustes de producción que se sustituirán: %2.")
            .arg(c.rows)
            .arg(c.records);
    default: return {};
    }
}

} // namespace updates
