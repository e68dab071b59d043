/*
 * Builds the data module behind the year opening: it ties two database connections to their
 * transactions, and gives each dataset and query its SQL, settings and write hooks. The helpers in
 * the unnamed namespace put statements together from the schema tables' column lists, and the
 * constructor runs the set-up methods once, without opening a connection. After that,
 * configureBusinessConnection has to run before the business database is opened, and prepareRun
 * before rows are appended for a year. Writes through the journaled datasets pass to the journal
 * through OnWritten, inside the one business transaction that the datasets and the plain
 * statements share. closeBusinessConnection ends that transaction and lets the connection go.
 */
#include "opening/Principal.h"

#include "components/data/ErrorPresenter.h"
#include "db/Schema.h"

namespace {

/// "SELECT a.c1, a.c2, ..." over a table's columns, one per line.
QStringList selectColumns(const schema::Table& t, const QString& alias, bool moreFollow) {
    // A table without columns gives an empty list, so not even the word SELECT comes out; callers
    // rely on the schema table having at least one column.
    QStringList lines;
    for (int i = 0; i < t.columns.size(); ++i) {
        // The last column drops its comma only when the caller appends nothing. For columns A and
        // B with alias SD, moreFollow true gives "SELECT SD.A," and "SD.B,", ready for joined
        // columns; with false the second line ends in "SD.B", ready for FROM.
        const bool last = i + 1 == t.columns.size() && !moreFollow;
        lines << (i == 0 ? QStringLiteral("SELECT ") : QStringLiteral("       ")) +
                     (alias.isEmpty() ? QString() : alias + QLatin1Char('.')) + t.columns[i] +
                     (last ? QString() : QStringLiteral(","));
    }
    return lines;
}

/// tSeriesFacturas up to its condition: the invoice series' columns and the names of
/// their sales and purchase print forms.
QStringList invoiceSeriesFrom() {
    // The list ends in a comma because two joined names follow it. FORMULARIOS is joined twice
    // under different aliases, once for each print form, and the joins are outer so that a series
    // with no form set still comes back, with an empty name.
    return selectColumns(schema::seriesFacturas(), QStringLiteral("Seriesfacturas"), true)
           << QStringLiteral("Formulariosfacturaventao.NOMBRE as NombreModFactVenta,")
           << QStringLiteral("Formulariosfacturacomprao.NOMBRE as NombreModFactCompra")
           << QStringLiteral("FROM SERIESFACTURAS Seriesfacturas")
           << QStringLiteral("   LEFT OUTER JOIN FORMULARIOS Formulariosfacturaventao")
           << QStringLiteral("   ON  (Seriesfacturas.MODELOFACTURAVENTA = Formulariosfacturaventao.IDFORMULARIOS)")
           << QStringLiteral("   LEFT OUTER JOIN FORMULARIOS Formulariosfacturacomprao")
           << QStringLiteral("   ON  (Seriesfacturas.MODELOFACTURACOMPRA = Formulariosfacturacomprao.IDFORMULARIOS)");
}

/// tSeriesDocumentos up to its condition: the document series' columns, the codes and
/// names of the four linked invoice series and the names of the ten document print forms.
QStringList documentSeriesFrom() {
    // One entry drives both halves of the statement: the alias and the column build the join, and
    // the two field names become the names under which the linked series' code and name are read.
    // A renamed field here has to be renamed wherever it is read by name.
    struct Join { const char* alias; const char* column; const char* codeField; const char* nameField; };
    const Join invoiceJoins[] = {
        {"SFO", "SERIEFACTURAOFICIAL", "CODIGOSERIEFACTURAOFICIAL", "NOMBRESERIEFACTURAOFICIAL"},
        {"SFP", "SERIEFACTURAPRIVADO", "CODIGOSERIEFACTURAPRIVADA", "NOMBRESERIEFACTURAPRIVADA"},
        {"SFCO", "SERIEFACTURACOMPRAOFICIAL", "CODIGOSERIEFACTCOMPRAO", "NOMBRESERIEFACTCOMPRAO"},
        {"SFCP", "SERIEFACTURACOMPRAPRIVADO", "CODIGOSERIEFACTCOMPRAP", "NOMBRESERIEFACTCOMPRAP"},
    };
    // Print forms bring back only a name, so this entry has one output field where Join has two.
    struct FormJoin { const char* alias; const char* column; const char* nameField; };
    const FormJoin formJoins[] = {
        {"F1", "MODELOPRESUPUESTOSVENTA", "FORMULARIOPRESUPUESTOVENTA"},
        {"F2", "MODELOPEDIDOSVENTA", "FORMULARIOPEDIDOSVENTA"},
        {"F3", "MODELOPEDIDOSCOMPRA", "FORMULARIOPEDIDOSCOMPRA"},
        {"F4", "MODELOALBARANESVENTA", "FORMULARIOSALBARANESVENTA"},
        {"F5", "MODELOALBARANESCOMPRA", "FORMULARIOSALBARANESCOMPRA"},
        {"F6", "MODELOPRESUPUESTOSVENTAP", "FORMULARIOPRESUPUESTOVENTAP"},
        {"F7", "MODELOPEDIDOSVENTAP", "FORMULARIOPEDIDOSVENTAP"},
        {"F8", "MODELOPEDIDOSCOMPRAP", "FORMULARIOPEDIDOSCOMPRAP"},
        {"F9", "MODELOALBARANESVENTAP", "FORMULARIOSALBARANESVENTAP"},
        {"F10", "MODELOALBARANESCOMPRAP", "FORMULARIOSALBARANESCOMPRAP"},
    };
    // Qualifying with SD is needed because SERIESFACTURAS, joined four times below, shares column
    // names with this table, EMPRESA among them.
    QStringList sql = selectColumns(schema::seriesDocumentos(), QStringLiteral("SD"), true);
    // Columns and joins are collected apart because SQL wants every selected column before FROM,
    // while each turn of the loops below produces some of both.
    QStringList joins;
    QStringList extra;
    for (const Join& j : invoiceJoins) {
        extra << QStringLiteral("       %1.CODIGO AS %2").arg(QLatin1String(j.alias), QLatin1String(j.codeField))
              << QStringLiteral("       %1.NOMBRE AS %2").arg(QLatin1String(j.alias), QLatin1String(j.nameField));
        // The alias fills %1 in both places. The first entry gives "LEFT OUTER JOIN SERIESFACTURAS
        // SFO ON (SD.SERIEFACTURAOFICIAL = SFO.IDSERIESFACTURAS)". Being outer, it keeps a
        // document series that has no such invoice series.
        joins << QStringLiteral("   LEFT OUTER JOIN SERIESFACTURAS %1 ON (SD.%2 = %1.IDSERIESFACTURAS)")
                     .arg(QLatin1String(j.alias), QLatin1String(j.column));
    }
    for (const FormJoin& j : formJoins) {
        extra << QStringLiteral("       %1.NOMBRE AS %2").arg(QLatin1String(j.alias), QLatin1String(j.nameField));
        joins << QStringLiteral("   LEFT OUTER JOIN FORMULARIOS %1 ON (SD.%2 = %1.IDFORMULARIOS)")
                     .arg(QLatin1String(j.alias), QLatin1String(j.column));
    }
    // Commas are set only now, when the last column is known. The four invoice joins give 8
    // columns and the ten form joins 10, so index 17, the name from F10, is the one left without a
    // comma before FROM.
    for (int i = 0; i < extra.size(); ++i)
        sql << extra[i] + (i + 1 < extra.size() ? QStringLiteral(",") : QString());
    return sql << QStringLiteral("FROM SERIESDOCUMENTOS SD") << joins;
}

/// tEmpresas up to its condition: the company's columns and the display-only columns of
/// its nine joins.
QStringList companyFrom() {
    QStringList sql = selectColumns(schema::empresas(), QStringLiteral("E"), true);
    // Each pair is a joined column and the name it is read under. The names have to differ because
    // nearly every joined table offers CODIGO and NOMBRE, and each alias used here must be
    // declared by a join at the end of the method.
    const char* joined[][2] = {
        {"M1.CODIGO", "CODIGOMONEDA"}, {"M1.NOMBRE", "NOMBREMONEDA"},
        {"M2.CODIGO", "CODIGOMONEDASECUNDARIA"}, {"M2.NOMBRE", "NOMBREMONEDASECUNDARIA"},
        {"TI.CODIGO", "CODIGOIVA"}, {"TI.NOMBRE", "NOMBREIVA"}, {"TI.PORCENTAJEIVA", "PORCENTAJEIVA"},
        {"TIFINC.CODIGO", "CODIGOIVAFINC"}, {"TIFINC.NOMBRE", "NOMBREIVAFINC"},
        {"TIFINC.PORCENTAJEIVA", "PORCENTAJEIVAFINC"}, {"TIFINC.PORCENTAJERECARGO", "PORCENTAJERECIVAFINC"},
        {"TIVAINTRACOM.CODIGO", "CODIGOIVAINTRACOM"}, {"TIVAINTRACOM.NOMBRE", "NOMBREIVAINTRACOM"},
        {"TIVAINTRACOM.PORCENTAJEIVA", "PORCENTAJEIVAINTRACOM"},
        {"TIVAINTRACOM.PORCENTAJERECARGO", "PORCENTAJERECIVAINTRACOM"},
        {"SD.CODIGO", "CODIGOSERIE_EDI"}, {"SD.NOMBRE", "NOMBRESERIE_EDI"},
        {"ALM.CODIGO", "CODIGOALMACEN_EDI"}, {"ALM.NOMBRE", "NOMBREALMACEN_EDI"},
        {"AGSVENTA.CODIGO", "CODIGOAGENTE_EDI"}, {"AGSVENTA.NOMBRE", "NOMBREAGENTE_EDI"},
        {"RU.CODIGO", "CODIGORUTA_EDI"}, {"RU.NOMBRE", "NOMBRERUTA_EDI"},
    };
    // The count comes from the array itself, so a pair can be added or removed without touching
    // the comma logic, which leaves out the comma after the last pair only.
    const int n = int(std::size(joined));
    for (int i = 0; i < n; ++i)
        sql << QStringLiteral("       %1 AS %2%3")
                   .arg(QLatin1String(joined[i][0]), QLatin1String(joined[i][1]),
                        i + 1 < n ? QStringLiteral(",") : QString());
    // MONEDAS is joined twice and TABLAIVA three times, one alias for each company column that
    // points at them. Outer joins matter here: with inner ones, a company without, say, an EDI
    // route would return no record at all.
    return sql << QStringLiteral("FROM EMPRESAS E")
               << QStringLiteral("   LEFT OUTER JOIN MONEDAS M1 ON (E.MONEDABASE = M1.IDMONEDAS)")
               << QStringLiteral("   LEFT OUTER JOIN MONEDAS M2 ON (E.MONEDASECUNDARIA = M2.IDMONEDAS)")
               << QStringLiteral("   LEFT OUTER JOIN TABLAIVA TI ON (E.IVAPORTES = TI.IDTABLAIVA)")
               << QStringLiteral("   LEFT OUTER JOIN TABLAIVA TIFINC ON (E.IVAFINANCIACION = TIFINC.IDTABLAIVA)")
               << QStringLiteral("   LEFT OUTER JOIN TABLAIVA TIVAINTRACOM ON (E.IVA_INTRACOMUNITARIO = TIVAINTRACOM.IDTABLAIVA)")
               << QStringLiteral("   LEFT OUTER JOIN SERIESDOCUMENTOS SD ON (E.SERIEPEDIDOS_EDI = SD.IDSERIESDOCUMENTOS)")
               << QStringLiteral("   LEFT OUTER JOIN ALMACENES ALM ON (E.ALMACENPEDIDOS_EDI = ALM.IDALMACENES)")
               << QStringLiteral("   LEFT OUTER JOIN AGENTESVENTA AGSVENTA ON (E.AGENTEPEDIDOS_EDI = AGSVENTA.IDAGENTESVENTA)")
               << QStringLiteral("   LEFT OUTER JOIN RUTAS RU ON (E.RUTAPEDIDOS_EDI = RU.IDRUTAS)");
}

/// The settings every dataset of the data module shares.
void applyCommonSettings(zk::TzkIBDataSet& ds, db::Connection& c, db::Transaction& t, const char* name) {
    // Every dataset gets the same connection and transaction from the caller, so what they write
    // can be committed together with the other statements on that transaction.
    ds.setObjectName(QString::fromLatin1(name));
    ds.setDatabase(&c);
    ds.setTransaction(&t);
    ds.ControlTransacciones = true;
    // Posting or deleting a record commits, while moving to another record does not. A journal row
    // written from OnWritten depends on this order, since it has to reach the transaction before
    // that commit.
    ds.CommitOnPost = true;
    ds.CommitOnDelete = true;
    ds.CommitOnScroll = false;
    ds.AvisoCommit = false;
    ds.ControlAuditoria = false;
    ds.IdUsuarioActivo = -1;
}

// The write statements come from the schema table alone, so joined columns in the select are never
// written back. With setKeyToo the modify statement also sets the key columns, which a table needs
// when its key is made of editable data, as the activity and series pair is.
void applyStatements(zk::TzkIBDataSet& ds, const schema::Table& t, bool setKeyToo = false) {
    ds.InsertSQL() = schema::insertStatement(t);
    ds.ModifySQL() = schema::modifyStatement(t, setKeyToo);
    ds.DeleteSQL() = schema::deleteStatement(t);
}

// Sets name, connection and transaction but no SQL. A query whose statement is fixed gets it from
// the caller right after this call.
void setUpQuery(zk::TzkIBQuery& q, db::Connection& c, db::Transaction& t, const char* name) {
    q.setObjectName(QString::fromLatin1(name));
    q.setDatabase(&c);
    q.setTransaction(&t);
}

} // namespace

// Wires the module without touching a server: connections first, then datasets, journal hooks,
// administrator queries and the in-memory series table, and last the data sources that expose
// them.
TFormPrincipal::TFormPrincipal(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("FormPrincipal"));

    // Transaction and connection are linked both ways: the transaction needs its connection to
    // start, and the connection hands this transaction to whatever names none of its own. The
    // administrator pair is separate, so a commit on one database leaves the other alone.
    IBTNegocio.setConnection(&IBDNegocio);
    IBTNegocio.setEndsWithConnection(true);
    IBDNegocio.setDefaultTransaction(&IBTNegocio);
    IBTAdministrador.setConnection(&IBDAdministrador);
    IBTAdministrador.setEndsWithConnection(true);
    IBDAdministrador.setDefaultTransaction(&IBTAdministrador);
    // These three statements run on the same transaction as the datasets, so what they change is
    // committed or rolled back with the datasets' pending work.
    Actualizar.setConnection(&IBDNegocio);
    Actualizar.setTransaction(&IBTNegocio);
    Update.setConnection(&IBDNegocio);
    Update.setTransaction(&IBTNegocio);
    markDone.setConnection(&IBDNegocio);
    markDone.setTransaction(&IBTNegocio);

    setUpDataSets();
    setUpJournal();
    setUpAdministratorQueries();
    setUpRxSeries();

    dsRxSeries.setDataSet(&RxSeries);
    dsSeriesFacturas.setDataSet(&tSeriesFacturas);
    dsSeriesFacturas.AutoEdit = false;
    dsSeriesDocumentos.setDataSet(&tSeriesDocumentos);
    dsSeriesDocumentos.AutoEdit = false;
    dsEmpresas.setDataSet(&tEmpresas);
    // The company source lets an edit begin from a bound control. The series, company list and
    // year list sources turn this off, so a record there has to be put into edit mode explicitly.
    dsEmpresas.AutoEdit = true;
    dsqEmpresas.setDataSet(&qEmpresas);
    dsqEmpresas.AutoEdit = false;
    dsEjercicios.setDataSet(&qEjercicios);
    dsEjercicios.AutoEdit = false;
}

// Prepares the connection from the command line's values but does not open it, so commandLine has
// to be filled before this call and the caller connects afterwards.
void TFormPrincipal::configureBusinessConnection() {
    // Any open connection is dropped first, because the database name and parameters describe the
    // next connection, not the one in use.
    IBDNegocio.disconnect();
    IBDNegocio.setDatabaseName(commandLine.databasePath);
    // Without clearing, a second call would leave the earlier user name and password in the list
    // beside the new ones.
    IBDNegocio.params().clear();
    IBDNegocio.params() << QStringLiteral("user_name=") + commandLine.userName
                        << QStringLiteral("password=") + commandLine.password;
}

// The order is commit, close the datasets, disconnect: pending work is made permanent while the
// transaction still has its connection, and nothing is still reading when the connection goes.
void TFormPrincipal::closeBusinessConnection() {
    // Every step is tried even when one before it fails (a server gone, a connection
    // ended from outside), so that the connection is let go and the program can end;
    // the failure is told once.
    bool failed = false;
    // Runs one step and turns a standard exception into the flag. The flag is never reset, so one
    // failure among the twelve steps is enough for the message and several still give a single
    // one. An exception not derived from std::exception passes through and ends the method.
    auto attempt = [&failed](auto&& step) {
        try {
            step();
        } catch (const std::exception&) {
            failed = true;
        }
    };
    attempt([this] {
        // With no transaction open there is nothing to commit, and asking first keeps that
        // ordinary case from counting as a failure.
        if (IBTNegocio.inTransaction())
            IBTNegocio.commit();
    });
    // Datasets and queries are different types, so the list names their common base. Each one gets
    // an attempt of its own; a shared one would leave the rest open after the first failure.
    for (zk::DataSet* ds : std::initializer_list<zk::DataSet*>{
             &tAsistenteSeries, &tSeriesFacturas, &tSeriesDocumentos, &tActividadSerie, &tFiltros, &tProduccion,
             &tEmpresas, &qConsultas, &qConsultas1, &qPreferenciasUsuario})
        attempt([ds] { ds->close(); });
    attempt([this] { IBDNegocio.disconnect(); });
    if (failed)
        zk::presentMessage(QStringLiteral("Error al cerrar la Base de Datos de Morvek2 SQL."));
}

// Describes each dataset as one entry of a table and then applies all entries in one loop, so a
// new dataset needs only an entry here, plus one in setUpJournal if its writes are to be
// journaled.
void TFormPrincipal::setUpDataSets() {
    using namespace schema;

    // Every dataset of the data module: its select up to the condition (column list, FROM
    // and joins), what follows that in the select and in the refresh statement, the table
    // its insert, modify and delete statements write, and the generator of its key.
    struct Setup {
        // The dataset and the table are held by reference: the loop configures the module's own
        // members, not copies.
        zk::TzkIBDataSet& dataSet;
        const char* name;
        const Table& table;
        QStringList from;
        QStringList selectWhere;
        QStringList refreshWhere;
        bool modifyWritesKey = false;  ///< the modify statement sets the key columns too
        QString generator = {};        ///< none: the caller sets the key
    };
    const QStringList invoiceSeriesWhere{QStringLiteral("WHERE (Seriesfacturas.EMPRESA = :ParIdEmpresa)"),
                                         QStringLiteral("ORDER BY Seriesfacturas.CODIGO;")};
    const Setup setups[] = {
        // Wizard-run rows of one year and company.
        {.dataSet = tAsistenteSeries,
         .name = "tAsistenteSeries",
         .table = asistenteSeries(),
         .from = selectColumns(asistenteSeries(), {}, false) << QStringLiteral("FROM ASISTENTESERIES"),
         .selectWhere = {QStringLiteral("WHERE (EJERCICIO = :ParEjercicio) AND (EMPRESA = :ParIdEmpresa);")},
         .refreshWhere = {QStringLiteral("WHERE (IDASISTENTESERIES = :IDASISTENTESERIES)")},
         .generator = kGenAsistenteSeries},
        // Invoice series of the company, with the names of their two print forms; the
        // refresh statement is the select itself.
        {.dataSet = tSeriesFacturas,
         .name = "tSeriesFacturas",
         .table = seriesFacturas(),
         .from = invoiceSeriesFrom(),
         .selectWhere = invoiceSeriesWhere,
         .refreshWhere = invoiceSeriesWhere,
         .generator = kGenSeriesFacturas},
        // Document series of the company, with the codes and names of the linked invoice
        // series and the names of the ten document print forms. The company column is
        // qualified: the joined invoice series carry one too.
        {.dataSet = tSeriesDocumentos,
         .name = "tSeriesDocumentos",
         .table = seriesDocumentos(),
         .from = documentSeriesFrom(),
         .selectWhere = {QStringLiteral("WHERE (SD.EMPRESA = :ParIdEmpresa)"), QStringLiteral("ORDER BY SD.CODIGO;")},
         .refreshWhere = {QStringLiteral("WHERE (SD.IDSERIESDOCUMENTOS = :IDSERIESDOCUMENTOS)")},
         .generator = kGenSeriesDocumentos},
        // Series per activity of the company; its key columns are written too.
        {.dataSet = tActividadSerie,
         .name = "tActividadSerie",
         .table = actividadSerie(),
         .from = {QStringLiteral("SELECT ACTIVIDAD, SERIE, FAMILIA, EMPRESA,"),
                  QStringLiteral("CUENTACOMPRAS, CUENTAVENTAS, CUENTAEXISTENCIAS"), QStringLiteral("FROM ACTIVIDADSERIE")},
         .selectWhere = {QStringLiteral("WHERE (EMPRESA = :ParIdEmpresa)")},
         .refreshWhere = {QStringLiteral("WHERE (ACTIVIDAD = :ACTIVIDAD) AND (SERIE = :SERIE)")},
         .modifyWritesKey = true},
        // Every saved list filter of every user and company.
        {.dataSet = tFiltros,
         .name = "tFiltros",
         .table = filtrosBusquedas(),
         .from = selectColumns(filtrosBusquedas(), {}, false) << QStringLiteral("FROM FILTROSBUSQUEDAS"),
         .selectWhere = {},
         .refreshWhere = {QStringLiteral("WHERE (IDFILTROSBUSQUEDAS = :IDFILTROSBUSQUEDAS)")},
         .generator = kGenFiltrosBusquedas},
        // Production settings of the company.
        {.dataSet = tProduccion,
         .name = "tProduccion",
         .table = confProd(),
         .from = selectColumns(confProd(), {}, false) << QStringLiteral("FROM CONFPROD"),
         .selectWhere = {QStringLiteral("WHERE (EMPRESA = :ParIdEmpresa)")},
         .refreshWhere = {QStringLiteral("WHERE (EMPRESA = :EMPRESA)")}},
        // The company record with its display-only joined columns.
        {.dataSet = tEmpresas,
         .name = "tEmpresas",
         .table = empresas(),
         .from = companyFrom(),
         .selectWhere = {QStringLiteral("WHERE (E.IDEMPRESAS = :ParIdEmpresa)")},
         .refreshWhere = {QStringLiteral("WHERE (E.IDEMPRESAS = :IDEMPRESAS)")},
         .generator = kGenEmpresas},
    };
    for (const Setup& s : setups) {
        applyCommonSettings(s.dataSet, IBDNegocio, IBTNegocio, s.name);
        // Select and refresh are built on the same column list and joins, so a refreshed record
        // has the same fields as when it was first read. An empty selectWhere, as for the saved
        // filters, leaves a select over the whole table.
        s.dataSet.SelectSQL() = s.from + s.selectWhere;
        applyStatements(s.dataSet, s.table, s.modifyWritesKey);
        s.dataSet.RefreshSQL() = s.from + s.refreshWhere;
        // The generator fills the first key column, so it suits tables with a single numeric key.
        // The activity rows and the production settings name no generator; their keys must be set
        // before posting.
        if (!s.generator.isEmpty())
            s.dataSet.GeneratorField = {s.table.keyColumns.first(), s.generator, 1};
    }
    tEmpresas.TextoAvisoCommit = QStringLiteral("¿Confirma los cambios para la Empresa?");
    tEmpresas.TextoAvisoRollback = QStringLiteral("¿Confirma la cancelación?");

    // The two general queries receive only their connection here; their SQL has to be set before
    // they are opened.
    setUpQuery(qConsultas, IBDNegocio, IBTNegocio, "qConsultas");
    setUpQuery(qConsultas1, IBDNegocio, IBTNegocio, "qConsultas1");
    setUpQuery(qPreferenciasUsuario, IBDNegocio, IBTNegocio, "qPreferenciasUsuario");
    // Preferences store the user's id while the parameter is the user's name, hence the join. The
    // brackets round the OR group are essential: AND binds tighter, so without them preference 100
    // would come back for every user and company.
    qPreferenciasUsuario.SQL() = QStringList{
        QStringLiteral("SELECT PU.IDPREFERENCIASUSUARIOS,"),
        QStringLiteral("       PU.PREFERENCIAS,"),
        QStringLiteral("       PU.VALOR,"),
        QStringLiteral("       PU.USUARIO"),
        QStringLiteral("FROM PREFERENCIASUSUARIOS PU"),
        QStringLiteral("INNER JOIN USUARIOS US ON (PU.USUARIO = US.IDUSUARIOS)"),
        QStringLiteral("WHERE (PU.EMPRESA = :PARIDEMPRESA) AND (PU.GRUPOEMPRESAS = :PARIDGRUPOEMPRESAS) AND (US.USUARIO = :PARUSUARIO)"),
        QStringLiteral("AND ((PU.PREFERENCIAS = 93) OR (PU.PREFERENCIAS = 94) OR"),
        QStringLiteral("     (PU.PREFERENCIAS = 97) OR (PU.PREFERENCIAS = 98) OR"),
        QStringLiteral("     (PU.PREFERENCIAS = 99) OR (PU.PREFERENCIAS = 100))")};
}

void TFormPrincipal::setUpJournal() {
    // Every record the wizard writes through these datasets is journaled in the same
    // transaction as the write, before the commit that makes both permanent.
    const std::pair<zk::TzkIBDataSet*, const schema::Table*> journaled[] = {
        {&tAsistenteSeries, &schema::asistenteSeries()}, {&tSeriesFacturas, &schema::seriesFacturas()},
        {&tSeriesDocumentos, &schema::seriesDocumentos()}, {&tProduccion, &schema::confProd()},
        {&tEmpresas, &schema::empresas()}, {&tActividadSerie, &schema::actividadSerie()},
        {&tFiltros, &schema::filtrosBusquedas()}};
    // The handler outlives this loop, so it takes its own copy of the table pointer; the schema
    // tables have to live as long as the datasets.
    for (auto [dataSet, table] : journaled)
        dataSet->OnWritten = [this, table = table](zk::SqlDataSet& ds, zk::SqlDataSet::WriteKind kind,
                                                   const std::vector<zk::Value>& values,
                                                   const std::vector<zk::Value>& old) {
            // Names are gathered anew at each write, in the dataset's field order and with the
            // joined columns included. The table is passed along with them so that the journal
            // knows which table was written.
            QStringList names;
            for (const auto& f : ds.fields())
                names << f->fieldName();
            // A kind that is neither Insert nor Update is journaled as Delete, so a new kind of
            // write added to the dataset needs its own branch here.
            const journal::Write write = kind == zk::SqlDataSet::WriteKind::Insert   ? journal::Write::Insert
                                         : kind == zk::SqlDataSet::WriteKind::Update ? journal::Write::Update
                                                                                      : journal::Write::Delete;
            journal.datasetWrite(*table, names, write, values, old);
        };
}

// These queries use the administrator connection and its transaction, so users, companies and
// years can be read before a business database is chosen.
void TFormPrincipal::setUpAdministratorQueries() {
    setUpQuery(qUsuario, IBDAdministrador, IBTAdministrador, "qUsuario");
    qUsuario.SQL() = QStringList{QStringLiteral("SELECT IDUSUARIOS_USU, CLAVE_USU"), QStringLiteral("FROM USUARIOS"),
                                 QStringLiteral("WHERE (USUARIO_USU = \"SYSDBA\")")};
    setUpQuery(qEmpresas, IBDAdministrador, IBTAdministrador, "qEmpresas");
    // Access is recorded per user, company and year, so DISTINCT is what keeps the list short: a
    // user with access to three years of one company gets that company once, not three times. The
    // condition on the user's name also drops access rows whose user no longer exists.
    qEmpresas.SQL() = QStringList{
        QStringLiteral("SELECT DISTINCT EMP.IDEMPRESAS,"), QStringLiteral("EMP.CODIGO,"), QStringLiteral("EMP.NOMBRE,"),
        QStringLiteral("EMP.EJERCICIOACTIVO,"), QStringLiteral("USU.IDUSUARIOS_USU,"), QStringLiteral("USU.USUARIO_USU,"),
        QStringLiteral("USU.CLAVE_USU,"), QStringLiteral("USU.RECORDARCLAVE_USU"),
        QStringLiteral("FROM USUARIOSACCESO UA"),
        QStringLiteral("LEFT OUTER JOIN USUARIOS USU ON (UA.ID_USUARIO_USUA = USU.IDUSUARIOS_USU)"),
        QStringLiteral("LEFT OUTER JOIN EMPRESAS EMP ON (UA.ID_EMPRESA_USUA = EMP.IDEMPRESAS)"),
        QStringLiteral("WHERE (USU.USUARIO_USU = :ParNombreUsuario)"), QStringLiteral("ORDER BY EMP.NOMBRE;")};
    setUpQuery(qEjercicios, IBDAdministrador, IBTAdministrador, "qEjercicios");
    // Lists the years of a company that the user may enter. The condition on U.ID_USUARIO_USUA
    // discards years without an access row, since a null never equals the parameter, so the outer
    // join works as an inner one here.
    qEjercicios.SQL() = QStringList{
        QStringLiteral("SELECT"), QStringLiteral("E.IDEJERCICIOS,"), QStringLiteral("E.ID_EMPRESAS,"),
        QStringLiteral("E.NOMBRE,"), QStringLiteral("E.RUTA,"), QStringLiteral("E.EJERCICIO,"),
        QStringLiteral("E.FECHAALTA,"), QStringLiteral("E.FECHAMODIFICACION,"), QStringLiteral("E.FECHAINICIO,"),
        QStringLiteral("E.FECHAFINAL,"), QStringLiteral("E.MESAPERTURA"), QStringLiteral("FROM EJERCICIOS E"),
        QStringLiteral("LEFT OUTER JOIN USUARIOSACCESO U"),
        QStringLiteral("ON ((E.IDEJERCICIOS = U.ID_EJERCICIO_USUA) AND (E.ID_EMPRESAS = U.ID_EMPRESA_USUA))"),
        QStringLiteral("WHERE (ID_EMPRESAS = :ParIdEmpresa) AND (U.ID_USUARIO_USUA = :ParIdUsuario)"),
        QStringLiteral("ORDER BY EJERCICIO;")};
    setUpQuery(qConsultasAd, IBDAdministrador, IBTAdministrador, "qConsultasAd");
}

// Defines a working table with no connection or SQL. One row pairs an outgoing series with its
// successor: code and description before and after, and the ids of both.
void TFormPrincipal::setUpRxSeries() {
    using zk::FieldType;
    RxSeries.setObjectName(QStringLiteral("RxSeries"));
    RxSeries.addField(QStringLiteral("Codigo"), FieldType::String, 4);
    RxSeries.addField(QStringLiteral("Descripcion"), FieldType::String, 35);
    RxSeries.addField(QStringLiteral("Seleccionar"), FieldType::Integer);
    // The new code has the same width as the old one, 4 characters, so a code such as "A26" fits;
    // the descriptions match in the same way at 35.
    RxSeries.addField(QStringLiteral("CodigoNuevo"), FieldType::String, 4);
    RxSeries.addField(QStringLiteral("DescripcionNueva"), FieldType::String, 35);
    RxSeries.addField(QStringLiteral("IdSerieDocumento"), FieldType::Integer);
    RxSeries.addField(QStringLiteral("IdSerieFactura"), FieldType::Integer);
    RxSeries.addField(QStringLiteral("IdNuevaSerieDocumento"), FieldType::Integer);
    RxSeries.addField(QStringLiteral("IdNuevaSerieFactura"), FieldType::Integer);
}

// Has to be called before records are appended for a run; until then new rows get none of these
// defaults. The key is captured by value, so the caller's may go away, and a later call replaces
// both handlers, moving the module to another company or year.
void TFormPrincipal::prepareRun(const RunKey& key) {
    tAsistenteSeries.OnNewRecord = [key](zk::DataSet& ds) { tAsistenteSeriesNewRecord(ds, key); };
    tSeriesDocumentos.OnNewRecord = [key](zk::DataSet& ds) { tSeriesDocumentosNewRecord(ds, key); };
}

// Fills in the company, which tAsistenteSeries filters on, so the new row belongs to the set being
// shown. EJERCICIO is not filled here.
void TFormPrincipal::tAsistenteSeriesNewRecord(zk::DataSet& ds, const RunKey& key) {
    ds.fieldByName(QStringLiteral("EMPRESA")).setAsInteger(key.companyId);
}

// Starting values for a new document series; whatever the caller assigns after the append replaces
// them, so a series copied from an outgoing one can carry its own settings over these.
void TFormPrincipal::tSeriesDocumentosNewRecord(zk::DataSet& ds, const RunKey& key) {
    // Eleven of these columns come in pairs, with and without the SN ending, such as PEDIDOVENTASN
    // and PEDIDOVENTA. Both start at 1, so a change to one default usually concerns its partner
    // too.
    static const char* const oneColumns[] = {
        "ALBARANVENTASN", "TICKETVENTASN", "PEDIDOVENTASN", "PEDIDOCOMPRASN", "ENTRADAALMACENSN", "SALIDAALMACENSN",
        "ALBARANCOMPRASN", "PRESUPUESTOVENTASN", "DEPOSITOVENTASN", "TICKETCOMPRASN", "PARTEPRODUCCIONSN",
        "ACTUALIZAR_PMC_PUC_SN", "PERMITIR_FACTURAR_SERIE",
        "ALBARANVENTA", "TICKETVENTA", "PEDIDOVENTA", "PEDIDOCOMPRA", "ENTRADAALMACEN", "SALIDAALMACEN",
        "ALBARANCOMPRA", "PRESUPUESTOVENTA", "DEPOSITOVENTA", "TICKETCOMPRA", "PARTEPRODUCCION",
        "PARFABABIERTO", "PARFABCERRADO", "RMAPROVEEDOR", "RMACLIENTE"};
    ds.fieldByName(QStringLiteral("DOCUMENTOINTERNO")).setAsInteger(0);
    for (const char* column : oneColumns)
        ds.fieldByName(QLatin1String(column)).setAsInteger(1);
    ds.fieldByName(QStringLiteral("EMPRESA")).setAsInteger(key.companyId);
    // The year comes from the run's key, not from today's date, so a series made in December for
    // the next year is already filed under the incoming one.
    ds.fieldByName(QStringLiteral("EJERCICIO")).setAsInteger(key.incomingYear);
}
