#include "app/Application.h"

#include "components/Dialogs.h"
#include "components/ErrorText.h"
#include "components/data/ErrorPresenter.h"

#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

AsistenteApplication::AsistenteApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("AsistenteSeries"));
    setApplicationDisplayName(QStringLiteral("AsistenteSeries"));
    installSpanishQtTexts(*this);
    // What the datasets report themselves (an error of an open that goes on, a question
    // before a confirmed commit) appears in the plain message boxes of every message.
    zk::installErrorPresenter({[](const QString& text) { zk::showMessage(text); },
                               [](const QString& question) { return zk::askYesNo(question); }});
}

QTranslator* installSpanishQtTexts(QCoreApplication& app) {
    // Spanish whatever the machine's language: the wizard speaks nothing else.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !app.installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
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

void nameTheLocalTimeZone() {
    static const char* const kZoneFile = "/etc/localtime";
    if (qEnvironmentVariableIsEmpty("TZ") && QFile::exists(QString::fromLatin1(kZoneFile)))
        qputenv("TZ", QByteArray(":") + kZoneFile);
}
