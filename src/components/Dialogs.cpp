/*
 * Sends the three kinds of message through deliver, which calls the handler held in one shared
 * static or, when that is empty, opens a QMessageBox over the active modal window or else the
 * active window.
 */
#include "components/Dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace zk {
namespace {

MessageInterceptor::Handler& currentHandler() {
    static MessageInterceptor::Handler handler;
    return handler;
}

bool deliver(MessageKind kind, const QString& text) {
    if (auto& h = currentHandler())
        return h(kind, text);
    QWidget* parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    const QString title = QApplication::applicationDisplayName();
    switch (kind) {
    // No is the default button, so a stray Enter answers false.
    case MessageKind::Question:
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    case MessageKind::Error: QMessageBox::critical(parent, title, text); return false;
    case MessageKind::Information: QMessageBox::information(parent, title, text); return false;
    }
    return false;
}

} // namespace

void showMessage(const QString& text) { deliver(MessageKind::Information, text); }
void showError(const QString& text) { deliver(MessageKind::Error, text); }
bool askYesNo(const QString& text) { return deliver(MessageKind::Question, text); }

// m_previous keeps the handler in force until the destructor puts it back, so nested interceptors
// must end in reverse order of creation.
MessageInterceptor::MessageInterceptor(Handler handler) : m_previous(std::move(currentHandler())) {
    currentHandler() = std::move(handler);
}

MessageInterceptor::~MessageInterceptor() { currentHandler() = std::move(m_previous); }

} // namespace zk
