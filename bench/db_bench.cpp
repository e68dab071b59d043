// Cost of the access layer over the raw Firebird OO API: insert one row and
// commit-retaining, N times each way, on the database given (forced writes off
// shows the layer's own cost). Prints both rates and, last, their ratio.
#include "BenchSupport.h"

#include "db/Connection.h"
#include "db/FbApi.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstring>

using bench::Clock;

namespace {

// Shared by runOnce and layerRate, so the layer's side connects exactly as the other benchmarks
// do. rawRate spells out its own connection parameters, because it has to reach the server without
// db::Connection.
void connectTo(db::Connection& c, const QString& path) { bench::connectAsSysdba(c, path); }

/// Runs one statement in a transaction of its own.
void runOnce(const QString& path, const char* sql) {
    db::Connection c;
    connectTo(c, path);
    db::Transaction t(&c);
    t.start();
    db::Statement s(&c, &t);
    s.setSql(sql);
    s.execute();
    t.commit();
}

double layerRate(const QString& path, int n) {
    db::Connection c;
    connectTo(c, path);
    db::Transaction t(&c);
    t.start();
    db::Statement s(&c, &t);
    // Prepared text and transaction are reused for the whole loop, so each pass pays only for
    // binding, execution and the commit.
    s.setSql("INSERT INTO BENCH_ROWS (ID, NAME) VALUES (:ID, :NAME)");
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        s.setParam("ID", db::Value(int32_t(i)));
        s.setParam("NAME", db::Value("Descripción"));
        s.execute();
        // Commit-retaining makes the row permanent but keeps the transaction open, so the same
        // statement can run again at once.
        t.commitRetaining();
    }
    // The clock stops before the closing commit, as it does in rawRate, so both rates cover the
    // same work.
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    t.commit();
    return n / secs;
}

double rawRate(const QString& path, int n) {
    using namespace Firebird;
    db::fb::Status st;
    IXpbBuilder* dpb = db::fb::util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&st, isc_dpb_password, "masterkey");
    dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1252");
    // Dialect 1 is set here and passed again to prepare below; the two should stay in step.
    dpb->insertInt(&st, isc_dpb_sql_dialect, 1);
    IAttachment* att = db::fb::provider()->attachDatabase(&st, path.toLocal8Bit().constData(),
                                                         dpb->getBufferLength(&st), dpb->getBuffer(&st));
    st.check();
    dpb->dispose();
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait};
    ITransaction* tra = att->startTransaction(&st, sizeof tpb, tpb);
    const char* sql = "INSERT INTO BENCH_ROWS (ID, NAME) VALUES (?, ?)";
    IStatement* stmt = att->prepare(&st, tra, 0, sql, 1, 0);
    st.check();
    IMessageMetadata* meta = stmt->getInputMetadata(&st);
    IMetadataBuilder* b = meta->getBuilder(&st);
    // The second parameter is described anew as a varying of 11 bytes, the length of "Descripción"
    // at one byte per letter. Offsets must therefore come from the rebuilt metadata, not from the
    // described one.
    b->setType(&st, 1, SQL_VARYING);
    b->setLength(&st, 1, 11);
    b->setCharSet(&st, 1, 53);
    IMessageMetadata* in = b->getMetadata(&st);
    st.check();
    // Zero-filled, which also leaves both null indicators at 0, meaning "not null"; the loop never
    // has to write them.
    std::vector<unsigned char> buf(in->getMessageLength(&st), 0);
    const char name[] = "Descripci\xF3n";
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        // Raw ids start at 1000000 and the layer's at 0, so with 5000 rows each, both sets fit
        // under one primary key until main deletes them.
        const int32_t id = 1000000 + i;
        std::memcpy(buf.data() + in->getOffset(&st, 0), &id, 4);
        const uint16_t len = 11;
        std::memcpy(buf.data() + in->getOffset(&st, 1), &len, 2);
        // A varying is a two-byte length followed by the text, hence the + 2.
        std::memcpy(buf.data() + in->getOffset(&st, 1) + 2, name, len);
        stmt->execute(&st, tra, in, buf.data(), nullptr, nullptr);
        tra->commitRetaining(&st);
        st.check();
    }
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    in->release();
    b->release();
    meta->release();
    stmt->free(&st);
    tra->commit(&st);
    att->detach(&st);
    st.check();
    return n / secs;
}

} // namespace

// Returns 2 for missing arguments and 1 when a database call throws.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: db_bench BASEDEDATOS [N]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int n = argc > 2 ? std::atoi(argv[2]) : 5000;
    try {
        runOnce(path, "RECREATE TABLE BENCH_ROWS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(35))");
        // Interleave to even out cache warm-up; keep the best of each.
        double layer = 0, raw = 0;
        for (int round = 0; round < 2; ++round) {
            raw = std::max(raw, rawRate(path, n));
            layer = std::max(layer, layerRate(path, n));
            // Empties the table so that the second round can insert the same ids again.
            runOnce(path, "DELETE FROM BENCH_ROWS");
        }
        std::printf("raw OO API : %.0f filas/s\n", raw);
        std::printf("capa db    : %.0f filas/s\n", layer);
        // Above 1 the layer is slower: 10000 raw rows/s against 8000 gives 1.250.
        std::printf("ratio raw/capa: %.3f\n", raw / layer);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
