// zkDataSetModel: the item model through which a grid shows a dataset. One row per
// record, one column per chosen field; the current record shows its edit buffer while
// it is being edited or inserted. Writing a cell moves the dataset to that record and
// puts it in edit mode through the data source (so AutoEdit decides), then sets the
// field. Integer fields can be shown as check boxes with their own ticked and clear
// values, the way the series selection shows its "Seleccionar" column.
#pragma once

#include "components/data/DataSet.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

namespace zk {

/// One column of a grid.
struct GridColumn {
    QString fieldName;
    /// Title; empty: the field's display label. A "~" starts a second title line.
    QString title;
    /// Width in characters; 0: the field's display width.
    int width = 0;
    bool readOnly = false;
};

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(QObject* parent = nullptr);
    explicit DataSetModel(DataSource* source, QObject* parent = nullptr);

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return m_source; }
    DataSet* dataSet() const;

    /// The columns to show; an empty list shows every field of the dataset.
    void setColumns(const QList<GridColumn>& columns);
    const QList<GridColumn>& declaredColumns() const { return m_declared; }
    /// The columns shown now: the declared ones whose field the dataset has (all of them
    /// while it has no fields yet), titles and widths filled in from the fields.
    const QList<GridColumn>& columns() const { return m_columns; }
    /// Column selection lines, one per column: field name, tab, width, tab, title, and
    /// optionally a tab and "T" for a read-only column.
    void setSelectedLines(const QStringList& lines);
    QStringList selectedLines() const;

    /// Shown column of a field (letter case ignored); -1 when not shown.
    int columnOf(const QString& fieldName) const;
    /// Field of a shown column; null while the dataset lacks it.
    Field* fieldAt(int column) const;

    /// Shows a field as a check box, ticked when its value equals `checked`; ticking
    /// writes `checked`, clearing writes `unchecked`. Kept across column changes.
    void setCheckBoxField(const QString& fieldName, const Value& checked = Value(int32_t(1)),
                          const Value& unchecked = Value(int32_t(0)));
    void removeCheckBoxField(const QString& fieldName);
    bool isCheckBoxColumn(int column) const;
    /// Display format of a field's cells ("#,##0.##", "dd/mm/yyyy"); empty for none.
    void setDisplayFormat(const QString& fieldName, const QString& format);

    /// Row of the dataset's current record; -1 while closed or empty.
    int currentRow() const;
    /// Makes a row the dataset's current record (posting or cancelling a pending
    /// change as moving does). Throws what the dataset throws.
    void setCurrentRow(int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    /// The value a cell shows, from the stored record or the edit buffer.
    Value valueAt(int row, int column) const;

signals:
    /// The dataset's current record moved (or the rows were rebuilt).
    void currentRowChanged(int row);

private:
    struct CheckValues {
        Value checked;
        Value unchecked;
    };
    void refresh();
    void rebuildColumns(QList<GridColumn>& out) const;
    int liveRowCount() const;
    void recordChanged(Field* field);
    void scrolled();
    bool isChecked(const Field& field, const Value& v, const CheckValues& values) const;
    const CheckValues* checkValues(int column) const;

    QPointer<DataSource> m_source;
    QMetaObject::Connection m_links[4];
    QList<GridColumn> m_declared;
    QList<GridColumn> m_columns;
    QHash<QString, CheckValues> m_checks;    // by upper-cased field name
    QHash<QString, QString> m_formats;     // by upper-cased field name
    int m_rowCount = 0;
    int m_lastCurrent = -1;
};

} // namespace zk
