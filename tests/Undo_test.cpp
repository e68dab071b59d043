// Undoing a year's opening: after processes 1, 1 to 3 and 1 to 6 on the demo database the
// undo leaves every table the wizard writes as it was before the run (its journal and the
// generators aside), with rows of the user's own in each of them; the cases it refuses
// change nothing; and the menu offers it only for a year with journaled work.
#include "UpdateFixture.h"

#include "opening/Undo.h"
#include "opening/OpeningReport.h"
#include "opening/SeriesDuplication.h"
#include "wizard/Asistente2.h"
#include "wizard/InformeApertura.h"
#include "components/ErrorText.h"
#include "db/Error.h"

#include <QApplication>
#include <QCheckBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <functional>
#include <map>
#include <utility>

using namespace update_testing;
using testing_support::Messages;

namespace {

using testing_support::difference;

// Holds the steps these tests share: a demo year opened in a chosen number of processes, an undo
// of it, and text pictures of the tables, the journal and the menu to compare. Most tests take a
// snapshot, act, and require an empty difference() afterwards. Tests with several cases call
// TearDown and SetUp themselves at the start of each case, so that no case inherits the series or
// the journal rows of the one before.
class Undo : public UpdateFixture {
protected:
    /// Rows of the user's own in every table the processes write, made before the run: a
    /// filter of the name the run gives in another list, a private one of that name in a
    /// list the run fills, and an activity row of an outgoing series.
    void ownRowsBeforeTheRun() {
        // The name 'Serie (A26) 2026' is the one the opening gives its own filters for A26. An
        // undo that looked for filters by name instead of by the journaled key would delete this
        // row too, and the comparison of snapshots would show it missing.
        exec("INSERT INTO FILTROSBUSQUEDAS (IDFILTROSBUSQUEDAS, NOMBREFILTRO, NOMBREQUERY, CAMPOSSELECCIONADOS, "
             "CLAUSULAWHERE, PRIVADO, FILTRODEFECTO, USUARIOALTA) VALUES (GEN_ID(GENIDFILTROSBUSQUEDAS, 1), "
             "'Serie (A26) 2026', 'qClientes', 'Codigo', ' AND (1 = 1)', 0, 0, 3)");
        // Here even the list is one the opening fills, so only the key and PRIVADO = 1 tell this
        // row from the opening's own.
        exec("INSERT INTO FILTROSBUSQUEDAS (IDFILTROSBUSQUEDAS, NOMBREFILTRO, NOMBREQUERY, CAMPOSSELECCIONADOS, "
             "CLAUSULAWHERE, PRIVADO, FILTRODEFECTO, USUARIOALTA) VALUES (GEN_ID(GENIDFILTROSBUSQUEDAS, 1), "
             "'Serie (A26) 2026', 'qPedidosVenta', 'Codigo', ' AND (1 = 1)', 1, 1, 3)");
        // Hangs on series 1, which was there before the opening, so the undo must leave it
        // although it deletes other rows of the same table.
        exec("INSERT INTO ACTIVIDADSERIE (ACTIVIDAD, SERIE, EMPRESA, FAMILIA) VALUES (77, 1, 1, 5)");
    }

    /// Every table the wizard touches, every row and column, by key.
    QStringList snapshot() {
        // The journal is left out because an undo adds its own rows to it, and the generators
        // because Firebird does not take a generator back on rollback. Tests that need the journal
        // unchanged as well append a dump of ASISTENTESERIESDIARIO to this list.
        QStringList out;
        // The order by key makes two pictures of the same data equal line by line. ACTIVIDADSERIE
        // is ordered by two columns because one activity can belong to several series. Each
        // table's rows follow the text of its query, so a failed comparison can be traced to its
        // table.
        for (const char* sql : {"SELECT * FROM SERIESFACTURAS ORDER BY 1", "SELECT * FROM SERIESDOCUMENTOS ORDER BY 1",
                                "SELECT * FROM ASISTENTESERIES ORDER BY 1", "SELECT * FROM ACTIVIDADSERIE ORDER BY 1, 2",
                                "SELECT * FROM FILTROSBUSQUEDAS ORDER BY 1",
                                "SELECT * FROM PREFERENCIASUSUARIOS ORDER BY 1", "SELECT * FROM CONFPROD ORDER BY 1",
                                "SELECT * FROM EMPRESAS ORDER BY 1"})
            out << QString::fromLatin1(sql) << dump(QString::fromLatin1(sql));
        return out;
    }

    /// Process 1 as the series selection runs it (A25, R25; the document series A25, B25,
    /// R25, E25, E25's invoice series chosen at the prompt), then the update processes given.
    void open(const QList<int>& updates) {
        // The invoice stage must come first: the document stage needs the new invoice series to
        // exist, as the lookup of A26 further down shows. The last argument of loadRows chooses
        // the stage, false for invoice series and true for document series, and the rows are
        // loaded again between the two so that each stage has its own ticks.
        series_selection::loadRows(*module, key, false);
        tick("A25", "A26", "Facturas Ventas Año 2026");
        tick("R25", "R26", "Rectificativas 2026");
        SeriesDuplication(*module, key, {}).duplicateInvoiceSeries();
        series_selection::loadRows(*module, key, true);
        // The new code keeps the letter and changes the year: "B25" becomes "B26" with the
        // description "Serie B 2026", which the confirmation page is later expected to show.
        for (const char* code : {"A25", "B25", "R25", "E25"})
            tick(code, QString(code).left(1) + "26", QString("Serie %1 2026").arg(code[0]));
        // Looked up after the invoice stage because the key is given out during the run; a fixed
        // number would tie the test to the contents of the template.
        const int a26 = scalar("SELECT IDSERIESFACTURAS FROM SERIESFACTURAS WHERE CODIGO = 'A26'");
        // Plays the user at the prompt. Only a target that is still 0 is filled with A26, so an
        // invoice series the duplication has already found for itself is kept.
        SeriesDuplication documents(*module, key, {[&](const QString&, int) {
                                                       auto& v = module->values;
                                                       // The two ifs are independent, so one call can
                                                       // supply the sales series, the purchase series or
                                                       // both.
                                                       if (v.targetSalesInvoiceSeriesId == 0)
                                                           v.targetSalesInvoiceSeriesId = a26;
                                                       if (v.targetPurchaseInvoiceSeriesId == 0)
                                                           v.targetPurchaseInvoiceSeriesId = a26;
                                                   },
                                                   {}});
        documents.duplicateDocumentSeries();
        // The processes run in the order of the list. Two of them need something prepared first: 5
        // an ERP administrator, 4 the accounting year of the company and its administrator.
        for (int process : updates) {
            CountingProgress progress;
            if (process == 5)
                useErpAdministrator(QList<std::pair<int, int>>{{10, 1}});
            if (process == 4) {
                // The year "2026" set here is the value the refusal tests rely on: once a second
                // connection writes '2027' over it, the undo must answer "puso 2026, ahora tiene
                // 2027".
                module->tEmpresas.edit();
                module->tEmpresas.fieldByName("NOMBREEJERCICIOZ4").setAsString("Contabilidad 2026");
                module->tEmpresas.fieldByName("EJERCICIOZ4").setAsString("2026");
                openAccountingAdministrator();
            }
            updates::runUpdateProcess(*module, key, process, progress);
        }
    }

    /// Plans and runs the undo; the refusal message, empty when done.
    QString undoYear() { return undo::run(*module, key, undo::plan(*module, key)); }

    /// The records the undo's journal names as removed, as "table key" or "table series/activity".
    QStringList removedInTheJournal() {
        // Brings the two ways the journal names removed records to one form. An entry without a
        // column stands for a single record, named by its id. An entry with a column carries a
        // list in `before`, which is split into one line per record.
        QStringList out;
        for (const journal::Entry& e : module->journal.entries(key)) {
            if (e.process != journal::kUndoProcess || e.operation != journal::operation::kRemoved)
                continue;
            if (e.column.isEmpty()) {
                out << QString("%1 %2").arg(e.table).arg(e.id);
                continue;
            }
            // For ACTIVIDADSERIE the entry's id is the series and the list holds activities: id 77
            // with "1, 2" gives "ACTIVIDADSERIE 77/1" and "ACTIVIDADSERIE 77/2". For other tables
            // the list holds the keys themselves.
            for (const QString& item : e.before.toString().split(", "))
                out << (e.table == "ACTIVIDADSERIE" ? QString("%1 %2/%3").arg(e.table).arg(e.id).arg(item)
                                                    : QString("%1 %2").arg(e.table, item));
        }
        // Sorted because the order of deletion is not what is compared. Repeated lines stay, so a
        // record journaled twice would still be noticed.
        out.sort();
        return out;
    }
    // Writes the plan's deletions in exactly the form removedInTheJournal() uses. The two formats
    // must change together, or the comparison between plan and journal fails for no real reason.
    static QStringList deleted(const undo::Plan& plan) {
        QStringList out;
        for (const undo::Deletion& d : plan.deletions)
            out << (d.table == "ACTIVIDADSERIE" ? QString("%1 %2/%3").arg(d.table).arg(d.id).arg(d.activity)
                                                : QString("%1 %2").arg(d.table).arg(d.id));
        out.sort();
        return out;
    }

    // One two-letter code per process, in menu order: "Ce" is done and enabled, "-d" is not done
    // and disabled. Position 2 is used further down as the state behind the filters check box.
    QStringList menu() {
        QStringList out;
        for (const auto& s : TFormAsistente2::processStates(*module, key))
            out << QString("%1%2").arg(s.done ? "C" : "-", s.enabled ? "e" : "d");
        return out;
    }
};

// Each run goes one step further than the last, so a failure only in "1 a 6" points at processes 4
// to 6. The snapshot is taken after the user's own rows are in, which makes losing one of them a
// failure as much as leaving a record of the opening behind.
TEST_F(Undo, LeavesEveryTableAsBeforeTheRunAndTheMenuAsNeverOpened) {
    const std::pair<const char*, QList<int>> runs[] = {
        {"1", {}}, {"1 a 3", {2, 3}}, {"1 a 6", {2, 3, 4, 5, 6}}};
    for (const auto& [name, updates] : runs) {
        SCOPED_TRACE(name);
        // The framework has already called SetUp once for this test, so the state it made is taken
        // down before a new one is built for the run.
        TearDown();
        SetUp();
        ownRowsBeforeTheRun();
        const QStringList before = snapshot();
        const QStringList menuBefore = menu();
        EXPECT_EQ(undo::availability(*module, key), undo::Availability::Nothing);
        open(updates);
        // Guards the test itself: had the opening changed nothing, the later comparison with
        // `before` would hold without the undo doing any work.
        ASSERT_NE(snapshot(), before);
        EXPECT_EQ(undo::availability(*module, key), undo::Availability::Journaled);
        // This plan is kept only to be compared. undoYear() makes a plan of its own, and the
        // journal checks below hold only if both plans name the same records.
        const undo::Plan plan = undo::plan(*module, key);
        EXPECT_TRUE(plan.refusals.isEmpty()) << plan.refusals.join("\n").toStdString();
        EXPECT_TRUE(report::undoHtml(*module, key, plan, "").contains("¿Desea deshacer la apertura?"));
        module->journal.setUserId(2);  // ANTONIO undoes what user 7 opened
        EXPECT_EQ(undoYear(), "");
        EXPECT_EQ(difference(snapshot(), before), "");
        EXPECT_EQ(menu(), menuBefore);
        // The journal holds the undo's own PROCESO 7 rows by now, as the next checks show, and yet
        // process 1 must read as not journaled. That is what lets the menu offer the year as one
        // never opened.
        EXPECT_FALSE(module->journal.runState(key, 1).journaled);
        // The undo journaled itself: exactly the records it deleted, and every value set back.
        EXPECT_EQ(removedInTheJournal(), deleted(plan));
        // Every value the plan set back must have exactly one CAMBIO row of the undo; one more or
        // one fewer means the journal does not tell what was done.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIESDIARIO WHERE PROCESO = 7 AND OPERACION = 'CAMBIO'"),
                  int(plan.restores.size()));
        // The report names the undo, and lists nothing of the work it took back.
        const report::OpeningReport r = report::build(*module, key);
        // The user named must be ANTONIO, set as user 2 just before the undo, and not the user who
        // opened the year. The two totals in the sentence are taken from the plan, so the report
        // is checked against what was planned and not against fixed numbers.
        EXPECT_TRUE(r.lastUndo.startsWith("Deshacer apertura el ")) << r.lastUndo.toStdString();
        EXPECT_TRUE(r.lastUndo.contains(" por ANTONIO (la apertura se había empezado el ")) << r.lastUndo.toStdString();
        EXPECT_TRUE(r.lastUndo.endsWith(QString(": %1 registros borrados y %2 valores devueltos a su valor anterior.")
                                            .arg(plan.deletions.size())
                                            .arg(plan.restores.size())))
            << r.lastUndo.toStdString();
        EXPECT_TRUE(r.invoiceSeries.empty() && r.documentSeries.empty() && r.filters.isEmpty() &&
                    r.preferences.empty() && r.accountingLink.empty() && r.production.empty());
        EXPECT_TRUE(report::html(r).contains("Deshacer apertura el "));
        // Nothing left to undo, and a second undo changes nothing.
        EXPECT_TRUE(undo::plan(*module, key).nothingToUndo());
        // The EXPECT checks do not leave the loop, so this stops at the first run that fails
        // instead of piling the same failure up under the next names.
        if (HasFailure())
            return;
    }
}

// Compares two openings of the same year with an undo between them. They cannot be compared by
// snapshot, because the second one gets new keys.
TEST_F(Undo, OpenedAgainAfterAnUndoTheYearIsAsAFirstOpening) {
    ownRowsBeforeTheRun();
    open({2, 3, 5, 6});
    auto named = [&] {
        // Replaces keys by what they refer to: series appear by CODIGO and filters by list and
        // name. For the preferences 93, 94, 97, 98, 99 and 100 the value is the key of a document
        // series, so its code is shown; where no series matches, COALESCE leaves the stored value.
        return dump("SELECT S.CODIGO, A.SERIESACTIVIDAD_SN, A.SERIESFILTROS_SN, A.SERIESPREFERENCIAS_SN, "
                    "A.SERIESPRODUCCION_SN FROM ASISTENTESERIES A INNER JOIN SERIESDOCUMENTOS S ON "
                    "(S.IDSERIESDOCUMENTOS = A.IDSERIEDOCUMENTO) WHERE A.EJERCICIO = 2026 ORDER BY 1") +
               dump("SELECT S.CODIGO, AC.ACTIVIDAD FROM ACTIVIDADSERIE AC INNER JOIN SERIESDOCUMENTOS S ON "
                    "(S.IDSERIESDOCUMENTOS = AC.SERIE) WHERE S.EJERCICIO = 2026 ORDER BY 1, 2") +
               dump("SELECT NOMBREQUERY, NOMBREFILTRO, PRIVADO FROM FILTROSBUSQUEDAS ORDER BY 1, 2, 3") +
               dump("SELECT P.PREFERENCIAS, P.USUARIO, COALESCE(S.CODIGO, P.VALOR) AS V FROM PREFERENCIASUSUARIOS P "
                    "LEFT OUTER JOIN SERIESDOCUMENTOS S ON (P.PREFERENCIAS IN (93, 94, 97, 98, 99, 100) AND "
                    "S.IDSERIESDOCUMENTOS = CAST(P.VALOR AS INTEGER)) ORDER BY 1, 2");
    };
    const QStringList first = named();
    ASSERT_EQ(undoYear(), "");
    open({2, 3, 5, 6});
    EXPECT_EQ(difference(named(), first), "");
    // By now the journal holds two openings and an undo between them. This last undo must act on
    // the second opening alone and still find nothing to object to.
    EXPECT_EQ(undoYear(), "");
}

// Each case opens the year in full, disturbs one thing and asks for the undo. A refusal has to
// give the fixed opening sentence, name the reason, leave the data as the disturbance left it, and
// keep the undo on offer for another try.
TEST_F(Undo, RefusalsChangeNothingAndSayWhy) {
    struct Case {
        const char* name;
        std::function<void()> meddle;  // what happens between the opening and the undo
        QString reason;                     // a piece of the refusal message
    };
    // Declared outside the cases because the lock has to outlive the call to meddle(): it lasts as
    // long as this session and its uncommitted transaction.
    std::unique_ptr<TestDatabase::Session> holder;
    const Case cases[] = {
        {"counter moved",
         [this] { exec("UPDATE SERIESDOCUMENTOS SET ALBARANVENTA = 8 WHERE CODIGO = 'A26' AND EJERCICIO = 2026"); },
         "ya se ha usado: su contador ha pasado ALBARANVENTA de 1 a 8"},
        {"code edited",
         [this] { exec("UPDATE SERIESFACTURAS SET NOMBRE = 'Otra' WHERE CODIGO = 'R26' AND EJERCICIO = 2026"); },
         "se ha modificado después de la apertura (NOMBRE)"},
        {"value changed by a second connection",
         [this] { exec("UPDATE EMPRESAS SET EJERCICIOZ4 = '2027' WHERE IDEMPRESAS = 1"); },
         "EMPRESAS.EJERCICIOZ4 del registro 1 ya no tiene el valor que puso la apertura (puso 2026, ahora tiene "
         "2027)."},
        {"document series of the ERP invoiced into a new invoice series",
         [this] {
             // T25 is not one of the series the opening made, so the undo would not delete it.
             // Deleting A26 would leave it pointing at an invoice series that no longer exists.
             exec("UPDATE SERIESDOCUMENTOS SET SERIEFACTURAOFICIAL = (SELECT IDSERIESFACTURAS FROM SERIESFACTURAS "
                    "WHERE CODIGO = 'A26' AND EJERCICIO = 2026) WHERE CODIGO = 'T25'");
         },
         "La serie de documentos T25 usa la serie de facturas nueva A26."},
        {"a preference of a user pointing at a new document series",
         [this] {
             // The preference keeps the series key as text, hence the CAST. No declared link is
             // needed for the undo to notice it: the refusal comes from looking for such values.
             exec("INSERT INTO PREFERENCIASUSUARIOS (IDPREFERENCIASUSUARIOS, PREFERENCIAS, VALOR, USUARIO, EMPRESA, "
                  "GRUPOEMPRESAS) SELECT 900, 99, CAST(IDSERIESDOCUMENTOS AS VARCHAR(10)), 5, 1, 1 FROM "
                  "SERIESDOCUMENTOS WHERE CODIGO = 'B26' AND EJERCICIO = 2026");
         },
         "La preferencia 99 de un usuario apunta a la serie de documentos nueva B26."},
        {"a preference naming a new document series whose key a new invoice series has too",
         [this] {
             // Checks that the case is the one its name promises: the new document series A26 and
             // the new invoice series R26 must share a key. Only then does the test show that
             // preference 98 is read as naming the document series and not the invoice series of
             // the same number.
             ASSERT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS F INNER JOIN SERIESDOCUMENTOS D ON "
                              "(D.IDSERIESDOCUMENTOS = F.IDSERIESFACTURAS) WHERE D.CODIGO = 'A26' AND "
                              "F.CODIGO = 'R26' AND D.EJERCICIO = 2026"),
                       1);
             exec("INSERT INTO PREFERENCIASUSUARIOS (IDPREFERENCIASUSUARIOS, PREFERENCIAS, VALOR, USUARIO, EMPRESA, "
                  "GRUPOEMPRESAS) SELECT 901, 98, CAST(IDSERIESDOCUMENTOS AS VARCHAR(10)), 5, 1, 1 FROM "
                  "SERIESDOCUMENTOS WHERE CODIGO = 'A26' AND EJERCICIO = 2026");
         },
         "La preferencia 98 de un usuario apunta a la serie de documentos nueva A26."},
        {"a lock held by a second connection",
         [this, &holder] {
             // Written and not committed: the row stays locked until the holder goes.
             holder = database->open();
             db::Statement hold(&holder->connection, &holder->transaction);
             // Sets the column to the value it already has. The row is locked by an uncommitted
             // change, but its contents stay the same and the comparison of snapshots is not
             // disturbed. Row 1 of EMPRESAS is one the undo must write, because process 4 changed
             // it.
             hold.setSql("UPDATE EMPRESAS SET TELEFONO1 = TELEFONO1 WHERE IDEMPRESAS = 1");
             hold.execute();
         },
         "lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // All the processes are run because the cases draw on work from different ones; without
        // process 4, for example, there would be no EJERCICIOZ4 to set back and that case would
        // not be refused.
        open({2, 3, 4, 5, 6});
        c.meddle();
        // Taken after the disturbance, not before: a refused undo must also leave the other user's
        // change in place.
        const QStringList opened = snapshot();
        const QString refusal = undoYear();
        // Ends the other session, and with it the lock, before the data is read again and before
        // the next case takes the database down.
        holder.reset();
        EXPECT_TRUE(refusal.startsWith("No se ha deshecho la apertura y no se ha cambiado nada, porque:"))
            << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(c.reason, Qt::CaseInsensitive)) << refusal.toStdString();
        EXPECT_EQ(difference(snapshot(), opened), "");
        EXPECT_EQ(undo::availability(*module, key), undo::Availability::Journaled);
        if (HasFailure())
            return;
    }
}

// The plan is made first and run after something has changed, as when a user leaves the question
// open on the screen. run() has to check the old plan against the present data instead of relying
// on what held when it was made.
TEST_F(Undo, WhatChangesBetweenTheQuestionAndTheAnswerStopsItAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void()> meddle;  // what happens while the question is on the screen
        QString reason;                // a piece of the refusal message
    };
    const QString changed = "Los datos han cambiado desde que se preparó la operación";
    // Two kinds of reason are expected. When something planned is missing or the year has moved
    // on, the answer is the general `changed` sentence; when something new stands in the way, it
    // is named. The first case deletes the filter with the highest key, which belongs to the
    // opening because the user's own filters were inserted before it ran.
    const Case cases[] = {
        {"a filter the opening made deleted by a user",
         [this] { exec("DELETE FROM FILTROSBUSQUEDAS WHERE IDFILTROSBUSQUEDAS = (SELECT MAX(IDFILTROSBUSQUEDAS) FROM "
                       "FILTROSBUSQUEDAS)"); },
         changed},
        {"an activity row the opening made deleted by a user",
         [this] {
             // Removes a row the plan means to delete. Skipping it silently would make the undo
             // journal a removal it never did.
             exec("DELETE FROM ACTIVIDADSERIE WHERE ACTIVIDAD = 1 AND SERIE = (SELECT IDSERIESDOCUMENTOS FROM "
                  "SERIESDOCUMENTOS WHERE CODIGO = 'A26' AND EJERCICIO = 2026)");
         },
         changed},
        {"an activity row added to a new series",
         [this] {
             // The opposite of the case before: a row the plan does not know. Deleting B26 without
             // it would leave activity 91 attached to a series that is gone.
             exec("INSERT INTO ACTIVIDADSERIE (ACTIVIDAD, SERIE, EMPRESA, FAMILIA) SELECT 91, IDSERIESDOCUMENTOS, 1, 5 FROM "
                  "SERIESDOCUMENTOS WHERE CODIGO = 'B26' AND EJERCICIO = 2026");
         },
         "La serie de documentos nueva B26 tiene la actividad 91, que no puso la apertura."},
        {"a document series of the ERP invoiced into a new invoice series",
         [this] {
             exec("UPDATE SERIESDOCUMENTOS SET SERIEFACTURAOFICIAL = (SELECT IDSERIESFACTURAS FROM SERIESFACTURAS "
                  "WHERE CODIGO = 'A26' AND EJERCICIO = 2026) WHERE CODIGO = 'T25'");
         },
         "La serie de documentos T25 usa la serie de facturas nueva A26."},
        {"a counter moved", [this] { exec("UPDATE SERIESFACTURAS SET FACTURAVENTA = 3 WHERE CODIGO = 'A26' AND EJERCICIO = 2026"); },
         "ya se ha usado: su contador ha pasado FACTURAVENTA de 1 a 3"},
        {"the wizard worked on the year meanwhile",
         [this] {
             // open({2, 3}) did not include process 6, so its work is not in the plan already
             // made. Running that plan would take back only part of what the wizard has done by
             // now.
             CountingProgress progress;
             updates::runUpdateProcess(*module, key, 6, progress);
         },
         changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ownRowsBeforeTheRun();
        open({2, 3});
        const undo::Plan asked = undo::plan(*module, key);
        ASSERT_TRUE(asked.refusals.isEmpty()) << asked.refusals.join("\n").toStdString();
        c.meddle();
        const QStringList meddled = snapshot();
        const QString refusal = undo::run(*module, key, asked);
        EXPECT_TRUE(refusal.startsWith("No se ha deshecho la apertura y no se ha cambiado nada, porque:"))
            << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(c.reason)) << refusal.toStdString();
        EXPECT_EQ(difference(snapshot(), meddled), "");
        // The undo writes its journal rows under process 7. None may remain after a refusal, or
        // the year would be reported as undone.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIESDIARIO WHERE PROCESO = 7"), 0);
        if (HasFailure())
            return;
    }
}

// Which side wins depends on the record locks, so the test accepts both results and demands that
// each be complete. What it rules out is the mixture: the other user told that the change was
// saved, and the undo overwriting or deleting it.
TEST_F(Undo, WhatAnotherUserWritesWhileTheUndoRunsIsNeverLost) {
    // Another user changes a record the undo deletes or sets back after the undo has
    // checked it and before it writes: either that user's change is refused (the undo holds
    // the record) and the undo goes ahead, or it stands and the undo changes nothing.
    struct Case {
        const char* name;
        const char* sql;     // run and committed by a second connection at that moment
        const char* stands;  // counts 1 while that change is stored
        const char* reason;  // why the undo refuses when the change stands
    };
    const Case cases[] = {
        {"a counter of a new document series moved",
         "UPDATE SERIESDOCUMENTOS SET ALBARANVENTA = 8 WHERE CODIGO = 'A26' AND EJERCICIO = 2026",
         "SELECT COUNT(*) FROM SERIESDOCUMENTOS WHERE CODIGO = 'A26' AND EJERCICIO = 2026 AND ALBARANVENTA = 8",
         "La serie de documentos A26 ya se ha usado: su contador ha pasado ALBARANVENTA de 1 a 8."},
        {"the name of a new invoice series edited",
         "UPDATE SERIESFACTURAS SET NOMBRE = 'Otra' WHERE CODIGO = 'R26' AND EJERCICIO = 2026",
         "SELECT COUNT(*) FROM SERIESFACTURAS WHERE CODIGO = 'R26' AND EJERCICIO = 2026 AND NOMBRE = 'Otra'",
         "La serie de facturas R26 se ha modificado después de la apertura (NOMBRE)."},
        {"a value the undo sets back changed", "UPDATE EMPRESAS SET EJERCICIOZ4 = '2027' WHERE IDEMPRESAS = 1",
         "SELECT COUNT(*) FROM EMPRESAS WHERE IDEMPRESAS = 1 AND EJERCICIOZ4 = '2027'",
         "EMPRESAS.EJERCICIOZ4 del registro 1 ya no tiene el valor que puso la apertura"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const QStringList before = snapshot();
        // Process 4 is needed for the last case, which changes a value the undo sets back.
        open({2, 3, 4});
        const undo::Plan asked = undo::plan(*module, key);
        ASSERT_TRUE(asked.refusals.isEmpty()) << asked.refusals.join("\n").toStdString();
        bool ran = false, committed = false;
        QString refusedWith;
        // The hook runs inside undo::run, after its checks and before its first write. That puts
        // the other user's change at the one moment a check made beforehand cannot cover.
        undo::setBeforeWritesHook([&] {
            ran = true;
            auto other = database->open();
            try {
                // exec() already commits while keeping its transaction, and the commit after it
                // ends that transaction. `committed` is set only when both have passed, so an
                // exception from either counts as a refused change.
                other->exec(c.sql);
                other->transaction.commit();
                committed = true;
            } catch (const db::Error& e) {
                refusedWith = zk::errorText(e);
                // Only a conflict with another user is an acceptable error here. Any other, such
                // as a mistake in the SQL, would look like a held record and let the case pass for
                // the wrong reason.
                EXPECT_TRUE(zk::isConflictWithAnotherUser(e)) << e.what();
            }
        });
        const QString refusal = undo::run(*module, key, asked);
        // The hook refers to variables of this turn of the loop, so it must be cleared before they
        // go and before another undo runs.
        undo::setBeforeWritesHook({});
        // If the hook had not been called, the branches below would describe an ordinary undo and
        // say nothing about the race.
        ASSERT_TRUE(ran);
        if (committed) {
            EXPECT_TRUE(refusal.startsWith("No se ha deshecho la apertura y no se ha cambiado nada, porque:"))
                << refusal.toStdString();
            EXPECT_TRUE(refusal.contains(c.reason)) << refusal.toStdString();
            EXPECT_EQ(scalar(c.stands), 1);
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIESDIARIO WHERE PROCESO = 7"), 0);
            EXPECT_EQ(undo::availability(*module, key), undo::Availability::Journaled);
        } else {
            // The other user was refused, so the undo must have finished: no message, and the
            // tables as they were before the opening.
            EXPECT_EQ(refusal, "") << refusedWith.toStdString();
            EXPECT_EQ(difference(snapshot(), before), "");
        }
        if (HasFailure())
            return;
    }
}

TEST_F(Undo, AnotherUsersUncommittedWriteOnOrReferringToANewSeriesStopsItAtOnceInSpanish) {
    // Another user has written, and not yet committed, a record that names a new series, or
    // the series itself: the undo refuses at once (it does not wait for that user), in Spanish with the
    // server's words below, changing nothing, and goes ahead once that user rolls back.
    struct Case {
        const char* name;
        bool foreignKey;     // the database declares the activity rows' link to their series
        const char* sql;     // written by the other user and left uncommitted
        const char* reason;  // how the refusal begins
    };
    // The sentence expected when the conflict is found on the rows themselves. The case with a
    // foreign key expects another one, because there the server objects to deleting the series and
    // the message can name B26.
    const char* const writing = "Otro usuario está grabando en este momento datos que el asistente tiene que borrar";
    const Case cases[] = {
        {"an activity row of a new document series", false,
         "INSERT INTO ACTIVIDADSERIE (ACTIVIDAD, SERIE, EMPRESA, FAMILIA) SELECT 91, IDSERIESDOCUMENTOS, 1, 5 FROM "
         "SERIESDOCUMENTOS WHERE CODIGO = 'B26' AND EJERCICIO = 2026",
         writing},
        {"an activity row of a new document series, with a foreign key", true,
         "INSERT INTO ACTIVIDADSERIE (ACTIVIDAD, SERIE, EMPRESA, FAMILIA) SELECT 91, IDSERIESDOCUMENTOS, 1, 5 FROM "
         "SERIESDOCUMENTOS WHERE CODIGO = 'B26' AND EJERCICIO = 2026",
         "La serie de documentos B26 está en uso: otros datos de la base de datos se refieren a ella, o otro usuario"},
        {"a preference of a user naming a new document series", false,
         "INSERT INTO PREFERENCIASUSUARIOS (IDPREFERENCIASUSUARIOS, PREFERENCIAS, VALOR, USUARIO, EMPRESA, "
         "GRUPOEMPRESAS) SELECT 900, 99, CAST(IDSERIESDOCUMENTOS AS VARCHAR(10)), 5, 1, 1 FROM SERIESDOCUMENTOS "
         "WHERE CODIGO = 'B26' AND EJERCICIO = 2026",
         writing},
        {"a counter of a new document series being moved", false,
         "UPDATE SERIESDOCUMENTOS SET ALBARANVENTA = 2 WHERE CODIGO = 'B26' AND EJERCICIO = 2026", writing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.foreignKey) {
            module.reset();  // a constraint is added with no one else attached
            exec("ALTER TABLE ACTIVIDADSERIE ADD CONSTRAINT FK_ACTIVIDADSERIE_SERIE FOREIGN KEY (SERIE) REFERENCES "
                 "SERIESDOCUMENTOS (IDSERIESDOCUMENTOS)");
            // The module is started again with the same arguments for each run of this case and
            // prepared for the year, since open() works through it. The snapshot to return to is
            // taken only after this.
            module = std::make_unique<TFormPrincipal>();
            ASSERT_TRUE(start_up::startUp(*module, {"1", "1", database->path(), "7", testing_support::kUser,
                                                    testing_support::kPassword, "x"}));
            module->prepareRun(key);
        }
        const QStringList before = snapshot();
        open({2, 3});
        const QStringList opened = snapshot();
        auto other = database->open();
        db::Statement pending(&other->connection, &other->transaction);
        pending.setSql(c.sql);
        pending.execute();
        // An INSERT ... SELECT that finds no B26 succeeds with 0 rows. Nothing would then be
        // pending and the case would not test a conflict at all.
        ASSERT_EQ(pending.rowsAffected(), 1);
        const QString refusal = undoYear();
        // The reason must be the first item of the list, right after the heading. The next two
        // checks ask for the advice to try again and for the server's own text under "Detalle:".
        EXPECT_TRUE(refusal.startsWith(QString("No se ha deshecho la apertura y no se ha cambiado nada, porque:\r\n\r\n- ") +
                                       c.reason))
            << refusal.toStdString();
        EXPECT_TRUE(refusal.contains("vuelva a intentarlo")) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains("\r\n\r\nDetalle:\r\n")) << refusal.toStdString();
        EXPECT_EQ(difference(snapshot(), opened), "");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIESDIARIO WHERE PROCESO = 7"), 0);
        // With the pending write gone, the same module must be able to undo at once. This also
        // shows that the refused attempt left no transaction or lock of its own behind.
        other->transaction.rollback();
        other.reset();
        EXPECT_EQ(undoYear(), "");
        EXPECT_EQ(difference(snapshot(), before), "");
        if (HasFailure())
            return;
    }
}

TEST_F(Undo, LongListsOfRemovedKeysAreSplitAcrossJournalRowsAndCountedWhole) {
    QList<int> keys;
    // 500 keys of 7 digits joined by ", " take 500 x 7 + 499 x 2 = 4498 characters, which needs at
    // least five rows of 1024.
    for (int k = 1000000; k < 1000500; ++k)
        keys << k;
    QList<int> activities;
    // The activities 1 to 400 take 1092 digits and 798 characters of separators, 1890 in all, so
    // this list does not fit in one row either.
    for (int a = 1; a <= 400; ++a)
        activities << a;
    {
        // The scope gives the entries their year and process. The block closes it before the
        // entries are read back.
        journal::RunScope scope(module->journal, key, journal::kUndoProcess);
        module->journal.removedKeys("FILTROSBUSQUEDAS", "IDFILTROSBUSQUEDAS", keys);
        module->journal.removedActivityRows(77, activities);
    }
    int named = 0, rows = 0;
    QStringList listed;
    for (const journal::Entry& e : module->journal.entries(key)) {
        ++rows;
        // Adding up the rows has to give 500 + 400 = 900. A count of rows instead of records would
        // make the report's total of deleted records too small.
        named += journal::recordsNamed(e);
        EXPECT_LE(e.before.toString().size(), 1024);
        listed << e.before.toString();
    }
    EXPECT_EQ(named, 900);
    EXPECT_GT(rows, 2);
    // Joining the rows with the separator used inside them gives back the original items only if
    // no number was cut at the end of a row. A key split in two would make 901 items.
    QStringList items = listed.join(", ").split(", ");
    EXPECT_EQ(items.size(), 900);
    EXPECT_EQ(items.first(), "1000000");
    EXPECT_EQ(items.last(), "400");
}

TEST_F(Undo, AYearOpenedWithoutTheJournalCannotBeUndoneAndTheMenuSaysWhy) {
    duplicateDemo();  // what an older version left: records, no journal
    EXPECT_EQ(undo::availability(*module, key), undo::Availability::BeforeJournal);
    const undo::Plan plan = undo::plan(*module, key);
    // The plan is empty and still carries a refusal. Callers must look at both, because "nothing
    // to undo" alone would not tell the user that the year was opened before there was a journal.
    EXPECT_TRUE(plan.nothingToUndo());
    ASSERT_EQ(plan.refusals.size(), 1);
    EXPECT_EQ(plan.refusals[0], "El ejercicio 2026 se abrió antes de que el asistente llevara su diario de cambios.");
    TFormAsistente2 menu(*module, key);
    menu.show();
    auto* button = menu.findChild<QPushButton*>("BotonDeshacer");
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), undo::kBeforeJournalTip);
    EXPECT_EQ(button->text(), "&Deshacer apertura");
    EXPECT_EQ(button->size(), menu.findChild<QPushButton*>("BotonInforme")->size());
}

TEST_F(Undo, TheMenuAsksOnAPageOfWhatItWillDoDefaultingToNoAndThenShowsTheYearAsNeverOpened) {
    const QStringList before = snapshot();
    const QStringList menuBefore = menu();
    open({2, 3, 5});
    const QStringList opened = snapshot();
    TFormAsistente2 menu(*module, key);
    menu.show();
    auto* button = menu.findChild<QPushButton*>("BotonDeshacer");
    ASSERT_TRUE(button->isEnabled());
    // Runs `answer` on the question once it shows; any other modal window is closed.
    auto whenAsked = [](std::function<void(TFormInformeApertura*)> answer) {
        // The click that opens the question does not return until the question closes, so the
        // answer is queued beforehand and runs from the question's own event loop. Call
        // whenAsked() before click(), never after it.
        QTimer::singleShot(0, [answer] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* page = qobject_cast<TFormInformeApertura*>(modal))
                return answer(page);
            ADD_FAILURE() << "no se ha mostrado la página de lo que se deshará";
            // Closing an unexpected window lets the click return, so the test fails with its
            // message instead of hanging.
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
        });
    };
    QString page;
    whenAsked([&](TFormInformeApertura* question) {
        // The text is copied while the page is alive and checked after the click has returned.
        page = question->document()->toPlainText();
        EXPECT_EQ(question->windowTitle(), "  Deshacer apertura");
        auto* cancel = question->findChild<QPushButton*>("BotonCerrar");
        EXPECT_EQ(cancel->text(), "Cancelar");
        EXPECT_TRUE(cancel->isDefault());
        // Return goes to the widget with the focus, as a real key press would. It must cancel, so
        // that a hasty Enter cannot undo a year.
        QTest::keyClick(question->focusWidget() ? question->focusWidget() : question, Qt::Key_Return);
        if (question->isVisible()) {
            ADD_FAILURE() << "Intro no ha cancelado";
            question->reject();
        }
    });
    {
        // The recorder lives only for this click. Cancelling at the question must not bring up a
        // message of its own.
        Messages none;
        button->click();
        EXPECT_TRUE(none.shown.isEmpty()) << none.shown.join("|").toStdString();
    }
    EXPECT_TRUE(page.startsWith("Deshacer la apertura del ejercicio 2026")) << page.toStdString();
    // The counts follow from open(): two invoice series, A26 and R26, and four document series,
    // A26, B26, R26 and E26.
    for (const char* line : {"Series de facturas que se borran (2)", "A26 - Facturas Ventas Año 2026",
                             "Series de documentos que se borran (4)", "B26 - Serie B 2026", "A26: actividades 1, 2, 3",
                             "Serie (A26) 2026: ", "Pedidos de compra", "Registros del asistente que se borran",
                             "Datos que vuelven a su valor anterior", "Preferencias: ANTONIO, preferencia 27", "¿Desea deshacer la apertura?"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(line))) << line << "\n" << page.toStdString();
    EXPECT_EQ(difference(snapshot(), opened), "");

    // Second pass over the same menu, this time confirming. It works only because cancelling left
    // both the data and the button as they were.
    whenAsked([](TFormInformeApertura* question) {
        question->findChild<QPushButton*>("BotonConfirmarDeshacer")->click();
    });
    Messages none;
    button->click();
    EXPECT_TRUE(none.shown.isEmpty()) << none.shown.join("|").toStdString();
    EXPECT_EQ(difference(snapshot(), before), "");
    // The menu shown again: the states of before the run, and nothing left to undo.
    EXPECT_EQ(this->menu(), menuBefore);
    EXPECT_EQ(menu.findChild<QCheckBox*>("CheckBoxFiltros")->isChecked(), menuBefore[2].startsWith("C"));
    EXPECT_FALSE(button->isEnabled());
}

/// What the plan or the undo told, and a stop asked at one of its reports.
struct RecordedProgress : undo::Progress {
    // `stopAt` is the position, counted from 0, of the report at which to ask for the stop. From
    // the first report on, the default of -1 matches none, so the object then only records.
    explicit RecordedProgress(int stopAt = -1) : stopAt(stopAt) {}
    void doing(const QString& what, int done, int total) override {
        // A step with a total is kept as "Borrando series de documentos: 0 de 4", one without as
        // its bare text. The tests compare these strings exactly.
        told << (total > 0 ? QString("%1: %2 de %3").arg(what).arg(done).arg(total) : what);
    }
    // True only while the latest report is the chosen one: with stopAt 2, after the third report
    // and no longer after the fourth. The code under test must therefore act on the stop before it
    // reports again.
    bool stopRequested() override { return int(told.size()) - 1 == stopAt; }
    int stopAt;
    QStringList told;
};

TEST_F(Undo, ThePlanSaysWhatItReadsAndStoppedAtAnyReportHoldsNothingAndWritesNothing) {
    open({2, 3, 5});
    // The journal is added to the picture because planning must not write there either.
    const QStringList opened = snapshot() + dump("SELECT * FROM ASISTENTESERIESDIARIO ORDER BY 1");
    RecordedProgress all;
    const undo::Plan whole = undo::plan(*module, key, &all);
    EXPECT_FALSE(whole.cancelled);
    ASSERT_FALSE(whole.nothingToUndo());
    // The steps checked by name below are four, so a shorter list could not hold them all.
    ASSERT_GE(all.told.size(), 4);
    EXPECT_EQ(all.told.first(), "Leyendo el diario del ejercicio 2026");
    for (const char* step : {"Comprobando que lo que se borra sigue como lo dejó la apertura",
                             "Buscando otros datos que se refieran a lo que se borra"})
        EXPECT_TRUE(all.told.contains(QString::fromUtf8(step))) << all.told.join("\n").toStdString();
    EXPECT_TRUE(all.told.contains(QString("Comprobando los datos que vuelven a su valor anterior: 0 de %1")
                                      .arg(whole.restores.size())))
        << all.told.join("\n").toStdString();
    // Without a progress, the same plan.
    const undo::Plan quiet = undo::plan(*module, key);
    // Compares contents and not just sizes. A progress is there to inform, and must not change
    // what is found, nor journalUpTo.
    EXPECT_EQ(deleted(quiet), deleted(whole));
    EXPECT_EQ(quiet.restores.size(), whole.restores.size());
    EXPECT_EQ(quiet.journalUpTo, whole.journalUpTo);
    // Uses the full recording as the list of places to stop. Every turn plans the same unchanged
    // year, so report number `stop` is the same step each time.
    for (int stop = 0; stop < int(all.told.size()); ++stop) {
        SCOPED_TRACE(all.told[stop].toStdString());
        RecordedProgress stopping(stop);
        const undo::Plan p = undo::plan(*module, key, &stopping);
        EXPECT_TRUE(p.cancelled);
        // A cancelled plan must come back empty, with no half-read list of deletions, and without
        // refusals, so it cannot be taken for a year that may not be undone.
        EXPECT_TRUE(p.nothingToUndo() && p.refusals.isEmpty());
        // Running a cancelled plan must only repeat that it was cancelled, even if a caller
        // forgets to look at the flag.
        EXPECT_EQ(undo::run(*module, key, p), undo::kCancelledMessage);
    }
    EXPECT_EQ(difference(snapshot() + dump("SELECT * FROM ASISTENTESERIESDIARIO ORDER BY 1"), opened), "");
}

TEST_F(Undo, AnUndoStoppedAtAnyOfItsStepsIsRolledBackWholeAndChangesNothing) {
    open({2, 3, 5});
    const QStringList opened = snapshot() + dump("SELECT * FROM ASISTENTESERIESDIARIO ORDER BY 1");
    const undo::Plan plan = undo::plan(*module, key);
    ASSERT_TRUE(plan.refusals.isEmpty());
    // Stopped at each report in turn, until one lets it end: every stop leaves all as opened.
    QStringList told;
    // There is no end condition because the number of reports is not known beforehand. When `stop`
    // passes the last report no stop is asked, the undo completes, and the empty message ends the
    // loop. One plan serves all turns, since each rollback leaves the data and the journal it was
    // made from unchanged.
    for (int stop = 0;; ++stop) {
        RecordedProgress stopping(stop);
        const QString said = undo::run(*module, key, plan, &stopping);
        told = stopping.told;
        if (said.isEmpty())
            break;
        SCOPED_TRACE(told.last().toStdString());
        EXPECT_EQ(said, undo::kCancelledMessage);
        EXPECT_EQ(difference(snapshot() + dump("SELECT * FROM ASISTENTESERIESDIARIO ORDER BY 1"), opened), "");
        // The limit of 100 keeps the loop from running for ever should the undo never finish.
        if (HasFailure() || stop > 100)
            return;
    }
    // Told every step: the checks, the values set back, each table's deletions counted.
    std::map<QString, int> byTable;
    // The number of filters, activity rows and wizard records depends on the demo data, so the
    // totals expected below are counted from the plan.
    for (const undo::Deletion& d : plan.deletions)
        ++byTable[d.table];
    // Steps in the order they must be told. "0 de N" is the first report of a step and "N de N"
    // its last; in "%1 de %1" a single arg() fills both places.
    const QStringList steps{QString("Comprobando que nada ha cambiado desde la pregunta"),
                            QString("Devolviendo datos a su valor anterior: 0 de %1").arg(plan.restores.size()),
                            QString("Borrando filas de series por actividad: 0 de %1").arg(byTable["ACTIVIDADSERIE"]),
                            QString("Borrando filtros modo lista: %1 de %1").arg(byTable["FILTROSBUSQUEDAS"]),
                            QString("Borrando registros del asistente: %1 de %1").arg(byTable["ASISTENTESERIES"]),
                            QString("Borrando series de documentos: 4 de 4"),
                            QString("Borrando series de facturas: 2 de 2"),
                            QString("Buscando otros datos que se refieran a lo que se borra"),
                            QString("Guardando los cambios")};
    qsizetype at = 0;
    for (const QString& step : steps) {
        // Each search starts where the last one ended, which checks the order as well as the
        // presence. A missing step gives -1 and `at` stays where it was, so the steps after it are
        // still checked.
        const qsizetype found = told.indexOf(step, at);
        EXPECT_GE(found, 0) << step.toStdString() << "\n" << told.join("\n").toStdString();
        at = std::max(at, found);
    }
    EXPECT_TRUE(undo::plan(*module, key).nothingToUndo());
}

/// Runs `act` on every window that shows while the menu works, until it says it is done.
class Watcher {
public:
    // `act` receives the active modal window and returns true when it has finished. Until then it
    // is called again and again, also for the same window, so it has to cope with seeing a window
    // twice.
    explicit Watcher(std::function<bool(QWidget*)> act) : m_act(std::move(act)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal && m_act(modal))
                m_timer.stop();
        });
        // An interval of 0 fires whenever events are processed, which includes the nested loops of
        // modal windows. That is how the watcher acts while the click that started everything has
        // not yet returned.
        m_timer.start(0);
    }

private:
    QTimer m_timer;
    std::function<bool(QWidget*)> m_act;
};

/// The progress windows show at once while the test lives.
struct ProgressAtOnce {
    // The delay is a static shared by every such window, so the old value is kept and put back;
    // otherwise later tests would run with the changed delay.
    ProgressAtOnce() : before(std::exchange(TFormInformeApertura::progressShownAfterMs, 0)) {}
    ~ProgressAtOnce() { TFormInformeApertura::progressShownAfterMs = before; }
    int before;
};

TEST_F(Undo, CancelarWhileTheMenuReadsTheYearLeavesWithNothingAskedNorWritten) {
    open({2, 3});
    const QStringList opened = snapshot() + dump("SELECT * FROM ASISTENTESERIESDIARIO ORDER BY 1");
    TFormAsistente2 menu(*module, key);
    menu.show();
    // With the usual delay a short read could end before any progress window showed, and there
    // would be no Cancelar to press.
    const ProgressAtOnce atOnce;
    QString shown, title;
    bool asked = false;
    const Watcher watcher([&](QWidget* modal) {
        // Reaching the question means the cancellation was not heeded. It is noted and the page
        // closed, so the test ends and fails on `asked`.
        if (qobject_cast<TFormInformeApertura*>(modal)) {
            asked = true;
            qobject_cast<QDialog*>(modal)->reject();
            return true;
        }
        auto* progress = qobject_cast<QProgressDialog*>(modal);
        if (!progress)
            return false;
        shown = progress->labelText();
        title = progress->windowTitle();
        auto* cancel = progress->findChild<QPushButton*>();
        EXPECT_EQ(cancel->text(), "Cancelar");
        QTest::mouseClick(cancel, Qt::LeftButton);
        return true;
    });
    Messages none;
    menu.findChild<QPushButton*>("BotonDeshacer")->click();
    // A stop while the year is being read is silent, because nothing had been asked yet. The next
    // test expects a message for a stop after the user has confirmed.
    EXPECT_TRUE(none.shown.isEmpty()) << none.shown.join("|").toStdString();
    EXPECT_FALSE(asked);
    EXPECT_EQ(title, "  Deshacer apertura");
    EXPECT_TRUE(shown.startsWith("Leyendo el diario del ejercicio 2026")) << shown.toStdString();
    EXPECT_EQ(difference(snapshot() + dump("SELECT * FROM ASISTENTESERIESDIARIO ORDER BY 1"), opened), "");
    EXPECT_TRUE(menu.findChild<QPushButton*>("BotonDeshacer")->isEnabled());
}

TEST_F(Undo, CancelarWhileTheUndoDeletesRollsItBackAndSaysNothingWasChanged) {
    open({2, 3});
    const QStringList opened = snapshot() + dump("SELECT * FROM ASISTENTESERIESDIARIO ORDER BY 1");
    TFormAsistente2 menu(*module, key);
    menu.show();
    const ProgressAtOnce atOnce;
    QString shown;
    bool confirmed = false;
    const Watcher watcher([&](QWidget* modal) {
        if (auto* question = qobject_cast<TFormInformeApertura*>(modal)) {
            // The watcher may see the question more than once, and `confirmed` keeps it from
            // pressing the button again. Returning false keeps it watching for the progress window
            // that follows.
            if (!confirmed)
                question->findChild<QPushButton*>("BotonConfirmarDeshacer")->click();
            confirmed = true;
            return false;
        }
        auto* progress = qobject_cast<QProgressDialog*>(modal);
        // Once asked, in the middle of the deletions: the values are set back already.
        if (!confirmed || !progress || !progress->labelText().startsWith("Borrando series de documentos"))
            return false;
        // Copied before the click, which may change or close the window.
        shown = progress->labelText();
        QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
        return true;
    });
    Messages said;
    menu.findChild<QPushButton*>("BotonDeshacer")->click();
    EXPECT_TRUE(confirmed);
    // "0 de 4" places the stop at the start of this step, before any of the four series was
    // reported as deleted.
    EXPECT_EQ(shown, "Borrando series de documentos: 0 de 4");
    EXPECT_EQ(said.shown, QStringList{undo::kCancelledMessage});
    // By the time of the stop, values had been set back inside the transaction. An empty
    // difference, journal included, shows that they were rolled back with the rest.
    EXPECT_EQ(difference(snapshot() + dump("SELECT * FROM ASISTENTESERIESDIARIO ORDER BY 1"), opened), "");
    EXPECT_TRUE(menu.findChild<QPushButton*>("BotonDeshacer")->isEnabled());
}

// Makes a picture for people to look at and checks nothing, so it is skipped unless a folder is
// given. The page is built straight from a plan, without the menu, and the undo is never run.
TEST_F(Undo, Screenshot) {
    const QString folder = qEnvironmentVariable("ASISTENTE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set ASISTENTE_SCREENSHOTS to a folder to take it";
    open({2, 3, 5});
    TFormInformeApertura question(*module, undo::plan(*module, key), key, "Demo S.L.");
    question.resize(760, 640);
    question.show();
    question.grab().save(folder + "/deshacer-apertura.png");
}

} // namespace
