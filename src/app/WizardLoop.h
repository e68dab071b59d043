// The run of the wizard over the data module: start-up, the opening step, then the
// process menu and the dialog of the chosen process again and again until the user
// ends the run (Cancelar on the opening step, Finalizar on the menu), the program is
// asked to end or the run's lock is found gone before a process; then the business
// connection is closed with a hard commit. The data
// module holds the data and knows no dialog; the dialogs are hooks here, so that the
// loop is also driven without windows.
#pragma once

#include "wizard/Asistente1.h"
#include "wizard/Asistente2.h"

#include <QStringList>

#include <functional>
#include <memory>

class TFormPrincipal;
struct RunKey;
namespace termination { class DialogCloser; }

class WizardLoop {
public:
    /// The opening step, shown modally: how it was closed and the year it gave.
    using OpeningStep = std::function<TFormAsistente1::Choice(TFormPrincipal&)>;
    /// The process menu of the run, shown modally: the process chosen or the end.
    using ProcessMenu = std::function<TFormAsistente2::Choice(TFormPrincipal&, const RunKey&)>;
    /// The dialog of a chosen process, shown modally for the run.
    using ProcessDialog = std::function<void(TFormPrincipal&, const RunKey&, int process)>;

    /// The hooks show the wizard's own dialogs.
    WizardLoop();
    ~WizardLoop();
    WizardLoop(const WizardLoop&) = delete;
    WizardLoop& operator=(const WizardLoop&) = delete;

    /// The whole program, run once: command line, start-up, opening step, process loop,
    /// closing; the caller then ends the application, in every case, rather than idle
    /// without a window. `arguments` are the command-line parameters without the
    /// program name.
    /// Errors it does not handle itself (a parameter that is not an integer, a failed
    /// connect) reach the caller, which shows them in the standard error box.
    /// False when start-up refused the run (its message has been shown), or when the run
    /// stopped because its lock no longer stood (said before the process it would have
    /// run), so that the program ends with an error status.
    bool run(TFormPrincipal& module, const QStringList& arguments);

    /// Ends the run as Finalizar does, from whatever dialog is open: that dialog and any
    /// that opens after it are closed as their Cancel would close them, the process loop
    /// ends, and the business connection is closed with a hard commit. The program is
    /// asked to terminate this way (SIGTERM, SIGINT).
    void requestEnd();
    bool endRequested() const { return m_endRequested; }

    /// The dialogs of the steps, replaceable so that the loop can be driven without windows.
    OpeningStep showOpeningStep;
    ProcessMenu showProcessMenu;
    ProcessDialog showSeriesSelection, showUpdateDialog;

private:
    /// The process menu and the chosen process, again and again until the menu ends the
    /// run or the end is requested. Before each process the run lock is checked: false
    /// when it no longer stands and the run stopped.
    bool processLoop(TFormPrincipal& module, const RunKey& key);

    bool m_endRequested = false;
    std::unique_ptr<termination::DialogCloser> m_dialogCloser;
};
