/*
 * Answers whether a table, column, generator, index or domain exists by counting its rows in
 * Firebird's system tables. Each public function supplies only its query and names, and counted()
 * binds them, runs the query in the caller's transaction and turns the count into a bool.
 */
#include "db/Metadata.h"

#include "db/Statement.h"

namespace db::metadata {

namespace {

/// Whether `sql`, a count over a system table with the parameters :ParNombre and
/// :ParColumna, finds anything. Names are stored upper-case and blank-padded; the server's
/// comparison ignores the padding.
bool counted(Connection& c, Transaction& t, const QString& sql, const QString& name, const QString& column = {}) {
    Statement st(&c, &t);
    st.setSql(sql);
    st.setParam(QStringLiteral("ParNombre"), Value(name));
    // A null column means the query has no :ParColumna, and setting a parameter the text lacks
    // would throw.
    if (!column.isNull())
        st.setParam(QStringLiteral("ParColumna"), Value(column));
    st.open();
    return st.fetch() && st.value(0).toInt() > 0;
}

} // namespace

// The name is compared as given, without folding its case: "clientes" does not find a table stored
// as CLIENTES.
bool tableExists(Connection& c, Transaction& t, const QString& table) {
    return counted(c, t, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :ParNombre"),
                   table);
}

bool columnExists(Connection& c, Transaction& t, const QString& table, const QString& column) {
    return counted(c, t,
                   QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :ParNombre "
                                  "AND RDB$FIELD_NAME = :ParColumna"),
                   table, column);
}

bool generatorExists(Connection& c, Transaction& t, const QString& generator) {
    return counted(c, t, QStringLiteral("SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = :ParNombre"),
                   generator);
}

bool indexExists(Connection& c, Transaction& t, const QString& index) {
    return counted(c, t, QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = :ParNombre"), index);
}

// RDB$FIELDS also holds the domains the server itself creates for columns declared with a plain
// type.
bool domainExists(Connection& c, Transaction& t, const QString& domain) {
    return counted(c, t, QStringLiteral("SELECT COUNT(*) FROM RDB$FIELDS WHERE RDB$FIELD_NAME = :ParNombre"), domain);
}

} // namespace db::metadata
