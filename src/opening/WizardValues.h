// What the data module keeps for a run besides the run key: the seven command-line
// parameters as the ERP passed them, and the values the steps of one process share (the
// accounting link, the administrator connections, the invoice-series prompt's choice).
#pragma once

#include <QString>

/// The command line, read once at start-up.
struct CommandLine {
    int companyId = 0;       ///< parameter 1
    int companyGroupId = 0;  ///< parameter 2
    QString databasePath;    ///< parameter 3
    int userId = 0;          ///< parameter 4
    QString userName;        ///< parameter 5
    QString password;        ///< parameter 6; never shown
    QString parameter7;      ///< read and not used
};

/// Values the steps of a process share while it runs.
struct WizardValues {
    bool accountingLinkFlag = false;
    int targetSalesInvoiceSeriesId = 0;
    int targetPurchaseInvoiceSeriesId = 0;

    // Administrator connections.
    QString centralServer;
    QString centralShare;
    QString adminDatabasePath;
    QString accountingCompanyName;
    QString accountingYear;
    int accountingAdminUserId = 0;
};
