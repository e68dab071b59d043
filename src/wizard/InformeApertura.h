// The opening report window: the year's report as a page, with Imprimir and Guardar PDF.
// Reachable from the process menu, and offered when the wizard ends. The same window asks
// before an undo of the opening, with the page of what the undo will do.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui { class TFormInformeApertura; }
class TFormPrincipal;
struct RunKey;
namespace undo {
struct Plan;
}
class QPrinter;
class QTextDocument;

class TFormInformeApertura : public QDialog {
    Q_OBJECT
public:
    /// The report of the run's company and year, built as the window opens.
    TFormInformeApertura(TFormPrincipal& module, const RunKey& key, QWidget* parent = nullptr);
    /// The question before an undo: the page of what it will do, with "Deshacer apertura"
    /// (accepts) and "Cancelar" (the default, and Esc), Imprimir and Guardar PDF to keep a
    /// copy first.
    TFormInformeApertura(TFormPrincipal& module, const undo::Plan& plan, const RunKey& key, const QString& company,
                         QWidget* parent = nullptr);
    ~TFormInformeApertura() override;

    /// The page shown.
    QTextDocument* document() const;
    /// Writes the page to a PDF file titled with the report and the company, and says on
    /// the window's bottom line where it went ("Guardado en …"); false when the file
    /// cannot be written.
    bool savePdf(const QString& path);
    /// The name "Guardar PDF" proposes: "Informe de apertura 2026 - <empresa>.pdf", with
    /// what a file name cannot hold taken out of the company's name.
    static QString suggestedFileName(int year, const QString& company);

private:
    /// The window with `html` as its page, titled `title` for printing and saving.
    TFormInformeApertura(int year, const QString& title, const QString& company, const QString& html, QWidget* parent);
    void print();
    void askAndSavePdf();
    /// The document's name for the printer and the PDF's Title.
    void nameDocument(QPrinter& printer) const;

    std::unique_ptr<Ui::TFormInformeApertura> ui;
    int m_year;
    QString m_title;
    QString m_company;
};
