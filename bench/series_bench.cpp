// Process 1 on the large demo company (company 3, outgoing year 2025, incoming 2026): the
// invoice stage and the document stage of N series each, run through the duplication
// routines as the series selection runs them, in rows per second beside two floors of the
// same statements (the generator values, the INSERTs and UPDATEs of the series and their
// wizard-run records, and the journal rows) through the raw Firebird API: one
// commit-retaining per series row, as the process commits, and one transaction for the
// whole stage; each row reads its outgoing series by id first, as the process does.
// Each figure is the best of three rounds; ratios last. Then the start-up to the opening step beside a bare connect
// plus the company select, on the database the largest run left.
//
//   series_bench DIR [--process-only | --proposal-only] [N...]
//
// --process-only runs the process alone, once per size, without the floors, and
// --proposal-only "Proponer códigos" alone (both for profiling).
// DIR is made by "tools/make-demo-db DIR --large" (forced writes off, as the demo makes
// them); N defaults to 1000 and 5000. The document series whose invoice series were not
// duplicated (the proforma ones) are given the first new invoice series at the prompt.
#include "BenchSupport.h"

#include "app/Application.h"
#include "opening/Journal.h"
#include "opening/StartUp.h"
#include "opening/Principal.h"
#include "db/Connection.h"
#include "db/FbApi.h"
#include "db/Schema.h"
#include "db/SqlParams.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "opening/SelectionChecks.h"
#include "opening/SeriesDuplication.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>


using bench::Clock;
using bench::tickFirst;
using bench::connectAsSysdba;
using bench::kPassword;
using bench::peakMegabytes;
using bench::since;
using db::Value;

namespace {

// The outgoing year has no constant of its own: queries derive it as kYear - 1, here 2025. The
// literals ' 2025' and '25' in runProposal's UPDATE don't follow kYear and have to be changed with
// it.
constexpr int kCompany = 3, kGroup = 2, kYear = 2026;


// The arguments are positional, so their order matters: company "3", group "2", then the database
// path. runProcess, runProposal and startUpSeconds share them, so their start-ups are alike.
QStringList startArguments(const QString& path) {
    return {QString::number(kCompany), QString::number(kGroup), path, "1", "SYSDBA", kPassword, "x"};
}

// --- the process ------------------------------------------------------------------

struct StageTimes {
    // Seconds cover the duplication call alone, without loading or ticking the rows.
    double invoiceSeconds = 0, documentSeconds = 0;
    // Counted in the incoming year after each stage, not taken from the size asked for, so they
    // show what the database really holds.
    int invoiceRows = 0, documentRows = 0;
};


// Returns the first column of the first row, or 0 without a row, so it serves MIN as well as
// COUNT. It reads through the data module's own transaction and therefore sees what the stage
// wrote there.
int count(TFormPrincipal& m, const QString& sql) {
    db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
    q.setSql(sql);
    q.open();
    return q.fetch() ? q.value(0).toInt() : 0;
}

// Begins at FROM so that the row count and the lowest new id use the same filter, EMPRESA = 3 AND
// EJERCICIO = 2026.
const QString kNewInvoiceSeries =
    QString("FROM SERIESFACTURAS WHERE EMPRESA = %1 AND EJERCICIO = %2").arg(kCompany).arg(kYear);

// Runs both stages on one data module, invoices first, because the document stage needs an invoice
// series that the first stage creates. It changes the database at `path`, so each measurement
// needs a fresh copy.
StageTimes runProcess(const QString& path, int n) {
    StageTimes t;
    TFormPrincipal m;
    if (!start_up::startUp(m, startArguments(path)))
        throw std::runtime_error("the program did not start on the large demo");
    const RunKey key{kCompany, kGroup, kYear};
    m.prepareRun(key);
    // The hook keeps a reference to this variable, not its value. It's 0 while the hooks are built
    // and gets the real id between the stages, so it must outlive `duplication`.
    int firstNewInvoice = 0;
    DuplicationHooks hooks = bench::invoicedIntoTheFirstNewSeries(m, firstNewInvoice);
    // Messages go to stderr, which keeps them out of the figures printed on stdout.
    hooks.tell = [](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
    SeriesDuplication duplication(m, key, hooks);

    series_selection::loadRows(m, key, false);
    tickFirst(m.RxSeries, n);
    // Started after the rows are loaded and ticked, so only the duplication is timed.
    auto start = Clock::now();
    duplication.duplicateInvoiceSeries();
    t.invoiceSeconds = since(start);
    t.invoiceRows = count(m, "SELECT COUNT(*) " + kNewInvoiceSeries);
    // Must come after the invoice stage, which creates the series, and before the document stage,
    // whose prompt hook reads the value.
    firstNewInvoice = count(m, "SELECT MIN(IDSERIESFACTURAS) " + kNewInvoiceSeries);

    // The same selection table is loaded again, now with document series, so the ticks of the
    // invoice stage don't carry over and the first `n` rows have to be ticked anew.
    series_selection::loadRows(m, key, true);
    tickFirst(m.RxSeries, n);
    start = Clock::now();
    duplication.duplicateDocumentSeries();
    t.documentSeconds = since(start);
    t.documentRows = count(m, QString("SELECT COUNT(*) FROM SERIESDOCUMENTOS WHERE EMPRESA = %1 AND EJERCICIO = %2")
                                  .arg(kCompany)
                                  .arg(kYear));
    m.closeBusinessConnection();
    return t;
}

// --- the floors through the raw API -------------------------------------------------

/// Statements over the raw OO API: named parameters turned positional, values written
/// straight into the input message in the types the server describes (text as bytes).
class RawDatabase {
public:
    // Attaches and starts the single transaction that all statements of this object run in.
    // Failures are raised by check(), so a constructed object has both handles.
    explicit RawDatabase(const QString& path) {
        using namespace Firebird;
        db::fb::Status st;
        IXpbBuilder* dpb = db::fb::util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&st, isc_dpb_password, kPassword);
        dpb->insertInt(&st, isc_dpb_sql_dialect, 1);
        m_attachment = db::fb::provider()->attachDatabase(&st, path.toLocal8Bit().constData(),
                                                          dpb->getBufferLength(&st), dpb->getBuffer(&st));
        st.check();
        // Disposed only after the attach, which reads the parameter buffer that the builder owns.
        dpb->dispose();
        // Only the version is given, so the server's default transaction options apply.
        const unsigned char tpb[] = {isc_tpb_version3};
        m_transaction = m_attachment->startTransaction(&st, sizeof tpb, tpb);
        st.check();
    }
    // Order matters: statements and their metadata go first, then the transaction, and the
    // attachment last. The commit also ends whatever was written since the last commitRetaining.
    // The status isn't checked here, so nothing is thrown while unwinding.
    ~RawDatabase() {
        db::fb::Status st;
        for (auto& [sql, s] : m_statements) {
            s->in->release();
            if (s->out)
                s->out->release();
            s->statement->free(&st);
        }
        if (m_transaction)
            m_transaction->commit(&st);
        m_attachment->detach(&st);
    }

    /// Executes a statement with named parameters.
    void execute(const QString& sql, const QHash<QString, Value>& values) {
        // The text is the cache key: the first call prepares the statement and later calls with
        // identical text only fill the buffer and execute.
        Prepared& p = prepared(sql);
        fill(p, values);
        db::fb::Status st;
        p.statement->execute(&st, m_transaction, p.in, p.inBuffer.data(), nullptr, nullptr);
        st.check();
    }
    /// Reads the one row of a keyed select into the output message, as the server sends it.
    void selectOne(const QString& sql, const QHash<QString, Value>& values) {
        // The output keeps the types the server describes, because the row is fetched for its cost
        // and its contents are not looked at.
        Prepared& p = prepared(sql, false);
        fill(p, values);
        db::fb::Status st;
        Firebird::IResultSet* rs =
            p.statement->openCursor(&st, m_transaction, p.in, p.inBuffer.data(), p.out, 0);
        st.check();
        rs->fetchNext(&st, p.outBuffer.data());
        rs->close(&st);
        st.check();
    }
    /// The next value of a generator, read as the program reads it.
    int next(const QString& generator) {
        // A generator name can't be a parameter, so it's joined into the text and each generator
        // gets a prepared statement of its own. Passing true makes the result a 64-bit integer,
        // which the copy of eight bytes below relies on.
        Prepared& p = prepared("SELECT GEN_ID(" + generator + ", 1) FROM RDB$DATABASE", true);
        db::fb::Status st;
        Firebird::IResultSet* rs =
            p.statement->openCursor(&st, m_transaction, p.in, p.inBuffer.data(), p.out, 0);
        st.check();
        rs->fetchNext(&st, p.outBuffer.data());
        int64_t v = 0;
        std::memcpy(&v, p.outBuffer.data() + p.out->getOffset(&st, 0), sizeof v);
        // The cursor is closed on every call so that the cached statement can be opened again for
        // the next value.
        rs->close(&st);
        st.check();
        return int(v);
    }
    // Keeps the transaction handle and the prepared statements usable, so the loops in runFloor
    // can commit after a row and simply go on.
    void commitRetaining() {
        db::fb::Status st;
        m_transaction->commitRetaining(&st);
        st.check();
    }

private:
    // One prepared statement with its message layouts and buffers. The interface pointers are
    // plain ones, released by ~RawDatabase. `out` stays null for a statement that returns no
    // columns.
    struct Prepared {
        Firebird::IStatement* statement = nullptr;
        Firebird::IMessageMetadata* in = nullptr;
        Firebird::IMessageMetadata* out = nullptr;
        std::vector<unsigned char> inBuffer, outBuffer;
        // Parameter names in the order of their positional markers: fill writes the value of
        // names[i] into field i of the message.
        QStringList names;
    };

    // Looks the statement up by its text and prepares it on first use. `integerResult` counts only
    // then; later calls get the layout chosen the first time, so one text should always be asked
    // for with the same flag.
    Prepared& prepared(const QString& sql, bool integerResult = false) {
        // The map holds pointers, so a reference handed out stays valid while further statements
        // are added.
        auto& slot = m_statements[sql];
        if (slot)
            return *slot;
        using namespace Firebird;
        db::fb::Status st;
        const db::ParsedSql parsed = db::parseNamedParams(sql);
        auto p = std::make_unique<Prepared>();
        p->names = parsed.names;
        // Prefetching the metadata with the prepare saves separate requests to the server for the
        // descriptions read below.
        p->statement = m_attachment->prepare(&st, m_transaction, 0, parsed.text.toLatin1().constData(), 1,
                                             IStatement::PREPARE_PREFETCH_METADATA);
        st.check();
        // Every parameter nullable; text passed as bytes of the connection's character set.
        IMessageMetadata* described = p->statement->getInputMetadata(&st);
        IMetadataBuilder* b = described->getBuilder(&st);
        for (unsigned i = 0; i < described->getCount(&st); ++i) {
            // The lowest bit of a Firebird type code marks it nullable. Masking it off lets one
            // comparison match both forms: 449 and 448 are both SQL_VARYING.
            const unsigned type = described->getType(&st, i) & ~1u;
            const bool text = type == SQL_TEXT || type == SQL_VARYING;
            // Fixed-length text becomes varying too, so fill can write a length and the bytes
            // without padding with blanks. The | 1 sets the nullable bit, so that a NULL can be
            // sent for the field.
            b->setType(&st, i, (text ? SQL_VARYING : type) | 1);
            if (text)
                b->setCharSet(&st, i, 0);
        }
        // The built layout has its own offsets and length. The buffer and fill use this one, never
        // the layout the server first described.
        p->in = b->getMetadata(&st);
        st.check();
        b->release();
        described->release();
        p->inBuffer.assign(p->in->getMessageLength(&st), 0);
        IMessageMetadata* outDescribed = p->statement->getOutputMetadata(&st);
        if (outDescribed->getCount(&st) > 0 && integerResult) {
            IMetadataBuilder* ob = outDescribed->getBuilder(&st);
            // Whatever numeric type the server describes, the value arrives as a 64-bit integer
            // without decimals, as next() expects.
            ob->setType(&st, 0, SQL_INT64 | 1);
            ob->setScale(&st, 0, 0);
            p->out = ob->getMetadata(&st);
            ob->release();
            outDescribed->release();
        } else if (outDescribed->getCount(&st) > 0) {
            // The described layout itself is kept, so its ownership passes to `p` and it must not
            // be released here, unlike in the other two branches.
            p->out = outDescribed;
        } else {
            outDescribed->release();
        }
        if (p->out)
            p->outBuffer.assign(p->out->getMessageLength(&st), 0);
        st.check();
        slot = std::move(p);
        return *slot;
    }

    // Writes every parameter into the input buffer in the types of the message. The names are
    // matched exactly against upper-case keys, PAREMPRESA for :ParEmpresa. A name that isn't in
    // `values` gives an empty Value and is sent as NULL, so a misspelt key raises no error here.
    static void fill(Prepared& p, const QHash<QString, Value>& values) {
        db::fb::Status st;
        Firebird::IMessageMetadata* in = p.in;
        unsigned char* buf = p.inBuffer.data();
        for (int i = 0; i < p.names.size(); ++i) {
            const Value v = values.value(p.names[i]);
            const unsigned offset = in->getOffset(&st, unsigned(i));
            // Firebird reads -1 in the indicator as NULL and 0 as a value. It's written for each
            // field on each call, because the buffer still holds the previous row's indicators.
            const int16_t null = v.isNull() ? -1 : 0;
            std::memcpy(buf + in->getNullOffset(&st, unsigned(i)), &null, sizeof null);
            // The old bytes of the field may stay, since the server ignores them when the
            // indicator says NULL.
            if (v.isNull())
                continue;
            // Fields were made nullable in prepared(), so the bit is masked off again before
            // comparing with the plain type codes.
            switch (in->getType(&st, unsigned(i)) & ~1u) {
            case SQL_SHORT: {
                const int16_t x = int16_t(v.toInt64());
                std::memcpy(buf + offset, &x, sizeof x);
                break;
            }
            case SQL_LONG: {
                const int32_t x = int32_t(v.toInt64());
                std::memcpy(buf + offset, &x, sizeof x);
                break;
            }
            case SQL_INT64: {
                const int64_t x = v.toInt64();
                std::memcpy(buf + offset, &x, sizeof x);
                break;
            }
            case SQL_DOUBLE: {
                const double x = v.toDouble();
                std::memcpy(buf + offset, &x, sizeof x);
                break;
            }
            case SQL_TIMESTAMP: {
                const QDateTime t = v.toDateTime();
                ISC_TIMESTAMP ts;
                ts.timestamp_date = db::fb::util()->encodeDate(unsigned(t.date().year()), unsigned(t.date().month()),
                                                               unsigned(t.date().day()));
                // The last argument is the fraction of a second, so milliseconds are dropped:
                // 10:15:30.750 is sent as 10:15:30.
                ts.timestamp_time = db::fb::util()->encodeTime(unsigned(t.time().hour()), unsigned(t.time().minute()),
                                                               unsigned(t.time().second()), 0);
                std::memcpy(buf + offset, &ts, sizeof ts);
                break;
            }
            default: {
                // Cut to the field's length so that the copy can't run past the field. Latin-1
                // gives one byte per character, so cutting bytes never splits a letter.
                const QByteArray bytes = v.toString().toLatin1().left(int(in->getLength(&st, unsigned(i))));
                const uint16_t len = uint16_t(bytes.size());
                // For "0001" this writes the length 4 in two bytes and the four characters right
                // after it.
                std::memcpy(buf + offset, &len, sizeof len);
                std::memcpy(buf + offset + 2, bytes.constData(), len);
                break;
            }
            }
        }
    }

    Firebird::IAttachment* m_attachment = nullptr;
    Firebird::ITransaction* m_transaction = nullptr;
    // Keyed by the SQL as written, with named parameters. The entries live until the destructor
    // frees them, so memory grows with the number of distinct texts, not with the rows.
    std::map<QString, std::unique_ptr<Prepared>> m_statements;
};

using Row = QHash<QString, Value>;

// Reads a whole result into memory over a connection of its own, which is gone when the function
// returns. runFloor calls it before its clock starts, so this reading is not part of the floor.
std::vector<Row> readRows(const QString& path, const QString& sql) {
    db::Connection c;
    connectAsSysdba(c, path);
    db::Transaction t(&c);
    t.start();
    db::Statement s(&c, &t);
    s.setSql(sql);
    s.open();
    std::vector<Row> rows;
    while (s.fetch()) {
        // Keyed by column name, so that a source row can be copied and passed as the parameters of
        // an INSERT.
        Row r;
        for (int i = 0; i < s.columnCount(); ++i)
            r.insert(s.columns()[size_t(i)].name, s.value(i));
        rows.push_back(std::move(r));
    }
    s.close();
    t.commit();
    return rows;
}

/// The floor of both stages on one database: the same statements as the process, with
/// everything it reads read beforehand; `perRow` commits each series row, as the process
/// does, otherwise the stage is one transaction.
struct Floor {
    // The same two stages as StageTimes, so main can set them side by side. No rows are counted
    // here; main divides by the size asked for.
    double invoiceSeconds = 0, documentSeconds = 0;
};

// Writes the statements of both stages in one pass over `path`, with ids from the database's own
// generators, so like runProcess it needs a fresh copy each time.
Floor runFloor(const QString& path, int n, bool perRow) {
    // ROWS keeps the first `n` in order of code. If the year holds fewer, fewer come back, and the
    // loops run over what was read.
    const QString outgoing = QString("WHERE EMPRESA = %1 AND EJERCICIO = %2 ORDER BY CODIGO ROWS %3")
                                 .arg(kCompany)
                                 .arg(kYear - 1)
                                 .arg(n);
    const auto invoices = readRows(path, "SELECT " + schema::seriesFacturas().columns.join(", ") +
                                             " FROM SERIESFACTURAS " + outgoing);
    const auto documents = readRows(path, "SELECT " + schema::seriesDocumentos().columns.join(", ") +
                                              " FROM SERIESDOCUMENTOS " + outgoing);
    // The schema gives each statement as a list of lines. They're joined once here, so the loops
    // pass the same text each time and hit the prepared statement.
    const QString insertInvoice = schema::insertStatement(schema::seriesFacturas()).join('\n');
    const QString insertDocument = schema::insertStatement(schema::seriesDocumentos()).join('\n');
    const QString insertRecord = schema::insertStatement(schema::asistenteSeries()).join('\n');
    const QString modifyRecord = schema::modifyStatement(schema::asistenteSeries()).join('\n');
    // The journal's id comes from GEN_ID inside the INSERT, so unlike the series and records it
    // costs no separate trip for a generator value.
    const QString journal =
        "INSERT INTO ASISTENTESERIESDIARIO (IDASISTENTESERIESDIARIO, EMPRESA, EJERCICIO, PROCESO, OPERACION, TABLA, "
        "IDREGISTRO, COLUMNA, VALORANTES, VALORDESPUES, USUARIO, FECHA) VALUES (GEN_ID(GENIDASISTENTESERIESDIARIO, 1), "
        ":ParEmpresa, :ParEjercicio, :ParProceso, :ParOperacion, :ParTabla, :ParIdRegistro, :ParColumna, :ParAntes, "
        ":ParDespues, :ParUsuario, :ParFecha)";

    // The process reads each outgoing series again by its id before copying it.
    const QString readInvoice =
        "SELECT IDSERIESFACTURAS, PRIVADOSN, FACTURAVENTA, FECHAALTA, USUARIOALTA, MODELOFACTURAVENTA, "
        "MODELOFACTURACOMPRA, FACTURACOMPRA FROM SERIESFACTURAS WHERE (IDSERIESFACTURAS = :ParIdSerie)";
    const QString readDocument = "SELECT " + schema::seriesDocumentos().columns.join(", ") +
                                 " FROM SERIESDOCUMENTOS WHERE (IDSERIESDOCUMENTOS = :ParIdSerie)";

    // Opened after the reads above have closed their own connections, and outside both timings.
    // Statements are still prepared on first use, which falls inside the timed stages.
    RawDatabase raw(path);
    // Writes one journal row. An empty table or column name and a null before or after value go in
    // as NULL, so markers such as "INICIO" and "FIN" carry only company, year, process, user and
    // time. Other values are stored as text.
    auto journalRow = [&](const QString& operation, const QString& table, const Value& id, const QString& column = {},
                          const Value& before = {}, const Value& after = {}) {
        raw.execute(journal, {{"PAREMPRESA", Value(int32_t(kCompany))}, {"PAREJERCICIO", Value(int32_t(kYear))},
                              {"PARPROCESO", Value(int16_t(1))}, {"PAROPERACION", Value(operation)},
                              {"PARTABLA", table.isEmpty() ? Value() : Value(table)}, {"PARIDREGISTRO", id},
                              {"PARCOLUMNA", column.isEmpty() ? Value() : Value(column)},
                              {"PARANTES", before.isNull() ? Value() : Value(before.toString())},
                              {"PARDESPUES", after.isNull() ? Value() : Value(after.toString())},
                              {"PARUSUARIO", Value(int32_t(1))}, {"PARFECHA", Value(QDateTime::currentDateTime())}});
    };
    // A new series is journaled as created, then one created row per column an undo checks
    // it by, with the value made; a series a stage takes also gets its row "USADA".
    auto createdSeries = [&](const QString& table, const Value& id, const Row& series) {
        // The first row names no column and describes the series as a whole, for example "0001 -
        // Nueva 0001". With k watched columns a series therefore costs k + 1 inserts, all part of
        // the floor.
        journalRow("ALTA", table, id, {}, {}, series.value("CODIGO").toString() + " - " + series.value("NOMBRE").toString());
        for (const QString& column : journal::watchedColumns(table))
            journalRow("ALTA", table, id, column, {}, series.value(column));
    };
    // Called once at the end of each series. For 1000 rows with `perRow`, the invoice stage makes
    // 1002 commits (the opening row, each series, the closing row) and the document stage 1001;
    // without it they make two and one.
    auto rowDone = [&] {
        if (perRow)
            raw.commitRetaining();
    };
    Floor f;

    // Invoice stage: the series and its record, each with its journal row.
    std::map<int, Row> recordBySales;  // outgoing sales invoice series -> its record
    auto start = Clock::now();
    journalRow("INICIO", {}, {});
    // The opening row is committed by itself in both modes, before any series is written.
    raw.commitRetaining();
    int i = 0;
    for (const Row& source : invoices) {
        ++i;
        // The row is already in memory; this read is made for its cost, as the process makes it
        // too.
        raw.selectOne(readInvoice, {{"PARIDSERIE", source.value("IDSERIESFACTURAS")}});
        Row series;
        const int id = raw.next(schema::kGenSeriesFacturas);
        // The id is fetched before the INSERT because the record and the journal rows below refer
        // to it.
        series["IDSERIESFACTURAS"] = Value(int32_t(id));
        // The same codes and descriptions that tickFirst gives the process, "0001" and "Nueva
        // 0001" for the first row, so both sides write equal data.
        series["CODIGO"] = bench::seriesCode(i);
        series["NOMBRE"] = "Nueva " + bench::seriesCode(i);
        for (const char* copied : {"PRIVADOSN", "MODELOFACTURAVENTA", "MODELOFACTURACOMPRA"})
            series[copied] = source.value(copied);
        series["FACTURAVENTA"] = Value(int16_t(1));
        series["FACTURACOMPRA"] = Value(int16_t(1));
        series["FECHAALTA"] = Value(QDateTime::currentDateTime());
        series["USUARIOALTA"] = Value(int32_t(1));
        series["EMPRESA"] = Value(int32_t(kCompany));
        series["EJERCICIO"] = Value(int32_t(kYear));
        raw.execute(insertInvoice, series);
        createdSeries("SERIESFACTURAS", series["IDSERIESFACTURAS"], series);
        Row record;
        record["IDASISTENTESERIES"] = Value(int32_t(raw.next(schema::kGenAsistenteSeries)));
        // Sales and purchase both point to the one new series, and the _N1 columns both point to
        // the outgoing series it was copied from.
        record["IDSERIEFACTURAVENTA"] = record["IDSERIEFACTURACOMPRA"] = series["IDSERIESFACTURAS"];
        record["IDSERIEFACTURAVENTA_N1"] = record["IDSERIEFACTURACOMPRA_N1"] = source.value("IDSERIESFACTURAS");
        record["SERIESFACTURAS_SN"] = Value(int16_t(1));
        // Set to 0 explicitly: the document stage reads SERIESDOCUMENTOS_SN to see whether the
        // record is still free.
        for (const char* flag : {"SERIESDOCUMENTOS_SN", "SERIESACTIVIDAD_SN", "SERIESFILTROS_SN", "SERIESPREFERENCIAS_SN",
                                 "ENLACECONTABLE_SN", "SERIESPRODUCCION_SN"})
            record[flag] = Value(int16_t(0));
        record["EJERCICIO"] = Value(int32_t(kYear));
        record["EMPRESA"] = Value(int32_t(kCompany));
        raw.execute(insertRecord, record);
        journalRow("ALTA", "ASISTENTESERIES", record["IDASISTENTESERIES"]);
        journalRow("USADA", "SERIESFACTURAS", series["IDSERIESFACTURAS"]);
        // Kept under the outgoing id, because the document series read beforehand still link to
        // outgoing invoice series. This map is what turns those links into new ones.
        recordBySales[source.value("IDSERIESFACTURAS").toInt()] = record;
        rowDone();
    }
    journalRow("ETAPA", {}, {}, "FACTURAS");
    raw.commitRetaining();
    // Taken after the commit, so the one-transaction floor includes the cost of making its rows
    // permanent.
    f.invoiceSeconds = since(start);

    // Document stage: the series, then its record linked (or a second record when the
    // invoice series' record carries another document series already).
    const int fallback = recordBySales.empty() ? 0 : recordBySales.begin()->second["IDSERIEFACTURAVENTA"].toInt();
    start = Clock::now();
    i = 0;
    for (const Row& source : documents) {
        ++i;
        raw.selectOne(readDocument, {{"PARIDSERIE", source.value("IDSERIESDOCUMENTOS")}});
        // The flag decides which of the two links of the outgoing row counts, the private or the
        // official one.
        const bool proforma = source.value("DOCUMENTOINTERNO").toInt() == 1;
        const int salesLink = source.value(proforma ? "SERIEFACTURAPRIVADO" : "SERIEFACTURAOFICIAL").toInt();
        auto found = recordBySales.find(salesLink);
        // The new id of the linked invoice series when this run duplicated it, otherwise the
        // fallback.
        const int target = found != recordBySales.end() ? found->second["IDSERIEFACTURAVENTA"].toInt() : fallback;
        // Starts from all columns of the outgoing row, so whatever isn't overwritten below is
        // carried over unchanged.
        Row series = source;
        const int id = raw.next(schema::kGenSeriesDocumentos);
        series["IDSERIESDOCUMENTOS"] = Value(int32_t(id));
        series["CODIGO"] = bench::seriesCode(i);
        series["NOMBRE"] = "Nueva " + bench::seriesCode(i);
        // The counters of the new year restart at 1 instead of continuing the outgoing year's
        // numbers.
        for (const char* counter : {"ALBARANVENTA", "TICKETVENTA", "PEDIDOVENTA", "PEDIDOCOMPRA", "ENTRADAALMACEN",
                                    "SALIDAALMACEN", "ALBARANCOMPRA", "PRESUPUESTOVENTA", "DEPOSITOVENTA",
                                    "TICKETCOMPRA", "PARTEPRODUCCION"})
            series[counter] = Value(int32_t(1));
        // All four links get the same target, although only one outgoing link was looked up.
        for (const char* link : {"SERIEFACTURAOFICIAL", "SERIEFACTURAPRIVADO", "SERIEFACTURACOMPRAOFICIAL",
                                 "SERIEFACTURACOMPRAPRIVADO"})
            series[link] = Value(int32_t(target));
        series["EJERCICIO"] = Value(int32_t(kYear));
        series["FECHAALTA"] = Value(QDateTime::currentDateTime());
        // Cleared because they were copied from the outgoing row, and the new series has not been
        // modified yet.
        series["FECHAMODIFICACION"] = Value();
        series["USUARIOMODIFICACION"] = Value();
        raw.execute(insertDocument, series);
        createdSeries("SERIESDOCUMENTOS", series["IDSERIESDOCUMENTOS"], series);
        // True only for the first document series that reaches an invoice series' record. If two
        // share one, the first updates that record and sets its flag to 1, and the second finds it
        // taken and inserts a record of its own.
        const bool free = found != recordBySales.end() && found->second["SERIESDOCUMENTOS_SN"].toInt() == 0;
        if (free) {
            // A reference into the map: assigning to it at the end of this branch is what marks
            // the record as taken for later rows.
            Row& record = found->second;
            // Changed on a copy, so that the old values are still at hand for the journal's before
            // column.
            Row changed = record;
            changed["IDSERIEDOCUMENTO"] = series["IDSERIESDOCUMENTOS"];
            changed["IDSERIEDOCUMENTO_N1"] = source.value("IDSERIESDOCUMENTOS");
            changed["SERIESDOCUMENTOS_SN"] = Value(int16_t(1));
            // An extra key for the modify statement's parameters, holding the id of the row to
            // change. It's no column of the record and is taken out again before the row is kept.
            changed["OLD_IDASISTENTESERIES"] = record["IDASISTENTESERIES"];
            raw.execute(modifyRecord, changed);
            // One journal row per changed column. The first two go from NULL to an id, since the
            // record had no document series, and the flag goes from 0 to 1.
            for (const char* column : {"IDSERIEDOCUMENTO", "IDSERIEDOCUMENTO_N1", "SERIESDOCUMENTOS_SN"})
                journalRow("CAMBIO", "ASISTENTESERIES", record["IDASISTENTESERIES"], column, record.value(column),
                           changed.value(column));
            // The purchase step posts the same record again.
            raw.execute(modifyRecord, changed);
            changed.remove("OLD_IDASISTENTESERIES");
            record = changed;
        } else {
            Row record;
            record["IDASISTENTESERIES"] = Value(int32_t(raw.next(schema::kGenAsistenteSeries)));
            record["IDSERIEFACTURAVENTA"] = record["IDSERIEFACTURACOMPRA"] = Value(int32_t(target));
            // Holds the outgoing link as it was read, even when `target` is the fallback, so the
            // two need not belong to the same pair.
            record["IDSERIEFACTURAVENTA_N1"] = record["IDSERIEFACTURACOMPRA_N1"] = Value(int32_t(salesLink));
            record["IDSERIEDOCUMENTO"] = series["IDSERIESDOCUMENTOS"];
            record["IDSERIEDOCUMENTO_N1"] = source.value("IDSERIESDOCUMENTOS");
            // Both flags are 1 from the start. This record isn't put in the map, so no later
            // document series can be attached to it.
            record["SERIESFACTURAS_SN"] = record["SERIESDOCUMENTOS_SN"] = Value(int16_t(1));
            for (const char* flag : {"SERIESACTIVIDAD_SN", "SERIESFILTROS_SN", "SERIESPREFERENCIAS_SN",
                                     "ENLACECONTABLE_SN", "SERIESPRODUCCION_SN"})
                record[flag] = Value(int16_t(0));
            record["EJERCICIO"] = Value(int32_t(kYear));
            record["EMPRESA"] = Value(int32_t(kCompany));
            raw.execute(insertRecord, record);
            journalRow("ALTA", "ASISTENTESERIES", record["IDASISTENTESERIES"]);
        }
        journalRow("USADA", "SERIESDOCUMENTOS", series["IDSERIESDOCUMENTOS"]);
        rowDone();
    }
    journalRow("FIN", {}, {});
    // In the one-transaction mode this is the document stage's only commit, and it falls inside
    // the timing.
    raw.commitRetaining();
    f.documentSeconds = since(start);
    return f;
}

// --- proposed codes -------------------------------------------------------------------

struct ProposalTimes {
    // `listed` is the number of rows loaded, `refused` the size of the list proposeCodes returns,
    // and `proposed` the rows found ticked afterwards.
    int listed = 0, proposed = 0, refused = 0;
    double seconds = 0;
};

/// "Proponer códigos" over every outgoing invoice series of the large company, on a copy
/// whose first 676 codes are given a year token ("AA25" … "ZZ25", as many as four
/// characters allow) and every description the year: those rows are proposed, the rest
/// are refused for having no year in the code, so both paths are timed.
ProposalTimes runProposal(const QString& path) {
    {
        // The preparation has a connection of its own, committed and closed by the end of this
        // block, before the program starts on the same file.
        db::Connection c;
        connectAsSysdba(c, path);
        db::Transaction t(&c);
        t.start();
        db::Statement s(&c, &t);
        // For code 1 both remainders are 0, giving 65 + 0, "A", twice: "AA25". Code 2 gives
        // "AB25". Two letters make 26 x 26 = 676 codes, and further ones would repeat. The filter
        // covers both assignments, so rows above 676 keep their code and description. The CASTs
        // need codes that are numbers, so this runs once per copy.
        s.setSql(QString("UPDATE SERIESFACTURAS SET NOMBRE = NOMBRE || ' 2025', CODIGO = "
                         "ASCII_CHAR(65 + MOD((CAST(CODIGO AS INTEGER) - 1) / 26, 26)) || "
                         "ASCII_CHAR(65 + MOD(CAST(CODIGO AS INTEGER) - 1, 26)) || '25' "
                         "WHERE EMPRESA = %1 AND EJERCICIO = %2 AND CAST(CODIGO AS INTEGER) <= 676")
                     .arg(kCompany)
                     .arg(kYear - 1));
        s.execute();
        t.commit();
    }
    TFormPrincipal m;
    if (!start_up::startUp(m, startArguments(path)))
        throw std::runtime_error("the program did not start on the large demo");
    const RunKey key{kCompany, kGroup, kYear};
    m.prepareRun(key);
    series_selection::loadRows(m, key, false);
    ProposalTimes t;
    t.listed = m.RxSeries.recordCount();
    // Start-up and loading are left out; only the proposal itself is timed.
    const auto start = Clock::now();
    t.refused = int(series_selection::proposeCodes(m, key, false, {}).size());
    t.seconds = since(start);
    // Counted by walking the table after the clock has stopped; each comparison adds 1 for a
    // ticked row and 0 for another.
    for (m.RxSeries.first(); !m.RxSeries.eof(); m.RxSeries.next())
        t.proposed += m.RxSeries.fieldByName("Seleccionar").asInteger() == 1;
    m.closeBusinessConnection();
    return t;
}

// --- start-up -------------------------------------------------------------------------

/// Seconds of the best of `rounds` start-ups of the program up to its opening step.
double startUpSeconds(const QString& path, int rounds) {
    // Higher than any real time, so the first round replaces it. With no rounds it would be
    // returned as it is.
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        {
            TFormPrincipal m;
            if (!start_up::startUp(m, startArguments(path)))
                throw std::runtime_error("the program did not start");
            // Read before the connection is closed, so shutting down isn't counted.
            best = std::min(best, since(start));
            m.closeBusinessConnection();
        }
    }
    return best;
}

/// Seconds of the best of `rounds` bare connects with the company record's select.
double bareStartSeconds(const QString& path, int rounds) {
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        db::Connection c;
        connectAsSysdba(c, path);
        db::Transaction t(&c);
        t.start();
        db::Statement s(&c, &t);
        s.setSql(QString("SELECT * FROM EMPRESAS WHERE IDEMPRESAS = %1").arg(kCompany));
        s.open();
        // Fetched inside the timing, so that the row has really arrived and not only the cursor
        // been opened.
        s.fetch();
        best = std::min(best, since(start));
        s.close();
        t.commit();
    }
    return best;
}

} // namespace

// Copies the demo for each measurement and never writes to the original. --proposal-only is tested
// first, so it wins over --process-only and ignores the sizes. Missing arguments and errors both
// return 2.
int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform plugin when it's constructed.
    bench::offscreenUnlessSet();
    nameTheLocalTimeZone();  // as the program does
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: series_bench DIR [N...]   (DIR made by tools/make-demo-db DIR --large)\n");
        return 2;
    }
    const QDir source(QString::fromLocal8Bit(argv[1]));
    std::vector<int> sizes;
    bool processOnly = false, proposalOnly = false;
    // Flags and sizes may come in any order; whatever is not one of the two flags is read as a
    // size.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--process-only") == 0)
            processOnly = true;
        else if (std::strcmp(argv[i], "--proposal-only") == 0)
            proposalOnly = true;
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {1000, 5000};
    // The folder and the copies in it are deleted when this object goes out of scope at the end of
    // main.
    QTemporaryDir work;
    const QString processDb = work.filePath("process.fdb"), rowDb = work.filePath("row.fdb"),
                  oneDb = work.filePath("one.fdb");
    // One stage at one size: the process beside its two floors. `rows` is what the process left in
    // the database, while `size` is what was asked for and what the floors are divided by.
    struct Line {
        const char* stage;
        int size, rows;
        double seconds, rowFloorSeconds, oneFloorSeconds;
    };
    std::vector<Line> lines;
    try {
        if (proposalOnly) {
            if (!QFile::copy(source.filePath("demo.fdb"), processDb))
                throw std::runtime_error("the large demo databases are not in the folder given");
            const ProposalTimes proposal = runProposal(processDb);
            std::printf("Proponer códigos: %d invoice series listed, %d proposed, %d refused: %.1f ms\n",
                        proposal.listed, proposal.proposed, proposal.refused, 1000 * proposal.seconds);
            return 0;
        }
        if (processOnly) {
            for (int n : sizes) {
                // QFile::copy doesn't overwrite, so the previous copy has to go first. On the
                // first pass there's nothing to remove, and the result isn't checked.
                QFile::remove(processDb);
                if (!QFile::copy(source.filePath("demo.fdb"), processDb))
                    throw std::runtime_error("the large demo databases are not in the folder given");
                const StageTimes t = runProcess(processDb, n);
                std::printf("%5d series  invoice stage %7.2f s %8.1f rows/s   document stage %7.2f s %8.1f rows/s\n", n,
                            t.invoiceSeconds, t.invoiceRows / t.invoiceSeconds, t.documentSeconds,
                            t.documentRows / t.documentSeconds);
            }
            return 0;
        }
        for (int n : sizes) {
            // The best of three rounds of each, so that the other work of a shared machine
            // weighs less.
            StageTimes p;
            Floor perRow, one;
            for (int round = 0; round < 3; ++round) {
                // All three start from the same state in every round, since each run adds rows
                // that would otherwise be there for the next one.
                for (const QString& db : {processDb, rowDb, oneDb}) {
                    QFile::remove(db);
                    if (!QFile::copy(source.filePath("demo.fdb"), db))
                        throw std::runtime_error("the large demo databases are not in the folder given");
                }
                // One start-up each, so that the program's own metadata is there for all three.
                startUpSeconds(rowDb, 1);
                startUpSeconds(oneDb, 1);
                const StageTimes tp = runProcess(processDb, n);
                const Floor tr = runFloor(rowDb, n, true);
                const Floor to = runFloor(oneDb, n, false);
                // The first round is taken as it is, because the fields start at 0 and a minimum
                // would stay there. Times of 7.2, 6.9 and 7.5 leave 7.2, 6.9 and 6.9. Each figure
                // is kept separately, so the two stages may come from different rounds.
                auto best = [&](double& kept, double now) { kept = round == 0 ? now : std::min(kept, now); };
                best(p.invoiceSeconds, tp.invoiceSeconds);
                best(p.documentSeconds, tp.documentSeconds);
                p.invoiceRows = tp.invoiceRows;
                p.documentRows = tp.documentRows;
                best(perRow.invoiceSeconds, tr.invoiceSeconds);
                best(perRow.documentSeconds, tr.documentSeconds);
                best(one.invoiceSeconds, to.invoiceSeconds);
                best(one.documentSeconds, to.documentSeconds);
            }
            lines.push_back({"invoice", n, p.invoiceRows, p.invoiceSeconds, perRow.invoiceSeconds, one.invoiceSeconds});
            lines.push_back(
                {"document", n, p.documentRows, p.documentSeconds, perRow.documentSeconds, one.documentSeconds});
            // Prints the two lines just added; the earlier ones stay in `lines` for the ratios at
            // the end.
            for (size_t k = lines.size() - 2; k < lines.size(); ++k) {
                const Line& l = lines[k];
                std::printf("%5d series  %-8s stage %5d rows %7.2f s %8.1f rows/s   floor, commit per row %8.1f rows/s"
                            "   floor, one transaction %8.1f rows/s\n",
                            l.size, l.stage, l.rows, l.seconds, l.rows / l.seconds, l.size / l.rowFloorSeconds,
                            l.size / l.oneFloorSeconds);
            }
            // Shows each size as soon as it's done, even when the output goes to a file or a pipe.
            std::fflush(stdout);
        }
        // The proposal starts from a new copy, not from what the last size left behind. Both
        // start-up measures then use this copy as runProposal leaves it, so they compare on the
        // same data.
        QFile::remove(processDb);
        if (!QFile::copy(source.filePath("demo.fdb"), processDb))
            throw std::runtime_error("the large demo databases are not in the folder given");
        const ProposalTimes proposal = runProposal(processDb);
        std::printf("Proponer códigos: %d invoice series listed, %d proposed, %d refused: %.1f ms\n", proposal.listed,
                    proposal.proposed, proposal.refused, 1000 * proposal.seconds);
        const double program = startUpSeconds(processDb, 5), bare = bareStartSeconds(processDb, 5);
        std::printf("start-up to the opening step: %.1f ms   bare connect and company select: %.1f ms   ratio %.2f\n",
                    1000 * program, 1000 * bare, program / bare);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "series_bench: %s\n", e.what());
        return 2;
    }
    std::printf("peak memory: %.0f MB\n", peakMegabytes());
    std::printf("ratio process/floor (commit per row; one transaction):");
    // Process rate divided by floor rate, (rows / seconds) / (size / floor seconds), written as
    // one product. With 1000 rows in 2.0 s against a floor of 1.6 s for 1000 it's 0.80; 1 would
    // mean the process is as fast as the bare statements.
    for (const Line& l : lines)
        std::printf("  %s %d: %.2f; %.2f", l.stage, l.size, l.rowFloorSeconds / l.seconds * l.rows / l.size,
                    l.oneFloorSeconds / l.seconds * l.rows / l.size);
    std::printf("\n");
    return 0;
}
