// Ending the run from outside: SIGTERM or SIGINT arriving while any dialog is open
// closes that dialog and every one above it, ends the wizard loop and closes the
// business connection with its pending work committed, as Finalizar does.
#include "TestDatabase.h"

#include "opening/Principal.h"
#include "app/Termination.h"
#include "app/WizardLoop.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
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

} // namespace
