// The opening report's content as data, after a scripted run on the demo database and for
// a year opened before the journal existed; and the window that shows it.
#include "UpdateFixture.h"

#include "wizard/Asistente2.h"
#include "wizard/InformeApertura.h"
#include "opening/OpeningReport.h"
#include "opening/SeriesDuplication.h"

#include <QFile>
#include <QPushButton>
#include <QTextDocument>

using namespace update_testing;

namespace {

class OpeningReportTest : public UpdateFixture {
protected:
    /// Process 1 through its routines (A25, R25 and the document series A25, B25, R25, E25,
    /// E25's invoice series chosen at the prompt), then processes 2 to 6.
    void scriptedRun() {
        series_selection::loadRows(*module, key, false);
        tick("A25", "A26", "Facturas Ventas Año 2026");
        tick("R25", "R26", "Rectificativas 2026");
        SeriesDuplication invoices(*module, key, {});
        invoices.duplicateInvoiceSeries();
        series_selection::loadRows(*module, key, true);
        for (const char* code : {"A25", "B25", "R25", "E25"})
            tick(code, QString(code).left(1) + "26", QString("Serie %1 2026").arg(code[0]));
        const int a26 = scalar("SELECT IDSERIESFACTURAS FROM SERIESFACTURAS WHERE CODIGO = 'A26'");
        SeriesDuplication documents(*module, key, {[&](const QString&, int) {
                                                  auto& v = module->values;
                                                  if (v.targetSalesInvoiceSeriesId == 0)
                                                      v.targetSalesInvoiceSeriesId = a26;
                                                  if (v.targetPurchaseInvoiceSeriesId == 0)
                                                      v.targetPurchaseInvoiceSeriesId = a26;
                                              },
                                              {}});
        documents.duplicateDocumentSeries();
        useErpAdministrator(QList<std::pair<int, int>>{{10, 1}});
        for (int process : {2, 3, 5, 6}) {
            CountingProgress progress;
            updates::runUpdateProcess(*module, key, process, progress);
        }
        module->tEmpresas.edit();
        module->tEmpresas.fieldByName("NOMBREEJERCICIOZ4").setAsString("Contabilidad 2026");
        module->tEmpresas.fieldByName("EJERCICIOZ4").setAsString("2026");
        CountingProgress progress;
        updates::updateAccountingLink(*module, key, progress);
    }
};

QStringList seriesLines(const std::vector<report::CreatedSeries>& series) {
    QStringList out;
    for (const report::CreatedSeries& s : series)
        out << s.from + " → " + s.to + (s.links.isEmpty() ? QString() : " (" + s.links + ")") +
                   (s.when.isEmpty() ? QString() : " *");
    return out;
}

QStringList changeLines(const std::vector<report::Change>& changes) {
    QStringList out;
    for (const report::Change& c : changes)
        out << c.what + ": " + c.before + " → " + c.after;
    return out;
}

TEST_F(OpeningReportTest, ListsWhatTheRunWroteFromTheJournalAndTheDatabase) {
    scriptedRun();
    const report::OpeningReport r = report::build(*module, key);
    EXPECT_TRUE(r.journaled);
    EXPECT_EQ(r.company, "Distribuciones Ibéricas, S.L.");
    // "*": the journal gives the moment it was created.
    EXPECT_EQ(seriesLines(r.invoiceSeries), QStringList({"A25 → A26 *", "R25 → R26 *"}));
    EXPECT_EQ(seriesLines(r.documentSeries),
              QStringList({"A25 → A26 (venta A26 / compra A26) *", "R25 → R26 (venta R26 / compra R26) *",
                           "B25 → B26 (venta A26 / compra A26) *", "E25 → E26 (venta A26 / compra A26) *"}));
    EXPECT_EQ(r.activities, QStringList({"A26: 3 filas (actividades 1, 2, 3)",
                                         "R26: ninguna fila (su serie de origen no tenía)",
                                         "B26: 2 filas (actividades 1, 2)", "E26: 1 fila (actividades 4)"}));
    // Seven filters for each of A26 and R26, the document lists only for B26 and E26,
    // whose invoice series A26 has its invoice filters already.
    EXPECT_EQ(r.filters.size(), 24);
    EXPECT_EQ(r.filters.mid(0, 7),
              QStringList({"qPedidosCompra: Serie (A26) 2026", "qAlbaranesCompra: Serie (A26) 2026",
                           "qPresupuestosVenta: Serie (A26) 2026", "qPedidosVenta: Serie (A26) 2026",
                           "qAlbaranesVenta: Serie (A26) 2026", "qFacturasCompra: Serie (A26) 2026",
                           "qFacturasVenta: Serie (A26) 2026"}));
    EXPECT_EQ(r.filters.mid(19), QStringList({"qPedidosCompra: Serie (E26) 2026", "qAlbaranesCompra: Serie (E26) 2026",
                                              "qPresupuestosVenta: Serie (E26) 2026", "qPedidosVenta: Serie (E26) 2026",
                                              "qAlbaranesVenta: Serie (E26) 2026"}));
    // Every preference row re-pointed, with its user, before and after.
    const int a26 = scalar("SELECT IDSERIESDOCUMENTOS FROM SERIESDOCUMENTOS WHERE CODIGO = 'A26'");
    const QStringList preferences = changeLines(r.preferences);
    EXPECT_EQ(preferences.mid(0, 4),
              QStringList({QString("SYSDBA, preferencia 93: 1 (A25 de 2025) → %1 (A26 de 2026)").arg(a26),
                           QString("ANTONIO, preferencia 93: 2 (B25 de 2025) → %1 (A26 de 2026)").arg(a26),
                           QString("MARÍA JOSÉ, preferencia 93: 1 (A25 de 2025) → %1 (A26 de 2026)").arg(a26),
                           "SYSDBA, preferencia 27: A25 → A26"}));
    EXPECT_TRUE(preferences.contains("ANTONIO, preferencia 28: (vacío) → B26"));
    EXPECT_EQ(preferences.size(), scalar("SELECT COUNT(*) FROM ASISTENTESERIESDIARIO WHERE TABLA = "
                                         "'PREFERENCIASUSUARIOS'"));
    EXPECT_EQ(changeLines(r.accountingLink),
              QStringList({"Empresa contable: Distribuciones Ibéricas, S.L. → Contabilidad 2026",
                           "Ejercicio contable: 2025 → 2026"}));
    EXPECT_TRUE(r.production.empty());  // its settings name series that were not carried over
    EXPECT_EQ(r.pending, QStringList({"Series de facturas de 2025 sin duplicar: E25, P25.",
                                      "Series de documentos de 2025 sin duplicar: F25, FC25, P25, T25."}));
}

TEST_F(OpeningReportTest, WhatIsLeftAndWhyIsListed) {
    series_selection::loadRows(*module, key, false);
    tick("A25", "A26", "Facturas Ventas Año 2026");
    tick("R25", "R26", "Rectificativas 2026");
    SeriesDuplication(*module, key, {}).duplicateInvoiceSeries();
    const report::OpeningReport r = report::build(*module, key);
    EXPECT_EQ(r.pending,
              QStringList({"Proceso 1 (Nuevas Series): se interrumpió; puede terminarse desde el menú.",
                           "Series de facturas de 2025 sin duplicar: E25, P25.",
                           "Series de documentos de 2025 sin duplicar: A25, B25, E25, F25, FC25, P25, R25, T25.",
                           "Proceso 2 (Series/Actividad): 2 series sin tratar (A26, R26).",
                           "Proceso 3 (Filtros Modo Lista): no trata A26, R26, sin serie de documentos.",
                           "Proceso 4 (Enlace Zubal4 SQL): 2 series sin tratar (A26, R26).",
                           "Proceso 5 (Preferencias): no trata A26, R26, sin serie de documentos.",
                           "Proceso 6 (Fabricación): no trata A26, R26, sin serie de documentos."}));
    EXPECT_TRUE(r.documentSeries.empty());
}

TEST_F(OpeningReportTest, AYearOpenedBeforeTheJournalIsListedFromTheRecords) {
    duplicateDemo();
    markBefore(schema::kActivityFlag, {11, 12});
    const report::OpeningReport r = report::build(*module, key);
    EXPECT_FALSE(r.journaled);
    // In the order of the records that carry them.
    EXPECT_EQ(seriesLines(r.invoiceSeries), QStringList({"A25 → A26", "E25 → E26", "R25 → R26", "P25 → P26"}));
    EXPECT_EQ(r.documentSeries.size(), 8u);
    EXPECT_EQ(r.activities, QStringList({"A26: ninguna fila (su serie de origen no tenía)",
                                         "B26: ninguna fila (su serie de origen no tenía)"}));
    EXPECT_TRUE(r.preferences.empty());
    EXPECT_TRUE(report::html(r).contains("se abrió sin diario del asistente"));
}

TEST_F(OpeningReportTest, TheWindowShowsTheReportAndSavesItAsPdf) {
    scriptedRun();
    TFormInformeApertura window(*module, key);
    EXPECT_EQ(window.windowTitle(), "  Informe de apertura");
    EXPECT_TRUE(window.document()->toPlainText().contains("Informe de apertura del ejercicio 2026"));
    EXPECT_TRUE(window.document()->toPlainText().contains("B25\nB26\nventa A26 / compra A26"));
    const QString pdf = database->folder() + "/informe.pdf";
    ASSERT_TRUE(window.savePdf(pdf));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
}

TEST_F(OpeningReportTest, TheMenuShowsItAndOffersItWhenTheWizardEnds) {
    struct Case {
        int year;
        bool answer;
        QStringList questions;
        QList<int> shown;  // years whose report was shown, menu button first
    };
    scriptedRun();
    const Case cases[] = {
        {2026, true, {TFormAsistente2::reportOffer(2026)}, {2026, 2026}},
        {2026, false, {TFormAsistente2::reportOffer(2026)}, {2026}},
        {2031, true, {}, {2031}},  // a year with nothing done: nothing to offer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        key.incomingYear = c.year;
        module->prepareRun(key);
        TFormAsistente2 menu(*module, key);
        QList<int> shown;
        menu.showReport = [&](int year) { shown << year; };
        menu.show();
        menu.findChild<QPushButton*>("BotonInforme")->click();
        testing_support::Messages messages(c.answer);
        menu.findChild<QPushButton*>("zkButton1")->click();  // Finalizar
        EXPECT_EQ(messages.shown, c.questions);
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(menu.choice().end);
    }
}

TEST_F(OpeningReportTest, Screenshot) {
    const QString folder = qEnvironmentVariable("ASISTENTE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set ASISTENTE_SCREENSHOTS to a folder to take it";
    scriptedRun();
    TFormInformeApertura window(*module, key);
    window.resize(760, 640);
    window.show();
    window.grab().save(folder + "/informe-apertura.png");
}

} // namespace
