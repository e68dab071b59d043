// The invoice-series prompt of the document series duplication: for one document
// series, the user picks the incoming year's invoice series for its sales and for its
// purchases; the choice goes back through the data module's two target ids.
#pragma once

#include "opening/RunKey.h"

#include <QDialog>

#include <memory>

namespace Ui { class TFormAltaSeries; }
class TFormPrincipal;
class TzkDBEditLookup;

class TFormAltaSeries : public QDialog {
    Q_OBJECT
public:
    TFormAltaSeries(TFormPrincipal& module, const RunKey& key, QWidget* parent = nullptr);
    ~TFormAltaSeries() override;

    /// The proforma mark: the PRIVADOSN of the series the searches offer.
    int PrivadoSN = 0;
    /// The document series the prompt is for, as its bold label shows it.
    void setLabelSerie(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    /// Entering a series edit: its searches offer the company's incoming-year series of
    /// the proforma mark.
    void offerIncomingSeries(TzkDBEditLookup* edit);
    /// "&Aceptar": closes once both series are chosen.
    void acceptWithBothSeries();

    std::unique_ptr<Ui::TFormAltaSeries> ui;
    TFormPrincipal& m_module;
    const RunKey m_key;
};
