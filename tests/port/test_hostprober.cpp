/*
 * Checks the free functions that turn host names, addresses and hardware addresses into the forms
 * the port search uses. Lookups go through a prober object: a fake one holds scripted hosts and
 * hardware addresses and notes in `asked` which networks it was queried for, so a test can prove
 * what was not probed as well as what was found. The real prober appears once, with discovery
 * switched off. Failures show as an empty string, zero, false or "<error>", depending on the
 * function.
 */
#include "link/hostprober.h"
#include "portrig.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

TEST(HostHelpers, MACToStringOnlyForSixBytes)
{
    EXPECT_EQ(MACToString(Mac({0x00, 0x80, 0xA3, 0x12, 0x34, 0x56}), QStringLiteral("-")),
              QStringLiteral("00-80-A3-12-34-56"));
    // Bytes are written as two upper-case digits, so 0x0a gives 0A and 0 gives 00.
    EXPECT_EQ(MACToString(Mac({0x0a, 0xff, 0, 1, 2, 3}), QStringLiteral(":")), QStringLiteral("0A:FF:00:01:02:03"));
    EXPECT_EQ(MACToString(Mac({1, 2, 3, 4, 5}), QStringLiteral("-")), QString());
    EXPECT_EQ(MACToString(QByteArray(8, '\1'), QStringLiteral("-")), QString());
}

TEST(HostHelpers, IPToLong)
{
    // The first part lands in the highest byte: 192, 168, 0, 1 are C0, A8, 00, 01.
    EXPECT_EQ(IPToLong(QStringLiteral("192.168.0.1")), 0xC0A80001u);
    EXPECT_EQ(IPToLong(QStringLiteral("10.0.0.255")), 0x0A0000FFu);
    // Zero is the failure value: an empty text, a part above 255, an empty part and too few or too
    // many parts all end there.
    for (const char *bad : {"", "10.0.0", "10.0.0.256", "a.b.c.d", "10..0.1", "1.2.3.4.5"})
        EXPECT_EQ(IPToLong(QString::fromLatin1(bad)), 0u) << bad;
}

TEST(HostHelpers, GetMACAddressNeedsANonZeroAddressOfAParsableHost)
{
    FakeHostProber prober;
    prober.macs[QStringLiteral("10.0.0.5")] = Mac({0x00, 0x20, 0x4A, 1, 2, 3});
    // An entry of six zero bytes has the right length but must count as no hardware address.
    prober.macs[QStringLiteral("10.0.0.6")] = QByteArray(6, '\0');
    QString mac = QStringLiteral("unchanged");
    EXPECT_FALSE(GetMACAddress(prober, QStringLiteral("10.0.0.6"), mac, QStringLiteral("-")));
    EXPECT_FALSE(GetMACAddress(prober, QStringLiteral("10.0.0.7"), mac, QStringLiteral("-")));
    EXPECT_FALSE(GetMACAddress(prober, QStringLiteral("no address"), mac, QStringLiteral("-")));
    // Three failures in a row must leave the caller's string alone; it is written on success only.
    EXPECT_EQ(mac, QStringLiteral("unchanged"));
    EXPECT_TRUE(GetMACAddress(prober, QStringLiteral("10.0.0.5"), mac, QStringLiteral("-")));
    EXPECT_EQ(mac, QStringLiteral("00-20-4A-01-02-03"));
}

TEST(HostHelpers, PingSubnetProbesTheWholeNetworkButNeverLoopbackItself)
{
    FakeHostProber prober;
    // The key is the network part with its trailing dot, cut from the full address 10.1.2.77.
    prober.hosts[QStringLiteral("10.1.2.")] = {QStringLiteral("10.1.2.3"), QStringLiteral("10.1.2.40")};
    QStringList hosts{QStringLiteral("stale")};
    EXPECT_EQ(PingSubnet(prober, hosts, QStringLiteral("10.1.2.77")), 2);
    EXPECT_EQ(hosts, (QStringList{QStringLiteral("10.1.2.3"), QStringLiteral("10.1.2.40")}));
    // The list is emptied here too, although the prober is not asked: `asked` below still holds
    // the first network alone.
    EXPECT_EQ(PingSubnet(prober, hosts, QStringLiteral("127.0.0.1")), 0);
    EXPECT_TRUE(hosts.isEmpty());
    EXPECT_EQ(prober.asked, QStringList{QStringLiteral("10.1.2.")});
}

TEST(HostHelpers, MergeCollectionsKeepsOrderAndDuplicates)
{
    const QStringList a{QStringLiteral("1.1.1.1")}, b{QStringLiteral("2.2.2.2"), QStringLiteral("1.1.1.1")};
    EXPECT_EQ(MergeCollections(a, b, {}),
              (QStringList{QStringLiteral("1.1.1.1"), QStringLiteral("2.2.2.2"), QStringLiteral("1.1.1.1")}));
}

TEST(HostHelpers, ArpTableLookup)
{
    const QString table = QStringLiteral(
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "10.0.0.5         0x1         0x2         00:80:a3:12:34:56     *        eth0\n"
        "10.0.0.6         0x1         0x0         00:00:00:00:00:00     *        eth0\n"
        "10.0.0.7         0x1         0x2         zz:80:a3:12:34:56     *        eth0\n"
        "10.0.0.50        0x1         0x2         00:20:4a:00:00:01     *        eth0");
    EXPECT_EQ(ParseArpTable(table, QStringLiteral("10.0.0.5")), Mac({0x00, 0x80, 0xA3, 0x12, 0x34, 0x56}));
    EXPECT_EQ(ParseArpTable(table, QStringLiteral("10.0.0.50")), Mac({0x00, 0x20, 0x4A, 0, 0, 1}));
    EXPECT_TRUE(ParseArpTable(table, QStringLiteral("10.0.0.6")).isEmpty()) << "incomplete entry";
    EXPECT_TRUE(ParseArpTable(table, QStringLiteral("10.0.0.7")).isEmpty()) << "garbled address";
    EXPECT_TRUE(ParseArpTable(table, QStringLiteral("10.0.0.8")).isEmpty());
    EXPECT_TRUE(ParseArpTable(QString(), QStringLiteral("10.0.0.5")).isEmpty());
}

TEST(HostHelpers, DiscoveryOffFindsNothingAndSendsNothing)
{
    // Must be set before the real prober is used, since the lookups below are expected to stop at
    // this switch.
    qputenv("KELM_NET_DISCOVERY", "off");
    EXPECT_FALSE(NetDiscoveryEnabled());
    SystemHostProber prober;
    EXPECT_TRUE(prober.answeringHosts(QStringLiteral("192.168.0.")).isEmpty());
    EXPECT_TRUE(prober.hardwareAddress(QStringLiteral("192.168.0.1")).isEmpty());
}

TEST(HostHelpers, ByteSplitAndHostAddresses)
{
    // 257 is 0x0101, so its low and its high byte are both 1.
    EXPECT_EQ(LoByte(257), 1);
    EXPECT_EQ(HiByte(257), 1);
    EXPECT_EQ(LoByte(0x0101), 1);
    EXPECT_EQ(HiByte(0xFFFF), 255);
    // The IPv6 address is dropped and the two IPv4 ones are joined with CR LF; with nothing to
    // list the result is "<error>".
    EXPECT_EQ(FormatHostAddresses({QHostAddress(QStringLiteral("10.0.0.2")), QHostAddress(QStringLiteral("::1")),
                                   QHostAddress(QStringLiteral("192.168.7.9"))}),
              QStringLiteral("10.0.0.2\r\n192.168.7.9"));
    EXPECT_EQ(FormatHostAddresses({}), QStringLiteral("<error>"));
    EXPECT_EQ(GetIPFromHostName(QString()), QStringLiteral("<error>"));
    const QString name = GetLocalHostName();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(name, name.trimmed());
}
