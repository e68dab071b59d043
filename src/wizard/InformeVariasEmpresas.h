// The report of a run of many companies as a page, with Imprimir and Guardar PDF like the
// opening report's; each company's name opens that company's own opening report.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui { class TFormInformeVariasEmpresas; }
class QTextDocument;

class TFormInformeVariasEmpresas : public QDialog {
    Q_OBJECT
public:
    /// The page `html`, titled `title` for printing and saving.
    TFormInformeVariasEmpresas(const QString& title, const QString& html, QWidget* parent = nullptr);
    ~TFormInformeVariasEmpresas() override;

    /// Opens the opening report of the company whose name was clicked.
    std::function<void(int companyId)> showCompanyReport;

    QTextDocument* document() const;
    /// Writes the page to a PDF file and says on the bottom line where it went; false when
    /// the file cannot be written.
    bool savePdf(const QString& path);
    /// Writes `html` as a PDF file titled `title`, without a window; false when the file
    /// cannot be written.
    static bool writePdf(const QString& title, const QString& html, const QString& path);

private:
    void print();
    void askAndSavePdf();

    std::unique_ptr<Ui::TFormInformeVariasEmpresas> ui;
    QString m_title;
};
