/*
 * Fills a combo box from a list dataset and keeps its selection in step with the field bound
 * through m_link. A change of the list or its field names runs rebuildItems, which ends in
 * readField; a change of the bound field comes in as dataChange and runs readField alone. A choice
 * goes the other way: chooseRow writes the row's key through the link and then reads the field
 * again, so the box ends on what the field really holds.
 */
#include "components/zkDBLookupComboBox.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>

TzkDBLookupComboBox::TzkDBLookupComboBox(QWidget* parent) : QComboBox(parent), m_link(this) {
    setEditable(false);
    connect(&m_link, &zk::FieldDataLink::dataChange, this, &TzkDBLookupComboBox::readField);
    // Qt emits activated for a choice by the user, not for setCurrentIndex, so readField can move
    // the selection without writing back to the field.
    connect(this, &QComboBox::activated, this, &TzkDBLookupComboBox::chooseRow);
}

void TzkDBLookupComboBox::setListSource(zk::DataSource* source) {
    if (source == m_listSource)
        return;
    disconnect(m_listLink);
    m_listSource = source;
    if (source)
        m_listLink = connect(source, &zk::DataSource::dataSetChanged, this, &TzkDBLookupComboBox::rebuildItems);
    rebuildItems();
}

void TzkDBLookupComboBox::setKeyField(const QString& name) {
    m_keyField = name;
    rebuildItems();
}

void TzkDBLookupComboBox::setListField(const QString& name) {
    m_listField = name;
    rebuildItems();
}

void TzkDBLookupComboBox::setDropDownWidth(int width) {
    m_dropDownWidth = width;
    view()->setMinimumWidth(width);
}

zk::DataSet* TzkDBLookupComboBox::listDataSet() const { return m_listSource ? m_listSource->dataSet() : nullptr; }

zk::Value TzkDBLookupComboBox::keyValue() const {
    const zk::Field* f = m_link.field();
    return f ? f->value() : zk::Value();
}

void TzkDBLookupComboBox::rebuildItems() {
    // While the entries are half built, a dataChange must not select among them; readField returns
    // early until the flag drops and then runs once.
    m_rebuilding = true;
    clear();
    zk::DataSet* list = listDataSet();
    const zk::Field* key = list && list->active() ? list->findField(m_keyField) : nullptr;
    const zk::Field* shown = list && list->active() ? list->findField(m_listField.isEmpty() ? m_keyField : m_listField) : nullptr;
    if (key && shown)
        for (int r = 0; r < list->recordCount(); ++r) {
            // Entry r is made from record r, and chooseRow relies on this to turn an index back
            // into a record.
            const std::vector<zk::Value>& row = list->recordAt(r);
            addItem(row[size_t(shown->index())].toString(), row[size_t(key->index())].toString());
        }
    m_rebuilding = false;
    readField();
}

void TzkDBLookupComboBox::readField() {
    if (m_rebuilding)
        return;
    const zk::Value v = keyValue();
    // Keys are compared as text, the form rebuildItems stored them in; a null or unlisted key
    // gives -1, an empty box.
    setCurrentIndex(v.isNull() ? -1 : findData(v.toString()));
}

void TzkDBLookupComboBox::chooseRow(int row) {
    zk::DataSet* list = listDataSet();
    const zk::Field* key = list && list->active() ? list->findField(m_keyField) : nullptr;
    if (!key || row < 0 || row >= list->recordCount())
        return;
    // Copied before the list moves, so the key written is the chosen row's whatever the move sets
    // off.
    const zk::Value value = list->recordAt(row)[size_t(key->index())];
    // Record numbers start at 1: entry 0 is record 1.
    list->setRecNo(row + 1);
    m_link.write(value);
    // If the write was refused, this puts the selection back on the field's value.
    readField();
}

void TzkDBLookupComboBox::closeUp() { emit closedUp(); }

void TzkDBLookupComboBox::showPopup() {
    m_popupShown = true;
    QComboBox::showPopup();
}

void TzkDBLookupComboBox::hidePopup() {
    QComboBox::hidePopup();
    // hidePopup can be called with no list open; the flag gives one closedUp for a list that was
    // shown.
    if (!m_popupShown)
        return;
    m_popupShown = false;
    // The list closes before the clicked entry is taken: the close is signalled after it.
    QMetaObject::invokeMethod(this, &TzkDBLookupComboBox::closeUp, Qt::QueuedConnection);
}

void TzkDBLookupComboBox::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    // Coming back from a message box or from the drop-down list is not entering the box.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        emit entered();
}

void TzkDBLookupComboBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (m_link.write(zk::Value()))
            readField();
        return;
    }
    QComboBox::keyPressEvent(event);
}
