/*
 * Proposes and checks the new codes and descriptions for the series ticked for duplication, and
 * words the results for the screen. readRows first turns the table into plain rows, and the rules
 * work on those, asking the database just for the codes the incoming year already has.
 * proposeCodes runs proposals through the filters and writes the survivors back into the table,
 * whereas checkTickedRows writes nothing and returns the reasons against what is ticked. Rows are
 * known by their 1-based position, shared by doneRows, the problems and setRecNo, so the table
 * must keep its order between reading and writing. The last functions tell from the wizard-run
 * records and the journal how far process 1 has come.
 */
#include "opening/SelectionChecks.h"
#include "opening/ReportPage.h"

#include "opening/RunKey.h"

#include "opening/Journal.h"
#include "opening/Principal.h"
#include "db/Win1252.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace series_selection {

namespace {

using zk::DataSet;
using zk::Value;

QString label(const SelectionRow& row) {
    // A row without an outgoing code was added by the user, so its new code and description are
    // all there is to name it by.
    if (row.code.isEmpty())
        return row.newCode + QStringLiteral(" - ") + row.newDescription;
    return row.code + QStringLiteral(" - ") + row.description;
}

/// The codes of the company's series of `year` (invoice or document series).
QSet<QString> existingCodes(TFormPrincipal& m, const RunKey& key, bool documents) {
    db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
    // Invoice and document series are looked up in their own tables, so the same code in the other
    // kind is no clash.
    q.setSql(documents ? QStringLiteral("SELECT CODIGO FROM SERIESDOCUMENTOS WHERE (EMPRESA = :ParIdEmpresa) AND "
                                        "(EJERCICIO = :ParEjercicio)")
                       : QStringLiteral("SELECT CODIGO FROM SERIESFACTURAS WHERE (EMPRESA = :ParIdEmpresa) AND "
                                        "(EJERCICIO = :ParEjercicio)"));
    q.setParam(QStringLiteral("ParIdEmpresa"), Value(int32_t(key.companyId)));
    q.setParam(QStringLiteral("ParEjercicio"), Value(int32_t(key.incomingYear)));
    q.open();
    // The set compares codes exactly: "a26" does not count as taken because "A26" exists.
    QSet<QString> codes;
    while (q.fetch())
        codes.insert(q.value(0).toString());
    return codes;
}

const QString kNoSeriesReason =
    QStringLiteral("no corresponde a ninguna serie: use «Añadir nueva Serie» para crear una serie nueva");

QString existsText(const QString& code, int year) {
    return QStringLiteral("ya existe una serie %1 en el ejercicio %2").arg(code).arg(year);
}

} // namespace

// Text made of spaces alone counts as missing, which isEmpty would let through.
bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

// Reads every row by index without moving the current record, so the grid and the panel that
// writes into the current row are not disturbed. Field positions are looked up once, before the
// loop, and not for every row.
std::vector<SelectionRow> readRows(const DataSet& rx) {
    auto index = [&](const char* name) { return size_t(rx.fieldByName(QLatin1String(name)).index()); };
    const size_t code = index("Codigo"), description = index("Descripcion"), ticked = index("Seleccionar"),
                 newCode = index("CodigoNuevo"), newDescription = index("DescripcionNueva"),
                 newInvoice = index("IdNuevaSerieFactura"), newDocument = index("IdNuevaSerieDocumento"),
                 oldInvoice = index("IdSerieFactura"), oldDocument = index("IdSerieDocumento");
    std::vector<SelectionRow> rows;
    rows.reserve(size_t(rx.recordCount()));
    for (int r = 0; r < rx.recordCount(); ++r) {
        // The row being edited shows its buffer, as the grid does.
        const bool current = rx.editing() && rx.currentRow() == r;
        auto value = [&](size_t i) { return current ? rx.field(int(i)).value() : rx.recordAt(r).at(i); };
        // The values follow the order of SelectionRow's members. Positions start at 1, as setRecNo
        // expects, while r starts at 0. A null tick counts as not ticked, and either id, invoice
        // or document, is enough to say that the row has a new series or comes from an old one.
        rows.push_back({r + 1, value(code).toString(), value(description).toString(), value(newCode).toString(),
                        value(newDescription).toString(), !value(ticked).isNull() && value(ticked).toInt() == 1,
                        !value(newInvoice).isNull() || !value(newDocument).isNull(),
                        !value(oldInvoice).isNull() || !value(oldDocument).isNull()});
    }
    return rows;
}


// Reports the first control character and stops. A tab, for instance, is 9 in hexadecimal and is
// padded to U+0009; an empty result means there is none.
QString controlCharacterReason(const QString& text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("contiene un carácter de control (U+%1)")
                .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    return {};
}

namespace {

/// `text` with every `from` that no digit touches on either side replaced by `to`; a null
/// string when there is none. A plain scan: "Proponer códigos" asks it twice for each of
/// thousands of series, where a pattern compiled per call took a second.
QString replaceToken(const QString& text, const QString& from, const QString& to) {
    QString out;
    bool found = false;
    qsizetype copied = 0;
    // The search runs over the original text, never over the output, so a replacement cannot be
    // matched again. With "25" to "26", "A25-2025" becomes "A26-2025": the first 25 stands between
    // a letter and a dash, the second follows a 0 and is skipped.
    for (qsizetype at = text.indexOf(from); at >= 0; at = text.indexOf(from, at + 1)) {
        const qsizetype end = at + from.size();
        if ((at > 0 && text.at(at - 1).isDigit()) || (end < text.size() && text.at(end).isDigit()))
            continue;
        out += QStringView(text).mid(copied, at - copied);
        out += to;
        copied = end;
        found = true;
        // The loop adds 1, so the next search starts right after the token just replaced. A
        // skipped match moves on by one character instead, which lets an overlapping one be found.
        at = end - 1;
    }
    // Null rather than the unchanged text: replaceYear needs to tell "no year here" from a
    // replacement before it tries the next token.
    if (!found)
        return {};
    out += QStringView(text).mid(copied);
    return out;
}

} // namespace

// For 2026 the pairs are 2025 to 2026 and 25 to 26, so "F25" becomes "F26", while "2025/25"
// becomes "2026/25" because the first pair that matches ends the search. The short form is padded
// to two digits: for 2000 the pair is 99 to 00. Adding 100 before the second remainder keeps it
// from being negative, as it would be for the year before 0. A null result means that neither form
// appears.
QString replaceYear(const QString& text, int incomingYear) {
    const int outgoing = incomingYear - 1;
    // Four digits first; two only when the four are not there, so "2025" never becomes "2026"
    // twice over. A digit on either side makes it part of another number.
    const std::pair<QString, QString> tokens[] = {
        {QString::number(outgoing), QString::number(incomingYear)},
        {QStringLiteral("%1").arg(((outgoing % 100) + 100) % 100, 2, 10, QLatin1Char('0')),
         QStringLiteral("%1").arg(((incomingYear % 100) + 100) % 100, 2, 10, QLatin1Char('0'))}};
    for (const auto& [from, to] : tokens)
        if (QString replaced = replaceToken(text, from, to); !replaced.isNull())
            return replaced;
    return {};
}

Proposal proposeFor(const QString& code, const QString& description, int incomingYear) {
    // A code without the year keeps it: the ERP keys a series by company, year and code,
    // so the same code is free in the new year.
    const QString renamedCode = replaceYear(code, incomingYear);
    const QString renamedDescription = replaceYear(description, incomingYear);
    Proposal p{renamedCode.isNull() ? code : renamedCode,
               renamedDescription.isNull() ? description : renamedDescription, {}};
    // Between two four-digit years the replacement is as long as what it replaces, so a text that
    // does not fit was too long already. The code is tested first and one problem is kept; an
    // empty problem marks the proposal as usable.
    if (p.code.size() > kCodeWidth)
        p.problem = QStringLiteral("el código %1 no cabe en %2 caracteres").arg(p.code).arg(kCodeWidth);
    else if (p.description.size() > kDescriptionWidth)
        p.problem = QStringLiteral("la descripción «%1» no cabe en %2 caracteres").arg(p.description).arg(kDescriptionWidth);
    return p;
}

namespace {

/// Step 1, the rule: a proposal for every row that is neither ticked, nor done, nor
/// added; those that do not fit, or whose code the incoming year has, go to `problems`.
std::vector<RowProposal> proposalsFor(const std::vector<SelectionRow>& rows, const QList<int>& doneRows,
                                      const QSet<QString>& existing, int year, QList<RowProblem>& problems) {
    std::vector<RowProposal> out;
    for (const SelectionRow& r : rows) {
        if (r.ticked || doneRows.contains(r.position) || r.code.isEmpty())
            continue;
        const Proposal p = proposeFor(r.code, r.description, year);
        // A row gets a single reason here, width before existence. With A26 already in 2026, the
        // series A25 is reported and stays unticked, since its proposal never reaches
        // writeProposals.
        if (!p.problem.isEmpty())
            problems.append({r.position, label(r), p.problem});
        else if (existing.contains(p.code))
            problems.append({r.position, label(r), existsText(p.code, year)});
        else
            out.push_back({r.position, p});
    }
    return out;
}

/// Step 2, collisions in the list: a proposed code that another proposal or a ticked row
/// also carries is not proposed.
std::vector<RowProposal> withoutCollisions(const std::vector<SelectionRow>& rows, std::vector<RowProposal> proposals,
                                           QList<RowProblem>& problems) {
    // Counts how often each code would be used, by ticked rows and proposals together, before any
    // proposal is judged, so that all the proposals sharing a code are dropped and not just the
    // later ones. For 2026, A25 proposes A26, and a series already called A26 keeps its code
    // because it holds no 25: the count is 2 and neither is proposed.
    QHash<QString, int> uses;
    for (const SelectionRow& r : rows)
        if (r.ticked && !r.newCode.isEmpty())
            ++uses[r.newCode];
    for (const RowProposal& p : proposals)
        ++uses[p.proposal.code];
    std::vector<RowProposal> kept;
    for (RowProposal& p : proposals) {
        if (uses.value(p.proposal.code) > 1)
            problems.append({p.position, label(rows[size_t(p.position - 1)]),
                             QStringLiteral("el código %1 se repite en otra serie de la lista").arg(p.proposal.code)});
        else
            kept.push_back(std::move(p));
    }
    return kept;
}

/// Step 3, the grid's rows: each proposal ticks its row, with the table's notifications
/// held back (one refresh at the end instead of one per row). The current row stays
/// where the user left it: the new-data panel writes into it.
void writeProposals(DataSet& rx, const std::vector<RowProposal>& proposals) {
    // The record number is taken before the loop moves through the table. The hold on
    // notifications lasts until the function returns, so the move back to that record happens
    // under it as well.
    const int current = rx.recNo();
    const zk::HeldBackNotifications quiet(rx);
    for (const RowProposal& p : proposals) {
        rx.setRecNo(p.position);
        rx.edit();
        rx.fieldByName(QStringLiteral("Seleccionar")).setAsInteger(1);
        rx.fieldByName(QStringLiteral("CodigoNuevo")).setAsString(p.proposal.code);
        rx.fieldByName(QStringLiteral("DescripcionNueva")).setAsString(p.proposal.description);
        rx.post();
    }
    // A number that is not positive means there was no record to go back to.
    if (current > 0)
        rx.setRecNo(current);
}

} // namespace

std::vector<RowProposal> proposeRows(const std::vector<SelectionRow>& rows, const QList<int>& doneRows,
                                     const QSet<QString>& existing, int year, QList<RowProblem>& problems) {
    // The caller's list may already hold problems; only those added from here on are sorted. If
    // step 1 reports rows 2 and 7 and step 2 reports row 4, they come out as 2, 4, 7.
    const qsizetype before = problems.size();
    std::vector<RowProposal> proposals =
        withoutCollisions(rows, proposalsFor(rows, doneRows, existing, year, problems), problems);
    // In the order of the table.
    std::stable_sort(problems.begin() + before, problems.end(),
                     [](const RowProblem& a, const RowProblem& b) { return a.position < b.position; });
    return proposals;
}

QList<RowProblem> proposeCodes(TFormPrincipal& m, const RunKey& key, bool documents, const QList<int>& doneRows) {
    DataSet& rx = m.RxSeries;
    // The writing moves to other records and edits them, so an edit the user has under way must be
    // settled before the rows are read.
    rx.checkBrowseMode();
    QList<RowProblem> problems;
    writeProposals(rx, proposeRows(readRows(rx), doneRows, existingCodes(m, key, documents), key.incomingYear, problems));
    return problems;
}

// The existing codes are read at the first question and kept for the rest: one query however many
// rows ask, and none when no row gets that far. A row still being edited is checked as it appears
// on screen, since readRows takes its buffer.
QList<RowProblem> checkTickedRows(TFormPrincipal& m, const RunKey& key, bool documents, const QList<int>& doneRows) {
    QSet<QString> existing;
    bool existingRead = false;
    return checkRows(readRows(m.RxSeries), doneRows, key.incomingYear, [&](const QString& code) {
        if (!existingRead) {
            existing = existingCodes(m, key, documents);
            existingRead = true;
        }
        return existing.contains(code);
    });
}

QList<RowProblem> checkRows(const std::vector<SelectionRow>& rows, const QList<int>& doneRows, int year,
                            const std::function<bool(const QString& code)>& exists) {
    // Done rows are left out of this count, unlike in withoutCollisions, which counts every ticked
    // row with a new code.
    QHash<QString, int> uses;
    for (const SelectionRow& r : rows)
        if (r.ticked && !doneRows.contains(r.position) && !r.newCode.isEmpty())
            ++uses[r.newCode];

    QList<RowProblem> problems;
    for (const SelectionRow& r : rows) {
        if (!r.ticked || doneRows.contains(r.position))
            continue;
        // Ticked without any new data: the duplication skips it, as it always has.
        if (isBlank(r.newCode) && isBlank(r.newDescription))
            continue;
        // Every reason against a row is gathered, so the user can correct it in one go: a missing
        // code and a description that is too long come out together, joined by "; ".
        QStringList reasons;
        if (isBlank(r.newCode))
            reasons << QStringLiteral("falta el código nuevo");
        if (isBlank(r.newDescription))
            reasons << QStringLiteral("falta la descripción nueva");
        if (r.newCode.size() > kCodeWidth)
            reasons << QStringLiteral("el código nuevo tiene más de %1 caracteres").arg(kCodeWidth);
        if (r.newDescription.size() > kDescriptionWidth)
            reasons << QStringLiteral("la descripción nueva tiene más de %1 caracteres").arg(kDescriptionWidth);
        if (const QString reason = controlCharacterReason(r.newCode); !reason.isEmpty())
            reasons << QStringLiteral("el código nuevo ") + reason;
        if (const QString reason = controlCharacterReason(r.newDescription); !reason.isEmpty())
            reasons << QStringLiteral("la descripción nueva ") + reason;
        for (const QString& text : {r.newCode, r.newDescription})
            if (const auto c = db::firstUnstorableCharacter(text)) {
                // The message comes as a sentence of its own; its capital and its full stop are
                // removed because it lands in the middle of a list of reasons.
                QString reason = db::unstorableCharacterMessage(*c);
                reason[0] = reason[0].toLower();
                if (reason.endsWith(QLatin1Char('.')))
                    reason.chop(1);
                reasons << reason;
            }
        // Promised in the summary and then dropped by the duplication: refused instead.
        if (r.standsForNothing())
            reasons << kNoSeriesReason;
        // The counts were finished before this loop, so each row that carries the repeated code
        // gets the reason, the first one included.
        if (!r.newCode.isEmpty() && uses.value(r.newCode) > 1)
            reasons << QStringLiteral("el código nuevo %1 está repetido en la lista").arg(r.newCode);
        // A series a new-series dialog made is the one that exists.
        if (!r.newCode.isEmpty() && !r.added && exists(r.newCode))
            reasons << existsText(r.newCode, year);
        if (!reasons.isEmpty())
            problems.append({r.position, label(r) + QStringLiteral(" → ") + r.newCode, reasons.join(QStringLiteral("; "))});
    }
    return problems;
}

// Counts the ticked rows that have both new texts and stand for a series. A row with a code but no
// description is missing from this summary, while checkRows reports it as a problem. The count and
// the number of items grow together, which summaryText relies on.
Summary summarise(const DataSet& rx, const QList<int>& doneRows) {
    Summary s;
    for (const SelectionRow& r : readRows(rx)) {
        if (!r.ticked || doneRows.contains(r.position) || isBlank(r.newCode) || isBlank(r.newDescription) ||
            r.standsForNothing())
            continue;
        ++s.count;
        s.items << (r.code.isEmpty() ? QStringLiteral("(nueva)") : r.code) + QStringLiteral(" → ") + r.newCode;
    }
    return s;
}

QString summaryText(const Summary& s, int shown) {
    if (s.count == 0)
        return QStringLiteral("Ninguna serie marcada");
    // Any number may be asked for: a negative one becomes 0 and one beyond the list becomes its
    // size. The ellipsis appears whenever something is left out, so three ticked series with one
    // shown give the count, the first pair and "…", and with none shown the count and "…".
    shown = std::clamp(shown, 0, int(s.items.size()));
    const QString counted = QStringLiteral("%1 %2").arg(
        report_page::number(s.count), s.count == 1 ? QStringLiteral("serie marcada") : QStringLiteral("series marcadas"));
    const QString more = shown < s.count ? QStringLiteral("…") : QString();
    if (shown == 0)
        return counted + more;
    return counted + QStringLiteral(": ") + s.items.mid(0, shown).join(QStringLiteral(", ")) + more;
}

// Adds one series at a time and keeps the last text that fits, stopping at the first that is too
// wide. The starting text, with just the count, is returned even when it is wider than the room,
// so the result is not empty. With nothing ticked the loop does not run and the "Ninguna serie
// marcada" text comes back.
QString fittedSummary(const Summary& s, const std::function<int(const QString&)>& width, int room) {
    QString fitted = summaryText(s, 0);
    for (int shown = 1; shown <= s.items.size(); ++shown) {
        QString text = summaryText(s, shown);
        if (width(text) > room)
            break;
        fitted = std::move(text);
    }
    return fitted;
}

QString summary(const DataSet& rx, const QList<int>& doneRows) { return summaryText(summarise(rx, doneRows), 6); }

QString stageProgressText(bool documents, int done, int total) {
    return QStringLiteral("Creando series de %1: %2 de %3")
        .arg(documents ? QStringLiteral("documentos") : QStringLiteral("facturas"), report_page::number(done),
             report_page::number(total));
}

namespace {
QString listed(const QList<RowProblem>& problems) {
    QStringList lines;
    for (const RowProblem& p : problems)
        lines << p.row + QStringLiteral(": ") + p.reason;
    return lines.join(QStringLiteral("\r\n"));
}
} // namespace

QString proposalProblemsIntro() {
    return QStringLiteral("No se ha propuesto código para estas series, que quedan sin marcar:");
}

QString checkProblemsIntro() {
    return QStringLiteral("No se ha creado ninguna serie. Corrija lo siguiente y vuelva a pulsar el botón:");
}

QString proposalProblemsText(const QList<RowProblem>& problems) {
    return proposalProblemsIntro() + QStringLiteral("\r\n\r\n") + listed(problems);
}

QString checkProblemsText(const QList<RowProblem>& problems) {
    return checkProblemsIntro() + QStringLiteral("\r\n\r\n") + listed(problems);
}

} // namespace series_selection

namespace series_selection {

QString companyName(TFormPrincipal& m) {
    // Reads the company dataset as it stands, without opening it; when it is closed or empty the
    // name is an empty string, and the caller's message goes out without one.
    const zk::TzkIBDataSet& company = m.tEmpresas;
    if (!company.active() || company.isEmpty())
        return {};
    return company.fieldByName(QStringLiteral("NOMBRE")).asString();
}

QString outgoingYearNote(TFormPrincipal& m, const RunKey& key) {
    db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
    // RDB$DATABASE holds exactly one row, so the sum of both counts comes back as one row. Either
    // kind of series is enough: no invoice series and three document series add up to 3, and no
    // note is given.
    q.setSql(QStringLiteral("SELECT (SELECT COUNT(*) FROM SERIESFACTURAS WHERE (EMPRESA = :ParIdEmpresa) AND "
                            "(EJERCICIO = :ParEjercicio)) + (SELECT COUNT(*) FROM SERIESDOCUMENTOS WHERE "
                            "(EMPRESA = :ParIdEmpresa) AND (EJERCICIO = :ParEjercicio)) FROM RDB$DATABASE"));
    q.setParam(QStringLiteral("ParIdEmpresa"), Value(int32_t(key.companyId)));
    q.setParam(QStringLiteral("ParEjercicio"), Value(int32_t(key.outgoingYear())));
    q.open();
    if (q.fetch() && q.value(0).toInt() > 0)
        return {};
    return QStringLiteral("El ejercicio %1 no tiene series de la empresa %2: no hay series que duplicar.")
        .arg(key.outgoingYear())
        .arg(companyName(m));
}

QString stageResultText(bool documents, int created) {
    const QString kind = documents ? QStringLiteral("documentos") : QStringLiteral("facturas");
    if (created == 0)
        return QStringLiteral("Ninguna serie de %1 creada").arg(kind);
    if (created == 1)
        return QStringLiteral("1 serie de %1 creada").arg(kind);
    return QStringLiteral("%1 series de %2 creadas").arg(report_page::number(created), kind);
}

// Joins two sources into sets, so a series that appears both in a record and in the journal is
// counted once. Without the journal, the records alone answer.
TakenSeries takenSeries(TFormPrincipal& m, const RunKey& key) {
    TakenSeries taken;
    db::Statement records(&m.IBDNegocio, &m.IBTNegocio);
    records.setSql(QStringLiteral("SELECT IDSERIEFACTURAVENTA, IDSERIEDOCUMENTO FROM ASISTENTESERIES "
                                  "WHERE (EMPRESA = :ParIdEmpresa) AND (EJERCICIO = :ParEjercicio)"));
    records.setParam(QStringLiteral("ParIdEmpresa"), Value(int32_t(key.companyId)));
    records.setParam(QStringLiteral("ParEjercicio"), Value(int32_t(key.incomingYear)));
    records.open();
    while (records.fetch()) {
        // A record may name one kind of series and not the other, so each id is tested for null on
        // its own.
        if (!records.value(0).isNull())
            taken.invoices.insert(records.value(0).toInt());
        if (!records.value(1).isNull())
            taken.documents.insert(records.value(1).toInt());
    }
    if (!m.journal.enabled())
        return taken;
    // A series made by hand and left ticked may have no record: its stage took it all the same.
    db::Statement journaled(&m.IBDNegocio, &m.IBTNegocio);
    // Entries up to the last finished undo no longer count: with that undo at 120, an entry
    // numbered 100 is ignored and one numbered 130 is taken.
    journaled.sql() = QStringList{
        QStringLiteral("SELECT TABLA, IDREGISTRO FROM ASISTENTESERIESDIARIO"),
        QStringLiteral("WHERE (EMPRESA = :ParIdEmpresa) AND (EJERCICIO = :ParEjercicio) AND (PROCESO = 1)"),
        QStringLiteral("AND (OPERACION = :ParUsada) AND (IDASISTENTESERIESDIARIO > :ParDesde)")};
    journaled.setParam(QStringLiteral("ParIdEmpresa"), Value(int32_t(key.companyId)));
    journaled.setParam(QStringLiteral("ParEjercicio"), Value(int32_t(key.incomingYear)));
    journaled.setParam(QStringLiteral("ParUsada"), Value(journal::operation::kTaken));
    journaled.setParam(QStringLiteral("ParDesde"), Value(int32_t(m.journal.lastFinishedUndo(key))));
    journaled.open();
    while (journaled.fetch())
        (journaled.value(0).toString() == QLatin1String("SERIESFACTURAS") ? taken.invoices : taken.documents)
            .insert(journaled.value(1).toInt());
    return taken;
}

QString processOneNote(TFormPrincipal& m, const RunKey& key) {
    if (!m.journal.enabled())
        return {};
    const journal::RunState run = m.journal.processOneState(key);
    // An open run is answered first, because the totals further down describe a finished process.
    // The stage to continue with follows from whether the invoice stage is done.
    if (run.open)
        return QStringLiteral("Proceso 1 interrumpido: se continúa en la etapa de %1")
            .arg(run.invoiceStageDone ? QStringLiteral("documentos") : QStringLiteral("facturas"));
    if (!run.journaled)
        return {};
    // Finished: the series the year's opening has, as its wizard-run records and its
    // journal say.
    const TakenSeries taken = takenSeries(m, key);
    // The process ran but the year holds none of its series now, so there is nothing to announce.
    if (taken.invoices.isEmpty() && taken.documents.isEmpty())
        return {};
    QString invoices = stageResultText(false, int(taken.invoices.size()));
    QString documents = stageResultText(true, int(taken.documents.size()));
    // stageResultText starts its wording as a sentence, and here it follows a colon and a comma:
    // "Ninguna" becomes "ninguna", while a leading digit stays as it is.
    invoices[0] = invoices[0].toLower();
    documents[0] = documents[0].toLower();
    return QStringLiteral("Proceso 1 terminado: %1, %2").arg(invoices, documents);
}

} // namespace series_selection
