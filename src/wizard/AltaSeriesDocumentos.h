// A brand-new document series of the incoming year, made from the document stage of
// the series selection: its counters, the invoice series it is invoiced into and its
// default print forms. Stored at once on "Aceptar" and added to the selection as a
// ticked row, so that the document series duplication links it.
#pragma once

#include "opening/RunKey.h"

#include <QDialog>

#include <memory>

namespace Ui { class TFormAltaSeriesDocumentos; }
class TFormPrincipal;
class TzkDBEditLookup;

class TFormAltaSeriesDocumentos : public QDialog {
    Q_OBJECT
public:
    TFormAltaSeriesDocumentos(TFormPrincipal& module, const RunKey& key, QWidget* parent = nullptr);
    ~TFormAltaSeriesDocumentos() override;

    /// "&Cancelar" (and Esc): the new record is dropped and nothing is stored.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    /// Every data control on the document series being made, the counters in their colour.
    void bindDataControls();
    /// The four invoice-series lookups: sales and purchases, normal and proforma.
    void setUpInvoiceSeriesLookups();
    /// The ten default print-form lookups.
    void setUpFormLookups();

    void FormShow();
    /// The invoice-series pair of the kind chosen in "Se facturará como" takes the place of
    /// the other pair.
    void showInvoiceSeriesOfKind();
    /// A print form picked: its id goes to the column of its type for the series' kind.
    void storeChosenForm(TzkDBEditLookup* lookup);
    void SiguienteClick();

    std::unique_ptr<Ui::TFormAltaSeriesDocumentos> ui;
    TFormPrincipal& m_module;
    const RunKey m_key;
};
