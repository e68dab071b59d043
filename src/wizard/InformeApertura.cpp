#include "wizard/InformeApertura.h"

#include "components/Dialogs.h"
#include "components/data/SqlCursor.h"
#include "ui_InformeApertura.h"
#include "components/zkButton.h"
#include "opening/ReportPage.h"
#include "opening/RunKey.h"
#include "opening/Undo.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTextDocument>

#include <limits>

namespace {

/// A long piece of work's progress as a window: what it is doing, a bar, and "Cancelar".
/// It shows itself once the work has taken a moment (short work never flashes it) and is
/// repainted, and takes the clicks, at every report. A printing, the plan of an undo and
/// the undo itself report to it.
class ProgressWindow : public report_page::PrintProgress, public undo::Progress {
public:
    /// When the window dispatches what is pending: at every report, or only once it shows.
    /// Until the window shows, nothing blocks the windows under it: work started from the
    /// menu (an undo) dispatches nothing then, so that no click reaches the menu meanwhile.
    enum class Dispatch { Always, OnceShown };

    ProgressWindow(QWidget* parent, const QString& title, Dispatch dispatch, const QString& printing = {})
        : m_dialog(parent), m_dispatch(dispatch), m_printing(printing) {
        m_dialog.setWindowTitle(title);
        m_dialog.setCancelButtonText(QStringLiteral("Cancelar"));
        m_dialog.setWindowModality(Qt::WindowModal);
        // Shown by show() below, when the work has lasted long enough.
        m_dialog.setMinimumDuration(std::numeric_limits<int>::max());
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_started.start();
    }

    // --- a printing
    void preparing(int done, int total) override { show(QStringLiteral("Preparando las páginas…"), done, total); }
    void printing(int page, int pages) override {
        show(m_printing.arg(report_page::number(page), report_page::number(pages)), page - 1, pages);
    }
    bool cancelled() override { return m_dialog.wasCanceled(); }

    // --- the undo and its plan
    void doing(const QString& what, int done, int total) override {
        show(total > 0 ? QStringLiteral("%1: %2 de %3").arg(what, report_page::number(done), report_page::number(total))
                       : what,
             done, total);
    }
    bool stopRequested() override { return m_dialog.wasCanceled(); }

    /// What it is doing, `value` of `maximum` on the bar (a busy bar when `maximum` is 0).
    void show(const QString& text, int value, int maximum) {
        if (m_dialog.labelText() != text)
            m_dialog.setLabelText(text);
        if (m_dialog.maximum() != maximum)
            m_dialog.setRange(0, maximum);
        if (maximum > 0)
            m_dialog.setValue(value);
        if (!m_dialog.isVisible() && !m_dialog.wasCanceled() &&
            m_started.elapsed() >= TFormInformeApertura::progressShownAfterMs)
            m_dialog.show();
        if (m_dispatch == Dispatch::Always || m_dialog.isVisible())
            QApplication::processEvents();
    }

private:
    QProgressDialog m_dialog;
    Dispatch m_dispatch;
    QString m_printing;
    QElapsedTimer m_started;
};

} // namespace

TFormInformeApertura::TFormInformeApertura(int year, const QString& title, const QString& company, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFormInformeApertura>()), m_year(year), m_title(title),
      m_company(company) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TFormInformeApertura"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    say({});
    connect(ui->BotonImprimir, &QPushButton::clicked, this, [this] { print(); });
    connect(ui->BotonGuardarPdf, &QPushButton::clicked, this, [this] { askAndSavePdf(); });
    connect(ui->BotonCerrar, &QPushButton::clicked, this, [this] { reject(); });
}

TFormInformeApertura::TFormInformeApertura(TFormPrincipal& module, const RunKey& key, QWidget* parent)
    : TFormInformeApertura(key.incomingYear, {}, {}, parent) {
    // A large year's report takes a moment to read: the busy cursor says the program is working.
    zk::SqlWaitCursor busy;
    m_report = report::build(module, key);
    m_title = report::title(*m_report);
    m_company = m_report->company;
    auto* page = new QTextDocument(this);
    report::writePage(*page, *m_report, report::Copy::Whole);
    showPage(page);
}

TFormInformeApertura::TFormInformeApertura(TFormPrincipal& module, const undo::Plan& plan, const RunKey& key,
                                           const QString& company, QWidget* parent)
    : TFormInformeApertura(key.incomingYear, report::undoTitle(key.incomingYear), company, parent) {
    setWindowTitle(QStringLiteral("  Deshacer apertura"));
    auto* page = new QTextDocument(this);
    report::writeUndoPage(*page, module, key, plan, company);
    showPage(page);
    // The page has no summary of its own: it is printed whole.
    ui->OpcionResumen->hide();
    ui->OpcionTodo->hide();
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

void TFormInformeApertura::showPage(QTextDocument* page) {
    // The page shown before (the editor's own, empty one) is deleted by the editor.
    page->setParent(ui->TextoInforme);
    ui->TextoInforme->setDocument(page);
}

QTextDocument* TFormInformeApertura::document() const { return ui->TextoInforme->document(); }

void TFormInformeApertura::say(const QString& text) {
    ui->EtiquetaGuardado->setText(text);
    ui->EtiquetaGuardado->setVisible(!text.isEmpty());
}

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

const QTextDocument& TFormInformeApertura::chosenCopy() {
    if (!m_report || !ui->OpcionResumen->isChecked())
        return *document();
    if (!m_summary) {
        m_summary = std::make_unique<QTextDocument>();
        report::writePage(*m_summary, *m_report, report::Copy::Summary);
    }
    return *m_summary;
}

TFormInformeApertura::Outcome TFormInformeApertura::printCopy(QPrinter& printer, const QString& doing) {
    const QDateTime now = QDateTime::currentDateTime();
    QString foot = m_title;
    if (!m_company.isEmpty())
        foot += QStringLiteral(" · ") + m_company;
    const QString printed = QStringLiteral("impreso el %1 a las %2")
                                .arg(now.toString(QStringLiteral("dd/MM/yyyy")), now.toString(QStringLiteral("hh:mm")));
    const QTextDocument& copy = chosenCopy();
    ProgressWindow progress(this, QStringLiteral("  Informe de apertura"), ProgressWindow::Dispatch::Always, doing);
    if (report_page::printPages(copy, printer, foot, &progress, printed))
        return Outcome::Done;
    return progress.cancelled() ? Outcome::Cancelled : Outcome::Failed;
}

TFormInformeApertura::Outcome TFormInformeApertura::writePdf(const QString& path) {
    Outcome outcome;
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        nameDocument(printer);
        outcome = printCopy(printer, QStringLiteral("Guardando la página %1 de %2…"));
    }  // the file is closed here
    if (outcome == Outcome::Done && QFileInfo(path).size() <= 0)
        outcome = Outcome::Failed;
    if (outcome != Outcome::Done)
        QFile::remove(path);
    if (outcome == Outcome::Done)
        say(QStringLiteral("Guardado en ") + QDir::toNativeSeparators(path));
    else if (outcome == Outcome::Cancelled)
        say(QStringLiteral("No se ha guardado el PDF: se canceló."));
    return outcome;
}

bool TFormInformeApertura::savePdf(const QString& path) { return writePdf(path) == Outcome::Done; }

void TFormInformeApertura::print() {
    QPrinter printer(QPrinter::HighResolution);
    nameDocument(printer);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const Outcome outcome = printCopy(printer, QStringLiteral("Imprimiendo la página %1 de %2…"));
    if (outcome == Outcome::Cancelled)
        say(QStringLiteral("Impresión cancelada."));
    else if (outcome == Outcome::Failed)
        zk::showMessage(QStringLiteral("No se ha podido imprimir el informe."));
}

void TFormInformeApertura::askAndSavePdf() {
    const QString suggested = QDir::home().filePath(suggestedFileName(m_year, m_company));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Guardar PDF"), suggested,
                                                      QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    if (writePdf(path) == Outcome::Failed)
        zk::showMessage(QStringLiteral("No se ha podido guardar el informe en %1.").arg(QDir::toNativeSeparators(path)));
}

bool TFormInformeApertura::askAndUndo(TFormPrincipal& module, const RunKey& key, const QString& company,
                                      QWidget* parent) {
    undo::Plan plan;
    std::unique_ptr<TFormInformeApertura> question;
    {
        // Reading a large year's journal and laying out its page take seconds: a window says
        // what is being read, and Cancelar stops the reading, which has written nothing.
        ProgressWindow progress(parent, QStringLiteral("  Deshacer apertura"), ProgressWindow::Dispatch::OnceShown);
        plan = undo::plan(module, key, &progress);
        if (plan.cancelled)
            return false;
        if (plan.refusals.isEmpty() && !plan.nothingToUndo()) {
            progress.show(QStringLiteral("Preparando la página de lo que se deshará…"), 0, 0);
            if (progress.stopRequested())
                return false;
            question = std::make_unique<TFormInformeApertura>(module, plan, key, company, parent);
        }
    }
    if (!plan.refusals.isEmpty()) {
        zk::showMessage(undo::refusalMessage(plan.refusals));
        return false;
    }
    if (!question || question->exec() != QDialog::Accepted)
        return false;
    question.reset();
    QString refusal;
    {
        // One transaction: Cancelar rolls it back whole, and nothing is changed.
        ProgressWindow progress(parent, QStringLiteral("  Deshacer apertura"), ProgressWindow::Dispatch::OnceShown);
        refusal = undo::run(module, key, plan, &progress);
    }
    if (!refusal.isEmpty())
        zk::showMessage(refusal);
    return true;
}
