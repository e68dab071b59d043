// The help-page opener.
#include "wizard/HelpPages.h"

#include "opening/SettingsStore.h"
#include "components/Dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <stdexcept>

namespace help {
namespace {

const QString kHelpFolder = QStringLiteral("Ayuda/Asistente/");

HelpLauncher& currentLauncher() {
    static HelpLauncher launcher = openInSystemBrowser;
    return launcher;
}

/// Only a plain page name: no folder part, no way up, no other kind of file to open.
bool isPlainPageName(const QString& name) {
    if (name.isEmpty() || name.startsWith(u'.'))
        return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control)
            return false;
    return name.endsWith(QStringLiteral(".htm"), Qt::CaseInsensitive) ||
           name.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive);
}

int browserChoice() {
    const auto stored = settings::readValue(settings::kMorvekKey, kBrowserValue);
    if (!stored) {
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

/// The program's own help window, for when no browser takes the page: one window, shown
/// maximised, reused by every later page.
bool showInProgramViewer(const HelpRequest& request) {
    static QPointer<QDialog> window;
    // The wizard's dialogs are modal: a window of the program's that is not theirs is
    // blocked by them, takes no keys, and Esc typed over it went to the dialog behind and
    // closed the wizard's step. The help window belongs to the dialog that is modal now
    // (a window of its own, not a part of it), so it takes its keys and Esc closes only it.
    QWidget* owner = QApplication::activeModalWidget();
    if (window && window->parentWidget() != owner)
        window->setParent(owner, Qt::Window);
    if (!window) {
        window = new QDialog(owner, Qt::Window);
        window->setObjectName(QStringLiteral("VentanaAyuda"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* page = new QTextBrowser(window);
        page->setObjectName(QStringLiteral("TextoAyuda"));
        page->setOpenExternalLinks(true);
        layout->addWidget(page);
    }
    auto* page = window->findChild<QTextBrowser*>(QStringLiteral("TextoAyuda"));
    page->setSearchPaths({QDir::fromNativeSeparators(request.workingDirectory)});
    page->setSource(QUrl::fromLocalFile(QDir::fromNativeSeparators(request.pagePath)));
    window->setWindowTitle(page->documentTitle().isEmpty() ? QStringLiteral("  Ayuda")
                                                           : QStringLiteral("  ") + page->documentTitle());
    window->showMaximized();
    window->raise();
    window->activateWindow();
    return true;
}

QString browserFor(int navegador) {
    return navegador == 1 ? QStringLiteral("NetScape") : QStringLiteral("IExplore");
}

HelpRequest prepareHelpRequest(const QString& pageName) {
    const QString folder = QCoreApplication::applicationDirPath();
    if (folder.isEmpty())
        throw std::runtime_error("the program's folder is unknown");
    if (!isPlainPageName(pageName))
        throw std::invalid_argument("not a help page name");
    HelpRequest request;
    request.browser = browserFor(browserChoice());
    request.workingDirectory = QDir::toNativeSeparators(folder + u'/');
    request.pagePath = QDir::toNativeSeparators(folder + u'/' + kHelpFolder + pageName);
    return request;
}

bool openInSystemBrowser(const HelpRequest& request) {
    const QUrl page = QUrl::fromLocalFile(QDir::fromNativeSeparators(request.pagePath));
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty()) {
        // xdg-open tells only by its exit status that it found no browser: the page then
        // goes to the program's own window instead of nowhere.
        auto* process = new QProcess(QCoreApplication::instance());
        process->setWorkingDirectory(QDir::fromNativeSeparators(request.workingDirectory));
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(process, &QProcess::finished, process, [process, request](int code, QProcess::ExitStatus how) {
            if (how != QProcess::NormalExit || code != 0)
                showInProgramViewer(request);
            process->deleteLater();
        });
        QObject::connect(process, &QProcess::errorOccurred, process, [process, request](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart) {
                showInProgramViewer(request);
                process->deleteLater();
            }
        });
        process->start(opener, {page.toString(QUrl::FullyEncoded)});
        return true;
    }
#endif
    return QDesktopServices::openUrl(page);
}

void openHelpPage(const HelpRequest& request) {
    const HelpLauncher& launch = currentLauncher();
    if (launch && launch(request))
        return;
    showInProgramViewer(request);
}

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

HelpLauncherOverride::HelpLauncherOverride(HelpLauncher launcher) : m_previous(std::move(currentLauncher())) {
    currentLauncher() = std::move(launcher);
}

HelpLauncherOverride::~HelpLauncherOverride() { currentLauncher() = std::move(m_previous); }

} // namespace help
