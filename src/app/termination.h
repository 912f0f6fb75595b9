#pragma once
// How the process ends when it is told to rather than closed: SIGTERM and the desktop session's
// end leave at once, without questions and without saving the settings of this session; a log
// being written is closed and its end recorded first.
#include <QObject>

class QSocketNotifier;

namespace kv {

// A signal handler may run only async-signal-safe calls, so SIGTERM writes one byte into a pipe
// and a socket notifier hands it to the event loop, nested loops included.
class TerminationWatcher : public QObject {
    Q_OBJECT
public:
    explicit TerminationWatcher(QObject *parent = nullptr);
    ~TerminationWatcher() override;
    TerminationWatcher(const TerminationWatcher &) = delete;
    TerminationWatcher &operator=(const TerminationWatcher &) = delete;

    // False when the pipe or the handler could not be set up (SIGTERM then keeps its default).
    bool install();

signals:
    void terminationRequested();

private:
    void onReadable();
    QSocketNotifier *m_notifier = nullptr;
};

// Seconds after SIGTERM within which the process ends even when the event loop never gets to
// run again (a wait that does not pump).
inline constexpr unsigned TerminationDeadlineSeconds = 5;

// Ends the process now. Every file the program writes is written and closed inside one
// synchronous routine, so none is left half written; the settings store is not flushed.
[[noreturn]] void ExitNow(int code);

// One-instance-per-unit mode: a copy started by another copy runs logged out until somebody logs
// in, or until the hand-over its standard input carries (handover.h) proves which user the
// starting copy had logged in. The marker travels in the environment, which the new process
// inherits; it only tells the copy to look for a hand-over and proves nothing.
inline constexpr const char *FurtherCopyVariable = "KELM_FURTHER_COPY";
bool IsFurtherCopy();

class Desktop;
// Starts a further copy of the program carrying the marker and, when `userName` is not empty,
// the hand-over of that user; false when it could not be started.
bool StartFurtherCopy(Desktop &desktop, const QString &dataPath, const QString &userName);
// What a further copy's standard input holds, read once at start; empty for any other copy.
QByteArray ReadFurtherCopyInput();

} // namespace kv
