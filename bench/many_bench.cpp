// The opening of many companies at once on a firm's database (200 companies of 20 invoice
// and 20 document series each, "tools/make-demo-db DIR --firm"), incoming year 2026:
//
//  - the run of the first N companies in one go (many_companies::run on one data module),
//    in milliseconds per company;
//  - the same companies opened one by one through the same function (company_run::run),
//    each after a start-up of its own, as the ERP starts the wizard once per company;
//  - whether the run stays flat per added company: its cost at the largest N against the
//    smallest, scaled (the target is at most 1.2);
//  - the preview of every company (what the window reads and shows when it opens), and
//    the window itself shown with it.
//
//   many_bench DIR [N...]      (N defaults to 50 and 200)
//
// Each measure runs on a fresh copy of the database, named demo.fdb as the ERP
// administrator database lists it (process 5 reads its users there).
#include "BenchSupport.h"

#include "app/Application.h"
#include "opening/CompanyPlan.h"
#include "opening/CompanyRun.h"
#include "opening/ManyCompanies.h"
#include "opening/Principal.h"
#include "opening/SettingsStore.h"
#include "opening/StartUp.h"
#include "wizard/VariasEmpresas.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <stdexcept>

using bench::Clock;
using bench::since;

namespace {

constexpr int kYear = 2026;
constexpr int kFirstCompany = 101;

struct Quiet : many_companies::Progress {
    void company(int, int, const company_run::Company&) override {}
    void process(int) override {}
    void row(int, int) override {}
};

struct NoQuestions : company_run::Questions {
    void askInvoiceSeries(TFormPrincipal&, const QString&, int) override {}
    void tell(const QString&) override {}
    bool stopRequested() override { return false; }
};

/// A fresh copy of the firm's database in its own folder.
QString freshCopy(const QString& source, QTemporaryDir& work, const QString& name) {
    QDir(work.path()).mkpath(name);
    const QString path = QDir(work.filePath(name)).filePath("demo.fdb");
    if (!QFile::copy(source, path))
        throw std::runtime_error("no se pudo copiar la base de datos");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

void startFor(TFormPrincipal& m, const QString& path, int company, int group) {
    if (!start_up::startUp(m, {QString::number(company), QString::number(group), path, "1", "SYSDBA", bench::kPassword,
                               "x"}))
        throw std::runtime_error("el programa no arrancó");
}

void checkDone(const std::vector<company_run::Outcome>& outcomes) {
    for (const company_run::Outcome& o : outcomes)
        if (o.status != company_run::Status::Done)
            throw std::runtime_error(("no se abrió " + o.company.label() + ": " + o.reasons.join("; ")).toStdString());
}

/// The first `n` companies of the firm, as the list shows them.
std::vector<company_run::Company> firstCompanies(TFormPrincipal& m, int n) {
    std::vector<company_run::Company> out;
    for (const company_run::Company& c : company_run::listCompanies(m))
        if (c.id >= kFirstCompany && int(out.size()) < n)
            out.push_back(c);
    return out;
}

double batch(const QString& source, QTemporaryDir& work, int n) {
    const QString path = freshCopy(source, work, QStringLiteral("lote%1").arg(n));
    TFormPrincipal m;
    startFor(m, path, kFirstCompany, 11);
    const std::vector<company_run::Company> chosen = firstCompanies(m, n);
    Quiet quiet;
    const auto start = Clock::now();
    const many_companies::Run run = many_companies::run(m, kYear, chosen, {}, quiet);
    const double seconds = since(start);
    checkDone(run.outcomes);
    m.closeBusinessConnection();
    return seconds;
}

double oneByOne(const QString& source, QTemporaryDir& work, int n) {
    const QString path = freshCopy(source, work, QStringLiteral("solas%1").arg(n));
    std::vector<company_run::Company> chosen;
    {
        TFormPrincipal m;
        startFor(m, path, kFirstCompany, 11);
        chosen = firstCompanies(m, n);
        m.closeBusinessConnection();
    }
    double seconds = 0;
    std::vector<company_run::Outcome> outcomes;
    for (const company_run::Company& c : chosen) {
        const auto start = Clock::now();
        TFormPrincipal m;
        startFor(m, path, c.id, c.group);
        NoQuestions questions;
        Quiet quiet;
        outcomes.push_back(company_run::run(m, c, kYear, questions, quiet));
        m.closeBusinessConnection();
        seconds += since(start);
    }
    checkDone(outcomes);
    return seconds;
}

struct Preview {
    int companies = 0;
    double planSeconds = 0, windowSeconds = 0;
};

Preview preview(const QString& source, QTemporaryDir& work) {
    const QString path = freshCopy(source, work, QStringLiteral("vista"));
    TFormPrincipal m;
    startFor(m, path, kFirstCompany, 11);
    Preview p;
    const RunKey key{kFirstCompany, 11, kYear};
    auto start = Clock::now();
    p.companies = int(company_run::plan(m, kYear, company_run::listCompanies(m)).size());
    p.planSeconds = since(start);
    start = Clock::now();
    {
        TFormVariasEmpresas window(m, key);
        window.show();
        QApplication::processEvents();
        if (window.plans().size() != size_t(p.companies))
            throw std::runtime_error("la ventana no mostró todas las empresas");
        p.windowSeconds = since(start);
    }
    m.closeBusinessConnection();
    return p;
}

} // namespace

int main(int argc, char** argv) {
    bench::offscreenUnlessSet();
    nameTheLocalTimeZone();  // as the program does
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: many_bench DIR [N...]\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const QString source = dir.filePath("demo.fdb");
    const std::vector<int> sizes = bench::sizesFrom(argc, argv, {50, 200});
    QTemporaryDir work;
    // Process 5 reads the ERP administrator database the firm's folder holds.
    const QString settingsFile = work.filePath("settings.ini");
    const settings::SettingsFileOverride useSettings(settingsFile);
    settings::writeValue(settings::kMorvekKey, "UltimoRecursoCompartido", settings::Value(QString("C")));
    settings::writeValue(settings::kMorvekKey, "UltimoServidor", settings::Value(QString("Mi PC (C:)")));
    settings::writeValue(settings::kMorvekKey, "BDAdministradorQ7SQL", settings::Value(dir.filePath("admq7.fdb")));

    try {
        std::printf("%10s %14s %16s %16s %8s\n", "companies", "batch s", "batch ms/company", "alone ms/company",
                    "ratio");
        std::vector<std::pair<int, double>> costs;
        for (int n : sizes) {
            const double together = batch(source, work, n);
            const double alone = oneByOne(source, work, n);
            costs.push_back({n, together});
            std::printf("%10d %14.2f %16.1f %16.1f %8.2f\n", n, together, 1000 * together / n, 1000 * alone / n,
                        together / alone);
            std::fflush(stdout);
        }
        if (costs.size() >= 2) {
            const auto [small, smallCost] = costs.front();
            const auto [large, largeCost] = costs.back();
            std::printf("flat per added company: cost at %d / (%d/%d x cost at %d) = %.2f (target <= 1.2)\n", large,
                        large, small, small, largeCost / (double(large) / small * smallCost));
        }
        const Preview p = preview(source, work);
        std::printf("preview of %d companies: plans %.3f s, window shown %.3f s (target < 1 s)\n", p.companies,
                    p.planSeconds, p.windowSeconds);
        std::printf("peak memory %.0f MB\n", bench::peakMegabytes());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ERROR: %s\n", e.what());
        return 1;
    }
    return 0;
}
