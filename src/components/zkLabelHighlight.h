// zkLabelHighlight: the two labels of a data control (Etiqueta1, Etiqueta2), shown in
// red and bold while the control has the focus, so the user sees which field is being
// filled in. The data edit and the lookup edit each own one.
#pragma once

#include <QColor>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>

namespace zk {

class LabelHighlight {
public:
    LabelHighlight() = default;
    ~LabelHighlight();
    LabelHighlight(const LabelHighlight&) = delete;
    LabelHighlight& operator=(const LabelHighlight&) = delete;

    /// Label 0 or 1; null when unassigned or destroyed.
    QLabel* label(int i) const { return m_labels[i].label; }
    /// A destroyed label is forgotten; once neither remains, highlighting goes off.
    void setLabel(int i, QLabel* label);
    /// Highlight the labels while the control has the focus (Etiqueta).
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }

    /// When enabled: saves each label's font style and colour and makes it red and bold.
    void highlight();
    /// When enabled: gives the highlighted labels back their own style and colour.
    void restore();

private:
    struct Link {
        QPointer<QLabel> label;
        QMetaObject::Connection destroyed;
        bool saved = false;
        QColor colour;
        bool bold = false, italic = false, underline = false, strikeOut = false;
    };
    void labelDestroyed(int i);

    Link m_labels[2];
    bool m_enabled = false;
};

} // namespace zk
