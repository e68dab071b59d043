// Where the six processes of a company's opening stand for its incoming year, as the
// process menu shows them: the box of a process is ticked as soon as a wizard-run record
// has its flag, its button is enabled by the rules of the menu, and a process whose last
// run started and did not finish is offered again. The menu and the opening of many
// companies read them alike.
#pragma once

#include "opening/Journal.h"
#include "opening/RunKey.h"

#include <QString>

#include <array>
#include <vector>

class TFormPrincipal;

namespace process_states {

/// The accounting program for which the accounting link (process 4) is offered.
inline const QString kZubal = QStringLiteral("Zubal4 SQL");

/// What the menu shows of one process.
struct ProcessState {
    bool done = false;    ///< its check box
    bool enabled = true;  ///< its button
};
using States = std::array<ProcessState, 6>;

/// The flags of one wizard-run record (a null flag reads as 0).
struct RecordFlags {
    int invoiceSeries = 0;
    int documentSeries = 0;
    std::array<int, 5> updates{};  ///< in the order of schema::kUpdateFlags
};

/// The six states from the company's records of the year in the order the wizard-run
/// dataset reads them (the last record decides the update buttons), the journal's runs
/// of the year and the company's accounting program.
States fromRecords(const std::vector<RecordFlags>& records,
                   const std::array<journal::RunState, journal::kUndoProcess + 1>& runs,
                   const QString& accountingProgram);

/// The six states of the key's company and year, read from its wizard-run records and
/// the journal; `accountingProgram` is the company record's PROGRAMACONTABLE.
States read(TFormPrincipal& module, const RunKey& key, const QString& accountingProgram);

/// Whether every process that applies to the company is done: all six, but the
/// accounting link for a company that does not use the accounting product.
bool allDone(const States& states, const QString& accountingProgram);

} // namespace process_states
