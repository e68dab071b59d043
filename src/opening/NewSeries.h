// A brand-new series of the incoming year, made with "Añadir nueva Serie" instead of
// copied: storing it and its ticked row of the selection, and what becomes of it. Such a
// series is stored (and committed) as soon as its dialog accepts it, inside the year's
// run of process 1, with a journal row that says it was made by hand. The stage that
// finds it ticked takes it into the opening (journaled as taken), whatever wizard-run
// record it finds for it. One the user unticked is removed when its stage ends; one made
// in a selection that is cancelled is removed then; one left behind by a run that ended
// in between (a kill, a signal) is listed again, ticked, the next time the selection
// loads that stage, instead of being lost with its code taken.
#pragma once

#include <QList>
#include <QString>

#include <functional>

class TFormPrincipal;
struct RunKey;

namespace new_series {

enum class Kind { Invoice, Document };

/// The table of a kind of series.
QString table(Kind kind);

/// Posts the record in insert state of the data module's series dataset of `kind`
/// (tSeriesFacturas or tSeriesDocumentos) in the year's run of process 1 (started when
/// none is open), journaled as made by hand, all in one commit, and appends its ticked
/// row at the end of RxSeries. Returns the new series' id. Throws the server's error;
/// nothing is then stored and the record stays in insert state for the user to correct.
int store(TFormPrincipal& module, const RunKey& key, Kind kind);

/// Appends to RxSeries the ticked row of a series that exists in the incoming year.
void appendRow(TFormPrincipal& module, Kind kind, int id, const QString& code, const QString& name);

/// A series made by hand for the key's year that no stage has taken and nothing has
/// removed since the year's last undo, and that still exists.
struct LeftOver {
    int id = 0;
    QString code, name;
};
/// In code order. Empty where the database has no journal.
QList<LeftOver> leftOver(TFormPrincipal& module, const RunKey& key, Kind kind);

/// Removes, journaled under process 1 and committed one by one, the left-over series of
/// `kind` for which `goes` says so. A series the database refuses to remove (another
/// program has used it meanwhile) is left, and will be listed again. Returns the ids
/// removed.
QList<int> removeLeftOver(TFormPrincipal& module, const RunKey& key, Kind kind, const std::function<bool(int id)>& goes);

/// Ends the key's open run of process 1 when it has done nothing: no stage ended, no
/// series taken, none left over (a selection cancelled after removing the only series it
/// made by hand). Committed.
void closeRunIfEmpty(TFormPrincipal& module, const RunKey& key);

} // namespace new_series
