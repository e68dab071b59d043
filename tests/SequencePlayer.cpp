/*
 * Plays a user of the year-opening wizard: it sends real mouse and key events to the wizard's
 * windows, one named step at a time, and compares the database with what those steps should have
 * left. Each entry point sets up a World of database copies and a Player, whose play() starts the
 * program again and again. The program blocks in its own modal windows, so a timer tick inside
 * them finds the active window, settles the checks of the previous step and lets the handler of
 * that window take one more step. Steps come from a seed, a script or a plan, all through
 * nextStep, which records them. What the user asked for gathers in m_expect and m_made, which
 * outlive a single run because the database does. playPlan also interrupts a plan by a kill or a
 * signal, and the resumed run must end in the state of an uninterrupted one.
 */
#include "SequencePlayer.h"

#include "SequenceInvariants.h"
#include "TestDatabase.h"

#include "app/Termination.h"
#include "app/WizardLoop.h"
#include "components/Dialogs.h"
#include "components/zkBoton.h"
#include "components/zkDBEdit.h"
#include "components/zkDBEditLookupSrc.h"
#include "components/zkDBGrid.h"
#include "components/zkDBLookupComboBox.h"
#include "components/zkScan.h"
#include "db/Transaction.h"
#include "opening/AdminConnections.h"
#include "opening/Principal.h"
#include "opening/SelectionChecks.h"
#include "opening/SettingsStore.h"
#include "wizard/AltaSeries.h"
#include "wizard/AltaSeriesDocumentos.h"
#include "wizard/AltaSeriesFacturas.h"
#include "wizard/Asistente1.h"
#include "wizard/Asistente2.h"
#include "wizard/Asistente3.h"
#include "wizard/Asistente4.h"
#include "wizard/InformeApertura.h"
#include "wizard/ListaProblemas.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <unistd.h>

using testing_support::kPassword;
using testing_support::kUser;

namespace sequences {

namespace {

// Much of the SQL below writes the company as a literal 1, and editAsAnotherUser uses the key "1",
// so this constant cannot be changed alone.
constexpr int kCompany = 1;
// The pause between two ticks. kStuckTicks counts such ticks, so 3000 of them at 1 ms make a
// window wait at least three seconds before it is reported; changing one changes what the other
// means.
constexpr int kTickMs = 1;
/// Ticks a window may stay open without the player finding anything to do in it.
constexpr int kStuckTicks = 3000;
/// Without a step for this long, the program is taken to hang: the sequence is printed
/// and the test program ends.
constexpr int kHangSeconds = 120;

// --- the watchdog for a program that stops taking events --------------------------------

class Watchdog {
public:
    // The local static is made at the first call, so the watching thread starts with the first
    // recorded step and not at program start.
    static Watchdog& instance() {
        static Watchdog w;
        return w;
    }
    // Called by nextStep for each recorded step. The texts are copied into std::string under the
    // lock, so that the thread can print its own copies while the test's thread is stuck or still
    // changing its Qt strings.
    void beat(const QString& title, const QStringList& steps) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_last = std::chrono::steady_clock::now();
        m_title = title.toStdString();
        m_steps = steps.join(QStringLiteral("\n  ")).toStdString();
        m_armed = true;
    }
    // The thread goes on, but finds nothing to time. Without this call from the Player's
    // destructor, more than 120 seconds spent between two sequences would end the whole test
    // program.
    void disarm() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = false;
    }

private:
    // The thread is detached and looks once a second, so a hang is reported about 120 to 121
    // seconds after the last beat. The steady clock keeps a change of the system time from firing
    // it. _Exit runs no destructors or exit handlers, which could wait for the very thread that
    // hangs. Its code 70 differs from the 77 of a planned kill, so playPlan does not take a hung
    // child for a killed one.
    Watchdog() {
        std::thread([this] {
            for (;;) {
                // The sleep comes before the lock is taken; slept with the lock held, it would
                // make beat and disarm wait up to a second.
                std::this_thread::sleep_for(std::chrono::seconds(1));
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_armed && std::chrono::steady_clock::now() - m_last > std::chrono::seconds(kHangSeconds)) {
                    std::fprintf(stderr, "\nLa secuencia no avanza desde hace %d s (%s). Pasos:\n  %s\n", kHangSeconds,
                                 m_title.c_str(), m_steps.c_str());
                    std::fflush(stderr);
                    std::_Exit(70);
                }
            }
        }).detach();
    }
    std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_last;
    std::string m_title, m_steps;
    // Stays false until the first beat, so m_last is not compared before it has been given a time.
    bool m_armed = false;
};

// --- commits, for the kills ----------------------------------------------------------------

std::atomic<int> g_commits{0};
// The number of the writing commit at which the process dies; 0 means no kill, because the count
// is already at least 1 when it is compared. Set before the observer is installed.
int g_dieAt = 0;

// Commits with nothing written are left out of the count. The child plays the same plan on a fresh
// copy of the same templates, so the numbers counted in the uninterrupted run can be used to
// choose where the child dies.
void countCommit(bool writesPending) {
    if (!writesPending)
        return;
    // With g_dieAt at 3 the first two writing commits pass and the third ends the process. _exit
    // skips destructors and buffers, so open transactions and attachments are left as a sudden
    // death leaves them; 77 is the code playPlan waits for.
    if (++g_commits == g_dieAt)
        _exit(77);
}

// --- the databases of a sequence ----------------------------------------------------------

/// The business database of the sequence, the two administrator databases and the settings
/// file that points the user preference update at the ERP administrator database.
struct World {
    // The three TestDatabase objects own the copies; the rest of the code works with the paths,
    // because the World of a kill's child has nothing else. The paths must be set before
    // useSettings, which writes the ERP administrator's path into the settings.
    World() {
        business = TestDatabase::fromTemplate(QStringLiteral("demo.fdb"));
        erpAdmin = TestDatabase::fromTemplate(QStringLiteral("admq7.fdb"));
        accountingAdmin = TestDatabase::fromTemplate(QStringLiteral("admz4.fdb"));
        businessPath = business->path();
        erpAdminPath = erpAdmin->path();
        accountingAdminPath = accountingAdmin->path();
        useSettings();
    }
    /// On databases another process made (the child of a kill).
    World(const QString& businessFile, const QString& erpAdminFile, const QString& accountingAdminFile)
        : businessPath(businessFile), erpAdminPath(erpAdminFile), accountingAdminPath(accountingAdminFile) {
        // business, erpAdmin and accountingAdmin stay null in this case: the parent process holds
        // the owners, so code that works with a World must use the paths.
        useSettings();
    }
    // The override has to be in place before the first write, so that the values land in the
    // temporary file and not in the settings of whoever runs the tests.
    void useSettings() {
        settingsOverride = std::make_unique<settings::SettingsFileOverride>(settingsDir.filePath("settings.ini"));
        settings::writeValue(settings::kMorvekKey, admin::kLastShareValue, settings::Value(QStringLiteral("C")));
        settings::writeValue(settings::kMorvekKey, admin::kLastServerValue, settings::Value(QStringLiteral("Mi PC (C:)")));
        settings::writeValue(settings::kMorvekKey, admin::kErpAdminDatabaseValue, settings::Value(erpAdminPath));
    }
    // The same list goes to every start of the program in a sequence, so a later run finds the
    // business database as the earlier one left it.
    QStringList arguments() const {
        return {QStringLiteral("1"), QStringLiteral("1"), businessPath, QStringLiteral("7"), kUser, kPassword,
                QStringLiteral("x")};
    }
    std::unique_ptr<TestDatabase> business, erpAdmin, accountingAdmin;
    QString businessPath, erpAdminPath, accountingAdminPath;
    // Declared before settingsOverride and so destroyed after it: the override ends while its
    // directory is still there. QTemporaryDir deletes the directory when it goes.
    QTemporaryDir settingsDir;
    std::unique_ptr<settings::SettingsFileOverride> settingsOverride;
};

/// The accounting administrator connect of process 4, pointed at the local copy instead of
/// the central machine the company record names (or failing, as an unreachable one does).
bool connectAccountingLocally(TFormPrincipal& m, const QString& path, bool reachable) {
    WizardValues& v = m.values;
    // Without an accounting link the connect is declined with no message, and nothing of the
    // module has been touched yet.
    if (!v.accountingLinkFlag)
        return false;
    // The program's own splitting of the central machine still runs, so that code is exercised
    // too; the path assigned after it is the one that stands for the connect.
    admin::splitCentralMachine(m);
    v.adminDatabasePath = path;
    if (!reachable) {
        // The text starts with "Atención", so it does not meet the "Error" prefix test of
        // onMessage. The link flag is cleared as well, which makes a second call return at the
        // first test.
        zk::showMessage(QStringLiteral("Atención, No consiguió conectar a la Base de Datos del Administrador de Zubal4 SQL\r\nRuta: ") +
                        path);
        v.accountingLinkFlag = false;
        return false;
    }
    // Disconnected and emptied first, because the user name and password below are appended to the
    // parameter list and would otherwise follow those of an earlier connect.
    m.IBDAdministrador.disconnect();
    m.IBDAdministrador.params().clear();
    m.IBDAdministrador.setDatabaseName(path);
    m.IBDAdministrador.params() << QStringLiteral("user_name=") + m.commandLine.userName
                                << QStringLiteral("password=") + m.commandLine.password;
    m.IBDAdministrador.connect();
    m.IBTAdministrador.start();
    // The user's key is read before the query is closed again, and is needed further down as a
    // parameter of the years query.
    m.qUsuario.close();
    m.qUsuario.open();
    v.accountingAdminUserId = m.qUsuario.fieldByName(QStringLiteral("IDUSUARIOS_USU")).asInteger();
    m.qUsuario.close();
    m.qEmpresas.close();
    m.qEmpresas.setParam(QStringLiteral("ParNombreUsuario"), zk::Value(QStringLiteral("SYSDBA")));
    m.qEmpresas.open();
    // With a company name the cursor moves to that company, without one it stays where opening
    // left it. The years query takes its company from the current row, so this must come before
    // qEjercicios is opened.
    if (!v.accountingCompanyName.isEmpty())
        m.qEmpresas.locate(QStringLiteral("NOMBRE"), zk::Value(v.accountingCompanyName));
    m.qEjercicios.close();
    m.qEjercicios.setParam(QStringLiteral("ParIdEmpresa"), m.qEmpresas.fieldByName(QStringLiteral("IDEMPRESAS")).value());
    m.qEjercicios.setParam(QStringLiteral("ParIdUsuario"), zk::Value(int32_t(v.accountingAdminUserId)));
    m.qEjercicios.open();
    if (!v.accountingYear.isEmpty())
        m.qEjercicios.locate(QStringLiteral("EJERCICIO"), zk::Value(v.accountingYear));
    v.accountingLinkFlag = true;
    return true;
}

// --- widgets -----------------------------------------------------------------------------------

template <class T>
T* child(QWidget* parent, const char* name) {
    // Searches the whole tree under the parent by object name and type, and gives null when
    // nothing matches. onReport relies on that null; most other callers use the result directly,
    // so the names must be those the wizard's windows set.
    return parent->findChild<T*>(QLatin1String(name));
}

/// Makes the widget's window the active one, so that the widget can take the focus.
void activate(QWidget* w) {
    QWidget* window = w->window();
    if (QApplication::activeWindow() != window)
        QApplication::setActiveWindow(window);
}

/// Types a text key by key, accented letters too.
void typeText(QWidget* widget, const QString& text) {
    // The events are built by hand because the key code comes from the upper-case letter: "a"
    // gives 0x41, which is Qt::Key_A, and "ñ" gives 0xD1, which is Qt::Key_Ntilde. The event's
    // text carries the letter as it was given, and that is what an edit inserts.
    for (QChar ch : text) {
        const int key = ch.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

// The point stays inside narrow widgets: 80 pixels wide is clicked at x = 10, 12 pixels wide at x
// = 6. The events are delivered before the call returns, so when the button opens a window that
// runs its own event loop, the click returns after that window has closed. Code placed after a
// click may therefore run many steps later.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(std::min(10, w->width() / 2), w->height() / 2)); }

/// Gives an edit the focus as a click would, and empties it.
void enterAndClear(QWidget* edit) {
    activate(edit);
    edit->setFocus(Qt::MouseFocusReason);
    // Emptied with keys and not by setting the text, so that the edit goes through the same
    // changes as under a user's hands.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
}

/// Leaves an edit as the Tab key does.
void leave(QWidget* edit) {
    QTest::keyClick(edit, Qt::Key_Tab);
    // Tab moves nothing when no other widget can take the focus. Clearing it then still makes the
    // edit lose the focus, and a lookup does its search on leaving.
    if (edit->hasFocus())
        edit->clearFocus();
}

/// A lookup edit given a code and left: it looks the code up as the user's Tab makes it.
void typeIntoLookup(QWidget* lookup, const QString& code) {
    enterAndClear(lookup);
    typeText(lookup, code);
    leave(lookup);
}

/// One row of the selection grid, as shown.
struct GridRow {
    // Counted from 0, while the name shown in steps counts from 1: a row added by a dialog at
    // index 4 is "#5". Such a name holds only while the grid keeps its order, whereas an outgoing
    // code goes on naming the same row.
    int row = 0;
    QString old, oldName;
    bool ticked = false;
    QString code, description;
    /// How a step names it: its outgoing code, or "#n" for a row added by a dialog.
    QString name() const { return old.isEmpty() ? QStringLiteral("#%1").arg(row + 1) : old; }
};

// Reads the model and not the painted cells, so rows scrolled out of sight are included. The
// columns are fixed: 0 and 1 the outgoing code and name, 2 the tick, 3 and 4 the new code and
// description. The result is a copy, out of date after the next key or click on the grid.
std::vector<GridRow> gridRows(TzkDBGrid* grid) {
    std::vector<GridRow> out;
    QAbstractItemModel* m = grid->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        GridRow g;
        g.row = r;
        g.old = m->index(r, 0).data().toString();
        g.oldName = m->index(r, 1).data().toString();
        g.ticked = m->index(r, 2).data(Qt::CheckStateRole).toInt() == Qt::Checked;
        g.code = m->index(r, 3).data().toString();
        g.description = m->index(r, 4).data().toString();
        out.push_back(g);
    }
    return out;
}

// The cell is scrolled into view first, since the rectangle of a hidden row lies outside the
// visible part and a click there would miss it. The point is in the viewport's coordinates, so the
// click has to go to grid->viewport().
QPoint cellCentre(TzkDBGrid* grid, int row, int column) {
    const QModelIndex index = grid->model()->index(row, column);
    grid->scrollTo(index);
    return grid->visualRect(index).center();
}

// --- plans ------------------------------------------------------------------------------------

/// The choices of process 1 and the update processes, for a run and its resumption.
struct Plan {
    std::vector<std::pair<QString, QString>> invoices;   ///< outgoing code, new code
    QStringList newInvoices;
    std::vector<std::pair<QString, QString>> documents;
    struct NewDocument {
        QString code, sales, purchase;
    };
    std::vector<NewDocument> newDocuments;
    QString promptSales, promptPurchase;  ///< empty: the prompt is closed by its box
    QList<int> updates;

    // The plan on one line, as it is handed to the child process and shown in a report, for
    // example "F A25>A26 E25>E26 | NF N26 | D B25>B26 | ND D26:N26:A25 | P A26:N26 | U 2 4".
    // Blanks, ">", ":" and "|" separate the parts, so no code may contain them. The texts go into
    // one arg call, which keeps a "%" in one of them from being taken for a place marker.
    QString text() const {
        QStringList f, d, nd, u;
        for (const auto& [o, n] : invoices)
            f << o + ">" + n;
        for (const auto& [o, n] : documents)
            d << o + ">" + n;
        for (const NewDocument& n : newDocuments)
            nd << n.code + ":" + n.sales + ":" + n.purchase;
        for (int p : updates)
            u << QString::number(p);
        return QStringLiteral("F %1 | NF %2 | D %3 | ND %4 | P %5:%6 | U %7")
            .arg(f.join(' '), newInvoices.join(' '), d.join(' '), nd.join(' '), promptSales, promptPurchase,
                 u.join(' '));
    }
    // Undoes text(). A section holding nothing but its tag adds nothing, an unknown tag is passed
    // over, and a missing part becomes an empty string. "P :" gives two empty prompt codes, which
    // is how a plan says that the prompt is to be closed.
    static Plan parse(const QString& text) {
        Plan p;
        for (const QString& section : text.split(QStringLiteral(" | "))) {
            QStringList words = section.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.isEmpty())
                continue;
            const QString tag = words.takeFirst();
            for (const QString& w : words) {
                if (tag == "F")
                    p.invoices.push_back({w.section('>', 0, 0), w.section('>', 1, 1)});
                else if (tag == "NF")
                    p.newInvoices << w;
                else if (tag == "D")
                    p.documents.push_back({w.section('>', 0, 0), w.section('>', 1, 1)});
                else if (tag == "ND")
                    p.newDocuments.push_back({w.section(':', 0, 0), w.section(':', 1, 1), w.section(':', 2, 2)});
                else if (tag == "P") {
                    p.promptSales = w.section(':', 0, 0);
                    p.promptPurchase = w.section(':', 1, 1);
                } else if (tag == "U")
                    p.updates << w.toInt();
            }
        }
        return p;
    }
};

// --- the player ---------------------------------------------------------------------------------

class Player : public QObject {
public:
    // Random draws weighted steps from the seed, Script takes the given ones in order, and Plan
    // works out its next step from m_plan and the state of the windows and the database. Plan
    // draws nothing from m_random, so the same plan on the same data gives the same steps.
    enum class Mode { Random, Script, Plan };

    // Needs the database as it was before the first run, because the snapshot taken here becomes
    // the baseline of the checks; a caller that starts on a changed database has to replace it
    // through expectations(). In Random mode the first draw decides whether the accounting
    // administrator answers, and this holds for the whole sequence. playScript passes seed 0, so
    // its answer is the same for every script.
    Player(World& world, Mode mode, uint64_t seed, QStringList script, Limits limits)
        : m_world(world), m_mode(mode), m_random(seed), m_script(std::move(script)), m_limits(limits),
          m_checker(std::make_unique<Checker>(world.businessPath)),
          m_messages([this](zk::MessageKind kind, const QString& text) { return onMessage(kind, text); }) {
        m_title = mode == Mode::Script ? QStringLiteral("secuencia dada") : QStringLiteral("semilla %1").arg(seed);
        m_expect.company = kCompany;
        m_expect.baseline = m_checker->snapshot();
        m_accountingReachable = mode == Mode::Plan || chance(0.8);
    }
    /// For the child of a kill, which reads nothing back.
    Player(World& world, const Plan& plan)
        : m_world(world), m_mode(Mode::Plan), m_random(0), m_plan(plan),
          m_checker(std::make_unique<Checker>(world.businessPath)), m_messages([this](zk::MessageKind kind, const QString& text) { return onMessage(kind, text); }) {
        m_title = QStringLiteral("hijo");
        // Turns off the checks after each step, the menu's and the report's checks and the year
        // snapshots; m_expect keeps an empty baseline, which nothing may compare against. The
        // parent process judges what the child leaves.
        m_checkAlways = false;
    }
    // A sequence can end while the second connection still holds its rows; its transaction is
    // rolled back here, before the World's databases go.
    ~Player() override {
        releaseLock();
        Watchdog::instance().disarm();
    }

    void setPlan(const Plan& plan) { m_plan = plan; }
    void stopAtStep(int step) { m_stopAtStep = step; }
    Checker& checker() { return *m_checker; }
    Expectations& expectations() { return m_expect; }

    /// The whole sequence: runs of the program until the sequence ends.
    Outcome play() {
        // A script has to end with "fin": when it simply runs out, nextStep reports that as a
        // failure before the empty step ends this loop. An answer found between two runs was
        // written for a question that did not come, and is passed over.
        for (;;) {
            const QString step = nextStep([this] { return drawRunLevel(); });
            if (step.isEmpty() || step == QLatin1String("fin"))
                break;
            // The answer to a question this run of the sequence was not asked.
            if (step.startsWith(QLatin1String("respuesta")))
                continue;
            if (step != QLatin1String("programa")) {
                fail(QStringLiteral("paso inesperado fuera del programa: %1").arg(step));
                break;
            }
            runProgram();
        }
        // Comes before the result is copied, since the last checks can still add failures.
        finish();
        Outcome out;
        out.steps = m_steps;
        out.failures = m_failures;
        out.runs = m_runs;
        return out;
    }

    /// One run of the program, from start-up until the wizard loop ends.
    void runProgram() {
        ++m_runs;
        // Each run has its own number, and a tick carries the number it was scheduled under. A
        // timer left over from the previous run therefore does nothing instead of starting a
        // second chain of ticks.
        ++m_generation;
        m_stopped = false;
        // What belongs to one run is reset. m_made, m_expect and m_year stay, because the next run
        // opens the same database and must still respect what was asked for earlier.
        m_ranProcess.clear();
        m_menuChecked = nullptr;
        m_selection = nullptr;
        // Start-up changes the schema the first time: no other attachment of ours meanwhile.
        m_checker->close();
        auto module = std::make_unique<TFormPrincipal>();
        const QString adminPath = m_world.accountingAdminPath;
        const bool reachable = m_accountingReachable;
        // Put in place before the loop starts, so that the module has it from its first connect.
        // The lambda keeps copies of the path and of the flag and does not depend on the Player.
        module->accountingConnect = [adminPath, reachable](TFormPrincipal& m) {
            return connectAccountingLocally(m, adminPath, reachable);
        };
        WizardLoop loop;
        // Without a handler the SIGTERM of raiseStop would end the whole test program. The object
        // lives until this method ends, so a signal raised in any window of the run reaches this
        // loop.
        termination::TerminationSignals endOnSignal([&loop](int) { loop.requestEnd(); });
        m_running = true;
        // The timer is set before the program starts, because loop.run returns only when the
        // wizard has ended. The ticks arrive in the event loops of the windows it opens.
        scheduleTick();
        try {
            // An exception that leaves the program becomes a failure of the sequence, so the steps
            // that led to it are still reported.
            if (!loop.run(*module, m_world.arguments()))
                fail(QStringLiteral("el programa no arrancó"));
        } catch (const std::exception& e) {
            fail(QStringLiteral("una excepción salió del programa: %1").arg(QString::fromUtf8(e.what())));
        }
        // From here a tick returns before scheduling the next one, so the chain ends. The module
        // is destroyed before settle, which checks the database after the program has let go of
        // it.
        m_running = false;
        module.reset();
        // A window left open is closed as well as reported; otherwise the ticks of the next run
        // would take it for a window of theirs.
        if (QWidget* left = QApplication::activeModalWidget()) {
            fail(QStringLiteral("queda abierta la ventana %1 al acabar el programa").arg(left->metaObject()->className()));
            left->close();
        }
        settle();
    }

    QStringList failures() const { return m_failures; }
    QStringList steps() const { return m_steps; }

private:
    // --- steps ---------------------------------------------------------------------------------

    /// The next step: drawn (and recorded), or the next of the script.
    QString nextStep(const std::function<QString()>& draw) {
        // A script that runs out with a window open is reported once and gives empty steps from
        // then on. These are not recorded, so the tick sees no progress, and the window is closed
        // when the stuck limit is reached.
        QString step;
        if (m_mode == Mode::Script) {
            if (m_scriptAt >= m_script.size()) {
                if (!m_scriptOver)
                    fail(QStringLiteral("la secuencia dada se acaba con ventanas abiertas"));
                m_scriptOver = true;
                return QString();
            }
            step = m_script.at(m_scriptAt++);
        } else {
            step = draw();
        }
        // Recorded before it is carried out, so that a failure, a kill or a hang names the step
        // that was under way. The same call tells the watchdog that the sequence still moves.
        if (!step.isEmpty()) {
            m_steps << step;
            Watchdog::instance().beat(m_title, m_steps);
        }
        return step;
    }
    /// The next step of the script when it is of the given kind (a second connection's,
    /// an answer, a signal), without taking it otherwise.
    bool scriptNextIs(const QString& prefix) const {
        return m_mode == Mode::Script && m_scriptAt < m_script.size() && m_script.at(m_scriptAt).startsWith(prefix);
    }

    void fail(const QString& what) {
        const QString last = m_steps.isEmpty() ? QStringLiteral("inicio") : m_steps.last();
        // The invariants are read again after each step, so a breach that lasts would be listed
        // each time. The same text is kept once for the whole sequence.
        if (m_seenProblems.contains(what))
            return;
        // Known faults a long run is to look past (tools/explore --ignore).
        static const QRegularExpression ignored(qEnvironmentVariable("ASISTENTE_SEQUENCE_IGNORE"));
        // An empty pattern matches any text, so without the first test an unset variable would
        // silence every failure. An ignored fault returns before m_ending is set, and the sequence
        // goes on as if nothing had been found.
        if (!ignored.pattern().isEmpty() && ignored.match(what).hasMatch())
            return;
        m_seenProblems.insert(what);
        m_failures << QStringLiteral("tras el paso %1 (%2): %3").arg(m_steps.size()).arg(last, what);
        // Makes the random choices head for the way out: menus are finished, selections left and
        // no further run is started.
        m_ending = true;
    }

    // Each draw moves the one generator on, so adding, removing or reordering a draw changes all
    // the later steps of a seed. Seeds noted earlier then stand for other sequences, while written
    // scripts keep their steps.
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < p; }
    // Gives a number from 0 to n - 1. For n of 1 or less it is 0 without a draw, so callers must
    // make sure that a list is not empty before they use pickOf.
    int pick(int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    template <class T>
    const T& pickOf(const std::vector<T>& v) { return v.at(size_t(pick(int(v.size())))); }
    QString pickOf(const QStringList& v) { return v.at(pick(int(v.size()))); }
    /// One of weighted choices.
    QString weighted(const std::vector<std::pair<QString, int>>& choices) {
        // With weights 30, 10 and 5 the total is 45. A draw of 32 is not under 30, leaves 2, and 2
        // is under 10, so the second choice is taken. Negative weights count as 0, and when
        // nothing has any weight the result is empty.
        int total = 0;
        for (const auto& c : choices)
            total += std::max(0, c.second);
        if (total == 0)
            return QString();
        int at = pick(total);
        for (const auto& c : choices) {
            if (at < c.second)
                return c.first;
            at -= std::max(0, c.second);
        }
        return choices.back().first;
    }

    // Consulted while drawing and nowhere else: a sequence over the limit still takes the steps
    // needed to leave its windows, so it can end a little above the number.
    bool pastLimit() const { return m_steps.size() >= m_limits.steps; }

    // A plan is one run of the program. A random sequence has at least one, then goes on three
    // times out of four until a failure or a limit ends it.
    QString drawRunLevel() {
        if (m_mode == Mode::Plan)
            return m_runs == 0 ? QStringLiteral("programa") : QStringLiteral("fin");
        if (m_runs == 0)
            return QStringLiteral("programa");
        if (m_ending || pastLimit() || m_runs >= m_limits.runs)
            return QStringLiteral("fin");
        return chance(0.75) ? QStringLiteral("programa") : QStringLiteral("fin");
    }

    // --- ticks ---------------------------------------------------------------------------------

    void scheduleTick() {
        const int generation = m_generation;
        // The Player is the context object of the timer, so Qt drops a pending tick when the
        // Player is destroyed.
        QTimer::singleShot(kTickMs, this, [this, generation] { tick(generation); });
    }

    // Marks a window as being acted on. The click made in it may not have returned while another
    // window is open on top, and ticks arriving meanwhile must leave the lower window alone.
    // Handlers nest strictly, the inner one ending first, which is why taking off the last entry
    // removes the right one.
    struct Busy {
        Busy(Player& p, QWidget* w) : player(p) { player.m_busy.push_back(w); }
        ~Busy() { player.m_busy.pop_back(); }
        Player& player;
    };
    bool isBusy(QWidget* w) const {
        for (const QPointer<QWidget>& b : m_busy)
            if (b == w)
                return true;
        return false;
    }

    void tick(int generation) {
        // Returning before scheduleTick ends the chain, so a tick from an earlier run or after the
        // end leaves no timer behind.
        if (generation != m_generation || !m_running)
            return;
        // The next tick is scheduled before anything is done. The step below may open a window and
        // not return until it closes, and the ticks that serve that window come from this call.
        scheduleTick();
        QWidget* modal = QApplication::activeModalWidget();
        // Either the program is working between windows, or the active window's own handler has
        // not returned yet. In both cases the step before is not finished, so nothing is checked
        // or done.
        if (!modal || isBusy(modal))
            return;
        // The active window waits for the user again, so what the last step started is done and
        // its checks can run before a new step changes the data.
        settle();
        if (m_stopped) {
            // The end was asked for: the program closes its windows by itself.
            if (++m_stuck > kStuckTicks) {
                fail(QStringLiteral("tras la señal sigue abierta la ventana %1").arg(modal->metaObject()->className()));
                m_stuck = 0;
                modal->close();
            }
            return;
        }
        if (interfere())
            return;
        // In a plan the signal waits until the opening window has gone. The limit is set to 0
        // first, so it is raised once, and the signal is recorded as a step like those of the
        // user.
        if (m_mode == Mode::Plan && m_stopAtStep > 0 && m_steps.size() >= m_stopAtStep &&
            !qobject_cast<TFormAsistente1*>(modal)) {
            m_stopAtStep = 0;
            nextStep([] { return QStringLiteral("señal"); });
            raiseStop();
            return;
        }
        // Steps taken in windows opened by this one are counted too, since the handler may return
        // long after them. Only a call that adds no step at all counts towards the stuck limit,
        // and any step sets that count back.
        const int before = int(m_steps.size());
        Busy busy(*this, modal);
        try {
            act(modal);
        } catch (const std::exception& e) {
            fail(QStringLiteral("el jugador no pudo dar el paso: %1").arg(QString::fromUtf8(e.what())));
        }
        // Set even when no step was recorded or the handler threw, because the window may have
        // been clicked by then. The next tick runs the checks.
        m_dirty = true;
        if (int(m_steps.size()) == before) {
            if (++m_stuck > kStuckTicks) {
                fail(QStringLiteral("la ventana %1 sigue abierta y no hay nada que hacer en ella")
                         .arg(modal->metaObject()->className()));
                m_stuck = 0;
                modal->close();
            }
        } else {
            m_stuck = 0;
        }
    }

    /// After a step: what must hold, and what the step left to check once the program
    /// has finished its work.
    void settle() {
        if (!m_dirty)
            return;
        m_dirty = false;
        // The list is taken out before it is run, so a check that queues another one does not
        // disturb the loop. These checks go before the invariants because some of them change
        // m_expect: after an undo, the year's wanted series have to be dropped before always()
        // looks for them.
        auto after = std::exchange(m_afterStep, {});
        for (auto& f : after)
            f();
        if (m_checkAlways)
            for (const QString& p : m_checker->always(m_expect))
                fail(p);
    }

    void act(QWidget* modal) {
        if (auto* d = qobject_cast<TFormAsistente1*>(modal))
            onOpening(d);
        else if (auto* d = qobject_cast<TFormAsistente2*>(modal))
            onMenu(d);
        else if (auto* d = qobject_cast<TFormAsistente3*>(modal))
            onSelection(d);
        else if (auto* d = qobject_cast<TFormAltaSeriesFacturas*>(modal))
            onNewInvoice(d);
        else if (auto* d = qobject_cast<TFormAltaSeriesDocumentos*>(modal))
            onNewDocument(d);
        else if (auto* d = qobject_cast<TFormAltaSeries*>(modal))
            onPrompt(d);
        else if (auto* d = qobject_cast<TFormListaProblemas*>(modal))
            onProblems(d);
        else if (auto* d = qobject_cast<TFormAsistente4*>(modal))
            onUpdate(d);
        else if (auto* d = qobject_cast<TFormInformeApertura*>(modal))
            onReport(d);
        else if (auto* d = qobject_cast<TzkScan*>(modal))
            onScan(d);
        else {
            // Closed as well as reported, since a window without a handler would hold the program
            // open.
            fail(QStringLiteral("ventana desconocida %1").arg(modal->metaObject()->className()));
            modal->close();
        }
    }

    /// A step that does not apply to the window open.
    void diverged(const QString& step, QWidget* where) {
        fail(QStringLiteral("el paso \"%1\" no se puede dar en %2").arg(step, where->metaObject()->className()));
        // The rest of the script was written for a state the program is not in, so it is dropped
        // instead of being tried on the wrong windows.
        m_scriptAt = int(m_script.size());
    }

    // --- messages ------------------------------------------------------------------------------

    bool onMessage(zk::MessageKind kind, const QString& text) {
        // The list only grows within a Player. The undo's handlers compare its length before and
        // after a press to learn whether the program said something.
        m_shown << text;
        if (qEnvironmentVariableIsSet("ASISTENTE_SEQUENCE_DEBUG"))
            std::fprintf(stderr, "[paso %lld] mensaje: %s\n", (long long)m_steps.size(), qPrintable(text));
        if (kind == zk::MessageKind::Question) {
            // A sequence written before the program asked this (the report offered at the
            // end, once the year has records) goes on: the question is declined.
            if (m_mode == Mode::Script && !scriptNextIs(QStringLiteral("respuesta")))
                return false;
            // The question comes up inside the click of some other step, so the answer is recorded
            // after the step that caused it. A script has to list the two in the same order.
            const QString step = nextStep([this] {
                if (m_mode == Mode::Plan)
                    return QStringLiteral("respuesta no");
                return chance(0.4) ? QStringLiteral("respuesta si") : QStringLiteral("respuesta no");
            });
            if (!step.startsWith(QLatin1String("respuesta"))) {
                fail(QStringLiteral("se esperaba una respuesta a \"%1\" y el paso es \"%2\"").arg(text, step));
                return false;
            }
            return step == QLatin1String("respuesta si");
        }
        // An error counts as a failure unless the press under way may be refused, which the
        // handlers mark with m_expectError, or the second connection holds rows the wizard may
        // need.
        const bool looksLikeAnError = kind == zk::MessageKind::Error || text.startsWith(QLatin1String("Error"));
        if (looksLikeAnError && !m_expectError && !m_lock)
            fail(QStringLiteral("error inesperado: %1").arg(QString(text).replace(QStringLiteral("\r\n"), " / ")));
        return false;
    }

    // --- the second connection ------------------------------------------------------------------

    /// A second connection's step, drawn now and then between the user's steps.
    bool interfere() {
        // Gives true when a step was taken, and the tick then leaves the user's step for later.
        // That way the checks run between what the other user did and what the user does next.
        QString step;
        if (m_mode == Mode::Script) {
            if (!scriptNextIs(QStringLiteral("otro")) && !scriptNextIs(QStringLiteral("señal")))
                return false;
            // The empty function is not called: a script gives its own next step.
            step = nextStep({});
        } else if (m_mode == Mode::Random && m_ending && m_lock) {
            // A sequence on its way out lets the rows go first, so that the program's last work is
            // not refused because of the lock.
            step = QStringLiteral("otro-suelta");
            nextStep([step] { return step; });
        } else if (m_mode == Mode::Random && !m_ending) {
            std::vector<std::pair<QString, int>> choices;
            if (m_lock)
                choices.push_back({QStringLiteral("otro-suelta"), 12});
            else
                for (const char* what : {"empresa", "asistente", "preferencias", "confprod", "nuevas"})
                    choices.push_back({QStringLiteral("otro-bloquea %1").arg(QLatin1String(what)), 1});
            for (const char* what : {"factura A25", "documento B25", "empresa", "nueva"})
                choices.push_back({QStringLiteral("otro-edita %1").arg(QLatin1String(what)), 1});
            if (!qobject_cast<TFormAsistente1*>(QApplication::activeModalWidget()))
                choices.push_back({QStringLiteral("señal"), 3});
            // The empty choice outweighs the rest so that the user gets to work. Without a lock
            // the others add up to 12 (5 locks, 4 edits and 3 for the signal), so something
            // happens in about 3 of 100 draws. With a lock held, its release has 12 of 419. The
            // empty choice returns before nextStep and leaves no trace in the steps.
            choices.push_back({QString(), 400});
            step = weighted(choices);
            if (step.isEmpty())
                return false;
            nextStep([step] { return step; });
        } else {
            return false;
        }
        if (step == QStringLiteral("señal")) {
            raiseStop();
            return true;
        }
        if (step == QLatin1String("otro-suelta")) {
            releaseLock();
        } else if (step.startsWith(QLatin1String("otro-bloquea "))) {
            holdLock(step.section(' ', 1));
        } else if (step.startsWith(QLatin1String("otro-edita "))) {
            editAsAnotherUser(step.section(' ', 1));
        } else {
            diverged(step, QApplication::activeModalWidget());
        }
        m_dirty = true;
        return true;
    }

    void holdLock(const QString& what) {
        // One lock at a time: m_lock holds a single session, and taking another lets the first one
        // go.
        releaseLock();
        const QString year = QString::number(m_year ? m_year : 2026);
        QString sql;
        // Each statement sets a column to its own value. The data stay the same, but the update is
        // not committed, so the rows remain taken until releaseLock rolls it back. Before any year
        // has been opened, 2026 is used.
        if (what == QLatin1String("empresa"))
            sql = QStringLiteral("UPDATE EMPRESAS SET TELEFONO1 = TELEFONO1 WHERE IDEMPRESAS = 1");
        else if (what == QLatin1String("asistente"))
            sql = QStringLiteral("UPDATE ASISTENTESERIES SET EJERCICIO = EJERCICIO WHERE EMPRESA = 1 AND EJERCICIO = ") + year;
        else if (what == QLatin1String("preferencias"))
            sql = QStringLiteral("UPDATE PREFERENCIASUSUARIOS SET VALOR = VALOR WHERE EMPRESA = 1");
        else if (what == QLatin1String("confprod"))
            sql = QStringLiteral("UPDATE CONFPROD SET SERIEPARABIERTO = SERIEPARABIERTO WHERE EMPRESA = 1");
        else
            sql = QStringLiteral("UPDATE SERIESDOCUMENTOS SET NOMBRE = NOMBRE WHERE EMPRESA = 1 AND EJERCICIO = ") + year;
        try {
            m_lock = attach(m_world.businessPath);
            db::Statement st(&m_lock->connection, &m_lock->transaction);
            st.setSql(sql);
            st.execute();
        } catch (const std::exception&) {
            // The wizard holds the rows itself at this moment: the other user gives up.
            releaseLock();
        }
    }

    void releaseLock() {
        if (!m_lock)
            return;
        // Rolled back and not committed, so that the held rows are left without a trace of the
        // second connection. Calling this without a lock does nothing.
        m_lock->transaction.rollback();
        m_lock.reset();
    }

    /// Another user changes a row and commits: what the user left is now that.
    void editAsAnotherUser(const QString& what) {
        QString sql;
        QString table, key, column, value;
        if (what.startsWith(QLatin1String("factura ")) || what.startsWith(QLatin1String("documento "))) {
            const bool documents = what.startsWith(QLatin1String("documento "));
            const int id = m_checker->seriesId(documents, kCompany, 2025, what.section(' ', 1));
            // No such series in 2025: nothing is changed and no expectation moves, though the step
            // stays in the record.
            if (!id)
                return;
            table = documents ? QStringLiteral("SERIESDOCUMENTOS") : QStringLiteral("SERIESFACTURAS");
            key = QString::number(id);
            column = QStringLiteral("NOMBRE");
            value = QStringLiteral("Cambiada por otro usuario");
            sql = QStringLiteral("UPDATE %1 SET NOMBRE = '%2' WHERE %3 = %4")
                      .arg(table, value, documents ? QStringLiteral("IDSERIESDOCUMENTOS") : QStringLiteral("IDSERIESFACTURAS"),
                           key);
        } else if (what == QLatin1String("empresa")) {
            table = QStringLiteral("EMPRESAS");
            key = QStringLiteral("1");
            column = QStringLiteral("TELEFONO1");
            // The number of steps makes the value new each time: as step 14 it is "90014". A
            // repeated edit is thus a real change that the checks can tell from the one before.
            value = QStringLiteral("900%1").arg(m_steps.size());
            sql = QStringLiteral("UPDATE EMPRESAS SET TELEFONO1 = '%1' WHERE IDEMPRESAS = 1").arg(value);
        } else {
            // A series the wizard made for the year, renamed by another user.
            const int year = m_year ? m_year : 2026;
            QList<int> made = m_checker->madeSeries(kCompany, year, QStringLiteral("SERIESDOCUMENTOS"));
            // The wizard has made no document series for the year yet, so there is nothing for the
            // other user to rename.
            if (made.isEmpty())
                return;
            const int id = made.at(pick(int(made.size())));
            table = QStringLiteral("SERIESDOCUMENTOS");
            key = QString::number(id);
            column = QStringLiteral("NOMBRE");
            value = QStringLiteral("Renombrada por otro");
            sql = QStringLiteral("UPDATE SERIESDOCUMENTOS SET NOMBRE = '%1' WHERE IDSERIESDOCUMENTOS = %2").arg(value, key);
        }
        auto session = attach(m_world.businessPath);
        try {
            session->exec(sql);
            session->transaction.commit();
        } catch (const std::exception&) {
            // Locked by the wizard itself at this moment: the other user gives up.
            session->transaction.rollback();
            // The edit did not happen, so the expectations below must keep the old value.
            return;
        }
        // A key that is not in the baseline belongs to a series the wizard made. Its new name goes
        // into the wanted series: one made by a dialog is found by its key, one carried over from
        // the outgoing year has id 0 and is found by year and code.
        if (!m_expect.baseline.at(table).count(key)) {
            // A series the wizard made: the user asked for it with another name, the other
            // user's stands, and an undo must not take it back.
            const int id = key.toInt();
            const QString code =
                m_checker->scalar(QStringLiteral("SELECT CODIGO FROM SERIESDOCUMENTOS WHERE IDSERIESDOCUMENTOS = ") + key)
                    .toString();
            m_editedByOther.insert({table, id});
            for (WantedSeries& w : m_expect.wanted)
                if (w.documents && (w.id == id || (w.id == 0 && w.year == m_year && w.code == code)))
                    w.name = value;
        }
        // Without this the next check would take the other user's change for one made by the
        // wizard.
        const auto b = m_expect.baseline.find(table);
        if (b != m_expect.baseline.end() && b->second.count(key))
            b->second[key][column] = value;
        // The other user can act while the undo's page is open. The copy taken before the undo
        // follows the change, so that a cancelled or refused undo is not blamed for it.
        if (m_beforeUndo.count(table) && m_beforeUndo.at(table).count(key))
            m_beforeUndo[table][key][column] = value;
        // The copies kept from before a year was opened follow too, since an undo should bring
        // back the rows with the other user's values in them.
        for (auto& [year, snap] : m_yearSnapshots) {
            const auto t = snap.rows.find(table);
            if (t != snap.rows.end() && t->second.count(key))
                t->second[key][column] = value;
        }
    }

    /// SIGTERM now: the program ends its run as Finalizar does. A stage the selection has
    /// open keeps the series the user made and left ticked, for the next run.
    void raiseStop() {
        // Only series still undecided become kept, and only when their row is ticked at this
        // moment. This is read from the grid before the signal, which makes the program close the
        // window.
        if (m_selection && m_selection->isVisible()) {
            const bool documents = selectionInDocuments(m_selection);
            for (const GridRow& r : gridRows(child<TzkDBGrid>(m_selection, "zkDBGridSeries")))
                if (r.ticked && r.old.isEmpty())
                    for (Made& m : m_made)
                        if (m.documents == documents && m.year == m_year && m.code == r.code && m.fate == Fate::Pending)
                            m.fate = Fate::Keep;
        }
        // Set before the signal is raised, so that the ticks that follow wait for the program to
        // close its windows instead of going on with steps.
        m_stopped = true;
        m_dirty = true;
        std::raise(SIGTERM);
    }

    // --- the opening step -------------------------------------------------------------------------

    void onOpening(TFormAsistente1* d) {
        // 2027 is offered only when 2026 already has invoice series, since the outgoing year is
        // the one before the year opened and would otherwise have nothing to carry over. A
        // sequence that is ending cancels here, and otherwise 3 of 100 openings are cancelled.
        const QString step = nextStep([this] {
            if (m_mode == Mode::Plan)
                return QStringLiteral("abrir 2026");
            if (m_ending || chance(0.03))
                return QStringLiteral("cancelar-apertura");
            const bool later = m_checker->integer("SELECT COUNT(*) FROM SERIESFACTURAS WHERE EMPRESA = 1 AND "
                                                  "EJERCICIO = 2026") > 0;
            return later && chance(0.12) ? QStringLiteral("abrir 2027") : QStringLiteral("abrir 2026");
        });
        if (step == QLatin1String("cancelar-apertura")) {
            click(child<QPushButton>(d, "Cancelar"));
            return;
        }
        if (!step.startsWith(QLatin1String("abrir "))) {
            diverged(step, d);
            return;
        }
        const int year = step.section(' ', 1).toInt();
        auto* spin = child<QSpinBox>(d, "RxSpinEditEjercicio");
        activate(spin);
        spin->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(spin, QString::number(year));
        if (spin->value() != year)
            fail(QStringLiteral("el año tecleado no quedó en el campo: %1").arg(spin->value()));
        // The copy and the year are set before the press: it starts the work on the year, and the
        // windows opened from it already read m_year.
        takeYearSnapshot(year);
        m_year = year;
        click(child<QPushButton>(d, "Siguiente"));
    }

    /// The tables before a year is opened, to compare with an undo of that opening; kept
    /// only while no other year is worked on.
    void takeYearSnapshot(int year) {
        // After 2026 and then 2027 are worked on, the copy from before 2026 lacks the rows of
        // 2027. An undo of 2026 compared with it would show them as differences, so opening one
        // year makes the copies of the others unusable.
        for (auto& [y, snap] : m_yearSnapshots)
            if (y != year)
                snap.valid = false;
        if (m_mode == Mode::Plan && !m_checkAlways)
            return;
        // A year the wizard has already worked on keeps the copy from its first opening, which is
        // the state an undo has to bring back. After a finished undo the year no longer counts as
        // journaled, and the next opening takes a new copy.
        if (!m_checker->yearJournaled(kCompany, year))
            m_yearSnapshots[year] = {m_checker->snapshot(), true};
    }

    // --- the process menu -----------------------------------------------------------------------------

    void checkMenu(TFormAsistente2* d) {
        // The menu is checked once per showing, and again when an undo has changed the database
        // behind it.
        if (m_menuChecked == d && !m_menuStale)
            return;
        m_menuChecked = d;
        m_menuStale = false;
        if (!m_checkAlways)
            return;
        const QString shown = child<QLabel>(d, "LabelProceso1")->text();
        const QString wanted = m_checker->processOneLine(kCompany, m_year);
        if (shown != wanted)
            fail(QStringLiteral("el menú dice \"%1\" y la base de datos \"%2\"").arg(shown, wanted));
        // In the order of the processes, so index p stands for process p + 1. The list from
        // menuBoxes is compared by the same index, so both must keep that order.
        const char* boxes[] = {"CheckBoxCrearSeries", "CheckBoxActividadSerie", "CheckBoxFiltros",
                               "CheckBoxEnlaceContable", "CheckBoxPreferencias", "CheckBoxProduccion"};
        const std::vector<bool> expected = m_checker->menuBoxes(kCompany, m_year);
        for (int p = 0; p < 6; ++p)
            if (child<QCheckBox>(d, boxes[p])->isChecked() != expected[size_t(p)])
                fail(QStringLiteral("el menú %1 la casilla del proceso %2 y la base de datos dice lo contrario")
                         .arg(expected[size_t(p)] ? QStringLiteral("no marca") : QStringLiteral("marca"))
                         .arg(p + 1));
    }

    // Takes 1 to 6 and does not test the range; onMenu tests a number from a script before it
    // calls this.
    static TzkBoton* processButton(TFormAsistente2* d, int process) {
        const char* buttons[] = {"zkBotonSeries", "zkBotonSeriesActividad", "zkBotonFiltros",
                                 "zkBotonEnlaceContable", "zkBotonPreferencias", "zkBotonProduccion"};
        return child<TzkBoton>(d, buttons[process - 1]);
    }

    QString drawMenu(TFormAsistente2* d) {
        if (m_mode == Mode::Plan) {
            // Asks the database and not the Player's memory, which lets a resumed run skip what
            // the interrupted one finished. A process whose journal shows it still open is not
            // finished, so it is pressed again.
            auto finishedRun = [this](int p) {
                const ProcessRun r = m_checker->processRun(kCompany, m_year, p);
                return r.journaled && !r.open;
            };
            // m_ranProcess keeps a process from being pressed twice in one run. Without it, a
            // process that cannot finish would be tried without end.
            if (processButton(d, 1)->isEnabled() && !m_ranProcess.contains(1) && !finishedRun(1))
                return QStringLiteral("menu 1");
            for (int p : m_plan.updates)
                if (processButton(d, p)->isEnabled() && !m_ranProcess.contains(p) && !finishedRun(p))
                    return QStringLiteral("menu %1").arg(p);
            return QStringLiteral("finalizar");
        }
        if (m_ending || pastLimit())
            return QStringLiteral("finalizar");
        std::vector<std::pair<QString, int>> choices;
        for (int p = 1; p <= 6; ++p)
            if (processButton(d, p)->isEnabled())
                choices.push_back({QStringLiteral("menu %1").arg(p), p == 1 ? 30 : 10});
        choices.push_back({QStringLiteral("informe"), 5});
        if (child<QPushButton>(d, "BotonDeshacer")->isEnabled())
            choices.push_back({QStringLiteral("deshacer"), 6});
        // The weight grows with the length of the sequence, from 6 at the start to 16 after 80
        // steps, so runs tend to end before the limit is reached.
        choices.push_back({QStringLiteral("finalizar"), 6 + int(m_steps.size()) / 8});
        return weighted(choices);
    }

    void onMenu(TFormAsistente2* d) {
        checkMenu(d);
        const QString step = nextStep([this, d] { return drawMenu(d); });
        if (step.startsWith(QLatin1String("menu "))) {
            const int process = step.section(' ', 1).toInt();
            TzkBoton* button = process >= 1 && process <= 6 ? processButton(d, process) : nullptr;
            if (!button || !button->isEnabled()) {
                fail(QStringLiteral("el botón del proceso %1 no está habilitado").arg(process));
                m_scriptAt = int(m_script.size());
                return;
            }
            // Noted before the click, because the windows of the process run inside it: onUpdate
            // reads m_lastProcess to know which process its window belongs to.
            m_lastProcess = process;
            m_ranProcess.insert(process);
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
        } else if (step == QLatin1String("informe")) {
            click(child<QPushButton>(d, "BotonInforme"));
        } else if (step == QLatin1String("deshacer")) {
            QPushButton* undo = child<QPushButton>(d, "BotonDeshacer");
            if (!undo->isEnabled()) {
                fail(QStringLiteral("\"Deshacer apertura\" no está habilitado"));
                m_scriptAt = int(m_script.size());
                return;
            }
            // Both are taken before the press, which returns only after the undo's page, if it
            // came, has been answered and closed. onUndoQuestion and its later checks use the same
            // copy.
            m_beforeUndo = m_checker->snapshot();
            m_shownBeforeUndo = int(m_shown.size());
            click(undo);
            // A refusal is said at once, without the page: nothing may have changed.
            if (int(m_shown.size()) > m_shownBeforeUndo && !m_undoAsked) {
                // A sequence written for an undo that goes ahead answers a page that does
                // not come: the answer is left unused.
                if (scriptNextIs(QStringLiteral("deshacer-")))
                    ++m_scriptAt;
                // Checked at once and not on the next tick: no page came up, so everything the
                // press did is over when the click returns.
                const QStringList diff = difference(m_checker->snapshot(), m_beforeUndo);
                if (!diff.isEmpty())
                    fail(QStringLiteral("\"Deshacer apertura\" rehusado cambió datos: %1").arg(diff.join("; ")));
            }
            // Set back for the next undo, since a flag left standing would make its refusal look
            // like an answered page. The menu is marked for a new check because it may show
            // another state now.
            m_undoAsked = false;
            m_menuStale = true;
        } else if (step == QLatin1String("finalizar")) {
            click(child<QPushButton>(d, "zkButton1"));
        } else {
            diverged(step, d);
        }
    }

    // --- the undo's question and the report -------------------------------------------------------

    void onReport(TFormInformeApertura* d) {
        // The report and the undo's question use the same window class; only the question has the
        // confirm button, so a null result tells the two apart.
        if (child<QPushButton>(d, "BotonConfirmarDeshacer")) {
            onUndoQuestion(d);
            return;
        }
        // The text does not change while the window is open, so one check for each window is
        // enough.
        if (m_reportChecked != d) {
            m_reportChecked = d;
            checkReport(d);
        }
        const QString step = nextStep([] { return QStringLiteral("cerrar-informe"); });
        if (step != QLatin1String("cerrar-informe")) {
            diverged(step, d);
            return;
        }
        click(child<QPushButton>(d, "BotonCerrar"));
    }

    /// Every series the wizard made for the year and that is there is in the report.
    void checkReport(TFormInformeApertura* d) {
        if (!m_checkAlways)
            return;
        const QString text = d->document()->toPlainText();
        for (const bool documents : {false, true}) {
            const QString table = documents ? QStringLiteral("SERIESDOCUMENTOS") : QStringLiteral("SERIESFACTURAS");
            // Looks in one direction: what the database has must be named in the text. A series
            // named in the report but not stored is not looked for here.
            for (int id : m_checker->madeSeries(kCompany, m_year, table)) {
                const QString code = m_checker
                                         ->scalar(QStringLiteral("SELECT CODIGO FROM %1 WHERE %2 = %3")
                                                      .arg(table,
                                                           documents ? QStringLiteral("IDSERIESDOCUMENTOS")
                                                                     : QStringLiteral("IDSERIESFACTURAS"))
                                                      .arg(id))
                                         .toString();
                if (!text.contains(code))
                    fail(QStringLiteral("el informe no nombra la serie de %1 %2, que el asistente creó")
                             .arg(documents ? QStringLiteral("documentos") : QStringLiteral("facturas"), code));
            }
        }
    }

    void onUndoQuestion(TFormInformeApertura* d) {
        // Tells onMenu, whose click has not returned yet, that the page did come up, so that a
        // message shown meanwhile is not read as a refusal before it.
        m_undoAsked = true;
        const QString step = nextStep([this] {
            return m_mode != Mode::Plan && !m_ending && chance(0.65) ? QStringLiteral("deshacer-si")
                                                                     : QStringLiteral("deshacer-no");
        });
        // Copied, because the check below runs on a later tick and must speak of the year this
        // undo was for.
        const int year = m_year;
        if (step == QLatin1String("deshacer-no")) {
            click(child<QPushButton>(d, "BotonCerrar"));
            // Left for settle, which runs once the press has been handled and a window waits for
            // the user again.
            m_afterStep.push_back([this] {
                const QStringList diff = difference(m_checker->snapshot(), m_beforeUndo);
                if (!diff.isEmpty())
                    fail(QStringLiteral("\"Deshacer apertura\" cancelado cambió datos: %1").arg(diff.join("; ")));
            });
            return;
        }
        if (step != QLatin1String("deshacer-si")) {
            diverged(step, d);
            return;
        }
        // A message shown after this point is how the check below recognises a refusal, so the
        // count has to be taken before the press.
        const int shownBefore = int(m_shown.size());
        // What other users changed of the year's new series the undo must not delete.
        std::set<std::pair<QString, int>> edited = m_editedByOther;
        click(child<QPushButton>(d, "BotonConfirmarDeshacer"));
        m_menuStale = true;
        m_afterStep.push_back([this, year, shownBefore, edited] {
            const Snapshot now = m_checker->snapshot();
            if (int(m_shown.size()) > shownBefore) {
                // Refused: nothing changed.
                const QStringList diff = difference(now, m_beforeUndo);
                if (!diff.isEmpty())
                    fail(QStringLiteral("\"Deshacer apertura\" rehusado cambió datos: %1").arg(diff.join("; ")));
                return;
            }
            // The undo went through, so the invariants are told before they run again: the year
            // counts as undone and its series are no longer demanded.
            m_expect.undone.insert(year);
            std::erase_if(m_expect.wanted, [year](const WantedSeries& w) { return w.year == year; });
            // Looks at series that were there right before the undo and are gone now; one that had
            // already disappeared earlier is not blamed on the undo.
            for (const auto& [table, id] : edited)
                if (m_beforeUndo.at(table).count(QString::number(id)) && !now.at(table).count(QString::number(id)))
                    fail(QStringLiteral("\"Deshacer apertura\" borró %1 %2, que otro usuario había cambiado").arg(table).arg(id));
            const auto snap = m_yearSnapshots.find(year);
            // Compares whole tables, and only when no other year was opened since the copy was
            // taken. The report is cut to 8 lines, as one missing undo step can change many rows.
            if (snap != m_yearSnapshots.end() && snap->second.valid) {
                const QStringList diff = difference(now, snap->second.rows);
                if (!diff.isEmpty())
                    fail(QStringLiteral("tras \"Deshacer apertura\" las tablas no son las de antes de abrir %1: %2")
                             .arg(year)
                             .arg(diff.mid(0, 8).join("; ")));
            }
        });
    }

    void onProblems(TFormListaProblemas* d) {
        const QString step = nextStep([] { return QStringLiteral("cerrar-lista"); });
        if (step != QLatin1String("cerrar-lista")) {
            diverged(step, d);
            return;
        }
        click(child<QPushButton>(d, "BotonAceptar"));
    }

    void onScan(TzkScan* d) {
        const QString step = nextStep([] { return QStringLiteral("cerrar-busqueda"); });
        if (step != QLatin1String("cerrar-busqueda")) {
            diverged(step, d);
            return;
        }
        d->reject();
    }

    // --- the series selection ----------------------------------------------------------------------

    enum class Fate { Pending, Keep, Removable, Either };
    /// A series "Añadir nueva Serie" made.
    struct Made {
        bool documents = false;
        int id = 0;
        QString code;
        int year = 0;
        // The number of the selection showing in which the series was made or last listed.
        // Cancelling a selection gives up the series of that showing and leaves the others as they
        // were.
        int showing = 0;
        // Pending: made, its stage not yet run. Keep: its stage ran with it ticked, or the signal
        // came while it was, so it must stay. Removable: unticked, or left in a cancelled
        // selection. Either: left from an earlier showing and listed again, so it may stay or go
        // until a stage takes it. syncRemovable permits the removal of the last two.
        Fate fate = Fate::Pending;
        std::optional<int> sales, purchase;
        QString askedAt;
    };

    // One window serves both stages and its title says which. runStage also uses the change of
    // title to see that the invoice stage has finished.
    static bool selectionInDocuments(QWidget* d) {
        return child<QLabel>(d, "fcLabelVentana")->text() == QLatin1String("SERIES PARA DOCUMENTOS");
    }

    /// The new code the user gives an outgoing code.
    QString newCodeFor(const QString& old, const std::vector<GridRow>& rows, bool documents) {
        // A null result means that no year could be replaced in the code, and the old code is then
        // used as it is. Out of 100 draws, 70 give the proposed code, 8 one already ticked, 7 one
        // the year has, 5 a longer one and 10 a fresh one such as "Z726" for 2026.
        const QString proposed = series_selection::replaceYear(old, m_year);
        const QString base = proposed.isNull() ? old : proposed;
        const int kind = pick(100);
        if (kind < 70)
            return base;
        if (kind < 78) {
            // Another ticked row's code: the checks refuse it.
            for (const GridRow& r : rows)
                if (r.ticked && !r.code.isEmpty())
                    return r.code;
            return base;
        }
        if (kind < 85) {
            // A code the incoming year has already.
            const auto existing = m_checker->rows(QStringLiteral("SELECT CODIGO FROM %1 WHERE EMPRESA = 1 AND EJERCICIO = %2")
                                                      .arg(documents ? "SERIESDOCUMENTOS" : "SERIESFACTURAS")
                                                      .arg(m_year));
            if (!existing.empty())
                return existing.at(size_t(pick(int(existing.size()))))[0].toString();
            return base;
        }
        if (kind < 90)
            return base + QStringLiteral("X");  // longer than a code: the edit keeps 4
        return QStringLiteral("Z%1").arg(pick(10)) + QString::number(m_year % 100);
    }

    QString drawSelection(TFormAsistente3* d) {
        // Looks at the grid anew for each step, so the choices fit what the window shows now.
        const bool documents = selectionInDocuments(d);
        const std::vector<GridRow> rows = gridRows(child<TzkDBGrid>(d, "zkDBGridSeries"));
        if (m_mode == Mode::Plan)
            return drawSelectionByPlan(documents, rows);
        if (m_ending || pastLimit())
            return chance(0.5) ? QStringLiteral("siguiente") : QStringLiteral("cancelar");
        std::vector<std::pair<QString, int>> choices;
        std::vector<GridRow> unticked, ticked;
        for (const GridRow& r : rows)
            (r.ticked ? ticked : unticked).push_back(r);
        // A row a dialog added and the user unticked stands for no series any more: ticked
        // again it promises one that is never made (seldom drawn, so as not to hide the rest).
        std::erase_if(unticked, [&](const GridRow& r) { return r.old.isEmpty() && !chance(0.05); });
        // A row from the outgoing year gets a code from newCodeFor; a row added by a dialog gets
        // one such as "Y326", which no other drawing uses as its pattern.
        if (!unticked.empty()) {
            const GridRow& r = pickOf(unticked);
            const QString code = r.old.isEmpty() ? QStringLiteral("Y%1").arg(pick(10)) + QString::number(m_year % 100)
                                                 : newCodeFor(r.old, rows, documents);
            choices.push_back({QStringLiteral("marcar %1 %2 %3")
                                   .arg(r.name(), code, chance(0.5) ? QStringLiteral("espacio") : QStringLiteral("doble")),
                               30});
            choices.push_back({QStringLiteral("marcar-esc %1").arg(r.name()), 2});
        }
        if (!ticked.empty())
            choices.push_back({QStringLiteral("desmarcar %1").arg(pickOf(ticked).name()), 7});
        choices.push_back({QStringLiteral("proponer"), 6});
        choices.push_back({QStringLiteral("nueva"), 10});
        // Grows with the ticked rows, 8 for none and 23 for five, so that most stages run with
        // several series while an empty one is still tried at times.
        choices.push_back({QStringLiteral("siguiente"), 8 + 3 * int(ticked.size())});
        choices.push_back({QStringLiteral("cancelar"), 3});
        return weighted(choices);
    }

    QString drawSelectionByPlan(bool documents, const std::vector<GridRow>& rows) {
        const auto& wanted = documents ? m_plan.documents : m_plan.invoices;
        // One step per call, worked out from the grid each time: first the planned rows not yet
        // ticked, then the new series, then the press. A planned code the grid does not list is
        // passed over, and a resumed run goes on from whatever the window shows.
        for (const auto& [old, code] : wanted)
            for (const GridRow& r : rows)
                if (r.old == old && !r.ticked)
                    return QStringLiteral("marcar %1 %2 espacio").arg(old, code);
        QStringList newCodes;
        if (documents)
            for (const auto& n : m_plan.newDocuments)
                newCodes << n.code;
        else
            newCodes = m_plan.newInvoices;
        for (const QString& code : newCodes) {
            bool listed = false;
            for (const GridRow& r : rows)
                listed = listed || (r.old.isEmpty() && r.code == code);
            // Three reasons not to ask for the dialog again: the series is listed in the grid, it
            // is already stored, or its code was tried in this Player. The last one keeps a
            // refused code from opening the dialog without end.
            if (!listed && !m_checker->seriesId(documents, kCompany, m_year, code) && !m_planAttempted.contains(code))
                return QStringLiteral("nueva");
        }
        // A stage the plan cannot get through is left, and said so by the failures.
        if (++m_planPresses[{m_showing, documents}] > 2)
            return QStringLiteral("cancelar");
        return QStringLiteral("siguiente");
    }

    // Gives the first row of that name, or -1, which the callers report as a step that cannot be
    // taken.
    int rowNamed(const std::vector<GridRow>& rows, const QString& name) {
        for (const GridRow& r : rows)
            if (r.name() == name)
                return r.row;
        return -1;
    }

    void onSelection(TFormAsistente3* d) {
        TzkDBGrid* grid = child<TzkDBGrid>(d, "zkDBGridSeries");
        // The window pointer changes when the selection is opened again, and that is what counts
        // as a new showing. Series made earlier are matched to the listed rows by stage, year and
        // code.
        if (m_selection != d) {
            // A new showing: the rows of series made earlier and left are listed again.
            m_selection = d;
            ++m_showing;
            m_completedInShowing.clear();
            const bool documents = selectionInDocuments(d);
            for (const GridRow& r : gridRows(grid))
                if (r.old.isEmpty())
                    for (Made& m : m_made)
                        if (m.documents == documents && m.year == m_year && m.code == r.code &&
                            (m.fate == Fate::Pending || m.fate == Fate::Keep)) {
                            m.showing = m_showing;
                            m.fate = Fate::Either;
                        }
        }
        // An open panel takes the keys, so it is closed before any other step. tickRow and the
        // step that gives up a tick close it themselves, so this deals with a panel that stayed
        // open after them.
        if (child<QFrame>(d, "PanelNuevaSerie")->isVisible()) {
            const QString step = nextStep([] { return QStringLiteral("panel-esc"); });
            if (step != QLatin1String("panel-esc")) {
                diverged(step, d);
                return;
            }
            QTest::keyClick(child<TzkDBEdit>(d, "zkDBEditCodigoSerie"), Qt::Key_Escape);
            return;
        }
        const QString step = nextStep([this, d] { return drawSelection(d); });
        const QStringList words = step.split(QLatin1Char(' '));
        const std::vector<GridRow> rows = gridRows(grid);
        const bool documents = selectionInDocuments(d);
        if (words[0] == QLatin1String("marcar") && words.size() >= 3) {
            const int r = rowNamed(rows, words[1]);
            if (r < 0) {
                diverged(step, d);
                return;
            }
            // A step without a fourth word, or with any word other than "doble", uses the space
            // bar.
            tickRow(d, grid, r, words[2], words.value(3) == QLatin1String("doble"));
        } else if (words[0] == QLatin1String("marcar-esc") && words.size() == 2) {
            const int r = rowNamed(rows, words[1]);
            if (r < 0) {
                diverged(step, d);
                return;
            }
            // The click makes the cell the current one and Space then opens the panel. Esc leaves
            // it without new data, so nothing is added to the expectations.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, r, 2));
            QTest::keyClick(grid, Qt::Key_Space);
            QTest::keyClick(child<TzkDBEdit>(d, "zkDBEditCodigoSerie"), Qt::Key_Escape);
        } else if (words[0] == QLatin1String("desmarcar") && words.size() == 2) {
            const int r = rowNamed(rows, words[1]);
            // Space changes the tick over, so on a row that is not ticked it would do the opposite
            // of what the step says.
            if (r < 0 || !rows[size_t(r)].ticked) {
                diverged(step, d);
                return;
            }
            // A series a dialog made, unticked: the user no longer wants it.
            if (rows[size_t(r)].old.isEmpty())
                for (Made& m : m_made)
                    if (m.documents == documents && m.year == m_year && m.code == rows[size_t(r)].code &&
                        m.fate != Fate::Keep) {
                        // Not asked for any more: its wanted entry, if there is one, is removed by
                        // key so that the checks do not demand a series the wizard may delete. A
                        // series already marked Keep is left out of this.
                        m.fate = Fate::Removable;
                        const int id = m.id;
                        std::erase_if(m_expect.wanted,
                                      [&](const WantedSeries& w) { return w.id == id && w.documents == documents; });
                    }
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, r, 2));
            QTest::keyClick(grid, Qt::Key_Space);
            syncRemovable();
        } else if (step == QLatin1String("proponer")) {
            click(child<QPushButton>(d, "zkButtonProponer"));
        } else if (step == QLatin1String("nueva")) {
            click(child<QPushButton>(d, "zkButton4"));
        } else if (step == QLatin1String("cancelar")) {
            // Only undecided series of this showing are given up; one whose stage has already run
            // stays wanted. The permission is in place before the press, so it holds when the
            // checks next read the database.
            for (Made& m : m_made)
                if (m.showing == m_showing && m.fate == Fate::Pending)
                    m.fate = Fate::Removable;
            syncRemovable();
            click(child<QPushButton>(d, "zkButton2"));
        } else if (step == QLatin1String("siguiente")) {
            runStage(d, grid, documents);
        } else {
            diverged(step, d);
        }
    }

    void syncRemovable() {
        // Only adds. When a stage takes a series after all, runStage marks it Keep and takes its
        // permission back itself.
        for (const Made& m : m_made)
            if (m.fate == Fate::Removable || m.fate == Fate::Either)
                m_expect.removable.insert({m.documents ? QStringLiteral("SERIESDOCUMENTOS") : QStringLiteral("SERIESFACTURAS"), m.id});
    }

    void tickRow(TFormAsistente3* d, TzkDBGrid* grid, int row, const QString& code, bool doubleClick) {
        const QPoint at = cellCentre(grid, row, 2);
        activate(grid);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        // The single click before has made the cell current, and the double click or the space bar
        // then opens the panel. Both ways must lead to the same panel, which is why steps name the
        // way used.
        if (doubleClick) {
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        } else {
            grid->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(grid, Qt::Key_Space);
        }
        // Stops before typing, since without the panel the letters would go to edits that are not
        // shown.
        if (!child<QFrame>(d, "PanelNuevaSerie")->isVisible()) {
            fail(QStringLiteral("marcar la fila %1 no abrió el panel de los nuevos datos").arg(row + 1));
            return;
        }
        auto* codeEdit = child<TzkDBEdit>(d, "zkDBEditCodigoSerie");
        auto* nameEdit = child<TzkDBEdit>(d, "zkDBEditNombreSerie");
        typeText(codeEdit, code);
        QTest::keyClick(codeEdit, Qt::Key_Return);
        typeText(nameEdit, QStringLiteral("Serie %1 año %2").arg(code).arg(m_year));
        QTest::keyClick(nameEdit, Qt::Key_Return);
        // A panel that is still open did not accept the data. It is left with Esc and the row
        // stays as the program left it; runStage later reads from the grid what was really taken.
        if (child<QFrame>(d, "PanelNuevaSerie")->isVisible())
            QTest::keyClick(codeEdit, Qt::Key_Escape);
    }

    /// A ticked row as the stage takes it.
    struct StageRow {
        GridRow shown;
        // For a row of the outgoing year oldId is its series, for one added by a dialog madeId is
        // the series made. Both 0 on a dialog row mean that no series stands behind it.
        int oldId = 0;
        int madeId = 0;
        /// Documents: the incoming invoice series the records give for its links.
        std::optional<int> sales, purchase;
        bool existedBefore = false;  ///< a series of its new code was there before the press
    };

    /// The incoming copy a wizard-run record of the year gives for an outgoing invoice series.
    std::optional<int> carriedCopy(const char* column, const db::Value& link) {
        // The outgoing series has no link to carry over.
        if (link.isNull())
            return std::nullopt;
        // A wizard-run record holds the new key in the given column and the outgoing key in the
        // column of the same name ending in _N1. The query looks up the outgoing key and returns
        // the new one, the oldest record first. With no record, or a null in it, there is no copy.
        const db::Value v = m_checker->scalar(
            QStringLiteral("SELECT FIRST 1 %1 FROM ASISTENTESERIES WHERE EMPRESA = 1 AND EJERCICIO = %2 AND %1_N1 = %3 "
                           "ORDER BY IDASISTENTESERIES")
                .arg(QLatin1String(column))
                .arg(m_year)
                .arg(link.toInt()));
        return v.isNull() ? std::nullopt : std::optional<int>(v.toInt());
    }

    void runStage(TFormAsistente3* d, TzkDBGrid* grid, bool documents) {
        // Everything about the rows is gathered before the press, because the press writes the
        // series and may change the grid or close the window.
        std::vector<StageRow> taking;
        for (const GridRow& r : gridRows(grid)) {
            // A ticked row without a code or a description is not expected to give a series.
            if (!r.ticked || r.code.isEmpty() || r.description.isEmpty())
                continue;
            StageRow s;
            s.shown = r;
            if (!r.old.isEmpty()) {
                s.oldId = m_checker->seriesId(documents, kCompany, m_year - 1, r.old);
                if (documents) {
                    const auto link = m_checker->rows(
                        QStringLiteral("SELECT DOCUMENTOINTERNO, SERIEFACTURAOFICIAL, SERIEFACTURACOMPRAOFICIAL, "
                                       "SERIEFACTURAPRIVADO, SERIEFACTURACOMPRAPRIVADO FROM SERIESDOCUMENTOS WHERE "
                                       "IDSERIESDOCUMENTOS = %1")
                            .arg(s.oldId));
                    if (!link.empty()) {
                        // A series with DOCUMENTOINTERNO at 1 takes its links from the two PRIVADO
                        // columns, any other from the two OFICIAL ones. The numbers 3, 1, 4 and 2
                        // are positions in the query above and move with its columns.
                        const bool proforma = link[0][0].toInt() == 1;
                        s.sales = carriedCopy("IDSERIEFACTURAVENTA", link[0][proforma ? 3 : 1]);
                        const std::optional<int> purchase = carriedCopy("IDSERIEFACTURACOMPRA", link[0][proforma ? 4 : 2]);
                        // The purchase link is set only when it is the same incoming series as the
                        // sales one; otherwise it stays empty here.
                        if (purchase && purchase == s.sales)
                            s.purchase = purchase;
                    }
                }
            } else {
                // A series whose row was unticked is passed over, so that a row ticked again with
                // new data is not taken for the series given up earlier.
                for (const Made& m : m_made)
                    if (m.documents == documents && m.year == m_year && m.code == r.code && m.fate != Fate::Removable)
                        s.madeId = m.id;
            }
            s.existedBefore = m_checker->seriesId(documents, kCompany, m_year, r.code) != 0;
            taking.push_back(s);
        }
        // Emptied before the press, because the prompts of this stage come up during it and
        // onPrompt fills the map by new code while the click is still running.
        m_prompts.clear();
        // Errors may be shown during the press when the second connection holds rows, and are not
        // counted then.
        m_expectError = m_lock != nullptr;
        click(child<QPushButton>(d, "Siguiente"));
        m_expectError = false;
        if (m_stopped)
            return;  // the signal's own rules apply
        // The documents stage ends by closing the window as accepted. The invoice stage ends by
        // turning the same window to the documents, so its title is the sign.
        const bool completed = documents ? (!d->isVisible() && d->result() == QDialog::Accepted)
                                         : selectionInDocuments(d);
        if (!completed) {
            // Refused before writing (the checks' list) or stopped at a failing row: the
            // rows done stay, and count when the stage is pressed again.
            for (const StageRow& s : taking)
                if (s.oldId && !s.existedBefore && m_checker->seriesId(documents, kCompany, m_year, s.shown.code))
                    m_completedInShowing.insert(s.shown.code);
            return;
        }
        // The stage ran: every ticked row is there, counted by the line it shows.
        QSet<QString> created = m_completedInShowing;
        const QString step = m_steps.isEmpty() ? QString() : QStringLiteral("paso %1").arg(m_steps.size());
        for (const StageRow& s : taking) {
            const auto prompt = m_prompts.find(s.shown.code);
            if (prompt != m_prompts.end() && prompt->second.closed)
                continue;  // left out at the prompt, and said so
            created.insert(s.shown.code);
            // Becomes something the checks demand from now on, in this run and in the later ones.
            WantedSeries w;
            w.documents = documents;
            w.year = m_year;
            w.code = s.shown.code;
            w.askedAt = step;
            // A series a dialog made is demanded by its key, with the links chosen in the dialog,
            // and its permission to be removed is taken back.
            if (s.madeId) {
                w.id = s.madeId;
                for (Made& m : m_made)
                    if (m.id == s.madeId && m.documents == documents) {
                        m.fate = Fate::Keep;
                        w.sales = m.sales;
                        w.purchase = m.purchase;
                    }
                m_expect.removable.erase({documents ? QStringLiteral("SERIESDOCUMENTOS") : QStringLiteral("SERIESFACTURAS"),
                                          s.madeId});
            } else if (s.oldId) {
                // Unless another user has renamed it since.
                const int id = m_checker->seriesId(documents, kCompany, m_year, s.shown.code);
                if (!m_editedByOther.count({documents ? QStringLiteral("SERIESDOCUMENTOS") : QStringLiteral("SERIESFACTURAS"), id}))
                    w.name = s.shown.description;
                if (documents) {
                    // An answer given at the prompt goes before the links found in the wizard-run
                    // records, which are used when no prompt came up for the code.
                    if (prompt != m_prompts.end()) {
                        w.sales = prompt->second.sales;
                        w.purchase = prompt->second.purchase;
                    } else {
                        w.sales = s.sales;
                        w.purchase = s.purchase;
                    }
                }
            } else {
                // A row ticked and given new data that stands for no series.
                w.askedAt += QStringLiteral(", fila sin serie");
            }
            m_expect.wanted.push_back(w);
        }
        // A series made in this stage and left unticked may go.
        for (Made& m : m_made)
            if (m.showing == m_showing && m.documents == documents && m.fate == Fate::Pending)
                m.fate = Fate::Removable;
        syncRemovable();
        m_completedInShowing.clear();
        // What the line says is what the database has of them.
        QStringList present;
        // With four rows ticked and one left out at its prompt, created holds three codes; if all
        // are stored, the line must be that of createdText for 3. A stored count that differs from
        // the line is a failure.
        for (const QString& code : created)
            if (m_checker->seriesId(documents, kCompany, m_year, code))
                present << code;
        present.sort();
        const QString shown = child<QLabel>(d, "LabelEstado")->text();
        const QString wanted = Checker::createdText(documents, int(present.size()));
        if (shown != wanted)
            fail(QStringLiteral("la etapa de %1 dice \"%2\" y la base de datos tiene %3 de las %4 marcadas (%5)")
                     .arg(documents ? QStringLiteral("documentos") : QStringLiteral("facturas"), shown)
                     .arg(present.size())
                     .arg(created.size())
                     .arg(present.join(", ")));
    }

    // --- "Añadir nueva Serie" --------------------------------------------------------------------------

    QString drawNewCode(bool documents) {
        const QString letters = documents ? QStringLiteral("DGK") : QStringLiteral("NMW");
        // A letter and the two digits of the year, such as "N26" or "D26". Only three letters are
        // used for each kind, so a code comes up again now and then, which also tries the refusal
        // of a repeated one.
        QString code = QString(letters[pick(int(letters.size()))]) + QString::number(m_year % 100);
        if (chance(0.1)) {
            // A code the incoming year has already: the database refuses it.
            const QString existing = m_checker
                                         ->scalar(QStringLiteral("SELECT FIRST 1 CODIGO FROM %1 WHERE EMPRESA = 1 AND "
                                                                 "EJERCICIO = %2")
                                                      .arg(documents ? "SERIESDOCUMENTOS" : "SERIESFACTURAS")
                                                      .arg(m_year))
                                         .toString();
            if (!existing.isEmpty())
                code = existing;
        }
        return code;
    }

    void onNewInvoice(TFormAltaSeriesFacturas* d) {
        const QString step = nextStep([this] {
            if (m_mode == Mode::Plan) {
                // The first planned code that is neither stored nor tried yet; when there is none
                // the dialog is left, and the plan goes on in the selection.
                for (const QString& code : m_plan.newInvoices)
                    if (!m_checker->seriesId(false, kCompany, m_year, code) && !m_planAttempted.contains(code))
                        return QStringLiteral("alta %1").arg(code);
                return QStringLiteral("alta-cancelar");
            }
            if (m_ending || chance(0.2))
                return QStringLiteral("alta-cancelar");
            if (chance(0.05))
                return QStringLiteral("alta-incompleta %1").arg(drawNewCode(false));
            return QStringLiteral("alta %1").arg(drawNewCode(false));
        });
        const QStringList words = step.split(QLatin1Char(' '));
        if (step == QLatin1String("alta-cancelar")) {
            click(child<QPushButton>(d, "zkButton2"));
            return;
        }
        if (words.size() != 2 || (words[0] != QLatin1String("alta") && words[0] != QLatin1String("alta-incompleta"))) {
            diverged(step, d);
            return;
        }
        auto* code = child<TzkDBEdit>(d, "zkDBEditSerie");
        auto* name = child<TzkDBEdit>(d, "zkDBEditDescripcion");
        // Noted before the press, so that a code the program refuses is not offered again by the
        // plan.
        m_planAttempted << words[1];
        enterAndClear(code);
        typeText(code, words[1]);
        enterAndClear(name);
        // With "alta-incompleta" the description stays empty, which tries what the dialog does
        // with missing data.
        if (words[0] == QLatin1String("alta"))
            typeText(name, QStringLiteral("Nueva %1").arg(words[1]));
        m_expectError = true;  // a code the year has already
        click(child<QPushButton>(d, "Siguiente"));
        m_expectError = false;
        // Still open means refused. Nothing was made, so nothing is noted, and the next tick takes
        // another step in the same dialog.
        if (d->isVisible())
            return;
        // The code edit keeps 4 characters, so a longer code is looked up by the part that was
        // stored.
        const int id = m_checker->seriesId(false, kCompany, m_year, words[1].left(4));
        if (!id) {
            fail(QStringLiteral("\"Aceptar\" cerró el alta de la serie de facturas %1 y la serie no está").arg(words[1]));
            return;
        }
        // Starts as Pending, under the current showing: whether it must stay is decided when the
        // stage runs or the selection is left.
        Made m;
        m.documents = false;
        m.id = id;
        m.code = words[1].left(4);
        m.year = m_year;
        m.showing = m_showing;
        m.askedAt = QStringLiteral("paso %1").arg(m_steps.size());
        m_made.push_back(m);
    }

    QString drawInvoiceChoice() {
        // An invoice series of the outgoing year, one of the incoming year (carried or
        // made), or none.
        const int kind = pick(100);
        // Out of 100 draws 10 give "-", the sign for no series, 25 a code of the outgoing year
        // such as "A25", and the other 65 one of the incoming year. When that year has no normal
        // series yet, the outgoing "A" code stands in.
        if (kind < 10)
            return QStringLiteral("-");
        if (kind < 35)
            return pickOf(QStringList{QStringLiteral("A"), QStringLiteral("R"), QStringLiteral("E")}) +
                   QString::number((m_year - 1) % 100);
        const auto incoming = m_checker->rows(QStringLiteral("SELECT CODIGO FROM SERIESFACTURAS WHERE EMPRESA = 1 AND "
                                                             "EJERCICIO = %1 AND PRIVADOSN = 0 ORDER BY CODIGO")
                                                  .arg(m_year));
        if (incoming.empty())
            return QStringLiteral("A") + QString::number((m_year - 1) % 100);
        return incoming.at(size_t(pick(int(incoming.size()))))[0].toString();
    }

    /// The key of a normal invoice series of the company by code, of any year as the new
    /// document series dialog offers them (the latest year first).
    int invoiceSeriesAnyYear(const QString& code) {
        return m_checker->integer(QStringLiteral("SELECT FIRST 1 IDSERIESFACTURAS FROM SERIESFACTURAS WHERE EMPRESA = 1 AND "
                                                 "PRIVADOSN = 0 AND UPPER(CODIGO) = UPPER('%1') ORDER BY EJERCICIO DESC")
                                      .arg(code));
    }

    void onNewDocument(TFormAltaSeriesDocumentos* d) {
        const QString step = nextStep([this] {
            if (m_mode == Mode::Plan) {
                for (const auto& n : m_plan.newDocuments)
                    if (!m_checker->seriesId(true, kCompany, m_year, n.code) && !m_planAttempted.contains(n.code))
                        return QStringLiteral("alta %1 %2 %3").arg(n.code, n.sales, n.purchase);
                return QStringLiteral("alta-cancelar");
            }
            if (m_ending || chance(0.15))
                return QStringLiteral("alta-cancelar");
            return QStringLiteral("alta %1 %2 %3").arg(drawNewCode(true), drawInvoiceChoice(), drawInvoiceChoice());
        });
        const QStringList words = step.split(QLatin1Char(' '));
        if (step == QLatin1String("alta-cancelar")) {
            click(child<QPushButton>(d, "zkButton2"));
            return;
        }
        if (words.size() != 4 || words[0] != QLatin1String("alta")) {
            diverged(step, d);
            return;
        }
        // As for the invoice series: noted before the press so that a plan tries each code once.
        m_planAttempted << words[1];
        enterAndClear(child<TzkDBEdit>(d, "zkDBEditSerie"));
        typeText(child<TzkDBEdit>(d, "zkDBEditSerie"), words[1]);
        enterAndClear(child<TzkDBEdit>(d, "zkDBEditDescripcion"));
        typeText(child<TzkDBEdit>(d, "zkDBEditDescripcion"), QStringLiteral("Nueva %1").arg(words[1]));
        // "-" leaves the lookup as the dialog shows it, without even entering it.
        if (words[2] != QLatin1String("-"))
            typeIntoLookup(child<QWidget>(d, "zkDBEditLookupSerieFacturaOficial"), words[2]);
        if (words[3] != QLatin1String("-"))
            typeIntoLookup(child<QWidget>(d, "zkDBEditLookupSerieFacturaCompO"), words[3]);
        m_expectError = true;  // no invoice series, or a code the year has already
        click(child<QPushButton>(d, "Siguiente"));
        m_expectError = false;
        if (d->isVisible())
            return;
        const int id = m_checker->seriesId(true, kCompany, m_year, words[1].left(4));
        if (!id) {
            fail(QStringLiteral("\"Aceptar\" cerró el alta de la serie de documentos %1 y la serie no está").arg(words[1]));
            return;
        }
        Made m;
        m.documents = true;
        m.id = id;
        m.code = words[1].left(4);
        m.year = m_year;
        m.showing = m_showing;
        m.askedAt = QStringLiteral("paso %1").arg(m_steps.size());
        // A code that finds no series gives 0 and leaves the link empty. Codes are looked up in
        // any year, as the dialog offers series of earlier years too.
        if (const int sales = invoiceSeriesAnyYear(words[2]))
            m.sales = sales;
        if (const int purchase = invoiceSeriesAnyYear(words[3]))
            m.purchase = purchase;
        m_made.push_back(m);
    }

    // --- the invoice-series prompt ------------------------------------------------------------------------

    struct PromptAnswer {
        // True when the user closed the prompt without answering; runStage then does not expect
        // the series. The two links are filled only by an accepted answer.
        bool closed = false;
        std::optional<int> sales, purchase;
    };

    void onPrompt(TFormAltaSeries* d) {
        // The tries are counted for each prompt window, so every series of a stage gets one answer
        // from the plan.
        if (m_prompt != d) {
            m_prompt = d;
            m_promptTries = 0;
        }
        const QString label = child<QLabel>(d, "LabelSerie")->text();
        if (qEnvironmentVariableIsSet("ASISTENTE_SEQUENCE_DEBUG"))
            std::fprintf(stderr, "[paso %lld] aviso: %s (venta %s, compra %s)\n", (long long)m_steps.size(), qPrintable(label),
                         qPrintable(child<QLineEdit>(d, "SerieVenta")->text()),
                         qPrintable(child<QLineEdit>(d, "SerieCompra")->text()));
        // The label reads "Serie Documento: D26 - name", and the part between the two marks is the
        // code. It is the key under which runStage finds the answer, so it must equal the code
        // shown in the grid.
        const QString code = label.section(QStringLiteral("Serie Documento: "), 1).section(QStringLiteral(" - "), 0, 0);
        const QString step = nextStep([this] {
            const auto normal = m_checker->rows(QStringLiteral("SELECT CODIGO FROM SERIESFACTURAS WHERE EMPRESA = 1 AND "
                                                               "EJERCICIO = %1 AND PRIVADOSN = 0 ORDER BY CODIGO")
                                                    .arg(m_year));
            // A plan gives its codes once. If the prompt is still there afterwards they were
            // refused, and it is closed instead of being answered the same way for ever. A plan
            // without codes closes it at once.
            if (m_mode == Mode::Plan)
                return m_plan.promptSales.isEmpty() || m_promptTries++ > 0
                           ? QStringLiteral("aviso-cerrar")
                           : QStringLiteral("aviso %1 %2").arg(m_plan.promptSales, m_plan.promptPurchase);
            if (normal.empty() || m_ending || chance(0.12))
                return QStringLiteral("aviso-cerrar");
            auto choice = [&] {
                // "=" leaves the edit as the prompt filled it, which tries the values the program
                // proposes.
                return chance(0.2) ? QStringLiteral("=") : normal.at(size_t(pick(int(normal.size()))))[0].toString();
            };
            return QStringLiteral("aviso %1 %2").arg(choice(), choice());
        });
        const QStringList words = step.split(QLatin1Char(' '));
        if (step == QLatin1String("aviso-cerrar")) {
            // Marked before the window closes, as the stage goes on with its next row after that.
            m_prompts[code].closed = true;
            d->close();
            return;
        }
        if (words.size() != 3 || words[0] != QLatin1String("aviso")) {
            diverged(step, d);
            return;
        }
        auto* sales = child<QWidget>(d, "SerieVenta");
        auto* purchase = child<QWidget>(d, "SerieCompra");
        if (words[1] != QLatin1String("="))
            typeIntoLookup(sales, words[1]);
        if (words[2] != QLatin1String("="))
            typeIntoLookup(purchase, words[2]);
        // What the prompt shows is what the user chose.
        const QString salesShown = qobject_cast<QLineEdit*>(sales)->text();
        const QString purchaseShown = qobject_cast<QLineEdit*>(purchase)->text();
        click(child<QPushButton>(d, "zkButtonAceptar"));
        if (d->isVisible())
            return;  // refused: both series are needed
        PromptAnswer& a = m_prompts[code];
        a.closed = false;
        // Looked up among the series of the year being opened. A shown text that is no code of
        // that year leaves the link empty.
        if (const int id = m_checker->seriesId(false, kCompany, m_year, salesShown))
            a.sales = id;
        if (const int id = m_checker->seriesId(false, kCompany, m_year, purchaseShown))
            a.purchase = id;
    }

    // --- the update dialog ----------------------------------------------------------------------------------

    void onUpdate(TFormAsistente4* d) {
        const int process = m_lastProcess;
        const QString step = nextStep([this, process] {
            // A plan updates even after a failure, whereas a random sequence on its way out
            // cancels. The two extra steps of process 4 come first and leave the window open, so
            // the update itself follows on a later tick.
            if (m_mode == Mode::Plan || m_ending)
                return m_ending && m_mode != Mode::Plan ? QStringLiteral("cancelar-actualizacion")
                                                        : QStringLiteral("actualizar");
            if (process == 4 && chance(0.15))
                return QStringLiteral("empresa %1").arg(pick(3));
            if (process == 4 && chance(0.1))
                return QStringLiteral("ejercicio %1").arg(pick(2));
            return chance(0.85) ? QStringLiteral("actualizar") : QStringLiteral("cancelar-actualizacion");
        });
        if (step == QLatin1String("actualizar")) {
            // A lock of the second connection can make the update fail, and that error is then no
            // fault of the program.
            m_expectError = m_lock != nullptr;
            click(child<QPushButton>(d, "Siguiente"));
            m_expectError = false;
        } else if (step == QLatin1String("cancelar-actualizacion")) {
            click(child<QPushButton>(d, "zkButton2"));
        } else if (step.startsWith(QLatin1String("empresa ")) || step.startsWith(QLatin1String("ejercicio "))) {
            auto* combo = child<TzkDBLookupComboBox>(
                d, step.startsWith(QLatin1String("empresa ")) ? "DBLookupComboBoxEmpresa" : "DBLookupComboBoxEjercicioZ4");
            const int row = step.section(' ', 1).toInt();
            // The step is recorded even though nothing was chosen, so the window does not count as
            // stuck.
            if (!combo->isVisible() || row >= combo->count())
                return;  // nothing to choose: the accounting administrator is not open
            activate(combo);
            combo->setFocus(Qt::TabFocusReason);
            // The item is clicked in the opened list, as a user would do, and not set on the
            // combo. A list that is still open afterwards is closed, so that it does not take the
            // clicks of the next step.
            combo->showPopup();
            QAbstractItemView* view = combo->view();
            const QModelIndex item = view->model()->index(row, 0);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
            if (combo->view()->isVisible())
                combo->hidePopup();
        } else {
            diverged(step, d);
        }
    }

public:
    // The checks run twice on purpose: once for the last step, then again after the second
    // connection has let go, with m_dirty set by hand because otherwise settle would return at
    // once.
    void finish() {
        settle();
        releaseLock();
        if (m_checkAlways) {
            m_dirty = true;
            settle();
        }
    }

private:
    World& m_world;
    Mode m_mode;
    std::mt19937_64 m_random;
    QStringList m_script;
    int m_scriptAt = 0;
    bool m_scriptOver = false;
    Limits m_limits;
    Plan m_plan;
    QStringList m_planAttempted;
    // How often a plan pressed on in one showing of one stage; drawSelectionByPlan gives the stage
    // up on the third time.
    std::map<std::pair<int, bool>, int> m_planPresses;
    QPointer<TFormAltaSeries> m_prompt;
    int m_promptTries = 0;
    int m_stopAtStep = 0;
    QString m_title;

    std::unique_ptr<Checker> m_checker;
    bool m_checkAlways = true;
    Expectations m_expect;
    zk::MessageInterceptor m_messages;

    QStringList m_steps, m_failures, m_shown;
    QSet<QString> m_seenProblems;
    bool m_ending = false;
    int m_runs = 0;
    int m_generation = 0;
    bool m_running = false;
    bool m_stopped = false;
    // Something may have changed since the last checks. settle clears it, so idle ticks do not
    // read the whole database again.
    bool m_dirty = false;
    int m_stuck = 0;
    // The windows whose handlers have not returned, the outermost first. A QPointer turns null
    // when its window is destroyed, so a new window at the same address is not taken for the old
    // one.
    std::vector<QPointer<QWidget>> m_busy;
    std::vector<std::function<void()>> m_afterStep;
    bool m_accountingReachable = true;

    // 0 until the first year is typed in the opening window, then kept from run to run. The steps
    // of the second connection use 2026 while it is 0.
    int m_year = 0;
    int m_lastProcess = 0;
    QSet<int> m_ranProcess;
    QPointer<TFormAsistente2> m_menuChecked;
    bool m_menuStale = false;
    QPointer<TFormInformeApertura> m_reportChecked;
    Snapshot m_beforeUndo;
    int m_shownBeforeUndo = 0;
    bool m_undoAsked = false;
    struct YearSnapshot {
        Snapshot rows;
        bool valid = false;
    };
    std::map<int, YearSnapshot> m_yearSnapshots;
    // Series of the wizard that another user renamed. Their names are no longer expected to be the
    // user's, and an undo must leave them in place.
    std::set<std::pair<QString, int>> m_editedByOther;

    QPointer<TFormAsistente3> m_selection;
    int m_showing = 0;
    std::vector<Made> m_made;
    // Codes stored by presses that stopped half way in the current showing; cleared when a stage
    // finishes or a new showing begins.
    QSet<QString> m_completedInShowing;
    std::map<QString, PromptAnswer> m_prompts;
    bool m_expectError = false;
    std::unique_ptr<TestDatabase::Session> m_lock;
};

QString numbered(const QStringList& steps) {
    QStringList out;
    for (int i = 0; i < steps.size(); ++i)
        out << QStringLiteral("  %1. %2").arg(i + 1).arg(steps[i]);
    return out.join('\n');
}

// Sets the steps out as a braced list to paste into a test, filling lines of about 100 characters.
// They are quoted as they stand, so a step must not contain a double quote or a backslash.
QString asCode(const QStringList& steps) {
    QStringList quoted;
    for (const QString& s : steps)
        quoted << QLatin1Char('"') + s + QLatin1Char('"');
    QStringList lines;
    QString line;
    for (const QString& q : quoted) {
        if (line.size() + q.size() > 100) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + q + QLatin1Char(',');
    }
    if (!line.isEmpty())
        lines << line;
    return QStringLiteral("{") + lines.join(QStringLiteral("\n ")) + QStringLiteral("}");
}

} // namespace

QString Outcome::report(const QString& title) const {
    // The steps are given three times: numbered for reading, as code for a fixed test, and joined
    // by commas for a replay, so a step must not contain a comma either.
    return QStringLiteral("%1: %2 fallo(s) en %3 pasos, %4 ejecuciones del programa\n%5\nPasos:\n%6\nComo prueba fija:\n%7\n"
                          "Para repetirla: tools/explore --replay '%8'\n")
        .arg(title)
        .arg(failures.size())
        .arg(steps.size())
        .arg(runs)
        .arg(failures.join('\n'), numbered(steps), asCode(steps), steps.join(QLatin1Char(',')));
}

QString PlanOutcome::report() const {
    return QStringLiteral("plan \"%1\" (%2 commits sin interrumpir), interrumpido en %3:\n%4\n")
        .arg(plan)
        .arg(commits)
        .arg(interruptedAt)
        .arg(failures.join('\n'));
}

Outcome playSeed(uint64_t seed, const Limits& limits) {
    // Declared before the Player and so destroyed after it: the Player keeps a reference to the
    // World and an attachment to its database.
    World world;
    Player player(world, Player::Mode::Random, seed, {}, limits);
    return player.play();
}

Outcome playScript(const QStringList& steps) {
    World world;
    // The limits have no effect on a script, since they are consulted only when steps are drawn.
    Player player(world, Player::Mode::Script, 0, steps, Limits{int(steps.size()) + 1, 100});
    return player.play();
}

QString drawPlan(uint64_t seed) {
    // The seed is mixed with a constant so that the plan does not draw the same numbers as a
    // generator started from the plain seed.
    std::mt19937_64 random(seed ^ 0x9e3779b97f4a7c15ull);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random) < p; };
    Plan p;
    for (const char* code : {"A25", "E25", "P25", "R25"})
        if (chance(0.6))
            p.invoices.push_back({QLatin1String(code), QString(QLatin1String(code)).replace("25", "26")});
    if (chance(0.4))
        p.newInvoices << QStringLiteral("N26");
    for (const char* code : {"A25", "B25", "E25", "F25", "FC25", "P25", "R25", "T25"})
        if (chance(0.5))
            p.documents.push_back({QLatin1String(code), QString(QLatin1String(code)).replace("25", "26")});
    QStringList normal;
    // The new codes that can serve as links. The copy of P25 is kept out, while a new series of
    // the plan is included.
    for (const auto& [old, code] : p.invoices)
        if (old != QLatin1String("P25"))
            normal << code;
    normal << p.newInvoices;
    if (chance(0.4)) {
        QStringList choices = normal;
        // An outgoing series is among the choices too, so a new document series may be linked to
        // the year before.
        choices << QStringLiteral("A25");
        auto any = [&] { return choices.at(std::uniform_int_distribution<int>(0, int(choices.size()) - 1)(random)); };
        p.newDocuments.push_back({QStringLiteral("D26"), any(), any()});
    }
    // The prompt gets the first and the last of these codes, which are the same when there is only
    // one. Without any, both stay empty and the plan closes the prompt.
    if (!normal.isEmpty()) {
        p.promptSales = normal.first();
        p.promptPurchase = normal.last();
    }
    // Process 1 is not listed because drawMenu presses it in every plan before these.
    for (int u = 2; u <= 6; ++u)
        if (chance(0.7))
            p.updates << u;
    return p.text();
}

PlanOutcome playPlan(const QString& planText, bool kill, int interruptAt, uint64_t seed) {
    PlanOutcome out;
    out.plan = planText;
    const Plan plan = Plan::parse(planText);
    // The uninterrupted run, its commits counted.
    World reference;
    QStringList referenceState;
    {
        Player player(reference, Player::Mode::Plan, seed, {}, Limits{400, 1});
        player.setPlan(plan);
        // The counters are shared by the whole test program, so they are set anew for each plan.
        // With g_dieAt at 0 the commits are counted and none of them kills.
        g_commits = 0;
        g_dieAt = 0;
        db::Transaction::setCommitObserver(countCommit);
        player.play();
        // Removed before the interrupted and resumed runs, whose commits must not change the
        // number taken on the next line.
        db::Transaction::setCommitObserver(nullptr);
        out.commits = g_commits;
        for (const QString& f : player.failures())
            out.failures << QStringLiteral("sin interrumpir: ") + f;
        // Read before the attachment is closed, and kept by names and codes because the other
        // database gives its rows other keys.
        referenceState = player.checker().namedState();
        player.checker().close();
    }
    std::mt19937_64 random(seed + 17);
    World interrupted;
    Snapshot before;
    {
        // Taken before anything is interrupted. The Player that resumes takes its own baseline
        // from a database already changed, and the checks would then accept as old what the first
        // run wrote.
        Checker c(interrupted.businessPath);
        before = c.snapshot();
    }
    if (kill) {
        // A position above 0 is the caller's, otherwise one of the counted commits is drawn. The
        // lower bound of 1 keeps the range valid for a plan that committed nothing.
        out.interruptedAt = interruptAt > 0 ? interruptAt
                                            : std::uniform_int_distribution<int>(1, std::max(1, out.commits))(random);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ASISTENTE_SEQUENCE_PLAN"), planText);
        env.insert(QStringLiteral("ASISTENTE_SEQUENCE_DB"), interrupted.businessPath);
        env.insert(QStringLiteral("ASISTENTE_SEQUENCE_ADMQ7"), interrupted.erpAdminPath);
        env.insert(QStringLiteral("ASISTENTE_SEQUENCE_ADMZ4"), interrupted.accountingAdminPath);
        env.insert(QStringLiteral("ASISTENTE_SEQUENCE_DIE_AT"), QString::number(out.interruptedAt));
        // The child opens its windows on the offscreen platform, so it needs no display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        // The child is this same test program, told to run one test alone, which reads its plan
        // and databases from the environment set above.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SequenceChild.RunsThePlanItIsGivenUntilItsKill")});
        // Longer than the watchdog's 120 seconds, so a child that hangs can first print its steps
        // and end with code 70; this limit is for one that does not manage even that.
        if (!child.waitForFinished(180000)) {
            child.kill();
            child.waitForFinished();
            out.failures << QStringLiteral("el proceso hijo no terminó");
            return out;
        }
        // Any other end is a failure, also a normal one: it means that the chosen commit was not
        // reached. The end of the child's error output is kept to show why.
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 77)
            out.failures << QStringLiteral("el proceso hijo no murió en el commit %1 (salida %2): %3")
                                .arg(out.interruptedAt)
                                .arg(child.exitCode())
                                .arg(QString::fromLocal8Bit(child.readAllStandardError()).right(2000));
    } else {
        // The signal comes once that many steps are recorded, somewhere from 3 to 25. A plan that
        // is over sooner gets no signal, and its state is compared all the same.
        out.interruptedAt = interruptAt > 0 ? interruptAt : std::uniform_int_distribution<int>(3, 25)(random);
        Player player(interrupted, Player::Mode::Plan, seed, {}, Limits{400, 1});
        player.setPlan(plan);
        player.expectations().baseline = before;
        player.stopAtStep(out.interruptedAt);
        player.play();
        for (const QString& f : player.failures())
            out.failures << QStringLiteral("hasta la señal: ") + f;
    }
    // A new run takes the plan up again; it must end as the uninterrupted one did.
    Player player(interrupted, Player::Mode::Plan, seed, {}, Limits{400, 1});
    player.setPlan(plan);
    // Replaces the baseline its constructor took from the interrupted database with the one from
    // before the interruption.
    player.expectations().baseline = before;
    // The checks run on what the dead process left, before the program is started again and has a
    // chance to repair it.
    if (kill)
        for (const QString& p : player.checker().always(player.expectations()))
            out.failures << QStringLiteral("tras la muerte en el commit %1: %2").arg(out.interruptedAt).arg(p);
    player.play();
    for (const QString& f : player.failures())
        out.failures << QStringLiteral("al reanudar: ") + f;
    const QStringList state = player.checker().namedState();
    player.checker().close();
    if (qEnvironmentVariableIsSet("ASISTENTE_SEQUENCE_DEBUG"))
        std::fprintf(stderr, "plan %s: %d commits, interrumpido en %d, %lld filas al final; pasos al reanudar: %s\n",
                     qPrintable(planText), out.commits, out.interruptedAt, (long long)state.size(),
                     qPrintable(player.steps().join(QStringLiteral(", "))));
    // The whole lists are compared; the loops after it only work out what to show, "+" for lines
    // of the resumed run alone and "-" for those of the other, up to 20 of them.
    if (state != referenceState) {
        QStringList diff;
        for (const QString& l : state)
            if (!referenceState.contains(l))
                diff << "+ " + l;
        for (const QString& l : referenceState)
            if (!state.contains(l))
                diff << "- " + l;
        out.failures << QStringLiteral("la ejecución reanudada no acaba igual que la ininterrumpida:\n") +
                            diff.mid(0, 20).join('\n');
    }
    return out;
}

bool runPlanChild() {
    const QString plan = qEnvironmentVariable("ASISTENTE_SEQUENCE_PLAN");
    // Without a plan in the environment this is an ordinary run of the tests, and false tells the
    // caller that there was nothing to play.
    if (plan.isEmpty())
        return false;
    World world(qEnvironmentVariable("ASISTENTE_SEQUENCE_DB"), qEnvironmentVariable("ASISTENTE_SEQUENCE_ADMQ7"),
                qEnvironmentVariable("ASISTENTE_SEQUENCE_ADMZ4"));
    g_commits = 0;
    // An unset variable gives 0, which means no kill. The count and the limit are set before the
    // observer, as the observer reads both.
    g_dieAt = qEnvironmentVariable("ASISTENTE_SEQUENCE_DIE_AT").toInt();
    db::Transaction::setCommitObserver(countCommit);
    Player player(world, Plan::parse(plan));
    player.play();
    // Reached only when the kill did not come; the process then ends without code 77, and the
    // parent reports it.
    db::Transaction::setCommitObserver(nullptr);
    return true;
}

} // namespace sequences
