// The opening report's content as data, after a scripted run on the demo database and for
// a year opened before the journal existed; and the window that shows it.
#include "UpdateFixture.h"

#include "wizard/Asistente2.h"
#include "wizard/InformeApertura.h"
#include "opening/OpeningReport.h"
#include "opening/SeriesDuplication.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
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
        openAccountingAdministrator();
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
    // whose invoice series A26 has its invoice filters already; but the sales invoice
    // filter of A26, which the demo had before the run: only what the run made is listed.
    EXPECT_EQ(r.filters.size(), 23);
    // Each by the caption of its list's window.
    EXPECT_EQ(r.filters.mid(0, 7),
              QStringList({"Pedidos de compra: Serie (A26) 2026", "Albaranes de compra: Serie (A26) 2026",
                           "Presupuestos de venta: Serie (A26) 2026", "Pedidos de venta: Serie (A26) 2026",
                           "Albaranes de venta: Serie (A26) 2026", "Facturas de compra: Serie (A26) 2026",
                           "Pedidos de compra: Serie (R26) 2026"}));
    EXPECT_FALSE(r.filters.contains("Facturas de venta: Serie (A26) 2026"));
    EXPECT_EQ(r.filters.mid(18),
              QStringList({"Pedidos de compra: Serie (E26) 2026", "Albaranes de compra: Serie (E26) 2026",
                           "Presupuestos de venta: Serie (E26) 2026", "Pedidos de venta: Serie (E26) 2026",
                           "Albaranes de venta: Serie (E26) 2026"}));
    // Every preference row re-pointed, with its user, before and after: each user's own
    // series, the user the administrator lists (SYSDBA) first. Series not carried over
    // (P25, T25, F25, FC25, PEÑALVER's of 2024) stay, and ANTONIO's empty 94 and 28 too.
    auto id = [&](const char* code) {
        return scalar(QString("SELECT IDSERIESDOCUMENTOS FROM SERIESDOCUMENTOS WHERE CODIGO = '%1'").arg(code));
    };
    const QString a26 = QString::number(id("A26")), b26 = QString::number(id("B26")),
                  e26 = QString::number(id("E26")), r26 = QString::number(id("R26"));
    const QStringList preferences = changeLines(r.preferences);
    EXPECT_EQ(preferences, QStringList({"SYSDBA, preferencia 93: 1 (A25 de 2025) → " + a26 + " (A26 de 2026)",
                                        "SYSDBA, preferencia 27: A25 → A26",
                                        "SYSDBA, preferencia 94: 2 (B25 de 2025) → " + b26 + " (B26 de 2026)",
                                        "SYSDBA, preferencia 28: B25 → B26",
                                        "SYSDBA, preferencia 98: 1 (A25 de 2025) → " + a26 + " (A26 de 2026)",
                                        "SYSDBA, preferencia 59: A25 → A26",
                                        "ANTONIO, preferencia 93: 2 (B25 de 2025) → " + b26 + " (B26 de 2026)",
                                        "ANTONIO, preferencia 27: B25 → B26",
                                        "ANTONIO, preferencia 97: 4 (E25 de 2025) → " + e26 + " (E26 de 2026)",
                                        "ANTONIO, preferencia 58: E25 → E26",
                                        "MARÍA JOSÉ, preferencia 93: 1 (A25 de 2025) → " + a26 + " (A26 de 2026)",
                                        "MARÍA JOSÉ, preferencia 27: A25 → A26",
                                        "MARÍA JOSÉ, preferencia 99: 5 (R25 de 2025) → " + r26 + " (R26 de 2026)",
                                        "MARÍA JOSÉ, preferencia 60: R25 → R26"}))
        << preferences.join("\n").toStdString();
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
                           "Proceso 4 (Enlace Zubal4 SQL): 2 series sin tratar (A26, R26); el enlace contable queda "
                           "sin fijar hasta que se actualice con el Administrador de Zubal4 SQL accesible.",
                           "Proceso 5 (Preferencias): no trata A26, R26, sin serie de documentos.",
                           "Proceso 6 (Fabricación): no trata A26, R26, sin serie de documentos."}));
    EXPECT_TRUE(r.documentSeries.empty());
}

TEST_F(OpeningReportTest, SeriesMadeWithAnadirAndNotYetRecordedArePending) {
    // The run ended (a kill) right after the new-series dialogs stored them: they exist and
    // nothing records them yet.
    module->RxSeries.open();
    addInvoiceSeriesAsTheDialogDoes("N26", "Nueva 2026");
    addDocumentSeriesAsTheDialogDoes("D26", "Documentos nuevos 2026", 1, 1);
    const report::OpeningReport r = report::build(*module, key);
    EXPECT_TRUE(r.pending.contains("Series de facturas creadas con «Añadir nueva Serie» y aún sin registrar: N26; se "
                                   "ofrecen marcadas la próxima vez que se abra la etapa de facturas."))
        << r.pending.join("\n").toStdString();
    EXPECT_TRUE(r.pending.contains("Series de documentos creadas con «Añadir nueva Serie» y aún sin registrar: D26; "
                                   "se ofrecen marcadas la próxima vez que se abra la etapa de documentos."))
        << r.pending.join("\n").toStdString();
    EXPECT_TRUE(report::html(r).contains("N26"));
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
    EXPECT_FALSE(report::html(r).contains("aún no ha hecho nada"));
}

TEST_F(OpeningReportTest, AYearWithNothingDoneSaysSoPlainly) {
    const report::OpeningReport r = report::build(*module, key);
    EXPECT_FALSE(r.journaled);
    EXPECT_FALSE(r.recorded);
    const QString page = report::html(r);
    EXPECT_TRUE(page.contains("En este ejercicio el asistente aún no ha hecho nada."));
    EXPECT_FALSE(page.contains("se abrió sin diario del asistente"));
    // What is left to do is still listed.
    EXPECT_TRUE(page.contains("Proceso 1 (Nuevas Series): no hay series duplicadas para el ejercicio."));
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

/// The heights of the lines of ink on a page image, top to bottom, in pixels.
QList<int> inkLines(const QImage& page) {
    QList<int> heights;
    int start = -1;
    for (int y = 0; y <= page.height(); ++y) {
        bool ink = false;
        for (int x = 0; y < page.height() && x < page.width() && !ink; ++x)
            ink = qGray(page.pixel(x, y)) < 128;
        if (ink && start < 0)
            start = y;
        if (!ink && start >= 0) {
            heights << y - start;
            start = -1;
        }
    }
    return heights;
}

/// How tall the text of `block` is drawn on a device of `dpi` dots per inch, in its dots.
double printedHeight(const QTextBlock& block, int dpi) {
    const QFont font = block.begin().fragment().charFormat().font();
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpi / 72.0;
}

TEST_F(OpeningReportTest, PrintedHeadingsAreAtLeastAsTallAsTheText) {
    scriptedRun();
    TFormInformeApertura window(*module, key);
    // As the page is printed, at the printer's resolution: the title and every section
    // heading against the company's name under the title.
    const int dpi = QPrinter(QPrinter::HighResolution).resolution();
    const QStringList headings{"Informe de apertura del ejercicio 2026", "Series de facturas", "Series de documentos",
                               "Series por actividad", "Filtros modo lista creados", "Preferencias de usuario",
                               "Enlace contable", "Configuración de producción", "Pendiente"};
    const QTextBlock company = window.document()->find("Distribuciones Ibéricas, S.L.").block();
    ASSERT_TRUE(company.isValid());
    QStringList found;
    for (QTextBlock b = window.document()->begin(); b.isValid(); b = b.next())
        if (headings.contains(b.text()) && !QTextCursor(b).currentTable()) {
            found << b.text();
            EXPECT_GE(printedHeight(b, dpi), printedHeight(company, dpi)) << b.text().toStdString();
        }
    EXPECT_EQ(found, headings);

    // And on the saved PDF's first page, as pdftoppm draws it: the title is the first line
    // of ink, the company's name the second.
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "pdftoppm is not installed (Debian package poppler-utils)";
    const QString pdf = database->folder() + "/informe.pdf";
    ASSERT_TRUE(window.savePdf(pdf));
    const QString prefix = database->folder() + "/pagina";
    ASSERT_EQ(QProcess::execute(pdftoppm, {"-r", "100", "-png", "-f", "1", "-l", "1", "-singlefile", pdf, prefix}), 0);
    const QImage page(prefix + ".png");
    ASSERT_FALSE(page.isNull());
    const QList<int> lines = inkLines(page);
    ASSERT_GE(lines.size(), 3);
    EXPECT_GE(lines[0], lines[1]) << "title " << lines[0] << " px, company " << lines[1] << " px";
    EXPECT_GE(lines[1], 8);  // 10-point text at 100 dpi
}

TEST_F(OpeningReportTest, TheSavedPdfIsTitledAndTheWindowSaysWhereItWent) {
    scriptedRun();
    TFormInformeApertura window(*module, key);
    auto* saved = window.findChild<QLabel*>("EtiquetaGuardado");
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->text().isEmpty());
    const QString pdf = database->folder() + "/informe.pdf";
    ASSERT_TRUE(window.savePdf(pdf));
    EXPECT_EQ(saved->text(), "Guardado en " + QDir::toNativeSeparators(pdf));
    const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
    if (pdfinfo.isEmpty())
        GTEST_SKIP() << "pdfinfo is not installed (Debian package poppler-utils)";
    QProcess info;
    info.start(pdfinfo, {"-enc", "UTF-8", pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(info.readAllStandardOutput()).split('\n');
    const QStringList title = lines.filter(QRegularExpression("^Title:"));
    ASSERT_EQ(title.size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(title[0].mid(6).trimmed(), "Informe de apertura del ejercicio 2026 - Distribuciones Ibéricas, S.L.");
}

TEST(OpeningReportFileName, TheCompanysNameAsAFileNameCanHoldIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"Distribuciones Ibéricas, S.L.", "Informe de apertura 2026 - Distribuciones Ibéricas, S.L.pdf"},
        {"Hierros \"El Puerto\" S/A: Sevilla", "Informe de apertura 2026 - Hierros El Puerto S A Sevilla.pdf"},
        {"  Dos   espacios  ", "Informe de apertura 2026 - Dos espacios.pdf"},
        {"", "Informe de apertura 2026.pdf"},
        {"...", "Informe de apertura 2026.pdf"},
    };
    for (const auto& [company, expected] : cases)
        EXPECT_EQ(TFormInformeApertura::suggestedFileName(2026, QString::fromUtf8(company)), QString::fromUtf8(expected))
            << company;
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
