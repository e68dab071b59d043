// The opening report's content as data, after a scripted run on the demo database and for
// a year opened before the journal existed; and the window that shows it.
#include "UpdateFixture.h"

#include "wizard/Asistente2.h"
#include "wizard/InformeApertura.h"
#include "opening/OpeningReport.h"
#include "opening/ReportPage.h"
#include "opening/SeriesDuplication.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QTimer>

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
        out << (c.owner.isEmpty() ? QString() : c.owner + ", ") + c.what + ": " + c.before + " → " + c.after;
    return out;
}

QStringList filterLines(const QList<report::CreatedFilter>& filters) {
    QStringList out;
    for (const report::CreatedFilter& f : filters)
        out << f.list + ": " + f.name;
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
    EXPECT_EQ(filterLines(r.filters).mid(0, 7),
              QStringList({"Pedidos de compra: Serie (A26) 2026", "Albaranes de compra: Serie (A26) 2026",
                           "Presupuestos de venta: Serie (A26) 2026", "Pedidos de venta: Serie (A26) 2026",
                           "Albaranes de venta: Serie (A26) 2026", "Facturas de compra: Serie (A26) 2026",
                           "Pedidos de compra: Serie (R26) 2026"}));
    EXPECT_FALSE(filterLines(r.filters).contains("Facturas de venta: Serie (A26) 2026"));
    EXPECT_EQ(filterLines(r.filters).mid(18),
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
    // A row of the document series, its cells at tab stops.
    EXPECT_TRUE(window.document()->toPlainText().contains("B25\tB26\tventa A26 / compra A26\t"));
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
    const QStringList headings{"Informe de apertura del ejercicio 2026", "Pendiente", "Resumen", "Detalle",
                               "Series de facturas", "Series de documentos", "Series por actividad",
                               "Filtros modo lista creados", "Preferencias de usuario", "Enlace contable",
                               "Configuración de producción"};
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

/// The lines of a page as its plain text gives them (a table's cells a line each).
QStringList pageLines(const QTextDocument& page) { return page.toPlainText().split('\n'); }

/// The tables of a page, each as its cells' texts row by row ("a | b").
QList<QStringList> pageTables(const QTextDocument& page) {
    QList<QStringList> tables;
    for (QTextFrame* frame : page.rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(frame)) {
            QStringList rows;
            for (int r = 0; r < t->rows(); ++r) {
                QStringList cells;
                for (int c = 0; c < t->columns(); ++c) {
                    const QTextTableCell cell = t->cellAt(r, c);
                    QTextCursor cursor = cell.firstCursorPosition();
                    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                    cells << cursor.selectedText();
                }
                rows << cells.join(" | ");
            }
            tables << rows;
        }
    return tables;
}

/// A PDF's text, page by page from `first` to `last` (pdftotext), or null without it.
QString pdfText(const QString& pdf, int first, int last) {
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        return {};
    QProcess p;
    p.start(pdftotext, {"-enc", "UTF-8", "-layout", "-f", QString::number(first), "-l", QString::number(last), pdf, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

/// A PDF's number of pages (pdfinfo), or 0 without it.
int pdfPages(const QString& pdf) {
    const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
    if (pdfinfo.isEmpty())
        return 0;
    QProcess p;
    p.start(pdfinfo, {pdf});
    p.waitForFinished(60000);
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n').filter(QRegularExpression("^Pages:"));
    return lines.isEmpty() ? 0 : lines[0].mid(6).trimmed().toInt();
}

TEST_F(OpeningReportTest, TheReportOpensWithItsSummaryAndPendienteFirst) {
    scriptedRun();
    const report::OpeningReport r = report::build(*module, key);
    QTextDocument page;
    report::writePage(page, r);
    const QStringList lines = pageLines(page);
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "Informe de apertura del ejercicio 2026");
    EXPECT_EQ(lines[1], "Distribuciones Ibéricas, S.L.");
    // Who opened the year and when: the journal's first row (user 7 has no name in USUARIOS).
    EXPECT_TRUE(QRegularExpression("^Apertura empezada el \\d\\d/\\d\\d/\\d{4} a las \\d\\d:\\d\\d por el usuario 7\\.")
                    .match(lines[2])
                    .hasMatch())
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("Informe obtenido el ")) << lines[3].toStdString();
    // Pendiente, then the counts, then the details.
    const qsizetype pending = lines.indexOf("Pendiente"), summary = lines.indexOf("Resumen"),
                    detail = lines.indexOf("Detalle"), invoices = lines.indexOf("Series de facturas", detail);
    EXPECT_TRUE(3 < pending && pending < summary && summary < detail && detail < invoices)
        << pending << " " << summary << " " << detail << " " << invoices;
    EXPECT_EQ(lines[pending + 1], "•  Series de facturas de 2025 sin duplicar: E25, P25.");
    const QString percent = QString::fromUtf8("50\u00a0%");
    EXPECT_EQ(pageTables(page),
              QList<QStringList>({{"Series de facturas | 2 creadas; duplicadas 2 de las 4 de 2025 (" + percent + ").",
                                   "Series de documentos | 4 creadas; duplicadas 4 de las 8 de 2025 (" + percent + ").",
                                   "Series por actividad | 6 filas copiadas en 4 series.",
                                   "Filtros modo lista | 23 creados.",
                                   "Preferencias de usuario | 14 cambiadas, de 3 usuarios.",
                                   "Enlace contable | 2 datos cambiados.",
                                   "Configuración de producción | Sin cambios."}}));
    // Details grouped: a user's name on the first of its preferences, a filter's name with
    // the lists it was made in.
    const QString text = page.toPlainText();
    EXPECT_TRUE(text.contains("\nANTONIO\tpreferencia 93\t2 (B25 de 2025)\t")) << text.toStdString();
    EXPECT_TRUE(text.contains("\n\tpreferencia 27\tB25\tB26\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\n•  Serie (A26) 2026: Pedidos de compra, Albaranes de compra, Presupuestos de venta, "
                              "Pedidos de venta, Albaranes de venta, Facturas de compra\n"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("Pendiente, con todas las series"));  // nothing was cut short

    // The summary alone: the same beginning, and no detail.
    QTextDocument brief;
    report::writePage(brief, r, report::Copy::Summary);
    const QStringList briefLines = pageLines(brief);
    EXPECT_EQ(briefLines.mid(0, 2), lines.mid(0, 2));
    EXPECT_TRUE(briefLines.contains("Pendiente") && briefLines.contains("Resumen"));
    EXPECT_FALSE(briefLines.contains("Detalle") || brief.toPlainText().contains("Serie saliente"));
    EXPECT_TRUE(brief.toPlainText().contains("Esta copia lleva solo el resumen"));
}

TEST(ReportPageNumbers, AreReadInSpanish) {
    const std::pair<qint64, const char*> numbers[] = {{0, "0"}, {17, "17"}, {5000, "5.000"}, {59976, "59.976"},
                                                      {10000, "10.000"}, {236000, "236.000"},
                                                      {1234567, "1.234.567"}};
    for (const auto& [n, text] : numbers)
        EXPECT_EQ(report_page::number(n), QString::fromUtf8(text));
    const std::tuple<qint64, qint64, const char*> percents[] = {
        {1786, 10000, "17,86\u00a0%"}, {1, 2, "50\u00a0%"}, {5000, 5000, "100\u00a0%"}, {1, 3, "33,33\u00a0%"}, {0, 0, ""}};
    for (const auto& [part, whole, text] : percents)
        EXPECT_EQ(report_page::percent(part, whole), QString::fromUtf8(text)) << part << "/" << whole;
    EXPECT_EQ(report_page::count(1, "serie", "series"), "1 serie");
    EXPECT_EQ(report_page::count(12000, "serie", "series"), "12.000 series");
}

class OpeningReportGrowing : public OpeningReportTest {
protected:
    /// Adds `n` invoice and `n` document series to the outgoing year (X001, X002, …, after
    /// those already added), each document series with the activity rows of A25, and
    /// carries the first `carried` of them into the year with processes 1 to 3.
    void addAndCarry(int n, int carried) {
        QStringList codes;
        {
            auto s = database->open();
            for (int i = 0; i < n; ++i) {
                const QString code = QStringLiteral("X%1").arg(++m_added, 3, 10, QLatin1Char('0'));
                codes << code;
                s->exec(copyOf(schema::seriesFacturas(), "IDSERIESFACTURAS", "GENIDSERIESFACTURAS", code));
                s->exec(copyOf(schema::seriesDocumentos(), "IDSERIESDOCUMENTOS", "GENIDSERIESDOCUMENTOS", code));
                s->exec(QStringLiteral(
                            "INSERT INTO ACTIVIDADSERIE (ACTIVIDAD, SERIE, FAMILIA, EMPRESA, CUENTACOMPRAS, CUENTAVENTAS, "
                            "CUENTAEXISTENCIAS) SELECT A.ACTIVIDAD, D.IDSERIESDOCUMENTOS, A.FAMILIA, A.EMPRESA, "
                            "A.CUENTACOMPRAS, A.CUENTAVENTAS, A.CUENTAEXISTENCIAS FROM ACTIVIDADSERIE A, SERIESDOCUMENTOS D "
                            "WHERE A.SERIE = 1 AND A.EMPRESA = 1 AND D.EMPRESA = 1 AND D.EJERCICIO = 2025 AND "
                            "D.CODIGO = '%1'")
                            .arg(code));
            }
            s->transaction.commit();
        }
        const QStringList taken = codes.mid(0, carried);
        series_selection::loadRows(*module, key, false);
        for (const QString& code : taken)
            tick(code, "Y" + code.mid(1), "Nueva " + code);
        SeriesDuplication(*module, key, {}).duplicateInvoiceSeries();
        series_selection::loadRows(*module, key, true);
        for (const QString& code : taken)
            tick(code, "Y" + code.mid(1), "Nueva " + code);
        const int a26 = scalar("SELECT IDSERIESFACTURAS FROM SERIESFACTURAS WHERE CODIGO = 'A26'");
        SeriesDuplication(*module, key, {[&](const QString&, int) {
                                              module->values.targetSalesInvoiceSeriesId = a26;
                                              module->values.targetPurchaseInvoiceSeriesId = a26;
                                          },
                                          {}})
            .duplicateDocumentSeries();
        for (int process : {2, 3}) {
            CountingProgress progress;
            updates::runUpdateProcess(*module, key, process, progress);
        }
    }

    /// The records the data module's connection has read so far, as the server counts them
    /// (read through another attachment, whose every transaction sees them anew).
    qint64 recordsRead() {
        db::Statement q(&module->IBDNegocio, &module->IBTNegocio);
        q.setSql("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
        q.open();
        EXPECT_TRUE(q.fetch());
        const qint64 attachment = q.value(0).toInt64();
        q.close();
        auto s = database->open();
        return s
            ->scalar(QStringLiteral("SELECT R.MON$RECORD_SEQ_READS + R.MON$RECORD_IDX_READS FROM MON$ATTACHMENTS A "
                                    "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = A.MON$STAT_ID "
                                    "WHERE A.MON$ATTACHMENT_ID = %1")
                         .arg(attachment))
            .toInt64();
    }

private:
    static QString copyOf(const schema::Table& t, const char* key, const char* generator, const QString& code) {
        QStringList values;
        for (const QString& c : t.columns)
            values << (c == QLatin1String(key)        ? QStringLiteral("GEN_ID(%1, 1)").arg(QLatin1String(generator))
                       : c == QLatin1String("CODIGO") ? QStringLiteral("'%1'").arg(code)
                                                      : c);
        return QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE %4 = 1")
            .arg(QLatin1String(t.name), t.columns.join(", "), values.join(", "), QLatin1String(key));
    }

    int m_added = 0;
};

TEST_F(OpeningReportGrowing, ItsReadsAndItsPageGrowInProportionToTheSeries) {
    scriptedRun();
    struct Size {
        qint64 reads = 0;
        int blocks = 0, lists = 0;
        QList<int> tableCells;
        report::OpeningReport report;
    };
    auto measure = [&] {
        Size s;
        const qint64 before = recordsRead();
        s.report = report::build(*module, key);
        s.reads = recordsRead() - before;
        QTextDocument page;
        report::writePage(page, s.report);
        s.blocks = page.blockCount();
        for (QTextBlock b = page.begin(); b.isValid(); b = b.next())
            s.lists += b.textList() ? 1 : 0;
        for (QTextFrame* frame : page.rootFrame()->childFrames())
            if (auto* t = qobject_cast<QTextTable*>(frame))
                s.tableCells << t->rows() * t->columns();
        return s;
    };
    // Each step adds 60 outgoing series of each kind and carries 40 of them into the year.
    // The first step also brings in what only long lists have (Pendiente's codes cut short
    // in the summary and whole after the details): the two after it are compared.
    addAndCarry(60, 40);
    const Size base = measure();
    addAndCarry(60, 40);
    const Size one = measure();
    addAndCarry(60, 40);
    const Size two = measure();

    // Every series costs the report the same reads however many the year has: the outgoing
    // series left over used to be looked for by a scan of the year's records per series,
    // which made the second step cost about twice the first.
    const qint64 first = one.reads - base.reads, second = two.reads - one.reads;
    EXPECT_GT(first, 0);
    EXPECT_LE(second, first * 5 / 4) << "lecturas: " << base.reads << ", " << one.reads << ", " << two.reads;
    // The page: no list of Qt's, and no table that grows with the rows (the summary's seven
    // rows of two cells); the paragraphs grow by the same number each step.
    for (const Size* s : {&base, &one, &two}) {
        EXPECT_EQ(s->lists, 0);
        EXPECT_EQ(s->tableCells, QList<int>({14}));
    }
    EXPECT_NEAR(two.blocks - one.blocks, one.blocks - base.blocks, 4) << base.blocks << ", " << one.blocks << ", " << two.blocks;

    // What the summary says at that size: long lists of codes cut short, whole in the details.
    const report::OpeningReport& r = two.report;
    EXPECT_EQ(r.outgoingInvoiceSeries, 4 + 180);
    EXPECT_EQ(r.carriedInvoiceSeries, 2 + 120);
    EXPECT_EQ(r.activityRows, 6 + 120 * 3);
    ASSERT_EQ(r.pending.size(), r.pendingInBrief.size());
    const qsizetype left = r.pending.indexOf(QRegularExpression("^Series de facturas de 2025 sin duplicar: .*"));
    ASSERT_GE(left, 0) << r.pending.join("\n").toStdString();
    EXPECT_EQ(r.pendingInBrief[left], "Series de facturas de 2025 sin duplicar: E25, P25, X041, X042, X043, X044, X045, "
                                      "X046, X047, X048, X049, X050 y 50 más.");
    EXPECT_TRUE(r.pending[left].endsWith(", X179, X180.")) << r.pending[left].toStdString();
    EXPECT_TRUE(r.pendingInBrief.contains("Proceso 5 (Preferencias): 120 series sin tratar (Y001, Y002, Y003, Y004, "
                                          "Y005, Y006, Y007, Y008, Y009, Y010, Y011, Y012 y 108 más)."))
        << r.pendingInBrief.join("\n").toStdString();
    QTextDocument page;
    report::writePage(page, r);
    EXPECT_TRUE(page.toPlainText().contains("\nPendiente, con todas las series\n"));

    // The summary printed is one page, with its foot.
    TFormInformeApertura window(*module, key);
    window.findChild<QRadioButton*>("OpcionResumen")->click();
    const QString pdf = database->folder() + "/resumen.pdf";
    ASSERT_TRUE(window.savePdf(pdf));
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
        GTEST_SKIP() << "pdfinfo is not installed (Debian package poppler-utils)";
    EXPECT_EQ(pdfPages(pdf), 1);
    const QString text = pdfText(pdf, 1, 1);
    EXPECT_TRUE(text.contains("Resumen") && text.contains("Pendiente") && !text.contains("Serie saliente"));
    EXPECT_TRUE(text.contains("página 1 de 1")) << text.toStdString();
}

TEST_F(OpeningReportTest, PrintsPageByPageWithTheDateAndPaginaNDeM) {
    scriptedRun();
    TFormInformeApertura window(*module, key);
    auto* whole = window.findChild<QRadioButton*>("OpcionTodo");
    auto* summary = window.findChild<QRadioButton*>("OpcionResumen");
    ASSERT_TRUE(whole && summary);
    EXPECT_TRUE(whole->isChecked());  // a short report is printed whole
    const QString all = database->folder() + "/todo.pdf";
    ASSERT_TRUE(window.savePdf(all));
    summary->click();
    const QString brief = database->folder() + "/resumen.pdf";
    ASSERT_TRUE(window.savePdf(brief));
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed (Debian package poppler-utils)";
    // The whole copy: the summary on its own page, the details after it.
    const int pages = pdfPages(all);
    EXPECT_GE(pages, 2);
    const QString first = pdfText(all, 1, 1);
    EXPECT_TRUE(first.contains("Pendiente") && first.contains("Resumen") && !first.contains("Serie saliente"))
        << first.toStdString();
    EXPECT_TRUE(QRegularExpression("impreso el \\d\\d/\\d\\d/\\d{4} a las \\d\\d:\\d\\d").match(first).hasMatch())
        << first.toStdString();
    EXPECT_TRUE(first.contains(QString("página 1 de %1").arg(pages))) << first.toStdString();
    const QString second = pdfText(all, 2, 2);
    EXPECT_TRUE(second.contains("Detalle") && second.contains("Serie saliente")) << second.toStdString();
    EXPECT_TRUE(second.contains(QString("página 2 de %1").arg(pages)));
    EXPECT_EQ(pdfPages(brief), 1);
    EXPECT_FALSE(pdfText(brief, 1, 1).contains("Serie saliente"));
}

TEST_F(OpeningReportTest, SavingCanBeCancelledAndLeavesNoFile) {
    scriptedRun();
    TFormInformeApertura window(*module, key);
    window.show();
    const QString pdf = database->folder() + "/cancelado.pdf";
    bool asked = false;
    // "Cancelar" on the progress window as soon as the saving lets the window breathe.
    QTimer::singleShot(0, &window, [&] {
        if (auto* progress = window.findChild<QProgressDialog*>()) {
            asked = true;
            progress->cancel();
        }
    });
    EXPECT_FALSE(window.savePdf(pdf));
    EXPECT_TRUE(asked);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(window.findChild<QLabel*>("EtiquetaGuardado")->text(), "No se ha guardado el PDF: se canceló.");
    // Saved again, it is saved.
    EXPECT_TRUE(window.savePdf(pdf));
    EXPECT_TRUE(QFile::exists(pdf));
}

TEST(ReportPagePrinting, ReportsEveryPageAndStopsWhenAsked) {
    QTextDocument page;
    {
        report_page::Writer w(page);
        w.title("Prueba");
        std::vector<QStringList> rows;
        for (int i = 1; i <= 300; ++i)
            rows.push_back({QString::number(i), QString("fila %1").arg(i)});
        w.columns({"Número", "Texto"}, rows);
    }
    struct Counting : report_page::PrintProgress {
        int parts = 0, total = 0, stopAfter = 0;
        QList<int> pages;
        void preparing(int, int) override { ++parts; }
        void printing(int page, int of) override {
            pages << page;
            total = of;
        }
        bool cancelled() override { return stopAfter > 0 && pages.size() > stopAfter; }
    };
    QTemporaryDir folder;
    Counting all;
    {
        QPdfWriter pdf(folder.filePath("todo.pdf"));
        // A foot longer than its line: it is cut short, the date and the page number are not.
        ASSERT_TRUE(report_page::printPages(page, pdf, "Prueba de pie" + QString(" muy largo").repeated(30), &all,
                                            "impreso el 01/02/2026 a las 10:00"));
    }
    EXPECT_GE(all.parts, 1);
    ASSERT_GE(all.total, 3);
    QList<int> expected;
    for (int p = 1; p <= all.total; ++p)
        expected << p;
    EXPECT_EQ(all.pages, expected);
    if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
        EXPECT_EQ(pdfPages(folder.filePath("todo.pdf")), all.total);
        const QString last = pdfText(folder.filePath("todo.pdf"), all.total, all.total);
        EXPECT_TRUE(last.contains("Prueba de pie") &&
                    last.contains(QString("impreso el 01/02/2026 a las 10:00 · página %1 de %1").arg(all.total)))
            << last.toStdString();
    }
    Counting stopped;
    stopped.stopAfter = 1;
    {
        QPdfWriter pdf(folder.filePath("parado.pdf"));
        EXPECT_FALSE(report_page::printPages(page, pdf, "Prueba de pie", &stopped));
    }
    EXPECT_EQ(stopped.pages, QList<int>({1, 2}));  // asked after the first page, it drew no second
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
