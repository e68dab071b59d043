// The series selection of process 1: the outgoing year's invoice series, then its
// document series, in a grid where the user ticks the rows to carry into the
// incoming year and types their new code and description in a small panel; the
// button of each stage runs that stage's duplication, with a bar that says what it is
// doing while the window keeps repainting, and "&Cancelar" (or Esc, or the close box)
// stopping it at the row it is on. The window can be resized and maximised, the grid
// growing with it; Esc with ticked or typed rows asks before leaving them.
#pragma once

#include "opening/SelectionChecks.h"
#include "opening/SeriesDuplication.h"

#include <QDialog>
#include <QSet>

#include <functional>
#include <memory>

namespace Ui { class TFormAsistente3; }
class TFormPrincipal;
class QModelIndex;
class QFocusFrame;

class TFormAsistente3 : public QDialog {
    Q_OBJECT
public:
    enum class Stage { Invoices, Documents };

    TFormAsistente3(TFormPrincipal& module, const RunKey& key, QWidget* parent = nullptr);
    ~TFormAsistente3() override;

    Stage stage() const { return m_stage; }
    /// The lines said after each stage of this showing ("3 series de facturas creadas");
    /// empty for a stage not run.
    QString invoiceResult() const { return m_invoiceResult; }
    QString documentResult() const { return m_documentResult; }

    /// The invoice-series prompt of the document stage; replaceable so that it can be
    /// answered without a window. By default it shows TFormAltaSeries.
    std::function<void(const QString& label, int proformaMark)> showInvoiceSeriesPrompt;
    /// The dialogs of "Añadir nueva Serie"; by default TFormAltaSeriesFacturas and
    /// TFormAltaSeriesDocumentos, created, shown modally and freed.
    std::function<void()> showNewInvoiceSeries, showNewDocumentSeries;
    /// The rows something stops, with the line that heads them; by default a list that
    /// scrolls (TFormListaProblemas), shown modally.
    std::function<void(const QString& explanation, const QList<series_selection::RowProblem>& problems)> showProblems;
    /// Whether the program has been asked to end (by a signal); the stage being run then
    /// stops at the row it is on. Set by the wizard loop.
    std::function<bool()> endRequested;

    /// "&Cancelar", also as the end of the program closes the dialog: the series
    /// "Añadir nueva Serie" made in this showing that no stage took are removed, but, when
    /// the program is ending or a stage was stopped, those still ticked, which the next run
    /// offers again. While a stage runs it only asks the stage to stop at the row it is on;
    /// the dialog closes when it has.
    void reject() override;

    /// A stage is running.
    bool running() const { return m_running; }
    /// While a stage runs, its bar moves and the window takes its events (repaints, a
    /// click on Cancelar) between two rows at most this often, in milliseconds.
    int redrawInterval = 50;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    /// Esc on any control but the new-data panel's edits.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class BarProgress;
    /// A control that follows the window's edges as it is resized: with both left and
    /// right (top and bottom) anchors it stretches, with the right (bottom) one alone it
    /// moves, with neither it keeps its place. At the designed size every control is
    /// where the layout puts it.
    struct Anchored {
        QWidget* widget;
        QRect designed;
        QSize parentDesigned;
        bool left, top, right, bottom;
    };
    void anchor(QWidget* widget, bool left, bool top, bool right, bool bottom);
    void placeAnchored();
    /// Esc: with ticked or typed rows it asks before leaving them; while a stage runs it
    /// asks before stopping it.
    void escapePressed();
    /// Rows not yet stored that carry a tick or a typed code or description.
    bool hasPendingChoices() const;
    /// Disables what would change the rows while a stage runs, and shows its bar.
    void setRunning(bool running);
    /// The summary cut to the label's width after a whole item, ending in "…".
    void fitSummary();

    void FormShow();
    void loadInvoiceStage();
    void loadDocumentStage();
    void reloadStage();
    void openNewDataPanel();
    void clearRowNewData();
    /// Siguiente and "Proponer códigos" wait while the new-data panel is open.
    void setPanelOpen(bool open);
    void closeNewDataPanel();
    /// A row ticked opens the new-data panel; a row unticked loses its new data.
    void followTick(bool ticked);
    /// A double click on the Seleccionar cell, before the check box changes.
    void tickByDoubleClick();
    /// The space bar on the Seleccionar cell, after the check box changed.
    void tickBySpaceBar(int& key);
    /// Esc closes the new-data panel; Enter in its description stores the new data.
    void newDataPanelKeyDown(QObject* sender, int& key);
    void SiguienteClick();
    /// "Añadir nueva Serie": the new-series dialog of the stage.
    void addNewSeries();
    /// The series made by hand that rows of the stage shown carry ticked.
    QSet<int> tickedNewSeries() const;
    /// Removes the series made by hand the user unticked in the stage shown and, when the
    /// selection is `cancelled`, those made in this showing that no stage took.
    void removeUnusedNewSeries(bool cancelled);
    /// "Proponer códigos": ticks and fills every row the year can be carried in.
    void proposeCodes();
    /// The one-line summary of the ticked rows, redrawn once per burst of changes.
    void scheduleSummary();
    void updateSummary();
    void focusQuietly(QWidget* widget);
    bool onSelectColumn() const;

    std::unique_ptr<Ui::TFormAsistente3> ui;
    TFormPrincipal& m_module;
    /// The run's key; its year follows the year field (which only the show sets).
    RunKey m_key;
    SeriesDuplication m_duplication;
    Stage m_stage = Stage::Invoices;
    bool m_showing = false;
    bool m_summaryPending = false;
    /// Ids of the invoice [0] and document [1] series "Añadir nueva Serie" made here.
    QList<int> m_madeSeries[2];
    QString m_invoiceResult, m_documentResult;
    series_selection::Summary m_summary;
    bool m_running = false;
    /// The user stopped the stage being run (Cancelar, Esc or the close box).
    bool m_stopRequested = false;
    QSize m_designedSize;
    QList<Anchored> m_anchored;
    QRect m_panelDesigned;
    /// Drawn around the control that has the focus, whatever kind it is.
    QFocusFrame* m_focusFrame = nullptr;
    QMetaObject::Connection m_focusFollower;
};
