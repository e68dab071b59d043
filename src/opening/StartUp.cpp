#include "opening/StartUp.h"

#include "components/data/ErrorPresenter.h"
#include "db/Metadata.h"
#include "db/Schema.h"
#include "opening/Principal.h"
#include "opening/RunLock.h"
#include "opening/RunRecords.h"

namespace start_up {

namespace {

/// Drops the look-up indices an earlier version made on the ERP's tables, each looked up
/// first and dropped in a transaction of its own that does not wait for others: one in use
/// elsewhere now goes at a later start, and reads without it stay correct meanwhile.
void dropFormerLookupIndices(db::Connection& c) {
    for (const char* name : schema::kFormerLookupIndices) {
        try {
            db::Transaction t(&c);
            t.start();
            db::Statement count(&c, &t);
            count.setSql(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = :ParNombre"));
            count.setParam(QStringLiteral("ParNombre"), zk::Value(QString::fromLatin1(name)));
            count.open();
            const bool exists = count.fetch() && count.value(0).toInt() > 0;
            count.close();
            if (exists) {
                db::Statement drop(&c, &t);
                drop.setSql(QStringLiteral("DROP INDEX %1").arg(QLatin1String(name)));
                drop.execute();
            }
            t.commit();
        } catch (const std::exception&) {
        }
    }
}

} // namespace

QString commandLineRefusal(const QStringList& arguments) {
    // The ERP passes seven parameters; without the first four (the user id is the last
    // number) the run cannot be told apart from a program started by hand.
    if (arguments.size() < 4)
        return QStringLiteral("Error, faltan parametros de entrada");
    return {};
}

RunCheck companyAndRunLock(TFormPrincipal& m) {
    // The company the ERP named must be there: a run for a company that does not exist
    // would write rows no company owns.
    db::Statement company(&m.IBDNegocio, &m.IBTNegocio);
    company.setSql(QStringLiteral("SELECT COUNT(*) FROM EMPRESAS WHERE IDEMPRESAS = :ParIdEmpresa"));
    company.setParam(QStringLiteral("ParIdEmpresa"), zk::Value(int32_t(m.commandLine.companyId)));
    company.open();
    const bool exists = company.fetch() && company.value(0).toInt() > 0;
    company.close();
    if (!exists)
        return {false, QStringLiteral("La empresa %1 no existe en la base de datos: compruebe la empresa con la que "
                                      "se ha abierto el asistente.")
                           .arg(m.commandLine.companyId)};
    // A module started again lets its own lock go first.
    m.runLock.reset();
    auto lock = std::make_shared<run_lock::RunLock>();
    if (!lock->acquire(m.IBDNegocio.databaseName(), m.IBDNegocio.params(), m.commandLine.companyId))
        return {false, QStringLiteral("El asistente ya se está ejecutando para esta empresa en otro puesto o en otra "
                                      "ventana. Espere a que termine y vuelva a abrirlo.")};
    m.runLock = std::move(lock);
    return {true, {}};
}

bool startUp(TFormPrincipal& m, const QStringList& arguments) {
    if (const QString refusal = commandLineRefusal(arguments); !refusal.isEmpty()) {
        zk::presentMessage(refusal);
        return false;
    }
    auto parameter = [&](int n) { return n <= arguments.size() ? arguments[n - 1] : QString(); };
    m.commandLine.companyId = db::integerFromText(parameter(1));
    m.commandLine.companyGroupId = db::integerFromText(parameter(2));
    m.commandLine.databasePath = parameter(3);
    m.commandLine.userId = db::integerFromText(parameter(4));
    m.commandLine.userName = parameter(5);
    m.commandLine.password = parameter(6);
    if (m.commandLine.userName != QLatin1String("SYSDBA")) {
        zk::presentMessage(QStringLiteral("Este proceso solo se puede realizar como usuario SYSDBA."));
        return false;
    }

    m.configureBusinessConnection();
    m.IBDNegocio.connect();
    m.IBTNegocio.start();
    if (const RunCheck check = companyAndRunLock(m); !check.allowed) {
        m.IBDNegocio.disconnect();
        zk::presentMessage(check.refusal);
        return false;
    }
    // Databases older than the company column get it now, committed at once.
    if (!db::metadata::columnExists(m.IBDNegocio, m.IBTNegocio, QStringLiteral("ASISTENTESERIES"),
                                    QStringLiteral("EMPRESA"))) {
        m.Actualizar.close();
        m.Actualizar.setSql(schema::kAddEmpresaToAsistenteSeries);
        m.Actualizar.execute();
        m.IBTNegocio.commitRetaining();
    }
    // The journal, the first time; a database that refuses it runs without one.
    try {
        journal::Journal::createIfMissing(m.IBDNegocio, m.IBTNegocio);
    } catch (const std::exception&) {
    }
    dropFormerLookupIndices(m.IBDNegocio);
    // Closing commits the schema change, so the datasets see the new column.
    m.IBDNegocio.disconnect();
    m.configureBusinessConnection();
    m.IBDNegocio.connect();
    m.IBTNegocio.start();
    m.journal.setEnabled(journal::Journal::exists(m.IBDNegocio, m.IBTNegocio));
    m.journal.setUserId(m.commandLine.userId);

    m.commandLine.parameter7 = parameter(7);
    m.tEmpresas.close();
    m.tEmpresas.setParam(QStringLiteral("ParIdEmpresa"), zk::Value(int32_t(m.commandLine.companyId)));
    m.tEmpresas.open();
    // Links to document series that do not exist would lead the update processes astray.
    const QString cleared = run_records::clearDanglingLinks(m);
    if (!cleared.isEmpty())
        zk::presentMessage(cleared);
    return true;
}

} // namespace start_up
