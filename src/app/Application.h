// The application object: every error that an event handler lets escape ends in
// the standard error box with the error's own text, and the dialog stays as it was.
// It also installs the presenter through which the datasets show their own messages.
#pragma once

#include <QApplication>

class AsistenteApplication : public QApplication {
    Q_OBJECT
public:
    AsistenteApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

/// Installs Qt's Spanish translation (qtbase_es.qm from Qt's translations folder) in `app`,
/// so that the standard buttons and dialogs read "Sí", "No", "Aceptar", "Guardar",
/// "Imprimir". The wizard's own captions are not translated: they are Spanish already.
/// Gives the installed translator (owned by `app`), or nullptr when the file is not there
/// and Qt's texts stay in English.
QTranslator* installSpanishQtTexts(QCoreApplication& app);

/// Names the system's own time zone in TZ when it is not set. Without it the C library
/// looks the zone file up again (a file status call) for every local time it works out,
/// and the journal stamps and reads a time on every row; with it the zone is read once.
/// No time changes. Called before the application object exists.
void nameTheLocalTimeZone();
