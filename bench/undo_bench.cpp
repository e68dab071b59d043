// "Deshacer apertura" on the large demo company (company 3, incoming year 2026): process 1
// for N invoice and N document series, then processes 2 and 3 (activity rows and list
// filters), then the undo, in rows per second (rows deleted plus values restored) beside
// the direct statements of the same rows: one keyed DELETE or UPDATE per row, in the undo's
// order, in one transaction committed once. The undo's time includes every check it makes
// inside its transaction and its own journal rows; the plan shown for confirmation (the
// reading of the journal and the checks before the question) and the making and laying
// out of the question's page are printed apart. The plan and the undo tell a progress that
// counts their reports (printed last, plan/undo), as the window's would be told. Each size runs on a fresh copy of the
// database, once for the undo and once for the direct statements; the ratio is the undo's
// rate over the direct one.
//
//   undo_bench DIR [N...]
//
// DIR is made by "tools/make-demo-db DIR --large"; N defaults to 1000 and 5000.
#include "BenchSupport.h"

#include "app/Application.h"
#include "db/Schema.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "opening/OpeningReport.h"
#include "opening/Principal.h"
#include "opening/SeriesDuplication.h"
#include "opening/StartUp.h"
#include "opening/Undo.h"
#include "opening/UpdateProcesses.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>

using bench::Clock;
using bench::tickFirst;
using bench::kPassword;
using bench::since;
using db::Value;

namespace {

constexpr int kCompany = 3, kGroup = 2, kYear = 2026;

/// The key column of a table the undo writes.
QString keyColumn(const QString& table) {
    for (const schema::Table* t : {&schema::asistenteSeries(), &schema::seriesFacturas(), &schema::seriesDocumentos(),
                                   &schema::filtrosBusquedas(), &schema::confProd(), &schema::empresas()})
        if (table == QLatin1String(t->name))
            return t->keyColumns.first();
    if (table == QLatin1String("PREFERENCIASUSUARIOS"))
        return QStringLiteral("IDPREFERENCIASUSUARIOS");
    throw std::runtime_error(("no key column for " + table).toStdString());
}

/// The same rows as the plan, by direct keyed statements in one transaction.
void direct(TFormPrincipal& m, const undo::Plan& plan) {
    db::Transaction t(&m.IBDNegocio);
    t.start();
    std::map<QString, std::unique_ptr<db::Statement>> prepared;
    auto statement = [&](const QString& sql) -> db::Statement& {
        std::unique_ptr<db::Statement>& s = prepared[sql];
        if (!s) {
            s = std::make_unique<db::Statement>(&m.IBDNegocio, &t);
            s->setSql(sql);
        }
        return *s;
    };
    for (const undo::Deletion& d : plan.deletions) {
        if (d.table == QLatin1String("ACTIVIDADSERIE")) {
            db::Statement& s = statement(
                "DELETE FROM ACTIVIDADSERIE WHERE EMPRESA = :E AND SERIE = :S AND ACTIVIDAD = :A");
            s.setParam("E", Value(int32_t(kCompany)));
            s.setParam("S", Value(int32_t(d.id)));
            s.setParam("A", Value(int32_t(d.activity)));
            s.execute();
        } else {
            db::Statement& s = statement(QString("DELETE FROM %1 WHERE %2 = :K").arg(d.table, keyColumn(d.table)));
            s.setParam("K", Value(int32_t(d.id)));
            s.execute();
        }
    }
    for (const undo::Restore& r : plan.restores) {
        db::Statement& s =
            statement(QString("UPDATE %1 SET %2 = :V WHERE %3 = :K").arg(r.table, r.column, keyColumn(r.table)));
        s.setParam("V", r.original);
        s.setParam("K", Value(int32_t(r.id)));
        s.execute();
    }
    t.commit();
}

/// The plan's and the undo's reports, counted: what they cost without a window to show them.
struct CountedProgress : undo::Progress {
    void doing(const QString&, int, int) override { ++reports; }
    int reports = 0;
};

struct Result {
    int rows = 0;
    double planSeconds = 0;  ///< reading the journal and checking, as the confirmation does
    /// The same in processor time, the embedded server's included: what another program
    /// running on the machine does not move.
    double planCpuSeconds = 0;
    double pageSeconds = 0;  ///< making the page of the question and laying it out
    double undoSeconds = 0, directSeconds = 0;
    int planReports = 0, undoReports = 0;  ///< how many times each told its progress
};

Result runSize(const QString& source, int n) {
    Result r;
    QTemporaryDir work;
    const RunKey key{kCompany, kGroup, kYear};
    for (bool viaUndo : {true, false}) {
        const QString path = work.filePath(viaUndo ? "undo.fdb" : "direct.fdb");
        QFile::copy(source, path);
        TFormPrincipal m;
        if (!start_up::startUp(m, {QString::number(kCompany), QString::number(kGroup), path, "1", "SYSDBA",
                                   kPassword, "x"}))
            throw std::runtime_error("the program did not start on the large demo");
        m.prepareRun(key);
        bench::openYear(m, key, n, {2, 3});
        const auto planned = Clock::now();
        const std::clock_t planCpu = std::clock();
        CountedProgress progress;
        const undo::Plan plan = undo::plan(m, key, &progress);
        if (viaUndo) {
            r.planSeconds = since(planned);
            r.planCpuSeconds = double(std::clock() - planCpu) / CLOCKS_PER_SEC;
            r.planReports = progress.reports;
            // The page as the question writes it, laid out.
            const auto paged = Clock::now();
            QTextDocument page;
            report::writeUndoPage(page, m, key, plan, QStringLiteral("Empresa grande"));
            page.setTextWidth(700);
            (void)page.size();
            r.pageSeconds = since(paged);
        }
        if (!plan.refusals.isEmpty())
            throw std::runtime_error(undo::refusalMessage(plan.refusals).toStdString());
        r.rows = int(plan.deletions.size() + plan.restores.size());
        const auto start = Clock::now();
        if (viaUndo) {
            CountedProgress undoProgress;
            const QString refused = undo::run(m, key, plan, &undoProgress);
            r.undoReports = undoProgress.reports;
            if (!refused.isEmpty())
                throw std::runtime_error(refused.toStdString());
            r.undoSeconds = since(start);
        } else {
            direct(m, plan);
            r.directSeconds = since(start);
        }
        m.closeBusinessConnection();
    }
    return r;
}

} // namespace

int main(int argc, char** argv) {
    bench::offscreenUnlessSet();
    nameTheLocalTimeZone();  // as the program does
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: undo_bench DIR [N...]\n");
        return 2;
    }
    const QString source = QDir(QString::fromLocal8Bit(argv[1])).filePath("demo.fdb");
    const std::vector<int> sizes = bench::sizesFrom(argc, argv, {1000, 5000});
    std::printf("%6s %8s %8s %8s %8s %10s %12s %10s %12s %6s %8s\n", "series", "rows", "plan s", "plan cpu", "page s",
                "undo s", "undo rows/s", "direct s", "direct rows/s", "ratio", "reports");
    for (int n : sizes) {
        const Result r = runSize(source, n);
        const double undoRate = r.rows / r.undoSeconds, directRate = r.rows / r.directSeconds;
        std::printf("%6d %8d %8.2f %8.2f %8.2f %10.2f %12.0f %10.2f %12.0f %6.2f %4d/%-3d\n", n, r.rows, r.planSeconds,
                    r.planCpuSeconds, r.pageSeconds, r.undoSeconds, undoRate, r.directSeconds, directRate, undoRate / directRate,
                    r.planReports, r.undoReports);
        std::fflush(stdout);
    }
    return 0;
}
