#include "opening/CompanyPlan.h"

#include "opening/AdminConnections.h"
#include "opening/NewSeries.h"
#include "opening/Principal.h"
#include "opening/RunLock.h"
#include "opening/SelectionChecks.h"
#include "components/ErrorText.h"
#include "db/Error.h"
#include "db/Metadata.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <QMap>

#include <map>
#include <tuple>
#include <optional>

namespace company_run {

using db::Value;

namespace {

Value integer(int v) { return Value(int32_t(v)); }

std::optional<int> optionalInt(const Value& v) {
    return v.isNull() ? std::nullopt : std::optional<int>(v.toInt());
}

/// An outgoing series as the selection lists it; a document series with the invoice
/// series it is linked to (official sales, private sales, official purchase, private
/// purchase).
struct Listed {
    int id = 0;
    QString code, name;
    int internal = 0;
    std::optional<int> links[4];
};

/// A wizard-run record of the year: the outgoing series it carries and its flags.
struct Record {
    std::optional<int> salesN1, purchaseN1, documentN1;
    process_states::RecordFlags flags;
};

/// What the plan of a company reads of the database.
struct CompanyData {
    std::vector<Listed> invoices, documents;      ///< outgoing, by code
    QSet<QString> incomingInvoices, incomingDocuments;  ///< codes taken in the incoming year
    std::vector<Record> records;                  ///< in the order the wizard-run dataset reads them
};

/// Reads the outgoing series, the incoming codes and the year's records of every company,
/// or of the one company when `only` is set: a few statements, whatever the companies.
std::map<int, CompanyData> readCompanies(TFormPrincipal& m, int year, std::optional<int> only) {
    std::map<int, CompanyData> out;
    db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
    const QString company = only ? QStringLiteral(" AND (EMPRESA = :ParIdEmpresa)") : QString();
    auto run = [&](const QString& sql, int yearParam, const std::function<void()>& row) {
        q.close();
        q.setSql(sql.arg(company));
        q.setParam(QStringLiteral("ParEjercicio"), integer(yearParam));
        if (only)
            q.setParam(QStringLiteral("ParIdEmpresa"), integer(*only));
        q.open();
        while (q.fetch())
            row();
    };
    run(QStringLiteral("SELECT EMPRESA, IDSERIESFACTURAS, CODIGO, NOMBRE FROM SERIESFACTURAS "
                       "WHERE (EJERCICIO = :ParEjercicio)%1 ORDER BY EMPRESA, CODIGO"),
        year - 1, [&] {
            out[q.value(0).toInt()].invoices.push_back({q.value(1).toInt(), q.value(2).toString(),
                                                        q.value(3).toString(), 0, {}});
        });
    run(QStringLiteral("SELECT EMPRESA, IDSERIESDOCUMENTOS, CODIGO, NOMBRE, DOCUMENTOINTERNO, SERIEFACTURAOFICIAL, "
                       "SERIEFACTURAPRIVADO, SERIEFACTURACOMPRAOFICIAL, SERIEFACTURACOMPRAPRIVADO FROM SERIESDOCUMENTOS "
                       "WHERE (EJERCICIO = :ParEjercicio)%1 ORDER BY EMPRESA, CODIGO"),
        year - 1, [&] {
            Listed d{q.value(1).toInt(), q.value(2).toString(), q.value(3).toString(),
                     q.value(4).isNull() ? 0 : q.value(4).toInt(), {}};
            for (int i = 0; i < 4; ++i)
                d.links[i] = optionalInt(q.value(5 + i));
            out[q.value(0).toInt()].documents.push_back(std::move(d));
        });
    run(QStringLiteral("SELECT EMPRESA, CODIGO FROM SERIESFACTURAS WHERE (EJERCICIO = :ParEjercicio)%1"), year,
        [&] { out[q.value(0).toInt()].incomingInvoices.insert(q.value(1).toString()); });
    run(QStringLiteral("SELECT EMPRESA, CODIGO FROM SERIESDOCUMENTOS WHERE (EJERCICIO = :ParEjercicio)%1"), year,
        [&] { out[q.value(0).toInt()].incomingDocuments.insert(q.value(1).toString()); });
    // No order asked for: the records in the order the menu's dataset reads them.
    run(QStringLiteral("SELECT EMPRESA, IDSERIEFACTURAVENTA_N1, IDSERIEFACTURACOMPRA_N1, IDSERIEDOCUMENTO_N1, "
                       "SERIESFACTURAS_SN, SERIESDOCUMENTOS_SN, SERIESACTIVIDAD_SN, SERIESFILTROS_SN, ENLACECONTABLE_SN, "
                       "SERIESPREFERENCIAS_SN, SERIESPRODUCCION_SN FROM ASISTENTESERIES "
                       "WHERE (EJERCICIO = :ParEjercicio)%1"),
        year, [&] {
            if (q.value(0).isNull())
                return;
            auto flag = [&](int column) { return q.value(column).isNull() ? 0 : q.value(column).toInt(); };
            Record r{optionalInt(q.value(1)), optionalInt(q.value(2)), optionalInt(q.value(3)), {flag(4), flag(5), {}}};
            for (int i = 0; i < 5; ++i)
                r.flags.updates[size_t(i)] = flag(6 + i);
            out[q.value(0).toInt()].records.push_back(r);
        });
    return out;
}

/// The companies of `companies` whose run lock another run holds: each row of the lock
/// table is tried as the lock takes it (an update that does not wait), in a transaction
/// of the business connection that is rolled back at once. The company whose lock this
/// program holds is its own.
QSet<int> lockedCompanies(TFormPrincipal& m, const std::vector<Company>& companies) {
    QSet<int> locked;
    if (!db::metadata::tableExists(m.IBDNegocio, m.IBTNegocio, run_lock::kTable))
        return locked;
    const int own = m.runLock && m.runLock->held() ? m.commandLine.companyId : 0;
    db::Transaction probe(&m.IBDNegocio);
    probe.start();
    db::Statement tryLock(&m.IBDNegocio, &probe);
    tryLock.setSql(QStringLiteral("UPDATE %1 SET EMPRESA = EMPRESA WHERE EMPRESA = :ParEmpresa").arg(run_lock::kTable));
    for (const Company& c : companies) {
        if (c.id == own)
            continue;
        tryLock.setParam(QStringLiteral("ParEmpresa"), integer(c.id));
        try {
            tryLock.execute();
        } catch (const db::Error& e) {
            if (!zk::isConflictWithAnotherUser(e))
                throw;
            locked.insert(c.id);
        }
    }
    probe.rollback();
    return locked;
}

/// One stage's rows as the selection would hold them after "Proponer códigos", and what
/// the stage would take.
struct StagePlan {
    std::vector<series_selection::SelectionRow> rows;
    std::vector<int> outgoing;  ///< the outgoing id of each listed row, by position - 1 (0 for a series made by hand)
    QStringList codes;          ///< "A25 → A26"
    std::vector<int> taken;     ///< outgoing ids (a series made by hand: its own) of the rows taken, in order
    std::vector<size_t> takenRows;  ///< their indices in `rows`
};

/// Lists a stage as the selection loads it (the outgoing series not yet carried when
/// `onlyPending`, then the series made by hand still waiting), proposes its codes and
/// checks its ticked rows; the problems become the plan's reasons.
StagePlan planStage(const std::vector<Listed>& listed, const QSet<int>& carried, bool onlyPending,
                    const QList<new_series::LeftOver>& leftOver, const QSet<QString>& incoming, int year,
                    const QString& stageName, QStringList& reasons) {
    StagePlan s;
    for (const Listed& l : listed) {
        if (onlyPending && carried.contains(l.id))
            continue;
        s.rows.push_back({int(s.rows.size()) + 1, l.code, l.name, {}, {}, false, false, true});
        s.outgoing.push_back(l.id);
    }
    for (const new_series::LeftOver& d : leftOver) {
        s.rows.push_back({int(s.rows.size()) + 1, {}, {}, d.code, d.name, true, true, false});
        s.outgoing.push_back(d.id);
    }
    QList<series_selection::RowProblem> problems;
    for (const series_selection::RowProposal& p : series_selection::proposeRows(s.rows, {}, incoming, year, problems)) {
        series_selection::SelectionRow& r = s.rows[size_t(p.position - 1)];
        r.ticked = true;
        r.newCode = p.proposal.code;
        r.newDescription = p.proposal.description;
    }
    problems += series_selection::checkRows(s.rows, {}, year,
                                            [&incoming](const QString& code) { return incoming.contains(code); });
    for (const series_selection::RowProblem& p : problems)
        reasons << QStringLiteral("%1, %2: %3").arg(stageName, p.row, p.reason);
    for (size_t i = 0; i < s.rows.size(); ++i) {
        const series_selection::SelectionRow& r = s.rows[i];
        // Taken as the stage takes a row: ticked, with a code and a description.
        if (!r.ticked || series_selection::isBlank(r.newCode) || series_selection::isBlank(r.newDescription))
            continue;
        s.codes << (r.code.isEmpty() ? QStringLiteral("(nueva)") : r.code) + QStringLiteral(" → ") + r.newCode;
        s.taken.push_back(s.outgoing[i]);
        s.takenRows.push_back(i);
    }
    return s;
}

/// The document stage's searches of the wizard-run records, without writing: whether a
/// document series would find its incoming invoice series, or the invoice-series prompt
/// would have to ask for them. Follows the records as the stage links them, row by row.
class RecordLinks {
public:
    void add(std::optional<int> salesN1, std::optional<int> purchaseN1, bool linked) {
        const int at = int(m_linked.size());
        m_linked.push_back(linked);
        if (salesN1 && !m_firstBySales.contains(*salesN1))
            m_firstBySales.insert(*salesN1, at);
        if (purchaseN1 && !m_firstByPurchase.contains(*purchaseN1))
            m_firstByPurchase.insert(*purchaseN1, at);
    }
    /// A copied document series with these invoice links: false when the prompt would
    /// ask; otherwise the records are linked as the stage links them.
    bool link(std::optional<int> sales, std::optional<int> purchase) {
        const int s = sales ? m_firstBySales.value(*sales, -1) : -1;
        const int p = purchase ? m_firstByPurchase.value(*purchase, -1) : -1;
        bool editAllowed = true, purchaseFound = false;
        if (s >= 0 && m_linked[size_t(s)]) {
            // Linked to another document series already: a second record repeats it.
            editAllowed = false;
            purchaseFound = true;
        }
        if (p >= 0 && editAllowed)
            purchaseFound = true;
        if (s < 0 || !purchaseFound)
            return false;
        int own = -1;
        if (!m_linked[size_t(s)]) {
            m_linked[size_t(s)] = true;
            own = s;
        } else {
            m_linked.push_back(true);
        }
        if (p >= 0 && editAllowed && (!m_linked[size_t(p)] || p == own))
            m_linked[size_t(p)] = true;
        return true;
    }

private:
    std::vector<bool> m_linked;
    QHash<int, int> m_firstBySales, m_firstByPurchase;
};

void planProcessOne(TFormPrincipal& m, Plan& p, const CompanyData& d, const journal::RunState& run) {
    const int year = p.key.incomingYear;
    // Where the selection opens (series_selection::openingStage).
    bool invoiceStage = true, onlyPending = run.open;
    if (run.open) {
        invoiceStage = !run.invoiceStageDone;
    } else {
        for (const Record& r : d.records)
            if (r.flags.invoiceSeries == 1)
                invoiceStage = false;
    }
    QSet<int> carriedInvoices, carriedDocuments;
    for (const Record& r : d.records) {
        if (r.flags.invoiceSeries == 1 && r.salesN1)
            carriedInvoices.insert(*r.salesN1);
        if (r.flags.documentSeries == 1 && r.documentN1)
            carriedDocuments.insert(*r.documentN1);
    }
    StagePlan invoices;
    if (invoiceStage) {
        const QList<new_series::LeftOver> made =
            run.open ? new_series::leftOver(m, p.key, new_series::Kind::Invoice) : QList<new_series::LeftOver>{};
        invoices = planStage(d.invoices, carriedInvoices, onlyPending, made, d.incomingInvoices, year,
                             QStringLiteral("Facturas"), p.reasons);
        p.invoiceCodes = invoices.codes;
    }
    // The document stage lists only the series not yet carried once the run is open, as it
    // is as soon as the invoice stage has taken a series.
    const bool documentsOnlyPending = run.open || !invoices.taken.empty();
    const QList<new_series::LeftOver> made =
        run.open ? new_series::leftOver(m, p.key, new_series::Kind::Document) : QList<new_series::LeftOver>{};
    const StagePlan documents = planStage(d.documents, carriedDocuments, documentsOnlyPending, made,
                                          d.incomingDocuments, year, QStringLiteral("Documentos"), p.reasons);
    p.documentCodes = documents.codes;

    // The invoice series each document series would be linked to, as the stage finds them.
    RecordLinks links;
    for (const Record& r : d.records)
        links.add(r.salesN1, r.purchaseN1, r.flags.documentSeries != 0);
    for (int id : invoices.taken)
        links.add(id, id, false);
    QHash<int, const Listed*> byId;
    for (const Listed& l : d.documents)
        byId.insert(l.id, &l);
    for (size_t i = 0; i < documents.taken.size(); ++i) {
        const series_selection::SelectionRow& row = documents.rows[documents.takenRows[i]];
        // A series made by hand is taken as it is: nothing to ask.
        if (!row.listed)
            continue;
        const Listed* l = byId.value(documents.taken[i]);
        if (!l)
            continue;
        const bool proforma = l->internal == 1;
        if (!links.link(l->links[proforma ? 1 : 0], l->links[proforma ? 3 : 2]))
            p.reasons << QStringLiteral("Documentos, %1 - %2 → %3: sus series de facturas no se llevan al ejercicio %4 "
                                        "y habría que elegirlas a mano")
                             .arg(row.code, row.description, row.newCode)
                             .arg(year);
    }
    if (p.outgoingInvoices + p.outgoingDocuments == 0)
        p.reasons << QStringLiteral("el ejercicio %1 no tiene series de la empresa: no hay series que duplicar")
                         .arg(p.key.outgoingYear());
}

void planAccountingLink(Plan& p, const std::function<const AccountingYears&(const QString&)>& yearsAt) {
    const Company& c = p.company;
    const QString year = QString::number(p.key.incomingYear);
    auto pending = [&p](const QString& why) {
        p.linkPending = true;
        p.accountingLink = why;
    };
    if (c.accountingCompany.isEmpty())
        return pending(QStringLiteral("la ficha de la empresa no indica su empresa de Zubal4 SQL"));
    const QString path = accountingAdminPathOf(c);
    if (path.isEmpty())
        return pending(QStringLiteral("la ficha de la empresa no indica la máquina central de Zubal4 SQL"));
    const AccountingYears& lists = yearsAt(path);
    if (!lists.read)
        return pending(QStringLiteral("no se ha podido abrir el Administrador de Zubal4 SQL (%1)").arg(lists.error));
    const auto years = lists.yearsByCompany.constFind(c.accountingCompany);
    if (years == lists.yearsByCompany.constEnd())
        return pending(QStringLiteral("el Administrador de Zubal4 SQL no lista la empresa «%1»").arg(c.accountingCompany));
    if (!years->contains(year))
        return pending(QStringLiteral("el Administrador de Zubal4 SQL no tiene el ejercicio %1 de «%2»")
                           .arg(year, c.accountingCompany));
    p.accountingLink = QStringLiteral("«%1» %2").arg(c.accountingCompany, year);
}

QString numbered(const QList<int>& processes) {
    QStringList items;
    for (int p : processes)
        items << QString::number(p);
    if (items.size() < 2)
        return items.join(QString());
    const QString last = items.takeLast();
    return items.join(QStringLiteral(", ")) + QStringLiteral(" y ") + last;
}

} // namespace

QString Company::label() const { return QStringLiteral("%1 - %2").arg(id).arg(name); }

std::vector<Company> listCompanies(TFormPrincipal& m) {
    std::vector<Company> out;
    db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
    q.setSql(QStringLiteral("SELECT IDEMPRESAS, GRUPOEMPRESAS, CODIGO, NOMBRE, PROGRAMACONTABLE, NOMBREEJERCICIOZ4, "
                            "MAQUINACENTRALZ4 FROM EMPRESAS ORDER BY GRUPOEMPRESAS, CODIGO, IDEMPRESAS"));
    q.open();
    while (q.fetch())
        out.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString().trimmed(), q.value(3).toString(),
                       q.value(4).toString(), q.value(5).toString(), q.value(6).toString()});
    return out;
}

AccountingYears readAccountingYears(TFormPrincipal& m, const QString& path) {
    AccountingYears out;
    try {
        db::Connection c;
        c.setDatabaseName(path);
        c.params() << QStringLiteral("user_name=") + m.commandLine.userName
                   << QStringLiteral("password=") + m.commandLine.password;
        c.connect();
        db::Transaction t(&c);
        t.start();
        // The companies SYSDBA may use and, of each, the years SYSDBA may use: what the
        // link's company and year lists offer.
        db::Statement q(&c, &t);
        q.sql() = QStringList{
            QStringLiteral("SELECT EMP.NOMBRE, E.EJERCICIO"), QStringLiteral("FROM USUARIOSACCESO UA"),
            QStringLiteral("INNER JOIN USUARIOS USU ON (UA.ID_USUARIO_USUA = USU.IDUSUARIOS_USU)"),
            QStringLiteral("INNER JOIN EMPRESAS EMP ON (UA.ID_EMPRESA_USUA = EMP.IDEMPRESAS)"),
            QStringLiteral("LEFT OUTER JOIN EJERCICIOS E ON ((E.IDEJERCICIOS = UA.ID_EJERCICIO_USUA) AND "
                           "(E.ID_EMPRESAS = UA.ID_EMPRESA_USUA))"),
            QStringLiteral("WHERE (USU.USUARIO_USU = \"SYSDBA\")")};
        q.open();
        while (q.fetch()) {
            QSet<QString>& years = out.yearsByCompany[q.value(0).toString()];
            if (!q.value(1).isNull())
                years.insert(q.value(1).toString());
        }
        q.close();
        t.commit();
        c.disconnect();
        out.read = true;
    } catch (const std::exception& e) {
        out.read = false;
        out.error = zk::errorText(e);
    }
    return out;
}

QString accountingAdminPathOf(const Company& c) {
    if (c.centralMachine.isEmpty())
        return {};
    WizardValues v;
    std::tie(v.centralServer, v.centralShare) = admin::centralServerAndShare(c.centralMachine);
    return admin::accountingAdminPath(v);
}

QString processName(int process) {
    switch (process) {
    case 1: return QStringLiteral("Nuevas series");
    case 2: return QStringLiteral("Series/Actividad");
    case 3: return QStringLiteral("Filtros modo lista");
    case 4: return QStringLiteral("Enlace Zubal4 SQL");
    case 5: return QStringLiteral("Preferencias");
    case 6: return QStringLiteral("Fabricación");
    default: return {};
    }
}

QString Plan::doneText() const {
    if (allDone)
        return QStringLiteral("todos");
    QList<int> done;
    for (size_t p = 0; p < states.size(); ++p)
        if (states[p].done)
            done << int(p) + 1;
    return done.isEmpty() ? QStringLiteral("ninguno") : numbered(done);
}

QString Plan::willDo() const {
    if (allDone)
        return QStringLiteral("nada: ya está abierta");
    if (!reasons.isEmpty())
        return QStringLiteral("no se abre: ") + reasons.first() +
               (reasons.size() > 1 ? QStringLiteral(" (y %1 motivos más)").arg(reasons.size() - 1) : QString());
    QStringList parts;
    if (processOne)
        parts << QStringLiteral("crea %1 series de facturas y %2 de documentos")
                     .arg(invoiceCodes.size())
                     .arg(documentCodes.size());
    QList<int> run = updates;
    if (linkPending)
        run.removeAll(4);
    if (!run.isEmpty())
        parts << (run.size() == 1 ? QStringLiteral("proceso ") : QStringLiteral("procesos ")) + numbered(run);
    if (linkApplies)
        parts << (linkPending ? QStringLiteral("enlace contable pendiente: ") : QStringLiteral("enlace contable ")) +
                     accountingLink;
    return parts.join(QStringLiteral("; "));
}

QString lockedReason() {
    return QStringLiteral("otra ejecución del asistente tiene abierta la empresa en este momento");
}

std::vector<Plan> plan(TFormPrincipal& m, int year, const std::vector<Company>& companies, const PlanOptions& options) {
    std::vector<Plan> out;
    if (companies.empty())
        return out;
    const std::map<int, CompanyData> data =
        readCompanies(m, year, companies.size() == 1 ? std::optional<int>(companies.front().id) : std::nullopt);
    const QSet<int> locked = options.probeLocks ? lockedCompanies(m, companies) : QSet<int>{};
    // Each accounting administrator is read once, however many companies it serves.
    std::map<QString, AccountingYears> administrators;
    auto yearsAt = [&](const QString& path) -> const AccountingYears& {
        auto it = administrators.find(path);
        if (it == administrators.end())
            it = administrators
                     .emplace(path, options.accountingReader ? options.accountingReader(path)
                                                             : readAccountingYears(m, path))
                     .first;
        return it->second;
    };
    static const CompanyData kNone;
    for (const Company& c : companies) {
        Plan p;
        p.company = c;
        p.key = RunKey{c.id, c.group, year};
        const auto found = data.find(c.id);
        const CompanyData& d = found == data.end() ? kNone : found->second;
        p.outgoingInvoices = int(d.invoices.size());
        p.outgoingDocuments = int(d.documents.size());
        std::vector<process_states::RecordFlags> flags;
        for (const Record& r : d.records)
            flags.push_back(r.flags);
        const auto runs = m.journal.runStates(p.key);
        p.states = process_states::fromRecords(flags, runs, c.accountingProgram);
        p.allDone = process_states::allDone(p.states, c.accountingProgram);
        if (!p.allDone) {
            p.processOne = p.states[0].enabled && !p.states[0].done;
            if (p.processOne)
                planProcessOne(m, p, d, runs[1]);
            for (int process = 2; process <= 6; ++process)
                if (!p.states[size_t(process - 1)].done &&
                    (process != 4 || c.accountingProgram == process_states::kZubal))
                    p.updates << process;
            p.linkApplies = p.updates.contains(4);
            if (p.linkApplies)
                planAccountingLink(p, yearsAt);
            if (locked.contains(c.id))
                p.reasons.prepend(lockedReason());
        }
        out.push_back(std::move(p));
    }
    return out;
}

} // namespace company_run
