#include "opening/RunRecords.h"

#include "opening/Principal.h"
#include "db/Schema.h"

#include <optional>

namespace run_records {

using zk::Value;

void open(TFormPrincipal& m, const RunKey& key) {
    zk::TzkIBDataSet& records = m.tAsistenteSeries;
    records.close();
    records.setParam(QStringLiteral("ParEjercicio"), Value(int32_t(key.incomingYear)));
    records.setParam(QStringLiteral("ParIdEmpresa"), Value(int32_t(key.companyId)));
    records.open();
}

bool exist(TFormPrincipal& m, const RunKey& key) {
    db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM ASISTENTESERIES WHERE (EJERCICIO = :ParEjercicio) AND "
                            "(EMPRESA = :ParIdEmpresa)"));
    q.setParam(QStringLiteral("ParEjercicio"), Value(int32_t(key.incomingYear)));
    q.setParam(QStringLiteral("ParIdEmpresa"), Value(int32_t(key.companyId)));
    q.open();
    return q.fetch() && q.value(0).toInt() > 0;
}

void giveCompanyToLegacyRows(TFormPrincipal& m, int year) {
    zk::TzkIBQuery& q = m.qConsultas;
    q.close();
    q.SQL() = QStringList{QStringLiteral("SELECT A.IDSERIEFACTURAVENTA, S.EMPRESA"),
                          QStringLiteral("FROM ASISTENTESERIES A"),
                          QStringLiteral("LEFT OUTER JOIN SERIESFACTURAS S ON (A.IDSERIEFACTURAVENTA = S.IDSERIESFACTURAS)"),
                          QStringLiteral("WHERE ((A.EJERCICIO = :ParEjercicio) AND (A.EMPRESA IS NULL))")};
    q.setParam(QStringLiteral("ParEjercicio"), Value(int32_t(year)));
    q.open();
    // Only the first such record counts, and only when it names a sales invoice series.
    const std::optional<int> salesSeries =
        q.isEmpty() ? std::nullopt : q.fieldByName(QStringLiteral("IDSERIEFACTURAVENTA")).asOptionalInt();
    if (salesSeries && *salesSeries > 0) {
        // A series that no longer exists has no company: the records get 0, as they always did.
        const int company = q.fieldByName(QStringLiteral("EMPRESA")).asOptionalInt().value_or(0);
        db::Statement& st = m.Actualizar;
        st.close();
        st.sql() = QStringList{QStringLiteral("UPDATE ASISTENTESERIES SET EMPRESA = :IdEmpresa"),
                               QStringLiteral("WHERE ((EJERCICIO = :ParEjercicio) AND (EMPRESA IS NULL));")};
        st.setParam(QStringLiteral("IdEmpresa"), Value(int32_t(company)));
        st.setParam(QStringLiteral("ParEjercicio"), Value(int32_t(year)));
        st.execute();
        if (st.transaction() && st.transaction()->inTransaction())
            st.transaction()->commitRetaining();
    }
    q.close();
}

QString clearDanglingLinks(TFormPrincipal& m) {
    struct Dangling {
        int id;
        int year;
        Value document, documentN1;
        QString outgoingCode;
    };
    std::vector<Dangling> found;
    {
        db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
        q.sql() = QStringList{
            QStringLiteral("SELECT A.IDASISTENTESERIES, A.EJERCICIO, A.IDSERIEDOCUMENTO, A.IDSERIEDOCUMENTO_N1, S1.CODIGO"),
            QStringLiteral("FROM ASISTENTESERIES A"),
            QStringLiteral("LEFT OUTER JOIN SERIESDOCUMENTOS S1 ON (A.IDSERIEDOCUMENTO_N1 = S1.IDSERIESDOCUMENTOS)"),
            QStringLiteral("WHERE (A.EMPRESA = :ParIdEmpresa)"),
            QStringLiteral("AND ((A.%1 = 1) OR (A.IDSERIEDOCUMENTO IS NOT NULL))").arg(schema::kDocumentSeriesFlag),
            QStringLiteral("AND NOT EXISTS (SELECT 1 FROM SERIESDOCUMENTOS S WHERE S.IDSERIESDOCUMENTOS = A.IDSERIEDOCUMENTO)"),
            QStringLiteral("ORDER BY A.EJERCICIO, A.IDASISTENTESERIES")};
        q.setParam(QStringLiteral("ParIdEmpresa"), Value(int32_t(m.commandLine.companyId)));
        q.open();
        while (q.fetch())
            found.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2), q.value(3), q.value(4).toString()});
    }
    if (found.empty())
        return {};

    journal::Journal& j = m.journal;
    QStringList lines;
    try {
        db::Statement clear(&m.IBDNegocio, &m.IBTNegocio);
        clear.sql() = QStringList{QStringLiteral("UPDATE ASISTENTESERIES SET IDSERIEDOCUMENTO = NULL,"),
                                  QStringLiteral("  IDSERIEDOCUMENTO_N1 = NULL, %1 = 0").arg(schema::kDocumentSeriesFlag),
                                  QStringLiteral("WHERE (IDASISTENTESERIES = :ParId)")};
        for (const Dangling& d : found) {
            const journal::RunScope scope(j, RunKey{m.commandLine.companyId, m.commandLine.companyGroupId, d.year}, 1);
            clear.setParam(QStringLiteral("ParId"), Value(int32_t(d.id)));
            clear.execute();
            j.changed(QStringLiteral("ASISTENTESERIES"), d.id, QStringLiteral("IDSERIEDOCUMENTO"), d.document, {});
            j.changed(QStringLiteral("ASISTENTESERIES"), d.id, QStringLiteral("IDSERIEDOCUMENTO_N1"), d.documentN1, {});
            lines << QStringLiteral("Ejercicio %1: Serie de Documentos %2 (copia de %3)")
                         .arg(d.year)
                         .arg(d.document.isNull() ? QStringLiteral("sin indicar") : d.document.toString(),
                              d.outgoingCode.isEmpty() ? QStringLiteral("una serie que tampoco existe") : d.outgoingCode);
        }
        m.IBTNegocio.commitRetaining();
    } catch (...) {
        if (m.IBTNegocio.inTransaction())
            m.IBTNegocio.rollbackRetaining();
        throw;
    }
    return QStringLiteral("Los siguientes registros del asistente estaban enlazados a Series de Documentos que no "
                          "existen y se han desenlazado; esas series se pueden volver a duplicar:\r\n\r\n") +
           lines.join(QStringLiteral("\r\n"));
}

} // namespace run_records
