// The series selection before anything is written: the codes it proposes from the year,
// the checks of the ticked rows, and the summary of what they will create.
#include "SeriesFixture.h"

#include "wizard/Asistente3.h"
#include "opening/SelectionChecks.h"
#include "opening/SeriesDuplication.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

using namespace series_testing;
using series_selection::RowProblem;

namespace {

QStringList texts(const QList<RowProblem>& problems) {
    QStringList out;
    for (const RowProblem& p : problems)
        out << p.row + ": " + p.reason;
    return out;
}

TEST(SelectionChecks, TheOutgoingYearIsReplacedAsATokenOfItsOwn) {
    struct Case {
        const char* text;
        int year;
        const char* expected;  // nullptr: no token
    };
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
        if (c.expected)
            EXPECT_EQ(got, c.expected) << c.text;
        else
            EXPECT_TRUE(got.isNull()) << c.text << " -> " << got.toStdString();
    }
}

class Proposals : public SeriesFixture {
protected:
    QStringList ticked() {
        QStringList out;
        zk::DataSet& rx = module->RxSeries;
        for (rx.first(); !rx.eof(); rx.next())
            if (rx.fieldByName("Seleccionar").asInteger() == 1)
                out << rx.fieldByName("Codigo").asString() + ">" + rx.fieldByName("CodigoNuevo").asString() + "|" +
                           rx.fieldByName("DescripcionNueva").asString();
        return out;
    }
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
    tick("E25", "Z26", "Exportación 2026");
    const int before = scalar("SELECT COUNT(*) FROM SERIESFACTURAS");

    const QList<RowProblem> problems = series_selection::proposeCodes(*module, key, false, {});
    EXPECT_EQ(ticked(), QStringList({"A25>A26|Facturas Ventas Año 2026", "E25>Z26|Exportación 2026",
                                     "P25>P26|Proformas 2026", "R25>R26|Rectificativas 2026"}));
    EXPECT_EQ(texts(problems), QStringList({"K25 - Kilos 2025: ya existe una serie K26 en el ejercicio 2026",
                                            "XYZ - Sin año: el código no lleva el año 2025 ni 25",
                                            "Z25 - Zeta 2025: el código Z26 se repite en otra serie de la lista"}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS"), before);  // nothing written
}

TEST_F(Proposals, AProposalThatDoesNotFitItsColumnIsListed) {
    exec("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, EMPRESA, EJERCICIO) "
         "VALUES (900, '9999', 'Año 9999 con un nombre de 35 letras', 1, 9999)");
    exec("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, EMPRESA, EJERCICIO) "
         "VALUES (901, 'B99', 'Año 9999 con un nombre de 35 letras', 1, 9999)");
    series_selection::loadRows(*module, RunKey{1, 1, 10000}, false);
    const QList<RowProblem> problems = series_selection::proposeCodes(*module, RunKey{1, 1, 10000}, false, {});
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
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_EQ(ticked(), QStringList({"A25>AV26|Mi nombre", "E25>E26|Exportación 2026", "P25>P26|Proformas 2026"}));
}

TEST_F(Proposals, TickedRowsAreCheckedAndNothingIsWrittenWhenOneFails) {
    exec("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, EMPRESA, EJERCICIO) "
         "VALUES (900, 'R26', 'Ya existe', 1, 2026)");
    struct Case {
        const char* name;
        std::function<void()> rows;
        const char* goodRow;  // ticked beside, with good new data
        QStringList expected;
    };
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

        // Through the dialog: the message, and nothing written.
        TFormAsistente3 dialog(*module, key);
        dialog.show();  // loads the table again
        tickRows();
        Messages messages;
        dialog.findChild<QPushButton*>("Siguiente")->click();
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown.front(), series_selection::checkProblemsText(
                                              series_selection::checkTickedRows(*module, key, false, {})));
        EXPECT_EQ(dialog.stage(), TFormAsistente3::Stage::Invoices);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE EJERCICIO = 2026"), 1);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIES WHERE EJERCICIO = 2026"), 0);
    }
}

TEST_F(Proposals, ATickedRowWithNothingTypedIsStillSkippedSilently) {
    series_selection::loadRows(*module, key, false);
    tick("A25", "", "");
    tick("E25", "E26", "Exportación 2026");
    EXPECT_TRUE(series_selection::checkTickedRows(*module, key, false, {}).isEmpty());
    SeriesDuplication(*module, key, {}).duplicateInvoiceSeries();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE EJERCICIO = 2026"), 1);
}

TEST_F(Proposals, TheSummaryFollowsTheTicksInTheDialog) {
    TFormAsistente3 dialog(*module, key);
    dialog.show();
    QApplication::processEvents();
    auto* label = dialog.findChild<QLabel*>("LabelResumen");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Ninguna serie marcada");
    tick("P25", "P26", "Proformas 2026");
    QApplication::processEvents();
    EXPECT_EQ(label->text(), "1 serie marcada: P25 → P26");
    Messages messages;
    dialog.findChild<QPushButton*>("zkButtonProponer")->click();
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(label->text(), "4 series marcadas: A25 → A26, E25 → E26, P25 → P26, R25 → R26");
    // An added series and more than six rows.
    zk::DataSet& rx = module->RxSeries;
    for (int i = 0; i < 3; ++i) {
        rx.append();
        rx.fieldByName("IdNuevaSerieFactura").setAsInteger(900 + i);
        rx.fieldByName("CodigoNuevo").setAsString(QString("N%1").arg(i));
        rx.fieldByName("DescripcionNueva").setAsString("Nueva");
        rx.fieldByName("Seleccionar").setAsInteger(1);
        rx.post();
    }
    QApplication::processEvents();
    EXPECT_EQ(label->text(), "7 series marcadas: A25 → A26, E25 → E26, P25 → P26, R25 → R26, (nueva) → N0, "
                             "(nueva) → N1…");
}

} // namespace
