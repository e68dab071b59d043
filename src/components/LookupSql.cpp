#include "components/LookupSql.h"

#include <QLocale>

namespace zk::lookup {

TextCondition textCondition(const QString& column, const QString& upperColumn, const QString& lowerColumn,
                            const QString& text, bool anywhere) {
    const QString front = anywhere ? QStringLiteral("%") : QString();
    const QLocale locale;
    TextCondition c;
    c.sql = QStringLiteral("((%1 LIKE :%2) OR (UPPER(%3) LIKE :%4) OR (%5 LIKE :%6))")
                .arg(column, kParTexto, upperColumn, kParTextoMayusculas, lowerColumn, kParTextoMinusculas);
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
