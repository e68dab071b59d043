#include "wizard/NewSeriesCommon.h"

#include "opening/Journal.h"
#include "opening/RunKey.h"

#include "opening/Principal.h"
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

void setLookupParam(TzkDBEditLookup* edit, const char* name, int value) {
    if (zk::Param* p = edit->ParamByName(QLatin1String(name)))
        p->setAsInteger(value);
}

void letLookupsShow(zk::DataSet& dataSet, const QStringList& displayColumns) {
    for (const QString& name : displayColumns)
        if (zk::Field* f = dataSet.findField(name))
            f->setReadOnly(false);
}

bool storeNewSeries(TFormPrincipal& module, const RunKey& key, zk::TzkIBDataSet& series, const char* keyColumn, const char* newIdField) {
    const QString missing = QStringLiteral(
        "Para Aceptar el Alta de una Nueva Serie se debe de introducir obligatoriamente S. Fact y Descripción.");
    for (const char* column : {"CODIGO", "NOMBRE"})
        if (series.fieldByName(QLatin1String(column)).asString().isEmpty()) {
            zk::showMessage(missing);
            return false;
        }
    try {
        // The new series belongs to the year's series selection: the journal records it
        // under process 1.
        const journal::RunScope scope(module.journal, key, 1);
        series.post();
    } catch (const std::exception& e) {
        // The record stays in insert state for the user to correct.
        zk::showError(zk::errorText(e));
        return false;
    }
    zk::DataSet& rx = module.RxSeries;
    rx.last();
    rx.append();
    rx.fieldByName(QLatin1String(newIdField)).setValue(series.fieldByName(QLatin1String(keyColumn)).value());
    rx.fieldByName(QStringLiteral("CodigoNuevo")).setValue(series.fieldByName(QStringLiteral("CODIGO")).value());
    rx.fieldByName(QStringLiteral("DescripcionNueva")).setValue(series.fieldByName(QStringLiteral("NOMBRE")).value());
    rx.fieldByName(QStringLiteral("Seleccionar")).setAsInteger(1);
    rx.post();
    return true;
}
