// What the user reads of the database's usual failures: a Spanish sentence first, the
// server's own text after "Detalle:"; other errors as they are. The errors are the real
// ones, made on throwaway databases (the wrong password through the test server).
#include "AdminServer.h"
#include "TestDatabase.h"

#include "components/ErrorText.h"
#include "db/Error.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <pwd.h>
#include <unistd.h>

using namespace testing_support;

namespace {

/// The error `action` raises.
db::Error errorOf(const std::function<void()>& action) {
    // Only db::Error is caught; an exception of another type leaves this function and fails the
    // test through the framework.
    try {
        action();
    } catch (const db::Error& e) {
        return e;
    }
    // ADD_FAILURE records the failure without stopping, so the function still has to return
    // something: an error with a null text, which the caller goes on to examine.
    ADD_FAILURE() << "no error";
    return db::Error(QString());
}

// Checks the whole text shown, line breaks included, so a missing sentence, a different one or an
// altered server text all fail.
void expectExplained(const db::Error& e, const QString& sentence) {
    const QString shown = zk::errorText(e);
    EXPECT_EQ(shown, sentence + "\r\n\r\nDetalle:\r\n" + e.message()) << shown.toStdString();
    // The comparison above would also hold if both sides ended with nothing after "Detalle:", so
    // the server's text must be shown to exist.
    EXPECT_FALSE(e.message().isEmpty());
}

TEST(ErrorText, UsualFailuresComeWithTheirSpanishSentenceAndKeepTheServersText) {
    auto database = TestDatabase::fromTemplate("demo.fdb");
    // Two sessions on one database: `first` meets the errors, while `second` plays the other user
    // whose change is still pending.
    auto first = database->open();
    auto second = database->open();

    // A code that exists in the year already.
    first->exec("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, EMPRESA, EJERCICIO) "
                "VALUES (900, 'A26', 'Primera', 1, 2026)");
    // The ids differ (900 and 901), so what collides is the code A26 in year 2026. The sentence
    // has to name both values.
    expectExplained(errorOf([&] {
                        first->exec("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, EMPRESA, "
                                    "EJERCICIO) VALUES (901, 'A26', 'Segunda', 1, 2026)");
                    }),
                    "Ya existe una serie con el código A26 en el ejercicio 2026.");
    // Another key that must not repeat.
    expectExplained(errorOf([&] {
                        // Here the code X26 is new and the id 900 is the repeated one, so the
                        // general sentence is expected instead of the one about series codes.
                        first->exec("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, EMPRESA, "
                                    "EJERCICIO) VALUES (900, 'X26', 'Otra', 1, 2026)");
                    }),
                    "Ya existe un registro con esos mismos datos, que no se pueden repetir.");

    // A record another user is changing and has not committed.
    {
        // The update runs in the second session's transaction and stays uncommitted, which keeps
        // the row of company 1 locked. Both sessions are driven by this one thread: if `first`
        // waited for the lock, the rollback that frees it would never be reached.
        db::Statement hold(&second->connection, &second->transaction);
        hold.setSql("UPDATE EMPRESAS SET TELEFONO1 = '1' WHERE IDEMPRESAS = 1");
        hold.execute();
        expectExplained(errorOf([&] { first->exec("UPDATE EMPRESAS SET TELEFONO1 = '2' WHERE IDEMPRESAS = 1"); }),
                        "Otro usuario está modificando estos mismos datos en este momento; vuelva a intentarlo.");
        second->transaction.rollback();
    }

    // A database that is not there.
    expectExplained(errorOf([&] {
                        // The folder exists and the file does not, so the attach fails on the
                        // path. The sentence must speak of the missing database although the
                        // password given is a made-up one.
                        db::Connection c;
                        c.setDatabaseName(database->folder() + "/no-existe.fdb");
                        c.params() << "user_name=SYSDBA" << "password=x";
                        c.connect();
                    }),
                    "No se encuentra la base de datos o no se puede llegar a ella: compruebe la ruta, el nombre del "
                    "servidor y que el servidor esté en marcha.");

    // Anything else shows its own text alone.
    const db::Error syntax = errorOf([&] { first->exec("UPDATE NO_EXISTE SET X = 1"); });
    // An unknown table is not among the usual failures: the text must equal the server's message
    // exactly, with neither a sentence nor "Detalle:" added.
    EXPECT_EQ(zk::errorText(syntax), syntax.message());
    // Exceptions that do not come from the database are accepted too, and keep their own text.
    EXPECT_EQ(zk::errorText(std::runtime_error("texto propio")), "texto propio");
}

// Needs a running server, since Firebird's embedded engine opens a file without checking the
// password.
TEST(ErrorText, AWrongPasswordSaysSo) {
    // An empty result means the server is ready; otherwise it holds the reason, which is shown
    // when the test is skipped.
    const QString unavailable = admin_server::prepare();
    if (!unavailable.isEmpty())
        GTEST_SKIP() << "sin servidor de pruebas: " << unavailable.toStdString();
    const db::Error e = errorOf([] {
        db::Connection c;
        // The "host:alias" form sends the attach through the server, which finds the database by
        // its alias.
        c.setDatabaseName("SERVIDOR:" + admin_server::kAccountingAlias);
        // The user name is the usual one, so the password alone is wrong.
        c.params() << QStringLiteral("user_name=") + kUser << "password=no-es-esta";
        c.connect();
    });
    expectExplained(e, "El usuario o la contraseña no son correctos.");
}

// The sentence is chosen by every code of the server's status and by the system's error
// number beneath an I/O error, not by the first code alone.
TEST(ErrorText, TheSentenceFollowsTheReasonBeneathThePrimaryCode) {
    // Sentences that more than one case expects, or that are long, are named here. This one serves
    // both a missing file and an unreachable server.
    const QString notFound = "No se encuentra la base de datos o no se puede llegar a ella: compruebe la ruta, el "
                             "nombre del servidor y que el servidor esté en marcha.";
    const QString noWrite = "No hay permiso para escribir en el archivo de la base de datos: el archivo o su carpeta "
                            "son de solo lectura para el servidor. Compruebe sus permisos.";
    const QString noAccess = "El servidor no tiene permiso para abrir el archivo de la base de datos o para entrar "
                             "en su carpeta: compruebe sus permisos.";
    const QString diskFull = "No queda espacio libre en el disco de la base de datos: libere espacio y vuelva a "
                             "intentarlo.";
    const QString writeFailure = "No se pudo escribir en el archivo de la base de datos (el disco está lleno o ha "
                                 "fallado): compruebe el disco y vuelva a intentarlo.";
    const QString otherIo = "El servidor no pudo abrir o usar el archivo de la base de datos: compruebe que el archivo "
                            "esté bien y que el servidor pueda usarlo.";
    const QString inUse = "La base de datos está en uso por otro programa, que tiene abierto su archivo directamente, "
                          "sin pasar por el servidor (por ejemplo, otra ventana del asistente): espere a que termine o "
                          "ciérrelo y vuelva a intentarlo.";
    const QString writing = "Otro usuario está grabando estos mismos datos en este momento; vuelva a intentarlo "
                            "dentro de un momento.";
    const QString changing = "Otro usuario está modificando estos mismos datos en este momento; vuelva a intentarlo.";
    // One server status built by hand and the sentence it must give. This covers failures that are
    // hard to provoke for real, such as a full disk or Windows errors on another system.
    struct Case {
        const char* what;
        // The status codes in the server's order, never empty: the first is also passed as the
        // error's primary code.
        std::vector<long> codes;
        // The values the server puts in its message. They can decide the sentence: code 335544352
        // with "read-write", "database" means a file that cannot be written, but with "INSERT",
        // "TABLE" a missing privilege.
        QStringList arguments;
        // At most one of the two is set, and 0 means no system error. They are kept apart because
        // the same number differs by system: 5 is a device error in the Unix case and access
        // denied in the Windows one.
        long unixError, windowsError;
        // Not enough to choose by: "28000" comes with a read-only file, a missing privilege and a
        // wrong password, each with its own sentence.
        QString sqlState;
        QString sentence;
        // Set in the one case whose codes do not say that the conflicting key is still
        // uncommitted; the other two pending-key cases carry a lock code besides 335544665.
        bool keyNotCommitted = false;
    };
    // Many cases differ in a single detail. With codes 335544344 and 335544734, Unix error 2 gives
    // `notFound`, 13 gives `noAccess` and 30 gives `noWrite`. Order must not matter either:
    // 335544665 comes second in the lock time-out case and still gives `writing`.
    const Case cases[] = {
        {"open, no such file", {335544344, 335544734}, {"open", "/x.fdb"}, 2, 0, "08001", notFound},
        {"open, no such folder", {335544344, 335544734}, {"open", "/x/y.fdb"}, 20, 0, "08001", notFound},
        {"open, Windows path not found", {335544344, 335544734}, {"CreateFile (open)", "C:\\x.fdb"}, 0, 3, "08001",
         notFound},
        {"open, permission refused", {335544344, 335544734}, {"open", "/x.fdb"}, 13, 0, "08001", noAccess},
        {"folder that may not be entered", {335544373}, {"stat"}, 13, 0, "HY000", noAccess},
        {"open, read-only file system", {335544344, 335544734}, {"open", "/x.fdb"}, 30, 0, "08001", noWrite},
        {"open, Windows access denied", {335544344, 335544734}, {"CreateFile (open)", "C:\\x.fdb"}, 0, 5, "08001",
         noAccess},
        {"write, disk full", {335544344, 335544737}, {"write", "/x.fdb"}, 28, 0, "08001", diskFull},
        {"write, Windows disk full", {335544344, 335544737}, {"WriteFile", "C:\\x.fdb"}, 0, 112, "08001", diskFull},
        {"write, device error", {335544344, 335544737}, {"write", "/x.fdb"}, 5, 0, "08001", writeFailure},
        {"I/O error of no known reason", {335544344}, {"open", "/x.fdb"}, 0, 0, "08001", otherIo},
        {"file another program has open, embedded", {335544344, 335545107}, {"lock", "/x.fdb"}, 0, 0, "08001", inUse},
        {"file another program has locked", {335544344, 335544734}, {"lock", "/x.fdb"}, 11, 0, "08001", inUse},
        {"file another program has open, Windows", {335544344, 335544734}, {"CreateFile (open)", "C:\\x.fdb"}, 0, 32,
         "08001", inUse},
        {"file opened for reading only", {335544352}, {"read-write", "database", "/x.fdb"}, 0, 0, "28000", noWrite},
        {"privilege on a table", {335544352}, {"INSERT", "TABLE", "T"}, 0, 0, "28000",
         "El usuario no tiene permiso para hacer esta operación en la base de datos."},
        {"wrong password", {335544472}, {}, 0, 0, "28000", "El usuario o la contraseña no son correctos."},
        {"not a database", {335544323}, {"/x.fdb"}, 0, 0, "HY000",
         "El archivo indicado no es una base de datos: compruebe la ruta."},
        {"database of another version", {335544379}, {"/x.fdb"}, 0, 0, "HY000",
         "La base de datos es de una versión que este servidor no sabe abrir."},
        {"database set read-only", {335544765}, {}, 0, 0, "25006",
         "La base de datos está marcada como de solo lectura: no se puede grabar en ella."},
        {"key another user inserts", {335544665, 335545072}, {"PK_T", "T", "(\"ID\" = 1)"}, 0, 0, "23000", writing,
         true},
        {"key another user inserts, no wait", {335544665, 335544345, 335544878}, {"PK_T", "T"}, 0, 0, "23000",
         writing},
        {"key another user inserts, lock time-out", {335544510, 335544665}, {"PK_T", "T"}, 0, 0, "40001", writing},
        {"row another user changes", {335544336, 335544451, 335544878}, {}, 0, 0, "40001", changing},
        {"row another user locks", {335544345, 335544878}, {}, 0, 0, "40001", changing},
        {"unreachable server", {335544721}, {"SERVIDOR"}, 0, 0, "08006", notFound},
        {"record other data refers to", {335544466, 335544839, 335545072}, {"FK_T", "T", "(\"ID\" = 1)"}, 0, 0, "23000",
         "Otros datos de la base de datos usan este registro, o otro usuario los está grabando en este momento: "
         "mientras lo usen no se puede borrar."},
        {"reference to a missing record", {335544466, 335544838, 335545072}, {"FK_T", "T", "(\"ID\" = 1)"}, 0, 0,
         "23000", "Estos datos se refieren a un registro que no existe o que otro usuario está borrando en este momento."},
        {"foreign key, no reason given", {335544466}, {"FK_T", "T"}, 0, 0, "23000",
         "Estos datos no cumplen un enlace entre tablas que exige la base de datos."},
    };
    for (const Case& c : cases) {
        const db::Error e("texto del servidor", c.codes.front(), c.sqlState,
                          db::ServerStatus{c.codes, c.arguments, c.unixError, c.windowsError, c.keyNotCommitted});
        // A mismatch does not end the loop, so one run reports every case that fails, by its
        // description.
        EXPECT_EQ(zk::errorText(e), c.sentence + "\r\n\r\nDetalle:\r\ntexto del servidor") << c.what;
    }
}

// A key another user has inserted and not committed: the server refuses it at once, and
// once that user rolls back the same row can be written. It is no repeated value.
TEST(ErrorText, AKeyAnotherUserIsInsertingIsNotARepeatedValue) {
    auto database = TestDatabase::fromTemplate("demo.fdb");
    auto first = database->open();
    auto second = database->open();
    // Both sessions use this same text, so the row refused first and accepted later is identical.
    const QString insert = "INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, EMPRESA, EJERCICIO) "
                           "VALUES (950, 'Z26', 'Nueva', 1, 2026)";
    {
        // The statement ends with this block but the transaction stays open, so the row remains
        // inserted and uncommitted.
        db::Statement pending(&first->connection, &first->transaction);
        pending.setSql(insert);
        pending.execute();
    }
    const db::Error e = errorOf([&] { second->exec(insert); });
    expectExplained(e, "Otro usuario está grabando estos mismos datos en este momento; vuelva a intentarlo dentro "
                       "de un momento.");
    // Removes the pending row, and with it the only obstacle to the second session's insert.
    first->transaction.rollback();
    second->exec(insert);
    EXPECT_EQ(second->scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE IDSERIESFACTURAS = 950").toInt(), 1);
}

// A file that is not a database, and one the server may only read.
TEST(ErrorText, AFileThatIsNotADatabaseSaysSo) {
    // Used for its temporary folder; the database itself is not opened.
    auto database = TestDatabase::createEmpty();
    const QString path = database->folder() + "/ruido.fdb";
    QFile noise(path);
    ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(2026);
    QByteArray bytes(64 * 1024, '\0');
    for (char& b : bytes)
        b = char(random());
    noise.write(bytes);
    // Closing flushes what QFile still buffers, so that the whole 64 KiB is on disk before the
    // attach reads it.
    noise.close();
    const db::Error e = errorOf([&] {
        db::Connection c;
        c.setDatabaseName(path);
        // Valid credentials leave the file's contents as the reason for the failure.
        c.params() << QStringLiteral("user_name=") + kUser << QStringLiteral("password=") + kPassword;
        c.connect();
    });
    expectExplained(e, "El archivo indicado no es una base de datos: compruebe la ruta.");
}

/// Runs as another user (effective ids) while alive, so that file modes apply to a test
/// run as root; `active()` is false when the process may not change its ids.
class EffectiveUser {
public:
    // Does nothing unless the process is root.
    EffectiveUser(uid_t uid, gid_t gid) {
        if (geteuid() != 0)
            return;
        // The group goes first: once the effective user is no longer root, the process may not
        // switch to another group.
        m_active = setegid(gid) == 0 && seteuid(uid) == 0;
        // The group may have changed before the user change failed, so it is put back.
        if (!m_active)
            setegid(0);
    }
    // Undoes the change in the opposite order: root must be regained before the group can be set.
    // It can be, because seteuid leaves the saved user id as root.
    ~EffectiveUser() {
        if (m_active) {
            [[maybe_unused]] const int u = seteuid(0);
            [[maybe_unused]] const int g = setegid(0);
        }
    }
    bool active() const { return m_active; }

private:
    bool m_active = false;
};

TEST(ErrorText, ADatabaseFileTheServerMayOnlyReadSaysSoRatherThanBlamingThePassword) {
    auto database = TestDatabase::fromTemplate("empty.fdb");
    // Read for everyone and write for nobody, the owner included.
    ASSERT_TRUE(QFile::setPermissions(database->path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    auto connect = [&] {
        db::Connection c;
        database->configure(c);
        c.connect();
    };
    // Declared outside the branches so that the checks run after `serverUser` is gone and the
    // process has its own ids again.
    db::Error e{QString()};
    if (geteuid() == 0) {
        // Root writes whatever the mode says: the attach is made as the server's own
        // user, as an installed server makes it (its lock folder belongs to that user).
        const passwd* server = getpwnam("firebird");
        // getpwnam gives null when the system has no such account.
        if (!server)
            GTEST_SKIP() << "se ejecuta como root y no hay usuario firebird con el que abrir el archivo: los "
                            "permisos del archivo no le impiden escribir";
        // Lives until the end of this branch, so the attach below runs under the server's user.
        EffectiveUser serverUser(server->pw_uid, server->pw_gid);
        if (!serverUser.active())
            GTEST_SKIP() << "se ejecuta como root y no puede actuar como otro usuario: los permisos del archivo "
                            "no le impiden escribir";
        e = errorOf(connect);
    } else {
        e = errorOf(connect);
    }
    expectExplained(e, "No hay permiso para escribir en el archivo de la base de datos: el archivo o su carpeta son "
                       "de solo lectura para el servidor. Compruebe sus permisos.");
    // Other failures share this sentence, such as a read-only file system; "read-write" in the
    // server's text shows that this one came from opening the file for writing.
    EXPECT_TRUE(e.message().contains("read-write")) << e.what();
}

} // namespace
