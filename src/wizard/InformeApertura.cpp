#include "wizard/InformeApertura.h"

#include "components/Dialogs.h"
#include "ui_InformeApertura.h"
#include "opening/OpeningReport.h"
#include "opening/RunKey.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

TFormInformeApertura::TFormInformeApertura(TFormPrincipal& module, const RunKey& key, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFormInformeApertura>()), m_year(key.incomingYear) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TFormInformeApertura"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    ui->TextoInforme->setHtml(report::html(report::build(module, key)));
    connect(ui->BotonImprimir, &QPushButton::clicked, this, [this] { print(); });
    connect(ui->BotonGuardarPdf, &QPushButton::clicked, this, [this] { askAndSavePdf(); });
    connect(ui->BotonCerrar, &QPushButton::clicked, this, [this] { reject(); });
}

TFormInformeApertura::~TFormInformeApertura() = default;

QTextDocument* TFormInformeApertura::document() const { return ui->TextoInforme->document(); }

bool TFormInformeApertura::savePdf(const QString& path) const {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    document()->print(&printer);
    return QFileInfo(path).size() > 0;
}

void TFormInformeApertura::print() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        document()->print(&printer);
}

void TFormInformeApertura::askAndSavePdf() {
    const QString suggested = QDir::home().filePath(QStringLiteral("Informe de apertura %1.pdf").arg(m_year));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Guardar PDF"), suggested,
                                                      QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    if (!savePdf(path))
        zk::showMessage(QStringLiteral("No se ha podido guardar el informe en %1.").arg(path));
}
