// The administrator connections of the data module: where the accounting product's
// administrator database and the ERP's administrator database lie, connecting the one
// administrator connection to either with the run's credentials, preparing the
// accounting company and year lists, and closing the connection again.
#pragma once

#include <QString>

#include <utility>

class TFormPrincipal;
struct WizardValues;

namespace admin {

/// The accounting administrator database, below the central share.
inline const QString kAccountingAdminFile = QStringLiteral("Zubal4SQL\\Administrador\\AdministradorZubal4SQL.GDB");
/// The ERP administrator database on the server the ERP last used.
inline const QString kErpAdminFile = QStringLiteral("C:\\Morvek2SQL\\Administrador\\AdministracionQ7.GDB");

/// Settings values naming where the ERP administrator database lies.
inline const QString kLastShareValue = QStringLiteral("UltimoRecursoCompartido");
inline const QString kLastServerValue = QStringLiteral("UltimoServidor");
inline const QString kErpAdminDatabaseValue = QStringLiteral("BDAdministradorQ7SQL");

/// The central server and share of a central machine value: "\\SERVIDOR\D\Programas"
/// gives SERVIDOR and "D:\Programas"; a value without the double backslash is the server
/// as a whole, with a single backslash as the share.
std::pair<QString, QString> centralServerAndShare(const QString& central);

/// Reads the company record's central machine, accounting company and accounting year
/// into the wizard values. "\\SERVIDOR\D\Programas" gives the server SERVIDOR and the
/// share "D:\Programas"; a value without the double backslash is the server as a whole,
/// with a single backslash as the share. An empty central machine leaves server and
/// share as they were.
void splitCentralMachine(TFormPrincipal& module);

/// The accounting administrator database path for the central server and share.
QString accountingAdminPath(const WizardValues& values);

/// Connects the administrator connection to the accounting administrator database and
/// opens the company and year lists positioned on the company record's choices. Does
/// nothing (false) unless the accounting link flag is set; the result is stored in it.
/// A failed connect is reported with the path and the server's message.
bool connectAccountingAdministrator(TFormPrincipal& module);

/// On the open accounting administrator: the id of its user SYSDBA, the companies that
/// user may use, positioned on the wizard's accounting company name, and that company's
/// years, positioned on the wizard's accounting year. Throws what the server refuses (a
/// list that fails to open is left closed).
void readAccountingLists(TFormPrincipal& module);

/// The accounting connect of process 4 (the wizard loop's, and the update dialog's when
/// its company list is entered): the data module's replacement when one is set (tests),
/// else connectAccountingAdministrator.
bool runAccountingConnect(TFormPrincipal& module);

/// Connects the administrator connection to the ERP administrator database named by the
/// settings store. A failed connect is reported with the path and the server's message.
bool connectErpAdministrator(TFormPrincipal& module);

/// Commits and closes whatever the administrator connection holds, and disconnects it.
void closeAdministratorConnection(TFormPrincipal& module);

} // namespace admin
