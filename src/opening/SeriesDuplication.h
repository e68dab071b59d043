// The two duplications of process 1, apart from the dialog that runs them: the
// invoice stage copies the ticked invoice series of the outgoing year into the
// incoming year and records each pair in ASISTENTESERIES; the document stage copies
// the ticked document series, re-points them to the incoming invoice series and
// links them into those records. Both work row by row through the data module's
// datasets. Everything one selection row writes (its new series, its wizard-run
// records and their journal rows) becomes permanent in one commit, so a failure or a
// kill part-way keeps exactly the rows completed before it, never half a row; a repeat
// in the same showing goes on from the failing row, and a later showing resumes the
// interrupted process where its journal says it stopped.
#pragma once

#include "components/data/SqlDataSet.h"
#include "opening/RunKey.h"
#include "db/Value.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class TFormPrincipal;
namespace zk { class TzkIBDataSet; }

/// What the duplications ask of whoever runs them.
struct DuplicationHooks {
    /// The invoice-series prompt for one document series, shown with its label text and
    /// proforma mark; it reads and sets the data module's two target invoice series ids.
    std::function<void(const QString& label, int proformaMark)> askInvoiceSeries;
    /// A plain message for the user.
    std::function<void(const QString& text)> tell;
    /// The stage is to stop at the row it is on, as when the program has been asked to end
    /// (a signal) or the user stops it: nothing more is written and the stage is not marked
    /// finished, so the next run goes on with the rows left.
    std::function<bool()> endRequested;
};

/// What a stage tells whoever shows its progress, so that it runs with or without a window.
class StageProgress {
public:
    virtual ~StageProgress() = default;
    /// The stage will go through `rows` ticked rows; none is done yet.
    virtual void setMaximum(int rows) = 0;
    /// `done` of them have been gone through (stored whole, or left out).
    virtual void setPosition(int done) = 0;
    /// Between two rows, with nothing pending: the moment to repaint and to take the user's
    /// stop, which the stage then reads through DuplicationHooks::endRequested.
    virtual void repaint() = 0;
};

/// The stage loads of the series selection, without the dialog.
namespace series_selection {
enum class Stage { Invoices, Documents };
/// The stage the selection opens at, and whether it lists only the series still to do.
struct Opening {
    Stage stage = Stage::Invoices;
    bool onlyPending = false;
};
/// A wizard-run record of the key's company and year has SERIESFACTURAS_SN 1: the
/// invoice stage of that year has been done.
bool invoiceStageDone(TFormPrincipal& module, const RunKey& key);
/// Where the selection opens for the key's year. While the journal shows process 1 started and
/// not finished for the company and year, it resumes at the stage where it stopped,
/// listing only the series not yet duplicated; otherwise (and for years opened before
/// the journal existed) at the invoice stage, or at the document stage once the invoice
/// stage has been done.
Opening openingStage(TFormPrincipal& module, const RunKey& key);
/// Empties RxSeries and fills it with the invoice series (or, with `documents`, the
/// document series) of the key's outgoing year, in code order, unticked; with
/// `onlyPending`, without those a wizard-run record of the incoming year already carries.
void loadRows(TFormPrincipal& module, const RunKey& key, bool documents, bool onlyPending = false);
} // namespace series_selection

class SeriesDuplication {
public:
    SeriesDuplication(TFormPrincipal& module, const RunKey& key, DuplicationHooks hooks);

    /// Forgets the rows completed by earlier attempts; called whenever a stage is loaded,
    /// with the key of the year the stage is loaded for.
    void resetProgress(const RunKey& key);

    /// The series the stage loaded last has taken into the opening in this showing, as the
    /// journal says (what is stored, not what was tried).
    int takenInStage(bool documents);

    /// The invoice stage over the ticked rows of RxSeries, for the key's incoming year.
    /// Throws the database's error at the row that fails, after taking back what that
    /// row had half written. `progress`, when given, hears of every row.
    void duplicateInvoiceSeries(StageProgress* progress = nullptr);
    /// The document stage over the ticked rows of RxSeries, for the key's incoming year.
    void duplicateDocumentSeries(StageProgress* progress = nullptr);

    /// The last stage run stopped at a row because the end of the program was requested:
    /// it has not journaled its end, so the next run resumes with the rows left.
    bool interrupted() const { return m_interrupted; }

    /// Positions in RxSeries (from 1) of the rows completed in this showing.
    QList<int> completedRows() const;

    /// Texts told to the user.
    static QString skippedRowsText(const QStringList& rows);
    static QString leftOutText(const QString& code, const QString& description);

private:
    /// A row completed by an attempt: its position and ids, so that a repeat knows it.
    struct Completed {
        int recNo;
        int oldId;
        int newId;
        QString label;
    };
    /// The document series pair a document row links into wizard-run records.
    struct RowLinks {
        int newDocumentId = 0;
        int oldDocumentId = 0;
        bool linked = false;  ///< a record carries this row's document pair
    };
    /// The incoming invoice series the sales and purchase steps find for a document
    /// series, and whether the record the sales step found may be edited.
    struct Targets {
        int sales = 0;
        int purchase = 0;
        bool editAllowed = true;
    };

    /// What differs between the two stages; the loop over the selection rows is one.
    struct StageSteps {
        bool documents;
        const char* oldIdField;  ///< RxSeries' id of the outgoing series
        const char* newIdField;  ///< RxSeries' id of a series a new-series dialog made
        zk::TzkIBDataSet& series;
        bool appendOnly;  ///< the series dataset is only appended to, never read
        QStringList outgoingSql;
        void (SeriesDuplication::*row)(int year);
    };
    /// Runs a stage over the ticked rows of RxSeries: a row at a time, each one commit,
    /// stopping at the row an end request finds it on; journals the stage's end when it
    /// was not interrupted.
    void runStage(const StageSteps& steps, StageProgress* progress);
    /// The ticked rows a stage will go through, leaving out those a repeat skips.
    int rowsToGo(const QSet<int>& skipped) const;

    bool takesPart() const;
    const Completed* completedFor(int recNo, int oldId, int newId) const;
    /// Tells which ticked rows a repeat leaves alone, and returns their positions.
    QSet<int> announceSkippedRows(const char* oldIdField, const char* newIdField);
    void markCompleted(const char* oldIdField, const char* newIdField);
    /// Within a row's commit unit, before its first write: journals the start of process
    /// 1 when no run of it is open (and, from the document stage, that the invoice stage
    /// needs nothing more).
    void openRunIfNeeded(bool documentStage);
    /// After a stage's rows: journals the end of the invoice stage, or of the process.
    void closeStage(bool documentStage);

    void invoiceRow(int year);
    void documentRow(int year);
    void documentCopyCase(int year);
    void documentAdoptCase(int year);

    // The wizard-run records of a document series row.
    /// The sales and purchase steps' searches, without writing: the target invoice series.
    /// A link the outgoing document series does not have finds no record.
    Targets findTargets(std::optional<int> salesLink, std::optional<int> purchaseLink);
    /// The same steps' writes, once the targets are settled.
    void linkSalesAndPurchase(int year, std::optional<int> salesLink, std::optional<int> purchaseLink);
    bool recordIsOthers(const RowLinks& row) const;
    void setLinkAndPost(RowLinks& row);
    /// The link into the current record: in place when it is free or already carries
    /// this row's pair. A record that carries another document series keeps it: with
    /// `mayAppend`, and while the row has no record yet, the link goes into a new record
    /// that repeats its invoice ids; otherwise nothing is linked. False when nothing was
    /// linked.
    bool linkCurrentRecord(RowLinks& row, int year, bool mayAppend);
    /// The link of a row whose invoice series the prompt gave.
    void linkPromptedRecord(int year);
    /// The outgoing series the year's records name as copied into `newInvoiceSeries`; null
    /// where none does.
    zk::Value outgoingSeriesOf(int newInvoiceSeries);

    TFormPrincipal& m_module;
    RunKey m_key;
    DuplicationHooks m_hooks;
    /// The outgoing series of a row, read by its id. It stays prepared from row to row,
    /// where a library query would prepare it again at every open (and commit a
    /// transaction that has nothing pending at the start of a row).
    zk::SqlDataSet m_outgoing;
    QList<Completed> m_completed;
    QMultiHash<int, qsizetype> m_completedAt;  ///< where in m_completed each position is
    RowLinks m_row;
    bool m_runOpen = false;  ///< the journal shows this showing's run of process 1 open
    int m_stageMark = 0;     ///< where the journal stood when the stage was loaded
    bool m_interrupted = false;
    /// Checks the end request; once it is seen the stage is interrupted.
    bool stopRequested();
};
