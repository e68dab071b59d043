// Ending the run from outside: SIGTERM or SIGINT arriving while any dialog is open
// closes that dialog and every one above it, ends the wizard loop and closes the
// business connection with its pending work committed, as Finalizar does.
#include "TestDatabase.h"

#include "TestMessages.h"

#include "opening/Journal.h"
#include "opening/Principal.h"
#include "opening/SeriesDuplication.h"
#include "opening/StartUp.h"
#include "wizard/AltaSeries.h"
#include "wizard/Asistente2.h"
#include "wizard/Asistente3.h"
#include "app/Termination.h"
#include "app/WizardLoop.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using namespace testing_support;

namespace {

/// Where the signal finds the run.
enum class Where { OpeningStep, ProcessMenu, MessageInsideAProcess };

struct Case {
    const char* name;
    Where where;
    int signal;
};

constexpr int kNeverClosed = -2;

/// Opens a dialog modally and has the signal arrive once its loop runs; the result of
/// every dialog opened this way, innermost first.
struct Dialogs {
    std::vector<int> results;
    int open(int signal, const std::function<void()>& inside = {}) {
        QDialog dialog;
        // Should the dialog not be closed, the test fails instead of waiting for ever.
        QTimer::singleShot(30000, &dialog, [&dialog] { dialog.done(kNeverClosed); });
        QTimer::singleShot(0, &dialog, [signal, inside] {
            if (inside)
                inside();
            else
                std::raise(signal);
        });
        const int result = dialog.exec();
        results.push_back(result);
        return result;
    }
};

TEST(EndOnSignal, FromAnyDialogTheRunEndsWithItsWorkCommitted) {
    const Case cases[] = {
        {"SIGTERM on the opening step", Where::OpeningStep, SIGTERM},
        {"SIGINT on the process menu", Where::ProcessMenu, SIGINT},
        {"SIGTERM on a message inside a process", Where::MessageInsideAProcess, SIGTERM},
    };
    for (const Case& c : cases) {
        auto database = TestDatabase::fromTemplate("demo.fdb");
        auto module = std::make_unique<TFormPrincipal>();
        WizardLoop loop;
        termination::TerminationSignals endOnSignal([&loop](int) { loop.requestEnd(); });
        Dialogs dialogs;
        int menus = 0;
        int messageResult = -1;

        // Work the business transaction has not committed when the signal comes.
        auto leavePendingWork = [](TFormPrincipal& m) {
            db::Statement st(&m.IBDNegocio, &m.IBTNegocio);
            st.setSql("UPDATE EMPRESAS SET NOMBRE = \"Cerrada por una señal\" WHERE IDEMPRESAS = 1");
            st.execute();
        };
        using Opening = TFormAsistente1::Choice;
        loop.showOpeningStep = [&](TFormPrincipal& m) {
            leavePendingWork(m);
            if (c.where == Where::OpeningStep) {
                dialogs.open(c.signal);
                return Opening{};
            }
            return Opening{Opening::Outcome::Continue, 2026};
        };
        loop.showProcessMenu = [&](TFormPrincipal&, const RunKey&) {
            ++menus;
            if (c.where == Where::ProcessMenu) {
                dialogs.open(c.signal);
                return TFormAsistente2::Choice{};
            }
            return TFormAsistente2::Choice{1, false};
        };
        loop.showSeriesSelection = [&](TFormPrincipal&, const RunKey&, int) {
            // A message box opened from the dialog of a process, the signal arriving
            // while it waits for its OK.
            dialogs.open(c.signal, [&] {
                QTimer::singleShot(0, [&] { std::raise(c.signal); });
                messageResult = QMessageBox::information(nullptr, "Proceso", "Mensaje del proceso");
            });
        };

        loop.run(*module, {"1", "1", database->path(), "1", kUser, kPassword, "0"});

        EXPECT_TRUE(loop.endRequested()) << c.name;
        EXPECT_EQ(dialogs.results, std::vector<int>{QDialog::Rejected}) << c.name;
        EXPECT_EQ(menus, c.where == Where::OpeningStep ? 0 : 1) << c.name;
        if (c.where == Where::MessageInsideAProcess) {
            EXPECT_NE(messageResult, -1) << c.name;  // the message box returned
        }
        EXPECT_FALSE(module->IBDNegocio.connected()) << c.name;
        EXPECT_EQ(database->open()
                      ->scalar("SELECT COUNT(*) FROM EMPRESAS WHERE NOMBRE = \"Cerrada por una señal\"")
                      .toInt(),
                  1)
            << c.name;
        // A dialog opened once the end is requested closes at once.
        EXPECT_EQ(Dialogs().open(0, [] {}), QDialog::Rejected) << c.name;
        module.reset();
    }
}

TEST(EndOnSignal, EachSignalReachesTheHandlerFromTheEventLoop) {
    std::vector<int> received;
    {
        termination::TerminationSignals endOnSignal([&](int s) { received.push_back(s); });
        std::raise(SIGINT);
        std::raise(SIGTERM);
        EXPECT_TRUE(received.empty());  // nothing runs inside the signal handler
        for (int i = 0; i < 100 && received.size() < 2; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(received, (std::vector<int>{SIGINT, SIGTERM}));
}

/// Runs `action` on the first visible dialog of class T, once the event loop runs.
template <class T>
void onDialog(const std::function<void(T&)>& action) {
    QTimer::singleShot(0, [action] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) {
                action(*d);
                return;
            }
        ADD_FAILURE() << "no dialog " << T::staticMetaObject.className();
    });
}

/// Raises the signal once a dialog of class T shows.
template <class T>
struct SignalWhenShown : QObject {
    explicit SignalWhenShown(int signal) : m_signal(signal) { qApp->installEventFilter(this); }
    ~SignalWhenShown() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<T*>(watched) && !raised) {
            raised = true;
            QTimer::singleShot(0, [s = m_signal] { std::raise(s); });
        }
        return false;
    }
    bool raised = false;
    int m_signal;
};

void tickRow(TFormPrincipal& m, const QString& code, const QString& newCode) {
    zk::DataSet& rx = m.RxSeries;
    ASSERT_TRUE(rx.locate("Codigo", zk::Value(code))) << code.toStdString();
    rx.edit();
    rx.fieldByName("Seleccionar").setAsInteger(1);
    rx.fieldByName("CodigoNuevo").setAsString(newCode);
    rx.fieldByName("DescripcionNueva").setAsString("Serie " + newCode);
    rx.post();
}

TEST(EndOnSignal, InTheDocumentStagesPromptTheStageStopsAtItsRowAndTheNextRunResumes) {
    auto database = TestDatabase::fromTemplate("demo.fdb");
    const RunKey key{1, 1, 2026};
    {
        auto module = std::make_unique<TFormPrincipal>();
        WizardLoop loop;
        termination::TerminationSignals endOnSignal([&loop](int) { loop.requestEnd(); });
        testing_support::Messages messages;
        SignalWhenShown<TFormAltaSeries> signalInThePrompt(SIGTERM);
        loop.showOpeningStep = [](TFormPrincipal&) {
            return TFormAsistente1::Choice{TFormAsistente1::Choice::Outcome::Continue, 2026};
        };
        int menus = 0;
        loop.showProcessMenu = [&](TFormPrincipal& m, const RunKey&) {
            if (++menus == 1)
                onDialog<TFormAsistente3>([&m](TFormAsistente3& d) {
                    // The invoice stage carries A only; then, in the document stage, A
                    // links to its record, while E and R need the prompt.
                    tickRow(m, "A25", "A26");
                    d.findChild<QPushButton*>("Siguiente")->click();
                    ASSERT_EQ(d.stage(), TFormAsistente3::Stage::Documents);
                    for (const char* code : {"A25", "E25", "R25"})
                        tickRow(m, code, QString(code).left(1) + "26");
                    d.findChild<QPushButton*>("Siguiente")->click();
                });
            return TFormAsistente2::Choice{menus == 1 ? 1 : 0, menus != 1};
        };
        loop.run(*module, {"1", "1", database->path(), "1", kUser, kPassword, "0"});
        EXPECT_TRUE(signalInThePrompt.raised);
        EXPECT_TRUE(loop.endRequested());
        EXPECT_EQ(menus, 1);
        EXPECT_FALSE(module->IBDNegocio.connected());
    }
    auto s = database->open();
    // A was done before the prompt; E and R were neither written nor left out.
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM SERIESDOCUMENTOS WHERE EMPRESA = 1 AND EJERCICIO = 2026").toInt(), 1);
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM SERIESDOCUMENTOS WHERE EMPRESA = 1 AND EJERCICIO = 2026 "
                        "AND CODIGO = 'A26'").toInt(),
              1);
    s.reset();

    // The next run resumes the document stage with the series left.
    auto module = std::make_unique<TFormPrincipal>();
    ASSERT_TRUE(start_up::startUp(*module, {"1", "1", database->path(), "1", kUser, kPassword, "0"}));
    module->prepareRun(key);
    EXPECT_TRUE(module->journal.processOneState(key).open);
    const series_selection::Opening opening = series_selection::openingStage(*module, key);
    EXPECT_EQ(opening.stage, series_selection::Stage::Documents);
    series_selection::loadRows(*module, key, true, opening.onlyPending);
    QStringList listed;
    zk::DataSet& rx = module->RxSeries;
    for (rx.first(); !rx.eof(); rx.next())
        listed << rx.fieldByName("Codigo").asString();
    EXPECT_FALSE(listed.contains("A25"));
    EXPECT_TRUE(listed.contains("E25"));
    EXPECT_TRUE(listed.contains("R25"));
}

// Finalizar ends the run even once the business connection is gone (ended by the server,
// a server stopped): the question that needs the database is not asked, and the closing
// says its own message. The menu has no other way out.
TEST(EndOnFinalizar, TheRunEndsEvenWhenTheBusinessConnectionIsGone) {
    auto database = TestDatabase::fromTemplate("demo.fdb");
    auto module = std::make_unique<TFormPrincipal>();
    WizardLoop loop;
    testing_support::Messages messages;
    loop.showOpeningStep = [](TFormPrincipal&) {
        return TFormAsistente1::Choice{TFormAsistente1::Choice::Outcome::Continue, 2026};
    };
    int menus = 0;
    bool stuck = false;
    const WizardLoop::ProcessMenu realMenu = loop.showProcessMenu;
    loop.showProcessMenu = [&](TFormPrincipal& m, const RunKey& key) {
        if (++menus > 1) {
            loop.requestEnd();
            return TFormAsistente2::Choice{0, true};
        }
        db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
        q.setSql("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
        q.open();
        EXPECT_TRUE(q.fetch());
        const QString business = q.value(0).toString();
        q.close();
        onDialog<TFormAsistente2>([&, business](TFormAsistente2& menu) {
            // The server ends the business connection while the menu waits.
            database->open()->exec("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + business);
            QTest::mouseClick(menu.findChild<QPushButton*>("zkButton1"), Qt::LeftButton);
            // Never left hanging: a menu still open is ended from outside.
            QTimer::singleShot(5000, &menu, [&] {
                stuck = true;
                loop.requestEnd();
            });
        });
        return realMenu(m, key);
    };
    EXPECT_TRUE(loop.run(*module, {"1", "1", database->path(), "1", kUser, kPassword, "0"}));
    EXPECT_FALSE(stuck);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(messages.shown, QStringList{"Error al cerrar la Base de Datos de Morvek2 SQL."});
    EXPECT_FALSE(module->IBDNegocio.connected());
}

} // namespace
