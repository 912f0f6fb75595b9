// Identification and memory access through the real link (TCP endpoint, transaction, command
// routine) against the chamber-sim executable on a loopback address of the test's own.
#include "stateaccess.h"
#include "link/commandroutine.h"
#include "realservices.h"
#include "link/controllerlink.h"
#include "link/controllermemory.h"
#include "linkrig.h"
#include "link/polllist.h"
#include "simprocess.h"
#include "link/unitidentifier.h"
#include "unitrig.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Members are built in declaration order and destroyed in reverse, so each must stay below those
// it takes: the link below the state and recorders, the routine below the link, the memory below
// the routine, and the identifier below both of these and the poll list.
struct LiveRig : RealServices<> {
    ProgramState state;
    RecordingUi ui;
    AuditRecorder audit;
    ControllerLink link{test::writableLink(state), services, ui, audit, ControllerLink::makeSerialEndpoint(),
                        ControllerLink::makeTcpEndpoint()};
    CommandRoutine routine{test::writableLink(state), state.poll, test::writableValues(state), services, ui, audit, link};
    ControllerMemory memory{routine, state.link, test::unitRecord(state), services};
    RecordingView view;
    RecordingMenu menu;
    PollListKeeper polls{test::writablePoll(state), settings, dialogs, &menu};
    UnitIdentifier ident{routine, memory, test::unitRecord(state), test::linkControl(state), polls, services, audit, &view, &menu};
    SimProcess sim;

    LiveRig()
    {
        // The recorder gets the state by pointer; state is declared before audit and so outlives
        // it.
        audit.state = &state;
        test::writableLink(state).LongOperation = true; // no lost-link question in a test
        test::writableLink(state).TermDelay = 0.1;      // silent words cost 0.15 s, not 1.5 s
        polls.SetDefaultPollList();
    }
    // Returns false at once if the simulator isn't ready. Otherwise it pumps events for up to 5 s
    // until the endpoint reports open, so callers must assert the result before sending anything.
    bool connect()
    {
        if (!sim.isReady())
            return false;
        link.OpenPort(sim.address());
        return pump.waitUntil([&] { return link.tcpEndpoint().isOpen(); }, 5.0);
    }
    QStringList received() const
    {
        QStringList out;
        for (const QByteArray &l : sim.receivedLines())
            out << QString::fromLatin1(l);
        return out;
    }
};

TEST(UnitEndToEnd, StartUpIdentificationOverTcp)
{
    LiveRig rig;
    ASSERT_TRUE(rig.connect()) << rig.sim.error().toStdString();
    // The order of these four calls fixes the order of the query list below: 4 version words, then
    // ?CM and ?SM, then 4 serial and 5 probe words, then B614, which makes 16.
    rig.ident.ReadFirmwareVersions();
    rig.ident.ReadControlMode();
    rig.ident.IdentifyUnit();
    rig.ident.ReadPanelFlagB614();

    const UnitIdentity &u = rig.state.unit;
    EXPECT_EQ(u.UnitSN, QStringLiteral("3160527"));
    EXPECT_EQ(u.PanelVersion, QStringLiteral("503m"));
    EXPECT_EQ(u.BoardVersion, QStringLiteral("123a"));
    EXPECT_EQ(u.BoardSN, QStringLiteral("6020418735"));
    EXPECT_EQ(u.ControlMode, QStringLiteral("Rh Cascade Mode"));
    EXPECT_EQ(u.ProgramMode, QStringLiteral("Steady State"));
    EXPECT_TRUE(u.CMSupport);
    EXPECT_TRUE(u.CMSupportAlarms);
    // The simulator is a separate process, so its record of lines may trail the replies. Waiting
    // for 16 only ends the wait; the exact comparison that follows catches extra or reordered
    // queries.
    ASSERT_TRUE(rig.pump.waitUntil([&] { return rig.received().size() >= 16; }, 5.0));
    EXPECT_EQ(rig.received(),
              (QStringList{"?MM B62E", "?MM B630", "?AM 1001", "?AM 1002", "?CM", "?SM", "?MM B600", "?MM B602",
                           "?MM B604", "?MM B606", "?AM 107C", "?AM 107D", "?AM 107E", "?AM 107F", "?AM 1080",
                           "?MM B614"}));
    ASSERT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_EQ(rig.dialogs.messages()[0].prompt, QStringLiteral(" Connected to unit 3160527"));
    EXPECT_EQ(rig.audit.selectedFor, QStringList{QStringLiteral("3160527")});
    // The link and the routine share this recorder, so the test looks for the entry rather than
    // comparing the whole list.
    EXPECT_TRUE(rig.audit.entries.contains(QStringLiteral("Connected to unit 3160527.")));
}

TEST(UnitEndToEnd, SilentSerialWordOverTcpLeavesTheUnitUnidentified)
{
    LiveRig rig;
    ASSERT_TRUE(rig.connect()) << rig.sim.error().toStdString();
    // The fault must be in place before identification starts; it silences the third of the four
    // words that hold the serial number.
    ASSERT_TRUE(rig.sim.ok(QStringLiteral("fault silence ?MM B604")));
    rig.ident.IdentifyUnit();
    EXPECT_EQ(rig.state.unit.UnitSN, QString());
    EXPECT_TRUE(rig.dialogs.messages().empty());
    EXPECT_TRUE(rig.audit.selectedFor.isEmpty());
    EXPECT_FALSE(rig.audit.entries.contains(QStringLiteral("Connected to unit 3160527.")));
    // The read gives up at the silent word, so the fourth word is never requested.
    EXPECT_FALSE(rig.received().contains(QStringLiteral("?MM B606")));
}

TEST(UnitEndToEnd, PanelWriteVerifiedOverTcp)
{
    LiveRig rig;
    ASSERT_TRUE(rig.connect()) << rig.sim.error().toStdString();
    EXPECT_EQ(rig.memory.WritePanelMemory(QStringLiteral("B629"), QStringLiteral("01")), QStringLiteral("01"));
    // This asks the simulator directly instead of through the memory class, so it confirms the
    // stored byte independently of the value the write returned.
    EXPECT_EQ(rig.sim.control(QStringLiteral("mm B629")).left(5), QStringLiteral("OK 01"));
    // Setting 0x80 gives exactly 80 only while the other bits of B612 are clear, as they are
    // expected to be in a fresh simulator.
    EXPECT_TRUE(rig.memory.ChangePanelBit(QStringLiteral("B612"), 0x80, true));
    EXPECT_EQ(rig.sim.control(QStringLiteral("mm B612")).left(5), QStringLiteral("OK 80"));
}

} // namespace
