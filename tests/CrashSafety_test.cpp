// Fault injection: the six processes run in a child process on a copy of the demo
// database, which ends abruptly right before its Nth commit, for every N of a process;
// after each such end the database is read for what must hold at any instant (no link
// to a missing series, no series without its wizard-run record, a journal that says
// exactly what is stored), and a second child then finishes the run, which must leave
// the same data as an uninterrupted run.
#include "TestDatabase.h"

#include "opening/SettingsStore.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace testing_support;
using db::Value;

namespace {

/// What the child printed of a run to the end: the commits made when each process ended.
struct CleanRun {
    std::map<int, int> commitsAfter;
    int total = 0;
};

class CrashScenario {
public:
    CrashScenario() {
        business = TestDatabase::fromTemplate("demo.fdb");
        erpAdmin = TestDatabase::fromTemplate("admq7.fdb");
        accountingAdmin = TestDatabase::fromTemplate("admz4.fdb");
        QFile f(settingsDir.filePath("settings.ini"));
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[Software\\Quillon\\Morvek2 SQL]\r\n\"BDAdministradorQ7SQL\"=\"%1\"\r\n")
                    .arg(erpAdmin->path())
                    .toUtf8());
    }

    /// Runs the child; its exit code, and what it printed in `out`.
    int run(int dieAt, QString* out = nullptr, const QString& processes = QStringLiteral("123456")) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ASISTENTE_SETTINGS_FILE", settingsDir.filePath("settings.ini"));
        env.insert("ASISTENTE_CRASH_PASSWORD", kPassword);
        env.insert("ASISTENTE_ACCOUNTING_ADMIN", accountingAdmin->path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(ASISTENTE_CRASH_CHILD, {business->path(), QString::number(dieAt), processes});
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        if (out)
            *out = QString::fromLocal8Bit(p.readAllStandardOutput());
        lastErrors = QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }

    CleanRun runToTheEnd() {
        QString out;
        const int code = run(0, &out);
        EXPECT_EQ(code, 0) << lastErrors.toStdString();
        CleanRun r;
        static const QRegularExpression after(QStringLiteral("PROCESO (\\d) HASTA (\\d+)"));
        for (auto it = after.globalMatch(out); it.hasNext();) {
            const auto m = it.next();
            r.commitsAfter[m.captured(1).toInt()] = m.captured(2).toInt();
        }
        static const QRegularExpression total(QStringLiteral("COMMITS (\\d+)"));
        r.total = total.match(out).captured(1).toInt();
        return r;
    }

    std::unique_ptr<TestDatabase> business;
    std::unique_ptr<TestDatabase> erpAdmin;
    std::unique_ptr<TestDatabase> accountingAdmin;
    QTemporaryDir settingsDir;
    QString lastErrors;
};

// --- reading the database back --------------------------------------------------------

using Rows = std::vector<std::vector<Value>>;

Rows query(TestDatabase::Session& s, const QString& sql) {
    db::Statement st(&s.connection, &s.transaction);
    st.setSql(sql);
    st.open();
    Rows out;
    while (st.fetch()) {
        std::vector<Value> r;
        for (int i = 0; i < st.columnCount(); ++i)
            r.push_back(st.value(i));
        out.push_back(std::move(r));
    }
    return out;
}

/// Series ids as "code/year/company", so that runs whose generators moved on differently
/// compare equal.
class SeriesNames {
public:
    explicit SeriesNames(TestDatabase::Session& s) {
        for (const auto& r : query(s, "SELECT IDSERIESFACTURAS, CODIGO, EJERCICIO, EMPRESA FROM SERIESFACTURAS"))
            invoices[r[0].toInt()] = name(r);
        for (const auto& r : query(s, "SELECT IDSERIESDOCUMENTOS, CODIGO, EJERCICIO, EMPRESA FROM SERIESDOCUMENTOS"))
            documents[r[0].toInt()] = name(r);
    }
    QString invoice(const Value& id) const { return of(invoices, id); }
    QString document(const Value& id) const { return of(documents, id); }

private:
    static QString name(const std::vector<Value>& r) {
        return r[1].toString() + "/" + r[2].toString() + "/" + r[3].toString();
    }
    static QString of(const std::map<int, QString>& names, const Value& id) {
        if (id.isNull())
            return "<null>";
        auto it = names.find(id.toInt());
        return it == names.end() ? "?" + id.toString() : it->second;
    }
    std::map<int, QString> invoices, documents;
};

QString cells(const std::vector<Value>& r, size_t from = 0) {
    QStringList out;
    for (size_t i = from; i < r.size(); ++i)
        out << (r[i].isNull() ? QString("<null>") : r[i].toString());
    return out.join("|");
}

/// Everything the processes write, with series ids named and creation times left out,
/// sorted: equal for two runs that stored the same.
QStringList finalState(const TestDatabase& database) {
    auto s = database.open();
    const SeriesNames names(*s);
    QStringList out;
    for (const auto& r : query(*s, "SELECT CODIGO, NOMBRE, PRIVADOSN, FACTURAVENTA, FACTURACOMPRA, USUARIOALTA, "
                                   "EMPRESA, MODELOFACTURAVENTA, MODELOFACTURACOMPRA, EJERCICIO FROM SERIESFACTURAS"))
        out << "SF " + cells(r);
    for (const auto& r : query(*s, "SELECT SERIEFACTURAOFICIAL, SERIEFACTURAPRIVADO, SERIEFACTURACOMPRAOFICIAL, "
                                   "SERIEFACTURACOMPRAPRIVADO, CODIGO, NOMBRE, DOCUMENTOINTERNO, ALBARANVENTA, "
                                   "PARFABABIERTO, RMACLIENTE, MODELOPEDIDOSVENTA, EMPRESA, EJERCICIO, USUARIOALTA "
                                   "FROM SERIESDOCUMENTOS"))
        out << "SD " + names.invoice(r[0]) + "|" + names.invoice(r[1]) + "|" + names.invoice(r[2]) + "|" +
                   names.invoice(r[3]) + "|" + cells(r, 4);
    for (const auto& r : query(*s, "SELECT IDSERIEDOCUMENTO, IDSERIEDOCUMENTO_N1, IDSERIEFACTURAVENTA, "
                                   "IDSERIEFACTURAVENTA_N1, IDSERIEFACTURACOMPRA, IDSERIEFACTURACOMPRA_N1, EJERCICIO, "
                                   "EMPRESA, SERIESFACTURAS_SN, SERIESDOCUMENTOS_SN, SERIESACTIVIDAD_SN, "
                                   "SERIESFILTROS_SN, ENLACECONTABLE_SN, SERIESPREFERENCIAS_SN, SERIESPRODUCCION_SN "
                                   "FROM ASISTENTESERIES"))
        out << "AS " + names.document(r[0]) + "|" + names.document(r[1]) + "|" + names.invoice(r[2]) + "|" +
                   names.invoice(r[3]) + "|" + names.invoice(r[4]) + "|" + names.invoice(r[5]) + "|" + cells(r, 6);
    for (const auto& r : query(*s, "SELECT SERIE, ACTIVIDAD, FAMILIA, EMPRESA, CUENTACOMPRAS, CUENTAVENTAS, "
                                   "CUENTAEXISTENCIAS FROM ACTIVIDADSERIE"))
        out << "AC " + names.document(r[0]) + "|" + cells(r, 1);
    for (const auto& r : query(*s, "SELECT NOMBREQUERY, NOMBREFILTRO, CAMPOSSELECCIONADOS, CLAUSULAWHERE, PRIVADO, "
                                   "FILTRODEFECTO, CAMPOSORDENACION, USUARIOALTA FROM FILTROSBUSQUEDAS"))
        out << "FB " + cells(r);
    for (const auto& r : query(*s, "SELECT IDPREFERENCIASUSUARIOS, PREFERENCIAS, VALOR FROM PREFERENCIASUSUARIOS"))
        out << "PU " + cells(r, 0).section('|', 0, 1) + "|" +
                   (QList<int>{93, 94, 97, 98, 99, 100}.contains(r[1].toInt()) ? names.document(r[2]) : cells(r, 2));
    for (const auto& r : query(*s, "SELECT EMPRESA, SERIEPARABIERTO, SERIEPARCERRADO FROM CONFPROD"))
        out << "CP " + cells(r, 0).section('|', 0, 0) + "|" + names.document(r[1]) + "|" + names.document(r[2]);
    for (const auto& r : query(*s, "SELECT IDEMPRESAS, NOMBREEJERCICIOZ4, EJERCICIOZ4, TELEFONO1 FROM EMPRESAS"))
        out << "EM " + cells(r);
    out.sort();
    return out;
}

/// What must hold at any instant: the problems found, empty when none.
QStringList invariantBreaches(const TestDatabase& database) {
    auto s = database.open();
    QStringList problems;
    auto count = [&](const QString& sql) { return query(*s, sql).front()[0].toInt(); };
    // No wizard-run record links a series that does not exist.
    if (int n = count("SELECT COUNT(*) FROM ASISTENTESERIES A WHERE A.IDSERIEDOCUMENTO IS NOT NULL AND NOT EXISTS "
                      "(SELECT 1 FROM SERIESDOCUMENTOS S WHERE S.IDSERIESDOCUMENTOS = A.IDSERIEDOCUMENTO)"))
        problems << QString("%1 enlaces a series de documentos que no existen").arg(n);
    if (int n = count("SELECT COUNT(*) FROM ASISTENTESERIES A WHERE A.SERIESDOCUMENTOS_SN = 1 AND "
                      "A.IDSERIEDOCUMENTO IS NULL"))
        problems << QString("%1 registros marcados con serie de documentos sin serie").arg(n);
    if (int n = count("SELECT COUNT(*) FROM ASISTENTESERIES A WHERE NOT EXISTS (SELECT 1 FROM SERIESFACTURAS S WHERE "
                      "S.IDSERIESFACTURAS = A.IDSERIEFACTURAVENTA) OR NOT EXISTS (SELECT 1 FROM SERIESFACTURAS S "
                      "WHERE S.IDSERIESFACTURAS = A.IDSERIEFACTURACOMPRA)"))
        problems << QString("%1 enlaces a series de facturas que no existen").arg(n);
    // No series of the incoming year without its wizard-run record.
    if (int n = count("SELECT COUNT(*) FROM SERIESFACTURAS S WHERE S.EJERCICIO = 2026 AND NOT EXISTS (SELECT 1 FROM "
                      "ASISTENTESERIES A WHERE A.IDSERIEFACTURAVENTA = S.IDSERIESFACTURAS)"))
        problems << QString("%1 series de facturas sin registro").arg(n);
    if (int n = count("SELECT COUNT(*) FROM SERIESDOCUMENTOS S WHERE S.EJERCICIO = 2026 AND NOT EXISTS (SELECT 1 FROM "
                      "ASISTENTESERIES A WHERE A.IDSERIEDOCUMENTO = S.IDSERIESDOCUMENTOS)"))
        problems << QString("%1 series de documentos sin registro").arg(n);

    // Before the journal exists (a start-up ended while making it), nothing is stored.
    if (count("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ASISTENTESERIESDIARIO'") == 0) {
        if (count("SELECT COUNT(*) FROM ASISTENTESERIES WHERE EJERCICIO = 2026") > 0)
            problems << "registros del asistente sin diario";
        return problems;
    }
    // What an undo of the year took back is no longer the year's: the journal counts from
    // the end of the last one.
    const int since = count("SELECT COALESCE(MAX(IDASISTENTESERIESDIARIO), 0) FROM ASISTENTESERIESDIARIO WHERE "
                            "PROCESO = 7 AND OPERACION = 'FIN'");
    const QString sinceUndo = QString(" AND IDASISTENTESERIESDIARIO > %1").arg(since);
    // The journal says exactly what is stored: one row per record created...
    const char* const created[][2] = {{"SERIESFACTURAS", "SELECT IDSERIESFACTURAS FROM SERIESFACTURAS WHERE EJERCICIO = 2026"},
                                      {"SERIESDOCUMENTOS", "SELECT IDSERIESDOCUMENTOS FROM SERIESDOCUMENTOS WHERE EJERCICIO = 2026"},
                                      {"ASISTENTESERIES", "SELECT IDASISTENTESERIES FROM ASISTENTESERIES WHERE EJERCICIO = 2026"}};
    for (const auto& [table, sql] : created) {
        std::set<int> stored, journaled;
        for (const auto& r : query(*s, sql))
            stored.insert(r[0].toInt());
        for (const auto& r : query(*s, QString("SELECT IDREGISTRO FROM ASISTENTESERIESDIARIO WHERE OPERACION = 'ALTA' "
                                               "AND TABLA = '%1'").arg(table) + sinceUndo))
            journaled.insert(r[0].toInt());
        if (stored != journaled)
            problems << QString("el diario no coincide con %1: %2 guardados, %3 en el diario")
                            .arg(table).arg(stored.size()).arg(journaled.size());
    }
    // ...the activity rows of the new series, each by its series and activity...
    {
        std::set<std::pair<int, int>> stored, journaled;
        for (const auto& r : query(*s, "SELECT AC.SERIE, AC.ACTIVIDAD FROM ACTIVIDADSERIE AC INNER JOIN SERIESDOCUMENTOS "
                                       "S ON (S.IDSERIESDOCUMENTOS = AC.SERIE) WHERE S.EJERCICIO = 2026"))
            stored.insert({r[0].toInt(), r[1].toInt()});
        for (const auto& r : query(*s, "SELECT IDREGISTRO, VALORDESPUES FROM ASISTENTESERIESDIARIO WHERE OPERACION = "
                                       "'ALTA' AND TABLA = 'ACTIVIDADSERIE' AND COLUMNA = 'ACTIVIDAD'" + sinceUndo))
            journaled.insert({r[0].toInt(), r[1].toString().toInt()});
        if (stored != journaled)
            problems << QString("el diario no coincide con ACTIVIDADSERIE: %1 guardadas, %2 en el diario")
                            .arg(stored.size()).arg(journaled.size());
    }
    // ...the filters of the new series' names...
    {
        std::set<int> stored, journaled;
        // The run's user is 7; the demo's own filter of such a name was made by another.
        for (const auto& r : query(*s, "SELECT IDFILTROSBUSQUEDAS FROM FILTROSBUSQUEDAS WHERE NOMBREFILTRO LIKE "
                                       "'Serie (%) 2026' AND USUARIOALTA = 7"))
            stored.insert(r[0].toInt());
        for (const auto& r : query(*s, "SELECT IDREGISTRO FROM ASISTENTESERIESDIARIO WHERE OPERACION = 'ALTA' AND "
                                       "TABLA = 'FILTROSBUSQUEDAS'" + sinceUndo))
            journaled.insert(r[0].toInt());
        if (stored != journaled)
            problems << QString("el diario no coincide con FILTROSBUSQUEDAS: %1 guardados, %2 en el diario")
                            .arg(stored.size()).arg(journaled.size());
    }
    // ...and each changed column's last journaled value is the one stored.
    struct Changed { const char* table; const char* key; };
    const Changed changed[] = {{"ASISTENTESERIES", "IDASISTENTESERIES"}, {"CONFPROD", "EMPRESA"},
                               {"EMPRESAS", "IDEMPRESAS"}, {"PREFERENCIASUSUARIOS", "IDPREFERENCIASUSUARIOS"}};
    for (const Changed& c : changed) {
        std::map<std::pair<int, QString>, Value> last;
        for (const auto& r : query(*s, QString("SELECT IDREGISTRO, COLUMNA, VALORDESPUES FROM ASISTENTESERIESDIARIO "
                                               "WHERE OPERACION = 'CAMBIO' AND TABLA = '%1'%2 ORDER BY 1, "
                                               "IDASISTENTESERIESDIARIO").arg(c.table, sinceUndo)))
            last[{r[0].toInt(), r[1].toString()}] = r[2];
        std::set<QString> columns;
        for (const auto& entry : last)
            columns.insert(entry.first.second);
        std::map<std::pair<int, QString>, Value> stored;
        for (const QString& column : columns)
            for (const auto& r : query(*s, QString("SELECT %1, %2 FROM %3").arg(c.key, column, c.table)))
                stored[{r[0].toInt(), column}] = r[1];
        for (const auto& [key, value] : last) {
            const Value now = stored.count(key) ? stored.at(key) : Value();
            if (now.isNull() != value.isNull() || now.toString() != value.toString())
                problems << QString("%1 %2.%3: el diario dice %4, guardado %5")
                                .arg(c.table).arg(key.first).arg(key.second, value.toString(), now.toString());
        }
    }
    // Every done flag set has its journal row.
    for (const char* flag : {"SERIESACTIVIDAD_SN", "SERIESFILTROS_SN", "ENLACECONTABLE_SN", "SERIESPREFERENCIAS_SN",
                             "SERIESPRODUCCION_SN"})
        if (int n = count(QString("SELECT COUNT(*) FROM ASISTENTESERIES A WHERE A.EJERCICIO = 2026 AND A.%1 = 1 AND "
                                  "NOT EXISTS (SELECT 1 FROM ASISTENTESERIESDIARIO D WHERE D.TABLA = 'ASISTENTESERIES' "
                                  "AND D.IDREGISTRO = A.IDASISTENTESERIES AND D.COLUMNA = '%1')").arg(flag)))
            problems << QString("%1 marcas %2 sin su fila en el diario").arg(n).arg(flag);
    return problems;
}

// --- the tests ------------------------------------------------------------------------------

std::string text(const QStringList& lines) { return lines.join("\n").toStdString(); }


/// One uninterrupted run, made once: where each process's commits lie, and what it stores.
struct Reference {
    CleanRun run;
    QStringList state;
};
const Reference& reference() {
    static const Reference r = [] {
        CrashScenario scenario;
        Reference ref;
        ref.run = scenario.runToTheEnd();
        ref.state = finalState(*scenario.business);
        return ref;
    }();
    return r;
}

class KilledAtEachCommit : public ::testing::TestWithParam<int> {};

TEST_P(KilledAtEachCommit, LeavesNothingDanglingAndFinishesAsAnUninterruptedRun) {
    const int process = GetParam();
    const Reference& ref = reference();
    ASSERT_GT(ref.run.total, 0);
    ASSERT_TRUE(ref.run.commitsAfter.count(process)) << "the process did not run";
    const int first = process == 1 ? 1 : ref.run.commitsAfter.at(process - 1) + 1;
    const int last = ref.run.commitsAfter.at(process);
    ASSERT_LE(first, last);
    for (int n = first; n <= last; ++n) {
        SCOPED_TRACE(QString("muerto antes del commit %1").arg(n).toStdString());
        CrashScenario scenario;
        ASSERT_EQ(scenario.run(n), 77) << scenario.lastErrors.toStdString();
        EXPECT_EQ(text(invariantBreaches(*scenario.business)), "");
        // The run taken up again from the menu finishes what the killed one left.
        ASSERT_EQ(scenario.run(0), 0) << scenario.lastErrors.toStdString();
        EXPECT_EQ(text(invariantBreaches(*scenario.business)), "");
        const QStringList state = finalState(*scenario.business);
        EXPECT_TRUE(state == ref.state) << difference(state, ref.state);
        if (HasFailure())
            return;  // one broken instant is enough to read
    }
}

INSTANTIATE_TEST_SUITE_P(Process, KilledAtEachCommit, ::testing::Values(1, 2, 3, 4, 5, 6));

/// Every row and column of the tables the wizard writes (its journal and the generators
/// aside): equal only for the very same data.
QStringList fullState(const TestDatabase& database) {
    auto s = database.open();
    QStringList out;
    for (const char* sql : {"SELECT * FROM SERIESFACTURAS ORDER BY 1", "SELECT * FROM SERIESDOCUMENTOS ORDER BY 1",
                            "SELECT * FROM ASISTENTESERIES ORDER BY 1", "SELECT * FROM ACTIVIDADSERIE ORDER BY 1, 2",
                            "SELECT * FROM FILTROSBUSQUEDAS ORDER BY 1", "SELECT * FROM PREFERENCIASUSUARIOS ORDER BY 1",
                            "SELECT * FROM CONFPROD ORDER BY 1", "SELECT * FROM EMPRESAS ORDER BY 1"}) {
        out << QString::fromLatin1(sql);
        for (const auto& r : query(*s, QString::fromLatin1(sql)))
            out << cells(r);
    }
    return out;
}

// The undo of the year ended at each of its commits: the year is left opened or as it was
// before the opening, never in between; the undo run again finishes, and the year opened
// again comes out as a first opening.
TEST(UndoKilledAtEachCommit, LeavesTheOpenedYearOrTheYearBeforeIt) {
    const Reference& ref = reference();
    for (int n = 1; n <= 30; ++n) {
        SCOPED_TRACE(QString("deshacer muerto antes del commit %1").arg(n).toStdString());
        CrashScenario scenario;
        // The year before the opening, as the wizard's first start leaves the tables (with
        // the company column of its run table).
        ASSERT_EQ(scenario.run(0, nullptr, QString()), 0) << scenario.lastErrors.toStdString();
        const QStringList before = fullState(*scenario.business);
        ASSERT_EQ(scenario.run(0), 0) << scenario.lastErrors.toStdString();
        const QStringList opened = fullState(*scenario.business);
        ASSERT_NE(opened, before);
        const int code = scenario.run(n, nullptr, QStringLiteral("U"));
        if (code == 0) {
            // No commit left to end at: the undo ran to its end.
            EXPECT_GT(n, 1);
            EXPECT_EQ(difference(fullState(*scenario.business), before), "");
            return;
        }
        ASSERT_EQ(code, 77) << scenario.lastErrors.toStdString();
        const QStringList state = fullState(*scenario.business);
        EXPECT_TRUE(state == opened || state == before) << "ni abierto ni como antes";
        ASSERT_EQ(scenario.run(0, nullptr, QStringLiteral("U")), 0) << scenario.lastErrors.toStdString();
        EXPECT_EQ(difference(fullState(*scenario.business), before), "") << scenario.lastErrors.toStdString();
        ASSERT_EQ(scenario.run(0), 0) << scenario.lastErrors.toStdString();
        EXPECT_EQ(text(invariantBreaches(*scenario.business)), "");
        const QStringList again = finalState(*scenario.business);
        EXPECT_TRUE(again == ref.state) << difference(again, ref.state);
        if (HasFailure())
            return;
    }
    ADD_FAILURE() << "the undo never ran to its end";
}

TEST(UninterruptedRun, CompletesEveryProcessAndItsJournal) {
    const Reference& ref = reference();
    EXPECT_EQ(ref.run.commitsAfter.size(), 6u);
    CrashScenario scenario;
    ASSERT_EQ(scenario.run(0), 0) << scenario.lastErrors.toStdString();
    EXPECT_EQ(text(invariantBreaches(*scenario.business)), "");
    auto s = scenario.business->open();
    // Every process started once and finished once.
    for (int p = 1; p <= 6; ++p)
        EXPECT_EQ(query(*s, QString("SELECT COUNT(*) FROM ASISTENTESERIESDIARIO WHERE PROCESO = %1 AND "
                                    "OPERACION IN ('INICIO', 'FIN')").arg(p)).front()[0].toInt(),
                  2) << p;
    // A second pass finds nothing to do and changes nothing.
    s.reset();
    const QStringList before = finalState(*scenario.business);
    ASSERT_EQ(scenario.run(0), 0);
    const QStringList after = finalState(*scenario.business);
    EXPECT_TRUE(after == before) << difference(after, before);
}

} // namespace
