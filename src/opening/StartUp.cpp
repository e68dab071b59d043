#include "opening/StartUp.h"

#include "components/ErrorText.h"
#include "components/data/ErrorPresenter.h"
#include "db/Metadata.h"
#include "db/Schema.h"
#include "opening/Principal.h"
#include "opening/RunLock.h"
#include "opening/RunRecords.h"

#include <QDeadlineTimer>
#include <QThread>

#include <optional>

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

/// The ERP's tables the wizard reads and writes: without any of them the database is not
/// a business database of the ERP.
constexpr const char* kBusinessTables[] = {"EMPRESAS", "ASISTENTESERIES", "SERIESFACTURAS", "SERIESDOCUMENTOS",
                                           "FORMULARIOS", "ACTIVIDADSERIE", "FILTROSBUSQUEDAS", "PREFERENCIASUSUARIOS",
                                           "USUARIOS", "CONFPROD", "MONEDAS", "TABLAIVA", "ALMACENES", "AGENTESVENTA",
                                           "RUTAS"};

const QString kEndHolderQuestion = QStringLiteral(
    "\r\n\r\nSi ese puesto ya no responde (se ha apagado o se ha quedado sin red), el servidor puede tardar horas en "
    "darse cuenta. ¿Desea terminar su conexión con la base de datos y continuar aquí? Hágalo solo si está seguro "
    "de que el asistente ya no está abierto en ese puesto.");

/// How long the server may take to let the lock of a connection it has ended go.
constexpr int kEndedHolderWaitMs = 5000;

/// The refusal of a run while another holds the company's lock, naming it when known.
QString runningElsewhere(const std::optional<run_lock::Holder>& holder) {
    const QString refusal = QStringLiteral(
        "El asistente ya se está ejecutando para esta empresa en otro puesto o en otra ventana. Espere a que termine "
        "y vuelva a abrirlo.");
    return holder ? refusal + QStringLiteral("\r\n\r\nLo está ejecutando %1.").arg(run_lock::describe(*holder)) : refusal;
}

/// What the database lacks of the ERP's, in words ("las tablas SERIESFACTURAS y
/// ASISTENTESERIES"); empty for a business database.
QString missingObjects(db::Connection& c, db::Transaction& t) {
    QStringList tables;
    for (const char* table : kBusinessTables)
        if (!db::metadata::tableExists(c, t, QLatin1String(table)))
            tables << QLatin1String(table);
    QStringList missing;
    if (tables.size() == 1)
        missing << QStringLiteral("la tabla %1").arg(tables.first());
    else if (tables.size() > 1)
        missing << QStringLiteral("las tablas %1 y %2").arg(tables.mid(0, tables.size() - 1).join(QStringLiteral(", ")),
                                                            tables.last());
    // The company's group is read before the run starts.
    if (!tables.contains(QStringLiteral("EMPRESAS")) &&
        !db::metadata::columnExists(c, t, QStringLiteral("EMPRESAS"), QStringLiteral("GRUPOEMPRESAS")))
        missing << QStringLiteral("la columna GRUPOEMPRESAS de EMPRESAS");
    // The company column the wizard adds is of the ERP's own domain.
    if (!tables.contains(QStringLiteral("ASISTENTESERIES")) &&
        !db::metadata::columnExists(c, t, QStringLiteral("ASISTENTESERIES"), QStringLiteral("EMPRESA")) &&
        !db::metadata::domainExists(c, t, QStringLiteral("TZKID")))
        missing << QStringLiteral("el dominio TZKID");
    return missing.join(QStringLiteral(" ni "));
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
    // A database that is not the ERP's business database (an administrator's, another
    // product's) is left as it was found: nothing of the wizard's is made in it.
    if (const QString missing = missingObjects(m.IBDNegocio, m.IBTNegocio); !missing.isEmpty())
        return {false, QStringLiteral("La base de datos %1 no es una base de datos de empresa de Morvek2 SQL: no tiene %2. "
                                      "Compruebe la base de datos con la que se ha abierto el asistente.")
                           .arg(m.commandLine.databasePath, missing)};
    // The company the ERP named must be there, in the group it named: a run for a company
    // that does not exist would write rows no company owns, and one for another group
    // would find no preference of the company's users.
    db::Statement company(&m.IBDNegocio, &m.IBTNegocio);
    company.setSql(QStringLiteral("SELECT GRUPOEMPRESAS FROM EMPRESAS WHERE IDEMPRESAS = :ParIdEmpresa"));
    company.setParam(QStringLiteral("ParIdEmpresa"), zk::Value(int32_t(m.commandLine.companyId)));
    company.open();
    const bool exists = company.fetch();
    const zk::Value group = exists ? company.value(0) : zk::Value();
    company.close();
    if (!exists)
        return {false, QStringLiteral("La empresa %1 no existe en la base de datos: compruebe la empresa con la que "
                                      "se ha abierto el asistente.")
                           .arg(m.commandLine.companyId)};
    if (group.isNull() || group.toInt() != m.commandLine.companyGroupId)
        return {false, QStringLiteral("La empresa %1 no es del grupo de empresas %2%3: compruebe el grupo de empresas con "
                                      "el que se ha abierto el asistente.")
                           .arg(m.commandLine.companyId)
                           .arg(m.commandLine.companyGroupId)
                           .arg(group.isNull() ? QString() : QStringLiteral(" sino del %1").arg(group.toInt()))};
    // A module started again lets its own lock go first.
    m.runLock.reset();
    auto lock = std::make_shared<run_lock::RunLock>();
    const QString& database = m.IBDNegocio.databaseName();
    const QStringList& credentials = m.IBDNegocio.params();
    const int companyId = m.commandLine.companyId;
    if (!lock->acquire(database, credentials, companyId)) {
        if (!lock->holder())
            return {false, runningElsewhere(std::nullopt)};
        const run_lock::Holder holder = *lock->holder();
        // A machine switched off or cut from the network keeps its connection, and the
        // lock, until the server notices, hours later: SYSDBA may end it, once sure.
        if (!zk::presentQuestion(runningElsewhere(holder) + kEndHolderQuestion))
            return {false, {}};
        try {
            run_lock::RunLock::endHolder(database, credentials, holder);
        } catch (const std::exception& e) {
            return {false, QStringLiteral("No se ha podido terminar la conexión de ese puesto.\r\n\r\n") + zk::errorText(e)};
        }
        // The server lets the ended connection's lock go a moment later.
        const QDeadlineTimer deadline(kEndedHolderWaitMs);
        while (!lock->acquire(database, credentials, companyId)) {
            const bool sameHolder = !lock->holder() || lock->holder()->attachmentId == holder.attachmentId;
            if (!sameHolder || deadline.hasExpired())
                return {false, runningElsewhere(lock->holder())};
            QThread::msleep(100);
        }
    }
    m.runLock = std::move(lock);
    return {true, {}};
}

bool runLockStands(TFormPrincipal& m) { return !m.runLock || m.runLock->stillHeld(); }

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
        if (!check.refusal.isEmpty())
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
    // The repair never stops the run: what it cannot mend now is said, and tried again at
    // the next start.
    const QString cleared = run_records::clearDanglingLinks(m);
    if (!cleared.isEmpty())
        zk::presentMessage(cleared);
    return true;
}

} // namespace start_up
