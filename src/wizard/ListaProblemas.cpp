/*
 * Fills a read-once table from the list of problems, one table row per problem, and closes on
 * Aceptar. The constructor does all the work and copies the texts into items, so the list need not
 * outlive it.
 */
#include "wizard/ListaProblemas.h"

#include "ui_ListaProblemas.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidgetItem>

TFormListaProblemas::TFormListaProblemas(const QString& explanation,
                                         const QList<series_selection::RowProblem>& problems, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFormListaProblemas>()) {
    ui->setupUi(this);
    ui->LabelExplicacion->setText(explanation);
    QTableWidget* table = ui->TablaProblemas;
    // The rows must exist before setItem, which ignores a cell outside the table. The table owns
    // the items it is given.
    table->setRowCount(int(problems.size()));
    for (int r = 0; r < problems.size(); ++r) {
        const series_selection::RowProblem& p = problems.at(r);
        auto* position = new QTableWidgetItem(QString::number(p.position));
        position->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(r, 0, position);
        table->setItem(r, 1, new QTableWidgetItem(p.row));
        auto* reason = new QTableWidgetItem(p.reason);
        // The tooltip gives the whole reason where the column is too narrow for it.
        reason->setToolTip(p.reason);
        table->setItem(r, 2, reason);
    }
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setColumnWidth(1, 200);
    connect(ui->BotonAceptar, &QPushButton::clicked, this, &QDialog::accept);
}

TFormListaProblemas::~TFormListaProblemas() = default;
