/*
 * Opens a year for a list of companies one after another and turns the results into one HTML page.
 * run() keeps one Answers for the whole run and makes a fresh one for each company it opens, so a
 * prompt that needs a person ends that company alone, while a requested stop reaches the companies
 * after it. Each chosen company leaves one Outcome in the Run, whether it was opened or not.
 * summary(), title() and html() work from that finished Run and read nothing from the database.
 */
#include "opening/ManyCompanies.h"

#include "opening/Principal.h"

#include <QLocale>

namespace many_companies {

using company_run::Company;
using company_run::Outcome;
using company_run::Status;

namespace {

/// The answers of a run nobody watches: the invoice-series prompt cannot be answered, so
/// the company stops at that row, before writing it, and says which series needs a person.
class Answers : public company_run::Questions {
public:
    // Keeps its own copy of the function, so a temporary lambda can be passed in; whatever that
    // lambda captures by reference must still outlive this object.
    explicit Answers(const std::function<bool()>& stop) : m_stop(stop) {}
    // Answers nothing: it only notes the label, which makes the next stopRequested() return true.
    void askInvoiceSeries(TFormPrincipal&, const QString& label, int) override { m_undecided = label; }
    void tell(const QString&) override {}
    bool stopRequested() override {
        // Tested before the stop function, and without touching m_stopped, so a company that needs
        // a person does not look like a requested stop.
        if (!m_undecided.isEmpty())
            return true;
        // The stop is latched: after the first yes the function is not called again, even if it
        // would later say no. An empty std::function is skipped, since calling one throws.
        m_stopped = m_stopped || (m_stop && m_stop());
        return m_stopped;
    }
    // The undecided series takes precedence over a stop, because it names something a person has
    // to do. Empty when neither happened.
    QString whyStopped() const override {
        if (!m_undecided.isEmpty())
            return QStringLiteral("habría que elegir a mano las series de facturas de la %1: ábrala sola desde su "
                                  "menú")
                .arg(m_undecided);
        return m_stopped ? QStringLiteral("detenida a petición") : QString();
    }
    bool stopped() const { return m_stopped; }

private:
    std::function<bool()> m_stop;
    QString m_undecided;
    bool m_stopped = false;
};

QString escaped(const QString& s) { return s.toHtmlEscaped(); }

// The text is appended after the arg() calls, so a percent sign followed by a digit in it is not
// taken for a placeholder.
QString heading(const QString& text, int points, int spaceAbove) {
    return QStringLiteral("<p style=\"font-size: %1pt; font-weight: bold; margin-top: %2px; margin-bottom: 6px;\">")
               .arg(points)
               .arg(spaceAbove) +
           escaped(text) + QStringLiteral("</p>");
}

// Company 12 gives a link to "empresa:12" with its escaped label as the text.
QString companyLink(const Company& c) {
    return QStringLiteral("<a href=\"%1:%2\">%3</a>").arg(kCompanyLinkScheme).arg(c.id).arg(escaped(c.label()));
}

// The switch has no default, so a compiler that checks enum switches can point out a new Status;
// the empty string covers values outside the enum.
QString colour(Status s) {
    switch (s) {
    case Status::Done: return QStringLiteral("#d8f0d0");
    case Status::Pending: return QStringLiteral("#fdf3c4");
    case Status::NotRun: return QStringLiteral("#f4d6d0");
    case Status::Interrupted: return QStringLiteral("#f9dcb8");
    }
    return {};
}

// One empty list is still counted, as in "3 de facturas, 0 de documentos"; the dash stands for
// both being empty.
QString created(const Outcome& o) {
    if (o.invoicesCreated.isEmpty() && o.documentsCreated.isEmpty())
        return QStringLiteral("—");
    return QStringLiteral("%1 de facturas, %2 de documentos").arg(o.invoicesCreated.size()).arg(o.documentsCreated.size());
}

} // namespace

// True for a run without outcomes.
bool Run::allDone() const {
    for (const Outcome& o : outcomes)
        if (o.status != Status::Done)
            return false;
    return true;
}

QString Run::summary() const {
    // Indexed by the numeric value of Status, which must stay between 0 and 3 and in the order of
    // the words below.
    int counts[4] = {};
    for (const Outcome& o : outcomes)
        ++counts[int(o.status)];
    const char* const words[4][2] = {{"abierta", "abiertas"}, {"pendiente", "pendientes"},
                                     {"no abierta", "no abiertas"}, {"interrumpida", "interrumpidas"}};
    QStringList parts;
    // States nobody is in are left out: three done and one not run read "4 empresas: 3 abiertas, 1
    // no abierta". No outcomes read "0 empresas: ninguna".
    for (int s = 0; s < 4; ++s)
        if (counts[s] > 0)
            parts << QStringLiteral("%1 %2").arg(counts[s]).arg(QLatin1String(words[s][counts[s] == 1 ? 0 : 1]));
    const int n = int(outcomes.size());
    return QStringLiteral("%1 %2: %3")
        .arg(n)
        .arg(n == 1 ? QStringLiteral("empresa") : QStringLiteral("empresas"))
        .arg(parts.isEmpty() ? QStringLiteral("ninguna") : parts.join(QStringLiteral(", ")));
}

// Walking `all` and not `ids` gives the order and makes a repeated id harmless. `unknown` is added
// to, not cleared, and takes an id once.
std::vector<Company> choose(const std::vector<Company>& all, const QList<int>& ids, QList<int>* unknown) {
    std::vector<Company> out;
    for (const Company& c : all)
        if (ids.isEmpty() || ids.contains(c.id))
            out.push_back(c);
    if (unknown)
        for (int id : ids)
            if (std::none_of(all.begin(), all.end(), [id](const Company& c) { return c.id == id; }) &&
                !unknown->contains(id))
                *unknown << id;
    return out;
}

QList<int> pending(const std::vector<company_run::Plan>& plans) {
    QList<int> out;
    for (const company_run::Plan& p : plans)
        if (p.runnable())
            out << p.company.id;
    return out;
}

Run run(TFormPrincipal& m, int year, const std::vector<Company>& chosen, const std::function<bool()>& stopRequested,
        Progress& progress, const company_run::PlanOptions& options) {
    Run r;
    r.year = year;
    r.user = m.commandLine.userName;
    r.started = QDateTime::currentDateTime();
    // The run-wide answers are never asked about a series, so their stopped() can only mean a
    // requested stop.
    Answers answers(stopRequested);
    for (size_t i = 0; i < chosen.size(); ++i) {
        const Company& c = chosen[i];
        // Reads the latch without asking again; it is set while a company runs, through the lambda
        // given to `own`. The companies left still get an outcome, so the report lists them too.
        if (answers.stopped()) {
            Outcome o;
            o.company = c;
            o.status = Status::NotRun;
            o.reasons << QStringLiteral("no se llegó a abrir: se detuvo la ejecución antes");
            r.outcomes.push_back(o);
            progress.companyDone(o);
            continue;
        }
        progress.company(int(i), int(chosen.size()), c);
        // Each company has its own answers: one that needs a person does not stop the next.
        Answers own([&answers] { return answers.stopRequested(); });
        r.outcomes.push_back(company_run::run(m, c, year, own, progress, options));
        progress.companyDone(r.outcomes.back());
        // Read after each company, so a stop taken during the last one counts as well.
        r.stopped = answers.stopped();
    }
    r.ended = QDateTime::currentDateTime();
    return r;
}

QString title(const Run& r) {
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    return QStringLiteral("Apertura de varias empresas del ejercicio %1, el %2 a las %3, por %4")
        .arg(r.year)
        .arg(spanish.toString(r.started.date(), QStringLiteral("dd/MM/yyyy")),
             spanish.toString(r.started.time(), QStringLiteral("HH:mm")), r.user);
}

QString html(const Run& r) {
    QString out = QStringLiteral("<html><body style=\"font-family: Verdana; font-size: 10pt;\">");
    out += heading(title(r), 16, 0);
    out += QStringLiteral("<p>%1.</p>").arg(escaped(r.summary()));
    if (r.stopped)
        out += QStringLiteral("<p><i>La ejecución se detuvo a petición: las empresas sin terminar siguen donde se "
                              "quedaron la próxima vez.</i></p>");
    out += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\"><tr>");
    for (const char* h : {"Empresa", "Grupo", "Estado", "Motivo", "Series creadas"})
        out += QStringLiteral("<th align=\"left\" bgcolor=\"#fde08a\">") + QString::fromUtf8(h) + QStringLiteral("</th>");
    out += QStringLiteral("</tr>");
    for (const Outcome& o : r.outcomes) {
        QStringList why = o.reasons;
        // The colour, state, reasons and series go into a single arg() call, which fills them in
        // one pass without rescanning the inserted text.
        out += QStringLiteral("<tr><td>%1</td><td>%2</td><td bgcolor=\"%3\">%4</td><td>%5</td><td>%6</td></tr>")
                   .arg(companyLink(o.company))
                   .arg(o.company.group)
                   .arg(colour(o.status), escaped(company_run::statusText(o.status)),
                        why.isEmpty() ? QStringLiteral("—") : escaped(why.join(QStringLiteral("; "))),
                        escaped(created(o)));
    }
    out += QStringLiteral("</table>");
    // Each company's series, and what its processes said on the way.
    for (const Outcome& o : r.outcomes) {
        // A company with neither series nor notes appears in the table only.
        if (o.invoicesCreated.isEmpty() && o.documentsCreated.isEmpty() && o.notes.isEmpty())
            continue;
        out += QStringLiteral("<p style=\"font-size: 12pt; font-weight: bold; margin-top: 14px; margin-bottom: 6px;\">"
                              "%1</p>")
                   .arg(companyLink(o.company));
        if (!o.invoicesCreated.isEmpty())
            out += QStringLiteral("<p>Series de facturas: %1</p>").arg(escaped(o.invoicesCreated.join(QStringLiteral(", "))));
        if (!o.documentsCreated.isEmpty())
            out += QStringLiteral("<p>Series de documentos: %1</p>")
                       .arg(escaped(o.documentsCreated.join(QStringLiteral(", "))));
        if (!o.notes.isEmpty()) {
            out += QStringLiteral("<ul>");
            for (const QString& n : o.notes)
                out += QStringLiteral("<li>") + escaped(n) + QStringLiteral("</li>");
            out += QStringLiteral("</ul>");
        }
    }
    return out + QStringLiteral("</body></html>");
}

} // namespace many_companies
