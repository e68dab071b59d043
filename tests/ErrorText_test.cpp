// What the user reads of the database's usual failures: a Spanish sentence first, the
// server's own text after "Detalle:"; other errors as they are. The errors are the real
// ones, made on throwaway databases (the wrong password through the test server).
#include "AdminServer.h"
#include "TestDatabase.h"

#include "components/ErrorText.h"
#include "db/Error.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testing_support;

namespace {

/// The error `action` raises.
db::Error errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const db::Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return db::Error(QString());
}

void expectExplained(const db::Error& e, const QString& sentence) {
    const QString shown = zk::errorText(e);
    EXPECT_EQ(shown, sentence + "\r\n\r\nDetalle:\r\n" + e.message()) << shown.toStdString();
    EXPECT_FALSE(e.message().isEmpty());
}

TEST(ErrorText, UsualFailuresComeWithTheirSpanishSentenceAndKeepTheServersText) {
    auto database = TestDatabase::fromTemplate("demo.fdb");
    auto first = database->open();
    auto second = database->open();

    // A code that exists in the year already.
    first->exec("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, EMPRESA, EJERCICIO) "
                "VALUES (900, 'A26', 'Primera', 1, 2026)");
    expectExplained(errorOf([&] {
                        first->exec("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, EMPRESA, "
                                    "EJERCICIO) VALUES (901, 'A26', 'Segunda', 1, 2026)");
                    }),
                    "Ya existe una serie con el código A26 en el ejercicio 2026.");
    // Another key that must not repeat.
    expectExplained(errorOf([&] {
                        first->exec("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, EMPRESA, "
                                    "EJERCICIO) VALUES (900, 'X26', 'Otra', 1, 2026)");
                    }),
                    "Ya existe un registro con esos mismos datos, que no se pueden repetir.");

    // A record another user is changing and has not committed.
    {
        db::Statement hold(&second->connection, &second->transaction);
        hold.setSql("UPDATE EMPRESAS SET TELEFONO1 = '1' WHERE IDEMPRESAS = 1");
        hold.execute();
        expectExplained(errorOf([&] { first->exec("UPDATE EMPRESAS SET TELEFONO1 = '2' WHERE IDEMPRESAS = 1"); }),
                        "Otro usuario está modificando estos mismos datos en este momento; vuelva a intentarlo.");
        second->transaction.rollback();
    }

    // A database that is not there.
    expectExplained(errorOf([&] {
                        db::Connection c;
                        c.setDatabaseName(database->folder() + "/no-existe.fdb");
                        c.params() << "user_name=SYSDBA" << "password=x";
                        c.connect();
                    }),
                    "No se encuentra la base de datos o no se puede llegar a ella: compruebe la ruta, el nombre del "
                    "servidor y que el servidor esté en marcha.");

    // Anything else shows its own text alone.
    const db::Error syntax = errorOf([&] { first->exec("UPDATE NO_EXISTE SET X = 1"); });
    EXPECT_EQ(zk::errorText(syntax), syntax.message());
    EXPECT_EQ(zk::errorText(std::runtime_error("texto propio")), "texto propio");
}

TEST(ErrorText, AWrongPasswordSaysSo) {
    const QString unavailable = admin_server::prepare();
    if (!unavailable.isEmpty())
        GTEST_SKIP() << "sin servidor de pruebas: " << unavailable.toStdString();
    const db::Error e = errorOf([] {
        db::Connection c;
        c.setDatabaseName("SERVIDOR:" + admin_server::kAccountingAlias);
        c.params() << QStringLiteral("user_name=") + kUser << "password=no-es-esta";
        c.connect();
    });
    expectExplained(e, "El usuario o la contraseña no son correctos.");
}

} // namespace
