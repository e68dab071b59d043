// The text condition of the lookup edit and of its search window. What the user
// typed never becomes part of the statement: the three alternatives compare the
// column with statement parameters that carry the text, upper-cased and lower-cased
// with the locale's rules, followed by the % wildcard. A % or _ typed by the user
// keeps its wildcard meaning inside the parameter, as the search window tells.
#pragma once

#include "db/Value.h"

#include <QList>
#include <QPair>
#include <QString>

namespace zk::lookup {

/// Names of the parameters that carry the typed text.
inline const QString kParTexto = QStringLiteral("ParTextoBuscar");
inline const QString kParTextoMayusculas = QStringLiteral("ParTextoBuscarMayusculas");
inline const QString kParTextoMinusculas = QStringLiteral("ParTextoBuscarMinusculas");
/// Characters a typed text may have, wildcards included.
inline constexpr int kMaxTextLength = 8190;

struct TextCondition {
    /// "((col LIKE CAST(:p AS VARCHAR(n))) OR (UPPER(colU) LIKE ...) OR (colL LIKE ...))"
    QString sql;
    /// Parameter name and value, in the order above.
    QList<QPair<QString, db::Value>> params;
};

/// The parenthesised group of the three alternatives: `column` LIKE text%,
/// UPPER(`upperColumn`) LIKE TEXT%, `lowerColumn` LIKE text% (lower-cased). With
/// `anywhere` each text is also preceded by %, so it may occur anywhere.
TextCondition textCondition(const QString& column, const QString& upperColumn, const QString& lowerColumn,
                            const QString& text, bool anywhere);

/// The text up to the first " AS " (any letter case), or the whole text.
QString cutAtAs(const QString& text);

} // namespace zk::lookup
