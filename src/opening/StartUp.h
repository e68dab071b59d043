// The start of a run, before the opening step: the command line, the SYSDBA check, the
// database (the ERP's business database, or nothing is made in it), the company and its
// group, the run lock that keeps a second run of the company out, the two connects with
// the program's own schema brought up to date in between, the company record and the
// start-up repairs of the wizard-run records.
#pragma once

#include <QString>
#include <QStringList>

class TFormPrincipal;

namespace start_up {

/// The refusal message of a command line too short to run with; empty when the
/// parameters are there (their values are checked as they are read).
QString commandLineRefusal(const QStringList& arguments);

/// Whether the run may go on once connected, and the message that refuses it (empty when
/// the refusal has been said already, as the question that offered to end another run).
struct RunCheck {
    bool allowed = false;
    QString refusal;
};
/// Checks, before anything is written, that the database has the ERP's tables, that the
/// company exists in the group the command line gives and that no other run of it is
/// going on, and takes the company's run lock (the module holds it to the end). When
/// another run holds it and the server names it, asks (through the presenter) whether
/// to end that run's connection, and takes the lock then.
RunCheck companyAndRunLock(TFormPrincipal& module);

/// Whether the run's lock still stands (no lock taken counts as standing): false once
/// its connection has been ended, and another run of the company may have started.
bool runLockStands(TFormPrincipal& module);
/// What the run says when it stops because its lock no longer stands.
inline const QString kLockLost = QStringLiteral(
    "El asistente ha perdido el bloqueo de esta empresa: su conexión con la base de datos se ha cerrado (la ha "
    "terminado el servidor o un administrador, o se ha cortado la red) y otro puesto podría estar ejecutando el "
    "asistente a la vez. El asistente termina sin hacer el proceso; lo ya grabado queda guardado. Vuelva a abrirlo.");

/// Start-up steps up to the company record. False when the run is refused (the message
/// has been shown); a connect or an open that fails throws the server's error.
bool startUp(TFormPrincipal& module, const QStringList& arguments);

} // namespace start_up
