// Values of a generator: "SELECT GEN_ID(%s, %d) FROM RDB$DATABASE", in the connection's
// default transaction when it is active, else in a transaction of its own committed at
// once.
#pragma once

#include "db/Statement.h"

#include <QString>

#include <cstdint>

namespace db {

class Connection;

/// One generator on one connection, its statement kept prepared between calls: every
/// new record of a generator-keyed dataset takes its key here.
class GeneratorReader {
public:
    /// Only a plain identifier is accepted as the name (it goes into the statement text).
    GeneratorReader(Connection& connection, const QString& generator, int increment = 1);

    int64_t next();

    const QString& generator() const { return m_generator; }
    int increment() const { return m_increment; }
    Connection* connection() const { return m_statement.connection(); }

private:
    QString m_generator;
    int m_increment;
    Statement m_statement;
};

/// One value, read by a reader made for the call.
int64_t generatorValue(Connection& connection, const QString& generator, int increment = 1);

} // namespace db
