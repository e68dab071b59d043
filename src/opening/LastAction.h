// What the process menu says, under process 1's line, of the last thing done to the year:
// the result of the last update process or of an undo of the opening, counted from the
// journal rows of that run (what is stored, not what a window tried).
#pragma once

#include <QString>

class TFormPrincipal;
struct RunKey;

namespace last_action {

/// "Proceso 2 terminado: 11 filas de series por actividad copiadas", "Proceso 3
/// interrumpido: 4 filtros creados hasta ahora", "Apertura deshecha: 80 registros
/// borrados, 9 valores devueltos". Empty when the year's last run is process 1's, or it has
/// none, or the database keeps no journal.
QString menuLine(TFormPrincipal& module, const RunKey& key);

/// "ninguna fila … copiada", "1 fila … copiada", "12.345 filas … copiadas".
QString counted(int count, const QString& none, const QString& one, const QString& many);

} // namespace last_action
