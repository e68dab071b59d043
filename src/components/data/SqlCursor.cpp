#include "components/data/SqlCursor.h"

#include <QCursor>
#include <QGuiApplication>

#if defined(Q_OS_WIN)
#include <windows.h>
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
#if defined(Q_OS_WIN)
    // Release every page the process can give back, as the ERP's programs do.
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
#endif
    // Elsewhere there is no working set to trim; returning heap pages to the system
    // after every commit would only cost time (a malloc_trim per row made the update
    // processes several times slower).
}

} // namespace zk
