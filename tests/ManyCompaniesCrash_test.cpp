// The opening of many companies killed at its commits: a child process opens companies 1
// and 5 of the several-companies database and ends abruptly right before its Nth commit,
// for every N;
// a second child then runs the same opening again, which must go on where each company
// stopped and leave the same data as an uninterrupted run.
#include "ManyCompaniesScenario.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace testing_support;

namespace many_testing {
namespace {

/// The several-companies database, made once per test program; each run works on a copy.
const TestDatabase& scenario() {
    static const std::unique_ptr<TestDatabase> database = [] {
        auto d = TestDatabase::fromTemplate("demo.fdb");
        addCompanies(*d);
        return d;
    }();
    return *database;
}

class KilledBatch {
public:
    KilledBatch() {
        // Named as the ERP administrator lists the demo database, so that process 5 finds its users.
        QFile::copy(scenario().path(), dir.filePath("demo.fdb"));
        QFile::setPermissions(dir.filePath("demo.fdb"), QFile::ReadOwner | QFile::WriteOwner);
        erpAdmin = TestDatabase::fromTemplate("admq7.fdb");
        accountingAdmin = TestDatabase::fromTemplate("admz4.fdb");
        QFile f(dir.filePath("settings.ini"));
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[Software\\Quillon\\Morvek2 SQL]\r\n\"BDAdministradorQ7SQL\"=\"%1\"\r\n")
                    .arg(erpAdmin->path())
                    .toUtf8());
    }
    QString path() const { return dir.filePath("demo.fdb"); }

    /// Runs the child on the copy: its exit code, and what it printed in `out`.
    int run(int dieAt, QString* out = nullptr) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ASISTENTE_SETTINGS_FILE", dir.filePath("settings.ini"));
        env.insert("ASISTENTE_CRASH_PASSWORD", kPassword);
        env.insert("ASISTENTE_ACCOUNTING_ADMIN", accountingAdmin->path());
        env.insert("ASISTENTE_CRASH_COMPANIES", "1,5");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(ASISTENTE_CRASH_CHILD, {path(), QString::number(dieAt), "M"});
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        if (out)
            *out = QString::fromLocal8Bit(p.readAllStandardOutput());
        errors = QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }

    QTemporaryDir dir;
    std::unique_ptr<TestDatabase> erpAdmin, accountingAdmin;
    QString errors;
};

/// One uninterrupted run: the commits made when each company ended, and what it stores.
struct Reference {
    std::map<int, int> commitsAfter;  ///< by company
    int total = 0;
    QStringList state;
};

const Reference& reference() {
    static const Reference r = [] {
        Reference ref;
        KilledBatch batch;
        QString out;
        EXPECT_EQ(batch.run(0, &out), 0) << batch.errors.toStdString();
        static const QRegularExpression company(QStringLiteral("EMPRESA (\\d+) HASTA (\\d+)"));
        for (auto it = company.globalMatch(out); it.hasNext();) {
            const auto m = it.next();
            ref.commitsAfter[m.captured(1).toInt()] = m.captured(2).toInt();
        }
        ref.total = QRegularExpression(QStringLiteral("LOTE HASTA (\\d+)")).match(out).captured(1).toInt();
        ref.state = state(batch.path());
        return ref;
    }();
    return r;
}

// Killed before each of its commits, the run taken up again ends as an uninterrupted one.
// The commits are shared out among a few tests by their number, so that each stays short.
constexpr int kShares = 4;
class ManyCompaniesKilled : public ::testing::TestWithParam<int> {};

TEST_P(ManyCompaniesKilled, AtItsCommitsResumesToTheSameEndState) {
    const Reference& ref = reference();
    ASSERT_EQ(ref.commitsAfter.size(), 2u);
    ASSERT_GT(ref.total, 0);
    for (int n = 1 + GetParam(); n <= ref.total; n += kShares) {
        SCOPED_TRACE(QString("muerto antes del commit %1 de %2 (la empresa 1 acaba en el %3)")
                         .arg(n)
                         .arg(ref.total)
                         .arg(ref.commitsAfter.at(1))
                         .toStdString());
        KilledBatch batch;
        ASSERT_EQ(batch.run(n), 77) << batch.errors.toStdString();
        ASSERT_EQ(batch.run(0), 0) << batch.errors.toStdString();
        const QStringList got = state(batch.path());
        EXPECT_TRUE(got == ref.state) << difference(got, ref.state);
        if (HasFailure())
            return;  // one broken instant is enough to read
    }
}

INSTANTIATE_TEST_SUITE_P(Commits, ManyCompaniesKilled, ::testing::Range(0, kShares));

} // namespace
} // namespace many_testing
