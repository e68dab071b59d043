#include "app/Application.h"

#include "components/Dialogs.h"
#include "components/ErrorText.h"

AsistenteApplication::AsistenteApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("AsistenteSeries"));
    setApplicationDisplayName(QStringLiteral("AsistenteSeries"));
}

bool AsistenteApplication::notify(QObject* receiver, QEvent* event) {
    // Exceptions must not cross Qt's event loop: this is where they stop.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        zk::showError(zk::errorText(e));
    } catch (...) {
        zk::showError(QStringLiteral("Error desconocido"));
    }
    return false;
}
