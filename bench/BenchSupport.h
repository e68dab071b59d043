// What every benchmark needs: the clock, ticking the large demo's selection rows, a connection as SYSDBA to a local database,
// the peak memory of the process, and the platform of a run without a display.
#pragma once

#include "components/data/DataSet.h"
#include "db/Connection.h"

#include <QString>
#include <QtGlobal>

#include <chrono>

#include <sys/resource.h>

namespace bench {

using Clock = std::chrono::steady_clock;

/// The SYSDBA password of the demo and test databases.
inline const char* const kPassword = "masterkey";

/// Seconds since `start`.
inline double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// Connects `c` to the local database at `path` as SYSDBA.
inline void connectAsSysdba(db::Connection& c, const QString& path) {
    c.setDatabaseName(path);
    c.params() << QStringLiteral("user_name=SYSDBA") << QStringLiteral("password=") + QLatin1String(kPassword);
    c.connect();
}

/// The large demo's series code of the n-th ticked row: "0001", "0002", …
inline QString seriesCode(int n) { return QString::number(n).rightJustified(4, QLatin1Char('0')); }

/// Ticks the first `n` rows of the selection table with new codes and descriptions.
inline void tickFirst(zk::DataSet& rx, int n) {
    int i = 0;
    for (rx.first(); !rx.eof() && i < n; rx.next()) {
        ++i;
        rx.edit();
        rx.fieldByName("Seleccionar").setAsInteger(1);
        rx.fieldByName("CodigoNuevo").setAsString(seriesCode(i));
        rx.fieldByName("DescripcionNueva").setAsString("Nueva " + seriesCode(i));
        rx.post();
    }
}

/// The largest resident size the process has had, in megabytes.
inline double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

/// The benchmarks that build windows run without a display unless told otherwise.
inline void offscreenUnlessSet() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace bench
