/*
 * Rewrites SQL with named parameters into the positional form the server takes, and remembers
 * which names a text contains. parseNamedParams() walks the text once, copying quoted parts and
 * comments untouched, while ParamNames caches its result for callers that ask repeatedly about the
 * same lines.
 */
#include "db/SqlParams.h"

#include "db/Error.h"

namespace db {
namespace {
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }
} // namespace

ParsedSql parseNamedParams(const QString& sql) {
    ParsedSql out;
    out.text.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A literal runs to the matching quote; a doubled quote stays inside it.
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            // An unclosed quote takes the rest of the text, leaving the server to report it.
            const qsizetype end = j < n ? j + 1 : n;
            out.text += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype end = j < 0 ? n : j;
            out.text += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype end = j < 0 ? n : j + 2;
            out.text += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameChar(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            // "A = :Id OR B = :id" becomes "A = ? OR B = ?" with names ID, ID; ParamNames::of()
            // reduces them to one ID.
            out.names.append(sql.mid(i + 1, j - i - 1).toUpper());
            out.text += QLatin1Char('?');
            i = j;
        } else {
            out.text += c;
            ++i;
        }
    }
    return out;
}

const QStringList& ParamNames::of(const QStringList& lines) {
    // The empty test covers the first call; a text without parameters is therefore parsed on every
    // call.
    if (lines != m_lines || m_names.isEmpty()) {
        m_lines = lines;
        m_names.clear();
        m_required.clear();
        for (const QString& n : parseNamedParams(lines.join(QLatin1Char('\n'))).names)
            if (!m_names.contains(n))
                m_names.append(n);
    }
    return m_names;
}

QString ParamNames::require(const QStringList& lines, const QString& name) {
    // This must precede the lookup below, because of() empties m_required when the text has
    // changed.
    const QStringList& names = of(lines);
    if (const auto known = m_required.constFind(name); known != m_required.cend())
        return *known;
    const QString key = name.toUpper();
    if (!names.contains(key))
        throw Error(QStringLiteral("Parámetro %1 no encontrado").arg(name));
    m_required.insert(name, key);
    return key;
}

} // namespace db
