// A player of user sequences: it runs the real program (the wizard loop, the data module
// and the dialogs) on a throwaway copy of the demo database and acts only through the
// widgets (clicks, keys, typed text, controls found by objectName), as a user would. A
// sequence is drawn at random from a seed, or replayed from the steps a failing seed
// printed. After every step it checks in the database what must hold whatever the user
// did (SequenceInvariants.h), and it compares what the windows say with the database.
//
// A step is one line of text, for example:
//   programa                      the program is started (a new run)
//   abrir 2026                    the opening step: the year typed, "Siguiente"
//   menu 1                        the process menu's CREAR (1 to 6: its buttons)
//   marcar A25 A26 espacio        a row ticked (space bar or "doble" click), its new code typed
//   desmarcar A25 | desmarcar +N26  a ticked row (an outgoing code, or + a new code) unticked
//   nueva | alta N26 | alta D26 A26 E26 | alta-cancelar
//                                 "Añadir nueva Serie" and its dialog (a document series
//                                 with its sales and purchase invoice series, "-" for none)
//   aviso A26 E26 | aviso-cerrar  the invoice-series prompt answered, or closed by its box
//   siguiente | cancelar | proponer | cerrar-lista
//   actualizar | cancelar-actualizacion | empresa 1 | ejercicio 0
//   informe | cerrar-informe | deshacer | deshacer-si | deshacer-no | finalizar
//   respuesta si | respuesta no   the answer to a question the program asks
//   otro-edita factura A25 | otro-bloquea empresa | otro-suelta
//                                 a second connection edits a row, or holds one locked
//   señal                         SIGTERM arrives (the run ends as Finalizar does)
//   fin                           the end of the sequence
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace sequences {

/// What a sequence did and what broke.
struct Outcome {
    QStringList steps;
    QStringList failures;
    int runs = 0;
    bool ok() const { return failures.isEmpty(); }
    /// The seed, the numbered steps and the failures, and the steps as a C++ list for a
    /// replay test.
    QString report(const QString& title) const;
};

/// How long a drawn sequence may be.
struct Limits {
    int steps = 70;
    int runs = 4;
};

/// A sequence drawn from `seed`.
Outcome playSeed(uint64_t seed, const Limits& limits = {});
/// The sequence `steps`, as a failure printed it.
Outcome playScript(const QStringList& steps);

/// What process 1 and the update processes are to do, drawn from a seed: the same choices
/// for a run that is interrupted (a stop signal, or a kill at a commit) and resumed, and
/// for an uninterrupted run, whose results must be equal.
struct PlanOutcome {
    QString plan;
    QStringList failures;
    int commits = 0;        ///< commits of the uninterrupted run
    int interruptedAt = 0;  ///< the commit killed at, or the step stopped at
    QString report() const;
};
/// The plan `seed` draws, as text.
QString drawPlan(uint64_t seed);
/// Runs `plan` uninterrupted on one copy, and on another copy interrupted and resumed:
/// with `kill`, the program is killed (in a child process) right before commit
/// `interruptAt` (0: drawn from the seed); otherwise SIGTERM arrives at step
/// `interruptAt`. Then a new run resumes the plan; the two copies must end equal.
PlanOutcome playPlan(const QString& plan, bool kill, int interruptAt, uint64_t seed = 0);

/// The child's side of a kill: runs the plan given in the environment and dies right
/// before the commit it names. Returns false when the environment names no plan.
bool runPlanChild();

} // namespace sequences
