/*
 * Turns up to two labels red and bold and later gives them back their own style. The saved flag in
 * each link pairs the two steps: highlight() passes over a label already saved, restore() one that
 * is not. Both leave the labels alone while highlighting is off.
 */
#include "components/zkLabelHighlight.h"

#include <QFont>
#include <QPalette>

namespace zk {

LabelHighlight::~LabelHighlight() {
    // the labels may outlive this object, which their destroyed() lambdas point at
    for (Link& l : m_labels)
        QObject::disconnect(l.destroyed);
}

void LabelHighlight::setLabel(int i, QLabel* label) {
    Link& l = m_labels[i];
    // Setting the same label again keeps its link, so a style saved by highlight() is not lost.
    if (l.label == label)
        return;
    QObject::disconnect(l.destroyed);
    l = Link{};
    l.label = label;
    if (label)
        l.destroyed = QObject::connect(label, &QObject::destroyed, [this, i] { labelDestroyed(i); });
}

void LabelHighlight::labelDestroyed(int i) {
    m_labels[i] = Link{};
    if (!m_labels[0].label && !m_labels[1].label)
        m_enabled = false;
}

void LabelHighlight::highlight() {
    if (!m_enabled)
        return;
    for (Link& l : m_labels) {
        // a second call before restore() must not save the red as the label's own
        if (!l.label || l.saved)
            continue;
        QFont font = l.label->font();
        l.saved = true;
        l.colour = l.label->palette().color(QPalette::WindowText);
        l.bold = font.bold();
        l.italic = font.italic();
        l.underline = font.underline();
        l.strikeOut = font.strikeOut();
        QPalette palette = l.label->palette();
        palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
        l.label->setPalette(palette);
        font.setBold(true);
        l.label->setFont(font);
    }
}

void LabelHighlight::restore() {
    if (!m_enabled)
        return;
    for (Link& l : m_labels) {
        if (!l.label || !l.saved)
            continue;
        QFont font = l.label->font();
        // Only the four style flags go back onto the label's present font, so a family or size
        // changed while highlighted stays.
        font.setBold(l.bold);
        font.setItalic(l.italic);
        font.setUnderline(l.underline);
        font.setStrikeOut(l.strikeOut);
        l.label->setFont(font);
        QPalette palette = l.label->palette();
        palette.setColor(QPalette::WindowText, l.colour);
        l.label->setPalette(palette);
        l.saved = false;
    }
}

} // namespace zk
