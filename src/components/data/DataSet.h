// The dataset core the component library builds on: fields, states, navigation,
// editing with the hooks and user events around each operation, and the data
// source that data-aware widgets and the grid model bind to.
#pragma once

#include "db/Error.h"
#include "db/Statement.h"
#include "db/Value.h"

#include <QHash>
#include <QObject>
#include <QSignalBlocker>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zk {

using db::FieldType;
using db::Value;

class DataSet;

/// One column of a dataset; values live in the dataset's records.
class Field {
public:
    Field(DataSet* dataSet, int index, QString name, FieldType type, int size);

    const QString& fieldName() const { return m_name; }
    FieldType dataType() const { return m_type; }
    int size() const { return m_size; }
    int index() const { return m_index; }
    DataSet* dataSet() const { return m_dataSet; }
    bool required() const { return m_required; }
    void setRequired(bool on) { m_required = on; }
    /// Read-only fields are shown but not edited by data controls, and never written back.
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }
    /// Column title shown by grids (the field name when not set).
    QString displayLabel() const { return m_displayLabel.isEmpty() ? m_name : m_displayLabel; }
    void setDisplayLabel(const QString& label) { m_displayLabel = label; }
    /// Width in characters shown by grids (0: from the size).
    int displayWidth() const { return m_displayWidth ? m_displayWidth : (m_size > 0 ? m_size : 10); }
    void setDisplayWidth(int w) { m_displayWidth = w; }
    bool isFloat() const { return m_type == FieldType::Double; }
    bool isText() const { return m_type == FieldType::String || m_type == FieldType::FixedChar || m_type == FieldType::TextBlob; }

    /// The value in the current record (the edit buffer while editing or inserting).
    Value value() const;
    bool isNull() const { return value().isNull(); }
    /// The value as an integer; NULL reads as 0, so where NULL means "none" (an id that
    /// may be missing) asOptionalInt says so instead.
    int asInteger() const { return value().toInt(); }
    /// The value as an integer, or nothing when it is NULL.
    std::optional<int> asOptionalInt() const {
        const Value v = value();
        return v.isNull() ? std::nullopt : std::optional<int>(v.toInt());
    }
    double asFloat() const { return value().toDouble(); }
    QString asString() const { return value().toString(); }
    QDateTime asDateTime() const { return value().toDateTime(); }
    bool asBoolean() const { return value().toInt() != 0; }

    /// Sets the value in the edit buffer, converted to the field's type (text cut to the
    /// field's size). Throws when the dataset is not editing or inserting.
    void setValue(const Value& v);
    void setAsInteger(int v) { setValue(Value(int32_t(v))); }
    void setAsFloat(double v) { setValue(Value(v)); }
    void setAsString(const QString& v);
    void setAsDateTime(const QDateTime& v) { setValue(Value(v)); }
    void clear() { setValue(Value()); }

    /// Converts a value to what this field stores; used on reads and writes alike.
    Value coerce(const Value& v) const;

    /// Raised after the value changes through setValue.
    std::function<void(Field&)> OnChange;

private:
    DataSet* m_dataSet;
    int m_index;
    QString m_name;
    FieldType m_type;
    int m_size;
    bool m_required = false;
    bool m_readOnly = false;
    QString m_displayLabel;
    int m_displayWidth = 0;
};

enum class DataSetState { Inactive, Browse, Edit, Insert };

/// Options of locate.
struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false;
};

/// A dataset: records held in memory once opened, a current record, and the
/// operations of a data-entry form. Subclasses supply the records (from SQL or from
/// nothing) and write posted and deleted records where they belong.
class DataSet : public QObject {
    Q_OBJECT
public:
    using Event = std::function<void(DataSet&)>;

    explicit DataSet(QObject* parent = nullptr);
    ~DataSet() override;

    // --- fields -------------------------------------------------------------
    /// Declares a field; only while the dataset is closed.
    Field& addField(const QString& name, FieldType type, int size = 0, bool required = false);
    void clearFields();
    int fieldCount() const { return int(m_fields.size()); }
    Field& field(int index) const { return *m_fields.at(size_t(index)); }
    Field* findField(const QString& name) const;
    /// Throws when there is no field of that name (letter case ignored).
    Field& fieldByName(const QString& name) const;
    const std::vector<std::unique_ptr<Field>>& fields() const { return m_fields; }

    // --- state --------------------------------------------------------------
    void open();
    /// Opens with no record read: for a run that only appends, so that the thousands of
    /// rows a table may hold are neither read nor kept in memory. Hooks run as for open().
    void openForAppending();
    void close();
    void setActive(bool on) { on ? open() : close(); }
    bool active() const { return m_state != DataSetState::Inactive; }
    DataSetState state() const { return m_state; }
    bool editing() const { return m_state == DataSetState::Edit || m_state == DataSetState::Insert; }
    bool modified() const { return m_modified; }

    // --- navigation ---------------------------------------------------------
    void first();
    void last();
    void next();
    void prior();
    void moveBy(int distance);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const { return m_rows.empty(); }
    int recordCount() const { return int(m_rows.size()); }
    /// Position of the current record, from 1; 0 when empty.
    int recNo() const { return m_rows.empty() ? 0 : m_current + 1; }
    void setRecNo(int recNo);
    /// Moves to the first record whose field equals the value; false (and no move) when none.
    /// An integer field is looked up through an index of its values, not record by record.
    bool locate(const QString& fieldName, const Value& value, LocateOptions options = {});

    // --- editing ------------------------------------------------------------
    void append();
    void insert();
    /// Whether a new record can be stored (a query without an insert statement cannot).
    virtual bool canInsert() const { return true; }
    void edit();
    void post();
    void cancel();
    /// Deletes the current record (named so because `delete` is a keyword).
    void deleteRecord();
    /// Posts a pending change when modified, cancels it otherwise.
    void checkBrowseMode();

    /// The values of a stored record, without moving to it (for grids).
    const std::vector<Value>& recordAt(int row) const { return m_rows.at(size_t(row)); }
    /// Row shown as current (the edited or inserted one while editing).
    int currentRow() const { return m_current; }

    /// Empties the records of an open dataset without closing it.
    void emptyTable();

    // --- user events (raised by the base hooks) ------------------------------
    Event BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    Event BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    Event BeforePost, AfterPost, BeforeCancel, AfterCancel;
    Event BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    Event OnNewRecord;

signals:
    /// Records, fields or state changed as a whole: rebuild any view.
    void dataSetChanged();
    /// The current record moved.
    void scrolled();
    /// The state changed (inactive, browse, edit, insert).
    void stateChanged();
    /// A value of the current record changed (field is null when the whole record did).
    void recordChanged(zk::Field* field);

protected:
    // Hooks run around every operation; each base hook raises the user event of its name.
    virtual void DoBeforeOpen() { raise(BeforeOpen); }
    virtual void DoAfterOpen() { raise(AfterOpen); }
    virtual void DoBeforeClose() { raise(BeforeClose); }
    virtual void DoAfterClose() { raise(AfterClose); }
    virtual void DoBeforeInsert() { raise(BeforeInsert); }
    virtual void DoAfterInsert() { raise(AfterInsert); }
    virtual void DoBeforeEdit() { raise(BeforeEdit); }
    virtual void DoAfterEdit() { raise(AfterEdit); }
    virtual void DoBeforePost() { raise(BeforePost); }
    virtual void DoAfterPost() { raise(AfterPost); }
    virtual void DoBeforeCancel() { raise(BeforeCancel); }
    virtual void DoAfterCancel() { raise(AfterCancel); }
    virtual void DoBeforeDelete() { raise(BeforeDelete); }
    virtual void DoAfterDelete() { raise(AfterDelete); }
    virtual void DoBeforeScroll() { raise(BeforeScroll); }
    virtual void DoAfterScroll() { raise(AfterScroll); }
    virtual void DoOnNewRecord() { raise(OnNewRecord); }

    // What subclasses provide.
    /// Fills the records (and declares fields when it has none) when the dataset opens.
    virtual void internalOpen(std::vector<std::vector<Value>>& rows) { rows.clear(); }
    virtual void internalClose() {}
    /// Writes a posted record; `old` is the stored record before the edit (empty on insert).
    virtual void internalPost(bool inserting, const std::vector<Value>& values, const std::vector<Value>& old) {
        (void)inserting; (void)values; (void)old;
    }
    /// Removes the current record from where it is stored.
    virtual void internalDelete(const std::vector<Value>& old) { (void)old; }
    /// Whether close keeps the fields made from a result (memory tables) or drops them.
    virtual bool keepsFieldsOnClose() const { return true; }
    /// Declares fields before the dataset opens, when it has none of its own.
    virtual void defineFields() {}

    void raise(const Event& e) {
        if (e)
            e(*this);
    }
    /// Replaces the values of a stored record by what was read again where it is stored,
    /// converted to the fields' types.
    void replaceRecord(int row, std::vector<Value> values);
    /// Field definitions made by internalOpen (SQL datasets with no declared fields).
    bool fieldsFromResult() const { return m_fieldsFromResult; }
    void setFieldsFromResult(bool on) { m_fieldsFromResult = on; }

private:
    friend class Field;
    void openReading(bool readRows);
    Value currentValue(int index) const;
    void setCurrentValue(int index, const Value& v);
    void beginInsert(bool appendAtEnd);
    void scrollTo(int row);
    void requireActive() const;
    void setState(DataSetState s);
    void checkRequiredFields() const;

    /// The records of each value of an integer field, in record order, so that looking a
    /// value up does not read every record. Made at the field's first look-up, kept up to
    /// date by appends at the end and by edits, and dropped by whatever else moves records
    /// (an insert in the middle, a delete, opening, closing); the next look-up makes it again.
    struct IntegerIndex {
        bool usable = true;  ///< false when a stored value is not an integer
        std::unordered_map<int64_t, std::vector<int>> rows;
    };
    IntegerIndex& integerIndex(const Field& f);
    /// Moves a record's entries in the indices from its values `before` to `after` (either
    /// may be null: a record added or taken away).
    void reindexRecord(int row, const std::vector<Value>* before, const std::vector<Value>* after);
    void dropIndices() { m_indices.clear(); }

    std::vector<std::unique_ptr<Field>> m_fields;
    /// The fields by name as declared, and without letter case (case-folded), for
    /// findField: most look-ups spell the name as declared and need no folding.
    QHash<QString, Field*> m_fieldsByName;
    QHash<QString, Field*> m_fieldsByFoldedName;
    std::vector<std::vector<Value>> m_rows;
    std::vector<Value> m_buffer;   // edit or insert buffer
    int m_current = 0;
    int m_insertedRow = -1;        // row slot the insert occupies
    bool m_eof = true;
    bool m_bof = true;
    bool m_modified = false;
    bool m_fieldsFromResult = false;
    DataSetState m_state = DataSetState::Inactive;
    std::unordered_map<int, IntegerIndex> m_indices;  // by field index
};

/// Holds back a dataset's notifications while many of its records change (a table
/// filled, rows ticked by the hundred) and tells whatever shows it once when it goes:
/// one refresh of a grid instead of one per record, whose cost grows with the rows.
class HeldBackNotifications {
public:
    explicit HeldBackNotifications(DataSet& dataSet) : m_dataSet(dataSet), m_blocker(&dataSet) {}
    ~HeldBackNotifications() {
        m_blocker.unblock();
        emit m_dataSet.dataSetChanged();
        emit m_dataSet.scrolled();
    }
    HeldBackNotifications(const HeldBackNotifications&) = delete;
    HeldBackNotifications& operator=(const HeldBackNotifications&) = delete;

private:
    DataSet& m_dataSet;
    QSignalBlocker m_blocker;
};

/// Links a dataset to data-aware controls; relays its notifications and, with
/// AutoEdit on, puts it in edit mode when a control starts changing a value.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr) : QObject(parent) {}
    explicit DataSource(DataSet* dataSet, QObject* parent = nullptr) : QObject(parent) { setDataSet(dataSet); }

    void setDataSet(DataSet* dataSet);
    DataSet* dataSet() const { return m_dataSet; }
    bool AutoEdit = true;

    /// Puts the dataset into edit mode when AutoEdit allows; true when it is editing
    /// or inserting afterwards.
    bool edit();

signals:
    void dataSetChanged();
    void scrolled();
    void stateChanged();
    void recordChanged(zk::Field* field);

private:
    QPointer<DataSet> m_dataSet;
    QMetaObject::Connection m_links[4];
};

} // namespace zk
