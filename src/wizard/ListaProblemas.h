// The rows of the series selection that something stops, listed in a table that
// scrolls (row, series, reason), however many they are: a message box would grow
// taller than the screen.
#pragma once

#include "opening/SelectionChecks.h"

#include <QDialog>

#include <memory>

namespace Ui { class TFormListaProblemas; }

class TFormListaProblemas : public QDialog {
    Q_OBJECT
public:
    /// `explanation` heads the list.
    TFormListaProblemas(const QString& explanation, const QList<series_selection::RowProblem>& problems,
                        QWidget* parent = nullptr);
    ~TFormListaProblemas() override;

private:
    std::unique_ptr<Ui::TFormListaProblemas> ui;
};
