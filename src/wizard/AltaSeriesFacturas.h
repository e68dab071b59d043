// A brand-new invoice series of the incoming year, made from the invoice stage of the
// series selection: stored at once on "Aceptar" and added to the selection as a
// ticked row, so that the invoice series duplication records it.
#pragma once

#include "opening/RunKey.h"

#include <QDialog>

#include <memory>

namespace Ui { class TFormAltaSeriesFacturas; }
class TFormPrincipal;

class TFormAltaSeriesFacturas : public QDialog {
    Q_OBJECT
public:
    TFormAltaSeriesFacturas(TFormPrincipal& module, const RunKey& key, QWidget* parent = nullptr);
    ~TFormAltaSeriesFacturas() override;

    /// "&Cancelar" (and Esc): the new record is dropped and nothing is stored.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void SiguienteClick();

    std::unique_ptr<Ui::TFormAltaSeriesFacturas> ui;
    TFormPrincipal& m_module;
    const RunKey m_key;
};
