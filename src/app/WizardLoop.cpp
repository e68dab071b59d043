#include "app/WizardLoop.h"

#include "opening/AdminConnections.h"
#include "opening/Journal.h"
#include "opening/Principal.h"
#include "opening/RunKey.h"
#include "opening/StartUp.h"
#include "app/Termination.h"
#include "components/data/ErrorPresenter.h"
#include "wizard/Asistente1.h"
#include "wizard/Asistente2.h"
#include "wizard/Asistente3.h"
#include "wizard/Asistente4.h"

namespace {

TFormAsistente1::Choice showOpeningDialog(TFormPrincipal& module) {
    TFormAsistente1 dialog(module);
    dialog.exec();
    return dialog.choice();
}

TFormAsistente2::Choice showMenuDialog(TFormPrincipal& module, const RunKey& key) {
    TFormAsistente2 dialog(module, key);
    dialog.exec();
    return dialog.choice();
}


void showProcessDialog(TFormPrincipal& module, const RunKey& key, int process) {
    TFormAsistente4 dialog(module, key, process);
    dialog.exec();
}

} // namespace

WizardLoop::WizardLoop()
    : showOpeningStep(showOpeningDialog), showProcessMenu(showMenuDialog),
      showSeriesSelection([this](TFormPrincipal& module, const RunKey& key, int) {
          TFormAsistente3 dialog(module, key);
          // A stage running when the end is requested stops at its row.
          dialog.endRequested = [this] { return m_endRequested; };
          dialog.exec();
      }),
      showUpdateDialog(showProcessDialog) {}

WizardLoop::~WizardLoop() = default;

bool WizardLoop::run(TFormPrincipal& module, const QStringList& arguments) {
    if (!start_up::startUp(module, arguments))
        return false;
    const TFormAsistente1::Choice opening = showOpeningStep(module);
    using Outcome = TFormAsistente1::Choice::Outcome;
    bool lockStood = true;
    if (opening.outcome == Outcome::Continue) {
        const RunKey key{module.commandLine.companyId, module.commandLine.companyGroupId, opening.incomingYear};
        module.prepareRun(key);
        lockStood = processLoop(module, key);
    }
    // An opening step closed without either button leaves the connection to the
    // data module's end, which commits.
    if (opening.outcome != Outcome::Closed || m_endRequested || !lockStood)
        module.closeBusinessConnection();
    return lockStood;
}

bool WizardLoop::processLoop(TFormPrincipal& module, const RunKey& key) {
    for (;;) {
        const TFormAsistente2::Choice choice = showProcessMenu(module, key);
        // A run whose lock has gone (its connection ended by the server, an administrator
        // or a network cut) may have another run of the company beside it: it writes
        // nothing more.
        const bool writes = choice.process >= 1 && choice.process <= 6;
        if (choice.lockLost || (writes && !m_endRequested && !start_up::runLockStands(module))) {
            if (!choice.lockLost)
                zk::presentMessage(start_up::kLockLost);
            return false;
        }
        if (choice.process == 4) {
            module.tEmpresas.edit();
            module.values.accountingLinkFlag = true;
            admin::runAccountingConnect(module);
        }
        // Whatever the process's dialog stores is journaled under the process.
        const journal::RunScope run(module.journal, key, choice.process);
        switch (choice.process) {
        case 1: showSeriesSelection(module, key, 1); break;
        case 2:
        case 3:
        case 4:
        case 5:
        case 6: showUpdateDialog(module, key, choice.process); break;
        default: break;
        }
        if (choice.end || m_endRequested)
            return true;
    }
}

void WizardLoop::requestEnd() {
    m_endRequested = true;
    if (!m_dialogCloser)
        m_dialogCloser = std::make_unique<termination::DialogCloser>();
}
