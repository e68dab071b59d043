// The SQL-wait cursor shown while a request runs, and the memory trim the
// library datasets ask for after opens, commits and rollbacks.
#pragma once

namespace zk {

/// Shows the SQL-wait cursor until setDefaultCursor (once, however often it is called).
void setSqlWaitCursor();
/// Puts the default cursor back.
void setDefaultCursor();

/// The SQL-wait cursor for the life of a scope: work that takes seconds between windows.
class SqlWaitCursor {
public:
    SqlWaitCursor() { setSqlWaitCursor(); }
    ~SqlWaitCursor() { setDefaultCursor(); }
    SqlWaitCursor(const SqlWaitCursor&) = delete;
    SqlWaitCursor& operator=(const SqlWaitCursor&) = delete;
};
/// Trims the process's working set on Windows; nothing elsewhere.
void trimWorkingSet();

} // namespace zk
