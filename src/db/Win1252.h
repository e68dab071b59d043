// Text as the ERP's Windows clients store it: Windows-1252 bytes. Text that holds a
// character outside Windows-1252 cannot be stored and is refused, never mangled.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace db {

/// SQLSTATE of text refused because a character is outside the character set
/// ("character not in repertoire").
inline constexpr const char* kUnstorableSqlState = "22021";

/// The first character of `text` that Windows-1252 cannot hold, whole (a character
/// outside the Basic Multilingual Plane is the pair of code units that make it);
/// nothing when every character can be stored.
std::optional<QString> firstUnstorableCharacter(const QString& text);

/// "El carácter «X» no se puede guardar en la base de datos." for a refused character;
/// one that cannot be shown (a control, half a pair) is named by its code, U+XXXX.
QString unstorableCharacterMessage(const QString& character);

/// Encodes text to Windows-1252. Raises db::Error with unstorableCharacterMessage()
/// (and SQLSTATE kUnstorableSqlState) when a character has no Windows-1252 byte.
QByteArray toWin1252(const QString& text);
/// Decodes Windows-1252 bytes; the five unassigned bytes map to U+0081 etc. unchanged.
QString fromWin1252(const QByteArray& bytes);
QString fromWin1252(const char* data, int size);

} // namespace db
