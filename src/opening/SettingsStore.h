// The machine-wide settings the ERP keeps for its programs: a few values under the
// key \Software\Quillon\Morvek2 SQL. On Windows they live in the registry under
// HKEY_LOCAL_MACHINE; elsewhere in a system-wide settings file laid out like a
// registry export:
//
//     [Software\Quillon\Morvek2 SQL]
//     "Navegador"=dword:00000000
//     "UltimoServidor"="Mi PC (C:)"
//
// One section per key, one line per value: an integer is written dword: and eight
// hexadecimal digits, a string in double quotes with \" and \\ escaped. Key and value
// names compare without regard to case, as in the registry; a section may also name the
// key under HKEY_LOCAL_MACHINE\, as regedit exports it. Lines starting with ; or # are
// comments.
//
// The file is read in the encoding it has: UTF-16 with its byte-order mark (regedit's
// exports), UTF-8 with or without a mark, otherwise Windows-1252. Writing a value
// changes only that value's line (or adds it), in the file's own encoding and line ends
// (CRLF or LF); every other byte stays as it was. A file that is not clean text in one
// of those encodings (binary data, bytes Windows-1252 leaves unassigned) is never
// rewritten: it reads as holding no values, and a write to it is dropped silently, as
// is a value whose characters the file's encoding cannot hold. A new file is UTF-8
// with LF line ends. An existing file is rewritten in place, keeping its owner, mode and
// links; one this user may not write is left alone, and so is one without any write
// permission when the program runs as root.
//
// The file is /etc/xdg/Quillon/Morvek2 SQL.ini unless the environment variable
// ASISTENTE_SETTINGS_FILE names another one, or setSettingsFile() does (tests). When a
// file is named that way it is used on Windows too, instead of the registry.
#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace settings {

/// The ERP's own key, as the programs of the maker name it.
inline const QString kMorvekKey = QStringLiteral("\\Software\\Quillon\\Morvek2 SQL");

/// Environment variable that points the store at another settings file.
inline constexpr const char* kFileVariable = "ASISTENTE_SETTINGS_FILE";

/// The settings file used where there is no registry.
inline const QString kDefaultFile = QStringLiteral("/etc/xdg/Quillon/Morvek2 SQL.ini");

/// A stored value: an integer (a 32-bit registry word) or a string. The alternative
/// held is the kind of the value.
using Value = std::variant<qint32, QString>;

/// Reads a value without creating anything. A missing key, a missing value and a value
/// of any other kind are all absent.
std::optional<Value> readValue(const QString& key, const QString& valueName);

/// Writes a value of the kind the variant holds, creating the key when needed. When the
/// store cannot be opened for writing nothing is written and no error is raised.
void writeValue(const QString& key, const QString& valueName, const Value& value);

/// The settings file in use; empty on Windows when the registry is used.
QString settingsFile();

/// Points the store at a settings file; an empty path goes back to the environment
/// variable or the default.
void setSettingsFile(const QString& path);

/// Points the store at a file while alive (tests).
class SettingsFileOverride {
public:
    explicit SettingsFileOverride(const QString& path);
    ~SettingsFileOverride();
    SettingsFileOverride(const SettingsFileOverride&) = delete;
    SettingsFileOverride& operator=(const SettingsFileOverride&) = delete;

private:
    QString m_previous;
};

} // namespace settings
