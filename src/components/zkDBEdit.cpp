#include "components/zkDBEdit.h"

#include "components/StorableText.h"
#include "components/zkTabOrder.h"

#include <QApplication>
#include <QKeyEvent>

TzkDBEdit::TzkDBEdit(QWidget* parent) : QLineEdit(parent), m_link(this) {
    zk::refuseUnstorableText(this);
    connect(&m_link, &zk::FieldDataLink::dataChange, this, &TzkDBEdit::readField);
    connect(this, &QLineEdit::textEdited, this, &TzkDBEdit::writeField);
}

void TzkDBEdit::setTextAlignment(Qt::Alignment value) {
    m_alignment = value & Qt::AlignHorizontal_Mask;
    setAlignment(m_alignment | Qt::AlignVCenter);
}

bool TzkDBEdit::isFloatInput() const {
    if (m_floatInput)
        return true;
    const zk::Field* f = m_link.declaredField();
    return f && f->isFloat();
}

QChar TzkDBEdit::filterChar(QChar ch) const {
    const bool floatInput = isFloatInput();
    const QChar separator = zk::decimalSeparator();
    // the grid turns both separators into the locale's before its editor sees them
    if (floatInput && insideGrid() && (ch == '.' || ch == ','))
        ch = separator;
    bool refused = false;
    if (floatInput)
        refused = !(ch.isDigit() || ch == '+' || ch == '-' || ch == 'E' || ch == 'e' || ch == separator);
    else if (const zk::Field* f = m_link.declaredField())
        refused = !zk::isValidFieldChar(*f, ch);
    if (!floatInput)
        return refused ? QChar() : ch;
    if (refused) {
        if (insideGrid())
            return QChar();
        ch = separator;
    }
    if (ch == '.' || ch == ',')
        ch = separator;
    if (ch == separator && text().contains(separator))
        return QChar();
    return ch;
}

void TzkDBEdit::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (m_enterToTab && (enter || key == Qt::Key_Down || key == Qt::Key_Up)) {
        const bool forward = key != Qt::Key_Up;
        event->accept();
        emit keyDown(key, modifiers);
        // The handler may already have sent the focus somewhere else; then that stands.
        if (hasFocus())
            zk::focusNextControl(this, forward);
        return;
    }
    emit keyDown(key, modifiers);
    if (key == 0) {
        event->accept();
        return;
    }
    const bool bound = m_link.bound();
    if (bound && key == Qt::Key_Escape) {
        readField();
        selectAll();
        event->accept();
        return;
    }
    const QString typed = event->text();
    // Refused before the dataset is put in edit mode for it.
    if (zk::refuseIfUnstorable(this, typed)) {
        event->accept();
        return;
    }
    const bool character =
        !typed.isEmpty() && typed.at(0).isPrint() && !(modifiers & (Qt::ControlModifier | Qt::AltModifier));
    if (character) {
        const QChar ch = filterChar(typed.at(0));
        event->accept();
        if (ch.isNull() || isReadOnly() || (bound && !m_link.edit())) {
            QApplication::beep();
            return;
        }
        QKeyEvent changed(event->type(), key, modifiers, QString(ch), event->isAutoRepeat(), event->count());
        QLineEdit::keyPressEvent(&changed);
        return;
    }
    const bool changesText = key == Qt::Key_Backspace || key == Qt::Key_Delete || event->matches(QKeySequence::Paste) ||
                             event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Undo);
    if (bound && changesText && !m_link.edit()) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TzkDBEdit::focusInEvent(QFocusEvent* event) {
    m_labels.highlight();
    QLineEdit::focusInEvent(event);
    if (insideGrid())
        selectAll();
}

void TzkDBEdit::focusOutEvent(QFocusEvent* event) {
    m_labels.restore();
    QLineEdit::focusOutEvent(event);
    // what the field could not take is shown as the field has it
    if (m_link.bound() && m_link.field()) {
        bool ok = true;
        zk::valueFromText(*m_link.field(), text(), &ok);
        if (!ok)
            readField();
    }
}

void TzkDBEdit::readField() {
    if (!m_link.bound())
        return;
    const zk::Field* f = m_link.field();
    const zk::Field* declared = m_link.declaredField();
    setMaxLength(declared && declared->isText() && declared->size() > 0 ? declared->size() : 32767);
    const QString shown = f ? zk::valueText(f->dataType(), f->value()) : QString();
    if (shown != text()) {
        m_reading = true;
        setText(shown);
        m_reading = false;
    }
}

void TzkDBEdit::writeField() {
    if (m_reading || !m_link.bound())
        return;
    zk::Field* f = m_link.field();
    if (!f) {
        readField();
        return;
    }
    // Text that came in without a key (the context menu's paste, an input method) finds
    // the dataset not yet in edit mode; entering it shows the field again, so what came
    // in is put back before it is written.
    if (!m_link.editing()) {
        const QString entered = text();
        const int cursor = cursorPosition();
        if (!m_link.edit()) {
            readField();
            return;
        }
        if (text() != entered) {
            m_reading = true;
            setText(entered);
            setCursorPosition(cursor);
            m_reading = false;
        }
    }
    bool ok = true;
    const zk::Value v = zk::valueFromText(*f, text(), &ok);
    if (!ok)
        return;  // a number still being typed ("-", "1e"): written once it reads
    if (!m_link.write(v))
        readField();
}
