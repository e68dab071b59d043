/*
 * Holds the steps the new-series dialogs have in common, from preparing a lookup edit to storing
 * the record. setUpSeriesLookup declares the parameters and the statement, and setLookupParam
 * later fills in their values. storeNewSeries checks the pending record in the module's dataset
 * before it hands over to new_series::store.
 */
#include "wizard/NewSeriesCommon.h"

#include "opening/RunKey.h"

#include "opening/Principal.h"
#include "opening/SelectionChecks.h"
#include "components/Dialogs.h"
#include "components/ErrorText.h"
#include "components/zkDBEditLookupSrc.h"

void setUpSeriesLookup(TzkDBEditLookup* edit, TFormPrincipal& module, const QStringList& sql,
                       const QStringList& formatoCampos, std::initializer_list<const char*> integerParams) {
    edit->DataBase = &module.IBDNegocio;
    edit->AutoScan = false;
    for (const char* name : integerParams)
        edit->ParametrosSQL().createParam(db::FieldType::Integer, QLatin1String(name));
    edit->setSQL(sql);
    edit->setFormatoCampos(formatoCampos);
    edit->setOpcionesBusqueda({Filtrar_por_Empresa});
}

// A name the lookup has no parameter for is passed over silently, so a misspelt one shows no error
// here.
void setLookupParam(TzkDBEditLookup* edit, const char* name, int value) {
    if (zk::Param* p = edit->ParamByName(QLatin1String(name)))
        p->setAsInteger(value);
}

void letLookupsShow(zk::DataSet& dataSet, const QStringList& displayColumns) {
    // Columns the dataset does not have are skipped.
    for (const QString& name : displayColumns)
        if (zk::Field* f = dataSet.findField(name))
            f->setReadOnly(false);
}

bool storeNewSeries(TFormPrincipal& module, const RunKey& key, new_series::Kind kind) {
    const QString missing = QStringLiteral(
        "Para Aceptar el Alta de una Nueva Serie se debe de introducir obligatoriamente S. Fact y Descripción.");
    // The kind picks the dataset whose current record is checked; both have CODIGO and NOMBRE.
    zk::TzkIBDataSet& series = kind == new_series::Kind::Invoice ? module.tSeriesFacturas : module.tSeriesDocumentos;
    for (const char* column : {"CODIGO", "NOMBRE"})
        if (series_selection::isBlank(series.fieldByName(QLatin1String(column)).asString())) {
            zk::showMessage(missing);
            return false;
        }
    // A tab or a line feed pasted into a code or a name would be stored and shown broken.
    const std::pair<const char*, QString> texts[] = {{"CODIGO", QStringLiteral("El código")},
                                                     {"NOMBRE", QStringLiteral("La descripción")}};
    // The message joins the column's wording with the reason found, and the first offending column
    // ends the check, so one message is shown at a time.
    for (const auto& [column, what] : texts)
        if (const QString reason =
                series_selection::controlCharacterReason(series.fieldByName(QLatin1String(column)).asString());
            !reason.isEmpty()) {
            zk::showMessage(what + QLatin1Char(' ') + reason + QStringLiteral(": escríbalo sin él."));
            return false;
        }
    // Exceptions stop here and become false, which keeps the dialog open.
    try {
        new_series::store(module, key, kind);
    } catch (const std::exception& e) {
        // The record stays in insert state for the user to correct.
        zk::showError(zk::errorText(e));
        return false;
    }
    return true;
}
