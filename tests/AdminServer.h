// The Firebird server on this machine that tools/start-test-server prepares: the
// administrator databases under the Windows names the ERP uses, resolved through
// aliases, on the host SERVIDOR (127.0.0.1). Tests that need it skip with a message
// when it is not there, so that a machine without it still passes.
#pragma once

#include "TestDatabase.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>

namespace admin_server {

inline const QString kAccountingAlias = QStringLiteral("C:\\Zubal4SQL\\Administrador\\AdministradorZubal4SQL.GDB");
inline const QString kErpAlias = QStringLiteral("C:\\Morvek2SQL\\Administrador\\AdministracionQ7.GDB");

/// The folder the aliases point into.
inline QString folder() {
    const QString dir = qEnvironmentVariable("ASISTENTE_SERVER_DIR");
    return dir.isEmpty() ? QStringLiteral("/var/lib/firebird/3.0/data/asistente-tests") : dir;
}

/// Fresh copies of the two administrator databases where the aliases point, and a check
/// that the server lets the tests' SYSDBA in. Empty when the server can be used, the
/// reason otherwise.
inline QString prepare() {
    const QDir dir(folder());
    if (!dir.exists())
        return QStringLiteral("no folder %1").arg(dir.path());
    for (const char* name : {"admz4.fdb", "admq7.fdb"}) {
        const QString target = dir.filePath(QLatin1String(name));
        const QString staging = target + QStringLiteral(".new");
        QFile::remove(staging);
        if (!QFile::copy(QStringLiteral(ASISTENTE_TEMPLATE_DIR "/") + QLatin1String(name), staging))
            return QStringLiteral("cannot write in %1").arg(dir.path());
        // The server runs as another user.
        QFile::setPermissions(staging, QFile::Permissions(0x6666));
        // A rename, so that a server still holding the old file keeps it whole.
        std::error_code ec;
        std::filesystem::rename(staging.toStdString(), target.toStdString(), ec);
        if (ec)
            return QString::fromStdString(ec.message());
    }
    db::Connection probe;
    probe.setDatabaseName(QStringLiteral("SERVIDOR:") + kAccountingAlias);
    probe.params() = QStringList{QStringLiteral("user_name=") + testing_support::kUser,
                                 QStringLiteral("password=") + testing_support::kPassword};
    try {
        probe.connect();
        probe.disconnect();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

/// Runs statements on a database through the server, committed.
inline void exec(const QString& alias, const QStringList& statements) {
    db::Connection c;
    c.setDatabaseName(QStringLiteral("SERVIDOR:") + alias);
    c.params() = QStringList{QStringLiteral("user_name=") + testing_support::kUser,
                             QStringLiteral("password=") + testing_support::kPassword};
    c.connect();
    db::Transaction t(&c);
    t.start();
    for (const QString& sql : statements) {
        db::Statement s(&c, &t);
        s.setSql(sql);
        s.execute();
    }
    t.commit();
}

} // namespace admin_server

/// Skips the test when the local server is not prepared.
#define REQUIRE_TEST_SERVER()                                                                                    \
    do {                                                                                                         \
        const QString why_ = admin_server::prepare();                                                            \
        if (!why_.isEmpty())                                                                                     \
            GTEST_SKIP() << "Firebird server on localhost (SERVIDOR) not available, run tools/start-test-server: " \
                         << why_.toStdString();                                                                  \
    } while (0)
