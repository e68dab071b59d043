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
#include <QStringList>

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

/// Name of the parameter that carries ValorGrupoEmpresas into the company filters.
inline const QString kParValorGrupoEmpresas = QStringLiteral("ParValorGrupoEmpresas");

/// What the lookup's SELECT says of itself, read once from its lines by parse(). The
/// lines follow the lookup's rules: "SELECT " and the key column on the first line, the
/// name column on the second, FROM starting a line of its own with the table and an
/// optional alias, GROUP BY and ORDER BY each on a line of their own.
struct Select {
    /// The first item of the list: past "FIRST n", up to the first comma, cut at " AS ";
    /// empty when the first line holds no "SELECT ".
    QString keyColumn;
    /// The second line's column: cut at " AS ", then its letters, full stops and
    /// underscores up to the first other character, blanks left out.
    QString nameColumn;
    /// From the first line holding "FROM ": the table, and the qualifier of the company
    /// filters, which is the alias with its leading blank or, without one, the table.
    QString table, qualifier;
    /// The lines with the GROUP BY and ORDER BY lines left empty in their place.
    QStringList base;
    /// The last lines holding "GROUP " and "ORDER "; empty when there is none.
    QString groupLine, orderLine;

    /// The key column is an aggregate (MIN or MAX): no text condition goes with it.
    bool keyIsAggregate() const;
};

Select parse(const QStringList& lines);

/// A statement with the values of the parameters it added.
struct Statement {
    QStringList sql;
    QList<QPair<QString, db::Value>> params;
};

/// The company filters of a search: at most one of them is on.
struct CompanyFilter {
    bool byCompany = false;  ///< the qualifier's Empresa column
    bool byGroup = false;    ///< the qualifier's GrupoEmpresas column
    int value = 0;           ///< ValorGrupoEmpresas
};

/// The lookup without window: the SELECT with the condition that its key column starts
/// with `text` (minus its first double quote), in any letter case, and the company
/// filters on the same line; then the group line and the order line, "ORDER BY " and
/// the key column when it has none.
Statement directLookup(const Select& select, const QString& text, const CompanyFilter& company);

/// What the search window searches for.
struct ScanSearch {
    int mode = 0;                 ///< 0 by code, 1 by name, 2 anywhere in the name
    QString text;                 ///< the search text
    QString nameColumn;           ///< the column searched in modes 1 and 2
    bool includeRepeated = false; ///< Incluir_Valores_Repetidos: no DISTINCT
    CompanyFilter company;
    bool hideDiscontinued = false; ///< articles without "Ver Descatalogados"
};

/// The search window's two statements: the rows and their count.
struct ScanStatements {
    QStringList result, count;
    /// Parameters of both statements (the typed text, the company value).
    QList<QPair<QString, db::Value>> params;
};

ScanStatements scanSearch(const Select& select, const ScanSearch& search);

/// The search window's columns, read from FormatoCampos ("FIELD@width@Title" lines).
struct Columns {
    /// One grid column selection line per entry: the entry with tabs for its at signs.
    QStringList display;
    /// The titles, for the mode list.
    QStringList modes;
    /// Sum of the widths in characters (a title longer than its width counts 5 more).
    int widthCount = 0;
};

Columns parseColumns(const QStringList& formatoCampos);

} // namespace zk::lookup
