// The update dialog: explains the chosen update process (2 to 6), runs it on
// "Actualizar" with a progress bar, and closes. For the accounting link it shows the
// accounting company and year lists instead of the bar.
#pragma once

#include "opening/UpdateProcesses.h"

#include "opening/RunKey.h"

#include <QDialog>
#include <QElapsedTimer>

#include <memory>

namespace Ui { class TFormAsistente4; }
class TFormPrincipal;
class QLabel;
class QProgressBar;

class TFormAsistente4 : public QDialog {
    Q_OBJECT
public:
    /// The dialog of update process `process` (2 to 6) for the run's company and year.
    TFormAsistente4(TFormPrincipal& module, const RunKey& key, int process, QWidget* parent = nullptr);
    ~TFormAsistente4() override;

    /// The title line of a chosen process (six leading blanks), empty for others.
    static QString titleLine(int process);
    /// The explanatory text of a chosen process.
    static QString explanation(int process);
    /// The help page of a chosen process.
    static QString helpPage(int process);
    /// The bar's caption for a position and maximum: the percentage with at most two
    /// decimals and a percent sign.
    static QString percentCaption(int position, int maximum);
    /// The line below the bar: what the run is doing and, when it counts, how far it has
    /// got, with the thousands grouped by a point ("Copiando filas de actividad: 1.234 de
    /// 5.000").
    static QString progressLine(const QString& what, int done, int total);

    /// A process is running: "Actualizar" is ignored, and Cancelar or closing stops it
    /// at the next point where nothing is left half done, then closes.
    bool running() const { return m_running; }

    /// The progress a run reports to: the bar and its caption.
    UpdateProgress& progress();

public slots:
    /// Cancelar, Esc and the close box: closes now, or asks the running process to stop
    /// and closes when it has.
    void reject() override;

private:
    /// The progress of a run, shown on the bar and the line below it. Both are redrawn at
    /// most every kRedrawMs milliseconds and on the last row: more often is not seen, and
    /// each redraw costs the run its time. Window messages are dispatched after every row.
    class BarProgress : public UpdateProgress {
    public:
        BarProgress(QProgressBar* bar, QLabel* line) : m_bar(bar), m_line(line) {}
        void setMaximum(int rows) override;
        void step() override;
        void repaint() override;
        void doing(const QString& what, int done, int total) override;
        bool stopRequested() const override { return m_stop; }
        /// Shows the exact position now (a run that stopped shows where).
        void flush();
        /// The person asked the run to stop; a new run starts with no request.
        void requestStop(bool stop) { m_stop = stop; }

    private:
        static constexpr int kRedrawMs = 40;
        QProgressBar* m_bar;
        QLabel* m_line;
        int m_maximum = 0;
        int m_position = 0;
        QString m_what;
        int m_done = 0;
        int m_total = 0;
        bool m_stop = false;
        QElapsedTimer m_shown;
    };

    void FormCreate();
    /// The line before "Actualizar" (and, for the preferences, the list below the bar).
    void showPreview();
    void SiguienteClick();
    void zkButton2Click();
    void zkBotonAyudaFichaClick();
    void DBLookupComboBoxEmpresaEnter();
    void DBLookupComboBoxEmpresaCloseUp();
    void DBLookupComboBoxEjercicioZ4CloseUp();

    std::unique_ptr<Ui::TFormAsistente4> ui;
    TFormPrincipal& m_module;
    const RunKey m_key;
    const int m_process;
    std::unique_ptr<BarProgress> m_progress;
    bool m_running = false;
};
