// One run per company at a time: the run lock on a throwaway database, two runs in one
// process (each lock on a connection of its own, as two programs would hold it), and
// start-up refusing a second run before it writes anything.
#include "TestDatabase.h"
#include "TestMessages.h"

#include "opening/Principal.h"
#include "opening/RunLock.h"
#include "opening/StartUp.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

class RunLockTest : public ::testing::Test {
protected:
    void SetUp() override { database = TestDatabase::fromTemplate("demo.fdb"); }
    QStringList credentials() const {
        return {QStringLiteral("user_name=") + kUser, QStringLiteral("password=") + kPassword};
    }
    bool acquire(run_lock::RunLock& lock, int company) {
        return lock.acquire(database->path(), credentials(), company);
    }
    int scalar(const QString& sql) { return database->open()->scalar(sql).toInt(); }

    std::unique_ptr<TestDatabase> database;
};

TEST_F(RunLockTest, ASecondRunOfTheSameCompanyIsRefusedUntilTheFirstEnds) {
    const QString tableCount = "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ASISTENTESERIESBLOQUEO'";
    ASSERT_EQ(scalar(tableCount), 0);
    auto first = std::make_unique<run_lock::RunLock>();
    ASSERT_TRUE(acquire(*first, 1));
    EXPECT_TRUE(first->held());
    // The table and the company's row are there for every later run.
    EXPECT_EQ(scalar(tableCount), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIESBLOQUEO WHERE EMPRESA = 1"), 1);

    run_lock::RunLock second;
    EXPECT_FALSE(acquire(second, 1));
    EXPECT_FALSE(second.held());
    // Another company runs meanwhile.
    run_lock::RunLock otherCompany;
    EXPECT_TRUE(acquire(otherCompany, 2));

    // The first run ends, however it ends: its lock goes with its connection.
    first.reset();
    EXPECT_TRUE(acquire(second, 1));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIESBLOQUEO"), 2);
    second.release();
    EXPECT_FALSE(second.held());
    run_lock::RunLock third;
    EXPECT_TRUE(acquire(third, 1));
}

// Another run that has just added the company's row, and not yet committed it, is
// taking the lock: this one is refused rather than failing with the server's error.
TEST_F(RunLockTest, ARowAnotherRunIsAddingCountsAsItsLock) {
    run_lock::RunLock setUp;
    ASSERT_TRUE(acquire(setUp, 5));  // makes the table
    setUp.release();
    auto adding = database->open();
    db::Statement insert(&adding->connection, &adding->transaction);
    insert.setSql("INSERT INTO ASISTENTESERIESBLOQUEO (EMPRESA) VALUES (1)");
    insert.execute();

    run_lock::RunLock lock;
    EXPECT_FALSE(acquire(lock, 1));
    adding->transaction.rollback();
    EXPECT_TRUE(acquire(lock, 1));
}

TEST_F(RunLockTest, StartUpRefusesASecondRunOfTheCompanyBeforeWritingAnything) {
    run_lock::RunLock otherRun;
    ASSERT_TRUE(acquire(otherRun, 1));
    const QString journalCount = "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ASISTENTESERIESDIARIO'";
    const QString companyColumn = "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                                  "'ASISTENTESERIES' AND RDB$FIELD_NAME = 'EMPRESA'";
    const int columnBefore = scalar(companyColumn);

    TFormPrincipal module;
    Messages messages;
    EXPECT_FALSE(start_up::startUp(module, {"1", "1", database->path(), "7", kUser, kPassword, "x"}));
    EXPECT_EQ(messages.shown, QStringList{"El asistente ya se está ejecutando para esta empresa en otro puesto o en "
                                          "otra ventana. Espere a que termine y vuelva a abrirlo."});
    EXPECT_FALSE(module.IBDNegocio.connected());
    EXPECT_EQ(scalar(journalCount), 0);
    EXPECT_EQ(scalar(companyColumn), columnBefore);

    // Once the other run has ended, the run starts and holds the lock to its end.
    otherRun.release();
    EXPECT_TRUE(start_up::startUp(module, {"1", "1", database->path(), "7", kUser, kPassword, "x"}));
    EXPECT_EQ(scalar(journalCount), 1);
    EXPECT_FALSE(acquire(otherRun, 1));
}

TEST_F(RunLockTest, StartUpRefusesACompanyThatDoesNotExist) {
    TFormPrincipal module;
    Messages messages;
    EXPECT_FALSE(start_up::startUp(module, {"999", "1", database->path(), "7", kUser, kPassword, "x"}));
    EXPECT_EQ(messages.shown, QStringList{"La empresa 999 no existe en la base de datos: compruebe la empresa con la "
                                          "que se ha abierto el asistente."});
    EXPECT_FALSE(module.IBDNegocio.connected());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ASISTENTESERIESDIARIO'"), 0);
}

} // namespace
