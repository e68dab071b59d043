// The opening step: explains the wizard and asks for the incoming year.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui { class TFormAsistente1; }
class TFormPrincipal;

class TFormAsistente1 : public QDialog {
    Q_OBJECT
public:
    explicit TFormAsistente1(TFormPrincipal& module, QWidget* parent = nullptr);
    ~TFormAsistente1() override;

    /// How the step was closed: Siguiente with the incoming year, Cancelar, or neither
    /// (the window closed some other way).
    struct Choice {
        enum class Outcome { Closed, Continue, Cancel };
        Outcome outcome = Outcome::Closed;
        int incomingYear = 0;
    };
    Choice choice() const { return m_choice; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    void RxSpinEditEjercicioChange();
    void SiguienteClick();
    void CancelarClick();
    void zkBotonAyudaFichaClick();

    std::unique_ptr<Ui::TFormAsistente1> ui;
    TFormPrincipal& m_module;
    Choice m_choice;
    bool m_showing = false; // set while the dialog fills in its year field
};
