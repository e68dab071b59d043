// The settings store: the registry on Windows, a registry-like settings file elsewhere.
#include "opening/SettingsStore.h"

#include "db/Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringConverter>
#include <QStringList>
#include <QtGlobal>

#include <vector>

#ifdef Q_OS_WIN
#include <QSettings>
#endif
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace settings {
namespace {

QString& overridePath() {
    static QString path;
    return path;
}

/// The file named by the setter or the environment; empty when neither names one.
QString namedFile() {
    if (!overridePath().isEmpty())
        return overridePath();
    return qEnvironmentVariable(kFileVariable);
}

/// A key without its leading and trailing backslashes, as the file's sections hold it.
QString sectionName(const QString& key) {
    qsizetype first = 0;
    qsizetype last = key.size();
    while (first < last && key[first] == u'\\')
        ++first;
    while (last > first && key[last - 1] == u'\\')
        --last;
    return key.mid(first, last - first);
}

// --- The file's lines --------------------------------------------------------

/// Reads a double-quoted text starting at `pos` (the opening quote). Only \" and \\ are
/// escapes, so a path typed with single backslashes still reads as written. On success
/// `pos` is left after the closing quote.
std::optional<QString> readQuoted(QStringView text, qsizetype& pos) {
    if (pos >= text.size() || text[pos] != u'"')
        return std::nullopt;
    QString out;
    for (qsizetype i = pos + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size() && (text[i + 1] == u'"' || text[i + 1] == u'\\')) {
            out += text[++i];
        } else if (c == u'"') {
            pos = i + 1;
            return out;
        } else {
            out += c;
        }
    }
    return std::nullopt;  // no closing quote
}

QString quoted(const QString& text) {
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'"' || c == u'\\')
            out += u'\\';
        // One line per value: a line break cannot be kept and becomes a blank.
        out += (c == u'\r' || c == u'\n') ? QChar(u' ') : c;
    }
    out += u'"';
    return out;
}

bool isSectionHeader(const QString& line, QString* name = nullptr) {
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(u'[') || !t.endsWith(u']'))
        return false;
    if (name)
        *name = sectionName(t.mid(1, t.size() - 2).trimmed());
    return true;
}

/// A header names the key either as the program does or, as regedit exports it, under
/// the root key HKEY_LOCAL_MACHINE.
bool namesSection(const QString& headerName, const QString& section) {
    static const QString kRoot = QStringLiteral("HKEY_LOCAL_MACHINE\\");
    QStringView name = headerName;
    if (name.startsWith(kRoot, Qt::CaseInsensitive) && !section.startsWith(kRoot, Qt::CaseInsensitive))
        name = name.mid(kRoot.size());
    return name.compare(section, Qt::CaseInsensitive) == 0;
}

struct ValueLine {
    QString name;
    QString data;  // the text after '=', trimmed
};

/// Splits a value line; nothing for blank lines, comments and malformed lines.
std::optional<ValueLine> splitValueLine(const QString& line) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#') || t.startsWith(u'['))
        return std::nullopt;
    ValueLine v;
    qsizetype pos = 0;
    if (t.startsWith(u'"')) {
        auto name = readQuoted(t, pos);
        if (!name)
            return std::nullopt;
        v.name = *name;
        while (pos < t.size() && t[pos].isSpace())
            ++pos;
        if (pos >= t.size() || t[pos] != u'=')
            return std::nullopt;
    } else {
        pos = t.indexOf(u'=');
        if (pos <= 0)
            return std::nullopt;
        v.name = t.left(pos).trimmed();
    }
    v.data = t.mid(pos + 1).trimmed();
    return v;
}

/// The stored value of a value line; anything but a word or a string is another kind.
std::optional<Value> decode(const QString& data) {
    static const QString kWord = QStringLiteral("dword:");
    if (data.startsWith(kWord, Qt::CaseInsensitive)) {
        const QString digits = data.mid(kWord.size());
        bool ok = false;
        const quint32 word = digits.toUInt(&ok, 16);
        if (!ok || digits.isEmpty() || digits.size() > 8)
            return std::nullopt;
        return Value(static_cast<qint32>(word));
    }
    qsizetype pos = 0;
    auto text = readQuoted(data, pos);
    if (!text || pos != data.size())
        return std::nullopt;
    return Value(*text);
}

QString encode(const QString& name, const Value& value) {
    QString data;
    if (const auto* word = std::get_if<qint32>(&value))
        data = QStringLiteral("dword:%1").arg(static_cast<quint32>(*word), 8, 16, QChar(u'0'));
    else
        data = quoted(std::get<QString>(value));
    return quoted(name) + u'=' + data;
}

/// First and one-past-last line of a section's body; the lines before the first header
/// form the section of the empty key. Nothing when the file has no such section.
std::optional<std::pair<qsizetype, qsizetype>> sectionRange(const QStringList& lines, const QString& section) {
    std::optional<std::pair<qsizetype, qsizetype>> found;
    bool inside = section.isEmpty();
    if (inside)
        found = std::make_pair(qsizetype(0), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString name;
        if (!isSectionHeader(lines[i], &name))
            continue;
        if (inside) {
            found->second = i;
            return found;
        }
        if (namesSection(name, section)) {
            inside = true;
            found = std::make_pair(i + 1, lines.size());
        }
    }
    return found;
}

// --- The file's bytes --------------------------------------------------------
//
// The file may have been written by the ERP's Windows programs or exported by regedit,
// so it is read in the encoding it has and written back in the same one, with its own
// line ends, byte-order mark and every byte not belonging to the written value as they
// were. A file that is not clean text in one of these encodings is never rewritten.

enum class Encoding { Utf8, Windows1252, Utf16LE, Utf16BE };

struct FileText {
    Encoding encoding = Encoding::Utf8;
    QByteArray byteOrderMark;  ///< as the file starts, empty when it has none
    QString text;
};

/// Text in a Unicode encoding, or nothing when a byte sequence is not valid in it.
std::optional<QString> decodeStrictly(QStringConverter::Encoding encoding, QByteArrayView bytes) {
    // An initial mark has been taken off already; another one is text and kept.
    QStringDecoder decoder(encoding, QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QByteArray> encodeStrictly(QStringConverter::Encoding encoding, const QString& text) {
    QStringEncoder encoder(encoding, QStringConverter::Flag::ConvertInitialBom);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

/// The bytes of a text in the file's encoding; nothing when a character has no place in
/// it (a Windows-1252 file cannot take every character).
std::optional<QByteArray> encodeFile(const FileText& file) {
    std::optional<QByteArray> body;
    switch (file.encoding) {
    case Encoding::Utf8: body = encodeStrictly(QStringConverter::Utf8, file.text); break;
    case Encoding::Utf16LE: body = encodeStrictly(QStringConverter::Utf16LE, file.text); break;
    case Encoding::Utf16BE: body = encodeStrictly(QStringConverter::Utf16BE, file.text); break;
    case Encoding::Windows1252:
        if (db::firstUnstorableCharacter(file.text))
            return std::nullopt;
        body = db::toWin1252(file.text);
        break;
    }
    if (!body)
        return std::nullopt;
    return file.byteOrderMark + *body;
}

/// Control characters have no place in a settings file: a file holding them is binary,
/// or text in another encoding, however its bytes happened to decode.
bool isPlainText(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || (u >= 0x7F && u < 0xA0))
            return false;
    }
    return true;
}

/// The file's text, when its bytes are clean text in one of the encodings: UTF-16 with
/// its byte-order mark (as regedit exports), UTF-8 with or without one, or else
/// Windows-1252. Nothing for anything else (binary data, broken UTF-16, bytes
/// Windows-1252 leaves unassigned); nor when the text would not encode back to exactly
/// the same bytes, so that a rewrite can never change what it does not mean to.
std::optional<FileText> decodeFile(const QByteArray& bytes) {
    struct Marked { const char* mark; Encoding encoding; QStringConverter::Encoding converter; };
    static const Marked kMarked[] = {
        {"\xFF\xFE", Encoding::Utf16LE, QStringConverter::Utf16LE},
        {"\xFE\xFF", Encoding::Utf16BE, QStringConverter::Utf16BE},
        {"\xEF\xBB\xBF", Encoding::Utf8, QStringConverter::Utf8},
    };
    FileText file;
    std::optional<QString> text;
    for (const Marked& m : kMarked) {
        const QByteArrayView mark(m.mark);
        if (bytes.startsWith(mark)) {
            file.encoding = m.encoding;
            file.byteOrderMark = bytes.left(mark.size());
            text = decodeStrictly(m.converter, QByteArrayView(bytes).sliced(mark.size()));
            if (!text)
                return std::nullopt;
            break;
        }
    }
    if (!text) {
        text = decodeStrictly(QStringConverter::Utf8, bytes);
        file.encoding = Encoding::Utf8;
        if (!text) {
            text = db::fromWin1252(bytes);
            file.encoding = Encoding::Windows1252;
        }
    }
    file.text = std::move(*text);
    if (!isPlainText(file.text) || encodeFile(file) != bytes)
        return std::nullopt;
    return file;
}

// --- The file's lines --------------------------------------------------------

/// One line of the file and the line end that follows it ("\r\n", "\n", or nothing on
/// a last line without one), kept so that the file is written back as it was.
struct Line {
    QString text;
    QString end;
};

std::vector<Line> splitLines(const QString& text) {
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype newline = text.indexOf(u'\n', start);
        Line line;
        if (newline < 0) {
            line.text = text.mid(start);
            start = text.size();
        } else {
            const bool crlf = newline > start && text[newline - 1] == u'\r';
            line.text = text.mid(start, newline - start - (crlf ? 1 : 0));
            line.end = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
            start = newline + 1;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

QStringList texts(const std::vector<Line>& lines) {
    QStringList out;
    out.reserve(qsizetype(lines.size()));
    for (const Line& l : lines)
        out.append(l.text);
    return out;
}

/// The line end new lines get: the file's own (its first one), "\n" in a new file.
QString lineEndOf(const std::vector<Line>& lines) {
    for (const Line& l : lines)
        if (!l.end.isEmpty())
            return l.end;
    return QStringLiteral("\n");
}

/// Inserts a line before `at`. A line added after a last line that had no line end
/// gives that line one and goes without, as the file did.
void insertLine(std::vector<Line>& lines, qsizetype at, const QString& text, const QString& lineEnd) {
    Line line{text, lineEnd};
    if (at == qsizetype(lines.size()) && at > 0 && lines.back().end.isEmpty()) {
        lines.back().end = lineEnd;
        line.end.clear();
    }
    lines.insert(lines.begin() + at, std::move(line));
}

/// The file's text, or nothing when it is missing, unreadable or not clean text.
std::optional<FileText> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decodeFile(file.readAll());
}

std::optional<Value> readFromFile(const QString& path, const QString& key, const QString& valueName) {
    const auto file = readFile(path);
    if (!file)
        return std::nullopt;
    const QStringList lines = texts(splitLines(file->text));
    const auto range = sectionRange(lines, sectionName(key));
    if (!range)
        return std::nullopt;
    for (qsizetype i = range->first; i < range->second; ++i) {
        const auto line = splitValueLine(lines[i]);
        if (line && line->name.compare(valueName, Qt::CaseInsensitive) == 0)
            return decode(line->data);
    }
    return std::nullopt;
}

/// Whether this user may write the file. As root, whom the system lets write anything,
/// the file's mode decides: one without any write permission was made read-only on
/// purpose, by whoever looks after the machine, and stays as it is.
bool mayWrite(const QString& path) {
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    if (::access(name.constData(), W_OK) != 0)
        return false;
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return false;
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
#else
    return QFileInfo(path).isWritable();
#endif
}

/// Writes the new contents into the existing file itself, so that it keeps its owner,
/// mode and links (a file replaced by another would belong to whoever wrote it). Should
/// the write fail half-way (a full disk), the old contents are put back.
void rewriteInPlace(const QString& path, const QByteArray& old, const QByteArray& bytes) {
    QFile out(path);
    if (!out.open(QIODevice::ReadWrite))
        return;
    auto writeAll = [&](const QByteArray& contents) {
        return out.seek(0) && out.write(contents) == contents.size() && out.resize(contents.size()) && out.flush();
    };
    if (!writeAll(bytes))
        writeAll(old);
}

void writeToFile(const QString& path, const QString& key, const QString& valueName, const Value& value) {
    FileText file;  // a new file is UTF-8 with "\n" line ends
    QByteArray oldBytes;
    const bool exists = QFileInfo::exists(path);
    if (exists) {
        if (!mayWrite(path))
            return;
        auto existing = readFile(path);
        if (!existing)
            return;  // unreadable or not clean text: rewriting it could lose what it holds
        file = std::move(*existing);
        oldBytes = *encodeFile(file);  // the file's bytes exactly, as reading checked
    }
    std::vector<Line> lines = splitLines(file.text);
    const QString lineEnd = lineEndOf(lines);
    const QString section = sectionName(key);
    if (const auto range = sectionRange(texts(lines), section)) {
        qsizetype insertAt = range->first;
        bool replaced = false;
        for (qsizetype i = range->first; i < range->second; ++i) {
            const auto line = splitValueLine(lines[size_t(i)].text);
            if (line && line->name.compare(valueName, Qt::CaseInsensitive) == 0) {
                lines[size_t(i)].text = encode(line->name, value);  // the stored name keeps its spelling
                replaced = true;
                break;
            }
            if (!lines[size_t(i)].text.trimmed().isEmpty())
                insertAt = i + 1;
        }
        if (!replaced)
            insertLine(lines, insertAt, encode(valueName, value), lineEnd);
    } else {
        if (!lines.empty() && !lines.back().text.trimmed().isEmpty())
            insertLine(lines, qsizetype(lines.size()), QString(), lineEnd);
        insertLine(lines, qsizetype(lines.size()), u'[' + section + u']', lineEnd);
        insertLine(lines, qsizetype(lines.size()), encode(valueName, value), lineEnd);
    }

    file.text.clear();
    for (const Line& l : lines)
        file.text += l.text + l.end;
    const std::optional<QByteArray> bytes = encodeFile(file);
    if (!bytes)
        return;  // the value has a character the file's encoding cannot hold

    if (exists)
        return rewriteInPlace(path, oldBytes, *bytes);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(*bytes);
    out.commit();  // a refused commit leaves the old file as it was
}

// --- The registry ------------------------------------------------------------

#ifdef Q_OS_WIN
QString registryPath(const QString& key) {
    return QStringLiteral("HKEY_LOCAL_MACHINE\\") + sectionName(key);
}

std::optional<Value> readFromRegistry(const QString& key, const QString& valueName) {
    const QSettings registry(registryPath(key), QSettings::NativeFormat);
    if (!registry.contains(valueName))
        return std::nullopt;
    const QVariant v = registry.value(valueName);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt: return Value(static_cast<qint32>(v.toUInt()));
    case QMetaType::QString: return Value(v.toString());
    default: return std::nullopt;
    }
}

void writeToRegistry(const QString& key, const QString& valueName, const Value& value) {
    QSettings registry(registryPath(key), QSettings::NativeFormat);
    if (!registry.isWritable())
        return;
    if (const auto* word = std::get_if<qint32>(&value))
        registry.setValue(valueName, static_cast<int>(*word));
    else
        registry.setValue(valueName, std::get<QString>(value));
    registry.sync();
}
#endif

} // namespace

QString settingsFile() {
    const QString named = namedFile();
    if (!named.isEmpty())
        return named;
#ifdef Q_OS_WIN
    return {};
#else
    return kDefaultFile;
#endif
}

void setSettingsFile(const QString& path) { overridePath() = path; }

std::optional<Value> readValue(const QString& key, const QString& valueName) {
    const QString file = settingsFile();
#ifdef Q_OS_WIN
    if (file.isEmpty())
        return readFromRegistry(key, valueName);
#endif
    return readFromFile(file, key, valueName);
}

void writeValue(const QString& key, const QString& valueName, const Value& value) {
    const QString file = settingsFile();
#ifdef Q_OS_WIN
    if (file.isEmpty())
        return writeToRegistry(key, valueName, value);
#endif
    writeToFile(file, key, valueName, value);
}

SettingsFileOverride::SettingsFileOverride(const QString& path) : m_previous(overridePath()) {
    overridePath() = path;
}

SettingsFileOverride::~SettingsFileOverride() { overridePath() = m_previous; }

} // namespace settings
