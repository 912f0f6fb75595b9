/*
 * Holds the master end of a pseudo-terminal and moves bytes between it and the signals and slots
 * of the event loop without blocking. open creates the pair, sets the line raw, places the
 * optional symlink and starts the notifiers. Incoming bytes leave through received; outgoing ones
 * queue in m_pending, which onWritable empties at once or as soon as the master accepts more.
 * close undoes all this and may be called repeatedly; open, reopen and the destructor rely on
 * that.
 */
#include "ptyendpoint.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace kv::sim {

namespace {

// The B constants are codes that need not equal the baud rate, hence the table. A speed not listed
// gives 0, which callers read as unknown.
int baudFromSpeed(speed_t s)
{
    switch (s) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

} // namespace

PtyEndpoint::PtyEndpoint(QObject *parent) : QObject(parent) {}

PtyEndpoint::~PtyEndpoint()
{
    close();
}

// Works on local descriptors and fills the members only when every step has succeeded, so a failed
// open leaves the object closed. Each early return has to close what was opened up to there.
bool PtyEndpoint::open(const QString &linkPath, QString *why)
{
    close();
    // O_NONBLOCK is what lets the read and write loops below end with EAGAIN. O_NOCTTY keeps the
    // terminal from becoming the controlling terminal of this process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        *why = QStringLiteral("pseudo-terminal: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        // The message is built before this close, which could overwrite errno.
        if (master >= 0)
            ::close(master);
        return false;
    }
    char name[128] = {};
    if (::ptsname_r(master, name, sizeof name) != 0) {
        *why = QStringLiteral("ptsname: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(master);
        return false;
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave < 0) {
        *why = QStringLiteral("open %1: %2").arg(QString::fromLocal8Bit(name), QString::fromLocal8Bit(std::strerror(errno)));
        ::close(master);
        return false;
    }
    // Raw until the client sets its own mode: no echo, no CR/LF translation, and above all
    // no XON/XOFF, which would swallow the DC1 that ends every reply.
    termios t{};
    if (::tcgetattr(slave, &t) == 0) {
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, B9600);
        ::cfsetospeed(&t, B9600);
        ::tcsetattr(slave, TCSANOW, &t);
    }
    if (!linkPath.isEmpty()) {
        const QFileInfo fi(linkPath);
        // exists() follows links, so this stops only for a real file or directory. A symlink is
        // replaced whether or not its target is there.
        if (fi.exists() && !fi.isSymLink()) {
            *why = QStringLiteral("%1 exists and is no symlink; not replacing it").arg(linkPath);
            ::close(slave);
            ::close(master);
            return false;
        }
        QDir().mkpath(fi.absolutePath());
        const QByteArray lp = QFile::encodeName(linkPath);
        ::unlink(lp.constData()); // a dangling link is no "exists"
        if (::symlink(name, lp.constData()) != 0) {
            *why = QStringLiteral("symlink %1: %2").arg(linkPath, QString::fromLocal8Bit(std::strerror(errno)));
            ::close(slave);
            ::close(master);
            return false;
        }
    }
    m_master = master;
    m_slave = slave;
    m_slavePath = QString::fromLocal8Bit(name);
    m_linkPath = linkPath;
    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyEndpoint::onReadable);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    // The master is writable nearly all the time, so an enabled write notifier would fire without
    // pause. It is on only while a backlog waits.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyEndpoint::onWritable);
    return true;
}

// The notifiers go first, as they must not watch a descriptor that is already closed. m_linkPath
// is kept, so reopen can still use the same path afterwards.
void PtyEndpoint::close()
{
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    if (!m_linkPath.isEmpty()) {
        // remove the link only while it still points at our slave
        const QByteArray lp = QFile::encodeName(m_linkPath);
        char target[256] = {};
        const ssize_t n = ::readlink(lp.constData(), target, sizeof target - 1);
        // Another process may have put its own link at this path in the meantime; that one is left
        // alone.
        if (n > 0 && QString::fromLocal8Bit(target, static_cast<int>(n)) == m_slavePath)
            ::unlink(lp.constData());
    }
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_slave = m_master = -1;
    m_pending.clear();
}

// The new slave can have another name, so the link is made afresh. A client that still holds the
// old slave has to open the path again.
bool PtyEndpoint::reopen(QString *why)
{
    const QString link = m_linkPath;
    close();
    return open(link, why);
}

int PtyEndpoint::lineBaud() const
{
    termios t{};
    // Both ends share one set of terminal settings, so asking the master shows the speed set by
    // the client.
    if (m_master < 0 || ::tcgetattr(m_master, &t) != 0)
        return 0;
    return baudFromSpeed(::cfgetospeed(&t));
}

void PtyEndpoint::send(const QByteArray &bytes)
{
    if (m_master < 0 || bytes.isEmpty())
        return;
    // New bytes are put behind any backlog, which keeps the order even when an earlier write was
    // cut short.
    m_pending += bytes;
    onWritable();
}

void PtyEndpoint::onWritable()
{
    while (!m_pending.isEmpty() && m_master >= 0) {
        const ssize_t n = ::write(m_master, m_pending.constData(), static_cast<size_t>(m_pending.size()));
        if (n > 0) {
            // A write may take only part of the data; the rest stays at the front for the next
            // round.
            m_pending.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Nobody is reading the slave: keep a bounded backlog, never block.
            if (m_pending.size() > 64 * 1024)
                m_pending = m_pending.right(64 * 1024);
            // The notifier calls this method again once there is room. By then a backlog of 70000
            // bytes has been cut to its newest 65536.
            if (m_writeNotifier)
                m_writeNotifier->setEnabled(true);
            return;
        }
        // After any other error the queued bytes are dropped, since trying again at once could
        // loop forever.
        m_pending.clear();
        break;
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}

// Reads until the master is empty and emits each chunk as it comes. Chunks follow the reads, not
// the commands, so a receiver has to join and split them itself.
void PtyEndpoint::onReadable()
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            emit received(QByteArray(buf, static_cast<qsizetype>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EIO && m_readNotifier) {
            // no slave open at all (cannot happen while we hold ours); don't spin
            m_readNotifier->setEnabled(false);
        }
        return;
    }
}

} // namespace kv::sim
