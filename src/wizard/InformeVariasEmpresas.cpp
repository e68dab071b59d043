/*
 * Shows a finished HTML page in a text browser and prints it or saves it as PDF. The browser's own
 * document is the source for print and savePdf, while the static writePdf lays out a temporary
 * document from the HTML it is given and needs no window. All three name the printer through
 * nameDocument, so the title is the same on paper and in a file. Clicks on company links leave the
 * window through the showCompanyReport callback.
 */
#include "wizard/InformeVariasEmpresas.h"

#include "components/Dialogs.h"
#include "components/zkButton.h"
#include "opening/ManyCompanies.h"
#include "ui_InformeVariasEmpresas.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QUrl>

namespace {

// Must run before the document is printed, since the name and creator are taken up when printing
// starts.
void nameDocument(QPrinter& printer, const QString& title) {
    printer.setDocName(title);
    printer.setCreator(QStringLiteral("AsistenteSeries"));
}

} // namespace

TFormInformeVariasEmpresas::TFormInformeVariasEmpresas(const QString& title, const QString& html, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFormInformeVariasEmpresas>()), m_title(title) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TFormInformeVariasEmpresas"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    ui->TextoInforme->setHtml(html);
    ui->EtiquetaGuardado->clear();
    // A company link carries the company id as its path. Links with another scheme, or clicks
    // while no callback is set, do nothing here.
    connect(ui->TextoInforme, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.scheme() == many_companies::kCompanyLinkScheme && showCompanyReport)
            showCompanyReport(url.path().toInt());
    });
    connect(ui->BotonImprimir, &QPushButton::clicked, this, [this] { print(); });
    connect(ui->BotonGuardarPdf, &QPushButton::clicked, this, [this] { askAndSavePdf(); });
    connect(ui->BotonCerrar, &QPushButton::clicked, this, [this] { reject(); });
}

TFormInformeVariasEmpresas::~TFormInformeVariasEmpresas() = default;

QTextDocument* TFormInformeVariasEmpresas::document() const { return ui->TextoInforme->document(); }

bool TFormInformeVariasEmpresas::writePdf(const QString& title, const QString& html, const QString& path) {
    QTextDocument page;
    page.setHtml(html);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    nameDocument(printer, title);
    page.print(&printer);
    // QTextDocument::print returns nothing, so the result is read from the file: QFileInfo gives
    // size 0 for a file that does not exist.
    return QFileInfo(path).size() > 0;
}

bool TFormInformeVariasEmpresas::savePdf(const QString& path) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    nameDocument(printer, m_title);
    document()->print(&printer);
    if (QFileInfo(path).size() <= 0)
        return false;
    // Reached after the size check, so a path is shown just for a saving that left a file with
    // content.
    ui->EtiquetaGuardado->setText(QStringLiteral("Guardado en ") + QDir::toNativeSeparators(path));
    return true;
}

void TFormInformeVariasEmpresas::print() {
    QPrinter printer(QPrinter::HighResolution);
    nameDocument(printer, m_title);
    // The dialog writes the user's choices into this same printer, which is then printed on;
    // cancelling leaves without output.
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        document()->print(&printer);
}

void TFormInformeVariasEmpresas::askAndSavePdf() {
    // "Apertura de varias empresas del ejercicio 2026.pdf": the title up to its date.
    const QString suggested = QDir::home().filePath(m_title.section(QLatin1Char(','), 0, 0) + QStringLiteral(".pdf"));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Guardar PDF"), suggested,
                                                      QStringLiteral("PDF (*.pdf)"));
    // An empty path means that the file dialog was cancelled, which is no error and gets no
    // message.
    if (path.isEmpty())
        return;
    if (!savePdf(path))
        zk::showMessage(QStringLiteral("No se ha podido guardar el informe en %1.").arg(QDir::toNativeSeparators(path)));
}
