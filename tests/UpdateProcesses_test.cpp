// The five update processes without their dialog, on the demo database after a full
// duplication of company 1's 2025 series for 2026: what each writes and marks, what it
// leaves alone (company 2, 2025, rows already marked), and a run stopped by a database
// refusal part-way, then run again.
#include "UpdateFixture.h"

#include "opening/UpdatePreview.h"

#include "opening/Journal.h"
#include "opening/UpdateProcesses.h"
#include "opening/OpeningReport.h"

#include <QDateTime>

#include <algorithm>
#include <set>

using namespace update_testing;
using series_testing::isNull;
using series_testing::Messages;

namespace {

class UpdateProcesses : public UpdateFixture {
protected:
    /// The accounting link process, which moves no bar, with the accounting administrator
    /// open as the wizard loop leaves it.
    void linkAccounting() {
        if (!module->IBDAdministrador.connected())
            openAccountingAdministrator();
        CountingProgress progress;
        updates::updateAccountingLink(*module, key, progress);
    }
    /// Runs a process and returns the error text it stopped with (empty when it ended).
    QString runExpectingRefusal(void (*process)(TFormPrincipal&, const RunKey&, UpdateProgress&), CountingProgress& progress) {
        try {
            process(*module, key, progress);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }
    static QList<int> range(int from, int to) {
        QList<int> out;
        for (int i = from; i <= to; ++i)
            out << i;
        return out;
    }
};

// --- shared steps -------------------------------------------------------------------

TEST_F(UpdateProcesses, MarkingLeavesAMissingRowAloneAndSetsOnlyItsFlag) {
    duplicateDemo();
    CountingProgress progress;
    const journal::RunScope run(module->journal, key, 3);
    updates::markRowDone(*module, key, 999, schema::kFiltersFlag, progress);
    updates::markRowDone(*module, key, 20, schema::kFiltersFlag, progress);  // company 2: not among the company's rows
    updates::markRowDone(*module, key, 12, schema::kFiltersFlag, progress);
    EXPECT_EQ(progress.done, QList<int>{12});
    EXPECT_EQ(marked(schema::kFiltersFlag), QList<int>({1, 2, 12}));  // 1 and 2: the demo's earlier run
    EXPECT_EQ(marked(schema::kActivityFlag), QList<int>({1, 2}));
}

TEST_F(UpdateProcesses, MarkingStoresWhatOthersChangedSinceTheRowsWereRead) {
    duplicateDemo();
    CountingProgress progress;
    const journal::RunScope run(module->journal, key, 3);
    updates::markRowDone(*module, key, 11, schema::kFiltersFlag, progress);  // the year's rows are read here
    // Meanwhile someone else sets another flag of row 12, adds row 22 and moves row 13 to 2025.
    markBefore(schema::kActivityFlag, {12});
    addRun({22, 102, 2, 101, 1});
    exec("UPDATE ASISTENTESERIES SET EJERCICIO = 2025 WHERE IDASISTENTESERIES = 13");
    for (int id : {12, 22, 13})
        updates::markRowDone(*module, key, id, schema::kFiltersFlag, progress);

    EXPECT_EQ(progress.done, QList<int>({11, 12, 22}));
    EXPECT_EQ(marked(schema::kFiltersFlag), QList<int>({1, 2, 11, 12, 22}));
    EXPECT_EQ(marked(schema::kActivityFlag), QList<int>({1, 2, 12}));  // not undone by the post
}

// --- process 2: series per activity ---------------------------------------------------

TEST_F(UpdateProcesses, ActivityRowsAreCopiedToEachNewSeriesNullsIncluded) {
    duplicateDemo();
    markBefore(schema::kActivityFlag, {18});  // FC26 handled earlier: not copied again
    const QStringList companyTwoBefore = dump("SELECT * FROM ACTIVIDADSERIE WHERE EMPRESA = 2 ORDER BY 1, 2");
    CountingProgress progress;
    updates::updateSeriesPerActivity(*module, key, progress);

    // Every activity row of outgoing series 1 to 7 of company 1, on the new series.
    EXPECT_EQ(dump("SELECT ACTIVIDAD, SERIE - 100 AS S, FAMILIA, EMPRESA, CUENTACOMPRAS, CUENTAVENTAS, CUENTAEXISTENCIAS "
                   "FROM ACTIVIDADSERIE WHERE SERIE > 100 ORDER BY 2, 1"),
              dump("SELECT ACTIVIDAD, SERIE AS S, FAMILIA, EMPRESA, CUENTACOMPRAS, CUENTAVENTAS, CUENTAEXISTENCIAS "
                   "FROM ACTIVIDADSERIE WHERE EMPRESA = 1 AND SERIE BETWEEN 1 AND 7 ORDER BY 2, 1"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ACTIVIDADSERIE WHERE SERIE > 100"), 10);
    // Nulls stay nulls.
    const Row third = row("SELECT * FROM ACTIVIDADSERIE WHERE ACTIVIDAD = 3 AND SERIE = 101");
    EXPECT_TRUE(isNull(third, "FAMILIA"));
    EXPECT_TRUE(isNull(third, "CUENTAVENTAS"));
    EXPECT_TRUE(isNull(third, "CUENTAEXISTENCIAS"));
    EXPECT_EQ(third.at("CUENTACOMPRAS").toString(), "60000003");
    // Company 2's row on series 1 is not copied, and company 2 is untouched.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ACTIVIDADSERIE WHERE ACTIVIDAD = 20 AND SERIE = 101"), 0);
    EXPECT_EQ(dump("SELECT * FROM ACTIVIDADSERIE WHERE EMPRESA = 2 ORDER BY 1, 2"), companyTwoBefore);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ACTIVIDADSERIE WHERE SERIE = 108"), 0);

    // Rows without activities (R26) or without a document series (19) are marked too;
    // company 2 (20) and 2025 (21) are not.
    EXPECT_EQ(marked(schema::kActivityFlag), QList<int>({1, 2}) + range(11, 19));
    EXPECT_EQ(progress.maximum, 8);
    EXPECT_EQ(progress.steps, 8);
    EXPECT_EQ(progress.repaints, 9);

    // A second run finds nothing to do.
    CountingProgress again;
    updates::updateSeriesPerActivity(*module, key, again);
    EXPECT_EQ(again.maximum, 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ACTIVIDADSERIE WHERE SERIE > 100"), 10);
    EXPECT_FALSE(module->tActividadSerie.active());
    EXPECT_FALSE(module->qConsultas.active());
}

/// A process run on a database that still has the look-up indices an earlier version made
/// (parameter true: one whose start-up could not drop them), or without them: the process
/// reads the same rows either way.
class WithOrWithoutLookupIndices : public UpdateProcesses, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        UpdateProcesses::SetUp();
        if (GetParam()) {
            exec("CREATE INDEX IX_ASISTENTE_ACTIVIDADSERIE ON ACTIVIDADSERIE (SERIE)");
            exec("CREATE INDEX IX_ASISTENTE_PREFUSUARIOS ON PREFERENCIASUSUARIOS (USUARIO)");
            exec("CREATE INDEX IX_ASISTENTE_FILTROSNOMBRE ON FILTROSBUSQUEDAS (NOMBREFILTRO)");
        }
    }
};

std::string lookupIndicesCase(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "WithAnEarlierIndex" : "WithoutIt";
}

/// What the new series hold already: through the index by series, or one pass over the
/// company's activity rows.
class ActivityResume : public WithOrWithoutLookupIndices {};
INSTANTIATE_TEST_SUITE_P(StoredActivities, ActivityResume, ::testing::Bool(), lookupIndicesCase);

TEST_P(ActivityResume, RefusedPartWayResumesWithTheUnmarkedRowsOnly) {
    duplicateDemo();
    refuse("102/2");  // B26's second activity
    CountingProgress first;
    EXPECT_TRUE(runExpectingRefusal(updates::updateSeriesPerActivity, first).contains(kRefusalText));
    // A26 was done and marked; B26 kept its first activity and stays unmarked.
    EXPECT_EQ(marked(schema::kActivityFlag), QList<int>({1, 2, 11}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ACTIVIDADSERIE WHERE SERIE = 101"), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ACTIVIDADSERIE WHERE SERIE = 102"), 1);
    EXPECT_EQ(first.steps, 1);

    allowAll();
    CountingProgress second;
    updates::updateSeriesPerActivity(*module, key, second);
    EXPECT_EQ(second.maximum, 8);  // rows 12 to 19
    EXPECT_EQ(second.done, range(12, 19));
    EXPECT_EQ(marked(schema::kActivityFlag), QList<int>({1, 2}) + range(11, 19));
    // Everything once: the activity B26 already had is kept, not copied again.
    EXPECT_EQ(dump("SELECT ACTIVIDAD, SERIE - 100 AS S, FAMILIA, CUENTACOMPRAS, CUENTAVENTAS, CUENTAEXISTENCIAS "
                   "FROM ACTIVIDADSERIE WHERE SERIE > 100 ORDER BY 2, 1"),
              dump("SELECT ACTIVIDAD, SERIE AS S, FAMILIA, CUENTACOMPRAS, CUENTAVENTAS, CUENTAEXISTENCIAS "
                   "FROM ACTIVIDADSERIE WHERE EMPRESA = 1 AND SERIE BETWEEN 1 AND 8 ORDER BY 2, 1"));
}

// --- process 3: list-mode filters -------------------------------------------------------

TEST_F(UpdateProcesses, FilterTextsOfEveryColumn) {
    struct Case { QString code; bool invoice; QString where; };
    const Case cases[] = {
        {"A26", false,
         " AND ((SeriesDocumentos.Codigo like \"A26\") OR (SeriesDocumentos.Codigo like \"A26\") OR "
         "(SeriesDocumentos.Codigo like \"A26\"))\r\n"},
        {"E26", true,
         " AND ((SERIESFACTURAS.CODIGO like \"E26\") OR (SERIESFACTURAS.CODIGO like \"E26\") OR "
         "(SERIESFACTURAS.CODIGO like \"E26\"))\r\n"},
        {"B\"6", false,
         " AND ((SeriesDocumentos.Codigo like \"B\"\"6\") OR (SeriesDocumentos.Codigo like \"B\"\"6\") OR "
         "(SeriesDocumentos.Codigo like \"B\"\"6\"))\r\n"},
        {"1%_'", true,
         " AND ((SERIESFACTURAS.CODIGO like \"1%_'\") OR (SERIESFACTURAS.CODIGO like \"1%_'\") OR "
         "(SERIESFACTURAS.CODIGO like \"1%_'\"))\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(updates::filterWhereClause(c.code, c.invoice), c.where) << c.code.toStdString();
        EXPECT_EQ(updates::filterName(c.code, 2026), "Serie (" + c.code + ") 2026");
        EXPECT_EQ(updates::filterSelectedFields(c.code), "Serie (" + c.code + ")\r\n");
    }
    EXPECT_EQ(updates::filterName("A", 2011), "Serie (A) 2011");
    EXPECT_EQ(updates::kFilterSortFields, "CODIGOSERIE\r\nNUMERO\r\n");
}

/// The stored filters of the run's names: through the index by name, or one pass over the
/// filters of the year.
class FilterRun : public WithOrWithoutLookupIndices {};
INSTANTIATE_TEST_SUITE_P(StoredFilters, FilterRun, ::testing::Bool(), lookupIndicesCase);

TEST_P(FilterRun, SevenFiltersPerRowAndInvoiceFiltersOnce) {
    duplicateDemo();
    markBefore(schema::kFiltersFlag, {18});  // FC26 handled earlier
    const int before = scalar("SELECT COUNT(*) FROM FILTROSBUSQUEDAS");
    const int lastId = scalar("SELECT MAX(IDFILTROSBUSQUEDAS) FROM FILTROSBUSQUEDAS");
    const QDateTime start = QDateTime::currentDateTime().addSecs(-2);
    CountingProgress progress;
    updates::updateListFilters(*module, key, progress);

    // Rows 11 to 17: five document filters each; invoice filters for A26 (purchase only:
    // the demo has its sales filter), E26 and R26, once each.
    struct Expected { QString list; QString code; bool invoice; };
    QList<Expected> expected;
    for (const char* code : {"A26", "B26", "P26", "E26", "R26", "T26", "F26"})
        for (const char* list : {"qPedidosCompra", "qAlbaranesCompra", "qPresupuestosVenta", "qPedidosVenta", "qAlbaranesVenta"})
            expected.append({list, code, false});
    expected.append({"qFacturasCompra", "A26", true});
    for (const char* code : {"E26", "R26"})
        for (const char* list : {"qFacturasCompra", "qFacturasVenta"})
            expected.append({list, code, true});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FILTROSBUSQUEDAS"), before + expected.size());

    for (const Expected& e : expected) {
        const QString name = "Serie (" + e.code + ") 2026";
        const Row r = row(QStringLiteral("SELECT * FROM FILTROSBUSQUEDAS WHERE NOMBREQUERY = '%1' AND NOMBREFILTRO = '%2' "
                                         "AND IDFILTROSBUSQUEDAS > %3")
                              .arg(e.list, name)
                              .arg(lastId));
        SCOPED_TRACE((e.list + " " + e.code).toStdString());
        EXPECT_EQ(r.at("CAMPOSSELECCIONADOS").toString(), "Serie (" + e.code + ")\r\n");
        const QString column = e.invoice ? "SERIESFACTURAS.CODIGO" : "SeriesDocumentos.Codigo";
        EXPECT_EQ(r.at("CLAUSULAWHERE").toString(),
                  QString(" AND ((%1 like \"%2\") OR (%1 like \"%2\") OR (%1 like \"%2\"))\r\n").arg(column, e.code));
        EXPECT_EQ(r.at("CAMPOSORDENACION").toString(), "CODIGOSERIE\r\nNUMERO\r\n");
        EXPECT_EQ(toInt(r, "PRIVADO"), 0);
        EXPECT_EQ(toInt(r, "FILTRODEFECTO"), 1);
        EXPECT_EQ(toInt(r, "USUARIOALTA"), 7);
        for (const char* column : {"OBSERVACIONES", "COLUMNASGRIDVISUALIZAR", "FECHAMODIFICACION", "USUARIOMODIFICACION"})
            EXPECT_TRUE(isNull(r, column)) << column;
        EXPECT_GE(r.at("FECHAALTA").toDateTime(), start);
        EXPECT_LE(r.at("FECHAALTA").toDateTime(), QDateTime::currentDateTime().addSecs(2));
    }
    // The demo's own sales filter for A26 is still the only one.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FILTROSBUSQUEDAS WHERE NOMBREQUERY = 'qFacturasVenta' "
                     "AND NOMBREFILTRO = 'Serie (A26) 2026'"),
              1);
    // Row 19 lacks a document series: not selected, not marked; nor are 20 and 21.
    EXPECT_EQ(marked(schema::kFiltersFlag), QList<int>({1, 2}) + range(11, 18));
    EXPECT_EQ(progress.maximum, 7);

    CountingProgress again;
    updates::updateListFilters(*module, key, again);
    EXPECT_EQ(again.maximum, 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FILTROSBUSQUEDAS"), before + expected.size());
}

TEST_F(UpdateProcesses, QuoteInASeriesCodeStaysInsideItsLiteral) {
    copyInvoiceSeries(1, 101, "A\"6");
    copyDocumentSeries(2, 102, "B\"6");
    addRun({11, 102, 2, 101, 1});
    CountingProgress progress;
    updates::updateListFilters(*module, key, progress);
    const QString where = rows("SELECT CLAUSULAWHERE FROM FILTROSBUSQUEDAS WHERE NOMBREQUERY = 'qPedidosVenta' "
                               "AND NOMBREFILTRO = 'Serie (B\"6) 2026'")
                              .at(0)
                              .at("CLAUSULAWHERE")
                              .toString();
    EXPECT_EQ(where, " AND ((SeriesDocumentos.Codigo like \"B\"\"6\") OR (SeriesDocumentos.Codigo like \"B\"\"6\") OR "
                     "(SeriesDocumentos.Codigo like \"B\"\"6\"))\r\n");
    // Run as the ERP runs it, the stored fragment finds exactly that series.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESDOCUMENTOS SeriesDocumentos WHERE (1 = 1)" + where), 1);
    const QString invoiceWhere = rows("SELECT CLAUSULAWHERE FROM FILTROSBUSQUEDAS WHERE NOMBREQUERY = 'qFacturasVenta' "
                                      "AND NOMBREFILTRO = 'Serie (A\"6) 2026'")
                                     .at(0)
                                     .at("CLAUSULAWHERE")
                                     .toString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE (1 = 1)" + invoiceWhere), 1);
}

TEST_F(UpdateProcesses, InvoiceSeriesSharedByTwoRowsGetTheirFiltersOnce) {
    copyInvoiceSeries(1, 101, "A26");
    copyDocumentSeries(1, 101, "A26");
    copyDocumentSeries(2, 102, "B26");
    addRun({11, 101, 1, 101, 1});
    addRun({12, 102, 2, 101, 1});
    exec("DELETE FROM FILTROSBUSQUEDAS WHERE NOMBREFILTRO = 'Serie (A26) 2026'");
    CountingProgress progress;
    updates::updateListFilters(*module, key, progress);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FILTROSBUSQUEDAS WHERE NOMBREFILTRO LIKE '%2026' "
                     "AND NOMBREQUERY NOT LIKE 'qFacturas%'"),
              10);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FILTROSBUSQUEDAS WHERE NOMBREFILTRO LIKE '%2026' "
                     "AND NOMBREQUERY LIKE 'qFacturas%'"),
              2);
}

TEST_F(UpdateProcesses, FilterRunRefusedPartWayResumesWithoutDoublingInvoiceFilters) {
    duplicateDemo();
    refuse("qPresupuestosVenta/Serie (B26) 2026");
    const int before = scalar("SELECT COUNT(*) FROM FILTROSBUSQUEDAS");
    CountingProgress first;
    EXPECT_TRUE(runExpectingRefusal(updates::updateListFilters, first).contains(kRefusalText));
    EXPECT_EQ(marked(schema::kFiltersFlag), QList<int>({1, 2, 11}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FILTROSBUSQUEDAS WHERE NOMBREFILTRO = 'Serie (B26) 2026'"), 2);

    allowAll();
    CountingProgress second;
    updates::updateListFilters(*module, key, second);
    EXPECT_EQ(marked(schema::kFiltersFlag), QList<int>({1, 2}) + range(11, 18));
    // B26's first two lists keep the one filter the stopped run stored when its row is
    // taken up again: no filter, of a document or an invoice list, is ever doubled.
    for (const char* list : {"qPedidosCompra", "qAlbaranesCompra", "qPresupuestosVenta"})
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FILTROSBUSQUEDAS WHERE NOMBREQUERY = '%1' "
                                        "AND NOMBREFILTRO = 'Serie (B26) 2026'")
                             .arg(list)),
                  1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FILTROSBUSQUEDAS WHERE NOMBREFILTRO LIKE '%2026' "
                     "GROUP BY NOMBREQUERY, NOMBREFILTRO HAVING COUNT(*) > 1"),
              0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FILTROSBUSQUEDAS"), before + 8 * 5 + 5);
}

// --- what a process is about to do -------------------------------------------------------

TEST_F(UpdateProcesses, ThePreviewCountsWhatTheRunThenDoesAndNothingAfterIt) {
    duplicateDemo();
    useErpAdministrator(QList<std::pair<int, int>>{{10, 1}});
    struct Case {
        int process;
        QString flag;
        QString records;  // counted before and after the run: its difference is what it made
    };
    const Case cases[] = {
        {2, schema::kActivityFlag, "SELECT COUNT(*) FROM ACTIVIDADSERIE"},
        {3, schema::kFiltersFlag, "SELECT COUNT(*) FROM FILTROSBUSQUEDAS"},
        {6, schema::kProductionFlag, "SELECT (SELECT COUNT(*) FROM CONFPROD WHERE SERIEPARABIERTO > 100) + "
                                      "(SELECT COUNT(*) FROM CONFPROD WHERE SERIEPARCERRADO > 100) FROM RDB$DATABASE"},
        // The preference rows changed, each journaled once.
        {5, schema::kPreferencesFlag, "SELECT COUNT(*) FROM ASISTENTESERIESDIARIO WHERE TABLA = 'PREFERENCIASUSUARIOS'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.process);
        const updates::Preview before = updates::preview(*module, key, c.process);
        const int recordsBefore = scalar(c.records);
        const int markedBefore = int(marked(c.flag).size());
        CountingProgress progress;
        updates::runUpdateProcess(*module, key, c.process, progress);
        EXPECT_EQ(before.records, scalar(c.records) - recordsBefore);
        EXPECT_EQ(before.rows, int(marked(c.flag).size()) - markedBefore);
        EXPECT_GT(before.rows, 0);
        const updates::Preview after = updates::preview(*module, key, c.process);
        EXPECT_EQ(after.rows, 0);
        EXPECT_EQ(after.records, 0);
    }
}

// The preferences' preview names each user's change, as the process then makes it.
TEST_F(UpdateProcesses, ThePreferencesPreviewListsEachUsersChange) {
    duplicateDemo();
    copyDocumentSeries(2, 109, "N26");
    addRun({22, 109, 109, 101, 1});  // a series made in the wizard: its id stays, its code follows
    exec("UPDATE PREFERENCIASUSUARIOS SET VALOR = '109' WHERE IDPREFERENCIASUSUARIOS = 29");  // PEÑALVER's 94
    // A user without the code preference of a pair.
    exec("DELETE FROM PREFERENCIASUSUARIOS WHERE IDPREFERENCIASUSUARIOS = 21");  // ANTONIO's 58
    const updates::Preview p = updates::preview(*module, key, 5);
    EXPECT_EQ(p.rows, 9);
    EXPECT_EQ(p.records, 22);
    EXPECT_EQ(updates::previewText(5, p), "Series por examinar: 9. Preferencias de usuario que se cambiarán: 22.");
    EXPECT_EQ(p.changes, QStringList({"SYSDBA, preferencias 93 y 27: A25 → A26",
                                      "SYSDBA, preferencias 94 y 28: B25 → B26",
                                      "SYSDBA, preferencias 97 y 58: P25 → P26",
                                      "SYSDBA, preferencias 98 y 59: A25 → A26",
                                      "SYSDBA, preferencias 99 y 60: T25 → T26",
                                      "SYSDBA, preferencias 100 y 61: F25 → F26",
                                      "ANTONIO, preferencias 93 y 27: B25 → B26",
                                      "ANTONIO, preferencia 97: E25 → E26",
                                      "MARÍA JOSÉ, preferencias 93 y 27: A25 → A26",
                                      "MARÍA JOSÉ, preferencias 99 y 60: R25 → R26",
                                      "MARÍA JOSÉ, preferencias 100 y 61: FC25 → FC26",
                                      "PEÑALVER, preferencia 28: A24 → N26"}));

    useErpAdministrator(QList<std::pair<int, int>>{{10, 1}});
    CountingProgress progress;
    updates::updateUserPreferences(*module, key, progress);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIESDIARIO WHERE TABLA = 'PREFERENCIASUSUARIOS'"), p.records);
    const updates::Preview after = updates::preview(*module, key, 5);
    EXPECT_EQ(after.rows, 0);
    EXPECT_TRUE(after.changes.isEmpty());
}

// The accounting link's preview: only the rows not yet marked, and whether the link can be set.
TEST_F(UpdateProcesses, TheAccountingLinkPreviewCountsTheRowsLeftAndSaysWhenTheLinkStaysPending) {
    duplicateDemo();
    markBefore(schema::kAccountingLinkFlag, {11, 12});
    struct Case {
        const char* name;
        std::function<void()> administrator;
        QString text;
    };
    const Case cases[] = {
        {"not opened", [] {},
         "El enlace contable quedará pendiente: no se puede leer el Administrador de Zubal4 SQL. Quedan 7 registros "
         "del ejercicio sin marcar."},
        {"opened, its lists not read", [this] { openAccountingAdministrator(false); },
         "El enlace contable quedará pendiente: no se puede leer el Administrador de Zubal4 SQL. Quedan 7 registros "
         "del ejercicio sin marcar."},
        {"opened with its lists", [this] { openAccountingAdministrator(); },
         "Se guardará el enlace contable en la ficha de la empresa y se marcarán 7 registros del ejercicio."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.administrator();
        EXPECT_EQ(updates::previewText(4, updates::preview(*module, key, 4)), c.text);
    }
}

// --- process 4: accounting link --------------------------------------------------------

TEST_F(UpdateProcesses, AccountingLinkStoresTheCompanyRecordAndMarksTheYear) {
    duplicateDemo();
    const QString others = "SELECT * FROM EMPRESAS WHERE IDEMPRESAS = 2";
    const QStringList companyTwo = dump(others);
    const Row before = row("SELECT * FROM EMPRESAS WHERE IDEMPRESAS = 1");
    module->tEmpresas.edit();
    module->tEmpresas.fieldByName("NOMBREEJERCICIOZ4").setAsString("Sucursal Norte Ibérica, S.L.");
    module->tEmpresas.fieldByName("EJERCICIOZ4").setAsString("2026");
    linkAccounting();

    Row after = row("SELECT * FROM EMPRESAS WHERE IDEMPRESAS = 1");
    EXPECT_EQ(after.at("NOMBREEJERCICIOZ4").toString(), "Sucursal Norte Ibérica, S.L.");
    EXPECT_EQ(after.at("EJERCICIOZ4").toString(), "2026");
    // The rest of the record, pictures included, is stored as it was.
    after["NOMBREEJERCICIOZ4"] = before.at("NOMBREEJERCICIOZ4");
    after["EJERCICIOZ4"] = before.at("EJERCICIOZ4");
    EXPECT_TRUE(after == before);
    EXPECT_EQ(dump(others), companyTwo);
    EXPECT_EQ(module->tEmpresas.state(), zk::DataSetState::Browse);
    // Every row of 2026 and company 1, whatever its other flags; not 20 nor 21.
    EXPECT_EQ(marked(schema::kAccountingLinkFlag), QList<int>({1, 2}) + range(11, 19));
    EXPECT_FALSE(module->tAsistenteSeries.active());
}

TEST_F(UpdateProcesses, AccountingLinkWithoutEditingMarksNothingAndARefusedPostNeither) {
    duplicateDemo();
    linkAccounting();  // the record is not being edited
    EXPECT_EQ(marked(schema::kAccountingLinkFlag), QList<int>({1, 2}));

    refuse("EMPRESAS/1");
    module->tEmpresas.edit();
    EXPECT_THROW(linkAccounting(), std::exception);
    EXPECT_EQ(marked(schema::kAccountingLinkFlag), QList<int>({1, 2}));
    EXPECT_TRUE(module->tEmpresas.editing());

    allowAll();
    linkAccounting();
    EXPECT_EQ(marked(schema::kAccountingLinkFlag), QList<int>({1, 2}) + range(11, 19));
}

TEST_F(UpdateProcesses, AccountingLinkKeepsWhatOthersStoredInTheCompanyRecordSinceStartUp) {
    duplicateDemo();
    // Another user of the ERP commits a change to the company record after the wizard
    // read it; the accounting link the combo boxes chose still goes in.
    const std::pair<const char*, const char*> changes[] = {{"TELEFONO1", "'968 000 111'"},
                                                           {"NOMBRE", "'Ibérica de Pruebas, S.A.'"},
                                                           {"NOMBREEJERCICIOZ4", "'Otra contabilidad'"}};
    for (auto [column, value] : changes) {
        SCOPED_TRACE(column);
        module->tEmpresas.close();
        module->tEmpresas.open();
        module->tEmpresas.edit();
        module->tEmpresas.fieldByName("NOMBREEJERCICIOZ4").setAsString("Sucursal Norte Ibérica, S.L.");
        module->tEmpresas.fieldByName("EJERCICIOZ4").setAsString("2026");
        const QString wanted = QString(value).mid(1).chopped(1);
        exec(QStringLiteral("UPDATE EMPRESAS SET %1 = %2 WHERE IDEMPRESAS = 1").arg(column, value));
        linkAccounting();
        const Row after = row("SELECT * FROM EMPRESAS WHERE IDEMPRESAS = 1");
        if (QLatin1String(column) != QLatin1String("NOMBREEJERCICIOZ4")) {
            EXPECT_EQ(after.at(column).toString(), wanted);
        }
        EXPECT_EQ(after.at("NOMBREEJERCICIOZ4").toString(), "Sucursal Norte Ibérica, S.L.");
        EXPECT_EQ(after.at("EJERCICIOZ4").toString(), "2026");
    }
}

// --- process 5: user preferences ---------------------------------------------------------

class UserPreferences : public UpdateProcesses {
protected:
    /// Preferences of company 1 and group 1 by (user, number).
    std::map<std::pair<int, int>, QString> preferences() {
        std::map<std::pair<int, int>, QString> out;
        for (const Row& r : rows("SELECT USUARIO, PREFERENCIAS, VALOR FROM PREFERENCIASUSUARIOS "
                                 "WHERE EMPRESA = 1 AND GRUPOEMPRESAS = 1"))
            out[{toInt(r, "USUARIO"), toInt(r, "PREFERENCIAS")}] =
                r.at("VALOR").isNull() ? QString("<null>") : r.at("VALOR").toString();
        return out;
    }
    QStringList otherPreferences() {
        return dump("SELECT * FROM PREFERENCIASUSUARIOS WHERE EMPRESA <> 1 OR GRUPOEMPRESAS <> 1 ORDER BY 1");
    }
};

TEST_F(UserPreferences, FileNameOfTheDatabasePath) {
    const std::pair<QString, QString> cases[] = {
        {"C:\\Morvek2SQL\\Datos\\EMPRESA.GDB", "EMPRESA.GDB"},
        {"SERVIDOR:D:\\Datos\\Empresa Uno.gdb", "Empresa Uno.gdb"},
        {"/var/lib/morvek/demo.fdb", "demo.fdb"},
        {"localhost:/datos/demo.fdb", "demo.fdb"},
        {"demo.fdb", "demo.fdb"},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(updates::databaseFileName(path), name) << path.toStdString();
}

// Each user's own id preference that names an outgoing series follows that series' copy,
// with the same user's code preference; values naming other series stay, nothing is
// inserted. The users the administrator lists are found by name as the server compares
// names, and go first; the other users of the company and group follow.
TEST_F(UserPreferences, EachUserFollowsTheirOwnSeriesHoweverTheirNameIsStored) {
    struct Case {
        const char* name;
        QList<std::pair<int, int>> access;  // (administrator user, database)
        QStringList business, administrator;  // statements run first on each database
        int steps;      // users gone through: the listed rows, then the others
        int firstUser;  // the business user whose preferences are stored first
    };
    const Case cases[] = {
        {"every demo user listed", {{10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}}, {}, {}, 5, 1},
        // INVITADO has none of the six: the other users of the company and group still follow.
        {"only a user without series preferences listed", {{14, 1}}, {}, {}, 5, 1},
        {"a name with trailing blanks in the business database", {{12, 1}},
         {"UPDATE USUARIOS SET USUARIO = 'MARÍA JOSÉ   ' WHERE IDUSUARIOS = 3"}, {}, 4, 3},
        {"a fixed-width name in the administrator", {{12, 1}}, {},
         {"ALTER TABLE USUARIOS ALTER NOMBRE TYPE CHAR(64)"}, 4, 3},
        {"a fixed-width name in the business database", {{12, 1}},
         {"ALTER TABLE USUARIOS ALTER USUARIO TYPE CHAR(64)"}, {}, 4, 3},
    };
    // (user, preference) -> value after the run; the rest as before. SYSDBA (1) names A25,
    // B25, P25, A25, T25 and F25; ANTONIO (2) B25 and E25, and nothing in 94; MARÍA JOSÉ (3)
    // A25, R25 and FC25; PEÑALVER (4) a series of 2024, which stays; INVITADO (5) has no row.
    const std::map<std::pair<int, int>, QString> changed{
        {{1, 93}, "101"}, {{1, 27}, "A26"}, {{1, 94}, "102"}, {{1, 28}, "B26"}, {{1, 97}, "103"},
        {{1, 58}, "P26"}, {{1, 98}, "101"}, {{1, 59}, "A26"}, {{1, 99}, "106"}, {{1, 60}, "T26"},
        {{1, 100}, "107"}, {{1, 61}, "F26"}, {{2, 93}, "102"}, {{2, 27}, "B26"}, {{2, 97}, "104"},
        {{2, 58}, "E26"}, {{3, 93}, "101"}, {{3, 27}, "A26"}, {{3, 99}, "105"}, {{3, 60}, "R26"},
        {{3, 100}, "108"}, {{3, 61}, "FC26"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        duplicateDemo();
        useErpAdministrator(c.access);
        for (const QString& sql : c.business)
            exec(sql);
        for (const QString& sql : c.administrator) {
            auto s = adminQ7->open();
            s->exec(sql);
        }
        const auto before = preferences();
        const QStringList others = otherPreferences();
        const int count = scalar("SELECT COUNT(*) FROM PREFERENCIASUSUARIOS");
        CountingProgress progress;
        updates::updateUserPreferences(*module, key, progress);

        auto expected = before;
        for (const auto& [at, value] : changed)
            expected.at(at) = value;
        EXPECT_EQ(preferences(), expected);
        EXPECT_EQ(preferences().at({2, 94}), "<null>");
        EXPECT_EQ(preferences().at({4, 28}), "A24");
        EXPECT_FALSE(preferences().count({5, 93}));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM PREFERENCIASUSUARIOS"), count);
        EXPECT_EQ(otherPreferences(), others);
        EXPECT_EQ(progress.maximum, c.steps);
        EXPECT_EQ(progress.steps, c.steps);
        EXPECT_EQ(scalar("SELECT P.USUARIO FROM PREFERENCIASUSUARIOS P WHERE P.IDPREFERENCIASUSUARIOS = (SELECT D.IDREGISTRO "
                         "FROM ASISTENTESERIESDIARIO D WHERE D.IDASISTENTESERIESDIARIO = (SELECT MIN(D2.IDASISTENTESERIESDIARIO) "
                         "FROM ASISTENTESERIESDIARIO D2 WHERE D2.TABLA = 'PREFERENCIASUSUARIOS'))"),
                  c.firstUser);
        // Every changed row journaled with its value before and after.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIESDIARIO WHERE TABLA = 'PREFERENCIASUSUARIOS' AND "
                         "OPERACION = 'CAMBIO'"),
                  int(changed.size()));
        EXPECT_EQ(marked(schema::kPreferencesFlag), QList<int>({1, 2}) + range(11, 18));
        EXPECT_FALSE(module->IBDAdministrador.connected());

        // A second run goes through the users again and changes nothing.
        CountingProgress again;
        updates::updateUserPreferences(*module, key, again);
        EXPECT_EQ(again.maximum, c.steps);
        EXPECT_EQ(preferences(), expected);
    }
}

TEST_F(UserPreferences, NoUserOfTheCompanyWithSeriesPreferencesMarksNothing) {
    duplicateDemo();
    useErpAdministrator(QList<std::pair<int, int>>{{14, 1}, {15, 1}});  // INVITADO; EXTERNO has no business user
    // Nobody of the company and group has a value for one of the six.
    exec("UPDATE PREFERENCIASUSUARIOS SET VALOR = NULL WHERE EMPRESA = 1 AND GRUPOEMPRESAS = 1 AND PREFERENCIAS IN "
         "(93, 94, 97, 98, 99, 100)");
    const auto before = preferences();
    CountingProgress progress;
    updates::updateUserPreferences(*module, key, progress);
    EXPECT_EQ(preferences(), before);
    EXPECT_EQ(marked(schema::kPreferencesFlag), QList<int>({1, 2}));
}

TEST_F(UserPreferences, SeriesCreatedInTheWizardKeepsItsIdAndGetsItsCode) {
    duplicateDemo();
    copyDocumentSeries(2, 109, "N26");
    addRun({22, 109, 109, 101, 1});
    exec("UPDATE PREFERENCIASUSUARIOS SET VALOR = '109' WHERE PREFERENCIAS = 94 AND USUARIO = 1 AND EMPRESA = 1 "
         "AND GRUPOEMPRESAS = 1");
    useErpAdministrator(QList<std::pair<int, int>>{{10, 1}});
    CountingProgress progress;
    updates::updateUserPreferences(*module, key, progress);
    EXPECT_EQ(preferences().at({1, 94}), "109");
    EXPECT_EQ(preferences().at({1, 28}), "N26");
    // ANTONIO names no series in 94: his code preference stays empty.
    EXPECT_EQ(preferences().at({2, 28}), "<null>");
}

TEST_F(UserPreferences, APairIsRePointedOnlyFromTheOutgoingSeriesOrWhenLeftHalfDone) {
    // Row 15 carries R25 (5) into R26 (105), row 12 B25 (2) into B26 (102), row 11 A25 (1)
    // into A26 (101); 9 is a series of 2024 that no row carries.
    struct Case {
        const char* name;
        const char* first93;
        const char* first27;
        const char* others93[2];  // users 2 and 3
        QStringList expected93, expected27;
    };
    const Case cases[] = {
        {"on the outgoing series", "5", "A25", {"9", "9"}, {"105", "9", "9"}, {"R26", "B25", "A25"}},
        {"each on an outgoing series of their own", "5", "A25", {"2", "1"}, {"105", "102", "101"},
         {"R26", "B26", "A26"}},
        {"the user's own choice of the new series, with its code", "105", "R26", {"9", "9"},
         {"105", "9", "9"}, {"R26", "B25", "A25"}},
        {"the user's own choice of the new series, another code", "105", "A25", {"9", "9"},
         {"105", "9", "9"}, {"A25", "B25", "A25"}},
        {"left by a run stopped between the pair's two updates", "105", "A25", {"105", "105"},
         {"105", "105", "105"}, {"R26", "R26", "R26"}},
    };
    duplicateDemo();
    useErpAdministrator(QList<std::pair<int, int>>{{10, 1}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto setPreference = [&](int user, int number, const char* value) {
            exec(QStringLiteral("UPDATE PREFERENCIASUSUARIOS SET VALOR = '%1' WHERE USUARIO = %2 AND PREFERENCIAS = %3 "
                                "AND EMPRESA = 1 AND GRUPOEMPRESAS = 1")
                     .arg(value).arg(user).arg(number));
        };
        setPreference(1, 93, c.first93);
        setPreference(1, 27, c.first27);
        setPreference(2, 93, c.others93[0]);
        setPreference(3, 93, c.others93[1]);
        setPreference(2, 27, "B25");
        setPreference(3, 27, "A25");
        exec("UPDATE ASISTENTESERIES SET SERIESPREFERENCIAS_SN = 0");
        CountingProgress progress;
        updates::updateUserPreferences(*module, key, progress);
        const auto after = preferences();
        EXPECT_EQ(QStringList({after.at({1, 93}), after.at({2, 93}), after.at({3, 93})}), c.expected93);
        EXPECT_EQ(QStringList({after.at({1, 27}), after.at({2, 27}), after.at({3, 27})}), c.expected27);
    }
}

TEST_F(UserPreferences, RunRefusedBetweenAPairsUpdatesResumesWithTheCodeFollowing) {
    duplicateDemo();
    useErpAdministrator(QList<std::pair<int, int>>{{10, 1}});
    const auto before = preferences();
    refuse("27/A26");  // the code of 93, after its id has been written
    CountingProgress first;
    EXPECT_TRUE(runExpectingRefusal(updates::updateUserPreferences, first).contains(kRefusalText));
    // The pair is one commit: the id went back with its refused code.
    EXPECT_EQ(preferences().at({1, 93}), before.at({1, 93}));
    EXPECT_EQ(preferences().at({1, 27}), "A25");
    EXPECT_EQ(marked(schema::kPreferencesFlag), QList<int>({1, 2}));
    EXPECT_TRUE(module->IBDAdministrador.connected());

    allowAll();
    CountingProgress second;
    updates::updateUserPreferences(*module, key, second);
    EXPECT_EQ(preferences().at({1, 93}), "101");
    EXPECT_EQ(preferences().at({1, 27}), "A26");
    EXPECT_EQ(preferences().at({3, 27}), "A26");
    EXPECT_EQ(preferences().at({1, 98}), "101");
    EXPECT_EQ(preferences().at({1, 59}), "A26");
    EXPECT_EQ(marked(schema::kPreferencesFlag), QList<int>({1, 2}) + range(11, 18));
}

TEST_F(UserPreferences, AdministratorDatabaseNotReachedMarksNothing) {
    duplicateDemo();
    useErpAdministrator();
    settings::writeValue(settings::kMorvekKey, "BDAdministradorQ7SQL", settings::Value(QString("/no/such/AdministracionQ7.GDB")));
    const auto before = preferences();
    Messages messages;
    CountingProgress progress;
    updates::updateUserPreferences(*module, key, progress);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].startsWith("Atención, No consiguió conectar a la Base de Datos del Administrador de "
                                             "Morvek2 SQL\r\nRuta: /no/such/AdministracionQ7.GDB\r\n - "))
        << messages.shown[0].toStdString();
    EXPECT_EQ(preferences(), before);
    EXPECT_EQ(marked(schema::kPreferencesFlag), QList<int>({1, 2}));
    EXPECT_EQ(progress.maximum, -1);
}

TEST_F(UserPreferences, ValueThatIsNotAnIntegerStopsTheRun) {
    duplicateDemo();
    useErpAdministrator(QList<std::pair<int, int>>{{10, 1}});
    exec("UPDATE PREFERENCIASUSUARIOS SET VALOR = 'A25' WHERE IDPREFERENCIASUSUARIOS = 1");
    CountingProgress progress;
    EXPECT_EQ(runExpectingRefusal(updates::updateUserPreferences, progress), "'A25' no es un valor entero válido");
    EXPECT_EQ(marked(schema::kPreferencesFlag), QList<int>({1, 2}));
}

// --- process 6: production settings -----------------------------------------------------

class ProductionSettings : public UpdateProcesses {
protected:
    std::pair<QString, QString> settingsOfCompanyOne() {
        const Row r = row("SELECT SERIEPARABIERTO, SERIEPARCERRADO FROM CONFPROD WHERE EMPRESA = 1");
        auto text = [](const Value& v) { return v.isNull() ? QString("<null>") : v.toString(); };
        return {text(r.at("SERIEPARABIERTO")), text(r.at("SERIEPARCERRADO"))};
    }
};

TEST_F(ProductionSettings, DuplicatedSeriesAreRePointedAndEveryRowMarked) {
    struct Case { const char* open; const char* closed; QString newOpen; QString newClosed; };
    const Case cases[] = {
        {"7", "8", "107", "108"},        // the demo's settings
        {"3", "3", "103", "103"},        // both on one series
        {"9", "2", "9", "102"},          // only the closed one was duplicated
        {"10", "14", "10", "14"},        // neither was duplicated
        {"NULL", "5", "<null>", "105"},  // a null setting stays null
    };
    duplicateDemo();
    const QStringList companyTwo = dump("SELECT * FROM CONFPROD WHERE EMPRESA = 2");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.open) + "/" + c.closed);
        exec(QStringLiteral("UPDATE CONFPROD SET SERIEPARABIERTO = %1, SERIEPARCERRADO = %2 WHERE EMPRESA = 1")
                 .arg(QLatin1String(c.open), QLatin1String(c.closed)));
        exec("UPDATE ASISTENTESERIES SET SERIESPRODUCCION_SN = 0 WHERE IDASISTENTESERIES > 10");
        CountingProgress progress;
        updates::updateProductionSettings(*module, key, progress);
        EXPECT_EQ(settingsOfCompanyOne(), std::make_pair(c.newOpen, c.newClosed));
        EXPECT_EQ(marked(schema::kProductionFlag), QList<int>({1, 2}) + range(11, 18));
        EXPECT_EQ(progress.maximum, 8);
    }
    EXPECT_EQ(dump("SELECT * FROM CONFPROD WHERE EMPRESA = 2"), companyTwo);
}

TEST_F(ProductionSettings, BothSettingsGoByTwoPostsAndARefusedOneResumes) {
    duplicateDemo();
    exec("UPDATE CONFPROD SET SERIEPARABIERTO = 3, SERIEPARCERRADO = 3 WHERE EMPRESA = 1");
    markBefore(schema::kProductionFlag, {11, 12});
    // The second post (closed series) is refused: the first has been stored by itself.
    refuse("103/103");
    CountingProgress first;
    EXPECT_TRUE(runExpectingRefusal(updates::updateProductionSettings, first).contains(kRefusalText));
    EXPECT_EQ(settingsOfCompanyOne(), std::make_pair(QString("103"), QString("3")));
    EXPECT_EQ(marked(schema::kProductionFlag), QList<int>({1, 2, 11, 12}));

    allowAll();
    CountingProgress second;
    updates::updateProductionSettings(*module, key, second);
    EXPECT_EQ(second.maximum, 6);  // 13 to 18
    EXPECT_EQ(settingsOfCompanyOne(), std::make_pair(QString("103"), QString("103")));
    EXPECT_EQ(marked(schema::kProductionFlag), QList<int>({1, 2}) + range(11, 18));
}

TEST_F(ProductionSettings, CompanyWithoutSettingsGetsNoneAndRowsAreMarked) {
    duplicateDemo();
    exec("DELETE FROM CONFPROD WHERE EMPRESA = 1");
    CountingProgress progress;
    updates::updateProductionSettings(*module, key, progress);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CONFPROD WHERE EMPRESA = 1"), 0);
    EXPECT_EQ(marked(schema::kProductionFlag), QList<int>({1, 2}) + range(11, 18));
}

// --- stopped by the person ------------------------------------------------------------

/// Progress whose person asks the run to stop once it has gone through `after` rows (or
/// users, then marks): the process asks only between two whole ones.
struct StoppingProgress : CountingProgress {
    explicit StoppingProgress(int after) : after(after) {}
    void doing(const QString& what, int done, int total) override {
        if (total > 0 && done > 0)
            ++goneThrough;
        lines << what;
    }
    bool stopRequested() const override { return goneThrough >= after; }
    int after;
    int goneThrough = 0;
    QStringList lines;
};

// A run stopped between two rows (or users) leaves each one it went through whole and
// marked, the rest unmarked and its run open in the journal, so that the menu offers it
// again; the next run takes up the rest and leaves what one uninterrupted run leaves.
TEST_F(UpdateProcesses, StoppedBetweenTwoRowsTheNextRunFinishesAsAnUninterruptedOne) {
    struct Case {
        const char* name;
        int process;
        QString flag;
        int after;        // rows, or users then marks, gone through before the stop
        int markedAtStop; // rows marked by the stopped run
        QString written;  // what the process writes, without keys or times
    };
    const QString filters = "SELECT NOMBREQUERY, NOMBREFILTRO, CAMPOSSELECCIONADOS, CLAUSULAWHERE, PRIVADO, "
                            "FILTRODEFECTO, CAMPOSORDENACION FROM FILTROSBUSQUEDAS ORDER BY 1, 2";
    const Case cases[] = {
        {"activities, after the first row", 2, schema::kActivityFlag, 1, 1,
         "SELECT * FROM ACTIVIDADSERIE ORDER BY SERIE, ACTIVIDAD, EMPRESA"},
        {"filters, after three rows", 3, schema::kFiltersFlag, 3, 3, filters},
        {"preferences, after the first user", 5, schema::kPreferencesFlag, 1, 0,
         "SELECT * FROM PREFERENCIASUSUARIOS ORDER BY 1"},
        {"preferences, after every user and one mark", 5, schema::kPreferencesFlag, 6, 1,
         "SELECT * FROM PREFERENCIASUSUARIOS ORDER BY 1"},
        {"production, after the first row", 6, schema::kProductionFlag, 1, 1, "SELECT * FROM CONFPROD ORDER BY 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = [&] {
            TearDown();
            SetUp();
            duplicateDemo();
            useErpAdministrator();
        };
        fresh();
        CountingProgress whole;
        updates::runUpdateProcess(*module, key, c.process, whole);
        const QStringList uninterrupted = dump(c.written);
        const QList<int> markedByOne = marked(c.flag);

        fresh();
        const int markedBefore = int(marked(c.flag).size());
        StoppingProgress stopping(c.after);
        updates::runUpdateProcess(*module, key, c.process, stopping);
        EXPECT_EQ(int(marked(c.flag).size()) - markedBefore, c.markedAtStop);
        EXPECT_EQ(int(stopping.done.size()), c.markedAtStop);
        EXPECT_TRUE(module->journal.runState(key, c.process).open);
        EXPECT_FALSE(module->IBDAdministrador.connected());

        CountingProgress rest;
        updates::runUpdateProcess(*module, key, c.process, rest);
        EXPECT_FALSE(module->journal.runState(key, c.process).open);
        EXPECT_EQ(marked(c.flag), markedByOne);
        EXPECT_EQ(dump(c.written), uninterrupted);
    }
}

// A stop asked for as the last row is gone through, or before a run with nothing to do,
// finds nothing left to stop: the run is complete.
TEST_F(UpdateProcesses, AStopWithNothingLeftToDoLeavesTheRunComplete) {
    duplicateDemo();
    useErpAdministrator();
    // Rows (process 5: users, then marks) each run goes through.
    const std::pair<int, int> cases[] = {{2, 9}, {3, 8}, {5, 5 + 8}, {6, 8}};
    for (auto [process, all] : cases) {
        SCOPED_TRACE(process);
        StoppingProgress atTheLast(all);
        updates::runUpdateProcess(*module, key, process, atTheLast);
        EXPECT_EQ(atTheLast.goneThrough, all);
        EXPECT_FALSE(module->journal.runState(key, process).open);
        StoppingProgress rightAway(0);
        updates::runUpdateProcess(*module, key, process, rightAway);
        EXPECT_FALSE(module->journal.runState(key, process).open);
    }
}

// --- the journal of processes 2 and 3 ----------------------------------------------------

class ExactJournal : public UpdateProcesses {
protected:
    std::set<QString> created(const QString& table) {
        std::set<QString> out;
        for (const Row& r : rows(QStringLiteral("SELECT IDREGISTRO, COLUMNA, VALORDESPUES FROM ASISTENTESERIESDIARIO "
                                                "WHERE OPERACION = 'ALTA' AND TABLA = '%1'").arg(table)))
            out.insert(r.at("IDREGISTRO").toString() + "/" +
                       (r.at("COLUMNA").isNull() ? QString() : r.at("COLUMNA").toString()) + "/" +
                       (r.at("VALORDESPUES").isNull() ? QString() : r.at("VALORDESPUES").toString()));
        return out;
    }
};

// Each activity row the run inserts is journaled by its series and activity; a row the new
// series held before the run is not.
TEST_F(ExactJournal, ActivityRowsInsertedAndOnlyThoseAreJournaledEachByItsSeriesAndActivity) {
    duplicateDemo();
    exec("INSERT INTO ACTIVIDADSERIE (ACTIVIDAD, SERIE, EMPRESA) VALUES (3, 101, 1)");
    CountingProgress progress;
    updates::updateSeriesPerActivity(*module, key, progress);
    std::set<QString> expected;
    for (const Row& r : rows("SELECT SERIE, ACTIVIDAD FROM ACTIVIDADSERIE WHERE SERIE > 100 AND NOT (SERIE = 101 AND "
                             "ACTIVIDAD = 3)"))
        expected.insert(r.at("SERIE").toString() + "/ACTIVIDAD/" + r.at("ACTIVIDAD").toString());
    EXPECT_EQ(expected.size(), 10u);  // eleven copied rows but the one there before
    EXPECT_EQ(created("ACTIVIDADSERIE"), expected);
}

// Each filter the run inserts is journaled by its key; a filter that was stored before is not.
TEST_F(ExactJournal, FiltersInsertedAndOnlyThoseAreJournaledEachByItsKey) {
    duplicateDemo();
    const int lastId = scalar("SELECT MAX(IDFILTROSBUSQUEDAS) FROM FILTROSBUSQUEDAS");
    CountingProgress progress;
    updates::updateListFilters(*module, key, progress);
    std::set<QString> expected;
    for (const Row& r : rows(QStringLiteral("SELECT IDFILTROSBUSQUEDAS, NOMBREQUERY, NOMBREFILTRO FROM FILTROSBUSQUEDAS "
                                            "WHERE IDFILTROSBUSQUEDAS > %1").arg(lastId)))
        expected.insert(r.at("IDFILTROSBUSQUEDAS").toString() + "//" + r.at("NOMBREQUERY").toString() + " - " +
                        r.at("NOMBREFILTRO").toString());
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(created("FILTROSBUSQUEDAS"), expected);
}

// --- process 3: which stored filter stops the default one --------------------------------

TEST_F(UpdateProcesses, OnlyAnEqualStoredFilterStopsTheDefaultOne) {
    copyInvoiceSeries(1, 101, "A26");
    copyDocumentSeries(1, 101, "A26");
    addRun({11, 101, 1, 101, 1});
    const QString selected = "'Serie (A26)' || ASCII_CHAR(13) || ASCII_CHAR(10)";
    const QString where = "' AND ((SeriesDocumentos.Codigo like \"A26\") OR (SeriesDocumentos.Codigo like \"A26\") OR "
                          "(SeriesDocumentos.Codigo like \"A26\"))' || ASCII_CHAR(13) || ASCII_CHAR(10)";
    const QString sort = "'CODIGOSERIE' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'NUMERO' || ASCII_CHAR(13) || "
                         "ASCII_CHAR(10)";
    struct Case {
        const char* name;
        QString list, selected, where, sort;
        int privado, defecto;
        bool made;  // whether the run still makes the public default filter
    };
    const Case cases[] = {
        {"equal", "qPedidosVenta", selected, where, sort, 0, 1, false},
        {"private", "qPedidosVenta", selected, where, sort, 1, 1, true},
        {"not default", "qPedidosVenta", selected, where, sort, 0, 0, true},
        {"other where", "qPedidosVenta", selected, "' AND (1 = 1)'", sort, 0, 1, true},
        {"other fields", "qPedidosVenta", "'Codigo'", where, sort, 0, 1, true},
        {"other order", "qPedidosVenta", selected, where, "'FECHA'", 0, 1, true},
        {"other list", "qClientes", selected, where, sort, 0, 1, true},
    };
    const QString ours = "SELECT COUNT(*) FROM FILTROSBUSQUEDAS WHERE NOMBREQUERY = 'qPedidosVenta' AND NOMBREFILTRO = "
                         "'Serie (A26) 2026'";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM FILTROSBUSQUEDAS WHERE NOMBREFILTRO = 'Serie (A26) 2026' AND NOMBREQUERY <> 'qFacturasVenta'");
        exec("UPDATE ASISTENTESERIES SET SERIESFILTROS_SN = 0 WHERE IDASISTENTESERIES = 11");
        exec(QStringLiteral("INSERT INTO FILTROSBUSQUEDAS (IDFILTROSBUSQUEDAS, NOMBREFILTRO, NOMBREQUERY, "
                            "CAMPOSSELECCIONADOS, CLAUSULAWHERE, CAMPOSORDENACION, PRIVADO, FILTRODEFECTO, USUARIOALTA) "
                            "VALUES (GEN_ID(GENIDFILTROSBUSQUEDAS, 1), 'Serie (A26) 2026', '%1', %2, %3, %4, %5, %6, 3)")
                 .arg(c.list, c.selected, c.where, c.sort)
                 .arg(c.privado)
                 .arg(c.defecto));
        const int before = scalar(ours);
        CountingProgress progress;
        updates::updateListFilters(*module, key, progress);
        EXPECT_EQ(scalar(ours), before + (c.made ? 1 : 0));
        // Whatever was there, the list has exactly one filter as the process writes it.
        EXPECT_EQ(scalar(ours + " AND PRIVADO = 0 AND FILTRODEFECTO = 1 AND CAMPOSSELECCIONADOS = " + selected +
                         " AND CLAUSULAWHERE = " + where + " AND CAMPOSORDENACION = " + sort),
                  1);
        EXPECT_EQ(marked(schema::kFiltersFlag), QList<int>({1, 2, 11}));
    }
}

// An invoice list shows one filter of each name to everyone: a public filter of the name
// stops the process's, whatever its texts and whether or not it is the default one; a
// private one alone does not.
TEST_F(UpdateProcesses, APublicInvoiceFilterOfTheNameStopsTheDefaultOneWhateverItsTexts) {
    copyInvoiceSeries(1, 101, "A26");
    copyDocumentSeries(1, 101, "A26");
    addRun({11, 101, 1, 101, 1});
    const QString selected = "'Serie (A26)' || ASCII_CHAR(13) || ASCII_CHAR(10)";
    const QString where = "' AND ((SERIESFACTURAS.CODIGO like \"A26\") OR (SERIESFACTURAS.CODIGO like \"A26\") OR "
                          "(SERIESFACTURAS.CODIGO like \"A26\"))' || ASCII_CHAR(13) || ASCII_CHAR(10)";
    const QString otherSelected = "'Codigo'", otherWhere = "' AND (SERIESFACTURAS.CODIGO = ''A26'')'";
    struct Stored {
        QString list, selected, where, privado;
        int defecto;
    };
    struct Case {
        const char* name;
        QList<Stored> stored;
        bool made;  // whether the run makes its public default filter for the sales invoices
    };
    const QString sales = "qFacturasVenta";
    const Case cases[] = {
        {"public, the same texts", {{sales, selected, where, "0", 1}}, false},
        {"public, other texts", {{sales, otherSelected, otherWhere, "0", 1}}, false},
        {"public, not the default one", {{sales, otherSelected, otherWhere, "0", 0}}, false},
        {"public by a null flag", {{sales, otherSelected, otherWhere, "NULL", 1}}, false},
        {"private, the same texts", {{sales, selected, where, "1", 1}}, true},
        {"private, other texts", {{sales, otherSelected, otherWhere, "1", 0}}, true},
        {"private and public", {{sales, selected, where, "1", 1}, {sales, otherSelected, otherWhere, "0", 0}}, false},
        {"public in the purchase list only", {{"qFacturasCompra", otherSelected, otherWhere, "0", 1}}, true},
    };
    const QString ours = "SELECT COUNT(*) FROM FILTROSBUSQUEDAS WHERE NOMBREQUERY = 'qFacturasVenta' AND NOMBREFILTRO = "
                         "'Serie (A26) 2026'";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM FILTROSBUSQUEDAS WHERE NOMBREFILTRO = 'Serie (A26) 2026'");
        exec("UPDATE ASISTENTESERIES SET SERIESFILTROS_SN = 0 WHERE IDASISTENTESERIES = 11");
        for (const Stored& f : c.stored)
            exec(QStringLiteral("INSERT INTO FILTROSBUSQUEDAS (IDFILTROSBUSQUEDAS, NOMBREFILTRO, NOMBREQUERY, "
                                "CAMPOSSELECCIONADOS, CLAUSULAWHERE, CAMPOSORDENACION, PRIVADO, FILTRODEFECTO, "
                                "USUARIOALTA) VALUES (GEN_ID(GENIDFILTROSBUSQUEDAS, 1), 'Serie (A26) 2026', '%1', %2, "
                                "%3, 'FECHA', %4, %5, 3)")
                     .arg(f.list, f.selected, f.where, f.privado)
                     .arg(f.defecto));
        const int before = scalar(ours);
        CountingProgress progress;
        updates::updateListFilters(*module, key, progress);
        EXPECT_EQ(scalar(ours), before + (c.made ? 1 : 0));
        // Never two public filters of one name in the list.
        EXPECT_EQ(scalar(ours + " AND (PRIVADO = 0 OR PRIVADO IS NULL)"), 1);
        EXPECT_EQ(marked(schema::kFiltersFlag), QList<int>({1, 2, 11}));
    }
}

// --- process 5: no series of 0 or less is written -----------------------------------------

TEST_F(UserPreferences, ANewSeriesOfZeroOrLessIsNeverWritten) {
    // SYSDBA's preference 94 holds the outgoing series B25 (2); its copy's id is the case's.
    struct Case {
        int newId;
        QString expected94, expected28;
    };
    const Case cases[] = {{0, "2", "B25"}, {-5, "2", "B25"}, {102, "102", "B26"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newId);
        exec("DELETE FROM ASISTENTESERIES WHERE IDASISTENTESERIES = 22");
        exec("DELETE FROM SERIESDOCUMENTOS WHERE IDSERIESDOCUMENTOS IN (0, -5, 102)");
        exec("UPDATE PREFERENCIASUSUARIOS SET VALOR = '2' WHERE PREFERENCIAS = 94 AND EMPRESA = 1 AND USUARIO = 1");
        exec("UPDATE PREFERENCIASUSUARIOS SET VALOR = 'B25' WHERE PREFERENCIAS = 28 AND EMPRESA = 1 AND USUARIO = 1");
        copyDocumentSeries(2, c.newId, "B26");
        if (scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE IDSERIESFACTURAS = 101") == 0)
            copyInvoiceSeries(1, 101, "A26");
        addRun({22, c.newId, 2, 101, 1});
        useErpAdministrator(QList<std::pair<int, int>>{{10, 1}});
        CountingProgress progress;
        updates::updateUserPreferences(*module, key, progress);
        EXPECT_EQ(preferences().at({1, 94}), c.expected94);
        EXPECT_EQ(preferences().at({1, 28}), c.expected28);
        EXPECT_EQ(marked(schema::kPreferencesFlag), QList<int>({1, 2, 22}));
    }
}

// --- process 4: done only when the link was set -------------------------------------------

TEST_F(UpdateProcesses, AccountingLinkIsSetAndMarkedOnlyWithTheAdministratorOpen) {
    struct Case {
        const char* name;
        bool administratorOpen;
        bool listsRead;
        bool linked;
        QString message;  // when not linked
    };
    const Case cases[] = {
        {"administrator not opened", false, false, false, updates::kAccountingLinkPending},
        // Reached, and its company and year lists could not be read: nothing to choose from.
        {"administrator open, its lists not read", true, false, false, updates::kAccountingListsUnread},
        {"administrator open", true, true, true, {}}};
    duplicateDemo();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList companyBefore = dump("SELECT * FROM EMPRESAS ORDER BY 1");
        const int journalBefore = scalar("SELECT COUNT(*) FROM ASISTENTESERIESDIARIO");
        module->tEmpresas.edit();
        module->tEmpresas.fieldByName("NOMBREEJERCICIOZ4").setAsString("Sucursal Norte Ibérica, S.L.");
        module->tEmpresas.fieldByName("EJERCICIOZ4").setAsString("2026");
        if (c.administratorOpen)
            openAccountingAdministrator(c.listsRead);
        Messages messages;
        CountingProgress progress;
        updates::updateAccountingLink(*module, key, progress);
        if (c.linked) {
            EXPECT_TRUE(messages.shown.isEmpty());
            EXPECT_EQ(row("SELECT EJERCICIOZ4 FROM EMPRESAS WHERE IDEMPRESAS = 1").at("EJERCICIOZ4").toString(), "2026");
            EXPECT_EQ(marked(schema::kAccountingLinkFlag), QList<int>({1, 2}) + range(11, 19));
        } else {
            EXPECT_EQ(messages.shown, QStringList{c.message});
            EXPECT_EQ(dump("SELECT * FROM EMPRESAS ORDER BY 1"), companyBefore);
            EXPECT_EQ(marked(schema::kAccountingLinkFlag), QList<int>({1, 2}));
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIESDIARIO"), journalBefore);
            // The report lists the link as pending, with the reason.
            const QStringList pending = report::build(*module, key).pending;
            EXPECT_TRUE(std::any_of(pending.begin(), pending.end(), [](const QString& line) {
                return line.startsWith("Proceso 4 (Enlace Zubal4 SQL): ") &&
                       line.contains("el enlace contable queda sin fijar hasta que se actualice con el Administrador "
                                     "de Zubal4 SQL accesible");
            })) << pending.join("\n").toStdString();
            module->tEmpresas.cancel();
        }
    }
}

} // namespace
