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
