/*
 * Lists the companies with what opening the incoming year would do for each, and runs the opening
 * for the ticked ones. refresh reads m_plans and lays out one table row per plan, so a row number
 * is also an index into m_plans, and the other methods rely on that. openYear hands the ticked
 * companies to many_companies::run, which reports back through WindowProgress. That class
 * dispatches window events from inside the run, so Cancelar and closing just set flags, while
 * setRunning disables the other controls. A completed run or undo is followed by another refresh.
 */
#include "wizard/VariasEmpresas.h"

#include "components/Dialogs.h"
#include "components/ErrorText.h"
#include "components/zkButton.h"
#include "components/data/SqlCursor.h"
#include "opening/CompanyRun.h"
#include "opening/Principal.h"
#include "opening/RunLock.h"
#include "opening/Undo.h"
#include "ui_VariasEmpresas.h"
#include "wizard/DialogLook.h"
#include "wizard/InformeApertura.h"
#include "wizard/InformeVariasEmpresas.h"
#include "wizard/ListaProblemas.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QShowEvent>
#include <QTableWidgetItem>


using company_run::Company;
using company_run::Plan;

namespace {

// The values are the table's column numbers, so their order must match the columns laid out in the
// form.
enum Column { Tick, Id, Code, Name, Group, Invoices, Documents, Done, WillDo, Result };

QString escaped(const QString& s) { return s.toHtmlEscaped(); }

// Joins first and escapes afterwards, since the result goes into HTML; an empty list gives a word
// instead of a gap.
QString listed(const QStringList& items) {
    if (items.isEmpty())
        return QStringLiteral("ninguna");
    return escaped(items.join(QStringLiteral(", ")));
}

} // namespace

/// Where the run is, on the window's bar and line. The line is redrawn, and the window's
/// messages dispatched, at most every kRedrawMs milliseconds: often enough for the window
/// to answer Cancelar and to repaint, seldom enough to cost the run nothing it shows.
class TFormVariasEmpresas::WindowProgress : public many_companies::Progress {
public:
    explicit WindowProgress(TFormVariasEmpresas& window) : m_window(window) { m_clock.start(); }
    // The index counts from 0 and the text from 1: index 0 of 3 shows "Empresa 1 de 3" with the
    // bar at 0 of 3. The process and row of the company before are cleared so that they do not
    // show beside the new name.
    void company(int index, int count, const Company& c) override {
        m_window.ui->BarraProgreso->setMaximum(count);
        m_window.ui->BarraProgreso->setValue(index);
        m_company = QStringLiteral("Empresa %1 de %2: %3").arg(index + 1).arg(count).arg(c.label());
        m_process.clear();
        m_row.clear();
        pump(true);
    }
    void process(int process) override {
        m_process = QStringLiteral("proceso %1 (%2)").arg(process).arg(company_run::processName(process));
        m_row.clear();
        pump(true);
    }
    // With no rows to count, the row part is dropped from the line. Rows may follow each other
    // quickly, so this call leaves the redraw to the clock, while the other steps force it.
    void row(int row, int rows) override {
        m_row = rows > 0 ? QStringLiteral("fila %1 de %2").arg(row).arg(rows) : QString();
        pump(false);
    }
    void companyDone(const company_run::Outcome& outcome) override {
        // The outcome is stored before fillRow, which reads it from m_outcomes for the result
        // column.
        m_window.m_outcomes[outcome.company.id] = outcome;
        if (const int r = m_window.rowOf(outcome.company.id); r >= 0)
            m_window.fillRow(r);
        m_window.ui->BarraProgreso->setValue(m_window.ui->BarraProgreso->value() + 1);
        pump(true);
    }

private:
    static constexpr int kRedrawMs = 40;
    void pump(bool now) {
        // Rows reported 10, 25 and 45 ms after the last redraw give one redraw, at 45; the texts
        // of the first two are simply replaced.
        if (!now && m_clock.elapsed() < kRedrawMs)
            return;
        QStringList parts{m_company};
        if (!m_process.isEmpty())
            parts << m_process;
        if (!m_row.isEmpty())
            parts << m_row;
        m_window.ui->LabelProgreso->setText(parts.join(QStringLiteral(", ")));
        // Clicks are handled here, in the middle of the run. A handler that changed m_plans or
        // started a second run from this point would pull the data from under the first, which is
        // why setRunning disables those controls.
        QCoreApplication::processEvents();
        // Restarted after the dispatch, so time spent handling events does not count towards the
        // next interval.
        m_clock.restart();
    }
    TFormVariasEmpresas& m_window;
    QElapsedTimer m_clock;
    QString m_company, m_process, m_row;
};

TFormVariasEmpresas::TFormVariasEmpresas(TFormPrincipal& module, const RunKey& key, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFormVariasEmpresas>()), m_module(module), m_key(key) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TFormVariasEmpresas"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    ui->Image1->setPixmap(headerPicture());
    ui->LabelTitulo->setText(QStringLiteral("      Abrir varias empresas: ejercicio entrante %1").arg(key.incomingYear));
    ui->LabelExplicacion->setText(
        QStringLiteral("Marque con la barra espaciadora o con un clic las empresas cuyo ejercicio %1 desea abrir. Cada "
                       "una se abre como si se abriera sola desde su menú: todas sus series del ejercicio %2 con los "
                       "códigos de «Proponer códigos» y los procesos de actualización. Una empresa con algún motivo "
                       "no se abre.")
            .arg(key.incomingYear)
            .arg(key.outgoingYear()));
    QTableWidget* table = ui->TablaEmpresas;
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setStretchLastSection(true);
    const std::pair<int, int> widths[] = {{Tick, 26},     {Id, 60},        {Code, 60}, {Name, 220}, {Group, 50},
                                          {Invoices, 60}, {Documents, 80}, {Done, 90}, {WillDo, 260}};
    for (auto [column, width] : widths)
        table->setColumnWidth(column, width);
    table->installEventFilter(this);
    ui->Divisor->setStretchFactor(0, 3);
    ui->Divisor->setStretchFactor(1, 1);
    ui->BarraProgreso->setValue(0);
    ui->BotonCancelar->setEnabled(false);
    ui->BotonInforme->setEnabled(false);
    // Without these two lines, Enter pressed elsewhere in the dialog could press this button and
    // begin an opening.
    ui->BotonAbrir->setDefault(false);
    ui->BotonAbrir->setAutoDefault(false);

    showProblems = [this](const QString& explanation, const QList<series_selection::RowProblem>& problems) {
        TFormListaProblemas list(explanation, problems, this);
        list.setWindowTitle(QStringLiteral("  Empresas que no se abren"));
        list.exec();
    };
    // The id is looked up in the present plans, so a link to a company no longer listed opens
    // nothing. The focus object lives until the report window is closed, because that window works
    // through the same module.
    showCompanyReport = [this](int companyId) {
        const int r = rowOf(companyId);
        if (r < 0)
            return;
        const Company& c = m_plans[size_t(r)].company;
        const company_run::CompanyFocus focus(m_module, c.id, c.group);
        TFormInformeApertura window(m_module, keyOf(c), this);
        window.exec();
    };
    showRunReport = [this](const many_companies::Run& run) {
        TFormInformeVariasEmpresas window(many_companies::title(run), many_companies::html(run), this);
        window.showCompanyReport = [this](int id) { showCompanyReport(id); };
        window.exec();
    };

    connect(table, &QTableWidget::currentCellChanged, this, [this] { showDetail(); });
    connect(ui->BotonMarcarPendientes, &QPushButton::clicked, this, [this] { tickPending(); });
    connect(ui->BotonDesmarcar, &QPushButton::clicked, this, [this] {
        for (const Plan& p : m_plans)
            setTicked(p.company.id, false);
    });
    connect(ui->BotonVistaPrevia, &QPushButton::clicked, this, [this] { preview(); });
    connect(ui->BotonAbrir, &QPushButton::clicked, this, [this] { openYear(); });
    connect(ui->BotonInformeEmpresa, &QPushButton::clicked, this, [this] { reportOfCurrent(); });
    connect(ui->BotonDeshacer, &QPushButton::clicked, this, [this] { undoCurrent(); });
    connect(ui->BotonInforme, &QPushButton::clicked, this, [this] {
        if (m_lastRun)
            showRunReport(*m_lastRun);
    });
    // Just raises the flag; the run asks for it through the callable that openYear passes and
    // stops by itself.
    connect(ui->BotonCancelar, &QPushButton::clicked, this, [this] { m_stop = true; });
    connect(ui->BotonCerrar, &QPushButton::clicked, this, [this] { reject(); });
}

TFormVariasEmpresas::~TFormVariasEmpresas() = default;

// The company and group come from the row, the incoming year from the key the window was opened
// with.
RunKey TFormVariasEmpresas::keyOf(const Company& c) const { return RunKey{c.id, c.group, m_key.incomingYear}; }

void TFormVariasEmpresas::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show event comes from the window system, such as on restoring a minimised
    // window. With m_shown it keeps the plans from being read again after the first showing.
    if (!event->spontaneous() && !m_shown) {
        m_shown = true;
        refresh();
    }
}

bool TFormVariasEmpresas::eventFilter(QObject* watched, QEvent* event) {
    // The space bar ticks the current row, wherever its cell is.
    if (watched == ui->TablaEmpresas && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space && !m_running) {
        const int r = ui->TablaEmpresas->currentRow();
        if (r >= 0)
            setTicked(m_plans[size_t(r)].company.id, !ticked().contains(m_plans[size_t(r)].company.id));
        // The key is consumed here. If it went on to the table with the current cell in the tick
        // column, the table would toggle the box itself and cancel the change just made.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFormVariasEmpresas::refresh() {
    // Taken before m_plans is replaced, because ticked pairs the table's rows with the plans. The
    // ticks are kept by company id: if company 7 moves from row 2 to row 5, its tick moves with
    // it, and a company that has left the list loses its tick.
    const QList<int> before = ticked();
    const zk::SqlWaitCursor busy;
    m_plans = company_run::plan(m_module, m_key.incomingYear, company_run::listCompanies(m_module), planOptions);
    QTableWidget* table = ui->TablaEmpresas;
    const int current = table->currentRow();
    table->setUpdatesEnabled(false);
    table->setRowCount(int(m_plans.size()));
    for (int r = 0; r < int(m_plans.size()); ++r) {
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        tick->setCheckState(before.contains(m_plans[size_t(r)].company.id) ? Qt::Checked : Qt::Unchecked);
        table->setItem(r, Tick, tick);
        fillRow(r);
    }
    table->setUpdatesEnabled(true);
    // The current place is kept by row number, not by company. On the first load it is -1, and
    // after a shrink it may be past the end, say 8 with 5 rows left; both go to row 0.
    if (table->rowCount() > 0)
        table->setCurrentCell(current >= 0 && current < table->rowCount() ? current : 0, Name);
    // Called outright because setCurrentCell on the cell that is already current sends no signal,
    // and the detail would go on showing the old plan.
    showDetail();
}

// Rewrites the texts of one row from its plan and its outcome, leaving the tick cell alone.
// refresh uses it for the whole table and WindowProgress for the company just finished.
void TFormVariasEmpresas::fillRow(int r) {
    QTableWidget* table = ui->TablaEmpresas;
    const Plan& p = m_plans[size_t(r)];
    const Company& c = p.company;
    auto set = [&](int column, const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        QTableWidgetItem* item = table->item(r, column);
        // Items are created on the first fill and reused afterwards, so each property that depends
        // on the plan has to be set both ways.
        if (!item) {
            item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            table->setItem(r, column, item);
        }
        item->setText(text);
        item->setTextAlignment(align);
        // The company the program was started for stands out.
        if (c.id == m_key.companyId) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
        }
        return item;
    };
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    set(Id, QString::number(c.id), right);
    set(Code, c.code);
    set(Name, c.name);
    set(Group, QString::number(c.group), right);
    set(Invoices, QString::number(p.outgoingInvoices), right);
    set(Documents, QString::number(p.outgoingDocuments), right);
    set(Done, p.doneText());
    QTableWidgetItem* willDo = set(WillDo, p.willDo());
    willDo->setToolTip(p.reasons.join(QStringLiteral("\n")));
    // The empty brush puts the default colour back on a reused item whose company no longer has
    // reasons.
    willDo->setForeground(p.reasons.isEmpty() ? QBrush() : QBrush(QColor(160, 0, 0)));
    const auto outcome = m_outcomes.find(c.id);
    // A company without an outcome gets an empty cell. Otherwise the status stands alone, or is
    // followed by its reasons as in "status: first; second".
    QTableWidgetItem* result =
        set(Result, outcome == m_outcomes.end()
                        ? QString()
                        : company_run::statusText(outcome->second.status) +
                              (outcome->second.reasons.isEmpty()
                                   ? QString()
                                   : QStringLiteral(": ") + outcome->second.reasons.join(QStringLiteral("; "))));
    result->setToolTip(result->text());
}

// Gives -1 for a company that is not in the plans; callers must test for it before indexing.
int TFormVariasEmpresas::rowOf(int companyId) const {
    for (size_t r = 0; r < m_plans.size(); ++r)
        if (m_plans[r].company.id == companyId)
            return int(r);
    return -1;
}

QList<int> TFormVariasEmpresas::ticked() const {
    QList<int> out;
    // Bounded by both the table and the plans, so that a row without a plan is never read, as
    // before the first refresh.
    for (int r = 0; r < ui->TablaEmpresas->rowCount() && r < int(m_plans.size()); ++r)
        if (const QTableWidgetItem* item = ui->TablaEmpresas->item(r, Tick); item && item->checkState() == Qt::Checked)
            out << m_plans[size_t(r)].company.id;
    return out;
}

void TFormVariasEmpresas::setTicked(int companyId, bool on) {
    const int r = rowOf(companyId);
    // An unknown company ends as a null item and nothing is changed.
    if (QTableWidgetItem* item = r < 0 ? nullptr : ui->TablaEmpresas->item(r, Tick))
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Sets the ticks to exactly the pending companies: ticks the user had put on others are removed.
void TFormVariasEmpresas::tickPending() {
    const QList<int> pending = many_companies::pending(m_plans);
    for (const Plan& p : m_plans)
        setTicked(p.company.id, pending.contains(p.company.id));
}

// The pointer leads into m_plans and is invalid once refresh replaces them; copy the company if it
// is needed longer.
const Company* TFormVariasEmpresas::currentCompany() const {
    const int r = ui->TablaEmpresas->currentRow();
    return r < 0 || r >= int(m_plans.size()) ? nullptr : &m_plans[size_t(r)].company;
}

void TFormVariasEmpresas::showDetail() {
    const int r = ui->TablaEmpresas->currentRow();
    // No current row, or one beyond the plans, as can happen while the table is being rebuilt: the
    // detail is emptied.
    if (r < 0 || r >= int(m_plans.size())) {
        ui->TextoDetalle->clear();
        return;
    }
    const Plan& p = m_plans[size_t(r)];
    QString html = QStringLiteral("<p><b>%1</b> (grupo %2)</p>").arg(escaped(p.company.label())).arg(p.company.group);
    // Both texts go into a single arg call, so a "%2" occurring inside the first is not mistaken
    // for the second place.
    html += QStringLiteral("<p>Procesos hechos: %1. Se hará: %2.</p>").arg(escaped(p.doneText()), escaped(p.willDo()));
    if (p.processOne)
        html += QStringLiteral("<p>Series de facturas: %1<br>Series de documentos: %2</p>")
                    .arg(listed(p.invoiceCodes), listed(p.documentCodes));
    if (p.linkApplies)
        html += QStringLiteral("<p>Enlace contable: %1%2</p>")
                    .arg(p.linkPending ? QStringLiteral("queda pendiente, ") : QString(), escaped(p.accountingLink));
    if (!p.reasons.isEmpty()) {
        html += QStringLiteral("<p style=\"color: #a00000\">No se abre:</p><ul>");
        for (const QString& reason : p.reasons)
            html += QStringLiteral("<li>") + escaped(reason) + QStringLiteral("</li>");
        html += QStringLiteral("</ul>");
    }
    // m_outcomes is cleared when a run starts and loses a company that is undone, so this part
    // speaks of the latest run in this window.
    if (const auto o = m_outcomes.find(p.company.id); o != m_outcomes.end()) {
        html += QStringLiteral("<p><b>Última ejecución: %1</b></p>").arg(escaped(company_run::statusText(o->second.status)));
        QStringList lines = o->second.reasons + o->second.notes;
        if (!o->second.invoicesCreated.isEmpty())
            lines << QStringLiteral("Series de facturas creadas: ") + o->second.invoicesCreated.join(QStringLiteral(", "));
        if (!o->second.documentsCreated.isEmpty())
            lines << QStringLiteral("Series de documentos creadas: ") +
                         o->second.documentsCreated.join(QStringLiteral(", "));
        html += QStringLiteral("<ul>");
        for (const QString& line : lines)
            html += QStringLiteral("<li>") + escaped(line) + QStringLiteral("</li>");
        html += QStringLiteral("</ul>");
    }
    ui->TextoDetalle->setHtml(html);
}

QList<series_selection::RowProblem> TFormVariasEmpresas::tickedProblems() const {
    QList<series_selection::RowProblem> problems;
    const QList<int> chosen = ticked();
    for (int r = 0; r < int(m_plans.size()); ++r) {
        const Plan& p = m_plans[size_t(r)];
        // One entry per reason, with the position counted from 1: a ticked company at index 4 with
        // two reasons gives two entries at position 5. Unticked companies are left out even when
        // they have reasons.
        if (chosen.contains(p.company.id))
            for (const QString& reason : p.reasons)
                problems.append({r + 1, p.company.label(), reason});
    }
    return problems;
}

const QString TFormVariasEmpresas::kProblemsIntro =
    QStringLiteral("Estas empresas marcadas no se abrirán. Ábralas solas desde su menú para resolverlo:");

void TFormVariasEmpresas::preview() {
    if (ticked().isEmpty()) {
        zk::showMessage(QStringLiteral("Marque las empresas que desea abrir, con la barra espaciadora o con un clic."));
        return;
    }
    // Judged on the plans as last read; unlike openYear, the preview does not refresh them.
    const QList<series_selection::RowProblem> problems = tickedProblems();
    if (problems.isEmpty())
        zk::showMessage(QStringLiteral("Nada detiene a las empresas marcadas."));
    else
        showProblems(kProblemsIntro, problems);
}

void TFormVariasEmpresas::setRunning(bool on) {
    m_running = on;
    // The table is disabled with the buttons, since events are dispatched during the run and a
    // changed tick or row would no longer match what is being run.
    for (QWidget* w : std::initializer_list<QWidget*>{ui->BotonMarcarPendientes, ui->BotonDesmarcar, ui->BotonVistaPrevia,
                                                      ui->BotonAbrir, ui->BotonInformeEmpresa, ui->BotonDeshacer,
                                                      ui->BotonInforme, ui->BotonCerrar, ui->TablaEmpresas})
        w->setEnabled(!on);
    ui->BotonCancelar->setEnabled(on);
    // The loop above has just enabled this button with the rest; it stays enabled only if there is
    // a run to report.
    if (!on)
        ui->BotonInforme->setEnabled(m_lastRun.has_value());
}

void TFormVariasEmpresas::openYear() {
    if (m_running)
        return;
    // Taken before the refresh, which keeps the ticks of companies still listed. The plans read
    // afterwards are matched against these ids.
    const QList<int> chosen = ticked();
    if (chosen.isEmpty()) {
        zk::showMessage(QStringLiteral("Marque las empresas que desea abrir, con la barra espaciadora o con un clic."));
        return;
    }
    // What stops a company is read again: the list may have been shown a while.
    refresh();
    int runnable = 0;
    // Counts for the question only. With 5 ticked and 3 of them runnable it asks about 3, while
    // the list built below holds all 5.
    for (const Plan& p : m_plans)
        if (chosen.contains(p.company.id) && p.runnable())
            ++runnable;
    if (const QList<series_selection::RowProblem> problems = tickedProblems(); !problems.isEmpty())
        showProblems(kProblemsIntro, problems);
    if (runnable == 0) {
        zk::showMessage(QStringLiteral("Ninguna de las empresas marcadas tiene nada que abrir."));
        return;
    }
    if (!zk::askYesNo(QStringLiteral("¿Abrir el ejercicio %1 de %2 %3? Se abre una empresa tras otra; «Cancelar» "
                                     "detiene la ejecución en la fila en la que esté.")
                          .arg(m_key.incomingYear)
                          .arg(runnable)
                          .arg(runnable == 1 ? QStringLiteral("empresa") : QStringLiteral("empresas"))))
        return;
    std::vector<Company> companies;
    for (const Plan& p : m_plans)
        if (chosen.contains(p.company.id))
            companies.push_back(p.company);
    // A Cancelar left over from an earlier run would otherwise stop this one at once.
    m_stop = false;
    m_outcomes.clear();
    // Must come before the run, whose first progress call already dispatches clicks.
    setRunning(true);
    WindowProgress progress(*this);
    try {
        // The callable reads m_stop anew at each call, so a click handled in between is seen. If
        // the run throws, the assignment does not take place and m_lastRun keeps the run before
        // it.
        m_lastRun = many_companies::run(m_module, m_key.incomingYear, companies, [this] { return m_stop; }, progress,
                                        planOptions);
    } catch (const std::exception& e) {
        setRunning(false);
        zk::showError(zk::errorText(e));
        return;
    }
    // The bar is filled when the run returns, also after a cancelled one; the line beside it tells
    // how it went.
    ui->BarraProgreso->setValue(ui->BarraProgreso->maximum());
    ui->LabelProgreso->setText(m_lastRun->summary());
    // Comes after m_lastRun is set, because setRunning decides from it whether the report button
    // is enabled.
    setRunning(false);
    refresh();
    // Closing was asked for during the run and put off until now, so the window goes without
    // showing the report.
    if (m_closeAfterRun) {
        QDialog::reject();
        return;
    }
    showRunReport(*m_lastRun);
}

void TFormVariasEmpresas::reportOfCurrent() {
    if (const Company* c = currentCompany())
        showCompanyReport(c->id);
}

void TFormVariasEmpresas::undoCurrent() {
    const Company* current = currentCompany();
    if (!current || m_running)
        return;
    // A copy, because the pointer leads into m_plans and the refresh at the end replaces them.
    const Company c = *current;
    const RunKey key = keyOf(c);
    // The undo writes as a process does: not while another run has the company.
    QString holder;
    // The lock is held until the method returns, so it covers the questions, the undo and the
    // refresh. Null means it was not obtained, and holder may then name who has it.
    const auto lock = company_run::lockCompany(m_module, c.id, &holder);
    if (!lock) {
        zk::showMessage(QStringLiteral("El asistente ya se está ejecutando para la empresa %1 en otro puesto o en otra "
                                       "ventana%2. Espere a que termine.")
                            .arg(c.label(), holder.isEmpty() ? QString() : QStringLiteral(" (") + holder + QLatin1Char(')')));
        return;
    }
    if (!lock->stillHeld()) {
        zk::showMessage(QStringLiteral("No se deshace la apertura de %1: %2.").arg(c.label(), company_run::lockLostReason()));
        return;
    }
    {
        // Declared in a block of its own so that the focus on this company ends before refresh
        // plans the whole list, while the lock is still held.
        const company_run::CompanyFocus focus(m_module, c.id, c.group);
        const undo::Availability available = undo::availability(m_module, key);
        if (available == undo::Availability::BeforeJournal) {
            zk::showMessage(undo::kBeforeJournalTip);
            return;
        }
        if (available == undo::Availability::Nothing) {
            zk::showMessage(QStringLiteral("La empresa %1 no tiene nada que deshacer en el ejercicio %2.")
                                .arg(c.label())
                                .arg(key.incomingYear));
            return;
        }
        // False means the undo was not carried out on request, so the list stays as it is. True
        // also covers an undo that ended in a refusal, and the plans are then read again.
        if (!TFormInformeApertura::askAndUndo(m_module, key, c.name, this))
            return;
    }
    // The outcome of the last run no longer describes a company whose opening was undone, so its
    // result cell and detail are emptied by the refresh.
    m_outcomes.erase(c.id);
    refresh();
}

// Cerrar, Esc and the window's close button all lead here. During a run the window must stay,
// since the run is still using it, so the wish is noted and openYear closes it once the run has
// returned.
void TFormVariasEmpresas::reject() {
    if (m_running) {
        m_stop = true;
        m_closeAfterRun = true;
        return;
    }
    QDialog::reject();
}
