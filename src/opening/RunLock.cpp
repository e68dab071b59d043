#include "opening/RunLock.h"

#include "components/ErrorText.h"
#include "db/Error.h"
#include "db/Metadata.h"
#include "db/Statement.h"

namespace run_lock {

RunLock::RunLock() = default;

RunLock::~RunLock() { release(); }

bool RunLock::acquire(const QString& databaseName, const QStringList& connectionParams, int companyId) {
    release();
    m_connection.setDatabaseName(databaseName);
    m_connection.params() = connectionParams;
    m_connection.connect();
    try {
        createTableIfMissing();
        if (!addRowIfMissing(companyId)) {
            release();
            return false;
        }
        m_transaction.start();
        db::Statement hold(&m_connection, &m_transaction);
        hold.setSql(QStringLiteral("UPDATE %1 SET EMPRESA = EMPRESA WHERE EMPRESA = :ParEmpresa").arg(kTable));
        hold.setParam(QStringLiteral("ParEmpresa"), db::Value(int32_t(companyId)));
        hold.execute();
        // No row to update: another run has added it and not committed yet, and so
        // holds it.
        if (hold.rowsAffected() != 1) {
            release();
            return false;
        }
        return true;
    } catch (const db::Error& e) {
        release();
        if (zk::isConflictWithAnotherUser(e))
            return false;
        throw;
    } catch (...) {
        release();
        throw;
    }
}

void RunLock::createTableIfMissing() {
    db::Transaction t(&m_connection);
    t.start();
    if (db::metadata::tableExists(m_connection, t, kTable))
        return;
    try {
        db::Statement create(&m_connection, &t);
        create.setSql(QStringLiteral("CREATE TABLE %1 (EMPRESA INTEGER NOT NULL PRIMARY KEY)").arg(kTable));
        create.execute();
        t.commit();
    } catch (const db::Error&) {
        // Another run starting at the same moment may have made it first.
        t.rollback();
        t.start();
        if (!db::metadata::tableExists(m_connection, t, kTable))
            throw;
    }
}

bool RunLock::addRowIfMissing(int companyId) {
    db::Transaction t(&m_connection);
    t.start();
    db::Statement count(&m_connection, &t);
    count.setSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EMPRESA = :ParEmpresa").arg(kTable));
    count.setParam(QStringLiteral("ParEmpresa"), db::Value(int32_t(companyId)));
    count.open();
    const bool exists = count.fetch() && count.value(0).toInt() > 0;
    count.close();
    if (exists)
        return true;
    try {
        db::Statement insert(&m_connection, &t);
        insert.setSql(QStringLiteral("INSERT INTO %1 (EMPRESA) VALUES (:ParEmpresa)").arg(kTable));
        insert.setParam(QStringLiteral("ParEmpresa"), db::Value(int32_t(companyId)));
        insert.execute();
        t.commit();
    } catch (const db::Error& e) {
        // Another run adding the same row now holds it; one that has added it already
        // leaves it there for this run as well.
        if (zk::isConflictWithAnotherUser(e))
            return false;
        if (!zk::isRepeatedValue(e))
            throw;
    }
    return true;
}

void RunLock::release() {
    try {
        if (m_transaction.inTransaction())
            m_transaction.rollback();
    } catch (...) {
    }
    try {
        m_connection.disconnect();
    } catch (...) {
    }
}

} // namespace run_lock
