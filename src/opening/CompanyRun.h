// The opening of one company's incoming year without a window, as if a user had opened it
// alone from its menu: its run lock taken for its duration, the start-up repair of its
// wizard-run records, its plan read again under the lock, process 1 with every proposed
// series of both stages ("Proponer códigos", then each stage's checks and duplication),
// then the update processes 2 to 6 the menu offers, each journaled under the company. It
// calls the very functions the dialogs call (the series duplication with its hooks, the
// update processes with their progress); what a person would be asked is an interface,
// answered by whoever runs it. A stop or a kill at any commit leaves the company as a
// stopped wizard leaves it, and a later run goes on from there.
#pragma once

#include "opening/CompanyPlan.h"
#include "opening/RunKey.h"

#include <QString>
#include <QStringList>

#include <memory>

class TFormPrincipal;
namespace run_lock {
class RunLock;
}

namespace company_run {

/// What a person would be asked while a company's year is opened.
class Questions {
public:
    virtual ~Questions() = default;
    /// The invoice-series prompt of the document stage for the document series `label`
    /// (its new code and description): sets the data module's two target invoice series
    /// ids, or leaves them 0 and the row is not written.
    virtual void askInvoiceSeries(TFormPrincipal& module, const QString& label, int proformaMark) = 0;
    /// What a process or a stage says to the user.
    virtual void tell(const QString& text) = 0;
    /// Whether the run is to stop at the row it is on (Cancelar, a signal).
    virtual bool stopRequested() = 0;
    /// Why it asked to stop, when not for Cancelar or a signal (a question it could not
    /// answer); said among the company's reasons.
    virtual QString whyStopped() const { return {}; }
};

/// Where a company's run is, for whoever shows it.
class Progress {
public:
    virtual ~Progress() = default;
    /// Process `process` (1 to 6) begins.
    virtual void process(int process) = 0;
    /// Row `row` of the `rows` the process drives.
    virtual void row(int row, int rows) = 0;
};

/// How a company's run ended.
enum class Status {
    Done,        ///< every process that applies is done
    Pending,     ///< run, and something is left that only a person can settle (said in the reasons)
    NotRun,      ///< nothing written: something stops it (the reasons)
    Interrupted, ///< stopped part-way (Cancelar, a signal, an error): a later run goes on from there
};
/// "Abierta", "Pendiente", "No abierta", "Interrumpida".
QString statusText(Status status);

struct Outcome {
    Company company;
    Status status = Status::NotRun;
    QStringList reasons;  ///< why it was not run, what is pending, where it stopped
    QStringList notes;    ///< what the processes said on the way (a repair, a message)
    QStringList invoicesCreated, documentsCreated;  ///< series taken into the year in this run: "A25 → A26"
    QList<int> processesRun;
};

/// Points the data module at a company for its lifetime, as a start-up for it would: the
/// command line's company and group, and the company record (tEmpresas); puts back the
/// company it found. The administrator connection, a record left in edit and the values a
/// process shares are left as a start-up leaves them.
class CompanyFocus {
public:
    CompanyFocus(TFormPrincipal& module, int companyId, int groupId);
    ~CompanyFocus();
    CompanyFocus(const CompanyFocus&) = delete;
    CompanyFocus& operator=(const CompanyFocus&) = delete;

private:
    void pointAt(int companyId, int groupId);
    TFormPrincipal& m_module;
    int m_companyId, m_groupId;
};

/// The company's run lock for the caller: the one this program holds when the company is
/// the one it was started for, else taken now; null when another run holds it (`holder`,
/// when given, then says who, when the server knows).
std::shared_ptr<run_lock::RunLock> lockCompany(TFormPrincipal& module, int companyId, QString* holder = nullptr);

/// Why a company's run stops when its lock no longer stands.
QString lockLostReason();

/// Opens `company`'s year `year` (see the unit's comment). Never throws: an error of the
/// database ends the company as interrupted, with the server's words.
Outcome run(TFormPrincipal& module, const Company& company, int year, Questions& questions, Progress& progress,
            const PlanOptions& options = {});

} // namespace company_run
