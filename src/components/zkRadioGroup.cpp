/*
 * Keeps one child radio button per item and paints the frame and caption around them. New items
 * rebuild the buttons, and arrangeButtons() places them again after a resize, a font or direction
 * change or a new column count. A user's click passes through buttonClicked(), which asks
 * canModify() before selecting and calls userClicked() afterwards; setItemIndex() called from code
 * skips both, but still emits itemIndexChanged() when the index changes.
 */
#include "components/zkRadioGroup.h"

#include "components/zkTabOrder.h"

#include <QKeyEvent>
#include <algorithm>
#include <QPainter>
#include <QRadioButton>

TzkRadioGroup::TzkRadioGroup(QWidget* parent) : QWidget(parent) {
    m_borderColor = palette().color(QPalette::Dark);
}

void TzkRadioGroup::setCaption(const QString& value) {
    m_caption = value;
    update();
}

void TzkRadioGroup::setItems(const QStringList& value) {
    m_items = value;
    rebuildButtons();
}

void TzkRadioGroup::setItemIndex(int value) {
    // Out of range means no selection: with 3 items, both 3 and -2 become -1.
    if (value < -1 || value >= m_buttons.size())
        value = -1;
    if (value == -1) {
        // exclusive buttons cannot all be cleared while exclusive
        for (QRadioButton* b : m_buttons) {
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        }
    } else {
        m_buttons[value]->setChecked(true);
    }
    if (value != m_itemIndex) {
        m_itemIndex = value;
        emit itemIndexChanged(value);
    }
}

void TzkRadioGroup::setColumns(int value) {
    m_columns = std::clamp(value, 1, 16);
    arrangeButtons();
}

void TzkRadioGroup::setBorderColor(const QColor& value) {
    m_borderColor = value;
    update();
}

QColor TzkRadioGroup::color() const { return m_color.isValid() ? m_color : palette().color(QPalette::Window); }

void TzkRadioGroup::setColor(const QColor& value) {
    m_color = value;
    update();
}

void TzkRadioGroup::rebuildButtons() {
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (int i = 0; i < m_items.size(); ++i) {
        auto* b = new QRadioButton(m_items[i], this);
        b->installEventFilter(this);
        connect(b, &QRadioButton::clicked, this, [this, i] { buttonClicked(i); });
        b->show();
        m_buttons.append(b);
    }
    // The new buttons start clear, so the index is reset to -1 and set again; an index that
    // survives therefore emits itemIndexChanged() once more.
    const int index = m_itemIndex;
    m_itemIndex = -1;
    setItemIndex(index < m_buttons.size() ? index : -1);
    arrangeButtons();
}

void TzkRadioGroup::arrangeButtons() {
    if (m_buttons.isEmpty())
        return;
    // the classic arrangement: equal cells under the caption line, column by column
    const int textHeight = fontMetrics().height();
    // Rounded up, so the last column may be shorter: 7 buttons in 3 columns give (7 + 2) / 3 = 3,
    // filled as 3, 3 and 1.
    const int perColumn = (int(m_buttons.size()) + m_columns - 1) / m_columns;
    const int buttonWidth = (width() - 10) / m_columns;
    const int room = height() - textHeight - 5;
    // With 103 pixels of room and 4 rows each button gets 25, and half of the 3 left over, 1, goes
    // to the top margin.
    const int buttonHeight = room / perColumn;
    const int topMargin = textHeight + 1 + (room % perColumn) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_buttons.size(); ++i) {
        const int col = i / perColumn;
        const int row = i % perColumn;
        int left = col * buttonWidth + 8;
        if (rtl)
            left = width() - left - buttonWidth;
        m_buttons[i]->setGeometry(left, row * buttonHeight + topMargin, buttonWidth, buttonHeight);
    }
}

void TzkRadioGroup::buttonClicked(int index) {
    if (index == m_itemIndex)
        return;
    if (!canModify()) {
        // m_itemIndex has not changed, so this corrects the buttons without emitting
        // itemIndexChanged().
        setItemIndex(m_itemIndex);  // put the check back where it was
        return;
    }
    setItemIndex(index);
    userClicked();
}

bool TzkRadioGroup::buttonKeyPress(QKeyEvent* event) {
    int key = event->key();
    // The key goes out by reference, so a directly connected slot can change it before the test
    // below.
    emit keyDown(key, event->modifiers());
    return key == 0;
}

bool TzkRadioGroup::focusPastGroup(bool forward) {
    if (m_buttons.isEmpty())
        return zk::focusNextControl(this, forward);
    // Starts from the button at the edge being left and follows the tab chain past the group's own
    // children. Coming back to the start means there is nowhere else to go, and the focus stays.
    QWidget* from = forward ? m_buttons.last() : m_buttons.first();
    for (QWidget* w = zk::nextTabStop(from, forward); w && w != from; w = zk::nextTabStop(w, forward)) {
        if (isAncestorOf(w))
            continue;
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

bool TzkRadioGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && m_buttons.contains(static_cast<QRadioButton*>(watched))) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (buttonKeyPress(key)) {
            key->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TzkRadioGroup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    const QFontMetrics fm(font());
    const int h = fm.height();
    const int top = h / 2 - 1;
    p.fillRect(rect(), color());
    // the frame: right and bottom edges excluded, a 5 by 5 corner ellipse
    p.setPen(m_borderColor);
    p.setBrush(color());
    p.drawRoundedRect(QRectF(0.5, top + 0.5, width() - 1, height() - top - 1), 2.5, 2.5);
    if (m_caption.isEmpty())
        return;
    const int flags = Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::AlignLeft | Qt::AlignTop;
    const int textWidth = fm.boundingRect(QRect(0, 0, 0, h), flags, m_caption).width();
    QRect r(8, 0, textWidth, h);
    if (layoutDirection() == Qt::RightToLeft)
        r.moveLeft(width() - 8 - textWidth);
    // The frame's top line runs through the caption's mid-height; filling this strip after drawing
    // the frame makes the gap for the text.
    p.fillRect(r, color());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(r, flags, m_caption);
}

void TzkRadioGroup::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeButtons();
}

void TzkRadioGroup::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        arrangeButtons();
}
