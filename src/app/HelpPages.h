// The help-page opener behind every dialog's help button: the pages live in
// Ayuda/Asistente beside the program, and the settings value "Navegador" says which
// browser the ERP's users have chosen (1 NetScape, anything else IExplore).
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace help {

/// The pages the dialogs open.
inline const QString kIndexPage = QStringLiteral("AsistenteSeries-index.htm");
inline const QString kNewSeriesPage = QStringLiteral("2crearnuevasseriesdefacturacinydocumentos.htm");
inline const QString kUpdatePage = QStringLiteral("3actualizacinseriesporactividad.htm");
inline const QString kAccountingLinkPage = QStringLiteral("4actualizacinenlacecontable.htm");

/// Settings value holding the browser choice.
inline const QString kBrowserValue = QStringLiteral("Navegador");

/// What the opener asks the system to show.
struct HelpRequest {
    QString browser;           ///< "NetScape" or "IExplore"
    QString pagePath;          ///< the page beside the program, with the platform's separators
    QString workingDirectory;  ///< the program's folder
};

/// "NetScape" for 1, "IExplore" for every other value.
QString browserFor(int navegador);

/// Works out the request for a page: reads "Navegador" (creating it with 0 when absent;
/// a string value is converted) and builds the page path. The page name must be a bare
/// .htm or .html file name, so that it cannot leave the help folder or name a program.
/// Throws std::exception on any failure.
HelpRequest prepareHelpRequest(const QString& pageName);

/// The help button's action: prepares the request and hands it to the launcher. Any
/// error while preparing shows "Error, No es posible visualizar el fichero de Ayuda ..."
/// and gives nothing; a page or browser that then fails to show is not reported.
std::optional<HelpRequest> showHelpPage(const QString& pageName);

/// Shows a prepared request. The standard one opens the page in the user's browser.
using HelpLauncher = std::function<void(const HelpRequest&)>;

/// Replaces the launcher while alive (tests, so that nothing is started).
class HelpLauncherOverride {
public:
    explicit HelpLauncherOverride(HelpLauncher launcher);
    ~HelpLauncherOverride();
    HelpLauncherOverride(const HelpLauncherOverride&) = delete;
    HelpLauncherOverride& operator=(const HelpLauncherOverride&) = delete;

private:
    HelpLauncher m_previous;
};

} // namespace help
