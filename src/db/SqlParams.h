// Named statement parameters (":Name") turned into the server's positional markers.
#pragma once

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

} // namespace db
