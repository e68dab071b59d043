// The SQL server interface against real embedded databases.
#include "TestDatabase.h"

#include "db/Error.h"
#include "db/Generator.h"
#include "db/SqlParams.h"
#include "db/Win1252.h"

#include <gtest/gtest.h>



#include <optional>
#include <set>

using namespace testing_support;
using db::Value;

namespace {

// Exercises the db classes against an embedded database created afresh for each test that uses the
// fixture, and the parameter parser and Windows-1252 conversion without one. The fixture opens a
// session and prepares table T and generator GENIDT; tests build their own db::Statement objects
// on that session's connection and transaction. To learn what has really been committed, a test
// opens another session on the same database and reads there. Stored text is checked as decoded
// strings and as raw bytes, through a cast to OCTETS.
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
    // Declared before session, so it is destroyed after it: members go in reverse order, and the
    // session still has its database object while it closes.
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<TestDatabase::Session> session;
};

// Names come back in upper case with one entry for each place, in order, so :ParA and :para give
// PARA twice and the list lines up with the ? marks. Colons inside quotes or comments stay as they
// are. The newline ends the -- comment, which is why the WHERE behind it is parsed.
TEST(SqlParams, NamesOutsideLiteralsAndComments) {
    const auto parsed = db::parseNamedParams(
        "SELECT \":NoParam\", ':Nor' FROM T -- :NotThis\n WHERE A = :ParA /* :Nope */ AND B = :para AND C = :Par_B$1");
    EXPECT_EQ(parsed.names, (QStringList{"PARA", "PARA", "PAR_B$1"}));
    EXPECT_EQ(parsed.text,
              "SELECT \":NoParam\", ':Nor' FROM T -- :NotThis\n WHERE A = ? /* :Nope */ AND B = ? AND C = ?");
}

// In dialect 1 a double-quoted text is a string, not an identifier, and a doubled quote inside it
// stands for one. The :dos lies inside the literal, so it must reach the table unchanged instead
// of becoming a parameter.
TEST_F(DbLayer, DoubleQuotesDelimitLiteralsInDialect1) {
    session->exec("INSERT INTO T (ID, TXT) VALUES (1, \"dos \"\"comillas\"\" y :dos puntos\")");
    EXPECT_EQ(session->scalar("SELECT TXT FROM T WHERE TXT LIKE \"dos%\"").toString(),
              "dos \"comillas\" y :dos puntos");
}

TEST_F(DbLayer, EveryParameterTypeRoundTripsWithNull) {
    const QDateTime when(QDate(2026, 1, 31), QTime(13, 45, 7));
    // All 256 byte values, zero included, so a blob cut at a zero byte or passed through a
    // character conversion would not compare equal.
    QByteArray allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes.append(char(b));
    db::Statement ins(&session->connection, &session->transaction);
    ins.sql() << "INSERT INTO T (ID, S16, I32, DBL, TXT, FIX, TS, TB, BB, NUM)"
              << "VALUES (:Id, :s16, :I32, :Dbl, :Txt, :Fix, :Ts, :Tb, :Bb, :Num)";
    // Parameter names match without regard to case: ID, S16 and i32 fill :Id, :s16 and :I32.
    ins.setParam("ID", Value(int32_t(1)));
    ins.setParam("S16", Value(int16_t(-7)));
    ins.setParam("i32", Value(int32_t(2000000000)));
    ins.setParam("Dbl", Value(3.25));
    ins.setParam("Txt", Value("Descripción"));
    ins.setParam("Fix", Value("AB"));
    ins.setParam("Ts", Value(when));
    ins.setParam("Tb", Value::textBlob("Albarán con ñ"));
    ins.setParam("Bb", Value::binaryBlob(allBytes));
    // A whole number given to a column with two decimals must arrive as 12.00; taken as a count of
    // hundredths it would read back as 0.12.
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
    // The blanks that pad CHAR(4) are part of the value and are not trimmed.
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

// One setParam fills both places of V. With 5, row 5 matches on S16; row 6 has the same I32, but
// its S16 is 6 and its TXT is null, so the count is 1. The quoted ":v" is a literal and adds no
// parameter.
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
    // Writing to a line of the text makes the next open use the new statement, even though the
    // cursor is still open. V keeps its value 6, so the count stays 0; with 5 it would be 2.
    sel.sql()[0] = "SELECT COUNT(*) FROM T WHERE I32 = :V";
    sel.open();
    ASSERT_TRUE(sel.fetch());
    EXPECT_EQ(sel.value(0).toInt(), 0);
}

// The cursor is opened before the insert and read again after the commit, because a plain commit
// would close it while a retaining one keeps the transaction context and its cursors.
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
    // The insert is still uncommitted, so other must not see it. The same count after
    // commitRetaining gives 1, which needs other to see commits made since its earlier read.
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

// Both updates run in one thread, so a lock wait would never end: nothing could finish mine while
// theirs is waiting. The second update must therefore be refused at once.
TEST_F(DbLayer, UpdateConflictFailsAtOnceWithoutWaiting) {
    // This row has to be visible to other before the updates, or theirs would match no row and
    // raise no conflict.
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

// A later session finds the row if disconnect commits, and not if it rolls back. ins is still
// alive at that point, so the connection closes with a statement attached to it.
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

// The two attachments draw in turn from one counter, with no commit in between. A set drops
// duplicates, so 50 rounds of two values give size 100 only when no value was handed out twice.
TEST_F(DbLayer, GeneratorValuesAreUniqueAcrossAttachments) {
    auto other = database->open();
    std::set<int64_t> seen;
    for (int i = 0; i < 50; ++i) {
        seen.insert(db::generatorValue(session->connection, "GENIDT"));
        seen.insert(db::generatorValue(other->connection, "GENIDT"));
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_THROW(db::generatorValue(session->connection, "GENIDT; DROP TABLE T"), db::Error);
}

TEST_F(DbLayer, SpanishTextIsStoredAsWindows1252Bytes) {
    const QString text = QString::fromUtf8("Descripción Albarán Año ñÑ €");
    db::Statement ins(&session->connection, &session->transaction);
    ins.setSql("INSERT INTO T (ID, TXT) VALUES (1, :T)");
    ins.setParam("T", Value(text));
    ins.execute();
    session->transaction.commitRetaining();
    // T holds a single row at this point, so no WHERE is needed. Equal text proves just that
    // writing and reading agree with each other; the raw bytes below show which encoding was
    // stored.
    EXPECT_EQ(session->scalar("SELECT TXT FROM T").toString(), text);
    // The raw bytes as any Windows client of the ERP would read them.
    const QByteArray raw = session->scalar("SELECT CAST(TXT AS VARCHAR(35) CHARACTER SET OCTETS) FROM T").toBytes();
    // The € sign is the telling byte: Windows-1252 puts it at 0x80, where Latin-1 has a control
    // code.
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
    // The connection holds the password among its parameters, so the error text of a failed
    // connect is a place where it could slip in.
    missing.params() << "user_name=SYSDBA" << QStringLiteral("password=") + kPassword;
    try {
        missing.connect();
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.message().contains("missing.fdb")) << e.what();
        EXPECT_FALSE(e.message().contains(kPassword));
    }
}

// Going from byte to character and back must give the same byte for all 256, including the few to
// which Windows-1252 assigns no character. Each byte thus needs a character of its own.
TEST(Win1252, HighRangeMapsBothWays) {
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, char(b));
        EXPECT_EQ(db::toWin1252(db::fromWin1252(one)), one) << b;
    }
    // A character Windows-1252 has no byte for is refused, never turned into '?'.
    EXPECT_THROW(db::toWin1252(QString(QChar(0x4E2D))), db::Error);
}

TEST(Win1252, TheFirstUnstorableCharacterIsNamedWhole) {
    struct Case { QString text; std::optional<QString> refused; QString message; };
    // A QString holds 😀 as two code units, a surrogate pair, and the message must show both
    // together as one character. In "A Ω" the search passes the storable A and blank before it
    // stops. A line separator and half a pair have nothing to show, so they are named by code, as
    // in U+2028.
    const Case cases[] = {
        {QString::fromUtf8("Compañía €"), std::nullopt, {}},
        {QString::fromUtf8("‘Año’ – Œuvre ™ Ÿ"), std::nullopt, {}},
        {QString::fromUtf8("😀A"), QString::fromUtf8("😀"),
         QString::fromUtf8("El carácter «😀» no se puede guardar en la base de datos.")},
        {QString::fromUtf8("中文"), QString::fromUtf8("中"),
         QString::fromUtf8("El carácter «中» no se puede guardar en la base de datos.")},
        {QString::fromUtf8("A Ω"), QString::fromUtf8("Ω"),
         QString::fromUtf8("El carácter «Ω» no se puede guardar en la base de datos.")},
        {QString(QChar(0x2028)) + "x", QString(QChar(0x2028)),
         QString::fromUtf8("El carácter «U+2028» no se puede guardar en la base de datos.")},
        {QStringLiteral("a") + QChar(0xD83D), QString(QChar(0xD83D)),  // half a pair
         QString::fromUtf8("El carácter «U+D83D» no se puede guardar en la base de datos.")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(db::firstUnstorableCharacter(c.text), c.refused) << c.text.toStdString();
        if (!c.refused) {
            EXPECT_NO_THROW(db::toWin1252(c.text));
            continue;
        }
        EXPECT_EQ(db::unstorableCharacterMessage(*c.refused), c.message);
        try {
            db::toWin1252(c.text);
            // ADD_FAILURE lets the loop go on to the next case, where FAIL would leave the test.
            ADD_FAILURE() << c.text.toStdString();
        } catch (const db::Error& e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.sqlState(), QStringLiteral("22021"));
        }
    }
    // Comparing stored bytes with text that could never be stored is simply unequal.
    EXPECT_NE(Value::binaryBlob("?A"), Value(QString::fromUtf8("😀A")));
    EXPECT_EQ(Value::binaryBlob("A\xF1"), Value(QString::fromUtf8("Añ")));
}

// Each text is tried three ways: as a string parameter, as a text blob parameter and inside a
// literal. Row IDs encode the case and the way, so the rows found at the end tell what got
// through.
TEST_F(DbLayer, TextThatCannotBeStoredIsRefusedAndNothingIsWritten) {
    struct Case { int id; const char* text; bool stored; };
    const Case cases[] = {
        {1, "😀A", false},
        {2, "中文", false},
        {3, "Compañía €", true},
    };
    db::Statement ins(&session->connection, &session->transaction);
    ins.setSql("INSERT INTO T (ID, TXT, TB) VALUES (:Id, :Txt, :Tb)");
    db::Statement literal(&session->connection, &session->transaction);
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        for (const char* column : {"Txt", "Tb"}) {
            ins.clearParams();
            // The second letter tells the columns apart: x in Txt, b in Tb. Case 3 gives 30 for
            // TXT, 31 for TB, and 32 for the literal further down.
            ins.setParam("Id", Value(int32_t(c.id * 10 + (column[1] == 'x' ? 0 : 1))));
            ins.setParam(column, column[1] == 'x' ? Value(text) : Value::textBlob(text));
            if (c.stored) {
                EXPECT_NO_THROW(ins.execute()) << c.text;
            } else {
                EXPECT_THROW(ins.execute(), db::Error) << c.text << " " << column;
            }
        }
        // Inside the statement text it is refused the same way.
        literal.setSql(QStringLiteral("INSERT INTO T (ID, TXT) VALUES (%1, \"%2\")").arg(c.id * 10 + 2).arg(text));
        if (c.stored) {
            EXPECT_NO_THROW(literal.execute()) << c.text;
        } else {
            EXPECT_THROW(literal.execute(), db::Error) << c.text;
        }
    }
    session->transaction.commitRetaining();

    // What another attachment reads, as raw bytes.
    auto other = database->open();
    db::Statement read(&other->connection, &other->transaction);
    read.setSql("SELECT ID, CAST(TXT AS VARCHAR(35) CHARACTER SET OCTETS), "
                "CAST(TB AS VARCHAR(35) CHARACTER SET OCTETS) FROM T ORDER BY ID");
    read.open();
    QList<int> ids;
    while (read.fetch()) {
        ids << read.value(0).toInt();
        // The literal is split because a hex escape takes in all the hex digits that follow;
        // joined, \xED and the letter a would be read as one escape.
        const QByteArray expected("Compa\xF1\xED" "a \x80");
        EXPECT_EQ(read.value(read.value(0).toInt() == 31 ? 2 : 1).toBytes(), expected);
    }
    EXPECT_EQ(ids, (QList<int>{30, 31, 32}));
    EXPECT_EQ(other->scalar("SELECT COUNT(*) FROM T WHERE TXT CONTAINING \"?\"").toInt(), 0);
}

TEST_F(DbLayer, TransactionEndingWithItsConnectionCommitsWhicheverGoesFirst) {
    // A connection closing ends its transaction with commit; a transaction object going
    // away on its own rolls back, unless it is declared to end with its connection.
    struct Case { bool endsWithConnection; bool transactionGoesFirst; bool committed; };
    // The third member follows from the first two: only a transaction that goes first without
    // being tied to its connection is rolled back.
    const Case cases[] = {
        {true, true, true},
        {true, false, true},
        {false, false, true},
        {false, true, false},
    };
    int id = 100;
    for (const Case& c : cases) {
        ++id;
        {
            auto connection = std::make_unique<db::Connection>();
            database->configure(*connection);
            connection->connect();
            auto transaction = std::make_unique<db::Transaction>(connection.get());
            transaction->setEndsWithConnection(c.endsWithConnection);
            transaction->start();
            db::Statement ins(connection.get(), transaction.get());
            ins.setSql(QStringLiteral("INSERT INTO T (ID) VALUES (%1)").arg(id));
            ins.execute();
            // ins outlives both objects, which are reset inside this block, so it is unprepared
            // while they still exist.
            ins.unprepare();
            if (c.transactionGoesFirst) {
                transaction.reset();
                connection.reset();
            } else {
                connection.reset();
                transaction.reset();
            }
        }
        // The outcome is read after both objects are gone. IDs run from 101 to 104, so a row of
        // one case can't count for another.
        auto other = database->open();
        EXPECT_EQ(other->scalar(QStringLiteral("SELECT COUNT(*) FROM T WHERE ID = %1").arg(id)).toInt(),
                  c.committed ? 1 : 0)
            << "ends with connection " << c.endsWithConnection << ", transaction first " << c.transactionGoesFirst;
    }
}

} // namespace
