// What must hold in the database whatever the user did, read through an attachment of
// its own: the rows that were there before are as the user and other users left them
// (or changed as the journal says), every row the wizard stored is named by its journal
// and everything the journal names as created is there unless its removal was asked for,
// no wizard-run record or new document series points at a series that is not there, and
// every series the user ticked and confirmed exists with its counters at 1 and its links
// as chosen. Also the database's side of what the windows say (the stage's line, the
// menu's line and check boxes, the report) and a dump that compares two runs by names.
#pragma once

#include "TestDatabase.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace sequences {

using testing_support::TestDatabase;

/// One row as text, by column; a null reads "<null>".
using RowText = std::map<QString, QString>;
/// A table's rows by key ("12", or "series/activity" for an activity row).
using TableRows = std::map<QString, RowText>;
/// The tables the wizard writes, by name.
using Snapshot = std::map<QString, TableRows>;

/// What differs between two snapshots, a line per row or column; empty when equal.
QStringList difference(const Snapshot& now, const Snapshot& wanted);

/// A journal row.
struct JournalRow {
    int id = 0;
    int company = 0;
    int year = 0;
    int process = 0;
    QString operation, table;
    std::optional<int> record;
    QString column, before, after;
};

/// A series the user asked for, which must be there.
struct WantedSeries {
    bool documents = false;
    int year = 0;
    QString code;
    QString name;               ///< empty: not checked
    int id = 0;                 ///< a series "Añadir nueva Serie" made: its key
    bool countersAtOne = true;
    std::optional<int> sales, purchase;  ///< a new document series' invoice series
    QString askedAt;            ///< the step that asked for it
};

/// What the user asked for and what others did, as the player keeps it.
struct Expectations {
    int company = 1;
    /// The rows there before the first run, with what other users changed since.
    Snapshot baseline;
    /// Series (table, key) the user unticked or made in a selection then cancelled: the
    /// wizard may remove them.
    std::set<std::pair<QString, int>> removable;
    /// Years whose undo the user confirmed.
    QSet<int> undone;
    std::vector<WantedSeries> wanted;
};

/// Where a process stands for a company and year, as its journal rows say (since the
/// year's last finished undo).
struct ProcessRun {
    bool journaled = false;
    bool open = false;
    bool invoiceStageDone = false;
};

/// An attachment of its own to a database file, with a started transaction.
std::unique_ptr<TestDatabase::Session> attach(const QString& path);

class Checker {
public:
    explicit Checker(const QString& path);
    ~Checker();

    /// Every row of the tables the wizard writes.
    Snapshot snapshot();
    std::vector<JournalRow> journal();

    /// The breaches of what must hold at any instant, each a line; empty when none.
    QStringList always(const Expectations& e);

    /// Where `process` stands for the company and year.
    ProcessRun processRun(int company, int year, int process);
    /// Whether the journal has any row of the company and year since the year's last
    /// finished undo: the wizard has worked on it.
    bool yearJournaled(int company, int year);
    /// The keys of the series of `table` the wizard made for the company and year that are
    /// there (journaled as created, not as removed, and stored).
    QList<int> madeSeries(int company, int year, const QString& table);
    /// "3 series de facturas creadas", "1 serie de documentos creada", "Ninguna serie …".
    static QString createdText(bool documents, int count);
    /// The menu's line about process 1 the database calls for.
    QString processOneLine(int company, int year);
    /// The six check boxes of the menu the database calls for.
    std::vector<bool> menuBoxes(int company, int year);

    /// A single value, or null.
    db::Value scalar(const QString& sql);
    int integer(const QString& sql) { return scalar(sql).toInt(); }
    std::vector<std::vector<db::Value>> rows(const QString& sql);

    /// The key of a series of the company by year and code, 0 when none.
    int seriesId(bool documents, int company, int year, const QString& code);

    /// Everything the processes stored, with series named by code, year and company and
    /// generated keys and times left out, sorted: equal for two runs that stored the same.
    QStringList namedState();

    /// Ends the attachment (before another process opens the database).
    void close();

private:
    void ensureOpen();
    QString m_path;
    std::unique_ptr<TestDatabase::Session> m_session;
};

} // namespace sequences
