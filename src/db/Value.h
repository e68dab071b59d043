// A typed SQL value with an explicit null state.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <variant>

namespace db {

class Value {
public:
    enum class Kind { Null, Int16, Int32, Int64, Double, Text, Timestamp, TextBlob, BinaryBlob };

    Value() = default;
    Value(int16_t v) : m_kind(Kind::Int16), m_data(int64_t(v)) {}
    Value(int32_t v) : m_kind(Kind::Int32), m_data(int64_t(v)) {}
    Value(int64_t v) : m_kind(Kind::Int64), m_data(v) {}
    Value(double v) : m_kind(Kind::Double), m_data(v) {}
    Value(const QString& v) : m_kind(Kind::Text), m_data(v) {}
    Value(const char* v) : Value(QString::fromUtf8(v)) {}
    Value(const QDateTime& v) : m_kind(v.isValid() ? Kind::Timestamp : Kind::Null), m_data(v) {}
    static Value textBlob(const QString& text) { Value v(text); v.m_kind = Kind::TextBlob; return v; }
    static Value binaryBlob(const QByteArray& bytes) { Value v; v.m_kind = Kind::BinaryBlob; v.m_data = bytes; return v; }

    Kind kind() const noexcept { return m_kind; }
    bool isNull() const noexcept { return m_kind == Kind::Null; }
    bool isInteger() const noexcept { return m_kind == Kind::Int16 || m_kind == Kind::Int32 || m_kind == Kind::Int64; }

    /// Conversions in the manner of a dataset field: null reads as 0 / empty; text
    /// that is not a number reads as 0 through toInt64Checked's failure.
    int64_t toInt64() const;
    int toInt() const { return int(toInt64()); }
    double toDouble() const;
    QString toString() const;
    QDateTime toDateTime() const;
    QByteArray toBytes() const;

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

private:
    Kind m_kind = Kind::Null;
    std::variant<std::monostate, int64_t, double, QString, QDateTime, QByteArray> m_data;
};

/// Decimal text as an integer, the way the ERP's programs convert parameters and
/// stored values; anything else raises db::Error "'<text>' no es un valor entero válido".
int integerFromText(const QString& text);

} // namespace db
