/*
 * Presents the dataset behind a data source as a Qt table, with a row for each record and one more
 * for a record being inserted. m_columns and m_rowCount are the shape last announced to the views,
 * while liveRowCount and currentRow ask the dataset; refresh compares the two and resets the model
 * when they differ. An edit in a view goes through setData, which makes the row current, puts the
 * source in edit mode and sets the field, because a field holds the value of the current record.
 */
#include "components/zkDataSetModel.h"

#include "components/Dialogs.h"
#include "components/ErrorText.h"
#include "components/zkDataLink.h"

#include <exception>

namespace zk {

namespace {

// Formats and check values are stored under upper-case names, to match the way columnOf ignores
// case.
QString key(const QString& fieldName) { return fieldName.toUpper(); }

bool isNumeric(FieldType t) {
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::BigInt || t == FieldType::Double;
}

} // namespace

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

DataSetModel::DataSetModel(DataSource* source, QObject* parent) : QAbstractTableModel(parent) {
    setDataSource(source);
}

void DataSetModel::setDataSource(DataSource* source) {
    for (auto& c : m_links)
        disconnect(c);
    m_source = source;
    if (source) {
        // A dataset change can alter rows, fields or state at once: each notification
        // compares the shape and rebuilds only when it changed.
        m_links[0] = connect(source, &DataSource::dataSetChanged, this, &DataSetModel::refresh);
        m_links[1] = connect(source, &DataSource::stateChanged, this, &DataSetModel::refresh);
        m_links[2] = connect(source, &DataSource::scrolled, this, &DataSetModel::scrolled);
        m_links[3] = connect(source, &DataSource::recordChanged, this, &DataSetModel::recordChanged);
    }
    // A new source always resets the model. Columns and row count change together between begin
    // and end, so a view can't see one without the other.
    beginResetModel();
    rebuildColumns(m_columns);
    m_rowCount = liveRowCount();
    endResetModel();
    m_lastCurrent = currentRow();
    emit currentRowChanged(m_lastCurrent);
}

DataSet* DataSetModel::dataSet() const { return m_source ? m_source->dataSet() : nullptr; }

void DataSetModel::setColumns(const QList<GridColumn>& columns) {
    beginResetModel();
    // The declaration is kept apart from the columns in use: a column left out because its field
    // is missing comes back when the dataset has that field.
    m_declared = columns;
    rebuildColumns(m_columns);
    m_rowCount = liveRowCount();
    endResetModel();
    emit currentRowChanged(currentRow());
}

void DataSetModel::setSelectedLines(const QStringList& lines) {
    QList<GridColumn> columns;
    for (const QString& line : lines) {
        // A line holds field, width, title and a read-only mark: "CODE\t10\tCode\tT" is a
        // read-only column of width 10. Parts left off read as empty, giving width 0 and no title,
        // which rebuildColumns fills from the field.
        const QStringList parts = line.split('\t');
        if (parts.value(0).trimmed().isEmpty())
            continue;
        GridColumn c;
        c.fieldName = parts.value(0).trimmed();
        c.width = parts.value(1).trimmed().toInt();
        c.title = parts.value(2);
        c.readOnly = parts.value(3).trimmed().compare("T", Qt::CaseInsensitive) == 0;
        columns.append(c);
    }
    setColumns(columns);
}

QStringList DataSetModel::selectedLines() const {
    QStringList lines;
    // These are the columns in use, so titles and widths taken from the fields are written out as
    // well.
    for (const GridColumn& c : m_columns)
        lines << c.fieldName + '\t' + QString::number(c.width) + '\t' + c.title + (c.readOnly ? "\tT" : "");
    return lines;
}

void DataSetModel::rebuildColumns(QList<GridColumn>& out) const {
    out.clear();
    DataSet* ds = dataSet();
    const bool hasFields = ds && ds->fieldCount() > 0;
    // With nothing declared, the fields of the dataset become the columns, in their own order.
    if (m_declared.isEmpty()) {
        if (hasFields)
            for (const auto& f : ds->fields())
                out.append(GridColumn{f->fieldName(), f->displayLabel(), f->displayWidth(), false});
        return;
    }
    // A copy, so defaults taken from a field don't enter m_declared and are worked out afresh next
    // time.
    for (GridColumn c : m_declared) {
        Field* f = hasFields ? ds->findField(c.fieldName) : nullptr;
        // Unknown names are dropped only once the dataset has fields; before that the declared
        // columns stand, so a grid has its headings early.
        if (hasFields && !f)
            continue;
        if (f) {
            if (c.title.isEmpty())
                c.title = f->displayLabel();
            if (c.width <= 0)
                c.width = f->displayWidth();
        }
        out.append(c);
    }
}

int DataSetModel::liveRowCount() const {
    DataSet* ds = dataSet();
    if (!ds || !ds->active())
        return 0;
    // the record being inserted has a row of its own until it is posted or cancelled
    return ds->recordCount() + (ds->state() == DataSetState::Insert ? 1 : 0);
}

void DataSetModel::refresh() {
    QList<GridColumn> columns;
    rebuildColumns(columns);
    const int rows = liveRowCount();
    bool sameColumns = columns.size() == m_columns.size();
    for (int i = 0; sameColumns && i < columns.size(); ++i)
        sameColumns = columns[i].fieldName.compare(m_columns[i].fieldName, Qt::CaseInsensitive) == 0 &&
                      columns[i].title == m_columns[i].title && columns[i].width == m_columns[i].width;
    // A reset makes views drop their selection, so it is kept for a real change of shape;
    // otherwise the cells are just announced as changed.
    if (!sameColumns || rows != m_rowCount) {
        beginResetModel();
        m_columns = columns;
        m_rowCount = rows;
        endResetModel();
    } else if (rows > 0 && !m_columns.isEmpty()) {
        emit dataChanged(index(0, 0), index(rows - 1, int(m_columns.size()) - 1));
    }
    // The mark of the current row is in the vertical header, which dataChanged does not cover.
    if (m_rowCount > 0)
        emit headerDataChanged(Qt::Vertical, 0, m_rowCount - 1);
    m_lastCurrent = currentRow();
    emit currentRowChanged(m_lastCurrent);
}

void DataSetModel::scrolled() {
    const int row = currentRow();
    // The dataset stands on a row the views don't know yet, so the row count must be brought up to
    // date first.
    if (row >= m_rowCount) {
        refresh();
        return;
    }
    // Only two header cells can differ after a move: the row left and the row reached. The old one
    // is checked against the row count, which may have shrunk.
    if (m_lastCurrent >= 0 && m_lastCurrent < m_rowCount)
        emit headerDataChanged(Qt::Vertical, m_lastCurrent, m_lastCurrent);
    if (row >= 0)
        emit headerDataChanged(Qt::Vertical, row, row);
    m_lastCurrent = row;
    emit currentRowChanged(row);
}

void DataSetModel::recordChanged(Field* field) {
    // Starting or ending an insert changes the number of rows, and a cell update alone can't
    // announce that.
    if (liveRowCount() != m_rowCount) {
        refresh();
        return;
    }
    const int row = currentRow();
    if (row < 0 || m_columns.isEmpty())
        return;
    if (field) {
        const int col = columnOf(field->fieldName());
        // A changed field that has no column gives -1 and needs no repaint.
        if (col >= 0)
            emit dataChanged(index(row, col), index(row, col));
    } else {
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
    }
}

int DataSetModel::columnOf(const QString& fieldName) const {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Field* DataSetModel::fieldAt(int column) const {
    DataSet* ds = dataSet();
    if (!ds || column < 0 || column >= m_columns.size())
        return nullptr;
    return ds->findField(m_columns[column].fieldName);
}

void DataSetModel::setCheckBoxField(const QString& fieldName, const Value& checked, const Value& unchecked) {
    // Stored even when no such column exists yet; checkValues looks it up by name, so it takes
    // effect when the column appears.
    m_checks.insert(key(fieldName), CheckValues{checked, unchecked});
    const int col = columnOf(fieldName);
    if (col >= 0 && m_rowCount > 0)
        emit dataChanged(index(0, col), index(m_rowCount - 1, col));
}

void DataSetModel::removeCheckBoxField(const QString& fieldName) {
    m_checks.remove(key(fieldName));
    const int col = columnOf(fieldName);
    if (col >= 0 && m_rowCount > 0)
        emit dataChanged(index(0, col), index(m_rowCount - 1, col));
}

// Null means a plain column. The pointer leads into m_checks, so don't keep it across a call that
// adds or removes a check box field.
const DataSetModel::CheckValues* DataSetModel::checkValues(int column) const {
    if (column < 0 || column >= m_columns.size())
        return nullptr;
    auto it = m_checks.constFind(key(m_columns[column].fieldName));
    return it == m_checks.constEnd() ? nullptr : &it.value();
}

bool DataSetModel::isCheckBoxColumn(int column) const { return checkValues(column) != nullptr; }

void DataSetModel::setDisplayFormat(const QString& fieldName, const QString& format) {
    // An empty format removes the entry, and data() then gets an empty pattern, for which
    // formatValue uses the plain text.
    if (format.isEmpty())
        m_formats.remove(key(fieldName));
    else
        m_formats.insert(key(fieldName), format);
    const int col = columnOf(fieldName);
    if (col >= 0 && m_rowCount > 0)
        emit dataChanged(index(0, col), index(m_rowCount - 1, col));
}

int DataSetModel::currentRow() const {
    DataSet* ds = dataSet();
    if (!ds || !ds->active() || liveRowCount() == 0)
        return -1;
    return ds->currentRow();
}

void DataSetModel::setCurrentRow(int row) {
    DataSet* ds = dataSet();
    // Asking for the row already current returns here, so a new record being typed is not posted
    // by a click in its own row.
    if (!ds || !ds->active() || row < 0 || row >= liveRowCount() || row == currentRow())
        return;
    int target = row;
    if (ds->state() == DataSetState::Insert) {
        // Leaving the new record posts it (its row stays) or cancels it (the rows below
        // it move up one), so the target is known only afterwards.
        const int inserted = ds->currentRow();
        // With three records and a new one at row 1, going to row 3: if it is cancelled the count
        // stays 3 and the target becomes row 2, record number 3; if it is posted the count is 4
        // and the target stays row 3, record number 4.
        const int before = ds->recordCount();
        ds->checkBrowseMode();
        if (ds->recordCount() == before && row > inserted)
            --target;
    }
    ds->setRecNo(target + 1);
}

Value DataSetModel::valueAt(int row, int column) const {
    DataSet* ds = dataSet();
    Field* f = fieldAt(column);
    // fieldAt gives null without a dataset, so ds can be used once f is known.
    if (!f || !ds->active() || row < 0 || row >= liveRowCount())
        return {};
    // The row being edited is read from the field, which has the values typed so far.
    if (ds->editing() && row == ds->currentRow())
        return f->value();
    int stored = row;
    // The new row has no stored record, so rows below it are one ahead: with the insert at row 1,
    // row 2 shows stored record 1.
    if (ds->state() == DataSetState::Insert && row > ds->currentRow())
        --stored;
    if (stored < 0 || stored >= ds->recordCount())
        return {};
    return ds->recordAt(stored).at(size_t(f->index()));
}

bool DataSetModel::isChecked(const Field& field, const Value& v, const CheckValues& values) const {
    // The checked value is brought to the field's type before comparing, as it may have been given
    // in another. Null and any other value count as unchecked.
    return !v.isNull() && v == field.coerce(values.checked);
}

// A table has no rows below a cell, so a valid parent gives 0.
int DataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rowCount; }

int DataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rowCount)
        return {};
    Field* f = fieldAt(index.column());
    if (!f)
        return {};
    const CheckValues* check = checkValues(index.column());
    switch (role) {
    case Qt::DisplayRole: {
        // A check box column gives no text, leaving the box alone in the cell.
        if (check)
            return {};
        const Value v = valueAt(index.row(), index.column());
        return formatValue(f->dataType(), v, m_formats.value(key(f->fieldName())));
    }
    // The editor gets the plain text, not the display format, because setData must be able to read
    // it back with valueFromText.
    case Qt::EditRole: return valueText(f->dataType(), valueAt(index.row(), index.column()));
    case Qt::CheckStateRole:
        if (!check)
            return {};
        return isChecked(*f, valueAt(index.row(), index.column()), *check) ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        if (check)
            return int(Qt::AlignCenter);
        return int((isNumeric(f->dataType()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default: return {};
    }
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    DataSet* ds = dataSet();
    Field* f = fieldAt(index.column());
    if (!index.isValid() || !f || !ds->active() || !m_source)
        return false;
    const CheckValues* check = checkValues(index.column());
    Value v;
    // A check box column takes only a check state and other columns only typed text; the remaining
    // combinations are refused.
    if (role == Qt::CheckStateRole && check) {
        v = value.toInt() == Qt::Checked ? check->checked : check->unchecked;
    } else if (role == Qt::EditRole && !check) {
        bool ok = true;
        // Converted before the row moves, so text that can't be read leaves the dataset where it
        // was.
        v = valueFromText(*f, value.toString(), &ok);
        if (!ok)
            return false;
    } else {
        return false;
    }
    try {
        // The row must be current before the edit starts, or the value would go into another
        // record. The move can itself post a new record, so it stands inside the try.
        setCurrentRow(index.row());
        if (!m_source->edit())
            return false;
        f->setValue(v);
    } catch (const std::exception& e) {
        showError(zk::errorText(e));
        return false;
    }
    // dataChanged is not emitted here; recordChanged does that when the source reports the new
    // value.
    return true;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    Field* f = fieldAt(index.column());
    const bool writable = f && !f->readOnly() && !m_columns[index.column()].readOnly;
    // Checkable or editable, never both, in line with the roles setData accepts.
    if (writable)
        fl |= isCheckBoxColumn(index.column()) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return fl;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= m_columns.size())
            return {};
        // A "~" in a title marks a line break: "Net~weight" is shown on two lines.
        if (role == Qt::DisplayRole)
            return QString(m_columns[section].title).replace('~', '\n');
        return {};
    }
    if (role == Qt::DisplayRole)
        return section == currentRow() ? QString(QChar(0x25B6)) : QString();
    return {};
}

} // namespace zk
