#include "platform/desktop.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kv {

bool QtDesktop::openDocument(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtDesktop::startNewInstance()
{
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
}

bool QtDesktop::startNewInstance(const QByteArray &input)
{
    // The input waits in a pipe the new copy reads as its standard input: it never shows on
    // a command line or in the environment. A detached start takes its input from a file name,
    // and the pipe's own entry under /dev/fd is one.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    qsizetype done = 0;
    while (done < input.size()) {
        const ssize_t n = ::write(fds[1], input.constData() + done, size_t(input.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fds[1]);
    bool started = false;
    if (done == input.size()) {
        QProcess p;
        p.setProgram(QCoreApplication::applicationFilePath());
        p.setStandardInputFile(QStringLiteral("/dev/fd/%1").arg(fds[0]));
        started = p.startDetached();
    }
    ::close(fds[0]);
    return started;
}

bool QtDesktop::startProgram(const QString &program, const QStringList &args)
{
    return QProcess::startDetached(program, args);
}

} // namespace kv
