// What an update process is about to do, told before "Actualizar" is pressed: how many
// wizard-run rows it will take and how many records it will create or change. Read from
// the database without writing anything, each in one pass over the rows involved.
#pragma once

#include <QString>
#include <QStringList>

class TFormPrincipal;
struct RunKey;

namespace updates {

/// The counts of one process for the company and incoming year.
struct Preview {
    int rows = 0;     ///< wizard-run rows the process will take up (process 4: those not yet marked)
    int records = 0;  ///< activity rows to copy, filters to make, preference rows or settings to change
    /// Process 4: the accounting link cannot be set (the administrator not open, or its
    /// lists not read), so nothing will be stored or marked.
    bool linkPending = false;
    /// Process 5: each user's change, "MARÍA JOSÉ, preferencias 99 y 60: R25 → R26".
    QStringList changes;
};

/// The counts of chosen process 2 to 6 (zeros for any other).
Preview preview(TFormPrincipal& module, const RunKey& key, int process);
/// The sentence the update dialog shows of them.
QString previewText(int process, const Preview& counts);

} // namespace updates
