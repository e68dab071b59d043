// The opening report of a year: what the wizard wrote for the company and incoming year,
// built from its journal (ASISTENTESERIESDIARIO) and the database, never from memory of
// a run. Work of years opened before the journal existed is listed from the wizard-run
// records and the database alone. The report is data first, read in time linear in the
// year's journal and the company's series (each table read once, what is compared held in
// memory); the window shows it as a page that opens with its summary and can be printed or
// saved as PDF, the summary alone or whole.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class QTextDocument;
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
    QString owner;  ///< whose it is: a preference's user; empty for the company's own data
};

/// A list filter the wizard made: its name, in the list whose window's caption is `list`.
struct CreatedFilter {
    QString list;  ///< "Pedidos de compra"
    QString name;  ///< "Serie (A26) 2026"
};

struct OpeningReport {
    int year = 0;
    QString company;  ///< the company record's name
    QDateTime madeAt;  ///< when the report was read
    bool journaled = false;  ///< the year has journal rows; otherwise it is listed from the records
    bool recorded = false;   ///< the year has wizard-run records; without them nor journal, nothing was done
    /// Who wrote the year's first journal row (since its last undo) and when; its last too.
    QString openedBy, lastBy;
    QDateTime openedAt, lastAt;
    /// The company's series of the outgoing year, and how many of them a wizard-run record
    /// carries into the incoming year.
    int outgoingInvoiceSeries = 0, outgoingDocumentSeries = 0;
    int carriedInvoiceSeries = 0, carriedDocumentSeries = 0;
    std::vector<CreatedSeries> invoiceSeries;
    std::vector<CreatedSeries> documentSeries;
    QStringList activities;  ///< per new document series: its activity rows
    int activityRows = 0;    ///< the rows of `activities` together
    QList<CreatedFilter> filters;
    std::vector<Change> preferences;  ///< by user: "preferencia 93", before -> after
    std::vector<Change> accountingLink;
    std::vector<Change> production;
    QStringList pending;  ///< processes not run or interrupted, series and rows left, and why
    /// The same lines with long lists of codes cut short ("… y 4988 más"), for the summary.
    QStringList pendingInBrief;
    QString lastUndo;     ///< "Deshacer apertura el ...": the year's last undo, empty when none
};

/// The report of the key's company and incoming year.
OpeningReport build(TFormPrincipal& module, const RunKey& key);
/// "Informe de apertura del ejercicio 2026", the report's title.
QString title(const OpeningReport& report);

/// What a copy of the report holds: the summary (the heading, Pendiente and the counts of
/// what was done), or the summary and every detail after it.
enum class Copy { Summary, Whole };
/// Writes the report as a page into `document`, replacing what it held. The summary comes
/// first; the details of a printed whole copy start on a page of their own.
void writePage(QTextDocument& document, const OpeningReport& report, Copy copy = Copy::Whole);
/// The whole page as HTML.
QString html(const OpeningReport& report);

/// "Deshacer la apertura del ejercicio 2026", the title of the page an undo asks on.
QString undoTitle(int year);
/// What an undo of the key's year will do, as a page like the report's, into `document`:
/// every record it deletes (activity rows by series, filters by name) and every value it
/// sets back, worded as the report words it, now and after.
void writeUndoPage(QTextDocument& document, TFormPrincipal& module, const RunKey& key, const undo::Plan& plan,
                   const QString& company);
/// The same page as HTML.
QString undoHtml(TFormPrincipal& module, const RunKey& key, const undo::Plan& plan, const QString& company);

} // namespace report
