/*
 * Finds which hosts of a /24 answer, by ICMP echo or else by TCP connects, and looks up hardware
 * addresses, host names and IPv4 addresses with plain system calls. PingSubnet cuts an address
 * down to its base and asks a HostProber; GetMACAddress asks one for the raw bytes and formats
 * them. IPToLong serves both probes and the address check, with 0 as its refusal. The probes and
 * the name lookup block their caller, each against a deadline, and no object state is kept between
 * calls.
 */
#include "link/hostprober.h"

#include "platform/boundedfile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QUrl>
#include <QNetworkInterface>
#include <cstring>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kv {

namespace {

constexpr quint16 ProbeTcpPort = 10001;

// Echo requests stop at the wait; replies that come later are not counted. Only the socket is
// watched: nobody's events run inside a probe.
void awaitReadable(const QDeadlineTimer &deadline, int fd)
{
    pollfd p{fd, POLLIN, 0};
    // A negative timeout would make poll wait without end, hence the floor of 0.
    const int ms = static_cast<int>(qMax<qint64>(deadline.remainingTime(), 0));
    ::poll(&p, 1, ms);
}

bool hostNumberOf(const QString &base, quint32 addr, int &h)
{
    const QString text = QHostAddress(addr).toString();
    if (!text.startsWith(base))
        return false;
    bool ok = false;
    h = text.mid(base.size()).toInt(&ok);
    return ok && h >= 1 && h <= 255;
}

} // namespace

bool NetDiscoveryEnabled()
{
    // An unset variable reads as empty text, which differs from "off", so discovery is on by
    // default.
    return qEnvironmentVariable("KELM_NET_DISCOVERY").compare(QLatin1String("off"), Qt::CaseInsensitive) != 0;
}

QStringList SystemHostProber::answeringHosts(const QString &base)
{
    if (!NetDiscoveryEnabled())
        return {};
    // Opened only to learn whether the system grants this kind of socket; echoProbe opens its own.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, IPPROTO_ICMP);
    if (fd < 0)
        return tcpProbe(base, 115);
    ::close(fd);
    return echoProbe(base, 115);
}

QStringList SystemHostProber::echoProbe(const QString &base, int waitMs)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, IPPROTO_ICMP);
    if (fd < 0)
        return {};
    // Indexed by host number, with slot 0 unused; a host that replies twice is still listed once.
    std::vector<bool> answered(256, false);
    for (int h = 1; h <= 255; ++h) {
        const quint32 addr = IPToLong(base + QString::number(h));
        if (addr == 0)
            continue;
        // The checksum and the echo id stay zero: on an ICMP datagram socket Linux fills in both.
        unsigned char packet[sizeof(icmphdr) + 4] = {};
        auto *hdr = reinterpret_cast<icmphdr *>(packet);
        hdr->type = ICMP_ECHO;
        hdr->un.echo.sequence = htons(static_cast<uint16_t>(h));
        memcpy(packet + sizeof(icmphdr), "Ping", 4);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(addr);
        ::sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }
    // The wait starts once the last request has gone out, so the time spent sending does not
    // shorten it.
    QDeadlineTimer deadline(waitMs);
    for (;;) {
        unsigned char reply[284];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr *>(&from), &len);
        // Replies already queued are drained without polling. The deadline is tested after each
        // one too, so a steady stream of replies cannot hold the loop beyond the wait. With
        // nothing to read, recvfrom returns -1 at once and the loop goes on to poll.
        if (n >= static_cast<ssize_t>(sizeof(icmphdr))) {
            const auto *hdr = reinterpret_cast<const icmphdr *>(reply);
            int h = 0;
            // The sender's address decides the host, not the sequence number sent; a reply from
            // outside the base is dropped.
            if (hdr->type == ICMP_ECHOREPLY && hostNumberOf(base, ntohl(from.sin_addr.s_addr), h))
                answered[h] = true;
            if (!deadline.hasExpired())
                continue;
        }
        if (deadline.hasExpired())
            break;
        awaitReadable(deadline, fd);
    }
    ::close(fd);
    QStringList hosts;
    for (int h = 1; h <= 255; ++h)
        if (answered[h])
            hosts << base + QString::number(h);
    return hosts;
}

QStringList SystemHostProber::tcpProbe(const QString &base, int waitMs)
{
    // A host is there when it accepts or refuses the connection; silence means nobody. The
    // connections are the system's own non-blocking ones, watched until each is decided or the
    // wait is over: nobody's events run inside a probe.
    std::vector<int> fds(256, -1);
    std::vector<bool> there(256, false);
    // watched and hostOf run in parallel: entry i of one belongs to entry i of the other, so both
    // grow and shrink together.
    std::vector<pollfd> watched;
    std::vector<int> hostOf;
    for (int h = 1; h <= 255; ++h) {
        const quint32 addr = IPToLong(base + QString::number(h));
        if (addr == 0)
            continue;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        // Every socket is kept here, decided or not, and closed in the last loop; -1 marks a host
        // that got none.
        fds[h] = fd;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(ProbeTcpPort);
        to.sin_addr.s_addr = htonl(addr);
        // A non-blocking connect may be decided at once; otherwise EINPROGRESS puts it on the
        // watch list. With any other error the host counts as absent.
        if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0 || errno == ECONNREFUSED) {
            there[h] = true;
        } else if (errno == EINPROGRESS) {
            watched.push_back(pollfd{fd, POLLOUT, 0});
            hostOf.push_back(h);
        }
    }
    const QDeadlineTimer deadline(waitMs);
    while (!watched.empty() && !deadline.hasExpired()) {
        const int ms = static_cast<int>(qMax<qint64>(deadline.remainingTime(), 0));
        // Zero is a time-out and a negative result an interruption or error; the loop condition
        // then looks at the deadline again.
        if (::poll(watched.data(), watched.size(), ms) <= 0)
            continue;
        // Walked from the end, so that erasing entry i moves only entries already looked at.
        for (size_t i = watched.size(); i-- > 0;) {
            if (!watched[i].revents)
                continue;
            int error = 0;
            socklen_t len = sizeof error;
            // SO_ERROR holds how the connect ended. A refusal still proves a host is there; other
            // errors, such as no route, take the entry off the list without counting it.
            if (::getsockopt(watched[i].fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 &&
                (error == 0 || error == ECONNREFUSED))
                there[size_t(hostOf[i])] = true;
            watched.erase(watched.begin() + std::ptrdiff_t(i));
            hostOf.erase(hostOf.begin() + std::ptrdiff_t(i));
        }
    }
    QStringList hosts;
    for (int h = 1; h <= 255; ++h) {
        if (fds[size_t(h)] >= 0)
            ::close(fds[size_t(h)]);
        if (there[size_t(h)])
            hosts << base + QString::number(h);
    }
    return hosts;
}

QByteArray SystemHostProber::hardwareAddress(const QString &address)
{
    if (!NetDiscoveryEnabled())
        return {};
    const std::optional<QByteArray> table = ReadWholeFile(QStringLiteral("/proc/net/arp"), 1 << 20);
    if (!table)
        return {};
    return ParseArpTable(QString::fromLatin1(*table), address);
}

QString SystemHostProber::localAddress()
{
    // With several adapters the first address in the system's order is taken.
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    return {};
}

QByteArray ParseArpTable(const QString &table, const QString &address)
{
    const QStringList lines = table.split(QLatin1Char('\n'));
    // The first line holds the column titles.
    for (int i = 1; i < lines.size(); ++i) {
        // The columns are padded with runs of spaces; simplified() makes each run one, so that
        // f[0] is the address, f[2] the flags and f[3] the hardware address.
        const QStringList f = lines[i].simplified().split(QLatin1Char(' '));
        if (f.size() < 4 || f[0] != address)
            continue;
        bool ok = false;
        // Base 16 accepts the "0x" prefix: "0x2" reads as 2 and goes on, "0x0" ends the search
        // with nothing.
        if (f[2].toInt(&ok, 16) == 0 || !ok) // incomplete entry
            return {};
        const QStringList parts = f[3].split(QLatin1Char(':'));
        QByteArray mac;
        for (const QString &p : parts) {
            const int b = p.toInt(&ok, 16);
            // One bad pair discards the whole address; a partial one is not returned.
            if (!ok || p.size() > 2 || b < 0 || b > 255)
                return {};
            mac.append(static_cast<char>(b));
        }
        return mac;
    }
    return {};
}

quint32 IPToLong(const QString &address)
{
    const QStringList parts = address.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return 0;
    quint32 v = 0;
    for (const QString &p : parts) {
        bool ok = false;
        const uint b = p.toUInt(&ok);
        if (!ok || p.isEmpty() || p.size() > 3 || b > 255)
            return 0;
        v = (v << 8) | b;
    }
    return v;
}

QString MACToString(const QByteArray &bytes, const QString &sep)
{
    if (bytes.size() != 6)
        return {};
    QStringList parts;
    // char may be signed: without the cast a byte such as 0xF0 would be formatted as a negative
    // number.
    for (char c : bytes)
        parts << QStringLiteral("%1").arg(static_cast<uchar>(c), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(sep);
}

bool GetMACAddress(HostProber &prober, const QString &address, QString &mac, const QString &sep)
{
    if (IPToLong(address) == 0)
        return false;
    const QByteArray bytes = prober.hardwareAddress(address);
    // An address of zero bytes alone counts as none. On each false return mac keeps what the
    // caller had in it.
    if (bytes.isEmpty() || bytes.count('\0') == bytes.size())
        return false;
    mac = MACToString(bytes, sep);
    return true;
}

int PingSubnet(HostProber &prober, QStringList &hosts, const QString &address)
{
    // Cleared before the early returns, so a caller never sees hosts of an earlier scan.
    hosts.clear();
    if (address == QLatin1String("127.0.0.1"))
        return 0;
    const int dot = address.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return 0;
    hosts = prober.answeringHosts(address.left(dot + 1));
    return static_cast<int>(hosts.size());
}

QStringList MergeCollections(const QStringList &a, const QStringList &b, const QStringList &c)
{
    return a + b + c;
}

QString GetLocalHostName()
{
    // The zeroed buffer and the byte held back keep the name terminated even when it is cut short.
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0)
        return QStringLiteral("<Error>");
    QString name = QString::fromLocal8Bit(buf).trimmed();
    while (name.endsWith(QChar(0)))
        name.chop(1);
    return name;
}

QString FormatHostAddresses(const QList<QHostAddress> &addresses)
{
    QStringList lines;
    for (const QHostAddress &a : addresses)
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            lines << a.toString();
    // A failed or timed-out lookup arrives here as an empty list, so it reads the same as a host
    // with only IPv6 addresses.
    if (lines.isEmpty())
        return QStringLiteral("<error>");
    return lines.join(QStringLiteral("\r\n"));
}

QList<QHostAddress> LookUpIPv4(const QString &name, int timeoutMs)
{
    // Handed to the resolver's own thread: it stays until the lookup has ended or been cancelled.
    struct Request {
        QByteArray host;
        addrinfo hints{};
        gaicb cb{};
    };
    // International names go out in their ASCII form; a name that cannot be converted comes back
    // empty and is not looked up.
    const QByteArray host = QUrl::toAce(name.trimmed());
    if (host.isEmpty())
        return {};
    // On the heap because the resolver may still use it after this function has returned. ar_name
    // and ar_request point into the same object, so name and hints live as long as the request.
    auto *r = new Request;
    r->host = host;
    r->hints.ai_family = AF_INET;
    r->hints.ai_socktype = SOCK_STREAM;
    r->cb.ar_name = r->host.constData();
    r->cb.ar_request = &r->hints;
    gaicb *requests[] = {&r->cb};
    // Nothing was queued, so the request is still ours to delete.
    if (::getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr) != 0) {
        delete r;
        return {};
    }
    const gaicb *waiting[] = {&r->cb};
    QDeadlineTimer deadline(timeoutMs);
    while (::gai_error(&r->cb) == EAI_INPROGRESS && !deadline.hasExpired()) {
        const qint64 left = deadline.remainingTime();
        // Milliseconds split into seconds and nanoseconds: 1500 becomes 1 s and 500000000 ns.
        // gai_suspend may return early, so the loop tests state and deadline again.
        const timespec wait{time_t(left / 1000), long(left % 1000) * 1000000L};
        ::gai_suspend(waiting, 1, &wait);
    }
    // A lookup that finishes just before the cancel is still used below; a cancelled one has a
    // non-zero gai_error, so the list stays empty and the request is freed.
    if (::gai_error(&r->cb) == EAI_INPROGRESS && ::gai_cancel(&r->cb) == EAI_NOTCANCELED)
        return {}; // still under way in the resolver's thread, which owns the request from now on
    QList<QHostAddress> out;
    if (::gai_error(&r->cb) == 0)
        for (const addrinfo *a = r->cb.ar_result; a; a = a->ai_next)
            if (a->ai_family == AF_INET)
                out << QHostAddress(a->ai_addr);
    if (r->cb.ar_result)
        ::freeaddrinfo(r->cb.ar_result);
    delete r;
    return out;
}

QString GetIPFromHostName(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("<error>");
    // Blocks the caller for up to HostLookupMs.
    return FormatHostAddresses(LookUpIPv4(name, HostLookupMs));
}

} // namespace kv
