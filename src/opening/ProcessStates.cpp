#include "opening/ProcessStates.h"

#include "opening/Principal.h"
#include "opening/RunRecords.h"
#include "db/Schema.h"

namespace process_states {

States fromRecords(const std::vector<RecordFlags>& records,
                   const std::array<journal::RunState, journal::kUndoProcess + 1>& runs,
                   const QString& accountingProgram) {
    States states;
    auto seriesDone = [](const RecordFlags& r) { return r.invoiceSeries == 1 && r.documentSeries == 1; };
    auto enableUpdates = [&](bool on) {
        for (size_t p = 1; p < states.size(); ++p)
            states[p].enabled = on;
    };
    if (records.empty())
        enableUpdates(false);
    // Boxes are ticked as soon as any record has the flag; the buttons follow the last one.
    for (const RecordFlags& r : records) {
        if (seriesDone(r)) {
            states[0] = {true, false};
            enableUpdates(true);
        } else {
            enableUpdates(false);
        }
        for (size_t p = 1; p < states.size(); ++p)
            if (r.updates[p - 1] == 1)
                states[p] = {true, false};
    }
    const bool updatesOffered = !records.empty() && seriesDone(records.back());
    // A run that was interrupted (its journal shows it started and not finished) can be
    // finished: its process is offered again, as far as the records allow the process at all.
    for (size_t p = 0; p < states.size(); ++p)
        if (runs[p + 1].open)
            states[p] = {false, p == 0 || updatesOffered};
    if (accountingProgram != kZubal)
        states[3] = {false, false};
    return states;
}

States read(TFormPrincipal& m, const RunKey& key, const QString& accountingProgram) {
    zk::TzkIBDataSet& rows = m.tAsistenteSeries;
    run_records::open(m, key);
    rows.first();
    std::vector<RecordFlags> records;
    records.reserve(size_t(rows.recordCount()));
    auto flag = [&rows](const QString& name) { return rows.fieldByName(name).asInteger(); };
    for (int r = 0; r < rows.recordCount(); ++r) {
        rows.setRecNo(r + 1);
        RecordFlags f{flag(schema::kInvoiceSeriesFlag), flag(schema::kDocumentSeriesFlag), {}};
        for (size_t p = 0; p < f.updates.size(); ++p)
            f.updates[p] = flag(schema::kUpdateFlags[p]);
        records.push_back(f);
    }
    return fromRecords(records, m.journal.runStates(key), accountingProgram);
}

bool allDone(const States& states, const QString& accountingProgram) {
    for (size_t p = 0; p < states.size(); ++p)
        if (!states[p].done && !(p == 3 && accountingProgram != kZubal))
            return false;
    return true;
}

} // namespace process_states
