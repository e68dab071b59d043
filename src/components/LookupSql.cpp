#include "components/LookupSql.h"

#include <QLocale>

namespace zk::lookup {

TextCondition textCondition(const QString& column, const QString& upperColumn, const QString& lowerColumn,
                            const QString& text, bool anywhere) {
    const QString front = anywhere ? QStringLiteral("%") : QString();
    const QLocale locale;
    TextCondition c;
    // The server would take each parameter as the column's own type and size and refuse
    // a longer text; the cast gives it room for whatever the user may type.
    c.sql = QStringLiteral("((%1 LIKE CAST(:%2 AS VARCHAR(%7))) OR (UPPER(%3) LIKE CAST(:%4 AS VARCHAR(%7))) "
                           "OR (%5 LIKE CAST(:%6 AS VARCHAR(%7))))")
                .arg(column, kParTexto, upperColumn, kParTextoMayusculas, lowerColumn, kParTextoMinusculas,
                     QString::number(kMaxTextLength));
    c.params << qMakePair(kParTexto, db::Value(front + text + QLatin1Char('%')))
             << qMakePair(kParTextoMayusculas, db::Value(front + locale.toUpper(text) + QLatin1Char('%')))
             << qMakePair(kParTextoMinusculas, db::Value(front + locale.toLower(text) + QLatin1Char('%')));
    return c;
}

QString cutAtAs(const QString& text) {
    const qsizetype at = text.indexOf(QLatin1String(" AS "), 0, Qt::CaseInsensitive);
    return at < 0 ? text : text.left(at);
}

} // namespace zk::lookup
