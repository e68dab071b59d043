// "Abrir varias empresas": every company of the database with, for the menu's incoming
// year, its outgoing series, what is done and what a run would do; the companies ticked
// are previewed without writing, opened one after another on "Abrir ejercicio" with a
// progress bar and Cancelar, and the run ends in one report. A company's own opening
// report and its "Deshacer apertura" are reachable from its row.
#pragma once

#include "opening/CompanyPlan.h"
#include "opening/ManyCompanies.h"
#include "opening/RunKey.h"
#include "opening/SelectionChecks.h"

#include <QDialog>
#include <QElapsedTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Ui { class TFormVariasEmpresas; }
class TFormPrincipal;

class TFormVariasEmpresas : public QDialog {
    Q_OBJECT
public:
    /// The companies of the data module's database for the year of `key`; `key`'s company
    /// is the one the program was started for.
    TFormVariasEmpresas(TFormPrincipal& module, const RunKey& key, QWidget* parent = nullptr);
    ~TFormVariasEmpresas() override;

    /// How the plans are read (the accounting administrator's lists); set before showing.
    company_run::PlanOptions planOptions;
    /// The companies something stops, in the selection's scrolling table; replaceable so
    /// that tests read it.
    std::function<void(const QString& explanation, const QList<series_selection::RowProblem>& problems)> showProblems;
    /// The run's report window.
    std::function<void(const many_companies::Run& run)> showRunReport;
    /// A company's own opening report.
    std::function<void(int companyId)> showCompanyReport;

    /// Reads every company's plan again and shows it; the ticks stay.
    void refresh();
    /// The companies ticked, by id, in the order of the list.
    QList<int> ticked() const;
    void setTicked(int companyId, bool on);
    /// "Marcar pendientes": ticks every company with work left that nothing stops.
    void tickPending();
    /// "Vista previa": the ticked companies something stops, with each reason.
    void preview();
    /// "Abrir ejercicio": asks (No by default), then opens the ticked companies one after
    /// another and shows the run's report.
    void openYear();
    /// "Deshacer apertura" of the current row's company, with the menu's page, checks and
    /// refusals.
    void undoCurrent();
    /// The current row's company's opening report.
    void reportOfCurrent();

    bool running() const { return m_running; }
    const std::optional<many_companies::Run>& lastRun() const { return m_lastRun; }
    const std::vector<company_run::Plan>& plans() const { return m_plans; }
    /// The row of a company in the list, -1 when it is not listed.
    int rowOf(int companyId) const;

public slots:
    /// Cancelar, Esc and the close box: during a run it stops the run at the row it is on
    /// and closes once the run has ended; otherwise it closes.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class WindowProgress;
    /// The reasons of the ticked companies, a row each.
    QList<series_selection::RowProblem> tickedProblems() const;
    static const QString kProblemsIntro;
    void fillRow(int row);
    void showDetail();
    void setRunning(bool on);
    const company_run::Company* currentCompany() const;
    RunKey keyOf(const company_run::Company& company) const;

    std::unique_ptr<Ui::TFormVariasEmpresas> ui;
    TFormPrincipal& m_module;
    const RunKey m_key;
    std::vector<company_run::Plan> m_plans;
    std::map<int, company_run::Outcome> m_outcomes;  ///< of the last run, by company
    std::optional<many_companies::Run> m_lastRun;
    bool m_shown = false;
    bool m_running = false;
    bool m_stop = false;
    bool m_closeAfterRun = false;
};
