/*
 * Keeps a table's records in memory as rows of values, one per field, and moves a current position
 * over them. Editing works on a separate buffer: beginInsert or edit fills it, field writes go
 * into it, and post hands it to the subclass before storing it in the rows, while cancel drops it.
 * Moving to another record first settles a pending change. Look-ups on integer fields use indices
 * made on demand, which must be updated or dropped whenever rows change. DataSource relays the
 * signals to whatever is bound to it.
 */
#include "components/data/DataSet.h"

#include <QLocale>

#include <algorithm>

namespace zk {

namespace {

bool isIntegerField(const Field& f) {
    return f.dataType() == FieldType::SmallInt || f.dataType() == FieldType::Integer ||
           f.dataType() == FieldType::BigInt;
}

/// The value a locate looks for, in the field's own terms; nothing when it is text that
/// the field cannot hold as a value of its type (a word, or nothing at all, looked up in
/// a number or a date field), which then matches no record instead of reading as 0.
std::optional<Value> lookUpValue(const Field& f, const Value& v) {
    const bool text = v.kind() == Value::Kind::Text || v.kind() == Value::Kind::TextBlob;
    if (!text || f.isText())
        return f.coerce(v);
    // Blanks around the text do not count, so " 12 " finds 12 in an integer field, while "12a" or
    // an empty text finds nothing.
    const QString typed = v.toString().trimmed();
    bool ok = false;
    switch (f.dataType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt:
    case FieldType::Boolean: {
        const qlonglong n = typed.toLongLong(&ok);
        return ok ? std::optional<Value>(f.coerce(Value(int64_t(n)))) : std::nullopt;
    }
    case FieldType::Double: {
        // The plain notation with a full stop is tried first, then the locale's: "1,5" fails here
        // and is read as 1.5 where the comma is the decimal sign.
        double d = typed.toDouble(&ok);
        if (!ok)
            d = QLocale().toDouble(typed, &ok);
        return ok ? std::optional<Value>(Value(d)) : std::nullopt;
    }
    case FieldType::Timestamp:
    case FieldType::Date:
    case FieldType::Time: {
        const Value date = f.coerce(v);
        // Text that is no ISO date comes out of coerce as an invalid date rather than an error, so
        // it is caught here.
        return date.toDateTime().isValid() ? std::optional<Value>(date) : std::nullopt;
    }
    default: return f.coerce(v);
    }
}

} // namespace

// --- Field -------------------------------------------------------------------

Field::Field(DataSet* dataSet, int index, QString name, FieldType type, int size)
    : m_dataSet(dataSet), m_index(index), m_name(std::move(name)), m_type(type), m_size(size) {}

Value Field::value() const { return m_dataSet->currentValue(m_index); }

// Rows read, values set and values looked up all pass through here, so that they compare alike.
// NULL stays NULL whatever the type.
Value Field::coerce(const Value& v) const {
    if (v.isNull())
        return v;
    switch (m_type) {
    case FieldType::SmallInt: return Value(int16_t(v.toInt64()));
    case FieldType::Integer: return Value(int32_t(v.toInt64()));
    case FieldType::BigInt: return Value(v.toInt64());
    case FieldType::Double: return Value(v.toDouble());
    case FieldType::String:
    case FieldType::FixedChar: {
        QString s = v.toString();
        if (m_type == FieldType::FixedChar) {
            // Fixed-length text reads without the server's padding.
            qsizetype end = s.size();
            while (end > 0 && s[end - 1] == QLatin1Char(' '))
                --end;
            s.truncate(end);
        }
        // Applied after the padding is gone, so trailing blanks do not use up the size. A size of
        // 0 means no limit.
        if (m_size > 0 && s.size() > m_size)
            s.truncate(m_size);
        return Value(s);
    }
    case FieldType::Timestamp:
    case FieldType::Date:
    case FieldType::Time: return v.kind() == Value::Kind::Timestamp ? v : Value(QDateTime::fromString(v.toString(), Qt::ISODate));
    case FieldType::TextBlob: return Value::textBlob(v.toString());
    case FieldType::Blob: return Value::binaryBlob(v.toBytes());
    case FieldType::Boolean: return Value(int16_t(v.toInt64() != 0));
    case FieldType::Unknown: return v;
    }
    return v;
}

void Field::setAsString(const QString& v) {
    if (v.isEmpty() && !isText())
        setValue(Value()); // an empty text clears a number or a date
    else
        setValue(Value(v));
}

// The value is converted before it reaches the buffer. OnChange runs after recordChanged has been
// emitted, and not at all when the dataset refuses the write.
void Field::setValue(const Value& v) {
    m_dataSet->setCurrentValue(m_index, coerce(v));
    if (OnChange)
        OnChange(*this);
}

// --- DataSet -----------------------------------------------------------------

DataSet::DataSet(QObject* parent) : QObject(parent) {}
DataSet::~DataSet() = default;

Field& DataSet::addField(const QString& name, FieldType type, int size, bool required) {
    if (active())
        throw db::Error(QStringLiteral("No se pueden añadir campos a un conjunto de datos abierto"));
    // The index is the count before the field is added, so it is also the field's column in each
    // row and in the buffer.
    m_fields.push_back(std::make_unique<Field>(this, int(m_fields.size()), name, type, size));
    m_fields.back()->setRequired(required);
    // The first field of a name is the one found, as a search from the start finds it.
    const QString folded = name.toCaseFolded();
    if (!m_fieldsByFoldedName.contains(folded)) {
        m_fieldsByFoldedName.insert(folded, m_fields.back().get());
        m_fieldsByName.insert(name, m_fields.back().get());
    }
    return *m_fields.back();
}

// Destroys the Field objects, so references obtained from addField or fieldByName must not be used
// afterwards.
void DataSet::clearFields() {
    if (active())
        throw db::Error(QStringLiteral("No se pueden quitar campos de un conjunto de datos abierto"));
    m_fields.clear();
    m_fieldsByName.clear();
    m_fieldsByFoldedName.clear();
}

// Both maps hold just the first field of a name. With "Id" and then "ID" declared, "ID" misses the
// first map and reaches "Id" through the folded one; the second field is reached by index.
Field* DataSet::findField(const QString& name) const {
    if (Field* f = m_fieldsByName.value(name, nullptr))
        return f;
    return m_fieldsByFoldedName.value(name.toCaseFolded(), nullptr);
}

Field& DataSet::fieldByName(const QString& name) const {
    Field* f = findField(name);
    if (!f)
        throw db::Error(QStringLiteral("%1: Campo '%2' no encontrado").arg(objectName(), name));
    return *f;
}

void DataSet::requireActive() const {
    if (!active())
        throw db::Error(QStringLiteral("%1: No se puede realizar esta operación en un conjunto de datos cerrado")
                            .arg(objectName()));
}

void DataSet::setState(DataSetState s) {
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged();
}

// While editing, the buffer answers, since an inserted record has no row yet and m_current may lie
// one past the last. A closed or empty dataset reads as NULL instead of throwing.
Value DataSet::currentValue(int index) const {
    if (editing())
        return m_buffer.at(size_t(index));
    if (m_rows.empty() || !active())
        return Value();
    return m_rows.at(size_t(m_current)).at(size_t(index));
}

void DataSet::setCurrentValue(int index, const Value& v) {
    if (!editing())
        throw db::Error(QStringLiteral("%1: El conjunto de datos no está en modo de edición o inserción").arg(objectName()));
    m_buffer.at(size_t(index)) = v;
    // Set even when the value is the same as before, so checkBrowseMode will post the record
    // rather than cancel it.
    m_modified = true;
    emit recordChanged(m_fields.at(size_t(index)).get());
}

void DataSet::open() { openReading(true); }

void DataSet::openForAppending() { openReading(false); }

// The state stays Inactive until the rows are in place, which lets defineFields and internalOpen
// call addField. If reading throws, the dataset remains closed.
void DataSet::openReading(bool readRows) {
    if (active())
        return;
    defineFields();
    DoBeforeOpen();
    std::vector<std::vector<Value>> rows;
    if (readRows)
        internalOpen(rows);
    for (auto& row : rows) {
        // A row shorter than the field list is filled up with NULLs, so that every column index is
        // valid from here on.
        row.resize(m_fields.size());
        for (size_t i = 0; i < m_fields.size(); ++i)
            row[i] = m_fields[i]->coerce(row[i]);
    }
    m_rows = std::move(rows);
    dropIndices();
    m_current = 0;
    m_bof = true;
    m_eof = m_rows.empty();
    m_modified = false;
    setState(DataSetState::Browse);
    emit dataSetChanged();
    DoAfterOpen();
    DoAfterScroll();
}

void DataSet::close() {
    if (!active())
        return;
    DoBeforeClose();
    internalClose();
    m_rows.clear();
    dropIndices();
    m_buffer.clear();
    m_current = 0;
    m_insertedRow = -1;
    m_eof = m_bof = true;
    m_modified = false;
    // Cleared directly because clearFields throws while the dataset is active, and the state
    // changes just below.
    if (m_fieldsFromResult && !keepsFieldsOnClose()) {
        m_fields.clear();
        m_fieldsByName.clear();
        m_fieldsByFoldedName.clear();
    }
    setState(DataSetState::Inactive);
    emit dataSetChanged();
    DoAfterClose();
}

void DataSet::checkBrowseMode() {
    requireActive();
    if (editing()) {
        if (m_modified)
            post();
        else
            cancel();
    }
}

// All moves end here. The pending change is settled first, because a post can add a row and the
// count must include it; if the post throws, nothing moves. A target outside the rows is clamped:
// with 5 rows, 7 goes to index 4 with eof set, and -1 to index 0 with bof set.
void DataSet::scrollTo(int row) {
    checkBrowseMode();
    DoBeforeScroll();
    const int count = int(m_rows.size());
    m_bof = m_eof = false;
    if (count == 0) {
        m_current = 0;
        m_bof = m_eof = true;
    } else if (row < 0) {
        m_current = 0;
        m_bof = true;
    } else if (row >= count) {
        m_current = count - 1;
        m_eof = true;
    } else {
        m_current = row;
    }
    emit scrolled();
    DoAfterScroll();
}

void DataSet::first() {
    requireActive();
    scrollTo(0);
    // For scrollTo, row 0 is an ordinary position and leaves the flag off when there are records.
    m_bof = true;
}

void DataSet::last() {
    requireActive();
    scrollTo(int(m_rows.size()) - 1);
    m_eof = true;
}

void DataSet::next() {
    requireActive();
    // On the last record the position stays and just eof is set, with no scroll hook. With 3 rows,
    // two calls move and the third ends a loop that runs until eof.
    if (m_rows.empty() || m_current + 1 >= int(m_rows.size())) {
        checkBrowseMode();
        m_eof = true;
        return;
    }
    scrollTo(m_current + 1);
}

void DataSet::prior() {
    requireActive();
    if (m_current <= 0) {
        checkBrowseMode();
        m_bof = true;
        return;
    }
    scrollTo(m_current - 1);
}

void DataSet::moveBy(int distance) {
    requireActive();
    scrollTo(m_current + distance);
}

void DataSet::setRecNo(int recNo) {
    requireActive();
    // Going to the record already current does nothing, so a pending change is not posted.
    if (recNo - 1 == m_current && !m_rows.empty())
        return;
    scrollTo(recNo - 1);
}

bool DataSet::locate(const QString& fieldName, const Value& value, LocateOptions options) {
    requireActive();
    checkBrowseMode();
    const Field& f = fieldByName(fieldName);
    const std::optional<Value> lookedUp = lookUpValue(f, value);
    if (!lookedUp)
        return false;
    const Value& wanted = *lookedUp;
    // The options play no part in this path. A NULL or non-integer value, or a column whose index
    // is unusable, falls through to the record by record search.
    if (isIntegerField(f) && wanted.isInteger()) {
        const IntegerIndex& index = integerIndex(f);
        if (index.usable) {
            const auto found = index.rows.find(wanted.toInt64());
            if (found == index.rows.end())
                return false;
            // The row numbers of a value are kept ascending, so the front one is the first match
            // in record order.
            scrollTo(found->second.front());
            return true;
        }
    }
    const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const Value& v = m_rows[r][size_t(f.index())];
        bool match;
        // NULL matches NULL and nothing else, so it is never compared as an empty text or as 0.
        if (v.isNull() || wanted.isNull())
            match = v.isNull() && wanted.isNull();
        else if (f.isText() || wanted.kind() == Value::Kind::Text)
            match = options.partialKey ? v.toString().startsWith(wanted.toString(), cs)
                                       : v.toString().compare(wanted.toString(), cs) == 0;
        else
            match = v == wanted;
        if (match) {
            scrollTo(int(r));
            return true;
        }
    }
    return false;
}

// Built by one pass over the rows when the column has no entry. Values 7, NULL, 7 give 7 the rows
// 0 and 2; NULLs are left out. A non-integer value stops the pass, and the unusable entry stays so
// that the pass is not repeated until the indices are dropped.
DataSet::IntegerIndex& DataSet::integerIndex(const Field& f) {
    const auto [slot, made] = m_indices.try_emplace(f.index());
    IntegerIndex& index = slot->second;
    if (made) {
        const size_t column = size_t(f.index());
        for (size_t r = 0; r < m_rows.size() && index.usable; ++r) {
            const Value& v = m_rows[r][column];
            if (v.isNull())
                continue;
            if (!v.isInteger())
                index.usable = false;
            else
                index.rows[v.toInt64()].push_back(int(r));
        }
    }
    return index;
}

// Valid only while the other records keep their row numbers; when they shift, dropIndices is
// needed instead.
void DataSet::reindexRecord(int row, const std::vector<Value>* before, const std::vector<Value>* after) {
    for (auto& [column, index] : m_indices) {
        if (!index.usable)
            continue;
        const Value* was = before ? &before->at(size_t(column)) : nullptr;
        const Value* now = after ? &after->at(size_t(column)) : nullptr;
        if (was && now && was->isNull() == now->isNull() && (was->isNull() || *was == *now))
            continue;
        if (was && !was->isNull()) {
            const auto entry = index.rows.find(was->toInt64());
            if (entry != index.rows.end()) {
                std::vector<int>& rows = entry->second;
                const auto at = std::lower_bound(rows.begin(), rows.end(), row);
                if (at != rows.end() && *at == row)
                    rows.erase(at);
                if (rows.empty())
                    index.rows.erase(entry);
            }
        }
        if (now && !now->isNull()) {
            if (!now->isInteger()) {
                index.usable = false;
                continue;
            }
            std::vector<int>& rows = index.rows[now->toInt64()];
            // Inserted in sorted place, which locate and the binary search above rely on: row 2
            // joining rows 0 and 4 gives 0, 2, 4.
            rows.insert(std::lower_bound(rows.begin(), rows.end(), row), row);
        }
    }
}

void DataSet::replaceRecord(int row, std::vector<Value> values) {
    values.resize(m_fields.size());
    for (size_t i = 0; i < m_fields.size(); ++i)
        values[i] = m_fields[i]->coerce(values[i]);
    // Must come before the assignment, which overwrites the old values the index entries are found
    // by.
    reindexRecord(row, &m_rows.at(size_t(row)), &values);
    m_rows[size_t(row)] = std::move(values);
    emit dataSetChanged();
}

void DataSet::beginInsert(bool appendAtEnd) {
    requireActive();
    checkBrowseMode();
    DoBeforeInsert();
    DoBeforeScroll();
    m_buffer.assign(m_fields.size(), Value());
    // The slot is only noted; no row exists until post. With 3 rows and index 1 current, insert
    // takes slot 1 and append slot 3.
    m_insertedRow = appendAtEnd || m_rows.empty() ? int(m_rows.size()) : m_current;
    m_current = m_insertedRow;
    m_bof = m_eof = false;
    setState(DataSetState::Insert);
    try {
        DoOnNewRecord();
    } catch (...) {
        m_buffer.clear();
        // Slot 3 of 3 rows is no stored record, so the position falls back to 2, or to 0 when
        // there are no rows.
        m_current = std::clamp(m_insertedRow, 0, std::max(0, int(m_rows.size()) - 1));
        m_insertedRow = -1;
        setState(DataSetState::Browse);
        m_eof = m_rows.empty();
        emit dataSetChanged();
        throw;
    }
    // Defaults set by OnNewRecord do not count as changes, so leaving an untouched new record
    // cancels it.
    m_modified = false;
    emit dataSetChanged();
    DoAfterInsert();
    DoAfterScroll();
}

void DataSet::append() { beginInsert(true); }
void DataSet::insert() { beginInsert(false); }

void DataSet::edit() {
    requireActive();
    if (editing())
        return;
    // With no record to change, editing starts a new one, and the insert hooks run instead of the
    // edit hooks.
    if (m_rows.empty()) {
        insert();
        return;
    }
    DoBeforeEdit();
    m_buffer = m_rows.at(size_t(m_current));
    m_modified = false;
    setState(DataSetState::Edit);
    emit recordChanged(nullptr);
    DoAfterEdit();
}

// Looks for NULL only, so an empty text passes. Read-only fields are exempt, as they are not
// written back.
void DataSet::checkRequiredFields() const {
    for (const auto& f : m_fields)
        if (f->required() && !f->readOnly() && m_buffer.at(size_t(f->index())).isNull())
            throw db::Error(QStringLiteral("El campo '%1' debe tener un valor").arg(f->fieldName()));
}

void DataSet::post() {
    requireActive();
    if (!editing())
        return;
    // Runs before the required fields are checked, so a hook can still fill them in.
    DoBeforePost();
    checkRequiredFields();
    const bool inserting = m_state == DataSetState::Insert;
    // Stands in for the old record on an insert, when m_current may point past the last row and
    // must not be read.
    static const std::vector<Value> none;
    // A failed write leaves the dataset editing, so the user can correct and retry.
    internalPost(inserting, m_buffer, inserting ? none : m_rows.at(size_t(m_current)));
    if (inserting) {
        // Worked out before the row goes in, as the size changes then. An append moves no other
        // row, so the indices survive a long run of appends.
        const bool atEnd = m_insertedRow == int(m_rows.size());
        m_rows.insert(m_rows.begin() + m_insertedRow, m_buffer);
        m_current = m_insertedRow;
        m_insertedRow = -1;
        if (atEnd)
            reindexRecord(m_current, nullptr, &m_rows[size_t(m_current)]);
        else
            dropIndices();  // every later record moved down one
    } else {
        reindexRecord(m_current, &m_rows[size_t(m_current)], &m_buffer);
        m_rows[size_t(m_current)] = m_buffer;
    }
    m_buffer.clear();
    m_modified = false;
    setState(DataSetState::Browse);
    emit dataSetChanged();
    DoAfterPost();
}

void DataSet::cancel() {
    requireActive();
    if (!editing())
        return;
    DoBeforeCancel();
    if (m_state == DataSetState::Insert) {
        // After an insert this is the record that was current before; after an append it is the
        // last one.
        m_current = std::clamp(m_insertedRow, 0, std::max(0, int(m_rows.size()) - 1));
        m_insertedRow = -1;
    }
    m_buffer.clear();
    m_modified = false;
    m_eof = m_rows.empty();
    setState(DataSetState::Browse);
    emit dataSetChanged();
    DoAfterCancel();
}

void DataSet::deleteRecord() {
    requireActive();
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    // Nothing to delete: a guarded delete, not an error, and no hook runs, so that no
    // dataset is left half-way through a delete that never happened.
    if (m_rows.empty())
        return;
    // Raised before a pending edit is cancelled, so the hook still reads the edited values.
    DoBeforeDelete();
    if (editing())
        cancel();
    DoBeforeScroll();
    internalDelete(m_rows.at(size_t(m_current)));
    m_rows.erase(m_rows.begin() + m_current);
    dropIndices();  // every later record moved up one
    // The next record has moved into the freed position and becomes current; deleting the last of
    // 5 steps back to index 3.
    if (m_current >= int(m_rows.size()))
        m_current = std::max(0, int(m_rows.size()) - 1);
    m_eof = m_rows.empty();
    m_bof = m_current == 0;
    setState(DataSetState::Browse);
    emit dataSetChanged();
    DoAfterDelete();
    DoAfterScroll();
}

// Clears memory alone: internalDelete and the delete hooks do not run, and the dataset stays open.
void DataSet::emptyTable() {
    requireActive();
    if (editing())
        cancel();
    m_rows.clear();
    dropIndices();
    m_current = 0;
    m_eof = m_bof = true;
    emit dataSetChanged();
}

// --- DataSource --------------------------------------------------------------

void DataSource::setDataSet(DataSet* dataSet) {
    for (auto& c : m_links)
        disconnect(c);
    m_dataSet = dataSet;
    if (dataSet) {
        m_links[0] = connect(dataSet, &DataSet::dataSetChanged, this, &DataSource::dataSetChanged);
        m_links[1] = connect(dataSet, &DataSet::scrolled, this, &DataSource::scrolled);
        m_links[2] = connect(dataSet, &DataSet::stateChanged, this, &DataSource::stateChanged);
        m_links[3] = connect(dataSet, &DataSet::recordChanged, this, &DataSource::recordChanged);
    }
    // Sent for a null dataset too, so that bound controls stop showing the former records.
    emit dataSetChanged();
}

bool DataSource::edit() {
    if (!m_dataSet || !m_dataSet->active())
        return false;
    // On an empty dataset this starts an insert, which also counts as editing in the result.
    if (AutoEdit && m_dataSet->state() == DataSetState::Browse)
        m_dataSet->edit();
    return m_dataSet->editing();
}

} // namespace zk
