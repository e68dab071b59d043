// What the user reads of an error. For the usual failure classes of the database (a
// value that must be unique, a record another user is changing or writing, a database
// that cannot be reached, a file the server may not write, a file that is not a
// database, a file another program holds open, a full or failing disk, a wrong user or
// password) a Spanish sentence comes first and the server's own text follows after
// "Detalle:"; any other error shows its
// own text as it is. The class is read from every code of the server's status, not the
// first alone: the reason of a failure usually lies beneath it.
#pragma once

#include <QString>

#include <exception>

namespace db {
class Error;
}

namespace zk {

/// Whether the server refused because another transaction holds the same row or key,
/// changing it or writing it without having committed: a later try may succeed.
bool isConflictWithAnotherUser(const db::Error& error);
/// Whether a value that must be unique exists already (committed by whoever wrote it).
bool isRepeatedValue(const db::Error& error);
/// Whether a link between tables that the database declares (a foreign key) refused: a
/// record other data refers to cannot be deleted, nor data stored that refers to a record
/// that is not there. The other data may be another user's, not yet committed.
bool isReferenceRefusal(const db::Error& error);

/// The Spanish sentence of a known failure class; empty for any other error.
QString errorExplanation(const db::Error& error);
/// The text to show of an error: its explanation, if any, before its own text.
QString errorText(const std::exception& error);
/// The text to show of an error whose sentence the caller words for its own situation:
/// `explanation`, then the error's own text under "Detalle:".
QString errorText(const QString& explanation, const std::exception& error);

} // namespace zk
