// The two duplications of process 1, apart from the dialog that runs them: the
// invoice stage copies the ticked invoice series of the outgoing year into the
// incoming year and records each pair in ASISTENTESERIES; the document stage copies
// the ticked document series, re-points them to the incoming invoice series and
// links them into those records. Both work row by row through the data module's
// datasets, each post committed at once, so a failure part-way keeps what the rows
// before it stored, and a repeat in the same showing goes on from the failing row.
#pragma once

#include "db/Value.h"

#include <QList>
#include <QString>

#include <functional>
#include <vector>

class TFormPrincipal;

/// What the duplications ask of whoever runs them.
struct DuplicationHooks {
    /// The invoice-series prompt for one document series, shown with its label text and
    /// proforma mark; it reads and sets the data module's two target invoice series ids.
    std::function<void(const QString& label, int proformaMark)> askInvoiceSeries;
    /// A plain message for the user.
    std::function<void(const QString& text)> tell;
};

/// The stage loads of the series selection, without the dialog.
namespace series_selection {
/// A wizard-run record of the company and incoming `year` has SERIESFACTURAS_SN 1: the
/// invoice stage of that year has been done.
bool invoiceStageDone(TFormPrincipal& module, int year);
/// Empties RxSeries and fills it with the invoice series (or, with `documents`, the
/// document series) of the year before `year`, in code order, unticked.
void loadRows(TFormPrincipal& module, int year, bool documents);
} // namespace series_selection

class SeriesDuplication {
public:
    SeriesDuplication(TFormPrincipal& module, DuplicationHooks hooks);

    /// Forgets the rows completed by earlier attempts; called whenever a stage is loaded.
    void resetProgress() { m_completed.clear(); }

    /// The invoice stage over the ticked rows of RxSeries, for the incoming `year`.
    /// Throws the database's error at the row that fails, after taking back what that
    /// row had half written.
    void duplicateInvoiceSeries(int year);
    /// The document stage over the ticked rows of RxSeries, for the incoming `year`.
    void duplicateDocumentSeries(int year);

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
    /// The wizard-run records one document series row has written, so that they can be
    /// taken back when its new series is not stored.
    struct RowLinks {
        int newDocumentId = 0;
        int oldDocumentId = 0;
        bool linked = false;  ///< a record carries this row's document pair
        struct Saved {
            int id;
            bool appended;
            std::vector<db::Value> before;
        };
        std::vector<Saved> saved;
    };

    bool takesPart() const;
    const Completed* completedFor(int recNo, int oldId, int newId) const;
    /// Tells which ticked rows a repeat leaves alone, and returns their positions.
    QList<int> announceSkippedRows(const char* oldIdField, const char* newIdField);
    void markCompleted(const char* oldIdField, const char* newIdField);

    void invoiceRow(int year);
    void documentRow(int year);
    void documentCopyCase(int year);
    void documentAdoptCase(int year);

    // The wizard-run records of a document series row.
    bool recordIsOthers(const RowLinks& row) const;
    void beginEdit(RowLinks& row);
    void setLinkAndPost(RowLinks& row);
    /// The link into the current record: in place when it is free or already carries
    /// this row's pair. A record that carries another document series keeps it: with
    /// `mayAppend`, and while the row has no record yet, the link goes into a new record
    /// that repeats its invoice ids; otherwise nothing is linked. `extra` sets the
    /// columns the step changes besides the link. False when nothing was linked.
    bool linkCurrentRecord(RowLinks& row, int year, bool mayAppend, const std::function<void()>& extra = {});
    void undoLinks(RowLinks& row) noexcept;

    TFormPrincipal& m_module;
    DuplicationHooks m_hooks;
    QList<Completed> m_completed;
    RowLinks m_row;
};
