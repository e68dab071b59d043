// The start of a run, before the opening step: the command line, the SYSDBA check, the
// company and the run lock that keeps a second run of it out, the two connects with the program's own schema brought up to date in between, the company
// record and the start-up repairs of the wizard-run records.
#pragma once

#include <QString>
#include <QStringList>

class TFormPrincipal;

namespace start_up {

/// The refusal message of a command line too short to run with; empty when the
/// parameters are there (their values are checked as they are read).
QString commandLineRefusal(const QStringList& arguments);

/// Whether the run may go on once connected, and the message that refuses it.
struct RunCheck {
    bool allowed = false;
    QString refusal;
};
/// Checks, before anything is written, that the company exists and that no other run
/// of it is going on, and takes the company's run lock (the module holds it to the end).
RunCheck companyAndRunLock(TFormPrincipal& module);

/// Start-up steps up to the company record. False when the run is refused (the message
/// has been shown); a connect or an open that fails throws the server's error.
bool startUp(TFormPrincipal& module, const QStringList& arguments);

} // namespace start_up
