#include "opening/SeriesDuplication.h"

#include "opening/NewSeries.h"
#include "opening/Principal.h"
#include "opening/RunRecords.h"
#include "opening/SelectionChecks.h"
#include "components/data/OneCommit.h"
#include "db/Schema.h"

#include <QDateTime>

using zk::DataSet;
using zk::Field;
using zk::Value;

namespace {

Value integer(int v) { return Value(int32_t(v)); }

Field& f(const DataSet& ds, const char* name) { return ds.fieldByName(QLatin1String(name)); }
Field& f(const DataSet& ds, const QString& name) { return ds.fieldByName(name); }

// The eleven document counters, each after its on/off switch.
const char* const kCounters[][2] = {
    {"ALBARANVENTASN", "ALBARANVENTA"},         {"TICKETVENTASN", "TICKETVENTA"},
    {"PEDIDOVENTASN", "PEDIDOVENTA"},           {"PEDIDOCOMPRASN", "PEDIDOCOMPRA"},
    {"ENTRADAALMACENSN", "ENTRADAALMACEN"},     {"SALIDAALMACENSN", "SALIDAALMACEN"},
    {"ALBARANCOMPRASN", "ALBARANCOMPRA"},       {"PRESUPUESTOVENTASN", "PRESUPUESTOVENTA"},
    {"DEPOSITOVENTASN", "DEPOSITOVENTA"},       {"TICKETCOMPRASN", "TICKETCOMPRA"},
    {"PARTEPRODUCCIONSN", "PARTEPRODUCCION"},
};
const char* const kInvoiceForms[] = {"MODELOFACTURAOFICIAL", "MODELOFACTURAPRIVADO", "MODELOFACTURACOMPRAOFICIA",
                                     "MODELOFACTURACOMPRAPRIVAD"};
const char* const kDocumentForms[] = {"MODELOPRESUPUESTOSVENTA", "MODELOPEDIDOSVENTA",   "MODELOPEDIDOSCOMPRA",
                                      "MODELOALBARANESVENTA",    "MODELOALBARANESCOMPRA", "MODELOPRESUPUESTOSVENTAP",
                                      "MODELOPEDIDOSVENTAP",     "MODELOPEDIDOSCOMPRAP", "MODELOALBARANESVENTAP",
                                      "MODELOALBARANESCOMPRAP"};
// Copied as they were: these counters are not restarted.
const char* const kKeptIntegers[] = {"PARFABABIERTO", "PARFABCERRADO", "RMAPROVEEDOR", "RMACLIENTE",
                                     "PERMITIR_FACTURAR_SERIE", "ACTUALIZAR_PMC_PUC_SN"};

/// Moves to the first wizard-run record whose `column` holds the outgoing invoice series
/// `link`; a document series without that link has no record to find.
bool locateLink(DataSet& records, const char* column, std::optional<int> link) {
    return link && records.locate(QLatin1String(column), integer(*link));
}

/// The invoice series links a document series follows: the private pair for a series
/// invoiced as proforma, the official pair otherwise.
struct LinkColumns {
    const char* sales;
    const char* purchase;
};
LinkColumns linkColumns(int documentoInterno) {
    if (documentoInterno == 1)
        return {"SERIEFACTURAPRIVADO", "SERIEFACTURACOMPRAPRIVADO"};
    return {"SERIEFACTURAOFICIAL", "SERIEFACTURACOMPRAOFICIAL"};
}

} // namespace

// --- stage loads ---------------------------------------------------------------

bool series_selection::invoiceStageDone(TFormPrincipal& m, const RunKey& key) {
    zk::TzkIBDataSet& records = m.tAsistenteSeries;
    run_records::open(m, key);
    bool done = false;
    for (int r = 0; r < records.recordCount() && !done; ++r)
        done = records.recordAt(r).at(size_t(f(records, schema::kInvoiceSeriesFlag).index())).toInt() == 1;
    records.close();
    return done;
}

series_selection::Opening series_selection::openingStage(TFormPrincipal& m, const RunKey& key) {
    const journal::RunState run = m.journal.processOneState(key);
    if (run.open)
        return {run.invoiceStageDone ? Stage::Documents : Stage::Invoices, true};
    return {invoiceStageDone(m, key) ? Stage::Documents : Stage::Invoices, false};
}

void series_selection::loadRows(TFormPrincipal& m, const RunKey& key, bool documents, bool onlyPending) {
    const int year = key.incomingYear;
    DataSet& rx = m.RxSeries;
    rx.close();
    rx.open();
    zk::TzkIBQuery& q = m.qConsultas;
    q.close();
    q.SQL() = QStringList{documents ? QStringLiteral("SELECT IDSERIESDOCUMENTOS, CODIGO, NOMBRE")
                                    : QStringLiteral("SELECT IDSERIESFACTURAS, CODIGO, NOMBRE"),
                          documents ? QStringLiteral("FROM SERIESDOCUMENTOS") : QStringLiteral("FROM SERIESFACTURAS"),
                          QStringLiteral("WHERE (EMPRESA = :ParIdEmpresa)"), QStringLiteral("AND (EJERCICIO = :ParEjercicio)"),
                          QStringLiteral("ORDER BY CODIGO;")};
    if (onlyPending) {
        // A resumed stage leaves out the series a wizard-run record already carries.
        const QString& seriesFlag = documents ? schema::kDocumentSeriesFlag : schema::kInvoiceSeriesFlag;
        const QString sameSeries = documents
                                       ? QStringLiteral("(A.IDSERIEDOCUMENTO_N1 = SERIESDOCUMENTOS.IDSERIESDOCUMENTOS)")
                                       : QStringLiteral("(A.IDSERIEFACTURAVENTA_N1 = SERIESFACTURAS.IDSERIESFACTURAS)");
        q.SQL().insert(4, QStringLiteral("AND NOT EXISTS (SELECT 1 FROM ASISTENTESERIES A WHERE "
                                         "(A.EJERCICIO = :ParEjercicioEntrante) AND (A.EMPRESA = :ParIdEmpresa) "
                                         "AND (A.%1 = 1) AND %2)")
                              .arg(seriesFlag, sameSeries));
        q.setParam(QStringLiteral("ParEjercicioEntrante"), integer(year));
    }
    q.setParam(QStringLiteral("ParIdEmpresa"), integer(key.companyId));
    q.setParam(QStringLiteral("ParEjercicio"), integer(key.outgoingYear()));
    q.open();
    // One refresh of the grid when the table is filled, not one per row.
    const zk::HeldBackNotifications quiet(rx);
    for (q.first(); !q.eof(); q.next()) {
        rx.append();
        if (documents)
            f(rx, "IdSerieDocumento").setValue(f(q, "IDSERIESDOCUMENTOS").value());
        else
            f(rx, "IdSerieFactura").setValue(f(q, "IDSERIESFACTURAS").value());
        f(rx, "Codigo").setValue(f(q, "CODIGO").value());
        f(rx, "Descripcion").setValue(f(q, "NOMBRE").value());
        f(rx, "Seleccionar").setAsInteger(0);
        rx.post();
    }
    // A series "Añadir nueva Serie" made in a run that ended before anything recorded it
    // is offered again, ticked, as the dialog left it.
    const new_series::Kind kind = documents ? new_series::Kind::Document : new_series::Kind::Invoice;
    for (const new_series::LeftOver& d : new_series::leftOver(m, key, kind))
        new_series::appendRow(m, kind, d.id, d.code, d.name);
    rx.first();
}

// --- duplications --------------------------------------------------------------

SeriesDuplication::SeriesDuplication(TFormPrincipal& module, const RunKey& key, DuplicationHooks hooks)
    : m_module(module), m_key(key), m_hooks(std::move(hooks)) {
    m_outgoing.setObjectName(QStringLiteral("qSerieSaliente"));
    m_outgoing.setDatabase(&module.IBDNegocio);
    m_outgoing.setTransaction(&module.IBTNegocio);
}

QList<int> SeriesDuplication::completedRows() const {
    QList<int> rows;
    for (const Completed& c : m_completed)
        rows << c.recNo;
    return rows;
}

QString SeriesDuplication::skippedRowsText(const QStringList& rows) {
    return QStringLiteral("Las siguientes Series ya se crearon en el intento anterior y no se vuelven a crear:\r\n\r\n") +
           rows.join(QStringLiteral("\r\n"));
}

QString SeriesDuplication::leftOutText(const QString& code, const QString& description) {
    return QStringLiteral("No se ha creado la Serie de Documentos %1 - %2: no se indicaron las Series de Facturas "
                          "de Venta y Compra.")
        .arg(code, description);
}

bool SeriesDuplication::takesPart() const {
    const DataSet& rx = m_module.RxSeries;
    // Blanks alone are no code or description: such a row is skipped, as an empty one is.
    return !series_selection::isBlank(f(rx, "CodigoNuevo").asString()) &&
           !series_selection::isBlank(f(rx, "DescripcionNueva").asString()) &&
           !f(rx, "Seleccionar").isNull() && f(rx, "Seleccionar").asInteger() == 1;
}

const SeriesDuplication::Completed* SeriesDuplication::completedFor(int recNo, int oldId, int newId) const {
    // The earliest matching completion, as a search from the start finds it.
    qsizetype earliest = -1;
    for (auto it = m_completedAt.find(recNo); it != m_completedAt.end() && it.key() == recNo; ++it) {
        const Completed& c = m_completed.at(it.value());
        if (c.oldId == oldId && c.newId == newId && (earliest < 0 || it.value() < earliest))
            earliest = it.value();
    }
    return earliest < 0 ? nullptr : &m_completed.at(earliest);
}

QSet<int> SeriesDuplication::announceSkippedRows(const char* oldIdField, const char* newIdField) {
    const DataSet& rx = m_module.RxSeries;
    QSet<int> skipped;
    QStringList labels;
    if (m_completed.isEmpty())
        return skipped;
    const int sel = f(rx, "Seleccionar").index(), code = f(rx, "CodigoNuevo").index(),
              desc = f(rx, "DescripcionNueva").index(), oldId = f(rx, oldIdField).index(),
              newId = f(rx, newIdField).index();
    for (int r = 0; r < rx.recordCount(); ++r) {
        // The row being edited shows its buffer, as the grid does.
        const bool current = rx.editing() && rx.currentRow() == r;
        auto value = [&](int i) { return current ? rx.field(i).value() : rx.recordAt(r).at(size_t(i)); };
        const bool ticked = !value(sel).isNull() && value(sel).toInt() == 1 &&
                            !series_selection::isBlank(value(code).toString()) &&
                            !series_selection::isBlank(value(desc).toString());
        if (!ticked)
            continue;
        if (const Completed* c = completedFor(r + 1, value(oldId).toInt(), value(newId).toInt())) {
            skipped.insert(c->recNo);
            labels << c->label;
        }
    }
    if (!labels.isEmpty() && m_hooks.tell)
        m_hooks.tell(skippedRowsText(labels));
    return skipped;
}

void SeriesDuplication::markCompleted(const char* oldIdField, const char* newIdField) {
    const DataSet& rx = m_module.RxSeries;
    m_completedAt.insert(rx.recNo(), m_completed.size());
    m_completed.append({rx.recNo(), f(rx, oldIdField).asInteger(), f(rx, newIdField).asInteger(),
                        f(rx, "CodigoNuevo").asString() + QStringLiteral(" - ") +
                            f(rx, "DescripcionNueva").asString()});
}

bool SeriesDuplication::stopRequested() {
    if (!m_interrupted && m_hooks.endRequested && m_hooks.endRequested())
        m_interrupted = true;
    return m_interrupted;
}

// --- the run in the journal ------------------------------------------------------

void SeriesDuplication::openRunIfNeeded(bool documentStage) {
    if (!m_runOpen)
        m_module.journal.openProcessOne(documentStage);
}

int SeriesDuplication::takenInStage(bool documents) {
    journal::Journal& j = m_module.journal;
    if (!j.enabled())
        return int(m_completed.size());
    return j.count(m_key, 1, journal::operation::kTaken,
                   new_series::table(documents ? new_series::Kind::Document : new_series::Kind::Invoice), m_stageMark);
}

void SeriesDuplication::resetProgress(const RunKey& key) {
    m_key = key;
    m_completed.clear();
    m_completedAt.clear();
    m_stageMark = m_module.journal.position();
}

void SeriesDuplication::closeStage(bool documentStage) {
    journal::Journal& j = m_module.journal;
    if (!j.enabled() || !j.processOneState(m_key).open)
        return;
    if (documentStage)
        j.finished();
    else
        j.stageDone(journal::kInvoiceStage);
    db::Transaction& t = m_module.IBTNegocio;
    if (t.inTransaction())
        t.commitRetaining();
}

// --- the stages' common loop ----------------------------------------------------

int SeriesDuplication::rowsToGo(const QSet<int>& skipped) const {
    const DataSet& rx = m_module.RxSeries;
    const int sel = f(rx, "Seleccionar").index(), code = f(rx, "CodigoNuevo").index(),
              desc = f(rx, "DescripcionNueva").index();
    int rows = 0;
    for (int r = 0; r < rx.recordCount(); ++r) {
        // The row being edited shows its buffer, as the grid does.
        const bool current = rx.editing() && rx.currentRow() == r;
        auto value = [&](int i) { return current ? rx.field(i).value() : rx.recordAt(r).at(size_t(i)); };
        if (!value(sel).isNull() && value(sel).toInt() == 1 && !series_selection::isBlank(value(code).toString()) &&
            !series_selection::isBlank(value(desc).toString()) && !skipped.contains(r + 1))
            ++rows;
    }
    return rows;
}

void SeriesDuplication::runStage(const StageSteps& steps, StageProgress* progress) {
    TFormPrincipal& m = m_module;
    const int year = m_key.incomingYear;
    DataSet& rx = m.RxSeries;
    // The journal rows of a stage belong to process 1 and its year, whoever runs it.
    const journal::RunScope scope(m.journal, m_key, 1);
    m_runOpen = false;
    m_interrupted = false;
    const QSet<int> skipped = announceSkippedRows(steps.oldIdField, steps.newIdField);

    run_records::open(m, m_key);
    steps.series.close();
    steps.series.setParam(QStringLiteral("ParIdEmpresa"), integer(m_key.companyId));
    if (steps.appendOnly)
        steps.series.openForAppending();
    else
        steps.series.open();
    m_outgoing.close();
    m_outgoing.SelectSQL() = steps.outgoingSql;

    if (progress) {
        progress->setMaximum(rowsToGo(skipped));
        progress->repaint();
    }
    int done = 0;
    rx.first();
    while (!rx.eof() && !stopRequested()) {
        if (takesPart() && !skipped.contains(rx.recNo())) {
            (this->*steps.row)(year);
            if (m_interrupted)
                break;
            // Between two rows nothing is pending: the window may repaint and take a stop.
            if (progress) {
                progress->setPosition(++done);
                progress->repaint();
            }
        }
        rx.next();
    }

    m_outgoing.close();
    m.tAsistenteSeries.close();
    steps.series.close();
    // An interrupted stage is not over: the next run goes on from the rows left.
    if (m_interrupted)
        return;
    // A series made by hand that the stage did not take was unticked by the user: it goes,
    // inside the run, before the stage's end is journaled.
    new_series::removeLeftOver(m, m_key, steps.documents ? new_series::Kind::Document : new_series::Kind::Invoice,
                               [](int) { return true; });
    closeStage(steps.documents);
}

// --- invoice stage -------------------------------------------------------------

void SeriesDuplication::duplicateInvoiceSeries(StageProgress* progress) {
    runStage({.documents = false,
              .oldIdField = "IdSerieFactura",
              .newIdField = "IdNuevaSerieFactura",
              .series = m_module.tSeriesFacturas,
              .appendOnly = false,
              .outgoingSql = {QStringLiteral("SELECT IDSERIESFACTURAS, PRIVADOSN, FACTURAVENTA,"),
                              QStringLiteral("  FECHAALTA, USUARIOALTA, MODELOFACTURAVENTA,"),
                              QStringLiteral("  MODELOFACTURACOMPRA, FACTURACOMPRA"),
                              QStringLiteral("FROM SERIESFACTURAS"),
                              QStringLiteral("WHERE (IDSERIESFACTURAS = :ParIdSerie);")},
              .row = &SeriesDuplication::invoiceRow},
             progress);
}

void SeriesDuplication::invoiceRow(int year) {
    TFormPrincipal& m = m_module;
    DataSet& rx = m.RxSeries;
    zk::SqlDataSet& q = m_outgoing;
    zk::TzkIBDataSet& series = m.tSeriesFacturas;
    zk::TzkIBDataSet& records = m.tAsistenteSeries;

    // The outgoing series of the row; a row the new invoice series dialog added has none.
    q.close();
    q.setParam(QStringLiteral("ParIdSerie"), f(rx, "IdSerieFactura").value());
    q.open();
    const bool copy = !q.isEmpty();
    if (!copy) {
        // A series the new invoice series dialog made: it is only recorded.
        const std::optional<int> newId = f(rx, "IdNuevaSerieFactura").asOptionalInt();
        if (!newId)
            return;
        q.close();
        q.setParam(QStringLiteral("ParIdSerie"), integer(*newId));
        q.open();
        if (q.isEmpty())
            return;
        // Never record the id of whatever record happened to be current.
        if (!series.locate(QStringLiteral("IDSERIESFACTURAS"), integer(*newId)))
            return;
    }

    // The new series and its record are one unit: no instant keeps one without the other.
    zk::OneCommit unit(m.IBTNegocio, {&series, &records});
    openRunIfNeeded(false);
    if (copy) {
        series.append();
        f(series, "CODIGO").setAsString(f(rx, "CodigoNuevo").asString());
        f(series, "NOMBRE").setAsString(f(rx, "DescripcionNueva").asString());
        f(series, "PRIVADOSN").setValue(f(q, "PRIVADOSN").value());
        f(series, "FACTURAVENTA").setAsInteger(1);
        f(series, "FACTURACOMPRA").setAsInteger(1);
        f(series, "FECHAALTA").setAsDateTime(QDateTime::currentDateTime());
        f(series, "USUARIOALTA").setAsInteger(m.commandLine.userId);
        f(series, "MODELOFACTURAVENTA").setValue(f(q, "MODELOFACTURAVENTA").value());
        f(series, "MODELOFACTURACOMPRA").setValue(f(q, "MODELOFACTURACOMPRA").value());
        f(series, "EMPRESA").setAsInteger(m_key.companyId);
        f(series, "EJERCICIO").setAsInteger(year);
        series.post();
    }

    const Value newSeries = f(series, "IDSERIESFACTURAS").value();
    const Value oldSeries = f(q, "IDSERIESFACTURAS").value();
    records.append();
    f(records, "IDSERIEFACTURAVENTA").setValue(newSeries);
    f(records, "IDSERIEFACTURAVENTA_N1").setValue(oldSeries);
    f(records, "IDSERIEFACTURACOMPRA").setValue(newSeries);
    f(records, "IDSERIEFACTURACOMPRA_N1").setValue(oldSeries);
    f(records, schema::kInvoiceSeriesFlag).setAsInteger(1);
    f(records, schema::kDocumentSeriesFlag).setAsInteger(0);
    for (const QString& flag : schema::kUpdateFlags)
        f(records, flag).setAsInteger(0);
    f(records, "EJERCICIO").setAsInteger(year);
    records.post();
    m.journal.taken(QStringLiteral("SERIESFACTURAS"), newSeries.toInt());
    unit.commit();
    m_runOpen = true;
    markCompleted("IdSerieFactura", "IdNuevaSerieFactura");
}

// --- document stage ------------------------------------------------------------

void SeriesDuplication::duplicateDocumentSeries(StageProgress* progress) {
    // The stage only appends new series to its dataset (an adopted series is read through
    // the outgoing-series query): the company's thousands of stored series are not read.
    runStage({.documents = true,
              .oldIdField = "IdSerieDocumento",
              .newIdField = "IdNuevaSerieDocumento",
              .series = m_module.tSeriesDocumentos,
              .appendOnly = true,
              .outgoingSql = {
                  QStringLiteral("SELECT IDSERIESDOCUMENTOS, DOCUMENTOINTERNO, ALBARANVENTASN,"),
                  QStringLiteral("  TICKETVENTASN, PEDIDOVENTASN, PEDIDOCOMPRASN, ENTRADAALMACENSN,"),
                  QStringLiteral("  SALIDAALMACENSN, ALBARANCOMPRASN, PRESUPUESTOVENTASN, DEPOSITOVENTASN,"),
                  QStringLiteral("  TICKETCOMPRASN, PARTEPRODUCCIONSN, MODELOFACTURAOFICIAL, MODELOFACTURAPRIVADO,"),
                  QStringLiteral("  MODELOFACTURACOMPRAOFICIA, MODELOFACTURACOMPRAPRIVAD,"),
                  QStringLiteral("  SERIEFACTURAOFICIAL, SERIEFACTURAPRIVADO, SERIEFACTURACOMPRAOFICIAL,"),
                  QStringLiteral("  SERIEFACTURACOMPRAPRIVADO, MODELOPRESUPUESTOSVENTA, MODELOPEDIDOSVENTA,"),
                  QStringLiteral("  MODELOPEDIDOSCOMPRA, MODELOALBARANESVENTA, MODELOALBARANESCOMPRA,"),
                  QStringLiteral("  MODELOPRESUPUESTOSVENTAP, MODELOPEDIDOSVENTAP, MODELOPEDIDOSCOMPRAP,"),
                  QStringLiteral("  MODELOALBARANESVENTAP, MODELOALBARANESCOMPRAP, PARFABABIERTO,"),
                  QStringLiteral("  PARFABCERRADO, RMAPROVEEDOR, RMACLIENTE, PERMITIR_FACTURAR_SERIE,"),
                  QStringLiteral("  ACTUALIZAR_PMC_PUC_SN, EJERCICIO"),
                  QStringLiteral("FROM SERIESDOCUMENTOS"),
                  QStringLiteral("WHERE (IDSERIESDOCUMENTOS = :ParIdSerie);")},
              .row = &SeriesDuplication::documentRow},
             progress);
}

void SeriesDuplication::documentRow(int year) {
    zk::SqlDataSet& q = m_outgoing;
    // The outgoing series of the row; a row the new document series dialog added has none.
    q.close();
    q.setParam(QStringLiteral("ParIdSerie"), f(m_module.RxSeries, "IdSerieDocumento").value());
    q.open();
    m_row = RowLinks{};
    if (!q.isEmpty())
        documentCopyCase(year);
    else
        documentAdoptCase(year);
}

SeriesDuplication::Targets SeriesDuplication::findTargets(std::optional<int> salesLink,
                                                          std::optional<int> purchaseLink) {
    zk::TzkIBDataSet& records = m_module.tAsistenteSeries;
    Targets t;
    // Sales step: the record of the outgoing sales invoice series.
    if (locateLink(records, "IDSERIEFACTURAVENTA_N1", salesLink)) {
        t.sales = f(records, "IDSERIEFACTURAVENTA").asInteger();
        if (f(records, schema::kDocumentSeriesFlag).asInteger() != 0) {
            // Linked to another document series already: this pair will go into a
            // second record with the same invoice series.
            t.editAllowed = false;
            t.purchase = f(records, "IDSERIEFACTURACOMPRA").asInteger();
        }
    }
    // Purchase step.
    if (locateLink(records, "IDSERIEFACTURACOMPRA_N1", purchaseLink) && t.editAllowed)
        t.purchase = f(records, "IDSERIEFACTURACOMPRA").asInteger();
    return t;
}

void SeriesDuplication::linkSalesAndPurchase(int year, std::optional<int> salesLink,
                                             std::optional<int> purchaseLink) {
    zk::TzkIBDataSet& records = m_module.tAsistenteSeries;
    RowLinks& row = m_row;
    bool editAllowed = true;
    // Sales step.
    if (locateLink(records, "IDSERIEFACTURAVENTA_N1", salesLink)) {
        if (f(records, schema::kDocumentSeriesFlag).asInteger() == 0) {
            records.edit();
        } else {
            editAllowed = false;
            const Value sales = f(records, "IDSERIEFACTURAVENTA").value();
            const Value purchase = f(records, "IDSERIEFACTURACOMPRA").value();
            const Value purchaseN1 = f(records, "IDSERIEFACTURACOMPRA_N1").value();
            records.append();
            f(records, "IDSERIEFACTURAVENTA").setValue(sales);
            f(records, "IDSERIEFACTURAVENTA_N1").setAsInteger(*salesLink);
            f(records, "IDSERIEFACTURACOMPRA").setValue(purchase);
            f(records, "IDSERIEFACTURACOMPRA_N1").setValue(purchaseN1);
            for (const QString& flag : schema::kUpdateFlags)
                f(records, flag).setAsInteger(0);
            f(records, "EJERCICIO").setAsInteger(year);
        }
        setLinkAndPost(row);
    }
    // Purchase step.
    if (locateLink(records, "IDSERIEFACTURACOMPRA_N1", purchaseLink) && editAllowed)
        linkCurrentRecord(row, year, false);
}

void SeriesDuplication::documentCopyCase(int year) {
    TFormPrincipal& m = m_module;
    DataSet& rx = m.RxSeries;
    zk::SqlDataSet& q = m_outgoing;
    zk::TzkIBDataSet& series = m.tSeriesDocumentos;
    zk::TzkIBDataSet& records = m.tAsistenteSeries;
    WizardValues& v = m.values;
    RowLinks& row = m_row;

    const LinkColumns links = linkColumns(f(q, "DOCUMENTOINTERNO").asInteger());
    const std::optional<int> salesLink = f(q, links.sales).asOptionalInt();
    const std::optional<int> purchaseLink = f(q, links.purchase).asOptionalInt();

    // What the sales and purchase steps will link, found before anything is written.
    const Targets found = findTargets(salesLink, purchaseLink);
    v.targetSalesInvoiceSeriesId = found.sales;
    v.targetPurchaseInvoiceSeriesId = found.purchase;

    // Prompt step, also before any write: the prompt's searches commit the transaction,
    // which would make half of this row permanent.
    const bool prompted = v.targetSalesInvoiceSeriesId == 0 || v.targetPurchaseInvoiceSeriesId == 0;
    if (prompted) {
        if (m_hooks.askInvoiceSeries)
            m_hooks.askInvoiceSeries(QStringLiteral("Serie Documento: ") + f(rx, "CodigoNuevo").asString() +
                                         QStringLiteral(" - ") + f(rx, "DescripcionNueva").asString(),
                                     0);
        // The prompt was closed by the end of the program, not by the user: the row is not
        // left out, it waits for the next run.
        if (stopRequested())
            return;
        if (v.targetSalesInvoiceSeriesId == 0 || v.targetPurchaseInvoiceSeriesId == 0) {
            // Left without both series: no series pointing at nothing.
            if (m_hooks.tell)
                m_hooks.tell(leftOutText(f(rx, "CodigoNuevo").asString(), f(rx, "DescripcionNueva").asString()));
            return;
        }
    }

    // The writes, one unit: the new series first, then the records that link it.
    zk::OneCommit unit(m.IBTNegocio, {&series, &records});
    openRunIfNeeded(true);
    series.append();
    row.newDocumentId = f(series, "IDSERIESDOCUMENTOS").asInteger();
    row.oldDocumentId = f(q, "IDSERIESDOCUMENTOS").asInteger();
    f(series, "CODIGO").setAsString(f(rx, "CodigoNuevo").asString());
    f(series, "NOMBRE").setAsString(f(rx, "DescripcionNueva").asString());
    f(series, "DOCUMENTOINTERNO").setAsInteger(f(q, "DOCUMENTOINTERNO").asInteger());
    for (const auto& counter : kCounters) {
        f(series, counter[0]).setAsInteger(f(q, counter[0]).asInteger());
        f(series, counter[1]).setAsInteger(1);
    }
    for (const char* column : kInvoiceForms)
        f(series, column).setValue(f(q, column).value());
    f(series, "SERIEFACTURAOFICIAL").setAsInteger(v.targetSalesInvoiceSeriesId);
    f(series, "SERIEFACTURAPRIVADO").setAsInteger(v.targetSalesInvoiceSeriesId);
    f(series, "SERIEFACTURACOMPRAOFICIAL").setAsInteger(v.targetPurchaseInvoiceSeriesId);
    f(series, "SERIEFACTURACOMPRAPRIVADO").setAsInteger(v.targetPurchaseInvoiceSeriesId);
    for (const char* column : kDocumentForms)
        f(series, column).setValue(f(q, column).value());
    for (const char* column : kKeptIntegers)
        f(series, column).setAsInteger(f(q, column).asInteger());
    f(series, "EJERCICIO").setAsInteger(year);
    f(series, "FECHAALTA").setAsDateTime(QDateTime::currentDateTime());
    f(series, "USUARIOALTA").setAsInteger(m.commandLine.userId);
    f(series, "EMPRESA").setAsInteger(m_key.companyId);
    series.post();

    if (prompted)
        linkPromptedRecord(year);
    else
        linkSalesAndPurchase(year, salesLink, purchaseLink);
    m.journal.taken(QStringLiteral("SERIESDOCUMENTOS"), row.newDocumentId);
    unit.commit();
    m_runOpen = true;
    markCompleted("IdSerieDocumento", "IdNuevaSerieDocumento");
}

// The prompt's answer is linked through a wizard-run record found by the series chosen,
// in place of the sales and purchase steps. A record that pairs them with other series is
// not written over, not even the one the row's own outgoing sales series found: every
// later document series found by that record's outgoing invoice series would be given
// this row's answer. A record of this row's own pair is appended instead, naming beside
// each chosen series the outgoing series it is the copy of, where the year's records say
// so.
void SeriesDuplication::linkPromptedRecord(int year) {
    zk::TzkIBDataSet& records = m_module.tAsistenteSeries;
    const int sales = m_module.values.targetSalesInvoiceSeriesId;
    const int purchase = m_module.values.targetPurchaseInvoiceSeriesId;
    const bool recordFound = records.locate(QStringLiteral("IDSERIEFACTURAVENTA"), integer(sales)) ||
                             records.locate(QStringLiteral("IDSERIEFACTURACOMPRA"), integer(purchase));
    if (!recordFound)
        return;
    if (f(records, "IDSERIEFACTURAVENTA").asInteger() == sales &&
        f(records, "IDSERIEFACTURACOMPRA").asInteger() == purchase) {
        linkCurrentRecord(m_row, year, true);
        return;
    }
    const Value salesCopyOf = outgoingSeriesOf(sales);
    const Value purchaseCopyOf = outgoingSeriesOf(purchase);
    records.append();
    f(records, "IDSERIEFACTURAVENTA").setAsInteger(sales);
    f(records, "IDSERIEFACTURAVENTA_N1").setValue(salesCopyOf);
    f(records, "IDSERIEFACTURACOMPRA").setAsInteger(purchase);
    f(records, "IDSERIEFACTURACOMPRA_N1").setValue(purchaseCopyOf);
    for (const QString& flag : schema::kUpdateFlags)
        f(records, flag).setAsInteger(0);
    f(records, "EJERCICIO").setAsInteger(year);
    setLinkAndPost(m_row);
}

Value SeriesDuplication::outgoingSeriesOf(int newInvoiceSeries) {
    zk::TzkIBDataSet& records = m_module.tAsistenteSeries;
    if (records.locate(QStringLiteral("IDSERIEFACTURAVENTA"), integer(newInvoiceSeries)))
        return f(records, "IDSERIEFACTURAVENTA_N1").value();
    if (records.locate(QStringLiteral("IDSERIEFACTURACOMPRA"), integer(newInvoiceSeries)))
        return f(records, "IDSERIEFACTURACOMPRA_N1").value();
    return Value();
}

void SeriesDuplication::documentAdoptCase(int year) {
    TFormPrincipal& m = m_module;
    DataSet& rx = m.RxSeries;
    zk::SqlDataSet& q = m_outgoing;
    zk::TzkIBDataSet& records = m.tAsistenteSeries;
    WizardValues& v = m.values;
    RowLinks& row = m_row;

    // A series made by the new document series dialog: it exists already and is only linked.
    const std::optional<int> adopted = f(rx, "IdNuevaSerieDocumento").asOptionalInt();
    if (!adopted)
        return;
    const int newId = *adopted;
    q.close();
    q.setParam(QStringLiteral("ParIdSerie"), integer(newId));
    q.open();
    if (q.isEmpty())
        return;
    const LinkColumns links = linkColumns(f(q, "DOCUMENTOINTERNO").asInteger());
    const std::optional<int> salesLink = f(q, links.sales).asOptionalInt();
    const std::optional<int> purchaseLink = f(q, links.purchase).asOptionalInt();
    v.targetSalesInvoiceSeriesId = 0;
    v.targetPurchaseInvoiceSeriesId = 0;
    row.newDocumentId = newId;
    row.oldDocumentId = newId;

    // Both links or neither, and the series taken into the opening whether a wizard-run
    // record carries it or not: the user made it and left it ticked.
    zk::OneCommit unit(m.IBTNegocio, {&m.tSeriesDocumentos, &records});
    openRunIfNeeded(true);
    if (locateLink(records, "IDSERIEFACTURAVENTA_N1", salesLink)) {
        v.targetSalesInvoiceSeriesId = f(records, "IDSERIEFACTURAVENTA").asInteger();
        linkCurrentRecord(row, year, true);
    }
    if (locateLink(records, "IDSERIEFACTURACOMPRA_N1", purchaseLink)) {
        v.targetPurchaseInvoiceSeriesId = f(records, "IDSERIEFACTURACOMPRA").asInteger();
        linkCurrentRecord(row, year, false);
    }
    m.journal.taken(QStringLiteral("SERIESDOCUMENTOS"), newId);
    unit.commit();
    m_runOpen = true;
    markCompleted("IdSerieDocumento", "IdNuevaSerieDocumento");
}

// --- wizard-run records of a document series row ---------------------------------

bool SeriesDuplication::recordIsOthers(const RowLinks& row) const {
    const DataSet& records = m_module.tAsistenteSeries;
    return f(records, schema::kDocumentSeriesFlag).asInteger() != 0 &&
           f(records, "IDSERIEDOCUMENTO").asOptionalInt() != row.newDocumentId;
}

void SeriesDuplication::setLinkAndPost(RowLinks& row) {
    DataSet& records = m_module.tAsistenteSeries;
    f(records, "IDSERIEDOCUMENTO").setAsInteger(row.newDocumentId);
    f(records, "IDSERIEDOCUMENTO_N1").setAsInteger(row.oldDocumentId);
    f(records, schema::kInvoiceSeriesFlag).setAsInteger(1);
    f(records, schema::kDocumentSeriesFlag).setAsInteger(1);
    records.post();
    row.linked = true;
}

bool SeriesDuplication::linkCurrentRecord(RowLinks& row, int year, bool mayAppend) {
    DataSet& records = m_module.tAsistenteSeries;
    if (!recordIsOthers(row)) {
        records.edit();
    } else {
        // Re-linking would lose the other document series' pair.
        if (!mayAppend || row.linked)
            return false;
        std::vector<Value> invoiceIds;
        const char* const columns[] = {"IDSERIEFACTURAVENTA", "IDSERIEFACTURAVENTA_N1", "IDSERIEFACTURACOMPRA",
                                       "IDSERIEFACTURACOMPRA_N1"};
        for (const char* column : columns)
            invoiceIds.push_back(f(records, column).value());
        records.append();
        for (size_t i = 0; i < std::size(columns); ++i)
            f(records, columns[i]).setValue(invoiceIds[i]);
        for (const QString& flag : schema::kUpdateFlags)
            f(records, flag).setAsInteger(0);
        f(records, "EJERCICIO").setAsInteger(year);
    }
    setLinkAndPost(row);
    return true;
}
