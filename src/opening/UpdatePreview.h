// What an update process is about to do, told before "Actualizar" is pressed: how many
// wizard-run rows it will take and how many records it will create or change. Read from
// the database without writing anything, each in one pass over the rows involved.
#pragma once

#include <QString>

class TFormPrincipal;
struct RunKey;

namespace updates {

/// The counts of one process for the company and incoming year.
struct Preview {
    int rows = 0;     ///< wizard-run rows the process will take up
    int records = 0;  ///< activity rows to copy, filters to make, preferences or settings to change
};

/// The counts of chosen process 2 to 6 (zeros for any other).
Preview preview(TFormPrincipal& module, const RunKey& key, int process);
/// The sentence the update dialog shows of them.
QString previewText(int process, const Preview& counts);

} // namespace updates
