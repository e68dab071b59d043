// A brand-new series of the incoming year, made with "Añadir nueva Serie" instead of
// copied: storing it and its ticked row of the selection, and what becomes of it when the
// selection does not use it. Such a series is stored (and committed) as soon as its
// dialog accepts it, before any wizard-run record carries it; so a series that the stage
// did not record is removed when the selection is cancelled or its stage ends without it,
// and one left behind by a run that was killed in between is listed again, ticked, the
// next time the selection loads that stage, instead of being lost with its code taken.
#pragma once

#include <QList>
#include <QString>

class TFormPrincipal;
struct RunKey;

namespace new_series {

enum class Kind { Invoice, Document };

/// Posts the record in insert state of the data module's series dataset of `kind`
/// (tSeriesFacturas or tSeriesDocumentos), journaled under process 1, and appends its
/// ticked row at the end of RxSeries. Returns the new series' id. Throws the server's
/// error, the record then stays in insert state for the user to correct.
int store(TFormPrincipal& module, const RunKey& key, Kind kind);

/// Appends to RxSeries the ticked row of a series that exists in the incoming year.
void appendRow(TFormPrincipal& module, Kind kind, int id, const QString& code, const QString& name);

/// Whether a wizard-run record of the key's company and year carries the series.
bool recorded(TFormPrincipal& module, const RunKey& key, Kind kind, int id);

/// Removes, journaled and committed, those of `ids` that no wizard-run record carries.
/// A series the database refuses to remove (another program has used it meanwhile) is
/// left, and will be listed again. Returns the ids removed.
QList<int> removeUnrecorded(TFormPrincipal& module, const RunKey& key, Kind kind, const QList<int>& ids);

/// A series of the incoming year that the wizard made (a journal row of process 1 says
/// so) and that no wizard-run record carries.
struct Dangling {
    int id = 0;
    QString code, name;
};
/// In code order. Empty where the database has no journal.
QList<Dangling> dangling(TFormPrincipal& module, const RunKey& key, Kind kind);

} // namespace new_series
