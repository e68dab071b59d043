// Reads of single series that the dialogs show, so that no dialog holds SQL of its own
// beyond the statements of its lookup edits.
#pragma once

#include <QList>
#include <QString>

class TFormPrincipal;

namespace series_reads {

/// The codes of the invoice series of `ids`, in order, read one by one on qConsultas1,
/// which is closed afterwards. An id 0 (no series chosen) is not read; it gets an empty
/// code, as does a series that does not exist.
QList<QString> invoiceSeriesCodes(TFormPrincipal& module, const QList<int>& ids);

} // namespace series_reads
