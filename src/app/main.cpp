// Program entry: the wizard loop runs the whole wizard over the data module.
#include "app/AppStyle.h"
#include "app/Application.h"
#include "opening/Principal.h"
#include "app/Termination.h"
#include "app/WizardLoop.h"
#include "components/Dialogs.h"
#include "components/ErrorText.h"

#include <QTimer>

#include <cstdio>
#include <optional>

int main(int argc, char** argv) {
    AsistenteApplication app(argc, argv);
    applyApplicationStyle(app);
    // Unattended runs (scripts, tests of the program itself) read the messages on
    // standard error; questions are answered No.
    std::optional<zk::MessageInterceptor> toStandardError;
    if (qEnvironmentVariableIsSet("ASISTENTE_MESSAGES_TO_STDERR"))
        toStandardError.emplace([](zk::MessageKind, const QString& text) {
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
            return false;
        });
    // SIGTERM and SIGINT end the run as Finalizar does; the program then exits with 0.
    // Caught until the data module has gone away, so that its commit is not cut short.
    WizardLoop wizard;
    termination::TerminationSignals endOnSignal([&wizard](int) { wizard.requestEnd(); });
    TFormPrincipal module;
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    // Run inside the event loop so that dialogs and the error box behave as in any window.
    QTimer::singleShot(0, &module, [&] {
        try {
            wizard.run(module, arguments);
            QCoreApplication::exit(0);
        } catch (const std::exception& e) {
            // The wizard does not start. An empty main window left waiting would be
            // invisible here, so the program ends, reporting the failure.
            zk::showError(zk::errorText(e));
            QCoreApplication::exit(1);
        }
    });
    return app.exec();
}
