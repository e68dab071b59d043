// The administrator connections: the central machine split and the paths it gives, the
// accounting connect with its lists against the Firebird server on this machine (the
// Windows paths resolved through the server's aliases), the ERP administrator connect
// from the settings store, the failure messages with their paths and without the
// password, and closing.
#include "AdminServer.h"
#include "SeriesFixture.h"

#include "opening/AdminConnections.h"
#include "opening/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using series_testing::Messages;
using zk::Value;

namespace {

// The tests append the path and a line break to this text and compare with startsWith, so the
// expected message reads text, path, "\r\n", then whatever reason the connect adds.
const QString kFailedAccounting =
    QStringLiteral("Atención, No consiguió conectar a la Base de Datos del Administrador de Zubal4 SQL\r\nRuta: ");
// The same shape for the ERP administrator, where the tests expect " - " before the reason.
const QString kFailedErp =
    QStringLiteral("Atención, No consiguió conectar a la Base de Datos del Administrador de Morvek2 SQL\r\nRuta: ");

// Each test drives the admin functions through the base fixture's module: setLink or useSettings
// prepares the input, a connect runs, and the outcome is read back from module->values, the
// connection and the two list datasets.
class AdminConnections : public series_testing::SeriesFixture {
protected:
    /// The company record's accounting link as the user has it on screen.
    void setLink(const QString& centralMachine, const QString& company = {}, const QString& year = {}) {
        // The record is put in edit and left there without a post, so the functions under test
        // have to read the pending field values.
        zk::TzkIBDataSet& e = module->tEmpresas;
        e.edit();
        // A null QString becomes an empty Value, while "" is stored as an empty string. So
        // setLink(x) with the defaults leaves company and year null, but an empty central machine
        // given as "" is still a string.
        auto set = [&](const char* field, const QString& v) {
            e.fieldByName(field).setValue(v.isNull() ? Value() : Value(v));
        };
        set("MAQUINACENTRALZ4", centralMachine);
        set("NOMBREEJERCICIOZ4", company);
        set("EJERCICIOZ4", year);
    }
    // The flag is set before each connect because a failed one clears it; without this a second
    // case in a loop would return early with no attempt and no message.
    bool connectAccounting() {
        module->values.accountingLinkFlag = true;
        return admin::connectAccountingAdministrator(*module);
    }
    // Reads the whole column by row number instead of stepping through the dataset. The tests
    // check the current row right after calling this, so it has to leave the cursor where the
    // connect put it.
    QStringList column(zk::DataSet& ds, const char* field) {
        QStringList out;
        const int i = ds.fieldByName(field).index();
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.recordAt(r)[size_t(i)].toString();
        return out;
    }
    /// Settings values in a file of their own.
    void useSettings(const std::map<QString, QString>& values) {
        // The override in place goes first: it puts back what was before it.
        settingsOverride.reset();
        // Assigning the new directory deletes the one from an earlier call, which is why the
        // override that used a file in it has to be gone by now.
        settingsDir = std::make_unique<QTemporaryDir>();
        settingsOverride = std::make_unique<settings::SettingsFileOverride>(settingsDir->filePath("settings.ini"));
        // The override is already in place here, so these writes land in the temporary settings
        // file. An empty map writes nothing, which gives the "no settings" case.
        for (const auto& [name, value] : values)
            settings::writeValue(settings::kMorvekKey, name, settings::Value(value));
    }

    // Declared before the override so that it is destroyed after it: members go in reverse order,
    // and the directory must outlive the override that points into it.
    std::unique_ptr<QTemporaryDir> settingsDir;
    std::unique_ptr<settings::SettingsFileOverride> settingsOverride;
};

// The cases share one module and depend on their order: the empty central machine at the end
// expects the server "C:\" and share "\" left by the case before it.
TEST_F(AdminConnections, CentralMachineGivesServerShareAndPath) {
    struct Case { QString central; QString server; QString share; QString path; };
    // A share name such as \\SERVIDOR\D\Programas splits into server "SERVIDOR" and share
    // "D:\Programas", joined again with a colon. Where the text already ends in "C:\", it is kept
    // whole as the server with "\" as the share, and the path gets neither a second colon nor a
    // doubled backslash.
    const Case cases[] = {
        {"\\\\SERVIDOR\\D\\Programas", "SERVIDOR", "D:\\Programas",
         "SERVIDOR:D:\\Programas\\Zubal4SQL\\Administrador\\AdministradorZubal4SQL.GDB"},
        {"\\\\SERVIDOR\\C", "SERVIDOR", "C:", "SERVIDOR:C:\\Zubal4SQL\\Administrador\\AdministradorZubal4SQL.GDB"},
        {"SERVIDOR:C:\\", "SERVIDOR:C:\\", "\\", "SERVIDOR:C:\\Zubal4SQL\\Administrador\\AdministradorZubal4SQL.GDB"},
        {"C:\\", "C:\\", "\\", "C:\\Zubal4SQL\\Administrador\\AdministradorZubal4SQL.GDB"},
        // Empty: server and share as the last split left them.
        {"", "C:\\", "\\", "C:\\Zubal4SQL\\Administrador\\AdministradorZubal4SQL.GDB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.central.toStdString());
        // The company name is built from the case's central machine so that it differs each time.
        // This shows that company and year are taken from the record even when an empty central
        // machine leaves server and share unchanged.
        setLink(c.central, "Empresa " + c.central, "2030");
        admin::splitCentralMachine(*module);
        EXPECT_EQ(module->values.centralServer, c.server);
        EXPECT_EQ(module->values.centralShare, c.share);
        EXPECT_EQ(admin::accountingAdminPath(module->values), c.path);
        EXPECT_EQ(module->values.accountingCompanyName, "Empresa " + c.central);
        EXPECT_EQ(module->values.accountingYear, "2030");
    }
    // Never split before: an empty central machine gives a colon and the folder.
    module->values.centralServer.clear();
    module->values.centralShare.clear();
    EXPECT_EQ(admin::accountingAdminPath(module->values), ":\\Zubal4SQL\\Administrador\\AdministradorZubal4SQL.GDB");
}

// The demo's accounting link: a central machine naming the program's own folder ("./")
// reaches the accounting administrator that folder holds under its Windows name, opened
// in-process with no server, whatever aliases a server's databases.conf declares for the
// Windows names (on a machine where the tests' server was set up, for "C:\...").
TEST_F(AdminConnections, ACentralMachineOfTheProgramsFolderReachesTheAdministratorItHolds) {
    auto accounting = testing_support::TestDatabase::fromTemplate("admz4.fdb");
    QTemporaryDir folder;
    // The link gives the template's database the file name that the connect looks for in the
    // working folder.
    ASSERT_TRUE(QFile::link(accounting->path(), folder.filePath(admin::kAccountingAdminFile)));
    struct WorkingFolder {
        explicit WorkingFolder(const QString& path) { QDir::setCurrent(path); }
        ~WorkingFolder() { QDir::setCurrent(before); }
        // The initializer runs before the constructor's body, so this holds the folder in use
        // before setCurrent changes it. The guard is declared after the temporary folder and is
        // therefore destroyed first, leaving that folder before it is removed.
        const QString before = QDir::currentPath();
    } workingFolder(folder.path());

    // Company and year are both the second entry of their lists, so the current-row checks below
    // can't pass merely because a list opened on its first row.
    setLink("./", "Sucursal Norte Ibérica, S.L.", "2026");
    Messages messages;
    ASSERT_TRUE(connectAccounting()) << messages.shown.join("|").toStdString();
    // Neither a server name nor a colon is put in front: "./" is joined directly to the file name,
    // and the path stays relative to the working folder.
    EXPECT_EQ(module->values.adminDatabasePath, "./" + admin::kAccountingAdminFile);
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(column(module->qEmpresas, "NOMBRE"),
              QStringList({"Distribuciones Ibéricas, S.L.", "Sucursal Norte Ibérica, S.L.", "Ñandú Importaciones, S.A."}));
    EXPECT_EQ(module->qEmpresas.fieldByName("NOMBRE").asString(), "Sucursal Norte Ibérica, S.L.");
    EXPECT_EQ(module->qEjercicios.fieldByName("EJERCICIO").asString(), "2026");
    // The module outlives this test's locals, so the connection is closed before the database and
    // the folder it uses go away.
    admin::closeAdministratorConnection(*module);
}

TEST_F(AdminConnections, AccountingConnectDoesNothingWithoutTheLinkFlag) {
    Messages messages;
    // The connect is called directly below because the fixture's helper would switch this flag on
    // again.
    module->values.accountingLinkFlag = false;
    EXPECT_FALSE(admin::connectAccountingAdministrator(*module));
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_TRUE(module->values.adminDatabasePath.isEmpty());
    EXPECT_FALSE(module->IBDAdministrador.connected());
}

TEST_F(AdminConnections, FailedAccountingConnectShowsThePathAndTheServersWordsOnce) {
    struct Case { QString central; QString path; QString serverWords; };
    // The empty case must come first: after the second one, the split would have left NOSUCHHOST
    // as the server and an empty central machine would reuse it.
    const Case cases[] = {
        // Empty before any split: a colon and the folder.
        {"", ":\\Zubal4SQL\\Administrador\\AdministradorZubal4SQL.GDB", "I/O error"},
        {"\\\\NOSUCHHOST\\C", "NOSUCHHOST:C:\\Zubal4SQL\\Administrador\\AdministradorZubal4SQL.GDB", "NOSUCHHOST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.central.toStdString());
        setLink(c.central, "Distribuciones Ibéricas, S.L.", "2025");
        // Created inside the loop so that the count of one below belongs to this case alone.
        Messages messages;
        EXPECT_FALSE(connectAccounting());
        EXPECT_FALSE(module->values.accountingLinkFlag);
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_TRUE(messages.shown[0].startsWith(kFailedAccounting + c.path + "\r\n")) << messages.shown[0].toStdString();
        EXPECT_TRUE(messages.shown[0].contains(c.serverWords)) << messages.shown[0].toStdString();
        EXPECT_FALSE(messages.shown[0].contains(testing_support::kPassword));
        // The attempted path stays in the values even though the connect failed.
        EXPECT_EQ(module->values.adminDatabasePath, c.path);
    }
}

TEST_F(AdminConnections, AccountingConnectOpensTheListsOnTheCompanyRecordsChoice) {
    REQUIRE_TEST_SERVER();
    // The demo company's own link: \\SERVIDOR\C, its company and 2025.
    module->values.accountingLinkFlag = true;
    // No setLink here: the fixture's company record is used as it stands, which is why the flag
    // was set by hand.
    ASSERT_TRUE(admin::connectAccountingAdministrator(*module));
    EXPECT_EQ(module->values.adminDatabasePath, "SERVIDOR:" + admin_server::kAccountingAlias);
    EXPECT_TRUE(module->values.accountingLinkFlag);
    EXPECT_EQ(module->values.accountingAdminUserId, 2);
    EXPECT_EQ(column(module->qEmpresas, "NOMBRE"),
              QStringList({"Distribuciones Ibéricas, S.L.", "Sucursal Norte Ibérica, S.L.", "Ñandú Importaciones, S.A."}));
    EXPECT_EQ(module->qEmpresas.fieldByName("NOMBRE").asString(), "Distribuciones Ibéricas, S.L.");
    EXPECT_EQ(column(module->qEjercicios, "EJERCICIO"), QStringList({"2025", "2026"}));
    EXPECT_EQ(module->qEjercicios.fieldByName("EJERCICIO").asString(), "2025");

    // Another choice, and the same database under a share with a folder.
    setLink("\\\\SERVIDOR\\D\\Programas", "Sucursal Norte Ibérica, S.L.", "2026");
    // Connects again without closing first, so the connect itself has to leave the old database
    // and reread both lists.
    ASSERT_TRUE(connectAccounting());
    EXPECT_EQ(module->values.adminDatabasePath,
              "SERVIDOR:D:\\Programas\\Zubal4SQL\\Administrador\\AdministradorZubal4SQL.GDB");
    EXPECT_EQ(module->qEmpresas.fieldByName("NOMBRE").asString(), "Sucursal Norte Ibérica, S.L.");
    EXPECT_EQ(module->qEjercicios.fieldByName("EJERCICIO").asString(), "2026");

    admin::closeAdministratorConnection(*module);
    EXPECT_FALSE(module->IBDAdministrador.connected());
    EXPECT_FALSE(module->qEmpresas.active());
    EXPECT_FALSE(module->qEjercicios.active());
}

TEST_F(AdminConnections, CompanyNoLongerThereLeavesTheListOnItsFirstRow) {
    REQUIRE_TEST_SERVER();
    setLink("\\\\SERVIDOR\\C", "Empresa que ya no existe", "2026");
    ASSERT_TRUE(connectAccounting());
    // recNo counts from 1. The year is still looked up on its own, so an unknown company does not
    // stop the list from standing on 2026.
    EXPECT_EQ(module->qEmpresas.recNo(), 1);
    EXPECT_EQ(module->qEmpresas.fieldByName("NOMBRE").asString(), "Distribuciones Ibéricas, S.L.");
    EXPECT_EQ(column(module->qEjercicios, "EJERCICIO"), QStringList({"2025", "2026"}));
    EXPECT_EQ(module->qEjercicios.fieldByName("EJERCICIO").asString(), "2026");
}

TEST_F(AdminConnections, WithoutAnAccountingSysdbaTheYearListIsEmpty) {
    REQUIRE_TEST_SERVER();
    // User 2 is the one the connect reports as accountingAdminUserId in the test above. With the
    // name changed the lookup finds nobody: the id becomes 0 and the year list is empty, yet the
    // connect succeeds without a message.
    admin_server::exec(admin_server::kAccountingAlias, {"UPDATE USUARIOS SET USUARIO_USU = 'OTRO' WHERE IDUSUARIOS_USU = 2"});
    setLink("\\\\SERVIDOR\\C", "Distribuciones Ibéricas, S.L.", "2025");
    Messages messages;
    EXPECT_TRUE(connectAccounting());
    EXPECT_EQ(module->values.accountingAdminUserId, 0);
    EXPECT_TRUE(module->qEjercicios.isEmpty());
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(AdminConnections, WrongPasswordIsReportedWithoutIt) {
    REQUIRE_TEST_SERVER();
    // The connect takes its password from the command line values, so changing it here is enough
    // to make the server refuse the login.
    module->commandLine.password = "Clave-Equivocada-42";
    setLink("\\\\SERVIDOR\\C");
    Messages messages;
    EXPECT_FALSE(connectAccounting());
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].startsWith(kFailedAccounting + "SERVIDOR:" + admin_server::kAccountingAlias + "\r\n"));
    EXPECT_FALSE(messages.shown[0].contains("Clave-Equivocada-42"));
}

TEST_F(AdminConnections, ErpAdministratorPathFromTheSettings) {
    auto local = testing_support::TestDatabase::fromTemplate("admq7.fdb");
    struct Case { std::map<QString, QString> values; QString path; };
    // In these cases the path stored under BDAdministradorQ7SQL is used unchanged, with no server
    // or share in front.
    const Case cases[] = {
        // The local machine, as the ERP shows it in any letter case: the stored path.
        {{{"UltimoRecursoCompartido", "C"}, {"UltimoServidor", "mi pc (c:)"}, {"BDAdministradorQ7SQL", local->path()}},
         local->path()},
        {{{"UltimoRecursoCompartido", "C"}, {"UltimoServidor", "Mi PC (C:)"}, {"BDAdministradorQ7SQL", local->path()}},
         local->path()},
        // No share and no server count as the same machine.
        {{{"BDAdministradorQ7SQL", local->path()}}, local->path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        useSettings(c.values);
        Messages messages;
        EXPECT_TRUE(admin::connectErpAdministrator(*module));
        EXPECT_EQ(module->values.adminDatabasePath, c.path);
        EXPECT_TRUE(module->IBDAdministrador.connected());
        EXPECT_TRUE(messages.shown.isEmpty());
        // Closed on every pass, so the next case's connected check can only come from its own
        // connect.
        admin::closeAdministratorConnection(*module);
        EXPECT_FALSE(module->IBDAdministrador.connected());
    }
}

TEST_F(AdminConnections, ErpAdministratorNotReachedIsReportedWithItsPath) {
    struct Case { std::map<QString, QString> values; QString path; };
    // With no settings the path is empty and the message goes straight from "Ruta: " to the line
    // break. With a remote server the path is built from server and share: "NOSUCHHOST", a colon,
    // "C", then ":\Morvek2SQL\..." and the file.
    const Case cases[] = {
        {{}, ""},  // no settings at all
        {{{"UltimoRecursoCompartido", "C"}, {"UltimoServidor", "NOSUCHHOST"}},
         "NOSUCHHOST:C:\\Morvek2SQL\\Administrador\\AdministracionQ7.GDB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        useSettings(c.values);
        Messages messages;
        EXPECT_FALSE(admin::connectErpAdministrator(*module));
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_TRUE(messages.shown[0].startsWith(kFailedErp + c.path + "\r\n - ")) << messages.shown[0].toStdString();
        // Something must follow the " - ", so a message with an empty reason fails here.
        EXPECT_GT(messages.shown[0].size(), (kFailedErp + c.path + "\r\n - ").size());
        EXPECT_FALSE(messages.shown[0].contains(testing_support::kPassword));
    }
}

// The accounting lists of a connection being left are closed with it, whether it is left
// by closing or for another database, reached or not: a later visit never shows them.
TEST_F(AdminConnections, LeavingTheConnectionClosesItsLists) {
    auto accounting = testing_support::TestDatabase::fromTemplate("admz4.fdb");
    auto erp = testing_support::TestDatabase::fromTemplate("admq7.fdb");
    struct Case {
        const char* name;
        std::function<void()> leave;
        bool connectedAfter;
    };
    // The lambdas capture the test's locals by reference and run inside the loop below, while both
    // databases still exist.
    const Case cases[] = {
        {"closed", [&] { admin::closeAdministratorConnection(*module); }, false},
        {"for the ERP administrator, not reached",
         [&] {
             useSettings({{"BDAdministradorQ7SQL", "/no/such/AdministracionQ7.GDB"}});
             EXPECT_FALSE(admin::connectErpAdministrator(*module));
         },
         false},
        {"for the ERP administrator",
         [&] {
             useSettings({{"BDAdministradorQ7SQL", erp->path()}});
             EXPECT_TRUE(admin::connectErpAdministrator(*module));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The accounting administrator with its lists read, as the connect leaves it.
        db::Connection& connection = module->IBDAdministrador;
        // The connection is set up by hand because the database lies at the test's own path, not
        // at one built from a central machine. Each pass starts by dropping the previous
        // connection and its parameters, which would otherwise pile up.
        connection.disconnect();
        connection.params().clear();
        connection.setDatabaseName(accounting->path());
        connection.params() << QStringLiteral("user_name=") + testing_support::kUser
                            << QStringLiteral("password=") + testing_support::kPassword;
        connection.connect();
        // The lists are read inside this transaction, so it has to be started after the connect
        // and before readAccountingLists.
        module->IBTAdministrador.start();
        admin::readAccountingLists(*module);
        // Both lists must really be open at this point; otherwise the checks after leave() would
        // pass without anything having been closed.
        ASSERT_EQ(module->qEmpresas.recordCount(), 3);
        ASSERT_TRUE(module->qEjercicios.active());

        Messages messages;
        c.leave();
        EXPECT_FALSE(module->qEmpresas.active());
        EXPECT_FALSE(module->qEjercicios.active());
        EXPECT_EQ(module->IBDAdministrador.connected(), c.connectedAfter);
        // Needed after the last case, which leaves the ERP administrator connected; for the others
        // it is a second close on a connection already down.
        admin::closeAdministratorConnection(*module);
    }
}

TEST_F(AdminConnections, ErpAdministratorOnTheServerTheErpLastUsed) {
    REQUIRE_TEST_SERVER();
    useSettings({{"UltimoRecursoCompartido", "C"}, {"UltimoServidor", "SERVIDOR"}});
    Messages messages;
    ASSERT_TRUE(admin::connectErpAdministrator(*module));
    EXPECT_EQ(module->values.adminDatabasePath, "SERVIDOR:" + admin_server::kErpAlias);
    EXPECT_TRUE(messages.shown.isEmpty());
    // A query of its own shows that the connection can be used, beyond being reported as
    // connected, and that the ERP database is the one behind the alias.
    zk::TzkIBQuery& q = module->qConsultasAd;
    q.SQL() = QStringList{"SELECT COUNT(*) AS N FROM USUARIOS"};
    q.open();
    EXPECT_EQ(q.fieldByName("N").asInteger(), 6);
    admin::closeAdministratorConnection(*module);
    EXPECT_FALSE(module->IBDAdministrador.connected());
    EXPECT_TRUE(messages.shown.isEmpty());
}

} // namespace
