// Reads that show what is there without writing: single series for the dialogs (so that
// no dialog holds SQL of its own beyond the statements of its lookup edits), and the
// selects behind the update previews and the opening report.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TFormPrincipal;
struct RunKey;
namespace db {
class Statement;
}

namespace series_reads {

/// Runs a select on the business transaction (reading only: nothing is committed) and
/// hands each row to `row`. Its parameters are bound by name: ParIdEmpresa the company,
/// ParIdGrupoEmpresas the company group, ParEjercicio the incoming year and
/// ParEjercicioSaliente the outgoing year, all from `key`.
void forEachRow(TFormPrincipal& module, const RunKey& key, const QStringList& sql,
                const std::function<void(const db::Statement&)>& row);

/// The codes of the invoice series of `ids`, in order, read one by one on qConsultas1,
/// which is closed afterwards. An id 0 (no series chosen) is not read; it gets an empty
/// code, as does a series that does not exist.
QList<QString> invoiceSeriesCodes(TFormPrincipal& module, const QList<int>& ids);

} // namespace series_reads
