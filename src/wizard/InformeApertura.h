// The opening report window: the year's report as a page that opens with its summary, with
// Imprimir and Guardar PDF of the summary alone ("Imprimir resumen") or of everything
// ("Imprimir todo"). Reachable from the process menu, and offered when the wizard ends. The
// same window asks before an undo of the opening, with the page of what the undo will do.
#pragma once

#include "opening/OpeningReport.h"

#include <QDialog>

#include <memory>
#include <optional>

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
    /// The report of the run's company and year, built as the window opens (under the busy
    /// cursor). Imprimir and Guardar PDF take the whole report ("Imprimir todo", checked as
    /// the window opens) or its summary alone ("Imprimir resumen").
    TFormInformeApertura(TFormPrincipal& module, const RunKey& key, QWidget* parent = nullptr);
    /// The question before an undo: the page of what it will do, with "Deshacer apertura"
    /// (accepts) and "Cancelar" (the default, and Esc), Imprimir and Guardar PDF to keep a
    /// copy first.
    TFormInformeApertura(TFormPrincipal& module, const undo::Plan& plan, const RunKey& key, const QString& company,
                         QWidget* parent = nullptr);
    ~TFormInformeApertura() override;

    /// "Deshacer apertura" of the key's year, once its caller knows the run may write: plans
    /// under a progress window (what it reads, with "Cancelar", which leaves at once with
    /// nothing done), says the plan's refusals, asks on the page of what it will do and
    /// undoes when accepted, under a progress window of its writes whose "Cancelar" rolls
    /// them all back; then says a refusal or the cancel. True when the undo was asked for
    /// and run (whatever it found): the caller shows the year anew.
    static bool askAndUndo(TFormPrincipal& module, const RunKey& key, const QString& company, QWidget* parent);

    /// How long printing, saving, the plan of an undo or the undo runs before its progress
    /// window shows (and, for the undo, takes clicks): shorter work never flashes a window.
    static inline int progressShownAfterMs = 300;

    /// The page shown.
    QTextDocument* document() const;
    /// Writes the copy chosen (the summary or everything) to a PDF file titled with the
    /// report and the company, page by page under a progress window with "Cancelar", and
    /// says on the window's bottom line where it went ("Guardado en …"); false when the
    /// file cannot be written or the saving is cancelled (no file is left then).
    bool savePdf(const QString& path);
    /// The name "Guardar PDF" proposes: "Informe de apertura 2026 - <empresa>.pdf", with
    /// what a file name cannot hold taken out of the company's name.
    static QString suggestedFileName(int year, const QString& company);

private:
    enum class Outcome { Done, Cancelled, Failed };

    /// The window, titled `title` for printing and saving, without its page yet.
    TFormInformeApertura(int year, const QString& title, const QString& company, QWidget* parent);
    void showPage(QTextDocument* page);
    void print();
    void askAndSavePdf();
    Outcome writePdf(const QString& path);
    /// The copy Imprimir and Guardar PDF take: the page shown, or its summary.
    const QTextDocument& chosenCopy();
    /// Prints `copy` on `printer` page by page under a progress window.
    Outcome printCopy(QPrinter& printer, const QString& doing);
    /// The document's name for the printer and the PDF's Title.
    void nameDocument(QPrinter& printer) const;
    void say(const QString& text);

    std::unique_ptr<Ui::TFormInformeApertura> ui;
    int m_year;
    QString m_title;
    QString m_company;
    std::optional<report::OpeningReport> m_report;  ///< the report shown; none on the question before an undo
    std::unique_ptr<QTextDocument> m_summary;       ///< its summary alone, written when printed
};
