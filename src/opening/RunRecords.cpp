/*
 * Reads and repairs the ASISTENTESERIES rows through the main module's shared datasets, statements
 * and transaction. Opening and counting take company and incoming year from a RunKey, while the
 * two repairs cut wider: one covers a year's rows without a company, the other every year of the
 * command line's company. The link repair filters on EMPRESA by equality, so rows still without a
 * company stay out of its reach until giveCompanyToLegacyRows has filled them. Both repairs commit
 * with retaining, which also commits other work pending in the same transaction, so neither
 * belongs in the middle of a caller's unfinished change.
 */
#include "opening/RunRecords.h"

#include "components/ErrorText.h"
#include "db/Error.h"
#include "db/Schema.h"
#include "opening/Principal.h"

#include <map>
#include <optional>

namespace run_records {

using zk::Value;

// Both parameters are set while the dataset is closed, so the open runs the query for this key and
// not for the previous one. The year is the incoming one: opening 2026 from 2025 reads the records
// with EJERCICIO 2026.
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
    // COUNT(*) gives one row even when nothing matches, so the answer lies in the number; the
    // fetch only guards the read of column 0.
    return q.fetch() && q.value(0).toInt() > 0;
}

// One row decides for the whole year: its series gives the company, and a single UPDATE writes it
// to the rows whose EMPRESA is null. Even the fallback 0 is not null, so a second call finds
// nothing left to do.
void giveCompanyToLegacyRows(TFormPrincipal& m, int year) {
    zk::TzkIBQuery& q = m.qConsultas;
    q.close();
    // The outer join keeps a record whose sales series is gone, with EMPRESA null; an inner join
    // would lose it, and the fallback to 0 below could not happen.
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
        // Retaining keeps the transaction's context, so cursors open in it, qConsultas among them
        // if it shares it, are not closed by the commit.
        if (st.transaction() && st.transaction()->inTransaction())
            st.transaction()->commitRetaining();
    }
    q.close();
}

// Works in two passes: all the broken rows are read into memory first, then updated year by year.
// The reading cursor is gone before the first commit or rollback, so neither can disturb it. A
// failed read returns its message before anything is changed.
QString clearDanglingLinks(TFormPrincipal& m) {
    // The flags of the processes whose work hung on the row's new document series: with the
    // series gone they are reset, so that a copy made again gets its activities, filters,
    // preferences and production settings. The accounting link is the year's, not the
    // series', and stays.
    const QStringList dependentFlags{schema::kDocumentSeriesFlag, schema::kActivityFlag, schema::kFiltersFlag,
                                     schema::kPreferencesFlag, schema::kProductionFlag};
    // The old ids and flags stay as Value, so the journal can tell a null from a 0 when it records
    // what was there.
    struct Dangling {
        int id;
        int year;
        Value document, documentN1;
        QString outgoingCode;
        std::vector<Value> flags;  // as dependentFlags
    };
    // By year, in order: each year is repaired and committed on its own.
    std::map<int, std::vector<Dangling>> found;
    try {
        db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
        // NOT EXISTS is also true for a null IDSERIEDOCUMENTO, since an equality with null matches
        // nothing. The condition before it therefore decides for null links: with the document
        // flag at 1 the row is repaired, with 0 it is left out as a row that has no copy yet.
        q.sql() = QStringList{
            QStringLiteral("SELECT A.IDASISTENTESERIES, A.EJERCICIO, A.IDSERIEDOCUMENTO, A.IDSERIEDOCUMENTO_N1, S1.CODIGO,"),
            QStringLiteral("  A.%1").arg(dependentFlags.join(QStringLiteral(", A."))),
            QStringLiteral("FROM ASISTENTESERIES A"),
            QStringLiteral("LEFT OUTER JOIN SERIESDOCUMENTOS S1 ON (A.IDSERIEDOCUMENTO_N1 = S1.IDSERIESDOCUMENTOS)"),
            QStringLiteral("WHERE (A.EMPRESA = :ParIdEmpresa)"),
            QStringLiteral("AND ((A.%1 = 1) OR (A.IDSERIEDOCUMENTO IS NOT NULL))").arg(schema::kDocumentSeriesFlag),
            QStringLiteral("AND NOT EXISTS (SELECT 1 FROM SERIESDOCUMENTOS S WHERE S.IDSERIESDOCUMENTOS = A.IDSERIEDOCUMENTO)"),
            QStringLiteral("ORDER BY A.EJERCICIO, A.IDASISTENTESERIES")};
        q.setParam(QStringLiteral("ParIdEmpresa"), Value(int32_t(m.commandLine.companyId)));
        q.open();
        while (q.fetch()) {
            Dangling d{q.value(0).toInt(), q.value(1).toInt(), q.value(2), q.value(3), q.value(4).toString(), {}};
            // Columns 0 to 4 are the fixed ones and the flags follow in the order of
            // dependentFlags, so a column added to the SELECT before them moves this 5.
            for (int f = 0; f < dependentFlags.size(); ++f)
                d.flags.push_back(q.value(5 + f));
            found[d.year].push_back(std::move(d));
        }
    } catch (const std::exception& e) {
        return QStringLiteral("No se ha podido comprobar si hay registros del asistente enlazados a Series de "
                              "Documentos que no existen; se volverá a comprobar la próxima vez que se abra el "
                              "asistente.\r\n\r\n") +
               zk::errorText(e);
    }
    if (found.empty())
        return {};

    journal::Journal& j = m.journal;
    // The SET list grows from the same dependentFlags as the SELECT and the journal entries, so a
    // flag added to that list is read, reset and journaled together.
    QStringList sets{QStringLiteral("IDSERIEDOCUMENTO = NULL"), QStringLiteral("IDSERIEDOCUMENTO_N1 = NULL")};
    for (const QString& flag : dependentFlags)
        sets << flag + QStringLiteral(" = 0");
    db::Statement clear(&m.IBDNegocio, &m.IBTNegocio);
    clear.sql() = QStringList{QStringLiteral("UPDATE ASISTENTESERIES SET %1").arg(sets.join(QStringLiteral(", "))),
                              QStringLiteral("WHERE (IDASISTENTESERIES = :ParId)")};
    const QString table = QStringLiteral("ASISTENTESERIES");
    QStringList lines;
    QStringList notRepaired;
    for (const auto& [year, rows] : found) {
        QStringList yearLines;
        try {
            // Each year is journaled under its own key, not that of the run being opened. The
            // scope ends with the try block, so on an exception it is already destroyed when the
            // rollback below runs.
            const journal::RunScope scope(j, RunKey{m.commandLine.companyId, m.commandLine.companyGroupId, year},
                                          journal::kStartUpRepair);
            for (const Dangling& d : rows) {
                clear.setParam(QStringLiteral("ParId"), Value(int32_t(d.id)));
                clear.execute();
                j.changed(table, d.id, QStringLiteral("IDSERIEDOCUMENTO"), d.document, {});
                j.changed(table, d.id, QStringLiteral("IDSERIEDOCUMENTO_N1"), d.documentN1, {});
                // Only flags that really change are journaled: 1 becomes 0 and is recorded, 0
                // stays 0 and is not, and null counts as a change because the UPDATE writes 0 over
                // it.
                for (int f = 0; f < dependentFlags.size(); ++f)
                    if (d.flags[size_t(f)].isNull() || d.flags[size_t(f)].toInt() != 0)
                        j.changed(table, d.id, dependentFlags[f], d.flags[size_t(f)], Value(int16_t(0)));
                // The join on IDSERIEDOCUMENTO_N1 yields no code when that id is null or names a
                // missing series; the text then does not offer to duplicate again.
                const bool outgoingExists = !d.outgoingCode.isEmpty();
                yearLines << QStringLiteral("Ejercicio %1: Serie de Documentos %2 (%3)")
                                 .arg(d.year)
                                 .arg(d.document.isNull() ? QStringLiteral("sin indicar") : d.document.toString(),
                                      outgoingExists
                                          ? QStringLiteral("copia de %1, que se puede volver a duplicar").arg(d.outgoingCode)
                                          : QStringLiteral("copia de una serie que tampoco existe"));
            }
            m.IBTNegocio.commitRetaining();
            // The year's lines join the message after its commit, so a year that fails halfway is
            // not reported as unlinked.
            lines << yearLines;
        } catch (const std::exception& e) {
            // A record another user holds, a connection that fails: the year stays as it
            // was, with nothing of its repair half-done, and the others go on.
            try {
                // A rollback that fails too, as on a lost connection, is swallowed: the first
                // error is the one to report, and the loop must reach the remaining years.
                if (m.IBTNegocio.inTransaction())
                    m.IBTNegocio.rollbackRetaining();
            } catch (const std::exception&) {
            }
            const auto* serverError = dynamic_cast<const db::Error*>(&e);
            const QString why = serverError ? zk::errorExplanation(*serverError) : QString();
            notRepaired << QStringLiteral("Ejercicio %1: %2").arg(year).arg(why.isEmpty() ? QString::fromUtf8(e.what()) : why);
        }
    }
    // Every year found ends in one of the two lists, so at least one section exists here, and both
    // appear when some years were repaired and others not.
    QStringList sections;
    if (!lines.isEmpty())
        sections << QStringLiteral("Los siguientes registros del asistente estaban enlazados a Series de Documentos que no "
                                   "existen: se han desenlazado y sus procesos de actualización quedan por hacer.\r\n\r\n") +
                        lines.join(QStringLiteral("\r\n"));
    if (!notRepaired.isEmpty())
        sections << QStringLiteral("Los registros del asistente de estos ejercicios están enlazados a Series de Documentos "
                                   "que no existen y no se han podido desenlazar ahora; se volverá a intentar la próxima vez "
                                   "que se abra el asistente:\r\n\r\n") +
                        notRepaired.join(QStringLiteral("\r\n"));
    return sections.join(QStringLiteral("\r\n\r\n"));
}

} // namespace run_records
