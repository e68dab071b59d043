// The opening of many companies at once, on a database with several companies in two
// groups (ManyCompaniesScenario.h): the preview names exactly what stops each company, the
// run opens exactly the companies nothing stops, each of them as opening it alone from its
// menu leaves it, and the rows of the others stay as they were.
#include "ManyCompaniesScenario.h"
#include "UpdateFixture.h"

#include "opening/CompanyPlan.h"
#include "opening/CompanyRun.h"
#include "opening/ManyCompanies.h"
#include "opening/RunLock.h"
#include "opening/SelectionChecks.h"
#include "opening/SeriesDuplication.h"
#include "wizard/Asistente2.h"
#include "wizard/InformeApertura.h"
#include "wizard/InformeVariasEmpresas.h"
#include "wizard/VariasEmpresas.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <map>

using namespace update_testing;
using company_run::Status;

namespace many_testing {

/// The rows of `companies` in every table the processes write, as text.
inline QStringList rowsOf(const TestDatabase& database, const QList<int>& companies) {
    QStringList ids;
    for (int c : companies)
        ids << QString::number(c);
    const QString in = "(" + ids.join(", ") + ")";
    auto s = database.open();
    QStringList out;
    for (const QString& sql :
         {"SELECT * FROM SERIESFACTURAS WHERE EMPRESA IN " + in + " ORDER BY 1",
          "SELECT * FROM SERIESDOCUMENTOS WHERE EMPRESA IN " + in + " ORDER BY 1",
          "SELECT * FROM ASISTENTESERIES WHERE EMPRESA IN " + in + " ORDER BY 1",
          "SELECT * FROM ACTIVIDADSERIE WHERE EMPRESA IN " + in + " ORDER BY 1, 2",
          "SELECT * FROM PREFERENCIASUSUARIOS WHERE EMPRESA IN " + in + " ORDER BY 1",
          "SELECT * FROM CONFPROD WHERE EMPRESA IN " + in + " ORDER BY 1",
          "SELECT IDEMPRESAS, NOMBREEJERCICIOZ4, EJERCICIOZ4, FECHAMODIFICACION FROM EMPRESAS WHERE IDEMPRESAS IN " + in,
          "SELECT COUNT(*) FROM ASISTENTESERIESDIARIO WHERE EMPRESA IN " + in}) {
        db::Statement st(&s->connection, &s->transaction);
        st.setSql(sql);
        st.open();
        while (st.fetch()) {
            QStringList cells;
            for (int i = 0; i < st.columnCount(); ++i)
                cells << (st.value(i).isNull() ? QString("<null>") : st.value(i).toString());
            out << cells.join("|");
        }
    }
    return out;
}

/// A progress that remembers the processes run, company by company.
struct Recorder : many_companies::Progress {
    void company(int, int, const company_run::Company& c) override { lines << QString::number(c.id); }
    void process(int p) override { lines.last() += " " + QString::number(p); }
    void row(int, int) override {}
    QStringList lines;
};

class ManyCompanies : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        addCompanies(*database);
        useErpAdministrator();
        adminZ4 = TestDatabase::fromTemplate("admz4.fdb");
        useLocalAccountingAdministrator(*module);
    }

    /// Process 4's connect reaches the copy of the accounting administrator, as the real one
    /// reaches it through the server; a company without a central machine cannot reach it.
    void useLocalAccountingAdministrator(TFormPrincipal& m) {
        m.accountingConnect = [this](TFormPrincipal& mm) {
            if (!mm.values.accountingLinkFlag)
                return false;
            admin::splitCentralMachine(mm);
            if (mm.tEmpresas.fieldByName("MAQUINACENTRALZ4").asString().isEmpty()) {
                mm.values.accountingLinkFlag = false;
                return false;
            }
            db::Connection& c = mm.IBDAdministrador;
            c.disconnect();
            c.params().clear();
            c.setDatabaseName(adminZ4->path());
            c.params() << QStringLiteral("user_name=") + testing_support::kUser
                       << QStringLiteral("password=") + testing_support::kPassword;
            c.connect();
            mm.IBTAdministrador.start();
            admin::readAccountingLists(mm);
            return true;
        };
    }
    company_run::PlanOptions options() {
        company_run::PlanOptions o;
        o.accountingReader = [this](const QString&) { return company_run::readAccountingYears(*module, adminZ4->path()); };
        return o;
    }

    /// Opens the invoice stage of a company alone, as its own wizard would, and ends.
    void openInvoiceStageAlone(const TestDatabase& db, int company, int group) {
        TFormPrincipal m;
        ASSERT_TRUE(start_up::startUp(m, {QString::number(company), QString::number(group), db.path(), "7",
                                          testing_support::kUser, testing_support::kPassword, "x"}));
        const RunKey k{company, group, 2026};
        m.prepareRun(k);
        SeriesDuplication d(m, k, {});
        series_selection::loadRows(m, k, false);
        EXPECT_TRUE(series_selection::proposeCodes(m, k, false, {}).isEmpty());
        d.duplicateInvoiceSeries();
        m.closeBusinessConnection();
    }

    /// Opens a company's year alone, as a user does from its menu: "Proponer códigos" and
    /// the button of each stage, then every process the menu offers; the accounting link
    /// takes the incoming year when the list offers it, and is cancelled otherwise.
    void openAlone(const TestDatabase& db, int company, int group) {
        TFormPrincipal m;
        ASSERT_TRUE(start_up::startUp(m, {QString::number(company), QString::number(group), db.path(), "7",
                                          testing_support::kUser, testing_support::kPassword, "x"}));
        useLocalAccountingAdministrator(m);
        const RunKey k{company, group, 2026};
        m.prepareRun(k);
        if (TFormAsistente2::processStates(m, k)[0].enabled) {
            DuplicationHooks hooks;
            hooks.askInvoiceSeries = [](const QString& label, int) { ADD_FAILURE() << label.toStdString(); };
            SeriesDuplication d(m, k, hooks);
            const series_selection::Opening opening = series_selection::openingStage(m, k);
            if (opening.stage == series_selection::Stage::Invoices) {
                series_selection::loadRows(m, k, false, opening.onlyPending);
                EXPECT_TRUE(series_selection::proposeCodes(m, k, false, {}).isEmpty());
                d.duplicateInvoiceSeries();
            }
            d.resetProgress(k);
            series_selection::loadRows(m, k, true, m.journal.processOneState(k).open);
            EXPECT_TRUE(series_selection::proposeCodes(m, k, true, {}).isEmpty());
            d.duplicateDocumentSeries();
        }
        CountingProgress progress;
        for (int p = 2; p <= 6; ++p) {
            if (!TFormAsistente2::processStates(m, k)[size_t(p - 1)].enabled)
                continue;
            const journal::RunScope scope(m.journal, k, p);
            if (p == 4) {
                m.tEmpresas.edit();
                m.values.accountingLinkFlag = true;
                admin::runAccountingConnect(m);
                if (!updates::accountingListsRead(m) || !m.qEjercicios.locate("EJERCICIO", db::Value(QString("2026")))) {
                    m.tEmpresas.cancel();
                    admin::closeAdministratorConnection(m);
                    continue;
                }
                m.tEmpresas.fieldByName("EJERCICIOZ4").setAsString("2026");
            }
            updates::runUpdateProcess(m, k, p, progress);
        }
        m.closeBusinessConnection();
    }

    /// Company 8 held by another run, company 10 half opened.
    void prepareScenario(const TestDatabase& db) { openInvoiceStageAlone(db, 10, 2); }
    std::unique_ptr<run_lock::RunLock> holdCompany(int company) {
        auto lock = std::make_unique<run_lock::RunLock>();
        EXPECT_TRUE(lock->acquire(database->path(),
                                  {QStringLiteral("user_name=") + testing_support::kUser,
                                   QStringLiteral("password=") + testing_support::kPassword},
                                  company));
        return lock;
    }
};

const QString kPromptReason =
    "Documentos, A25 - Documentos Generales 2025 → A26: sus series de facturas no se llevan al ejercicio 2026 y "
    "habría que elegirlas a mano";

// The preview reads without writing and names, for each company, exactly what stops it.
TEST_F(ManyCompanies, PreviewNamesExactlyTheReasonsOfEachCompany) {
    prepareScenario(*database);
    const auto held = holdCompany(8);
    const QStringList before = state(*database);
    const std::vector<company_run::Plan> plans =
        company_run::plan(*module, 2026, company_run::listCompanies(*module), options());
    EXPECT_EQ(state(*database), before) << "the preview wrote";

    struct Case {
        int id;
        QStringList reasons;
        int invoices, documents;  ///< series the stages would take
        QString link;             ///< empty: the link does not apply
        bool linkPending;
    };
    const Case cases[] = {
        {1, {}, 4, 8, "«Distribuciones Ibéricas, S.L.» 2026", false},
        {2, {}, 2, 3, "la ficha de la empresa no indica su empresa de Zubal4 SQL", true},
        {5, {}, 4, 8, "", false},
        {6,
         {"Facturas, R25 - Rectificativas 2025: ya existe una serie R26 en el ejercicio 2026",
          "Documentos, B25 - Albaranes Almacén Norte 2025: ya existe una serie B26 en el ejercicio 2026",
          // Its invoice series R25 is not carried: the prompt would have to ask.
          "Documentos, R25 - Devoluciones y Abonos 2025 → R26: sus series de facturas no se llevan al ejercicio 2026 "
          "y habría que elegirlas a mano"},
         3, 7, "", false},
        {7, {"el ejercicio 2025 no tiene series de la empresa: no hay series que duplicar"}, 0, 0, "", false},
        {8, {company_run::lockedReason()}, 4, 8, "", false},
        {9, {}, 4, 8, "el Administrador de Zubal4 SQL no tiene el ejercicio 2026 de «Ñandú Importaciones, S.A.»", true},
        {10, {}, 0, 8, "", false},
        {11, {kPromptReason}, 4, 8, "", false},
    };
    ASSERT_EQ(plans.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto p = std::find_if(plans.begin(), plans.end(), [&](const company_run::Plan& p) { return p.company.id == c.id; });
        ASSERT_NE(p, plans.end());
        EXPECT_EQ(p->reasons, c.reasons);
        EXPECT_EQ(p->runnable(), c.reasons.isEmpty());
        EXPECT_EQ(p->invoiceCodes.size(), c.invoices) << p->invoiceCodes.join(", ").toStdString();
        EXPECT_EQ(p->documentCodes.size(), c.documents) << p->documentCodes.join(", ").toStdString();
        EXPECT_EQ(p->linkApplies, !c.link.isEmpty());
        EXPECT_EQ(p->accountingLink, c.link);
        EXPECT_EQ(p->linkPending, c.linkPending);
    }
    // The codes are those of "Proponer códigos", in the order of the selection.
    EXPECT_EQ(plans.front().company.id, 1);
    EXPECT_EQ(plans.front().invoiceCodes, QStringList({"A25 → A26", "E25 → E26", "P25 → P26", "R25 → R26"}));
    EXPECT_EQ(many_companies::pending(plans), QList<int>({1, 9, 2, 5, 10}));
}

// The run opens exactly the companies nothing stops, each as opening it alone from its
// menu leaves it; the others' rows stay as they were.
TEST_F(ManyCompanies, RunOpensExactlyTheCompaniesWithoutReasonsAsEachOpenedAlone) {
    prepareScenario(*database);
    auto reference = TestDatabase::fromTemplate("demo.fdb");
    addCompanies(*reference);
    prepareScenario(*reference);
    const QList<int> stopped{6, 7, 8, 11};
    const QStringList othersBefore = rowsOf(*database, stopped);

    Recorder progress;
    many_companies::Run run;
    {
        const auto held = holdCompany(8);
        run = many_companies::run(*module, 2026, company_run::listCompanies(*module), [] { return false; }, progress,
                                  options());
    }
    const std::map<int, Status> expected{{1, Status::Done},   {9, Status::Pending}, {2, Status::Pending},
                                         {8, Status::NotRun}, {6, Status::NotRun},  {5, Status::Done},
                                         {10, Status::Done},  {11, Status::NotRun}, {7, Status::NotRun}};
    ASSERT_EQ(run.outcomes.size(), expected.size());
    for (const company_run::Outcome& o : run.outcomes) {
        SCOPED_TRACE(o.company.id);
        EXPECT_EQ(int(o.status), int(expected.at(o.company.id))) << o.reasons.join("; ").toStdString();
    }
    EXPECT_FALSE(run.allDone());
    EXPECT_EQ(progress.lines, QStringList({"1 1 2 3 4 5 6", "9 1 2 3 5 6", "2 1 2 3 5 6", "8", "6", "5 1 2 3 5 6",
                                           "10 1 2 3 5 6", "11", "7"}));
    auto outcome = [&](int id) {
        return *std::find_if(run.outcomes.begin(), run.outcomes.end(), [id](const auto& o) { return o.company.id == id; });
    };
    EXPECT_EQ(outcome(9).reasons, QStringList({"Enlace Zubal4 SQL (proceso 4): el Administrador de Zubal4 SQL no tiene "
                                               "el ejercicio 2026 de «Ñandú Importaciones, S.A.»"}));
    EXPECT_EQ(outcome(1).invoicesCreated, QStringList({"A25 → A26", "E25 → E26", "P25 → P26", "R25 → R26"}));
    EXPECT_EQ(outcome(10).invoicesCreated, QStringList());
    EXPECT_EQ(outcome(10).documentsCreated.size(), 8);
    EXPECT_EQ(outcome(11).reasons, QStringList({kPromptReason}));

    EXPECT_EQ(rowsOf(*database, stopped), othersBefore);
    for (int company : {1, 9, 2, 5, 10})
        openAlone(*reference, company, company == 1 || company == 2 || company == 9 ? 1 : 2);
    const QStringList batch = state(*database), alone = state(*reference);
    EXPECT_TRUE(batch == alone) << difference(batch, alone);

    // Run again, company 8 still held: the companies done stay as they are, and so does
    // everything else.
    const auto heldAgain = holdCompany(8);
    const QStringList after = state(*database);
    const many_companies::Run again =
        many_companies::run(*module, 2026, company_run::listCompanies(*module), [] { return false; }, progress, options());
    for (const company_run::Outcome& o : again.outcomes)
        if (expected.at(o.company.id) == Status::Done) {
            EXPECT_EQ(int(o.status), int(Status::Done)) << o.company.id;
        }
    EXPECT_TRUE(state(*database) == after) << difference(state(*database), after);
    // The menu's company is the run's own again.
    EXPECT_EQ(module->commandLine.companyId, 1);
    EXPECT_EQ(module->tEmpresas.fieldByName("IDEMPRESAS").asInteger(), 1);
}

// A stop between two rows ends the company it is on as interrupted and runs no other; the
// next run goes on where it stopped and ends as an uninterrupted one.
TEST_F(ManyCompanies, StoppedRunGoesOnWhereItStopped) {
    auto reference = TestDatabase::fromTemplate("demo.fdb");
    addCompanies(*reference);
    const std::vector<company_run::Company> chosen =
        many_companies::choose(company_run::listCompanies(*module), {5, 9, 1});
    Recorder progress;
    int asked = 0;
    // Stopped at the third row of process 2 of company 9, the second company.
    const many_companies::Run first = many_companies::run(
        *module, 2026, chosen, [&] { return progress.lines.last().startsWith("9 1 2") && ++asked > 3; }, progress,
        options());
    ASSERT_EQ(first.outcomes.size(), 3u);
    EXPECT_TRUE(first.stopped);
    const Status statuses[] = {Status::Done, Status::Interrupted, Status::NotRun};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(int(first.outcomes[i].status), int(statuses[i])) << first.outcomes[i].reasons.join("; ").toStdString();
    EXPECT_EQ(progress.lines, QStringList({"1 1 2 3 4 5 6", "9 1 2"}));

    progress.lines.clear();
    const many_companies::Run second =
        many_companies::run(*module, 2026, chosen, [] { return false; }, progress, options());
    EXPECT_EQ(progress.lines, QStringList({"1", "9 2 3 5 6", "5 1 2 3 5 6"}));
    for (int company : {1, 9, 5})
        openAlone(*reference, company, company == 5 ? 2 : 1);
    const QStringList resumed = state(*database), alone = state(*reference);
    EXPECT_TRUE(resumed == alone) << difference(resumed, alone);
}

// Each company's lock is checked before each of its processes: a lock whose connection the
// server has ended (an administrator, a network cut) may have another run of the company
// beside this one, so that company stops there and the next one is run as usual.
TEST_F(ManyCompanies, ACompanyWhoseLockIsLostStopsBeforeItsNextProcess) {
    struct EndLockAtProcessTwo : Recorder {
        const TestDatabase* database = nullptr;
        std::unique_ptr<run_lock::RunLock> second;
        void process(int p) override {
            Recorder::process(p);
            if (p != 2 || !lines.last().startsWith("5 "))
                return;
            database->open()->exec("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = "
                                   "(SELECT CONEXION FROM ASISTENTESERIESBLOQUEO WHERE EMPRESA = 5)");
            // Another run of the company may start now.
            second = std::make_unique<run_lock::RunLock>();
            EXPECT_TRUE(second->acquire(database->path(),
                                        {QStringLiteral("user_name=") + testing_support::kUser,
                                         QStringLiteral("password=") + testing_support::kPassword},
                                        5));
        }
    } progress;
    progress.database = database.get();
    const many_companies::Run run = many_companies::run(
        *module, 2026, many_companies::choose(company_run::listCompanies(*module), {5, 10}), [] { return false; },
        progress, options());
    ASSERT_EQ(run.outcomes.size(), 2u);
    EXPECT_EQ(progress.lines, QStringList({"5 1 2", "10 1 2 3 5 6"}));
    EXPECT_EQ(int(run.outcomes[0].status), int(Status::Interrupted));
    EXPECT_EQ(run.outcomes[0].reasons, QStringList{company_run::lockLostReason()});
    EXPECT_EQ(int(run.outcomes[1].status), int(Status::Done)) << run.outcomes[1].reasons.join("; ").toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIES WHERE EMPRESA = 5 AND SERIESFILTROS_SN = 1"), 0);
}

/// Runs `f` on the next modal dialog of type T once it is shown; any other is closed.
template <typename T>
void whenShown(std::function<void(T*)> f) {
    QTimer::singleShot(0, [f] {
        QWidget* modal = QApplication::activeModalWidget();
        if (T* dialog = qobject_cast<T*>(modal)) {
            f(dialog);
            return;
        }
        ADD_FAILURE() << "expected dialog not shown";
        if (auto* d = qobject_cast<QDialog*>(modal))
            d->reject();
    });
}

// The window from the menu: ticks by the space bar and "Marcar pendientes", the preview of
// what stops a ticked company, the question (No by default, and No writes nothing), the
// run, its report, and a company's undo from its row.
TEST_F(ManyCompanies, WindowTicksPreviewsRunsAndUndoes) {
    prepareScenario(*database);
    const auto held = holdCompany(8);
    testing_support::Messages no(false);
    TFormAsistente2 menu(*module, key);
    std::optional<many_companies::Run> reported;
    QList<series_selection::RowProblem> problems;
    bool opened = false;
    menu.showManyCompanies = [&] {
        opened = true;
        TFormVariasEmpresas w(*module, key, &menu);
        w.planOptions = options();
        w.showProblems = [&](const QString&, const QList<series_selection::RowProblem>& p) { problems = p; };
        w.showRunReport = [&](const many_companies::Run& r) { reported = r; };
        w.show();
        ASSERT_EQ(w.plans().size(), 9u);
        auto* table = w.findChild<QTableWidget*>("TablaEmpresas");
        auto click = [&](const char* name) { QTest::mouseClick(w.findChild<QPushButton*>(name), Qt::LeftButton); };
        // The space bar ticks and unticks the current row, whatever its cell.
        table->setCurrentCell(w.rowOf(6), 3);
        QTest::keyClick(table, Qt::Key_Space);
        EXPECT_EQ(w.ticked(), QList<int>({6}));
        QTest::keyClick(table, Qt::Key_Space);
        EXPECT_TRUE(w.ticked().isEmpty());
        click("BotonMarcarPendientes");
        EXPECT_EQ(w.ticked(), QList<int>({1, 9, 2, 5, 10}));
        w.setTicked(6, true);
        click("BotonVistaPrevia");
        ASSERT_EQ(problems.size(), 3);
        EXPECT_EQ(problems[0].row, "6 - Colisiones del Ebro, S.L.");
        // No, the default answer, writes nothing.
        const QStringList before = state(*database);
        click("BotonAbrir");
        ASSERT_FALSE(no.shown.isEmpty());
        EXPECT_TRUE(no.shown.last().startsWith("¿Abrir el ejercicio 2026 de 5 empresas?")) << no.shown.last().toStdString();
        EXPECT_FALSE(w.lastRun());
        EXPECT_EQ(state(*database), before);
        {
            testing_support::Messages yes(true);
            click("BotonAbrir");
        }
        ASSERT_TRUE(w.lastRun());
        ASSERT_TRUE(reported);
        EXPECT_EQ(reported->outcomes.size(), 6u);
        EXPECT_EQ(reported->summary(), "6 empresas: 3 abiertas, 2 pendientes, 1 no abierta")
            << reported->summary().toStdString();
        EXPECT_EQ(table->item(w.rowOf(5), 9)->text(), "Abierta");
        EXPECT_TRUE(table->item(w.rowOf(6), 9)->text().startsWith("No abierta: Facturas, R25"));
        // Company 5's opening undone from its row, on the menu's page.
        table->setCurrentCell(w.rowOf(5), 3);
        whenShown<TFormInformeApertura>([](TFormInformeApertura* question) {
            EXPECT_EQ(question->windowTitle(), "  Deshacer apertura");
            question->findChild<QPushButton*>("BotonConfirmarDeshacer")->click();
        });
        click("BotonDeshacer");
        EXPECT_EQ(w.plans()[size_t(w.rowOf(5))].doneText(), "ninguno");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE EMPRESA = 5 AND EJERCICIO = 2026"), 0);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE EMPRESA = 10 AND EJERCICIO = 2026"), 4);
    };
    menu.show();
    QTest::mouseClick(menu.findChild<QPushButton*>("BotonVariasEmpresas"), Qt::LeftButton);
    EXPECT_TRUE(opened);
    // The menu is the run's company's again, with process 1 done.
    EXPECT_EQ(module->tEmpresas.fieldByName("IDEMPRESAS").asInteger(), 1);
    EXPECT_TRUE(TFormAsistente2::processStates(*module, key)[0].done);
}

// The window answers while it runs: "Cancelar", pressed as soon as the run has begun,
// stops the company at the row it is on and runs no other; nothing of the next one is written.
TEST_F(ManyCompanies, WindowCancelarStopsTheRunAtItsRow) {
    TFormVariasEmpresas w(*module, key);
    w.planOptions = options();
    std::optional<many_companies::Run> reported;
    w.showRunReport = [&](const many_companies::Run& r) { reported = r; };
    w.showProblems = [](const QString&, const QList<series_selection::RowProblem>&) {};
    w.show();
    w.setTicked(5, true);
    w.setTicked(10, true);
    bool pressedWhileRunning = false;
    QTimer::singleShot(0, &w, [&] {
        auto* cancel = w.findChild<QPushButton*>("BotonCancelar");
        pressedWhileRunning = w.running() && cancel->isEnabled();
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    {
        testing_support::Messages yes(true);
        QTest::mouseClick(w.findChild<QPushButton*>("BotonAbrir"), Qt::LeftButton);
    }
    EXPECT_TRUE(pressedWhileRunning);
    ASSERT_TRUE(reported);
    EXPECT_TRUE(reported->stopped);
    ASSERT_EQ(reported->outcomes.size(), 2u);
    EXPECT_NE(int(reported->outcomes[0].status), int(Status::Done));
    EXPECT_EQ(int(reported->outcomes[1].status), int(Status::NotRun));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE EMPRESA = 10 AND EJERCICIO = 2026"), 0);
    EXPECT_FALSE(w.running());
}

/// The program as a scheduled job starts it: the seven parameters, then the options.
struct Batch {
    int exitCode = -1;
    QString out, errors;
};
Batch runBatch(const TestDatabase& db, const QString& settingsFile, const QStringList& options) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ASISTENTE_SETTINGS_FILE", settingsFile);
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ASISTENTE_PROGRAM),
            QStringList{"1", "1", db.path(), "7", testing_support::kUser, testing_support::kPassword, "0"} + options);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
}

// From the command line, without a display: 0 only when every chosen company is done, 1
// otherwise with what was left named; the report written to the file given.
TEST_F(ManyCompanies, CommandLineExitStatusesAndReport) {
    QTemporaryDir out;
    const QString report = out.filePath("informe.pdf");
    const QString settingsFile = settingsDir->filePath("settings.ini");
    module.reset();  // the program takes company 1's run lock itself
    struct Case {
        QStringList options;
        int exitCode;
        QStringList said;  ///< on standard output
        QString error;     ///< on standard error
    };
    const Case cases[] = {
        {{"--varias-empresas=5", "--ejercicio=2026", "--informe=" + report},
         0,
         {"Apertura del ejercicio 2026 de 1 empresa", "5 - Copia Ibérica, S.L.: proceso 1 (Nuevas series)",
          "5 - Copia Ibérica, S.L.: proceso 6 (Fabricación)", "5 - Copia Ibérica, S.L.: Abierta",
          "Informe guardado en " + report, "1 empresa: 1 abierta"},
         {}},
        {{"--varias-empresas=5,7,999", "--ejercicio=2026"},
         1,
         {"5 - Copia Ibérica, S.L.: Abierta",
          "Sin abrir: la empresa 999 no existe en la base de datos",
          "Sin abrir: 7 - Vacía de Series, S.A. (No abierta): el ejercicio 2025 no tiene series de la empresa: no hay "
          "series que duplicar"},
         {}},
        {{"--varias-empresas=5", "--ejercicio=dos mil"}, 1, {}, "«dos mil» no es un ejercicio"},
        {{"--varias-empresas=5", "--otra"}, 1, {}, "Opción desconocida: --otra"},
        {{"--informe=" + report}, 1, {}, "Indique las empresas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(" ").toStdString());
        const Batch b = runBatch(*database, settingsFile, c.options);
        EXPECT_EQ(b.exitCode, c.exitCode) << b.out.toStdString() << b.errors.toStdString();
        for (const QString& line : c.said)
            EXPECT_TRUE(b.out.contains(line)) << line.toStdString() << "\n" << b.out.toStdString();
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(b.errors.contains(c.error)) << b.errors.toStdString();
        }
        EXPECT_FALSE(b.out.contains(testing_support::kPassword));
    }
    QFile pdf(report);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // Its text as a PDF reader shows it (poppler's pdftotext, when installed).
    QProcess text;
    text.start("pdftotext", {"-layout", report, "-"});
    if (text.waitForFinished(60000) && text.exitStatus() == QProcess::NormalExit && text.exitCode() == 0) {
        const QString page = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        EXPECT_TRUE(page.contains("Apertura de varias empresas del ejercicio 2026")) << page.toStdString();
        EXPECT_TRUE(page.contains("por SYSDBA")) << page.toStdString();
        EXPECT_TRUE(page.contains("5 - Copia Ibérica, S.L.")) << page.toStdString();
        EXPECT_TRUE(page.contains("A25 → A26")) << page.toStdString();
    }
}

// SIGTERM ends the command line's run at the row it is on, as Cancelar does: what was
// left is named and the status is 1; the same command again goes on where each company
// stopped and ends as opening each alone does.
TEST_F(ManyCompanies, CommandLineEndedBySigtermGoesOnWhereItStopped) {
    prepareScenario(*database);
    auto reference = TestDatabase::fromTemplate("demo.fdb");
    addCompanies(*reference);
    prepareScenario(*reference);
    const QString settingsFile = settingsDir->filePath("settings.ini");
    module.reset();  // the program takes company 1's run lock itself
    const QStringList options{"--varias-empresas=5,10", "--ejercicio=2026"};
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ASISTENTE_SETTINGS_FILE", settingsFile);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ASISTENTE_PROGRAM),
                QStringList{"1", "1", database->path(), "7", testing_support::kUser, testing_support::kPassword, "0"} +
                    options);
        QString out;
        while (!out.contains("proceso 2") && p.waitForReadyRead(60000))
            out += QString::fromLocal8Bit(p.readAllStandardOutput());
        ASSERT_TRUE(out.contains("proceso 2")) << out.toStdString();
        p.terminate();
        ASSERT_TRUE(p.waitForFinished(60000));
        out += QString::fromLocal8Bit(p.readAllStandardOutput());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1) << out.toStdString();
        EXPECT_TRUE(out.contains("Sin abrir: ")) << out.toStdString();
    }
    const Batch again = runBatch(*database, settingsFile, options);
    EXPECT_EQ(again.exitCode, 0) << again.out.toStdString() << again.errors.toStdString();
    openAlone(*reference, 5, 2);
    openAlone(*reference, 10, 2);
    const QStringList resumed = state(*database), alone = state(*reference);
    EXPECT_TRUE(resumed == alone) << difference(resumed, alone);
}

// The window and the report's PDF for the README, taken when ASISTENTE_SCREENSHOTS names a
// folder (tools/take-screenshots); skipped otherwise.
TEST_F(ManyCompanies, Screenshots) {
    const QString folder = qEnvironmentVariable("ASISTENTE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set ASISTENTE_SCREENSHOTS to a folder to take them";
    QDir().mkpath(folder);
    prepareScenario(*database);
    const auto held = holdCompany(8);
    TFormVariasEmpresas w(*module, key);
    w.planOptions = options();
    std::optional<many_companies::Run> reported;
    w.showRunReport = [&](const many_companies::Run& r) { reported = r; };
    w.showProblems = [](const QString&, const QList<series_selection::RowProblem>&) {};
    w.resize(1100, 620);
    w.show();
    w.tickPending();
    w.setTicked(6, true);
    auto* table = w.findChild<QTableWidget*>("TablaEmpresas");
    table->setCurrentCell(w.rowOf(6), 3);
    QApplication::processEvents();
    w.grab().save(folder + "/varias-empresas.png");
    {
        testing_support::Messages yes(true);
        w.openYear();
    }
    ASSERT_TRUE(reported);
    table->setCurrentCell(w.rowOf(9), 3);
    QApplication::processEvents();
    w.grab().save(folder + "/varias-empresas-resultado.png");
    TFormInformeVariasEmpresas report(many_companies::title(*reported), many_companies::html(*reported));
    report.resize(900, 640);
    report.show();
    QApplication::processEvents();
    report.grab().save(folder + "/informe-varias-empresas.png");
    // The PDF's pages as pictures, as a PDF viewer shows the file (poppler's pdftoppm).
    QTemporaryDir tmp;
    ASSERT_TRUE(TFormInformeVariasEmpresas::writePdf(many_companies::title(*reported), many_companies::html(*reported),
                                                     tmp.filePath("informe.pdf")));
    QProcess pages;
    pages.start("pdftoppm", {"-png", "-r", "60", tmp.filePath("informe.pdf"), folder + "/informe-varias-empresas-pdf"});
    if (!pages.waitForFinished(60000) || pages.exitCode() != 0)
        GTEST_SKIP() << "pdftoppm (poppler-utils) is needed for the PDF's pages";
}

} // namespace many_testing
