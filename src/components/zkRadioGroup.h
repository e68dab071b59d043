// zkRadioGroup: the library's radio group. It draws its own frame, a rounded rectangle
// in BorderColor, with the caption breaking the top line 8 pixels from the left edge
// (from the right edge when reading right to left); the radio buttons inside are
// ordinary ones, laid out in Columns, filled column by column.
#pragma once

#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

class QRadioButton;

class TzkRadioGroup : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(QStringList Items READ items WRITE setItems)
    Q_PROPERTY(int ItemIndex READ itemIndex WRITE setItemIndex)
    Q_PROPERTY(int Columns READ columns WRITE setColumns)
    Q_PROPERTY(QColor BorderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(QColor Color READ color WRITE setColor)

public:
    explicit TzkRadioGroup(QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString& value);
    QStringList items() const { return m_items; }
    void setItems(const QStringList& value);
    /// The selected item; -1 for none.
    int itemIndex() const { return m_itemIndex; }
    void setItemIndex(int value);
    int columns() const { return m_columns; }
    void setColumns(int value);
    /// Frame colour; the button-shadow colour at first.
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& value);
    /// Face colour: the parent's window colour unless set.
    QColor color() const;
    void setColor(const QColor& value);

    QRadioButton* button(int index) const { return m_buttons.value(index); }

signals:
    /// The user chose an item.
    void clicked();
    /// The selected item changed, whoever changed it.
    void itemIndexChanged(int index);
    /// Every key going down on the group's buttons; setting key to 0 consumes it.
    void keyDown(int& key, Qt::KeyboardModifiers modifiers);

protected:
    /// Whether the user may change the selection now (the data group asks its dataset).
    virtual bool canModify() { return true; }
    /// After the user chose an item.
    virtual void userClicked() { emit clicked(); }
    /// A key going down on one of the buttons; true when it was handled.
    virtual bool buttonKeyPress(QKeyEvent* event);
    /// Moves the focus to the control after (or before) the whole group.
    bool focusPastGroup(bool forward);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildButtons();
    void arrangeButtons();
    void buttonClicked(int index);

    QString m_caption;
    QStringList m_items;
    QList<QRadioButton*> m_buttons;
    int m_itemIndex = -1;
    int m_columns = 1;
    QColor m_borderColor;
    QColor m_color;  // invalid: the parent's colour
};
