/*
 * Lets the user fill in one new document series directly in the module's tSeriesDocumentos
 * dataset. The constructor binds the controls and sets up the lookups. Showing the dialog then
 * reopens the dataset for the run's company and appends the record that the controls edit. Lookup
 * choices reach the record through callbacks, which write ids only while the dataset is being
 * edited. Siguiente passes the record to storeNewSeries, while reject cancels it and closes the
 * dataset.
 */
#include "wizard/AltaSeriesDocumentos.h"
#include "wizard/HelpPages.h"

#include "opening/Principal.h"
#include "components/zkBoton.h"
#include "components/zkDBCheckBox.h"
#include "components/zkDBEditLookupSrc.h"
#include "ui_AltaSeriesDocumentos.h"
#include "wizard/DialogLook.h"
#include "wizard/NewSeriesCommon.h"

#include <QShowEvent>

using zk::Value;

namespace {

/// Form columns by form type: the normal series' column and the proforma one.
struct FormColumns {
    // Compared with the number that a form lookup carries in its Tag property.
    int type;
    const char* normal;
    const char* proforma;
};
// For example, type 300 goes to MODELOALBARANESVENTA for a normal series and to
// MODELOALBARANESVENTAP for a proforma one. A type with no row here is stored nowhere, so a new
// form lookup needs its type in this table too.
const FormColumns kFormColumns[] = {
    {100, "MODELOPRESUPUESTOSVENTA", "MODELOPRESUPUESTOSVENTAP"},
    {200, "MODELOPEDIDOSVENTA", "MODELOPEDIDOSVENTAP"},
    {300, "MODELOALBARANESVENTA", "MODELOALBARANESVENTAP"},
    {500, "MODELOPEDIDOSCOMPRA", "MODELOPEDIDOSCOMPRAP"},
    {600, "MODELOALBARANESCOMPRA", "MODELOALBARANESCOMPRAP"},
};

} // namespace

TFormAltaSeriesDocumentos::TFormAltaSeriesDocumentos(TFormPrincipal& module, const RunKey& key, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFormAltaSeriesDocumentos>()), m_module(module), m_key(key) {
    // Has to come first: it creates the widgets that the lines below use and that bindDataControls
    // looks up with findChildren.
    ui->setupUi(this);
    setFixedDialogLook(this);
    ui->ImagenCabecera->setPixmap(headerPicture());
    setHelpGlyph(ui->zkBotonAyudaFicha);

    bindDataControls();
    setUpInvoiceSeriesLookups();
    setUpFormLookups();

    connect(ui->zkDBRadioGroupTipo, &TzkDBRadioGroup::changed, this, [this] { showInvoiceSeriesOfKind(); });
    connect(ui->Siguiente, &QPushButton::clicked, this, [this] { SiguienteClick(); });
    // Goes through the reject() override, so this button and Esc drop the record in the same way.
    connect(ui->zkButton2, &QPushButton::clicked, this, [this] { reject(); });
    connect(ui->zkBotonAyudaFicha, &TzkBoton::clicked, this,
            [this] { help::showHelpPage(help::kNewSeriesPage); });
}

void TFormAltaSeriesDocumentos::bindDataControls() {
    zk::DataSource* source = &m_module.dsSeriesDocumentos;
    ui->zkDBRadioGroupTipo->setDataSource(source);
    // findChildren searches all levels of the form, so a check box or edit added in the designer
    // is bound without a change here.
    for (TzkDBCheckBox* box : findChildren<TzkDBCheckBox*>())
        box->setDataSource(source);
    for (TzkDBEdit* edit : findChildren<TzkDBEdit*>())
        edit->setDataSource(source);
    ui->zkDBEditSerie->setEtiqueta1(ui->LabelSerie);
    ui->zkDBEditDescripcion->setEtiqueta1(ui->LabelDescripcion);
    for (TzkDBEdit* counter : {ui->zkDBEditNPresupuesto, ui->zkDBEditNPedidoV, ui->zkDBEditNAlbaran,
                               ui->zkDBEditSalAlmacen, ui->zkDBEditNDepVenta, ui->zkDBEditNPedidoC,
                               ui->zkDBEditDocEntrada, ui->zkDBEditEntAlmacen}) {
        // palette() gives a read-only reference, so a copy is changed and set back. Only the
        // background of the field takes the tooltip colour; the other colours stay.
        QPalette p = counter->palette();
        p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
        counter->setPalette(p);
    }
}

void TFormAltaSeriesDocumentos::setUpInvoiceSeriesLookups() {
    // Invoice series: the company's normal (or proforma) series of every year.
    const QStringList invoiceFormat{QStringLiteral("CODIGO@4@Código"), QStringLiteral("NOMBRE@35@Nombre")};
    // The mark becomes part of the SQL text, for example "WHERE (PrivadoSN = 1)", so each lookup's
    // query is settled at set-up and needs no parameter on entry.
    auto invoiceSql = [](int privado) {
        return QStringList{QStringLiteral("SELECT Codigo,"), QStringLiteral("               Nombre,"),
                           QStringLiteral("               IdSeriesFacturas"), QStringLiteral("FROM SeriesFacturas"),
                           QStringLiteral("WHERE (PrivadoSN = %1)").arg(privado)};
    };
    struct InvoiceLookup {
        TzkDBEditLookup* lookup;
        QLabel* label;
        int privado;
        bool sales;
    };
    // Column three picks the series by their PrivadoSN and column four picks the pair of record
    // columns, sales or purchases, that the choice is written to.
    const InvoiceLookup invoiceLookups[] = {
        {ui->zkDBEditLookupSerieFacturaOficial, ui->LabelSerieFacturaOficial, 0, true},
        {ui->zkDBEditLookupSerieFacturaPrivado, ui->LabelSerieFacturaPrivada, 1, true},
        {ui->zkDBEditLookupSerieFacturaCompO, ui->LabelCompraOficial, 0, false},
        {ui->zkDBEditLookupSerieFacturaCompP, ui->LabelCompraPrivado, 1, false},
    };
    for (const InvoiceLookup& l : invoiceLookups) {
        TzkDBEditLookup* lookup = l.lookup;
        setUpSeriesLookup(lookup, m_module, invoiceSql(l.privado), invoiceFormat);
        lookup->setDataSource(&m_module.dsSeriesDocumentos);
        lookup->setEtiqueta1(l.label);
        lookup->setEtiqueta(true);
        // The company is given again at each entry into the lookup, before the user searches in
        // it.
        connect(lookup, &TCustomZkDBEditLookup::entered, this,
                [this, lookup] { lookup->ValorGrupoEmpresas = m_key.companyId; });
        // One id for both columns of its side, whichever lookup chose it.
        const char* const official = l.sales ? "SERIEFACTURAOFICIAL" : "SERIEFACTURACOMPRAOFICIAL";
        const char* const privateColumn = l.sales ? "SERIEFACTURAPRIVADO" : "SERIEFACTURACOMPRAPRIVADO";
        // The callback outlives this loop, so it copies the pointers it needs instead of referring
        // to the table row. The column names may be kept as pointers because string literals last
        // as long as the program.
        lookup->OnConfirmarCambios = [this, lookup, official, privateColumn](QObject*) {
            zk::TzkIBDataSet& ds = m_module.tSeriesDocumentos;
            // Without a record in edit or insert state there is nothing to write to, and the
            // choice is ignored.
            if (!ds.editing())
                return;
            const Value id = lookup->DataSetResultado().fieldByName(QStringLiteral("IDSERIESFACTURAS")).value();
            // Choosing the series with id 12 in a sales lookup puts 12 in SERIEFACTURAPRIVADO and
            // SERIEFACTURAOFICIAL and leaves both purchase columns alone.
            ds.fieldByName(QLatin1String(privateColumn)).setValue(id);
            ds.fieldByName(QLatin1String(official)).setValue(id);
        };
    }
}

void TFormAltaSeriesDocumentos::setUpFormLookups() {
    // Print forms: the company's forms of the type in the lookup's Tag.
    const QStringList formsSql{QStringLiteral("SELECT NOMBRE, "), QStringLiteral("               NOMBRE as NOMBRE1, "),
                               QStringLiteral("               IDFORMULARIOS"), QStringLiteral("FROM Formularios"),
                               QStringLiteral("WHERE (TipoFormulario = :ParTipoFormulario)")};
    // The lookups form a grid: the normal and proforma lookups of one document type share the row
    // label, and those of one column share the heading.
    struct FormLookup {
        TzkDBEditLookup* lookup;
        QLabel* row;
        QLabel* heading;
    };
    const FormLookup formLookups[] = {
        {ui->zkDBEditLookupFormularioPresupuestoV, ui->LabelPresupuestoV, ui->LabelDefectoVentas},
        {ui->zkDBEditLookupFormularioPresupuestoVP, ui->LabelPresupuestoV, ui->LabelDefectoVentasP},
        {ui->zkDBEditLookupFormularioPedidoV, ui->LabelPedidoV, ui->LabelDefectoVentas},
        {ui->zkDBEditLookupFormularioPedidoVP, ui->LabelPedidoV, ui->LabelDefectoVentasP},
        {ui->zkDBEditLookupFormularioAlbaranV, ui->LabelAlbaranV, ui->LabelDefectoVentas},
        {ui->zkDBEditLookupzkDBEditLookupFormularioAlbaranVP, ui->LabelAlbaranV, ui->LabelDefectoVentasP},
        {ui->zkDBEditLookupFormularioPedidoC, ui->LabelPedidoC, ui->LabelDefectoCompras},
        {ui->zkDBEditLookupFormularioPedidoCP, ui->LabelPedidoC, ui->LabelDefectoComprasP},
        {ui->zkDBEditLookupFormularioAlbaranC, ui->LabelAlbaranC, ui->LabelDefectoCompras},
        {ui->zkDBEditLookupFormularioAlbaranCP, ui->LabelAlbaranC, ui->LabelDefectoComprasP},
    };
    for (const FormLookup& l : formLookups) {
        TzkDBEditLookup* lookup = l.lookup;
        setUpSeriesLookup(lookup, m_module, formsSql, {QStringLiteral("NOMBRE@35@Nombre")}, {"ParTipoFormulario"});
        lookup->setDataSource(&m_module.dsSeriesDocumentos);
        lookup->setEtiqueta1(l.row);
        lookup->setEtiqueta2(l.heading);
        lookup->setEtiqueta(true);
        // The type is read from Tag on entry, not at set-up. A lookup without a Tag would search
        // for type 0, which also has no row in kFormColumns.
        connect(lookup, &TCustomZkDBEditLookup::entered, this, [this, lookup] {
            lookup->ValorGrupoEmpresas = m_key.companyId;
            setLookupParam(lookup, "ParTipoFormulario", lookup->property("Tag").toInt());
        });
        lookup->OnConfirmarCambios = [this, lookup](QObject*) { storeChosenForm(lookup); };
    }
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and the header only
// declares that class.
TFormAltaSeriesDocumentos::~TFormAltaSeriesDocumentos() = default;

void TFormAltaSeriesDocumentos::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored.
    // Running FormShow for them would close the dataset and lose what the user has entered.
    if (!event->spontaneous())
        FormShow();
}

void TFormAltaSeriesDocumentos::FormShow() {
    zk::TzkIBDataSet& ds = m_module.tSeriesDocumentos;
    // The dataset is closed before the parameter changes so that open() runs the query for this
    // company, whatever it was opened for before.
    ds.close();
    ds.setParam(QStringLiteral("ParIdEmpresa"), Value(int32_t(m_key.companyId)));
    ds.open();
    // The columns are taken from the lookups themselves, so the list follows the form when a
    // lookup is added or bound to another column.
    QStringList shown;
    for (const TzkDBEditLookup* lookup : findChildren<TzkDBEditLookup*>())
        shown << lookup->DataField();
    letLookupsShow(ds, shown);
    ds.append();  // the record defaults of a new document series
    // Arranges the lookups for the kind the new record starts with; later changes arrive through
    // the radio group's changed signal.
    showInvoiceSeriesOfKind();
    ui->PageControlSerieDocumentos->setCurrentIndex(0);
    ui->zkDBEditSerie->setFocus();
}

void TFormAltaSeriesDocumentos::showInvoiceSeriesOfKind() {
    const int item = ui->zkDBRadioGroupTipo->itemIndex();
    // A negative index means that no kind is chosen, and the arrangement then stays as it is.
    if (item < 0)
        return;
    // The pair of the chosen kind takes the place of the other one.
    const bool normal = item == 0;
    ui->LabelSerieFacturaOficial->setVisible(normal);
    ui->zkDBEditLookupSerieFacturaOficial->setVisible(normal);
    ui->LabelCompraOficial->setVisible(normal);
    ui->zkDBEditLookupSerieFacturaCompO->setVisible(normal);
    ui->LabelSerieFacturaPrivada->setVisible(!normal);
    ui->zkDBEditLookupSerieFacturaPrivado->setVisible(!normal);
    ui->LabelCompraPrivado->setVisible(!normal);
    ui->zkDBEditLookupSerieFacturaCompP->setVisible(!normal);
    QLabel* salesLabel = normal ? ui->LabelSerieFacturaOficial : ui->LabelSerieFacturaPrivada;
    QWidget* sales = normal ? ui->zkDBEditLookupSerieFacturaOficial : ui->zkDBEditLookupSerieFacturaPrivado;
    QLabel* purchaseLabel = normal ? ui->LabelCompraOficial : ui->LabelCompraPrivado;
    QWidget* purchase = normal ? ui->zkDBEditLookupSerieFacturaCompO : ui->zkDBEditLookupSerieFacturaCompP;
    // Both kinds use the same positions, each counted from the widget's own parent, so switching
    // the kind does not shift the layout.
    salesLabel->move(6, 37);
    sales->move(102, 33);
    purchaseLabel->move(4, 37);
    purchase->move(115, 33);
}

// Works out the target column from two things: the lookup's Tag gives the type and the record's
// DOCUMENTOINTERNO gives the kind. With Tag 200 and DOCUMENTOINTERNO 0 the id goes to
// MODELOPEDIDOSVENTA, even if it was picked under the proforma heading.
void TFormAltaSeriesDocumentos::storeChosenForm(TzkDBEditLookup* lookup) {
    zk::TzkIBDataSet& ds = m_module.tSeriesDocumentos;
    if (!ds.editing())
        return;
    // The series' kind decides the column, not the side of the lookup.
    const int type = lookup->property("Tag").toInt();
    const bool normal = ds.fieldByName(QStringLiteral("DOCUMENTOINTERNO")).asInteger() == 0;
    for (const FormColumns& c : kFormColumns)
        if (c.type == type)
            ds.fieldByName(QLatin1String(normal ? c.normal : c.proforma))
                .setValue(lookup->DataSetResultado().fieldByName(QStringLiteral("IDFORMULARIOS")).value());
}

void TFormAltaSeriesDocumentos::SiguienteClick() {
    // The dialog closes only when the store reports success; otherwise it stays open.
    if (storeNewSeries(m_module, m_key, new_series::Kind::Document))
        accept();
}

void TFormAltaSeriesDocumentos::reject() {
    zk::TzkIBDataSet& ds = m_module.tSeriesDocumentos;
    // The window's close button leads here too, as QDialog turns a close into reject(). The
    // dataset may not be open at that point, so it is tested first, and the unsaved record is
    // cancelled before the dataset is closed.
    if (ds.active()) {
        ds.cancel();
        ds.close();
    }
    QDialog::reject();
}
