/*
 * Converts text between UTF-16 and Windows-1252 and words the error for characters that cannot be
 * stored. The encoder and decoder share one table for 0x80 to 0x9F, so decoded bytes encode back
 * to the same bytes. Encoding throws at the first character without a byte instead of substituting
 * another.
 */
#include "db/Win1252.h"

#include "db/Error.h"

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

/// The Windows-1252 byte of a character, or nothing when it has none.
std::optional<char> encodeOne(char16_t c) {
    // Outside 0x80 to 0x9F the byte equals the code point, so only the remaining characters need
    // the table search.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i) {
        // An unassigned slot stands for its own control code: U+0081 encodes to 0x81. U+0080 finds
        // no match, because slot 0 holds U+20AC, which encodes to 0x80.
        const char16_t mapped = kHighTable[i] ? kHighTable[i] : char16_t(0x80 + i);
        if (mapped == c)
            return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

/// The whole character at `i`: a surrogate pair stays together.
QString characterAt(const QString& text, qsizetype i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return text.mid(i, 2);
    return text.mid(i, 1);
}

} // namespace

// Applies the same test as toWin1252(), so text that yields nothing here encodes without throwing.
std::optional<QString> firstUnstorableCharacter(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!encodeOne(text[i].unicode()))
            return characterAt(text, i);
    return std::nullopt;
}

QString unstorableCharacterMessage(const QString& character) {
    QString shown = character;
    // A surrogate pair is joined into one code point so that its category is looked up for the
    // real character; empty text counts as code 0.
    const char32_t code = character.size() == 2 && character[0].isHighSurrogate() && character[1].isLowSurrogate()
                              ? QChar::surrogateToUcs4(character[0], character[1])
                              : char32_t(character.isEmpty() ? 0 : character[0].unicode());
    const QChar::Category category = QChar::category(code);
    // Characters that show as nothing, or as a blank, are named by their code.
    if (character.isEmpty() || category == QChar::Other_Control || category == QChar::Other_Surrogate ||
        category == QChar::Other_NotAssigned || category == QChar::Other_Format ||
        category == QChar::Other_PrivateUse || category == QChar::Separator_Line ||
        category == QChar::Separator_Paragraph || category == QChar::Separator_Space)
        shown = QStringLiteral("U+") + QString::number(uint(code), 16).toUpper().rightJustified(4, u'0');
    return QStringLiteral("El carácter «%1» no se puede guardar en la base de datos.").arg(shown);
}

QByteArray toWin1252(const QString& text) {
    QByteArray out;
    // Each UTF-16 unit gives one byte, so this size is exact.
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const std::optional<char> byte = encodeOne(text[i].unicode());
        if (!byte)
            throw Error(unstorableCharacterMessage(characterAt(text, i)), 0, QString::fromLatin1(kUnstorableSqlState));
        out.append(*byte);
    }
    return out;
}

QString fromWin1252(const char* data, int size) {
    QString out;
    out.reserve(size);
    for (int i = 0; i < size; ++i) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could be negative and
        // miss the table range.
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
