// What the user reads of an error. For the usual failure classes of the database (a
// value that must be unique, a record another user is changing, a database that cannot
// be reached, a wrong user or password) a Spanish sentence comes first and the server's
// own text follows after "Detalle:"; any other error shows its own text as it is.
#pragma once

#include <QString>

#include <exception>

namespace db {
class Error;
}

namespace zk {

/// The Spanish sentence of a known failure class; empty for any other error.
QString errorExplanation(const db::Error& error);
/// The text to show of an error: its explanation, if any, before its own text.
QString errorText(const std::exception& error);

} // namespace zk
