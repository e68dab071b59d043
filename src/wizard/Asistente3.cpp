#include "wizard/Asistente3.h"
#include "wizard/HelpPages.h"

#include "opening/Principal.h"
#include "components/Dialogs.h"
#include "components/ErrorText.h"
#include "components/zkBoton.h"
#include "components/zkDBGrid.h"
#include "ui_Asistente3.h"
#include "wizard/AltaSeries.h"
#include "wizard/AltaSeriesDocumentos.h"
#include "wizard/AltaSeriesFacturas.h"
#include "wizard/DialogLook.h"
#include "wizard/ListaProblemas.h"
#include "opening/NewSeries.h"
#include "opening/SelectionChecks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTimer>

#include <utility>

using zk::Value;

namespace {

const QColor kDocumentBand(146, 204, 239);  // the colour value 15715474
const QColor kOldDataCells(255, 230, 204);
const QColor kNewDataCells(192, 220, 192);  // money green
const QColor kCurrentCell(0, 0, 128);       // navy

const QString kLeaveQuestion = QStringLiteral("¿Desea salir sin crear las series marcadas?");
const QString kStopQuestion = QStringLiteral(
    "¿Desea detener la creación de las series? Las creadas hasta ahora se conservan y el resto se crea la próxima "
    "vez que entre en «Nuevas Series.».");


void setColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette p = widget->palette();
    p.setColor(role, colour);
    widget->setPalette(p);
}

} // namespace

// The bar and the line above it while a stage runs: between two rows, at most every
// `interval` ms, the bar moves and the window's pending events are dispatched (a repaint,
// a click on Cancelar).
class TFormAsistente3::BarProgress : public StageProgress {
public:
    BarProgress(QProgressBar* bar, QLabel* label, bool documents, int interval)
        : m_bar(bar), m_label(label), m_documents(documents), m_interval(interval) {}
    void setMaximum(int rows) override {
        m_maximum = rows;
        m_position = 0;
        flush();
    }
    void setPosition(int done) override { m_position = done; }
    void repaint() override {
        if (m_shown.isValid() && m_shown.elapsed() < m_interval && m_position < m_maximum)
            return;
        flush();
    }

private:
    void flush() {
        m_label->setText(series_selection::stageProgressText(m_documents, m_position, m_maximum));
        m_bar->setMaximum(std::max(m_maximum, 1));
        m_bar->setValue(m_position);
        m_shown.start();
        QCoreApplication::processEvents();
    }
    QProgressBar* m_bar;
    QLabel* m_label;
    bool m_documents;
    int m_interval;
    int m_maximum = 0, m_position = 0;
    QElapsedTimer m_shown;
};

TFormAsistente3::TFormAsistente3(TFormPrincipal& module, const RunKey& key, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFormAsistente3>()), m_module(module), m_key(key),
      m_duplication(module, key, DuplicationHooks{
                                [this](const QString& label, int mark) { showInvoiceSeriesPrompt(label, mark); },
                                [](const QString& text) { zk::showMessage(text); },
                                [this] { return m_stopRequested || (endRequested && endRequested()); }}) {
    ui->setupUi(this);
    // Resizable and maximisable, from the designed size up: thousands of series read
    // better on the whole screen.
    m_designedSize = size();
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setMinimumSize(m_designedSize);
    anchor(ui->Panel6, true, true, true, false);
    anchor(ui->ImagenCabecera, false, true, true, false);
    anchor(ui->LabelResumen, true, true, true, false);
    anchor(ui->Label4, false, true, true, false);
    anchor(ui->RxSpinEditEjercicio, false, true, true, false);
    anchor(ui->zkBotonAyudaFicha, false, true, true, false);
    anchor(ui->zkDBGridSeries, true, true, true, true);
    anchor(ui->LabelEmpresa, true, false, true, true);
    anchor(ui->LabelEstado, true, false, true, true);
    anchor(ui->PanelProgreso, true, false, true, true);
    anchor(ui->LabelProgreso, true, true, true, false);
    anchor(ui->BarraProgreso, true, true, true, false);
    anchor(ui->PanelBotones, true, false, true, true);
    anchor(ui->zkButton2, false, true, true, false);
    anchor(ui->Siguiente, false, true, true, false);
    m_panelDesigned = ui->PanelNuevaSerie->geometry();
    ui->ImagenCabecera->setPixmap(headerPicture());
    setHelpGlyph(ui->zkBotonAyudaFicha);
    ui->PanelNuevaSerie->hide();

    TzkDBGrid* grid = ui->zkDBGridSeries;
    // The descriptions are shown whole: the columns grow to their widest text, and the two
    // descriptions share whatever width the window gives the grid beyond that.
    grid->setFitColumnsToText(true);
    grid->setStretchFields({QStringLiteral("Descripcion"), QStringLiteral("DescripcionNueva")});
    grid->setDataSource(&m_module.dsRxSeries);
    grid->setColumns({{QStringLiteral("Codigo"), QStringLiteral("Codigo"), 6, true},
                      {QStringLiteral("Descripcion"), QStringLiteral("Descripción"), 24, true},
                      {QStringLiteral("Seleccionar"), QStringLiteral("Seleccionar"), 9, false},
                      {QStringLiteral("CodigoNuevo"), QStringLiteral("Código Nuevo"), 4, true},
                      {QStringLiteral("DescripcionNueva"), QStringLiteral("Descripción Nueva"), 24, true}});
    // Rows come from the outgoing year or from "Añadir nueva Serie"; a row the Insert key
    // made would stand for no series at all.
    grid->setAllowInsert(false);
    grid->setCheckBoxField(QStringLiteral("Seleccionar"), Value(int32_t(1)), Value(int32_t(0)));
    grid->OnDrawColumnCell = [grid](const QRect&, int, zk::Field* field, const TzkGridDrawState& state,
                                    TzkCellStyle& style) {
        if (field) {
            const QString& name = field->fieldName();
            if (name == QLatin1String("Codigo") || name == QLatin1String("Descripcion"))
                style.background = kOldDataCells;
            else if (name == QLatin1String("Seleccionar"))
                style.background = grid->palette().color(QPalette::ToolTipBase);
            else if (name == QLatin1String("CodigoNuevo") || name == QLatin1String("DescripcionNueva"))
                style.background = kNewDataCells;
        }
        if (state.focused) {
            style.background = kCurrentCell;
            style.text = Qt::white;
            style.font.setBold(true);
        }
    };
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] { tickByDoubleClick(); });
    connect(grid, &TzkDBGrid::keyUp, this, [this](int& key, Qt::KeyboardModifiers) { tickBySpaceBar(key); });
    for (TzkDBEdit* edit : {ui->zkDBEditCodigoSerie, ui->zkDBEditNombreSerie}) {
        edit->setEtiqueta1(edit == ui->zkDBEditCodigoSerie ? ui->Label2 : ui->Label3);
        connect(edit, &TzkDBEdit::keyDown, this,
                [this, edit](int& key, Qt::KeyboardModifiers) { newDataPanelKeyDown(edit, key); });
    }
    connect(ui->zkBotonCerrar, &TzkBoton::clicked, this, [this] { closeNewDataPanel(); });
    connect(ui->RxSpinEditEjercicio, &QSpinBox::valueChanged, this, [this](int year) {
        if (m_showing)
            return;
        m_key.incomingYear = year;
        reloadStage();
    });
    connect(ui->Siguiente, &QPushButton::clicked, this, [this] { SiguienteClick(); });
    connect(ui->zkButton4, &QPushButton::clicked, this, [this] { addNewSeries(); });
    connect(ui->zkButtonProponer, &QPushButton::clicked, this, [this] { proposeCodes(); });
    // What the panel keeps is what is stored: no longer text to be cut silently.
    ui->zkDBEditCodigoSerie->setMaxLength(series_selection::kCodeWidth);
    ui->zkDBEditNombreSerie->setMaxLength(series_selection::kDescriptionWidth);
    connect(&m_module.dsRxSeries, &zk::DataSource::dataSetChanged, this, [this] { scheduleSummary(); });
    connect(&m_module.dsRxSeries, &zk::DataSource::recordChanged, this, [this] { scheduleSummary(); });
    connect(ui->zkButton2, &QPushButton::clicked, this, [this] { reject(); });
    connect(ui->zkBotonAyudaFicha, &TzkBoton::clicked, this,
            [this] { help::showHelpPage(help::kNewSeriesPage); });

    // Esc is looked at before the control that has the focus: the new-data panel's edits
    // keep theirs (it closes the panel).
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // Where the focus is, by keyboard alone, on any control.
    m_focusFrame = new QFocusFrame(this);
    m_focusFollower = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now != this && isAncestorOf(now) && now->focusPolicy() != Qt::NoFocus)
            m_focusFrame->setWidget(now);
        else if (!now || now->window() == this)
            m_focusFrame->setWidget(nullptr);
    });

    showInvoiceSeriesPrompt = [this](const QString& label, int mark) {
        TFormAltaSeries prompt(m_module, m_key, this);
        prompt.setLabelSerie(label);
        prompt.PrivadoSN = mark;
        prompt.exec();
    };
    showProblems = [this](const QString& explanation, const QList<series_selection::RowProblem>& problems) {
        TFormListaProblemas list(explanation, problems, this);
        list.exec();
    };
    showNewInvoiceSeries = [this] {
        TFormAltaSeriesFacturas dialog(m_module, m_key, this);
        dialog.exec();
    };
    showNewDocumentSeries = [this] {
        TFormAltaSeriesDocumentos dialog(m_module, m_key, this);
        dialog.exec();
    };
}

TFormAsistente3::~TFormAsistente3() {
    // The controls give up the focus as they are destroyed: the frame no longer follows it.
    disconnect(m_focusFollower);
}

void TFormAsistente3::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFormAsistente3::FormShow() {
    m_showing = true;
    ui->RxSpinEditEjercicio->setValue(m_key.incomingYear);
    ui->LabelEmpresa->setText(series_selection::companyName(m_module));
    try {
        loadInvoiceStage();
    } catch (...) {
        m_showing = false;
        throw;
    }
    m_showing = false;
}

void TFormAsistente3::reloadStage() {
    if (m_stage == Stage::Invoices)
        loadInvoiceStage();
    else
        loadDocumentStage();
}

void TFormAsistente3::loadInvoiceStage() {
    ui->fcLabelVentana->setText(QStringLiteral("SERIES PARA FACTURACIÓN"));
    setColour(ui->Memo1, QPalette::Base, Qt::white);
    setColour(ui->Panel6, QPalette::Window, Qt::white);
    m_stage = Stage::Invoices;
    // The invoice series of this year were carried over by an earlier run, or an
    // interrupted run resumes at its document stage.
    const series_selection::Opening opening = series_selection::openingStage(m_module, m_key);
    if (opening.stage == series_selection::Stage::Documents) {
        loadDocumentStage();
        return;
    }
    m_duplication.resetProgress(m_key);
    series_selection::loadRows(m_module, m_key, false, opening.onlyPending);
    ui->LabelEstado->setText(series_selection::outgoingYearNote(m_module, m_key));
}

void TFormAsistente3::loadDocumentStage() {
    ui->fcLabelVentana->setText(QStringLiteral("SERIES PARA DOCUMENTOS"));
    setColour(ui->Memo1, QPalette::Base, kDocumentBand);
    setColour(ui->Panel6, QPalette::Window, kDocumentBand);
    ui->Memo1->setPlainText(QStringLiteral("      B)  Seleccione las Series de DOCUMENTOS que desea Duplicar\n"
                                           "            para el nuevo año"));
    m_stage = Stage::Documents;
    ui->Siguiente->setText(QStringLiteral("&Finalizar"));
    m_duplication.resetProgress(m_key);
    // While a run of the process is open, the series it has done are not offered again.
    const bool onlyPending = m_module.journal.processOneState(m_key).open;
    series_selection::loadRows(m_module, m_key, true, onlyPending);
    // What the invoice stage just did stays said; otherwise the year's note.
    if (!m_invoiceResult.isEmpty())
        ui->LabelEstado->setText(m_invoiceResult);
    else
        ui->LabelEstado->setText(series_selection::outgoingYearNote(m_module, m_key));
}

void TFormAsistente3::focusQuietly(QWidget* widget) {
    // A control that is hidden or disabled cannot take the focus; that is no error.
    if (widget->isVisible() && widget->isEnabled())
        widget->setFocus();
}

bool TFormAsistente3::onSelectColumn() const {
    const zk::Field* field = ui->zkDBGridSeries->currentField();
    return field && field->fieldName() == QLatin1String("Seleccionar");
}

void TFormAsistente3::openNewDataPanel() {
    ui->zkDBEditCodigoSerie->clear();
    ui->zkDBEditNombreSerie->clear();
    ui->PanelNuevaSerie->show();
    ui->PanelNuevaSerie->raise();
    setPanelOpen(true);
    focusQuietly(ui->zkDBEditCodigoSerie);
}

void TFormAsistente3::setPanelOpen(bool open) {
    // While the panel is open its Enter writes into the current row: nothing else may
    // write rows meanwhile.
    ui->Siguiente->setEnabled(!open);
    ui->zkButtonProponer->setEnabled(!open);
}

void TFormAsistente3::clearRowNewData() {
    zk::DataSet& rx = m_module.RxSeries;
    rx.edit();
    rx.fieldByName(m_stage == Stage::Invoices ? QStringLiteral("IdNuevaSerieFactura")
                                              : QStringLiteral("IdNuevaSerieDocumento"))
        .clear();
    rx.fieldByName(QStringLiteral("CodigoNuevo")).clear();
    rx.fieldByName(QStringLiteral("DescripcionNueva")).clear();
    rx.post();
}

void TFormAsistente3::closeNewDataPanel() {
    // The row is unticked; what it had as new data stays shown.
    zk::DataSet& rx = m_module.RxSeries;
    rx.edit();
    rx.fieldByName(QStringLiteral("Seleccionar")).setAsInteger(0);
    rx.post();
    focusQuietly(ui->zkDBGridSeries);
    ui->PanelNuevaSerie->hide();
    setPanelOpen(false);
}

void TFormAsistente3::followTick(bool ticked) {
    if (ticked)
        openNewDataPanel();
    else
        clearRowNewData();
}

void TFormAsistente3::tickByDoubleClick() {
    // Runs before the check box changes its value.
    if (!onSelectColumn())
        return;
    followTick(m_module.RxSeries.fieldByName(QStringLiteral("Seleccionar")).asInteger() == 0);
}

void TFormAsistente3::tickBySpaceBar(int& key) {
    // The space bar has already changed the check box when it went down.
    if (key != Qt::Key_Space || !onSelectColumn())
        return;
    followTick(m_module.RxSeries.fieldByName(QStringLiteral("Seleccionar")).asInteger() == 1);
}

void TFormAsistente3::newDataPanelKeyDown(QObject* sender, int& key) {
    if (key == Qt::Key_Escape) {
        closeNewDataPanel();
        key = 0;
        return;
    }
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Enter in the code edit moves on to the description edit by itself.
    if (!enter || sender->property("Tag").toInt() != 2)
        return;
    const QString code = ui->zkDBEditCodigoSerie->text();
    const QString description = ui->zkDBEditNombreSerie->text();
    if (!series_selection::isBlank(code) && !series_selection::isBlank(description)) {
        zk::DataSet& rx = m_module.RxSeries;
        rx.edit();
        rx.fieldByName(QStringLiteral("CodigoNuevo")).setAsString(code);
        rx.fieldByName(QStringLiteral("DescripcionNueva")).setAsString(description);
        rx.post();
        focusQuietly(ui->zkDBGridSeries);
        ui->PanelNuevaSerie->hide();
        setPanelOpen(false);
    } else {
        zk::showMessage(
            QStringLiteral("Se Debe de introducir Obligatoriamente el Código y Descripción de la Nueva Serie."));
        focusQuietly(ui->zkDBEditCodigoSerie);
    }
    key = 0;
}

void TFormAsistente3::SiguienteClick() {
    // One stage at a time: the window dispatches events while it runs.
    if (m_running)
        return;
    // Every ticked row is checked before anything is written; the server's refusal stays
    // the last line of defence (another user may store the same code meanwhile).
    const QList<series_selection::RowProblem> problems = series_selection::checkTickedRows(
        m_module, m_key, m_stage == Stage::Documents, m_duplication.completedRows());
    if (!problems.isEmpty()) {
        showProblems(series_selection::checkProblemsIntro(), problems);
        return;
    }
    const bool documents = m_stage == Stage::Documents;
    m_stopRequested = false;
    setRunning(true);
    try {
        {
            // The grid is not told of every row the stage moves through; it is refreshed once
            // the stage is over.
            const zk::HeldBackNotifications quiet(m_module.RxSeries);
            BarProgress progress(ui->BarraProgreso, ui->LabelProgreso, documents, redrawInterval);
            if (documents)
                m_duplication.duplicateDocumentSeries(&progress);
            else
                m_duplication.duplicateInvoiceSeries(&progress);
        }
        setRunning(false);
        // What the stage stored, as the journal has it.
        const QString result = series_selection::stageResultText(documents, m_duplication.takenInStage(documents));
        // Stopped at a row, by the user or because the program is ending: the dialog closes
        // as its Cancel would, and the next run goes on with the rows left. A stop asked for
        // after the last row finds the stage over, and is kept all the same.
        const bool ending = endRequested && endRequested();
        if (m_duplication.interrupted() || m_stopRequested) {
            if (!ending && m_stopRequested) {
                QString done = result;
                done[0] = done[0].toLower();
                zk::showMessage(QStringLiteral("Se ha detenido la creación de las series: %1. El resto se crea la "
                                               "próxima vez que entre en «Nuevas Series.».")
                                    .arg(done));
            }
            reject();
            return;
        }
        ui->LabelEstado->setText(result);
        if (m_stage == Stage::Invoices)
            m_invoiceResult = result;
        else
            m_documentResult = result;
        if (m_stage == Stage::Invoices) {
            loadDocumentStage();
            focusQuietly(ui->zkDBGridSeries);
        } else {
            accept();
        }
    } catch (const std::exception& e) {
        setRunning(false);
        // The server's text; the dialog stays in its stage for a repeat.
        zk::showError(zk::errorText(e));
    }
}

void TFormAsistente3::setRunning(bool running) {
    m_running = running;
    for (QWidget* w : {static_cast<QWidget*>(ui->zkDBGridSeries), static_cast<QWidget*>(ui->zkButton4),
                       static_cast<QWidget*>(ui->zkButtonProponer), static_cast<QWidget*>(ui->Siguiente)})
        w->setEnabled(!running);
    ui->LabelEmpresa->setVisible(!running);
    ui->LabelEstado->setVisible(!running);
    ui->PanelProgreso->setVisible(running);
    if (running) {
        ui->LabelProgreso->clear();
        ui->BarraProgreso->setValue(0);
        ui->PanelProgreso->raise();
        // Cancelar stops the stage: it keeps the focus, so Enter or Space stop it too.
        focusQuietly(ui->zkButton2);
    } else {
        focusQuietly(ui->zkDBGridSeries);
    }
}

void TFormAsistente3::addNewSeries() {
    if (m_running)
        return;
    zk::DataSet& rx = m_module.RxSeries;
    const int before = rx.recordCount();
    if (m_stage == Stage::Invoices)
        showNewInvoiceSeries();
    else
        showNewDocumentSeries();
    // The series stored by the dialog, to be removed if this showing does not record it.
    if (rx.active() && rx.recordCount() > before) {
        rx.last();
        const zk::Field& id = rx.fieldByName(m_stage == Stage::Invoices ? QStringLiteral("IdNuevaSerieFactura")
                                                                        : QStringLiteral("IdNuevaSerieDocumento"));
        if (!id.isNull())
            m_madeSeries[m_stage == Stage::Invoices ? 0 : 1] << id.asInteger();
    }
}

QSet<int> TFormAsistente3::tickedNewSeries() const {
    QSet<int> ids;
    const zk::DataSet& rx = m_module.RxSeries;
    if (!rx.active())
        return ids;
    const int ticked = rx.fieldByName(QStringLiteral("Seleccionar")).index();
    const int id = rx.fieldByName(m_stage == Stage::Invoices ? QStringLiteral("IdNuevaSerieFactura")
                                                             : QStringLiteral("IdNuevaSerieDocumento"))
                       .index();
    for (int r = 0; r < rx.recordCount(); ++r) {
        // The row being edited shows its buffer, as the grid does.
        const bool current = rx.editing() && rx.currentRow() == r;
        auto value = [&](int i) { return current ? rx.field(i).value() : rx.recordAt(r).at(size_t(i)); };
        if (!value(ticked).isNull() && value(ticked).toInt() == 1 && !value(id).isNull())
            ids.insert(value(id).toInt());
    }
    return ids;
}

void TFormAsistente3::removeUnusedNewSeries(bool cancelled) {
    // A series made by hand goes when the user unticked it in the stage shown, and, when
    // the selection is cancelled, when it was made in this showing. One left ticked stays
    // for the next run when the program is ending (a signal).
    const QSet<int> ticked = tickedNewSeries();
    const Stage shown = m_stage;
    try {
        for (const Stage stage : {Stage::Invoices, Stage::Documents}) {
            const QList<int> made = std::exchange(m_madeSeries[stage == Stage::Invoices ? 0 : 1], {});
            new_series::removeLeftOver(
                m_module, m_key, stage == Stage::Invoices ? new_series::Kind::Invoice : new_series::Kind::Document,
                [&](int id) { return (stage == shown && !ticked.contains(id)) || (cancelled && made.contains(id)); });
        }
        if (cancelled)
            new_series::closeRunIfEmpty(m_module, m_key);
    } catch (const std::exception& e) {
        // What stays is listed again the next time the stage loads.
        zk::showError(zk::errorText(e));
    }
}

void TFormAsistente3::reject() {
    // While a stage runs, nothing closes the window in the middle of a row: the stage is
    // asked to stop at the row it is on, and the dialog closes once it has.
    if (m_running) {
        m_stopRequested = true;
        ui->LabelProgreso->setText(QStringLiteral("Deteniendo la creación de las series…"));
        return;
    }
    // Cancelar, Esc, the close box, or a stop (the user's during a stage, or the end of the
    // program on a signal), which keeps the series still ticked for the next run.
    removeUnusedNewSeries(!(m_stopRequested || (endRequested && endRequested())));
    QDialog::reject();
}

bool TFormAsistente3::hasPendingChoices() const {
    const zk::DataSet& rx = m_module.RxSeries;
    if (!rx.active())
        return false;
    const QList<int> done = m_duplication.completedRows();
    const int ticked = rx.fieldByName(QStringLiteral("Seleccionar")).index();
    const int code = rx.fieldByName(QStringLiteral("CodigoNuevo")).index();
    const int description = rx.fieldByName(QStringLiteral("DescripcionNueva")).index();
    for (int r = 0; r < rx.recordCount(); ++r) {
        if (done.contains(r + 1))
            continue;
        // The row being edited shows its buffer, as the grid does.
        const bool current = rx.editing() && rx.currentRow() == r;
        auto value = [&](int i) { return current ? rx.field(i).value() : rx.recordAt(r).at(size_t(i)); };
        if ((!value(ticked).isNull() && value(ticked).toInt() == 1) ||
            !series_selection::isBlank(value(code).toString()) ||
            !series_selection::isBlank(value(description).toString()))
            return true;
    }
    return false;
}

void TFormAsistente3::escapePressed() {
    if (m_running) {
        if (zk::askYesNo(kStopQuestion))
            reject();
        return;
    }
    if (hasPendingChoices() && !zk::askYesNo(kLeaveQuestion))
        return;
    reject();
}

bool TFormAsistente3::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        const bool plainEscape = key->key() == Qt::Key_Escape &&
                                 (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plainEscape && widget && widget->window() == this && !ui->PanelNuevaSerie->isAncestorOf(widget)) {
            escapePressed();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormAsistente3::anchor(QWidget* widget, bool left, bool top, bool right, bool bottom) {
    m_anchored.append({widget, widget->geometry(), widget->parentWidget()->size(), left, top, right, bottom});
}

void TFormAsistente3::placeAnchored() {
    // In the order anchored: a container before the controls inside it.
    for (const Anchored& a : m_anchored) {
        const QSize grown = a.widget->parentWidget()->size() - a.parentDesigned;
        QRect r = a.designed;
        if (a.right) {
            if (a.left)
                r.setWidth(r.width() + grown.width());
            else
                r.translate(grown.width(), 0);
        }
        if (a.bottom) {
            if (a.top)
                r.setHeight(r.height() + grown.height());
            else
                r.translate(0, grown.height());
        }
        a.widget->setGeometry(r);
    }
    // The new-data panel stays in the middle of the grid.
    const QSize grown = size() - m_designedSize;
    ui->PanelNuevaSerie->setGeometry(m_panelDesigned.translated(grown.width() / 2, grown.height() / 2));
}

void TFormAsistente3::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    placeAnchored();
    fitSummary();
}

void TFormAsistente3::proposeCodes() {
    if (m_running)
        return;
    const QList<series_selection::RowProblem> problems =
        series_selection::proposeCodes(m_module, m_key, m_stage == Stage::Documents,
                                       m_duplication.completedRows());
    updateSummary();
    if (!problems.isEmpty())
        showProblems(series_selection::proposalProblemsIntro(), problems);
}

void TFormAsistente3::scheduleSummary() {
    if (m_summaryPending)
        return;
    m_summaryPending = true;
    QTimer::singleShot(0, this, [this] { updateSummary(); });
}

void TFormAsistente3::updateSummary() {
    m_summaryPending = false;
    const zk::DataSet& rx = m_module.RxSeries;
    m_summary = rx.active() ? series_selection::summarise(rx, m_duplication.completedRows()) : series_selection::Summary{};
    fitSummary();
}

void TFormAsistente3::fitSummary() {
    QLabel* label = ui->LabelResumen;
    if (!m_module.RxSeries.active()) {
        label->clear();
        label->setToolTip({});
        return;
    }
    // As many whole items as the line holds, ending in "…" when some are left out; the
    // tooltip has the first six, as the line had before.
    label->ensurePolished();
    const QFontMetrics metrics(label->font());
    const QString text = series_selection::fittedSummary(
        m_summary, [&](const QString& t) { return metrics.horizontalAdvance(t); }, label->contentsRect().width());
    label->setText(text);
    const QString six = series_selection::summaryText(m_summary, 6);
    label->setToolTip(text.size() < six.size() ? six : QString());
}
