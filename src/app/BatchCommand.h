// The opening of many companies from the command line, for a scheduled job or a script:
// the seven parameters as the ERP passes them, then the options
//
//   --varias-empresas=todas | --varias-empresas=7,8,12   the companies to open
//   --informe=FICHERO.pdf                                the run's report, as a PDF file
//   --ejercicio=2026                                     the incoming year (by default the
//                                                        one the opening step proposes)
//
// Nothing is asked: what would need an answer stops that company and is named. Standard
// output gets one line per company and process and the companies left at the end; the
// exit status is 0 only when every chosen company is done.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TFormPrincipal;

namespace batch_command {

/// The options that follow the seven parameters.
struct Options {
    bool requested = false;  ///< an option of the run of many companies is given
    bool all = false;        ///< --varias-empresas=todas
    QList<int> companies;    ///< --varias-empresas=7,8,12
    QString report;          ///< --informe=
    int year = 0;            ///< --ejercicio=; 0: the opening step's proposal
    QString refusal;         ///< what is wrong with them, when something is
};

/// The options among `arguments` (the program's, without its name): only those after the
/// seventh parameter count, so the seven are read as they always are. Without any of them
/// the program is the one-company wizard, as before.
Options parse(const QStringList& arguments);

/// The first seven of `arguments`: the ERP's parameters.
QStringList parameters(const QStringList& arguments);

/// The run: start-up as for the seven parameters, then the chosen companies; the exit
/// status. `stopRequested` is asked between rows (SIGTERM, SIGINT).
int run(TFormPrincipal& module, const QStringList& arguments, const Options& options,
        const std::function<bool()>& stopRequested);

} // namespace batch_command
