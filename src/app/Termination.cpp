#include "app/Termination.h"

#include "db/Connection.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <iterator>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace termination {

#ifdef Q_OS_UNIX
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// The self-pipe: the handler writes to [1], the event loop reads [0]. -1 while no
// TerminationSignals is alive.
volatile sig_atomic_t pipeWriteEnd = -1;
int pipeEnds[2] = {-1, -1};
struct sigaction previousActions[std::size(kSignals)];

extern "C" void onTerminationSignal(int signal) {
    // Only async-signal-safe calls here.
    const int savedErrno = errno;
    const int fd = pipeWriteEnd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);  // a full pipe has a request already
    } else {
        // Nobody to end the program any more (a library's handler passed the signal on
        // after ours was withdrawn): the default action ends it.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    }
    errno = savedErrno;
}

bool setNonBlockingCloseOnExec(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    const int fdFlags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && fdFlags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
           ::fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) == 0;
}

} // namespace
#endif

TerminationSignals::TerminationSignals(Handler onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
#ifdef Q_OS_UNIX
    Q_ASSERT(pipeWriteEnd < 0);
    if (::pipe(pipeEnds) != 0)
        return;
    if (!setNonBlockingCloseOnExec(pipeEnds[0]) || !setNonBlockingCloseOnExec(pipeEnds[1])) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignals);
    pipeWriteEnd = pipeEnds[1];
    db::setProgramEndsOnSignals(true);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &previousActions[i]);
#endif
}

TerminationSignals::~TerminationSignals() {
#ifdef Q_OS_UNIX
    if (!m_notifier)
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        // Put back what was there unless another handler has been installed over ours
        // since (the database client library installs its own at the first attach and
        // passes signals on to ours).
        struct sigaction current = {};
        ::sigaction(kSignals[i], nullptr, &current);
        if (current.sa_handler == onTerminationSignal)
            ::sigaction(kSignals[i], &previousActions[i], nullptr);
    }
    db::setProgramEndsOnSignals(false);
    pipeWriteEnd = -1;
    delete m_notifier;
    m_notifier = nullptr;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
#endif
}

void TerminationSignals::readSignals() {
#ifdef Q_OS_UNIX
    unsigned char received[16];
    for (;;) {
        const ssize_t n = ::read(pipeEnds[0], received, sizeof received);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            if (m_onSignal)
                m_onSignal(int(received[i]));
    }
#endif
}

// --- Closing the dialogs -------------------------------------------------------------

namespace {

void closeLater(QDialog* dialog) {
    // Queued, so that a dialog just being shown has entered its modal loop first.
    QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
}

} // namespace

DialogCloser::DialogCloser() {
    qApp->installEventFilter(this);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
            closeLater(dialog);
}

DialogCloser::~DialogCloser() { qApp->removeEventFilter(this); }

bool DialogCloser::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show)
        if (auto* dialog = qobject_cast<QDialog*>(watched))
            closeLater(dialog);
    return false;
}

} // namespace termination
