// zkDataLink: what the data-aware controls of the library share. A control keeps one
// FieldDataLink to a data source and a field name; the link tells it when to read the
// field again (scroll, record change, state change, reopen) and writes the control's
// value through the data source, so AutoEdit decides whether typing may start an edit.
// The text conversions here are the ones every control and the grid use, so a value
// reads and writes the same way everywhere (the locale's decimal separator, dd/mm/yyyy).
#pragma once

#include "components/data/DataSet.h"

#include <QChar>
#include <QObject>
#include <QPointer>
#include <QString>

namespace zk {

/// The locale's decimal separator (a comma for Spanish).
QChar decimalSeparator();

/// The characters a field accepts when typed: for floating-point fields digits, signs,
/// the exponent letters and the decimal separator; for integer fields digits and signs;
/// anything for the rest.
bool isValidFieldChar(const Field& field, QChar ch);

/// Text of a value as an edit shows it: empty for null, numbers with the locale's
/// decimal separator and no grouping, dates as dd/mm/yyyy.
QString valueText(FieldType type, const Value& value);

/// Text of a value through a display format: numeric patterns such as "#,##0.##"
/// (grouping, least and most decimals) and date patterns such as "dd/mm/yyyy" (with
/// hh, nn and ss for the time). An empty format gives valueText.
QString formatValue(FieldType type, const Value& value, const QString& displayFormat);

/// Value for a field from typed text; empty text gives null. `ok` is false when the
/// text is not a valid number or date for the field.
Value valueFromText(const Field& field, const QString& text, bool* ok = nullptr);
/// Value for a field from typed text; throws db::Error, saying which field wants what,
/// when the text is not a valid number or date for the field (nothing is then written).
Value requireValueFromText(const Field& field, const QString& text);

/// Binds one control to one field of the dataset behind a data source.
class FieldDataLink : public QObject {
    Q_OBJECT
public:
    explicit FieldDataLink(QObject* parent = nullptr);

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return m_source; }
    void setFieldName(const QString& name);
    const QString& fieldName() const { return m_fieldName; }

    /// A data source and a field name are set (an unbound control acts as a plain one).
    bool bound() const { return m_source && !m_fieldName.isEmpty(); }
    DataSet* dataSet() const;
    /// The dataset is open.
    bool active() const;
    /// The bound field while the dataset is open; null otherwise or when missing.
    Field* field() const;
    /// The bound field's declaration, open or not (for its type).
    Field* declaredField() const;
    /// The dataset is in edit or insert state.
    bool editing() const;
    /// Open, the field exists and is not read-only.
    bool canModify() const;

    /// Puts the dataset in edit mode through the data source (AutoEdit rules); true when
    /// the dataset is editing or inserting afterwards. Errors are shown, giving false.
    bool edit();
    /// edit(), then the value into the field; false (with the error shown) when either fails.
    bool write(const Value& value);

signals:
    /// The control must read the field again.
    void dataChange();
    /// The dataset's state changed (after dataChange).
    void stateChange();

private:
    void recordChanged(Field* field);

    QPointer<DataSource> m_source;
    QString m_fieldName;
    QMetaObject::Connection m_links[4];
    bool m_writing = false;  // our own write coming back as a record change
};

} // namespace zk
