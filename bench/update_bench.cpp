// Rows per second of each update process on the large demo company (company 3, group
// 2), run as the update dialog runs it, with its progress bar, beside a loop of direct
// statements doing the same reads, writes, journal rows and commits on a copy of the same
// database in the same program; the same loop without the journal rows, so that the
// journal's share shows; and the share of each run spent moving and repainting the bar,
// which must stay under a tenth. Prints one line per process and size, then the curve of
// each process over the sizes, the cost of each added row, the ratios at the largest size
// and the peak memory.
//
//   update_bench DIR [--rounds=N] [--only=P,...] [ROWS...]
//
// DIR is made by "tools/make-demo-db DIR --large"; for each ROWS (default 100 1000 5000)
// that many document series of company 3 are duplicated for 2026 first, each with its own
// new invoice series, in the shape process 1 leaves. A row is a wizard-run row handled
// (process 5 re-points each user's own preferences and marks them all once every user has
// been gone through; its 305 users are listed at every size). Each process and size is measured in a program of its
// own (this one started again), as the wizard runs one process per start; each figure is
// the best of N rounds (default 3) and the peak memory is the largest of one such program.
// --only=P,... runs only those processes (to profile them). Exits with 1 when the bar takes
// a tenth of a run of half a second or more.
#include "BenchSupport.h"

#include "app/Application.h"
#include "opening/AdminConnections.h"
#include "opening/StartUp.h"
#include "opening/Principal.h"
#include "opening/SettingsStore.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "wizard/Asistente4.h"
#include "opening/UpdateProcesses.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>


using bench::Clock;
using bench::connectAsSysdba;
using bench::kPassword;
using bench::peakMegabytes;
using bench::since;
using db::Value;

namespace {

int rounds = 3;
QList<int> onlyProcesses;
constexpr int kCompany = 3, kGroup = 2, kYear = 2026;

/// Runs an isql script on a local database.
void isql(const QString& path, const QString& script) {
    QTemporaryDir dir;
    const QString file = dir.filePath("script.sql");
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(script.toUtf8());
    f.close();
    QProcess p;
    p.start("isql-fb", {"-q", "-user", "SYSDBA", "-password", kPassword, path, "-i", file});
    p.waitForFinished(-1);
    const QByteArray errors = p.readAllStandardError();
    if (p.exitCode() != 0 || !errors.isEmpty())
        throw std::runtime_error(("isql failed on " + path + ": " + QString::fromLocal8Bit(errors)).toStdString());
}

/// ROWS document series of company 3 duplicated for 2026, each with a copy of its sales
/// invoice series, and one wizard-run row per pair with every update flag at 0.
QString duplicationScript(int rows) {
    auto select = [](const schema::Table& t, const char* key, const char* newKey) {
        QStringList values;
        for (const QString& c : t.columns)
            values << (c == QLatin1String(key) ? QString(newKey)
                       : c == "CODIGO"         ? QString(":C")
                       : c == "EJERCICIO"      ? QString::number(kYear)
                                               : c);
        return QString("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE %4 = ")
            .arg(t.name, t.columns.join(", "), values.join(", "), key);
    };
    // The company column the wizard adds at its first start.
    return QString(schema::kAddEmpresaToAsistenteSeries + "\nCOMMIT;\n"
                   "SET TERM ^ ;\n"
                   "EXECUTE BLOCK AS\n"
                   "  DECLARE N INTEGER = 0; DECLARE D INTEGER; DECLARE F INTEGER;\n"
                   "  DECLARE ND INTEGER; DECLARE NF INTEGER; DECLARE C VARCHAR(4);\n"
                   "BEGIN\n"
                   "  FOR SELECT IDSERIESDOCUMENTOS, SERIEFACTURAOFICIAL FROM SERIESDOCUMENTOS\n"
                   "      WHERE EMPRESA = %1 AND EJERCICIO = %2 ORDER BY IDSERIESDOCUMENTOS INTO :D, :F DO\n"
                   "  BEGIN\n"
                   "    N = N + 1;\n"
                   "    IF (N > %3) THEN LEAVE;\n"
                   "    C = LPAD(CAST(N AS VARCHAR(4)), 4, 'N');\n"
                   "    ND = GEN_ID(GENIDSERIESDOCUMENTOS, 1);\n"
                   "    NF = GEN_ID(GENIDSERIESFACTURAS, 1);\n"
                   "    %4 :F;\n"
                   "    %5 :D;\n"
                   "    INSERT INTO ASISTENTESERIES (IDASISTENTESERIES, IDSERIEDOCUMENTO, IDSERIEDOCUMENTO_N1,\n"
                   "      IDSERIEFACTURAVENTA, IDSERIEFACTURAVENTA_N1, IDSERIEFACTURACOMPRA, IDSERIEFACTURACOMPRA_N1,\n"
                   "      EJERCICIO, EMPRESA, SERIESFACTURAS_SN, SERIESDOCUMENTOS_SN, SERIESACTIVIDAD_SN,\n"
                   "      SERIESFILTROS_SN, ENLACECONTABLE_SN, SERIESPREFERENCIAS_SN, SERIESPRODUCCION_SN)\n"
                   "    VALUES (GEN_ID(GENIDASISTENTESERIES, 1), :ND, :D, :NF, :F, :NF, :F, %6, %1, 1, 1, 0, 0, 0, 0, 0);\n"
                   "  END\n"
                   "END^\n"
                   "SET TERM ; ^\n"
                   "COMMIT;\n")
        .arg(kCompany)
        .arg(kYear - 1)
        .arg(rows)
        .arg(select(schema::seriesFacturas(), "IDSERIESFACTURAS", ":NF"))
        .arg(select(schema::seriesDocumentos(), "IDSERIESDOCUMENTOS", ":ND"))
        .arg(kYear);
}

/// The bar's progress and the line below it, timed: what moving and repainting them
/// costs; and the wizard-run rows marked done.
struct TimedProgress : UpdateProgress {
    explicit TimedProgress(UpdateProgress& bar) : bar(bar) {}
    UpdateProgress& bar;
    double seconds = 0;
    int steps = 0;
    int rowsDone = 0;
    template <class F> void timed(F f) {
        const auto start = Clock::now();
        f();
        seconds += since(start);
    }
    void setMaximum(int rows) override { timed([&] { bar.setMaximum(rows); }); }
    void step() override { ++steps; timed([&] { bar.step(); }); }
    void repaint() override { timed([&] { bar.repaint(); }); }
    void rowDone(int id) override { ++rowsDone; bar.rowDone(id); }
    void doing(const QString& what, int done, int total) override { timed([&] { bar.doing(what, done, total); }); }
    bool stopRequested() const override { return bar.stopRequested(); }
};

// --- the loops of direct statements --------------------------------------------------

using Params = QList<std::pair<QString, Value>>;

/// A connection and transaction with prepared statements; each unit of work ends with a
/// commit-retaining, as the process commits it. With `journaled` the loop writes the
/// journal rows the process writes, in the same transactions.
struct Direct {
    Direct(const QString& path, int process, bool journaled) : process(process), journaled(journaled) {
        connectAsSysdba(c, path);
        t.setConnection(&c);
        t.start();
    }
    db::Statement& statement(const QString& sql) {
        auto& s = statements[sql];
        if (!s) {
            s = std::make_unique<db::Statement>(&c, &t);
            s->setSql(sql);
        }
        return *s;
    }
    std::vector<std::vector<Value>> rows(const QString& sql, const Params& params = {}) {
        db::Statement& s = statement(sql);
        for (const auto& [name, value] : params)
            s.setParam(name, value);
        s.open();
        std::vector<std::vector<Value>> out;
        while (s.fetch()) {
            std::vector<Value> r;
            for (int i = 0; i < s.columnCount(); ++i)
                r.push_back(s.value(i));
            out.push_back(std::move(r));
        }
        s.close();
        return out;
    }
    void exec(const QString& sql, const Params& params) {
        lastSql = sql;
        db::Statement& s = statement(sql);
        for (const auto& [name, value] : params)
            s.setParam(name, value);
        s.execute();
    }
    void commit() { t.commitRetaining(); }
    void write(const QString& sql, const Params& params) {
        exec(sql, params);
        commit();
    }
    /// One journal row, as the program's journal writes it.
    void journal(const char* operation, const Value& table, const Value& id, const Value& column = {},
                 const Value& before = {}, const Value& after = {}) {
        if (!journaled)
            return;
        exec("INSERT INTO ASISTENTESERIESDIARIO (IDASISTENTESERIESDIARIO, EMPRESA, EJERCICIO, PROCESO, OPERACION, "
             "TABLA, IDREGISTRO, COLUMNA, VALORANTES, VALORDESPUES, USUARIO, FECHA) VALUES "
             "(GEN_ID(GENIDASISTENTESERIESDIARIO, 1), :E, :Y, :P, :O, :T, :I, :C, :B, :A, :U, :F)",
             {{"E", Value(int32_t(kCompany))}, {"Y", Value(int32_t(kYear))}, {"P", Value(int16_t(process))},
              {"O", Value(QString(operation))}, {"T", table}, {"I", id}, {"C", column},
              {"B", before.isNull() ? Value() : Value(before.toString())},
              {"A", after.isNull() ? Value() : Value(after.toString())}, {"U", Value(int32_t(1))},
              {"F", Value(QDateTime::currentDateTime())}});
    }
    void started() {
        journal("INICIO", {}, {});
        commit();
    }
    void finished() {
        journal("FIN", {}, {});
        commit();
    }
    /// A done flag, journaled with anything written for the row and not committed yet.
    void mark(const char* flag, const Value& id) {
        exec(QString("UPDATE ASISTENTESERIES SET %1 = 1 WHERE IDASISTENTESERIES = :ID").arg(flag), {{"ID", id}});
        journal("CAMBIO", "ASISTENTESERIES", id, QString(flag), Value(int32_t(0)), Value(int32_t(1)));
        commit();
    }
    int process;
    bool journaled;
    QString lastSql;  ///< of the last exec, whose returned values its statement holds
    db::Connection c;
    db::Transaction t;
    std::map<QString, std::unique_ptr<db::Statement>> statements;
};

/// The condition on the benchmark's year and company, of the table with that alias.
QString yearAndCompanyOf(const QString& alias = {}) {
    const QString prefix = alias.isEmpty() ? QString() : alias + '.';
    return QString("(%1EJERCICIO = %2) AND (%1EMPRESA = %3)").arg(prefix).arg(kYear).arg(kCompany);
}
const QString kYearAndCompany = yearAndCompanyOf();

int directActivities(Direct& d) {
    // The one look-up read the process cannot do without: the company's activity rows, by
    // series, and the (activity, series) pairs stored. The table's key begins with the
    // activity, so a read per series would scan it once per series.
    QHash<int, std::vector<std::vector<Value>>> bySeries;
    QSet<std::pair<int, int>> present;
    for (auto& r : d.rows("SELECT ACTIVIDAD, SERIE, FAMILIA, CUENTACOMPRAS, CUENTAVENTAS, CUENTAEXISTENCIAS "
                          "FROM ACTIVIDADSERIE WHERE (EMPRESA = :E)",
                          {{"E", Value(int32_t(kCompany))}})) {
        present.insert({r[0].toInt(), r[1].toInt()});
        bySeries[r[1].toInt()].push_back(std::move(r));
    }
    const auto driving = d.rows("SELECT IDASISTENTESERIES, IDSERIEDOCUMENTO, IDSERIEDOCUMENTO_N1 FROM ASISTENTESERIES "
                                "WHERE " + kYearAndCompany + " AND (SERIESACTIVIDAD_SN = 0)");
    for (const auto& r : driving) {
        // Each stored row with its journal row, in a commit of its own, as the process posts
        // it; then the row's mark.
        const int newSeries = r[1].toInt();
        if (!r[2].isNull())
            for (const auto& a : bySeries.value(r[2].toInt())) {
                if (present.contains({a[0].toInt(), newSeries}))
                    continue;
                d.exec("INSERT INTO ACTIVIDADSERIE (ACTIVIDAD, SERIE, FAMILIA, EMPRESA, CUENTACOMPRAS, CUENTAVENTAS, "
                       "CUENTAEXISTENCIAS) VALUES (:A, :S, :F, :E, :C1, :C2, :C3)",
                       {{"A", a[0]}, {"S", r[1]}, {"F", a[2]}, {"E", Value(int32_t(kCompany))}, {"C1", a[3]},
                        {"C2", a[4]}, {"C3", a[5]}});
                d.journal("ALTA", "ACTIVIDADSERIE", r[1], "ACTIVIDAD", {}, Value(a[0].toString()));
                d.commit();
                present.insert({a[0].toInt(), newSeries});
            }
        d.mark("SERIESACTIVIDAD_SN", r[0]);
    }
    return int(driving.size());
}

int directFilters(Direct& d) {
    // The one look-up read: the stored filters bearing a name of the year (the code stands
    // for the percent sign), by list and name.
    QSet<QString> existing;
    for (const auto& r : d.rows("SELECT NOMBREQUERY, NOMBREFILTRO FROM FILTROSBUSQUEDAS WHERE (NOMBREFILTRO LIKE :N)",
                                {{"N", updates::filterName("%", kYear)}}))
        existing.insert(r[0].toString() + '\n' + r[1].toString());
    const auto driving = d.rows(
        "SELECT A.IDASISTENTESERIES, SD.CODIGO, SFC.CODIGO, SFV.CODIGO FROM ASISTENTESERIES A "
        "INNER JOIN SERIESDOCUMENTOS SD ON (A.IDSERIEDOCUMENTO = SD.IDSERIESDOCUMENTOS) "
        "INNER JOIN SERIESFACTURAS SFC ON (A.IDSERIEFACTURACOMPRA = SFC.IDSERIESFACTURAS) "
        "INNER JOIN SERIESFACTURAS SFV ON (A.IDSERIEFACTURAVENTA = SFV.IDSERIESFACTURAS) "
        "WHERE (A.EJERCICIO = " + QString::number(kYear) + ") AND (A.EMPRESA = " + QString::number(kCompany) +
        ") AND (A.SERIESFILTROS_SN = 0)");
    // Each filter stored with its journal row (by the key the insert returns), in a commit
    // of its own, as the process posts it.
    auto insert = [&](const QString& list, const QString& code, bool invoice) {
        const QString name = updates::filterName(code, kYear);
        d.exec("INSERT INTO FILTROSBUSQUEDAS (IDFILTROSBUSQUEDAS, NOMBREFILTRO, NOMBREQUERY, CAMPOSSELECCIONADOS, "
               "CLAUSULAWHERE, PRIVADO, FECHAALTA, USUARIOALTA, FILTRODEFECTO, CAMPOSORDENACION) VALUES "
               "(GEN_ID(GENIDFILTROSBUSQUEDAS, 1), :N, :Q, :C, :W, 0, :F, :U, 1, :O) RETURNING IDFILTROSBUSQUEDAS",
               {{"N", name}, {"Q", list}, {"C", updates::filterSelectedFields(code)},
                {"W", updates::filterWhereClause(code, invoice)}, {"F", Value(QDateTime::currentDateTime())},
                {"U", Value(int32_t(1))}, {"O", updates::kFilterSortFields}});
        const Value id = d.statement(d.lastSql).value(0);
        d.journal("ALTA", "FILTROSBUSQUEDAS", id, {}, {}, Value(list + " - " + name));
        d.commit();
        existing.insert(list + '\n' + name);
    };
    for (const auto& r : driving) {
        for (const QString& list : updates::documentFilterLists())
            if (!existing.contains(list + '\n' + updates::filterName(r[1].toString(), kYear)))
                insert(list, r[1].toString(), false);
        const std::pair<QString, QString> invoices[] = {{updates::kPurchaseInvoiceList, r[2].toString()},
                                                        {updates::kSalesInvoiceList, r[3].toString()}};
        for (const auto& [list, code] : invoices)
            if (!existing.contains(list + '\n' + updates::filterName(code, kYear)))
                insert(list, code, true);
        d.mark("SERIESFILTROS_SN", r[0]);
    }
    return int(driving.size());
}

int directAccountingLink(Direct& d) {
    d.exec("UPDATE EMPRESAS SET NOMBREEJERCICIOZ4 = :N, EJERCICIOZ4 = :E WHERE IDEMPRESAS = :ID",
           {{"N", "Grandes Almacenes del Ebro, S.A."}, {"E", "2026"}, {"ID", Value(int32_t(kCompany))}});
    d.journal("CAMBIO", "EMPRESAS", Value(int32_t(kCompany)), "EJERCICIOZ4", "2025", "2026");
    d.commit();
    const auto rows = d.rows("SELECT IDASISTENTESERIES FROM ASISTENTESERIES WHERE " + kYearAndCompany);
    for (const auto& r : rows)
        d.mark("ENLACECONTABLE_SN", r[0]);
    return int(rows.size());
}

int directPreferences(Direct& d, const QString& adminPath, const QString& fileName) {
    // The users the administrator lists for the database, found in the business database by
    // name (one statement for all of them here: the demo has fewer than the program's batch).
    Direct admin(adminPath, 5, false);
    const auto listed = admin.rows("SELECT UA.USUARIO, U.NOMBRE, BD.RUTA FROM USUARIOSACCESO UA "
                                   "INNER JOIN BASESDEDATOS BD ON (UA.BASEDEDATOS = BD.IDBASESDEDATOS) "
                                   "INNER JOIN USUARIOS U ON (UA.USUARIO = U.IDUSUARIOS) WHERE (BD.RUTA LIKE :P)",
                                   {{"P", "%" + fileName}});
    for (size_t from = 0; from < listed.size(); from += 50) {
        QStringList names;
        Params p;
        for (size_t i = from; i < std::min(listed.size(), from + 50); ++i) {
            names << QString(":N%1").arg(i - from);
            p << std::pair<QString, Value>{QString("N%1").arg(i - from), listed[i][1]};
        }
        d.rows("SELECT IDUSUARIOS FROM USUARIOS WHERE USUARIO IN (" + names.join(", ") + ")", p);
    }
    // Outgoing series of the rows still to do, and each user's own rows of the twelve
    // preferences, read once.
    const Params companyAndGroup{{"E", Value(int32_t(kCompany))}, {"G", Value(int32_t(kGroup))}};
    const auto runs = d.rows("SELECT A.IDASISTENTESERIES, A.IDSERIEDOCUMENTO, A.IDSERIEDOCUMENTO_N1, SD.CODIGO "
                             "FROM ASISTENTESERIES A INNER JOIN SERIESDOCUMENTOS SD ON (A.IDSERIEDOCUMENTO = "
                             "SD.IDSERIESDOCUMENTOS) WHERE (A.SERIESPREFERENCIAS_SN = 0) AND (A.SERIESDOCUMENTOS_SN = 1) "
                             "AND (A.EJERCICIO = :Y) AND (A.EMPRESA = :E) ORDER BY A.IDASISTENTESERIES",
                             {{"Y", Value(int32_t(kYear))}, {"E", Value(int32_t(kCompany))}});
    QHash<int, std::pair<int, QString>> byOutgoing;
    for (const auto& r : runs)
        if (!byOutgoing.contains(r[2].toInt()))
            byOutgoing.insert(r[2].toInt(), {r[1].toInt(), r[3].toString()});
    const std::array<std::pair<int, int>, 6> pairs{{{93, 27}, {94, 28}, {97, 58}, {98, 59}, {99, 60}, {100, 61}}};
    std::map<std::pair<int, int>, std::vector<std::pair<int, Value>>> byUserAndNumber;
    for (const auto& r : d.rows("SELECT IDPREFERENCIASUSUARIOS, USUARIO, PREFERENCIAS, VALOR FROM PREFERENCIASUSUARIOS "
                                "WHERE (EMPRESA = :E) AND (GRUPOEMPRESAS = :G) AND (PREFERENCIAS IN (93, 27, 94, 28, "
                                "97, 58, 98, 59, 99, 60, 100, 61))",
                                companyAndGroup))
        byUserAndNumber[{r[1].toInt(), r[2].toInt()}].emplace_back(r[0].toInt(), r[3]);
    QSet<int> users;
    for (const auto& [at, rows] : byUserAndNumber)
        users.insert(at.first);
    // One row by its key, journaled; each user's pairs in one commit.
    auto set = [&](int id, const Value& before, const Value& after) {
        d.exec("UPDATE PREFERENCIASUSUARIOS SET VALOR = :V WHERE (IDPREFERENCIASUSUARIOS = :I) AND "
               "(VALOR IS NOT DISTINCT FROM :B)",
               {{"V", after}, {"I", Value(int32_t(id))}, {"B", before}});
        d.journal("CAMBIO", "PREFERENCIASUSUARIOS", Value(int32_t(id)), "VALOR", before, after);
    };
    for (int user : users) {
        bool wrote = false;
        for (const auto& [idNumber, codeNumber] : pairs) {
            for (const auto& [id, value] : byUserAndNumber[{user, idNumber}]) {
                const auto target = byOutgoing.constFind(value.toString().trimmed().toInt());
                if (value.isNull() || target == byOutgoing.constEnd() || target->first <= 0)
                    continue;
                set(id, value, Value(int32_t(target->first)));
                for (const auto& [codeId, code] : byUserAndNumber[{user, codeNumber}])
                    if (code.toString() != target->second)
                        set(codeId, code, Value(target->second));
                wrote = true;
            }
        }
        if (wrote)
            d.commit();
    }
    for (const auto& r : runs)
        d.mark("SERIESPREFERENCIAS_SN", r[0]);
    return int(runs.size());
}

int directProduction(Direct& d) {
    const auto driving = d.rows("SELECT IDASISTENTESERIES, IDSERIEDOCUMENTO, IDSERIEDOCUMENTO_N1 FROM ASISTENTESERIES "
                                "INNER JOIN SERIESDOCUMENTOS ON (IDSERIEDOCUMENTO = IDSERIESDOCUMENTOS) WHERE "
                                "(ASISTENTESERIES.SERIESPRODUCCION_SN = 0) AND (ASISTENTESERIES.SERIESDOCUMENTOS_SN = 1) "
                                "AND (ASISTENTESERIES.EJERCICIO = :Y) AND (ASISTENTESERIES.EMPRESA = :E)",
                                {{"Y", Value(int32_t(kYear))}, {"E", Value(int32_t(kCompany))}});
    for (const auto& r : driving) {
        const auto settings = d.rows("SELECT SERIEPARABIERTO, SERIEPARCERRADO FROM CONFPROD WHERE EMPRESA = :E",
                                     {{"E", Value(int32_t(kCompany))}});
        if (!settings.empty())
            for (int i = 0; i < 2; ++i)
                if (!settings[0][size_t(i)].isNull() && settings[0][size_t(i)].toInt() == r[2].toInt()) {
                    const char* column = i == 0 ? "SERIEPARABIERTO" : "SERIEPARCERRADO";
                    d.exec(QString("UPDATE CONFPROD SET %1 = :V WHERE EMPRESA = :E").arg(column),
                           {{"V", r[1]}, {"E", Value(int32_t(kCompany))}});
                    d.journal("CAMBIO", "CONFPROD", Value(int32_t(kCompany)), QString(column), settings[0][size_t(i)],
                              r[1]);
                    d.commit();
                }
        d.mark("SERIESPRODUCCION_SN", r[0]);
    }
    return int(driving.size());
}

/// Rows per second of the direct loop of a process on a fresh copy of `base`.
double directRate(int process, const QString& base, const QString& path, const QString& admin, bool journaled) {
    QFile::remove(path);
    QFile::copy(base, path);
    Direct d(path, process, journaled);
    const auto start = Clock::now();
    d.started();
    int n = 0;
    switch (process) {
    case 2: n = directActivities(d); break;
    case 3: n = directFilters(d); break;
    case 4: n = directAccountingLink(d); break;
    case 5: n = directPreferences(d, admin, "demo.fdb"); break;
    case 6: n = directProduction(d); break;
    }
    d.finished();
    const double secs = since(start);
    d.t.commit();
    return secs > 0 ? n / secs : 0;
}

struct Result {
    int process;
    const char* name;
    int size;
    int rows;
    double seconds, directRowsPerSecond, bareRowsPerSecond, paintShare;
    double rate() const { return seconds > 0 ? rows / seconds : 0; }
    double ratio() const { return directRowsPerSecond > 0 ? rate() / directRowsPerSecond : 0; }
};

/// The large demo with `rows` document series duplicated, and the program's own metadata
/// (journal, indices) made by one start-up, so that the process and the direct loops start
/// from the same database.
void prepareBase(const QDir& source, const QString& base, int rows) {
    QFile::remove(base);
    if (!QFile::copy(source.filePath("demo.fdb"), base))
        throw std::runtime_error("the large demo databases are not in the folder given");
    isql(base, duplicationScript(rows));
    TFormPrincipal module;
    if (!start_up::startUp(module, {QString::number(kCompany), QString::number(kGroup), base, "1", "SYSDBA", kPassword, "x"}))
        throw std::runtime_error("the program did not start on the large demo");
    module.closeBusinessConnection();
}

/// The dialog shown and painted once, as it is when the user presses "Actualizar": its
/// first paint (fonts, styles) is not part of a run.
void showPainted(QWidget& dialog) {
    dialog.show();
    dialog.repaint();
    QCoreApplication::processEvents();
}

/// The folder of one benchmark run: the copies of the databases and the settings file.
struct Work {
    explicit Work(const QString& path) : dir(path) {}
    QString file(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QDir dir;
};

/// The best of `rounds` runs of a process on fresh copies of the prepared base, beside the
/// direct loops on their own copies.
std::optional<Result> measure(const Work& work, int process, const char* name, int size) {
    const QString base = work.file("base.fdb"), processDb = work.file("process/demo.fdb"),
                  directDb = work.file("direct/demo.fdb"), bareDb = work.file("bare/demo.fdb"),
                  admin = work.file("admq7.fdb");
    Result r{process, name, size, 0, 0, 0, 0, 0};
    // The best of a few rounds of each, so that the other work of a shared machine
    // weighs less.
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(processDb);
        QFile::copy(base, processDb);
        {
            // The program goes away before the direct loops run.
            TFormPrincipal module;
            if (!start_up::startUp(module, {QString::number(kCompany), QString::number(kGroup), processDb, "1", "SYSDBA",
                                 kPassword, "x"}))
                return std::nullopt;
            const RunKey key{kCompany, kGroup, kYear};
            module.prepareRun(key);
            TFormAsistente4 dialog(module, key, process);
            showPainted(dialog);
            TimedProgress progress(dialog.progress());
            if (process == 4) {
                // As the wizard loop leaves it: the record being edited and the accounting
                // administrator open with its lists, without which the link stays pending.
                module.tEmpresas.edit();
                module.tEmpresas.fieldByName("EJERCICIOZ4").setAsString("2026");
                connectAsSysdba(module.IBDAdministrador, work.file("admz4.fdb"));
                module.IBTAdministrador.start();
                admin::readAccountingLists(module);
            }
            const auto start = Clock::now();
            updates::runUpdateProcess(module, key, process, progress);
            const double seconds = since(start);
            if (round == 0 || seconds < r.seconds) {
                r.seconds = seconds;
                r.paintShare = seconds > 0 ? progress.seconds / seconds : 0;
            }
            r.rows = progress.rowsDone;
        }
        r.directRowsPerSecond = std::max(r.directRowsPerSecond, directRate(process, base, directDb, admin, true));
        r.bareRowsPerSecond = std::max(r.bareRowsPerSecond, directRate(process, base, bareDb, admin, false));
    }
    return r;
}

constexpr char kResultTag[] = "RESULT";

} // namespace

int main(int argc, char** argv) {
    bench::offscreenUnlessSet();
    nameTheLocalTimeZone();  // as the program does
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: update_bench DIR [--rounds=N] [--only=P,...] [ROWS...]   (DIR made by tools/make-demo-db DIR --large)\n");
        return 2;
    }
    const QDir source(QString::fromLocal8Bit(argv[1]));
    std::vector<int> sizes;
    QString childWork;
    int childProcess = 0;
    for (int i = 2; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith("--rounds="))
            rounds = std::max(1, arg.mid(9).toInt());
        else if (arg.startsWith("--only="))
            for (const QString& p : arg.mid(7).split(','))
                onlyProcesses << p.toInt();
        else if (arg.startsWith("--child-work="))
            childWork = arg.mid(13);
        else if (arg.startsWith("--child-process="))
            childProcess = arg.mid(16).toInt();
        else
            sizes.push_back(arg.toInt());
    }
    if (sizes.empty())
        sizes = {100, 1000, 5000};
    const std::pair<int, const char*> processes[] = {{2, "series per activity"}, {3, "list filters"},
                                                     {4, "accounting link"},     {5, "user preferences"},
                                                     {6, "production settings"}};

    // A child measures one process at one size on the folder its parent prepared, and
    // prints its result and its peak memory for the parent to read.
    if (!childWork.isEmpty()) {
        const Work work(childWork);
        settings::SettingsFileOverride settingsFile(work.file("settings.ini"));
        for (auto [process, name] : processes)
            if (process == childProcess) {
                const std::optional<Result> r = measure(work, process, name, sizes.front());
                if (!r)
                    return 2;
                std::printf("%s %d %.6f %.3f %.3f %.6f %.1f\n", kResultTag, r->rows, r->seconds,
                            r->directRowsPerSecond, r->bareRowsPerSecond, r->paintShare, peakMegabytes());
                return 0;
            }
        return 2;
    }

    QTemporaryDir workDir;
    const Work work(workDir.path());
    // The large ERP administrator database lists the company's users on every database
    // called demo.fdb.
    for (const char* folder : {"process", "direct", "bare"})
        work.dir.mkpath(folder);
    const QString base = work.file("base.fdb"), admin = work.file("admq7.fdb");
    if (!QFile::copy(source.filePath("admq7.fdb"), admin) ||
        !QFile::copy(source.filePath("admz4.fdb"), work.file("admz4.fdb"))) {
        std::fprintf(stderr, "update_bench: the large demo databases are not in the folder given\n");
        return 2;
    }
    {
        settings::SettingsFileOverride settingsFile(work.file("settings.ini"));
        settings::writeValue(settings::kMorvekKey, "UltimoRecursoCompartido", settings::Value(QString("C")));
        settings::writeValue(settings::kMorvekKey, "UltimoServidor", settings::Value(QString("Mi PC (C:)")));
        settings::writeValue(settings::kMorvekKey, "BDAdministradorQ7SQL", settings::Value(admin));
    }
    settings::SettingsFileOverride settingsFile(work.file("settings.ini"));

    std::vector<Result> results;
    double peak = 0;
    for (int size : sizes) {
        try {
            prepareBase(source, base, size);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "update_bench: %s\n", e.what());
            return 2;
        }
        for (auto [process, name] : processes) {
            if (!onlyProcesses.isEmpty() && !onlyProcesses.contains(process))
                continue;
            // Each process in a program of its own, as the wizard runs one per start: what
            // an earlier process left in memory and in the embedded engine does not weigh
            // on the next one.
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {source.path(), "--rounds=" + QString::number(rounds), "--child-work=" + work.dir.path(),
                         "--child-process=" + QString::number(process), QString::number(size)});
            child.waitForFinished(-1);
            const QStringList out = QString::fromLocal8Bit(child.readAllStandardOutput()).split('\n');
            const auto line = std::find_if(out.begin(), out.end(), [](const QString& l) { return l.startsWith(kResultTag); });
            if (child.exitCode() != 0 || line == out.end()) {
                std::fprintf(stderr, "update_bench: process %d at %d rows did not finish\n", process, size);
                return 2;
            }
            const QStringList f = line->split(' ');
            Result r{process, name, size, f[1].toInt(), f[2].toDouble(), f[3].toDouble(), f[4].toDouble(), f[5].toDouble()};
            peak = std::max(peak, f[6].toDouble());
            results.push_back(r);
            std::printf("%5d rows  %d %-20s %5d done %8.2f s %9.1f rows/s   direct %9.1f rows/s   without journal "
                        "%9.1f rows/s   bar %5.2f%% of the run\n",
                        size, r.process, r.name, r.rows, r.seconds, r.rate(), r.directRowsPerSecond,
                        r.bareRowsPerSecond, 100 * r.paintShare);
            std::fflush(stdout);
        }
    }
    // The bar alone, without a process: what one row's move and repaint cost.
    {
        TFormPrincipal module;
        TFormAsistente4 dialog(module, RunKey{kCompany, kGroup, kYear}, 2);
        showPainted(dialog);
        TimedProgress progress(dialog.progress());
        const int rows = sizes.back();
        progress.setMaximum(rows);
        for (int i = 0; i < rows; ++i) {
            progress.step();
            progress.repaint();
        }
        std::printf("the bar alone: %.3f ms per row\n", 1000 * progress.seconds / rows);
    }

    // The curve: rows per second of each process by size, and the last size against the
    // first (1.00 is flat), beside the same for the direct statements: what both pay once
    // per run (first prepares, cold pages, process 5's users) lifts both curves alike.
    std::printf("\nrows/s by wizard-run rows:");
    for (int size : sizes)
        std::printf(" %9d", size);
    std::printf("   last/first (direct)\n");
    bool paintWithinBudget = true;
    for (auto [process, name] : processes) {
        std::printf("%d %-22s ", process, name);
        const Result* first = nullptr;
        const Result* last = nullptr;
        for (const Result& r : results)
            if (r.process == process) {
                std::printf(" %9.1f", r.rate());
                if (!first)
                    first = &r;
                last = &r;
                // Runs shorter than half a second are all start and end of the bar.
                paintWithinBudget = paintWithinBudget && (r.paintShare < 0.1 || r.seconds < 0.5);
            }
        if (first && first->rate() > 0 && first->directRowsPerSecond > 0)
            std::printf("   %.2f (%.2f)", last->rate() / first->rate(),
                        last->directRowsPerSecond / first->directRowsPerSecond);
        std::printf("\n");
    }
    // The cost of one more row: the time added from one size to the next, per row added,
    // beside the direct loop's. Equal steps mean a flat curve once the run's fixed reads
    // (the users, every filter, every activity row of the company) are paid.
    if (sizes.size() > 1) {
        std::printf("\nms per added row, process (direct):");
        for (size_t i = 1; i < sizes.size(); ++i)
            std::printf("   %d to %d", sizes[i - 1], sizes[i]);
        std::printf("   last/first\n");
        for (auto [process, name] : processes) {
            std::vector<const Result*> byProcess;
            for (const Result& r : results)
                if (r.process == process)
                    byProcess.push_back(&r);
            std::printf("%d %-22s ", process, name);
            double first = 0, last = 0;
            for (size_t i = 1; i < byProcess.size(); ++i) {
                const Result& a = *byProcess[i - 1];
                const Result& b = *byProcess[i];
                const double added = b.rows - a.rows;
                const double ms = added > 0 ? 1000 * (b.seconds - a.seconds) / added : 0;
                const double directMs = added > 0 ? 1000 * (b.rows / b.directRowsPerSecond - a.rows / a.directRowsPerSecond) / added : 0;
                std::printf("   %7.3f (%6.3f)", ms, directMs);
                if (i == 1)
                    first = ms;
                last = ms;
            }
            std::printf("   %.2f\n", first > 0 ? last / first : 0);
        }
    }
    // The journal's share of the direct loop at the largest size.
    std::printf("journal's share of the direct loop at %d rows:", sizes.back());
    for (const Result& r : results)
        if (r.size == sizes.back() && r.bareRowsPerSecond > 0)
            std::printf("  %d: %.0f%%", r.process, 100 * (1 - r.directRowsPerSecond / r.bareRowsPerSecond));
    std::printf("\npeak memory of one process's program: %.0f MB\n", peak);
    std::printf("ratio process/direct at %d rows:", sizes.back());
    for (const Result& r : results)
        if (r.size == sizes.back())
            std::printf("  %d: %.2f", r.process, r.ratio());
    std::printf("\n");
    return paintWithinBudget ? 0 : 1;
}
