// The wizard's processes run without windows on one database, for the fault-injection
// tests: the program ends abruptly (no clean-up, as a kill would) right before its Nth
// commit that makes something permanent, or runs to the end and prints how many such
// commits it made.
//
//   asistente_crash_child DATABASE N PROCESSES
//
// N: the commit to die at (0: none). PROCESSES: the process numbers to run, in order
// ("123456"), U for the undo of the year's opening, and M for the opening of many companies
// (those ASISTENTE_CRASH_COMPANIES names, "5,1", or every company), which prints the
// commits made when each company ends ("EMPRESA 5 HASTA 80"). A run to the end prints, after each process, the number of commits made
// so far ("PROCESO 2 HASTA 57"), and the total last ("COMMITS 272"). Process 1 ticks, in each stage the selection lists, every series whose new
// code the scenario names, as the series selection would after an interruption; the
// update processes run when the process menu offers them. The settings store (the ERP
// administrator database of process 5) comes from ASISTENTE_SETTINGS_FILE. Messages go to
// standard error.
#include "opening/AdminConnections.h"
#include "opening/StartUp.h"
#include "opening/Principal.h"
#include "components/Dialogs.h"
#include "db/Transaction.h"
#include "wizard/Asistente2.h"
#include "opening/SeriesDuplication.h"
#include "opening/UpdateProcesses.h"
#include "opening/Undo.h"
#include "opening/ManyCompanies.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <unistd.h>

namespace {

int commits = 0;
int dieAt = 0;

/// Counts the commits that make something permanent: ending the run before one that
/// carries nothing would leave the same data as before the previous one.
void countCommit(bool writesPending) {
    if (!writesPending)
        return;
    if (++commits == dieAt)
        _exit(77);
}

struct NoProgress : UpdateProgress {
    void setMaximum(int) override {}
    void step() override {}
    void repaint() override {}
};

/// The new code of each outgoing series the scenario carries into 2026: few enough to
/// end the run at every commit, and each way a document series is linked: to a free
/// record (A), into a second record of an invoice series already linked (B), to a record
/// of its own (R), and through the invoice-series prompt, its invoice series not having
/// been carried over (E).
const std::map<QString, QString> kInvoiceCodes{{"A25", "A26"}, {"R25", "R26"}};
const std::map<QString, QString> kDocumentCodes{{"A25", "A26"}, {"B25", "B26"}, {"R25", "R26"}, {"E25", "E26"}};

void tickListed(TFormPrincipal& m, const std::map<QString, QString>& codes) {
    zk::DataSet& rx = m.RxSeries;
    for (rx.first(); !rx.eof(); rx.next()) {
        auto it = codes.find(rx.fieldByName("Codigo").asString());
        if (it == codes.end())
            continue;
        rx.edit();
        rx.fieldByName("Seleccionar").setAsInteger(1);
        rx.fieldByName("CodigoNuevo").setAsString(it->second);
        rx.fieldByName("DescripcionNueva").setAsString("Serie " + it->second);
        rx.post();
    }
}

/// The incoming series of a code, for the invoice-series prompt.
int incomingInvoiceSeries(TFormPrincipal& m, const QString& code) {
    db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
    q.setSql("SELECT IDSERIESFACTURAS FROM SERIESFACTURAS WHERE EMPRESA = 1 AND EJERCICIO = 2026 AND CODIGO = :C");
    q.setParam("C", zk::Value(code));
    q.open();
    return q.fetch() ? q.value(0).toInt() : 0;
}

void processOne(TFormPrincipal& m, const RunKey& key) {
    SeriesDuplication duplication(m, key, DuplicationHooks{
                                         [&m](const QString&, int) {
                                             // The prompt's answer: the new A series for what is missing.
                                             const int a = incomingInvoiceSeries(m, "A26");
                                             if (m.values.targetSalesInvoiceSeriesId == 0)
                                                 m.values.targetSalesInvoiceSeriesId = a;
                                             if (m.values.targetPurchaseInvoiceSeriesId == 0)
                                                 m.values.targetPurchaseInvoiceSeriesId = a;
                                         },
                                         [](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }});
    const series_selection::Opening opening = series_selection::openingStage(m, key);
    if (opening.stage == series_selection::Stage::Invoices) {
        series_selection::loadRows(m, key, false, opening.onlyPending);
        tickListed(m, kInvoiceCodes);
        duplication.duplicateInvoiceSeries();
    }
    duplication.resetProgress(key);
    series_selection::loadRows(m, key, true, m.journal.processOneState(key).open);
    tickListed(m, kDocumentCodes);
    duplication.duplicateDocumentSeries();
}

/// The accounting administrator opened as the wizard loop opens it before process 4, on
/// the database ASISTENTE_ACCOUNTING_ADMIN names, with its company and year lists read: the
/// link is set only with them.
void openAccountingAdministrator(TFormPrincipal& m) {
    const QString path = qEnvironmentVariable("ASISTENTE_ACCOUNTING_ADMIN");
    if (path.isEmpty() || m.IBDAdministrador.connected())
        return;
    m.IBDAdministrador.params().clear();
    m.IBDAdministrador.setDatabaseName(path);
    m.IBDAdministrador.params() << QStringLiteral("user_name=SYSDBA")
                                << QStringLiteral("password=") + qEnvironmentVariable("ASISTENTE_CRASH_PASSWORD");
    m.IBDAdministrador.connect();
    m.IBTAdministrador.start();
    admin::readAccountingLists(m);
}

void updateProcess(TFormPrincipal& m, const RunKey& key, int process) {
    if (process == 4) {
        openAccountingAdministrator(m);
        m.tEmpresas.edit();
        m.tEmpresas.fieldByName("NOMBREEJERCICIOZ4").setAsString("Contabilidad 2026");
        m.tEmpresas.fieldByName("EJERCICIOZ4").setAsString("2026");
    }
    NoProgress progress;
    updates::runUpdateProcess(m, key, process, progress);
}

/// The accounting administrator as openAccountingAdministrator opens it, for the runs of
/// process 4 the opening of many companies makes: a company without a central machine
/// cannot reach it.
bool connectLocalAccountingAdministrator(TFormPrincipal& m) {
    if (!m.values.accountingLinkFlag)
        return false;
    admin::splitCentralMachine(m);
    if (m.tEmpresas.fieldByName("MAQUINACENTRALZ4").asString().isEmpty()) {
        m.values.accountingLinkFlag = false;
        return false;
    }
    openAccountingAdministrator(m);
    return true;
}

struct BatchLines : many_companies::Progress {
    void company(int, int, const company_run::Company&) override {}
    void process(int) override {}
    void row(int, int) override {}
    void companyDone(const company_run::Outcome& o) override {
        std::printf("EMPRESA %d HASTA %d\n", o.company.id, commits);
    }
};

void manyCompanies(TFormPrincipal& m) {
    QList<int> ids;
    for (const QString& id : qEnvironmentVariable("ASISTENTE_CRASH_COMPANIES").split(',', Qt::SkipEmptyParts))
        ids << id.toInt();
    m.accountingConnect = connectLocalAccountingAdministrator;
    company_run::PlanOptions options;
    options.accountingReader = [&m](const QString&) {
        return company_run::readAccountingYears(m, qEnvironmentVariable("ASISTENTE_ACCOUNTING_ADMIN"));
    };
    BatchLines lines;
    const many_companies::Run run =
        many_companies::run(m, 2026, many_companies::choose(company_run::listCompanies(m), ids), {}, lines, options);
    for (const company_run::Outcome& o : run.outcomes)
        std::fprintf(stderr, "%s: %s %s\n", qPrintable(o.company.label()), qPrintable(company_run::statusText(o.status)),
                     qPrintable(o.reasons.join("; ")));
    std::printf("LOTE HASTA %d\n", commits);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "uso: asistente_crash_child BASE_DE_DATOS N PROCESOS\n");
        return 2;
    }
    dieAt = std::atoi(argv[2]);
    const QString processes = QString::fromLocal8Bit(argv[3]);
    zk::MessageInterceptor messages([](zk::MessageKind, const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return false;
    });
    db::Transaction::setCommitObserver(countCommit);
    try {
        TFormPrincipal m;
        if (!start_up::startUp(m, {"1", "1", QString::fromLocal8Bit(argv[1]), "7", "SYSDBA",
                        qEnvironmentVariable("ASISTENTE_CRASH_PASSWORD"), "x"}))
            return 3;
        const RunKey key{1, 1, 2026};
        m.prepareRun(key);
        for (QChar c : processes) {
            if (c == QLatin1Char('M')) {
                manyCompanies(m);
                continue;
            }
            if (c == QLatin1Char('U')) {
                // The undo of the year, confirmed as planned.
                const QString refusal = undo::run(m, key, undo::plan(m, key));
                if (!refusal.isEmpty())
                    std::fprintf(stderr, "%s\n", qPrintable(refusal));
                std::printf("DESHACER HASTA %d\n", commits);
                continue;
            }
            const int process = c.digitValue();
            const auto states = TFormAsistente2::processStates(m, key);
            if (!states[size_t(process - 1)].enabled)
                continue;
            if (process == 1)
                processOne(m, key);
            else
                updateProcess(m, key, process);
            std::printf("PROCESO %d HASTA %d\n", process, commits);
        }
        m.closeBusinessConnection();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ERROR: %s\n", e.what());
        return 4;
    }
    std::printf("COMMITS %d\n", commits);
    return 0;
}
