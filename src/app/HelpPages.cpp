// The help-page opener.
#include "app/HelpPages.h"

#include "app/SettingsStore.h"
#include "components/Dialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <stdexcept>

namespace help {
namespace {

// Relative to the program's folder; the closing slash lets the page name be appended directly.
const QString kHelpFolder = QStringLiteral("Ayuda/Asistente/");

/// The in-program viewer, for when no browser takes the page. There is none yet: the
/// page is then not shown, and, as with a browser that fails later, nothing is reported.
bool showInProgramViewer(const HelpRequest& request) {
    (void)request;
    return false;
}

// Returned by reference so that HelpLauncherOverride can exchange the launcher in place. It is
// created on first use, whichever caller comes first.
HelpLauncher& currentLauncher() {
    static HelpLauncher launcher = openInSystemBrowser;
    return launcher;
}

/// Only a plain page name: no folder part, no way up, no other kind of file to open.
bool isPlainPageName(const QString& name) {
    // The leading dot rules out "..", "../x.htm" and a bare ".htm".
    if (name.isEmpty() || name.startsWith(u'.'))
        return false;
    // Separators of both kinds are refused on every platform, and the colon rules out drive
    // letters and URL schemes.
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control)
            return false;
    return name.endsWith(QStringLiteral(".htm"), Qt::CaseInsensitive) ||
           name.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive);
}

// Takes the stored value as a number, or converts it from text: "1" gives 1, while "one" throws
// and ends in the message of showHelpPage().
int browserChoice() {
    const auto stored = settings::readValue(settings::kMorvekKey, kBrowserValue);
    if (!stored) {
        // Writes the default back, so the value exists in the settings from the first help request
        // on.
        settings::writeValue(settings::kMorvekKey, kBrowserValue, settings::Value(qint32(0)));
        return 0;
    }
    if (const auto* word = std::get_if<qint32>(&*stored))
        return *word;
    bool ok = false;
    const int converted = std::get<QString>(*stored).toInt(&ok);
    if (!ok)
        throw std::invalid_argument("Navegador is not an integer");
    return converted;
}

} // namespace

QString browserFor(int navegador) {
    return navegador == 1 ? QStringLiteral("NetScape") : QStringLiteral("IExplore");
}

HelpRequest prepareHelpRequest(const QString& pageName) {
    const QString folder = QCoreApplication::applicationDirPath();
    if (folder.isEmpty())
        throw std::runtime_error("the program's folder is unknown");
    // Checked before the browser is read, so a refused name does not create the settings value.
    if (!isPlainPageName(pageName))
        throw std::invalid_argument("not a help page name");
    HelpRequest request;
    request.browser = browserFor(browserChoice());
    request.workingDirectory = QDir::toNativeSeparators(folder + u'/');
    // Built with forward slashes and converted at the end. On Windows, C:/App and a.htm give
    // C:\App\Ayuda\Asistente\a.htm.
    request.pagePath = QDir::toNativeSeparators(folder + u'/' + kHelpFolder + pageName);
    return request;
}

bool openInSystemBrowser(const HelpRequest& request) {
    const QUrl page = QUrl::fromLocalFile(QDir::fromNativeSeparators(request.pagePath));
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The detached start tells only that xdg-open was launched, not that a page appeared. If it is
    // absent or does not start, Qt's own opener is tried.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty() &&
        QProcess::startDetached(opener, {page.toString(QUrl::FullyEncoded)},
                                QDir::fromNativeSeparators(request.workingDirectory)))
        return true;
#endif
    return QDesktopServices::openUrl(page);
}

// An override may install an empty launcher; calling that would throw, so it is tested first and
// counts as not shown.
void openHelpPage(const HelpRequest& request) {
    const HelpLauncher& launch = currentLauncher();
    if (launch && launch(request))
        return;
    showInProgramViewer(request);
}

// The request is returned whether or not the page opened. An exception from the launcher is caught
// here too and gives the same message as a failed preparation.
std::optional<HelpRequest> showHelpPage(const QString& pageName) {
    try {
        HelpRequest request = prepareHelpRequest(pageName);
        openHelpPage(request);
        return request;
    } catch (...) {
        zk::showMessage(QStringLiteral("Error, No es posible visualizar el fichero de Ayuda ..."));
        return std::nullopt;
    }
}

// The member takes over the old launcher before the body installs the new one. Nested overrides
// must end in reverse order of creation, or an outer launcher would be put back too early.
HelpLauncherOverride::HelpLauncherOverride(HelpLauncher launcher) : m_previous(std::move(currentLauncher())) {
    currentLauncher() = std::move(launcher);
}

HelpLauncherOverride::~HelpLauncherOverride() { currentLauncher() = std::move(m_previous); }

} // namespace help
