#include "opening/NewSeries.h"

#include "opening/Journal.h"
#include "opening/Principal.h"
#include "opening/RunKey.h"
#include "db/Statement.h"

using zk::Value;

namespace new_series {

namespace {

/// What differs between the two kinds of series.
struct Columns {
    const char* table;
    const char* key;
    const char* rowId;  ///< the field of RxSeries that carries a new series
    /// The wizard-run record columns that carry an incoming series of this kind.
    QString carriedBy;
};

Columns columns(Kind kind) {
    if (kind == Kind::Invoice)
        return {"SERIESFACTURAS", "IDSERIESFACTURAS", "IdNuevaSerieFactura",
                QStringLiteral("((A.IDSERIEFACTURAVENTA = S.IDSERIESFACTURAS) OR "
                               "(A.IDSERIEFACTURACOMPRA = S.IDSERIESFACTURAS))")};
    return {"SERIESDOCUMENTOS", "IDSERIESDOCUMENTOS", "IdNuevaSerieDocumento",
            QStringLiteral("(A.IDSERIEDOCUMENTO = S.IDSERIESDOCUMENTOS)")};
}

zk::TzkIBDataSet& dataSet(TFormPrincipal& m, Kind kind) {
    return kind == Kind::Invoice ? m.tSeriesFacturas : m.tSeriesDocumentos;
}

/// "NOT EXISTS (a record of the key that carries S)".
QString notRecorded(Kind kind) {
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM ASISTENTESERIES A WHERE (A.EMPRESA = :ParIdEmpresa) "
                          "AND (A.EJERCICIO = :ParEjercicio) AND %1)")
        .arg(columns(kind).carriedBy);
}

void setKey(db::Statement& st, const RunKey& key) {
    st.setParam(QStringLiteral("ParIdEmpresa"), Value(int32_t(key.companyId)));
    st.setParam(QStringLiteral("ParEjercicio"), Value(int32_t(key.incomingYear)));
}

} // namespace

int store(TFormPrincipal& m, const RunKey& key, Kind kind) {
    const Columns c = columns(kind);
    zk::TzkIBDataSet& series = dataSet(m, kind);
    {
        // The new series belongs to the year's series selection: the journal records it
        // under process 1, which is how a later run finds it if nothing records it.
        const journal::RunScope scope(m.journal, key, 1);
        series.post();
    }
    const int id = series.fieldByName(QLatin1String(c.key)).asInteger();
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

bool recorded(TFormPrincipal& m, const RunKey& key, Kind kind, int id) {
    const Columns c = columns(kind);
    db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM %1 S WHERE (S.%2 = :ParIdSerie) AND %3")
                 .arg(QLatin1String(c.table), QLatin1String(c.key), notRecorded(kind)));
    setKey(q, key);
    q.setParam(QStringLiteral("ParIdSerie"), Value(int32_t(id)));
    q.open();
    // Counted when it exists and nothing records it; a series that is gone counts as
    // recorded, since there is nothing to remove.
    return !(q.fetch() && q.value(0).toInt() > 0);
}

QList<int> removeUnrecorded(TFormPrincipal& m, const RunKey& key, Kind kind, const QList<int>& ids) {
    const Columns c = columns(kind);
    QList<int> removed;
    db::Transaction& t = m.IBTNegocio;
    for (const int id : ids) {
        if (recorded(m, key, kind, id))
            continue;
        db::Statement read(&m.IBDNegocio, &t);
        read.setSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM %1 WHERE %2 = :ParIdSerie")
                        .arg(QLatin1String(c.table), QLatin1String(c.key)));
        read.setParam(QStringLiteral("ParIdSerie"), Value(int32_t(id)));
        read.open();
        if (!read.fetch())
            continue;
        const QString description = read.value(0).toString() + QStringLiteral(" - ") + read.value(1).toString();
        read.close();
        // Whatever was pending is made permanent first, so that taking back a removal
        // that fails half-way takes back nothing else.
        if (t.inTransaction())
            t.commitRetaining();
        try {
            const journal::RunScope scope(m.journal, key, 1);
            db::Statement remove(&m.IBDNegocio, &t);
            remove.setSql(QStringLiteral("DELETE FROM %1 WHERE %2 = :ParIdSerie")
                              .arg(QLatin1String(c.table), QLatin1String(c.key)));
            remove.setParam(QStringLiteral("ParIdSerie"), Value(int32_t(id)));
            remove.execute();
            if (m.journal.enabled())
                m.journal.removed(QLatin1String(c.table), id, description);
            t.commitRetaining();
            removed << id;
        } catch (const std::exception&) {
            // Used by something meanwhile: it stays, and is listed again next time.
            if (t.inTransaction())
                t.rollbackRetaining();
        }
    }
    return removed;
}

QList<Dangling> dangling(TFormPrincipal& m, const RunKey& key, Kind kind) {
    if (!m.journal.enabled())
        return {};
    const Columns c = columns(kind);
    db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
    q.setSql(QStringLiteral("SELECT S.%2, S.CODIGO, S.NOMBRE FROM %1 S "
                            "WHERE (S.EMPRESA = :ParIdEmpresa) AND (S.EJERCICIO = :ParEjercicio) "
                            "AND EXISTS (SELECT 1 FROM %3 J WHERE (J.EMPRESA = :ParIdEmpresa) "
                            "AND (J.EJERCICIO = :ParEjercicio) AND (J.PROCESO = 1) AND (J.OPERACION = :ParAlta) "
                            "AND (J.TABLA = :ParTabla) AND (J.IDREGISTRO = S.%2)) "
                            "AND %4 ORDER BY S.CODIGO")
                 .arg(QLatin1String(c.table), QLatin1String(c.key), journal::kTable, notRecorded(kind)));
    setKey(q, key);
    q.setParam(QStringLiteral("ParAlta"), Value(journal::operation::kCreated));
    q.setParam(QStringLiteral("ParTabla"), Value(QString::fromLatin1(c.table)));
    q.open();
    QList<Dangling> out;
    while (q.fetch())
        out.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString()});
    return out;
}

} // namespace new_series
