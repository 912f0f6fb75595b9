// The scan through the real link against chamber-sim: a unit on a pseudo-terminal linked as COMn
// and one on TCP at a loopback address of the test's own (the prober is scripted, so nothing but
// loopback is ever contacted).
#include "stateaccess.h"
#include <QCoreApplication>
#include "recordingaudit.h"
#include "link/commandroutine.h"
#include "nullhooks.h"
#include "nulllinkui.h"
#include "realservices.h"
#include "link/controllerlink.h"
#include "link/controllermemory.h"
#include "link/hostprober.h"
#include "link/linkui.h"
#include "platform/paths.h"
#include "portrig.h"
#include "simprocess.h"
#include "waits.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

struct RealPortRig : RealServices<> {
    ProgramState state;
    NullLinkUi ui;
    RecordingAudit audit;
    ControllerLink link{test::writableLink(state), services, ui, audit, ControllerLink::makeSerialEndpoint(),
                        ControllerLink::makeTcpEndpoint()};
    CommandRoutine routine{test::writableLink(state), state.poll, test::writableValues(state), services, ui, audit, link};
    ControllerMemory memory{routine, state.link, test::unitRecord(state), services};
    ControllerPortLink portLink{link, memory};
    FakeHostProber prober;
    RecordingPortView view;
    int killStarted = 0;

    // The network search finds one adapter, the simulator at `address`, on its own subnet.
    void networkOf(const QString &address)
    {
        const QString base = address.left(address.lastIndexOf(QLatin1Char('.')) + 1);
        prober.local = address;
        prober.hosts[base] = {address};
        prober.macs[address] = Mac({0x00, 0x80, 0xA3, 0x01, 0x02, 0x03});
    }

    std::unique_ptr<PortSelector> make()
    {
        PortWindowHooks hooks;
        hooks.startPortKill = [this] { ++killStarted; };
        return std::make_unique<PortSelector>(PortSelector::Parts{test::linkControl(state), services, portLink, audit, prober, nullHooks(hooks)},
                                              view);
    }
};

} // namespace

TEST(PortEndToEnd, SerialAndNetworkUnitsFoundAndOneChosen)
{
    RealPortRig rig;
    SimProcess::Options serialOptions;
    serialOptions.tcp = false;
    serialOptions.ptyLink = portsFolder() + QStringLiteral("/COM4");
    SimProcess serialSim(serialOptions);
    ASSERT_TRUE(serialSim.isReady()) << serialSim.error().toStdString();
    SimProcess tcpSim;
    ASSERT_TRUE(tcpSim.isReady()) << tcpSim.error().toStdString();
    // A port entry with no device behind it: listed, but no unit.
    QFile dead(portsFolder() + QStringLiteral("/COM2"));
    ASSERT_TRUE(dead.open(QIODevice::WriteOnly));
    dead.close();

    const QString address = tcpSim.address();
    rig.networkOf(address);

    auto sel = rig.make();
    sel->load();
    // The scan awaits its replies with the event loop at its top.
    ASSERT_TRUE(waitFor([&] { return !sel->scanning(); }, 60000));

    // Both simulated units carry the simulator's one serial number: seven characters, read
    // through panel memory on the serial port and word by word over TCP.
    ASSERT_EQ(sel->list2().size(), 1);
    const QString prefix = address + QStringLiteral("- Unit #");
    const QString serial = sel->list2().at(0).mid(prefix.size(), 7);
    EXPECT_EQ(sel->list2().at(0), prefix + serial + QStringLiteral(" detected."));
    EXPECT_EQ(serial.size(), 7);
    EXPECT_EQ(sel->list1(), (QStringList{QStringLiteral("COM 2- No Tavik detected."),
                                         QStringLiteral("COM 4- Unit #") + serial + QStringLiteral(" detected.")}));
    EXPECT_FALSE(rig.link.serialEndpoint().isOpen()) << "nothing was connected before the scan";
    EXPECT_FALSE(rig.link.tcpEndpoint().isOpen());
    EXPECT_TRUE(rig.timer.isEnabled());

    sel->doubleClick(PortSelector::SerialList, 1);
    EXPECT_EQ(rig.state.link.CommPort, QStringLiteral("4"));
    EXPECT_TRUE(rig.link.serialEndpoint().isOpen());
    EXPECT_EQ(rig.audit.entries.filter(QStringLiteral("Comm ")), QStringList{QStringLiteral("Comm 4 selected.")});
    EXPECT_EQ(rig.killStarted, 1);
}

TEST(PortEndToEnd, RealProbesAimedAtThisTestsOwnLoopbackNetwork)
{
    // Every address of 127.0.0.0/8 is this machine, so each host answers: refused, or the
    // simulator accepting.
    SimProcess sim;
    ASSERT_TRUE(sim.isReady()) << sim.error().toStdString();
    const QString base = sim.address().left(sim.address().lastIndexOf(QLatin1Char('.')) + 1);
    ASSERT_TRUE(base.startsWith(QLatin1String("127.")));

    // A probe runs nobody's events: what was posted before it is still waiting after it.
    bool eventRan = false;
    QMetaObject::invokeMethod(qApp, [&eventRan] { eventRan = true; }, Qt::QueuedConnection);
    const QStringList tcp = SystemHostProber::tcpProbe(base, 1000);
    EXPECT_FALSE(eventRan) << "the TCP probe ran the event loop";
    ASSERT_EQ(tcp.size(), 255);
    EXPECT_EQ(tcp.first(), base + QStringLiteral("1"));
    EXPECT_EQ(tcp.last(), base + QStringLiteral("255"));
    EXPECT_TRUE(tcp.contains(sim.address()));

    const QStringList echo = SystemHostProber::echoProbe(base, 500);
    EXPECT_FALSE(eventRan) << "the echo probe ran the event loop";
    if (echo.isEmpty()) {
        GTEST_SKIP() << "unprivileged echo sockets are not allowed here (net.ipv4.ping_group_range)";
    }
    EXPECT_TRUE(echo.contains(sim.address()));
}

// A chamber behind a slow line (250 ms before it answers: a serial port bridged over a network,
// or a slow network adapter) answers within the link's own reply time-out and is listed; a port
// with nothing answering behind it is asked once, not again.
TEST(PortEndToEnd, SlowUnitsAreListedAndASilentPortIsAskedOnce)
{
    RealPortRig rig;
    SimProcess::Options slowSerial;
    slowSerial.tcp = false;
    slowSerial.ptyLink = portsFolder() + QStringLiteral("/COM4");
    slowSerial.latency = QStringLiteral("250");
    SimProcess serialSim(slowSerial);
    ASSERT_TRUE(serialSim.isReady()) << serialSim.error().toStdString();
    SimProcess::Options silentSerial;
    silentSerial.tcp = false;
    silentSerial.ptyLink = portsFolder() + QStringLiteral("/COM6");
    SimProcess silentSim(silentSerial);
    ASSERT_TRUE(silentSim.isReady()) << silentSim.error().toStdString();
    ASSERT_TRUE(silentSim.ok(QStringLiteral("answer off")));
    SimProcess::Options slowTcp;
    slowTcp.latency = QStringLiteral("250");
    SimProcess tcpSim(slowTcp);
    ASSERT_TRUE(tcpSim.isReady()) << tcpSim.error().toStdString();

    const QString address = tcpSim.address();
    rig.networkOf(address);

    auto sel = rig.make();
    sel->load();
    ASSERT_TRUE(waitFor([&] { return !sel->scanning(); }, 60000));

    EXPECT_EQ(sel->list1(), (QStringList{QStringLiteral("COM 4- Unit #3160527 detected."),
                                         QStringLiteral("COM 6- No Tavik detected.")}));
    EXPECT_EQ(sel->list2(), QStringList{address + QStringLiteral("- Unit #3160527 detected.")});
    EXPECT_EQ(silentSim.receivedLines(), QList<QByteArray>{"?AP"});
}
