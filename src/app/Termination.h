// Ending the program on request from outside. SIGTERM (a desktop logging off, a service
// manager, timeout) and SIGINT (Ctrl+C) end the run as Finalizar does: the dialogs are
// closed, the wizard loop ends, the business connection is committed and closed and
// the program exits with status 0. The signal handler itself only writes a byte to a
// pipe; the event loop reads it and makes the request.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace termination {

/// Catches SIGTERM and SIGINT while alive (one object at a time) and calls `onSignal`
/// from the event loop, with the signal's number, for each one received. While alive,
/// the database client library leaves its attachments alone on those signals, so that
/// the program can commit and close them itself. Does nothing where the platform has no
/// such signals.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(int signal)>;
    explicit TerminationSignals(Handler onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void readSignals();

    Handler m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};

/// While alive, closes, as their Cancel would, every dialog open when it was created
/// and every one that opens later, so that each modal loop returns to its caller.
class DialogCloser : public QObject {
    Q_OBJECT
public:
    DialogCloser();
    ~DialogCloser() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace termination
