#include "opening/AdminConnections.h"

#include "opening/Principal.h"
#include "opening/SettingsStore.h"
#include "components/data/ErrorPresenter.h"
#include "components/ErrorText.h"

#include <initializer_list>
#include <tuple>

using zk::Value;

namespace admin {

namespace {

/// Closes the datasets of the administrator connection: what they hold came from the
/// database being left, and must not be shown as another's (or the same one's on a later
/// visit that cannot read it). Closing reads nothing and cannot fail.
void closeAdministratorDataSets(TFormPrincipal& m) {
    for (zk::DataSet* ds : std::initializer_list<zk::DataSet*>{&m.qUsuario, &m.qEmpresas, &m.qEjercicios, &m.qConsultasAd})
        ds->close();
}

/// Points the administrator connection at a database and attaches with the run's
/// credentials; whatever it was connected to is committed and left first, its lists
/// closed.
void attach(TFormPrincipal& m, const QString& path) {
    closeAdministratorDataSets(m);
    m.IBDAdministrador.disconnect();
    m.IBDAdministrador.params().clear();
    m.IBDAdministrador.setDatabaseName(path);
    m.IBDAdministrador.params() << QStringLiteral("user_name=") + m.commandLine.userName
                                << QStringLiteral("password=") + m.commandLine.password;
    m.IBDAdministrador.connect();
    m.IBTAdministrador.start();
}

/// A settings value as text; absent values read as an empty text, integers in decimal.
QString settingsText(const QString& name) {
    const std::optional<settings::Value> v = settings::readValue(settings::kMorvekKey, name);
    if (!v)
        return {};
    if (const QString* text = std::get_if<QString>(&*v))
        return *text;
    return QString::number(std::get<qint32>(*v));
}


} // namespace

std::pair<QString, QString> centralServerAndShare(const QString& central) {
    const QString doubleBackslash = QStringLiteral("\\\\");
    const qsizetype at = central.indexOf(doubleBackslash);
    if (at < 0)
        return {central, QStringLiteral("\\")};
    QString rest = central;
    rest.remove(at, doubleBackslash.size());
    const qsizetype backslash = rest.indexOf(QLatin1Char('\\'));
    const QString server = backslash < 0 ? rest : rest.left(backslash);
    const QString serverPrefix = server + QLatin1Char('\\');
    if (const qsizetype p = rest.indexOf(serverPrefix); p >= 0)
        rest.remove(p, serverPrefix.size());
    // The drive letter gets its colon back: "C" becomes "C:", "D\Programas" "D:\Programas".
    return {server, rest.left(1) + QLatin1Char(':') + rest.mid(1)};
}

void splitCentralMachine(TFormPrincipal& m) {
    WizardValues& v = m.values;
    const QString central = m.tEmpresas.fieldByName(QStringLiteral("MAQUINACENTRALZ4")).asString();
    v.accountingCompanyName = m.tEmpresas.fieldByName(QStringLiteral("NOMBREEJERCICIOZ4")).asString();
    v.accountingYear = m.tEmpresas.fieldByName(QStringLiteral("EJERCICIOZ4")).asString();
    if (central.isEmpty())
        return;
    std::tie(v.centralServer, v.centralShare) = centralServerAndShare(central);
}

QString accountingAdminPath(const WizardValues& v) {
    if (v.centralShare == QLatin1String("\\"))
        return v.centralServer + kAccountingAdminFile;
    return v.centralServer + QLatin1Char(':') + v.centralShare + QLatin1Char('\\') + kAccountingAdminFile;
}

void readAccountingLists(TFormPrincipal& m) {
    WizardValues& v = m.values;
    m.qUsuario.close();
    m.qUsuario.open();
    v.accountingAdminUserId = m.qUsuario.fieldByName(QStringLiteral("IDUSUARIOS_USU")).asInteger();
    m.qUsuario.close();

    m.qEmpresas.close();
    m.qEmpresas.setParam(QStringLiteral("ParNombreUsuario"), Value(QStringLiteral("SYSDBA")));
    m.qEmpresas.open();
    if (!v.accountingCompanyName.isEmpty())
        m.qEmpresas.locate(QStringLiteral("NOMBRE"), Value(v.accountingCompanyName));

    m.qEjercicios.close();
    // With no company in the list there is none to read the years of.
    m.qEjercicios.setParam(QStringLiteral("ParIdEmpresa"), m.qEmpresas.fieldByName(QStringLiteral("IDEMPRESAS")).value());
    m.qEjercicios.setParam(QStringLiteral("ParIdUsuario"), Value(int32_t(v.accountingAdminUserId)));
    m.qEjercicios.open();
    if (!v.accountingYear.isEmpty())
        m.qEjercicios.locate(QStringLiteral("EJERCICIO"), Value(v.accountingYear));
}

bool connectAccountingAdministrator(TFormPrincipal& m) {
    WizardValues& v = m.values;
    if (!v.accountingLinkFlag)
        return false;
    splitCentralMachine(m);
    v.adminDatabasePath = accountingAdminPath(v);

    // A failed connect is not reported here: the lists below cannot open without the
    // connection, and that is where the failure is reported, with the server's words.
    QString connectError;
    try {
        attach(m, v.adminDatabasePath);
    } catch (const std::exception& e) {
        connectError = zk::errorText(e);
    }

    bool usable = false;
    try {
        if (!m.IBDAdministrador.connected())
            throw db::Error(connectError);
        readAccountingLists(m);
        usable = true;
    } catch (const std::exception& e) {
        // A list that fails on an open connection leaves the link usable, silently.
        if (m.IBDAdministrador.connected()) {
            usable = true;
        } else {
            zk::presentMessage(
                QStringLiteral("Atención, No consiguió conectar a la Base de Datos del Administrador de Zubal4 SQL\r\nRuta: ") +
                v.adminDatabasePath + QStringLiteral("\r\n") + zk::errorText(e));
            usable = false;
        }
    }
    v.accountingLinkFlag = usable;
    return usable;
}

bool connectErpAdministrator(TFormPrincipal& m) {
    WizardValues& v = m.values;
    const QString share = settingsText(kLastShareValue);
    const QString server = settingsText(kLastServerValue);
    const QString database = settingsText(kErpAdminDatabaseValue);
    // The ERP shows its own machine as "Mi PC (C:)".
    const QString localName = share.isEmpty() ? QString() : QStringLiteral("Mi PC (") + share + QStringLiteral(":)");
    v.adminDatabasePath = server.toUpper() == localName.toUpper() ? database : server + QLatin1Char(':') + kErpAdminFile;
    try {
        attach(m, v.adminDatabasePath);
    } catch (const std::exception& e) {
        if (!m.IBDAdministrador.connected()) {
            zk::presentMessage(
                QStringLiteral("Atención, No consiguió conectar a la Base de Datos del Administrador de Morvek2 SQL\r\nRuta: ") +
                v.adminDatabasePath + QStringLiteral("\r\n") + QStringLiteral(" - ") + zk::errorText(e));
            return false;
        }
    }
    return true;
}

void closeAdministratorConnection(TFormPrincipal& m) {
    bool failed = false;
    try {
        if (m.IBTAdministrador.inTransaction())
            m.IBTAdministrador.commit();
    } catch (const std::exception&) {
        failed = true;
    }
    // Closed whether or not the commit went through: the lists of a connection being left
    // are never shown again.
    closeAdministratorDataSets(m);
    try {
        m.IBDAdministrador.disconnect();
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed)
        zk::presentMessage(QStringLiteral("Error al cerrar la Base de Datos del Administrador de Zubal4 SQL."));
}

bool runAccountingConnect(TFormPrincipal& m) {
    return m.accountingConnect ? m.accountingConnect(m) : connectAccountingAdministrator(m);
}

} // namespace admin
