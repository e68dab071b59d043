// The wizard's own journal, the table ASISTENTESERIESDIARIO, which the ERP never reads.
// It holds one row per process started, per stage of process 1 finished and per process
// finished, and one row per record the wizard creates or changes (a created record, each
// changed column of an edited one). Every row is written in the business transaction
// before the commit that makes its change permanent, so that after any interruption the
// journal says exactly what is stored: process 1 resumes from it, the opening report is
// built from it and the database, and undoing an opening deletes and restores exactly
// what it names.
//
// Grain: every record the wizard inserts is journaled as created (ALTA) with its key,
// the activity rows and list filters of processes 2 and 3 among them, and only those: a
// row that was there before the run is never named as created. A record of a table with
// a one-column key is named by that key in IDREGISTRO. An activity row (ACTIVIDADSERIE,
// keyed by activity and series within the company) is named by its series in IDREGISTRO,
// the column name ACTIVIDAD in COLUMNA and the activity in VALORDESPUES; its company is
// the journal row's own. A new series also has one created row per column it is checked
// by before an undo (its code, name and counters, kept in VALORDESPUES as made). Changed
// columns are journaled one row each with the value before and after. The process that
// undoes an opening journals itself as kUndoProcess: each restored value as a change, and
// the records it deletes as removed (BAJA), by key, many to a row (the key column in
// COLUMNA and the list of keys in VALORANTES; activity rows a row per series with the
// list of activities): a row per record would cost more than the deletion itself, and
// what each record held is in the rows that named its creation. The work journaled
// before an undo that finished is no longer the year's. The start-up's repair of dangling
// links journals itself as kStartUpRepair, which an undo leaves alone. Process 1 also
// says what became of each series: one made with "Añadir nueva Serie" has a row
// kMadeByHand beside its creation, and every series a stage takes into the opening (a
// copy, or a series made by hand and left ticked) a row kTaken; the counts the wizard
// shows are read from those rows.
#pragma once

#include "opening/RunKey.h"
#include "db/Statement.h"
#include "db/Value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace db {
class Connection;
class Statement;
class Transaction;
} // namespace db
namespace schema {
struct Table;
}

namespace journal {

inline const QString kTable = QStringLiteral("ASISTENTESERIESDIARIO");

/// What a journal row records, in its OPERACION column.
namespace operation {
inline const QString kStarted = QStringLiteral("INICIO");
inline const QString kStageDone = QStringLiteral("ETAPA");
inline const QString kFinished = QStringLiteral("FIN");
inline const QString kCreated = QStringLiteral("ALTA");
inline const QString kChanged = QStringLiteral("CAMBIO");
inline const QString kRemoved = QStringLiteral("BAJA");
/// A series made with "Añadir nueva Serie": stored at once, it waits for its stage to take
/// it (kTaken) or for the selection to remove it (kRemoved). One made and neither is left
/// over by a run that ended in between, and is offered again.
inline const QString kMadeByHand = QStringLiteral("NUEVA");
/// A series a stage of process 1 took into the opening: a copy it made, or a series made
/// with "Añadir nueva Serie" that was left ticked. What the dialogs, the menu and the
/// report count as created.
inline const QString kTaken = QStringLiteral("USADA");
} // namespace operation

/// The columns of a new series journaled with its creation, one created row each with
/// the value made (code, name and counters): an undo checks the series is as made.
const QStringList& watchedColumns(const QString& table);

/// The process number the journal gives the undoing of an opening.
inline constexpr int kUndoProcess = 7;
/// The process number of the start-up's repair of links to missing document series: not
/// part of any opening, so an undo leaves it alone.
inline constexpr int kStartUpRepair = 0;

/// The stage of process 1 whose end a row of kStageDone records.
inline const QString kInvoiceStage = QStringLiteral("FACTURAS");

/// Where a process stands for a company and incoming year.
struct RunState {
    bool journaled = false;        ///< the year has journal rows of the process at all
    bool open = false;             ///< its last run started and has not finished
    bool invoiceStageDone = false; ///< (process 1) that open run has finished its invoice stage
};

/// A journal row, as the undo and the report read it.
struct Entry {
    int row = 0;      ///< IDASISTENTESERIESDIARIO: the order rows were written in
    int process = 0;
    QString operation, table;
    int id = 0;       ///< IDREGISTRO: the record's key
    QString column;   ///< empty when the row names no column
    db::Value before, after;
    QDateTime when;
    int user = 0;     ///< USUARIO: who ran the process (the command line's user id)
};

/// How many records a journal row names as removed: a list of keys or activities names
/// each; any other row one.
int recordsNamed(const Entry& e);

/// The journal columns a reader selects, in this order, for entryFrom():
/// "IDASISTENTESERIESDIARIO, PROCESO, OPERACION, TABLA, IDREGISTRO, COLUMNA, VALORANTES,
/// VALORDESPUES, FECHA, USUARIO".
Entry entryFrom(const db::Statement& q);

/// A condition that holds for the rows of a company and year whose operation is any of
/// those the parameters `operations` name, as "((EMPRESA = :ParEmpresa) AND (EJERCICIO =
/// :ParEjercicio) AND (OPERACION = :ParInicio)) OR (...)", in parentheses. Written as one
/// whole key per operation so that the server finds each operation's rows by the index on
/// (company, year, operation): after the company and the year, "OPERACION IN (...)" makes
/// it read every row of the year (hundreds of thousands at 5,000 series) to keep a few.
/// `prefix` is the table's alias with its dot, when the query gives it one.
QString ofOperations(const QStringList& operations, const QString& companyParam = QStringLiteral("ParEmpresa"),
                     const QString& yearParam = QStringLiteral("ParEjercicio"), const QString& prefix = {});

/// The kind of a dataset write the journal is told about.
enum class Write { Insert, Update, Delete };

class RunScope;

class Journal {
public:
    Journal(db::Connection& connection, db::Transaction& transaction);
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    /// Creates the table, its key generator and its index when the database lacks them,
    /// each committed at once. Start-up runs it beside the wizard-run table's company
    /// column. Throws the server's error when the database refuses.
    static void createIfMissing(db::Connection& connection, db::Transaction& transaction);
    /// Whether the database has the table.
    static bool exists(db::Connection& connection, db::Transaction& transaction);

    /// Rows are written only once start-up has found or made the table.
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }

    /// The user every row names (the command line's user id).
    void setUserId(int userId) { m_userId = userId; }
    int userId() const { return m_userId; }

    // --- writers: one row each, in the business transaction, not committed -----------
    // They write for the run scope that is open (the innermost); writing with none open
    // is a fault of the program and throws.
    void started();
    void stageDone(const QString& stage);
    void finished();
    void created(const QString& table, int id, const QString& description = {});
    void changed(const QString& table, int id, const QString& column, const db::Value& before,
                 const db::Value& after);
    void removed(const QString& table, int id, const QString& description = {});
    /// Unless the open scope's run of process 1 is open in the journal: journals its start
    /// and, with `invoiceStageDone`, that its invoice stage needs nothing more. True when
    /// it started one.
    bool openProcessOne(bool invoiceStageDone);
    /// A series made with "Añadir nueva Serie" (kMadeByHand), by its table and key.
    void madeByHand(const QString& table, int id);
    /// A series a stage took into the opening (kTaken), by its table and key.
    void taken(const QString& table, int id);
    /// An activity row inserted (ACTIVIDADSERIE): named by its series and activity.
    void createdActivityRow(int series, int activity);
    /// An activity row deleted (ACTIVIDADSERIE), named as createdActivityRow names it.
    void removedActivityRow(int series, int activity);
    /// Records of `table` deleted together, named by their keys: one removed row per list
    /// of keys that fits a journal value, the key column in COLUMNA and the keys in
    /// VALORANTES (IDREGISTRO empty).
    void removedKeys(const QString& table, const QString& keyColumn, const QList<int>& keys);
    /// Activity rows of one series deleted together: removed rows as removedActivityRow()
    /// writes them, with a list of activities in VALORANTES.
    void removedActivityRows(int series, const QList<int>& activities);
    /// A write of a dataset over `table`: its key is the table's first key column; an
    /// update gives one row per column whose value changed, nothing when none did.
    void datasetWrite(const schema::Table& table, const QStringList& fieldNames, Write kind,
                      const std::vector<db::Value>& values, const std::vector<db::Value>& old);

    // --- readers -------------------------------------------------------------------------
    /// Where every process stands for the key's company and year, by process number (1 to
    /// 6, and kUndoProcess): one read of the year's start, stage and end rows, which an
    /// index of their own finds among the year's hundreds of thousands.
    std::array<RunState, kUndoProcess + 1> runStates(const RunKey& key);
    /// Where `process` stands for the key's company and year.
    RunState runState(const RunKey& key, int process) { return runStates(key).at(size_t(process)); }
    RunState processOneState(const RunKey& key) { return runState(key, 1); }
    /// The row that ended the key's year's last finished undo; 0 when it has none.
    int lastFinishedUndo(const RunKey& key);
    /// Where the journal is now: every row written from here on has a greater key. Read from
    /// its generator, so that it costs nothing however long the journal is.
    int position();
    /// The key's year's rows of `process` with `operation` on `table` written after row
    /// `afterRow`.
    int count(const RunKey& key, int process, const QString& operation, const QString& table, int afterRow);
    /// The key's year's rows written after row `afterRow`, in the order they were written.
    std::vector<Entry> entries(const RunKey& key, int afterRow = 0);

    /// Text of a value as a journal row keeps it (null stays null).
    static db::Value text(const db::Value& v);

private:
    friend class RunScope;
    void write(const QString& operation, const QString& table, const db::Value& id, const QString& column,
               const db::Value& before, const db::Value& after);

    db::Connection& m_connection;
    db::Transaction& m_transaction;
    bool m_enabled = false;
    int m_userId = 0;
    const RunScope* m_scope = nullptr;
    db::Statement m_insert;
    db::Statement m_query;
};

/// One run of a process in the journal: the rows journaled while it lives belong to its
/// key's company and year and to its process. Scopes nest; the inner one ends first.
class RunScope {
public:
    RunScope(Journal& journal, const RunKey& key, int process)
        : m_journal(journal), m_outer(journal.m_scope), m_key(key), m_process(process) {
        journal.m_scope = this;
    }
    ~RunScope() { m_journal.m_scope = m_outer; }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

    const RunKey& key() const { return m_key; }
    int process() const { return m_process; }

private:
    Journal& m_journal;
    const RunScope* m_outer;
    RunKey m_key;
    int m_process;
};

} // namespace journal
