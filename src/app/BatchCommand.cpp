/*
 * Turns the command line into a run over many companies and reports it line by line on standard
 * output. parse() only reads the options and leaves any complaint as text in the result; run()
 * shows that text and stops before start-up. Otherwise run() starts the module with the leading
 * parameters, chooses the companies, opens them through many_companies and writes the PDF if one
 * was asked for. Progress reaches the output through a small listener, and the exit status gathers
 * what went wrong on the way.
 */
#include "app/BatchCommand.h"

#include "components/Dialogs.h"
#include "components/ErrorText.h"
#include "opening/CompanyPlan.h"
#include "opening/ManyCompanies.h"
#include "opening/Principal.h"
#include "opening/StartUp.h"
#include "wizard/InformeVariasEmpresas.h"

#include <QDate>
#include <QDir>

#include <cstdio>

namespace batch_command {

namespace {

// Both parameters() and parse() cut the arguments here, so an argument is either a parameter or an
// option and not both.
constexpr int kParameters = 7;
// The equals sign is part of each prefix, so "--informe" alone is not recognised as the report
// option.
const QString kCompaniesOption = QStringLiteral("--varias-empresas=");
const QString kReportOption = QStringLiteral("--informe=");
const QString kYearOption = QStringLiteral("--ejercicio=");

/// A line on standard output, written at once: a job's log shows it as it happens.
void say(const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    // Standard output to a file or pipe is normally buffered in blocks; without the flush the
    // lines would arrive late and in bursts.
    std::fflush(stdout);
}

/// One line per company and process.
class LineProgress : public many_companies::Progress {
public:
    void company(int index, int count, const company_run::Company& c) override {
        // Kept because process() is told only the process number and needs the label for its line.
        // The index counts from 0, so the first of three companies is shown as [1/3].
        m_company = c.label();
        say(QStringLiteral("[%1/%2] %3").arg(index + 1).arg(count).arg(m_company));
    }
    void process(int process) override {
        say(QStringLiteral("%1: proceso %2 (%3)").arg(m_company).arg(process).arg(company_run::processName(process)));
    }
    // Progress by row is deliberately silent: the output stays at one line per company and
    // process.
    void row(int, int) override {}
    void companyDone(const company_run::Outcome& o) override {
        QString line = QStringLiteral("%1: %2").arg(o.company.label(), company_run::statusText(o.status));
        if (!o.reasons.isEmpty())
            line += QStringLiteral(": ") + o.reasons.join(QStringLiteral("; "));
        say(line);
    }

private:
    QString m_company;
};

} // namespace

// With fewer than seven arguments mid() gives those there are; checking them is left to start-up.
QStringList parameters(const QStringList& arguments) { return arguments.mid(0, kParameters); }

// Works in two passes. The first looks for a known option and, finding none, returns with
// requested false, so stray arguments are not refused. Only in the second pass does an unknown
// option become a refusal. The first error ends the reading, and the options read up to then stay
// in the result.
Options parse(const QStringList& arguments) {
    Options o;
    const QStringList options = arguments.mid(kParameters);
    for (const QString& a : options)
        if (a.startsWith(kCompaniesOption) || a.startsWith(kReportOption) || a.startsWith(kYearOption))
            o.requested = true;
    if (!o.requested)
        return o;
    bool companiesGiven = false;
    for (const QString& a : options) {
        if (a.startsWith(kCompaniesOption)) {
            companiesGiven = true;
            const QString value = a.mid(kCompaniesOption.size()).trimmed();
            if (value.compare(QStringLiteral("todas"), Qt::CaseInsensitive) == 0) {
                o.all = true;
                continue;
            }
            // Empty parts are skipped and blanks trimmed: "7,,8, 12" gives 7, 8 and 12. A part
            // holding only a blank is not empty, fails to convert and is refused.
            for (const QString& item : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool ok = false;
                const int id = item.trimmed().toInt(&ok);
                if (!ok) {
                    o.refusal = QStringLiteral("«%1» no es un número de empresa: indique --varias-empresas=todas o los "
                                               "números separados por comas (--varias-empresas=7,8,12).")
                                    .arg(item.trimmed());
                    return o;
                }
                // A number given twice is kept once, at its first place, so that the company is
                // not asked for twice.
                if (!o.companies.contains(id))
                    o.companies << id;
            }
        } else if (a.startsWith(kReportOption)) {
            o.report = a.mid(kReportOption.size());
        } else if (a.startsWith(kYearOption)) {
            bool ok = false;
            o.year = a.mid(kYearOption.size()).toInt(&ok);
            // Zero must not get through as a given year, since run() reads it as no year given.
            if (!ok || o.year < 1900 || o.year > 9999) {
                o.refusal = QStringLiteral("«%1» no es un ejercicio: indique el año, --ejercicio=2026.")
                                .arg(a.mid(kYearOption.size()));
                return o;
            }
        } else {
            o.refusal = QStringLiteral("Opción desconocida: %1").arg(a);
            return o;
        }
    }
    // Catches a year or report given without companies, and also a list with nothing in it, such
    // as "--varias-empresas=,".
    if (!companiesGiven || (!o.all && o.companies.isEmpty()))
        o.refusal = QStringLiteral("Indique las empresas: --varias-empresas=todas o --varias-empresas=7,8,12.");
    return o;
}

// Returns 1 at once for refused options or a failed start-up. After that it goes through to the
// end, so the summary and the companies left are printed even when the report cannot be saved.
int run(TFormPrincipal& m, const QStringList& arguments, const Options& options,
        const std::function<bool()>& stopRequested) {
    if (!options.refusal.isEmpty()) {
        zk::showMessage(options.refusal);
        return 1;
    }
    if (!start_up::startUp(m, parameters(arguments)))
        return 1;
    // The year the opening step would propose, unless one is given.
    const int year = options.year > 0 ? options.year : QDate::currentDate().year();
    QList<int> unknown;
    // When all are wanted the list passed is empty, even if numbers were given as well. Numbers
    // that match no company end up in unknown.
    const std::vector<company_run::Company> chosen =
        many_companies::choose(company_run::listCompanies(m), options.all ? QList<int>{} : options.companies, &unknown);
    say(QStringLiteral("Apertura del ejercicio %1 de %2 %3").arg(year).arg(chosen.size())
            .arg(chosen.size() == 1 ? QStringLiteral("empresa") : QStringLiteral("empresas")));
    LineProgress progress;
    const many_companies::Run done = many_companies::run(m, year, chosen, stopRequested, progress);
    // A number that does not exist counts as a failure: with "7,99" and no company 99, the status
    // is 1 even if company 7 was opened.
    int status = done.allDone() && unknown.isEmpty() ? 0 : 1;
    if (!options.report.isEmpty()) {
        if (TFormInformeVariasEmpresas::writePdf(many_companies::title(done), many_companies::html(done), options.report)) {
            say(QStringLiteral("Informe guardado en %1").arg(QDir::toNativeSeparators(options.report)));
        } else {
            zk::showMessage(QStringLiteral("No se ha podido guardar el informe en %1.")
                                .arg(QDir::toNativeSeparators(options.report)));
            // The companies opened stay opened; only the exit status tells the job that the report
            // is missing.
            status = 1;
        }
    }
    // The outcomes are held in the run's result, so the lines below need no connection.
    m.closeBusinessConnection();
    say(done.summary());
    // What was left, named.
    for (int id : unknown)
        say(QStringLiteral("Sin abrir: la empresa %1 no existe en la base de datos").arg(id));
    // Repeats each unfinished company with its reasons, so that the end of the log is enough to
    // see what remains.
    for (const company_run::Outcome& o : done.outcomes)
        if (o.status != company_run::Status::Done)
            say(QStringLiteral("Sin abrir: %1 (%2): %3")
                    .arg(o.company.label(), company_run::statusText(o.status), o.reasons.join(QStringLiteral("; "))));
    return status;
}

} // namespace batch_command
