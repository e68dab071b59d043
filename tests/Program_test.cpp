// The program itself, started as the ERP starts it, with its messages on standard error.
#include "TestDatabase.h"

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

} // namespace
