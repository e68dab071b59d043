// The help-page opener behind every dialog's help button: the pages live in
// Ayuda/Asistente beside the program, and the settings value "Navegador" says which
// browser the ERP's users have chosen (1 NetScape, anything else IExplore). Every page
// goes through openHelpPage, where an in-program help window can take over from a
// browser that cannot be started.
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
    QString workingDirectory;  ///< the program's folder, the browser's working directory
    bool maximised = true;     ///< the page's window is wanted maximised
};

/// "NetScape" for 1, "IExplore" for every other value.
QString browserFor(int navegador);

/// Works out the request for a page: reads "Navegador" (creating it with 0 when absent;
/// a string value is converted) and builds the page path. The page name must be a bare
/// .htm or .html file name, so that it cannot leave the help folder or name a program.
/// Throws std::exception on any failure.
HelpRequest prepareHelpRequest(const QString& pageName);

/// The help button's action: prepares the request and hands it to openHelpPage. Any
/// error while preparing shows "Error, No es posible visualizar el fichero de Ayuda ..."
/// and gives nothing; a page or browser that then fails to show is not reported.
std::optional<HelpRequest> showHelpPage(const QString& pageName);

/// Shows a prepared request; true when a program or window took the page.
using HelpLauncher = std::function<bool(const HelpRequest&)>;

/// The one place where a prepared page is shown: first the launcher (the system's
/// browser, unless replaced); when it cannot show the page, the in-program viewer.
void openHelpPage(const HelpRequest& request);

/// The standard launcher. Where the desktop has xdg-open, the page is handed to it with
/// the request's working directory, which the browser it starts inherits; when xdg-open
/// then ends in failure (no browser, no launcher), the page goes to the program's own
/// help window. Elsewhere the desktop's own opener (QDesktopServices) takes it, which
/// takes no working directory. Neither can ask the browser for a maximised window: the
/// window manager and the browser decide its size. The Windows browser names are not
/// used either: the user's default browser stands in for both.
bool openInSystemBrowser(const HelpRequest& request);

/// The program's own help window ("VentanaAyuda", the page in a QTextBrowser), shown
/// maximised; where no browser can show a page.
bool showInProgramViewer(const HelpRequest& request);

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
