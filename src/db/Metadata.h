// Questions to the system tables about the database's own objects, so that whatever the
// wizard adds to a database (its column, its tables, their generators and indices) is
// looked up before it is made, never made blindly with the error ignored.
#pragma once

#include <QString>

namespace db {

class Connection;
class Transaction;

namespace metadata {

bool tableExists(Connection& connection, Transaction& transaction, const QString& table);
bool columnExists(Connection& connection, Transaction& transaction, const QString& table, const QString& column);
bool generatorExists(Connection& connection, Transaction& transaction, const QString& generator);
bool indexExists(Connection& connection, Transaction& transaction, const QString& index);
bool domainExists(Connection& connection, Transaction& transaction, const QString& domain);

} // namespace metadata
} // namespace db
