// A business database with several companies in two groups, for the opening of many
// companies at once: the demo's companies 1 and 2 (group 1) and, added to a copy of the
// demo database, companies made from company 1's outgoing year (its 2025 series, activity
// rows, series preferences and production settings, every id moved by 1000 times the
// company):
//   5  COP  group 2  a plain copy, without the accounting product;
//   6  COL  group 2  a copy whose incoming year has R26 and B26 already (collisions);
//   7  VAC  group 2  a company without any series;
//   8  BLQ  group 2  a copy, for a test to hold its run lock;
//   9  NAN  group 1  a copy with the accounting product, linked to «Ñandú Importaciones,
//                    S.A.», which the accounting administrator lists without any year;
//  10  MED  group 2  a copy, for a test to open half (its invoice stage) beforehand;
//  11  SFE  group 2  a copy whose document series A25 is invoiced into a 2024 series, not
//                    carried over, so that it would need the invoice-series prompt.
#pragma once

#include "TestDatabase.h"

#include "db/Schema.h"
#include "db/Statement.h"

#include <functional>
#include <map>

#include <QMap>
#include <QStringList>

namespace many_testing {

using testing_support::TestDatabase;

struct NewCompany {
    int id;
    int group;
    const char* code;
    const char* name;
    bool withSeries = true;
    bool accounting = false;  ///< uses the accounting product, linked to «Ñandú Importaciones, S.A.»
};

inline const NewCompany kNewCompanies[] = {
    {5, 2, "COP", "Copia Ibérica, S.L."},
    {6, 2, "COL", "Colisiones del Ebro, S.L."},
    {7, 2, "VAC", "Vacía de Series, S.A.", false},
    {8, 2, "BLQ", "Bloqueada Norte, S.L."},
    {9, 1, "NAN", "Ñandú Distribución, S.L.", true, true},
    {10, 2, "MED", "A Medias Logística, S.L.", true},
    {11, 2, "SFE", "Sin Facturas Enlazadas, S.L."},
};

/// Statements that copy the rows of `table` chosen by `where` with the columns of
/// `replaced` given other expressions.
inline QString copyRows(const schema::Table& table, const QString& where, const QMap<QString, QString>& replaced) {
    QStringList values;
    for (const QString& c : table.columns)
        values << replaced.value(c, c);
    return QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE %4")
        .arg(QLatin1String(table.name), table.columns.join(", "), values.join(", "), where);
}

/// Adds the companies above to the database (committed).
inline void addCompanies(const TestDatabase& database) {
    auto s = database.open();
    for (const NewCompany& c : kNewCompanies) {
        const int shift = 1000 * c.id;
        auto moved = [shift](const char* column) { return QStringLiteral("%1 + %2").arg(QLatin1String(column)).arg(shift); };
        QMap<QString, QString> company{{"IDEMPRESAS", QString::number(c.id)},
                                       {"GRUPOEMPRESAS", QString::number(c.group)},
                                       {"CODIGO", QStringLiteral("'%1'").arg(c.code)},
                                       {"NOMBRE", QStringLiteral("'%1'").arg(QString::fromUtf8(c.name))},
                                       {"RAZONSOCIAL", QStringLiteral("'%1'").arg(QString::fromUtf8(c.name))}};
        if (c.accounting) {
            company["NOMBREEJERCICIOZ4"] = QStringLiteral("'%1'").arg(QString::fromUtf8("Ñandú Importaciones, S.A."));
            company["EJERCICIOZ4"] = "'2025'";
        } else {
            for (const char* column : {"PROGRAMACONTABLE", "MAQUINACENTRALZ4", "NOMBREEJERCICIOZ4", "EJERCICIOZ4"})
                company[column] = "NULL";
        }
        s->exec(copyRows(schema::empresas(), "IDEMPRESAS = 1", company));
        if (!c.withSeries)
            continue;
        s->exec(copyRows(schema::seriesFacturas(), "EMPRESA = 1 AND EJERCICIO = 2025",
                         {{"IDSERIESFACTURAS", moved("IDSERIESFACTURAS")}, {"EMPRESA", QString::number(c.id)}}));
        QMap<QString, QString> documents{{"IDSERIESDOCUMENTOS", moved("IDSERIESDOCUMENTOS")},
                                         {"EMPRESA", QString::number(c.id)}};
        for (const char* link : {"SERIEFACTURAOFICIAL", "SERIEFACTURAPRIVADO", "SERIEFACTURACOMPRAOFICIAL",
                                 "SERIEFACTURACOMPRAPRIVADO"})
            documents[link] = moved(link);
        s->exec(copyRows(schema::seriesDocumentos(), "EMPRESA = 1 AND EJERCICIO = 2025", documents));
        s->exec(QStringLiteral("INSERT INTO ACTIVIDADSERIE (ACTIVIDAD, SERIE, FAMILIA, EMPRESA, CUENTACOMPRAS, "
                               "CUENTAVENTAS, CUENTAEXISTENCIAS) SELECT A.ACTIVIDAD, A.SERIE + %1, A.FAMILIA, %2, "
                               "A.CUENTACOMPRAS, A.CUENTAVENTAS, A.CUENTAEXISTENCIAS FROM ACTIVIDADSERIE A INNER JOIN "
                               "SERIESDOCUMENTOS S ON (S.IDSERIESDOCUMENTOS = A.SERIE) WHERE A.EMPRESA = 1 AND "
                               "S.EJERCICIO = 2025")
                    .arg(shift)
                    .arg(c.id));
        s->exec(QStringLiteral("INSERT INTO PREFERENCIASUSUARIOS (IDPREFERENCIASUSUARIOS, PREFERENCIAS, VALOR, USUARIO, "
                               "EMPRESA, GRUPOEMPRESAS) SELECT IDPREFERENCIASUSUARIOS + %1, PREFERENCIAS, CASE WHEN "
                               "PREFERENCIAS IN (93, 94, 97, 98, 99, 100) AND VALOR IS NOT NULL THEN "
                               "CAST(CAST(CAST(VALOR AS INTEGER) + %1 AS INTEGER) AS VARCHAR(20)) ELSE VALOR END, USUARIO, %2, %3 "
                               "FROM PREFERENCIASUSUARIOS WHERE EMPRESA = 1 AND GRUPOEMPRESAS = 1")
                    .arg(shift)
                    .arg(c.id)
                    .arg(c.group));
        QMap<QString, QString> production{{"EMPRESA", QString::number(c.id)},
                                          {"SERIEPARABIERTO", moved("SERIEPARABIERTO")},
                                          {"SERIEPARCERRADO", moved("SERIEPARCERRADO")}};
        s->exec(copyRows(schema::confProd(), "EMPRESA = 1", production));
    }
    // Collisions: the incoming year of company 6 has an R26 and a B26 made in the ERP.
    s->exec(copyRows(schema::seriesFacturas(), "IDSERIESFACTURAS = 6002",
                     {{"IDSERIESFACTURAS", "6902"}, {"CODIGO", "'R26'"}, {"EJERCICIO", "2026"}}));
    s->exec(copyRows(schema::seriesDocumentos(), "IDSERIESDOCUMENTOS = 6002",
                     {{"IDSERIESDOCUMENTOS", "6902"}, {"CODIGO", "'B26'"}, {"EJERCICIO", "2026"}}));
    // Company 11's A25 documents are invoiced into its 2024 series A24, which is not carried.
    s->exec(copyRows(schema::seriesFacturas(), "IDSERIESFACTURAS = 5",
                     {{"IDSERIESFACTURAS", "11005"}, {"EMPRESA", "11"}}));
    s->exec("UPDATE SERIESDOCUMENTOS SET SERIEFACTURAOFICIAL = 11005, SERIEFACTURACOMPRAOFICIAL = 11005 "
            "WHERE IDSERIESDOCUMENTOS = 11001");
    s->transaction.commit();
}

/// Everything the processes write, every company, with series ids named by code, year and
/// company and creation times left out, sorted: equal for two databases that hold the same.
inline QStringList state(const QString& path) {
    TestDatabase::Session session;
    session.connection.setDatabaseName(path);
    session.connection.params() = QStringList{QStringLiteral("user_name=") + testing_support::kUser,
                                              QStringLiteral("password=") + testing_support::kPassword};
    session.connection.connect();
    session.transaction.setConnection(&session.connection);
    session.transaction.start();
    TestDatabase::Session* s = &session;
    auto query = [&](const QString& sql, const std::function<void(const db::Statement&)>& row) {
        db::Statement st(&s->connection, &s->transaction);
        st.setSql(sql);
        st.open();
        while (st.fetch())
            row(st);
    };
    auto cell = [](const db::Statement& st, int i) { return st.value(i).isNull() ? QString("<null>") : st.value(i).toString(); };
    auto cells = [&](const db::Statement& st, int from) {
        QStringList out;
        for (int i = from; i < st.columnCount(); ++i)
            out << cell(st, i);
        return out.join("|");
    };
    std::map<int, QString> invoices, documents;
    query("SELECT IDSERIESFACTURAS, CODIGO, EJERCICIO, EMPRESA FROM SERIESFACTURAS", [&](const db::Statement& st) {
        invoices[st.value(0).toInt()] = cells(st, 1);
    });
    query("SELECT IDSERIESDOCUMENTOS, CODIGO, EJERCICIO, EMPRESA FROM SERIESDOCUMENTOS", [&](const db::Statement& st) {
        documents[st.value(0).toInt()] = cells(st, 1);
    });
    auto named = [](const std::map<int, QString>& names, const db::Value& id) {
        if (id.isNull())
            return QString("<null>");
        auto it = names.find(id.toInt());
        return it == names.end() ? "?" + id.toString() : it->second;
    };
    QStringList out;
    query("SELECT CODIGO, NOMBRE, PRIVADOSN, FACTURAVENTA, FACTURACOMPRA, USUARIOALTA, EMPRESA, MODELOFACTURAVENTA, "
          "MODELOFACTURACOMPRA, EJERCICIO FROM SERIESFACTURAS",
          [&](const db::Statement& st) { out << "SF " + cells(st, 0); });
    query("SELECT SERIEFACTURAOFICIAL, SERIEFACTURAPRIVADO, SERIEFACTURACOMPRAOFICIAL, SERIEFACTURACOMPRAPRIVADO, "
          "CODIGO, NOMBRE, DOCUMENTOINTERNO, ALBARANVENTA, PARFABABIERTO, RMACLIENTE, MODELOPEDIDOSVENTA, EMPRESA, "
          "EJERCICIO, USUARIOALTA FROM SERIESDOCUMENTOS",
          [&](const db::Statement& st) {
              QStringList links;
              for (int i = 0; i < 4; ++i)
                  links << named(invoices, st.value(i));
              out << "SD " + links.join("|") + "|" + cells(st, 4);
          });
    query("SELECT IDSERIEDOCUMENTO, IDSERIEDOCUMENTO_N1, IDSERIEFACTURAVENTA, IDSERIEFACTURAVENTA_N1, "
          "IDSERIEFACTURACOMPRA, IDSERIEFACTURACOMPRA_N1, EJERCICIO, EMPRESA, SERIESFACTURAS_SN, SERIESDOCUMENTOS_SN, "
          "SERIESACTIVIDAD_SN, SERIESFILTROS_SN, ENLACECONTABLE_SN, SERIESPREFERENCIAS_SN, SERIESPRODUCCION_SN "
          "FROM ASISTENTESERIES",
          [&](const db::Statement& st) {
              out << "AS " + named(documents, st.value(0)) + "|" + named(documents, st.value(1)) + "|" +
                         named(invoices, st.value(2)) + "|" + named(invoices, st.value(3)) + "|" +
                         named(invoices, st.value(4)) + "|" + named(invoices, st.value(5)) + "|" + cells(st, 6);
          });
    query("SELECT SERIE, ACTIVIDAD, FAMILIA, EMPRESA, CUENTACOMPRAS, CUENTAVENTAS, CUENTAEXISTENCIAS FROM ACTIVIDADSERIE",
          [&](const db::Statement& st) { out << "AC " + named(documents, st.value(0)) + "|" + cells(st, 1); });
    query("SELECT NOMBREQUERY, NOMBREFILTRO, CAMPOSSELECCIONADOS, CLAUSULAWHERE, PRIVADO, FILTRODEFECTO, "
          "CAMPOSORDENACION, USUARIOALTA FROM FILTROSBUSQUEDAS",
          [&](const db::Statement& st) { out << "FB " + cells(st, 0); });
    query("SELECT IDPREFERENCIASUSUARIOS, PREFERENCIAS, VALOR FROM PREFERENCIASUSUARIOS", [&](const db::Statement& st) {
        const bool id = QList<int>{93, 94, 97, 98, 99, 100}.contains(st.value(1).toInt());
        out << "PU " + cell(st, 0) + "|" + cell(st, 1) + "|" +
                   (id && !st.value(2).isNull() ? named(documents, db::Value(int32_t(st.value(2).toString().toInt())))
                                                : cell(st, 2));
    });
    query("SELECT EMPRESA, SERIEPARABIERTO, SERIEPARCERRADO FROM CONFPROD", [&](const db::Statement& st) {
        out << "CP " + cell(st, 0) + "|" + named(documents, st.value(1)) + "|" + named(documents, st.value(2));
    });
    query("SELECT IDEMPRESAS, NOMBREEJERCICIOZ4, EJERCICIOZ4, TELEFONO1 FROM EMPRESAS",
          [&](const db::Statement& st) { out << "EM " + cells(st, 0); });
    out.sort();
    return out;
}

inline QStringList state(const TestDatabase& database) { return state(database.path()); }

using testing_support::difference;

} // namespace many_testing
