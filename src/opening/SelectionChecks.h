// What the series selection tells before anything is written: the new codes it can
// propose from the outgoing year's codes and descriptions, the checks every ticked row
// passes before "Siguiente  >" or "Finalizar" writes, and the one-line summary of what
// the ticked rows will create. All of it reads the selection table and the database;
// none of it writes to the database.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

#include <functional>
#include <vector>

class TFormPrincipal;
struct RunKey;
namespace zk {
class DataSet;
}

namespace series_selection {

/// Widths of the new code and description (the series' CODIGO and NOMBRE).
constexpr int kCodeWidth = 4;
constexpr int kDescriptionWidth = 35;

/// A code or description as typed: blanks alone are no text at all.
bool isBlank(const QString& text);

/// Why a typed code or description cannot be a series' text although the database could
/// store it: a control character (a tab, a line feed, U+0001 …), named by its code.
/// Empty when there is none.
QString controlCharacterReason(const QString& text);

/// `text` with the outgoing year (the year before `incomingYear`) replaced by the incoming
/// one, as a token of its own: its four digits ("2025" -> "2026") or, when they are not
/// there, its last two ("A25" -> "A26"), never digits inside a longer number. A null
/// string when the text has no such token.
QString replaceYear(const QString& text, int incomingYear);

/// A selection row and what stops it.
struct RowProblem {
    int position = 0;  ///< in the selection table, from 1
    QString row;       ///< "A25 - Facturas 2025", or the new code and description of an added row
    QString reason;
};

/// The proposal for one outgoing series: the code and the description with the year
/// replaced where they carry it (replaceYear), kept as they are where they do not.
/// `problem` says why it cannot be used when it does not fit its column.
struct Proposal {
    QString code, description;
    QString problem;
};
Proposal proposeFor(const QString& code, const QString& description, int incomingYear);

/// One row of the selection table as the checks read it.
struct SelectionRow {
    int position;  ///< from 1
    QString code, description, newCode, newDescription;
    bool ticked;
    bool added;  ///< made by a new-series dialog: its series exists in the incoming year
    bool listed; ///< an outgoing series of the list
    /// Stands for no series at all (a row the grid inserted, or an added row whose new id
    /// its untick cleared): nothing would be written for it.
    bool standsForNothing() const { return !listed && !added; }
};
/// The rows of a selection table; the row being edited as its buffer shows it.
std::vector<SelectionRow> readRows(const zk::DataSet& rows);

/// A row's proposal, by its position in the table.
struct RowProposal {
    int position;
    Proposal proposal;
};
/// The rule of "Proponer códigos" over rows, without a table: the proposal of every row
/// that is neither ticked, nor among `doneRows`, nor added, but those that do not fit,
/// whose code `existing` (the incoming year's codes) holds, or whose code another row
/// carries too; those are appended to `problems`, in the order of the rows.
std::vector<RowProposal> proposeRows(const std::vector<SelectionRow>& rows, const QList<int>& doneRows,
                                     const QSet<QString>& existing, int year, QList<RowProblem>& problems);

/// "Proponer códigos": every listed row that is neither ticked nor among `doneRows`
/// (positions from 1 of the rows a failed attempt completed) gets its proposal and is
/// ticked. A row whose proposal does not fit, repeats another row's new code or names a
/// series that exists in the incoming year already stays unticked; they are returned.
/// The table's current row does not move. `documents`: the document stage.
QList<RowProblem> proposeCodes(TFormPrincipal& module, const RunKey& key, bool documents, const QList<int>& doneRows);

/// The checks of every ticked row that will be written, before anything is: a code or a
/// description missing while the other is given, a text longer than its column, a
/// character the database cannot store, the same new code twice, a code that exists in
/// `year` already for the company. Empty when every row passes. A ticked row with
/// neither code nor description is left out, as the duplication skips it.
QList<RowProblem> checkTickedRows(TFormPrincipal& module, const RunKey& key, bool documents, const QList<int>& doneRows);

/// The checks of checkTickedRows over rows, without a table; `exists` tells whether a
/// code is taken in `year` already, and is asked only for the codes that need it.
QList<RowProblem> checkRows(const std::vector<SelectionRow>& rows, const QList<int>& doneRows, int year,
                            const std::function<bool(const QString& code)>& exists);

/// The ticked rows that will be written (not among `doneRows`): how many, and each as
/// "A25 → A26" ("(nueva) → N26" for a series made by hand), in the order of the table.
struct Summary {
    int count = 0;
    QStringList items;
};
Summary summarise(const zk::DataSet& rows, const QList<int>& doneRows);
/// "3 series marcadas: A25 → A26, P25 → P26, R25 → R26" with the first `shown` items; the
/// line ends in "…" after the last item shown when there are more. "Ninguna serie marcada".
QString summaryText(const Summary& summary, int shown);
/// The summary with as many whole items as fit in `room` as `width` measures it: the line
/// ends in "…" after the last item shown, never inside one.
QString fittedSummary(const Summary& summary, const std::function<int(const QString&)>& width, int room);
/// The summary with the first six items.
QString summary(const zk::DataSet& rows, const QList<int>& doneRows);

/// What a stage is doing: "Creando series de documentos: 1.234 de 5.000".
QString stageProgressText(bool documents, int done, int total);

/// The lines that head the list of problems.
QString proposalProblemsIntro();
QString checkProblemsIntro();
/// The same with the problems, one a line.
QString proposalProblemsText(const QList<RowProblem>& problems);
QString checkProblemsText(const QList<RowProblem>& problems);

} // namespace series_selection

namespace series_selection {

/// The company's name (NOMBRE of the company record), for the dialogs' headers.
QString companyName(TFormPrincipal& module);

/// "El ejercicio 2025 no tiene series de la empresa …" when the key's outgoing year has no
/// invoice nor document series of the company; empty otherwise.
QString outgoingYearNote(TFormPrincipal& module, const RunKey& key);

/// The line said after a stage: "3 series de facturas creadas", "1 serie de documentos
/// creada", "Ninguna serie de facturas creada", "1.234 series de facturas creadas".
QString stageResultText(bool documents, int created);

/// The series of the incoming year the key's opening has: those its wizard-run records
/// carry and those its stages took (the journal), by id.
struct TakenSeries {
    QSet<int> invoices, documents;
};
TakenSeries takenSeries(TFormPrincipal& module, const RunKey& key);

/// The menu's line about process 1: where an interrupted run will go on ("Proceso 1
/// interrumpido: se continúa en la etapa de documentos"), or, once its last run finished,
/// what the year's wizard-run records hold ("Proceso 1 terminado: 3 series de facturas
/// creadas, 5 series de documentos creadas"); empty when the journal has no run of it or
/// the year has no series of the opening.
QString processOneNote(TFormPrincipal& module, const RunKey& key);

} // namespace series_selection
