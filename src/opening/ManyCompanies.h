// The opening of the incoming year for many companies of the database in one go,
// unattended: company after company, each exactly as if a user had opened it alone
// (company_run::run), nothing asked of a person (what would need an answer stops that
// company and is named), and one report of the whole run, built from what each
// company's run found and stored. A stop (Cancelar, a signal) ends the run at the row it
// is on; every company is left resumable, and running it again goes on where each stopped.
#pragma once

#include "opening/CompanyRun.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

class TFormPrincipal;

namespace many_companies {

/// Where the run is, for a window's bar or a line on standard output.
class Progress : public company_run::Progress {
public:
    /// Company number `index` (from 0) of `count` begins.
    virtual void company(int index, int count, const company_run::Company& company) = 0;
    /// Its run has ended.
    virtual void companyDone(const company_run::Outcome& outcome) { (void)outcome; }
};

/// A run of many companies, as its report shows it.
struct Run {
    int year = 0;
    QString user;
    QDateTime started, ended;
    std::vector<company_run::Outcome> outcomes;  ///< one per chosen company, in the order run
    bool stopped = false;  ///< a stop ended it before its last company
    /// Every chosen company is done.
    bool allDone() const;
    /// "3 abiertas, 1 pendiente, 2 no abiertas, 1 interrumpida"
    QString summary() const;
};

/// The companies of `all` named by `ids` (all of them when `ids` is empty), in the order
/// of `all`; the ids that name no company go to `unknown`.
std::vector<company_run::Company> choose(const std::vector<company_run::Company>& all, const QList<int>& ids,
                                         QList<int>* unknown = nullptr);

/// The companies a preview finds with work left and nothing that stops them.
QList<int> pending(const std::vector<company_run::Plan>& plans);

/// Opens `year` for each of `chosen`, in order. `stopRequested` is asked between rows;
/// once it says so the company being run stops at its row and the rest are not run.
Run run(TFormPrincipal& module, int year, const std::vector<company_run::Company>& chosen,
        const std::function<bool()>& stopRequested, Progress& progress, const company_run::PlanOptions& options = {});

/// "Apertura de varias empresas del ejercicio 2026, el 18/12/2026 a las 10:30, por SYSDBA"
QString title(const Run& run);
/// The run's report as a page (HTML, sizes in points like the opening report's): a table
/// of every company with its state and why, and each company's series created. Each
/// company's name links to "empresa:<id>", its own opening report.
QString html(const Run& run);
/// The scheme of the links to a company's opening report.
inline const QString kCompanyLinkScheme = QStringLiteral("empresa");

} // namespace many_companies
