/*
 * Turns SIGTERM into a Qt signal, ends the process on request, and starts further copies of the
 * program marked through the environment. The signal handler gets no object pointer, so it reaches
 * the watcher through a process-wide pipe, whose read end install() hands to a socket notifier.
 * The handler also arms an alarm that ends the process if the event loop does not get there first.
 */
#include "app/termination.h"

#include "platform/desktop.h"
#include "security/handover.h"

#include <QSocketNotifier>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace kv {

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void onDeadline(int)
{
    _exit(0);
}

extern "C" void onTerm(int)
{
    // A failing write sets errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    // The event loop normally ends the process well before this.
    ::alarm(TerminationDeadlineSeconds);
    errno = saved;
}

} // namespace

TerminationWatcher::TerminationWatcher(QObject *parent) : QObject(parent) {}

TerminationWatcher::~TerminationWatcher()
{
    if (m_notifier) {
        struct sigaction sa {};
        sa.sa_handler = SIG_DFL;
        ::sigaction(SIGTERM, &sa, nullptr);
    }
}

bool TerminationWatcher::install()
{
    if (m_notifier)
        return true;
    // The pipe outlives the watcher, so a later watcher finds the descriptors set and reuses them.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;

    struct sigaction deadline {};
    deadline.sa_handler = onDeadline;
    ::sigemptyset(&deadline.sa_mask);
    // Installed before the SIGTERM handler, so the alarm that handler arms already has its own
    // answer.
    if (::sigaction(SIGALRM, &deadline, nullptr) != 0)
        return false;

    struct sigaction term {};
    term.sa_handler = onTerm;
    ::sigemptyset(&term.sa_mask);
    term.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &term, nullptr) != 0)
        return false;

    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationWatcher::onReadable);
    return true;
}

void TerminationWatcher::onReadable()
{
    char buf[16];
    // Three SIGTERMs before the loop runs leave three bytes; one read takes them, the next finds
    // the non-blocking pipe empty, and one signal is emitted.
    while (::read(g_pipe[0], buf, sizeof buf) > 0) {
    }
    emit terminationRequested();
}

void ExitNow(int code)
{
    // _exit leaves stdio buffers unwritten, so they are flushed first.
    std::fflush(nullptr);
    _exit(code);
}

QByteArray ReadFurtherCopyInput()
{
    // Only a further copy looks at its input: any other start may sit on a terminal.
    return IsFurtherCopy() ? ReadHandoverLine(STDIN_FILENO, 3000) : QByteArray();
}

bool IsFurtherCopy()
{
    return qEnvironmentVariableIsSet(FurtherCopyVariable);
}

bool StartFurtherCopy(Desktop &desktop, const QString &dataPath, const QString &userName)
{
    // qgetenv gives an empty array for an unset variable and for an empty one; this flag tells
    // them apart when the environment is put back.
    const bool had = qEnvironmentVariableIsSet(FurtherCopyVariable);
    const QByteArray before = qgetenv(FurtherCopyVariable);
    // Set in this process for the child to inherit, then restored below, or IsFurtherCopy() would
    // turn true here as well.
    qputenv(FurtherCopyVariable, "1");
    const QByteArray handover = userName.isEmpty() ? QByteArray() : PrepareHandover(dataPath, userName);
    const bool started = desktop.startNewInstance(handover);
    if (!started)
        DiscardHandover(dataPath, handover);
    if (had)
        qputenv(FurtherCopyVariable, before);
    else
        qunsetenv(FurtherCopyVariable);
    return started;
}

} // namespace kv
