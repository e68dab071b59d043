// What the new-series dialogs share: the settings of their lookup edits (business
// connection, company filter, no completion while typing, integer parameters), the
// joined display columns those lookups fill, and "Aceptar", which stores the new
// series and adds its ticked row to the selection table.
#pragma once

#include "opening/NewSeries.h"

#include <QStringList>

#include <initializer_list>

class TFormPrincipal;
struct RunKey;
class TzkDBEditLookup;
namespace zk { class DataSet; class TzkIBDataSet; }

/// Gives a lookup its statement, its search window columns and its integer parameters,
/// on the business connection, filtered by company, with AutoScan off.
void setUpSeriesLookup(TzkDBEditLookup* edit, TFormPrincipal& module, const QStringList& sql,
                       const QStringList& formatoCampos, std::initializer_list<const char*> integerParams = {});

/// Sets an integer parameter of a lookup's statement.
void setLookupParam(TzkDBEditLookup* edit, const char* name, int value);

/// The joined columns a bound lookup shows are filled in memory only (the dataset's
/// insert statement does not carry them), so they are left writable for the lookup.
void letLookupsShow(zk::DataSet& dataSet, const QStringList& displayColumns);

/// "Aceptar" of a new-series dialog: refuses an empty code or description with the
/// dialog's message, stores the new series and its ticked row (new_series::store; a
/// refusal is shown with the server's text). True when the series was stored and the
/// dialog may close.
bool storeNewSeries(TFormPrincipal& module, const RunKey& key, new_series::Kind kind);
