// NULL and "not found" stay apart from 0 and from a misspelt name: a NULL id reads as no id
// (asOptionalInt), a select without a row is empty, and a parameter the select does not
// have is refused instead of leaving the select's own parameter null. Every kind of SQL
// dataset of the library is put through the same cases, on a real database.
#include "TestDatabase.h"
#include "TestMessages.h"

#include "components/data/SqlDataSet.h"
#include "components/data/zkIBDataSet.h"
#include "components/data/zkIBQuery.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace testing_support;
using zk::Value;

namespace {

TEST(NullAndMissing, IdsRowsAndParameterNames) {
    auto database = TestDatabase::createEmpty();
    auto session = database->open();
    session->exec("CREATE TABLE LINKS (ID INTEGER NOT NULL PRIMARY KEY, REF INTEGER)");
    session->exec("INSERT INTO LINKS (ID, REF) VALUES (1, NULL)");
    session->exec("INSERT INTO LINKS (ID, REF) VALUES (2, 0)");
    session->exec("INSERT INTO LINKS (ID, REF) VALUES (3, 7)");
    Messages messages;

    struct Kind {
        const char* name;
        std::function<std::unique_ptr<zk::SqlDataSet>()> make;
    };
    const Kind kinds[] = {
        {"SqlDataSet", [] { return std::make_unique<zk::SqlDataSet>(); }},
        {"TzkIBQuery", [] { return std::make_unique<zk::TzkIBQuery>(); }},
        {"TzkIBDataSet", [] { return std::make_unique<zk::TzkIBDataSet>(); }},
    };
    struct Case {
        const char* what;
        const char* param;  ///< the name the caller spells
        int id;
        bool refused;       ///< setParam throws
        bool empty;         ///< the select finds no row
        std::optional<int> ref;
    };
    const Case cases[] = {
        {"NULL column", "ParId", 1, false, false, std::nullopt},
        {"zero", "ParId", 2, false, false, 0},
        {"an id", "ParId", 3, false, false, 7},
        {"letter case", "PARID", 3, false, false, 7},
        {"missing row", "ParId", 99, false, true, std::nullopt},
        // Refused: the select's own :ParId stays unset (null), so it finds nothing.
        {"misspelt parameter", "ParIdd", 3, true, true, std::nullopt},
    };
    for (const Kind& kind : kinds) {
        for (const Case& c : cases) {
            const std::string label = std::string(kind.name) + ", " + c.what;
            auto ds = kind.make();
            ds->setObjectName("qLinks");
            ds->setDatabase(&session->connection);
            ds->setTransaction(&session->transaction);
            // Before the select is assigned, no name is known.
            EXPECT_THROW(ds->setParam("ParId", Value(int32_t(c.id))), db::Error) << label;
            ds->SQL() << "SELECT REF FROM LINKS" << "WHERE (ID = :ParId)";
            if (c.refused) {
                EXPECT_THROW(ds->setParam(c.param, Value(int32_t(c.id))), db::Error) << label;
                EXPECT_TRUE(ds->param(c.param).isNull()) << label;
            } else {
                ds->setParam(c.param, Value(int32_t(c.id)));
            }
            ds->open();
            EXPECT_EQ(ds->isEmpty(), c.empty) << label;
            EXPECT_EQ(ds->fieldByName("REF").asOptionalInt(), c.ref) << label;
            ds->close();
        }
    }
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(" | ").toStdString();
}

} // namespace
