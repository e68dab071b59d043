// Program entry: the data module runs the whole wizard while it starts.
#include "app/AppStyle.h"
#include "app/Application.h"
#include "app/Principal.h"
#include "components/Dialogs.h"

#include <QTimer>

int main(int argc, char** argv) {
    AsistenteApplication app(argc, argv);
    applyApplicationStyle(app);
    TFormPrincipal module;
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    // Run inside the event loop so that dialogs and the error box behave as in any window.
    QTimer::singleShot(0, &module, [&] {
        try {
            module.run(arguments);
            QCoreApplication::exit(0);
        } catch (const std::exception& e) {
            // The wizard does not start; the empty main window stays until the user closes it.
            zk::showError(QString::fromUtf8(e.what()));
            module.show();
        }
    });
    return app.exec();
}
