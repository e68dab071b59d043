/*
 * Looks up codes by id, reusing one shared query. The result has one entry per id at the same
 * position, so callers can pair both lists by index; a repeated id is read again.
 */
#include "wizard/SeriesReads.h"

#include "app/Principal.h"

namespace series_reads {

QList<QString> invoiceSeriesCodes(TFormPrincipal& m, const QList<int>& ids) {
    zk::TzkIBQuery& q = m.qConsultas1;
    QList<QString> codes;
    for (int id : ids) {
        if (id == 0) {
            codes << QString();
            continue;
        }
        // The query is closed before its statement is replaced, also on the first turn, when an
        // earlier user may have left it open.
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
