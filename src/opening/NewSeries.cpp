#include "opening/NewSeries.h"

#include "opening/Journal.h"
#include "opening/Principal.h"
#include "opening/RunKey.h"
#include "db/Statement.h"

#include <QHash>

#include <map>

using zk::Value;

namespace new_series {

namespace {

/// What differs between the two kinds of series.
struct Columns {
    const char* table;
    const char* key;
    const char* rowId;  ///< the field of RxSeries that carries a new series
};

Columns columns(Kind kind) {
    if (kind == Kind::Invoice)
        return {"SERIESFACTURAS", "IDSERIESFACTURAS", "IdNuevaSerieFactura"};
    return {"SERIESDOCUMENTOS", "IDSERIESDOCUMENTOS", "IdNuevaSerieDocumento"};
}

zk::TzkIBDataSet& dataSet(TFormPrincipal& m, Kind kind) {
    return kind == Kind::Invoice ? m.tSeriesFacturas : m.tSeriesDocumentos;
}

void bindKey(db::Statement& st, const RunKey& key) {
    st.setParam(QStringLiteral("ParIdEmpresa"), Value(int32_t(key.companyId)));
    st.setParam(QStringLiteral("ParEjercicio"), Value(int32_t(key.incomingYear)));
}

/// The ids of the series of `kind` made by hand since the year's last undo that no stage
/// took and nothing removed, in the order they were made.
QList<int> waitingIds(TFormPrincipal& m, const RunKey& key, Kind kind) {
    db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
    q.sql() = QStringList{
        QStringLiteral("SELECT IDREGISTRO, OPERACION FROM ASISTENTESERIESDIARIO"),
        QStringLiteral("WHERE ") + journal::ofOperations({QStringLiteral("ParNueva"), QStringLiteral("ParUsada"),
                                                          QStringLiteral("ParBaja")},
                                                         QStringLiteral("ParIdEmpresa")),
        QStringLiteral("AND (PROCESO = 1) AND (TABLA = :ParTabla) AND (IDASISTENTESERIESDIARIO > :ParDesde)"),
        QStringLiteral("ORDER BY IDASISTENTESERIESDIARIO + 0")};
    bindKey(q, key);
    q.setParam(QStringLiteral("ParTabla"), Value(table(kind)));
    q.setParam(QStringLiteral("ParNueva"), Value(journal::operation::kMadeByHand));
    q.setParam(QStringLiteral("ParUsada"), Value(journal::operation::kTaken));
    q.setParam(QStringLiteral("ParBaja"), Value(journal::operation::kRemoved));
    q.setParam(QStringLiteral("ParDesde"), Value(int32_t(m.journal.lastFinishedUndo(key))));
    q.open();
    std::map<int, int> order;  // id -> when it was made
    int made = 0;
    while (q.fetch()) {
        const int id = q.value(0).toInt();
        if (q.value(1).toString() == journal::operation::kMadeByHand)
            order[id] = ++made;
        else
            order.erase(id);
    }
    QList<std::pair<int, int>> byOrder;
    for (const auto& [id, when] : order)
        byOrder.append({when, id});
    std::sort(byOrder.begin(), byOrder.end());
    QList<int> ids;
    for (const auto& p : byOrder)
        ids << p.second;
    return ids;
}

} // namespace

QString table(Kind kind) { return QString::fromLatin1(columns(kind).table); }

int store(TFormPrincipal& m, const RunKey& key, Kind kind) {
    const Columns c = columns(kind);
    zk::TzkIBDataSet& series = dataSet(m, kind);
    db::Transaction& t = m.IBTNegocio;
    // Whatever was pending is made permanent first, so that taking back a refused post
    // takes back nothing else.
    if (t.inTransaction())
        t.commitRetaining();
    // The key comes from the generator when the record is appended.
    const int id = series.fieldByName(QLatin1String(c.key)).asInteger();
    try {
        // The new series belongs to the year's run of process 1: its start, the series and
        // the row that says it was made by hand become permanent with the post's commit.
        const journal::RunScope scope(m.journal, key, 1);
        m.journal.openProcessOne(kind == Kind::Document);
        m.journal.madeByHand(table(kind), id);
        series.post();
    } catch (...) {
        // Refused: the journal rows written for it go with it.
        if (t.inTransaction())
            t.rollbackRetaining();
        throw;
    }
    appendRow(m, kind, id, series.fieldByName(QStringLiteral("CODIGO")).asString(),
              series.fieldByName(QStringLiteral("NOMBRE")).asString());
    return id;
}

void appendRow(TFormPrincipal& m, Kind kind, int id, const QString& code, const QString& name) {
    zk::DataSet& rx = m.RxSeries;
    rx.last();
    rx.append();
    rx.fieldByName(QLatin1String(columns(kind).rowId)).setAsInteger(id);
    rx.fieldByName(QStringLiteral("CodigoNuevo")).setAsString(code);
    rx.fieldByName(QStringLiteral("DescripcionNueva")).setAsString(name);
    rx.fieldByName(QStringLiteral("Seleccionar")).setAsInteger(1);
    rx.post();
}

QList<LeftOver> leftOver(TFormPrincipal& m, const RunKey& key, Kind kind) {
    if (!m.journal.enabled())
        return {};
    const QList<int> ids = waitingIds(m, key, kind);
    if (ids.isEmpty())
        return {};
    // Few: the series made by hand and waiting. Each read by its key, of the key's year.
    const Columns c = columns(kind);
    db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
    q.setSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM %1 WHERE (%2 = :ParIdSerie) AND (EMPRESA = :ParIdEmpresa) "
                            "AND (EJERCICIO = :ParEjercicio)")
                 .arg(QLatin1String(c.table), QLatin1String(c.key)));
    bindKey(q, key);
    QList<LeftOver> out;
    for (const int id : ids) {
        q.setParam(QStringLiteral("ParIdSerie"), Value(int32_t(id)));
        q.open();
        if (q.fetch())
            out.append({id, q.value(0).toString(), q.value(1).toString()});
        q.close();
    }
    std::stable_sort(out.begin(), out.end(), [](const LeftOver& a, const LeftOver& b) { return a.code < b.code; });
    return out;
}

QList<int> removeLeftOver(TFormPrincipal& m, const RunKey& key, Kind kind, const std::function<bool(int)>& goes) {
    const Columns c = columns(kind);
    QList<int> removed;
    db::Transaction& t = m.IBTNegocio;
    for (const LeftOver& series : leftOver(m, key, kind)) {
        if (!goes(series.id))
            continue;
        // Whatever was pending is made permanent first, so that taking back a removal
        // that fails half-way takes back nothing else.
        if (t.inTransaction())
            t.commitRetaining();
        try {
            const journal::RunScope scope(m.journal, key, 1);
            db::Statement remove(&m.IBDNegocio, &t);
            remove.setSql(QStringLiteral("DELETE FROM %1 WHERE %2 = :ParIdSerie")
                              .arg(QLatin1String(c.table), QLatin1String(c.key)));
            remove.setParam(QStringLiteral("ParIdSerie"), Value(int32_t(series.id)));
            remove.execute();
            m.journal.removed(table(kind), series.id, series.code + QStringLiteral(" - ") + series.name);
            t.commitRetaining();
            removed << series.id;
        } catch (const std::exception&) {
            // Used by something meanwhile: it stays, and is listed again next time.
            if (t.inTransaction())
                t.rollbackRetaining();
        }
    }
    return removed;
}

void closeRunIfEmpty(TFormPrincipal& m, const RunKey& key) {
    journal::Journal& j = m.journal;
    if (!j.enabled() || !j.processOneState(key).open)
        return;
    if (!leftOver(m, key, Kind::Invoice).isEmpty() || !leftOver(m, key, Kind::Document).isEmpty())
        return;
    // Anything the open run did besides making series by hand and removing them again.
    db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
    q.sql() = QStringList{
        QStringLiteral("SELECT COUNT(*) FROM ASISTENTESERIESDIARIO"),
        QStringLiteral("WHERE ") + journal::ofOperations({QStringLiteral("ParUsada"), QStringLiteral("ParEtapa")},
                                                         QStringLiteral("ParIdEmpresa")),
        QStringLiteral("AND (PROCESO = 1)"),
        QStringLiteral("AND (IDASISTENTESERIESDIARIO > (SELECT MAX(IDASISTENTESERIESDIARIO) FROM ASISTENTESERIESDIARIO"),
        QStringLiteral("  WHERE (EMPRESA = :ParIdEmpresa) AND (EJERCICIO = :ParEjercicio) AND (PROCESO = 1)"),
        QStringLiteral("  AND (OPERACION = :ParInicio)))")};
    bindKey(q, key);
    q.setParam(QStringLiteral("ParUsada"), Value(journal::operation::kTaken));
    q.setParam(QStringLiteral("ParEtapa"), Value(journal::operation::kStageDone));
    q.setParam(QStringLiteral("ParInicio"), Value(journal::operation::kStarted));
    q.open();
    if (!q.fetch() || q.value(0).toInt() > 0)
        return;
    q.close();
    db::Transaction& t = m.IBTNegocio;
    const journal::RunScope scope(j, key, 1);
    j.finished();
    t.commitRetaining();
}

} // namespace new_series
