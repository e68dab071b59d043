// One run per company at a time: the run lock on a throwaway database, two runs in one
// process (each lock on a connection of its own, as two programs would hold it), and
// start-up refusing a second run before it writes anything.
#include "TestDatabase.h"
#include "TestMessages.h"

#include "opening/Principal.h"
#include "opening/RunLock.h"
#include "opening/StartUp.h"
#include "app/WizardLoop.h"
#include "wizard/Asistente2.h"

#include <QDateTime>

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
    {
        // The refusal names the other run and offers to end it: answered No.
        Messages messages(false);
        EXPECT_FALSE(start_up::startUp(module, {"1", "1", database->path(), "7", kUser, kPassword, "x"}));
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_TRUE(messages.shown[0].startsWith("El asistente ya se está ejecutando para esta empresa en otro puesto o "
                                                 "en otra ventana. Espere a que termine y vuelva a abrirlo.\r\n\r\n"
                                                 "Lo está ejecutando el usuario SYSDBA, "))
            << messages.shown[0].toStdString();
        EXPECT_EQ(messages.kinds, std::vector<zk::MessageKind>{zk::MessageKind::Question});
        EXPECT_FALSE(module.IBDNegocio.connected());
        EXPECT_TRUE(otherRun.stillHeld());
    }
    EXPECT_EQ(scalar(journalCount), 0);
    EXPECT_EQ(scalar(companyColumn), columnBefore);

    // Once the other run has ended, the run starts and holds the lock to its end.
    otherRun.release();
    EXPECT_TRUE(start_up::startUp(module, {"1", "1", database->path(), "7", kUser, kPassword, "x"}));
    EXPECT_EQ(scalar(journalCount), 1);
    EXPECT_FALSE(acquire(otherRun, 1));
}

// The holder is found in the server's list of attachments by the connection the lock row
// names: who, from where and since when.
TEST_F(RunLockTest, ARefusedRunIsToldWhoHoldsTheLockAndSinceWhen) {
    run_lock::RunLock otherRun;
    ASSERT_TRUE(acquire(otherRun, 1));
    const QDateTime taken = QDateTime::currentDateTime();
    run_lock::RunLock second;
    ASSERT_FALSE(acquire(second, 1));
    ASSERT_TRUE(second.holder());
    const run_lock::Holder& h = *second.holder();
    EXPECT_EQ(h.attachmentId, scalar("SELECT CONEXION FROM ASISTENTESERIESBLOQUEO WHERE EMPRESA = 1"));
    EXPECT_EQ(h.user, "SYSDBA");
    EXPECT_LE(std::abs(h.since.secsTo(taken)), 60);
    const QString words = run_lock::describe(h);
    EXPECT_TRUE(words.startsWith("el usuario SYSDBA, en ")) << words.toStdString();
    EXPECT_TRUE(words.endsWith(h.since.toString(" 'desde el' dd/MM/yyyy 'a las' HH:mm"))) << words.toStdString();
    // A machine, a program and its process, as a server reports a remote client.
    const run_lock::Holder remote{7, "SYSDBA", "192.168.1.20", "PC-ALMACEN", "C:\\Morvek2SQL\\AsistenteSeries.exe", 4321,
                                  QDateTime(QDate(2026, 12, 14), QTime(10, 23))};
    EXPECT_EQ(run_lock::describe(remote), "el usuario SYSDBA, en el equipo PC-ALMACEN (192.168.1.20), con el programa "
                                          "AsistenteSeries.exe (proceso 4321), desde el 14/12/2026 a las 10:23");
}

// A holder that no longer answers (a machine switched off keeps its connection until the
// server notices, hours later) is ended by SYSDBA once confirmed, and the run starts.
TEST_F(RunLockTest, SysdbaEndsAHolderThatNoLongerAnswersOnceConfirmed) {
    auto otherRun = std::make_unique<run_lock::RunLock>();
    ASSERT_TRUE(acquire(*otherRun, 1));
    TFormPrincipal module;
    Messages messages(true);
    ASSERT_TRUE(start_up::startUp(module, {"1", "1", database->path(), "7", kUser, kPassword, "x"}));
    ASSERT_EQ(messages.kinds.size(), 1u);
    EXPECT_EQ(messages.kinds[0], zk::MessageKind::Question);
    EXPECT_TRUE(messages.shown[0].endsWith("¿Desea terminar su conexión con la base de datos y continuar aquí? Hágalo "
                                           "solo si está seguro de que el asistente ya no está abierto en ese puesto."));
    // The ended run finds out before its next process; the new one holds the lock.
    EXPECT_FALSE(otherRun->stillHeld());
    EXPECT_TRUE(start_up::runLockStands(module));
    run_lock::RunLock third;
    EXPECT_FALSE(acquire(third, 1));
    otherRun.reset();
}

// The lock's connection ended alone (by the server, an administrator, a network cut) lets
// a second run of the company start: the first finds out before its next process and
// stops, writing nothing more.
TEST_F(RunLockTest, ARunWhoseLockConnectionIsEndedStopsBeforeItsNextProcess) {
    TFormPrincipal module;
    Messages messages;
    WizardLoop loop;
    loop.showOpeningStep = [](TFormPrincipal&) {
        return TFormAsistente1::Choice{TFormAsistente1::Choice::Outcome::Continue, 2026};
    };
    std::vector<int> menus, processes;
    loop.showProcessMenu = [&](TFormPrincipal&, const RunKey&) {
        menus.push_back(int(menus.size()));
        if (menus.size() == 2) {
            // The server ends the lock's connection, as DELETE FROM MON$ATTACHMENTS does.
            auto admin = database->open();
            admin->exec("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = "
                        "(SELECT CONEXION FROM ASISTENTESERIESBLOQUEO WHERE EMPRESA = 1)");
            // Another run of the company may start now.
            run_lock::RunLock second;
            EXPECT_TRUE(acquire(second, 1));
        }
        return menus.size() > 2 ? TFormAsistente2::Choice{0, true} : TFormAsistente2::Choice{2, false};
    };
    loop.showUpdateDialog = [&](TFormPrincipal&, const RunKey&, int process) { processes.push_back(process); };
    EXPECT_FALSE(loop.run(module, {"1", "1", database->path(), "7", kUser, kPassword, "x"}));
    EXPECT_EQ(menus.size(), 2u);
    EXPECT_EQ(processes, std::vector<int>{2});  // the first process only
    EXPECT_EQ(messages.shown, QStringList{start_up::kLockLost});
    EXPECT_FALSE(module.IBDNegocio.connected());
}

// "Deshacer apertura" writes as a process does: a menu whose run has lost its lock says
// so and ends the run instead.
TEST_F(RunLockTest, TheMenusUndoIsNotRunOnceTheLockIsLost) {
    TFormPrincipal module;
    ASSERT_TRUE(start_up::startUp(module, {"1", "1", database->path(), "7", kUser, kPassword, "x"}));
    const RunKey key{1, 1, 2026};
    module.prepareRun(key);
    TFormAsistente2 menu(module, key);
    database->open()->exec("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = "
                           "(SELECT CONEXION FROM ASISTENTESERIESBLOQUEO WHERE EMPRESA = 1)");
    Messages messages;
    menu.undoOpening();
    EXPECT_EQ(messages.shown, QStringList{start_up::kLockLost});
    EXPECT_TRUE(menu.choice().lockLost);
    EXPECT_EQ(menu.result(), QDialog::Accepted);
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

// A database that is not the ERP's business database (the accounting administrator's has
// a company 1 too), and a company group that is not the company's, are refused in Spanish
// before anything of the wizard's is made.
TEST(StartUpRefusal, ADatabaseOrAGroupThatIsNotTheCompanysLeavesTheDatabaseAsItWas) {
    struct Case { const char* database; const char* group; QString message; };
    const Case cases[] = {
        {"admz4.fdb", "1",
         "La base de datos %1 no es una base de datos de empresa de Morvek2 SQL: no tiene las tablas ASISTENTESERIES, "
         "SERIESFACTURAS, SERIESDOCUMENTOS, FORMULARIOS, ACTIVIDADSERIE, FILTROSBUSQUEDAS, PREFERENCIASUSUARIOS, "
         "CONFPROD, MONEDAS, TABLAIVA, ALMACENES, AGENTESVENTA y RUTAS ni la columna GRUPOEMPRESAS de EMPRESAS. "
         "Compruebe la base de datos con la que se ha abierto el asistente."},
        {"demo.fdb", "999",
         "La empresa 1 no es del grupo de empresas 999 sino del 1: compruebe el grupo de empresas con el que se ha "
         "abierto el asistente."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.database);
        auto database = TestDatabase::fromTemplate(c.database);
        auto relations = [&] {
            return database->open()->scalar("SELECT COUNT(*) FROM RDB$RELATIONS").toInt();
        };
        const int before = relations();
        TFormPrincipal module;
        Messages messages;
        EXPECT_FALSE(start_up::startUp(module, {"1", c.group, database->path(), "7", kUser, kPassword, "x"}));
        EXPECT_EQ(messages.shown, QStringList{QString(c.message).replace("%1", database->path())});
        EXPECT_FALSE(module.IBDNegocio.connected());
        EXPECT_EQ(relations(), before);
    }
}

} // namespace
