// The program itself, started as the ERP starts it, with its messages on standard error.
#include "AdminServer.h"
#include "TestDatabase.h"
#include "TestMessages.h"

#include "opening/Principal.h"
#include "opening/StartUp.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace testing_support;

namespace {

struct Outcome {
    int exitCode;
    QString messages;
};

void startProgram(QProcess& p, const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ASISTENTE_MESSAGES_TO_STDERR", "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ASISTENTE_PROGRAM), arguments);
}

/// Whether the running program has a file open (it has attached the database).
bool hasFileOpen(const QProcess& p, const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(p.processId()));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == canonical)
            return true;
    return false;
}

Outcome runProgram(const QStringList& arguments) {
    QProcess p;
    startProgram(p, arguments);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
}

// A run that does not start, refused or failed, ends with an error status, so that
// whoever started the program can tell.
TEST(Program, RefusalsAndStartUpFailuresEndWithAnErrorStatus) {
    auto database = TestDatabase::fromTemplate("demo.fdb");
    auto accounting = TestDatabase::fromTemplate("admz4.fdb");  // it has a company 1 too
    const QString missing = database->folder() + "/no-existe.fdb";
    struct Case { QStringList args; int exitCode; QString message; };
    const Case cases[] = {
        {{}, 1, "Error, faltan parametros de entrada"},
        {{"1"}, 1, "Error, faltan parametros de entrada"},
        {{"1", "1", database->path()}, 1, "Error, faltan parametros de entrada"},
        {{"1", "1", database->path(), "1", "sysdba", kPassword, "0"}, 1,
         "Este proceso solo se puede realizar como usuario SYSDBA."},
        {{"1", "x1", database->path(), "1", "SYSDBA", kPassword, "0"}, 1, "'x1' no es un valor entero válido"},
        {{"1", "1", missing, "1", "SYSDBA", kPassword, "0"}, 1, "no-existe.fdb"},
        {{"999", "1", database->path(), "1", "SYSDBA", kPassword, "0"}, 1,
         "La empresa 999 no existe en la base de datos"},
        {{"1", "999", database->path(), "1", "SYSDBA", kPassword, "0"}, 1,
         "La empresa 1 no es del grupo de empresas 999 sino del 1"},
        {{"1", "1", accounting->path(), "1", "SYSDBA", kPassword, "0"}, 1,
         "no es una base de datos de empresa de Morvek2 SQL"},
    };
    for (const Case& c : cases) {
        const Outcome o = runProgram(c.args);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.message.toStdString();
        EXPECT_TRUE(o.messages.contains(c.message)) << o.messages.toStdString();
        EXPECT_FALSE(o.messages.contains(kPassword));
    }
}

// The parameters reach start-up as the ERP passed them: none is taken for one of the
// toolkit's own options, whatever it looks like.
TEST(Program, ParametersThatLookLikeToolkitOptionsAreReadAsParameters) {
    auto database = TestDatabase::fromTemplate("demo.fdb");
    struct Case { QStringList args; QString message; };
    const Case cases[] = {
        {{"-reverse", "1", database->path(), "1", "SYSDBA", kPassword, "0"}, "'-reverse' no es un valor entero válido"},
        {{"1", "-style", "fusion", "1", "SYSDBA", kPassword, "0"}, "'-style' no es un valor entero válido"},
        // A password and a last parameter that the toolkit would read as a platform to load.
        {{"999", "1", database->path(), "1", "SYSDBA", "-platform", "ninguna"},
         "La empresa 999 no existe en la base de datos"},
    };
    for (const Case& c : cases) {
        const Outcome o = runProgram(c.args);
        EXPECT_EQ(o.exitCode, 1) << c.message.toStdString();
        EXPECT_TRUE(o.messages.contains(c.message)) << o.messages.toStdString();
    }
}

// Asked to terminate while its opening step waits for the user, the program ends as
// Finalizar ends it: the dialog closes, the business connection is committed and closed
// (closing it reports no error) and the exit status is 0.
TEST(Program, SigtermOrSigintWhileADialogIsOpenEndsTheRunAsFinalizarDoes) {
    if (!QFileInfo::exists(QStringLiteral("/proc/self/fd")))
        GTEST_SKIP() << "no /proc to see when the program has the database open";
    for (const int signal : {SIGTERM, SIGINT}) {
        auto database = TestDatabase::fromTemplate("demo.fdb");
        // The run's own work: start-up adds the company column of the wizard-run table.
        const QString companyColumn = "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                                      "'ASISTENTESERIES' AND RDB$FIELD_NAME = 'EMPRESA'";
        ASSERT_EQ(database->open()->scalar(companyColumn).toInt(), 0);
        QProcess p;
        startProgram(p, {"1", "1", database->path(), "1", "SYSDBA", kPassword, "0"});
        ASSERT_TRUE(p.waitForStarted(60000));
        // Once the database is attached, start-up is under way: the opening step follows.
        const QDeadlineTimer deadline(60000);
        while (!hasFileOpen(p, database->path()) && !deadline.hasExpired() && p.state() == QProcess::Running)
            QThread::msleep(20);
        ASSERT_TRUE(hasFileOpen(p, database->path())) << signal;
        ::kill(pid_t(p.processId()), signal);

        ASSERT_TRUE(p.waitForFinished(60000)) << "still running after signal " << signal;
        const QString messages = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(p.exitCode(), 0) << signal;
        EXPECT_FALSE(messages.contains("Error al cerrar la Base de Datos de Morvek2 SQL.")) << messages.toStdString();
        EXPECT_EQ(database->open()->scalar(companyColumn).toInt(), 1) << signal;
    }
}

/// Waits until `done` holds or a minute has gone; whether it holds.
template <class Condition>
bool waitFor(Condition&& done) {
    const QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired())
        QThread::msleep(50);
    return done();
}

/// Ends a program as the desktop would, and whether it ended as Finalizar ends it.
bool endsAsFinalizar(QProcess& p) {
    ::kill(pid_t(p.processId()), SIGTERM);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Without a server, the first program holds the database file: a second one is told the
// database is in use by another program.
TEST(Program, ASecondProgramOnAFileTheFirstHoldsIsToldItIsInUse) {
    if (!QFileInfo::exists(QStringLiteral("/proc/self/fd")))
        GTEST_SKIP() << "no /proc to see when the program has the database open";
    auto database = TestDatabase::fromTemplate("demo.fdb");
    const QStringList arguments{"1", "1", database->path(), "1", "SYSDBA", kPassword, "0"};
    QProcess first;
    startProgram(first, arguments);
    ASSERT_TRUE(waitFor([&] { return hasFileOpen(first, database->path()); }));
    const Outcome second = runProgram(arguments);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.messages.contains("La base de datos está en uso por otro programa")) << second.messages.toStdString();
    EXPECT_FALSE(second.messages.contains("compruebe que el archivo esté bien")) << second.messages.toStdString();
    EXPECT_TRUE(endsAsFinalizar(first));
}

// Through a server, a second program of the same company is refused naming the first (its
// user, machine, program and since when), and asked whether to end it: unattended, No.
// Answered Yes, the first program's connections are ended (a machine that no longer
// answers keeps them for hours) and the company's lock is taken.
TEST(Program, ASecondProgramThroughTheServerIsToldWhoHoldsTheCompanyAndMayEndIt) {
    REQUIRE_TEST_SERVER();
    auto database = TestDatabase::fromTemplate("demo.fdb");
    const QString remote = QStringLiteral("localhost:") + database->path();
    const QStringList arguments{"1", "1", remote, "1", "SYSDBA", kPassword, "0"};
    db::Connection admin;
    admin.setDatabaseName(remote);
    admin.params() = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + kPassword};
    admin.connect();
    // The connection that holds the company's lock, as the lock row names it; 0 while none.
    auto lockHolder = [&] {
        try {
            db::Transaction t(&admin);
            t.start();
            db::Statement q(&admin, &t);
            q.setSql("SELECT A.MON$ATTACHMENT_ID FROM ASISTENTESERIESBLOQUEO L INNER JOIN MON$ATTACHMENTS A "
                     "ON (A.MON$ATTACHMENT_ID = L.CONEXION) WHERE L.EMPRESA = 1");
            q.open();
            return q.fetch() ? q.value(0).toInt() : 0;
        } catch (const std::exception&) {
            return 0;  // no lock table yet
        }
    };

    QProcess first;
    startProgram(first, arguments);
    ASSERT_TRUE(waitFor([&] { return lockHolder() != 0; }));
    const int firstLock = lockHolder();
    const Outcome second = runProgram(arguments);
    EXPECT_EQ(second.exitCode, 1);
    for (const QString& words :
         {QString("El asistente ya se está ejecutando para esta empresa en otro puesto o en otra ventana. Espere a que "
                  "termine y vuelva a abrirlo.\r\n\r\nLo está ejecutando el usuario SYSDBA, en el equipo "),
          QString(" (127.0.0.1), con el programa AsistenteSeries (proceso %1), desde el ").arg(first.processId()),
          QString("¿Desea terminar su conexión con la base de datos y continuar aquí?")})
        EXPECT_TRUE(second.messages.contains(words)) << words.toStdString() << "\n" << second.messages.toStdString();
    EXPECT_EQ(lockHolder(), firstLock);

    {
        TFormPrincipal module;
        testing_support::Messages yes(true);
        ASSERT_TRUE(start_up::startUp(module, arguments));
        EXPECT_EQ(yes.kinds, std::vector<zk::MessageKind>{zk::MessageKind::Question});
        EXPECT_NE(lockHolder(), firstLock);
        module.closeBusinessConnection();
    }
    // The first program's own connection to the database was ended with its lock's.
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_TRUE(QString::fromLocal8Bit(first.readAllStandardError()).contains("Error al cerrar la Base de Datos de Morvek2 SQL."));
    admin.disconnect();
}

} // namespace
