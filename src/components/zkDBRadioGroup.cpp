/*
 * Translates between a field's text and the index of a radio item. readField brings the field's
 * text to showValue, which looks for the item; userClicked goes back through itemValue,
 * valueFromText and the link's write. m_value keeps the last text shown or chosen, and changed is
 * emitted when that text differs.
 */
#include "components/zkDBRadioGroup.h"

#include <QApplication>
#include <QKeyEvent>

TzkDBRadioGroup::TzkDBRadioGroup(QWidget* parent) : TzkRadioGroup(parent), m_link(this) {
    connect(&m_link, &zk::FieldDataLink::dataChange, this, &TzkDBRadioGroup::readField);
}

void TzkDBRadioGroup::setValues(const QStringList& value) {
    m_values = value;
    readField();
}

QString TzkDBRadioGroup::itemValue(int index) const {
    if (index < 0)
        return {};
    // With Values holding just "N" and items "Normal" and "Proforma", index 0 gives "N" and index
    // 1 gives "Proforma".
    return index < m_values.size() ? m_values[index] : items().value(index);
}

void TzkDBRadioGroup::showValue(const QString& value) {
    // Stays -1 when no item matches, yet m_value still takes the text; of duplicate values the
    // first wins.
    int index = -1;
    for (int i = 0; i < items().size(); ++i)
        if (itemValue(i) == value) {
            index = i;
            break;
        }
    setItemIndex(index);
    if (value != m_value) {
        m_value = value;
        emit changed();
    }
}

void TzkDBRadioGroup::readField() {
    if (!m_link.bound())
        return;  // unbound, it keeps what the program selected
    const zk::Field* f = m_link.field();
    showValue(f ? f->asString() : QString());
}

bool TzkDBRadioGroup::canModify() { return !m_link.bound() || m_link.edit(); }

void TzkDBRadioGroup::userClicked() {
    const QString chosen = itemValue(itemIndex());
    if (zk::Field* f = m_link.field()) {
        bool ok = true;
        const zk::Value v = zk::valueFromText(*f, chosen, &ok);
        if (!ok || !m_link.write(v)) {
            readField();
            return;
        }
    }
    // The link ignores record changes caused by its own write, so m_value is brought up to date
    // here.
    if (chosen != m_value) {
        m_value = chosen;
        emit changed();
    }
    TzkRadioGroup::userClicked();
}

bool TzkDBRadioGroup::buttonKeyPress(QKeyEvent* event) {
    if (m_enterToTab && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        int key = event->key();
        emit keyDown(key, event->modifiers());
        // A keyDown handler may already have moved the focus; it is moved on only if still inside
        // the group.
        if (isAncestorOf(QApplication::focusWidget()))
            focusPastGroup(true);
        return true;
    }
    return TzkRadioGroup::buttonKeyPress(event);
}
