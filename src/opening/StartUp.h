// The start of a run, before the opening step: the command line, the SYSDBA check, the
// two connects with the program's own schema brought up to date in between, the company
// record and the start-up repairs of the wizard-run records.
#pragma once

#include <QStringList>

class TFormPrincipal;

namespace start_up {

/// Start-up steps up to the company record. False when the run is refused (the message
/// has been shown); a connect or an open that fails throws the server's error.
bool startUp(TFormPrincipal& module, const QStringList& arguments);

} // namespace start_up
