// The opening report window: the year's report as a page, with Imprimir and Guardar PDF.
// Reachable from the process menu, and offered when the wizard ends.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui { class TFormInformeApertura; }
class TFormPrincipal;
struct RunKey;
class QTextDocument;

class TFormInformeApertura : public QDialog {
    Q_OBJECT
public:
    /// The report of the run's company and year, built as the window opens.
    TFormInformeApertura(TFormPrincipal& module, const RunKey& key, QWidget* parent = nullptr);
    ~TFormInformeApertura() override;

    /// The page shown.
    QTextDocument* document() const;
    /// Writes the page to a PDF file; false when the file cannot be written.
    bool savePdf(const QString& path) const;

private:
    void print();
    void askAndSavePdf();

    std::unique_ptr<Ui::TFormInformeApertura> ui;
    int m_year;
};
