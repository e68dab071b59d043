// The run of the wizard over the data module: start-up, the opening step, then the
// process menu and the dialog of the chosen process again and again until the user
// ends the run (Cancelar on the opening step, Finalizar on the menu) or the program is
// asked to end; then the business connection is closed with a hard commit. The data
// module holds the data and knows no dialog; the dialogs are hooks here, so that the
// loop is also driven without windows.
#pragma once

#include <QStringList>

#include <functional>
#include <memory>

class TFormPrincipal;
namespace termination { class DialogCloser; }

class WizardLoop {
public:
    /// Shows one dialog modally over the data module and returns when it has closed.
    using Dialog = std::function<void(TFormPrincipal&)>;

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
    /// False when start-up refused the run (its message has been shown), so that the
    /// program ends with an error status.
    bool run(TFormPrincipal& module, const QStringList& arguments);

    /// Ends the run as Finalizar does, from whatever dialog is open: that dialog and any
    /// that opens after it are closed as their Cancel would close them, the process loop
    /// ends, and the business connection is closed with a hard commit. The program is
    /// asked to terminate this way (SIGTERM, SIGINT).
    void requestEnd();
    bool endRequested() const { return m_endRequested; }

    /// The dialogs of the steps, replaceable so that the loop can be driven without windows.
    Dialog showOpeningStep, showProcessMenu, showSeriesSelection, showUpdateDialog;

private:
    /// The process menu and the chosen process, again and again until the end flag is
    /// set or the end is requested.
    void processLoop(TFormPrincipal& module);

    bool m_endRequested = false;
    std::unique_ptr<termination::DialogCloser> m_dialogCloser;
};
