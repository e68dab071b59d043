// zkDBLookupComboBox: a drop-down list bound to a field, whose entries come from a list
// dataset. It shows the list row whose key field holds the bound field's value;
// choosing an entry writes that row's key into the field (through the data source, so
// AutoEdit decides whether it may start an edit) and moves the list dataset to the
// chosen row. The Delete key clears the field. Entering the box and closing its list
// are signalled for the dialog's handlers.
#pragma once

#include "components/zkDataLink.h"

#include <QComboBox>
#include <QPointer>

class TzkDBLookupComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ dataField WRITE setDataField)
    Q_PROPERTY(QString KeyField READ keyField WRITE setKeyField)
    Q_PROPERTY(QString ListField READ listField WRITE setListField)
    Q_PROPERTY(int DropDownRows READ dropDownRows WRITE setDropDownRows)
    Q_PROPERTY(int DropDownWidth READ dropDownWidth WRITE setDropDownWidth)

public:
    explicit TzkDBLookupComboBox(QWidget* parent = nullptr);

    void setDataSource(zk::DataSource* source) { m_link.setDataSource(source); }
    zk::DataSource* dataSource() const { return m_link.dataSource(); }
    QString dataField() const { return m_link.fieldName(); }
    void setDataField(const QString& name) { m_link.setFieldName(name); }

    void setListSource(zk::DataSource* source);
    zk::DataSource* listSource() const { return m_listSource; }
    QString keyField() const { return m_keyField; }
    void setKeyField(const QString& name);
    QString listField() const { return m_listField; }
    void setListField(const QString& name);

    int dropDownRows() const { return maxVisibleItems(); }
    void setDropDownRows(int rows) { setMaxVisibleItems(rows); }
    int dropDownWidth() const { return m_dropDownWidth; }
    void setDropDownWidth(int width);

    /// The bound field's value (null when unbound or closed).
    zk::Value keyValue() const;
    /// Chooses the list entry at `row`, as a click on it does.
    void chooseRow(int row);
    /// Signals that the list has closed (after the choice it closed on).
    void closeUp();

    void showPopup() override;
    void hidePopup() override;

signals:
    /// The box received the focus from another control.
    void entered();
    /// The drop-down list has closed, whether or not an entry was chosen.
    void closedUp();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    zk::DataSet* listDataSet() const;
    void rebuildItems();
    void readField();

    zk::FieldDataLink m_link;
    QPointer<zk::DataSource> m_listSource;
    QMetaObject::Connection m_listLink;
    QString m_keyField, m_listField;
    int m_dropDownWidth = 0;
    bool m_popupShown = false;
    bool m_rebuilding = false;
};
