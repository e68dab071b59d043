// The values the wizard carries through a run: the command-line parameters, the year
// being opened, the process chosen on the menu and the values the administrator
// connections and the invoice-series prompt share.
#pragma once

#include <QString>

/// Values the wizard carries through a run.
struct WizardValues {
    int companyId = 0;          ///< command-line parameter 1
    int companyGroupId = 0;     ///< parameter 2
    QString databasePath;       ///< parameter 3
    int userId = 0;             ///< parameter 4
    QString userName;           ///< parameter 5
    QString password;           ///< parameter 6; never shown
    QString parameter7;         ///< read and not used
    int incomingYear = 0;       ///< chosen on the opening step; the outgoing year is one less
    int chosenProcess = 0;      ///< 0 to 6, set by the process menu
    bool continueFlag = false;  ///< the opening step's Siguiente
    bool endFlag = false;       ///< Cancelar on the opening step, Finalizar on the menu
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

    int outgoingYear() const { return incomingYear - 1; }
};
