/*
 * Lets the user fill in one new invoice series directly in the module's tSeriesFacturas dataset.
 * The constructor binds the controls and prepares one print-form lookup for purchases and one for
 * sales. Showing the dialog appends a record and presets its kind, year and company, and the
 * lookup callbacks add the chosen form ids. Siguiente stores the record through storeNewSeries,
 * while reject cancels it and closes the dataset.
 */
#include "wizard/AltaSeriesFacturas.h"
#include "wizard/HelpPages.h"

#include "opening/Principal.h"
#include "components/zkBoton.h"
#include "components/zkDBEditLookupSrc.h"
#include "ui_AltaSeriesFacturas.h"
#include "wizard/DialogLook.h"
#include "wizard/NewSeriesCommon.h"

#include <QShowEvent>

using zk::Value;

TFormAltaSeriesFacturas::TFormAltaSeriesFacturas(TFormPrincipal& module, const RunKey& key, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFormAltaSeriesFacturas>()), m_module(module), m_key(key) {
    ui->setupUi(this);
    setFixedDialogLook(this);
    ui->ImagenCabecera->setPixmap(headerPicture());
    setHelpGlyph(ui->zkBotonAyudaFicha);

    zk::DataSource* source = &m_module.dsSeriesFacturas;
    ui->zkDBRadioGroupTipo->setDataSource(source);
    for (TzkDBEdit* edit : {ui->zkDBEditSerie, ui->zkDBEditDescripcion, ui->zkDBEditNumeroFactVentO,
                            ui->zkDBEditNumeroFactCompO})
        edit->setDataSource(source);
    ui->zkDBEditSerie->setEtiqueta1(ui->LabelSerie);
    ui->zkDBEditDescripcion->setEtiqueta1(ui->LabelDescripcion);
    ui->zkDBEditNumeroFactVentO->setEtiqueta1(ui->LabelFactVentaOficial);
    ui->zkDBEditNumeroFactCompO->setEtiqueta1(ui->LabelFactCompraOficial);
    // Gives the two invoice counters the tooltip background colour, to set them apart from the
    // code and description fields.
    for (TzkDBEdit* counter : {ui->zkDBEditNumeroFactVentO, ui->zkDBEditNumeroFactCompO}) {
        QPalette p = counter->palette();
        p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
        counter->setPalette(p);
    }

    // The common part of both queries, without a WHERE clause. Each lookup below adds its own
    // condition to a copy, so this list stays unchanged.
    const QStringList formsSql{QStringLiteral("SELECT NOMBRE, "), QStringLiteral("               NOMBRE as NOMBRE1, "),
                               QStringLiteral("               IDFORMULARIOS"), QStringLiteral("FROM Formularios")};
    TzkDBEditLookup* compra = ui->zkDBEditLookupModeloFacturaCompra;
    TzkDBEditLookup* venta = ui->zkDBEditLookupModeloFacturaVenta;
    setUpSeriesLookup(compra, m_module,
                      QStringList(formsSql) << QStringLiteral("WHERE (TipoFormulario = :ParTipoFormulario)"),
                      {QStringLiteral("NOMBRE@35@Nombre")}, {"ParTipoFormulario"});
    setUpSeriesLookup(venta, m_module,
                      QStringList(formsSql)
                          << QStringLiteral("WHERE ((TipoFormulario = :ParTipoFormulario1) OR (TipoFormulario = "
                                            ":ParTipoFormulario2))"),
                      {QStringLiteral("NOMBRE@35@Nombre")}, {"ParTipoFormulario1", "ParTipoFormulario2"});
    // Both lookups share the heading label, and each takes as its second label the one that its
    // counter already uses.
    const std::pair<TzkDBEditLookup*, QLabel*> lookups[] = {{compra, ui->LabelFactCompraOficial},
                                                            {venta, ui->LabelFactVentaOficial}};
    for (auto [lookup, label] : lookups) {
        lookup->setDataSource(source);
        lookup->setEtiqueta1(ui->LabelDefectoOficial);
        lookup->setEtiqueta2(label);
        lookup->setEtiqueta(true);
    }
    // Purchase invoice forms are of type 700; sales invoice forms of types 400 and 450.
    connect(compra, &TCustomZkDBEditLookup::entered, this, [this, compra] {
        // Company and form types are set on each entry, so the search has its parameters before
        // the user looks for a form.
        compra->ValorGrupoEmpresas = m_key.companyId;
        setLookupParam(compra, "ParTipoFormulario", 700);
    });
    connect(venta, &TCustomZkDBEditLookup::entered, this, [this, venta] {
        venta->ValorGrupoEmpresas = m_key.companyId;
        setLookupParam(venta, "ParTipoFormulario1", 400);
        setLookupParam(venta, "ParTipoFormulario2", 450);
    });
    // Captures only the dialog, and the two callbacks below keep their own copies of it, because
    // this local is gone once the constructor returns. A choice made while no record is being
    // edited is ignored.
    auto confirm = [this](TzkDBEditLookup* lookup, const char* column) {
        zk::TzkIBDataSet& ds = m_module.tSeriesFacturas;
        if (ds.editing())
            ds.fieldByName(QLatin1String(column))
                .setValue(lookup->DataSetResultado().fieldByName(QStringLiteral("IDFORMULARIOS")).value());
    };
    compra->OnConfirmarCambios = [confirm, compra](QObject*) { confirm(compra, "MODELOFACTURACOMPRA"); };
    venta->OnConfirmarCambios = [confirm, venta](QObject*) { confirm(venta, "MODELOFACTURAVENTA"); };

    connect(ui->Siguiente, &QPushButton::clicked, this, [this] { SiguienteClick(); });
    connect(ui->zkButton2, &QPushButton::clicked, this, [this] { reject(); });
    connect(ui->zkBotonAyudaFicha, &TzkBoton::clicked, this,
            [this] { help::showHelpPage(help::kNewSeriesPage); });
}

// Placed where the Ui class is complete, as unique_ptr needs that to delete it.
TFormAltaSeriesFacturas::~TFormAltaSeriesFacturas() = default;

void TFormAltaSeriesFacturas::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a show made by the program starts a new record. A show from the window system, such as
    // restoring the window, must not discard the one being filled in.
    if (!event->spontaneous())
        FormShow();
}

void TFormAltaSeriesFacturas::FormShow() {
    zk::TzkIBDataSet& ds = m_module.tSeriesFacturas;
    // Closing first makes open() run again with the company set in between.
    ds.close();
    ds.setParam(QStringLiteral("ParIdEmpresa"), Value(int32_t(m_key.companyId)));
    ds.open();
    letLookupsShow(ds, {QStringLiteral("NOMBREMODFACTVENTA"), QStringLiteral("NOMBREMODFACTCOMPRA")});
    ds.append();
    // These values can only be set after append(), as they belong to the new record. The series
    // starts as a normal one (PRIVADOSN 0) that serves both purchases and sales, in the incoming
    // year and company of the run.
    ds.fieldByName(QStringLiteral("PRIVADOSN")).setAsInteger(0);
    ds.fieldByName(QStringLiteral("FACTURACOMPRA")).setAsInteger(1);
    ds.fieldByName(QStringLiteral("FACTURAVENTA")).setAsInteger(1);
    ds.fieldByName(QStringLiteral("EJERCICIO")).setAsInteger(m_key.incomingYear);
    ds.fieldByName(QStringLiteral("EMPRESA")).setAsInteger(m_key.companyId);
    ui->zkDBEditSerie->setFocus();
}

void TFormAltaSeriesFacturas::SiguienteClick() {
    // A store that reports failure leaves the dialog open.
    if (storeNewSeries(m_module, m_key, new_series::Kind::Invoice))
        accept();
}

void TFormAltaSeriesFacturas::reject() {
    zk::TzkIBDataSet& ds = m_module.tSeriesFacturas;
    // Closing the window also ends up here through QDialog. An open dataset first drops its
    // unsaved record and is then closed; a closed one is left alone.
    if (ds.active()) {
        ds.cancel();
        ds.close();
    }
    QDialog::reject();
}
