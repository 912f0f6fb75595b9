// Memory access and identification against the simulated chamber's own memory map and commands.
#include "stateaccess.h"
#include "link/commands.h"
#include "link/controllermemory.h"
#include "link/polllist.h"
#include "simchannel.h"
#include "link/unitidentifier.h"
#include "unitrig.h"

#include "chamber-sim/fault.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The channel stands where the command routine would, so memory access and identification run
// against a chamber in the same process, with no port or endpoint. The chamber is declared before
// the channel that is given it, and tests also use it directly to set memory, inject faults and
// read the transcript.
struct SimRig : UnitRig {
    sim::Chamber unit; // serial 3160527, panel 503m, board 123a, probe 6020418735
    SimChannel sim{state, clock, unit};
    ControllerMemory memory{sim, state.link, test::unitRecord(state), services};
    RecordingView view;
    RecordingMenu menu;
    PollListKeeper polls{test::writablePoll(state), settings, dialogs, &menu};
    UnitIdentifier ident{sim, memory, test::unitRecord(state), test::linkControl(state), polls, services, audit, &view, &menu};

    // The list must be filled before a test reads the control mode, because the mode test then
    // looks at poll entry 2.
    SimRig() { polls.SetDefaultPollList(); }
    // Lists the lines the unit has received since it was built or since clearTranscript was last
    // called, so a test that checks one step clears the transcript first.
    QStringList received() const
    {
        QStringList out;
        for (const auto &e : unit.transcript())
            out << QString::fromLatin1(e.line);
        return out;
    }
    // A spec names the kind of fault and then the command it applies to, as in "silence ?MM B604".
    // The member called sim does not get in the way of sim::Fault, since a name before :: is
    // looked up only among namespaces and types.
    void fault(const char *spec) { unit.addFault(sim::Fault::parse(QString::fromLatin1(spec)).fault); }
};

TEST(UnitMemoryOnSim, PanelReadsSendTheAddressesOfEachWord)
{
    // One word holds two bytes, so addresses step by 2 and an odd count is rounded up: 7
    // characters from B600 need 4 words, the last at B606, and the eighth byte is dropped from the
    // result.
    struct Case {
        const char *start;
        int chars;
        QStringList lines;
        const char *text; // the bytes read, as text
    } cases[] = {
        {"000E", 2, {"?MM 000E"}, "\x00\x08"},
        {"B62E", 4, {"?MM B62E", "?MM B630"}, "503m"},
        {"B600", 7, {"?MM B600", "?MM B602", "?MM B604", "?MM B606"}, "3160527"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        // A new rig for each case keeps the transcript down to that case's own queries.
        SimRig rig;
        const QString hex = rig.memory.ReadPanelMemory(QString::fromLatin1(c.start), c.chars);
        EXPECT_EQ(rig.received(), c.lines);
        // The length is passed explicitly because the first case starts with a zero byte, which
        // would otherwise end the text at once.
        EXPECT_EQ(QByteArray::fromHex(hex.toLatin1()), QByteArray(c.text, c.chars));
    }
}

TEST(UnitMemoryOnSim, WritesAreVerifiedByWhatTheUnitNowHolds)
{
    SimRig rig;
    EXPECT_EQ(rig.memory.WritePanelMemory(QStringLiteral("B629"), QStringLiteral("01")), QStringLiteral("01"));
    // A write that succeeds is a single line: the value is checked without a separate read query.
    EXPECT_EQ(rig.received(), QStringList{QStringLiteral("=MM B629 01")});
    EXPECT_EQ(rig.unit.panelByte(0xB629), 0x01);

    rig.unit.clearTranscript();
    rig.fault("refusewrite =MM B629*");
    // The unit still holds 01 from the first write, so a refused write of 00 returns 01. Callers
    // detect failure by comparing the result with what they asked for. The refusal costs 7 lines
    // where the accepted write took one.
    EXPECT_EQ(rig.memory.WritePanelMemory(QStringLiteral("B629"), QStringLiteral("00")), QStringLiteral("01"));
    EXPECT_EQ(rig.received().size(), 7);
    rig.unit.clearFaults();

    rig.unit.clearTranscript();
    // The versions are read first because board access depends on the known board version; the
    // transcript is then cleared so those queries don't count against the write.
    rig.ident.ReadFirmwareVersions();
    rig.unit.clearTranscript();
    // The lower-case digits go out as 00A5 and come back the same way, so a caller comparing the
    // result with its own text must allow for case.
    EXPECT_EQ(rig.memory.WriteBoardMemory(QStringLiteral("1035"), QStringLiteral("00a5")), QStringLiteral("00A5"));
    EXPECT_EQ(rig.received(), QStringList{QStringLiteral("=AM 1035 00A5")});
    EXPECT_EQ(rig.unit.boardWord(0x1035), 0x00A5);
}

TEST(UnitMemoryOnSim, IdentificationReadsWhatTheUnitHolds)
{
    SimRig rig;
    rig.ident.ReadFirmwareVersions();
    rig.ident.ReadControlMode();
    rig.ident.IdentifyUnit();
    rig.ident.ReadPanelFlagB614();
    const UnitIdentity &u = rig.state.unit;
    EXPECT_EQ(u.PanelVersion, QStringLiteral("503m"));
    EXPECT_EQ(u.BoardVersion, QStringLiteral("123a"));
    EXPECT_EQ(u.ControlMode, QStringLiteral("Rh Cascade Mode"));
    EXPECT_EQ(u.ProgramMode, QStringLiteral("Steady State"));
    EXPECT_EQ(u.UnitSN, QStringLiteral("3160527"));
    EXPECT_EQ(u.BoardSN, QStringLiteral("6020418735"));
    EXPECT_TRUE(u.CMSupport);
    EXPECT_TRUE(u.CMSupportAlarms);
    // Each character pair is one word: the 10-character probe serial takes the five words 107C to
    // 1080. The calls run in process, so the transcript can be compared without waiting.
    EXPECT_EQ(rig.received(),
              (QStringList{"?MM B62E", "?MM B630", "?AM 1001", "?AM 1002", "?CM", "?SM", "?MM B600", "?MM B602",
                           "?MM B604", "?MM B606", "?AM 107C", "?AM 107D", "?AM 107E", "?AM 107F", "?AM 1080",
                           "?MM B614"}));
    ASSERT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_EQ(rig.dialogs.messages()[0].prompt, QStringLiteral(" Connected to unit 3160527"));
    EXPECT_EQ(rig.audit.selectedFor, QStringList{QStringLiteral("3160527")});
    EXPECT_EQ(rig.audit.entries, QStringList{QStringLiteral("Connected to unit 3160527.")});
}

TEST(UnitMemoryOnSim, WithoutABoardNothingButTheProbeGoesToIt)
{
    SimRig rig;
    // The board is removed before the first query, so the version read stops after ?AM 1001 and
    // does not go on to 1002.
    rig.unit.setBoardPresent(false);
    rig.ident.ReadFirmwareVersions();
    rig.ident.IdentifyUnit();
    EXPECT_EQ(rig.memory.ReadBoardMemory(0x104C), QString());
    // With the board version at "0" a write sends nothing and returns an empty string.
    test::writableUnit(rig.state).BoardVersion = QStringLiteral("0");
    EXPECT_EQ(rig.memory.WriteBoardMemory(QStringLiteral("1083"), QStringLiteral("0080")), QString());
    // The filter matches both ?AM and =AM, so a stray board write would show up here as well as a
    // read.
    EXPECT_EQ(rig.received().filter(QStringLiteral("AM")), QStringList{QStringLiteral("?AM 1001")});
    EXPECT_EQ(rig.state.unit.BoardVersion, QStringLiteral("0"));
    EXPECT_EQ(rig.state.unit.BoardSN, QString());
    // The serial number comes from panel memory, so the unit is still identified without its
    // board.
    EXPECT_EQ(rig.state.unit.UnitSN, QStringLiteral("3160527"));
}

TEST(UnitMemoryOnSim, OneSilentSerialWordLeavesTheUnitUnidentified)
{
    SimRig rig;
    rig.fault("silence ?MM B604");
    rig.ident.IdentifyUnit();
    EXPECT_EQ(rig.state.unit.UnitSN, QString());
    // The silent word is asked for three times before the read gives up. A partial serial number
    // is not kept, and neither the dialog nor the audit trail reports a connection.
    EXPECT_EQ(rig.received().count(QStringLiteral("?MM B604")), 3);
    EXPECT_TRUE(rig.dialogs.messages().empty());
    EXPECT_TRUE(rig.audit.selectedFor.isEmpty());
    EXPECT_TRUE(rig.audit.entries.isEmpty());
}

TEST(UnitMemoryOnSim, ControlModesAsTheUnitReportsThem)
{
    SimRig rig;
    rig.view.autoDryPoll = true;
    rig.unit.setControlMode(QStringLiteral("DY"));
    rig.unit.setProgramMode(QStringLiteral("PG"));
    rig.ident.ReadControlMode();
    EXPECT_EQ(rig.state.unit.ControlMode, QStringLiteral("Dryer Mode"));
    // Poll entries hold the command with its closing carriage return, whereas the transcript lines
    // compared in these tests have none.
    EXPECT_EQ(rig.state.poll.entries[2].command, QStringLiteral("?RO\r"));
    EXPECT_EQ(rig.state.unit.ProgramMode, QStringLiteral("Programmable"));
    EXPECT_EQ(rig.view.programMenu, true);

    rig.unit.setControlMode(QStringLiteral("TO"));
    // The Temp Only case needs one more panel word: reading the mode also queries 2005, and with
    // 0x0200 there TOFlag2005 becomes true.
    rig.unit.setPanelWord(0x2005, 0x0200);
    rig.ident.ReadControlMode();
    EXPECT_EQ(rig.state.unit.ControlMode, QStringLiteral("Temp Only Mode"));
    EXPECT_TRUE(rig.state.unit.TOFlag2005);
    // The same rig is used for both modes, so this also shows that the dryer's ?RO does not stay
    // in entry 2 after the mode changes.
    EXPECT_EQ(rig.state.poll.entries[2].command, QStringLiteral("?WP\r"));
    EXPECT_TRUE(rig.received().contains(QStringLiteral("?MM 2005")));
}

TEST(UnitMemoryOnSim, BitChangeTouchesOnlyItsBit)
{
    SimRig rig;
    // Starting from 0x05 shows that other bits survive: the byte is read, 0x05 | 0x80 gives 0x85,
    // and the whole byte is written back, hence the two lines.
    rig.unit.setPanelByte(0xB612, 0x05);
    EXPECT_TRUE(rig.memory.ChangePanelBit(QStringLiteral("B612"), 0x80, true));
    EXPECT_EQ(rig.unit.panelByte(0xB612), 0x85);
    EXPECT_EQ(rig.received(), (QStringList{QStringLiteral("?MM B612"), QStringLiteral("=MM B612 85")}));
}

TEST(UnitMemoryOnSim, EveryCommandTheVocabularyBuildsIsAnswered)
{
    using namespace kv::cmd;
    QStringList commands;
    for (Loop l : {Loop::Air, Loop::Rh, Loop::Water, Loop::Aux, Loop::Damper})
        for (Term t : {Term::Process, Term::SetPoint, Term::Output, Term::Band, Term::Rate, Term::Derivative}) {
            // Not every loop has every term, so missing pairs are skipped before a command is
            // built; the writable check then keeps read-only terms to a query alone.
            if (!LoopTermExists(l, t))
                continue;
            commands << QueryLoop(l, t);
            if (TermIsWritable(t))
                commands << WriteLoop(l, t, t == Term::SetPoint ? 20.0 : 2.0);
        }
    // The manual adjust commands are built from the panel version, so both versions are covered.
    for (const char *v : {"503a", "503m"})
        commands << QueryManualAdjust(QString::fromLatin1(v)) << WriteManualAdjust(QString::fromLatin1(v), 1.5);
    Segment seg;
    seg.number = 2;
    seg.airSetPoint = 25;
    seg.ch2SetPoint = 15;
    seg.seconds = 5;
    commands << QueryRhDerivativeDryer() << QueryControlMode() << QueryProgramMode() << QueryRunState()
             << ToggleRunState() << QuerySegment(0) << WriteSegment(seg) << QueryProgramLoop()
             << WriteProgramLoop({0, 7, 0}) << QueryProgramStatus() << ProgramInit() << ProgramGo() << NextSegment()
             << PreviousSegment() << ProgramStop() << ClearSegmentMode() << AlarmsOff()
             << SwitchProgramMode(true) << SwitchProgramMode(false) << QueryPanelWord(QStringLiteral("000E"))
             << WritePanelWord(QStringLiteral("B629"), QStringLiteral("01")) << QueryBoardWord(0x1001)
             << WriteBoardWord(0x1035, QStringLiteral("0001")) << BoardMemoryReinit() << BoardReset()
             << PanelMemoryErase() << PanelReset();
    for (auto m : {ControlModeId::RhCascade, ControlModeId::TwoTemperature, ControlModeId::Dryer,
                   ControlModeId::SlowDamper, ControlModeId::TempOnly})
        commands << SwitchControlMode(m);
    commands << LinkCheckQueries();

    for (const QString &c : commands) {
        SCOPED_TRACE(c.toStdString());
        // An empty string would mean the builder produced no command, so the test stops here
        // instead of sending it.
        ASSERT_FALSE(c.isEmpty());
        SimRig rig; // a fresh unit: resets and mode switches leave nothing behind
        // Sending a copy leaves the list entry as it was built, whatever the channel does with the
        // string.
        QString sent = c;
        EXPECT_TRUE(rig.sim.SendCommand(sent));
    }
}

} // namespace
