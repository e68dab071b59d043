// The program itself, started as the ERP starts it, with its messages on standard error.
#include "TestDatabase.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

struct Outcome {
    int exitCode;
    QString messages;
};

Outcome runProgram(const QStringList& arguments) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ASISTENTE_MESSAGES_TO_STDERR", "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ASISTENTE_PROGRAM), arguments);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
}

TEST(Program, RefusalsEndNormallyAndStartUpFailuresEndWithAnErrorStatus) {
    auto database = TestDatabase::fromTemplate("demo.fdb");
    const QString missing = database->folder() + "/no-existe.fdb";
    struct Case { QStringList args; int exitCode; QString message; };
    const Case cases[] = {
        {{}, 0, "Error, faltan parametros de entrada"},
        {{"1", "1", database->path(), "1", "sysdba", kPassword, "0"}, 0,
         "Este proceso solo se puede realizar como usuario SYSDBA."},
        {{"1", "x1", database->path(), "1", "SYSDBA", kPassword, "0"}, 1, "'x1' no es un valor entero válido"},
        {{"1", "1", missing, "1", "SYSDBA", kPassword, "0"}, 1, "no-existe.fdb"},
    };
    for (const Case& c : cases) {
        const Outcome o = runProgram(c.args);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.message.toStdString();
        EXPECT_TRUE(o.messages.contains(c.message)) << o.messages.toStdString();
        EXPECT_FALSE(o.messages.contains(kPassword));
    }
}

} // namespace
