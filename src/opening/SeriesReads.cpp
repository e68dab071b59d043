/*
 * Reads the opening's series data in two ways: a caller's own SQL, bound from the run key and
 * handed on row by row, and invoice series codes looked up by id.
 */
#include "opening/SeriesReads.h"

#include "opening/Principal.h"
#include "opening/RunKey.h"
#include "db/Statement.h"

namespace series_reads {

// The callback gets the live statement on its current row, so it must take what it needs before
// returning.
void forEachRow(TFormPrincipal& m, const RunKey& key, const QStringList& sql,
                const std::function<void(const db::Statement&)>& row) {
    db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
    q.sql() = sql;
    // Only the parameters the SQL names are bound; a name outside these four is left unset.
    for (const QString& name : q.paramNames()) {
        if (name == QLatin1String("PARIDEMPRESA"))
            q.setParam(name, db::Value(int32_t(key.companyId)));
        else if (name == QLatin1String("PARIDGRUPOEMPRESAS"))
            q.setParam(name, db::Value(int32_t(key.companyGroupId)));
        else if (name == QLatin1String("PAREJERCICIO"))
            q.setParam(name, db::Value(int32_t(key.incomingYear)));
        else if (name == QLatin1String("PAREJERCICIOSALIENTE"))
            q.setParam(name, db::Value(int32_t(key.outgoingYear())));
    }
    q.open();
    while (q.fetch())
        row(q);
}

QList<QString> invoiceSeriesCodes(TFormPrincipal& m, const QList<int>& ids) {
    zk::TzkIBQuery& q = m.qConsultas1;
    QList<QString> codes;
    for (int id : ids) {
        // Zero keeps its place, so codes match ids by position: 5, 0, 7 gives three entries, the
        // second null.
        if (id == 0) {
            codes << QString();
            continue;
        }
        q.close();
        q.SQL() = QStringList{QStringLiteral("SELECT IDSERIESFACTURAS, CODIGO"), QStringLiteral("FROM SERIESFACTURAS"),
                              QStringLiteral("WHERE (IDSERIESFACTURAS = :ParIdSerie)")};
        q.setParam(QStringLiteral("ParIdSerie"), zk::Value(int32_t(id)));
        q.open();
        codes << q.fieldByName(QStringLiteral("CODIGO")).asString();
    }
    q.close();
    return codes;
}

} // namespace series_reads
