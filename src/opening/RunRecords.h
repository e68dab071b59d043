// The wizard-run records (ASISTENTESERIES) as a whole: opening those of a year and the
// company, whether a year has any, the menu's repair of records written before they carried
// a company, and the start-up repair of records whose document series link names a series
// that does not exist (left by an interrupted run of an older version, or by a series
// deleted since).
#pragma once

#include "opening/RunKey.h"

#include <QString>

class TFormPrincipal;

namespace run_records {

/// Opens tAsistenteSeries on the records of the key's company and year (closing it first): every
/// reader of the records, and every writer through the dataset, goes through here. (The
/// update processes set their done flags by a keyed statement of their own.)
void open(TFormPrincipal& module, const RunKey& key);

/// Whether the key's company has records of its year (read without tAsistenteSeries).
bool exist(TFormPrincipal& module, const RunKey& key);

/// Gives the records of `year` without a company the company of the first one's sales
/// invoice series (0 when that series is missing), through qConsultas and Actualizar,
/// committed at once. Records written before the company column existed carry none.
void giveCompanyToLegacyRows(TFormPrincipal& module, int year);

/// Clears, on every record of the command line's company, a document series link to a series that does
/// not exist (both document ids null, SERIESDOCUMENTOS_SN 0), journaled and committed year
/// by year. A year that cannot be repaired now (a record another user holds) is left as it
/// was and the others go on. Returns the message that tells the user which records were
/// cleared and which years were not, empty when there was nothing to do. Never throws: the
/// run goes on in every case.
QString clearDanglingLinks(TFormPrincipal& module);

} // namespace run_records
