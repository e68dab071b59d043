// The SQL-wait cursor shown while a request runs, and the memory trim the
// library datasets ask for after opens, commits and rollbacks.
#pragma once

namespace zk {

/// Shows the SQL-wait cursor until setDefaultCursor (once, however often it is called).
void setSqlWaitCursor();
/// Puts the default cursor back.
void setDefaultCursor();
/// Trims the process's working set on Windows; nothing elsewhere.
void trimWorkingSet();

} // namespace zk
