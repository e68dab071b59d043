/*
 * Asks for the incoming year and keeps the answer in m_choice for the caller to read after the
 * dialog closes. Siguiente and Cancelar record their outcome before closing, and the keyboard is
 * routed through the same buttons. A close by another route leaves the outcome at Closed.
 */
#include "wizard/Asistente1.h"
#include "wizard/HelpPages.h"

#include "opening/Principal.h"
#include "ui_Asistente1.h"
#include "wizard/DialogLook.h"

#include <QDate>
#include <QKeyEvent>

TFormAsistente1::TFormAsistente1(TFormPrincipal& module, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFormAsistente1>()), m_module(module) {
    ui->setupUi(this);
    setFixedDialogLook(this);
    ui->ImagenLateral->setPixmap(sideBandPicture());
    setHelpGlyph(ui->zkBotonAyudaFicha);
    connect(ui->RxSpinEditEjercicio, &QSpinBox::valueChanged, this, [this] { RxSpinEditEjercicioChange(); });
    connect(ui->Siguiente, &QPushButton::clicked, this, [this] { SiguienteClick(); });
    connect(ui->Cancelar, &QPushButton::clicked, this, [this] { CancelarClick(); });
    connect(ui->zkBotonAyudaFicha, &TzkBoton::clicked, this, [this] { zkBotonAyudaFichaClick(); });
}

TFormAsistente1::~TFormAsistente1() = default;

void TFormAsistente1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFormAsistente1::keyPressEvent(QKeyEvent* event) {
    // Esc presses the cancel button, with all that Cancelar does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // QDialog's own handling of Esc would call reject() directly and leave the outcome at
        // Closed instead of Cancel.
        ui->Cancelar->click();
        return;
    }
    // Return in the year field accepts the year, as Siguiente does.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && focusWidget() == ui->RxSpinEditEjercicio && ui->Siguiente->isEnabled()) {
        ui->Siguiente->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormAsistente1::FormShow() {
    // setValue emits valueChanged before it returns, if the year differs from the one in the
    // field. The flag keeps that change from enabling Siguiente as if the user had made it.
    m_showing = true;
    ui->RxSpinEditEjercicio->setValue(QDate::currentDate().year());
    m_showing = false;
}

void TFormAsistente1::RxSpinEditEjercicioChange() {
    if (!m_showing)
        ui->Siguiente->setEnabled(true);
}

void TFormAsistente1::SiguienteClick() {
    m_choice = {Choice::Outcome::Continue, ui->RxSpinEditEjercicio->value()};
    accept();
}

void TFormAsistente1::CancelarClick() {
    m_choice.outcome = Choice::Outcome::Cancel;
    reject();
}

void TFormAsistente1::zkBotonAyudaFichaClick() { help::showHelpPage(help::kIndexPage); }
