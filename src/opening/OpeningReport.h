// The opening report of a year: what the wizard wrote for the company and incoming year,
// built from its journal (ASISTENTESERIESDIARIO) and the database, never from memory of
// a run. Work of years opened before the journal existed is listed from the wizard-run
// records and the database alone. The report is data first; the window shows it as a
// page that can be printed or saved as PDF.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class TFormPrincipal;
struct RunKey;
namespace undo {
struct Plan;
}

namespace report {

/// A series of the incoming year made by the wizard, and where it came from.
struct CreatedSeries {
    QString from;   ///< code of the outgoing series; "(nueva)" for one made in the wizard
    QString to;     ///< code of the new series
    QString links;  ///< for a document series: its invoice series, "venta A26 / compra A26"
    QString when;   ///< when the journal recorded it; empty for work before the journal
};

/// One value the wizard changed: what, before and after.
struct Change {
    QString what;
    QString before;
    QString after;
};

struct OpeningReport {
    int year = 0;
    QString company;  ///< the company record's name
    bool journaled = false;  ///< the year has journal rows; otherwise it is listed from the records
    bool recorded = false;   ///< the year has wizard-run records; without them nor journal, nothing was done
    std::vector<CreatedSeries> invoiceSeries;
    std::vector<CreatedSeries> documentSeries;
    QStringList activities;  ///< per new document series: its activity rows
    QStringList filters;     ///< by the list's caption: "Pedidos de compra: Serie (A26) 2026"
    std::vector<Change> preferences;  ///< "MARÍA JOSÉ, preferencia 93", before -> after
    std::vector<Change> accountingLink;
    std::vector<Change> production;
    QStringList pending;  ///< processes not run or interrupted, series and rows left, and why
    QString lastUndo;     ///< "Deshacer apertura el ...": the year's last undo, empty when none
};

/// The report of the key's company and incoming year.
OpeningReport build(TFormPrincipal& module, const RunKey& key);
/// "Informe de apertura del ejercicio 2026", the report's title.
QString title(const OpeningReport& report);
/// The report as the window's page (HTML). Its sizes are in points, so that the page
/// prints at the sizes it shows with.
QString html(const OpeningReport& report);

/// "Deshacer la apertura del ejercicio 2026", the title of the page an undo asks on.
QString undoTitle(int year);
/// What an undo of the key's year will do, as a page like the report's: every record it
/// deletes (activity rows by series, filters by name) and every value it sets back, worded
/// as the report words it, now and after.
QString undoHtml(TFormPrincipal& module, const RunKey& key, const undo::Plan& plan, const QString& company);

} // namespace report
