#include "app/WizardLoop.h"

#include "opening/AdminConnections.h"
#include "opening/Principal.h"
#include "opening/StartUp.h"
#include "app/Termination.h"
#include "wizard/Asistente1.h"
#include "wizard/Asistente2.h"
#include "wizard/Asistente3.h"
#include "wizard/Asistente4.h"

namespace {

/// A dialog of the wizard, created over the data module, shown modally and freed.
template <class Form> void showModally(TFormPrincipal& module) {
    Form dialog(module);
    dialog.exec();
}

} // namespace

WizardLoop::WizardLoop()
    : showOpeningStep(showModally<TFormAsistente1>), showProcessMenu(showModally<TFormAsistente2>),
      showSeriesSelection(showModally<TFormAsistente3>), showUpdateDialog(showModally<TFormAsistente4>) {}

WizardLoop::~WizardLoop() = default;

bool WizardLoop::run(TFormPrincipal& module, const QStringList& arguments) {
    if (!start_up::startUp(module, arguments))
        return false;
    showOpeningStep(module);
    if (module.values.continueFlag)
        processLoop(module);
    // An opening step closed without either button leaves the connection to the
    // data module's end, which commits.
    if (module.values.endFlag || m_endRequested)
        module.closeBusinessConnection();
    return true;
}

void WizardLoop::processLoop(TFormPrincipal& module) {
    WizardValues& values = module.values;
    do {
        values.chosenProcess = 0;
        showProcessMenu(module);
        if (values.chosenProcess == 4) {
            module.tEmpresas.edit();
            values.accountingLinkFlag = true;
            admin::runAccountingConnect(module);
        }
        switch (values.chosenProcess) {
        case 1: showSeriesSelection(module); break;
        case 2:
        case 3:
        case 4:
        case 5:
        case 6: showUpdateDialog(module); break;
        default: break;
        }
    } while (!values.endFlag && !m_endRequested);
}

void WizardLoop::requestEnd() {
    m_endRequested = true;
    if (!m_dialogCloser)
        m_dialogCloser = std::make_unique<termination::DialogCloser>();
}
