/*
 * Builds the text of a lookup's searches from the SELECT held in the edit, together with the
 * parameters to bind; no query runs here. parse takes the SELECT apart first: key and name
 * columns, table, qualifier, and the GROUP and ORDER lines, which leave the body. directLookup and
 * scanSearch then append their conditions to that body and put the two clauses back behind them.
 * Both get the condition on the typed text from textCondition and return only the parameters added
 * here, so those of the SELECT itself still have to be bound by the caller. No state is kept
 * between calls, and parseColumns works on its own, on the column layout.
 */
#include "components/LookupSql.h"

#include <QLocale>

namespace zk::lookup {

// Matches the text as typed, in upper case or in lower case, one parameter for each. Only the
// upper case comparison converts the column; the lower case one uses lowerColumn as given. The
// text "ab" is bound as "ab%", or as "%ab%" with anywhere set.
TextCondition textCondition(const QString& column, const QString& upperColumn, const QString& lowerColumn,
                            const QString& text, bool anywhere) {
    const QString front = anywhere ? QStringLiteral("%") : QString();
    const QLocale locale;
    // This arg call fills all the places in one pass, so a percent sign inside a column expression
    // is not taken for a place of its own.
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

// Drops an alias, since a WHERE cannot refer to it: "A.NOMBRE AS Nombre" gives "A.NOMBRE". The
// blanks around AS are part of the match, so a column name that merely contains those letters
// stays whole.
QString cutAtAs(const QString& text) {
    const qsizetype at = text.indexOf(QLatin1String(" AS "), 0, Qt::CaseInsensitive);
    return at < 0 ? text : text.left(at);
}

// An aggregate such as MIN(A.CODIGO) is not allowed in a WHERE, so both searches leave out the
// text condition when this is true.
bool Select::keyIsAggregate() const {
    const QString key = keyColumn.toUpper();
    return key.contains(QLatin1String("MIN(")) || key.contains(QLatin1String("MAX("));
}

namespace {

/// Sets aside the last line holding `word` (upper case) and leaves it empty in `lines`.
QString takeLastLine(QStringList& lines, const QString& word) {
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines[i].toUpper().contains(word)) {
            const QString line = lines[i];
            // The line is emptied, not removed, so the other lines keep their positions and the
            // caller can go on appending at the end.
            lines[i].clear();
            return line;
        }
    }
    return {};
}

// Relies on "SELECT " opening the line, as its 7 characters are skipped by count. "SELECT FIRST 10
// A.CODIGO," becomes "10 A.CODIGO," once FIRST is skipped, and then "A.CODIGO". Gives an empty key
// when the line holds no SELECT.
QString keyColumnOf(const QString& firstLine) {
    if (!firstLine.toUpper().contains(QLatin1String("SELECT ")))
        return {};
    QString rest = firstLine.mid(7);
    // SELECT FIRST n: the row count is no column.
    if (rest.contains(QLatin1String("FIRST "), Qt::CaseInsensitive)) {
        rest = rest.mid(6);
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        rest = blank >= 0 ? rest.mid(blank + 1) : QString();
    }
    if (const qsizetype comma = rest.indexOf(QLatin1Char(',')); comma >= 0)
        rest.truncate(comma);
    return cutAtAs(rest);
}

// Skips blanks and stops at the first character that cannot belong to the name, normally the
// comma: "  A.NOMBRE," gives "A.NOMBRE".
QString nameColumnOf(const QString& secondLine) {
    QString name;
    for (const QChar c : cutAtAs(secondLine)) {
        if (c == QLatin1Char(' '))
            continue;
        const char16_t u = c.unicode();
        if (c == QLatin1Char('.') || c == QLatin1Char('_') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
            name += c;
        else
            break;
    }
    return name;
}

// Both company filters use the same parameter name, so the callers bind its value once even when
// the two are on.
QString companyCondition(const QString& qualifier, const char* column) {
    return QStringLiteral("(") + qualifier + QLatin1Char('.') + QLatin1String(column) + QStringLiteral(" = :") +
           kParValorGrupoEmpresas + QLatin1Char(')');
}

} // namespace

Select parse(const QStringList& lines) {
    Select s;
    // value() gives an empty string past the end of the list, so a SELECT of one line or none
    // leaves the columns empty instead of failing.
    s.keyColumn = keyColumnOf(lines.value(0));
    s.nameColumn = nameColumnOf(lines.value(1));
    for (const QString& line : lines) {
        if (!line.toUpper().contains(QLatin1String("FROM ")))
            continue;
        // "FROM ARTICULOS A" gives the table "ARTICULOS" and the qualifier " A"; the blank it
        // keeps is harmless inside a condition. Without an alias the table name qualifies the
        // columns itself. Only the first line with FROM counts.
        const QString rest = line.mid(5);
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        if (blank >= 0) {
            s.table = rest.left(blank);
            s.qualifier = rest.mid(blank);
            // Two blanks after FROM: the table is the first word after them.
            if (s.table.isEmpty() || s.table == QLatin1String(" "))
                s.table = rest.trimmed().section(QLatin1Char(' '), 0, 0);
        } else {
            s.table = rest;
            s.qualifier = rest;
        }
        break;
    }
    // From the bottom: the statement's own clauses are its last lines.
    s.base = lines;
    s.orderLine = takeLastLine(s.base, QStringLiteral("ORDER "));
    s.groupLine = takeLastLine(s.base, QStringLiteral("GROUP "));
    return s;
}

// Keeps the body as it is and adds one line with the text condition, matched from the start of the
// key, and the company filters. With an aggregate key that whole line is left out, filters
// included.
Statement directLookup(const Select& select, const QString& text, const CompanyFilter& company) {
    Statement st;
    st.sql = select.base;
    QString searched = text;
    if (const qsizetype quote = searched.indexOf(QLatin1Char('"')); quote >= 0)
        searched.remove(quote, 1);
    if (!select.keyIsAggregate()) {
        const QString& key = select.keyColumn;
        // The new line continues an existing WHERE or opens one; a second WHERE would make the
        // statement invalid.
        const bool hasWhere = select.base.join(QLatin1Char('\n')).contains(QLatin1String("WHERE"), Qt::CaseInsensitive);
        const TextCondition c = textCondition(key, key, key, searched, false);
        QString line = (hasWhere ? QStringLiteral("AND ") : QStringLiteral("WHERE ")) + c.sql;
        st.params = c.params;
        if (company.byCompany)
            line += QStringLiteral("AND ") + companyCondition(select.qualifier, "Empresa");
        if (company.byGroup)
            line += QStringLiteral("AND ") + companyCondition(select.qualifier, "GrupoEmpresas");
        if (company.byCompany || company.byGroup)
            st.params << qMakePair(kParValorGrupoEmpresas, db::Value(int32_t(company.value)));
        st.sql << line;
    }
    // Without an ORDER line the rows come sorted by the key. An empty group line just adds a blank
    // line.
    st.sql << select.groupLine
           << (select.orderLine.isEmpty() ? QStringLiteral("ORDER BY ") + select.keyColumn : select.orderLine);
    return st;
}

// Builds two statements over the same conditions, one counting the rows and one fetching them, so
// a single parameter list serves both. Mode 0 searches the start of the key, mode 1 the start of
// the name, and any other mode the name at any position.
ScanStatements scanSearch(const Select& select, const ScanSearch& search) {
    ScanStatements st;
    QStringList base = select.base;
    const QString& key = select.keyColumn;
    if (!search.includeRepeated && !base.isEmpty()) {
        QString& first = base[0];
        if (!first.contains(QLatin1String("DISTINCT"), Qt::CaseInsensitive) && !key.isEmpty()) {
            // DISTINCT goes right before the key, and so behind a FIRST n, where the two can stand
            // together.
            const qsizetype at = first.indexOf(key, 0, Qt::CaseInsensitive);
            if (at >= 0)
                first.insert(at, QStringLiteral(" DISTINCT "));
        }
    }

    // A WHERE of the statement moves to the extra lines, which the conditions follow.
    QString statement = base.join(QLatin1Char('\n'));
    QStringList extra;
    const qsizetype where = statement.toUpper().indexOf(QLatin1String("WHERE "));
    const bool hasWhere = where >= 0;
    if (hasWhere) {
        // Takes everything from WHERE to the end, so the conditions added next follow those of the
        // SELECT.
        extra << statement.mid(where);
        statement.truncate(where);
    }

    bool conditionAdded = false;
    if (!select.keyIsAggregate()) {
        const TextCondition c =
            search.mode == 0
                ? textCondition(key, key, key.toLower(), search.text, false)
                : textCondition(search.nameColumn, search.nameColumn.toUpper(), search.nameColumn.toLower(),
                                search.text, search.mode != 1);
        extra << (hasWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + c.sql;
        st.params = c.params;
        conditionAdded = true;
    }

    // Without a WHERE before them, the first filter opens the clause.
    bool withWhere = hasWhere || conditionAdded;
    // With an aggregate key and no WHERE in the SELECT, the first filter gets " WHERE " and sets
    // withWhere, so the next one gets its AND.
    auto filter = [&](const QString& condition, const QString& andPrefix) {
        extra << (withWhere ? andPrefix : QStringLiteral(" WHERE ")) + condition;
        withWhere = true;
    };
    if (search.company.byCompany)
        filter(companyCondition(select.qualifier, "Empresa"), QStringLiteral(" AND "));
    if (search.company.byGroup)
        filter(companyCondition(select.qualifier, "GrupoEmpresas"), QStringLiteral(" AND "));
    if (search.company.byCompany || search.company.byGroup)
        st.params << qMakePair(kParValorGrupoEmpresas, db::Value(int32_t(search.company.value)));
    if (search.hideDiscontinued)
        filter(QStringLiteral("(A.DESCATALOGADO = 0)"), QStringLiteral("AND "));

    // Counting replaces the column list: the statement is taken from FROM on, and the GROUP and
    // ORDER lines are not added.
    st.count << QStringLiteral("Select count(*) as contador ");
    if (const qsizetype from = statement.toUpper().indexOf(QLatin1String("FROM")); from >= 0)
        st.count << statement.mid(from).split(QLatin1Char('\n'));
    st.count << extra;

    st.result = statement.split(QLatin1Char('\n'));
    st.result << extra;
    if (!select.groupLine.isEmpty())
        st.result << select.groupLine;
    // The default order follows the column being searched: the key in mode 0, the name otherwise.
    if (!select.orderLine.isEmpty())
        st.result << select.orderLine;
    else
        st.result << QStringLiteral("ORDER BY ") + (search.mode == 0 ? key : search.nameColumn);
    return st;
}

// Splits each "FIELD@width@Title" entry into display text, with tabs for the @ signs, and a mode,
// the title. An entry with a width but no title uses itself without the @ as its mode; one with no
// @ at all adds no mode, so the two lists can differ in length.
Columns parseColumns(const QStringList& formatoCampos) {
    Columns c;
    int previousTitle = 0; // an entry without a title counts the one before it
    for (const QString& entry : formatoCampos) {
        const qsizetype at1 = entry.indexOf(QLatin1Char('@'));
        const qsizetype at2 = at1 >= 0 ? entry.indexOf(QLatin1Char('@'), at1 + 1) : -1;
        QString widthText;
        int titleLength = previousTitle;
        if (at2 >= 0) {
            widthText = entry.mid(at1 + 1, at2 - at1 - 1);
            // Counts one more than the title's characters: "ID@3@Nombre" gives 7.
            titleLength = int(entry.size() - at2 - 1) + 1;
            previousTitle = titleLength;
        } else if (at1 >= 0) {
            widthText = entry.mid(at1 + 1);
        }
        bool isNumber = false;
        const int width = widthText.trimmed().toInt(&isNumber);
        // A column narrower than its title is widened: width 3 against 7 adds 12, while width 10
        // adds 10. A width that is not a number adds nothing.
        if (isNumber)
            c.widthCount += width < titleLength ? titleLength + 5 : width;
        c.display << QString(entry).replace(QLatin1Char('@'), QLatin1Char('\t'));
        if (at2 >= 0)
            c.modes << entry.mid(at2 + 1);
        else if (at1 >= 0)
            c.modes << QString(entry).remove(QLatin1Char('@'));
    }
    return c;
}

} // namespace zk::lookup
