// What a person waits for at the screen, on the large demo company (company 3, incoming year
// 2026, 5,000 invoice and 5,000 document series in the outgoing year), each beside the SQL
// it cannot do without:
//
//   grid      the series selection shown with its invoice series, beside its SELECT alone
//   proponer  "Proponer códigos" over every row of the grid
//   tick      a row of the grid ticked by its check box (Space), its columns fitted again
//   resize    the selection window made 40 pixels wider, the grid's columns laid out again
//   menu      the process menu shown again after processes 1 to 3
//   preview   each update dialog (processes 2 to 6) made and shown with its line before
//             "Actualizar", every row of its process still to do (before processes 2 and 3 run)
//   report    the opening report window shown, beside reading the year's journal alone
//   pdf resumen, pdf todo
//             "Guardar PDF" of the report, its summary alone and the whole of it
//   question  the page before "Deshacer apertura" (plan and page)
//
// For each size N the year is first opened for N series per stage (process 1, then processes
// 2 and 3) on a fresh copy of the database; the grid and "Proponer códigos" are timed on
// another copy, where the year is not opened and the selection lists all 5,000 series.
//
//   waits_bench DIR [N...]
//
// DIR is made by "tools/make-demo-db DIR --large"; N defaults to 1000 and 5000. With
// WAITS_BENCH_KEEP set to a folder, the report's PDFs and a picture of its window at each
// size are left there to be looked at.
#include "BenchSupport.h"

#include "app/Application.h"
#include "opening/Journal.h"
#include "opening/Principal.h"
#include "opening/SettingsStore.h"
#include "opening/StartUp.h"
#include "opening/UpdateProcesses.h"
#include "opening/Undo.h"
#include "wizard/Asistente2.h"
#include "wizard/Asistente3.h"
#include "wizard/Asistente4.h"
#include "wizard/InformeApertura.h"
#include "components/zkDBGrid.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

using bench::Clock;
using bench::kPassword;
using bench::since;

namespace {

constexpr int kCompany = 3, kGroup = 2, kYear = 2026;

double timed(const std::function<void()>& f) {
    const auto start = Clock::now();
    f();
    return since(start);
}

/// Shows a dialog and lets it lay itself out and paint once, as a person would see it.
void showAndPaint(QWidget& w) {
    w.show();
    QApplication::processEvents();
    w.grab();
}

void line(const char* what, int n, double seconds, double baseline = -1) {
    if (baseline < 0)
        std::printf("%-12s %6d %9.3f\n", what, n, seconds);
    else
        std::printf("%-12s %6d %9.3f %9.3f %7.1f\n", what, n, seconds, baseline, seconds / baseline);
    std::fflush(stdout);
}

void runSize(const QString& source, int n) {
    QTemporaryDir work;
    const QString path = work.filePath("demo.fdb");
    QFile::copy(source, path);
    TFormPrincipal m;
    if (!start_up::startUp(m, {QString::number(kCompany), QString::number(kGroup), path, "1", "SYSDBA", kPassword,
                               "x"}))
        throw std::runtime_error("the program did not start on the large demo");
    const RunKey key{kCompany, kGroup, kYear};
    m.prepareRun(key);
    // The ERP administrator of the user preference update: the large demo's own.
    const QString admin = QFileInfo(source).dir().filePath("admq7.fdb");
    settings::SettingsFileOverride settingsFile(work.filePath("settings.ini"));
    settings::writeValue(settings::kMorvekKey, "UltimoRecursoCompartido", settings::Value(QString("C")));
    settings::writeValue(settings::kMorvekKey, "UltimoServidor", settings::Value(QString("Mi PC (C:)")));
    settings::writeValue(settings::kMorvekKey, "BDAdministradorQ7SQL", settings::Value(admin));
    bench::openYear(m, key, n, {});

    // Each update dialog as it opens before its process has run, every one of its rows still
    // to do: made (its line before "Actualizar" is read then), shown and painted.
    for (int process = 2; process <= 6; ++process) {
        const QByteArray what = QByteArray("preview ") + QByteArray::number(process);
        line(what.constData(), n, timed([&] {
                 TFormAsistente4 dialog(m, key, process);
                 showAndPaint(dialog);
             }));
    }
    {
        bench::QuietProgress progress;
        for (int process : {2, 3})
            updates::runUpdateProcess(m, key, process, progress);
    }

    // The grid and "Proponer códigos" on a copy where the year is not opened yet, whose
    // invoice stage lists all 5,000 outgoing invoice series.
    {
        const double select = timed([&] {
            db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
            q.setSql("SELECT IDSERIESFACTURAS, CODIGO, NOMBRE FROM SERIESFACTURAS WHERE (EMPRESA = :E) AND "
                     "(EJERCICIO = :Y) ORDER BY CODIGO");
            q.setParam("E", db::Value(int32_t(kCompany)));
            q.setParam("Y", db::Value(int32_t(kYear - 1)));
            q.open();
            while (q.fetch()) {
            }
        });
        QTemporaryDir other;
        const QString otherPath = other.filePath("demo.fdb");
        QFile::copy(source, otherPath);
        TFormPrincipal clean;
        if (!start_up::startUp(clean, {QString::number(kCompany), QString::number(kGroup), otherPath, "1", "SYSDBA",
                                       kPassword, "x"}))
            throw std::runtime_error("the program did not start on the large demo");
        clean.prepareRun(key);
        TFormAsistente3 selection(clean, key);
        line("grid", 5000, timed([&] { showAndPaint(selection); }), select);
        auto* proponer = selection.findChild<QPushButton*>("zkButtonProponer");
        line("proponer", 5000, timed([&] {
                 selection.showProblems = [](const QString&, const QList<series_selection::RowProblem>&) {};
                 proponer->click();
                 QApplication::processEvents();
             }));
        // A row in the middle ticked by a key, as a person ticks one, and the window widened.
        auto* grid = selection.findChild<TzkDBGrid*>("zkDBGridSeries");
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(grid->model()->rowCount() / 2, 2));
        QApplication::processEvents();
        line("tick", 5000, timed([&] {
                 QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
                 QApplication::sendEvent(grid, &press);
                 QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
                 QApplication::sendEvent(grid, &release);
                 QApplication::processEvents();
                 grid->grab();
             }));
        line("resize", 5000, timed([&] {
                 selection.resize(selection.width() + 40, selection.height());
                 QApplication::processEvents();
                 selection.grab();
             }));
        selection.reject();
        clean.closeBusinessConnection();
    }

    {
        TFormAsistente2 menu(m, key);
        line("menu", n, timed([&] { showAndPaint(menu); }));
    }
    {
        const double journal = timed([&] { (void)m.journal.entries(key); });
        std::unique_ptr<TFormInformeApertura> report;
        line("report", n, timed([&] {
                 report = std::make_unique<TFormInformeApertura>(m, key);
                 showAndPaint(*report);
             }),
             journal);
        const QString keep = qEnvironmentVariable("WAITS_BENCH_KEEP");
        QTemporaryDir pdfs;
        const QString folder = keep.isEmpty() ? pdfs.path() : keep;
        if (!keep.isEmpty())
            report->grab().save(QStringLiteral("%1/informe-%2.png").arg(folder).arg(n));
        const std::pair<const char*, const char*> copies[] = {{"OpcionResumen", "resumen"}, {"OpcionTodo", "todo"}};
        for (const auto& [option, name] : copies) {
            report->findChild<QRadioButton*>(QLatin1String(option))->setChecked(true);
            const QString pdf = QStringLiteral("%1/informe-%2-%3.pdf").arg(folder).arg(n).arg(QLatin1String(name));
            const double seconds = timed([&] {
                if (!report->savePdf(pdf))
                    throw std::runtime_error("the report's PDF was not saved");
            });
            line(QStringLiteral("pdf %1").arg(QLatin1String(name)).toLatin1().constData(), n, seconds);
        }
        report.reset();
        line("question", n, timed([&] {
                 const undo::Plan plan = undo::plan(m, key);
                 TFormInformeApertura question(m, plan, key, QStringLiteral("Empresa grande"));
                 showAndPaint(question);
             }),
             journal);
    }
    m.closeBusinessConnection();
}

} // namespace

int main(int argc, char** argv) {
    bench::offscreenUnlessSet();
    nameTheLocalTimeZone();  // as the program does
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: waits_bench DIR [N...]\n");
        return 2;
    }
    const QString source = QDir(QString::fromLocal8Bit(argv[1])).filePath("demo.fdb");
    const std::vector<int> sizes = bench::sizesFrom(argc, argv, {1000, 5000});
    std::printf("%-12s %6s %9s %9s %7s\n", "wait", "series", "seconds", "SQL s", "ratio");
    for (int n : sizes)
        runSize(source, n);
    return 0;
}
