/*
 * Modal prompt that makes the user choose one sales and one purchase invoice series of the
 * incoming year. The constructor gives both lookups the same query, and entering a lookup sets the
 * query's parameters. Confirming a choice writes the series id straight into the module's shared
 * values. Those ids, with 0 meaning none, fill the fields when the dialog is shown and decide
 * whether it can be accepted, so they must be set or cleared before showing it.
 */
#include "wizard/AltaSeries.h"
#include "wizard/HelpPages.h"

#include "opening/Principal.h"
#include "components/Dialogs.h"
#include "components/zkBoton.h"
#include "components/zkDBEditLookupSrc.h"
#include "ui_AltaSeries.h"
#include "wizard/DialogLook.h"
#include "wizard/NewSeriesCommon.h"
#include "opening/SeriesReads.h"

#include <QKeyEvent>
#include <QShowEvent>

TFormAltaSeries::TFormAltaSeries(TFormPrincipal& module, const RunKey& key, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFormAltaSeries>()), m_module(module), m_key(key) {
    ui->setupUi(this);
    setFixedSize(size());
    // Fixed border, but with the window's close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    ui->ImagenCabecera->setPixmap(headerPicture());
    setHelpGlyph(ui->zkBotonAyudaFicha);

    // IDSERIESFACTURAS is selected though it is not among the columns listed for display: the
    // confirm handlers below read the chosen id from it.
    const QStringList sql{QStringLiteral("SELECT CODIGO,"), QStringLiteral("       NOMBRE,"),
                          QStringLiteral("       IDSERIESFACTURAS"), QStringLiteral("FROM SERIESFACTURAS"),
                          QStringLiteral("WHERE (PRIVADOSN = :ParPrivadoSN) AND (EJERCICIO = :ParEjercicio)"),
                          QStringLiteral("ORDER BY CODIGO;")};
    for (TzkDBEditLookup* edit : {ui->SerieVenta, ui->SerieCompra}) {
        setUpSeriesLookup(edit, m_module, sql, {QStringLiteral("CODIGO@4@Código"), QStringLiteral("NOMBRE@35@Nombre")},
                          {"ParPrivadoSN", "ParEjercicio"});
        connect(edit, &TCustomZkDBEditLookup::entered, this, [this, edit] { offerIncomingSeries(edit); });
    }
    // The id is stored on confirmation, not on acceptance, so a choice remains in the module's
    // values even when the dialog is then ended by its close box.
    ui->SerieVenta->OnConfirmarCambios = [this](QObject*) {
        m_module.values.targetSalesInvoiceSeriesId =
            ui->SerieVenta->DataSetResultado().fieldByName(QStringLiteral("IDSERIESFACTURAS")).asInteger();
    };
    ui->SerieCompra->OnConfirmarCambios = [this](QObject*) {
        m_module.values.targetPurchaseInvoiceSeriesId =
            ui->SerieCompra->DataSetResultado().fieldByName(QStringLiteral("IDSERIESFACTURAS")).asInteger();
    };
    connect(ui->zkButtonAceptar, &QPushButton::clicked, this, [this] { acceptWithBothSeries(); });
    connect(ui->zkBotonAyudaFicha, &TzkBoton::clicked, this,
            [this] { help::showHelpPage(help::kNewSeriesPage); });
}

// Defaulted here, where ui_AltaSeries.h makes the Ui type complete, as the smart pointer needs to
// delete it.
TFormAltaSeries::~TFormAltaSeries() = default;

void TFormAltaSeries::setLabelSerie(const QString& text) { ui->LabelSerie->setText(text); }

void TFormAltaSeries::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as on restoring a minimised
    // window; refilling then would overwrite what the user has typed.
    if (!event->spontaneous())
        FormShow();
}

void TFormAltaSeries::keyPressEvent(QKeyEvent* event) {
    // The prompt has no cancel button: Esc must not close it and leave the document
    // series out. Only the close box or "&Aceptar" with both series ends it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormAltaSeries::FormShow() {
    // A series already known for this document series is shown by its code.
    const int sales = m_module.values.targetSalesInvoiceSeriesId;
    const int purchase = m_module.values.targetPurchaseInvoiceSeriesId;
    // Both codes are read in one call and taken by position, sales first; an id of 0 leaves its
    // field untouched.
    const QList<QString> codes = series_reads::invoiceSeriesCodes(m_module, {sales, purchase});
    if (sales != 0)
        ui->SerieVenta->setText(codes[0]);
    if (purchase != 0)
        ui->SerieCompra->setText(codes[1]);
}

void TFormAltaSeries::offerIncomingSeries(TzkDBEditLookup* edit) {
    edit->ValorGrupoEmpresas = m_key.companyId;
    setLookupParam(edit, "ParPrivadoSN", PrivadoSN);
    setLookupParam(edit, "ParEjercicio", m_key.incomingYear);
}

// Tests the stored ids, not the text in the fields: with sales 12 and purchase 0, the message
// appears and the dialog stays open.
void TFormAltaSeries::acceptWithBothSeries() {
    if (m_module.values.targetSalesInvoiceSeriesId != 0 && m_module.values.targetPurchaseInvoiceSeriesId != 0)
        accept();
    else
        zk::showMessage(QStringLiteral("Debe Seleccionar Serie para las Facturas de Compra y Venta Obligatoriamente."));
}
