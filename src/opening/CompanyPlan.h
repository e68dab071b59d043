// What the opening of a company's incoming year would do, read without writing: the
// companies of the database, and for each the series of its outgoing year, where its six
// processes stand, the codes its series would get (the rule of "Proponer códigos": every
// series of the outgoing year not yet carried over), its accounting link, and every reason
// that stops it (a code taken or repeated, a code that does not fit, a document series
// whose invoice series would have to be chosen by hand, another run holding the company,
// no series to carry). The companies are read together, a few statements for all of them,
// so that a list of hundreds is planned at once; a company's run plans it again, alone,
// under its lock, with the same rules.
#pragma once

#include "opening/ProcessStates.h"
#include "opening/RunKey.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TFormPrincipal;

namespace company_run {

/// A company of the database (EMPRESAS), as the opening of many companies lists it.
struct Company {
    int id = 0;
    int group = 0;
    QString code, name;
    QString accountingProgram;  ///< PROGRAMACONTABLE
    QString accountingCompany;  ///< NOMBREEJERCICIOZ4: the accounting company the link keeps
    QString centralMachine;     ///< MAQUINACENTRALZ4
    /// "7 - Distribuciones Ibéricas, S.L."
    QString label() const;
};

/// Every company of the database, by group and code.
std::vector<Company> listCompanies(TFormPrincipal& module);

/// The accounting companies and years an accounting administrator lists for SYSDBA.
struct AccountingYears {
    bool read = false;  ///< false: it could not be opened or read (`error` says why)
    QString error;
    QHash<QString, QSet<QString>> yearsByCompany;  ///< by the accounting company's NOMBRE
};
/// Reads the lists of the accounting administrator at `path`.
using AccountingReader = std::function<AccountingYears(const QString& path)>;
/// The accounting administrator at `path`, read on a connection of its own with the run's
/// credentials and closed again.
AccountingYears readAccountingYears(TFormPrincipal& module, const QString& path);

/// The accounting administrator's path of a company's central machine; empty when it has none.
QString accountingAdminPathOf(const Company& company);

/// The processes by number as people know them from the menu: "Nuevas series", "Series/Actividad" …
QString processName(int process);

/// What the opening of one company's year would do.
struct Plan {
    Company company;
    RunKey key;
    int outgoingInvoices = 0, outgoingDocuments = 0;  ///< series of the outgoing year
    process_states::States states{};                   ///< as the company's menu shows them now
    bool processOne = false;  ///< process 1 runs (the menu offers it)
    QStringList invoiceCodes, documentCodes;  ///< what the stages would take: "A25 → A26"
    QList<int> updates;                       ///< processes 2 to 6 not done yet that apply
    bool linkApplies = false;   ///< process 4 is to be done (the company uses the accounting product)
    bool linkPending = false;   ///< it cannot be set: it is left pending, never marked
    QString accountingLink;     ///< "«Distribuciones Ibéricas, S.L.» 2026", or why it stays pending
    QStringList reasons;        ///< each reason the company is not run
    bool allDone = false;       ///< every process that applies is done: nothing to run

    /// Something is left to do and nothing stops it.
    bool runnable() const { return !allDone && reasons.isEmpty(); }
    /// "ninguno", "1, 2 y 3", "todos"
    QString doneText() const;
    /// What the run would do, in a line: "crea 4 + 8 series; procesos 2, 3, 4, 5 y 6",
    /// "nada: ya está abierta", "no se abre: …".
    QString willDo() const;
};

/// How the plans are read.
struct PlanOptions {
    /// Reads an accounting administrator; readAccountingYears when empty.
    AccountingReader accountingReader;
    /// Whether a company another run holds is a reason; a company's run, holding its lock,
    /// does not ask.
    bool probeLocks = true;
};

/// The plans of `companies` for `year`, in their order.
std::vector<Plan> plan(TFormPrincipal& module, int year, const std::vector<Company>& companies,
                       const PlanOptions& options = {});

/// The reason of a company another run holds.
QString lockedReason();

} // namespace company_run
