#pragma once
// Finding the units on the networks around the PC: echo probes of a whole /24, the hardware
// address of a host, and the PC's own name and addresses for the mail body.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

namespace kv {

// With KELM_NET_DISCOVERY=off the network half of the unit scan finds no hosts and sends nothing.
bool NetDiscoveryEnabled();

class HostProber {
public:
    virtual ~HostProber() = default;
    // Hosts base+1 .. base+255 (base ends with "."), all probed at once; those that answered,
    // in host order.
    virtual QStringList answeringHosts(const QString &base) = 0;
    // The hardware address the system has for a host; empty when it has none.
    virtual QByteArray hardwareAddress(const QString &address) = 0;
    // The PC's own IPv4 address; empty when it has none.
    virtual QString localAddress() = 0;
};

// The program's prober: an unprivileged ICMP datagram socket when the system allows one, else a
// TCP connect to the unit port; hardware addresses from /proc/net/arp. Finds nothing while
// discovery is off.
class SystemHostProber : public HostProber {
public:
    QStringList answeringHosts(const QString &base) override;
    QByteArray hardwareAddress(const QString &address) override;
    QString localAddress() override;

    // The probes themselves, without the discovery switch (tests aim them at loopback only).
    static QStringList echoProbe(const QString &base, int waitMs);
    static QStringList tcpProbe(const QString &base, int waitMs);
};

// A hardware address from the text of /proc/net/arp; empty when the host is absent or incomplete.
QByteArray ParseArpTable(const QString &table, const QString &address);

// The 32-bit address in network order as it reads; 0 for text that is no dotted address.
quint32 IPToLong(const QString &address);
// Six bytes as upper-case hex pairs joined by sep; any other length gives "".
QString MACToString(const QByteArray &bytes, const QString &sep);
// True when the host has a non-zero hardware address; mac then holds it as text.
bool GetMACAddress(HostProber &prober, const QString &address, QString &mac, const QString &sep);
// The answering hosts of address's /24 into hosts; returns their count. Loopback itself is
// never probed.
int PingSubnet(HostProber &prober, QStringList &hosts, const QString &address);
// a, then b, then c; an address in two of them is held twice.
QStringList MergeCollections(const QStringList &a, const QStringList &b, const QStringList &c);

// The PC's host name, or "<Error>".
QString GetLocalHostName();
// A name lookup never holds who asked longer than this (a resolver that never answers).
constexpr int HostLookupMs = 5000;
// The host's IPv4 addresses, looked up for at most `timeoutMs`; none when the time ran out.
QList<QHostAddress> LookUpIPv4(const QString &name, int timeoutMs);
// The host's IPv4 addresses, one a line (CR LF between), or "<error>".
QString GetIPFromHostName(const QString &name);
QString FormatHostAddresses(const QList<QHostAddress> &addresses);
inline int LoByte(int n) { return n & 255; }
inline int HiByte(int n) { return (n / 256) & 255; }

} // namespace kv
