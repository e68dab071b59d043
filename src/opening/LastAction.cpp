/*
 * Builds the one-line text that says how the year's latest run of processes 2 to 6, or its latest
 * finished undo, ended and how much it wrote. The journal is read twice: first the start and end
 * rows, to find the last run and the span of keys it covers, then the rows inside that span, to
 * count its work. Both reads go through the business connection and transaction of the form passed
 * in, and nothing is written. The counts become Spanish phrases with separate wordings for none,
 * one and many. An empty string means there is nothing to show.
 */
#include "opening/LastAction.h"

#include "opening/Journal.h"
#include "opening/Principal.h"
#include "opening/ReportPage.h"
#include "opening/RunKey.h"

#include <limits>

using db::Value;

namespace last_action {
namespace {

/// The year's last run of an update process or of an undo: its process and the journal
/// rows it spans (`end` 0 while it has not finished).
struct LastRun {
    // Stays 0 when the year has no start row of processes 1 to 7, which menuLine treats as nothing
    // to show.
    int process = 0;
    // Journal keys of the run's start and end rows, both inclusive.
    int start = 0, end = 0;
};

// Replays the start and end rows in key order and keeps the latest start. With starts of process 2
// at row 10 and process 3 at row 20 and an end of process 3 at row 30, the result is process 3,
// start 20, end 30; without row 30, end stays 0.
LastRun lastRun(TFormPrincipal& m, const RunKey& key) {
    db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
    // The start and end rows alone, which an index of the journal's own finds, sorted once
    // found.
    q.sql() = QStringList{QStringLiteral("SELECT IDASISTENTESERIESDIARIO, OPERACION, PROCESO FROM ASISTENTESERIESDIARIO"),
                          QStringLiteral("WHERE ") +
                              journal::ofOperations({QStringLiteral("ParInicio"), QStringLiteral("ParFin")}),
                          QStringLiteral("ORDER BY IDASISTENTESERIESDIARIO + 0")};
    q.setParam(QStringLiteral("ParEmpresa"), Value(int32_t(key.companyId)));
    q.setParam(QStringLiteral("ParEjercicio"), Value(int32_t(key.incomingYear)));
    q.setParam(QStringLiteral("ParInicio"), Value(journal::operation::kStarted));
    q.setParam(QStringLiteral("ParFin"), Value(journal::operation::kFinished));
    q.open();
    LastRun last;
    while (q.fetch()) {
        const int row = q.value(0).toInt();
        const int process = q.value(2).toInt();
        // The start-up repair journals as process 0 and belongs to no opening, so its rows must
        // not replace the last run.
        if (process < 1 || process > journal::kUndoProcess)
            continue;
        // A new start discards the previous run along with its end. An end row counts only if it
        // is of the process started last, so one from another process cannot close this run.
        if (q.value(1).toString() == journal::operation::kStarted)
            last = {process, row, 0};
        else if (process == last.process)
            last.end = row;
    }
    q.close();
    return last;
}

} // namespace

// The `none` text is returned whole, so it carries its own "ningún" or "ninguna", while `one` and
// `many` get the number put before them.
QString counted(int count, const QString& none, const QString& one, const QString& many) {
    if (count == 0)
        return none;
    return count == 1 ? QStringLiteral("1 ") + one : report_page::number(count) + QLatin1Char(' ') + many;
}

// Returns an empty string while the journal is disabled, when the last run is of process 1 or
// there is none, and for an undo that has not finished.
QString menuLine(TFormPrincipal& m, const RunKey& key) {
    if (!m.journal.enabled())
        return {};
    const LastRun run = lastRun(m, key);
    // Covers both 0, no run found, and 1, whose run gets no line here.
    if (run.process < 2)
        return {};
    // What the run wrote. A process writes a journal row per record, tens of thousands of
    // them: the server counts those of the table it writes (the wizard-run rows it marks do
    // not count). An undo names the records it deleted many to a row: its few rows are read
    // to count the records each names.
    const char* const tables[] = {"", "", "ACTIVIDADSERIE", "FILTROSBUSQUEDAS", "EMPRESAS", "PREFERENCIASUSUARIOS",
                                  "CONFPROD"};
    // The undo has no entry in `tables`, whose last index is 6, so the array may be indexed only
    // when this is false.
    const bool undo = run.process == journal::kUndoProcess;
    db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
    q.sql() = QStringList{undo ? QStringLiteral("SELECT OPERACION, COLUMNA, VALORANTES FROM ASISTENTESERIESDIARIO")
                               : QStringLiteral("SELECT COUNT(*) FROM ASISTENTESERIESDIARIO"),
                          QStringLiteral("WHERE (IDASISTENTESERIESDIARIO BETWEEN :ParDesde AND :ParHasta)"),
                          QStringLiteral("AND (EMPRESA = :ParEmpresa) AND (EJERCICIO = :ParEjercicio) AND (PROCESO = :ParProceso)"),
                          undo ? QStringLiteral("AND (OPERACION IN (:ParCambio, :ParBaja))")
                               : QStringLiteral("AND (OPERACION IN (:ParAlta, :ParCambio, :ParBaja)) AND (TABLA = :ParTabla)")};
    q.setParam(QStringLiteral("ParDesde"), Value(int32_t(run.start)));
    // An unfinished run has no end row, so its span stays open up to the largest key. The process
    // condition still keeps out rows other processes wrote in that span.
    q.setParam(QStringLiteral("ParHasta"), Value(int32_t(run.end ? run.end : std::numeric_limits<int32_t>::max())));
    q.setParam(QStringLiteral("ParEmpresa"), Value(int32_t(key.companyId)));
    q.setParam(QStringLiteral("ParEjercicio"), Value(int32_t(key.incomingYear)));
    q.setParam(QStringLiteral("ParProceso"), Value(int32_t(run.process)));
    q.setParam(QStringLiteral("ParCambio"), Value(journal::operation::kChanged));
    q.setParam(QStringLiteral("ParBaja"), Value(journal::operation::kRemoved));
    if (!undo) {
        // These two parameters appear only in the text of the counting query, so they are set only
        // for it.
        q.setParam(QStringLiteral("ParAlta"), Value(journal::operation::kCreated));
        q.setParam(QStringLiteral("ParTabla"), Value(QString::fromLatin1(tables[run.process])));
    }
    q.open();
    int written = 0, removed = 0, restored = 0;
    while (q.fetch()) {
        if (!undo) {
            // The counting query returns a single row holding the total.
            written = q.value(0).toInt();
            continue;
        }
        // Only the three selected columns are filled in; the entry's other fields keep their
        // defaults.
        journal::Entry e;
        e.operation = q.value(0).toString();
        e.column = q.value(1).toString();
        e.before = q.value(2);
        if (e.operation == journal::operation::kRemoved)
            removed += journal::recordsNamed(e);
        else
            ++restored;
    }
    q.close();

    if (run.process == journal::kUndoProcess) {
        // An interrupted undo gets no line, unlike an interrupted process, which is reported with
        // its count so far.
        if (!run.end)
            return {};
        return QStringLiteral("Apertura deshecha: %1, %2")
            .arg(counted(removed, QStringLiteral("ningún registro borrado"), QStringLiteral("registro borrado"),
                         QStringLiteral("registros borrados")),
                 counted(restored, QStringLiteral("ningún valor devuelto"), QStringLiteral("valor devuelto"),
                         QStringLiteral("valores devueltos")));
    }
    QString what;
    switch (run.process) {
    case 2:
        what = counted(written, QStringLiteral("ninguna fila de series por actividad copiada"),
                       QStringLiteral("fila de series por actividad copiada"),
                       QStringLiteral("filas de series por actividad copiadas"));
        break;
    case 3:
        what = counted(written, QStringLiteral("ningún filtro creado"), QStringLiteral("filtro creado"),
                       QStringLiteral("filtros creados"));
        break;
    case 4:
        what = counted(written, QStringLiteral("ningún valor del enlace contable cambiado"),
                       QStringLiteral("valor del enlace contable cambiado"),
                       QStringLiteral("valores del enlace contable cambiados"));
        break;
    case 5:
        what = counted(written, QStringLiteral("ninguna preferencia cambiada"), QStringLiteral("preferencia cambiada"),
                       QStringLiteral("preferencias cambiadas"));
        break;
    // Only process 6 gets here: lastRun admits 1 to 7, and 1 and the undo have already returned.
    default:
        what = counted(written, QStringLiteral("ningún valor de fabricación cambiado"),
                       QStringLiteral("valor de fabricación cambiado"),
                       QStringLiteral("valores de fabricación cambiados"));
        break;
    }
    // An end of 0 selects the interrupted wording, so the count is what the run had journaled
    // before it stopped.
    return run.end ? QStringLiteral("Proceso %1 terminado: %2").arg(run.process).arg(what)
                   : QStringLiteral("Proceso %1 interrumpido: %2 hasta ahora").arg(run.process).arg(what);
}

} // namespace last_action
