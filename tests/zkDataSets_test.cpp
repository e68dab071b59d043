// The library's datasets: the in-memory table and the transaction-controlled
// dataset and query, on real embedded databases.
#include "TestDatabase.h"
#include "TestMessages.h"

#include "components/Dialogs.h"
#include "components/data/zkIBDataSet.h"
#include "components/data/zkIBQuery.h"
#include "components/data/zkRxMemoryData.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testing_support;
using zk::DataSetState;
using zk::FieldType;
using zk::Value;

namespace {

// Hands back a closed table, so a test can attach its hooks before open(). The object name matters
// as well as the fields: descriptor values are looked up by object name and field name joined,
// here RxPrueba plus the field. Codigo holds at most 4 characters, which the tests on cutting and
// searching count on.
std::unique_ptr<zk::TzkRxMemoryData> makeMemoryTable() {
    auto t = std::make_unique<zk::TzkRxMemoryData>();
    t->setObjectName("RxPrueba");
    t->addField("Codigo", FieldType::String, 4);
    t->addField("Importe", FieldType::Double);
    t->addField("Marca", FieldType::SmallInt);
    t->addField("Id", FieldType::Integer);
    return t;
}

// The handler writes 5 into Importe, yet 0.0 is read after append(), so the zeroing must run after
// OnNewRecord and overwrite what a handler put there. Only the Double and SmallInt fields are
// zeroed; the Integer and String fields stay null until something is assigned.
TEST(RxMemoryData, NewRecordZeroesFloatAndSmallIntAfterTheEvent) {
    auto t = makeMemoryTable();
    t->OnNewRecord = [](zk::DataSet& ds) { ds.fieldByName("Importe").setAsFloat(5); };
    t->open();
    t->append();
    EXPECT_EQ(t->fieldByName("Importe").value(), Value(0.0));
    EXPECT_EQ(t->fieldByName("Marca").value(), Value(int16_t(0)));
    EXPECT_TRUE(t->fieldByName("Id").isNull());
    EXPECT_TRUE(t->fieldByName("Codigo").isNull());
    t->fieldByName("Codigo").setAsString("ABCDEF"); // cut to the field's size
    t->post();
    EXPECT_EQ(t->fieldByName("Codigo").asString(), "ABCD");
}

// append() sets the value to 1 and edit() sets it to 2. Neither post() nor close() resets it, so
// afterwards it still tells which kind of operation came last.
TEST(RxMemoryData, TipoOperacionFollowsTheEditingCycle) {
    auto t = makeMemoryTable();
    t->open();
    t->append();
    EXPECT_EQ(t->TipoOperacion, 1);
    t->fieldByName("Codigo").setAsString("A");
    t->post();
    EXPECT_EQ(t->TipoOperacion, 1);
    t->edit();
    EXPECT_EQ(t->TipoOperacion, 2);
    t->post();
    EXPECT_EQ(t->TipoOperacion, 2);
    t->close();
    EXPECT_EQ(t->TipoOperacion, 2);
}

// With rows A and B, the first is changed to X and then deleted without a post. The pending edit
// has to be dropped before the row goes: B is left as the current record, and X cannot be found
// because it was never stored.
TEST(RxMemoryData, DeleteWhileEditingCancelsFirstAndEmptyDeleteDoesNothing) {
    auto t = makeMemoryTable();
    int beforeDelete = 0, beforePost = 0, afterPost = 0;
    t->BeforeDelete = [&](zk::DataSet&) { ++beforeDelete; };
    t->open();
    t->deleteRecord(); // empty: nothing at all, not even the event
    EXPECT_EQ(beforeDelete, 0);
    for (const char* code : {"A", "B"}) {
        t->append();
        t->fieldByName("Codigo").setAsString(code);
        t->post();
    }
    // Attached only after the two rows are posted, so both counters start at zero for the delete
    // under test.
    t->BeforePost = [&](zk::DataSet&) { ++beforePost; };
    t->AfterPost = [&](zk::DataSet&) { ++afterPost; };
    t->first();
    t->edit();
    t->fieldByName("Codigo").setAsString("X");
    t->deleteRecord();
    EXPECT_EQ(beforePost, 0); // cancelled, not posted and then deleted
    EXPECT_EQ(afterPost, 0);
    EXPECT_EQ(beforeDelete, 1);
    ASSERT_EQ(t->recordCount(), 1);
    EXPECT_EQ(t->fieldByName("Codigo").asString(), "B");
    EXPECT_FALSE(t->locate("Codigo", Value("X")));
}

// The rows live only while the table is open, but the descriptor list survives close() and is
// reused by the next open(). Pointers taken from it, and the field addresses its entries hold,
// therefore stay good across a reopening.
TEST(RxMemoryData, CloseEmptiesAndTheDescriptorListIsBuiltOnce) {
    auto t = makeMemoryTable();
    t->open();
    ASSERT_TRUE(t->ListaCampos);
    const zk::TzkListaCampos* list = t->ListaCampos.get();
    ASSERT_EQ(list->count(), 4);
    for (int i = 0; i < list->count(); ++i) {
        // No value table is set here, so each descriptor falls back to 4.
        EXPECT_EQ(list->at(i)->ValorCampo, 4);
        EXPECT_EQ(list->at(i)->Campo(), &t->field(i));
    }
    t->append();
    t->fieldByName("Codigo").setAsString("A");
    t->post();
    t->close();
    t->open();
    EXPECT_TRUE(t->isEmpty());
    EXPECT_EQ(t->ListaCampos.get(), list);
}

// The key is the object name followed by the field name, so Importe is searched as
// RxPruebaImporte. Two entries match when case is ignored, and the earlier one gives 9 rather than
// 7. Codigo has no entry and keeps the fallback of 4.
TEST(RxMemoryData, ValorCampoComesFromTheTableByDatasetAndFieldName) {
    const zk::FieldValueTable table{{"OTRACOSA", 1}, {"rxpruebaimporte", 9}, {"RXPRUEBAIMPORTE", 7}};
    zk::setCurrentFieldValueTable(&table);
    auto t = makeMemoryTable();
    t->open();
    // The table is a local variable behind a global pointer, so the pointer is cleared before the
    // test can end. Clearing it right after open() also shows that the values were already copied
    // into the descriptors.
    zk::setCurrentFieldValueTable(nullptr);
    EXPECT_EQ(t->ListaCampos->at(1)->ValorCampo, 9); // the first match, letter case ignored
    EXPECT_EQ(t->ListaCampos->at(0)->ValorCampo, 4);
}

// An exception from the BeforeOpen handler does not stop the open: it is turned into a message
// prefixed with the hook's name, and the table still becomes active.
TEST(RxMemoryData, FailingBeforeOpenIsReportedAndTheTableOpens) {
    Messages messages;
    auto t = makeMemoryTable();
    t->BeforeOpen = [](zk::DataSet&) { throw db::Error("sin memoria"); };
    t->open();
    EXPECT_TRUE(t->active());
    EXPECT_EQ(messages.shown, QStringList{"Error en DoBeforeOpen: sin memoria"});
}

TEST(RxMemoryData, LocateExactCaseInsensitiveAndPartial) {
    auto t = makeMemoryTable();
    t->open();
    for (const char* code : {"ab", "ABC", "X"}) {
        t->append();
        t->fieldByName("Codigo").setAsString(code);
        t->post();
    }
    // The first option ignores letter case and the second accepts a match on the beginning of the
    // text. With rows ab, ABC and X, searching A with only the second option skips ab because of
    // its case and lands on record 2, while a with both options lands on record 1.
    struct Case { const char* value; zk::LocateOptions options; bool found; int recNo; };
    const Case cases[] = {
        {"ABC", {}, true, 2},
        {"abc", {}, false, 0},
        {"abc", {true, false}, true, 2},
        {"AB", {true, false}, true, 1},
        {"A", {false, true}, true, 2},
        {"a", {true, true}, true, 1},
        {"Z", {true, true}, false, 0},
    };
    for (const Case& c : cases) {
        // Starting on record 3 puts the expected matches behind the cursor, so the search must
        // begin at the top. It also makes a failed search visible as no move: recNo() has to
        // remain 3.
        t->last();
        EXPECT_EQ(t->locate("codigo", Value(c.value), c.options), c.found) << c.value;
        if (c.found)
            EXPECT_EQ(t->recNo(), c.recNo) << c.value;
        else
            EXPECT_EQ(t->recNo(), 3) << c.value;
    }
}

/// Where locate must land, read record by record: the position of the first record
/// holding the value in the field, 0 when none does.
int firstHolding(const zk::DataSet& t, const char* field, const Value& value) {
    const zk::Field& f = t.fieldByName(field);
    // Converting the wanted value to the field's own type first lets a 16-bit 5 or the text 7
    // compare equal to a stored 32-bit integer.
    const Value wanted = f.coerce(value);
    for (int r = 0; r < t.recordCount(); ++r) {
        const Value& v = t.recordAt(r).at(size_t(f.index()));
        // Null matches only null. The two null checks come before the comparison, so a null on
        // either side is never compared by value.
        if (v.isNull() ? wanted.isNull() : !wanted.isNull() && v == wanted)
            return r + 1;
    }
    return 0;
}

/// Every look-up of an integer field lands where a search record by record does.
void expectLookUpsAsARecordByRecordSearch(zk::DataSet& t, const char* field, const std::string& after) {
    // The list mixes null, values that are present at some steps and absent at others, a narrower
    // integer type and a number given as text, so each look-up is tried with the conversions a
    // caller may rely on.
    const Value values[] = {Value(), Value(int32_t(1)), Value(int32_t(3)), Value(int32_t(5)), Value(int32_t(7)),
                            Value(int32_t(9)), Value(int32_t(42)), Value(int16_t(5)), Value("7")};
    for (const Value& v : values) {
        // This move must precede the search that computes the expected position. When a step has
        // left an edit pending, it is the first call to leave that record, and the expectation has
        // to be read from the table after it.
        t.last();
        const int expected = firstHolding(t, field, v);
        const bool found = t.locate(field, v);
        EXPECT_EQ(found, expected != 0) << after << ", " << field << " = " << v.toString().toStdString();
        if (found) {
            EXPECT_EQ(t.recNo(), expected) << after << ", " << field << " = " << v.toString().toStdString();
        }
    }
}

// The steps run in order on one table, each building on the rows the previous one left. The Id
// column goes from 5,3,5,7 to 5,3,3,5,7, then 9,3,3,5,7, then 9,null,3,5,7, then 9,null,5,7, then
// 9,null,5,7,1,3, and finally 42,null,5,7,1,3. Adding or reordering a step changes the record
// numbers that later steps use.
TEST(RxMemoryData, IntegerLookUpsFollowInsertsEditsAndDeletes) {
    auto t = makeMemoryTable();
    t->open();
    auto setId = [](zk::DataSet& ds, const Value& id) { ds.fieldByName("Id").setValue(id); };
    auto appendId = [&](zk::DataSet& ds, int id) {
        ds.append();
        setId(ds, Value(int32_t(id)));
        // The ids appended here are all odd, so Marca is 1 in each of these rows. That gives a
        // field full of duplicates, where a look-up has to return the first holder and not just
        // some holder.
        ds.fieldByName("Marca").setAsInteger(id % 2);
        ds.post();
    };
    struct Step {
        const char* what;
        std::function<void(zk::DataSet&)> apply;
    };
    const Step steps[] = {
        {"appends", [&](zk::DataSet& ds) { for (int id : {5, 3, 5, 7}) appendId(ds, id); }},
        {"an insert in the middle",
         [&](zk::DataSet& ds) {
             ds.setRecNo(2);
             ds.insert();
             setId(ds, Value(int32_t(3)));
             ds.post();
         }},
        {"an edit to another value",
         [&](zk::DataSet& ds) {
             ds.setRecNo(1);
             ds.edit();
             setId(ds, Value(int32_t(9)));
             ds.post();
         }},
        {"an edit to null",
         [&](zk::DataSet& ds) {
             ds.setRecNo(2);
             ds.edit();
             setId(ds, Value());
             ds.post();
         }},
        {"an edit of another field",
         [&](zk::DataSet& ds) {
             // Id is left alone here, so its look-ups must give the same positions as before the
             // post.
             ds.setRecNo(3);
             ds.edit();
             ds.fieldByName("Codigo").setAsString("Z");
             ds.post();
         }},
        {"a delete",
         [&](zk::DataSet& ds) {
             // The record removed is in the middle, so the rows after it move up by one and their
             // remembered positions would be wrong if they were not adjusted.
             ds.setRecNo(3);
             ds.deleteRecord();
         }},
        {"appends after a delete", [&](zk::DataSet& ds) { for (int id : {1, 3}) appendId(ds, id); }},
        {"a cancelled insert",
         [&](zk::DataSet& ds) {
             // The value 42 exists only in the record being inserted. After the cancel a look-up
             // for it must miss, which would fail if unposted values were already searchable.
             ds.append();
             setId(ds, Value(int32_t(42)));
             ds.cancel();
         }},
        {"an edit left pending, posted by the look-up",
         [&](zk::DataSet& ds) {
             // No post() follows on purpose: the step ends in edit mode, and the moves and
             // look-ups after it have to store the 42 before they search.
             ds.first();
             ds.edit();
             setId(ds, Value(int32_t(42)));
         }},
    };
    for (const Step& step : steps) {
        step.apply(*t);
        // Both fields are checked after each step, so a change that keeps one field's look-ups
        // right but spoils the other's is reported under the step that caused it.
        expectLookUpsAsARecordByRecordSearch(*t, "Id", step.what);
        expectLookUpsAsARecordByRecordSearch(*t, "Marca", step.what);
    }
    EXPECT_TRUE(t->locate("Id", Value(int32_t(42))));
    EXPECT_EQ(t->recNo(), 1);
}

// The row with Id 0 is the trap: if text such as abc were converted to 0, the search would wrongly
// find CERO. Blanks around a number are accepted, so a padded 0 does find that row. Importe is 0
// in both rows because new records are zeroed, so searching it for 0 stops at the first, SIET.
TEST(RxMemoryData, TextThatIsNoNumberMatchesNoNumber) {
    auto t = makeMemoryTable();
    t->open();
    for (int id : {7, 0}) {
        t->append();
        t->fieldByName("Id").setAsInteger(id);
        t->fieldByName("Codigo").setAsString(id ? "SIET" : "CERO");
        t->post();
    }
    t->first();
    struct Case {
        const char* field;
        const char* text;
        const char* found;  // Codigo of the row found; null: none, and no move
    };
    const Case cases[] = {
        {"Id", "abc", nullptr}, {"Id", "", nullptr},     {"Id", "0x", nullptr},    {"Id", "1,5", nullptr},
        {"Importe", "x", nullptr}, {"Importe", "", nullptr}, {"Marca", "no", nullptr},
        {"Id", " 0 ", "CERO"},  {"Id", "7", "SIET"},      {"Importe", "0", "SIET"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.text + "'");
        t->first();
        EXPECT_EQ(t->locate(c.field, Value(QString::fromUtf8(c.text))), c.found != nullptr);
        // A miss must leave the cursor on the first row, whose code is SIET, so the same
        // comparison covers both a hit and the absence of a move.
        EXPECT_EQ(t->fieldByName("Codigo").asString().toStdString(), c.found ? c.found : "SIET");
    }
}

// --- transaction-controlled dataset -----------------------------------------

class IBDataSets : public ::testing::Test {
protected:
    void SetUp() override {
        database = TestDatabase::createEmpty();
        session = database->open();
        // The constraints are what later tests lean on: the NOT NULL on CODIGO refuses a record
        // without a code, and the UNIQUE on it refuses a second A.
        session->exec("CREATE TABLE SERIES (IDSERIES INTEGER NOT NULL PRIMARY KEY, CODIGO VARCHAR(4) NOT NULL, "
                      "NOMBRE VARCHAR(35), IMPORTE DOUBLE PRECISION, USUARIOALTA INTEGER, FECHAALTA DATE, "
                      "USUARIOMODIFICACION INTEGER, FECHAMODIFICACION DATE, UNIQUE (CODIGO))");
        session->exec("CREATE GENERATOR GENIDSERIES");
        session->exec("INSERT INTO SERIES (IDSERIES, CODIGO, NOMBRE) VALUES (100, \"A\", \"Serie A\")");
        // Opened after the table and its row exist. Being a separate attachment, it cannot see
        // what the first session's transaction has written but not yet committed.
        other = database->open();
    }

    // Each dataset made here works in the session's one transaction, so a commit by any of them
    // makes permanent the pending work of all. Passing false leaves the commit options set but
    // turns transaction control off, which gives a test a way to leave rows uncommitted. The
    // dataset is returned closed.
    std::unique_ptr<zk::TzkIBDataSet> makeDataSet(bool controlled = true) {
        auto ds = std::make_unique<zk::TzkIBDataSet>();
        ds->setObjectName("tSeries");
        ds->setDatabase(&session->connection);
        ds->setTransaction(&session->transaction);
        // The text lines carry no trailing blank, so the statement is valid only if the lines are
        // joined with a separator; otherwise the alias would run into FROM. The last column is
        // computed, which is why the insert and update statements leave it out.
        ds->SelectSQL() << "SELECT IDSERIES, CODIGO, NOMBRE, IMPORTE, USUARIOALTA, FECHAALTA,"
                        << "USUARIOMODIFICACION, FECHAMODIFICACION, UPPER(NOMBRE) AS NOMBREMAYUSCULAS"
                        << "FROM SERIES ORDER BY CODIGO";
        ds->InsertSQL() << "INSERT INTO SERIES (IDSERIES, CODIGO, NOMBRE, IMPORTE, USUARIOALTA, FECHAALTA,"
                        << "USUARIOMODIFICACION, FECHAMODIFICACION) VALUES (:IDSERIES, :CODIGO, :NOMBRE,"
                        << ":IMPORTE, :USUARIOALTA, :FECHAALTA, :USUARIOMODIFICACION, :FECHAMODIFICACION)";
        // The parameters take the current field values, while the OLD_ prefix asks for the key as
        // it was before the edit, so the statement finds the stored row even if the key field was
        // changed.
        ds->ModifySQL() << "UPDATE SERIES SET CODIGO = :CODIGO, NOMBRE = :NOMBRE, IMPORTE = :IMPORTE,"
                        << "USUARIOALTA = :USUARIOALTA, FECHAALTA = :FECHAALTA,"
                        << "USUARIOMODIFICACION = :USUARIOMODIFICACION, FECHAMODIFICACION = :FECHAMODIFICACION"
                        << "WHERE IDSERIES = :OLD_IDSERIES";
        ds->DeleteSQL() << "DELETE FROM SERIES WHERE IDSERIES = :OLD_IDSERIES";
        ds->GeneratorField = {"IDSERIES", "GENIDSERIES", 1};
        ds->ControlTransacciones = controlled;
        ds->CommitOnPost = true;
        ds->CommitOnDelete = true;
        return ds;
    }

    /// What a second attachment sees: the committed rows only.
    int committedCount(const QString& where = "1 = 1") {
        // The default condition is true for every row, which keeps the WHERE clause valid when the
        // caller wants the full count.
        return other->scalar("SELECT COUNT(*) FROM SERIES WHERE " + where).toInt();
    }

    // Only the code is set, since the key comes from the generator. The new record is left current
    // after the post, and callers go on to edit or delete it directly. What the post raises or
    // asks reaches the test.
    void appendSeries(zk::DataSet& ds, const char* code) {
        ds.append();
        ds.fieldByName("CODIGO").setAsString(code);
        ds.post();
    }

    // Declared before the sessions because members are destroyed in reverse order: both
    // attachments are gone before the database they belong to.
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<TestDatabase::Session> session, other;
};

// Insert, update and delete are each checked from the second attachment straight after the call,
// without closing the dataset or committing by hand.
TEST_F(IBDataSets, CommitOnPostMakesEachPostPermanentAtOnce) {
    auto ds = makeDataSet();
    ds->open();
    appendSeries(*ds, "B");
    EXPECT_FALSE(ds->pending());
    EXPECT_EQ(committedCount("CODIGO = \"B\""), 1);
    ds->edit();
    ds->fieldByName("NOMBRE").setAsString("Descripción");
    ds->post();
    EXPECT_EQ(other->scalar("SELECT NOMBRE FROM SERIES WHERE CODIGO = \"B\"").toString(), "Descripción");
    ds->deleteRecord();
    EXPECT_EQ(committedCount("CODIGO = \"B\""), 0);
}

// Opened for appending, the dataset reads no stored row, runs its open hooks, and what is
// appended is stored and committed as after a full open.
TEST_F(IBDataSets, OpenedForAppendingReadsNothingAndStoresWhatIsAppended) {
    auto ds = makeDataSet();
    int opened = 0;
    ds->AfterOpen = [&](zk::DataSet&) { ++opened; };
    ds->openForAppending();
    EXPECT_TRUE(ds->active());
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(ds->isEmpty());
    // The fields are known even though no row was read, so their order already follows the select:
    // IDSERIES is 0 and CODIGO is 1.
    EXPECT_EQ(ds->fieldByName("CODIGO").index(), 1);
    appendSeries(*ds, "B");
    EXPECT_EQ(ds->recordCount(), 1);
    EXPECT_EQ(ds->fieldByName("CODIGO").asString(), "B");
    // The dataset holds just the appended B, but the table has two rows: the stored A was skipped,
    // not removed.
    EXPECT_EQ(committedCount(), 2);
    ds->close();
    ds->open();
    EXPECT_EQ(ds->recordCount(), 2);
}

// The confirmation and the commit on scroll are switched on as well, to show that
// ControlTransacciones overrides them: posting, scrolling and closing neither ask nor commit.
TEST_F(IBDataSets, WithoutControlTransaccionesNothingIsEverCommitted) {
    auto ds = makeDataSet(false);
    ds->AvisoCommit = true;
    ds->TextoAvisoCommit = "¿Confirma?";
    ds->CommitOnScroll = true;
    Messages messages;
    ds->open();
    appendSeries(*ds, "B");
    ds->first();
    ds->edit();
    ds->fieldByName("NOMBRE").setAsString("x");
    ds->post();
    ds->close();
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(committedCount(), 1);
    // Undoes the appended B and the change to A, which is possible only because nothing was
    // committed. The retaining form keeps the transaction usable for the count that follows.
    session->transaction.rollbackRetaining();
    EXPECT_EQ(session->scalar("SELECT COUNT(*) FROM SERIES").toInt(), 1);
}

// The handler has to find the key already in place, so that it can use it for other fields.
// Generators work outside transactions, so cancelling the record does not give its number back.
TEST_F(IBDataSets, KeyComesFromTheGeneratorBeforeTheNewRecordEvent) {
    auto ds = makeDataSet();
    Value keyInEvent;
    ds->OnNewRecord = [&](zk::DataSet& d) { keyInEvent = d.fieldByName("IDSERIES").value(); };
    ds->open();
    ds->append();
    EXPECT_FALSE(keyInEvent.isNull());
    EXPECT_EQ(ds->fieldByName("IDSERIES").value(), keyInEvent);
    EXPECT_EQ(ds->fieldByName("IMPORTE").value(), Value(0.0)); // empty floats start at 0
    const int firstKey = keyInEvent.toInt();
    ds->cancel();
    ds->append();
    EXPECT_EQ(ds->fieldByName("IDSERIES").asInteger(), firstKey + 1); // a cancelled record's key is not reused
    EXPECT_TRUE(ds->fieldByName("NOMBREMAYUSCULAS").readOnly()); // computed: never written back
    EXPECT_FALSE(ds->fieldByName("NOMBRE").readOnly());
}

// B is written by a dataset that never commits, and becomes permanent because the controlled
// dataset commits the transaction they share when it enters edit mode. The cancel at the end drops
// only that edit and cannot take B back.
TEST_F(IBDataSets, EditFirstCommitsWhatIsPendingInTheSharedTransaction) {
    auto uncontrolled = makeDataSet(false);
    uncontrolled->open();
    appendSeries(*uncontrolled, "B");
    EXPECT_EQ(committedCount("CODIGO = \"B\""), 0);

    auto ds = makeDataSet();
    ds->open();
    ds->first();
    ds->edit();
    EXPECT_EQ(committedCount("CODIGO = \"B\""), 1);
    ds->cancel();
}

// Opening a query is not a neutral read: it commits whatever the shared transaction holds,
// including rows posted by a dataset that has transaction control off.
TEST_F(IBDataSets, QueryOpenCommitsAnotherDatasetsPendingWork) {
    auto uncontrolled = makeDataSet(false);
    uncontrolled->open();
    appendSeries(*uncontrolled, "C");
    EXPECT_EQ(committedCount("CODIGO = \"C\""), 0);

    zk::TzkIBQuery q;
    q.setDatabase(&session->connection);
    q.setTransaction(&session->transaction);
    q.SQL() << "SELECT CODIGO FROM SERIES WHERE CODIGO = :ParCodigo";
    q.setParam("ParCodigo", Value("C"));
    q.open();
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_EQ(committedCount("CODIGO = \"C\""), 1);
    const zk::TzkListaCampos* list = q.ListaCampos.get();
    q.close();
    EXPECT_FALSE(q.prepared());
    q.open();
    EXPECT_EQ(q.ListaCampos.get(), list); // built once
}

// Answering no must undo the work in two places: the rollback removes the row from the database,
// and the dataset drops its own copy. Without the second step the screen would show a record that
// is stored nowhere.
TEST_F(IBDataSets, DecliningTheCommitRollsBackAndRemovesTheInsertedRecord) {
    auto ds = makeDataSet();
    ds->AvisoCommit = true;
    ds->TextoAvisoCommit = "¿Confirma los cambios para la Empresa?";
    ds->open();
    {
        // Each message object supplies its answer only within its block, so the refusal here does
        // not carry over to the accepted post below.
        Messages no(false);
        appendSeries(*ds, "N");
        EXPECT_EQ(no.shown, QStringList{"¿Confirma los cambios para la Empresa?"});
        EXPECT_EQ(no.kinds.front(), zk::MessageKind::Question);
    }
    EXPECT_FALSE(ds->locate("CODIGO", Value("N")));
    EXPECT_EQ(ds->recordCount(), 1);
    EXPECT_EQ(session->scalar("SELECT COUNT(*) FROM SERIES WHERE CODIGO = \"N\"").toInt(), 0);
    {
        Messages yes(true);
        appendSeries(*ds, "Y");
    }
    EXPECT_EQ(committedCount("CODIGO = \"Y\""), 1);
}

// Row A is edited and then deleted without a post. B is appended first so that one row remains,
// which lets the final count tell the deletion of A from the loss of everything.
TEST_F(IBDataSets, DeleteInEditModeCancelsTheEditFirst) {
    auto ds = makeDataSet();
    ds->CommitOnScroll = true;
    ds->AvisoCommit = true;
    ds->TextoAvisoCommit = "¿Confirma?";
    ds->open();
    {
        Messages yes(true);
        appendSeries(*ds, "B");
    }
    ds->first();
    ds->edit();
    ds->fieldByName("NOMBRE").setAsString("nunca guardado");
    int beforePost = 0, afterPost = 0;
    ds->BeforePost = [&](zk::DataSet&) { ++beforePost; };
    ds->AfterPost = [&](zk::DataSet&) { ++afterPost; };
    // Created after the earlier post, so it records only the questions that the delete itself
    // would raise.
    Messages questions(true);
    ds->deleteRecord();
    // A post would have run the post hooks and asked its commit question; the delete's
    // own commits ask nothing, and no commit on scroll happens during it.
    EXPECT_EQ(beforePost, 0);
    EXPECT_EQ(afterPost, 0);
    EXPECT_TRUE(questions.shown.isEmpty()) << questions.shown.join("|").toStdString();
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_EQ(committedCount("CODIGO = \"A\""), 0);
    EXPECT_EQ(committedCount("NOMBRE = \"nunca guardado\""), 0);
    EXPECT_EQ(committedCount(), 1);
}

// A delete on an empty dataset must return before any hook runs, and must not leave commit on
// scroll switched off. With commit on post disabled, the two counts that follow can only come from
// scrolling.
TEST_F(IBDataSets, EmptyDeleteRunsNoHookAndCommitOnScrollStillWorks) {
    session->exec("DELETE FROM SERIES");
    auto ds = makeDataSet();
    ds->CommitOnPost = false;  // only the scroll commits
    ds->CommitOnScroll = true;
    int beforeDelete = 0, afterDelete = 0;
    ds->BeforeDelete = [&](zk::DataSet&) { ++beforeDelete; };
    ds->AfterDelete = [&](zk::DataSet&) { ++afterDelete; };
    ds->open();
    ASSERT_TRUE(ds->isEmpty());
    ds->deleteRecord();
    EXPECT_EQ(beforeDelete, 0);
    EXPECT_EQ(afterDelete, 0);
    EXPECT_FALSE(ds->pending());

    appendSeries(*ds, "B");
    appendSeries(*ds, "C");  // the scroll to the new record commits B
    EXPECT_EQ(committedCount(), 1);
    ds->first();  // and this scroll commits C
    EXPECT_EQ(committedCount(), 2);
    EXPECT_FALSE(ds->pending());
}

TEST_F(IBDataSets, ARefusedCommitOnCloseReachesTheCaller) {
    // The server refuses every commit while a row coded FAIL is in the transaction.
    session->exec("CREATE EXCEPTION E_SIN_CONFIRMAR 'no se puede confirmar'");
    // The trigger runs inside the transaction that is being committed, so it sees that
    // transaction's own unsaved rows. Raising the exception makes the commit fail while the
    // transaction stays open with its work intact.
    session->exec("CREATE TRIGGER T_SIN_CONFIRMAR ON TRANSACTION COMMIT AS BEGIN "
                  "IF (EXISTS(SELECT 1 FROM SERIES WHERE CODIGO = \"FAIL\")) THEN EXCEPTION E_SIN_CONFIRMAR; END");
    // Transaction control is off here so that the posts of FAIL and B stay pending and the first
    // commit attempted is the one made by the other dataset's close().
    auto uncontrolled = makeDataSet(false);
    uncontrolled->open();
    appendSeries(*uncontrolled, "FAIL");
    appendSeries(*uncontrolled, "B");

    auto ds = makeDataSet();
    ds->open();
    try {
        ds->close();
        FAIL() << "the refused commit should reach the caller";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.message().contains("no se puede confirmar")) << e.what();
    }
    // The error is raised, but the dataset is closed all the same, so the caller must not expect
    // to go on using it as open.
    EXPECT_FALSE(ds->active());
    EXPECT_EQ(committedCount(), 1);  // nothing was made permanent

    // Once the offending row is gone, the next close commits what stayed pending.
    uncontrolled->locate("CODIGO", Value("FAIL"));
    // This delete is itself only pending. It is the next close() of the controlled dataset that
    // commits it together with B.
    uncontrolled->deleteRecord();
    ds->open();
    EXPECT_NO_THROW(ds->close());
    EXPECT_EQ(committedCount("CODIGO = \"B\""), 1);
    EXPECT_EQ(committedCount("CODIGO = \"FAIL\""), 0);
}

// The refusal surfaces twice: once as a message shown by a hook and once as the exception thrown
// by open(). Both carry the same text, and BeforeOpen runs a single time even though the open
// fails.
TEST_F(IBDataSets, QueryShowsARefusedStatementAndItsOpenGoesOnToFail) {
    zk::TzkIBQuery q;
    q.setDatabase(&session->connection);
    q.setTransaction(&session->transaction);
    q.SQL() << "SELECT CODIGO FROM NO_EXISTE";
    int beforeOpen = 0;
    q.BeforeOpen = [&](zk::DataSet&) { ++beforeOpen; };
    Messages messages;
    QString reached;
    try {
        q.open();
    } catch (const db::Error& e) {
        reached = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(reached.contains("NO_EXISTE")) << reached.toStdString();
    EXPECT_EQ(messages.shown, QStringList{reached});  // the hook's message: the text alone
    EXPECT_EQ(beforeOpen, 1);
    EXPECT_FALSE(q.active());

    // The same query with a statement the server takes opens without a message.
    messages.shown.clear();
    // Replaces the whole statement on the same object, to show that a failed open leaves the query
    // reusable.
    q.SQL() = QStringList{"SELECT CODIGO FROM SERIES"};
    q.open();
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName("CODIGO").asString(), "A");
    EXPECT_TRUE(messages.shown.isEmpty());
}

// The select must be prepared for good only after BeforeOpen has run. In the first case the
// designed statement is invalid, and no message may appear for it; in the second it is valid but
// has one column, and the dataset must end up with three.
TEST_F(IBDataSets, BeforeOpenMayStillChangeTheSelect) {
    struct Case {
        const char* what;
        QStringList designed;  // the select before the open
    };
    const Case cases[] = {
        {"a select the server refuses, put right by the handler", {"SELECT CODIGO FROM NO_EXISTE"}},
        {"a select given more columns by the handler", {"SELECT CODIGO FROM SERIES"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Messages messages;
        auto ds = makeDataSet();
        ds->SelectSQL() = c.designed;
        ds->BeforeOpen = [](zk::DataSet& d) {
            // The hook receives the base type, which has no select text, so the cast goes to the
            // class that does. It holds because the only dataset using this handler is the one
            // created above.
            static_cast<zk::SqlDataSet&>(d).SelectSQL() = QStringList{"SELECT IDSERIES, CODIGO, NOMBRE FROM SERIES"};
        };
        ASSERT_NO_THROW(ds->open());
        EXPECT_EQ(ds->fieldCount(), 3);
        EXPECT_EQ(ds->fieldByName("NOMBRE").asString(), "Serie A");
        ASSERT_TRUE(ds->ListaCampos);
        // The descriptors have to follow the handler's select too: a list built from the designed
        // one would have a single entry or none.
        EXPECT_EQ(ds->ListaCampos->count(), 3);
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join('|').toStdString();
    }
}

// An insert fills the creation user and date and leaves the modification user null; an edit fills
// the modification user.
TEST_F(IBDataSets, AuditFillWritesUserAndDateOnInsertAndEdit) {
    auto ds = makeDataSet();
    ds->ControlAuditoria = true;
    ds->IdUsuarioActivo = 7;
    ds->open();
    appendSeries(*ds, "B");
    EXPECT_EQ(ds->fieldByName("USUARIOALTA").asInteger(), 7);
    EXPECT_FALSE(ds->fieldByName("FECHAALTA").isNull());
    EXPECT_TRUE(ds->fieldByName("USUARIOMODIFICACION").isNull());
    // Nothing is changed between edit and post, yet the update is still written, because the audit
    // value reaches the database.
    ds->edit();
    ds->post();
    EXPECT_EQ(other->scalar("SELECT USUARIOMODIFICACION FROM SERIES WHERE CODIGO = \"B\"").toInt(), 7);
}

// B was committed by its own post, so the later refusal cannot take it back. After the cancel the
// dataset holds A and B, and the rejected record is gone.
TEST_F(IBDataSets, RefusedWriteReachesTheCallerAndEarlierPostsStay) {
    auto ds = makeDataSet();
    ds->open();
    appendSeries(*ds, "B");
    ds->append();
    ds->fieldByName("CODIGO").setAsString("A"); // the unique key refuses it
    try {
        ds->post();
        FAIL() << "the duplicate code should be refused";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.message().contains("violation of PRIMARY or UNIQUE KEY constraint")) << e.what();
    }
    EXPECT_EQ(ds->state(), DataSetState::Insert); // the user can correct and retry
    ds->cancel();
    EXPECT_EQ(committedCount("CODIGO = \"B\""), 1);
    EXPECT_EQ(ds->recordCount(), 2);
}

// The key is supplied by the generator, so CODIGO is the one required value still null when post()
// is called.
TEST_F(IBDataSets, MissingRequiredValueIsRefusedBeforeWriting) {
    auto ds = makeDataSet();
    ds->open();
    ds->append();
    EXPECT_THROW(ds->post(), db::Error);
    ds->cancel();
    EXPECT_EQ(committedCount(), 1);
}

TEST_F(IBDataSets, RefreshReadsOneRecordAgainAndLookUpsFollowItAndReopening) {
    auto ds = makeDataSet();
    // The refresh statement repeats the select's columns, the computed one included, and finds the
    // row by the current record's key. That is how NOMBREMAYUSCULAS can follow a renaming done
    // elsewhere.
    ds->RefreshSQL() << "SELECT IDSERIES, CODIGO, NOMBRE, IMPORTE, USUARIOALTA, FECHAALTA,"
                     << "USUARIOMODIFICACION, FECHAMODIFICACION, UPPER(NOMBRE) AS NOMBREMAYUSCULAS"
                     << "FROM SERIES WHERE IDSERIES = :IDSERIES";
    ds->open();
    appendSeries(*ds, "B");
    appendSeries(*ds, "C");
    ASSERT_TRUE(ds->locate("CODIGO", Value("B")));
    const Value idB = ds->fieldByName("IDSERIES").value();
    ASSERT_TRUE(ds->locate("CODIGO", Value("C")));
    const Value idC = ds->fieldByName("IDSERIES").value();
    // Someone else renames B and deletes C.
    other->exec(QString("UPDATE SERIES SET NOMBRE = \"Otra\", IMPORTE = 2.5 WHERE IDSERIES = %1").arg(idB.toInt()));
    other->exec(QString("DELETE FROM SERIES WHERE IDSERIES = %1").arg(idC.toInt()));

    ASSERT_TRUE(ds->locate("IDSERIES", idB));
    EXPECT_TRUE(ds->refreshRecord());
    EXPECT_EQ(ds->fieldByName("NOMBRE").asString(), "Otra");
    EXPECT_EQ(ds->fieldByName("NOMBREMAYUSCULAS").asString(), "OTRA");
    EXPECT_EQ(ds->fieldByName("IMPORTE").asFloat(), 2.5);
    // Only the current record was read again: the count stays at 3 and still includes C, which
    // another attachment has already deleted.
    EXPECT_EQ(ds->recordCount(), 3);
    ASSERT_TRUE(ds->locate("IDSERIES", idC));
    EXPECT_FALSE(ds->refreshRecord());  // no longer stored: left as it was
    EXPECT_EQ(ds->fieldByName("CODIGO").asString(), "C");
    EXPECT_EQ(ds->recNo(), 3);

    // Reopened: what is stored now, in the select's order.
    ds->close();
    ds->open();
    EXPECT_FALSE(ds->locate("IDSERIES", idC));
    ASSERT_TRUE(ds->locate("IDSERIES", idB));
    EXPECT_EQ(ds->recNo(), 2);
    ASSERT_TRUE(ds->locate("IDSERIES", Value(int32_t(100))));
    EXPECT_EQ(ds->recNo(), 1);
    // After reopening, positions must come from the rows just read, A then B. B drew the first
    // number of a fresh generator, so its key is 1 and the look-up for 1 has to land on record 2,
    // while values such as 42 must miss.
    expectLookUpsAsARecordByRecordSearch(*ds, "IDSERIES", "reopened");
}

} // namespace
