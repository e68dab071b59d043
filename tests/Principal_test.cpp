// The data module's persistent datasets on a copy of the demo database.
#include "TestDatabase.h"
#include "TestMessages.h"

#include "opening/StartUp.h"
#include "opening/Principal.h"
#include "db/Generator.h"
#include "db/Schema.h"

#include <gtest/gtest.h>

using namespace testing_support;
using zk::Value;

namespace {

// Gives each fixture test its own database copy and a live TFormPrincipal attached to it. SetUp
// goes the route of a run by hand: command line, run key, connection, transaction, then the schema
// statement, and each step needs the one before. Tests drive the module's datasets and then look
// at the result through separate attachments, which see only committed data. The tests outside the
// fixture build their own module, and those about start-up hand start_up::startUp the argument
// list instead.
class DataModule : public ::testing::Test {
protected:
    void SetUp() override {
        database = TestDatabase::fromTemplate("demo.fdb");
        module = std::make_unique<TFormPrincipal>();
        module->commandLine.companyId = 1;
        module->commandLine.companyGroupId = 1;
        module->commandLine.databasePath = database->path();
        module->commandLine.userName = kUser;
        module->commandLine.password = kPassword;
        module->prepareRun(key);
        module->configureBusinessConnection();
        // The connection has to be open before its transaction can start, and both must be up
        // before Actualizar can execute.
        module->IBDNegocio.connect();
        module->IBTNegocio.start();
        // The column the program adds at start-up.
        module->Actualizar.setSql(schema::kAddEmpresaToAsistenteSeries);
        module->Actualizar.execute();
        // Committing makes the new column usable by statements prepared later. The retaining form
        // keeps the transaction active, so the tests can open datasets without starting it again.
        module->IBTNegocio.commitRetaining();
    }
    void TearDown() override {
        // Destroys the module while the database object still exists. A test may already have
        // reset it; a second reset on an empty pointer does nothing.
        module.reset();
    }

    // The company and group match the command line set in SetUp, and 2026 is the year that new
    // records are expected to carry in EJERCICIO.
    RunKey key{1, 1, 2026};

    /// The stored row as a second attachment reads it, every column cast to raw bytes.
    QList<QByteArray> rawCompanyRow(int id) {
        // A separate attachment with its own transaction cannot see uncommitted changes, so the
        // bytes returned are those really committed.
        auto other = database->open();
        db::Statement st(&other->connection, &other->transaction);
        QStringList cols;
        // Builds one cast per column, so NOMBRE becomes CAST(NOMBRE AS VARCHAR(32000) CHARACTER
        // SET OCTETS). OCTETS keeps the server from converting characters. A value must fit in
        // 32000 bytes; the largest blob written by the tests has 10240.
        for (const QString& c : schema::empresas().columns)
            cols << QStringLiteral("CAST(%1 AS VARCHAR(32000) CHARACTER SET OCTETS)").arg(c);
        st.setSql("SELECT " + cols.join(", ") + " FROM EMPRESAS WHERE IDEMPRESAS = " + QString::number(id));
        st.open();
        // The fatal ASSERT_ macros return without a value and so cannot be used in a method that
        // returns a list.
        EXPECT_TRUE(st.fetch());
        QList<QByteArray> out;
        // A null gets a visible marker, so that a null column turning into an empty one, or the
        // reverse, shows as a difference.
        for (int i = 0; i < st.columnCount(); ++i)
            out << (st.value(i).isNull() ? QByteArray("<null>") : st.value(i).toBytes());
        return out;
    }

    // Members are destroyed in reverse order of declaration, so keep the database first: it must
    // outlast the module that is attached to it.
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<TFormPrincipal> module;
};

TEST_F(DataModule, FreshDocumentSeriesRecordHasTheRunDefaults) {
    auto& ds = module->tSeriesDocumentos;
    ds.setParam("ParIdEmpresa", Value(int32_t(1)));
    ds.open();
    // The total is 74. The check is fatal because the field look-ups below mean little if the
    // select has another shape.
    ASSERT_EQ(ds.fieldCount(), 56 + 8 + 10);
    ds.append();
    const char* switches[] = {"ALBARANVENTASN", "TICKETVENTASN", "PEDIDOVENTASN", "PEDIDOCOMPRASN",
                              "ENTRADAALMACENSN", "SALIDAALMACENSN", "ALBARANCOMPRASN", "PRESUPUESTOVENTASN",
                              "DEPOSITOVENTASN", "TICKETCOMPRASN", "PARTEPRODUCCIONSN"};
    const char* counters[] = {"ALBARANVENTA", "TICKETVENTA", "PEDIDOVENTA", "PEDIDOCOMPRA", "ENTRADAALMACEN",
                              "SALIDAALMACEN", "ALBARANCOMPRA", "PRESUPUESTOVENTA", "DEPOSITOVENTA", "TICKETCOMPRA",
                              "PARTEPRODUCCION", "PARFABABIERTO", "PARFABCERRADO", "RMAPROVEEDOR", "RMACLIENTE"};
    // The switches are compared with a Value built from a 16-bit integer and the counters with one
    // from a 32-bit integer, whereas the asInteger checks further down compare the number alone.
    for (const char* c : switches)
        EXPECT_EQ(ds.fieldByName(c).value(), Value(int16_t(1))) << c;
    for (const char* c : counters)
        EXPECT_EQ(ds.fieldByName(c).value(), Value(int32_t(1))) << c;
    EXPECT_EQ(ds.fieldByName("PERMITIR_FACTURAR_SERIE").asInteger(), 1);
    EXPECT_EQ(ds.fieldByName("ACTUALIZAR_PMC_PUC_SN").asInteger(), 1);
    EXPECT_EQ(ds.fieldByName("DOCUMENTOINTERNO").value(), Value(int16_t(0)));
    EXPECT_EQ(ds.fieldByName("EMPRESA").asInteger(), 1);
    EXPECT_EQ(ds.fieldByName("EJERCICIO").asInteger(), 2026);
    // The key is already there before any post, since it is given when the record is appended.
    EXPECT_FALSE(ds.fieldByName("IDSERIESDOCUMENTOS").isNull());
    EXPECT_TRUE(ds.fieldByName("CODIGOSERIEFACTURAOFICIAL").readOnly());
    EXPECT_TRUE(ds.fieldByName("SERIEFACTURAOFICIAL").required());
    // Drops the appended record, so nothing is posted to the table.
    ds.cancel();
}

TEST_F(DataModule, UserPreferenceQueryHasItsFixedText) {
    // The text is compared line by line, spacing included. The two adjacent literals of the WHERE
    // line have no comma between them and form one element, so eleven literals make a list of ten
    // lines.
    EXPECT_EQ(module->qPreferenciasUsuario.SQL(),
              (QStringList{"SELECT PU.IDPREFERENCIASUSUARIOS,",
                           "       PU.PREFERENCIAS,",
                           "       PU.VALOR,",
                           "       PU.USUARIO",
                           "FROM PREFERENCIASUSUARIOS PU",
                           "INNER JOIN USUARIOS US ON (PU.USUARIO = US.IDUSUARIOS)",
                           "WHERE (PU.EMPRESA = :PARIDEMPRESA) AND (PU.GRUPOEMPRESAS = :PARIDGRUPOEMPRESAS) AND "
                           "(US.USUARIO = :PARUSUARIO)",
                           "AND ((PU.PREFERENCIAS = 93) OR (PU.PREFERENCIAS = 94) OR",
                           "     (PU.PREFERENCIAS = 97) OR (PU.PREFERENCIAS = 98) OR",
                           "     (PU.PREFERENCIAS = 99) OR (PU.PREFERENCIAS = 100))"}));
    auto& q = module->qPreferenciasUsuario;
    q.setParam("PARIDEMPRESA", Value(int32_t(1)));
    q.setParam("PARIDGRUPOEMPRESAS", Value(int32_t(1)));
    q.setParam("PARUSUARIO", Value(QString(kUser)));
    q.open();  // the server takes it as it stands
    EXPECT_EQ(q.fieldCount(), 4);
    q.close();
}

TEST_F(DataModule, EveryGeneratorKeyedDatasetTakesItsKeyOnCreation) {
    // Ties a dataset to its key field and to the generator that must supply that key.
    struct Case { zk::TzkIBDataSet* ds; const char* key; const char* generator; };
    const Case cases[] = {
        {&module->tAsistenteSeries, "IDASISTENTESERIES", "GENIDASISTENTESERIES"},
        {&module->tSeriesFacturas, "IDSERIESFACTURAS", "GENIDSERIESFACTURAS"},
        {&module->tSeriesDocumentos, "IDSERIESDOCUMENTOS", "GENIDSERIESDOCUMENTOS"},
        {&module->tFiltros, "IDFILTROSBUSQUEDAS", "GENIDFILTROSBUSQUEDAS"},
        {&module->tEmpresas, "IDEMPRESAS", "GENIDEMPRESAS"},
    };
    const std::pair<const char*, Value> params[] = {{"ParIdEmpresa", Value(int32_t(1))},
                                                     {"ParEjercicio", Value(int32_t(2026))}};
    for (const Case& c : cases) {
        // Each dataset takes the parameters its select has (tFiltros has none).
        for (const auto& [name, value] : params)
            if (c.ds->hasParam(name))
                c.ds->setParam(name, value);
        c.ds->open();
        // A step of 0 reads the generator without moving it, so this must come before the append.
        // If it reads 41, the appended record must have key 42.
        const int before = int(db::generatorValue(module->IBDNegocio, c.generator, 0));
        c.ds->append();
        EXPECT_EQ(c.ds->fieldByName(c.key).asInteger(), before + 1) << c.key;
        // Cancelling discards the record but not the number: generators work outside transactions
        // and do not go back.
        c.ds->cancel();
        c.ds->close();
    }
    // Opened again without setting parameters, so it relies on those given in the loop outliving
    // close(). The new record must take its company from the run.
    module->tAsistenteSeries.open();
    module->tAsistenteSeries.append();
    EXPECT_EQ(module->tAsistenteSeries.fieldByName("EMPRESA").asInteger(), 1);
    module->tAsistenteSeries.cancel();
}

TEST_F(DataModule, CompanyRecordPostedUnchangedKeepsEveryByte) {
    // Blobs holding every byte value, and accented text, as the ERP stores them.
    {
        db::Statement st(&module->IBDNegocio, &module->IBTNegocio);
        st.setSql("UPDATE EMPRESAS SET LOGOTIPO = :L, FIRMARESPONSABLE = :F, OBSERVACIONES = :O WHERE IDEMPRESAS = 1");
        QByteArray all;
        // Writes the 256 byte values 40 times over, 10240 bytes in all, so a conversion or a cut
        // at a zero byte would show.
        for (int i = 0; i < 256 * 40; ++i)
            all.append(char(i % 256));
        st.setParam("L", Value::binaryBlob(all));
        // The length is given because the first byte is zero; without it the array would be taken
        // as an empty string.
        st.setParam("F", Value::binaryBlob(QByteArray("\x00\xFF\x80\x81\x9D", 5)));
        // The trailing blank matters: it would reveal a post that trims text.
        st.setParam("O", Value(QString::fromUtf8("Año con ñ y € ")));
        st.execute();
        // Needed before the first raw read, which goes through another attachment and would
        // otherwise get the old row.
        module->IBTNegocio.commitRetaining();
    }
    const QList<QByteArray> before = rawCompanyRow(1);

    auto& emp = module->tEmpresas;
    emp.setParam("ParIdEmpresa", Value(int32_t(1)));
    emp.open();
    ASSERT_EQ(emp.recordCount(), 1);
    EXPECT_EQ(emp.fieldCount(), 163 + 23);
    EXPECT_TRUE(emp.fieldByName("NOMBREMONEDA").readOnly());
    // No field is assigned between edit and post, so any byte that differs afterwards was changed
    // by the dataset's own reading and writing.
    emp.edit();
    emp.post();
    EXPECT_EQ(rawCompanyRow(1), before);
}

TEST_F(DataModule, RefusedSeriesCodeReachesTheCallerAndEarlierPostsStay) {
    auto& sf = module->tSeriesFacturas;
    sf.setParam("ParIdEmpresa", Value(int32_t(1)));
    sf.open();
    // Appends and posts one series. An error from post() passes straight through to the caller and
    // leaves the new record unposted in the dataset.
    auto appendSeries = [&](const char* code) {
        sf.append();
        sf.fieldByName("CODIGO").setAsString(code);
        sf.fieldByName("NOMBRE").setAsString("Serie nueva");
        sf.fieldByName("EMPRESA").setAsInteger(1);
        sf.fieldByName("EJERCICIO").setAsInteger(2026);
        sf.post();
    };
    appendSeries("N26");
    try {
        // Same code, company and year as the series just posted, so the server must refuse it.
        appendSeries("N26");
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.message().contains("UNIQUE")) << e.what();
    }
    // Abandons the refused record, which is still being inserted.
    sf.cancel();
    auto other = database->open();
    // A count of 1 seen from another attachment shows that the first post was committed and that
    // the refusal did not undo it. Double quotes delimit a string here only because the database
    // uses SQL dialect 1.
    EXPECT_EQ(other->scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE CODIGO = \"N26\"").toInt(), 1);
}

TEST_F(DataModule, GoingAwayCommitsWorkPendingOnBothConnections) {
    // The data module is destroyed with work its transactions have not committed, as
    // when the opening step is closed with neither button or start-up fails half-way.
    auto admin = TestDatabase::fromTemplate("admq7.fdb");
    admin->configure(module->IBDAdministrador);
    module->IBDAdministrador.connect();
    module->IBTAdministrador.start();
    module->tEmpresas.setParam("ParIdEmpresa", Value(int32_t(1)));
    module->tEmpresas.open();  // an open cursor, as the run leaves it
    // Pairs work done through one of the module's connections with the database where its effect
    // is checked. The connection and transaction pointers point into the module and dangle once it
    // is destroyed; only the database and the check text may be used after that.
    struct Pending { TestDatabase* database; db::Connection* connection; db::Transaction* transaction;
                     const char* update; const char* check; };
    const Pending pending[] = {
        {database.get(), &module->IBDNegocio, &module->IBTNegocio,
         "UPDATE EMPRESAS SET NOMBRE = \"Pendiente al cerrar\" WHERE IDEMPRESAS = 1",
         "SELECT COUNT(*) FROM EMPRESAS WHERE NOMBRE = \"Pendiente al cerrar\""},
        {admin.get(), &module->IBDAdministrador, &module->IBTAdministrador,
         "UPDATE USUARIOS SET NOMBRE = \"PENDIENTE\" WHERE IDUSUARIOS = 11",
         "SELECT COUNT(*) FROM USUARIOS WHERE NOMBRE = \"PENDIENTE\""},
    };
    for (const Pending& p : pending) {
        // The statement lives for one pass of the loop, so it is gone before the connection it
        // uses is destroyed.
        db::Statement st(p.connection, p.transaction);
        st.setSql(p.update);
        st.execute();
        EXPECT_EQ(p.database->open()->scalar(p.check).toInt(), 0) << p.update;  // not committed yet
    }
    // Destroys the module here rather than in TearDown, so that the checks can follow. Both
    // databases outlive it.
    module.reset();
    for (const Pending& p : pending)
        EXPECT_EQ(p.database->open()->scalar(p.check).toInt(), 1) << p.update;
}

} // namespace

namespace {

/// The indices of a table whose first column is `column`, by name.
QStringList indicesBeginningWith(TestDatabase::Session& s, const char* table, const char* column) {
    db::Statement st(&s.connection, &s.transaction);
    // Position 0 is an index's first column: an index on (USUARIO, EMPRESA) is found for USUARIO
    // but not for EMPRESA. TRIM removes the padding of system names, and the ordering makes the
    // list comparable. Table and column must be written exactly as the system tables store them,
    // in capitals.
    st.setSql(QStringLiteral("SELECT TRIM(I.RDB$INDEX_NAME) FROM RDB$INDICES I INNER JOIN RDB$INDEX_SEGMENTS S "
                             "ON (S.RDB$INDEX_NAME = I.RDB$INDEX_NAME) WHERE I.RDB$RELATION_NAME = '%1' "
                             "AND S.RDB$FIELD_NAME = '%2' AND S.RDB$FIELD_POSITION = 0 ORDER BY 1")
                  .arg(QLatin1String(table), QLatin1String(column)));
    st.open();
    QStringList names;
    while (st.fetch())
        names << st.value(0).toString();
    return names;
}

} // namespace

// Start-up drops the look-up indices an earlier version made on the ERP's tables, and
// leaves the ERP's own indices as they are: the wizard adds nothing to the ERP's tables.
TEST(LookupIndices, EarlierOnesDroppedAndTheErpsOwnKept) {
    auto database = TestDatabase::fromTemplate("demo.fdb");
    {
        // The inner block ends this session before start-up runs, so its attachment is closed by
        // then.
        auto s = database->open();
        s->exec("CREATE INDEX ERP_PREFERENCIAS_USUARIO ON PREFERENCIASUSUARIOS (USUARIO, EMPRESA)");
        s->exec("CREATE INDEX IX_ASISTENTE_ACTIVIDADSERIE ON ACTIVIDADSERIE (SERIE)");
        s->exec("CREATE INDEX IX_ASISTENTE_FILTROSNOMBRE ON FILTROSBUSQUEDAS (NOMBREFILTRO)");
        s->transaction.commit();
    }
    // Names a column and the indices that may still begin with it after start-up; an empty list
    // means none.
    struct Lookup {
        const char* table;
        const char* column;
        QStringList after;
    };
    const Lookup lookups[] = {{"ACTIVIDADSERIE", "SERIE", {}},
                              {"PREFERENCIASUSUARIOS", "USUARIO", {"ERP_PREFERENCIAS_USUARIO"}},
                              {"FILTROSBUSQUEDAS", "NOMBREFILTRO", {}}};
    // The second start finds the indices already dropped and must succeed just the same. Each pass
    // destroys its module before the next begins.
    for (int start = 0; start < 2; ++start) {
        TFormPrincipal module;
        ASSERT_TRUE(start_up::startUp(module, {"1", "1", database->path(), "7", kUser, kPassword, "x"}));
    }
    auto session = database->open();
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(l.table);
        EXPECT_EQ(indicesBeginningWith(*session, l.table, l.column), l.after);
    }
    // Looks for each former index by name alone, so one left on another table or column would be
    // caught too.
    for (const char* name : schema::kFormerLookupIndices)
        EXPECT_EQ(session->scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = '%1'")
                                      .arg(QLatin1String(name)))
                      .toInt(),
                  0)
            << name;
}

namespace {

// Needs no database: the select text is there as soon as the module is constructed.
TEST(DataModuleStatements, TheInvoiceSeriesSelectCarriesItsClausesAsWritten) {
    TFormPrincipal module;
    const QStringList select = module.tSeriesFacturas.SelectSQL();
    // contains() on a list matches whole elements, so each of these must be a complete line of the
    // select, with the same spacing and punctuation.
    for (const char* line : {"Formulariosfacturaventao.NOMBRE as NombreModFactVenta,",
                             "Formulariosfacturacomprao.NOMBRE as NombreModFactCompra",
                             "WHERE (Seriesfacturas.EMPRESA = :ParIdEmpresa)", "ORDER BY Seriesfacturas.CODIGO;"})
        EXPECT_TRUE(select.contains(QString::fromUtf8(line))) << line << "\n"
                                                               << select.join("\n").toStdString();
}

} // namespace

namespace {

// The start-up repair of links to document series that do not exist mends every year it
// can and never stops the run: a year whose record another user holds is named and left
// as it was, and is mended at a later start.
TEST(StartUpRepair, AYearThatCannotBeRepairedNowIsNamedAndTheRunGoesOn) {
    auto database = TestDatabase::fromTemplate("demo.fdb");
    const QStringList arguments{"1", "1", database->path(), "7", kUser, kPassword, "x"};
    {
        TFormPrincipal module;  // a first start adds the company column
        ASSERT_TRUE(start_up::startUp(module, arguments));
    }
    {
        auto s = database->open();
        // Two wizard records, 9001 for 2024 and 9002 for 2026, both linked to document series
        // 99999, which does not exist.
        for (const auto& [id, year] : {std::pair{9001, 2024}, std::pair{9002, 2026}})
            s->exec(QString("INSERT INTO ASISTENTESERIES (IDASISTENTESERIES, IDSERIEDOCUMENTO, EJERCICIO, "
                            "SERIESFACTURAS_SN, SERIESDOCUMENTOS_SN, SERIESACTIVIDAD_SN, EMPRESA) "
                            "VALUES (%1, 99999, %2, 1, 1, 1, 1)")
                        .arg(id)
                        .arg(year));
        s->transaction.commit();
    }
    // Opens a new session at each call, so it reports the link as committed at that moment.
    auto documentLink = [&](int id) {
        return database->open()->scalar(
            QString("SELECT IDSERIEDOCUMENTO FROM ASISTENTESERIES WHERE IDASISTENTESERIES = %1").arg(id));
    };
    // Another user is changing the 2024 record and has not committed.
    auto other = database->open();
    // The uncommitted update holds record 9001 until its transaction ends. It changes a column
    // other than the link, which is enough, since the server detects conflicts by record and not
    // by column.
    db::Statement holding(&other->connection, &other->transaction);
    holding.setSql("UPDATE ASISTENTESERIES SET SERIESFILTROS_SN = 0 WHERE IDASISTENTESERIES = 9001");
    holding.execute();
    {
        TFormPrincipal module;
        Messages messages;
        ASSERT_TRUE(start_up::startUp(module, arguments));
        // One message covers both years: first the links removed, then those that could not be.
        ASSERT_EQ(messages.shown.size(), 1);
        const QString& said = messages.shown[0];
        EXPECT_TRUE(said.contains("\r\n\r\nEjercicio 2026: Serie de Documentos 99999 (copia de una serie que tampoco "
                                  "existe)\r\n\r\n"))
            << said.toStdString();
        EXPECT_TRUE(said.endsWith("no se han podido desenlazar ahora; se volverá a intentar la próxima vez que se abra "
                                  "el asistente:\r\n\r\nEjercicio 2024: Otro usuario está modificando estos mismos "
                                  "datos en este momento; vuelva a intentarlo."))
            << said.toStdString();
        // A repaired year is listed as its year followed by the series, so 2024 must not appear in
        // that form; it appears only with the reason it failed.
        EXPECT_FALSE(said.contains("Ejercicio 2024: Serie"));
        // The failed repair did not end the run: the connection is open and the company record is
        // loaded.
        EXPECT_TRUE(module.IBDNegocio.connected());
        EXPECT_EQ(module.tEmpresas.fieldByName("IDEMPRESAS").asInteger(), 1);
    }
    EXPECT_TRUE(documentLink(9002).isNull());
    EXPECT_EQ(documentLink(9001).toInt(), 99999);

    // Releases record 9001 and undoes the other user's change, so the next start can repair it.
    other->transaction.rollback();
    TFormPrincipal module;
    Messages messages;
    ASSERT_TRUE(start_up::startUp(module, arguments));
    // Exact equality also proves that 2026 is not reported again: its link was already removed at
    // the previous start, so only 2024 is left to mend.
    EXPECT_EQ(messages.shown, QStringList{"Los siguientes registros del asistente estaban enlazados a Series de "
                                          "Documentos que no existen: se han desenlazado y sus procesos de "
                                          "actualización quedan por hacer.\r\n\r\nEjercicio 2024: Serie de "
                                          "Documentos 99999 (copia de una serie que tampoco existe)"});
    EXPECT_TRUE(documentLink(9001).isNull());
}

} // namespace
