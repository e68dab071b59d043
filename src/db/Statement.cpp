/*
 * Runs SQL on a Firebird connection through the client library's object interface: named values go
 * in and decoded rows of Value come out. prepare() sends the text and reads the server's
 * description of both messages; bindInput() then fills the input buffer, and execute(), open() or
 * selectSingleRow() hands it to the server. Rows arrive in one reused output buffer, which
 * decodeRow() turns into m_row for value() to read. A text is prepared again only after it
 * changes, and preparing needs a connected database and an active transaction.
 */
#include "db/Statement.h"

#include "db/Connection.h"
#include "db/FbApi.h"
#include "db/SqlParams.h"
#include "db/Transaction.h"
#include "db/Win1252.h"

#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <optional>

namespace db {

using namespace Firebird;

// The client library's objects and the message buffers behind one statement. The input vectors run
// parallel, one entry per marker, and outSlots runs parallel to m_columns.
struct Statement::Handles {
    fb::Ref<IStatement> statement;
    fb::Ref<IResultSet> cursor;
    fb::Ref<IMessageMetadata> outMeta;
    std::vector<unsigned char> outBuffer;
    /// Where and how each output column lies in outBuffer, read once from outMeta: a row is
    /// decoded without asking the client library again for every column of every row.
    struct OutSlot {
        unsigned offset = 0, nullOffset = 0, type = 0, length = 0, charSet = 0;
        int scale = 0, subType = 0;
    };
    std::vector<OutSlot> outSlots;
    // Input message: the server's description, and the layout built for the kinds of the last values.
    fb::Ref<IMessageMetadata> serverInMeta;
    unsigned serverInCount = 0;
    // Declared byte length of each CHAR or VARCHAR parameter, and 0 for other types.
    std::vector<uint32_t> serverInLength;
    fb::Ref<IMessageMetadata> inMeta;
    // One entry per marker: the value's kind in the top 8 bits and its byte length in the low 24.
    // A difference from the last run means inMeta no longer fits.
    std::vector<uint32_t> inSignature;
    std::vector<unsigned char> inBuffer;
    std::vector<unsigned> inOffsets, inNullOffsets, inTypes;
    std::vector<Value> inValues;
    // Bytes of the text and blob values, made once while measuring them and used again when they
    // are written.
    std::vector<QByteArray> inTexts;
    unsigned statementType = 0;

    /// Builds the input message layout for the kinds and lengths in `signature`, one
    /// entry per marker, from the server's description; the layout is kept with it.
    void layOutInput(std::vector<uint32_t> signature);

    // A successful close has already released the interface, so the Ref must let go of it without
    // a second release; after a failed close the Ref still owns it and releases it. Errors are not
    // thrown, as this also runs from the destructor.
    void closeCursor() {
        if (!cursor)
            return;
        fb::Status st;
        cursor->close(&st); // releases on success
        if (!st.failed())
            cursor.release();
        cursor.reset();
    }
    // The cursor goes first because it belongs to the statement. As with the cursor, a successful
    // free() already releases the interface. The output slots and buffer are left alone, since
    // describeOutput() rebuilds them at the next prepare.
    void freeStatement() {
        closeCursor();
        outMeta.reset();
        inMeta.reset();
        serverInMeta.reset();
        serverInCount = 0;
        inSignature.clear();
        inBuffer.clear();
        if (!statement)
            return;
        fb::Status st;
        statement->free(&st);
        if (!st.failed())
            statement.release();
        statement.reset();
    }
};

namespace {

constexpr unsigned kCharsetNone = 0;
constexpr unsigned kCharsetOctets = 1;
constexpr unsigned kCharsetUnicodeFss = 3;
constexpr unsigned kCharsetUtf8 = 4;
constexpr unsigned kCharsetWin1252 = 53;

// The server gives text lengths in bytes, so describeOutput() divides by this to get characters.
// Character sets not listed count as one byte per character.
int bytesPerChar(unsigned charset) {
    switch (charset) {
    case kCharsetUnicodeFss: return 3;
    case kCharsetUtf8: return 4;
    default: return 1;
    }
}

// A negative scale marks a NUMERIC or DECIMAL held as an integer. Such a column is reported as
// Double, which matches what decodeRow() delivers for it.
FieldType fieldTypeOf(unsigned type, int scale, int subType) {
    switch (type) {
    case SQL_SHORT: return scale < 0 ? FieldType::Double : FieldType::SmallInt;
    case SQL_LONG: return scale < 0 ? FieldType::Double : FieldType::Integer;
    case SQL_INT64: return scale < 0 ? FieldType::Double : FieldType::BigInt;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return FieldType::Double;
    case SQL_VARYING: return FieldType::String;
    case SQL_TEXT: return FieldType::FixedChar;
    case SQL_TIMESTAMP: return FieldType::Timestamp;
    case SQL_TYPE_DATE: return FieldType::Date;
    case SQL_TYPE_TIME: return FieldType::Time;
    case SQL_BLOB: return subType == 1 ? FieldType::TextBlob : FieldType::Blob;
    case SQL_BOOLEAN: return FieldType::Boolean;
    default: return FieldType::Unknown;
    }
}

ISC_TIMESTAMP encodeTimestamp(const QDateTime& dt) {
    const QDate d = dt.date();
    const QTime t = dt.time();
    ISC_TIMESTAMP ts;
    ts.timestamp_date = fb::util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
    // Firebird counts fractions of a second in ten-thousandths, so 250 ms is passed as 2500;
    // decodeTime() divides by ten to come back.
    ts.timestamp_time = fb::util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()),
                                               unsigned(t.msec() * 10));
    return ts;
}

QDate decodeDate(ISC_DATE date) {
    unsigned y = 0, m = 0, d = 0;
    fb::util()->decodeDate(date, &y, &m, &d);
    return QDate(int(y), int(m), int(d));
}

QTime decodeTime(ISC_TIME time) {
    unsigned h = 0, mi = 0, s = 0, frac = 0;
    fb::util()->decodeTime(time, &h, &mi, &s, &frac);
    return QTime(int(h), int(mi), int(s), int(frac / 10));
}

// The stored integer divided by a power of ten: 12345 with scale -2 gives 123.45.
double scaled(int64_t v, int scale) { return scale < 0 ? double(v) / std::pow(10.0, -scale) : double(v); }

/// Writes `bytes` into a new blob of the transaction and returns its id.
ISC_QUAD storeBlob(IAttachment* attachment, ITransaction* transaction, const QByteArray& bytes) {
    fb::Status st;
    ISC_QUAD id{};
    fb::Ref<IBlob> blob(attachment->createBlob(&st, transaction, &id, 0, nullptr));
    st.check();
    // A segment's length must fit in 16 bits, so the bytes go out in pieces: 70000 bytes make
    // segments of 32768, 32768 and 4464. Empty input writes no segment and still yields a valid
    // blob id.
    for (qsizetype pos = 0; pos < bytes.size(); pos += 32768) {
        const unsigned chunk = unsigned(std::min<qsizetype>(32768, bytes.size() - pos));
        blob->putSegment(&st, chunk, bytes.constData() + pos);
        st.check();
    }
    blob->close(&st);
    st.check();
    // The successful close released the blob, so the Ref only forgets it. If check() throws
    // earlier, the Ref is still the owner and releases it.
    blob.release();
    return id;
}

} // namespace

Statement::Statement(Connection* connection, Transaction* transaction)
    : m_transaction(transaction), m_h(std::make_unique<Handles>()) {
    setConnection(connection);
}

// The handles are freed while the connection is still attached, and only then is the connection
// told to forget this statement.
Statement::~Statement() {
    releaseHandles();
    if (m_connection)
        m_connection->detachStatement(this);
}

// Handles belong to the connection that prepared them, so they are released before the switch.
// Setting the same connection again keeps the prepared statement.
void Statement::setConnection(Connection* connection) {
    if (m_connection == connection)
        return;
    releaseHandles();
    if (m_connection)
        m_connection->detachStatement(this);
    m_connection = connection;
    if (m_connection)
        m_connection->attachStatement(this);
}

// A transaction set on the statement wins over the connection's default one. The result is null
// when there is neither, which requireConnection() reports as an error.
Transaction* Statement::transaction() const {
    if (m_transaction)
        return m_transaction;
    return m_connection ? m_connection->defaultTransaction() : nullptr;
}

bool Statement::prepared() const { return bool(m_h->statement); }
bool Statement::isOpen() const { return bool(m_h->cursor); }

QStringList Statement::paramNames() const { return m_names.of(m_sql); }

bool Statement::hasParam(const QString& name) const { return paramNames().contains(name.toUpper()); }

// Values are stored under the upper-cased name, the form in which the parser lists the markers. A
// name missing from the current text throws here rather than being ignored at execution.
void Statement::setParam(const QString& name, const Value& value) {
    m_params.insert(m_names.require(m_sql, name), value);
}

// Unlike setParam(), this does not check the text: a name that is unknown or not yet set gives a
// null Value.
Value Statement::param(const QString& name) const { return m_params.value(name.toUpper()); }

void Statement::requireConnection() const {
    if (!m_connection || !m_connection->connected())
        throw Error(QStringLiteral("La base de datos no está conectada"));
    Transaction* tr = transaction();
    if (!tr || !tr->inTransaction())
        throw Error(QStringLiteral("La transacción no está activa"));
}

void Statement::prepare() {
    // Comparing the lines (shared with the caller's copy) is cheaper than joining them.
    if (m_h->statement && m_sql == m_preparedLines)
        return;
    const QString text = sqlText();
    requireConnection();
    // The old statement goes before the new one is requested. This also empties m_preparedLines,
    // so a failed prepare cannot pass for a finished one on the next call.
    unprepare();
    const ParsedSql parsed = parseNamedParams(text);
    const QByteArray bytes = toWin1252(parsed.text);
    fb::Status st;
    IStatement* stmt = m_connection->handle()->prepare(&st, transaction()->handle(), unsigned(bytes.size()),
                                                      bytes.constData(), Connection::kSqlDialect,
                                                      IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    m_h->statement.reset(stmt);
    m_h->statementType = stmt->getType(&st);
    st.check();
    m_preparedLines = m_sql;
    // The marker names come from the same parse as the text sent, so entry i names the server's
    // parameter i.
    m_markerNames = parsed.names;
    m_h->serverInMeta.reset(stmt->getInputMetadata(&st));
    st.check();
    m_h->serverInCount = m_h->serverInMeta->getCount(&st);
    m_h->serverInLength.assign(m_h->serverInCount, 0);
    for (unsigned i = 0; i < m_h->serverInCount; ++i) {
        // The low bit of a type code only says that the value may be null, so it is masked off
        // before comparing with the SQL_ constants.
        const unsigned type = m_h->serverInMeta->getType(&st, i) & ~1u;
        if (type == SQL_VARYING || type == SQL_TEXT)
            m_h->serverInLength[i] = m_h->serverInMeta->getLength(&st, i);
    }
    st.check();
    describeOutput();
}

// Returns to the unprepared state but keeps m_params, so values set before a new prepare are still
// there to bind.
void Statement::unprepare() {
    m_h->freeStatement();
    m_preparedLines.clear();
    m_markerNames.clear();
    m_columns.clear();
    m_row.clear();
    m_eof = true;
}

void Statement::releaseHandles() {
    if (m_h)
        unprepare();
}

// Fills m_columns for callers and outSlots for decodeRow() in the same pass, so that one index
// serves both. It runs once per prepare, as the layout is fixed by the statement.
void Statement::describeOutput() {
    fb::Status st;
    m_h->outMeta.reset(m_h->statement->getOutputMetadata(&st));
    st.check();
    IMessageMetadata* meta = m_h->outMeta.get();
    const unsigned count = meta->getCount(&st);
    m_columns.clear();
    m_h->outSlots.clear();
    for (unsigned i = 0; i < count; ++i) {
        Column c;
        c.name = QString::fromUtf8(meta->getAlias(&st, i));
        // A column without an alias takes the name of the underlying field.
        if (c.name.isEmpty())
            c.name = QString::fromUtf8(meta->getField(&st, i));
        c.field = QString::fromUtf8(meta->getField(&st, i));
        c.relation = QString::fromUtf8(meta->getRelation(&st, i));
        const unsigned type = meta->getType(&st, i) & ~1u;
        c.scale = meta->getScale(&st, i);
        c.type = fieldTypeOf(type, c.scale, meta->getSubType(&st, i));
        const unsigned length = meta->getLength(&st, i);
        // The size is in characters for text and in bytes for other types: a VARCHAR(20) in UTF-8
        // is described with 80 bytes and gives 20.
        c.size = (type == SQL_VARYING || type == SQL_TEXT) ? int(length) / bytesPerChar(meta->getCharSet(&st, i))
                                                           : int(length);
        c.nullable = meta->isNullable(&st, i);
        Handles::OutSlot slot;
        slot.offset = meta->getOffset(&st, i);
        slot.nullOffset = meta->getNullOffset(&st, i);
        slot.type = type;
        slot.length = length;
        slot.charSet = meta->getCharSet(&st, i);
        slot.scale = c.scale;
        slot.subType = meta->getSubType(&st, i);
        st.check();
        m_columns.push_back(std::move(c));
        m_h->outSlots.push_back(slot);
    }
    m_h->outBuffer.assign(meta->getMessageLength(&st), 0);
    st.check();
}

// Builds the input message from the named values, letting the server convert
// each value from the type it is given to the type it expects. The message layout
// is kept while the kinds of the values stay the same, so a statement run in a loop
// builds it once.
void Statement::bindInput() {
    // With no markers, inMeta stays null and inBuffer empty, which the callers pass to the server
    // as null pointers.
    if (m_h->serverInCount == 0)
        return;
    std::vector<uint32_t> signature = collectInputValues();
    if (!m_h->inMeta || signature != m_h->inSignature)
        m_h->layOutInput(std::move(signature));
    writeInputValues();
}

// Fetches the current value for each marker and returns the signature of the set. A name used
// twice in the text fills two entries from the same parameter.
std::vector<uint32_t> Statement::collectInputValues() {
    const unsigned count = m_h->serverInCount;
    std::vector<Value>& values = m_h->inValues;
    values.resize(count);
    std::vector<QByteArray>& texts = m_h->inTexts;
    texts.assign(count, QByteArray());
    std::vector<uint32_t> signature(count);
    for (unsigned i = 0; i < count; ++i) {
        // A parameter that was never set is bound as null.
        values[i] = i < unsigned(m_markerNames.size()) ? m_params.value(m_markerNames[int(i)]) : Value();
        const Value& v = values[i];
        uint32_t length = 0;
        if (v.kind() == Value::Kind::Text || v.kind() == Value::Kind::TextBlob || v.kind() == Value::Kind::BinaryBlob) {
            texts[i] = v.toBytes();
            // Room for the column's declared size keeps the layout stable across values.
            length = std::max<uint32_t>(uint32_t(texts[i].size()), m_h->serverInLength[i]);
            // An empty text still gets a length of one.
            length = std::max<uint32_t>(length, 1);
        }
        // For a VARCHAR(20) column in a one-byte character set, texts of 5 and 12 bytes both give
        // length 20 and reuse the layout, while one of 30 bytes gives 30 and forces a new one.
        signature[i] = (uint32_t(v.kind()) << 24) | (length & 0xFFFFFF);
    }
    return signature;
}

void Statement::Handles::layOutInput(std::vector<uint32_t> signature) {
    fb::Status st;
    IMessageMetadata* serverMeta = serverInMeta.get();
    const unsigned count = serverInCount;
    // The builder starts as a copy of the server's description, so whatever the loop does not
    // override keeps the server's own type.
    fb::Ref<IMetadataBuilder> builder(serverMeta->getBuilder(&st));
    st.check();
    for (unsigned i = 0; i < count; ++i) {
        const Value& v = inValues[i];
        const unsigned serverType = serverMeta->getType(&st, i) & ~1u;
        switch (v.kind()) {
        // A null needs only its flag, so the server's type stands. Its kind is part of the
        // signature, so a later real value in the same place gets a layout of its own.
        case Value::Kind::Null: break;
        case Value::Kind::Int16: builder->setType(&st, i, SQL_SHORT); builder->setLength(&st, i, 2); builder->setScale(&st, i, 0); break;
        case Value::Kind::Int32: builder->setType(&st, i, SQL_LONG); builder->setLength(&st, i, 4); builder->setScale(&st, i, 0); break;
        case Value::Kind::Int64: builder->setType(&st, i, SQL_INT64); builder->setLength(&st, i, 8); builder->setScale(&st, i, 0); break;
        case Value::Kind::Double: builder->setType(&st, i, SQL_DOUBLE); builder->setLength(&st, i, 8); builder->setScale(&st, i, 0); break;
        case Value::Kind::Timestamp: builder->setType(&st, i, SQL_TIMESTAMP); builder->setLength(&st, i, 8); break;
        case Value::Kind::Text:
        case Value::Kind::TextBlob:
        case Value::Kind::BinaryBlob:
            // A blob parameter keeps its type, because the message then carries a blob id and not
            // the bytes themselves.
            if (serverType != SQL_BLOB) {
                builder->setType(&st, i, SQL_VARYING);
                builder->setLength(&st, i, signature[i] & 0xFFFFFF);
                // Binary data is declared as OCTETS so the server does not convert it between
                // character sets; text is declared as Windows-1252 and converted to the column's
                // set.
                builder->setCharSet(&st, i, v.kind() == Value::Kind::BinaryBlob ? kCharsetOctets : kCharsetWin1252);
            }
            break;
        }
        st.check();
    }
    inMeta.reset(builder->getMetadata(&st));
    st.check();
    IMessageMetadata* meta = inMeta.get();
    inBuffer.assign(meta->getMessageLength(&st), 0);
    inOffsets.resize(count);
    inNullOffsets.resize(count);
    inTypes.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        // Offsets are read from the finished metadata, since changing types and lengths moves the
        // fields within the message.
        inOffsets[i] = meta->getOffset(&st, i);
        inNullOffsets[i] = meta->getNullOffset(&st, i);
        inTypes[i] = meta->getType(&st, i) & ~1u;
    }
    st.check();
    // Moved only now, because the loop above still reads text lengths from the signature.
    inSignature = std::move(signature);
}

// Writes the collected values into the message, with the types fixed by layOutInput(). Each null
// flag is rewritten on every run, because the buffer still holds the previous one.
void Statement::writeInputValues() {
    for (unsigned i = 0; i < m_h->serverInCount; ++i) {
        const Value& v = m_h->inValues[i];
        unsigned char* data = m_h->inBuffer.data() + m_h->inOffsets[i];
        auto* nullFlag = reinterpret_cast<short*>(m_h->inBuffer.data() + m_h->inNullOffsets[i]);
        *nullFlag = v.isNull() ? -1 : 0;
        if (v.isNull())
            continue;
        const QByteArray& text = m_h->inTexts[i];
        switch (m_h->inTypes[i]) {
        case SQL_SHORT: { const int16_t x = int16_t(v.toInt64()); std::memcpy(data, &x, 2); break; }
        case SQL_LONG: { const int32_t x = int32_t(v.toInt64()); std::memcpy(data, &x, 4); break; }
        case SQL_INT64: { const int64_t x = v.toInt64(); std::memcpy(data, &x, 8); break; }
        case SQL_DOUBLE: { const double x = v.toDouble(); std::memcpy(data, &x, 8); break; }
        case SQL_TIMESTAMP: { const ISC_TIMESTAMP x = encodeTimestamp(v.toDateTime()); std::memcpy(data, &x, sizeof x); break; }
        case SQL_VARYING: {
            const uint16_t len = uint16_t(text.size());
            // A varying field is a two-byte length followed by its bytes. Bytes left over from a
            // longer earlier value lie beyond that length and are ignored.
            std::memcpy(data, &len, 2);
            std::memcpy(data + 2, text.constData(), len);
            break;
        }
        case SQL_BLOB: {
            // The blob is created in the statement's own transaction at every execution, and only
            // its id goes into the message.
            const ISC_QUAD id = storeBlob(m_connection->handle(), transaction()->handle(), text);
            std::memcpy(data, &id, sizeof id);
            break;
        }
        default:
            throw Error(QStringLiteral("Tipo de parámetro no admitido en %1").arg(m_markerNames.value(int(i))));
        }
    }
}

namespace {

constexpr long kUniqueKeyViolation = 335544665;  // violation of PRIMARY or UNIQUE KEY constraint

/// The columns and values of the server's "Problematic key value is ("A" = 1, "B" =
/// 'X')"; nothing unless every value is a whole number or a quoted text, in full.
std::optional<std::vector<std::pair<QString, Value>>> refusedKey(const QString& text) {
    static const QRegularExpression part(
        QStringLiteral("^\\s*\"([A-Z][A-Z0-9_$]*)\" = (-?[0-9]+|'[^']*')\\s*(,|\\)$)"));
    if (!text.startsWith(u'('))
        return std::nullopt;
    std::vector<std::pair<QString, Value>> key;
    // From ("A" = 1, "B" = 'X') the first pass takes A with the integer 1 and stops after the
    // comma; the second takes B with the text X, its quotes removed, and meets the closing
    // parenthesis.
    QString rest = text.mid(1);
    while (!rest.isEmpty()) {
        const QRegularExpressionMatch m = part.match(rest);
        if (!m.hasMatch())
            return std::nullopt;
        const QString value = m.captured(2);
        key.emplace_back(m.captured(1), value.startsWith(u'\'') ? Value(value.mid(1, value.size() - 2))
                                                                : Value(int64_t(value.toLongLong())));
        // The key counts only when the parenthesis ends the text; anything after it rejects the
        // whole key.
        if (m.captured(3) == QLatin1String(")"))
            return rest.size() == m.capturedLength(0) ? std::optional(key) : std::nullopt;
        rest = rest.mid(m.capturedLength(0));
    }
    return std::nullopt;
}

/// Whether the key a unique constraint refused belongs to no committed row: then another
/// transaction has written it and not committed. Looked up in a transaction of its own,
/// which sees what is committed; false when the server's text does not tell the key.
bool refusedKeyIsUncommitted(Connection& connection, const Error& e) {
    const QStringList& arguments = e.status().arguments;  // constraint, table, key value
    static const QRegularExpression name(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
    // The table name becomes part of the query text, so only a plain upper-case identifier is
    // accepted. The key values are bound as parameters instead.
    if (arguments.size() < 3 || !name.match(arguments[1]).hasMatch())
        return false;
    const auto key = refusedKey(arguments[2]);
    if (!key || key->empty())
        return false;
    try {
        Transaction look(&connection);
        look.start();
        QStringList conditions;
        for (size_t i = 0; i < key->size(); ++i)
            conditions << QStringLiteral("(%1 = :ParClave%2)").arg((*key)[i].first).arg(i);
        // Declared after the transaction it uses, so it is destroyed first.
        Statement count(&connection, &look);
        count.setSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(arguments[1], conditions.join(" AND ")));
        for (size_t i = 0; i < key->size(); ++i)
            count.setParam(QStringLiteral("ParClave%1").arg(i), (*key)[i].second);
        count.open();
        // A count of zero means no committed row holds the key; one or more means an ordinary
        // duplicate.
        return count.fetch() && count.value(0).toInt() == 0;
    } catch (const Error&) {
        return false;  // the refusal is reported as the server made it
    }
}

} // namespace

// Runs any kind of statement. A SELECT is passed on to open() and its rows wait for fetch(), while
// other statements finish here, along with the single row they may return.
void Statement::execute() {
    prepare();
    if (m_h->statementType == isc_info_sql_stmt_select || m_h->statementType == isc_info_sql_stmt_select_for_upd) {
        open();
        return;
    }
    close();
    bindInput();
    transaction()->noteWrite();
    fb::Status st;
    // A statement that is not a SELECT has output columns when it returns values, as INSERT ...
    // RETURNING does. Its row comes back with the call itself and is decoded below without a
    // cursor.
    IMessageMetadata* outMeta = m_columns.empty() ? nullptr : m_h->outMeta.get();
    m_h->statement->execute(&st, transaction()->handle(), m_h->inMeta.get(), m_h->inBuffer.empty() ? nullptr : m_h->inBuffer.data(),
                            outMeta, outMeta ? m_h->outBuffer.data() : nullptr);
    try {
        st.check();
    } catch (Error& e) {
        // The extra lookup runs only for a refused unique key. The error is then rebuilt with the
        // same message, code and state, and only keyNotCommitted added.
        if (e.hasCode(kUniqueKeyViolation) && refusedKeyIsUncommitted(*m_connection, e)) {
            ServerStatus status = e.status();
            status.keyNotCommitted = true;
            throw Error(e.message(), e.iscCode(), e.sqlState(), std::move(status));
        }
        throw;
    }
    // The cached count belongs to the previous run, so rowsAffected() has to ask again.
    m_rowsAffectedKnown = false;
    if (outMeta) {
        decodeRow();
        m_eof = false;
    }
}

// Reads a one-row result directly into the output buffer. The row is available from value() at
// once, without fetch(), and isOpen() stays false.
void Statement::selectSingleRow() {
    prepare();
    close();
    bindInput();
    fb::Status st;
    m_h->statement->execute(&st, transaction()->handle(), m_h->inMeta.get(),
                            m_h->inBuffer.empty() ? nullptr : m_h->inBuffer.data(), m_h->outMeta.get(),
                            m_h->outBuffer.data());
    st.check();
    decodeRow();
    m_eof = false;
}

void Statement::open() {
    // Preparing comes first because bindInput() works from the server's description of the
    // parameters. The previous cursor is then closed before this statement opens another.
    prepare();
    close();
    bindInput();
    fb::Status st;
    IResultSet* rs = m_h->statement->openCursor(&st, transaction()->handle(), m_h->inMeta.get(),
                                                m_h->inBuffer.empty() ? nullptr : m_h->inBuffer.data(),
                                                m_h->outMeta.get(), 0);
    st.check();
    m_h->cursor.reset(rs);
    m_eof = false;
    // No row is current until the first fetch(), so value() gives null until then.
    m_row.clear();
}

bool Statement::fetch() {
    if (!m_h->cursor || m_eof)
        return false;
    fb::Status st;
    const int rc = m_h->cursor->fetchNext(&st, m_h->outBuffer.data());
    st.check();
    // At the end of the rows m_eof is set, so further calls return false without asking the
    // server, and the cleared row makes value() give null.
    if (rc != IStatus::RESULT_OK) {
        m_eof = true;
        m_row.clear();
        return false;
    }
    decodeRow();
    return true;
}

// Only the cursor goes: the statement stays prepared, and the last decoded row can still be read.
void Statement::close() {
    m_h->closeCursor();
    m_eof = true;
}

void Statement::decodeRow() {
    fb::Status st;
    const unsigned char* buf = m_h->outBuffer.data();
    // Each value starts as null, so a column whose null flag is set is simply skipped.
    m_row.assign(m_columns.size(), Value());
    for (unsigned i = 0; i < m_columns.size(); ++i) {
        const Handles::OutSlot& slot = m_h->outSlots[i];
        const short isNull = *reinterpret_cast<const short*>(buf + slot.nullOffset);
        if (isNull)
            continue;
        const unsigned char* data = buf + slot.offset;
        const int scale = slot.scale;
        Value& out = m_row[i];
        switch (slot.type) {
        case SQL_SHORT: { int16_t x; std::memcpy(&x, data, 2); out = scale < 0 ? Value(scaled(x, scale)) : Value(x); break; }
        case SQL_LONG: { int32_t x; std::memcpy(&x, data, 4); out = scale < 0 ? Value(scaled(x, scale)) : Value(x); break; }
        case SQL_INT64: { int64_t x; std::memcpy(&x, data, 8); out = scale < 0 ? Value(scaled(x, scale)) : Value(x); break; }
        case SQL_FLOAT: { float x; std::memcpy(&x, data, 4); out = Value(double(x)); break; }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: { double x; std::memcpy(&x, data, 8); out = Value(x); break; }
        // Booleans are delivered as the 16-bit integers 0 and 1.
        case SQL_BOOLEAN: out = Value(int16_t(*data ? 1 : 0)); break;
        case SQL_TEXT: {
            // CHAR data has no length prefix, so the full declared length is taken, blank padding
            // included.
            const unsigned len = slot.length;
            out = slot.charSet == kCharsetOctets
                      ? Value::binaryBlob(QByteArray(reinterpret_cast<const char*>(data), len))
                      : Value(fromWin1252(reinterpret_cast<const char*>(data), int(len)));
            break;
        }
        case SQL_VARYING: {
            uint16_t len;
            std::memcpy(&len, data, 2);
            out = slot.charSet == kCharsetOctets
                      ? Value::binaryBlob(QByteArray(reinterpret_cast<const char*>(data + 2), len))
                      : Value(fromWin1252(reinterpret_cast<const char*>(data + 2), len));
            break;
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, data, sizeof ts);
            out = Value(QDateTime(decodeDate(ts.timestamp_date), decodeTime(ts.timestamp_time)));
            break;
        }
        case SQL_TYPE_DATE: { ISC_DATE d; std::memcpy(&d, data, sizeof d); out = Value(QDateTime(decodeDate(d), QTime(0, 0))); break; }
        // A time alone is placed on 30 December 1899, day zero of OLE Automation dates; a date
        // alone, above, is placed at midnight.
        case SQL_TYPE_TIME: { ISC_TIME t; std::memcpy(&t, data, sizeof t); out = Value(QDateTime(QDate(1899, 12, 30), decodeTime(t))); break; }
        case SQL_BLOB: {
            ISC_QUAD id;
            std::memcpy(&id, data, sizeof id);
            // The row holds only the blob's id. The content is read right away, while the
            // transaction that gives access to it is in use.
            fb::Ref<IBlob> blob(m_connection->handle()->openBlob(&st, transaction()->handle(), &id, 0, nullptr));
            st.check();
            QByteArray bytes;
            char chunk[32768];
            for (;;) {
                unsigned got = 0;
                const int rc = blob->getSegment(&st, sizeof chunk, chunk, &got);
                st.check();
                // RESULT_SEGMENT means the segment was longer than the chunk and more of it
                // follows, so its bytes are kept just like those of a complete segment.
                if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT)
                    bytes.append(chunk, got);
                else
                    break;
            }
            blob->close(&st);
            st.check();
            blob.release();
            // Subtype 1 is text and is decoded from Windows-1252; other subtypes keep their raw
            // bytes.
            out = slot.subType == 1 ? Value::textBlob(fromWin1252(bytes)) : Value::binaryBlob(bytes);
            break;
        }
        default: break;
        }
        st.check();
    }
}

int Statement::rowsAffected() const {
    if (!m_rowsAffectedKnown && m_h->statement) {
        // An info request to the server: asked only when a caller wants the count.
        fb::Status st;
        m_rowsAffected = int(m_h->statement->getAffectedRecords(&st));
        // A failed request counts as zero rows and is cached as well, so it is not repeated before
        // the next execution.
        if (st.failed())
            m_rowsAffected = 0;
        m_rowsAffectedKnown = true;
    }
    return m_rowsAffected;
}

// Letter case is ignored, and when two columns share a name the first one is found.
int Statement::columnIndex(const QString& name) const {
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// An index out of range gives null and not an error, as does any index when there is no current
// row.
Value Statement::value(int index) const {
    if (index < 0 || size_t(index) >= m_row.size())
        return Value();
    return m_row[size_t(index)];
}

// An unknown name throws, whereas a known column without a current row gives null.
Value Statement::value(const QString& name) const {
    const int i = columnIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("Columna %1 no encontrada").arg(name));
    return value(i);
}

} // namespace db
