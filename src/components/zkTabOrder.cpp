#include "components/zkTabOrder.h"

#include <QWidget>

namespace zk {

QWidget* nextTabStop(QWidget* from, bool forward, QWidget* within) {
    if (!from)
        return nullptr;
    QWidget* window = from->window();
    for (QWidget* w = forward ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
         w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
        // the same tests Qt's own Tab handling makes; a widget that hands its focus to a
        // proxy is passed over, the proxy comes by itself in the chain
        if (w->window() != window || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() ||
            !w->isVisibleTo(window) || w->focusProxy())
            continue;
        if (within && !within->isAncestorOf(w))
            continue;
        return w;
    }
    return nullptr;
}

bool focusNextControl(QWidget* from, bool forward, QWidget* within) {
    QWidget* w = nextTabStop(from, forward, within);
    if (!w)
        return false;
    w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace zk
