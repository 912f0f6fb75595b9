/*
 * Drives UnitIdentifier against a scripted unit and checks what ends up in the shared program
 * state, the poll list, the dialogs, the menu and the audit trail. Tests build a rig, change
 * memory words or mode replies, call one or more read routines, and compare the state and the
 * commands sent. A memory word is four hex digits and can hold two characters, so 3132 is the text
 * 12. Firmware versions are read before the serials, because a board that stays silent at the
 * first read is not asked for more.
 */
#include "stateaccess.h"
#include "link/controllermemory.h"
#include "testtext.h"
#include "link/polllist.h"
#include "link/unitidentifier.h"
#include "unitrig.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

using kv::test::wire;

// A unit with serial 0802286, panel firmware 503m, board firmware 123a and probe 6020418735.
struct IdentifyRig : UnitRig {
    MemoryUnit unit;
    QString cm = QStringLiteral("RC");
    QString sm = QStringLiteral("SS");
    ControllerMemory memory{channel, state.link, test::unitRecord(state), services};
    RecordingView view;
    RecordingMenu menu;
    PollListKeeper polls{test::writablePoll(state), settings, dialogs, &menu};
    // Members are constructed in declaration order, and this one is handed memory, polls, view and
    // menu, so it has to stay below them.
    UnitIdentifier ident{channel, memory, test::unitRecord(state), test::linkControl(state), polls, services, audit, &view, &menu};

    IdentifyRig()
    {
        // The seven characters spread over four words: 08 at B600, 02 at B602, 28 at B604 and the
        // single 6 at B606.
        unit.putText(0xB600, "0802286");
        unit.putText(0xB62E, "503m");
        // Bytes 80 05 form the word 8005. Its top bit is set, which is why start-up expects
        // CMSupportAlarms to be true.
        unit.putText(0xB614, "\x80\x05");
        unit.panel[QStringLiteral("2005")] = QStringLiteral("0200");
        // Two characters per word: 3132 and 3361 spell 123a, and the five words from 107C to 1080
        // spell 60, 20, 41, 87 and 35.
        unit.board = {{QStringLiteral("1001"), QStringLiteral("3132")}, {QStringLiteral("1002"), QStringLiteral("3361")},
                      {QStringLiteral("107C"), QStringLiteral("3630")}, {QStringLiteral("107D"), QStringLiteral("3230")},
                      {QStringLiteral("107E"), QStringLiteral("3431")}, {QStringLiteral("107F"), QStringLiteral("3837")},
                      {QStringLiteral("1080"), QStringLiteral("3335")}};
        // Reads cm and sm at the moment of the query, so a test may change them after
        // construction. A null string means the unit stays silent, while an empty one that is not
        // null would still be an answer.
        unit.other = [this](const QString &c) -> std::optional<QString> {
            if (c == wire("?CM"))
                return cm.isNull() ? std::optional<QString>() : cm;
            if (c == wire("?SM"))
                return sm.isNull() ? std::optional<QString>() : sm;
            return std::nullopt;
        };
        channel.answer = [this](const QString &c) { return unit(c); };
        // The slot 2 cases rely on this default: entry 2 starts as ?WP, Water Temperature, unless
        // a test puts ?RO there.
        polls.SetDefaultPollList();
    }
    // Start-up order.
    void startUp()
    {
        // Has to run before IdentifyUnit, which asks for the board's serial only when a board was
        // found.
        ident.ReadFirmwareVersions();
        ident.ReadControlMode();
        ident.IdentifyUnit();
        ident.ReadPanelFlagB614();
    }
    // Keeps the memory reads in the order they were sent and cuts the last character from each, so
    // they compare with bare texts such as ?MM B62E. Mode queries such as ?CM are filtered out.
    QStringList memorySends() const
    {
        QStringList out;
        for (const QString &c : channel.sent)
            if (c.startsWith(QLatin1String("?MM")) || c.startsWith(QLatin1String("?AM")))
                out << c.chopped(1);
        return out;
    }
};

TEST(UnitIdentifier, StartUpReadsTheWholeIdentityAndAnnouncesTheUnitOnce)
{
    IdentifyRig rig;
    rig.startUp();
    const UnitIdentity &u = rig.state.unit;
    EXPECT_EQ(u.PanelVersion, QStringLiteral("503m"));
    EXPECT_EQ(u.BoardVersion, QStringLiteral("123a"));
    EXPECT_EQ(u.UnitSN, QStringLiteral("0802286"));
    EXPECT_EQ(u.BoardSN, QStringLiteral("6020418735"));
    EXPECT_EQ(u.ControlMode, QStringLiteral("Rh Cascade Mode"));
    EXPECT_EQ(u.ProgramMode, QStringLiteral("Steady State"));
    EXPECT_TRUE(u.CMSupport);
    EXPECT_TRUE(u.CMSupportAlarms);
    // Pins order as well as content: both versions, then both serials, then the flag word. There
    // is no read of 2005, because the mode is RC and that word is asked for only in Temp Only
    // Mode.
    EXPECT_EQ(rig.memorySends(),
              (QStringList{"?MM B62E", "?MM B630", "?AM 1001", "?AM 1002", "?MM B600", "?MM B602", "?MM B604",
                           "?MM B606", "?AM 107C", "?AM 107D", "?AM 107E", "?AM 107F", "?AM 1080", "?MM B614"}));

    const auto boxes = rig.dialogs.messages();
    ASSERT_EQ(boxes.size(), 1u);
    // The leading blank belongs to the expected prompt. The audit entry has none, but ends with a
    // full stop.
    EXPECT_EQ(boxes[0].prompt, QStringLiteral(" Connected to unit 0802286"));
    EXPECT_EQ(boxes[0].timeoutSeconds, 1);
    EXPECT_EQ(boxes[0].style, 64);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Kelm Vantrel"));
    EXPECT_EQ(rig.audit.selectedFor, QStringList{QStringLiteral("0802286")});
    EXPECT_EQ(rig.audit.entries, QStringList{QStringLiteral("Connected to unit 0802286.")});

    // The same unit again is identified silently.
    rig.ident.IdentifyUnit();
    EXPECT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_EQ(rig.audit.selectedFor.size(), 1);
    EXPECT_EQ(rig.audit.entries.size(), 1);

    // Another unit on the same link is announced and gets its own audit file.
    rig.unit.putText(0xB600, "0900001");
    rig.ident.IdentifyUnit();
    EXPECT_EQ(rig.dialogs.messages().size(), 2u);
    EXPECT_EQ(rig.audit.selectedFor.last(), QStringLiteral("0900001"));
    EXPECT_EQ(rig.audit.entries.last(), QStringLiteral("Connected to unit 0900001."));
}

TEST(UnitIdentifier, PartialSerialReadLeavesTheUnitUnidentified)
{
    IdentifyRig rig;
    // Takes away the third of the four serial words. The rest would still join to 08026, so the
    // empty serial expected below shows that a partial read is dropped as a whole.
    rig.unit.panel.erase(QStringLiteral("B604"));
    rig.ident.IdentifyUnit();
    EXPECT_EQ(rig.state.unit.UnitSN, QString());
    EXPECT_TRUE(rig.dialogs.messages().empty());
    EXPECT_TRUE(rig.audit.selectedFor.isEmpty());
    EXPECT_TRUE(rig.audit.entries.isEmpty());

    // Once the word answers, the unit counts as new.
    rig.unit.putText(0xB604, "28");
    rig.ident.IdentifyUnit();
    EXPECT_EQ(rig.state.unit.UnitSN, QStringLiteral("0802286"));
    EXPECT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_EQ(rig.audit.selectedFor.size(), 1);
}

TEST(UnitIdentifier, PartialVersionReadsCountAsNoVersion)
{
    IdentifyRig rig;
    rig.unit.panel.erase(QStringLiteral("B630"));
    rig.unit.board.erase(QStringLiteral("1002"));
    rig.ident.ReadFirmwareVersions();
    // The two failures leave different values: the panel version becomes empty, the board version
    // becomes the text 0, the same as when no board is fitted.
    EXPECT_EQ(rig.state.unit.PanelVersion, QString());
    EXPECT_EQ(rig.state.unit.BoardVersion, QStringLiteral("0"));
}

// Version texts with line breaks and control characters reach captions and file headers as
// one printable line.
TEST(UnitIdentifier, VersionTextsAreOneCleanLine)
{
    IdentifyRig rig;
    // The line break straddles two words, 5 and CR in the first, LF and 3 in the second, yet it
    // has to come out as a single blank.
    rig.unit.putText(0xB62E, "5\r\n3");
    // 0A31 is a line feed and 1, 0932 a tab and 2. The leading control character vanishes and the
    // one in the middle turns into a blank, giving 1 2.
    rig.unit.board[QStringLiteral("1001")] = QStringLiteral("0A31");
    rig.unit.board[QStringLiteral("1002")] = QStringLiteral("0932");
    rig.ident.ReadFirmwareVersions();
    EXPECT_EQ(rig.state.unit.PanelVersion, QStringLiteral("5 3"));
    EXPECT_EQ(rig.state.unit.BoardVersion, QStringLiteral("1 2"));

    // A board whose version holds nothing printable is still a board.
    rig.unit.board[QStringLiteral("1001")] = QStringLiteral("0001");
    rig.unit.board[QStringLiteral("1002")] = QStringLiteral("0002");
    rig.ident.ReadFirmwareVersions();
    // The raw hex digits stand in for the text, so the result is neither empty nor the 0 that
    // means no board.
    EXPECT_EQ(rig.state.unit.BoardVersion, QStringLiteral("00010002"));
}

TEST(UnitIdentifier, WithoutABoardOnlyTheProbeIsSent)
{
    IdentifyRig rig;
    rig.unit.boardFitted = false;
    rig.startUp();
    EXPECT_EQ(rig.state.unit.BoardVersion, QStringLiteral("0"));
    EXPECT_EQ(rig.state.unit.BoardSN, QString());
    QStringList boardSends;
    for (const QString &c : rig.memorySends())
        if (c.startsWith(QLatin1String("?AM")))
            boardSends << c;
    // The first version read doubles as the probe. Once it goes unanswered, neither 1002 nor the
    // serial words from 107C on are requested.
    EXPECT_EQ(boardSends, QStringList{QStringLiteral("?AM 1001")});
    EXPECT_EQ(rig.state.unit.UnitSN, QStringLiteral("0802286"));
}

TEST(UnitIdentifier, ProbeSerialMustBeANumber)
{
    // lastWord replaces the word at 1080, the end of the probe serial: 3335 is 35, 3341 is 3A, and
    // 3300 is 3 followed by a NUL. One character that is no digit empties the whole serial.
    struct Case {
        const char *name;
        const char *lastWord;
        const char *expected;
    } cases[] = {{"digits", "3335", "6020418735"}, {"letter", "3341", ""}, {"nul", "3300", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        IdentifyRig rig;
        rig.unit.board[QStringLiteral("1080")] = QString::fromLatin1(c.lastWord);
        rig.ident.ReadFirmwareVersions();
        rig.ident.IdentifyUnit();
        EXPECT_EQ(rig.state.unit.BoardSN, QString::fromLatin1(c.expected));
    }
}

TEST(UnitIdentifier, IdentifyClearsTheLostLinkKeepsTimer1OffAndRefusesReentry)
{
    IdentifyRig rig;
    test::writableLink(rig.state).LinkLost = true;
    rig.timer1.setEnabled(true);
    bool timerOffInside = true;
    int nested = 0;
    // Runs on every send, inside the identification. The flag latches to false once a send finds
    // timer1 enabled, so it also catches a refused nested call that switches the timer back on too
    // early.
    rig.channel.onSend = [&](const QString &) {
        timerOffInside = timerOffInside && !rig.timer1.isEnabled();
        // The counter lets only the first send ask again; otherwise a routine that did not refuse
        // would recurse without end.
        if (nested++ == 0)
            rig.ident.IdentifyUnit(); // an event pumped during the read asks again
    };
    rig.ident.IdentifyUnit();
    EXPECT_FALSE(rig.state.link.LinkLost);
    EXPECT_TRUE(timerOffInside);
    EXPECT_TRUE(rig.timer1.isEnabled());
    // A nested call that got through would have read B600 a second time.
    EXPECT_EQ(rig.channel.count(wire("?MM B600")), 1);
    EXPECT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_FALSE(rig.state.unit.IdentifyRunning);
}

TEST(UnitIdentifier, ControlModeMovesSlot2WithDryerModeWhenAutoDryPollIsOn)
{
    // before is the stored mode and reply the answer to ?CM; a null audit expects no entry. Slot 2
    // changes only when the mode enters or leaves Dryer Mode with autoDry on. The label tells who
    // wrote it: the routine writes the one with <w>, the test's own set-up the one without, so the
    // plain label proves the slot was left alone.
    struct Case {
        const char *name;
        const char *before;
        bool autoDry;
        const char *reply; // nullptr: unanswered
        const char *after;
        const char *slot2Cmd;
        const char *slot2Label;
        const char *audit;
    } cases[] = {
        {"leaveDryer", "Dryer Mode", true, "RC", "Rh Cascade Mode", "?WP", "Water Temperature",
         "Command line altered: ?RO->?WP"},
        {"leaveDryerWithoutAutoDry", "Dryer Mode", false, "TT", "Two Temperature Mode", "?RO", "Dryer Output", nullptr},
        {"enterDryer", "Rh Cascade Mode", true, "DY", "Dryer Mode", "?RO", "Dryer Output <w>",
         "Command line altered: ?WP->?RO"},
        {"enterDryerAtStartUp", "", true, "DY", "Dryer Mode", "?RO", "Dryer Output <w>",
         "Command line altered: ?WP->?RO"},
        {"stayInDryer", "Dryer Mode", true, "DY", "Dryer Mode", "?RO", "Dryer Output", nullptr},
        {"slowDamper", "Rh Cascade Mode", true, "SD", "Slow Damper Mode", "?WP", "Water Temperature", nullptr},
        {"unknownAnswer", "Dryer Mode", true, "XX", "Dryer Mode", "?RO", "Dryer Output", nullptr},
        {"unanswered", "Dryer Mode", true, nullptr, "Dryer Mode", "?RO", "Dryer Output", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        IdentifyRig rig;
        rig.view.autoDryPoll = c.autoDry;
        test::writableUnit(rig.state).ControlMode = QString::fromLatin1(c.before);
        // Gives slot 2 the command that belongs to Dryer Mode; the other cases keep the default
        // ?WP.
        if (rig.state.unit.ControlMode == QLatin1String("Dryer Mode")) {
            writablePoll(rig.state).entries[2].command = wire("?RO");
            writablePoll(rig.state).entries[2].label = QStringLiteral("Dryer Output");
        }
        // A null reply must become a null QString, since that is what the rig treats as
        // unanswered.
        rig.cm = c.reply ? QString::fromLatin1(c.reply) : QString();
        // Drops captions recorded during set-up, so the one checked below comes from
        // ReadControlMode.
        rig.menu.captions.clear();
        rig.ident.ReadControlMode();
        EXPECT_EQ(rig.state.unit.ControlMode, QString::fromLatin1(c.after));
        // Support depends on getting an answer, not on knowing it: XX leaves the mode unchanged
        // but still counts as support.
        EXPECT_EQ(rig.state.unit.CMSupport, c.reply != nullptr);
        EXPECT_EQ(rig.state.poll.entries[2].command, wire(c.slot2Cmd));
        EXPECT_EQ(rig.state.poll.entries[2].label, QString::fromLatin1(c.slot2Label));
        EXPECT_EQ(rig.audit.entries, c.audit ? QStringList{QString::fromLatin1(c.audit)} : QStringList());
        // The menu item follows slot 2 in every case, answered or not.
        EXPECT_EQ(rig.menu.captions[2], QString::fromLatin1(c.slot2Label));
        EXPECT_TRUE(rig.timer1.isEnabled());
    }
}

TEST(UnitIdentifier, TempOnlyReadsTheRhDisplayBit)
{
    // Bit 0200 hex decides the flag. The short reply 02 is not a full word and gives false, rather
    // than being taken for the high byte.
    for (const auto &[word, flag] : {std::pair{"0200", true}, {"0400", false}, {"02", false}}) {
        SCOPED_TRACE(word);
        IdentifyRig rig;
        rig.cm = QStringLiteral("TO");
        rig.unit.panel[QStringLiteral("2005")] = QString::fromLatin1(word);
        rig.ident.ReadControlMode();
        EXPECT_EQ(rig.state.unit.ControlMode, QStringLiteral("Temp Only Mode"));
        EXPECT_EQ(rig.state.unit.TOFlag2005, flag);
        EXPECT_EQ(rig.channel.count(wire("?MM 2005")), 1);
    }
    IdentifyRig other;
    other.ident.ReadControlMode();
    EXPECT_EQ(other.channel.count(wire("?MM 2005")), 0);
}

TEST(UnitIdentifier, ProgramModeEnablesTheProgramMenuSubjectToRights)
{
    // An empty menu optional expects the view not to be told anything. PG enables the menu and
    // applies the rights once, SS disables it without touching rights, and an unknown reply leaves
    // the earlier mode in place.
    struct Case {
        const char *reply;
        const char *mode;
        std::optional<bool> menu;
        int rights;
    } cases[] = {{"PG", "Programmable", true, 1}, {"SS", "Steady State", false, 0}, {"??", "before", std::nullopt, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        IdentifyRig rig;
        test::writableUnit(rig.state).ProgramMode = QStringLiteral("before");
        rig.sm = QString::fromLatin1(c.reply);
        rig.ident.ReadControlMode();
        EXPECT_EQ(rig.state.unit.ProgramMode, QString::fromLatin1(c.mode));
        EXPECT_EQ(rig.view.programMenu, c.menu);
        EXPECT_EQ(rig.view.rightsApplied, c.rights);
    }
}

TEST(UnitIdentifier, AlarmsEnabledFlagComesFromTheHighBitOfB614)
{
    // 8000 and FF05 have the top bit set, 7FFF has every bit but that one. The two-digit 80 is too
    // short for a word, so it counts as not set.
    struct Case {
        const char *reply;
        bool flag;
    } cases[] = {{"8000", true}, {"FF05", true}, {"7FFF", false}, {"80", false}, {"", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        IdentifyRig rig;
        // Starts from the opposite value, so a routine that leaves the flag untouched fails every
        // case.
        test::writableUnit(rig.state).CMSupportAlarms = !c.flag;
        rig.unit.panel[QStringLiteral("B614")] = QString::fromLatin1(c.reply);
        // The empty text stands for silence: the word is removed, not answered with an empty
        // reply.
        if (!*c.reply)
            rig.unit.panel.erase(QStringLiteral("B614"));
        rig.ident.ReadPanelFlagB614();
        EXPECT_EQ(rig.state.unit.CMSupportAlarms, c.flag);
    }
}

} // namespace
