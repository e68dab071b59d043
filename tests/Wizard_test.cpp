// Start-up, the wizard loop, the opening step and the process menu, on copies of
// the demo database.
#include "TestDatabase.h"
#include "TestMessages.h"

#include "opening/Journal.h"
#include "opening/StartUp.h"
#include "opening/Principal.h"
#include "app/WizardLoop.h"
#include "components/Dialogs.h"
#include "components/zkBoton.h"
#include "wizard/Asistente1.h"
#include "wizard/Asistente2.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace testing_support;
using zk::Value;

namespace {

// Fixture for every test below: googletest builds a new one per test, so each gets its own
// database copy and its own TFormPrincipal. The tests drive the module, its dialogs or WizardLoop
// through the module's connection, and use exec and scalar to change or check data from outside
// it. Those two work on separate attachments, so what scalar finds has really been committed.
// ProcessMenu builds on this class with a module already started and prepared for key.
class WizardRun : public ::testing::Test {
protected:
    void SetUp() override {
        database = TestDatabase::fromTemplate("demo.fdb");
        module = std::make_unique<TFormPrincipal>();
    }
    // The seven start-up parameters by position: index 2 is the database path, 3 the user id (7),
    // 4 and 5 the login, and 6 ends up in commandLine.parameter7.
    QStringList arguments(const QString& user = kUser) const {
        return {"1", "1", database->path(), "7", user, kPassword, "x"};
    }
    /// Runs one statement on a second attachment and commits it.
    void exec(const QString& sql) {
        // The attachment lives only for this call. Without the commit below, the module's
        // connection would not see the change.
        auto s = database->open();
        s->exec(sql);
        s->transaction.commit();
    }
    // Opens a new attachment on each call, so the query sees everything committed up to now and
    // nothing the module still holds uncommitted.
    int scalar(const QString& sql) {
        auto s = database->open();
        return s->scalar(sql).toInt();
    }

    // Declared before module so that it is destroyed after it: members go in reverse order, and
    // the module may still be connected to the database.
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<TFormPrincipal> module;
    // Company 1 opening 2026. A test that changes incomingYear has to call prepareRun again before
    // it shows the menu.
    RunKey key{1, 1, 2026};
};

TEST_F(WizardRun, RefusedStartsTouchNoDatabase) {
    struct Case { QStringList args; QString message; };
    // The path names no existing database, so these starts must be refused from the parameters
    // alone. The last case has all seven; it fails on the user name, whose lower case is not
    // accepted as SYSDBA.
    const Case cases[] = {
        {{}, "Error, faltan parametros de entrada"},
        // Too few to tell the company, the database and the user: missing, not "''" as a number.
        {{"1"}, "Error, faltan parametros de entrada"},
        {{"1", "1", "/no/such.fdb"}, "Error, faltan parametros de entrada"},
        {{"1", "1", "/no/such.fdb", "7", "sysdba", kPassword, "x"},
         "Este proceso solo se puede realizar como usuario SYSDBA."},
    };
    for (const Case& c : cases) {
        Messages messages;
        EXPECT_FALSE(start_up::startUp(*module, c.args));
        // Comparing the whole list also proves that exactly one message was shown.
        EXPECT_EQ(messages.shown, QStringList{c.message});
        EXPECT_FALSE(module->IBDNegocio.connected());
    }
}

TEST_F(WizardRun, NonIntegerParameterIsRefusedWithItsText) {
    // Caught by hand rather than with EXPECT_THROW because the text matters: it must quote the
    // value that failed. FAIL is reached only when nothing is thrown.
    try {
        // The database path is valid here, so the closed connection checked at the end shows that
        // the number is refused before anything is opened.
        start_up::startUp(*module, {"1", "uno", database->path(), "7", kUser, kPassword, "x"});
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "'uno' no es un valor entero válido");
    }
    EXPECT_FALSE(module->IBDNegocio.connected());
}

TEST_F(WizardRun, StartUpAddsTheCompanyColumnOnceAndOpensTheCompany) {
    ASSERT_TRUE(start_up::startUp(*module, arguments()));
    EXPECT_EQ(module->commandLine.companyId, 1);
    EXPECT_EQ(module->commandLine.userId, 7);
    EXPECT_EQ(module->commandLine.parameter7, "x");
    EXPECT_EQ(module->tEmpresas.fieldByName("IDEMPRESAS").asInteger(), 1);
    // RDB$RELATION_FIELDS is Firebird's own table of columns, one row for each column of a table.
    // Read through a second attachment, a count of 1 means that the column exists and its creation
    // was committed.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'ASISTENTESERIES' "
                     "AND RDB$FIELD_NAME = 'EMPRESA'"),
              1);
    // A second run finds the column and starts all the same.
    module.reset();
    // The reset above comes first because assignment alone would build the new module while the
    // old one, still connected, was alive.
    module = std::make_unique<TFormPrincipal>();
    EXPECT_TRUE(start_up::startUp(*module, arguments()));
}

TEST_F(WizardRun, LoopRunsChosenProcessesUntilFinalizarAndCommitsHard) {
    // One entry is taken each time the menu is shown. 0 chooses nothing and must bring the menu
    // back; 1 leads to the series selection; 4 and 2 lead to the update dialog. Five entries
    // therefore give five "menu" marks in the expected list, with one "series" and two "update"
    // marks between them.
    std::vector<int> menuChoices{0, 1, 4, 2, -1}; // -1: Finalizar
    std::vector<QString> shown;
    WizardLoop loop;
    // The hooks stand in for the windows and answer at once, so the loop runs without a user.
    loop.showOpeningStep = [](TFormPrincipal&) {
        return TFormAsistente1::Choice{TFormAsistente1::Choice::Outcome::Continue, 2026};
    };
    loop.showProcessMenu = [&](TFormPrincipal&, const RunKey& runKey) {
        EXPECT_EQ(runKey.companyId, 1);
        EXPECT_EQ(runKey.incomingYear, 2026);
        const int choice = menuChoices.front();
        menuChoices.erase(menuChoices.begin());
        shown.push_back("menu");
        // The fields are the process and the end flag, so -1 becomes {0, true} and any other entry
        // {choice, false}.
        return choice < 0 ? TFormAsistente2::Choice{0, true} : TFormAsistente2::Choice{choice, false};
    };
    loop.showSeriesSelection = [&](TFormPrincipal& m, const RunKey&, int) {
        shown.push_back("series");
        // Work posted by a process survives the hard commit at the end.
        m.tSeriesFacturas.setParam("ParIdEmpresa", Value(int32_t(1)));
        // The parameter has to be set before opening, and the record put in edit mode before its
        // field changes. Only post is called here; committing is left to the loop.
        m.tSeriesFacturas.open();
        m.tSeriesFacturas.first();
        m.tSeriesFacturas.edit();
        m.tSeriesFacturas.fieldByName("NOMBRE").setAsString("Renombrada");
        m.tSeriesFacturas.post();
    };
    loop.showUpdateDialog = [&](TFormPrincipal& m, const RunKey&, int process) {
        // Records whether tEmpresas is in edit mode when the dialog opens; the expected "edit=1"
        // requires it for both process 4 and process 2.
        shown.push_back(QString("update %1 edit=%2").arg(process).arg(m.tEmpresas.editing()));
    };
    int connects = 0;
    // Refuses the connection. The expected list still holds "update 4", so a refusal does not keep
    // the process from opening. The lambda refers to a local counter although the module outlives
    // the test body, so it must not be called after the run.
    module->accountingConnect = [&](TFormPrincipal& m) {
        EXPECT_TRUE(m.values.accountingLinkFlag);
        ++connects;
        return false;
    };
    loop.run(*module, arguments());
    EXPECT_EQ(shown, (std::vector<QString>{"menu", "menu", "series", "menu", "update 4 edit=1", "menu",
                                           "update 2 edit=1", "menu"}));
    // Two update processes ran but only one connection was asked for.
    EXPECT_EQ(connects, 1);
    EXPECT_FALSE(module->IBDNegocio.connected());
    // The connection is closed by now, so the renamed series can be found only if the loop
    // committed what the hook posted.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE NOMBRE = 'Renombrada'"), 1);
}

TEST_F(WizardRun, CancelarOnTheOpeningStepEndsWithoutTheMenu) {
    bool menuShown = false;
    WizardLoop loop;
    loop.showOpeningStep = [](TFormPrincipal&) {
        return TFormAsistente1::Choice{TFormAsistente1::Choice::Outcome::Cancel, 0};
    };
    // Should not be reached. It still answers with the end flag, so that a loop that got here
    // would stop and fail the check instead of showing the menu for ever.
    loop.showProcessMenu = [&](TFormPrincipal&, const RunKey&) {
        menuShown = true;
        return TFormAsistente2::Choice{0, true};
    };
    loop.run(*module, arguments());
    EXPECT_FALSE(menuShown);
    EXPECT_FALSE(module->IBDNegocio.connected());
}

// --- the opening step --------------------------------------------------------

TEST_F(WizardRun, OpeningStepProposesThisYearAndTakesWhatIsTyped) {
    TFormAsistente1 dialog(*module);
    EXPECT_EQ(dialog.windowTitle(), "  Asistente para la Apertura de Ejercicio");
    EXPECT_EQ(dialog.size(), QSize(579, 420));
    auto* year = dialog.findChild<QSpinBox*>("RxSpinEditEjercicio");
    auto* siguiente = dialog.findChild<QPushButton*>("Siguiente");
    // Fatal on purpose: the lines below use both pointers.
    ASSERT_TRUE(year && siguiente);
    EXPECT_EQ(siguiente->text(), "Siguiente  >");
    EXPECT_EQ(dialog.findChild<QPushButton*>("Cancelar")->text(), "&Cancelar");
    EXPECT_TRUE(dialog.findChild<QLabel*>("LabelTitulo")->text().startsWith("\n  Asistente para crear las nuevas SERIES"));
    dialog.show();
    EXPECT_EQ(year->value(), QDate::currentDate().year());
    // A year other than the proposed one, so the choice checked below can only come from the
    // field.
    year->setValue(2019);
    QTest::mouseClick(siguiente, Qt::LeftButton);
    EXPECT_EQ(dialog.choice().outcome, TFormAsistente1::Choice::Outcome::Continue);
    EXPECT_EQ(dialog.choice().incomingYear, 2019);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(WizardRun, EnterInTheYearFieldGoesOnAndOnAButtonPressesThatButton) {
    // The first round presses Return in the year field, the second on Siguiente; both must give
    // the same choice.
    for (bool onTheButton : {false, true}) {
        TFormAsistente1 dialog(*module);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // Keyboard focus takes effect only in an active window, so the test waits for it before
        // calling setFocus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        auto* year = dialog.findChild<QSpinBox*>("RxSpinEditEjercicio");
        auto* siguiente = dialog.findChild<QPushButton*>("Siguiente");
        auto* cancelar = dialog.findChild<QPushButton*>("Cancelar");
        // With no default button, Return in the year field has to be handled by the dialog itself,
        // and Return on a button belongs to that button.
        EXPECT_FALSE(siguiente->isDefault());
        EXPECT_FALSE(cancelar->isDefault());
        // The year typed and Return, where the year is: the step goes on with it.
        year->setFocus();
        // Selects the proposed year so that the typed digits replace it instead of being added to
        // it.
        QTest::keyClick(year, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(year, "2027");
        QWidget* focused = year;
        if (onTheButton) {
            // The typed year has to survive the focus leaving the field.
            siguiente->setFocus();
            focused = siguiente;
        }
        QTest::keyClick(focused, Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible()) << onTheButton;
        EXPECT_EQ(dialog.choice().outcome, TFormAsistente1::Choice::Outcome::Continue) << onTheButton;
        EXPECT_EQ(dialog.choice().incomingYear, 2027) << onTheButton;
    }
    // Return on Cancelar cancels.
    TFormAsistente1 dialog(*module);
    dialog.show();
    auto* cancelar = dialog.findChild<QPushButton*>("Cancelar");
    // Return must not be taken as "go on" wherever it is pressed: here it has to reach the focused
    // button.
    cancelar->setFocus();
    QTest::keyClick(cancelar, Qt::Key_Return);
    EXPECT_EQ(dialog.choice().outcome, TFormAsistente1::Choice::Outcome::Cancel);
}

TEST_F(WizardRun, EscOnTheOpeningStepActsAsCancelar) {
    TFormAsistente1 dialog(*module);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // Closing is not enough; the outcome must be set too, since the loop decides by it whether to
    // show the menu.
    EXPECT_EQ(dialog.choice().outcome, TFormAsistente1::Choice::Outcome::Cancel);
    EXPECT_FALSE(dialog.isVisible());
}

// --- the process menu ----------------------------------------------------------

class ProcessMenu : public WizardRun {
protected:
    // The base set-up must run first, as it creates the database and the module. Start-up then
    // ensures the EMPRESA column that addRow fills, and prepareRun sets the module to the key's
    // year. If the assertion fails, googletest skips the test body.
    void SetUp() override {
        WizardRun::SetUp();
        ASSERT_TRUE(start_up::startUp(*module, arguments()));
        module->prepareRun(key);
    }
    // Inserts one run row and commits it. Each arg call fills the lowest-numbered marker left, so
    // the calls must keep the order %1 to %9, although %9, the year, stands first among them in
    // the SQL. Ids come from the generator, so rows inserted later get higher ids. empresa is put
    // into the SQL as it is, not as a quoted text.
    void addRow(int facturas, int documentos, int actividad = 0, int filtros = 0, int enlace = 0, int preferencias = 0,
                int produccion = 0, const char* empresa = "1", int year = 2026) {
        exec(QString("INSERT INTO ASISTENTESERIES (IDASISTENTESERIES, IDSERIEFACTURAVENTA, IDSERIEFACTURACOMPRA, "
                     "EJERCICIO, SERIESFACTURAS_SN, SERIESDOCUMENTOS_SN, SERIESACTIVIDAD_SN, SERIESFILTROS_SN, "
                     "ENLACECONTABLE_SN, SERIESPREFERENCIAS_SN, SERIESPRODUCCION_SN, EMPRESA) VALUES "
                     "(GEN_ID(GENIDASISTENTESERIES, 1), 1, 1, %9, %1, %2, %3, %4, %5, %6, %7, %8)")
                 .arg(facturas).arg(documentos).arg(actividad).arg(filtros).arg(enlace).arg(preferencias)
                 .arg(produccion).arg(empresa).arg(year));
    }
    /// Enabled and checked state of the six processes, as "EC" letters: E enabled, C checked.
    QStringList showMenuState() {
        // A new dialog on each call, so the states come from the rows as they are now.
        TFormAsistente2 dialog(*module, key);
        dialog.show();
        // Both arrays follow the process order: index i belongs to process i + 1.
        const char* buttons[] = {"zkBotonSeries", "zkBotonSeriesActividad", "zkBotonFiltros",
                                 "zkBotonEnlaceContable", "zkBotonPreferencias", "zkBotonProduccion"};
        const char* boxes[] = {"CheckBoxCrearSeries", "CheckBoxActividadSerie", "CheckBoxFiltros",
                               "CheckBoxEnlaceContable", "CheckBoxPreferencias", "CheckBoxProduccion"};
        QStringList out;
        for (int i = 0; i < 6; ++i) {
            auto* b = dialog.findChild<TzkBoton*>(buttons[i]);
            auto* c = dialog.findChild<QCheckBox*>(boxes[i]);
            out << QString(b->isEnabled() ? "E" : "-") + (c->isChecked() ? "C" : "-");
            // The boxes only display progress, so they stay disabled whatever the state.
            EXPECT_FALSE(c->isEnabled());
        }
        return out;
    }
};

TEST_F(ProcessMenu, StatesFollowTheWizardRunRows) {
    EXPECT_EQ(showMenuState(), (QStringList{"E-", "--", "--", "--", "--", "--"}));
    // Invoice series done but document series not: process 1 counts as unfinished, so it stays
    // enabled and unticked and the other five stay locked.
    addRow(1, 0);
    EXPECT_EQ(showMenuState(), (QStringList{"E-", "--", "--", "--", "--", "--"}));
    exec("UPDATE ASISTENTESERIES SET SERIESDOCUMENTOS_SN = 1 WHERE EJERCICIO = 2026");
    // With both flags set, process 1 is ticked and closed and the other five open.
    EXPECT_EQ(showMenuState(), (QStringList{"-C", "E-", "E-", "E-", "E-", "E-"}));
    // Each update process closes by its own flag: setting those of 2 and 4 leaves 3, 5 and 6
    // available.
    exec("UPDATE ASISTENTESERIES SET SERIESACTIVIDAD_SN = 1, ENLACECONTABLE_SN = 1 WHERE EJERCICIO = 2026");
    EXPECT_EQ(showMenuState(), (QStringList{"-C", "-C", "E-", "-C", "E-", "E-"}));
}

TEST_F(ProcessMenu, TheLastRowDecidesTheUpdateButtonsAndNoRowUnticksABox) {
    struct Row { int facturas, documentos, actividad, filtros, enlace, preferencias, produccion; };
    struct Case { const char* what; std::vector<Row> rows; QStringList state; };
    // A box is ticked if any row has its flag, while an update button looks at the last row only.
    // In the second case process 2 is done on the first row but not on the last, giving "EC";
    // process 3 is done on the last, giving "-C". In the first case the last row lacks the
    // document series, so buttons 2 to 6 are all disabled, though the boxes of 1 and 2 stay
    // ticked.
    const Case cases[] = {
        {"complete first row, invoices-only last row",
         {{1, 1, 1, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0}},
         {"-C", "-C", "--", "--", "--", "--"}},
        {"invoices-only first row, complete last row",
         {{1, 0, 1, 0, 0, 0, 0}, {1, 1, 0, 1, 0, 0, 0}},
         {"-C", "EC", "-C", "E-", "E-", "E-"}},
        {"every process done on the first row only",
         {{1, 1, 1, 1, 1, 1, 1}, {1, 1, 0, 0, 0, 0, 0}},
         {"-C", "EC", "EC", "EC", "EC", "EC"}},
    };
    // Each case in a year of its own, its rows inserted first to last.
    int year = 2030;
    for (const Case& c : cases) {
        // The years run 2031, 2032, 2033, so no case sees another's rows. The module must be
        // prepared again after each change of key, and addRow needs the year passed because its
        // default is 2026.
        key.incomingYear = ++year;
        module->prepareRun(key);
        for (const Row& r : c.rows)
            addRow(r.facturas, r.documentos, r.actividad, r.filtros, r.enlace, r.preferencias, r.produccion, "1",
                   year);
        EXPECT_EQ(showMenuState(), c.state) << c.what;
    }
}

TEST_F(ProcessMenu, AccountingLinkNeedsZubal4) {
    // The row marks process 4 as done, yet with the accounting program set below it must show
    // neither enabled nor ticked; the other processes are unaffected.
    addRow(1, 1, 0, 0, 1);
    exec("UPDATE EMPRESAS SET PROGRAMACONTABLE = 'Zubal4 sql' WHERE IDEMPRESAS = 1");
    // tEmpresas still holds the record read at start-up, and the update came from another
    // attachment, so it is reopened to read the new value.
    module->tEmpresas.close();
    module->tEmpresas.open();
    EXPECT_EQ(showMenuState(), (QStringList{"-C", "E-", "E-", "--", "E-", "E-"}));
}

TEST_F(ProcessMenu, LegacyRowsGetTheCompanyOfTheFirstRowsSalesSeries) {
    // The demo holds two company-less rows of 2025 whose sales series belong to company 1.
    key.incomingYear = 2025;
    module->prepareRun(key);
    // Checks the starting point: without two such rows the count after the menu would prove
    // nothing.
    ASSERT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIES WHERE EJERCICIO = 2025 AND EMPRESA IS NULL"), 2);
    // Showing the menu is what fills in the company. The next count uses another attachment, so
    // the change must be committed by the time this returns.
    const QStringList state = showMenuState();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIES WHERE EJERCICIO = 2025 AND EMPRESA = 1"), 2);
    EXPECT_EQ(state.first(), "-C");
}

TEST_F(ProcessMenu, ButtonsSetTheChosenProcessOrTheEndFlag) {
    addRow(1, 1);
    const char* buttons[] = {"zkBotonSeries", "zkBotonSeriesActividad", "zkBotonFiltros",
                             "zkBotonEnlaceContable", "zkBotonPreferencias", "zkBotonProduccion"};
    // Starts at 1 because the row above completes process 1 and so disables its button.
    for (int i = 1; i < 6; ++i) {
        TFormAsistente2 dialog(*module, key);
        dialog.show();
        auto* b = dialog.findChild<TzkBoton*>(buttons[i]);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_EQ(dialog.choice().process, i + 1);
        EXPECT_FALSE(dialog.choice().end);
        EXPECT_FALSE(dialog.isVisible());
    }
    TFormAsistente2 dialog(*module, key);
    dialog.show();
    // Has to exist before the click, since the question is asked while the click is being handled.
    Messages messages(false);  // the year's report, offered at the end, is declined
    QTest::mouseClick(dialog.findChild<QPushButton*>("zkButton1"), Qt::LeftButton);
    EXPECT_TRUE(dialog.choice().end);
    EXPECT_EQ(dialog.choice().process, 0);
    EXPECT_EQ(messages.shown, QStringList{TFormAsistente2::reportOffer(key.incomingYear)});
}

// The menu by keyboard alone: Alt and a process's number press that process's button
// while it is enabled; it opens on Finalizar, which Return presses; Alt+I and Alt+D reach
// the report and the undo.
TEST_F(ProcessMenu, EveryProcessAndButtonIsReachedByKeysAndReturnEnds) {
    addRow(1, 1, 1);  // process 2 done: its button is disabled
    // Processes 1 and 2 are done, so Alt+1 and Alt+2 must leave the choice at 0 and the menu open.
    const struct {
        int process;
        bool chosen;
    } cases[] = {{1, false}, {2, false}, {3, true}, {4, true}, {5, true},
                 {6, true}};
    for (const auto& c : cases) {
        TFormAsistente2 dialog(*module, key);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // Qt's digit keys are consecutive, so Key_0 + 3 is Key_3. The result is checked at once,
        // with no wait like the one the letter shortcuts need below.
        QTest::keyClick(&dialog, Qt::Key(Qt::Key_0 + c.process), Qt::AltModifier);
        EXPECT_EQ(dialog.choice().process, c.chosen ? c.process : 0) << c.process;
        EXPECT_EQ(dialog.isVisible(), !c.chosen) << c.process;
    }
    TFormAsistente2 dialog(*module, key);
    int reports = 0, manyCompanies = 0;
    // Counting hooks replace the windows these two buttons would open.
    dialog.showReport = [&](int) { ++reports; };
    dialog.showManyCompanies = [&] { ++manyCompanies; };
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* finalizar = dialog.findChild<QPushButton*>("zkButton1");
    EXPECT_EQ(QApplication::focusWidget(), finalizar);
    EXPECT_TRUE(finalizar->isDefault());
    EXPECT_EQ(dialog.findChild<TzkBoton*>("zkBotonFiltros")->toolTip(), "Alt+3");
    QTest::keyClick(&dialog, Qt::Key_V, Qt::AltModifier);
    // Waits up to 50 times 20 ms, about a second, and stops as soon as the hook has run.
    for (int wait = 0; wait < 50 && manyCompanies == 0; ++wait)
        QTest::qWait(20);  // a mnemonic presses its button as a click shown on screen, after a moment
    EXPECT_EQ(manyCompanies, 1);
    QTest::keyClick(&dialog, Qt::Key_I, Qt::AltModifier);
    for (int wait = 0; wait < 50 && reports == 0; ++wait)
        QTest::qWait(20);
    EXPECT_EQ(reports, 1);
    // Neither the report nor the many-companies window ends the menu.
    EXPECT_TRUE(dialog.isVisible());
    Messages messages(false);  // the report offered at the end is declined
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(dialog.choice().end);
    EXPECT_FALSE(dialog.isVisible());
}

// Under process 1's line the menu says what the year's last update process or undo did,
// counted from the journal rows of that run.
TEST_F(ProcessMenu, SaysWhatTheLastUpdateOrUndoDid) {
    journal::Journal& j = module->journal;
    auto line = [&] {
        // Makes the journal rows written so far permanent while keeping the transaction's context
        // open; the new dialog then reads them.
        module->IBTNegocio.commitRetaining();
        TFormAsistente2 dialog(*module, key);
        dialog.show();
        return dialog.findChild<QLabel*>("LabelUltimaAccion")->text();
    };
    EXPECT_EQ(line(), "");
    {
        // The run lasts as long as its block; the closing brace ends it before the menu is read.
        const journal::RunScope run(j, key, 2);
        j.started();
        for (int activity = 1; activity <= 11; ++activity)
            j.createdActivityRow(40, activity);
        // Journalled but left out of the sentence, which counts only the 11 activity rows.
        j.changed("ASISTENTESERIES", 1, "SERIESACTIVIDAD_SN", Value(0), Value(1));
        j.finished();
    }
    EXPECT_EQ(line(), "Proceso 2 terminado: 11 filas de series por actividad copiadas");
    {
        // finished() is not called here, so the run is reported as interrupted, with what it had
        // done until then.
        const journal::RunScope run(j, key, 3);
        j.started();
        j.created("FILTROSBUSQUEDAS", 501);
    }
    EXPECT_EQ(line(), "Proceso 3 interrumpido: 1 filtro creado hasta ahora");
    {
        // A run that finished without changing anything still gets a sentence of its own.
        const journal::RunScope run(j, key, 5);
        j.started();
        j.finished();
    }
    EXPECT_EQ(line(), "Proceso 5 terminado: ninguna preferencia cambiada");
    {
        const journal::RunScope run(j, key, journal::kUndoProcess);
        j.started();
        QList<int> keys;
        // Keys 1000 to 2233 make 1,234 records, enough to show the thousands separator: "1.234".
        for (int k = 1000; k < 2234; ++k)
            keys << k;
        // One call with the whole list, yet the sentence counts each key as a record.
        j.removedKeys("SERIESDOCUMENTOS", "IDSERIESDOCUMENTOS", keys);
        for (int v = 0; v < 9; ++v)
            j.changed("PREFERENCIASUSUARIOS", v + 1, "VALOR", Value(QString("2")), Value(QString("1")));
        j.finished();
    }
    EXPECT_EQ(line(), "Apertura deshecha: 1.234 registros borrados, 9 valores devueltos");
    {
        // A later run of process 1 empties the line: the undo before it is no longer the last
        // action.
        const journal::RunScope run(j, key, 1);
        j.started();
        j.finished();
    }
    EXPECT_EQ(line(), "");
}

// Where every process stands and what the last one did are found among the year's journal
// rows by index, whatever else the year's journal holds: showing the menu reads no more
// records with thousands of other rows in it (at 5,000 series the year has hundreds of
// thousands, and reading them all made the menu take a second).
TEST_F(ProcessMenu, ReadsNoMoreRecordsForALongerJournal) {
    journal::Journal& j = module->journal;
    addRow(1, 1);
    {
        const journal::RunScope run(j, key, 1);
        j.started();
        j.taken("SERIESFACTURAS", 1);
        j.stageDone(journal::kInvoiceStage);
        j.finished();
    }
    {
        const journal::RunScope run(j, key, 2);
        j.started();
        for (int activity = 1; activity <= 3; ++activity)
            j.createdActivityRow(40, activity);
        j.finished();
    }
    // Records the program's connection has read so far, by the server's own count.
    auto recordsRead = [&] {
        // Sequential and indexed reads are added together, so a full scan of the journal cannot go
        // unnoticed.
        return serverCount(module->IBDNegocio, QStringLiteral("R.MON$RECORD_SEQ_READS + R.MON$RECORD_IDX_READS"));
    };
    auto readsToShowTheMenu = [&] {
        module->IBTNegocio.commitRetaining();
        // Taken after the commit and just before the dialog is built, so the difference covers the
        // menu and not the preparation.
        const int64_t before = recordsRead();
        TFormAsistente2 dialog(*module, key);
        dialog.show();
        EXPECT_EQ(dialog.findChild<QLabel*>("LabelUltimaAccion")->text(),
                  "Proceso 2 terminado: 3 filas de series por actividad copiadas");
        return recordsRead() - before;
    };
    const int64_t shortJournal = readsToShowTheMenu();
    // The same year with 3,000 rows more of its first process, which the menu never needs.
    {
        // Neither started() nor finished() is called, and the menu must go on reporting process 2
        // with 3 rows, which the lambda checks again.
        const journal::RunScope run(j, key, 1);
        for (int row = 0; row < 3000; ++row)
            j.changed("SERIESDOCUMENTOS", 100 + row, "NOMBRE", Value(QString("antes")), Value(QString("después")));
    }
    const int64_t longJournal = readsToShowTheMenu();
    // Guards the comparison below: a counter stuck at zero would pass it without measuring
    // anything.
    EXPECT_GT(shortJournal, 0);
    // Reading through the added rows even once would cost some 3,000 more reads, ten times the 300
    // allowed for small variations.
    EXPECT_LT(longJournal - shortJournal, 300) << shortJournal << " -> " << longJournal;
}

} // namespace
