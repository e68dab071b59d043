// The invoice and document series duplications, run without windows on copies of the
// demo database: company 1 goes from 2025 into 2026 (invoice series A25 1, R25 2,
// P25 3, E25 4; document series A25 1, B25 2, P25 3, E25 4, R25 5, T25 6, F25 7,
// FC25 8). Generators stand at 2 (wizard-run records), 13 (invoice series) and 14
// (document series), so the new ids are known in advance.
#include "SeriesFixture.h"

#include "opening/SeriesDuplication.h"

using namespace series_testing;

namespace {

// Runs both duplication stages against a real database copy and checks the stored rows, not the
// calls made. The tests tick rows in the module's selection table, run a stage, then read the
// result through a second attachment, so they see just what was committed. Hooks stand in for the
// windows: they note what was asked and told, and answer from a function the test sets. The
// document stage depends on records the invoice stage wrote, so tests run the invoice stage first
// and then load the document rows.
class Duplication : public SeriesFixture {
protected:
    // The base set-up has to come first, because it creates the module that the hooks and the
    // duplication refer to.
    void SetUp() override {
        SeriesFixture::SetUp();
        DuplicationHooks hooks;
        // What the module holds is noted before the answer runs, so a test can tell a series the
        // stage found itself from one the prompt supplied.
        hooks.askInvoiceSeries = [this](const QString& label, int mark) {
            prompts << label;
            marks.push_back(mark);
            promptSawSales.push_back(module->values.targetSalesInvoiceSeriesId);
            promptSawPurchase.push_back(module->values.targetPurchaseInvoiceSeriesId);
            // With no answer set the values stay as they were, which is the same as a user closing
            // the prompt without choosing.
            if (answer)
                answer(module->values);
        };
        hooks.tell = [this](const QString& text) { told << text; };
        duplication = std::make_unique<SeriesDuplication>(*module, key, hooks);
    }

    void loadInvoices() { series_selection::loadRows(*module, key, false); }
    // The selection table is shared by both stages, so loading document rows replaces the invoice
    // rows. Progress is reset with it; otherwise rows completed in the invoice stage could pass
    // for completed document rows.
    void loadDocuments() {
        series_selection::loadRows(*module, key, true);
        duplication->resetProgress(key);
    }
    /// The invoice stage with the four outgoing invoice series carried over as X26.
    void duplicateAllInvoiceSeries() {
        loadInvoices();
        tick("A25", "A26", "Facturas Ventas Año 2026");
        tick("E25", "E26", "Exportación 2026");
        tick("P25", "P26", "Proformas 2026");
        tick("R25", "R26", "Rectificativas 2026");
        duplication->duplicateInvoiceSeries();
        // A26 14, E26 15, P26 16, R26 17; records 3 to 6 in the same order.
    }
    /// The runs's error text, or empty when it ran through.
    template <typename F>
    QString failure(F run) {
        // The exception is turned into text so that a test can look at the database after the
        // refusal and then repeat the run.
        try {
            run();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }
    // The read expects exactly one row. A missing record fails the test and comes back as an empty
    // row, whose columns then read as -999 instead of crashing.
    Row record(int id) { return row(QString("SELECT * FROM ASISTENTESERIES WHERE IDASISTENTESERIES = %1").arg(id)); }
    Row invoiceSeries(const QString& code) {
        // Filtering by company and year keeps the outgoing series, and company 2's series, from
        // answering for the new one.
        return row(QString("SELECT * FROM SERIESFACTURAS WHERE EMPRESA = 1 AND EJERCICIO = 2026 AND CODIGO = '%1'").arg(code));
    }
    Row documentSeries(const QString& code) {
        return row(
            QString("SELECT * FROM SERIESDOCUMENTOS WHERE EMPRESA = 1 AND EJERCICIO = 2026 AND CODIGO = '%1'").arg(code));
    }
    /// The four invoice series links of a document series, sales pair first.
    std::vector<int> invoiceLinks(const Row& r) {
        // Within each pair the official link comes before the private one, so {14, 14, 15, 15}
        // means sales 14 and purchase 15 for both kinds.
        return {toInt(r, "SERIEFACTURAOFICIAL"), toInt(r, "SERIEFACTURAPRIVADO"), toInt(r, "SERIEFACTURACOMPRAOFICIAL"),
                toInt(r, "SERIEFACTURACOMPRAPRIVADO")};
    }
    /// VENTA, VENTA_N1, COMPRA, COMPRA_N1, DOCUMENTO, DOCUMENTO_N1, FACTURAS_SN, DOCUMENTOS_SN.
    std::vector<int> links(const Row& r) {
        // Null becomes -1 so that it stays distinct from a stored 0: an unlinked document reads
        // -1, while a flag that is off reads 0.
        std::vector<int> out;
        for (const char* c : {"IDSERIEFACTURAVENTA", "IDSERIEFACTURAVENTA_N1", "IDSERIEFACTURACOMPRA",
                              "IDSERIEFACTURACOMPRA_N1", "IDSERIEDOCUMENTO", "IDSERIEDOCUMENTO_N1", "SERIESFACTURAS_SN",
                              "SERIESDOCUMENTOS_SN"})
            out.push_back(isNull(r, c) ? -1 : toInt(r, c));
        return out;
    }
    // Counts one company and year, so the records the demo database already holds do not disturb
    // the expected numbers.
    int records2026() { return scalar("SELECT COUNT(*) FROM ASISTENTESERIES WHERE EJERCICIO = 2026 AND EMPRESA = 1"); }

    std::unique_ptr<SeriesDuplication> duplication;
    QStringList prompts, told;
    // These run parallel to the prompt labels: entry n of each belongs to the n-th prompt.
    std::vector<int> marks, promptSawSales, promptSawPurchase;
    // Plays the user at the prompt by changing the wizard values in place. Leave it empty where no
    // prompt is expected.
    std::function<void(WizardValues&)> answer;
};

// --- the invoice stage -----------------------------------------------------------

TEST_F(Duplication, InvoiceStageCopiesTheTickedRowsWithNewDataOnly) {
    const QStringList before = companyTwo();
    loadInvoices();
    ASSERT_EQ(module->RxSeries.recordCount(), 4);  // A25 E25 P25 R25
    tick("A25", "A26", "Facturas Ventas Año 2026");
    tick("E25", "E26", "");                          // ticked without a description: skipped
    tick("P25", "P26", "Proformas 2026");
    tick("R25", "R26", "Rectificativas 2026");
    // The row keeps its new code and description, so this shows that the tick alone decides
    // whether a filled-in row is copied.
    module->RxSeries.locate("Codigo", Value("R25"));  // ...and then unticked
    module->RxSeries.edit();
    module->RxSeries.fieldByName("Seleccionar").setAsInteger(0);
    module->RxSeries.post();

    duplication->duplicateInvoiceSeries();

    // There is no company filter here on purpose: a copy written to another company would raise
    // the count above 2.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE EJERCICIO = 2026"), 2);
    struct Expected { const char* code; int id; int privado; int ventaForm; int compraForm; int oldId; int recordId; };
    // Skipped rows use up no number. E25 is passed over, so P26 gets 15 right after A26's 14, and
    // the records are 3 and 4 without a gap.
    const Expected cases[] = {{"A26", 14, 0, 7, 14, 1, 3}, {"P26", 15, 1, 8, 15, 3, 4}};
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.code);
        const Row s = invoiceSeries(c.code);
        EXPECT_EQ(toInt(s, "IDSERIESFACTURAS"), c.id);
        EXPECT_EQ(toInt(s, "PRIVADOSN"), c.privado);
        EXPECT_EQ(toInt(s, "FACTURAVENTA"), 1);
        EXPECT_EQ(toInt(s, "FACTURACOMPRA"), 1);
        EXPECT_EQ(toInt(s, "MODELOFACTURAVENTA"), c.ventaForm);
        EXPECT_EQ(toInt(s, "MODELOFACTURACOMPRA"), c.compraForm);
        EXPECT_EQ(toInt(s, "USUARIOALTA"), 7);
        EXPECT_EQ(toInt(s, "EMPRESA"), 1);
        EXPECT_FALSE(isNull(s, "FECHAALTA"));
        // The copy counts as a newly created series: it gets a creation date and user, while the
        // modification fields start out null.
        EXPECT_TRUE(isNull(s, "FECHAMODIFICACION"));
        EXPECT_TRUE(isNull(s, "USUARIOMODIFICACION"));
        const Row r = record(c.recordId);
        // For A26 this reads 14, 1, 14, 1: the new id and the outgoing id, for sales and again for
        // purchase. The document pair stays null until the document stage fills it.
        EXPECT_EQ(links(r), (std::vector<int>{c.id, c.oldId, c.id, c.oldId, -1, -1, 1, 0}));
        for (const char* flag : {"SERIESACTIVIDAD_SN", "SERIESFILTROS_SN", "SERIESPREFERENCIAS_SN", "ENLACECONTABLE_SN",
                                 "SERIESPRODUCCION_SN"})
            EXPECT_EQ(toInt(r, flag), 0) << flag;
        EXPECT_EQ(toInt(r, "EJERCICIO"), 2026);
        EXPECT_EQ(toInt(r, "EMPRESA"), 1);
    }
    EXPECT_EQ(records2026(), 2);
    // Rows left out for a missing tick or description are passed over silently; no message is
    // expected for them.
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(companyTwo(), before);
    EXPECT_TRUE(series_selection::invoiceStageDone(*module, key));
}

// Guards against a missing form being stored as 0, which would point at a form instead of saying
// there is none.
TEST_F(Duplication, AnOutgoingSeriesWithoutPrintFormsGivesNullForms) {
    loadInvoices();
    tick("E25", "E26", "Exportación 2026");
    duplication->duplicateInvoiceSeries();
    const Row s = invoiceSeries("E26");
    EXPECT_TRUE(isNull(s, "MODELOFACTURAVENTA"));
    EXPECT_TRUE(isNull(s, "MODELOFACTURACOMPRA"));
    EXPECT_EQ(toInt(s, "FACTURAVENTA"), 1);  // from 96
}

// The added series is already stored when the stage runs, so it needs a record but no copy. With
// no outgoing series behind it, its own id fills the outgoing columns too.
TEST_F(Duplication, AnAddedInvoiceSeriesIsRecordedOnceWithItsOwnIdAsOutgoing) {
    loadInvoices();
    tick("A25", "A26", "Facturas Ventas Año 2026");
    const int added = addInvoiceSeriesAsTheDialogDoes("N26", "Nueva 2026");  // 14
    duplication->duplicateInvoiceSeries();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE CODIGO = 'N26'"), 1);
    // The dialog drew 14 from the generator before the stage ran, so the copy of A25 gets 15.
    // Records still follow table order: A26 has record 3, and the added row at the end has record
    // 4.
    EXPECT_EQ(toInt(invoiceSeries("A26"), "IDSERIESFACTURAS"), 15);
    EXPECT_EQ(links(record(3)), (std::vector<int>{15, 1, 15, 1, -1, -1, 1, 0}));
    EXPECT_EQ(links(record(4)), (std::vector<int>{added, added, added, added, -1, -1, 1, 0}));
    EXPECT_EQ(records2026(), 2);
}

// A ticked row also needs a new code. As no record is written, the stage does not count as done
// and can be run again.
TEST_F(Duplication, NothingTickedWritesNothingAndLeavesTheInvoiceStageOpen) {
    loadInvoices();
    tick("A25", "", "Sin código");
    duplication->duplicateInvoiceSeries();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE EJERCICIO = 2026"), 0);
    EXPECT_EQ(records2026(), 0);
    EXPECT_FALSE(series_selection::invoiceStageDone(*module, key));
}

TEST_F(Duplication, ARefusedInvoiceSeriesStopsThereAndTheRepeatGoesOnFromIt) {
    // The fixed id 100 lies outside the generator's range in this test, so the clash comes from
    // the code alone and the expected ids 14 and 15 still hold.
    exec("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, EMPRESA, EJERCICIO) "
         "VALUES (100, 'P26', 'Ya existe', 1, 2026)");
    loadInvoices();
    tick("A25", "A26", "Facturas Ventas Año 2026");
    tick("E25", "E26", "Exportación 2026");
    tick("P25", "P26", "Proformas 2026");  // the code exists: refused
    tick("R25", "R26", "Rectificativas 2026");

    const QString error = failure([&] { duplication->duplicateInvoiceSeries(); });
    // The constraint name in the text proves that the database refused the duplicate code, not
    // that some other step failed.
    EXPECT_TRUE(error.contains("UQ_SERIESFACTURAS_CODIGO")) << error.toStdString();
    // What the rows before stored stays; nothing of the refused row or after it.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE EJERCICIO = 2026"), 3);
    EXPECT_EQ(toInt(invoiceSeries("A26"), "IDSERIESFACTURAS"), 14);
    EXPECT_EQ(toInt(invoiceSeries("E26"), "IDSERIESFACTURAS"), 15);
    EXPECT_EQ(records2026(), 2);
    // These are the rows of A25 and E25, first and second in code order. The repeat relies on this
    // list to avoid copying them again.
    EXPECT_EQ(duplication->completedRows(), (QList<int>{1, 2}));

    // The user corrects the code and presses again: the first two rows are left alone.
    renameRow("P25", "PR26");
    EXPECT_EQ(failure([&] { duplication->duplicateInvoiceSeries(); }), "");
    // The user is told which rows the repeat passed over, by new code and description, because
    // nothing is written for them this time.
    EXPECT_EQ(told, QStringList{SeriesDuplication::skippedRowsText(
                        {"A26 - Facturas Ventas Año 2026", "E26 - Exportación 2026"})});
    // Three were there after the refusal (the existing P26, A26 and E26); the repeat adds PR26 and
    // R26.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE EJERCICIO = 2026"), 5);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE CODIGO = 'A26'"), 1);
    EXPECT_EQ(records2026(), 4);
    EXPECT_EQ(toInt(invoiceSeries("PR26"), "PRIVADOSN"), 1);
    // Catches a record left behind by the refused attempt: it would name a sales series that was
    // never stored.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIES A WHERE A.EJERCICIO = 2026 AND NOT EXISTS "
                     "(SELECT 1 FROM SERIESFACTURAS S WHERE S.IDSERIESFACTURAS = A.IDSERIEFACTURAVENTA)"),
              0);
}

// --- the document stage ------------------------------------------------------------

TEST_F(Duplication, DocumentStageCopiesRepointsAndLinksEveryTickedSeries) {
    const QStringList before = companyTwo();
    duplicateAllInvoiceSeries();
    loadDocuments();
    ASSERT_EQ(module->RxSeries.recordCount(), 8);
    // Listed in code order, which is the order of the table and so of the new ids. The order of
    // ticking has no influence.
    const char* codes[][2] = {{"A25", "A26"}, {"B25", "B26"}, {"E25", "E26"}, {"F25", "F26"},
                              {"FC25", "FC26"}, {"P25", "P26"}, {"R25", "R26"}, {"T25", "T26"}};
    for (auto& c : codes)
        tick(c[0], c[1], QString("Documentos %1").arg(c[1]));

    duplication->duplicateDocumentSeries();

    EXPECT_TRUE(prompts.isEmpty());
    EXPECT_TRUE(told.isEmpty());
    // Code order gives the new ids 15 to 22.
    struct Expected { const char* code; int id; int oldId; int invoice; int invoiceOld; int recordId; };
    // Records 3 to 6 come from the invoice stage, and the first document series to use one is
    // written into it. A26 takes record 3, so B26, F26, FC26 and T26, which also use invoice
    // series 14, get the appended records 7 to 10.
    const Expected docs[] = {
        {"A26", 15, 1, 14, 1, 3},   // sales and purchase the same invoice series: one record, linked twice
        {"B26", 16, 2, 14, 1, 7},   // shares A25's invoice series: a second record
        {"E26", 17, 4, 15, 4, 4},
        {"F26", 18, 7, 14, 1, 8},
        {"FC26", 19, 8, 14, 1, 9},
        {"P26", 20, 3, 16, 3, 5},   // proforma: follows the private links (3), not the official ones (1)
        {"R26", 21, 5, 17, 2, 6},
        {"T26", 22, 6, 14, 1, 10},  // sales A25 already linked: the invoice pair of that record
    };
    for (const Expected& d : docs) {
        SCOPED_TRACE(d.code);
        const Row s = documentSeries(d.code);
        EXPECT_EQ(toInt(s, "IDSERIESDOCUMENTOS"), d.id);
        EXPECT_EQ(invoiceLinks(s), (std::vector<int>{d.invoice, d.invoice, d.invoice, d.invoice}));
        const Row r = record(d.recordId);
        EXPECT_EQ(links(r), (std::vector<int>{d.invoice, d.invoiceOld, d.invoice, d.invoiceOld, d.id, d.oldId, 1, 1}));
        EXPECT_EQ(toInt(r, "EMPRESA"), 1);
        EXPECT_EQ(toInt(r, "EJERCICIO"), 2026);
        EXPECT_EQ(toInt(r, "SERIESACTIVIDAD_SN"), 0);
        EXPECT_EQ(toInt(s, "EJERCICIO"), 2026);
        EXPECT_EQ(toInt(s, "EMPRESA"), 1);
        EXPECT_EQ(toInt(s, "USUARIOALTA"), 7);
        EXPECT_TRUE(isNull(s, "FECHAMODIFICACION"));
        // These document counters restart at 1 for the new year, unlike the kept counters checked
        // further down.
        for (const char* counter : {"ALBARANVENTA", "TICKETVENTA", "PEDIDOVENTA", "PEDIDOCOMPRA", "ENTRADAALMACEN",
                                    "SALIDAALMACEN", "ALBARANCOMPRA", "PRESUPUESTOVENTA", "DEPOSITOVENTA",
                                    "TICKETCOMPRA", "PARTEPRODUCCION"})
            EXPECT_EQ(toInt(s, counter), 1) << counter;
    }
    // Four records from the invoice stage plus the four appended for document series sharing
    // invoice series 14.
    EXPECT_EQ(records2026(), 8);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESDOCUMENTOS WHERE EJERCICIO = 2026"), 8);

    // Switches, kept counters, flags and forms come over as they were; null forms stay null.
    const Row b = documentSeries("B26");
    const std::vector<std::pair<const char*, int>> bValues = {
        {"DOCUMENTOINTERNO", 0}, {"ALBARANVENTASN", 1}, {"TICKETVENTASN", 0}, {"PRESUPUESTOVENTASN", 0},
        {"PARFABABIERTO", 1}, {"RMACLIENTE", 3}, {"PERMITIR_FACTURAR_SERIE", 1}, {"ACTUALIZAR_PMC_PUC_SN", 0},
        {"MODELOPEDIDOSVENTA", 3}, {"MODELOALBARANESVENTA", 6}, {"MODELOFACTURAOFICIAL", 7}};
    for (auto [column, value] : bValues)
        EXPECT_EQ(toInt(b, column), value) << column;
    EXPECT_TRUE(isNull(b, "MODELOPRESUPUESTOSVENTA"));
    EXPECT_TRUE(isNull(b, "MODELOPRESUPUESTOSVENTAP"));
    const Row e = documentSeries("E26");
    for (const char* column : {"MODELOFACTURAOFICIAL", "MODELOFACTURAPRIVADO", "MODELOFACTURACOMPRAOFICIA",
                               "MODELOFACTURACOMPRAPRIVAD", "MODELOPEDIDOSCOMPRA"})
        EXPECT_TRUE(isNull(e, column)) << column;
    EXPECT_EQ(toInt(e, "PERMITIR_FACTURAR_SERIE"), 0);
    EXPECT_EQ(toInt(documentSeries("P26"), "DOCUMENTOINTERNO"), 1);
    // The values differ from 1 and mostly from each other, so a counter that was reset, or copied
    // from the wrong series or column, shows up.
    const std::vector<std::tuple<const char*, const char*, int>> kept = {
        {"A26", "PARFABABIERTO", 3}, {"A26", "PARFABCERRADO", 2}, {"A26", "RMAPROVEEDOR", 4}, {"A26", "RMACLIENTE", 7},
        {"F26", "PARFABABIERTO", 181}, {"FC26", "PARFABCERRADO", 166}, {"R26", "RMAPROVEEDOR", 9},
        {"R26", "RMACLIENTE", 14}, {"F26", "PARTEPRODUCCIONSN", 1}};
    for (auto [code, column, value] : kept)
        EXPECT_EQ(toInt(documentSeries(code), column), value) << code << " " << column;

    EXPECT_EQ(companyTwo(), before);
    // Nothing points at a series that does not exist.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIES A WHERE A.EJERCICIO = 2026 AND A.IDSERIEDOCUMENTO IS NOT NULL "
                     "AND NOT EXISTS (SELECT 1 FROM SERIESDOCUMENTOS S WHERE S.IDSERIESDOCUMENTOS = A.IDSERIEDOCUMENTO)"),
              0);
}

TEST_F(Duplication, SeriesNotCarriedOverAreAskedForWithTheRowsLabel) {
    loadInvoices();
    tick("E25", "E26", "Exportación 2026");  // 14, record 3
    duplication->duplicateInvoiceSeries();
    loadDocuments();
    tick("A25", "A26", "Documentos 2026");
    // Plays a user who picks E26 for both sales and purchase, although the document series used
    // A25 before.
    answer = [](WizardValues& v) {
        v.targetSalesInvoiceSeriesId = 14;
        v.targetPurchaseInvoiceSeriesId = 14;
    };
    duplication->duplicateDocumentSeries();
    EXPECT_EQ(prompts, QStringList{"Serie Documento: A26 - Documentos 2026"});
    EXPECT_EQ(marks, std::vector<int>{0});
    // Zero means the stage found no incoming series for A25, since just E25 was carried over.
    EXPECT_EQ(promptSawSales, std::vector<int>{0});
    EXPECT_EQ(invoiceLinks(documentSeries("A26")), (std::vector<int>{14, 14, 14, 14}));
    // The record of the chosen sales series takes the link.
    EXPECT_EQ(links(record(3)), (std::vector<int>{14, 4, 14, 4, 15, 1, 1, 1}));
}

// The purchase series the prompt gives is not written into A25's record, which still
// says its purchase series A25 became A26 for any later document series that finds it:
// the row gets a record of its own pair, the purchase series named without an outgoing
// series since no record says C26 is a copy.
TEST_F(Duplication, AFoundSalesSeriesIsOfferedAndThePurchaseChoiceGetsARecordOfItsOwnPair) {
    loadInvoices();
    tick("A25", "A26", "Facturas Ventas Año 2026");  // 14, record 3
    duplication->duplicateInvoiceSeries();
    // Drawing the id from the generator, as the program does, keeps it from clashing with an id
    // handed out later. RDB$DATABASE has one row, so the generator advances once.
    const int other = scalar("SELECT GEN_ID(GENIDSERIESFACTURAS, 1) FROM RDB$DATABASE");  // 15
    exec(QString("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, PRIVADOSN, EMPRESA, EJERCICIO) "
                 "VALUES (%1, 'C26', 'Compras 2026', 0, 1, 2026)").arg(other));
    loadDocuments();
    tick("T25", "T26", "Tickets 2026");  // sales A25 (duplicated), purchase E25 (not)
    // Sales is left untouched, so the 14 the stage found must survive the prompt.
    answer = [other](WizardValues& v) { v.targetPurchaseInvoiceSeriesId = other; };
    duplication->duplicateDocumentSeries();
    EXPECT_EQ(prompts, QStringList{"Serie Documento: T26 - Tickets 2026"});
    EXPECT_EQ(promptSawSales, std::vector<int>{14});
    EXPECT_EQ(promptSawPurchase, std::vector<int>{0});
    EXPECT_EQ(invoiceLinks(documentSeries("T26")), (std::vector<int>{14, 14, other, other}));
    EXPECT_EQ(links(record(3)), (std::vector<int>{14, 1, 14, 1, -1, -1, 1, 0}));
    // Sales is 14 from 1 and purchase is 15 with a null outgoing id. The document is also 15, but
    // from its own generator, so the equal numbers are unrelated.
    EXPECT_EQ(links(record(4)), (std::vector<int>{14, 1, other, -1, 15, 6, 1, 1}));
    EXPECT_EQ(records2026(), 2);
}

TEST_F(Duplication, APromptClosedWithoutBothSeriesLeavesThatSeriesOutAndUndoesItsLinks) {
    loadInvoices();
    tick("A25", "A26", "Facturas Ventas Año 2026");                       // 15, record 3
    // Stored before the stage runs, so it takes 14 and leaves 15 for A26, while its record comes
    // second because its row is last in the table.
    const int added = addInvoiceSeriesAsTheDialogDoes("N26", "Nueva 2026");  // 14, record 4 with its own id
    duplication->duplicateInvoiceSeries();
    const Row recordBefore = record(3);
    ASSERT_EQ(toInt(recordBefore, "IDSERIEFACTURAVENTA"), 15);
    loadDocuments();
    tick("T25", "T26", "Tickets 2026");  // sales found and linked, then the prompt is closed
    const int document = addDocumentSeriesAsTheDialogDoes("N26", "Nueva Documentos 2026", added, added);  // goes on
    // Changes nothing, so the purchase series remains unset and the row cannot be completed.
    answer = [](WizardValues&) {};
    duplication->duplicateDocumentSeries();

    EXPECT_EQ(prompts.size(), 1);
    EXPECT_EQ(told, QStringList{SeriesDuplication::leftOutText("T26", "Tickets 2026")});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESDOCUMENTOS WHERE CODIGO = 'T26'"), 0);
    // The whole record is compared, so a half-made link left from the abandoned row would be seen
    // in whichever column it sits.
    EXPECT_EQ(record(3), recordBefore);
    // The row after the abandoned one is still handled: leaving a series out does not end the run,
    // unlike a refusal by the database.
    EXPECT_EQ(links(record(4)), (std::vector<int>{added, added, added, added, document, document, 1, 1}));
    EXPECT_EQ(records2026(), 2);
    // Zero is the wizard's value for "not chosen". It must not reach the table, where a missing
    // link is null.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIES WHERE IDSERIEDOCUMENTO = 0 OR IDSERIEFACTURAVENTA = 0 "
                     "OR IDSERIEFACTURACOMPRA = 0"),
              0);
}

TEST_F(Duplication, AnAddedDocumentSeriesIsOnlyLinked) {
    loadInvoices();
    addInvoiceSeriesAsTheDialogDoes("N26", "Nueva 2026");  // 14, record 3 (14, 14)
    duplication->duplicateInvoiceSeries();
    loadDocuments();
    const int added = addDocumentSeriesAsTheDialogDoes("D26", "Documentos nuevos", 14, 14);  // 15
    duplication->duplicateDocumentSeries();
    EXPECT_TRUE(prompts.isEmpty());
    // The one series is the one the dialog stored; a second would mean the stage had copied it as
    // well.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESDOCUMENTOS WHERE EJERCICIO = 2026"), 1);
    EXPECT_EQ(links(record(3)), (std::vector<int>{14, 14, 14, 14, added, added, 1, 1}));

    // Unticked (which clears its new id) and ticked again: no series to link, skipped.
    zk::DataSet& rx = module->RxSeries;
    // The added row stands at the end of the selection table, so moving to the last row finds it.
    rx.last();
    rx.edit();
    rx.fieldByName("IdNuevaSerieDocumento").clear();
    rx.post();
    // Without the reset the row could be skipped as already completed, and the test would not show
    // that the missing id is what makes the stage pass over it.
    duplication->resetProgress(key);
    duplication->duplicateDocumentSeries();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESDOCUMENTOS WHERE EJERCICIO = 2026"), 1);
    EXPECT_EQ(records2026(), 1);
}

TEST_F(Duplication, ARefusedDocumentSeriesTakesBackItsLinksAndTheRepeatGoesOn) {
    duplicateAllInvoiceSeries();
    // This existing series holds the code XX26, and its id 200 keeps clear of the generator, so
    // the copies still start at 15.
    exec("INSERT INTO SERIESDOCUMENTOS (IDSERIESDOCUMENTOS, CODIGO, NOMBRE, EMPRESA, EJERCICIO, SERIEFACTURAOFICIAL, "
         "SERIEFACTURAPRIVADO, SERIEFACTURACOMPRAOFICIAL, SERIEFACTURACOMPRAPRIVADO) "
         "VALUES (200, 'XX26', 'Ya existe', 1, 2026, 14, 14, 14, 14)");
    const Row eBefore = record(4);
    loadDocuments();
    tick("A25", "A26", "Documentos 2026");   // 15, links record 3
    tick("B25", "XX26", "Albaranes 2026");   // 16: second record appended, then the series is refused
    tick("E25", "E26", "Exportación 2026");  // not reached
    const QString error = failure([&] { duplication->duplicateDocumentSeries(); });
    EXPECT_TRUE(error.contains("UQ_SERIESDOCUMENTOS_CODIGO")) << error.toStdString();
    // The existing XX26 and the finished A26. E25's row comes after the refused one and is not
    // reached.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESDOCUMENTOS WHERE EJERCICIO = 2026 AND EMPRESA = 1"), 2);
    EXPECT_EQ(links(record(3)), (std::vector<int>{14, 1, 14, 1, 15, 1, 1, 1}));  // the row before stays
    EXPECT_EQ(records2026(), 4);                                                 // the appended record is gone
    EXPECT_EQ(record(4), eBefore);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIES A WHERE A.IDSERIEDOCUMENTO IS NOT NULL AND NOT EXISTS "
                     "(SELECT 1 FROM SERIESDOCUMENTOS S WHERE S.IDSERIESDOCUMENTOS = A.IDSERIEDOCUMENTO)"),
              0);

    renameRow("B25", "B26");
    EXPECT_EQ(failure([&] { duplication->duplicateDocumentSeries(); }), "");
    EXPECT_EQ(told, QStringList{SeriesDuplication::skippedRowsText({"A26 - Documentos 2026"})});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESDOCUMENTOS WHERE CODIGO = 'A26'"), 1);
    // The ids are read back instead of expected as fixed numbers: Firebird generators are not
    // rolled back, so the refused attempt can leave a gap.
    const int b = toInt(documentSeries("B26"), "IDSERIESDOCUMENTOS");
    const int e = toInt(documentSeries("E26"), "IDSERIESDOCUMENTOS");
    // The record is found by its contents for the same reason: its own id may have moved on with
    // the attempt that was undone.
    EXPECT_EQ(scalar(QString("SELECT COUNT(*) FROM ASISTENTESERIES WHERE IDSERIEDOCUMENTO = %1 AND "
                             "IDSERIEFACTURAVENTA = 14 AND IDSERIEDOCUMENTO_N1 = 2").arg(b)),
              1);
    EXPECT_EQ(links(record(4)), (std::vector<int>{15, 4, 15, 4, e, 4, 1, 1}));
    // The four records of the invoice stage plus the one for B26, which shares invoice series 14
    // with A26.
    EXPECT_EQ(records2026(), 5);
}

TEST_F(Duplication, ARecordOfAnotherDocumentSeriesKeepsItsPair) {
    loadInvoices();
    tick("E25", "E26", "Exportación 2026");  // 14, record 3
    duplication->duplicateInvoiceSeries();
    loadDocuments();
    tick("E25", "E26", "Exportación 2026");  // 15 links record 3
    tick("T25", "T26", "Tickets 2026");      // 16: sales A25 not carried over, purchase E25's record is E26's
    // Just the sales series is supplied; the purchase series must come from what the stage found
    // through E25.
    answer = [](WizardValues& v) { v.targetSalesInvoiceSeriesId = 14; };
    duplication->duplicateDocumentSeries();
    // E25 became 14, so the prompt already offers it as purchase although its record belongs to
    // another document series.
    EXPECT_EQ(promptSawPurchase, std::vector<int>{14});
    // Had T26 reused this record, its 16 and 6 would have replaced E26's 15 and 4, and E26 would
    // have lost its link.
    EXPECT_EQ(links(record(3)), (std::vector<int>{14, 4, 14, 4, 15, 4, 1, 1}));
    EXPECT_EQ(invoiceLinks(documentSeries("T26")), (std::vector<int>{14, 14, 14, 14}));
    // T26's pair goes into a record of its own.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIES WHERE IDSERIEDOCUMENTO = 16 AND IDSERIEDOCUMENTO_N1 = 6 "
                     "AND IDSERIEFACTURAVENTA = 14 AND IDSERIEFACTURACOMPRA = 14 AND SERIESDOCUMENTOS_SN = 1"),
              1);
    EXPECT_EQ(records2026(), 2);
}

TEST_F(Duplication, TheStageLoadsListTheOutgoingYearInCodeOrder) {
    series_selection::loadRows(*module, key, true);
    QStringList codes;
    zk::DataSet& rx = module->RxSeries;
    for (rx.first(); !rx.eof(); rx.next()) {
        codes << rx.fieldByName("Codigo").asString();
        // A fresh load starts with nothing ticked and no new data, so nothing carries over from an
        // earlier load.
        EXPECT_EQ(rx.fieldByName("Seleccionar").asInteger(), 0);
        EXPECT_TRUE(rx.fieldByName("IdSerieFactura").isNull());
        EXPECT_TRUE(rx.fieldByName("CodigoNuevo").isNull());
    }
    EXPECT_EQ(codes, (QStringList{"A25", "B25", "E25", "F25", "FC25", "P25", "R25", "T25"}));
    // The key holds the incoming year, so 2025 lists the series of 2024.
    series_selection::loadRows(*module, RunKey{1, 1, 2025}, false);
    EXPECT_EQ(rx.recordCount(), 2);  // A24, P24
    // A year with nothing before it gives an empty table, not an error.
    series_selection::loadRows(*module, RunKey{1, 1, 2030}, false);
    EXPECT_EQ(rx.recordCount(), 0);
    // The demo's records of 2025 have no company until the process menu gives them one.
    EXPECT_FALSE(series_selection::invoiceStageDone(*module, RunKey{1, 1, 2025}));
}

} // namespace
