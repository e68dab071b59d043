#include "opening/CompanyRun.h"

#include "opening/AdminConnections.h"
#include "opening/Principal.h"
#include "opening/RunLock.h"
#include "opening/RunRecords.h"
#include "opening/SelectionChecks.h"
#include "opening/SeriesDuplication.h"
#include "opening/UpdateProcesses.h"
#include "components/ErrorText.h"
#include "components/data/ErrorPresenter.h"
#include "db/Statement.h"

#include <QHash>

#include <map>

namespace company_run {

using db::Value;

namespace {

Value integer(int v) { return Value(int32_t(v)); }

/// Thrown by the progress of an update process when the run is to stop: the process has
/// committed the row it was on and stops there, as an error would stop it.
struct Stopped {};

/// The progress of an update process, passed on as rows of the company's run; between
/// two rows it stops the process when asked to.
class RowProgress : public UpdateProgress {
public:
    RowProgress(Progress& progress, Questions& questions) : m_progress(progress), m_questions(questions) {}
    void setMaximum(int rows) override {
        m_rows = rows;
        m_row = 0;
        m_progress.row(0, rows);
    }
    void step() override {
        m_progress.row(++m_row, m_rows);
        if (m_questions.stopRequested())
            throw Stopped{};
    }
    void repaint() override {}

private:
    Progress& m_progress;
    Questions& m_questions;
    int m_rows = 0, m_row = 0;
};

/// The series a stage of process 1 took into the year after journal row `since`, as
/// "A25 → A26" ("(nueva) → N26" for one made by hand): what is stored, from the journal.
QStringList takenSince(TFormPrincipal& m, const RunKey& key, bool documents, int since) {
    const QString table = documents ? QStringLiteral("SERIESDOCUMENTOS") : QStringLiteral("SERIESFACTURAS");
    const QString id = documents ? QStringLiteral("IDSERIESDOCUMENTOS") : QStringLiteral("IDSERIESFACTURAS");
    const QString newColumn = documents ? QStringLiteral("IDSERIEDOCUMENTO") : QStringLiteral("IDSERIEFACTURAVENTA");
    // The outgoing series each copy was made from, as the wizard-run records name it: read
    // in one pass over the records (they have no index by series, and a look-up per copy read
    // them all once per copy, in a table that grows with every company opened).
    QHash<int, QString> outgoingOf;
    {
        db::Statement records(&m.IBDNegocio, &m.IBTNegocio);
        records.sql() = QStringList{
            QStringLiteral("SELECT A.%1, O.CODIGO FROM ASISTENTESERIES A INNER JOIN %2 O ON (O.%3 = A.%1_N1)")
                .arg(newColumn, table, id),
            QStringLiteral("WHERE (A.%1_N1 <> A.%1) ORDER BY A.IDASISTENTESERIES").arg(newColumn)};
        records.open();
        while (records.fetch())
            if (const int copy = records.value(0).toInt(); !outgoingOf.contains(copy))
                outgoingOf.insert(copy, records.value(1).toString());
    }
    db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
    q.sql() = QStringList{
        QStringLiteral("SELECT S.CODIGO, S.%1").arg(id),
        QStringLiteral("FROM ASISTENTESERIESDIARIO D INNER JOIN %1 S ON (S.%2 = D.IDREGISTRO)").arg(table, id),
        QStringLiteral("WHERE (D.EMPRESA = :ParIdEmpresa) AND (D.EJERCICIO = :ParEjercicio) AND (D.PROCESO = 1)"),
        QStringLiteral("AND (D.OPERACION = :ParUsada) AND (D.TABLA = :ParTabla) AND (D.IDASISTENTESERIESDIARIO > :ParDesde)"),
        QStringLiteral("ORDER BY D.IDASISTENTESERIESDIARIO + 0")};
    q.setParam(QStringLiteral("ParIdEmpresa"), integer(key.companyId));
    q.setParam(QStringLiteral("ParEjercicio"), integer(key.incomingYear));
    q.setParam(QStringLiteral("ParUsada"), Value(journal::operation::kTaken));
    q.setParam(QStringLiteral("ParTabla"), Value(table));
    q.setParam(QStringLiteral("ParDesde"), integer(since));
    q.open();
    QStringList out;
    while (q.fetch())
        out << outgoingOf.value(q.value(1).toInt(), QStringLiteral("(nueva)")) + QStringLiteral(" → ") +
                   q.value(0).toString();
    return out;
}

/// Process 4 as the company's own menu would run it, the link chosen by rule: the company
/// keeps its accounting company (NOMBREEJERCICIOZ4) and takes the incoming year, when the
/// accounting administrator lists both. Otherwise the link is left pending, nothing
/// written or marked; returns why.
QString accountingLink(TFormPrincipal& m, const RunKey& key, const Company& c, UpdateProgress& progress) {
    zk::TzkIBDataSet& company = m.tEmpresas;
    const QString year = QString::number(key.incomingYear);
    m.values.accountingLinkFlag = true;
    admin::runAccountingConnect(m);
    QString pending;
    if (!updates::accountingListsRead(m))
        pending = m.IBDAdministrador.connected()
                      ? QStringLiteral("no se han podido leer las empresas o los ejercicios del Administrador de Zubal4 SQL")
                      : QStringLiteral("no se ha podido abrir el Administrador de Zubal4 SQL");
    else if (m.qEmpresas.isEmpty() || m.qEmpresas.fieldByName(QStringLiteral("NOMBRE")).asString() != c.accountingCompany)
        pending = QStringLiteral("el Administrador de Zubal4 SQL no lista la empresa «%1»").arg(c.accountingCompany);
    else if (!m.qEjercicios.locate(QStringLiteral("EJERCICIO"), Value(year)))
        pending = QStringLiteral("el Administrador de Zubal4 SQL no tiene el ejercicio %1 de «%2»").arg(year, c.accountingCompany);
    if (!pending.isEmpty()) {
        admin::closeAdministratorConnection(m);
        return pending;
    }
    company.edit();
    company.fieldByName(QStringLiteral("EJERCICIOZ4")).setAsString(year);
    m.values.accountingYear = year;
    updates::updateAccountingLink(m, key, progress);
    return {};
}

/// Why a process that applies is not done after the run, in the report's words.
QString pendingReason(int process, const process_states::ProcessState& state, const QString& linkPending,
                      const QStringList& said) {
    QString why;
    if (process == 4 && !linkPending.isEmpty())
        why = linkPending;
    else if (!said.isEmpty())
        why = said.join(QStringLiteral(" "));
    else if (!state.enabled)
        why = QStringLiteral("el menú no lo ofrece todavía (el último registro del asistente no tiene serie de "
                             "documentos)");
    else if (process == 5)
        why = QStringLiteral("ningún usuario de la empresa y del grupo tiene una serie en sus preferencias, así que "
                             "no se marca");
    else
        why = QStringLiteral("sin terminar");
    return QStringLiteral("%1 (proceso %2): %3").arg(processName(process)).arg(process).arg(why);
}

} // namespace

QString statusText(Status status) {
    switch (status) {
    case Status::Done: return QStringLiteral("Abierta");
    case Status::Pending: return QStringLiteral("Pendiente");
    case Status::NotRun: return QStringLiteral("No abierta");
    case Status::Interrupted: return QStringLiteral("Interrumpida");
    }
    return {};
}

CompanyFocus::CompanyFocus(TFormPrincipal& m, int companyId, int groupId)
    : m_module(m), m_companyId(m.commandLine.companyId), m_groupId(m.commandLine.companyGroupId) {
    pointAt(companyId, groupId);
}

CompanyFocus::~CompanyFocus() {
    try {
        pointAt(m_companyId, m_groupId);
    } catch (const std::exception&) {
        // The company record is read again by the next window that needs it.
    }
}

void CompanyFocus::pointAt(int companyId, int groupId) {
    TFormPrincipal& m = m_module;
    // What a start-up leaves: no administrator connection, no record in edit, no value of
    // another company's process.
    if (m.IBDAdministrador.connected())
        admin::closeAdministratorConnection(m);
    m.values = WizardValues{};
    if (m.tEmpresas.editing())
        m.tEmpresas.cancel();
    m.commandLine.companyId = companyId;
    m.commandLine.companyGroupId = groupId;
    m.tEmpresas.close();
    m.tEmpresas.setParam(QStringLiteral("ParIdEmpresa"), integer(companyId));
    m.tEmpresas.open();
}

std::shared_ptr<run_lock::RunLock> lockCompany(TFormPrincipal& m, int companyId, QString* holder) {
    // The lock this program took at start-up is the command line's company's, held until it ends.
    if (m.runLock && m.runLock->held() && companyId == m.commandLine.companyId)
        return m.runLock;
    auto lock = std::make_shared<run_lock::RunLock>();
    if (!lock->acquire(m.IBDNegocio.databaseName(), m.IBDNegocio.params(), companyId)) {
        if (holder && lock->holder())
            *holder = run_lock::describe(*lock->holder());
        return nullptr;
    }
    return lock;
}

QString lockLostReason() {
    return QStringLiteral("se ha perdido el bloqueo de la empresa (su conexión con la base de datos se ha cerrado) y "
                          "otro puesto podría estar ejecutando el asistente: no se sigue; lo ya grabado queda guardado");
}

Outcome run(TFormPrincipal& m, const Company& c, int year, Questions& questions, Progress& progress,
            const PlanOptions& options) {
    Outcome out;
    out.company = c;
    const RunKey key{c.id, c.group, year};
    // What the processes say on the way is the company's, for the report; a question
    // nobody can answer here is answered No, as a message box without a person would be.
    QStringList said;
    const zk::ScopedErrorPresenter presenter({[&](const QString& text) { said << text; },
                                              [&](const QString& question) {
                                                  said << question;
                                                  return false;
                                              }});
    auto noteSaid = [&] {
        out.notes << said;
        said.clear();
    };
    try {
        const int ownCompany = m.commandLine.companyId, ownGroup = m.commandLine.companyGroupId;
        QString holder;
        const std::shared_ptr<run_lock::RunLock> lock = lockCompany(m, c.id, &holder);
        if (!lock) {
            out.reasons << (holder.isEmpty() ? lockedReason() : lockedReason() + QStringLiteral(": ") + holder);
            return out;
        }
        const CompanyFocus focus(m, c.id, c.group);
        struct PreparedBack {
            TFormPrincipal& m;
            RunKey key;
            ~PreparedBack() { m.prepareRun(key); }
        } preparedBack{m, RunKey{ownCompany, ownGroup, year}};
        // The start-up's and the menu's repairs of the company's wizard-run records, as a
        // start for it would make them.
        if (const QString cleared = run_records::clearDanglingLinks(m); !cleared.isEmpty())
            out.notes << cleared;
        run_records::giveCompanyToLegacyRows(m, year);
        m.prepareRun(key);

        // The plan again, under the lock: what stops the company stops it before anything is written.
        PlanOptions underLock = options;
        underLock.probeLocks = false;
        const Plan plan = company_run::plan(m, year, {c}, underLock).front();
        if (plan.allDone) {
            out.status = Status::Done;
            out.notes << QStringLiteral("ya estaba abierta");
            return out;
        }
        if (!plan.reasons.isEmpty()) {
            out.reasons = plan.reasons;
            return out;
        }
        const int since = m.journal.position();
        bool wrote = false;
        auto interrupted = [&](const QString& why) {
            out.status = wrote ? Status::Interrupted : Status::NotRun;
            out.reasons << why;
            if (const QString asked = questions.whyStopped(); !asked.isEmpty() && !out.reasons.contains(asked))
                out.reasons << asked;
            noteSaid();
            return out;
        };

        // Before each process, as the menu checks it: a lock whose connection has been
        // ended may have another run of the company beside this one.
        auto lockLost = [&] { return !lock->stillHeld(); };
        if (plan.processOne) {
            if (lockLost())
                return interrupted(lockLostReason());
            progress.process(1);
            DuplicationHooks hooks;
            hooks.askInvoiceSeries = [&](const QString& label, int proformaMark) {
                questions.askInvoiceSeries(m, label, proformaMark);
            };
            hooks.tell = [&](const QString& text) {
                said << text;
                questions.tell(text);
            };
            hooks.endRequested = [&] {
                progress.row(m.RxSeries.recNo(), m.RxSeries.recordCount());
                return questions.stopRequested();
            };
            SeriesDuplication duplication(m, key, hooks);
            // Each stage as a user would take it: "Proponer códigos", the checks of its
            // button, its duplication.
            auto stage = [&](bool documents, bool onlyPending) {
                series_selection::loadRows(m, key, documents, onlyPending);
                QList<series_selection::RowProblem> problems = series_selection::proposeCodes(m, key, documents, {});
                problems += series_selection::checkTickedRows(m, key, documents, {});
                for (const series_selection::RowProblem& p : problems)
                    out.reasons << QStringLiteral("%1, %2: %3")
                                       .arg(documents ? QStringLiteral("Documentos") : QStringLiteral("Facturas"), p.row,
                                            p.reason);
                if (!problems.isEmpty())
                    return false;
                wrote = true;
                if (documents)
                    duplication.duplicateDocumentSeries();
                else
                    duplication.duplicateInvoiceSeries();
                return !duplication.interrupted();
            };
            const series_selection::Opening opening = series_selection::openingStage(m, key);
            if (opening.stage == series_selection::Stage::Invoices && !stage(false, opening.onlyPending))
                return interrupted(QStringLiteral("detenida en las nuevas series de facturas"));
            duplication.resetProgress(key);
            if (!stage(true, m.journal.processOneState(key).open))
                return interrupted(QStringLiteral("detenida en las nuevas series de documentos"));
            out.processesRun << 1;
            noteSaid();
        }
        out.invoicesCreated = takenSince(m, key, false, since);
        out.documentsCreated = takenSince(m, key, true, since);

        // The update processes the company's menu offers now, in order.
        const process_states::States afterOne = process_states::read(m, key, c.accountingProgram);
        QString linkPending;
        std::map<int, QStringList> saidBy;
        RowProgress rows(progress, questions);
        for (int process = 2; process <= 6; ++process) {
            const process_states::ProcessState& state = afterOne[size_t(process - 1)];
            if (state.done || !state.enabled)
                continue;
            // A link the plan found no year for is left pending without reaching the administrator.
            if (process == 4 && plan.linkPending) {
                linkPending = plan.accountingLink;
                continue;
            }
            if (questions.stopRequested())
                return interrupted(QStringLiteral("detenida antes del proceso %1 (%2)").arg(process).arg(processName(process)));
            if (lockLost())
                return interrupted(lockLostReason());
            progress.process(process);
            wrote = true;
            const journal::RunScope scope(m.journal, key, process);
            if (process == 4)
                linkPending = accountingLink(m, key, c, rows);
            else
                updates::runUpdateProcess(m, key, process, rows);
            out.processesRun << process;
            saidBy[process] = said;
            noteSaid();
        }
        const process_states::States after = process_states::read(m, key, c.accountingProgram);
        if (process_states::allDone(after, c.accountingProgram)) {
            out.status = Status::Done;
            return out;
        }
        out.status = Status::Pending;
        for (int process = 1; process <= 6; ++process)
            if (!after[size_t(process - 1)].done && (process != 4 || c.accountingProgram == process_states::kZubal))
                out.reasons << pendingReason(process, after[size_t(process - 1)], linkPending, saidBy[process]);
        return out;
    } catch (const Stopped&) {
        out.status = Status::Interrupted;
    } catch (const std::exception& e) {
        // Whatever the failing row left unwritten goes; what was committed stays, and a
        // later run goes on from it.
        try {
            if (m.IBTNegocio.inTransaction())
                m.IBTNegocio.rollbackRetaining();
        } catch (const std::exception&) {
        }
        out.status = Status::Interrupted;
        out.reasons << zk::errorText(e);
    }
    noteSaid();
    if (const QString why = questions.whyStopped(); !why.isEmpty() && !out.reasons.contains(why))
        out.reasons << why;
    if (out.reasons.isEmpty())
        out.reasons << QStringLiteral("detenida a petición");
    return out;
}

} // namespace company_run
