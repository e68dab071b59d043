// The data module: the wizard values of the run, the two connections with their
// transactions, the persistent datasets, queries and statements of the business
// and administrator databases, the selection table of the series grid and the
// data sources the dialogs bind to.
#pragma once

#include "app/Journal.h"
#include "app/WizardValues.h"
#include "components/DataSet.h"
#include "components/zkIBDataSet.h"
#include "components/zkIBQuery.h"
#include "components/zkRxMemoryData.h"
#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <QWidget>

namespace termination { class DialogCloser; }

class TFormPrincipal : public QWidget {
    Q_OBJECT
public:
    explicit TFormPrincipal(QWidget* parent = nullptr);
    ~TFormPrincipal() override;

    WizardValues values;

    // Each connection comes before everything that uses it, so that it goes away last.
    // Its transaction ends with it (setEndsWithConnection): the data module going away
    // commits pending work, as closing the connection does, in whatever order the
    // members are destroyed.

    // Business database.
    db::Connection IBDNegocio;
    db::Transaction IBTNegocio;
    zk::TzkIBDataSet tAsistenteSeries, tSeriesFacturas, tSeriesDocumentos, tActividadSerie, tFiltros, tProduccion,
        tEmpresas;
    zk::TzkIBQuery qConsultas, qConsultas1, qPreferenciasUsuario;
    db::Statement Actualizar, Update;
    /// The wizard's own journal of what it writes (ASISTENTESERIESDIARIO).
    journal::Journal journal{IBDNegocio, IBTNegocio, values};

    // Administrator databases (accounting or ERP administrator, one at a time).
    db::Connection IBDAdministrador;
    db::Transaction IBTAdministrador;
    zk::TzkIBQuery qUsuario, qEmpresas, qEjercicios, qConsultasAd;

    // Selection table of the series grid.
    zk::TzkRxMemoryData RxSeries;

    zk::DataSource dsRxSeries, dsSeriesFacturas, dsSeriesDocumentos, dsEmpresas, dsqEmpresas, dsEjercicios;

    /// New-record defaults of the wizard-run table and of a document series.
    void tAsistenteSeriesNewRecord(zk::DataSet& dataSet);
    void tSeriesDocumentosNewRecord(zk::DataSet& dataSet);

    /// Sets the business connection to the run's database and credentials.
    void configureBusinessConnection();

    /// The whole program, run once: command line, start-up, opening step, wizard loop,
    /// closing; the caller then ends the application, in every case, rather than idle
    /// without a window. `arguments` are the command-line parameters without the
    /// program name.
    /// Errors it does not handle itself (a parameter that is not an integer, a failed
    /// connect) reach the caller, which shows them in the standard error box.
    void run(const QStringList& arguments);
    /// Start-up steps up to the company record: parameters, the SYSDBA check, the two
    /// connects with the wizard-run table brought up to date in between. False when the
    /// run is refused (the message has been shown).
    bool startUp(const QStringList& arguments);
    /// The process menu and the chosen process, again and again until the end flag is set.
    void wizardLoop();
    /// Closes the business connection with a hard commit.
    void closeBusinessConnection();

    /// Ends the run as Finalizar does, from whatever dialog is open: that dialog and any
    /// that opens after it are closed as their Cancel would close them, the wizard loop
    /// ends, and the business connection is closed with a hard commit. The program is
    /// asked to terminate this way (SIGTERM, SIGINT).
    void requestEnd();
    bool endRequested() const { return m_endRequested; }

    /// Opens a help page from the help folder beside the program.
    void showHelp(const QString& page);

    /// The dialogs of the chosen processes; replaceable so that the loop can be driven
    /// without windows.
    std::function<void(TFormPrincipal&)> showOpeningStep, showProcessMenu, showSeriesSelection, showUpdateDialog;
    /// The accounting administrator connect run for process 4; its result is ignored.
    std::function<bool(TFormPrincipal&)> accountingConnect;

private:
    bool m_endRequested = false;
    std::unique_ptr<termination::DialogCloser> m_dialogCloser;

    void setUpDataSets();
    void setUpJournal();
    void setUpAdministratorQueries();
    void setUpRxSeries();
};

/// The one data module of the run, valid while it exists.
extern TFormPrincipal* FormPrincipal;
