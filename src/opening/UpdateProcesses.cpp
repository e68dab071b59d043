#include "opening/UpdateProcesses.h"

#include "opening/AdminConnections.h"
#include "opening/Principal.h"
#include "opening/RunRecords.h"
#include "opening/SeriesReads.h"
#include "components/data/ErrorPresenter.h"
#include "db/Schema.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>
#include <optional>
#include <utility>

using zk::Value;

namespace updates {

namespace {

Value integer(int v) { return Value(int32_t(v)); }

/// Opens a driving query on the company and incoming year.
void openForYearAndCompany(const RunKey& key, zk::SqlDataSet& q) {
    q.setParam(QStringLiteral("ParEjercicio"), integer(key.incomingYear));
    q.setParam(QStringLiteral("ParIdEmpresa"), integer(key.companyId));
    q.open();
}

/// Opens, in `q`, the driving rows of the preference and production processes: the rows of
/// the company and incoming year with a document series whose done `flag` is still 0, with
/// the new document series' code and name.
void openDocumentRowsToDo(const RunKey& key, zk::TzkIBQuery& q, const QString& flag) {
    q.close();
    q.SQL() = QStringList{
        QStringLiteral("SELECT IDASISTENTESERIES, IDSERIEDOCUMENTO, IDSERIEDOCUMENTO_N1,"),
        QStringLiteral("       CODIGO, NOMBRE"), QStringLiteral("FROM ASISTENTESERIES"),
        QStringLiteral("INNER JOIN SERIESDOCUMENTOS ON (IDSERIEDOCUMENTO = IDSERIESDOCUMENTOS)"),
        QStringLiteral("WHERE (ASISTENTESERIES.%1 = 0) AND (ASISTENTESERIES.%2 = 1)").arg(flag, schema::kDocumentSeriesFlag),
        QStringLiteral("AND (ASISTENTESERIES.EJERCICIO = :ParEjercicio) AND (ASISTENTESERIES.EMPRESA = :ParIdEmpresa)")};
    openForYearAndCompany(key, q);
}

int intField(const zk::DataSet& ds, const char* name) { return ds.fieldByName(QLatin1String(name)).asInteger(); }

void closeAll(std::initializer_list<zk::DataSet*> dataSets) {
    for (zk::DataSet* ds : dataSets)
        ds->close();
}

void commitRetaining(TFormPrincipal& m) {
    if (m.IBTNegocio.inTransaction())
        m.IBTNegocio.commitRetaining();
}

/// One run of an update process in the journal: its start, committed at once, the
/// process number on every row journaled meanwhile, and its end when it gets there. A
/// run stopped by an error, a kill or the person shows as started and not finished.
class ProcessRun {
public:
    ProcessRun(TFormPrincipal& m, const RunKey& key, int process) : m_module(m), m_scope(m.journal, key, process) {
        m.journal.started();
        commitRetaining(m);
    }
    void finish() {
        m_module.journal.finished();
        commitRetaining(m_module);
    }

private:
    TFormPrincipal& m_module;
    journal::RunScope m_scope;
};

} // namespace

// --- shared steps ----------------------------------------------------------------

void sizeProgress(zk::DataSet& driving, UpdateProgress& progress) {
    driving.last();
    progress.setMaximum(driving.recordCount());
    driving.first();
    progress.repaint();
}

void advance(zk::DataSet& driving, UpdateProgress& progress) {
    driving.next();
    progress.step();
    progress.repaint();
}

namespace {

/// Says what the run reads before its first row.
void reading(UpdateProgress& progress, const QString& what) { progress.doing(what, 0, 0); }

/// The rows of a row-driven run gone through: says how far it has got, moves on to the
/// next driving row, and tells whether the person asked it to stop, which is safe here,
/// between two whole rows.
class RowsGoneThrough {
public:
    RowsGoneThrough(UpdateProgress& progress, const QString& what, int total)
        : m_progress(progress), m_what(what), m_total(total) {
        m_progress.doing(m_what, 0, m_total);
    }
    /// After a row's work and its mark: true when the run is to stop here.
    bool next(zk::DataSet& driving) {
        m_progress.doing(m_what, ++m_done, m_total);
        advance(driving, m_progress);
        return stopHere(driving);
    }
    /// Whether the person asked to stop while rows are left: a stop asked for after the
    /// last row leaves nothing to do.
    bool stopHere(const zk::DataSet& driving) const { return !driving.eof() && m_progress.stopRequested(); }

private:
    UpdateProgress& m_progress;
    const QString m_what;
    const int m_total;
    int m_done = 0;
};

} // namespace

void markRowDone(TFormPrincipal& m, const RunKey& key, int idAsistenteSeries, const QString& flag, UpdateProgress& progress) {
    // One keyed statement writes the flag alone, committed at once: the row's other
    // columns, which another user may have changed since they were read, are never written
    // back, and nothing has to be read first. A row that is not the company's in the
    // incoming year, or is done already, is left alone.
    Q_ASSERT(std::find(std::begin(schema::kUpdateFlags), std::end(schema::kUpdateFlags), flag) !=
             std::end(schema::kUpdateFlags));
    db::Statement& mark = m.markDone;
    const QStringList sql{
        QStringLiteral("UPDATE ASISTENTESERIES SET %1 = 1").arg(flag),
        QStringLiteral("WHERE (IDASISTENTESERIES = :ParIdAsistenteSeries) AND (EJERCICIO = :ParEjercicio)"),
        QStringLiteral("AND (EMPRESA = :ParIdEmpresa) AND (%1 IS DISTINCT FROM 1)").arg(flag)};
    if (mark.sql() != sql)
        mark.sql() = sql;
    mark.setParam(QStringLiteral("ParIdAsistenteSeries"), integer(idAsistenteSeries));
    mark.setParam(QStringLiteral("ParEjercicio"), integer(key.incomingYear));
    mark.setParam(QStringLiteral("ParIdEmpresa"), integer(key.companyId));
    bool marked = false;
    try {
        mark.execute();
        marked = mark.rowsAffected() == 1;
        if (marked)
            m.journal.changed(QLatin1String(schema::asistenteSeries().name), idAsistenteSeries, flag,
                              Value(int16_t(0)), Value(int16_t(1)));
    } catch (...) {
        // Neither the flag nor its journal row: the two go together or not at all.
        m.IBTNegocio.rollbackRetaining();
        throw;
    }
    // Committed even when the row was not marked: the row's work and its journal rows
    // written before this step become permanent here, not at some later commit.
    m.IBTNegocio.commitRetaining();
    if (marked)
        progress.rowDone(idAsistenteSeries);
}

// --- process 2: series per activity --------------------------------------------------

namespace {

/// One activity row as process 2 copies it.
struct ActivityRow {
    int activity;
    Value family, accounts[3];
};

/// The company's activity rows by series, read in one pass: the table's key begins with
/// the activity, so a read per series would scan it once per series.
struct CompanyActivities {
    QHash<int, std::vector<ActivityRow>> bySeries;
    QSet<std::pair<int, int>> present;  ///< (activity, series) pairs stored
};

CompanyActivities readCompanyActivities(TFormPrincipal& m, const RunKey& key) {
    CompanyActivities out;
    db::Statement stored(&m.IBDNegocio, &m.IBTNegocio);
    stored.sql() = m.tActividadSerie.SelectSQL();
    stored.setParam(QStringLiteral("ParIdEmpresa"), integer(key.companyId));
    stored.open();
    // Columns as tActividadSerie selects them: ACTIVIDAD, SERIE, FAMILIA, EMPRESA and the
    // three accounts.
    while (stored.fetch()) {
        const int activity = stored.value(0).toInt();
        const int series = stored.value(1).toInt();
        out.present.insert({activity, series});
        out.bySeries[series].push_back({activity, stored.value(2), {stored.value(4), stored.value(5), stored.value(6)}});
    }
    return out;
}

/// Appends one activity row for the new series (committed, and journaled, at once).
void appendActivityRow(TFormPrincipal& m, const RunKey& key, const ActivityRow& row, const Value& newSeries) {
    zk::TzkIBDataSet& activities = m.tActividadSerie;
    activities.append();
    activities.fieldByName(QStringLiteral("EMPRESA")).setAsInteger(key.companyId);
    activities.fieldByName(QStringLiteral("FAMILIA")).setValue(row.family);
    activities.fieldByName(QStringLiteral("SERIE")).setValue(newSeries);
    activities.fieldByName(QStringLiteral("ACTIVIDAD")).setAsInteger(row.activity);
    const char* const accounts[] = {"CUENTACOMPRAS", "CUENTAVENTAS", "CUENTAEXISTENCIAS"};
    for (size_t i = 0; i < std::size(accounts); ++i)
        activities.fieldByName(QLatin1String(accounts[i])).setValue(row.accounts[i]);
    activities.post();
}

/// Copies the activity rows of one driving row's outgoing series to its new series, but
/// those the new series holds already (left by a run that stopped part-way).
void copyActivitiesOfRow(TFormPrincipal& m, const RunKey& key, const zk::DataSet& driving, CompanyActivities& company) {
    const Value newSeries = driving.fieldByName(QStringLiteral("IDSERIEDOCUMENTO")).value();
    // A row without an outgoing document series has no activity rows to copy.
    const std::optional<int> outgoing = driving.fieldByName(QStringLiteral("IDSERIEDOCUMENTO_N1")).asOptionalInt();
    if (!outgoing)
        return;
    // A copy: the rows appended for the new series go into the same table.
    const std::vector<ActivityRow> source = company.bySeries.value(*outgoing);
    for (const ActivityRow& row : source) {
        if (company.present.contains({row.activity, newSeries.toInt()}))
            continue;
        appendActivityRow(m, key, row, newSeries);
        company.present.insert({row.activity, newSeries.toInt()});
    }
}

} // namespace

void updateSeriesPerActivity(TFormPrincipal& m, const RunKey& key, UpdateProgress& progress) {
    ProcessRun run(m, key, 2);
    zk::TzkIBDataSet& activities = m.tActividadSerie;
    activities.close();
    activities.setParam(QStringLiteral("ParIdEmpresa"), integer(key.companyId));
    // The run only appends: the company's stored activity rows are not read into the
    // dataset, but once, keys and values, into memory.
    activities.openForAppending();
    reading(progress, doing::kReadingActivities);
    CompanyActivities company = readCompanyActivities(m, key);

    reading(progress, doing::kReadingRows);
    zk::TzkIBQuery& driving = m.qConsultas;
    driving.close();
    driving.SQL() = QStringList{QStringLiteral("SELECT IDASISTENTESERIES, IDSERIEDOCUMENTO, IDSERIEDOCUMENTO_N1"),
                                QStringLiteral("FROM ASISTENTESERIES"),
                                QStringLiteral("WHERE (EJERCICIO = :ParEjercicio) AND (EMPRESA = :ParIdEmpresa) "
                                               "AND (%1 = 0)")
                                    .arg(schema::kActivityFlag)};
    openForYearAndCompany(key, driving);
    sizeProgress(driving, progress);
    RowsGoneThrough rows(progress, doing::kCopyingActivities, driving.recordCount());
    bool stopped = rows.stopHere(driving);
    while (!driving.eof() && !stopped) {
        copyActivitiesOfRow(m, key, driving, company);
        markRowDone(m, key, intField(driving, "IDASISTENTESERIES"), schema::kActivityFlag, progress);
        stopped = rows.next(driving);
    }
    closeAll({&activities, &m.tAsistenteSeries, &m.qConsultas1, &driving});
    if (!stopped)
        run.finish();
}

// --- process 3: list-mode filters ------------------------------------------------------

QString filterName(const QString& code, int year) {
    return QStringLiteral("Serie (") + code + QStringLiteral(") ") + QString::number(year);
}

const QStringList& documentFilterLists() {
    static const QStringList lists{QStringLiteral("qPedidosCompra"), QStringLiteral("qAlbaranesCompra"),
                                   QStringLiteral("qPresupuestosVenta"), QStringLiteral("qPedidosVenta"),
                                   QStringLiteral("qAlbaranesVenta")};
    return lists;
}

QString listCaption(const QString& listQuery) {
    static const QHash<QString, QString> captions{
        {QStringLiteral("qPedidosCompra"), QStringLiteral("Pedidos de compra")},
        {QStringLiteral("qAlbaranesCompra"), QStringLiteral("Albaranes de compra")},
        {QStringLiteral("qPresupuestosVenta"), QStringLiteral("Presupuestos de venta")},
        {QStringLiteral("qPedidosVenta"), QStringLiteral("Pedidos de venta")},
        {QStringLiteral("qAlbaranesVenta"), QStringLiteral("Albaranes de venta")},
        {kPurchaseInvoiceList, QStringLiteral("Facturas de compra")},
        {kSalesInvoiceList, QStringLiteral("Facturas de venta")}};
    return captions.value(listQuery, listQuery);
}

QString filterSelectedFields(const QString& code) { return QStringLiteral("Serie (") + code + QStringLiteral(")\r\n"); }

QString filterWhereClause(const QString& code, bool invoiceList) {
    const QString column = invoiceList ? QStringLiteral("SERIESFACTURAS.CODIGO") : QStringLiteral("SeriesDocumentos.Codigo");
    // The ERP runs this text later: the code must stay inside its string literal.
    const QString literal = QLatin1Char('"') + QString(code).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                            QLatin1Char('"');
    const QString test = QLatin1Char('(') + column + QStringLiteral(" like ") + literal + QLatin1Char(')');
    return QStringLiteral(" AND (") + test + QStringLiteral(" OR ") + test + QStringLiteral(" OR ") + test +
           QStringLiteral(")\r\n");
}

namespace {


/// Stores one filter; returns its id.
int appendFilter(TFormPrincipal& m, const RunKey& key, const QString& list, const QString& code, bool invoiceList) {
    zk::TzkIBDataSet& filters = m.tFiltros;
    filters.append();
    auto set = [&](const char* column, const Value& v) { filters.fieldByName(QLatin1String(column)).setValue(v); };
    set("NOMBREFILTRO", filterName(code, key.incomingYear));
    set("NOMBREQUERY", list);
    set("CAMPOSSELECCIONADOS", filterSelectedFields(code));
    set("CLAUSULAWHERE", filterWhereClause(code, invoiceList));
    set("PRIVADO", Value(int16_t(0)));
    set("OBSERVACIONES", Value());
    set("COLUMNASGRIDVISUALIZAR", Value());
    set("FECHAALTA", Value(QDateTime::currentDateTime()));
    set("FECHAMODIFICACION", Value());
    set("USUARIOALTA", integer(m.commandLine.userId));
    set("USUARIOMODIFICACION", Value());
    set("FILTRODEFECTO", Value(int16_t(1)));
    set("CAMPOSORDENACION", kFilterSortFields);
    filters.post();
    return filters.fieldByName(QStringLiteral("IDFILTROSBUSQUEDAS")).asInteger();
}

} // namespace

/// A filter as the process would write it, in the columns that make two filters the same
/// for the ERP: the list, the name, the texts and the flags.
struct StoredFilters::Shape {
    QString list, name, selectedFields, whereClause, sortFields;
    int privateFlag = 0, defaultFlag = 1;  ///< -1 for a null flag
    bool operator==(const Shape&) const = default;
    /// A null flag is not private: only a set one is.
    bool isPrivate() const { return privateFlag != 0 && privateFlag != -1; }
};

StoredFilters::Shape StoredFilters::shape(const QString& list, const QString& code, bool invoiceList) const {
    return {list, filterName(code, m_year), filterSelectedFields(code), filterWhereClause(code, invoiceList),
            kFilterSortFields, 0, 1};
}

StoredFilters::StoredFilters(TFormPrincipal& m, const RunKey& key) : m_year(key.incomingYear) {
    // One pass over the filters bearing a name of the year (the code stands for the
    // percent sign): no index by name is needed.
    db::Statement stored(&m.IBDNegocio, &m.IBTNegocio);
    stored.sql() = QStringList{
        QStringLiteral("SELECT NOMBREQUERY, NOMBREFILTRO, CAMPOSSELECCIONADOS, CLAUSULAWHERE, CAMPOSORDENACION,"),
        QStringLiteral("  PRIVADO, FILTRODEFECTO"),
        QStringLiteral("FROM FILTROSBUSQUEDAS WHERE (NOMBREFILTRO LIKE :ParNombre)")};
    stored.setParam(QStringLiteral("ParNombre"), Value(filterName(QStringLiteral("%"), m_year)));
    // The server's comparison may be looser than the exact one made here (trailing
    // blanks, a collation), never stricter.
    stored.open();
    auto flag = [&](int column) { return stored.value(column).isNull() ? -1 : stored.value(column).toInt(); };
    while (stored.fetch()) {
        Shape s{stored.value(0).toString(), stored.value(1).toString(), stored.value(2).toString(),
                stored.value(3).toString(), stored.value(4).toString(), flag(5), flag(6)};
        m_byName[{s.list, s.name}].push_back(std::move(s));
    }
}

StoredFilters::~StoredFilters() = default;

bool StoredFilters::contains(const QString& list, const QString& code, bool invoiceList) const {
    const Shape wanted = shape(list, code, invoiceList);
    const auto it = m_byName.find({wanted.list, wanted.name});
    if (it == m_byName.end())
        return false;
    // An invoice list shows one filter by each name to everyone: a public one of that name,
    // whatever it holds, is the list's own. A private one is one user's alone.
    if (invoiceList)
        return std::any_of(it->begin(), it->end(), [](const Shape& s) { return !s.isPrivate(); });
    return std::find(it->begin(), it->end(), wanted) != it->end();
}

void StoredFilters::add(const QString& list, const QString& code, bool invoiceList) {
    Shape s = shape(list, code, invoiceList);
    m_byName[{s.list, s.name}].push_back(std::move(s));
}

namespace {

/// The filter of a list for a series code, made unless an equal one is stored already.
void ensureFilter(TFormPrincipal& m, const RunKey& key, StoredFilters& index, const QString& list, const QString& code,
                  bool invoiceList) {
    if (index.contains(list, code, invoiceList))
        return;
    appendFilter(m, key, list, code, invoiceList);
    index.add(list, code, invoiceList);
}

} // namespace

void updateListFilters(TFormPrincipal& m, const RunKey& key, UpdateProgress& progress) {
    ProcessRun run(m, key, 3);
    zk::TzkIBDataSet& filters = m.tFiltros;
    filters.close();
    // The run only appends through tFiltros; the stored filters it must not make again
    // are looked up by name.
    filters.openForAppending();
    reading(progress, doing::kReadingFilters);
    StoredFilters index(m, key);

    reading(progress, doing::kReadingRows);
    zk::TzkIBQuery& driving = m.qConsultas;
    driving.close();
    driving.SQL() = QStringList{
        QStringLiteral("SELECT A.IDASISTENTESERIES, A.IDSERIEDOCUMENTO, A.IDSERIEFACTURACOMPRA,"),
        QStringLiteral("A.IDSERIEFACTURAVENTA, SD.CODIGO AS SERIEDOCUMENTO,"),
        QStringLiteral("SFC.CODIGO AS SERIEFACTURACOMPRA, SFV.CODIGO AS SERIEFACTURAVENTA"),
        QStringLiteral("FROM ASISTENTESERIES A"),
        QStringLiteral("INNER JOIN SERIESDOCUMENTOS SD ON (A.IDSERIEDOCUMENTO = SD.IDSERIESDOCUMENTOS)"),
        QStringLiteral("INNER JOIN SERIESFACTURAS SFC ON (A.IDSERIEFACTURACOMPRA = SFC.IDSERIESFACTURAS)"),
        QStringLiteral("INNER JOIN SERIESFACTURAS SFV ON (A.IDSERIEFACTURAVENTA = SFV.IDSERIESFACTURAS)"),
        QStringLiteral("WHERE (A.EJERCICIO = :ParEjercicio) AND (A.EMPRESA = :ParIdEmpresa) AND (A.%1 = 0)")
            .arg(schema::kFiltersFlag)};
    openForYearAndCompany(key, driving);
    sizeProgress(driving, progress);

    RowsGoneThrough rows(progress, doing::kCreatingFilters, driving.recordCount());
    bool stopped = rows.stopHere(driving);
    while (!driving.eof() && !stopped) {
        // A document filter that exists already for the series (stored by a run stopped
        // part-way through this row) is not made a second time, as for the invoice lists.
        // Each filter inserted is journaled in its own commit (the dataset's journal).
        const QString documentCode = driving.fieldByName(QStringLiteral("SERIEDOCUMENTO")).asString();
        for (const QString& list : documentFilterLists())
            ensureFilter(m, key, index, list, documentCode, false);
        const std::pair<const QString&, const char*> invoiceLists[] = {{kPurchaseInvoiceList, "SERIEFACTURACOMPRA"},
                                                                       {kSalesInvoiceList, "SERIEFACTURAVENTA"}};
        for (auto [list, column] : invoiceLists)
            ensureFilter(m, key, index, list, driving.fieldByName(QLatin1String(column)).asString(), true);
        markRowDone(m, key, intField(driving, "IDASISTENTESERIES"), schema::kFiltersFlag, progress);
        stopped = rows.next(driving);
    }
    closeAll({&filters, &m.tAsistenteSeries, &driving});
    if (!stopped)
        run.finish();
}

// --- process 4: accounting link ------------------------------------------------------

namespace {

bool companyRecordEditing(const TFormPrincipal& m) { return m.tEmpresas.editing(); }

} // namespace

void accountingCompanyEntered(TFormPrincipal& m) {
    if (!companyRecordEditing(m))
        return;
    if (m.tEmpresas.fieldByName(QStringLiteral("MAQUINACENTRALZ4")).asString().isEmpty()) {
        zk::presentMessage(QStringLiteral("Debe de seleccionar La Máquina central donde se encuentra instalado el programa "
                                       "Administrador de Contabilidad. (Administrador Zubal4 SQL)."));
    } else if (!m.IBDAdministrador.connected()) {
        m.values.accountingLinkFlag = true;
        admin::runAccountingConnect(m);
    }
    if (m.IBDAdministrador.connected() && m.qEmpresas.active() &&
        m.tEmpresas.fieldByName(QStringLiteral("NOMBREEJERCICIOZ4")).asString().isEmpty())
        m.qEmpresas.last();
}

void accountingCompanyClosedUp(TFormPrincipal& m) {
    // Without the company list (no administrator connection) there is no year to follow.
    if (!companyRecordEditing(m) || !m.qEmpresas.active())
        return;
    m.qEjercicios.close();
    m.qEjercicios.setParam(QStringLiteral("ParIdEmpresa"), m.qEmpresas.fieldByName(QStringLiteral("IDEMPRESAS")).value());
    m.qEjercicios.setParam(QStringLiteral("ParIdUsuario"), integer(m.values.accountingAdminUserId));
    m.qEjercicios.open();
    m.qEjercicios.last();
    m.tEmpresas.fieldByName(QStringLiteral("EJERCICIOZ4"))
        .setAsString(m.qEjercicios.fieldByName(QStringLiteral("EJERCICIO")).asString());
    m.values.accountingCompanyName = m.qEmpresas.fieldByName(QStringLiteral("NOMBRE")).asString();
}

void accountingYearClosedUp(TFormPrincipal& m, const QString& year) {
    if (companyRecordEditing(m))
        m.values.accountingYear = year;
}

bool accountingListsRead(const TFormPrincipal& m) {
    return m.IBDAdministrador.connected() && m.qEmpresas.active() && m.qEjercicios.active();
}

QString accountingLinkPendingText(const TFormPrincipal& m) {
    return m.IBDAdministrador.connected() ? kAccountingListsUnread : kAccountingLinkPending;
}

void updateAccountingLink(TFormPrincipal& m, const RunKey& key, UpdateProgress& progress) {
    zk::TzkIBDataSet& company = m.tEmpresas;
    // Without the accounting administrator's company and year lists (not reached, or
    // reached and not read) no link was chosen: nothing is stored or marked and the link
    // stays pending.
    if (company.state() == zk::DataSetState::Edit && !accountingListsRead(m)) {
        zk::presentMessage(accountingLinkPendingText(m));
        return;
    }
    ProcessRun run(m, key, 4);
    zk::TzkIBDataSet& rows = m.tAsistenteSeries;
    if (company.state() == zk::DataSetState::Edit) {
        // The record was read at start-up: whatever someone else has stored in it since
        // must survive. It is read again, and only the accounting link the combo boxes
        // chose goes into it.
        const char* const linkColumns[] = {"NOMBREEJERCICIOZ4", "EJERCICIOZ4"};
        std::vector<Value> chosen;
        for (const char* column : linkColumns)
            chosen.push_back(company.fieldByName(QLatin1String(column)).value());
        company.cancel();
        company.close();
        company.open();
        company.edit();
        for (size_t i = 0; i < std::size(linkColumns); ++i)
            company.fieldByName(QLatin1String(linkColumns[i])).setValue(chosen[i]);
        company.post();
        // Every row of the year, each marked by its key alone, as the other processes mark.
        run_records::open(m, key);
        const int id = rows.fieldByName(QStringLiteral("IDASISTENTESERIES")).index();
        for (int r = 0; r < rows.recordCount(); ++r)
            markRowDone(m, key, rows.recordAt(r)[size_t(id)].toInt(), schema::kAccountingLinkFlag, progress);
    }
    rows.close();
    admin::closeAdministratorConnection(m);
    run.finish();
}

// --- process 5: user preferences -----------------------------------------------------

QString databaseFileName(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

int PreferencePlan::records() const {
    int n = 0;
    for (const PreferenceChange& c : changes)
        n += int(c.idRows.size() + c.codeRows.size());
    return n;
}

namespace {

/// The text of a value as the report and the preview show it.
QString shown(const Value& v) { return v.isNull() ? QStringLiteral("(vacío)") : v.toString(); }

/// A user's name as the ERP shows it: a fixed-width column pads it with blanks.
QString userName(const Value& name, int user) {
    QString text = name.isNull() ? QString() : name.toString();
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text.isEmpty() ? QStringLiteral("el usuario %1").arg(user) : text;
}

/// The series an id preference's value names; none for a value that is no integer, or
/// the conversion error when `strict`.
std::optional<int> seriesOf(const Value& value, bool strict) {
    const QString text = value.toString().trimmed();
    if (strict)
        return db::integerFromText(text);
    bool ok = false;
    const int id = text.toInt(&ok);
    return ok ? std::optional<int>(id) : std::nullopt;
}

/// One stored row of the twelve preferences of a pair.
struct StoredPreference {
    int id;
    Value value;
};

/// A user's rows of the twelve preferences: per pair, the id rows, the series each of them
/// names, and the code rows.
struct UserPreferences {
    QString name;
    std::array<std::vector<StoredPreference>, kSeriesPreferences.size()> ids, codes;
    std::array<std::vector<std::optional<int>>, kSeriesPreferences.size()> named;
};

} // namespace

PreferencePlan planUserPreferences(TFormPrincipal& m, const RunKey& key, bool strict) {
    PreferencePlan plan;
    // The wizard-run rows still to do: each outgoing series with the series that replaces
    // it (the first row that carries it over), and the new series with their codes.
    struct Target {
        std::optional<int> series;
        QString code, fromCode;
    };
    QHash<int, Target> byOutgoing;
    QHash<int, QString> newCodes;
    series_reads::forEachRow(
        m, key,
        {QStringLiteral("SELECT A.IDASISTENTESERIES, A.IDSERIEDOCUMENTO, A.IDSERIEDOCUMENTO_N1, SD.CODIGO, S1.CODIGO"),
         QStringLiteral("FROM ASISTENTESERIES A"),
         QStringLiteral("INNER JOIN SERIESDOCUMENTOS SD ON (A.IDSERIEDOCUMENTO = SD.IDSERIESDOCUMENTOS)"),
         QStringLiteral("LEFT OUTER JOIN SERIESDOCUMENTOS S1 ON (A.IDSERIEDOCUMENTO_N1 = S1.IDSERIESDOCUMENTOS)"),
         QStringLiteral("WHERE (A.%1 = 0) AND (A.%2 = 1)").arg(schema::kPreferencesFlag, schema::kDocumentSeriesFlag),
         QStringLiteral("AND (A.EJERCICIO = :ParEjercicio) AND (A.EMPRESA = :ParIdEmpresa)"),
         QStringLiteral("ORDER BY A.IDASISTENTESERIES")},
        [&](const db::Statement& q) {
            plan.rows.push_back(q.value(0).toInt());
            const std::optional<int> incoming = q.value(1).isNull() ? std::nullopt : std::optional(q.value(1).toInt());
            // No series (0 or less) is ever written into a preference.
            const std::optional<int> usable = incoming && *incoming > 0 ? incoming : std::nullopt;
            if (!q.value(2).isNull() && !byOutgoing.contains(q.value(2).toInt()))
                byOutgoing.insert(q.value(2).toInt(), {usable, q.value(3).toString(),
                                                       q.value(4).isNull() ? q.value(2).toString() : q.value(4).toString()});
            if (usable && !newCodes.contains(*usable))
                newCodes.insert(*usable, q.value(3).toString());
        });

    // The company and group's rows of the twelve preferences, by user, in one pass.
    QStringList numbers;
    for (const auto& [id, code] : kSeriesPreferences)
        numbers << QString::number(id) << QString::number(code);
    std::map<int, UserPreferences> users;
    series_reads::forEachRow(
        m, key,
        {QStringLiteral("SELECT PU.IDPREFERENCIASUSUARIOS, PU.USUARIO, PU.PREFERENCIAS, PU.VALOR, US.USUARIO"),
         QStringLiteral("FROM PREFERENCIASUSUARIOS PU"),
         QStringLiteral("LEFT OUTER JOIN USUARIOS US ON (PU.USUARIO = US.IDUSUARIOS)"),
         QStringLiteral("WHERE (PU.EMPRESA = :ParIdEmpresa) AND (PU.GRUPOEMPRESAS = :ParIdGrupoEmpresas)"),
         QStringLiteral("AND (PU.PREFERENCIAS IN (%1))").arg(numbers.join(QStringLiteral(", "))),
         QStringLiteral("ORDER BY PU.IDPREFERENCIASUSUARIOS")},
        [&](const db::Statement& q) {
            const int user = q.value(1).toInt();
            UserPreferences& u = users[user];
            u.name = userName(q.value(4), user);
            const int number = q.value(2).toInt();
            for (size_t i = 0; i < kSeriesPreferences.size(); ++i) {
                if (kSeriesPreferences[i].first == number)
                    u.ids[i].push_back({q.value(0).toInt(), q.value(3)});
                else if (kSeriesPreferences[i].second == number)
                    u.codes[i].push_back({q.value(0).toInt(), q.value(3)});
            }
        });

    // The series each id preference names, and, per pair, the one series every user's id
    // preference names (a pair that an older version left half done has them all on it).
    std::array<std::optional<int>, kSeriesPreferences.size()> everyone;
    std::array<bool, kSeriesPreferences.size()> differ{};
    for (auto& [user, u] : users) {
        if (std::any_of(u.ids.begin(), u.ids.end(), [](const auto& rows) { return !rows.empty(); }))
            plan.users.push_back(user);
        for (size_t i = 0; i < kSeriesPreferences.size(); ++i) {
            auto& series = u.named[i];
            for (const StoredPreference& row : u.ids[i]) {
                series.push_back(row.value.isNull() ? std::nullopt : seriesOf(row.value, strict));
                plan.anyValue = plan.anyValue || !row.value.isNull();
                if (!series.back() || (everyone[i] && *everyone[i] != *series.back()))
                    differ[i] = true;
                everyone[i] = series.back();
            }
        }
    }

    for (const auto& [user, u] : users) {
        for (size_t i = 0; i < kSeriesPreferences.size(); ++i) {
            PreferenceChange change;
            change.user = user;
            change.userName = u.name;
            change.pair = i;
            bool follows = false;
            for (size_t r = 0; r < u.ids[i].size(); ++r) {
                const std::optional<int> value = u.named[i][r];
                if (!value)
                    continue;
                if (const auto t = byOutgoing.constFind(*value); t != byOutgoing.constEnd()) {
                    // The user's own preference names a series carried over: it follows it.
                    if (!t->series)
                        continue;
                    if (*value != *t->series)
                        change.idRows.push_back({u.ids[i][r].id, u.ids[i][r].value, Value(int32_t(*t->series))});
                    change.fromCode = t->fromCode;
                    change.toCode = t->code;
                    follows = true;
                } else if (!differ[i] && everyone[i] == value && newCodes.contains(*value)) {
                    // Every user's id already on a new series: a run of an older version
                    // stopped before the codes followed.
                    change.toCode = newCodes.value(*value);
                    follows = true;
                }
            }
            if (!follows)
                continue;
            for (const StoredPreference& row : u.codes[i])
                if (row.value.isNull() || row.value.toString() != change.toCode)
                    change.codeRows.push_back({row.id, row.value, Value(change.toCode)});
            if (!change.idRows.empty() || !change.codeRows.empty())
                plan.changes.push_back(std::move(change));
        }
    }
    return plan;
}

QString describe(const PreferenceChange& c) {
    const auto [idNumber, codeNumber] = kSeriesPreferences[c.pair];
    if (c.idRows.empty())
        return QStringLiteral("%1, preferencia %2: %3 → %4")
            .arg(c.userName)
            .arg(codeNumber)
            .arg(shown(c.codeRows.front().before), c.toCode);
    const QString numbers = c.codeRows.empty()
                                ? QStringLiteral("preferencia %1").arg(idNumber)
                                : QStringLiteral("preferencias %1 y %2").arg(idNumber).arg(codeNumber);
    return QStringLiteral("%1, %2: %3 → %4").arg(c.userName, numbers, c.fromCode, c.toCode);
}

namespace {

/// The business users each of `names` is, as the server compares names (trailing blanks,
/// the column's collation): by the name's index. A batch of names is compared in one pass
/// over USUARIOS, each name as a parameter the server reads as the column reads.
std::vector<QList<int>> businessUsersNamed(TFormPrincipal& m, const QStringList& names) {
    constexpr qsizetype kBatch = 50;
    std::vector<QList<int>> out(size_t(names.size()));
    db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
    for (qsizetype from = 0; from < names.size(); from += kBatch) {
        const qsizetype count = std::min(kBatch, names.size() - from);
        QStringList cases, list;
        for (qsizetype i = 0; i < count; ++i) {
            cases << QStringLiteral("WHEN (US.USUARIO = :ParNombre%1) THEN %1").arg(i);
            list << QStringLiteral(":ParNombre%1").arg(i);
        }
        q.close();
        q.sql() = QStringList{QStringLiteral("SELECT US.IDUSUARIOS, CASE %1 END").arg(cases.join(QLatin1Char(' '))),
                              QStringLiteral("FROM USUARIOS US"),
                              QStringLiteral("WHERE (US.USUARIO IN (%1))").arg(list.join(QStringLiteral(", ")))};
        for (qsizetype i = 0; i < count; ++i)
            q.setParam(QStringLiteral("ParNombre%1").arg(i), Value(names[from + i]));
        q.open();
        while (q.fetch())
            out[size_t(from + q.value(1).toInt())] << q.value(0).toInt();
    }
    return out;
}

/// Sets one preference row, by its key, while it still holds the value read: a value
/// changed since by someone else is theirs. Journaled when written; not committed.
bool setPreferenceRow(TFormPrincipal& m, const PreferenceChange::Row& row) {
    db::Statement& st = m.Update;
    const QStringList sql{QStringLiteral("UPDATE PREFERENCIASUSUARIOS SET VALOR = :PARVALOR"),
                          QStringLiteral("WHERE (IDPREFERENCIASUSUARIOS = :ParIdPreferencia) AND "
                                         "(VALOR IS NOT DISTINCT FROM :ParValorLeido)")};
    if (st.sql() != sql) {
        st.close();
        st.sql() = sql;
    }
    st.setParam(QStringLiteral("PARVALOR"), row.after);
    st.setParam(QStringLiteral("ParIdPreferencia"), integer(row.id));
    st.setParam(QStringLiteral("ParValorLeido"), row.before);
    st.execute();
    if (st.rowsAffected() != 1)
        return false;
    m.journal.changed(QStringLiteral("PREFERENCIASUSUARIOS"), row.id, QStringLiteral("VALOR"), row.before, row.after);
    return true;
}

/// Re-points one user's pairs, all in one commit: no instant leaves an id moved and its
/// code behind. A pair whose id preference the user changed since it was read is left as
/// the user has it.
void applyUserChanges(TFormPrincipal& m, const std::vector<const PreferenceChange*>& changes) {
    if (changes.empty())
        return;
    if (!m.IBTNegocio.inTransaction())
        m.IBTNegocio.start();
    try {
        for (const PreferenceChange* c : changes) {
            bool idsFollowed = true;
            for (const PreferenceChange::Row& row : c->idRows)
                idsFollowed = setPreferenceRow(m, row) && idsFollowed;
            if (idsFollowed)
                for (const PreferenceChange::Row& row : c->codeRows)
                    setPreferenceRow(m, row);
        }
    } catch (...) {
        if (m.IBTNegocio.inTransaction())
            m.IBTNegocio.rollbackRetaining();
        throw;
    }
    commitRetaining(m);
}

/// Commits the business work (the datasets stay open) and lets the ERP administrator go.
void finishUserPreferences(TFormPrincipal& m) {
    if (m.IBTNegocio.inTransaction())
        m.IBTNegocio.commitRetaining();
    closeAll({&m.tAsistenteSeries, &m.qConsultas, &m.qConsultasAd});
    admin::closeAdministratorConnection(m);
}

/// The users who have access to the wizard's database in the ERP administrator, opened in
/// qConsultasAd.
void openUsersWithAccess(TFormPrincipal& m) {
    zk::TzkIBQuery& users = m.qConsultasAd;
    users.close();
    users.SQL() = QStringList{QStringLiteral("SELECT UA.USUARIO, U.NOMBRE, BD.RUTA"),
                              QStringLiteral("FROM USUARIOSACCESO UA"),
                              QStringLiteral("INNER JOIN BASESDEDATOS BD ON (UA.BASEDEDATOS = BD.IDBASESDEDATOS)"),
                              QStringLiteral("INNER JOIN USUARIOS U ON (UA.USUARIO = U.IDUSUARIOS)"),
                              QStringLiteral("WHERE (BD.RUTA LIKE :ParRuta)")};
    users.setParam(QStringLiteral("ParRuta"), Value(QLatin1Char('%') + databaseFileName(m.commandLine.databasePath)));
    users.open();
}

} // namespace

void updateUserPreferences(TFormPrincipal& m, const RunKey& key, UpdateProgress& progress) {
    ProcessRun run(m, key, 5);
    if (!admin::connectErpAdministrator(m)) {
        finishUserPreferences(m);
        run.finish();
        return;
    }
    // Read once, before anything is written: a value that is no series id stops the run here.
    reading(progress, doing::kReadingPreferences);
    const PreferencePlan plan = planUserPreferences(m, key, true);
    std::map<int, std::vector<const PreferenceChange*>> byUser;
    for (const PreferenceChange& c : plan.changes)
        byUser[c.user].push_back(&c);

    // The users the administrator lists, in its order, then the other users of the company
    // and group: one step each.
    openUsersWithAccess(m);
    zk::TzkIBQuery& users = m.qConsultasAd;
    users.last();
    // Each name once (a user with several access rows is listed several times).
    QStringList names;
    QHash<QString, int> nameIndex;
    std::vector<int> nameOfRow;
    const int nameColumn = users.fieldByName(QStringLiteral("NOMBRE")).index();
    for (int r = 0; r < users.recordCount(); ++r) {
        const QString name = users.recordAt(r)[size_t(nameColumn)].toString();
        const auto at = nameIndex.constFind(name);
        if (at != nameIndex.constEnd()) {
            nameOfRow.push_back(*at);
            continue;
        }
        nameIndex.insert(name, int(names.size()));
        nameOfRow.push_back(int(names.size()));
        names << name;
    }
    const std::vector<QList<int>> listed = businessUsersNamed(m, names);
    QSet<int> listedUsers;
    for (const QList<int>& ids : listed)
        for (int id : ids)
            listedUsers.insert(id);
    std::vector<int> others;
    for (int user : plan.users)
        if (!listedUsers.contains(user))
            others.push_back(user);
    const int steps = users.recordCount() + int(others.size());
    progress.setMaximum(steps);
    users.first();
    progress.repaint();

    // Each user's changes are one commit: the run may stop between two users, and the next
    // run finds the users gone through already on the new series. A run with nothing to
    // change and no row to mark has nothing to stop.
    const size_t toMark = plan.anyValue ? plan.rows.size() : 0;
    const bool workLeft = !plan.changes.empty() || toMark > 0;
    auto stopAsked = [&] { return workLeft && progress.stopRequested(); };
    QSet<int> done;
    int stepsDone = 0;
    progress.doing(doing::kChangingPreferences, 0, steps);
    bool stopped = stopAsked();
    auto goThrough = [&](int user) {
        if (done.contains(user))
            return;
        done.insert(user);
        applyUserChanges(m, byUser[user]);
    };
    for (int r = 0; !users.eof() && !stopped; ++r) {
        for (int user : listed[size_t(nameOfRow[size_t(r)])])
            goThrough(user);
        progress.doing(doing::kChangingPreferences, ++stepsDone, steps);
        advance(users, progress);
        stopped = stopAsked();
    }
    for (size_t i = 0; i < others.size() && !stopped; ++i) {
        goThrough(others[i]);
        progress.doing(doing::kChangingPreferences, ++stepsDone, steps);
        progress.step();
        progress.repaint();
        stopped = stopAsked();
    }
    // Every user gone through: the rows' work is complete. Where no user of the company
    // and group has any of the six, nothing was examined and nothing is marked. Each mark
    // is a commit of its own: the run may stop between two.
    size_t markedRows = 0;
    for (; markedRows < toMark && !stopped; ++markedRows) {
        markRowDone(m, key, plan.rows[markedRows], schema::kPreferencesFlag, progress);
        progress.doing(doing::kMarkingExamined, int(markedRows + 1), int(toMark));
        progress.repaint();
        stopped = stopAsked();
    }
    // A stop asked for after the last step leaves nothing to do: the run is complete.
    const bool complete = stepsDone == steps && markedRows == toMark;
    finishUserPreferences(m);
    if (complete)
        run.finish();
}

// --- process 6: production settings --------------------------------------------------

namespace {

/// tProduccion holding the company's production settings as stored now: its one row read
/// again, or the whole query when it has no row (or the row is no longer stored).
void readProductionSettings(TFormPrincipal& m, const RunKey& key) {
    zk::TzkIBDataSet& settings = m.tProduccion;
    if (settings.editing())
        settings.cancel();
    const bool sameCompany =
        settings.active() && settings.param(QStringLiteral("ParIdEmpresa")) == integer(key.companyId);
    if (sameCompany && !settings.isEmpty() && settings.refreshRecord())
        return;
    settings.close();
    settings.setParam(QStringLiteral("ParIdEmpresa"), integer(key.companyId));
    settings.open();
}

} // namespace

void updateProductionSettings(TFormPrincipal& m, const RunKey& key, UpdateProgress& progress) {
    ProcessRun run(m, key, 6);
    zk::TzkIBQuery& driving = m.qConsultas;
    reading(progress, doing::kReadingRows);
    openDocumentRowsToDo(key, driving, schema::kProductionFlag);
    sizeProgress(driving, progress);

    zk::TzkIBDataSet& settings = m.tProduccion;
    RowsGoneThrough rows(progress, doing::kReplacingProduction, driving.recordCount());
    bool stopped = rows.stopHere(driving);
    while (!driving.eof() && !stopped) {
        readProductionSettings(m, key);
        const std::optional<int> outgoing = driving.fieldByName(QStringLiteral("IDSERIEDOCUMENTO_N1")).asOptionalInt();
        const Value incoming = driving.fieldByName(QStringLiteral("IDSERIEDOCUMENTO")).value();
        for (const char* column : {"SERIEPARABIERTO", "SERIEPARCERRADO"}) {
            // A null setting, or no settings row at all, names no series.
            if (settings.isEmpty() || !outgoing ||
                settings.fieldByName(QLatin1String(column)).asOptionalInt() != outgoing)
                continue;
            settings.edit();
            settings.fieldByName(QLatin1String(column)).setValue(incoming);
            settings.post();
        }
        markRowDone(m, key, intField(driving, "IDASISTENTESERIES"), schema::kProductionFlag, progress);
        stopped = rows.next(driving);
    }
    closeAll({&settings, &m.tAsistenteSeries, &driving});
    if (!stopped)
        run.finish();
}

void runUpdateProcess(TFormPrincipal& m, const RunKey& key, int chosenProcess, UpdateProgress& progress) {
    switch (chosenProcess) {
    case 2: updateSeriesPerActivity(m, key, progress); break;
    case 3: updateListFilters(m, key, progress); break;
    case 4: updateAccountingLink(m, key, progress); break;
    case 5: updateUserPreferences(m, key, progress); break;
    case 6: updateProductionSettings(m, key, progress); break;
    default: break;
    }
}

} // namespace updates
