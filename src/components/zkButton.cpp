#include "components/zkButton.h"

#include "components/zkTabOrder.h"

#include <QKeyEvent>

// Enter presses only the focused button: a dialog must not hand Enter typed in an edit
// to a button of its own (Qt's auto-default), so the buttons take no part in that.
TzkButton::TzkButton(QWidget* parent) : QPushButton(parent) { setAutoDefault(false); }

TzkButton::TzkButton(const QString& text, QWidget* parent) : QPushButton(text, parent) { setAutoDefault(false); }

void TzkButton::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (plain) {
            event->accept();
            click();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (plain) {
            for (TzkButton* b : window()->findChildren<TzkButton*>()) {
                if (b->isCancel() && b->isVisible() && b->isEnabled()) {
                    event->accept();
                    b->click();
                    return;
                }
            }
            event->ignore();  // no cancel button: the window decides (a dialog closes)
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: {
        const bool forward = event->key() == Qt::Key_Right || event->key() == Qt::Key_Down;
        event->accept();
        zk::focusNextControl(this, forward, parentWidget());
        return;
    }
    case Qt::Key_Space:
        QPushButton::keyPressEvent(event);  // pressed on the key going down, clicked on its release
        return;
    default: break;
    }
    int key = event->key();
    emit keyDown(key, event->modifiers());
    if (key == 0) {
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}
