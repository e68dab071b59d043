/*
 * Puts up and takes down one busy cursor for the whole application, a flag keeping repeated calls
 * from stacking overrides, and returns free heap memory to the system under glibc.
 */
#include "components/SqlCursor.h"

#include <QCursor>
#include <QGuiApplication>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zk {
namespace {
bool g_waitShown = false;
}

void setSqlWaitCursor() {
    if (g_waitShown || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    g_waitShown = true;
}

void setDefaultCursor() {
    if (!g_waitShown)
        return;
    QGuiApplication::restoreOverrideCursor();
    g_waitShown = false;
}

void trimWorkingSet() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace zk
