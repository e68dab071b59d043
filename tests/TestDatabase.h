// Throwaway real databases for the tests: each lives in its own temporary folder
// and goes away with the guard object.
#pragma once

#include "QtPrinters.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace testing_support {

inline const char* kUser = "SYSDBA";
inline const char* kPassword = "s3cr3t-Pw";

/// A database file in a temporary folder, removed with the folder.
class TestDatabase {
public:
    /// A new, empty database (dialect 1, character set NONE, forced writes off).
    static std::unique_ptr<TestDatabase> createEmpty() {
        auto t = std::unique_ptr<TestDatabase>(new TestDatabase(QStringLiteral("test.fdb")));
        db::Connection c;
        t->configure(c);
        c.createDatabase();
        c.disconnect();
        return t;
    }
    /// A copy of one of the template databases the test run made with tools/make-demo-db
    /// ("demo.fdb", "empty.fdb", "admz4.fdb", "admq7.fdb").
    static std::unique_ptr<TestDatabase> fromTemplate(const QString& name) {
        auto t = std::unique_ptr<TestDatabase>(new TestDatabase(name));
        const QString source = QStringLiteral(ASISTENTE_TEMPLATE_DIR "/") + name;
        if (!QFile::copy(source, t->path()))
            throw std::runtime_error(("no se pudo copiar la base de datos de plantilla " + source).toStdString());
        QFile::setPermissions(t->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                                             QFile::ReadOther | QFile::WriteOther);
        return t;
    }

    const QString& path() const { return m_path; }
    QString folder() const { return m_dir.path(); }

    void configure(db::Connection& c) const {
        c.setDatabaseName(m_path);
        c.params() = QStringList{QStringLiteral("user_name=") + kUser, QStringLiteral("password=") + kPassword};
    }

    /// A connected connection with a started default transaction.
    struct Session {
        db::Connection connection;
        db::Transaction transaction;
        /// Runs one statement in the session's transaction and commits it retaining.
        void exec(const QString& sql) {
            db::Statement s(&connection, &transaction);
            s.setSql(sql);
            s.execute();
            transaction.commitRetaining();
        }
        /// First column of the first row, or null.
        db::Value scalar(const QString& sql) {
            db::Statement s(&connection, &transaction);
            s.setSql(sql);
            s.open();
            return s.fetch() ? s.value(0) : db::Value();
        }
    };
    std::unique_ptr<Session> open() const {
        auto s = std::make_unique<Session>();
        configure(s->connection);
        s->connection.connect();
        s->transaction.setConnection(&s->connection);
        s->connection.setDefaultTransaction(&s->transaction);
        s->transaction.start();
        return s;
    }

private:
    explicit TestDatabase(const QString& fileName) : m_path(QDir(m_dir.path()).filePath(fileName)) {
        // The folder must be reachable by a Firebird server running as another user.
        QFile::setPermissions(m_dir.path(), QFile::Permissions(0x7777));
    }
    QTemporaryDir m_dir;
    QString m_path;
};

/// What the server has counted so far for `connection`'s attachment: `expression` over its
/// page statistics (I, MON$IO_STATS) and record statistics (R, MON$RECORD_STATS), such as
/// "I.MON$PAGE_FETCHES" or "R.MON$RECORD_SEQ_READS + R.MON$RECORD_IDX_READS". Read in a
/// transaction of its own: the monitoring tables are a snapshot per transaction. Tests count
/// with it what a read costs the server, beside a longer table, instead of timing it.
inline int64_t serverCount(db::Connection& connection, const QString& expression) {
    db::Transaction t(&connection);
    t.start();
    db::Statement s(&connection, &t);
    s.setSql(QStringLiteral("SELECT %1 FROM MON$ATTACHMENTS A "
                            "JOIN MON$IO_STATS I ON (I.MON$STAT_ID = A.MON$STAT_ID) "
                            "JOIN MON$RECORD_STATS R ON (R.MON$STAT_ID = A.MON$STAT_ID) "
                            "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION")
                 .arg(expression));
    s.open();
    const int64_t count = s.fetch() ? s.value(0).toInt64() : -1;
    s.close();
    t.commit();
    return count;
}

/// The lines of two snapshots of tables that differ, marked with the side they are on ("+ "
/// only in `got`, "- " only in `wanted`); empty when they are equal.
inline std::string difference(const QStringList& got, const QStringList& wanted) {
    QStringList out;
    for (const QString& l : got)
        if (!wanted.contains(l))
            out << "+ " + l;
    for (const QString& l : wanted)
        if (!got.contains(l))
            out << "- " + l;
    if (out.isEmpty() && got != wanted)
        out << "(las mismas filas, en otro orden o en otro número)";
    return out.join("\n").toStdString();
}

} // namespace testing_support
