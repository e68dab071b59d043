// zkDBCheckBox: the data check box of the new document series dialog. Enter moves on
// to the next control without toggling the box; the arrow keys move to the previous
// (Left, Up) or next (Right, Down) control of the same container. The box shows its
// field ticked when the value is one of ValueChecked (";" separates several) and
// writes the first of ValueChecked or ValueUnchecked when the user toggles it.
#pragma once

#include "components/zkDataLink.h"

#include <QCheckBox>

class TzkDBCheckBox : public QCheckBox {
    Q_OBJECT
    Q_PROPERTY(bool EnterToTab READ enterToTab WRITE setEnterToTab)
    Q_PROPERTY(QString DataField READ dataField WRITE setDataField)
    Q_PROPERTY(QString ValueChecked READ valueChecked WRITE setValueChecked)
    Q_PROPERTY(QString ValueUnchecked READ valueUnchecked WRITE setValueUnchecked)

public:
    explicit TzkDBCheckBox(QWidget* parent = nullptr);
    explicit TzkDBCheckBox(const QString& text, QWidget* parent = nullptr);

    bool enterToTab() const { return m_enterToTab; }
    void setEnterToTab(bool value) { m_enterToTab = value; }

    void setDataSource(zk::DataSource* source) { m_link.setDataSource(source); }
    zk::DataSource* dataSource() const { return m_link.dataSource(); }
    QString dataField() const { return m_link.fieldName(); }
    void setDataField(const QString& name) { m_link.setFieldName(name); }
    QString valueChecked() const { return m_valueChecked; }
    void setValueChecked(const QString& value);
    QString valueUnchecked() const { return m_valueUnchecked; }
    void setValueUnchecked(const QString& value);

signals:
    /// Every key going down, before the box handles it; setting key to 0 consumes it.
    void keyDown(int& key, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void nextCheckState() override;

private:
    void readField();

    zk::FieldDataLink m_link;
    bool m_enterToTab = true;
    QString m_valueChecked = QStringLiteral("1");
    QString m_valueUnchecked = QStringLiteral("0");
};
