/*
 * Converts a typed value to the type a caller asks for and compares values of different kinds.
 * Each conversion switches on the stored kind, since the kind decides which variant alternative
 * may be read; kinds with no sensible conversion give zero or an empty result.
 */
#include "db/Value.h"

#include "db/Error.h"
#include "db/Win1252.h"

#include <cmath>

namespace db {

int64_t Value::toInt64() const {
    switch (m_kind) {
    case Kind::Int16:
    case Kind::Int32:
    case Kind::Int64: return std::get<int64_t>(m_data);
    // Rounds to nearest, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    case Kind::Double: return int64_t(std::llround(std::get<double>(m_data)));
    case Kind::Text:
    case Kind::TextBlob: return std::get<QString>(m_data).trimmed().toLongLong();
    default: return 0;
    }
}

double Value::toDouble() const {
    switch (m_kind) {
    case Kind::Double: return std::get<double>(m_data);
    case Kind::Int16:
    case Kind::Int32:
    case Kind::Int64: return double(std::get<int64_t>(m_data));
    case Kind::Text:
    case Kind::TextBlob: return std::get<QString>(m_data).trimmed().toDouble();
    default: return 0.0;
    }
}

QString Value::toString() const {
    switch (m_kind) {
    case Kind::Int16:
    case Kind::Int32:
    case Kind::Int64: return QString::number(std::get<int64_t>(m_data));
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3.
    case Kind::Double: return QString::number(std::get<double>(m_data), 'g', 15);
    case Kind::Text:
    case Kind::TextBlob: return std::get<QString>(m_data);
    case Kind::Timestamp: return std::get<QDateTime>(m_data).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    case Kind::BinaryBlob: return fromWin1252(std::get<QByteArray>(m_data));
    default: return {};
    }
}

QDateTime Value::toDateTime() const {
    if (m_kind == Kind::Timestamp)
        return std::get<QDateTime>(m_data);
    return {};
}

QByteArray Value::toBytes() const {
    switch (m_kind) {
    case Kind::BinaryBlob: return std::get<QByteArray>(m_data);
    case Kind::Null: return {};
    // Other kinds go through their text form, so the integer 12 becomes the two bytes "12". Throws
    // when a character has no Windows-1252 byte.
    default: return toWin1252(toString());
    }
}

// Unlike toInt64(), bad text throws instead of reading as 0; so do empty text and values beyond
// int, such as "2147483648".
int integerFromText(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throw Error(QStringLiteral("'%1' no es un valor entero válido").arg(text));
    return value;
}

bool Value::operator==(const Value& other) const {
    // Two nulls are equal here, unlike in SQL, and null never equals 0 or empty text.
    if (isNull() || other.isNull())
        return isNull() == other.isNull();
    // Integers compare as integers before the double case, which would lose digits above 2^53.
    if (isInteger() && other.isInteger())
        return toInt64() == other.toInt64();
    if ((isInteger() || m_kind == Kind::Double) && (other.isInteger() || other.m_kind == Kind::Double))
        return toDouble() == other.toDouble();
    if (m_kind == Kind::Timestamp || other.m_kind == Kind::Timestamp)
        return toDateTime() == other.toDateTime();
    if (m_kind == Kind::BinaryBlob && other.m_kind == Kind::BinaryBlob)
        return toBytes() == other.toBytes();
    // Bytes against text compare as text: the bytes read as Windows-1252, which every
    // storable text encodes to, so a comparison never fails on text that cannot be stored.
    return toString() == other.toString();
}

} // namespace db
