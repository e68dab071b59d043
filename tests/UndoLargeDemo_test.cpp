// Undoing a year's opening on the large demo, where the company's new records lie among
// thousands of records of its own and of other companies: after process 1, and after
// processes 1 to 3, every table the wizard writes is back as it was before the run, row
// for row (the journal and the generators aside).
#include "../bench/BenchSupport.h"
#include "TestDatabase.h"

#include "opening/StartUp.h"
#include "opening/Undo.h"

#include <QCryptographicHash>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

constexpr int kCompany = 3, kGroup = 2, kYear = 2026;
constexpr int kSeriesPerStage = 150;

class UndoOnTheLargeDemo : public testing::Test {
protected:
    static void SetUpTestSuite() {
        source = std::make_unique<QTemporaryDir>();
        QProcess make;
        make.start(QStringLiteral(ASISTENTE_SOURCE_DIR "/tools/make-demo-db"),
                   {source->path(), QStringLiteral("--large"), QStringLiteral("--force")});
        ASSERT_TRUE(make.waitForFinished(300000));
        ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    }
    static void TearDownTestSuite() { source.reset(); }

    void SetUp() override {
        path = work.filePath(QStringLiteral("demo.fdb"));
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(QDir(source->path()).filePath(QStringLiteral("demo.fdb")), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

    /// Each table the wizard writes, as its row count and a digest of every row and column
    /// in key order.
    QStringList snapshot() const {
        db::Connection c;
        c.setDatabaseName(path);
        c.params() = QStringList{QStringLiteral("user_name=") + testing_support::kUser,
                                 QStringLiteral("password=") + testing_support::kPassword};
        c.connect();
        db::Transaction t(&c);
        t.start();
        QStringList out;
        for (const char* table : {"SERIESFACTURAS", "SERIESDOCUMENTOS", "ASISTENTESERIES", "ACTIVIDADSERIE",
                                  "FILTROSBUSQUEDAS", "PREFERENCIASUSUARIOS", "CONFPROD", "EMPRESAS"}) {
            db::Statement q(&c, &t);
            q.setSql(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QLatin1String(table)));
            q.open();
            QCryptographicHash digest(QCryptographicHash::Sha1);
            int rows = 0;
            while (q.fetch()) {
                ++rows;
                for (int i = 0; i < q.columnCount(); ++i)
                    digest.addData((q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString()).toUtf8() +
                                   '\x1f');
                digest.addData("\n");
            }
            out << QStringLiteral("%1: %2 filas, %3").arg(QLatin1String(table)).arg(rows).arg(QString::fromLatin1(digest.result().toHex()));
        }
        t.commit();
        c.disconnect();
        return out;
    }

    inline static std::unique_ptr<QTemporaryDir> source;
    QTemporaryDir work;
    QString path;
};

TEST_F(UndoOnTheLargeDemo, LeavesEveryTableAsBeforeTheRun) {
    const std::pair<const char*, std::initializer_list<int>> runs[] = {{"1", {}}, {"1 a 3", {2, 3}}};
    for (const auto& [name, updates] : runs) {
        SCOPED_TRACE(name);
        SetUp();
        const RunKey key{kCompany, kGroup, kYear};
        QStringList before;
        {
            TFormPrincipal m;
            ASSERT_TRUE(start_up::startUp(m, {QString::number(kCompany), QString::number(kGroup), path, "1",
                                              testing_support::kUser, testing_support::kPassword, "x"}));
            m.prepareRun(key);
            // Taken once start-up has made its own tables and columns.
            before = snapshot();
            bench::openYear(m, key, kSeriesPerStage, updates);
            const undo::Plan plan = undo::plan(m, key);
            ASSERT_TRUE(plan.refusals.isEmpty()) << undo::refusalMessage(plan.refusals).toStdString();
            EXPECT_GE(plan.deletions.size(), size_t(3 * kSeriesPerStage));
            EXPECT_EQ(undo::run(m, key, plan), "");
            m.closeBusinessConnection();
        }
        const QStringList after = snapshot();
        for (int i = 0; i < before.size(); ++i)
            EXPECT_EQ(after[i], before[i]);
        if (HasFailure())
            return;
    }
}

} // namespace
