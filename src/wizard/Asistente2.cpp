/*
 * Shows the six opening processes with their state and returns the user's choice through m_choice.
 * Choosing a process closes the menu with its number, and Finalizar closes it with the end mark.
 * The report, the many-companies window and the undo run on top of the menu. FormShow reads
 * everything shown from the database, and it runs again after the many-companies window and after
 * an undo that reports success.
 */
#include "wizard/Asistente2.h"
#include "opening/SelectionChecks.h"
#include "wizard/HelpPages.h"

#include "opening/LastAction.h"
#include "opening/Principal.h"
#include "opening/ProcessStates.h"
#include "opening/RunRecords.h"
#include "opening/StartUp.h"
#include "opening/Undo.h"
#include "components/zkBoton.h"
#include "ui_Asistente2.h"
#include "components/Dialogs.h"
#include "components/ErrorText.h"
#include "db/Schema.h"
#include "wizard/DialogLook.h"
#include "wizard/InformeApertura.h"
#include "wizard/VariasEmpresas.h"

#include <QKeyEvent>
#include <QShortcut>


TFormAsistente2::TFormAsistente2(TFormPrincipal& module, const RunKey& key, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFormAsistente2>()), m_module(module), m_key(key) {
    ui->setupUi(this);
    setFixedDialogLook(this);
    ui->ImagenCabecera->setPixmap(headerPicture());
    setHelpGlyph(ui->zkBotonAyudaFicha);
    // The numbers are the ones choose() returns to the caller, and they also give the shortcuts:
    // process 3 is Key_0 + 3, so Alt+3.
    const std::pair<TzkBoton*, int> buttons[] = {
        {ui->zkBotonSeries, 1},       {ui->zkBotonSeriesActividad, 2}, {ui->zkBotonFiltros, 3},
        {ui->zkBotonEnlaceContable, 4}, {ui->zkBotonPreferencias, 5},  {ui->zkBotonProduccion, 6}};
    for (auto [button, process] : buttons) {
        button->setButtonStyle(TzkBoton::bsModern);
        connect(button, &TzkBoton::clicked, this, [this, process = process] { choose(process); });
        // The process buttons take no focus: Alt and the process's number press one.
        const QKeySequence keys(Qt::ALT | Qt::Key(Qt::Key_0 + process));
        button->setToolTip(keys.toString(QKeySequence::NativeText));
        auto* shortcut = new QShortcut(keys, this);
        // The shortcut belongs to the dialog and works without the button, so the button's enabled
        // state has to be tested here.
        connect(shortcut, &QShortcut::activated, this, [this, button = button, process = process] {
            if (button->isEnabled())
                choose(process);
        });
    }
    // Return ends the run unless another button has the focus; the menu opens on Finalizar.
    ui->zkButton1->setDefault(true);
    connect(ui->zkButton1, &QPushButton::clicked, this, [this] { finalizar(); });
    connect(ui->BotonInforme, &QPushButton::clicked, this, [this] { showReport(m_key.incomingYear); });
    connect(ui->BotonDeshacer, &QPushButton::clicked, this, [this] { undoOpening(); });
    // The member function is looked up at the click, so a replacement set after construction is
    // the one that runs.
    connect(ui->BotonVariasEmpresas, &QPushButton::clicked, this, [this] {
        showManyCompanies();
        FormShow();
    });
    showManyCompanies = [this] {
        TFormVariasEmpresas window(m_module, m_key, this);
        window.exec();
    };
    // The year argument is not used here: the window takes company and year from the run key. It
    // serves replacements of this function.
    showReport = [this](int) {
        TFormInformeApertura window(m_module, m_key, this);
        window.exec();
    };
    connect(ui->zkBotonAyudaFicha, &TzkBoton::clicked, this,
            [this] { help::showHelpPage(help::kIndexPage); });
}

TFormAsistente2::~TFormAsistente2() = default;

void TFormAsistente2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFormAsistente2::keyPressEvent(QKeyEvent* event) {
    // The menu has no cancel button: Esc does not close it.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

QString TFormAsistente2::reportOffer(int year) {
    return QStringLiteral("¿Desea ver el informe de apertura del ejercicio %1?").arg(year);
}

void TFormAsistente2::finalizar() {
    // Finalizar always ends the run, whatever the database does meanwhile (a server gone,
    // a connection ended): the menu has no other way out.
    m_choice.end = true;
    // The report of the year is offered when the wizard ends, if the year has any; a
    // database that cannot tell any more is not asked.
    bool offer = false;
    // A failed read leaves offer false, so the run ends without the question.
    try {
        offer = run_records::exist(m_module, m_key);
    } catch (const std::exception&) {
    }
    if (offer && zk::askYesNo(reportOffer(m_key.incomingYear))) {
        // An error while the report is shown is reported here and goes no further, so accept()
        // below is still reached.
        try {
            showReport(m_key.incomingYear);
        } catch (const std::exception& e) {
            zk::showError(zk::errorText(e));
        }
    }
    accept();
}

// The process does not run here; the menu only closes, and the caller reads the number from
// choice().
void TFormAsistente2::choose(int process) {
    m_choice.process = process;
    accept();
}

std::array<TFormAsistente2::ProcessState, 6> TFormAsistente2::processStates(TFormPrincipal& m, const RunKey& key) {
    const process_states::States read =
        process_states::read(m, key, m.tEmpresas.fieldByName(QStringLiteral("PROGRAMACONTABLE")).asString());
    std::array<ProcessState, 6> states;
    // Index 0 stands for process 1 and index 5 for process 6.
    for (size_t p = 0; p < states.size(); ++p)
        states[p] = {read[p].done, read[p].enabled};
    return states;
}

void TFormAsistente2::showUndoState() {
    const undo::Availability available = undo::availability(m_module, m_key);
    // Only a journaled opening can be undone. One from before the journal disables the button and
    // explains it in the tooltip; in other cases the tooltip is cleared, so that no old reason
    // remains.
    ui->BotonDeshacer->setEnabled(available == undo::Availability::Journaled);
    ui->BotonDeshacer->setToolTip(available == undo::Availability::BeforeJournal ? undo::kBeforeJournalTip : QString());
}

void TFormAsistente2::undoOpening() {
    // The undo writes as a process does: not once another run of the company may be
    // going on beside this one.
    if (!start_up::runLockStands(m_module)) {
        zk::showMessage(start_up::kLockLost);
        // Recorded before accept(), so the caller can tell this close from a chosen process or
        // Finalizar; process and end are not set here.
        m_choice.lockLost = true;
        accept();
        return;
    }
    if (TFormInformeApertura::askAndUndo(m_module, m_key, series_selection::companyName(m_module), this))
        FormShow();
}

void TFormAsistente2::FormShow() {
    ui->RxSpinEditEjercicio->setValue(m_key.incomingYear);
    // Done before the states are read below, so that they are worked out from the rows as this
    // call leaves them.
    run_records::giveCompanyToLegacyRows(m_module, m_key.incomingYear);
    // The order must match processStates: the loop below pairs entry p with state p, so the third
    // entry, Filtros, shows process 3.
    const std::pair<TzkBoton*, QCheckBox*> controls[] = {
        {ui->zkBotonSeries, ui->CheckBoxCrearSeries},       {ui->zkBotonSeriesActividad, ui->CheckBoxActividadSerie},
        {ui->zkBotonFiltros, ui->CheckBoxFiltros},          {ui->zkBotonEnlaceContable, ui->CheckBoxEnlaceContable},
        {ui->zkBotonPreferencias, ui->CheckBoxPreferencias}, {ui->zkBotonProduccion, ui->CheckBoxProduccion}};
    const auto states = processStates(m_module, m_key);
    for (size_t p = 0; p < states.size(); ++p) {
        controls[p].first->setEnabled(states[p].enabled);
        controls[p].second->setChecked(states[p].done);
    }
    ui->LabelEmpresa->setText(series_selection::companyName(m_module));
    ui->LabelProceso1->setText(series_selection::processOneNote(m_module, m_key));
    ui->LabelUltimaAccion->setText(last_action::menuLine(m_module, m_key));
    showUndoState();
    ui->zkButton1->setFocus(Qt::OtherFocusReason);
}
