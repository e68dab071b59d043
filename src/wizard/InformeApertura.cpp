#include "wizard/InformeApertura.h"

#include "components/Dialogs.h"
#include "ui_InformeApertura.h"
#include "components/zkButton.h"
#include "opening/OpeningReport.h"
#include "opening/RunKey.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextDocument>

TFormInformeApertura::TFormInformeApertura(int year, const QString& title, const QString& company, const QString& html,
                                           QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFormInformeApertura>()), m_year(year), m_title(title),
      m_company(company) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TFormInformeApertura"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    ui->TextoInforme->setHtml(html);
    ui->EtiquetaGuardado->clear();
    connect(ui->BotonImprimir, &QPushButton::clicked, this, [this] { print(); });
    connect(ui->BotonGuardarPdf, &QPushButton::clicked, this, [this] { askAndSavePdf(); });
    connect(ui->BotonCerrar, &QPushButton::clicked, this, [this] { reject(); });
}

TFormInformeApertura::TFormInformeApertura(TFormPrincipal& module, const RunKey& key, QWidget* parent)
    : TFormInformeApertura(key.incomingYear, {}, {}, {}, parent) {
    const report::OpeningReport report = report::build(module, key);
    m_title = report::title(report);
    m_company = report.company;
    ui->TextoInforme->setHtml(report::html(report));
}

TFormInformeApertura::TFormInformeApertura(TFormPrincipal& module, const undo::Plan& plan, const RunKey& key,
                                           const QString& company, QWidget* parent)
    : TFormInformeApertura(key.incomingYear, report::undoTitle(key.incomingYear), company,
                           report::undoHtml(module, key, plan, company), parent) {
    setWindowTitle(QStringLiteral("  Deshacer apertura"));
    auto* undoButton = new TzkButton(QStringLiteral("Deshacer apertura"), this);
    undoButton->setObjectName(QStringLiteral("BotonConfirmarDeshacer"));
    undoButton->setAutoDefault(false);
    ui->LayoutBotones->insertWidget(ui->LayoutBotones->indexOf(ui->BotonCerrar), undoButton);
    connect(undoButton, &QPushButton::clicked, this, [this] { accept(); });
    // No by default: Enter anywhere cancels, as Esc does.
    ui->BotonCerrar->setText(QStringLiteral("Cancelar"));
    ui->BotonCerrar->setDefault(true);
    ui->BotonCerrar->setFocus();
}

TFormInformeApertura::~TFormInformeApertura() = default;

QTextDocument* TFormInformeApertura::document() const { return ui->TextoInforme->document(); }

void TFormInformeApertura::nameDocument(QPrinter& printer) const {
    printer.setDocName(m_company.isEmpty() ? m_title : m_title + QStringLiteral(" - ") + m_company);
    printer.setCreator(QStringLiteral("AsistenteSeries"));
}

QString TFormInformeApertura::suggestedFileName(int year, const QString& company) {
    // Characters no Windows or Unix file name takes become blanks; a name ending in dots
    // ("S.L.") loses them before the extension.
    QString name = company;
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]")), QStringLiteral(" "));
    name = name.simplified();
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    const QString base = QStringLiteral("Informe de apertura %1").arg(year);
    return (name.isEmpty() ? base : base + QStringLiteral(" - ") + name) + QStringLiteral(".pdf");
}

bool TFormInformeApertura::savePdf(const QString& path) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    nameDocument(printer);
    document()->print(&printer);
    if (QFileInfo(path).size() <= 0)
        return false;
    ui->EtiquetaGuardado->setText(QStringLiteral("Guardado en ") + QDir::toNativeSeparators(path));
    return true;
}

void TFormInformeApertura::print() {
    QPrinter printer(QPrinter::HighResolution);
    nameDocument(printer);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        document()->print(&printer);
}

void TFormInformeApertura::askAndSavePdf() {
    const QString suggested = QDir::home().filePath(suggestedFileName(m_year, m_company));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Guardar PDF"), suggested,
                                                      QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    if (!savePdf(path))
        zk::showMessage(QStringLiteral("No se ha podido guardar el informe en %1.").arg(QDir::toNativeSeparators(path)));
}
