#include "wizard/Asistente4.h"

#include "wizard/HelpPages.h"
#include "opening/Principal.h"
#include "components/Dialogs.h"
#include "components/ErrorText.h"
#include "components/zkDataLink.h"
#include "ui_Asistente4.h"
#include "wizard/DialogLook.h"
#include "opening/UpdatePreview.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace {

struct ProcessTexts {
    const char* title;
    const char* explanation;
};

// Chosen processes 2 to 6; the captions break their lines with a tab and a line feed.
const ProcessTexts kTexts[] = {
    {"      Proceso Actualización de SERIES por ACTIVIDAD.",
     "Este proceso crea nuevas Series por Actividad teniendo en cuenta los datos de\t\n"
     "las series del ejercicio saliente que han sido duplicadas."},
    {"      Proceso Actualización de FILTROS Modo LISTA.",
     "Este proceso crea nuevos Filtros para las Series de Documentos y Facturas\t\n"
     "creadas para el nuevo ejercicio entrante."},
    {"      Proceso Actualización de ENLACE CONTABLE ZUBAL4 SQL.",
     "Este proceso modifica el enlace contable indicado en la ficha de empresa\t\n"
     "por el nuevo enlace que se indique."},
    {"      Proceso Actualización de PREFERENCIAS.",
     "Este proceso sustituye las Series de Documentos del ejercicio anterior\t\n"
     "indicadas en las Preferencias de usuario por las creadas para el nuevo\t\n"
     "ejercicio entrante."},
    {"      Proceso Actualización de las SERIES de PRODUCCIÓN.",
     "Este proceso sustituye las Series de Documentos del ejercicio anterior\t\n"
     "indicadas en la configuración de Producción por las creadas para el nuevo\t\n"
     "ejercicio entrante."},
};

const ProcessTexts* textsOf(int process) {
    return process >= 2 && process <= 6 ? &kTexts[process - 2] : nullptr;
}

} // namespace

TFormAsistente4::TFormAsistente4(TFormPrincipal& module, const RunKey& key, int process, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFormAsistente4>()), m_module(module), m_key(key), m_process(process) {
    ui->setupUi(this);
    // The bar's designed name is its class's own, which the generated code cannot use.
    ui->BarraProgreso->setObjectName(QStringLiteral("QProgressBar"));
    setFixedDialogLook(this);
    setWindowFlags(windowFlags() | Qt::WindowCloseButtonHint);
    const QPixmap picture = headerPicture();
    if (!picture.isNull())
        ui->Image1->setPixmap(picture.scaled(ui->Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    setHelpGlyph(ui->zkBotonAyudaFicha);
    // The layout file cannot keep a carriage return: the caption's line break gets it back.
    ui->Label1->setText(ui->Label1->text().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    m_progress = std::make_unique<BarProgress>(ui->BarraProgreso, ui->LabelProgreso);

    ui->DBLookupComboBoxEmpresa->setDataSource(&module.dsEmpresas);
    ui->DBLookupComboBoxEmpresa->setListSource(&module.dsqEmpresas);
    ui->DBLookupComboBoxEjercicioZ4->setDataSource(&module.dsEmpresas);
    ui->DBLookupComboBoxEjercicioZ4->setListSource(&module.dsEjercicios);

    connect(ui->Siguiente, &QPushButton::clicked, this, [this] { SiguienteClick(); });
    connect(ui->zkButton2, &QPushButton::clicked, this, [this] { zkButton2Click(); });
    connect(ui->zkBotonAyudaFicha, &TzkBoton::clicked, this, [this] { zkBotonAyudaFichaClick(); });
    connect(ui->DBLookupComboBoxEmpresa, &TzkDBLookupComboBox::entered, this, [this] { DBLookupComboBoxEmpresaEnter(); });
    connect(ui->DBLookupComboBoxEmpresa, &TzkDBLookupComboBox::closedUp, this,
            [this] { DBLookupComboBoxEmpresaCloseUp(); });
    connect(ui->DBLookupComboBoxEjercicioZ4, &TzkDBLookupComboBox::closedUp, this,
            [this] { DBLookupComboBoxEjercicioZ4CloseUp(); });

    FormCreate();
    ui->Siguiente->setFocus();
}

TFormAsistente4::~TFormAsistente4() = default;

QString TFormAsistente4::titleLine(int process) {
    const ProcessTexts* t = textsOf(process);
    return t ? QString::fromUtf8(t->title) : QString();
}

QString TFormAsistente4::explanation(int process) {
    const ProcessTexts* t = textsOf(process);
    return t ? QString::fromUtf8(t->explanation) : QString();
}

QString TFormAsistente4::helpPage(int process) {
    return process == 4 ? help::kAccountingLinkPage : help::kUpdatePage;
}

QString TFormAsistente4::percentCaption(int position, int maximum) {
    const double percent = maximum > 0 ? 100.0 * position / maximum : 0.0;
    return zk::formatValue(zk::FieldType::Double, zk::Value(percent), QStringLiteral("0.##")) + QLatin1Char('%');
}

QString TFormAsistente4::progressLine(const QString& what, int done, int total) {
    if (total <= 0)
        return what;
    // Grouped by hand, as people write amounts here: the locale's own rules leave four
    // digits ungrouped.
    auto grouped = [](int n) {
        QString digits = QString::number(n < 0 ? -qint64(n) : qint64(n));
        for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
            digits.insert(i, QLatin1Char('.'));
        return n < 0 ? QLatin1Char('-') + digits : digits;
    };
    return what + QStringLiteral(": ") + grouped(done) + QStringLiteral(" de ") + grouped(total);
}

void TFormAsistente4::FormCreate() {
    ui->BarraProgreso->setValue(0);
    ui->BarraProgreso->setFormat(QStringLiteral("0%"));
    ui->BarraProgreso->setTextVisible(true);
    ui->BarraProgreso->setVisible(true);
    const int process = m_process;
    // An empty first line, then the title.
    ui->MemoTitulo->setPlainText(QStringList{QString(), titleLine(process)}.join(QLatin1Char('\n')));
    ui->LabelTexto->setText(explanation(process));
    showPreview();
    if (process == 4) {
        ui->PanelEnlaceContable->setVisible(true);
        m_module.tEmpresas.edit();
    }
}

void TFormAsistente4::showPreview() {
    // What the process is about to do, read without writing; a failure to read it only
    // leaves the line empty. The preferences process lists each user's change below the bar.
    ui->MemoPrevision->setVisible(m_process == 5);
    try {
        const updates::Preview preview = updates::preview(m_module, m_key, m_process);
        ui->LabelPrevision->setText(updates::previewText(m_process, preview));
        ui->MemoPrevision->setPlainText(
            preview.changes.isEmpty() ? QStringLiteral("Ninguna preferencia de usuario nombra una serie que se sustituya.")
                                      : preview.changes.join(QLatin1Char('\n')));
    } catch (const std::exception&) {
        ui->LabelPrevision->clear();
        ui->MemoPrevision->clear();
    }
}

void TFormAsistente4::SiguienteClick() {
    // Pressed again while the process dispatches window messages: nothing starts.
    if (m_running)
        return;
    m_running = true;
    m_progress->requestStop(false);
    bool ran = false;
    try {
        updates::runUpdateProcess(m_module, m_key, m_process, *m_progress);
        ran = true;
    } catch (const std::exception& e) {
        // What was posted before the error stays; the bar shows where it stopped.
        m_progress->flush();
        zk::showError(zk::errorText(e));
    }
    m_running = false;
    if (m_progress->stopRequested()) {
        // Cancelar or the close box during the run: it stopped between two whole rows (or
        // ended, or failed), and the dialog closes as asked.
        m_progress->flush();
        QDialog::reject();
    } else if (ran) {
        accept();
    }
}

UpdateProgress& TFormAsistente4::progress() { return *m_progress; }

void TFormAsistente4::zkButton2Click() { reject(); }

void TFormAsistente4::reject() {
    if (m_running) {
        // The process stops at its next point where nothing is left half done (the
        // accounting link, which is over in a moment, has none and ends); the dialog
        // closes when it has returned.
        m_progress->requestStop(true);
        return;
    }
    QDialog::reject();
}

void TFormAsistente4::zkBotonAyudaFichaClick() { help::showHelpPage(helpPage(m_process)); }

void TFormAsistente4::DBLookupComboBoxEmpresaEnter() {
    updates::accountingCompanyEntered(m_module);
    // The administrator may have been opened just now: the line says what "Actualizar" will do.
    showPreview();
}

void TFormAsistente4::DBLookupComboBoxEmpresaCloseUp() {
    updates::accountingCompanyClosedUp(m_module);
    // The year list has been read again, or could not be.
    showPreview();
}

void TFormAsistente4::DBLookupComboBoxEjercicioZ4CloseUp() {
    updates::accountingYearClosedUp(m_module, ui->DBLookupComboBoxEjercicioZ4->keyValue().toString());
}

// --- the bar -------------------------------------------------------------------------

void TFormAsistente4::BarProgress::setMaximum(int rows) {
    m_maximum = rows;
    m_position = 0;
    flush();
}

void TFormAsistente4::BarProgress::step() {
    ++m_position;
    if (m_position >= m_maximum || !m_shown.isValid() || m_shown.elapsed() >= kRedrawMs)
        flush();
}

void TFormAsistente4::BarProgress::doing(const QString& what, int done, int total) {
    const bool counted = total > 0;
    const bool last = counted && done >= total && m_done != done;
    m_what = what;
    m_done = done;
    m_total = total;
    if (!counted) {
        // A read with nothing to count dispatches nothing before it ends: the line is
        // painted now.
        m_line->setText(progressLine(m_what, m_done, m_total));
        m_line->repaint();
    } else if (last || !m_shown.isValid() || m_shown.elapsed() >= kRedrawMs) {
        flush();
    }
}

void TFormAsistente4::BarProgress::repaint() {
    // What changed has scheduled its own repaint; dispatching paints it and takes the clicks
    // (Cancelar among them).
    QCoreApplication::processEvents();
}

void TFormAsistente4::BarProgress::flush() {
    // A bar whose range is empty shows a busy animation and no caption: with no row to
    // drive it stays at 0 of 1, which reads "0%".
    m_bar->setMaximum(std::max(m_maximum, 1));
    m_bar->setValue(m_position);
    m_bar->setFormat(percentCaption(m_position, m_maximum));
    m_line->setText(progressLine(m_what, m_done, m_total));
    m_shown.start();
}
