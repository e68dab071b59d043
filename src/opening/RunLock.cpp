#include "opening/RunLock.h"

#include "components/ErrorText.h"
#include "db/Error.h"
#include "db/Metadata.h"
#include "db/Statement.h"

#include <QThread>

namespace run_lock {

namespace {

const QString kConnectionColumn = QStringLiteral("CONEXION");

/// How often a run tries again when the row is held by a connection the server's list
/// does not show: a run between naming itself and holding the row, or one just ended.
constexpr int kAttempts = 10;
constexpr int kPauseMs = 100;

/// The part of a program's path after its last folder, whichever system wrote it.
QString fileName(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

/// Runs `step`; false when another run holds what it touches, instead of the error.
template <class Step>
bool unlessHeldByAnother(Step&& step) {
    try {
        return step();
    } catch (const db::Error& e) {
        if (zk::isConflictWithAnotherUser(e))
            return false;
        throw;
    }
}

} // namespace

QString describe(const Holder& h) {
    QStringList parts;
    if (!h.user.isEmpty())
        parts << QStringLiteral("el usuario %1").arg(h.user);
    if (!h.remoteHost.isEmpty() && !h.remoteAddress.isEmpty() && h.remoteHost != h.remoteAddress)
        parts << QStringLiteral("en el equipo %1 (%2)").arg(h.remoteHost, h.remoteAddress);
    else if (!h.remoteHost.isEmpty() || !h.remoteAddress.isEmpty())
        parts << QStringLiteral("en el equipo %1").arg(h.remoteHost.isEmpty() ? h.remoteAddress : h.remoteHost);
    else
        parts << QStringLiteral("en el equipo que tiene abierto el archivo de la base de datos");
    if (!h.remoteProcess.isEmpty())
        parts << (h.remotePid > 0 ? QStringLiteral("con el programa %1 (proceso %2)").arg(fileName(h.remoteProcess)).arg(h.remotePid)
                                  : QStringLiteral("con el programa %1").arg(fileName(h.remoteProcess)));
    if (h.since.isValid())
        parts << QStringLiteral("desde el %1 a las %2")
                     .arg(h.since.toString(QStringLiteral("dd/MM/yyyy")), h.since.toString(QStringLiteral("HH:mm")));
    return parts.join(QStringLiteral(", "));
}

RunLock::RunLock() = default;

RunLock::~RunLock() { release(); }

bool RunLock::acquire(const QString& databaseName, const QStringList& connectionParams, int companyId) {
    release();
    m_holder.reset();
    m_connection.setDatabaseName(databaseName);
    m_connection.params() = connectionParams;
    m_connection.connect();
    try {
        prepareTable();
        for (int attempt = 1;; ++attempt) {
            if (addRowIfMissing(companyId) && nameThisConnection(companyId) && holdOwnRow(companyId)) {
                m_companyId = companyId;
                return true;
            }
            if (m_transaction.inTransaction())
                m_transaction.rollback();
            m_holder = findHolder(companyId);
            if (m_holder || attempt == kAttempts) {
                release();
                return false;
            }
            QThread::msleep(kPauseMs);
        }
    } catch (...) {
        release();
        throw;
    }
}

void RunLock::prepareTable() {
    db::Transaction t(&m_connection);
    t.start();
    const bool tableThere = db::metadata::tableExists(m_connection, t, kTable);
    if (tableThere && db::metadata::columnExists(m_connection, t, kTable, kConnectionColumn))
        return;
    try {
        db::Statement create(&m_connection, &t);
        // A table made by an earlier version has no connection column yet.
        create.setSql(tableThere ? QStringLiteral("ALTER TABLE %1 ADD %2 INTEGER").arg(kTable, kConnectionColumn)
                                 : QStringLiteral("CREATE TABLE %1 (EMPRESA INTEGER NOT NULL PRIMARY KEY, %2 INTEGER)")
                                       .arg(kTable, kConnectionColumn));
        create.execute();
        t.commit();
    } catch (const db::Error&) {
        // Another run starting at the same moment may have made it first.
        if (t.inTransaction())
            t.rollback();
        t.start();
        if (!db::metadata::columnExists(m_connection, t, kTable, kConnectionColumn))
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

bool RunLock::nameThisConnection(int companyId) {
    return unlessHeldByAnother([&] {
        if (!m_transaction.inTransaction())
            m_transaction.start();
        db::Statement name(&m_connection, &m_transaction);
        name.setSql(QStringLiteral("UPDATE %1 SET %2 = CURRENT_CONNECTION WHERE EMPRESA = :ParEmpresa")
                        .arg(kTable, kConnectionColumn));
        name.setParam(QStringLiteral("ParEmpresa"), db::Value(int32_t(companyId)));
        name.execute();
        // No row to update: another run has just added it and holds it uncommitted.
        if (name.rowsAffected() != 1)
            return false;
        // Committed, so that a run refused later reads who holds the row.
        m_transaction.commitRetaining();
        return true;
    });
}

bool RunLock::holdOwnRow(int companyId) {
    return unlessHeldByAnother([&] {
        db::Statement hold(&m_connection, &m_transaction);
        // Only while the committed row names this connection: another run that named
        // itself after this one did is the one to hold it.
        hold.setSql(QStringLiteral("UPDATE %1 SET EMPRESA = EMPRESA WHERE EMPRESA = :ParEmpresa AND %2 = CURRENT_CONNECTION")
                        .arg(kTable, kConnectionColumn));
        hold.setParam(QStringLiteral("ParEmpresa"), db::Value(int32_t(companyId)));
        hold.execute();
        return hold.rowsAffected() == 1;
    });
}

std::optional<Holder> RunLock::findHolder(int companyId) {
    try {
        // A transaction of its own: the server's list is read as it stands now.
        db::Transaction t(&m_connection);
        t.start();
        db::Statement q(&m_connection, &t);
        q.sql() = QStringList{
            QStringLiteral("SELECT A.MON$ATTACHMENT_ID, A.MON$USER, A.MON$REMOTE_ADDRESS, A.MON$REMOTE_HOST,"),
            QStringLiteral("  A.MON$REMOTE_PROCESS, A.MON$REMOTE_PID, A.MON$TIMESTAMP"),
            QStringLiteral("FROM %1 L").arg(kTable),
            QStringLiteral("INNER JOIN MON$ATTACHMENTS A ON (A.MON$ATTACHMENT_ID = L.%1)").arg(kConnectionColumn),
            QStringLiteral("WHERE (L.EMPRESA = :ParEmpresa) AND (A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION)")};
        q.setParam(QStringLiteral("ParEmpresa"), db::Value(int32_t(companyId)));
        q.open();
        if (!q.fetch())
            return std::nullopt;
        Holder h;
        h.attachmentId = q.value(0).toInt();
        h.user = q.value(1).toString().trimmed();
        // "192.168.1.20/53120": the machine's address, then the connection's port.
        h.remoteAddress = q.value(2).toString().trimmed().section(QLatin1Char('/'), 0, 0);
        h.remoteHost = q.value(3).toString().trimmed();
        h.remoteProcess = q.value(4).toString().trimmed();
        h.remotePid = q.value(5).isNull() ? 0 : q.value(5).toInt();
        h.since = q.value(6).toDateTime();
        return h;
    } catch (const db::Error&) {
        // A server that does not show its attachments: the holder stays unnamed.
        return std::nullopt;
    }
}

void RunLock::endHolder(const QString& databaseName, const QStringList& connectionParams, const Holder& holder) {
    db::Connection c;
    c.setDatabaseName(databaseName);
    c.params() = connectionParams;
    c.connect();
    db::Transaction t(&c);
    t.start();
    db::Statement end(&c, &t);
    // The lock's connection, and the other connections of the same program to this
    // database (its work on the business database), never those of this program. A
    // connection's address carries its own port: the program is told by its machine's
    // name, its process and its path.
    end.sql() = QStringList{
        QStringLiteral("DELETE FROM MON$ATTACHMENTS A"),
        QStringLiteral("WHERE (A.MON$ATTACHMENT_ID = :ParConexion)"),
        QStringLiteral("OR ((A.MON$SYSTEM_FLAG = 0) AND (A.MON$REMOTE_PID = :ParProceso)"),
        QStringLiteral("    AND (A.MON$REMOTE_HOST = :ParEquipo) AND (A.MON$REMOTE_PROCESS = :ParPrograma)"),
        QStringLiteral("    AND NOT EXISTS (SELECT 1 FROM MON$ATTACHMENTS O WHERE (O.MON$ATTACHMENT_ID = CURRENT_CONNECTION)"),
        QStringLiteral("        AND (O.MON$REMOTE_PID = A.MON$REMOTE_PID) AND (O.MON$REMOTE_HOST = A.MON$REMOTE_HOST)))")};
    end.setParam(QStringLiteral("ParConexion"), db::Value(int32_t(holder.attachmentId)));
    // An unknown program or machine matches nothing: only the lock's connection goes.
    end.setParam(QStringLiteral("ParProceso"), holder.remotePid > 0 ? db::Value(int32_t(holder.remotePid)) : db::Value());
    end.setParam(QStringLiteral("ParEquipo"), holder.remoteHost.isEmpty() ? db::Value() : db::Value(holder.remoteHost));
    end.setParam(QStringLiteral("ParPrograma"),
                 holder.remoteProcess.isEmpty() ? db::Value() : db::Value(holder.remoteProcess));
    end.execute();
    t.commit();
    c.disconnect();
}

bool RunLock::stillHeld() {
    if (!m_connection.connected() || !m_transaction.inTransaction())
        return false;
    try {
        return holdOwnRow(m_companyId);
    } catch (const std::exception&) {
        return false;
    }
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
