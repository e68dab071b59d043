// Process 1 stopped part-way and taken up again in a later start of the program: the
// menu offers it again, the series selection opens at the stage where it stopped with only
// the series still to do, and what an interrupted run of an older version left pointing at
// nothing is cleared at start-up.
#include "SeriesFixture.h"

#include "opening/LastAction.h"
#include "opening/NewSeries.h"
#include "opening/StartUp.h"
#include "opening/RunRecords.h"
#include "wizard/Asistente2.h"
#include "wizard/Asistente3.h"
#include "opening/SeriesDuplication.h"

#include <QLabel>
#include <QPushButton>

using namespace series_testing;

namespace {

class Resume : public SeriesFixture {
protected:
    /// The program started again on the same database, as after a kill.
    void restart() {
        module.reset();
        module = std::make_unique<TFormPrincipal>();
        ASSERT_TRUE(start_up::startUp(*module, {"1", "1", database->path(), "7", testing_support::kUser,
                                     testing_support::kPassword, "x"}));
        module->prepareRun(key);
    }
    /// A stage run whose last ticked row the database refuses (its new code exists in
    /// 2026 already), so that the rows before it are stored and the stage is left open.
    void refusedStage(bool documents, const std::vector<std::pair<QString, QString>>& rows) {
        series_selection::loadRows(*module, key, documents);
        for (const auto& [oldCode, newCode] : rows)
            tick(oldCode, newCode, "Serie " + newCode);
        SeriesDuplication duplication(*module, key, {});
        try {
            documents ? duplication.duplicateDocumentSeries() : duplication.duplicateInvoiceSeries();
            FAIL() << "the last row was to be refused";
        } catch (const std::exception&) {
        }
    }
    QStringList listed() {
        QStringList codes;
        zk::DataSet& rx = module->RxSeries;
        for (rx.first(); !rx.eof(); rx.next())
            codes << rx.fieldByName("Codigo").asString();
        return codes;
    }
    TFormAsistente2::ProcessState crear() { return TFormAsistente2::processStates(*module, key)[0]; }
};

TEST_F(Resume, AnInvoiceStageStoppedPartWayResumesWithTheSeriesStillToDo) {
    exec("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, EMPRESA, EJERCICIO) "
         "VALUES (900, 'P26', 'Ya existe', 1, 2026)");
    refusedStage(false, {{"A25", "A26"}, {"E25", "E26"}, {"P25", "P26"}});
    restart();
    exec("DELETE FROM SERIESFACTURAS WHERE IDSERIESFACTURAS = 900");

    EXPECT_TRUE(crear().enabled);
    EXPECT_FALSE(crear().done);
    TFormAsistente3 dialog(*module, key);
    dialog.show();
    EXPECT_EQ(dialog.stage(), TFormAsistente3::Stage::Invoices);
    EXPECT_EQ(listed(), QStringList({"P25", "R25"}));

    // Finished from there: the invoice stage, then every document series.
    tick("P25", "P26", "Proformas 2026");
    dialog.findChild<QPushButton*>("Siguiente")->click();
    EXPECT_EQ(dialog.stage(), TFormAsistente3::Stage::Documents);
    EXPECT_EQ(listed().size(), 8);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE EMPRESA = 1 AND EJERCICIO = 2026"), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIES WHERE EMPRESA = 1 AND EJERCICIO = 2026"), 3);
}

TEST_F(Resume, ADocumentStageStoppedPartWayOpensAtItOnlyForTheSeriesStillToDo) {
    series_selection::loadRows(*module, key, false);
    for (const char* code : {"A25", "R25", "P25", "E25"})
        tick(code, QString(code).left(1) + "26", "Serie 2026");
    SeriesDuplication(*module, key, {}).duplicateInvoiceSeries();
    exec("INSERT INTO SERIESDOCUMENTOS (IDSERIESDOCUMENTOS, CODIGO, NOMBRE, EMPRESA, EJERCICIO, SERIEFACTURAOFICIAL, "
         "SERIEFACTURAPRIVADO, SERIEFACTURACOMPRAOFICIAL, SERIEFACTURACOMPRAPRIVADO) "
         "VALUES (900, 'T26', 'Ya existe', 1, 2026, 0, 0, 0, 0)");
    refusedStage(true, {{"A25", "A26"}, {"R25", "R26"}, {"T25", "T26"}});
    restart();
    exec("DELETE FROM SERIESDOCUMENTOS WHERE IDSERIESDOCUMENTOS = 900");

    // Rows with both series flags would close process 1; the open run keeps it offered.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIES WHERE EJERCICIO = 2026 AND SERIESDOCUMENTOS_SN = 1"), 2);
    EXPECT_TRUE(crear().enabled);
    EXPECT_FALSE(crear().done);
    TFormAsistente3 dialog(*module, key);
    dialog.show();
    EXPECT_EQ(dialog.stage(), TFormAsistente3::Stage::Documents);
    EXPECT_EQ(dialog.findChild<QPushButton*>("Siguiente")->text(), "&Finalizar");
    EXPECT_EQ(listed(), QStringList({"B25", "E25", "F25", "FC25", "P25", "T25"}));

    // Finishing the document stage finishes the process.
    tick("B25", "B26", "Serie B26");
    dialog.findChild<QPushButton*>("Siguiente")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(crear().enabled);
    EXPECT_TRUE(crear().done);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIESDIARIO WHERE PROCESO = 1 AND OPERACION = 'FIN'"), 1);
}

TEST_F(Resume, WhereTheYearStandsIsReadWithoutWalkingTheWholeJournal) {
    // A long journal of another company's year, and the few rows of this one's run.
    exec("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 150000) DO BEGIN "
         "INSERT INTO ASISTENTESERIESDIARIO (IDASISTENTESERIESDIARIO, EMPRESA, EJERCICIO, PROCESO, OPERACION, TABLA) "
         "VALUES (GEN_ID(GENIDASISTENTESERIESDIARIO, 1), 2, 2026, 1, 'USADA', 'SERIESFACTURAS'); I = I + 1; END END");
    exec("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, EMPRESA, EJERCICIO) "
         "VALUES (900, 'P26', 'Ya existe', 1, 2026)");
    refusedStage(false, {{"A25", "A26"}, {"P25", "P26"}});
    // The pages the program's connection has read so far.
    auto pagesRead = [this] {
        return testing_support::serverCount(module->IBDNegocio, QStringLiteral("I.MON$PAGE_FETCHES"));
    };
    const int64_t start = pagesRead();
    const int64_t measuring = pagesRead() - start;
    const int64_t before = pagesRead();
    EXPECT_TRUE(module->journal.processOneState(key).open);
    EXPECT_TRUE(new_series::leftOver(*module, key, new_series::Kind::Invoice).isEmpty());
    EXPECT_TRUE(last_action::menuLine(*module, key).isEmpty());
    const int64_t reading = pagesRead() - before - measuring;
    // About a hundred pages; a walk through the journal in key order reads every page of its
    // key's index besides, over four hundred here.
    EXPECT_LT(reading, 200) << "pages read: " << reading;
}

TEST_F(Resume, AYearOpenedBeforeTheJournalKeepsTheRulesOfTheRows) {
    // A run of an older version: an invoice series carried over, no journal row.
    exec("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, EMPRESA, EJERCICIO) "
         "VALUES (900, 'A26', 'Ventas 2026', 1, 2026)");
    exec("INSERT INTO ASISTENTESERIES (IDASISTENTESERIES, IDSERIEFACTURAVENTA, IDSERIEFACTURAVENTA_N1, "
         "IDSERIEFACTURACOMPRA, IDSERIEFACTURACOMPRA_N1, EJERCICIO, EMPRESA, SERIESFACTURAS_SN, SERIESDOCUMENTOS_SN) "
         "VALUES (900, 900, 1, 900, 1, 2026, 1, 1, 0)");
    restart();
    const series_selection::Opening opening = series_selection::openingStage(*module, key);
    EXPECT_EQ(opening.stage, series_selection::Stage::Documents);
    EXPECT_FALSE(opening.onlyPending);
    EXPECT_TRUE(crear().enabled);
    TFormAsistente3 dialog(*module, key);
    dialog.show();
    EXPECT_EQ(listed().size(), 8);
}

TEST_F(Resume, StartUpClearsLinksToDocumentSeriesThatDoNotExist) {
    // What an older version left when killed between a link and its series: the links of
    // company 1 point at series 990 and 991, which were never stored; company 2's row is
    // not the wizard's business in this run.
    exec("INSERT INTO ASISTENTESERIES (IDASISTENTESERIES, IDSERIEDOCUMENTO, IDSERIEDOCUMENTO_N1, IDSERIEFACTURAVENTA, "
         "IDSERIEFACTURAVENTA_N1, IDSERIEFACTURACOMPRA, IDSERIEFACTURACOMPRA_N1, EJERCICIO, EMPRESA, "
         "SERIESFACTURAS_SN, SERIESDOCUMENTOS_SN) VALUES (900, 990, 2, 1, 1, 1, 1, 2026, 1, 1, 1)");
    exec("INSERT INTO ASISTENTESERIES (IDASISTENTESERIES, IDSERIEDOCUMENTO, IDSERIEDOCUMENTO_N1, IDSERIEFACTURAVENTA, "
         "IDSERIEFACTURAVENTA_N1, IDSERIEFACTURACOMPRA, IDSERIEFACTURACOMPRA_N1, EJERCICIO, EMPRESA, "
         "SERIESFACTURAS_SN, SERIESDOCUMENTOS_SN) VALUES (901, 991, 1, 1, 1, 1, 1, 2025, 1, 1, 1)");
    exec("INSERT INTO ASISTENTESERIES (IDASISTENTESERIES, IDSERIEDOCUMENTO, IDSERIEDOCUMENTO_N1, IDSERIEFACTURAVENTA, "
         "IDSERIEFACTURAVENTA_N1, IDSERIEFACTURACOMPRA, IDSERIEFACTURACOMPRA_N1, EJERCICIO, EMPRESA, "
         "SERIESFACTURAS_SN, SERIESDOCUMENTOS_SN) VALUES (902, 992, 11, 11, 11, 11, 11, 2026, 2, 1, 1)");
    // Row 900 had been through the update processes; row 903's outgoing series is gone too.
    exec("UPDATE ASISTENTESERIES SET SERIESACTIVIDAD_SN = 1, SERIESFILTROS_SN = 1, ENLACECONTABLE_SN = 1, "
         "SERIESPREFERENCIAS_SN = 1, SERIESPRODUCCION_SN = 1 WHERE IDASISTENTESERIES = 900");
    exec("INSERT INTO ASISTENTESERIES (IDASISTENTESERIES, IDSERIEDOCUMENTO, IDSERIEDOCUMENTO_N1, IDSERIEFACTURAVENTA, "
         "IDSERIEFACTURAVENTA_N1, IDSERIEFACTURACOMPRA, IDSERIEFACTURACOMPRA_N1, EJERCICIO, EMPRESA, "
         "SERIESFACTURAS_SN, SERIESDOCUMENTOS_SN) VALUES (903, 993, 999, 1, 1, 1, 1, 2026, 1, 1, 1)");
    Messages messages;
    restart();
    EXPECT_EQ(messages.shown,
              QStringList{"Los siguientes registros del asistente estaban enlazados a Series de Documentos que no "
                          "existen: se han desenlazado y sus procesos de actualización quedan por hacer.\r\n\r\n"
                          "Ejercicio 2025: Serie de Documentos 991 (copia de A25, que se puede volver a duplicar)\r\n"
                          "Ejercicio 2026: Serie de Documentos 990 (copia de B25, que se puede volver a duplicar)\r\n"
                          "Ejercicio 2026: Serie de Documentos 993 (copia de una serie que tampoco existe)"});
    for (int id : {900, 901, 903}) {
        const Row r = row(QString("SELECT * FROM ASISTENTESERIES WHERE IDASISTENTESERIES = %1").arg(id));
        EXPECT_TRUE(isNull(r, "IDSERIEDOCUMENTO"));
        EXPECT_TRUE(isNull(r, "IDSERIEDOCUMENTO_N1"));
        EXPECT_EQ(toInt(r, "SERIESDOCUMENTOS_SN"), 0);
        EXPECT_EQ(toInt(r, "IDSERIEFACTURAVENTA"), 1);
        // What hung on the series is to be done again; the year's accounting link is not.
        for (const char* flag : {"SERIESACTIVIDAD_SN", "SERIESFILTROS_SN", "SERIESPREFERENCIAS_SN", "SERIESPRODUCCION_SN"})
            EXPECT_EQ(toInt(r, flag), 0) << flag;
        EXPECT_EQ(toInt(r, "ENLACECONTABLE_SN"), id == 900 ? 1 : 0);
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIESDIARIO WHERE TABLA = 'ASISTENTESERIES' AND "
                     "IDREGISTRO = 900 AND COLUMNA = 'SERIESACTIVIDAD_SN' AND VALORANTES = '1' AND "
                     "VALORDESPUES = '0'"),
              1);
    EXPECT_EQ(scalar("SELECT IDSERIEDOCUMENTO FROM ASISTENTESERIES WHERE IDASISTENTESERIES = 902"), 992);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIESDIARIO WHERE TABLA = 'ASISTENTESERIES' AND "
                     "IDREGISTRO = 900 AND COLUMNA = 'IDSERIEDOCUMENTO' AND VALORANTES = '990' AND "
                     "VALORDESPUES IS NULL AND EJERCICIO = 2026"),
              1);
    // The next start finds nothing to clear and says nothing.
    messages.shown.clear();
    restart();
    EXPECT_TRUE(messages.shown.isEmpty());
}

} // namespace
