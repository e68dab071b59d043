// The process menu: the incoming year, the six processes with the state of each
// for that year and company, and Finalizar.
#pragma once

#include "opening/RunKey.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

namespace Ui { class TFormAsistente2; }
class TFormPrincipal;
struct RunKey;
class TzkBoton;
class QCheckBox;

class TFormAsistente2 : public QDialog {
    Q_OBJECT
public:
    TFormAsistente2(TFormPrincipal& module, const RunKey& key, QWidget* parent = nullptr);
    ~TFormAsistente2() override;

    /// How the menu was closed: the process chosen (1 to 6), or Finalizar.
    struct Choice {
        int process = 0;
        bool end = false;
        /// The run's lock was found gone (before an undo): the run stops, said already.
        bool lockLost = false;
    };
    Choice choice() const { return m_choice; }

    /// What the menu shows of one process.
    struct ProcessState {
        bool done = false;     ///< its check box
        bool enabled = true;   ///< its button
    };
    /// The six processes' states for the run's company and year, from the wizard-run rows
    /// (the last row decides the update buttons), the company's accounting program, and
    /// the journal: a process whose last run started and did not finish is offered again,
    /// unticked, so that it can be finished.
    static std::array<ProcessState, 6> processStates(TFormPrincipal& module, const RunKey& key);

    /// The opening report window of the year; replaceable so that tests read what it shows.
    std::function<void(int year)> showReport;
    /// "Varias empresas…": the window that opens the year of many companies; replaceable so
    /// that tests drive it. The menu then shows the run's company anew.
    std::function<void()> showManyCompanies;
    /// The question that offers the report when the wizard ends.
    static QString reportOffer(int year);

    /// "Deshacer apertura": shows what will be undone, asks (No unless answered Yes), and
    /// undoes the year in one go or says why it cannot; the menu then shows the year anew.
    void undoOpening();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    void showUndoState();
    void choose(int process);
    /// Finalizar: ends the run, offering the year's report first when it can be read.
    void finalizar();

    std::unique_ptr<Ui::TFormAsistente2> ui;
    TFormPrincipal& m_module;
    const RunKey m_key;
    Choice m_choice;
};
