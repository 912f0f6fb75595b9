/*
 * Drives the port selection window without a screen, serial port or network: the rig supplies a
 * scripted link, prober, settings store and view, and records what the selector asks of them. A
 * test first scripts ports, units and hosts, then makes the selector and calls load(), which has
 * finished its scan by the time it returns. Selecting a line and confirming it, cancelling, or
 * refreshing follows from there. The recorded link calls matter as much as the lists, because a
 * scan borrows the link and has to hand it back as it found it. Automatic mode takes the first
 * serial unit by itself.
 */
#include "stateaccess.h"
#include "portrig.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The first three bytes are the vendor prefix. The scan connects to hosts carrying the prefixes of
// AdapterA and AdapterB and passes over OtherVendor.
const QByteArray AdapterA = Mac({0x00, 0x80, 0xA3, 0x12, 0x34, 0x56});
const QByteArray AdapterB = Mac({0x00, 0x20, 0x4A, 0x01, 0x02, 0x03});
const QByteArray OtherVendor = Mac({0x3C, 0x52, 0x82, 0x01, 0x02, 0x03});
// Ends in a dot so that a host number can be appended, and so that it equals the key the prober is
// asked with.
const QString DefaultBase = QStringLiteral("192.168.0.");

} // namespace

TEST(PortScan, SerialLinesForUnitsSilentPortsAndNulSerials)
{
    PortRig rig;
    rig.link.ports.insert(1); // exists, silent
    rig.serialUnit(3, QStringLiteral("A123456"));
    rig.serialUnit(150, QStringLiteral("B765432"));
    rig.link.ports.insert(7);
    // The serial is sent as 14 hex digits for seven characters: here NUL, then A to F. The first
    // reply is a proper number, so it is the leading NUL that makes this port count as having no
    // unit.
    rig.link.serialUnits[7] = SerialUnit{true, QStringLiteral("12"), QStringLiteral("00414243444546")}; // NUL first
    rig.link.ports.insert(9);
    // These digits would decode to ABCDEFG, a usable serial, so the rejection rests on the first
    // reply alone.
    rig.link.serialUnits[9] = SerialUnit{true, QStringLiteral("VER"), QStringLiteral("41424344454647")}; // not numeric
    // The port number together with the open flag describes a link that was connected before the
    // scan. Without the flag the scan ends with the port closed, as the next test shows.
    test::writableLink(rig.state).CommPort = QStringLiteral("3");
    rig.link.serialOpenFlag = true;

    auto sel = rig.make();
    sel->load();

    // Ports are listed by number: as text, 150 would come before 3.
    EXPECT_EQ(sel->list1(), (QStringList{
                                QStringLiteral("COM 1- No Tavik detected."),
                                QStringLiteral("COM 3- Unit #A123456 detected."),
                                QStringLiteral("COM 7- No Tavik detected."),
                                QStringLiteral("COM 9- No Tavik detected."),
                                QStringLiteral("COM 150- Unit #B765432 detected."),
                            }));
    EXPECT_TRUE(sel->list2().isEmpty());
    // Rows count from zero, so row 1 is the COM 3 line.
    EXPECT_EQ(sel->selected1(), 1) << "the previously connected port is selected again";
    EXPECT_FALSE(rig.link.timerOnDuringProbe) << "Timer1 must stay off while the scan probes";
    EXPECT_TRUE(rig.timer.isEnabled());
    // While a port is probed, CommPort holds that port's number, so the scan has to put the
    // earlier value back.
    EXPECT_EQ(rig.state.link.CommPort, QStringLiteral("3"));
    EXPECT_EQ(rig.link.calls.last(), QStringLiteral("open 3")) << "the previous port is opened again";
    EXPECT_TRUE(rig.view.visible);
    EXPECT_FALSE(sel->scanning());
}

TEST(PortScan, NoSerialPortAndNoNetworkStillCompletes)
{
    PortRig rig;
    test::writableLink(rig.state).CommPort = QStringLiteral("0");
    auto sel = rig.make();
    sel->load();
    // The list is not left empty but gets a placeholder line, which a person can select; OK must
    // then choose nothing.
    EXPECT_EQ(sel->list1(), QStringList{NoPortsLine});
    EXPECT_TRUE(sel->list2().isEmpty());
    EXPECT_EQ(rig.prober.asked, QStringList{DefaultBase}) << "no own address: only the fixed network";
    EXPECT_EQ(rig.link.calls.last(), QStringLiteral("close")) << "nothing was connected: the port stays closed";
    EXPECT_EQ(rig.refreshStopped, 1);
}

TEST(PortScan, NetworkHostsByVendorPrefixWithSevenCharacterSerial)
{
    PortRig rig;
    rig.networkUnit(DefaultBase + QStringLiteral("5"), QStringLiteral("NET0001"), AdapterA);
    rig.host(DefaultBase + QStringLiteral("6"), OtherVendor);
    rig.networkUnit(DefaultBase + QStringLiteral("7"), QStringLiteral("NET0002"), AdapterB);
    // The adapter is of a known vendor, so the host keeps a line even with no unit behind it.
    // Hosts 6 and 9 get no line at all.
    rig.host(DefaultBase + QStringLiteral("8"), AdapterA); // adapter, nothing answers
    // Added to the answering hosts without a hardware address, so the lookup for it fails and the
    // host is skipped.
    rig.prober.hosts[DefaultBase] << DefaultBase + QStringLiteral("9"); // no hardware address

    auto sel = rig.make();
    sel->load();

    EXPECT_EQ(sel->list2(), (QStringList{
                                QStringLiteral("192.168.0.5- Unit #NET0001 detected."),
                                QStringLiteral("192.168.0.7- Unit #NET0002 detected."),
                                QStringLiteral("192.168.0.8- No Tavik detected."),
                            }));
    EXPECT_FALSE(rig.link.calls.contains(QStringLiteral("open 192.168.0.6"))) << "other vendors are never connected";
    EXPECT_FALSE(rig.link.tcpOpen) << "the last probed unit is let go";
    EXPECT_FALSE(rig.link.timerOnDuringProbe);
}

TEST(PortScan, NetworksScannedAndTheirOrder)
{
    struct Case {
        const char *name;
        QString chk, ip1, ip2, ip3;
        QString local;
        QStringList asked;
    };
    const QList<Case> cases = {
        {"fixed network only", {}, {}, {}, {}, {}, {DefaultBase}},
        {"own network after the fixed one", {}, {}, {}, {}, QStringLiteral("10.9.8.7"),
         {DefaultBase, QStringLiteral("10.9.8.")}},
        {"own address on the fixed network: scanned twice", {}, {}, {}, {}, QStringLiteral("192.168.0.77"),
         {DefaultBase, DefaultBase}},
        {"own address is the fixed address: once", {}, {}, {}, {}, DefaultNetworkAddress, {DefaultBase}},
        {"additional network first", QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("1"),
         QStringLiteral("2"), {}, {QStringLiteral("10.1.2."), DefaultBase}},
        {"additional network unchecked", QStringLiteral("0"), QStringLiteral("10"), QStringLiteral("1"),
         QStringLiteral("2"), {}, {DefaultBase}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PortRig rig;
        // An empty `chk` means that no setting is stored at all, which must behave like an
        // unchecked box. Stored values are written before the selector is made, so they are in
        // place when it reads them.
        if (!c.chk.isEmpty()) {
            rig.settings.save(QStringLiteral("ChkChoose"), c.chk);
            rig.settings.save(QStringLiteral("txtIP1"), c.ip1);
            rig.settings.save(QStringLiteral("txtIP2"), c.ip2);
            rig.settings.save(QStringLiteral("txtIP3"), c.ip3);
        }
        rig.prober.local = c.local;
        auto sel = rig.make();
        sel->load();
        EXPECT_EQ(rig.prober.asked, c.asked);
        EXPECT_EQ(sel->choose(), c.chk == QLatin1String("1"));
    }
}

TEST(PortScan, OwnNetworkIsTheFixedOneListsItsUnitsTwice)
{
    PortRig rig;
    rig.prober.local = QStringLiteral("192.168.0.77");
    rig.networkUnit(DefaultBase + QStringLiteral("5"), QStringLiteral("NET0001"), AdapterA);
    auto sel = rig.make();
    sel->load();
    EXPECT_EQ(sel->list2().size(), 2);
    // value() returns an empty string for a missing row, so a failed size check above does not
    // turn into an out-of-range access here.
    EXPECT_EQ(sel->list2().value(0), sel->list2().value(1));
}

TEST(PortChoice, OkTakesThePortOfTheSelectedLine)
{
    struct Case {
        const char *name;
        PortSelector::ListId list;
        int row;
        QString port; // empty: nothing chosen
    };
    // Rows follow the port numbers 3, 150 and 151 set up below. Port 151 exists without a unit,
    // which makes row 2 the no-unit line.
    const QList<Case> cases = {
        {"serial line", PortSelector::SerialList, 0, QStringLiteral("3")},
        {"three-digit port is not cut to two", PortSelector::SerialList, 1, QStringLiteral("150")},
        {"a no-unit line can still be chosen", PortSelector::SerialList, 2, QStringLiteral("151")},
        {"network line", PortSelector::NetworkList, 0, QStringLiteral("192.168.0.5")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PortRig rig;
        rig.serialUnit(3, QStringLiteral("A123456"));
        rig.serialUnit(150, QStringLiteral("B765432"));
        rig.link.ports.insert(151);
        rig.networkUnit(DefaultBase + QStringLiteral("5"), QStringLiteral("NET0001"), AdapterA);
        auto sel = rig.make();
        sel->load();
        sel->select(c.list, c.row);
        sel->ok();
        EXPECT_EQ(rig.state.link.CommPort, c.port);
        EXPECT_EQ(rig.audit.entries, QStringList{QStringLiteral("Comm ") + c.port + QStringLiteral(" selected.")});
        // The scan ends first, then the chosen port is opened; the last recorded call therefore
        // has to be for the choice and not for a probe or for the earlier port.
        EXPECT_EQ(rig.link.calls.last(), QStringLiteral("open ") + c.port);
        EXPECT_TRUE(rig.link.calls.contains(QStringLiteral("connect ") + c.port));
        EXPECT_TRUE(sel->PortChosen());
        EXPECT_TRUE(sel->closed());
        EXPECT_FALSE(rig.view.visible);
        EXPECT_EQ(rig.killStarted, 1);
        EXPECT_EQ(rig.plotEnabled, 1);
        EXPECT_TRUE(rig.timer.isEnabled());
    }
}

TEST(PortChoice, OkOnNoPortsLineLeavesTheLinkAsItWas)
{
    PortRig rig;
    // A port number is stored but the open flag is not set, so this counts as configured and not
    // connected.
    test::writableLink(rig.state).CommPort = QStringLiteral("4");
    auto sel = rig.make();
    sel->load();
    ASSERT_EQ(sel->list1(), QStringList{NoPortsLine});
    sel->select(PortSelector::SerialList, 0);
    sel->ok();
    EXPECT_EQ(rig.state.link.CommPort, QStringLiteral("4"));
    EXPECT_TRUE(rig.audit.entries.isEmpty());
    EXPECT_FALSE(sel->PortChosen());
    EXPECT_TRUE(sel->closed());
    EXPECT_EQ(rig.link.calls.last(), QStringLiteral("close")) << "it was not connected";
}

TEST(PortChoice, DoubleClickOnNetworkLineClearsTheSerialSelection)
{
    PortRig rig;
    rig.serialUnit(3, QStringLiteral("A123456"));
    rig.networkUnit(DefaultBase + QStringLiteral("5"), QStringLiteral("NET0001"), AdapterA);
    auto sel = rig.make();
    sel->load();
    // Gives the double click a serial selection to clear. The double click also confirms, so ok()
    // is not called.
    sel->select(PortSelector::SerialList, 0);
    sel->doubleClick(PortSelector::NetworkList, 0);
    EXPECT_EQ(sel->selected1(), -1);
    EXPECT_EQ(rig.state.link.CommPort, QStringLiteral("192.168.0.5"));
    EXPECT_EQ(rig.audit.entries, QStringList{QStringLiteral("Comm 192.168.0.5 selected.")});
}

TEST(PortChoice, MouseDownClearsTheOtherList)
{
    PortRig rig;
    auto sel = rig.make();
    // No scan has run; select() just keeps the row number, which is enough to see which of the two
    // selections mouseDown() drops.
    sel->select(PortSelector::SerialList, 0);
    sel->select(PortSelector::NetworkList, 1);
    sel->mouseDown(PortSelector::NetworkList);
    EXPECT_EQ(sel->selected1(), -1);
    EXPECT_EQ(sel->selected2(), 1);
}

TEST(PortScanStop, CancelDuringSerialScanEndsItAndReconnectsThePreviousPort)
{
    PortRig rig;
    rig.link.ports = {2, 3, 4, 5};
    rig.serialUnit(3, QStringLiteral("A123456"));
    test::writableLink(rig.state).CommPort = QStringLiteral("2");
    rig.link.serialOpenFlag = true;
    auto sel = rig.make();
    // The person's Cancel arrives while port 3's probe waits: queued, as a click is, for the scan
    // to take when it next runs events.
    rig.link.onCommand = [&](const QString &cmd) {
        // "?AP" is sent to every port under probe, so CommPort tells which one is waiting. Calling
        // cancel() directly would run it inside the link call; queueing it makes the scan meet it
        // at its own next turn of events.
        if (cmd == QLatin1String("?AP") && rig.state.link.CommPort == QLatin1String("3"))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { sel->cancel(); }, Qt::QueuedConnection);
    };
    sel->load();

    EXPECT_TRUE(sel->ScanStopped());
    EXPECT_FALSE(rig.link.calls.contains(QStringLiteral("open 4"))) << "no port after the stop is probed";
    EXPECT_TRUE(rig.link.calls.contains(QStringLiteral("connect 2")));
    EXPECT_EQ(rig.state.link.CommPort, QStringLiteral("2"));
    // Port 2 was finished before the stop and keeps its line. Port 3 has a unit, but the stop came
    // during its probe, so it is not listed.
    EXPECT_EQ(sel->list1(), QStringList{QStringLiteral("COM 2- No Tavik detected.")})
        << "the stopped scan adds no line";
    EXPECT_TRUE(rig.audit.entries.isEmpty());
    EXPECT_FALSE(rig.prober.asked.size()) << "the network is not scanned after a stop";
    EXPECT_TRUE(rig.timer.isEnabled());
    EXPECT_EQ(rig.killStarted, 1);
}

TEST(PortScanStop, WindowDiscardedInsideAWaitDoesNotCrashTheScan)
{
    PortRig rig;
    rig.link.ports = {1, 2};
    auto sel = rig.make();
    // Destroys the selector while its own load() is still on the call stack. After each wait the
    // scan must find out that its object is gone before it touches a member.
    rig.link.onCommand = [&](const QString &) { sel.reset(); };
    // Resetting `sel` empties it, so the call goes through a plain pointer, which must not be used
    // again once load() returns.
    PortSelector *raw = sel.get();
    raw->load();
    EXPECT_FALSE(sel);
    // One command for two ports: the scan ended at the first wait and did not go on to port 2.
    EXPECT_EQ(rig.link.calls.filter(QStringLiteral("?AP")).size(), 1);
}

// After a close, a scan asked for without a new showing (a refresh given behind the close) closes
// at once; a new showing of the window scans afresh, and its Cancel closes it again.
TEST(PortScanStop, AfterClosingOnlyANewShowingScansAgain)
{
    PortRig rig;
    auto sel = rig.make();
    sel->load();
    sel->cancel();
    const int probes = static_cast<int>(rig.prober.asked.size());
    // Set by hand so that the check below can tell that load() hid the window again.
    rig.view.visible = true;
    sel->load();
    EXPECT_FALSE(rig.view.visible);
    EXPECT_EQ(rig.prober.asked.size(), probes) << "no second scan";

    rig.view.visible = true;
    // reopen() has to come before load(): it lifts the closed state that made the previous load()
    // hide the window without scanning.
    sel->reopen();
    sel->load();
    EXPECT_TRUE(rig.view.visible);
    EXPECT_GT(rig.prober.asked.size(), probes) << "the new showing did not scan";
    sel->cancel();
    EXPECT_FALSE(rig.view.visible);
}

TEST(PortScanStop, RefreshDuringAScanIsIgnored)
{
    PortRig rig;
    rig.link.ports = {1, 2};
    auto sel = rig.make();
    // Runs at every command, in the middle of the probe. A refresh that started a nested scan
    // would disturb the list, which must end with one line for each of the two ports.
    rig.link.onCommand = [&](const QString &) { sel->refresh(); };
    sel->load();
    EXPECT_EQ(sel->list1().size(), 2);
}

TEST(PortScan, KillTimerRunningStopsTheLoadBeforeScanning)
{
    PortRig rig;
    rig.link.ports = {1};
    // With the kill timer pending, load() must give up before its first link call and hide the
    // window.
    rig.killPending = true;
    auto sel = rig.make();
    sel->load();
    EXPECT_TRUE(rig.link.calls.isEmpty());
    EXPECT_FALSE(rig.view.visible);
}

TEST(AutomaticMode, FirstSerialUnitIsTakenAndNothingElseProbed)
{
    PortRig rig;
    // Switches on automatic mode. Port 2 and the network host also have units, so the checks below
    // show that the search stops at the first hit.
    rig.findAll = true;
    rig.link.ports = {1, 2};
    rig.serialUnit(1, QStringLiteral("A123456"));
    rig.serialUnit(2, QStringLiteral("B765432"));
    rig.networkUnit(DefaultBase + QStringLiteral("5"), QStringLiteral("NET0001"), AdapterA);
    auto sel = rig.make();
    sel->load();

    EXPECT_EQ(rig.state.link.CommPort, QStringLiteral("1"));
    EXPECT_TRUE(rig.link.serialOpenFlag);
    EXPECT_EQ(rig.audit.entries, QStringList{QStringLiteral("Comm 1 selected.")});
    // Stored when a unit was taken; the test below shows that a search without a result leaves the
    // key unset.
    EXPECT_EQ(rig.settings.get(QStringLiteral("NoLogin")), QStringLiteral("True"));
    EXPECT_FALSE(rig.link.calls.contains(QStringLiteral("open 2")));
    EXPECT_TRUE(rig.prober.asked.isEmpty());
    EXPECT_TRUE(sel->closed());
    EXPECT_EQ(rig.killStarted, 1);
}

TEST(AutomaticMode, NoUnitClosesAndLeavesTheRefreshTimerRunning)
{
    struct Case {
        const char *name;
        QSet<int> ports;
    };
    // The two ways to find nothing: no port to probe, and port 4 existing but giving no answer.
    for (const Case &c : {Case{"no serial port", {}}, Case{"a silent port", {4}}}) {
        SCOPED_TRACE(c.name);
        PortRig rig;
        rig.findAll = true;
        rig.link.ports = c.ports;
        auto sel = rig.make();
        sel->load();
        // The opposite of a scan by hand, which stops this timer once: with no unit found it is
        // started and left running.
        EXPECT_EQ(rig.refreshStarted, 1);
        EXPECT_EQ(rig.refreshStopped, 0);
        EXPECT_TRUE(rig.link.calls.contains(QStringLiteral("disconnect")));
        EXPECT_TRUE(sel->closed());
        EXPECT_FALSE(rig.view.visible);
        EXPECT_EQ(rig.killStarted, 1);
        EXPECT_TRUE(rig.audit.entries.isEmpty());
        EXPECT_TRUE(rig.settings.get(QStringLiteral("NoLogin")).isEmpty());
    }
}

TEST(PortSettings, NetworkFieldsSavedOnCloseOnlyWhenComplete)
{
    struct Case {
        const char *name;
        QString ip1, ip2, ip3;
        bool saved;
    };
    const QList<Case> cases = {
        {"all three", QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("3"), true},
        {"one empty", QStringLiteral("10"), QString(), QStringLiteral("3"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PortRig rig;
        // An earlier value lets the test tell fields that were not saved, where 77 stays, from an
        // empty field written over it.
        rig.settings.save(QStringLiteral("txtIP2"), QStringLiteral("77"));
        auto sel = rig.make();
        sel->chooseClicked(true);
        // Index 0 to 2 stands for the settings txtIP1 to txtIP3.
        sel->setIp(0, c.ip1);
        sel->setIp(1, c.ip2);
        sel->setIp(2, c.ip3);
        sel->cancel();
        // The check box is saved in both cases; completeness decides about the address fields
        // alone.
        EXPECT_EQ(rig.settings.get(QStringLiteral("chkChoose")), QStringLiteral("1"));
        EXPECT_EQ(rig.settings.get(QStringLiteral("txtIP2")), c.saved ? c.ip2 : QStringLiteral("77"));
    }
}

TEST(PortSettings, RefreshSavesTheFieldsAsTheyAreAndScansAgain)
{
    PortRig rig;
    auto sel = rig.make();
    sel->load();
    sel->chooseClicked(true);
    sel->setIp(0, QStringLiteral("172"));
    sel->setIp(1, QStringLiteral("16"));
    sel->setIp(2, QString());
    // load() has already asked for the fixed network; without clearing, that entry would be
    // counted with those of the refresh.
    rig.prober.asked.clear();
    sel->refresh();
    EXPECT_EQ(rig.settings.get(QStringLiteral("txtIP1")), QStringLiteral("172"));
    // A missing key also reads as empty, so contains() is needed to prove that the empty field was
    // really written. Closing the window would have kept the old values instead.
    EXPECT_TRUE(rig.settings.contains(QStringLiteral("txtIP3")));
    EXPECT_EQ(rig.settings.get(QStringLiteral("txtIP3")), QString());
    EXPECT_EQ(rig.prober.asked, QStringList{DefaultBase}) << "an incomplete network is not scanned";
}
