// What every benchmark needs: the clock, ticking the large demo's selection rows and opening
// its year, a connection as SYSDBA to a local database, the peak memory of the process, the
// sizes asked for, and the platform of a run without a display. The test of the undo on the large demo opens
// its year through here too.
#pragma once

#include "components/data/DataSet.h"
#include "db/Connection.h"
#include "db/Statement.h"
#include "opening/Principal.h"
#include "opening/SeriesDuplication.h"
#include "opening/UpdateProcesses.h"

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <vector>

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

/// A progress that shows nothing.
class QuietProgress : public UpdateProgress {
public:
    void setMaximum(int) override {}
    void step() override {}
    void repaint() override {}
};

/// Hooks whose invoice-series prompt answers, for a document series that asks, the new
/// invoice series `firstNewInvoice` holds by then.
inline DuplicationHooks invoicedIntoTheFirstNewSeries(TFormPrincipal& m, const int& firstNewInvoice) {
    DuplicationHooks hooks;
    hooks.askInvoiceSeries = [&m, &firstNewInvoice](const QString&, int) {
        if (m.values.targetSalesInvoiceSeriesId == 0)
            m.values.targetSalesInvoiceSeriesId = firstNewInvoice;
        if (m.values.targetPurchaseInvoiceSeriesId == 0)
            m.values.targetPurchaseInvoiceSeriesId = firstNewInvoice;
    };
    return hooks;
}

/// Opens the key's year for the first `n` series of each stage of process 1 (the document
/// series invoiced into the first new invoice series), then runs the update `processes`.
inline void openYear(TFormPrincipal& m, const RunKey& key, int n, std::initializer_list<int> processes) {
    int firstNewInvoice = 0;
    DuplicationHooks hooks = invoicedIntoTheFirstNewSeries(m, firstNewInvoice);
    hooks.tell = [](const QString&) {};
    SeriesDuplication duplication(m, key, hooks);
    series_selection::loadRows(m, key, false);
    tickFirst(m.RxSeries, n);
    duplication.duplicateInvoiceSeries();
    {
        db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
        q.setSql(QStringLiteral("SELECT MIN(IDSERIESFACTURAS) FROM SERIESFACTURAS WHERE EMPRESA = :E AND EJERCICIO = :Y"));
        q.setParam(QStringLiteral("E"), db::Value(int32_t(key.companyId)));
        q.setParam(QStringLiteral("Y"), db::Value(int32_t(key.incomingYear)));
        q.open();
        firstNewInvoice = q.fetch() ? q.value(0).toInt() : 0;
    }
    series_selection::loadRows(m, key, true);
    tickFirst(m.RxSeries, n);
    duplication.duplicateDocumentSeries();
    QuietProgress progress;
    for (int process : processes)
        updates::runUpdateProcess(m, key, process, progress);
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

/// The sizes a benchmark is run at: its arguments after the folder, or `defaults` when it
/// was given none.
inline std::vector<int> sizesFrom(int argc, char** argv, std::vector<int> defaults) {
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    return sizes.empty() ? defaults : sizes;
}

} // namespace bench
