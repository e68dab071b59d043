// Program entry: the wizard loop runs the whole wizard over the data module.
#include "app/AppStyle.h"
#include "app/Application.h"
#include "app/BatchCommand.h"
#include "opening/Principal.h"
#include "app/Termination.h"
#include "app/WizardLoop.h"
#include "components/Dialogs.h"
#include "components/ErrorText.h"

#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

/// The parameters as the ERP passed them, without the program name. Taken from argv
/// itself: the toolkit would read some of them as its own options ("-reverse",
/// "-style x", "-platform x") and take them away, and a password or a path may well
/// begin with a dash.
QStringList commandLine(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char** argv) {
    const QStringList arguments = commandLine(argc, argv);
    // The opening of many companies from a scheduled job runs without a display: it
    // opens no window, so the toolkit draws off screen when there is none.
    const batch_command::Options batch = batch_command::parse(arguments);
    if (batch.requested && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The toolkit gets the program name alone, so that none of the ERP's parameters
    // changes how it starts (an unknown platform would end the program); its settings
    // come from its environment variables (QT_QPA_PLATFORM and the like).
    int toolkitArgc = 1;
    nameTheLocalTimeZone();
    AsistenteApplication app(toolkitArgc, argv);
    applyApplicationStyle(app);
    // Unattended runs (scripts, tests of the program itself) read the messages on
    // standard error; questions are answered No.
    std::optional<zk::MessageInterceptor> toStandardError;
    if (qEnvironmentVariableIsSet("ASISTENTE_MESSAGES_TO_STDERR") || batch.requested)
        toStandardError.emplace([](zk::MessageKind, const QString& text) {
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
            return false;
        });
    // SIGTERM and SIGINT end the run as Finalizar does; the program then exits with 0.
    // Caught until the data module has gone away, so that its commit is not cut short.
    WizardLoop wizard;
    bool stopBatch = false;
    termination::TerminationSignals endOnSignal([&wizard, &stopBatch](int) {
        wizard.requestEnd();
        stopBatch = true;
    });
    TFormPrincipal module;
    // Run inside the event loop so that dialogs and the error box behave as in any window.
    QTimer::singleShot(0, &module, [&] {
        try {
            if (batch.requested) {
                // Nothing is asked; the exit status says whether every company was opened.
                QCoreApplication::exit(
                    batch_command::run(module, arguments, batch, [&stopBatch] {
                        // The signal's byte is read by the event loop.
                        QCoreApplication::processEvents();
                        return stopBatch;
                    }));
                return;
            }
            // A refused run (missing parameters, a user other than SYSDBA, a company
            // that does not exist or that another run is working on) ends with an error
            // status, so that whoever started the program can tell.
            QCoreApplication::exit(wizard.run(module, arguments) ? 0 : 1);
        } catch (const std::exception& e) {
            // The wizard does not start. An empty main window left waiting would be
            // invisible here, so the program ends, reporting the failure.
            zk::showError(zk::errorText(e));
            QCoreApplication::exit(1);
        }
    });
    return app.exec();
}
