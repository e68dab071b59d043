// The lookup edit and its search window on throwaway databases: the row picked in any
// letter case, typed text that never changes the statement, the composed search
// statements, autocompletion, the copy into DataSetResultado, the messages, the keys,
// and the search window's width, counts, captions, layouts and accept/cancel.
#include "TestDatabase.h"

#include "components/Dialogs.h"
#include "components/LookupSql.h"
#include "components/data/zkRxMemoryData.h"
#include "components/zkDBEditLookupSrc.h"
#include "components/zkDBGrid.h"
#include "components/zkRadioGroup.h"
#include "components/zkScan.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using testing_support::TestDatabase;
using zk::FieldType;
using zk::Value;
namespace lookup = zk::lookup;

namespace {

// Comparisons go through std::string so that gtest prints readable text on a failure and accepts
// plain literals on the other side.
std::string s(const QString& text) { return text.toStdString(); }

/// The three alternatives of a text search as the statements carry them.
QString condition(const QString& column, const QString& upper, const QString& lower) {
    // Only the second alternative wraps its column in UPPER; the third uses the given name as it
    // is. For CODIGO, CODIGO, codigo the columns read CODIGO, UPPER(CODIGO) and codigo. There is
    // no blank at the end, which matters where a statement continues right after it.
    return "((" + column + " LIKE CAST(:ParTextoBuscar AS VARCHAR(8190))) OR (UPPER(" + upper +
           ") LIKE CAST(:ParTextoBuscarMayusculas AS VARCHAR(8190))) OR (" + lower +
           " LIKE CAST(:ParTextoBuscarMinusculas AS VARCHAR(8190))))";
}

/// Gives the window back the activation a closed modal window took from it.
void reactivate(QWidget& w) {
    // Focus changes reach the edit as real focus events only in an active window, so tests that go
    // on after a modal window call this first.
    QApplication::setActiveWindow(&w);
    // Offscreen windows may never report active; the tests check what they need themselves.
    (void)QTest::qWaitForWindowActive(&w);
}

// One column per line matters: the key column is read from the first line and the name column from
// the second. The third line brings the ID that the handlers read from the picked row.
const QStringList kSql{QStringLiteral("SELECT CODIGO,"), QStringLiteral("       NOMBRE,"), QStringLiteral("       ID"),
                       QStringLiteral("FROM CODIGOS")};
// Each entry holds a column, a width and a caption separated by @. The captions come back later as
// the search modes of the window.
const QStringList kFormato{QStringLiteral("CODIGO@4@Código"), QStringLiteral("NOMBRE@35@Nombre")};

// A shown, active window holding an edit before and after the lookup.
class Window : public QWidget {
public:
    // The order of creation sets the tab order: Antes, the lookup, Despues. The tests on Return,
    // Up and Down rely on it to know which control comes next. The window owns the three children
    // as their parent.
    Window() {
        setObjectName(QStringLiteral("FormPrueba"));
        auto* layout = new QVBoxLayout(this);
        antes = new QLineEdit(this);
        antes->setObjectName(QStringLiteral("Antes"));
        lookup = new TzkDBEditLookup(this);
        lookup->setObjectName(QStringLiteral("zkDBEditLookupCodigo"));
        despues = new QLineEdit(this);
        despues->setObjectName(QStringLiteral("Despues"));
        layout->addWidget(antes);
        layout->addWidget(lookup);
        layout->addWidget(despues);
        resize(300, 120);
    }
    // Returns whether the window became active in time; tests assert it, because without
    // activation the focus checks that follow would mean nothing.
    bool showActive() {
        show();
        QApplication::setActiveWindow(this);
        return QTest::qWaitForWindowActive(this);
    }
    QLineEdit* antes;
    TzkDBEditLookup* lookup;
    QLineEdit* despues;
};

// Runs `action` on the search window once it is shown modally; stops looking when
// the watcher goes away.
class ScanWatcher {
public:
    // Must exist before the key or click that opens the window. A modal window runs its own event
    // loop inside that call, so the test cannot act on it afterwards; a timer started here fires
    // within that loop and runs the action there.
    explicit ScanWatcher(std::function<void(TzkScan&)> action) : m_state(std::make_shared<State>()) {
        m_state->action = std::move(action);
        poll(m_state);
    }
    // Timers already queued hold their own share of the state, so they can still fire after the
    // watcher is gone; they then find alive false and stop without running the action, whose
    // captured locals may no longer exist.
    ~ScanWatcher() { m_state->alive = false; }
    ScanWatcher(const ScanWatcher&) = delete;
    ScanWatcher& operator=(const ScanWatcher&) = delete;
    bool seen() const { return m_state->seen; }

private:
    struct State {
        std::function<void(TzkScan&)> action;
        bool alive = true;
        bool seen = false;
        int tries = 0;
    };
    // Tries once as soon as the event loop runs, then every 5 ms. After 400 tries it gives up,
    // about two seconds later, so a window that does not appear leaves seen() false instead of
    // polling on.
    static void poll(std::shared_ptr<State> state) {
        QTimer::singleShot(state->tries == 0 ? 0 : 5, [state] {
            if (!state->alive)
                return;
            // The cast skips other modal windows, such as a message box, and the polling goes on.
            if (auto* scan = qobject_cast<TzkScan*>(QApplication::activeModalWidget())) {
                // Both flags change before the action runs: the action usually closes the window,
                // and by then the watcher has finished its work and will handle no second window.
                state->seen = true;
                state->alive = false;
                state->action(*scan);
                return;
            }
            if (++state->tries < 400)
                poll(state);
        });
    }
    // Shared with the pending timer, which may outlive the watcher.
    std::shared_ptr<State> m_state;
};

} // namespace

// --- a small table of codes ------------------------------------------------------------

class LookupTest : public ::testing::Test {
protected:
    // Every test gets its own database with the same eleven rows, so a test may change or
    // disconnect it without touching the others.
    void SetUp() override {
        database = TestDatabase::createEmpty();
        session = database->open();
        session->exec(QStringLiteral("CREATE TABLE CODIGOS (ID INTEGER NOT NULL PRIMARY KEY, CODIGO VARCHAR(10), "
                                     "NOMBRE VARCHAR(40), EMPRESA INTEGER, GRUPOEMPRESAS INTEGER, ACTIVO SMALLINT, "
                                     "IMPORTE DOUBLE PRECISION, FECHA TIMESTAMP, NOTAS VARCHAR(9000))"));
        // The rows are chosen to collide. A1 exists in companies 1 and 2, a2 is stored in lower
        // case, and 10% and X_Y hold LIKE wildcards as plain characters. XAY also matches the
        // pattern X_Y and sorts before it, so taking the first match would pick the wrong row. Two
        // codes contain quotes.
        const char* rows[] = {
            "1, 'A1', 'Alfa uno', 1, 1, 1",        "2, 'a2', 'alfa dos', 1, 1, 0",
            "3, 'B1', 'Beta', 1, 1, 1",            "4, 'SERIE1', 'Serie uno', 1, 1, 1",
            "5, 'SERIE2', 'Serie dos', 1, 1, 1",   "6, '10%', 'Diez por ciento', 1, 1, 1",
            "7, 'X_Y', 'Equis', 1, 1, 1",          "8, 'A1', 'Alfa de la empresa dos', 2, 1, 1",
            "9, 'O''X', 'Comilla simple', 1, 1, 1", "10, 'Q\"1', 'Comilla doble', 1, 1, 1",
            "11, 'XAY', 'Equis a', 1, 1, 0",
        };
        for (const char* r : rows)
            session->exec(QStringLiteral("INSERT INTO CODIGOS (ID, CODIGO, NOMBRE, EMPRESA, GRUPOEMPRESAS, ACTIVO) "
                                         "VALUES (%1)")
                              .arg(QString::fromUtf8(r)));
        // Fills row 4 only: IMPORTE becomes 4 * 1000.5 = 4002, FECHA the 4th of March 2025, and
        // NOTAS 9000 characters, longer than the 8190 that the result copy keeps.
        session->exec(QStringLiteral("UPDATE CODIGOS SET IMPORTE = ID * 1000.5, FECHA = '2025-03-0%1', NOTAS = '%2' "
                                     "WHERE ID = 4")
                          .arg(4)
                          .arg(QString(9000, QLatin1Char('n'))));
        // Collects each message instead of letting a box open, which would block the test. Most
        // tests end by checking that this list is empty.
        interceptor = std::make_unique<zk::MessageInterceptor>([this](zk::MessageKind, const QString& text) {
            messages << text;
            return false;
        });
    }

    void TearDown() override {
        // The interceptor goes first because its callback writes into this fixture; the session is
        // closed before the database it belongs to is destroyed with the fixture.
        interceptor.reset();
        session.reset();
    }

    db::Connection* connection() { return &session->connection; }

    /// Sets a lookup up over CODIGOS for company 1.
    void configure(TCustomZkDBEditLookup& l) {
        // Connection, statement, column format and company filter are the common base; tests
        // override single settings afterwards. The handler below hangs on the edit's own query, so
        // searches made by the window's queries do not count as direct lookups.
        l.DataBase = connection();
        l.setSQL(kSql);
        l.setFormatoCampos(kFormato);
        l.setOpcionesBusqueda({Filtrar_por_Empresa});
        l.ValorGrupoEmpresas = 1;
        // Counts the lookups without window and keeps the statement each one ran.
        l.query().AfterOpen = [this](zk::DataSet& ds) {
            ++directLookups;
            // The handler receives the general data set type; the cast is valid because it is
            // attached to an SQL query. The statement is noted while it is open, since the edit's
            // SQL() shows the configured one again afterwards.
            lastSql = static_cast<zk::SqlDataSet&>(ds).SQL();
        };
    }

    int rowCount(const QString& where = QString()) {
        // The condition is appended as given, so a caller passes it with its own WHERE.
        return session->scalar(QStringLiteral("SELECT COUNT(*) FROM CODIGOS ") + where).toInt();
    }

    // Declared before the session, so it is destroyed after it.
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<TestDatabase::Session> session;
    std::unique_ptr<zk::MessageInterceptor> interceptor;
    QStringList messages;
    int directLookups = 0;
    QStringList lastSql;
};

// --- the direct lookup ------------------------------------------------------------------

TEST_F(LookupTest, DirectLookupPicksTheRowInAnyLetterCase) {
    struct Case {
        const char* typed;
        int company;
        bool found;
        const char* text;  // the edit's text afterwards
        int id;            // ID column of the picked row
    };
    // Typed a1 is sent as the pattern a1%, and the row must then equal the typed text apart from
    // letter case. That is why SERIE finds nothing although SERIE1 and SERIE2 match its pattern,
    // and x_y picks X_Y and not XAY. With company 2 the same a1 leads to row 8 instead of row 1.
    const Case cases[] = {
        {"a1", 1, true, "A1", 1},         {"A1", 1, true, "A1", 1},
        {"a1", 2, true, "A1", 8},         {"A2", 1, true, "a2", 2},  // stored in lower case
        {"serie2", 1, true, "SERIE2", 5}, {"o'x", 1, true, "O'X", 9},
        {"10%", 1, true, "10%", 6},       {"x_y", 1, true, "X_Y", 7},
        {"SERIE", 1, false, "SERIE", 0},  // a prefix only
        {"ZZ", 1, false, "ZZ", 0},        {"B1", 2, false, "B1", 0},  // another company's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new edit for each case, so no chosen value or text is carried over from the one
        // before.
        TzkDBEditLookup l;
        configure(l);
        l.ValorGrupoEmpresas = c.company;
        int fired = 0;
        int id = 0;
        l.OnConfirmarCambios = [&](QObject* sender) {
            EXPECT_EQ(sender, &l);
            ++fired;
            // The ID must be read here: the result data set is open during the event and closed
            // again once ConfirmarCambios returns.
            id = l.DataSetResultado().fieldByName("ID").asInteger();
        };
        l.setText(QString::fromUtf8(c.typed));
        l.ConfirmarCambios();
        EXPECT_EQ(fired, c.found ? 1 : 0);
        EXPECT_EQ(l.valorElegido(), c.found);
        // A hit replaces the typed text with the code as stored, so a1 becomes A1 and A2 becomes
        // a2; a miss leaves the text as typed.
        EXPECT_EQ(s(l.text()), c.text);
        EXPECT_EQ(id, c.id);
        EXPECT_FALSE(l.DataSetResultado().active());  // readable only inside the event
        EXPECT_EQ(l.SQL(), kSql);                     // the statement is put back
    }
    EXPECT_TRUE(messages.isEmpty()) << s(messages.join('|'));
}

// Feeds quotes, wildcards and SQL fragments through the direct lookup and compares the statement
// run with the parameter sent. None of the texts may pick a row, and the table must keep its rows.
TEST_F(LookupTest, TypedTextNeverChangesTheStatement) {
    // The text Q"1 is a stored code, yet it finds nothing: its quote is removed, so the pattern is
    // Q1%, which the stored code does not match. A lone % matches every row but equals no code, so
    // it is refused as well.
    const char* texts[] = {"'; DROP TABLE CODIGOS; --", "\" OR 1=1 --", "Q\"1", "%", "_", "A1' OR '1'='1",
                           "a1\" OR \"\"=\""};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        TzkDBEditLookup l;
        configure(l);
        int fired = 0;
        l.OnConfirmarCambios = [&](QObject*) { ++fired; };
        l.setText(QString::fromUtf8(t));
        l.ConfirmarCambios();
        EXPECT_EQ(fired, 0);
        EXPECT_EQ(s(l.text()), t);
        // Stops here if no lookup ran, because the checks below would otherwise look at an empty
        // statement.
        ASSERT_FALSE(lastSql.isEmpty());
        const QString sent = lastSql.join('\n');
        // This also means something for % and _ alone, since neither character occurs in the
        // configured statement or in the composed condition.
        EXPECT_FALSE(sent.contains(QString::fromUtf8(t))) << s(sent);
        EXPECT_TRUE(sent.contains(QLatin1Char(':') + lookup::kParTexto)) << s(sent);
        // The text minus its first double quote, followed by the wildcard, as a parameter.
        QString expected = QString::fromUtf8(t);
        // Only the first double quote goes. For a1" OR ""=" the expected parameter is a1 OR ""="%
        // with the later quotes kept.
        if (const qsizetype q = expected.indexOf('"'); q >= 0)
            expected.remove(q, 1);
        EXPECT_EQ(s(l.query().param(lookup::kParTexto).toString()), s(expected + '%'));
    }
    EXPECT_TRUE(messages.isEmpty()) << s(messages.join('|'));
    EXPECT_EQ(rowCount(), 11);
}

// Compares the complete statement line by line, blank lines and missing blanks included. Any
// change in how the pieces are joined shows up here, even where the server would accept both
// forms.
TEST_F(LookupTest, DirectLookupStatementShapes) {
    struct Case {
        QStringList sql;
        TConjuntoOpciones options;
        QStringList sent;  // the statement as run
    };
    // A template with the same placeholder three times: one arg() call fills all of them, since
    // QString replaces every occurrence of the lowest number.
    const QString cond = condition("%1", "%1", "%1");
    // GROUP BY and ORDER BY lines taken out of the statement leave an empty line behind, hence the
    // "" entries. The third case loses two lines and shows two blanks. Without an ORDER BY of its
    // own, as in the first and last case, the statement is ordered by its key column.
    const Case cases[] = {
        // no WHERE: the condition opens it; the company filter follows with no blank
        {kSql,
         {Filtrar_por_Empresa},
         kSql + QStringList{"WHERE " + cond.arg("CODIGO") + "AND (CODIGOS.Empresa = :ParValorGrupoEmpresas)", "",
                            "ORDER BY CODIGO"}},
        // WHERE and ORDER BY given; the alias is the qualifier
        {{"SELECT C.CODIGO AS COD,", "  C.NOMBRE", "FROM CODIGOS C", "WHERE (C.ACTIVO = 1)", "ORDER BY C.NOMBRE"},
         {Filtrar_por_Grupo_de_Empresas},
         {"SELECT C.CODIGO AS COD,", "  C.NOMBRE", "FROM CODIGOS C", "WHERE (C.ACTIVO = 1)", "",
          "AND " + cond.arg("C.CODIGO") + "AND ( C.GrupoEmpresas = :ParValorGrupoEmpresas)", "", "ORDER BY C.NOMBRE"}},
        // GROUP BY and ORDER BY move after the condition
        {{"SELECT CODIGO,", "  COUNT(*)", "FROM CODIGOS", "GROUP BY CODIGO", "ORDER BY CODIGO DESC"},
         {},
         {"SELECT CODIGO,", "  COUNT(*)", "FROM CODIGOS", "", "", "WHERE " + cond.arg("CODIGO"), "GROUP BY CODIGO",
          "ORDER BY CODIGO DESC"}},
        // an aggregate key column: no condition and no company filter
        {{"SELECT MAX(CODIGO),", "  NOMBRE", "FROM CODIGOS", "GROUP BY NOMBRE"},
         {Filtrar_por_Empresa},
         {"SELECT MAX(CODIGO),", "  NOMBRE", "FROM CODIGOS", "", "GROUP BY NOMBRE", "ORDER BY MAX(CODIGO)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(s(c.sql.join(" / ")));
        TzkDBEditLookup l;
        configure(l);
        l.setSQL(c.sql);
        l.setOpcionesBusqueda(c.options);
        // Seven is no company in the table; the test looks at the statement and its parameter, so
        // the rows do not matter.
        l.ValorGrupoEmpresas = 7;
        // Runs the lookup alone, without the text and confirmation steps around it.
        l.BuscarSinVentana(QStringLiteral("A1"));
        EXPECT_EQ(lastSql, c.sent) << s(lastSql.join(" / "));
        EXPECT_EQ(l.SQL(), c.sql);
        // The company value reaches the server as a parameter, never as statement text.
        if (lastSql.join('\n').contains(':' + lookup::kParValorGrupoEmpresas)) {
            // Checked only where the filter is in the statement: the case without options and the
            // one with an aggregate key have no such parameter.
            EXPECT_EQ(l.query().param(lookup::kParValorGrupoEmpresas), Value(int32_t(7)));
        }
    }
    EXPECT_TRUE(messages.isEmpty()) << s(messages.join('|'));
}

// Drives the edit with real keys and focus changes and watches the bound field, the handler and
// the number of lookups each time the focus leaves.
TEST_F(LookupTest, LeavingABoundEditWritesTheFieldAndConfirmsOnce) {
    zk::TzkRxMemoryData series;
    series.addField("CODIGO", FieldType::String, 10);
    series.addField("IDCODIGO", FieldType::Integer);
    series.open();
    zk::DataSource source(&series);
    // Without automatic editing the edit cannot put the record into edit state by itself, so the
    // append below must come before the typing.
    source.AutoEdit = false;

    Window w;
    configure(*w.lookup);
    w.lookup->setDataSource(&source);
    w.lookup->setDataField("CODIGO");
    int fired = 0;
    w.lookup->OnConfirmarCambios = [&](QObject*) {
        ++fired;
        // The handler fills a second field of the record being inserted, the usual way a form
        // takes over the key of the picked row.
        series.fieldByName("IDCODIGO").setAsInteger(w.lookup->DataSetResultado().fieldByName("ID").asInteger());
    };
    ASSERT_TRUE(w.showActive());
    series.append();

    struct Case {
        const char* typed;
        const char* field;  // CODIGO afterwards (null: untouched)
        int fired;
        int id;
    };
    // The cases share one record and build on each other, so their order counts. After a1 the ID
    // stays 1 through the two cases without a hit, and the empty text leaves the SERIE written by
    // the case before it.
    const Case cases[] = {
        {"a1", "A1", 1, 1},
        {"SERIE", "SERIE", 0, 1},  // prefix only: the typed text is written, nothing confirmed
        {"", "SERIE", 0, 1},       // empty: no lookup, the field keeps its value
        {"serie1", "SERIE1", 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        fired = 0;
        // The counter runs through the whole test; the difference gives the lookups of this case
        // alone.
        const int before = directLookups;
        w.lookup->setFocus();
        ASSERT_TRUE(w.lookup->hasFocus());
        w.lookup->selectAll();
        // Clears the text by key, as a user would, so that the edit notices the change even when
        // nothing is typed after it.
        QTest::keyClick(w.lookup, Qt::Key_Delete);
        QTest::keyClicks(w.lookup, QString::fromUtf8(c.typed));
        // Moving the focus away is what starts the confirmation.
        w.despues->setFocus();
        EXPECT_EQ(fired, c.fired);
        EXPECT_EQ(s(series.fieldByName("CODIGO").asString()), c.field);
        EXPECT_EQ(series.fieldByName("IDCODIGO").asInteger(), c.id);
        EXPECT_EQ(directLookups - before, *c.typed ? 1 : 0);
    }
    // The confirmations write into the record but do not post it.
    EXPECT_EQ(series.state(), zk::DataSetState::Insert);
    EXPECT_TRUE(messages.isEmpty()) << s(messages.join('|'));
}

// Types a code one key at a time, then a character that fits no code, and finally confirms another
// code with Return.
TEST_F(LookupTest, AutocompletionCompletesAndSelectsTheTail) {
    Window w;
    configure(*w.lookup);
    w.lookup->AutoScan = true;
    int fired = 0;
    w.lookup->OnConfirmarCambios = [&](QObject*) { ++fired; };
    ASSERT_TRUE(w.showActive());
    w.lookup->setFocus();

    struct Step {
        char key;
        const char* selected;
    };
    // After S the first code in order, SERIE1, fills the edit and its tail ERIE1 is selected. The
    // next key E replaces that tail, giving SE, which completes to SERIE1 again with RIE1
    // selected.
    const Step steps[] = {{'S', "ERIE1"}, {'E', "RIE1"}, {'R', "IE1"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(steps[i].key);
        QTest::keyClicks(w.lookup, QString(QLatin1Char(steps[i].key)));
        EXPECT_EQ(s(w.lookup->text()), "SERIE1");
        EXPECT_EQ(s(w.lookup->selectedText()), steps[i].selected);
        EXPECT_EQ(w.lookup->selectionStart(), i + 1);
        // The cursor stands before the selected tail, right after the typed characters, so the
        // next key continues the typed part.
        EXPECT_EQ(w.lookup->cursorPosition(), i + 1);
        // Counts the typed characters and not the completed ones: 1, 2, 3 while the text already
        // has six.
        EXPECT_EQ(w.lookup->longitudTecleada(), i + 1);
        // A completed text is only a proposal; nothing counts as chosen until it is confirmed.
        EXPECT_FALSE(w.lookup->valorElegido());
    }
    // A character the completion does not know leaves the text as typed.
    QTest::keyClicks(w.lookup, QStringLiteral("Z"));
    // Z replaced the selected IE1, and as no code starts with SERZ the text is left alone.
    EXPECT_EQ(s(w.lookup->text()), "SERZ");
    EXPECT_EQ(fired, 0);
    QTest::keyClick(w.lookup, Qt::Key_Backspace);
    EXPECT_EQ(w.lookup->longitudTecleada(), 3);

    // Return confirms at once on its release, then the focus moves on.
    w.lookup->setText(QStringLiteral("serie2"));
    QTest::keyClick(w.lookup, Qt::Key_Return);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(s(w.lookup->text()), "SERIE2");
    // The move to the next control is still queued after the key, so the events must be processed
    // before the focus is checked.
    QApplication::processEvents();
    EXPECT_TRUE(w.despues->hasFocus());
    // Leaving the edit after Return does not confirm the same value a second time.
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(messages.isEmpty()) << s(messages.join('|'));
}

// Selects all seven columns of different types and checks, inside the event, that the copy handed
// to the handler has them with their values and sizes.
TEST_F(LookupTest, CopyCutsLongColumnsAndKeepsEveryColumn) {
    TzkDBEditLookup l;
    configure(l);
    // Several columns may share the second line; the name column is the first one on it.
    l.setSQL({"SELECT CODIGO,", "  NOMBRE, ID, ACTIVO, IMPORTE, FECHA, NOTAS", "FROM CODIGOS"});
    QString notes;
    int size = 0;
    double importe = 0;
    l.OnConfirmarCambios = [&](QObject*) {
        const zk::Field& f = l.DataSetResultado().fieldByName("NOTAS");
        // Values go into locals because the copy is closed when the event ends.
        size = f.size();
        notes = f.asString();
        importe = l.DataSetResultado().fieldByName("IMPORTE").asFloat();
        EXPECT_EQ(l.DataSetResultado().recordCount(), 1);
        EXPECT_EQ(l.DataSetResultado().fieldCount(), 7);
        EXPECT_EQ(l.DataSetResultado().fieldByName("FECHA").asDateTime().date(), QDate(2025, 3, 4));
    };
    l.setText("SERIE1");
    l.ConfirmarCambios();
    // NOTAS is declared with 9000 characters; both the field size and the text in the copy stop at
    // 8190.
    EXPECT_EQ(size, 8190);
    EXPECT_EQ(notes, QString(8190, QLatin1Char('n')));
    EXPECT_DOUBLE_EQ(importe, 4002.0);
    EXPECT_TRUE(messages.isEmpty()) << s(messages.join('|'));
}

// Goes through three kinds of failure: a statement the server refuses, an unknown parameter name,
// and exceptions thrown by the confirmation handler.
TEST_F(LookupTest, ErrorsAreReportedAndTheStatementPutBack) {
    TzkDBEditLookup l;
    configure(l);
    // The name appears in the message, which tells which edit of a form has failed.
    l.setObjectName("zkDBEditLookupMalo");
    const QStringList bad{"SELECT CODIGO,", "  NOMBRE", "FROM NO_EXISTE"};
    l.setSQL(bad);
    l.setText("A1");
    l.ConfirmarCambios();
    // The checks below index the list, so the count must hold before they run.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Error al Cargar el DataSet Resultado \"Sin Ventana\":\r\nzkDBEditLookupMalo\r\n"))
        << s(messages[0]);
    EXPECT_TRUE(messages[0].contains("NO_EXISTE")) << s(messages[0]);
    // The working statement is undone on the failure path too; otherwise the next lookup would add
    // its condition to an already extended statement.
    EXPECT_EQ(l.SQL(), bad);
    EXPECT_FALSE(l.valorElegido());

    messages.clear();
    l.ParametrosSQL().createParam(FieldType::Integer, "ParTipo");
    // Parameter names are found in any letter case. An unknown name gives a null pointer and one
    // message, so callers can still go on.
    EXPECT_NE(l.ParamByName("partipo"), nullptr);
    EXPECT_EQ(l.ParamByName("ParOtro"), nullptr);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Error en ParamByName\r\n")) << s(messages[0]);

    // An abort from the event handler ends the confirmation silently.
    messages.clear();
    l.ParametrosSQL().clear();  // ParTipo is no parameter of kSql, which would refuse it
    l.setSQL(kSql);
    l.OnConfirmarCambios = [](QObject*) { throw zk::Abort(); };
    l.setText("A1");
    l.ConfirmarCambios();
    EXPECT_TRUE(messages.isEmpty());
    // An ordinary error from the handler is reported, unlike the abort above; in both cases the
    // exception does not leave ConfirmarCambios.
    l.OnConfirmarCambios = [](QObject*) { throw db::Error("fallo del manejador"); };
    // Stands in for the focus entering the edit, which is not shown here, so the confirmation that
    // follows belongs to a new visit.
    l.DoEnter();
    l.setText("B1");
    l.ConfirmarCambios();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(s(messages[0]), "Error en ConfirmarCambios\r\nfallo del manejador");
}

// Checks that a parameter of the configured statement is sent along with the search text, and that
// a new value takes effect with the next lookup.
TEST_F(LookupTest, ParametersReachTheStatement) {
    TzkDBEditLookup l;
    configure(l);
    l.setSQL({"SELECT CODIGO,", "  NOMBRE", "FROM CODIGOS", "WHERE (ACTIVO = :ParActivo)"});
    l.ParametrosSQL().createParam(FieldType::Integer, "ParActivo");
    int fired = 0;
    l.OnConfirmarCambios = [&](QObject*) { ++fired; };
    struct Case {
        int activo;
        const char* typed;
        int fired;
    };
    // A1 is active and a2 is not. A1 is therefore found with 1 and missed with 0, while A2 is
    // found with 0.
    for (const Case& c : {Case{1, "A1", 1}, Case{0, "A1", 0}, Case{0, "A2", 1}}) {
        fired = 0;
        l.DoEnter();
        l.ParamByName("ParActivo")->setAsInteger(c.activo);
        l.setText(c.typed);
        l.ConfirmarCambios();
        EXPECT_EQ(fired, c.fired) << c.activo << c.typed;
    }
    // Taking over another list: names, types and values are those of that list.
    zk::Params other;
    other.createParam(FieldType::Integer, "ParActivo").setAsInteger(1);
    l.setParametrosSQL(other);
    EXPECT_EQ(l.ParamByName("ParActivo")->asInteger(), 1);
    // The query must already have the value when the list is taken over, before any lookup runs.
    EXPECT_EQ(l.query().param("ParActivo").toInt(), 1);
}

// --- the search window from the edit ---------------------------------------------------

TEST_F(LookupTest, PickingInTheWindowConfirmsOnceWithoutASecondLookup) {
    // Follows a whole pick: typed text, F2, a row chosen in the grid, and then leaving the edit.
    // The handler may run once over all of this.
    Window w;
    configure(*w.lookup);
    int fired = 0;
    int id = 0;
    w.lookup->OnConfirmarCambios = [&](QObject*) {
        ++fired;
        id = w.lookup->DataSetResultado().fieldByName("ID").asInteger();
    };
    ASSERT_TRUE(w.showActive());
    w.lookup->setFocus();
    QTest::keyClicks(w.lookup, QStringLiteral("serie"));
    int mode = -1;
    // Set up before F2, whose keyClick returns only after the window has been closed by this
    // action.
    ScanWatcher watcher([&](TzkScan& scan) {
        mode = scan.modoBusqueda();
        EXPECT_EQ(scan.zkQueryScan.recordCount(), 2);  // SERIE1 and SERIE2
        // Moves off the first row, so that the ID 5 checked below proves that the current row was
        // taken and not simply the first.
        EXPECT_TRUE(scan.zkQueryScan.locate("CODIGO", Value("SERIE2")));
        QTest::keyClick(scan.rejilla(), Qt::Key_Return);
    });
    QTest::keyClick(w.lookup, Qt::Key_F2);
    EXPECT_TRUE(watcher.seen());
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(s(w.lookup->text()), "SERIE2");
    EXPECT_TRUE(w.lookup->valorElegido());
    // The result comes from the window's row, with no direct lookup behind it.
    EXPECT_EQ(directLookups, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    reactivate(w);
    ASSERT_TRUE(w.lookup->hasFocus());
    // The value already counts as chosen, so leaving must neither look it up again nor run the
    // handler again.
    w.despues->setFocus();
    EXPECT_EQ(directLookups, 0);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(messages.isEmpty()) << s(messages.join('|'));
}

// Opens the window by each key and by the button, tells the modes apart by the window title, and
// then repeats both ways with a read-only edit.
TEST_F(LookupTest, FunctionKeysAndTheButtonOpenTheWindowInTheirMode) {
    Window w;
    configure(*w.lookup);
    int clicks = 0;
    w.lookup->OnButtonClick = [&](QObject* sender) {
        // The sender is the button inside the edit and not the edit itself.
        EXPECT_EQ(sender, w.lookup->button());
        ++clicks;
    };
    ASSERT_TRUE(w.showActive());
    w.lookup->setFocus();
    struct Case {
        Qt::Key key;
        int mode;
        const char* caption;
    };
    // F2 searches by the start of the code, F4 by the start of the name, and F5 for the text
    // anywhere in the name. Each title is the configured caption, the kind of search and the
    // table.
    const Case cases[] = {
        {Qt::Key_F2, 0, "Códigos Búsqueda por Código de CODIGOS"},
        {Qt::Key_F4, 1, "Códigos Búsqueda por Nombre de CODIGOS"},
        {Qt::Key_F5, 2, "Códigos Scan por Nombre de CODIGOS"},
    };
    w.lookup->Caption_Ventana = QStringLiteral("Códigos");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        QString caption;
        ScanWatcher watcher([&](TzkScan& scan) {
            caption = scan.windowTitle();
            // Escape closes the window, which lets the keyClick below return; a window left open
            // would hold up the test.
            QTest::keyClick(scan.cajaBusqueda(), Qt::Key_Escape);
        });
        QTest::keyClick(w.lookup, c.key);
        EXPECT_TRUE(watcher.seen());
        EXPECT_EQ(s(caption), c.caption);
        reactivate(w);
    }
    // The button: mode 0, then OnButtonClick, and the focus back in the edit.
    w.despues->setFocus();
    {
        ScanWatcher watcher([&](TzkScan& scan) { scan.reject(); });
        w.lookup->button()->click();
        EXPECT_TRUE(watcher.seen());
    }
    EXPECT_EQ(clicks, 1);
    // Asks the window for its focus widget, because the application may report none until the
    // window is active again.
    EXPECT_EQ(w.focusWidget(), w.lookup);
    reactivate(w);
    EXPECT_FALSE(w.lookup->valorElegido());

    // A read-only edit opens no window, whatever opens it.
    w.lookup->setReadOnly(true);
    // Stays alive to the end of the test: should a window open after all, it closes it, and seen()
    // reports the failure.
    ScanWatcher none([&](TzkScan& scan) { scan.reject(); });
    QTest::keyClick(w.lookup, Qt::Key_F2);
    w.lookup->button()->click();
    EXPECT_FALSE(none.seen());
    // The click is still passed on to the handler, although no window opened.
    EXPECT_EQ(clicks, 2);
    // ...but leaving it with a text still looks the text up.
    int fired = 0;
    w.lookup->OnConfirmarCambios = [&](QObject*) { ++fired; };
    w.lookup->setText("B1");
    w.despues->setFocus();
    EXPECT_EQ(fired, 1);
}

// Return goes to the next control, while Escape, Up and Down hand both the focus and the key to
// the parent. The parent's key presses are logged to see that each key arrives there once.
TEST_F(LookupTest, ReturnMovesOnAndEscapeUpDownGoToTheParent) {
    Window w;
    configure(*w.lookup);
    struct KeyLog : QObject {
        QList<int> keys;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress)
                keys << static_cast<QKeyEvent*>(e)->key();
            // Returning false only observes the event; the window still handles it.
            return false;
        }
    } log;
    w.installEventFilter(&log);
    // A plain widget takes no focus. With this policy the parent can receive it, which is the
    // condition for the keys to go there.
    w.setFocusPolicy(Qt::ClickFocus);
    ASSERT_TRUE(w.showActive());

    w.lookup->setFocus();
    QTest::keyClick(w.lookup, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(w.despues->hasFocus());

    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Up, Qt::Key_Down}) {
        SCOPED_TRACE(key);
        log.keys.clear();
        w.lookup->setFocus();
        int seenByHandler = 0;
        // Connected anew for each key and cut below; without the disconnect the second key would
        // be counted twice.
        auto c = QObject::connect(w.lookup, &TCustomZkDBEditLookup::keyDown,
                                  [&](int&, Qt::KeyboardModifiers) { ++seenByHandler; });
        QTest::keyClick(w.lookup, key);
        QApplication::processEvents();
        QObject::disconnect(c);
        EXPECT_TRUE(w.hasFocus());
        EXPECT_EQ(log.keys, QList<int>{key});
        EXPECT_EQ(seenByHandler, 1);  // consumed, and still seen once by the key-down handlers
    }

    // Without a connection the keys are the edit's own.
    session->connection.disconnect();
    w.lookup->setFocus();
    QTest::keyClick(w.lookup, Qt::Key_Up);
    QApplication::processEvents();
    EXPECT_TRUE(w.lookup->hasFocus());
}

// In a group box or a page, which take no focus, Up and Down go to the previous and next
// control instead of leaving the window without a focused control.
TEST_F(LookupTest, UpAndDownMoveOnWhenTheParentTakesNoFocus) {
    Window w;
    configure(*w.lookup);
    // Guards the precondition: if the window could take the focus, this test would repeat the one
    // before it.
    ASSERT_EQ(w.focusPolicy(), Qt::NoFocus);
    ASSERT_TRUE(w.showActive());
    int seenByHandler = 0;
    QObject::connect(w.lookup, &TCustomZkDBEditLookup::keyDown, [&](int&, Qt::KeyboardModifiers) { ++seenByHandler; });
    // Down leads to the control created after the lookup and Up to the one created before it.
    const std::vector<std::pair<Qt::Key, QWidget*>> cases = {{Qt::Key_Down, w.despues}, {Qt::Key_Up, w.antes}};
    for (const auto& [key, expected] : cases) {
        SCOPED_TRACE(key);
        w.lookup->setFocus();
        seenByHandler = 0;
        QTest::keyClick(w.lookup, key);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), expected);
        EXPECT_EQ(seenByHandler, 1);
    }
}

// Checks the colour and weight of both labels with and without focus, and that the edit lets go of
// labels that are destroyed.
TEST_F(LookupTest, LabelsAreHighlightedWhileTheEditHasTheFocus) {
    Window w;
    configure(*w.lookup);
    auto* l1 = new QLabel("Formularios por Defecto", &w);
    auto* l2 = new QLabel("Nº Factura Venta", &w);
    w.lookup->setEtiqueta1(l1);
    w.lookup->setEtiqueta2(l2);
    w.lookup->setEtiqueta(true);
    // Taken before the focus arrives, so that the later check compares with the real original
    // colour and not an assumed one.
    const QColor colour = l1->palette().color(QPalette::WindowText);
    int entered = 0;
    QObject::connect(w.lookup, &TCustomZkDBEditLookup::entered, [&] { ++entered; });
    ASSERT_TRUE(w.showActive());
    w.lookup->setFocus();
    EXPECT_EQ(entered, 1);
    for (QLabel* l : {l1, l2}) {
        EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        EXPECT_TRUE(l->font().bold());
    }
    w.despues->setFocus();
    for (QLabel* l : {l1, l2}) {
        EXPECT_EQ(l->palette().color(QPalette::WindowText), colour);
        EXPECT_FALSE(l->font().bold());
    }
    // The labels belong to the form and may disappear before the edit. Its pointer must turn null,
    // and the highlighting stays switched on as long as one label is left.
    delete l1;
    EXPECT_EQ(w.lookup->Etiqueta1(), nullptr);
    EXPECT_TRUE(w.lookup->Etiqueta());
    delete l2;
    EXPECT_FALSE(w.lookup->Etiqueta());
}

// --- the edit without a database -------------------------------------------------------

TEST(LookupEdit, ExclusiveOptionPairsCancelEachOther) {
    struct Case {
        TConjuntoOpciones given;
        TConjuntoOpciones kept;
    };
    // When both options of a pair are given, neither survives; there is no winner. Options outside
    // the pair are kept, as Es_Compras in the third case.
    const Case cases[] = {
        {{Filtrar_por_Empresa}, {Filtrar_por_Empresa}},
        {{Filtrar_por_Empresa, Filtrar_por_Grupo_de_Empresas}, {}},
        {{Es_Tabla_Articulos, Es_Tabla_Clientes, Es_Compras}, {Es_Compras}},
        {{Filtrar_por_Empresa, Filtrar_por_Grupo_de_Empresas, Es_Tabla_Clientes, Usar_Datos_Auxiliares},
         {Es_Tabla_Clientes, Usar_Datos_Auxiliares}},
    };
    for (const Case& c : cases) {
        TzkDBEditLookup l;
        l.setOpcionesBusqueda(c.given);
        EXPECT_EQ(l.OpcionesBusqueda().bits(), c.kept.bits()) << c.given.bits();
    }
    // One bit each, in declaration order from the lowest.
    EXPECT_EQ((TConjuntoOpciones{Filtrar_por_Grupo_de_Empresas}.bits()), 1u);
    // Seventh option, so bit six: 1 << 6 = 64.
    EXPECT_EQ((TConjuntoOpciones{Usar_Datos_Auxiliares}.bits()), 64u);
}

// Follows the button's width through its limits, both sides and hiding, with the text margins as
// the visible result.
TEST(LookupEdit, ButtonWidthSideAndMargins) {
    TzkDBEditLookup l;
    EXPECT_EQ(l.width(), 135);
    EXPECT_EQ(l.WidthButton(), 16);
    EXPECT_FALSE(l.button()->icon().isNull());
    // The margin on the button's side is its width plus 2: 16 gives 18, 30 gives 32, 74 gives 76.
    // This keeps the text from running under the button.
    EXPECT_EQ(l.textMargins(), QMargins(1, 0, 18, 0));
    l.resize(135, 24);
    // Remembered so that a wider button can be shown to grow to the left.
    const int rightEdge = l.button()->geometry().right();

    // Zero, negative widths and anything from 75 up are ignored, and the previous width stays; 74
    // is still accepted below.
    for (int ignored : {0, 75, -3}) {
        l.setWidthButton(ignored);
        EXPECT_EQ(l.WidthButton(), 16) << ignored;
        EXPECT_EQ(l.button()->width(), 16);
    }
    l.setWidthButton(30);
    EXPECT_EQ(l.button()->width(), 30);
    EXPECT_EQ(l.button()->geometry().right(), rightEdge);  // still against the right side
    EXPECT_EQ(l.textMargins(), QMargins(1, 0, 32, 0));
    l.setWidthButton(74);
    EXPECT_EQ(l.button()->width(), 74);

    l.setSide(sbLeft);
    // On the left the margins swap sides: 74 + 2 = 76 on the left and nothing on the right.
    EXPECT_EQ(l.textMargins(), QMargins(76, 0, 0, 0));
    EXPECT_LT(l.button()->x(), 4);

    l.setSide(sbRight);
    l.setVisibleButton(false);
    // A hidden button counts as width 1, so the margin is 1 + 2 = 3. Showing it again gives the
    // default 16 and not the 74 set before.
    EXPECT_EQ(l.WidthButton(), 1);
    EXPECT_TRUE(l.button()->isHidden());
    EXPECT_EQ(l.textMargins(), QMargins(1, 0, 3, 0));
    l.setVisibleButton(true);
    EXPECT_EQ(l.WidthButton(), 16);
    EXPECT_FALSE(l.button()->isHidden());

    l.setTextButton("...");
    EXPECT_EQ(s(l.button()->text()), "...");
    l.setFlatButton(true);
    EXPECT_TRUE(l.button()->autoRaise());
}

// Looks at single pixels of the button's image: blue dots on white while enabled, black dots while
// disabled.
TEST(LookupEdit, GlyphsFollowTheEnabledState) {
    TzkDBEditLookup l;
    const QImage on = l.ImageButton().toImage();
    // The pixel positions used below make sense only for an image of this size.
    ASSERT_EQ(on.size(), QSize(12, 4));
    EXPECT_EQ(on.pixelColor(1, 1), QColor(0, 0, 255));
    EXPECT_EQ(on.pixelColor(0, 0), QColor(255, 255, 255));
    l.SetEnabled(false);
    EXPECT_FALSE(l.isEnabled());
    EXPECT_FALSE(l.button()->isEnabled());
    EXPECT_EQ(l.ImageButton().toImage().pixelColor(5, 2), QColor(0, 0, 0));
    l.SetEnabled(true);
    EXPECT_TRUE(l.isEnabled());
    EXPECT_EQ(l.ImageButton().toImage().pixelColor(9, 1), QColor(0, 0, 255));

    QStringList messages;
    zk::MessageInterceptor interceptor([&](zk::MessageKind, const QString& t) {
        messages << t;
        return false;
    });
    // The icon folder is shared by all edits, so it is saved here and put back at the end; later
    // tests would otherwise get edits without a glyph.
    const QString folder = TCustomZkDBEditLookup::CarpetaIconos;
    TCustomZkDBEditLookup::CarpetaIconos = QStringLiteral(":/no-hay/");
    {
        // The constructor already loads the glyph, so creating the edit is enough to get the one
        // message.
        TzkDBEditLookup missing;
        EXPECT_EQ(messages, QStringList{"Icono del boton inacesible"});
    }
    TCustomZkDBEditLookup::CarpetaIconos = folder;
}

// Without a database the setters must simply store what they are given, and a confirmation must
// end quietly.
TEST(LookupEdit, SettersReportNothingAndKeepTheirText) {
    TzkDBEditLookup l;
    l.setFormatoCampos(kFormato);
    l.setOrigenFormatoCampos({"C.CODIGO", ""});
    EXPECT_EQ(l.FormatoCampos(), kFormato);
    EXPECT_EQ(l.OrigenFormatoCampos(), (QStringList{"C.CODIGO", ""}));
    // A reference to the data held by the edit, so what is set through it is seen by the edit.
    TDatosAuxiliares& d = l.Datos_Auxiliares();
    EXPECT_TRUE(d.CodigoTarifaVentas().isEmpty());
    d.setCodigoAlmacen("01");
    EXPECT_EQ(s(d.CodigoAlmacen()), "01");
    // Without a database nothing is looked up and nothing happens.
    int fired = 0;
    l.OnConfirmarCambios = [&](QObject*) { ++fired; };
    l.setText("A1");
    l.ConfirmarCambios();
    EXPECT_EQ(fired, 0);
}

// --- the search window ------------------------------------------------------------------

namespace {

// Gathers the window's settings with defaults, so that a test names only what it changes. By
// default it is the large layout over CODIGOS for company 1, searching by code and counting rows.
// Without a connection, statements can be composed and layouts checked, but nothing is searched.
struct ScanSettings {
    bool compras = false, articulos = false, clientes = false, repetidos = false, empresa = true, grupo = false;
    int valor = 1;
    int modo = 0;
    QStringList sql = kSql, formato = kFormato, origen;
    QString texto, caption = QStringLiteral("Códigos");
    db::Connection* conn = nullptr;
    zk::Params params;
    bool grande = true, funcionamientoGrande = false, enRejilla = false, contar = true, auxiliares = false;
};

/// Tariff and warehouse data for the window: two tariffs and the warehouse "01 Central".
TDatosAuxiliares datosAuxiliares(const QString& tarifaVentas, const QString& tarifaCliente) {
    TDatosAuxiliares datos;
    datos.setCodigoTarifaVentas(tarifaVentas);
    datos.setNombreTarifaVentas("Tarifa uno");
    datos.setCodigoTarifaCliente(tarifaCliente);
    datos.setNombreTarifaCliente("Tarifa dos");
    datos.setCodigoAlmacen("01");
    datos.setNombreAlmacen("Central");
    return datos;
}

// Translates the plain settings into the window's configuration and hands it over in a single
// call, before the window is shown.
void configurar(TzkScan& scan, const ScanSettings& c) {
    TzkScan::Configuracion conf;
    // Pairs each switch with its option, so the set holds exactly those that are on.
    const std::pair<bool, TOpciones> options[] = {{c.compras, Es_Compras},
                                                  {c.articulos, Es_Tabla_Articulos},
                                                  {c.clientes, Es_Tabla_Clientes},
                                                  {c.repetidos, Incluir_Valores_Repetidos},
                                                  {c.empresa, Filtrar_por_Empresa},
                                                  {c.grupo, Filtrar_por_Grupo_de_Empresas},
                                                  {c.auxiliares, Usar_Datos_Auxiliares}};
    for (auto [on, option] : options)
        if (on)
            conf.OpcionesBusqueda += option;
    conf.ValorGrupoEmpresas = c.valor;
    conf.modo = int16_t(c.modo);
    conf.SQL = c.sql;
    conf.FormatoCampos = c.formato;
    conf.OrigenFormatoCampos = c.origen;
    conf.texto = c.texto;
    conf.Caption_Ventana = c.caption;
    conf.DataBase = c.conn;
    conf.ParametrosSQL = c.params;
    conf.Ventana_Scan_Grande = c.grande;
    conf.Funcionamiento_Grande = c.funcionamientoGrande;
    conf.Control_En_Rejilla = c.enRejilla;
    conf.Contar_Registros_Seleccion = c.contar;
    // Filled in every time; the option Usar_Datos_Auxiliares is what the tests switch.
    conf.Datos_Auxiliares = datosAuxiliares("T1", "T2");
    scan.Configurar(conf);
}

// Reads one column from the first row to the last. A closed data set gives an empty list, and the
// current row is restored because tests go on to accept or check it.
QStringList column(zk::DataSet& ds, const char* field) {
    QStringList values;
    if (!ds.active())
        return values;
    const int keep = ds.recNo();
    for (ds.first(); !ds.eof(); ds.next())
        values << ds.fieldByName(field).asString();
    ds.setRecNo(keep);
    return values;
}

// The name has to be that of a label in the window; the result is used without a check.
QString label(TzkScan& scan, const char* name) { return scan.findChild<QLabel*>(name)->text(); }

} // namespace

// Gives the window several styles of SELECT and checks the parts it reads from them, each kept in
// the letter case of the statement.
TEST(SearchWindow, ReadsTheColumnsOfTheSelect) {
    struct Case {
        QStringList sql;
        const char* key;
        const char* name;
        const char* table;
        const char* qualifier;
        const char* group;
        const char* order;
    };
    // FIRST 100 is no part of the key, and AS with its alias is dropped. A digit at the end of the
    // name column goes too, so C.NOMBRE_LARGO2 is read as C.NOMBRE_LARGO. An alias, or a second
    // blank after FROM, leaves a leading blank in the qualifier.
    const Case cases[] = {
        {{"SELECT FIRST 100 CODIGO,", "  NOMBRE", "FROM CODIGOS"}, "CODIGO", "NOMBRE", "CODIGOS", "CODIGOS", "", ""},
        {{"SELECT NOMBRE, ", "               NOMBRE as NOMBRE1, ", "               IDFORMULARIOS", "FROM Formularios",
          "WHERE (TipoFormulario = :ParTipoFormulario)"},
         "NOMBRE", "NOMBRE", "Formularios", "Formularios", "", ""},
        {{"SELECT C.CODIGO AS COD,", "  C.NOMBRE_LARGO2,", "FROM CODIGOS C", "GROUP BY C.CODIGO, C.NOMBRE_LARGO2",
          "ORDER BY C.NOMBRE_LARGO2"},
         "C.CODIGO", "C.NOMBRE_LARGO", "CODIGOS", " C", "GROUP BY C.CODIGO, C.NOMBRE_LARGO2",
         "ORDER BY C.NOMBRE_LARGO2"},
        {{"select max(CODIGO),", "  NOMBRE", "FROM  CODIGOS", "GROUP BY NOMBRE"}, "max(CODIGO)", "NOMBRE", "CODIGOS",
         " CODIGOS", "GROUP BY NOMBRE", ""},
        {{"SELECT Codigo,", "               Nombre,", "               IdSeriesFacturas", "FROM SeriesFacturas",
          "WHERE (PrivadoSN = 0)", "ORDER BY CODIGO;"},
         "Codigo", "Nombre", "SeriesFacturas", "SeriesFacturas", "", "ORDER BY CODIGO;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(s(c.sql.join(" / ")));
        TzkScan scan;
        ScanSettings settings;
        settings.sql = c.sql;
        configurar(scan, settings);
        EXPECT_EQ(s(scan.columnaClave()), c.key);
        EXPECT_EQ(s(scan.columnaNombre()), c.name);
        EXPECT_EQ(s(scan.tabla()), c.table);
        EXPECT_EQ(s(scan.cualificador()), c.qualifier);
        EXPECT_EQ(s(scan.lineaGroup()), c.group);
        EXPECT_EQ(s(scan.lineaOrder()), c.order);
        // The order line is held apart, because conditions still have to be added before it.
        EXPECT_FALSE(scan.sentenciaBase().join('\n').contains("ORDER BY"));
    }
}

// Composes the result and the count statement for each mode and option and compares them line by
// line, together with the parameters of both queries. No connection is needed.
TEST(SearchWindow, ComposesTheSearchStatements) {
    // The window passes the column in upper case for the second alternative and in lower case for
    // the third; the direct lookup uses one spelling for all three.
    const QString cond0 = condition("CODIGO", "CODIGO", "codigo");
    const QString cond1 = condition("Nombre", "NOMBRE", "nombre");
    struct Case {
        const char* what;
        ScanSettings settings;
        QStringList result;
        QStringList count;
        const char* param;  // the typed text's parameter
        int company = 0;    // the company filter's parameter (0: no filter)
    };
    std::vector<Case> cases;
    {
        // DISTINCT is put in after SELECT, which leaves two blanks before it. The count keeps the
        // same conditions but has no columns and no order.
        Case c{"mode 0, DISTINCT, company filter", {}, {}, {}, "ab%"};
        c.settings.texto = "ab";
        c.result = {"SELECT  DISTINCT CODIGO,", "       NOMBRE,", "       ID", "FROM CODIGOS", " WHERE " + cond0,
                    " AND (CODIGOS.Empresa = :ParValorGrupoEmpresas)", "ORDER BY CODIGO"};
        c.count = {"Select count(*) as contador ", "FROM CODIGOS", " WHERE " + cond0,
                   " AND (CODIGOS.Empresa = :ParValorGrupoEmpresas)"};
        c.company = 1;
        cases.push_back(c);
    }
    {
        // The statement has its own WHERE, so the condition is joined with AND. Repeated values
        // are wanted, so no DISTINCT is added, and mode 1 orders by the name.
        Case c{"mode 1, WHERE split, group filter, repeated values", {}, {}, {}, "ab%"};
        c.settings.sql = {"SELECT Codigo,", "  Nombre", "FROM CODIGOS", "WHERE (ACTIVO = 1)"};
        c.settings.modo = 1;
        c.settings.texto = "ab";
        c.settings.repetidos = true;
        c.settings.empresa = false;
        c.settings.grupo = true;
        c.settings.valor = 3;
        c.result = {"SELECT Codigo,", "  Nombre", "FROM CODIGOS", "", "WHERE (ACTIVO = 1)", " AND " + cond1,
                    " AND (CODIGOS.GrupoEmpresas = :ParValorGrupoEmpresas)", "ORDER BY Nombre"};
        c.count = {"Select count(*) as contador ", "FROM CODIGOS", "", "WHERE (ACTIVO = 1)", " AND " + cond1,
                   " AND (CODIGOS.GrupoEmpresas = :ParValorGrupoEmpresas)"};
        c.company = 3;
        cases.push_back(c);
    }
    {
        // Mode 2 looks for the text anywhere, so ab is sent as %ab% instead of ab%. A DISTINCT
        // already there is not doubled, and the statement's own order wins over the default.
        Case c{"mode 2, DISTINCT already there, ORDER BY kept", {}, {}, {}, "%ab%"};
        c.settings.sql = {"SELECT DISTINCT Codigo,", "  Nombre", "FROM CODIGOS", "ORDER BY ID"};
        c.settings.modo = 2;
        c.settings.texto = "ab";
        c.settings.empresa = false;
        c.result = {"SELECT DISTINCT Codigo,", "  Nombre", "FROM CODIGOS", "", " WHERE " + cond1, "ORDER BY ID"};
        c.count = {"Select count(*) as contador ", "FROM CODIGOS", "", " WHERE " + cond1};
        cases.push_back(c);
    }
    {
        // An aggregate cannot stand in a WHERE, so the text is not used and no text parameter is
        // expected. The company filter is then the first condition and starts with WHERE instead
        // of AND.
        Case c{"aggregate key: no condition, the filter opens the WHERE", {}, {}, {}, ""};
        c.settings.sql = {"SELECT MIN(CODIGO) AS CODIGO,", "  NOMBRE", "FROM CODIGOS", "GROUP BY NOMBRE"};
        c.settings.texto = "ab";
        c.result = {"SELECT  DISTINCT MIN(CODIGO) AS CODIGO,", "  NOMBRE", "FROM CODIGOS", "",
                    " WHERE (CODIGOS.Empresa = :ParValorGrupoEmpresas)", "GROUP BY NOMBRE", "ORDER BY MIN(CODIGO)"};
        c.count = {"Select count(*) as contador ", "FROM CODIGOS", "", " WHERE (CODIGOS.Empresa = :ParValorGrupoEmpresas)"};
        c.company = 1;
        cases.push_back(c);
    }
    {
        // Articles get a further condition on DESCATALOGADO. With no text given the pattern is a
        // single %, which matches every code that is not null.
        Case c{"articles: hidden discontinued rows", {}, {}, {}, "%"};
        c.settings.sql = {"SELECT A.CODIGO,", "  A.NOMBRE", "FROM ARTICULOS A"};
        c.settings.articulos = true;
        c.settings.empresa = false;
        c.result = {"SELECT  DISTINCT A.CODIGO,", "  A.NOMBRE", "FROM ARTICULOS A",
                    " WHERE " + condition("A.CODIGO", "A.CODIGO", "a.codigo"),
                    "AND (A.DESCATALOGADO = 0)", "ORDER BY A.CODIGO"};
        c.count = {"Select count(*) as contador ", "FROM ARTICULOS A", c.result[3], c.result[4]};
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TzkScan scan;
        configurar(scan, c.settings);
        // Builds both statements from the configuration without opening a query.
        scan.ConstruirSQL();
        EXPECT_EQ(scan.zkQueryScan.SQL(), c.result) << s(scan.zkQueryScan.SQL().join(" / "));
        EXPECT_EQ(scan.zkQueryScanCount.SQL(), c.count) << s(scan.zkQueryScanCount.SQL().join(" / "));
        if (*c.param) {
            EXPECT_EQ(s(scan.zkQueryScan.param(lookup::kParTexto).toString()), c.param);
            // The two queries have separate parameters, so each must be given the text; a count
            // with another value would not fit the rows shown.
            EXPECT_EQ(s(scan.zkQueryScanCount.param(lookup::kParTexto).toString()), c.param);
        }
        if (c.company) {
            EXPECT_EQ(scan.zkQueryScan.param(lookup::kParValorGrupoEmpresas), Value(int32_t(c.company)));
            EXPECT_EQ(scan.zkQueryScanCount.param(lookup::kParValorGrupoEmpresas), Value(int32_t(c.company)));
        }
    }
}

// Checks the sum of the column widths, the window width that follows from it, and the captions
// offered as search modes.
TEST(SearchWindow, WidthLabelsAndModeList) {
    struct Case {
        QStringList formato;
        bool auxiliares;
        int count;
        int width;
        QStringList modes;
    };
    // A sum of 135 gives 810, six for each unit. The sum 47 stays below the minimum of 450, or 753
    // with the auxiliary data, and 200 is held at 1000. The last case has a width that is no
    // number, an entry without caption and an empty one; none of them may stop the configuration.
    const Case cases[] = {
        {kFormato, false, 47, 450, {"Código", "Nombre"}},
        {kFormato, true, 47, 753, {"Código", "Nombre"}},
        {{"CODIGO@100@Código", "NOMBRE@100@Nombre"}, false, 200, 1000, {"Código", "Nombre"}},
        {{"CODIGO@90@Código", "NOMBRE@45@Nombre"}, true, 135, 810, {"Código", "Nombre"}},
        {{"CODIGO@x@Código", "NOMBRE@3", "ID@@"}, false, 12, 450, {"Código", "NOMBRE3", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(s(c.formato.join(" ")));
        TzkScan scan;
        ScanSettings settings;
        settings.formato = c.formato;
        settings.auxiliares = c.auxiliares;
        configurar(scan, settings);
        EXPECT_EQ(scan.cuentaAnchos(), c.count);
        EXPECT_EQ(scan.anchoVentana(), c.width);
        auto* combo = scan.findChild<QComboBox*>("ComboBoxOtrasBusquedas");
        QStringList modes;
        for (int i = 0; i < combo->count(); ++i)
            modes << combo->itemText(i);
        EXPECT_EQ(modes, c.modes);
        // The display list holds the same entries with tabs instead of @.
        EXPECT_EQ(s(scan.listaVisualizacion().value(0)), s(QString(c.formato[0]).replace('@', '\t')));
    }
    TzkScan scan;
    ScanSettings settings;
    settings.auxiliares = true;
    configurar(scan, settings);
    // Configuring writes the captions of the first two format entries into the key labels, in
    // place of the designed texts.
    EXPECT_EQ(s(label(scan, "LabelF2")), "   F2\r\nCódigo");
    EXPECT_EQ(s(label(scan, "LabelF4")), "   F4\r\nNombre");
    EXPECT_EQ(s(label(scan, "LabelAlmacenStock")), "Almacén: 01 Central");
    auto* tarifa = scan.findChild<TzkRadioGroup*>("RGTarifaVentas");
    EXPECT_EQ(tarifa->items(), (QStringList{"   Defecto T1 Tarifa uno", "   Cliente   T2 Tarifa dos"}));
    EXPECT_EQ(tarifa->itemIndex(), 0);
}

// Shows the window once for each case and compares the count label, the title and the codes in
// their order.
TEST_F(LookupTest, WindowCountsCaptionsAndModes) {
    struct Case {
        int mode;
        const char* text;
        bool count;
        const char* label;
        const char* caption;
        QStringList codes;
    };
    // Company 2 is left out, so a finds A1 and a2. In mode 1 the rows follow the name, and Serie
    // dos comes before Serie uno, so SERIE2 is first. Typed wildcards work here: %1 becomes %1%
    // and finds the five codes containing a 1.
    const Case cases[] = {
        {0, "a", true, "Nº Reg: 2", "Códigos Búsqueda por Código de CODIGOS", {"A1", "a2"}},
        {0, "A", false, "Nº Reg: ¿?", "Códigos Búsqueda por Código de CODIGOS", {"A1", "a2"}},
        {1, "se", true, "Nº Reg: 2", "Códigos Búsqueda por Nombre de CODIGOS", {"SERIE2", "SERIE1"}},
        {2, "UNO", true, "Nº Reg: 2", "Códigos Scan por Nombre de CODIGOS", {"A1", "SERIE1"}},
        {0, "'; DELETE FROM CODIGOS", true, "Nº Reg: 0", "Códigos Búsqueda por Código de CODIGOS", {}},
        {0, "%1", true, "Nº Reg: 5", "Códigos Búsqueda por Código de CODIGOS", {"10%", "A1", "B1", "Q\"1", "SERIE1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TzkScan scan;
        ScanSettings settings;
        settings.conn = connection();
        settings.modo = c.mode;
        settings.texto = c.text;
        settings.contar = c.count;
        configurar(scan, settings);
        // Showing the window runs the first search.
        scan.show();
        EXPECT_EQ(s(label(scan, "StaticTextNumeroRegistros")), c.label);
        EXPECT_EQ(s(scan.windowTitle()), c.caption);
        EXPECT_EQ(column(scan.zkQueryScan, "CODIGO"), c.codes);
        EXPECT_EQ(s(scan.cajaBusqueda()->text()), c.text);
        EXPECT_EQ(scan.width(), 450);
        scan.reject();
    }
    // The table still has its eleven rows after the search with a DELETE in its text.
    EXPECT_EQ(rowCount(), 11);
    EXPECT_TRUE(messages.isEmpty()) << s(messages.join('|'));
}

// Switches through the modes by key, accepts a row from the grid, and cancels a second window with
// Escape.
TEST_F(LookupTest, WindowKeysSwitchModesAcceptAndCancel) {
    TzkScan scan;
    ScanSettings settings;
    settings.conn = connection();
    settings.texto = "serie";
    configurar(scan, settings);
    scan.show();
    QApplication::setActiveWindow(&scan);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scan));
    EXPECT_TRUE(scan.cajaBusqueda()->hasFocus());
    EXPECT_EQ(column(scan.zkQueryScan, "CODIGO"), (QStringList{"SERIE1", "SERIE2"}));

    struct Step {
        Qt::Key key;
        const char* caption;
        const char* highlight;
    };
    const Step steps[] = {
        {Qt::Key_F4, "Códigos Búsqueda por Nombre de CODIGOS", "NOMBRE"},
        {Qt::Key_F5, "Códigos Scan por Nombre de CODIGOS", "NOMBRE"},
        {Qt::Key_F2, "Códigos Búsqueda por Código de CODIGOS", "CODIGO"},
    };
    for (const Step& st : steps) {
        // Sent to the grid on purpose: the function keys work from there too, and each brings the
        // focus back to the search box.
        QTest::keyClick(scan.rejilla(), st.key);
        EXPECT_EQ(s(scan.windowTitle()), st.caption);
        EXPECT_EQ(s(scan.columnaResaltada()), st.highlight);
        EXPECT_TRUE(scan.cajaBusqueda()->hasFocus());
    }
    // Down goes to the grid; Return there accepts the current row.
    QTest::keyClick(scan.cajaBusqueda(), Qt::Key_Down);
    EXPECT_TRUE(scan.rejilla()->hasFocus());
    // Leaves the first row, so that the code checked after accepting shows that the current row is
    // kept.
    scan.zkQueryScan.last();
    QTest::keyClick(scan.rejilla(), Qt::Key_Return);
    EXPECT_EQ(scan.result(), QDialog::Accepted);
    EXPECT_FALSE(scan.isVisible());
    // The query stays open on the accepted row after the window has closed, which is how the
    // caller can still read it.
    EXPECT_EQ(s(scan.zkQueryScan.fieldByName("CODIGO").asString()), "SERIE2");

    TzkScan other;
    configurar(other, settings);
    other.show();
    QTest::keyClick(other.cajaBusqueda(), Qt::Key_Escape);
    EXPECT_EQ(other.result(), QDialog::Rejected);
    EXPECT_FALSE(other.isVisible());
}

// In the small layout the text does not filter: all rows of the company are listed and the cursor
// goes to the matching one.
TEST_F(LookupTest, SmallLayoutListsEveryRowAndPositionsOnTheText) {
    TzkScan scan;
    ScanSettings settings;
    settings.conn = connection();
    settings.grande = false;
    settings.texto = "SERIE2";
    settings.modo = 0;
    configurar(scan, settings);
    EXPECT_TRUE(scan.findChild<QComboBox*>("ComboBoxOtrasBusquedas")->isHidden());
    EXPECT_EQ(scan.findChild<QToolButton*>("SBF2")->x(), 190);
    scan.show();
    // Eleven rows less the one of company 2.
    EXPECT_EQ(scan.zkQueryScan.recordCount(), 10);  // company 1, every row
    EXPECT_EQ(s(label(scan, "StaticTextNumeroRegistros")), "Nº Reg: 10");
    EXPECT_EQ(s(scan.zkQueryScan.fieldByName("CODIGO").asString()), "SERIE2");
    EXPECT_EQ(s(scan.cajaBusqueda()->text()), "SERIE2");

    // With Funcionamiento_Grande the small layout still filters.
    TzkScan filtered;
    settings.funcionamientoGrande = true;
    configurar(filtered, settings);
    filtered.show();
    EXPECT_EQ(column(filtered.zkQueryScan, "CODIGO"), QStringList{"SERIE2"});
}

// Counts how often the result query opens, to tell a new search from a mere move of the cursor.
TEST_F(LookupTest, AutoscanStartsOnlyAfterTheBoxIsTickedAndCleared) {
    TzkScan scan;
    ScanSettings settings;
    settings.conn = connection();
    configurar(scan, settings);
    int opens = 0;
    scan.zkQueryScan.AfterOpen = [&](zk::DataSet&) { ++opens; };
    scan.show();
    QApplication::setActiveWindow(&scan);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scan));
    // The one search made on showing; from here on each further opening comes from typing.
    EXPECT_EQ(opens, 1);
    EXPECT_FALSE(scan.autoscan());

    QTest::keyClicks(scan.cajaBusqueda(), "SERIE");
    EXPECT_EQ(opens, 1);  // no new search, only the positioning
    EXPECT_EQ(s(scan.zkQueryScan.fieldByName("CODIGO").asString()), "SERIE1");

    auto* box = scan.findChild<QCheckBox*>("chkDesactivarAutoscan");
    box->click();
    // Ticked and cleared again, the box looks as at the start, but autoscan is now on. The state
    // of the box alone therefore does not tell whether it is active.
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(scan.autoscan());
    QTest::keyClicks(scan.cajaBusqueda(), "2");
    EXPECT_EQ(opens, 2);
    // The text is now SERIE2, and the new search leaves only that row.
    EXPECT_EQ(column(scan.zkQueryScan, "CODIGO"), QStringList{"SERIE2"});

    // Deleting turns autoscan off without touching the box, and starts no search of its own.
    QTest::keyClick(scan.cajaBusqueda(), Qt::Key_Backspace);
    EXPECT_FALSE(scan.autoscan());
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(opens, 2);
}

// First checks how the grid displays each column type, then lets the server refuse several
// statements and compares the messages.
TEST_F(LookupTest, WindowShowsSmallIntegersAsCheckBoxesAndReportsErrors) {
    TzkScan scan;
    ScanSettings settings;
    settings.conn = connection();
    settings.sql = {"SELECT CODIGO,", "  NOMBRE, ACTIVO, IMPORTE, FECHA", "FROM CODIGOS"};
    settings.formato = QStringList(kFormato) << "ACTIVO@3@Activo" << "IMPORTE@10@Importe" << "FECHA@10@Fecha";
    settings.texto = "SERIE1";
    configurar(scan, settings);
    scan.show();
    zk::DataSetModel* model = scan.rejilla()->dataModel();
    ASSERT_EQ(model->columnCount(), 5);
    // ACTIVO is a SMALLINT and becomes a check box; the DOUBLE PRECISION column next to it does
    // not.
    EXPECT_TRUE(model->isCheckBoxColumn(2));
    EXPECT_FALSE(model->isCheckBoxColumn(3));
    EXPECT_EQ(model->data(model->index(0, 2), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    const QString amount = model->data(model->index(0, 3), Qt::DisplayRole).toString();
    // The thousands separator follows the locale, so either form of 4002 is accepted.
    EXPECT_TRUE(amount == "4.002" || amount == "4,002") << s(amount);
    EXPECT_EQ(s(model->data(model->index(0, 4), Qt::DisplayRole).toString()), "04/03/2025");
    scan.reject();

    // A statement the server refuses: the query's own open shows the server's text alone,
    // then the window reports it with the prefix of the query that failed. The count
    // query has no order line, so a bad one fails only in the result query.
    struct Case {
        bool contar;
        QStringList sql;
        QString prefix;
    };
    const QString inScan = "Error en el Scan, detalles:\r\n";
    // In the first case the count query already fails on the table, so the shorter prefix appears.
    // Without counting, or with an error only in the order line, the result query is the one that
    // fails.
    const Case cases[] = {
        {true, {"SELECT CODIGO,", "  NOMBRE", "FROM NO_EXISTE"}, inScan},
        {false, {"SELECT CODIGO,", "  NOMBRE", "FROM NO_EXISTE"}, inScan + "Error en SCAN: "},
        {true, {"SELECT CODIGO,", "  NOMBRE", "FROM CODIGOS", "ORDER BY NO_EXISTE"}, inScan + "Error en SCAN: "},
        {false, {"SELECT CODIGO,", "  NOMBRE", "FROM CODIGOS", "ORDER BY NO_EXISTE"}, inScan + "Error en SCAN: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(s(c.sql.last()) + (c.contar ? " counting" : " not counting"));
        messages.clear();
        TzkScan broken;
        settings.sql = c.sql;
        // Back to the two common columns, because the new statements no longer select the extra
        // ones.
        settings.formato = kFormato;
        settings.contar = c.contar;
        configurar(broken, settings);
        broken.show();
        ASSERT_EQ(messages.size(), 2) << s(messages.join('|'));
        EXPECT_TRUE(messages.first().contains("NO_EXISTE")) << s(messages.first());
        EXPECT_FALSE(messages.first().startsWith("Error en")) << s(messages.first());
        // The second message is the prefix followed by the very text of the first, so both come
        // from the same server error.
        EXPECT_EQ(s(messages.last()), s(c.prefix + messages.first()));
        EXPECT_FALSE(broken.zkQueryScan.active());
        // A failed search leaves the window open, so the user can change the text or cancel.
        EXPECT_TRUE(broken.isVisible());
        broken.reject();
    }
}

// Chooses a further search entry, cancels its question, and checks that neither the old text nor
// the cancelled one is used.
TEST_F(LookupTest, ACancelledScanQuestionEmptiesTheTextAndSearchesNothing) {
    TzkScan scan;
    ScanSettings settings;
    settings.conn = connection();
    settings.texto = "SERIE";
    // The third format entry, with a source column at the same position in the origin list,
    // becomes search entry 2.
    settings.formato = QStringList(kFormato) << "NOMBRE@35@Nombre largo";
    settings.origen = QStringList{"", "", "NOMBRE"};
    configurar(scan, settings);
    int asked = 0;
    // Takes the place of the input dialog, which would wait for a user.
    scan.PedirTexto = [&](const QString&, const QString&, QString& value) {
        ++asked;
        EXPECT_TRUE(value.isEmpty());  // the answer starts empty
        // Written although the answer is a cancel: the window has to go by the returned false and
        // not by the value.
        value = "typed, then cancelled";
        return false;
    };
    scan.show();
    ASSERT_EQ(column(scan.zkQueryScan, "CODIGO"), (QStringList{"SERIE1", "SERIE2"}));
    ASSERT_EQ(s(scan.textoBusqueda()), "SERIE");
    int opens = 0;
    // Set after the window is shown, so that its first search is not counted.
    scan.zkQueryScan.AfterOpen = [&](zk::DataSet&) { ++opens; };
    scan.CambiarOtraBusqueda(2);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(opens, 0);  // no search at all, least of all the old text in the new column
    EXPECT_TRUE(scan.textoBusqueda().isEmpty());
    EXPECT_TRUE(scan.cajaBusqueda()->text().isEmpty());
    // The column of the chosen entry, qualified by the table, stays selected in spite of the
    // cancel.
    EXPECT_EQ(s(scan.columnaNombre()), "CODIGOS.NOMBRE");
    scan.reject();
}

// The same entry with an accepted answer: the text is searched anywhere in the entry's column.
TEST_F(LookupTest, OtherSearchesAskForTheTextOfAScanEntry) {
    TzkScan scan;
    ScanSettings settings;
    settings.conn = connection();
    settings.formato = QStringList(kFormato) << "NOMBRE@35@Nombre largo";
    settings.origen = QStringList{"", "", "NOMBRE"};
    configurar(scan, settings);
    QString title, prompt;
    scan.PedirTexto = [&](const QString& t, const QString& p, QString& value) {
        title = t;
        prompt = p;
        EXPECT_TRUE(value.isEmpty());
        value = "dos";
        return true;
    };
    scan.show();
    scan.CambiarOtraBusqueda(2);
    // The question shows the caption in upper case, while the window title keeps it as configured.
    EXPECT_EQ(s(title), "Scan por NOMBRE LARGO");
    EXPECT_EQ(s(prompt), "Cadena a Buscar");
    EXPECT_EQ(s(scan.windowTitle()), "Códigos Scan por Nombre largo");
    EXPECT_EQ(s(scan.columnaNombre()), "CODIGOS.NOMBRE");
    // The names are Serie dos and alfa dos; the order puts the capital S before the small a. The
    // third name with dos belongs to company 2 and is filtered out.
    EXPECT_EQ(column(scan.zkQueryScan, "CODIGO"), (QStringList{"SERIE2", "a2"}));
    scan.reject();
}

// --- the demo database ---------------------------------------------------------------

TEST(LookupDemo, SalesInvoiceFormsOfTheCompany) {
    // Uses the demo template instead of the small table, to run the edit as a form would, with two
    // parameters in the statement.
    auto database = TestDatabase::fromTemplate("demo.fdb");
    auto session = database->open();
    Window w;
    TzkDBEditLookup& l = *w.lookup;
    l.DataBase = &session->connection;
    // Key and name column are both NOMBRE, so the text picked or typed is the name itself.
    l.setSQL({"SELECT NOMBRE, ", "               NOMBRE as NOMBRE1, ", "               IDFORMULARIOS",
              "FROM Formularios",
              "WHERE ((TipoFormulario = :ParTipoFormulario1) OR (TipoFormulario = :ParTipoFormulario2))"});
    l.ParametrosSQL().createParam(FieldType::Integer, "ParTipoFormulario1");
    l.ParametrosSQL().createParam(FieldType::Integer, "ParTipoFormulario2");
    l.setFormatoCampos({"NOMBRE@35@Nombre"});
    l.setOpcionesBusqueda({Filtrar_por_Empresa});
    int picked = 0;
    l.OnConfirmarCambios = [&](QObject*) { picked = l.DataSetResultado().fieldByName("IDFORMULARIOS").asInteger(); };
    // The parameters are set when the edit gets the focus, so they are ready before F2 or a lookup
    // on leaving can use them.
    QObject::connect(&l, &TCustomZkDBEditLookup::entered, [&] {
        l.ValorGrupoEmpresas = 1;
        l.ParamByName("ParTipoFormulario1")->setAsInteger(400);
        l.ParamByName("ParTipoFormulario2")->setAsInteger(450);
    });
    ASSERT_TRUE(w.showActive());
    l.setFocus();

    QStringList names;
    ScanWatcher watcher([&](TzkScan& scan) {
        names = column(scan.zkQueryScan, "NOMBRE");
        EXPECT_EQ(scan.width(), 450);
        scan.zkQueryScan.locate("NOMBRE", Value("Factura de Venta Proforma"));
        // Return in the search box accepts the current row as well, not just in the grid.
        QTest::keyClick(scan.cajaBusqueda(), Qt::Key_Return);
    });
    QTest::keyClick(&l, Qt::Key_F2);
    EXPECT_TRUE(watcher.seen());
    EXPECT_EQ(names, (QStringList{"Factura de Venta", "Factura de Venta Proforma",
                                  "Factura de Venta con Recibo Bancario"}));
    EXPECT_EQ(picked, 8);
    EXPECT_EQ(s(l.text()), "Factura de Venta Proforma");
    reactivate(w);

    // Typed and left: the same row without a window.
    picked = 0;
    // Moves the focus out first, so that coming back is a real entry and sets the parameters
    // again.
    w.antes->setFocus();
    l.setFocus();
    l.setText("factura de venta");
    w.despues->setFocus();
    // Three names begin with the typed text; the one equal to it apart from letter case is picked.
    EXPECT_EQ(picked, 7);
}

// Opens the window over articles and customers and checks the F6 button, the box for discontinued
// rows and that nothing is searched.
TEST(SearchWindow, ArticlesAndCustomersOfferF6AndOpenEmpty) {
    struct Case {
        bool articulos, clientes, compras;
        bool descatalogados;
        const char* f6;  // null: hidden
    };
    // Articles offer the stocks on F6, but quick entry when Es_Compras is set; customers offer
    // quick entry. The box for discontinued rows belongs to articles.
    const Case cases[] = {
        {true, false, false, true, "F6   Ver Stocks"},
        {true, false, true, true, "F6   Alta Rápida"},
        {false, true, false, false, "F6   Alta Rápida"},
    };
    QStringList messages;
    zk::MessageInterceptor interceptor([&](zk::MessageKind, const QString& t) {
        messages << t;
        return false;
    });
    for (const Case& c : cases) {
        // Gives each combination its own number in the trace: 4, 5 and 2.
        SCOPED_TRACE(c.articulos * 4 + c.clientes * 2 + c.compras);
        TzkScan scan;
        ScanSettings settings;
        settings.articulos = c.articulos;
        settings.clientes = c.clientes;
        settings.compras = c.compras;
        configurar(scan, settings);
        scan.show();
        auto* f6 = scan.findChild<QToolButton*>("BotonF6");
        EXPECT_TRUE(f6->isVisible());
        EXPECT_EQ(s(f6->text()), c.f6);
        EXPECT_EQ(scan.findChild<QCheckBox*>("CheckBoxDescatalogados")->isVisible(), c.descatalogados);
        // the large window over articles or customers opens without searching
        EXPECT_FALSE(scan.zkQueryScan.active());
        EXPECT_EQ(s(label(scan, "StaticTextNumeroRegistros")), "Nº Reg: ¿?");
        scan.reject();
    }
    EXPECT_TRUE(messages.isEmpty()) << s(messages.join('|'));
}

// Fires F6 by key and by button, and changes the tariff to see that the parameter follows and the
// search is run again.
TEST_F(LookupTest, F6HandlerAndTariffChoice) {
    TzkScan scan;
    // The tariff parameter is misused as an excluded code, so that a change of tariff shows
    // directly in the rows.
    const QStringList sql{"SELECT CODIGO,", "  NOMBRE", "FROM CODIGOS", "WHERE (CODIGO <> :ParCodigoTarifa)"};
    zk::Params params;
    params.createParam(FieldType::String, "ParCodigoTarifa").setAsString("A1");
    // Customers, tariffs shown, focus on the grid; the tariff codes double as codes to leave out.
    TzkScan::Configuracion conf;
    conf.OpcionesBusqueda = {Es_Tabla_Clientes, Filtrar_por_Empresa, Usar_Datos_Auxiliares};
    conf.ValorGrupoEmpresas = 1;
    conf.modo = 0;
    conf.SQL = sql;
    conf.FormatoCampos = kFormato;
    conf.texto = "a";
    conf.Caption_Ventana = "Códigos";
    conf.DataBase = connection();
    conf.ParametrosSQL = params;
    conf.Ventana_Scan_Grande = true;
    conf.Funcionamiento_Grande = false;
    conf.Control_En_Rejilla = true;
    conf.Contar_Registros_Seleccion = true;
    conf.Datos_Auxiliares = datosAuxiliares("a2", "A1");
    scan.Configurar(conf);
    QObject* sender = nullptr;
    QString codigo;
    // The handler gets the search box as sender, even for a key pressed in the grid, and the code
    // of the current row.
    scan.OnBotonF6Click = [&](QObject* from, const QString& code) {
        sender = from;
        codigo = code;
    };
    scan.show();
    QApplication::setActiveWindow(&scan);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scan));
    EXPECT_TRUE(scan.rejilla()->hasFocus());
    EXPECT_EQ(scan.width(), 753);
    // The parameter still has its given value A1, so of the codes starting with a only a2 is left.
    EXPECT_EQ(column(scan.zkQueryScan, "CODIGO"), QStringList{"a2"});

    QTest::keyClick(scan.rejilla(), Qt::Key_F6);
    EXPECT_EQ(sender, scan.cajaBusqueda());
    EXPECT_EQ(s(codigo), "a2");
    EXPECT_TRUE(scan.isVisible());

    auto* tarifa = scan.findChild<TzkRadioGroup*>("RGTarifaVentas");
    tarifa->button(1)->click();  // the customer's tariff
    // The window works on its own copy of the parameters, and the tariff code is written there.
    EXPECT_EQ(s(scan.copiaParametros().findParam("ParCodigoTarifa")->asString()), "A1");
    EXPECT_EQ(column(scan.zkQueryScan, "CODIGO"), QStringList{"a2"});
    tarifa->button(0)->click();  // back to the default one
    EXPECT_EQ(s(scan.copiaParametros().findParam("ParCodigoTarifa")->asString()), "a2");
    // Now a2 is the excluded code, so A1 comes back; the rows prove that the query has run again.
    EXPECT_EQ(column(scan.zkQueryScan, "CODIGO"), QStringList{"A1"});
    scan.zkQueryScan.first();
    scan.findChild<QToolButton*>("BotonF6")->click();
    EXPECT_EQ(s(codigo), "A1");
    EXPECT_TRUE(messages.isEmpty()) << s(messages.join('|'));
    scan.reject();
}

// --- a text the bound field cannot hold, the parameter list, enabling without glyph -----

TEST_F(LookupTest, TextANumberOrDateFieldCannotHoldIsReportedAndNothingWritten) {
    // The typed texts match no code, so the edit writes them straight into the bound field, where
    // the conversion may fail.
    zk::TzkRxMemoryData t;
    t.addField("ID", FieldType::Integer);
    t.addField("IMPORTE", FieldType::Double);
    t.addField("FECHA", FieldType::Timestamp);
    t.open();
    t.append();
    const QDateTime fecha(QDate(2025, 3, 4), QTime(0, 0));
    // Known starting values, so that a partly done or wrong write can be seen in each field.
    t.fieldByName("ID").setAsInteger(5);
    t.fieldByName("IMPORTE").setAsFloat(2.5);
    t.fieldByName("FECHA").setAsDateTime(fecha);
    zk::DataSource source(&t);

    struct Case {
        const char* field;
        const char* typed;
        const char* error;  // after "Error en ConfirmarCambios\r\n"; null: written
    };
    // The message names the text, the expected type and the field. A decimal is refused for an
    // integer field instead of being rounded, and the 31st of February is refused as a date. The 7
    // comes last because it changes the ID that the earlier cases expect to be 5.
    const Case cases[] = {
        {"ID", "abc", "\"abc\" no es un número entero válido para el campo ID."},
        {"ID", "1,5", "\"1,5\" no es un número entero válido para el campo ID."},
        {"IMPORTE", "dos", "\"dos\" no es un número válido para el campo IMPORTE."},
        {"FECHA", "mañana", "\"mañana\" no es una fecha válida para el campo FECHA."},
        {"FECHA", "31/02/2025", "\"31/02/2025\" no es una fecha válida para el campo FECHA."},
        {"ID", "7", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        TzkDBEditLookup l;
        configure(l);
        l.setDataSource(&source);
        l.setDataField(c.field);
        int fired = 0;
        l.OnConfirmarCambios = [&](QObject*) { ++fired; };
        l.setText(QString::fromUtf8(c.typed));
        l.ConfirmarCambios();
        EXPECT_EQ(fired, 0); // no such code
        // A refused text neither posts nor cancels the record being inserted.
        EXPECT_EQ(t.state(), zk::DataSetState::Insert);
        EXPECT_EQ(t.fieldByName("IMPORTE").value(), Value(2.5));
        EXPECT_EQ(t.fieldByName("FECHA").value(), Value(fecha));
        if (c.error) {
            EXPECT_EQ(messages, QStringList{"Error en ConfirmarCambios\r\n" + QString::fromUtf8(c.error)});
            EXPECT_EQ(t.fieldByName("ID").value(), Value(int32_t(5)));
        } else {
            EXPECT_TRUE(messages.isEmpty()) << s(messages.join('|'));
            EXPECT_EQ(t.fieldByName("ID").value(), Value(int32_t(7)));
        }
    }
}

// Checks that the edit refers to the caller's own parameter list, so both see the same values.
TEST_F(LookupTest, ParametrosSQLIsTheListGivenNotACopy) {
    TzkDBEditLookup l;
    configure(l);
    l.setSQL({"SELECT CODIGO,", "  NOMBRE", "FROM CODIGOS", "WHERE (ACTIVO = :ParActivo)"});
    zk::Params list;
    list.createParam(FieldType::Integer, "ParActivo").setAsInteger(1);
    l.setParametrosSQL(list);
    // Compares addresses: it is the same object. The list must therefore live for as long as the
    // edit uses it.
    EXPECT_EQ(&l.ParametrosSQL(), &list);
    EXPECT_EQ(l.ParamByName("ParActivo"), &list.paramByName("ParActivo"));
    EXPECT_EQ(l.query().param("ParActivo").toInt(), 1);

    // A value the form changes in its own list reaches the next lookup (a2 is inactive).
    int fired = 0;
    l.OnConfirmarCambios = [&](QObject*) { ++fired; };
    // Changed in the caller's list alone, without telling the edit; the lookup still has to read
    // the new value.
    list.paramByName("ParActivo").setAsInteger(0);
    l.setText("A2");
    l.ConfirmarCambios();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(messages.isEmpty()) << s(messages.join('|'));
}

// Makes the glyph fail while disabling, and then shows how the edit gets back to a state in which
// disabling works.
TEST(LookupEdit, WithoutItsGlyphEnablingStopsAtTheGlyph) {
    TzkDBEditLookup l;
    ASSERT_TRUE(l.isEnabled());
    const QString folder = TCustomZkDBEditLookup::CarpetaIconos;
    TCustomZkDBEditLookup::CarpetaIconos = QStringLiteral(":/no-hay/");
    l.SetEnabled(false);
    // The steps after the glyph are skipped: the edit and its button stay enabled.
    EXPECT_TRUE(l.isEnabled());
    EXPECT_TRUE(l.button()->isEnabled());
    // With the folder restored the glyph could be loaded again, but the next call asks for the
    // state already noted and changes nothing.
    TCustomZkDBEditLookup::CarpetaIconos = folder;
    l.SetEnabled(false); // the state already taken: nothing to do
    EXPECT_TRUE(l.isEnabled());
    // Only a real change of state loads the glyph again, so the edit is enabled first and then
    // disabled in full.
    l.SetEnabled(true);
    EXPECT_TRUE(l.isEnabled());
    EXPECT_TRUE(l.button()->isEnabled());
    EXPECT_EQ(l.ImageButton().toImage().pixelColor(1, 1), QColor(0, 0, 255));
    l.SetEnabled(false);
    EXPECT_FALSE(l.isEnabled());
    EXPECT_FALSE(l.button()->isEnabled());
}

// --- the search window's designed texts ----------------------------------------------------

TEST(SearchWindow, DesignedTwoLineTextsKeepTheirCarriageReturns) {
    // Not configured, so the labels still have their designed texts; configuring would replace the
    // ones for F2 and F4.
    TzkScan scan;
    const std::pair<const char*, const char*> labels[] = {
        {"LabelF2", "   F2\r\nCódigo"},
        {"LabelF4", "    F4\r\nNombre"},
        {"LabelF5", "  F5\r\nScan"},
        {"LabelComodin", "El carácter comodín es % (similar a *)\r\nEjemplo: %Castellana%10%ofic"},
    };
    for (const auto& [name, text] : labels) {
        SCOPED_TRACE(name);
        auto* shown = scan.findChild<QLabel*>(name);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(s(shown->text()), text);
        // Shown as two lines, the carriage return drawing nothing of its own.
        QLabel plain;
        plain.setStyleSheet(shown->styleSheet());
        plain.setFont(shown->font());
        plain.setTextFormat(shown->textFormat());
        plain.setAlignment(shown->alignment());
        plain.resize(shown->size());
        plain.setText(QString::fromUtf8(text).remove('\r'));
        QLabel same;
        same.setStyleSheet(shown->styleSheet());
        same.setFont(shown->font());
        same.setTextFormat(shown->textFormat());
        same.setAlignment(shown->alignment());
        same.resize(shown->size());
        same.setText(shown->text());
        EXPECT_EQ(same.grab().toImage(), plain.grab().toImage());
    }
    EXPECT_EQ(s(scan.rejilla()->toolTip()), "Pulse Return o Doble-click\r\npara seleccionar elemento.");
}

// --- the lookup's SELECT, read once -----------------------------------------------------------

TEST(LookupSql, ReadsTheSelect) {
    // Covers the parser by itself, without a window or an edit: each part it reads from a SELECT
    // and the statement left once grouping and order are taken out.
    struct Case {
        QStringList sql;
        const char* key;
        const char* name;
        const char* table;
        const char* qualifier;
        QStringList base;
        const char* group;
        const char* order;
        bool aggregate;
    };
    // Lines taken out of the base are emptied and not removed, so the other lines keep their
    // positions. The last case has neither SELECT nor FROM: key, table and qualifier stay empty,
    // while the name is still read from the second line.
    const Case cases[] = {
        {kSql, "CODIGO", "NOMBRE", "CODIGOS", "CODIGOS", kSql, "", "", false},
        {{"SELECT FIRST 100 CODIGO,", "  NOMBRE", "FROM CODIGOS"},
         "CODIGO", "NOMBRE", "CODIGOS", "CODIGOS", {"SELECT FIRST 100 CODIGO,", "  NOMBRE", "FROM CODIGOS"}, "", "",
         false},
        {{"select C.Codigo as COD,", "  C.NOMBRE_LARGO2 AS N,", "from CODIGOS C", "where (C.ACTIVO = 1)",
          "group by C.Codigo, C.NOMBRE_LARGO2", "order by C.NOMBRE_LARGO2"},
         "C.Codigo", "C.NOMBRE_LARGO", "CODIGOS", " C",
         {"select C.Codigo as COD,", "  C.NOMBRE_LARGO2 AS N,", "from CODIGOS C", "where (C.ACTIVO = 1)", "", ""},
         "group by C.Codigo, C.NOMBRE_LARGO2", "order by C.NOMBRE_LARGO2", false},
        {{"SELECT MAX(CODIGO),", "  NOMBRE", "FROM  CODIGOS", "GROUP BY NOMBRE"},
         "MAX(CODIGO)", "NOMBRE", "CODIGOS", " CODIGOS", {"SELECT MAX(CODIGO),", "  NOMBRE", "FROM  CODIGOS", ""},
         "GROUP BY NOMBRE", "", true},
        // A WHERE holding the word BORDER: the statement's own ORDER BY is its last such line.
        {{"SELECT CODIGO,", "  NOMBRE", "FROM CODIGOS", "WHERE (NOMBRE <> 'BORDER X')", "ORDER BY NOMBRE"},
         "CODIGO", "NOMBRE", "CODIGOS", "CODIGOS",
         {"SELECT CODIGO,", "  NOMBRE", "FROM CODIGOS", "WHERE (NOMBRE <> 'BORDER X')", ""}, "", "ORDER BY NOMBRE",
         false},
        {{"CODIGO,", "NOMBRE"}, "", "NOMBRE", "", "", {"CODIGO,", "NOMBRE"}, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(s(c.sql.join(" / ")));
        const lookup::Select sel = lookup::parse(c.sql);
        EXPECT_EQ(s(sel.keyColumn), c.key);
        EXPECT_EQ(s(sel.nameColumn), c.name);
        EXPECT_EQ(s(sel.table), c.table);
        EXPECT_EQ(s(sel.qualifier), c.qualifier);
        EXPECT_EQ(sel.base, c.base) << s(sel.base.join(" / "));
        EXPECT_EQ(s(sel.groupLine), c.group);
        EXPECT_EQ(s(sel.orderLine), c.order);
        // True for a MAX key, the case in which the searches must leave out the condition on the
        // text.
        EXPECT_EQ(sel.keyIsAggregate(), c.aggregate);
    }
}

// Feeds one parsed statement to both ways of searching and checks that they order by the same
// column.
TEST(LookupSql, DirectLookupAndSearchWindowShareTheKeyColumn) {
    // SELECT FIRST n: both searches condition and order on the column, not on "FIRST n".
    const lookup::Select sel = lookup::parse({"SELECT FIRST 100 CODIGO,", "  NOMBRE", "FROM CODIGOS C"});
    // The options ask for the company filter with value 4, which comes back as the fourth
    // parameter. The double quote in the text is dropped, so a"b is sent as ab%.
    const lookup::Statement direct = lookup::directLookup(sel, "a\"b", {true, false, 4});
    EXPECT_EQ(direct.sql, (QStringList{"SELECT FIRST 100 CODIGO,", "  NOMBRE", "FROM CODIGOS C",
                                       "WHERE " + condition("CODIGO", "CODIGO", "CODIGO") +
                                           "AND ( C.Empresa = :ParValorGrupoEmpresas)",
                                       "", "ORDER BY CODIGO"}))
        << s(direct.sql.join(" / "));
    QStringList names;
    // The order of the parameters is part of the check: the three text forms first and the company
    // last.
    for (const auto& [name, value] : direct.params)
        names << name;
    EXPECT_EQ(names, (QStringList{lookup::kParTexto, lookup::kParTextoMayusculas, lookup::kParTextoMinusculas,
                                  lookup::kParValorGrupoEmpresas}));
    EXPECT_EQ(direct.params.value(0).second, Value("ab%"));
    EXPECT_EQ(direct.params.value(3).second, Value(int32_t(4)));

    lookup::ScanSearch search;
    search.text = "ab";
    // Repeated values are allowed so that DISTINCT plays no part; the mode is left at its default,
    // which orders by the key.
    search.includeRepeated = true;
    const lookup::ScanStatements scan = lookup::scanSearch(sel, search);
    EXPECT_EQ(scan.result.last(), "ORDER BY CODIGO");
    EXPECT_EQ(scan.params.size(), 3); // no company filter, no company parameter
}

// Runs the FIRST form against the server, where a condition or order on the words FIRST 100 CODIGO
// would be refused.
TEST_F(LookupTest, DirectLookupPastFirstRowsFindsTheCode) {
    TzkDBEditLookup l;
    configure(l);
    l.setSQL({"SELECT FIRST 100 CODIGO,", "  NOMBRE,", "  ID", "FROM CODIGOS"});
    int id = 0;
    l.OnConfirmarCambios = [&](QObject*) { id = l.DataSetResultado().fieldByName("ID").asInteger(); };
    l.setText("serie1");
    l.ConfirmarCambios();
    EXPECT_EQ(id, 4);
    EXPECT_EQ(lastSql.last(), "ORDER BY CODIGO");
    EXPECT_TRUE(messages.isEmpty()) << s(messages.join('|'));
}
