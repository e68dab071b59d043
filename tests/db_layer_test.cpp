// The SQL server interface against real embedded databases.
#include "TestDatabase.h"

#include "db/Error.h"
#include "db/SqlParams.h"
#include "db/Win1252.h"

#include <gtest/gtest.h>



#include <set>

using namespace testing_support;
using db::Value;

namespace {

class DbLayer : public ::testing::Test {
protected:
    void SetUp() override {
        database = TestDatabase::createEmpty();
        session = database->open();
        session->exec("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, S16 SMALLINT, I32 INTEGER, "
                      "DBL DOUBLE PRECISION, TXT VARCHAR(35), FIX CHAR(4), TS DATE, "
                      "TB BLOB SUB_TYPE 1, BB BLOB SUB_TYPE 0, NUM NUMERIC(15,2))");
        session->exec("CREATE GENERATOR GENIDT");
    }
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<TestDatabase::Session> session;
};

TEST(SqlParams, NamesOutsideLiteralsAndComments) {
    const auto parsed = db::parseNamedParams(
        "SELECT \":NoParam\", ':Nor' FROM T -- :NotThis\n WHERE A = :ParA /* :Nope */ AND B = :para AND C = :Par_B$1");
    EXPECT_EQ(parsed.names, (QStringList{"PARA", "PARA", "PAR_B$1"}));
    EXPECT_EQ(parsed.text,
              "SELECT \":NoParam\", ':Nor' FROM T -- :NotThis\n WHERE A = ? /* :Nope */ AND B = ? AND C = ?");
}

TEST_F(DbLayer, DoubleQuotesDelimitLiteralsInDialect1) {
    session->exec("INSERT INTO T (ID, TXT) VALUES (1, \"dos \"\"comillas\"\" y :dos puntos\")");
    EXPECT_EQ(session->scalar("SELECT TXT FROM T WHERE TXT LIKE \"dos%\"").toString(),
              "dos \"comillas\" y :dos puntos");
}

TEST_F(DbLayer, EveryParameterTypeRoundTripsWithNull) {
    const QDateTime when(QDate(2026, 1, 31), QTime(13, 45, 7));
    QByteArray allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes.append(char(b));
    db::Statement ins(&session->connection, &session->transaction);
    ins.sql() << "INSERT INTO T (ID, S16, I32, DBL, TXT, FIX, TS, TB, BB, NUM)"
              << "VALUES (:Id, :s16, :I32, :Dbl, :Txt, :Fix, :Ts, :Tb, :Bb, :Num)";
    ins.setParam("ID", Value(int32_t(1)));
    ins.setParam("S16", Value(int16_t(-7)));
    ins.setParam("i32", Value(int32_t(2000000000)));
    ins.setParam("Dbl", Value(3.25));
    ins.setParam("Txt", Value("Descripción"));
    ins.setParam("Fix", Value("AB"));
    ins.setParam("Ts", Value(when));
    ins.setParam("Tb", Value::textBlob("Albarán con ñ"));
    ins.setParam("Bb", Value::binaryBlob(allBytes));
    ins.setParam("Num", Value(int64_t(12)));
    ins.execute();
    EXPECT_EQ(ins.rowsAffected(), 1);
    ins.clearParams();
    ins.setParam("Id", Value(int32_t(2))); // every other parameter stays null
    ins.execute();

    db::Statement sel(&session->connection, &session->transaction);
    sel.setSql("SELECT * FROM T ORDER BY ID");
    sel.open();
    ASSERT_TRUE(sel.fetch());
    EXPECT_EQ(sel.value("S16").kind(), Value::Kind::Int16);
    EXPECT_EQ(sel.value("S16").toInt(), -7);
    EXPECT_EQ(sel.value("I32").toInt(), 2000000000);
    EXPECT_DOUBLE_EQ(sel.value("DBL").toDouble(), 3.25);
    EXPECT_EQ(sel.value("TXT").toString(), "Descripción");
    EXPECT_EQ(sel.value("FIX").toString(), "AB  ");
    EXPECT_EQ(sel.value("TS").toDateTime(), when);
    EXPECT_EQ(sel.value("TB").toString(), "Albarán con ñ");
    EXPECT_EQ(sel.value("BB").toBytes(), allBytes);
    EXPECT_DOUBLE_EQ(sel.value("num").toDouble(), 12.0);
    EXPECT_EQ(sel.column(sel.columnIndex("TXT")).type, db::FieldType::String);
    EXPECT_EQ(sel.column(sel.columnIndex("TXT")).size, 35);
    EXPECT_EQ(sel.column(sel.columnIndex("FIX")).type, db::FieldType::FixedChar);
    EXPECT_EQ(sel.column(sel.columnIndex("S16")).type, db::FieldType::SmallInt);
    EXPECT_EQ(sel.column(sel.columnIndex("TB")).type, db::FieldType::TextBlob);
    EXPECT_EQ(sel.column(sel.columnIndex("BB")).type, db::FieldType::Blob);
    EXPECT_EQ(sel.column(0).name, "ID");
    ASSERT_TRUE(sel.fetch());
    for (const char* column : {"S16", "I32", "DBL", "TXT", "FIX", "TS", "TB", "BB", "NUM"})
        EXPECT_TRUE(sel.value(column).isNull()) << column;
    EXPECT_FALSE(sel.fetch());
    EXPECT_TRUE(sel.eof());
    EXPECT_THROW(sel.value("NOSUCH"), db::Error);
}

TEST_F(DbLayer, RepeatedNameBindsEveryPlaceAndPreparesOnce) {
    session->exec("INSERT INTO T (ID, I32, S16) VALUES (5, 5, 5)");
    session->exec("INSERT INTO T (ID, I32, S16) VALUES (6, 5, 6)");
    db::Statement sel(&session->connection, &session->transaction);
    sel.sql() << "SELECT COUNT(*) FROM T WHERE I32 = :V AND (S16 = :v OR TXT = \":v\")";
    sel.setParam("v", Value(int32_t(5)));
    sel.open();
    ASSERT_TRUE(sel.fetch());
    EXPECT_EQ(sel.value(0).toInt(), 1);
    EXPECT_EQ(sel.paramNames(), QStringList{"V"});
    EXPECT_THROW(sel.setParam("OTHER", Value(1)), db::Error);
    sel.close();
    ASSERT_TRUE(sel.prepared());
    sel.setParam("V", Value(int32_t(6))); // same text: reused without a new prepare
    sel.open();
    ASSERT_TRUE(sel.fetch());
    EXPECT_EQ(sel.value(0).toInt(), 0);
    sel.sql()[0] = "SELECT COUNT(*) FROM T WHERE I32 = :V";
    sel.open();
    ASSERT_TRUE(sel.fetch());
    EXPECT_EQ(sel.value(0).toInt(), 0);
}

TEST_F(DbLayer, CommitRetainingShowsRowsToOthersAndKeepsCursorPositioned) {
    session->exec("INSERT INTO T (ID) VALUES (1)");
    session->exec("INSERT INTO T (ID) VALUES (2)");
    session->exec("INSERT INTO T (ID) VALUES (3)");
    auto other = database->open();

    db::Statement cursor(&session->connection, &session->transaction);
    cursor.setSql("SELECT ID FROM T ORDER BY ID");
    cursor.open();
    ASSERT_TRUE(cursor.fetch());
    EXPECT_EQ(cursor.value(0).toInt(), 1);

    db::Statement ins(&session->connection, &session->transaction);
    ins.setSql("INSERT INTO T (ID) VALUES (10)");
    ins.execute();
    EXPECT_EQ(other->scalar("SELECT COUNT(*) FROM T WHERE ID = 10").toInt(), 0);
    session->transaction.commitRetaining();
    EXPECT_TRUE(session->transaction.inTransaction());
    EXPECT_EQ(other->scalar("SELECT COUNT(*) FROM T WHERE ID = 10").toInt(), 1);

    ASSERT_TRUE(cursor.fetch());
    EXPECT_EQ(cursor.value(0).toInt(), 2);
}

TEST_F(DbLayer, RollbackRetainingUndoesAndKeepsTransaction) {
    db::Statement ins(&session->connection, &session->transaction);
    ins.setSql("INSERT INTO T (ID) VALUES (7)");
    ins.execute();
    session->transaction.rollbackRetaining();
    EXPECT_TRUE(session->transaction.inTransaction());
    EXPECT_EQ(session->scalar("SELECT COUNT(*) FROM T").toInt(), 0);
}

TEST_F(DbLayer, UpdateConflictFailsAtOnceWithoutWaiting) {
    session->exec("INSERT INTO T (ID, I32) VALUES (1, 0)");
    auto other = database->open();
    db::Statement mine(&session->connection, &session->transaction);
    mine.setSql("UPDATE T SET I32 = 1 WHERE ID = 1");
    mine.execute();

    db::Statement theirs(&other->connection, &other->transaction);
    theirs.setSql("UPDATE T SET I32 = 2 WHERE ID = 1");
    try {
        theirs.execute();
        FAIL() << "the second update should have been refused";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.message().contains("update conflicts with concurrent update")) << e.what();
        EXPECT_EQ(e.iscCode(), 335544336L); // isc_deadlock, with isc_update_conflict beneath
    }
}

TEST_F(DbLayer, DisconnectCommitsTheActiveTransaction) {
    db::Statement ins(&session->connection, &session->transaction);
    ins.setSql("INSERT INTO T (ID) VALUES (42)");
    ins.execute();
    session->connection.disconnect();
    EXPECT_FALSE(session->connection.connected());
    EXPECT_FALSE(session->transaction.inTransaction());
    auto again = database->open();
    EXPECT_EQ(again->scalar("SELECT COUNT(*) FROM T WHERE ID = 42").toInt(), 1);
}

TEST_F(DbLayer, GeneratorValuesAreUniqueAcrossAttachments) {
    auto other = database->open();
    std::set<int64_t> seen;
    for (int i = 0; i < 50; ++i) {
        seen.insert(session->connection.generatorValue("GENIDT"));
        seen.insert(other->connection.generatorValue("GENIDT"));
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_THROW(session->connection.generatorValue("GENIDT; DROP TABLE T"), db::Error);
}

TEST_F(DbLayer, SpanishTextIsStoredAsWindows1252Bytes) {
    const QString text = QString::fromUtf8("Descripción Albarán Año ñÑ €");
    db::Statement ins(&session->connection, &session->transaction);
    ins.setSql("INSERT INTO T (ID, TXT) VALUES (1, :T)");
    ins.setParam("T", Value(text));
    ins.execute();
    session->transaction.commitRetaining();
    EXPECT_EQ(session->scalar("SELECT TXT FROM T").toString(), text);
    // The raw bytes as any Windows client of the ERP would read them.
    const QByteArray raw = session->scalar("SELECT CAST(TXT AS VARCHAR(35) CHARACTER SET OCTETS) FROM T").toBytes();
    EXPECT_EQ(raw, QByteArray("Descripci\xF3n Albar\xE1n A\xF1o \xF1\xD1 \x80"));
    EXPECT_EQ(db::fromWin1252(raw), text);
    // A literal in the statement text travels the same way.
    session->exec("INSERT INTO T (ID, TXT) VALUES (2, \"Albarán\")");
    EXPECT_EQ(session->scalar("SELECT CAST(TXT AS VARCHAR(35) CHARACTER SET OCTETS) FROM T WHERE ID = 2").toBytes(),
              QByteArray("Albar\xE1n"));
}

TEST_F(DbLayer, ServerErrorsCarryTheServerTextAndNeverThePassword) {
    db::Statement bad(&session->connection, &session->transaction);
    bad.setSql("INSERT INTO NOSUCHTABLE VALUES (1)");
    try {
        bad.execute();
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.message().contains("Table unknown")) << e.what();
        EXPECT_TRUE(e.message().contains("NOSUCHTABLE"));
        EXPECT_FALSE(e.message().contains(kPassword));
        EXPECT_EQ(e.sqlState().size(), 5);
    }
    session->exec("INSERT INTO T (ID) VALUES (1)");
    db::Statement dup(&session->connection, &session->transaction);
    dup.setSql("INSERT INTO T (ID) VALUES (1)");
    EXPECT_THROW(dup.execute(), db::Error);

    db::Connection missing;
    missing.setDatabaseName(database->folder() + "/missing.fdb");
    missing.params() << "user_name=SYSDBA" << QStringLiteral("password=") + kPassword;
    try {
        missing.connect();
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.message().contains("missing.fdb")) << e.what();
        EXPECT_FALSE(e.message().contains(kPassword));
    }
}

TEST(Win1252, HighRangeMapsBothWays) {
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, char(b));
        EXPECT_EQ(db::toWin1252(db::fromWin1252(one)), one) << b;
    }
    EXPECT_EQ(db::toWin1252(QString(QChar(0x4E2D))), QByteArray("?"));
}

} // namespace
