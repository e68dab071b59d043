// Text the database can store. The business database holds Windows-1252 text, so a
// character outside it typed, pasted, dropped or composed into a data edit is refused
// at once, with a message naming it, instead of reaching the database as '?'.
#pragma once

#include <QString>

class QLineEdit;

namespace zk {

/// Makes `edit` refuse every change that would bring in a character the database
/// cannot store, whichever way it comes (keys, paste, drop, input method): the change
/// is undone and "El carácter «X» no se puede guardar en la base de datos." is shown as
/// soon as the event that brought it has been handled.
void refuseUnstorableText(QLineEdit* edit);

/// For an edit that handles typed characters itself: true, with the message on its way,
/// when `typed` holds a character the database cannot store.
bool refuseIfUnstorable(QLineEdit* edit, const QString& typed);

} // namespace zk
