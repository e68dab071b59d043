// The series selection before anything is written: the codes it proposes from the year,
// the checks of the ticked rows, and the summary of what they will create.
#include "SeriesFixture.h"

#include "wizard/Asistente3.h"
#include "opening/ReportPage.h"
#include "opening/SelectionChecks.h"
#include "opening/SeriesDuplication.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

using namespace series_testing;
using series_selection::RowProblem;

namespace {

// Joins each row and its reason into one string, so a single EXPECT_EQ on the list checks the
// wording, the number of problems and their order together.
QStringList texts(const QList<RowProblem>& problems) {
    QStringList out;
    for (const RowProblem& p : problems)
        out << p.row + ": " + p.reason;
    return out;
}

// The year passed in is the incoming one: replaceYear looks for the year before it, in four digits
// or in two, and puts the new one in its place. For 2026, "FC25" gives "FC26", while "P24" holds
// no outgoing year and gives a null string.
TEST(SelectionChecks, TheOutgoingYearIsReplacedAsATokenOfItsOwn) {
    struct Case {
        const char* text;
        int year;
        const char* expected;  // nullptr: no token
    };
    // The century turns with the year: for 2100 the outgoing 2099 is sought as 99 and replaced by
    // 00, so A99 becomes A00. For 2010 it is sought as 09, with its zero, so B09 becomes B10. Both
    // tokens of "Rect. 25 y 25" change, not just the first.
    const Case cases[] = {
        {"A25", 2026, "A26"},
        {"FC25", 2026, "FC26"},
        {"25", 2026, "26"},
        {"2025", 2026, "2026"},
        {"Facturas Ventas Año 2025", 2026, "Facturas Ventas Año 2026"},
        {"Rect. 25 y 25", 2026, "Rect. 26 y 26"},
        {"Año 2025 (25)", 2026, "Año 2026 (25)"},  // the four digits first, and alone
        {"Serie 125", 2026, nullptr},             // part of another number
        {"20251", 2026, nullptr},
        {"P24", 2026, nullptr},
        {"XYZ", 2026, nullptr},
        {"", 2026, nullptr},
        {"A99", 2100, "A00"},
        {"Año 2099", 2100, "Año 2100"},
        {"B09", 2010, "B10"},
    };
    for (const Case& c : cases) {
        const QString got = series_selection::replaceYear(c.text, c.year);
        // Checks isNull and not isEmpty: a text without the outgoing year has to come back as a
        // null string, which a caller can tell from a replaced text. The empty text takes this
        // path too.
        if (c.expected)
            EXPECT_EQ(got, c.expected) << c.text;
        else
            EXPECT_TRUE(got.isNull()) << c.text << " -> " << got.toStdString();
    }
}

// Dots part the thousands from four digits on, so 1000 reads 1.000, and a minus sign does not
// disturb the grouping. The first argument of the stage texts picks documents when true and
// invoices when false.
TEST(SelectionChecks, NumbersReadInSpanish) {
    const std::vector<std::pair<qint64, QString>> cases = {
        {0, "0"}, {999, "999"}, {1000, "1.000"}, {5000, "5.000"}, {59976, "59.976"}, {1234567, "1.234.567"}, {-1234, "-1.234"}};
    for (const auto& [n, text] : cases)
        EXPECT_EQ(report_page::number(n), text);
    EXPECT_EQ(series_selection::stageProgressText(true, 1234, 5000), "Creando series de documentos: 1.234 de 5.000");
    EXPECT_EQ(series_selection::stageProgressText(false, 0, 12), "Creando series de facturas: 0 de 12");
    EXPECT_EQ(series_selection::stageResultText(false, 5000), "5.000 series de facturas creadas");
}

// The summary line holds whole items only: it ends after the last one that fits, in "…"
// when some are left out, never inside a word.
TEST(SelectionChecks, TheSummaryIsCutAfterAWholeItem) {
    series_selection::Summary s;
    s.count = 5000;
    for (int i = 0; i < 5000; ++i)
        s.items << QString("A%1 → B%1").arg(i);
    // Measures a text as one unit per character, so the rooms below can be worked out by counting
    // letters and do not depend on the fonts of the machine.
    auto length = [](const QString& t) { return int(t.size()); };
    const QString first = "5.000 series marcadas: A0 → B0";
    // The first item ends at character 30. The next, ", A1 → B1", takes 9 more and the "…" one
    // more, so 9 spare characters still leave it out and 10 let it in. With room 5 not even the
    // count fits, and it is returned whole all the same.
    const std::vector<std::pair<int, QString>> cases = {
        {5, "5.000 series marcadas…"},
        {int(first.size()) + 1, first + "…"},
        {int(first.size()) + 9, first + "…"},
        {int(first.size()) + 10, first + ", A1 → B1…"},
    };
    for (const auto& [room, text] : cases)
        EXPECT_EQ(series_selection::fittedSummary(s, length, room), text) << room;
    series_selection::Summary few;
    few.count = 2;
    few.items = {"A25 → A26", "P25 → P26"};
    EXPECT_EQ(series_selection::fittedSummary(few, length, 1000), "2 series marcadas: A25 → A26, P25 → P26");
    EXPECT_EQ(series_selection::fittedSummary({}, length, 1000), "Ninguna serie marcada");
}

TEST(SelectionChecks, EachSeriesGetsAProposalTheYearReplacedWhereItIs) {
    struct Case {
        const char* code;
        const char* description;
        int year;
        const char* newCode;
        const char* newDescription;
        const char* problem;  // "" when it fits
    };
    // The last description is 35 characters long with 9999 and 36 with 10000, one too many for its
    // column. Its code B99 goes to B00 and still fits, so the description is what gets reported;
    // the code 9999 grows to five characters and fails by itself.
    const Case cases[] = {
        {"A25", "Ventas 2025", 2026, "A26", "Ventas 2026", ""},                       // year token in both
        {"A25", "Ventas", 2026, "A26", "Ventas", ""},                                 // description without it
        {"VEN", "Ventas 2025", 2026, "VEN", "Ventas 2026", ""},                       // code without it
        {"VEN", "Ventas", 2026, "VEN", "Ventas", ""},                                 // neither
        {"S125", "Serie 125", 2026, "S125", "Serie 125", ""},                         // digits of another number
        {"9999", "Año 9999", 10000, "10000", "Año 10000", "el código 10000 no cabe en 4 caracteres"},
        {"B99", "Año 9999 con un nombre de 35 letras", 10000, "B00", "Año 10000 con un nombre de 35 letras",
         "la descripción «Año 10000 con un nombre de 35 letras» no cabe en 35 caracteres"},
    };
    for (const Case& c : cases) {
        // The proposal carries the replaced texts even when problem is set, so a caller has to
        // look at problem before using them.
        const series_selection::Proposal p = series_selection::proposeFor(c.code, c.description, c.year);
        EXPECT_EQ(p.code, c.newCode) << c.code;
        EXPECT_EQ(p.description, c.newDescription) << c.code;
        EXPECT_EQ(p.problem, c.problem) << c.code;
    }
}

class Proposals : public SeriesFixture {
protected:
    // Walks the module's own dataset and leaves it past the last row, so a test that needs a
    // current row has to move to one afterwards. The strings come in the dataset's order, which
    // the comparisons rely on.
    QStringList ticked() {
        QStringList out;
        zk::DataSet& rx = module->RxSeries;
        for (rx.first(); !rx.eof(); rx.next())
            if (rx.fieldByName("Seleccionar").asInteger() == 1)
                out << rx.fieldByName("Codigo").asString() + ">" + rx.fieldByName("CodigoNuevo").asString() + "|" +
                           rx.fieldByName("DescripcionNueva").asString();
        return out;
    }
    // Inserts for company 1 under an id chosen by the caller, which has to stay clear of the ids
    // the fixture uses; the tests here start from 900. The default year is the outgoing one for a
    // run into 2026.
    void addOutgoing(int id, const QString& code, const QString& name, int year = 2025) {
        exec(QString("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, EMPRESA, EJERCICIO) "
                     "VALUES (%1, '%2', '%3', 1, %4)").arg(id).arg(code, name).arg(year));
    }
};

TEST_F(Proposals, EveryRowTheYearCanBeCarriedInIsTickedTheOthersAreListed) {
    addOutgoing(900, "XYZ", "Sin año");     // no year token
    addOutgoing(901, "K25", "Kilos 2025");  // K26 exists in 2026 already
    addOutgoing(902, "K26", "Kilos 2026", 2026);
    addOutgoing(903, "Z25", "Zeta 2025");   // Z26 typed by the user for another row
    series_selection::loadRows(*module, key, false);
    // Has to come after loadRows, which fills the dataset afresh. E25 takes Z26 by hand, so the
    // later proposal for Z25 finds its code in use within the list although no stored series has
    // it.
    tick("E25", "Z26", "Exportación 2026");
    // Counted after the inserts above, so that a row stored by proposeCodes would show in the
    // comparison at the end.
    const int before = scalar("SELECT COUNT(*) FROM SERIESFACTURAS");

    const QList<RowProblem> problems = series_selection::proposeCodes(*module, key, false, {});
    // A code without the year keeps its code: the same code is free in the new year.
    EXPECT_EQ(ticked(), QStringList({"A25>A26|Facturas Ventas Año 2026", "E25>Z26|Exportación 2026",
                                     "P25>P26|Proformas 2026", "R25>R26|Rectificativas 2026", "XYZ>XYZ|Sin año"}));
    EXPECT_EQ(texts(problems), QStringList({"K25 - Kilos 2025: ya existe una serie K26 en el ejercicio 2026",
                                            "Z25 - Zeta 2025: el código Z26 se repite en otra serie de la lista"}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS"), before);  // nothing written
}

TEST_F(Proposals, AProposalThatDoesNotFitItsColumnIsListed) {
    exec("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, EMPRESA, EJERCICIO) "
         "VALUES (900, '9999', 'Año 9999 con un nombre de 35 letras', 1, 9999)");
    exec("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, EMPRESA, EJERCICIO) "
         "VALUES (901, 'B99', 'Año 9999 con un nombre de 35 letras', 1, 9999)");
    // With 10000 as the incoming year the outgoing one is 9999, so the two rows above are loaded
    // and the fixture's series of 2025 stay out.
    series_selection::loadRows(*module, RunKey{1, 1, 10000}, false);
    const QList<RowProblem> problems = series_selection::proposeCodes(*module, RunKey{1, 1, 10000}, false, {});
    // The description outgrows its column in both rows, yet the first is reported for its code
    // alone: when both texts are too long, the code is the reason given.
    EXPECT_EQ(texts(problems),
              QStringList({"9999 - Año 9999 con un nombre de 35 letras: el código 10000 no cabe en 4 caracteres",
                           "B99 - Año 9999 con un nombre de 35 letras: la descripción «Año 10000 con un nombre de "
                           "35 letras» no cabe en 35 caracteres"}));
    EXPECT_TRUE(ticked().isEmpty());
}

TEST_F(Proposals, RowsAlreadyTickedOrDoneInTheShowingAreLeftAlone) {
    series_selection::loadRows(*module, key, false);
    tick("A25", "AV26", "Mi nombre");
    // Row 4 (R25) was completed by an earlier attempt of this showing.
    const QList<RowProblem> problems = series_selection::proposeCodes(*module, key, false, {4});
    // R25 shows up neither as a problem nor among the ticks below: a row named as completed is
    // passed over, not refused. A25 keeps the code typed for it, where the proposal would have
    // been A26.
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_EQ(ticked(), QStringList({"A25>AV26|Mi nombre", "E25>E26|Exportación 2026", "P25>P26|Proformas 2026"}));
}

TEST_F(Proposals, TickedRowsAreCheckedAndNothingIsWrittenWhenOneFails) {
    // Makes R26 a taken code for the second case. It is also the one series of 2026 that the count
    // after each click expects to find.
    exec("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, EMPRESA, EJERCICIO) "
         "VALUES (900, 'R26', 'Ya existe', 1, 2026)");
    struct Case {
        const char* name;
        // Run twice in each case, before the direct check and again after the dialog has reloaded
        // the table, so it has to set all the data it needs by itself.
        std::function<void()> rows;
        const char* goodRow;  // ticked beside, with good new data
        QStringList expected;
    };
    // The goodRow of a case has to be one the case does not tick itself, or tickRows would
    // overwrite the bad data with good. The expected label repeats the typed code as it stands,
    // blanks and tabs included, and two faults of one row are joined by a semicolon.
    const Case cases[] = {
        {"the same new code twice", [&] { tick("A25", "X26", "Uno"); tick("E25", "X26", "Dos"); }, "P25",
         {"A25 - Facturas Ventas Año 2025 → X26: el código nuevo X26 está repetido en la lista",
          "E25 - Exportación 2025 → X26: el código nuevo X26 está repetido en la lista"}},
        {"a code of the incoming year", [&] { tick("R25", "R26", "Rectificativas 2026"); }, "A25",
         {"R25 - Rectificativas 2025 → R26: ya existe una serie R26 en el ejercicio 2026"}},
        {"a character the database cannot store", [&] { tick("P25", "P26", "Proformas 😀"); }, "A25",
         {"P25 - Proformas 2025 → P26: el carácter «😀» no se puede guardar en la base de datos"}},
        {"a code without its description", [&] { tick("A25", "A26", ""); }, "E25",
         {"A25 - Facturas Ventas Año 2025 → A26: falta la descripción nueva"}},
        {"a description of blanks only", [&] { tick("A25", "A26", "   "); }, "E25",
         {"A25 - Facturas Ventas Año 2025 → A26: falta la descripción nueva"}},
        {"a code of blanks only", [&] { tick("A25", "  ", "Ventas 2026"); }, "E25",
         {"A25 - Facturas Ventas Año 2025 →   : falta el código nuevo"}},
        {"control characters", [&] { tick("A25", "A\t26", "Ventas\n2026"); tick("R25", "R27", "Rect\x01"); }, "E25",
         {"A25 - Facturas Ventas Año 2025 → A\t26: el código nuevo contiene un carácter de control (U+0009); la "
          "descripción nueva contiene un carácter de control (U+000A)",
          "R25 - Rectificativas 2025 → R27: la descripción nueva contiene un carácter de control (U+0001)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tickRows = [&] {
            c.rows();
            tick(c.goodRow, QString(c.goodRow).left(1) + "26", "Buena 2026");
        };
        series_selection::loadRows(*module, key, false);
        tickRows();
        EXPECT_EQ(texts(series_selection::checkTickedRows(*module, key, false, {})), c.expected);

        // Through the dialog: the list, and nothing written.
        TFormAsistente3 dialog(*module, key);
        QStringList listed;
        // Receives the problems in place of a window, so the click returns without anything to
        // close. The explanation goes in ahead of the rows, which makes a second call show up as
        // extra entries in the list.
        dialog.showProblems = [&](const QString& explanation, const QList<RowProblem>& problems) {
            listed << explanation << texts(problems);
        };
        dialog.show();  // loads the table again
        tickRows();
        Messages messages;
        dialog.findChild<QPushButton*>("Siguiente")->click();
        EXPECT_TRUE(messages.shown.isEmpty());
        EXPECT_EQ(listed, QStringList{series_selection::checkProblemsIntro()} + c.expected);
        EXPECT_EQ(dialog.stage(), TFormAsistente3::Stage::Invoices);
        // The good row is not stored either: one failing row holds back the whole selection.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE EJERCICIO = 2026"), 1);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIES WHERE EJERCICIO = 2026"), 0);
    }
}

// A row whose two texts are both blank counts as not filled in and is skipped, whereas one with a
// single blank text is refused, as the cases above show. Of these three ticked rows E25 alone is
// stored.
TEST_F(Proposals, ATickedRowWithNothingTypedIsStillSkippedSilently) {
    series_selection::loadRows(*module, key, false);
    tick("A25", "", "");
    tick("P25", "  ", " ");  // blanks are no text either
    tick("E25", "E26", "Exportación 2026");
    EXPECT_TRUE(series_selection::checkTickedRows(*module, key, false, {}).isEmpty());
    SeriesDuplication(*module, key, {}).duplicateInvoiceSeries();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE EJERCICIO = 2026"), 1);
}

TEST_F(Proposals, TheSummaryFollowsTheTicksInTheDialog) {
    TFormAsistente3 dialog(*module, key);
    dialog.show();
    // Lets the dialog handle whatever showing it has queued before the label is read; the same
    // call follows the changes made straight to the dataset below.
    QApplication::processEvents();
    auto* label = dialog.findChild<QLabel*>("LabelResumen");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Ninguna serie marcada");
    tick("P25", "P26", "Proformas 2026");
    QApplication::processEvents();
    EXPECT_EQ(label->text(), "1 serie marcada: P25 → P26");
    Messages messages;
    // P25 is already ticked and keeps its data; the other three series of the fixture get
    // proposals, which makes four.
    dialog.findChild<QPushButton*>("zkButtonProponer")->click();
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(label->text(), "4 series marcadas: A25 → A26, E25 → E26, P25 → P26, R25 → R26");
    // An added series and more than six rows.
    zk::DataSet& rx = module->RxSeries;
    // These rows carry the id of a new series and none of an outgoing one, so the summary has no
    // old code to show and writes "(nueva)" instead. With the four above they make seven, one more
    // than the tooltip lists.
    for (int i = 0; i < 3; ++i) {
        rx.append();
        rx.fieldByName("IdNuevaSerieFactura").setAsInteger(900 + i);
        rx.fieldByName("CodigoNuevo").setAsString(QString("N%1").arg(i));
        rx.fieldByName("DescripcionNueva").setAsString("Nueva");
        rx.fieldByName("Seleccionar").setAsInteger(1);
        rx.post();
    }
    QApplication::processEvents();
    // The line holds whole series only, as many as fit, and then "…"; the first six are
    // in its tooltip.
    EXPECT_EQ(label->text(), "7 series marcadas: A25 → A26, E25 → E26, P25 → P26, R25 → R26…");
    EXPECT_EQ(label->toolTip(), "7 series marcadas: A25 → A26, E25 → E26, P25 → P26, R25 → R26, (nueva) → N0, "
                                "(nueva) → N1…");
}

} // namespace

namespace {

using namespace series_testing;

class RowsOfNoSeries : public SeriesFixture {};

// The check and the summary have to agree: a ticked row with neither id is refused by the first
// and not counted by the second, even though its new code and description are in order. With
// either id the same row passes.
TEST_F(RowsOfNoSeries, ARowThatStandsForNoSeriesIsRefusedAndNeverPromised) {
    struct Case {
        const char* name;
        const char* idField;  // the id the row keeps; nullptr: none
    };
    const Case cases[] = {
        {"a row the grid's Insert key made", nullptr},
        {"an outgoing series", "IdSerieFactura"},
        {"a series the new-series dialog made", "IdNuevaSerieFactura"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading again drops the row appended by the previous case, which would otherwise repeat
        // the code X26.
        series_selection::loadRows(*module, key, false);
        zk::DataSet& rx = module->RxSeries;
        rx.last();
        rx.append();
        // The field name is compared through QString because comparing two char pointers would
        // test their addresses and not their text.
        if (c.idField)
            rx.fieldByName(c.idField).setAsInteger(c.idField == QString("IdSerieFactura") ? 1 : 900);
        rx.fieldByName("Seleccionar").setAsInteger(1);
        rx.fieldByName("CodigoNuevo").setAsString("X26");
        rx.fieldByName("DescripcionNueva").setAsString("Equis 2026");
        rx.post();
        const QList<RowProblem> problems = series_selection::checkTickedRows(*module, key, false, {});
        const QString summary = series_selection::summary(rx, {});
        if (!c.idField) {
            EXPECT_EQ(texts(problems),
                      QStringList({"X26 - Equis 2026 → X26: no corresponde a ninguna serie: use «Añadir nueva "
                                   "Serie» para crear una serie nueva"}));
            EXPECT_EQ(summary, "Ninguna serie marcada");
        } else {
            EXPECT_TRUE(problems.isEmpty()) << texts(problems).join("\n").toStdString();
            // Fifteen characters cover the count alone; the pair that follows it depends on which
            // id the row has.
            EXPECT_EQ(summary.left(15), "1 serie marcada");
        }
    }
}

TEST_F(RowsOfNoSeries, TheInsertKeyAddsNoRowToTheSelectionGrid) {
    TFormAsistente3 dialog(*module, key);
    dialog.show();
    QApplication::processEvents();
    auto* grid = dialog.findChild<QWidget*>("zkDBGridSeries");
    ASSERT_TRUE(grid);
    const int before = module->RxSeries.recordCount();
    grid->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
    QApplication::sendEvent(grid, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Insert, Qt::NoModifier);
    QApplication::sendEvent(grid, &release);
    QApplication::processEvents();
    // A row begun but not yet posted might be missing from the count, so the editing state is
    // checked as well.
    EXPECT_FALSE(module->RxSeries.editing());
    EXPECT_EQ(module->RxSeries.recordCount(), before);
}

} // namespace

#include "wizard/ListaProblemas.h"

#include <QScreen>
#include <QTableWidget>
#include <QTimer>

namespace {

using namespace series_testing;

class ProposalProblems : public SeriesFixture {};

TEST_F(ProposalProblems, RowsLeftUnproposedAreListedInATableThatScrolls) {
    // Thousands of outgoing series whose proposal the incoming year already has.
    {
        // The 3000 inserts share one session and one transaction, committed before the dialog
        // opens so that its queries can see the rows.
        auto s = database->open();
        for (int i = 0; i < 1500; ++i) {
            // Three base-36 digits number the rows: 0 gives 000 and 1499 gives 15N, so with the Q
            // the code is exactly four characters. The first digit is 0 or 1, so a 25 behind it is
            // part of a longer number; each code is proposed unchanged and meets its twin in 2026.
            const QString code = QString("%1").arg(i, 3, 36, QChar('0')).toUpper();
            s->exec(QString("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, EMPRESA, EJERCICIO) "
                            "VALUES (%1, 'Q%2', 'Serie %2', 1, 2025)").arg(10000 + i).arg(code));
            s->exec(QString("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, EMPRESA, EJERCICIO) "
                            "VALUES (%1, 'Q%2', 'Serie %2', 1, 2026)").arg(20000 + i).arg(code));
        }
        s->transaction.commit();
    }
    TFormAsistente3 dialog(*module, key);
    dialog.show();
    QApplication::processEvents();
    Messages messages;
    // Stays at -1 if the list window never appears, which makes the comparison below fail instead
    // of passing by chance.
    int rowsListed = -1;
    int listHeight = 0;
    QString explanation;
    // Queued before the click because the click does not return while the list window is open. The
    // timer fires inside that window's event loop, reads the table and closes it with accept;
    // without that the test would wait forever.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* list = qobject_cast<TFormListaProblemas*>(w); list && list->isVisible()) {
                auto* table = list->findChild<QTableWidget*>("TablaProblemas");
                rowsListed = table->rowCount();
                listHeight = list->frameGeometry().height();
                explanation = list->findChild<QLabel*>("LabelExplicacion")->text();
                EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Fila");
                EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Serie");
                EXPECT_EQ(table->horizontalHeaderItem(2)->text(), "Motivo");
                EXPECT_EQ(table->item(0, 2)->text(), "ya existe una serie Q000 en el ejercicio 2026");
                list->accept();
            }
    });
    dialog.findChild<QPushButton*>("zkButtonProponer")->click();
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(rowsListed, 1500);
    EXPECT_EQ(explanation, series_selection::proposalProblemsIntro());
    // The height has to stay within the screen whatever the number of rows, which is what makes
    // the table scroll.
    EXPECT_LE(listHeight, QApplication::primaryScreen()->availableGeometry().height());
}

} // namespace
