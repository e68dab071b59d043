/*
 * Draws values from a Firebird generator through one statement that stays prepared while
 * transactions come and go around it. The constructor builds the text once, and each next() lends
 * the statement a transaction, reads the single row and takes the transaction back.
 * generatorValue() does the same with a reader that lives for one call.
 */
#include "db/Generator.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Transaction.h"

#include <QRegularExpression>

namespace db {

GeneratorReader::GeneratorReader(Connection& connection, const QString& generator, int increment)
    : m_generator(generator), m_increment(increment), m_statement(&connection) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    if (!identifier.match(generator).hasMatch())
        throw Error(QStringLiteral("Nombre de generador no válido: %1").arg(generator));
    m_statement.setSql(QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(generator).arg(increment));
}

int64_t GeneratorReader::next() {
    Connection* connection = m_statement.connection();
    if (!connection)
        throw Error(QStringLiteral("El generador %1 no tiene conexión").arg(m_generator));
    Transaction* tr = connection->defaultTransaction();
    Transaction local(connection);
    if (!tr || !tr->inTransaction()) {
        local.start();
        tr = &local;
    }
    m_statement.setTransaction(tr);
    // No cursor is opened here, so nothing is left to close before the local transaction is
    // committed.
    m_statement.selectSingleRow();
    const bool found = !m_statement.value(0).isNull();
    const int64_t value = found ? m_statement.value(0).toInt64() : 0;
    m_statement.setTransaction(nullptr); // the local transaction ends below
    if (!found)
        throw Error(QStringLiteral("El generador %1 no devolvió ningún valor").arg(m_generator));
    // A transaction borrowed from the connection stays open, since ending it belongs to whoever
    // started it.
    if (tr == &local)
        local.commit();
    return value;
}

int64_t generatorValue(Connection& connection, const QString& generator, int increment) {
    return GeneratorReader(connection, generator, increment).next();
}

} // namespace db
