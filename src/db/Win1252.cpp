#include "db/Win1252.h"

#include <array>

namespace db {
namespace {

// 0x80..0x9F differ from Latin-1; 0 marks the bytes Windows-1252 leaves unassigned,
// which map to the C1 control of the same value.
constexpr std::array<char16_t, 32> kHighTable = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char encodeOne(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i) {
        const char16_t mapped = kHighTable[i] ? kHighTable[i] : char16_t(0x80 + i);
        if (mapped == c)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

} // namespace

QByteArray toWin1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar ch : text)
        out.append(encodeOne(ch.unicode()));
    return out;
}

QString fromWin1252(const char* data, int size) {
    QString out;
    out.reserve(size);
    for (int i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        if (b >= 0x80 && b < 0xA0)
            out.append(QChar(kHighTable[b - 0x80] ? kHighTable[b - 0x80] : char16_t(b)));
        else
            out.append(QChar(char16_t(b)));
    }
    return out;
}

QString fromWin1252(const QByteArray& bytes) { return fromWin1252(bytes.constData(), int(bytes.size())); }

} // namespace db
