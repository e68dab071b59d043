// The data module: the wizard values of the run, the two connections with their
// transactions, the persistent datasets, queries and statements of the business
// and administrator databases, the selection table of the series grid and the
// data sources the dialogs bind to. It is never shown and knows no dialog: the
// run over it (opening step, process menu, processes) is the wizard loop's.
#pragma once

#include "opening/Journal.h"
#include "opening/RunKey.h"
#include "opening/WizardValues.h"
#include "components/data/DataSet.h"
#include "components/data/zkIBDataSet.h"
#include "components/data/zkIBQuery.h"
#include "components/data/zkRxMemoryData.h"
#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <QObject>

#include <functional>
#include <memory>

namespace run_lock {
class RunLock;
}

class TFormPrincipal : public QObject {
    Q_OBJECT
public:
    explicit TFormPrincipal(QObject* parent = nullptr);

    /// The seven parameters the ERP started the program with.
    CommandLine commandLine;
    /// What the steps of one process share.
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
    /// Sets one done flag of one wizard-run row (the update processes' marking step); kept
    /// prepared while the flag stays the same.
    db::Statement markDone;
    /// The wizard's own journal of what it writes (ASISTENTESERIESDIARIO).
    journal::Journal journal{IBDNegocio, IBTNegocio};

    /// Held from start-up to the end of the run: no other run of the same company starts
    /// meanwhile.
    std::shared_ptr<run_lock::RunLock> runLock;

    // Administrator databases (accounting or ERP administrator, one at a time).
    db::Connection IBDAdministrador;
    db::Transaction IBTAdministrador;
    zk::TzkIBQuery qUsuario, qEmpresas, qEjercicios, qConsultasAd;

    // Selection table of the series grid.
    zk::TzkRxMemoryData RxSeries;

    zk::DataSource dsRxSeries, dsSeriesFacturas, dsSeriesDocumentos, dsEmpresas, dsqEmpresas, dsEjercicios;

    /// The new records of the wizard-run table and of the document series take the
    /// defaults of the run of `key` (its company, and for a document series its year).
    void prepareRun(const RunKey& key);
    /// New-record defaults of the wizard-run table and of a document series.
    static void tAsistenteSeriesNewRecord(zk::DataSet& dataSet, const RunKey& key);
    static void tSeriesDocumentosNewRecord(zk::DataSet& dataSet, const RunKey& key);

    /// Sets the business connection to the command line's database and credentials.
    void configureBusinessConnection();

    /// Closes the business connection with a hard commit.
    void closeBusinessConnection();

    /// Replaces the accounting administrator connect run for process 4 (tests count the
    /// connects); empty, admin::connectAccountingAdministrator runs.
    std::function<bool(TFormPrincipal&)> accountingConnect;

private:
    void setUpDataSets();
    void setUpJournal();
    void setUpAdministratorQueries();
    void setUpRxSeries();
};
