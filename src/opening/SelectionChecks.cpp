#include "opening/SelectionChecks.h"

#include "opening/RunKey.h"

#include "opening/Principal.h"
#include "db/Win1252.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSignalBlocker>

namespace series_selection {

namespace {

using zk::DataSet;
using zk::Value;

/// One row of the selection table as the checks read it.
struct SelectionRow {
    int position;  ///< from 1
    QString code, description, newCode, newDescription;
    bool ticked;
    bool added;  ///< made by a new-series dialog: its series exists in the incoming year
};

std::vector<SelectionRow> readRows(const DataSet& rx) {
    auto index = [&](const char* name) { return size_t(rx.fieldByName(QLatin1String(name)).index()); };
    const size_t code = index("Codigo"), description = index("Descripcion"), ticked = index("Seleccionar"),
                 newCode = index("CodigoNuevo"), newDescription = index("DescripcionNueva"),
                 newInvoice = index("IdNuevaSerieFactura"), newDocument = index("IdNuevaSerieDocumento");
    std::vector<SelectionRow> rows;
    rows.reserve(size_t(rx.recordCount()));
    for (int r = 0; r < rx.recordCount(); ++r) {
        // The row being edited shows its buffer, as the grid does.
        const bool current = rx.editing() && rx.currentRow() == r;
        auto value = [&](size_t i) { return current ? rx.field(int(i)).value() : rx.recordAt(r).at(i); };
        rows.push_back({r + 1, value(code).toString(), value(description).toString(), value(newCode).toString(),
                        value(newDescription).toString(), !value(ticked).isNull() && value(ticked).toInt() == 1,
                        !value(newInvoice).isNull() || !value(newDocument).isNull()});
    }
    return rows;
}

QString label(const SelectionRow& row) {
    if (row.code.isEmpty())
        return row.newCode + QStringLiteral(" - ") + row.newDescription;
    return row.code + QStringLiteral(" - ") + row.description;
}

/// The codes of the company's series of `year` (invoice or document series).
QSet<QString> existingCodes(TFormPrincipal& m, const RunKey& key, bool documents) {
    db::Statement q(&m.IBDNegocio, &m.IBTNegocio);
    q.setSql(documents ? QStringLiteral("SELECT CODIGO FROM SERIESDOCUMENTOS WHERE (EMPRESA = :ParIdEmpresa) AND "
                                        "(EJERCICIO = :ParEjercicio)")
                       : QStringLiteral("SELECT CODIGO FROM SERIESFACTURAS WHERE (EMPRESA = :ParIdEmpresa) AND "
                                        "(EJERCICIO = :ParEjercicio)"));
    q.setParam(QStringLiteral("ParIdEmpresa"), Value(int32_t(key.companyId)));
    q.setParam(QStringLiteral("ParEjercicio"), Value(int32_t(key.incomingYear)));
    q.open();
    QSet<QString> codes;
    while (q.fetch())
        codes.insert(q.value(0).toString());
    return codes;
}

QString existsText(const QString& code, int year) {
    return QStringLiteral("ya existe una serie %1 en el ejercicio %2").arg(code).arg(year);
}

} // namespace

QString replaceYear(const QString& text, int incomingYear) {
    const int outgoing = incomingYear - 1;
    // Four digits first; two only when the four are not there, so "2025" never becomes "2026"
    // twice over. A digit on either side makes it part of another number.
    const std::pair<QString, QString> tokens[] = {
        {QString::number(outgoing), QString::number(incomingYear)},
        {QStringLiteral("%1").arg(((outgoing % 100) + 100) % 100, 2, 10, QLatin1Char('0')),
         QStringLiteral("%1").arg(((incomingYear % 100) + 100) % 100, 2, 10, QLatin1Char('0'))}};
    for (const auto& [from, to] : tokens) {
        const QRegularExpression token(QStringLiteral("(?<!\\d)%1(?!\\d)").arg(from));
        if (text.contains(token))
            return QString(text).replace(token, to);
    }
    return {};
}

QList<RowProblem> proposeCodes(TFormPrincipal& m, const RunKey& key, bool documents, const QList<int>& doneRows) {
    const int year = key.incomingYear;
    DataSet& rx = m.RxSeries;
    rx.checkBrowseMode();
    const std::vector<SelectionRow> rows = readRows(rx);
    const QSet<QString> existing = existingCodes(m, key, documents);

    struct Proposal {
        int position;
        QString code, description;
    };
    QList<RowProblem> problems;
    std::vector<Proposal> proposals;
    QHash<QString, int> uses;  // new codes of the ticked rows and of the proposals
    for (const SelectionRow& r : rows)
        if (r.ticked && !r.newCode.isEmpty())
            ++uses[r.newCode];
    for (const SelectionRow& r : rows) {
        if (r.ticked || doneRows.contains(r.position) || r.code.isEmpty())
            continue;
        const QString code = replaceYear(r.code, year);
        if (code.isNull()) {
            problems.append({r.position, label(r), QStringLiteral("el código no lleva el año %1 ni %2")
                                           .arg(year - 1)
                                           .arg(QString::number(year - 1).right(2))});
            continue;
        }
        const QString renamed = replaceYear(r.description, year);
        const QString description = renamed.isNull() ? r.description : renamed;
        if (code.size() > kCodeWidth) {
            problems.append({r.position, label(r), QStringLiteral("el código %1 no cabe en %2 caracteres").arg(code).arg(kCodeWidth)});
            continue;
        }
        if (description.size() > kDescriptionWidth) {
            problems.append({r.position, label(r), QStringLiteral("la descripción «%1» no cabe en %2 caracteres")
                                           .arg(description)
                                           .arg(kDescriptionWidth)});
            continue;
        }
        if (existing.contains(code)) {
            problems.append({r.position, label(r), existsText(code, year)});
            continue;
        }
        proposals.push_back({r.position, code, description});
        ++uses[code];
    }

    // Written with the table's notifications held back: one refresh of the grid at the
    // end instead of one per row.
    {
        const QSignalBlocker quiet(rx);
        for (const Proposal& p : proposals) {
            if (uses.value(p.code) > 1) {
                problems.append({p.position, label(rows[size_t(p.position - 1)]),
                                 QStringLiteral("el código %1 se repite en otra serie de la lista").arg(p.code)});
                continue;
            }
            rx.setRecNo(p.position);
            rx.edit();
            rx.fieldByName(QStringLiteral("Seleccionar")).setAsInteger(1);
            rx.fieldByName(QStringLiteral("CodigoNuevo")).setAsString(p.code);
            rx.fieldByName(QStringLiteral("DescripcionNueva")).setAsString(p.description);
            rx.post();
        }
        rx.first();
    }
    emit rx.dataSetChanged();
    emit rx.scrolled();
    // In the order of the table.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const RowProblem& a, const RowProblem& b) { return a.position < b.position; });
    return problems;
}

QList<RowProblem> checkTickedRows(TFormPrincipal& m, const RunKey& key, bool documents, const QList<int>& doneRows) {
    const int year = key.incomingYear;
    const std::vector<SelectionRow> rows = readRows(m.RxSeries);
    QSet<QString> existing;
    bool existingRead = false;
    QHash<QString, int> uses;
    for (const SelectionRow& r : rows)
        if (r.ticked && !doneRows.contains(r.position) && !r.newCode.isEmpty())
            ++uses[r.newCode];

    QList<RowProblem> problems;
    for (const SelectionRow& r : rows) {
        if (!r.ticked || doneRows.contains(r.position))
            continue;
        // Ticked without any new data: the duplication skips it, as it always has.
        if (r.newCode.isEmpty() && r.newDescription.isEmpty())
            continue;
        QStringList reasons;
        if (r.newCode.isEmpty())
            reasons << QStringLiteral("falta el código nuevo");
        if (r.newDescription.isEmpty())
            reasons << QStringLiteral("falta la descripción nueva");
        if (r.newCode.size() > kCodeWidth)
            reasons << QStringLiteral("el código nuevo tiene más de %1 caracteres").arg(kCodeWidth);
        if (r.newDescription.size() > kDescriptionWidth)
            reasons << QStringLiteral("la descripción nueva tiene más de %1 caracteres").arg(kDescriptionWidth);
        for (const QString& text : {r.newCode, r.newDescription})
            if (const auto c = db::firstUnstorableCharacter(text)) {
                QString reason = db::unstorableCharacterMessage(*c);
                reason[0] = reason[0].toLower();
                if (reason.endsWith(QLatin1Char('.')))
                    reason.chop(1);
                reasons << reason;
            }
        if (!r.newCode.isEmpty() && uses.value(r.newCode) > 1)
            reasons << QStringLiteral("el código nuevo %1 está repetido en la lista").arg(r.newCode);
        // A series a new-series dialog made is the one that exists.
        if (!r.newCode.isEmpty() && !r.added) {
            if (!existingRead) {
                existing = existingCodes(m, key, documents);
                existingRead = true;
            }
            if (existing.contains(r.newCode))
                reasons << existsText(r.newCode, year);
        }
        if (!reasons.isEmpty())
            problems.append({r.position, label(r) + QStringLiteral(" → ") + r.newCode, reasons.join(QStringLiteral("; "))});
    }
    return problems;
}

QString summary(const DataSet& rx, const QList<int>& doneRows) {
    constexpr int kShown = 6;
    QStringList items;
    int count = 0;
    for (const SelectionRow& r : readRows(rx)) {
        if (!r.ticked || doneRows.contains(r.position) || r.newCode.isEmpty() || r.newDescription.isEmpty())
            continue;
        if (++count <= kShown)
            items << (r.code.isEmpty() ? QStringLiteral("(nueva)") : r.code) + QStringLiteral(" → ") + r.newCode;
    }
    if (count == 0)
        return QStringLiteral("Ninguna serie marcada");
    return QStringLiteral("%1 %2: %3%4")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("serie marcada") : QStringLiteral("series marcadas"))
        .arg(items.join(QStringLiteral(", ")))
        .arg(count > kShown ? QStringLiteral("…") : QString());
}

namespace {
QString listed(const QList<RowProblem>& problems) {
    QStringList lines;
    for (const RowProblem& p : problems)
        lines << p.row + QStringLiteral(": ") + p.reason;
    return lines.join(QStringLiteral("\r\n"));
}
} // namespace

QString proposalProblemsText(const QList<RowProblem>& problems) {
    return QStringLiteral("No se ha propuesto código para estas series, que quedan sin marcar:\r\n\r\n") +
           listed(problems);
}

QString checkProblemsText(const QList<RowProblem>& problems) {
    return QStringLiteral("No se ha creado ninguna serie. Corrija lo siguiente y vuelva a pulsar el botón:\r\n\r\n") +
           listed(problems);
}

} // namespace series_selection
