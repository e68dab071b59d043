// The settings store: the registry on Windows, a registry-like settings file elsewhere.
#include "app/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QSettings>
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
        if (name.compare(section, Qt::CaseInsensitive) == 0) {
            inside = true;
            found = std::make_pair(i + 1, lines.size());
        }
    }
    return found;
}

std::optional<QStringList> readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

std::optional<Value> readFromFile(const QString& path, const QString& key, const QString& valueName) {
    const auto lines = readLines(path);
    if (!lines)
        return std::nullopt;
    const auto range = sectionRange(*lines, sectionName(key));
    if (!range)
        return std::nullopt;
    for (qsizetype i = range->first; i < range->second; ++i) {
        const auto line = splitValueLine((*lines)[i]);
        if (line && line->name.compare(valueName, Qt::CaseInsensitive) == 0)
            return decode(line->data);
    }
    return std::nullopt;
}

void writeToFile(const QString& path, const QString& key, const QString& valueName, const Value& value) {
    QStringList lines;
    if (QFileInfo::exists(path)) {
        auto existing = readLines(path);
        if (!existing)
            return;  // there but unreadable: rewriting it would lose what it holds
        lines = std::move(*existing);
    }
    const QString section = sectionName(key);
    if (const auto range = sectionRange(lines, section)) {
        qsizetype insertAt = range->first;
        bool replaced = false;
        for (qsizetype i = range->first; i < range->second; ++i) {
            const auto line = splitValueLine(lines[i]);
            if (line && line->name.compare(valueName, Qt::CaseInsensitive) == 0) {
                lines[i] = encode(line->name, value);  // the stored name keeps its spelling
                replaced = true;
                break;
            }
            if (!lines[i].trimmed().isEmpty())
                insertAt = i + 1;
        }
        if (!replaced)
            lines.insert(insertAt, encode(valueName, value));
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(u'[' + section + u']');
        lines.append(encode(valueName, value));
    }

    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write((lines.join(u'\n') + u'\n').toUtf8());
    file.commit();  // a refused commit leaves the old file as it was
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
