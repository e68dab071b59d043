// zkTabOrder: moving the focus the way Tab and Shift+Tab do, for the controls of the
// library that turn Enter and the arrow keys into "next control" and "previous control".
#pragma once

class QWidget;

namespace zk {

/// The control that Tab (forward) or Shift+Tab would give the focus to from `from`,
/// within the window's tab order: enabled, shown and taking focus by Tab. With `within`
/// set, only controls inside that container count, and the order wraps inside it.
/// Null when there is none.
QWidget* nextTabStop(QWidget* from, bool forward, QWidget* within = nullptr);

/// Moves the focus to nextTabStop(); false when there was nowhere to go.
bool focusNextControl(QWidget* from, bool forward, QWidget* within = nullptr);

} // namespace zk
