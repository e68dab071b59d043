// Named statement parameters (":Name") turned into the server's positional markers.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace db {

struct ParsedSql {
    QString text;       ///< the statement with every parameter replaced by '?'
    QStringList names;  ///< upper-cased parameter name of each marker, in order
};

/// Finds ":Name" parameters outside string literals ('...' and dialect-1 "..."),
/// quoted identifiers and comments. Names are letters, digits, '_' and '$',
/// compared without letter case; a name used twice yields two markers.
ParsedSql parseNamedParams(const QString& sql);

/// The parameter names of a statement text held as lines: upper case, each once, in order
/// of first use, parsed again only when the text changes. Statements and datasets alike
/// refuse, through it, a name their text does not have.
class ParamNames {
public:
    const QStringList& of(const QStringList& lines);
    /// The name upper-cased; throws db::Error when the text has no parameter of that name.
    QString require(const QStringList& lines, const QString& name);

private:
    QStringList m_lines;  ///< the text m_names was parsed from
    QStringList m_names;
    /// Names as callers spell them, already found in the text: a statement run once per
    /// row is given the same few names every time.
    QHash<QString, QString> m_required;
};

} // namespace db
