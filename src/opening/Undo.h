// Undoing the opening of a year: what the wizard wrote for a company and incoming year,
// as its journal names it, taken back in one transaction of the business database. The
// records it created are deleted, the columns it changed get their value from before the
// opening, and the undo journals itself (process journal::kUndoProcess), so that the
// menu and the report then see the year as never opened. It refuses, changing nothing,
// whenever taking something back would lose someone else's work: a new series already
// used or edited, a value changed since the wizard wrote it, a record to delete that
// another record of the ERP refers to, a record held by another user, or one another user
// is writing, not yet committed, that refers to a record to delete.
#pragma once

#include "opening/RunKey.h"
#include "db/Value.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

class TFormPrincipal;

namespace undo {

/// A record the opening created, to delete.
struct Deletion {
    QString table;
    int id = 0;        ///< its key; for an activity row (ACTIVIDADSERIE), its series
    int activity = 0;  ///< an activity row's activity
    QString description;
    /// A new series: the columns it is checked by (code, name, counters) as the opening
    /// left them.
    std::map<QString, db::Value> asMade;
};

/// A column the opening changed, to set back.
struct Restore {
    QString table;
    int id = 0;
    QString column;
    db::Value written;   ///< what the opening left in it (the journal's last value after)
    db::Value original;  ///< what it held before the opening (the journal's first value before)
};

/// What an undo of the year will do, or why it cannot.
struct Plan {
    std::vector<Deletion> deletions;  ///< in the order they are made
    std::vector<Restore> restores;    ///< latest change first
    QStringList refusals;             ///< each reason the undo cannot go ahead
    int journalUpTo = 0;              ///< the year's last journal row when it was planned
    bool cancelled = false;           ///< stopped by the person before it was made: holds nothing
    bool nothingToUndo() const { return deletions.empty() && restores.empty(); }
};

/// What the plan and the undo tell whoever shows their progress, so that they run with or
/// without a window.
class Progress {
public:
    virtual ~Progress() = default;
    /// What it is doing, as people read it ("Borrando filas de series por actividad"), and
    /// how far it has got: `done` of `total`; `total` 0 when the work is not counted
    /// beforehand (`what` then says how far it has got, if anything). Also the moment to
    /// repaint and to take the person's stop.
    virtual void doing(const QString& what, int done, int total) = 0;
    /// Whether the person has asked to stop. Asked only where stopping changes nothing: the
    /// plan writes nothing, and the undo's transaction is rolled back whole.
    virtual bool stopRequested() { return false; }
};

/// What the menu's "Deshacer apertura" can offer for a year.
enum class Availability {
    Nothing,        ///< the year has no work of the wizard
    Journaled,      ///< the year has journaled work to undo
    BeforeJournal,  ///< the year has wizard-run records but no journal: it cannot be undone
};
Availability availability(TFormPrincipal& module, const RunKey& key);

/// Reads the journal of the key's company and year (the work since its last undo) and the
/// database, and says what an undo would do and what stops it. Writes nothing. It tells
/// `progress` what it reads as it goes (the journal's rows read, the checks); stopped
/// there, it returns at once a plan that holds nothing and says it was cancelled.
Plan plan(TFormPrincipal& module, const RunKey& key, Progress* progress = nullptr);

/// Undoes the year as `confirmed` says, in a transaction of its own committed once. Inside
/// it, it checks again what the plan checked, each where it costs least: before writing,
/// that the journal has no newer row, the new series are as made and the values as
/// written, locking the records of those values as it reads them; while deleting, that
/// each statement deletes the one record it names, and a new series only while it is still
/// as made (check and deletion are one statement); after writing, that nothing left refers
/// to what was deleted. So nothing another user writes while it runs is lost: that user is
/// refused until the undo ends, or the undo is. A record another user has written and not
/// committed, among those it deletes, sets back or reads for references, refuses the undo at
/// once: it never waits. Any difference or refusal changes nothing. Returns the message
/// that says why nothing was done, in Spanish, with the server's words under "Detalle:" when
/// the server refused; empty when it was done. It tells `progress` each step (the checks,
/// the values set back, the records deleted table by table, "N de M"); stopped there, before
/// its commit, it rolls everything back and says so (kCancelledMessage).
QString run(TFormPrincipal& module, const RunKey& key, const Plan& confirmed, Progress* progress = nullptr);

/// What run() says when the person stopped it.
inline const QString kCancelledMessage =
    QStringLiteral("No se ha deshecho la apertura y no se ha cambiado nada: se ha cancelado antes de terminar.");

/// Fault injection for tests: a function run inside the undo's transaction once what it
/// checks before writing has been found as confirmed, just before its first write (a test
/// changes records there from a second connection, as another user would at that moment).
/// Empty, and so never run, in the program.
void setBeforeWritesHook(std::function<void()> hook);

/// One message listing every reason.
QString refusalMessage(const QStringList& reasons);
/// The tooltip of the menu's button for a year opened before the journal existed.
inline const QString kBeforeJournalTip = QStringLiteral(
    "Este ejercicio se abrió antes de que el asistente llevara su diario de cambios: no se sabe con certeza qué "
    "escribió, así que no se puede deshacer.");

} // namespace undo
