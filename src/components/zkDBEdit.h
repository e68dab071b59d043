// zkDBEdit: the data edit of the dialogs. Bound to a field through a data source (or
// unbound, as a plain edit), it moves on with Enter and Down and back with Up, lights
// up its labels in red and bold while it has the focus, and in floating-point fields
// turns what the user types into the locale's decimal separator: "." and "," become
// it, so does any character the field would refuse, and a second one is refused.
// A character the database cannot store is refused however it comes in, with a message.
#pragma once

#include "components/zkDataLink.h"
#include "components/zkLabelHighlight.h"

#include <QLabel>
#include <QLineEdit>

class TzkDBEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(bool EnterToTab READ enterToTab WRITE setEnterToTab)
    Q_PROPERTY(QLabel* Etiqueta1 READ etiqueta1 WRITE setEtiqueta1)
    Q_PROPERTY(QLabel* Etiqueta2 READ etiqueta2 WRITE setEtiqueta2)
    Q_PROPERTY(bool Etiqueta READ etiqueta WRITE setEtiqueta)
    Q_PROPERTY(Qt::Alignment Alignment READ textAlignment WRITE setTextAlignment)
    Q_PROPERTY(QString DataField READ dataField WRITE setDataField)

public:
    explicit TzkDBEdit(QWidget* parent = nullptr);

    bool enterToTab() const { return m_enterToTab; }
    void setEnterToTab(bool value) { m_enterToTab = value; }
    QLabel* etiqueta1() const { return m_labels.label(0); }
    void setEtiqueta1(QLabel* label) { m_labels.setLabel(0, label); }
    QLabel* etiqueta2() const { return m_labels.label(1); }
    void setEtiqueta2(QLabel* label) { m_labels.setLabel(1, label); }
    /// Highlight the labels while the edit has the focus.
    bool etiqueta() const { return m_labels.enabled(); }
    void setEtiqueta(bool value) { m_labels.setEnabled(value); }
    /// Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    Qt::Alignment textAlignment() const { return m_alignment; }
    void setTextAlignment(Qt::Alignment value);

    void setDataSource(zk::DataSource* source) { m_link.setDataSource(source); }
    zk::DataSource* dataSource() const { return m_link.dataSource(); }
    QString dataField() const { return m_link.fieldName(); }
    void setDataField(const QString& name) { m_link.setFieldName(name); }
    /// The bound field while its dataset is open.
    zk::Field* field() const { return m_link.field(); }

    /// Takes floating-point input without a field (the grid's cell editor does).
    void setFloatInput(bool on) { m_floatInput = on; }
    /// Bound to a floating-point field, or set to take floating-point input.
    bool isFloatInput() const;
    /// The edit is a data grid's cell editor; the grid says so when it creates it.
    bool insideGrid() const { return m_insideGrid; }
    void setInsideGrid(bool on) { m_insideGrid = on; }

signals:
    /// Every key going down, before the edit handles it; setting key to 0 consumes it.
    void keyDown(int& key, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    /// Adjusts a typed character; returns a null QChar when it is refused.
    QChar filterChar(QChar ch) const;
    void readField();
    void writeField();

    zk::FieldDataLink m_link;
    zk::LabelHighlight m_labels;
    bool m_enterToTab = true;
    bool m_floatInput = false;
    bool m_insideGrid = false;
    bool m_reading = false;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};
