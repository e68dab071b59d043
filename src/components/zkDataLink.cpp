/*
 * Converts field values to text and back, and ties one control to one field. FieldDataLink turns
 * the signals of its data source into dataChange and stateChange, and sends a control's value
 * through edit into the field, showing errors instead of letting them out. The conversions work
 * without a link: valueText and valueFromText share a locale without grouping and the same date
 * layouts, so text made by one can be read by the other.
 */
#include "components/zkDataLink.h"

#include "components/Dialogs.h"
#include "components/ErrorText.h"

#include <QLocale>

#include <cmath>
#include <exception>

namespace zk {

namespace {

bool isIntegerType(FieldType t) {
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::BigInt || t == FieldType::Boolean;
}

bool isDateType(FieldType t) { return t == FieldType::Timestamp || t == FieldType::Date || t == FieldType::Time; }

QLocale plainLocale() {
    QLocale loc;
    // Grouping is refused on input as well as left out on output. With a decimal comma and a
    // grouping dot, "1.234" is therefore not taken as 1234 here.
    loc.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return loc;
}

// The display-format date pattern in Qt's terms: m after an hour means minutes, n always does.
QString qtDatePattern(const QString& pattern) {
    QString out;
    // Set by an hour and kept across separators, so "dd/mm/yyyy hh:mm" becomes "dd/MM/yyyy hh:mm":
    // the first mm follows a day, the second an hour.
    bool afterHour = false;
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i).toLower();
        // Equal letters are taken as one run whatever their case, since the length of the run
        // decides the form Qt prints.
        int run = 1;
        while (i + run < pattern.size() && pattern.at(i + run).toLower() == c)
            ++run;
        if (c == 'm') {
            out += QString(run, afterHour && run <= 2 ? QChar('m') : QChar('M'));
            afterHour = false;
        } else if (c == 'n') {
            out += QString(std::min(run, 2), QChar('m'));
        } else if (c == 'h') {
            out += QString(std::min(run, 2), QChar('h'));
            afterHour = true;
        } else if (c == 'd' || c == 'y' || c == 's' || c == 'z') {
            out += QString(run, c);
            if (c != 's')
                afterHour = false;
        } else {
            out += pattern.mid(i, run);
        }
        i += run;
    }
    return out;
}

// Traced for 1234.5 with "#,##0.##": two decimals at most and none required, so "1234.50" splits
// into "1234" and "50", the trailing zero goes, and the dot and comma of a Spanish locale give
// "1.234,5".
QString formatNumber(double v, const QString& pattern) {
    const QString section = pattern.section(';', 0, 0);
    const int point = int(section.indexOf('.'));
    const QString intPart = point < 0 ? section : section.left(point);
    const QString fracPart = point < 0 ? QString() : section.mid(point + 1);
    const int minFrac = int(fracPart.count('0'));
    const int maxFrac = minFrac + int(fracPart.count('#'));
    // built by hand: the locale's own grouping rules leave four-digit numbers ungrouped
    QString digits = QString::number(std::fabs(v), 'f', maxFrac);
    QString frac;
    if (const int dot = int(digits.indexOf('.')); dot >= 0) {
        frac = digits.mid(dot + 1);
        digits.truncate(dot);
    }
    while (frac.size() > minFrac && frac.endsWith('0'))
        frac.chop(1);
    const int minInt = int(intPart.count('0'));
    // Without a 0 before the point the lone zero is dropped: 0.5 with "#.00" gives the separator
    // and "50".
    if (digits == "0" && minInt == 0 && !frac.isEmpty())
        digits.clear();
    if (intPart.contains(',')) {
        const QString group = QLocale().groupSeparator();
        // Working from the right keeps the positions still to come unshifted by the separators
        // already inserted.
        for (int i = int(digits.size()) - 3; i > 0; i -= 3)
            digits.insert(i, group);
    }
    QString text = digits;
    if (!frac.isEmpty())
        text += QLocale().decimalPoint() + frac;
    if (v < 0 && std::round(std::fabs(v) * std::pow(10.0, maxFrac)) != 0)  // no "-0"
        text.prepend('-');
    return text;
}

} // namespace

QChar decimalSeparator() {
    // The locale gives a string, but typed characters are checked one at a time, so its first
    // character is used.
    const QString s = QLocale().decimalPoint();
    return s.isEmpty() ? QChar('.') : s.at(0);
}

bool isValidFieldChar(const Field& field, QChar ch) {
    const FieldType t = field.dataType();
    if (field.isFloat())
        return ch.isDigit() || ch == '+' || ch == '-' || ch == 'E' || ch == 'e' || ch == decimalSeparator();
    if (isIntegerType(t))
        return ch.isDigit() || ch == '+' || ch == '-';
    return true;
}

QString valueText(FieldType type, const Value& value) {
    if (value.isNull())
        return {};
    switch (type) {
    // Fifteen significant digits show 0.1 as 0.1; seventeen would bring out the binary rounding.
    case FieldType::Double: return plainLocale().toString(value.toDouble(), 'g', 15);
    case FieldType::Date: return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy"));
    case FieldType::Time: return value.toDateTime().toString(QStringLiteral("hh:mm:ss"));
    case FieldType::Timestamp: {
        const QDateTime dt = value.toDateTime();
        // A timestamp at midnight is shown as a date alone, and valueFromText reads such a date
        // back as midnight, so nothing is lost.
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd/MM/yyyy"))
                                        : dt.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    }
    default: return value.toString();
    }
}

QString formatValue(FieldType type, const Value& value, const QString& displayFormat) {
    if (displayFormat.isEmpty() || value.isNull())
        return valueText(type, value);
    if (isDateType(type))
        return value.toDateTime().toString(qtDatePattern(displayFormat));
    if (type == FieldType::Double || isIntegerType(type))
        return formatNumber(value.toDouble(), displayFormat);
    return valueText(type, value);
}

Value valueFromText(const Field& field, const QString& text, bool* ok) {
    bool good = true;
    Value result;
    const QString t = text.trimmed();
    const FieldType type = field.dataType();
    // Blank input for a field that is not text is a valid null, so ok stays true and the control
    // can clear the field.
    if (t.isEmpty() && !field.isText()) {
        result = Value();
    } else if (field.isFloat()) {
        double d = plainLocale().toDouble(t, &good);
        // The second try accepts a decimal point where the locale wants a comma: "1.5" fails above
        // and is read here as 1.5.
        if (!good)
            d = QLocale::c().toDouble(t, &good);
        result = good ? Value(d) : Value();
    } else if (isIntegerType(type)) {
        qlonglong n = t.toLongLong(&good);
        if (!good)
            n = plainLocale().toLongLong(t, &good);
        if (!good)
            result = Value();
        else if (type == FieldType::BigInt)
            result = Value(int64_t(n));
        else
            result = Value(int32_t(n));
    } else if (isDateType(type)) {
        QDateTime dt;
        // A layout must match the whole text, so "05/03/2024 10:30" fails the first and is taken
        // by the second, and "5/3/2024" falls through to the fourth. A time alone gets Qt's
        // default date.
        for (const char* f : {"dd/MM/yyyy hh:mm:ss", "dd/MM/yyyy hh:mm", "dd/MM/yyyy", "d/M/yyyy", "hh:mm:ss"}) {
            dt = QDateTime::fromString(t, QString::fromLatin1(f));
            if (dt.isValid())
                break;
        }
        good = dt.isValid();
        result = good ? Value(dt) : Value();
    } else {
        // The text as typed, not the trimmed copy, so spaces at the ends are kept.
        result = Value(text);
    }
    if (ok)
        *ok = good;
    return result;
}

Value requireValueFromText(const Field& field, const QString& text) {
    bool ok = true;
    Value v = valueFromText(field, text, &ok);
    if (ok)
        return v;
    const FieldType type = field.dataType();
    const QString wanted = isIntegerType(type) ? QStringLiteral("un número entero válido")
                           : isDateType(type)  ? QStringLiteral("una fecha válida")
                                               : QStringLiteral("un número válido");
    // One arg call with three texts replaces all the places at once, so a "%2" typed by the user
    // is not taken for a place to fill.
    throw db::Error(QStringLiteral("\"%1\" no es %2 para el campo %3.").arg(text.trimmed(), wanted, field.fieldName()));
}

// --- FieldDataLink -----------------------------------------------------------

FieldDataLink::FieldDataLink(QObject* parent) : QObject(parent) {}

void FieldDataLink::setDataSource(DataSource* source) {
    if (source == m_source)
        return;
    // The old source would otherwise go on driving this control after the switch.
    for (auto& c : m_links)
        disconnect(c);
    m_source = source;
    if (source) {
        m_links[0] = connect(source, &DataSource::dataSetChanged, this, &FieldDataLink::dataChange);
        m_links[1] = connect(source, &DataSource::scrolled, this, &FieldDataLink::dataChange);
        // dataChange goes first, so a control has read the field by the time stateChange reaches
        // it.
        m_links[2] = connect(source, &DataSource::stateChanged, this, [this] {
            emit dataChange();
            emit stateChange();
        });
        m_links[3] = connect(source, &DataSource::recordChanged, this, &FieldDataLink::recordChanged);
    }
    // Sent for a null source too, so the control drops the value of the old one.
    emit dataChange();
    emit stateChange();
}

void FieldDataLink::setFieldName(const QString& name) {
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    emit dataChange();
}

DataSet* FieldDataLink::dataSet() const { return m_source ? m_source->dataSet() : nullptr; }

bool FieldDataLink::active() const {
    DataSet* ds = dataSet();
    return ds && ds->active();
}

Field* FieldDataLink::field() const { return active() ? declaredField() : nullptr; }

Field* FieldDataLink::declaredField() const {
    DataSet* ds = dataSet();
    return ds && !m_fieldName.isEmpty() ? ds->findField(m_fieldName) : nullptr;
}

bool FieldDataLink::editing() const {
    DataSet* ds = dataSet();
    return ds && ds->editing();
}

bool FieldDataLink::canModify() const {
    Field* f = field();
    return f && !f->readOnly();
}

bool FieldDataLink::edit() {
    if (!canModify())
        return false;
    try {
        // m_source is set here: canModify has just found the field through it.
        return m_source->edit();
    } catch (const std::exception& e) {
        showError(zk::errorText(e));
        return false;
    }
}

bool FieldDataLink::write(const Value& value) {
    if (!edit())
        return false;
    // Looked up after edit(), because the field is null if the dataset is no longer open by then.
    Field* f = field();
    if (!f)
        return false;
    // The flag belongs to this link alone, so other links to the same source still hear of the
    // change.
    m_writing = true;
    try {
        f->setValue(value);
    } catch (const std::exception& e) {
        // Lowered before the error is shown, so record changes from then on are heard again;
        // dataChange then replaces the refused input with the field's value.
        m_writing = false;
        showError(zk::errorText(e));
        emit dataChange();
        return false;
    }
    m_writing = false;
    return true;
}

void FieldDataLink::recordChanged(Field* field) {
    if (m_writing)
        return;
    // A null field means the whole record changed; otherwise only news of the bound field is
    // passed on.
    if (!field || field->fieldName().compare(m_fieldName, Qt::CaseInsensitive) == 0)
        emit dataChange();
}

} // namespace zk
