// zkDBRadioGroup: the data radio group of the new-series dialogs ("Normal"/"Proforma").
// Each item stands for a value of the field (Values, or the item's own text where
// Values has none); the group shows the item of the field's value and writes the chosen
// item's value through the data source. Enter moves on to the control after the group.
#pragma once

#include "components/zkDataLink.h"
#include "components/zkRadioGroup.h"

class TzkDBRadioGroup : public TzkRadioGroup {
    Q_OBJECT
    Q_PROPERTY(bool EnterToTab READ enterToTab WRITE setEnterToTab)
    Q_PROPERTY(QString DataField READ dataField WRITE setDataField)
    Q_PROPERTY(QStringList Values READ values WRITE setValues)

public:
    explicit TzkDBRadioGroup(QWidget* parent = nullptr);

    bool enterToTab() const { return m_enterToTab; }
    void setEnterToTab(bool value) { m_enterToTab = value; }

    void setDataSource(zk::DataSource* source) { m_link.setDataSource(source); }
    zk::DataSource* dataSource() const { return m_link.dataSource(); }
    QString dataField() const { return m_link.fieldName(); }
    void setDataField(const QString& name) { m_link.setFieldName(name); }
    QStringList values() const { return m_values; }
    void setValues(const QStringList& value);

    /// The value shown: the field's, as text.
    QString value() const { return m_value; }

signals:
    /// The value shown changed: the user chose an item, or the record or field did.
    void changed();

protected:
    bool canModify() override;
    void userClicked() override;
    bool buttonKeyPress(QKeyEvent* event) override;

private:
    QString itemValue(int index) const;
    void readField();
    void showValue(const QString& value);

    zk::FieldDataLink m_link;
    QStringList m_values;
    QString m_value;
    bool m_enterToTab = true;
};
