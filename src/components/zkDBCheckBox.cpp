/*
 * Shows a dataset field as a tick and writes user toggles back. The link's dataChange runs
 * readField, which sets the box by setChecked and so never enters nextCheckState, the only path
 * that writes.
 */
#include "components/zkDBCheckBox.h"

#include "components/zkTabOrder.h"

#include <QKeyEvent>

namespace {

// Ignores case but does not trim blanks: with "1;Y", "y" matches and " Y" does not. An empty list
// still holds one empty entry, so it matches an empty value.
bool listed(const QString& list, const QString& value) {
    for (const QString& entry : list.split(';'))
        if (entry.compare(value, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

TzkDBCheckBox::TzkDBCheckBox(QWidget* parent) : QCheckBox(parent), m_link(this) {
    connect(&m_link, &zk::FieldDataLink::dataChange, this, &TzkDBCheckBox::readField);
}

TzkDBCheckBox::TzkDBCheckBox(const QString& text, QWidget* parent) : TzkDBCheckBox(parent) { setText(text); }

void TzkDBCheckBox::setValueChecked(const QString& value) {
    m_valueChecked = value;
    readField();
}

void TzkDBCheckBox::setValueUnchecked(const QString& value) {
    m_valueUnchecked = value;
    readField();
}

void TzkDBCheckBox::readField() {
    if (!m_link.bound())
        return;
    const zk::Field* f = m_link.field();
    bool on = false;
    // A Boolean field ignores ValueChecked here; a null or absent field shows unticked.
    if (f && !f->isNull())
        on = f->dataType() == zk::FieldType::Boolean ? f->asBoolean() : listed(m_valueChecked, f->asString());
    setChecked(on);
}

void TzkDBCheckBox::nextCheckState() {
    if (!m_link.bound()) {
        QCheckBox::nextCheckState();
        return;
    }
    if (!m_link.edit())
        return;  // the dataset cannot be edited now: the box keeps its state
    // Read after edit(), because entering edit mode can show the field again and change the box.
    const bool on = !isChecked();
    zk::Field* f = m_link.field();
    bool ok = true;
    // With ValueChecked "S;Y", ticking writes "S".
    const zk::Value v =
        zk::valueFromText(*f, (on ? m_valueChecked : m_valueUnchecked).section(';', 0, 0), &ok);
    if (ok && m_link.write(v))
        setChecked(on);
}

void TzkDBCheckBox::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (m_enterToTab && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        event->accept();
        emit keyDown(key, modifiers);
        // The keyDown handler may have moved the focus already; then that stands.
        if (hasFocus())
            zk::focusNextControl(this, true);
        return;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down) {
        event->accept();
        zk::focusNextControl(this, key == Qt::Key_Right || key == Qt::Key_Down, parentWidget());
        return;
    }
    emit keyDown(key, modifiers);
    if (key == 0) {
        event->accept();
        return;
    }
    QCheckBox::keyPressEvent(event);
}
