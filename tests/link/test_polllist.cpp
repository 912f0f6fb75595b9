/*
 * Exercises the keeper of the poll list: filling it with default rows, saving it to the settings
 * store, loading it back, and deciding at start-up whether a stored list is used. Tests change the
 * state through writablePoll, call the keeper, then check the state, the store, the recorded menu
 * and the recorded dialogs. PVCount is the index of the last polled slot, so a count of n goes
 * with n + 1 visible menu entries. SetDefaultPollList runs before LoadPollList, because a load
 * leaves the slots above the stored count as they were.
 */
#include "link/polllist.h"
#include "testtext.h"
#include "unitrig.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

using kv::test::wire;

// The keeper works on the state, settings and dialogs that come from UnitRig. The menu stands
// before the keeper because members are built in the order of declaration and the keeper is given
// the menu's address.
struct PollRig : UnitRig {
    RecordingMenu menu;
    PollListKeeper keeper{test::writablePoll(state), settings, dialogs, &menu};
};

TEST(PollList, DefaultListPollsEightSlotsAndKeepsSlot21)
{
    PollRig rig;
    // Slot 21 gets a row of its own and the count a value other than 7 before the reset, so the
    // checks can tell what the reset writes from what it leaves alone.
    writablePoll(rig.state).entries[21] = {wire("?XX"), QStringLiteral("mine"), 123};
    writablePoll(rig.state).PVCount = 12;
    rig.keeper.SetDefaultPollList();
    const PollList &p = rig.state.poll;
    EXPECT_EQ(p.PVCount, 7);
    EXPECT_EQ(p.entries[0].command, wire("?AP"));
    EXPECT_EQ(p.entries[0].label, QStringLiteral("Air Temperature"));
    EXPECT_EQ(p.entries[0].color, 0x0000FFu);
    EXPECT_EQ(p.entries[18].command, wire("?AM 104C;hex2dec/100-30.0"));
    EXPECT_EQ(p.entries[20].label, QStringLiteral("Slave Air Output"));
    EXPECT_EQ(p.entries[20].color, 0x40CFFFu);
    EXPECT_EQ(p.entries[21].command, wire("?XX"));
    EXPECT_EQ(p.entries[21].color, 123u);
    // Count 7 shows slots 0 to 7, eight entries. Caption 7 is the last one shown and entry 8 the
    // first one hidden; slot 21 stays hidden although it holds a row.
    EXPECT_EQ(rig.menu.visibleCount(), 8);
    EXPECT_EQ(rig.menu.captions[7], QStringLiteral("RH Set Point"));
    EXPECT_FALSE(rig.menu.visible_[8]);
    EXPECT_FALSE(rig.menu.visible_[21]);
}

TEST(PollList, SavedListComesBackWithItsCarriageReturnsAndColours)
{
    PollRig rig;
    rig.keeper.SetDefaultPollList();
    // With count 18 the save covers slots 0 to 18. Slot 3 changes in all its parts, slot 18 only
    // in its colour, so the last saved slot is checked too.
    writablePoll(rig.state).PVCount = 18;
    writablePoll(rig.state).entries[3] = {wire("?MM 2006"), QStringLiteral("Input status"), 0xFF00FF};
    writablePoll(rig.state).entries[18].color = 0xFF00FF;
    rig.keeper.SavePollList();
    // Colours are stored as decimal text: 0xFF00FF is 255 * 65536 + 255 = 16711935.
    EXPECT_EQ(rig.settings.get(QStringLiteral("Hue18")), QStringLiteral("16711935"));
    EXPECT_EQ(rig.settings.get(QStringLiteral("PollCmd0")), wire("?AP"));
    EXPECT_EQ(rig.settings.get(QStringLiteral("PVnum")), QStringLiteral("18"));

    // A fresh program reading the same file.
    SettingsStore reopened(rig.settings.filePath());
    ProgramState fresh;
    RecordingMenu menu;
    PollListKeeper keeper(test::writablePoll(fresh), reopened, rig.dialogs, &menu);
    // The defaults go in first, as at start-up, so the altered rows 3 and 18 can only match if the
    // load replaces them.
    keeper.SetDefaultPollList();
    keeper.LoadPollList();
    EXPECT_EQ(fresh.poll.PVCount, 18);
    // The bound is inclusive because the count names the last slot in use.
    for (int i = 0; i <= 18; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fresh.poll.entries[i].command, rig.state.poll.entries[i].command);
        EXPECT_EQ(fresh.poll.entries[i].label, rig.state.poll.entries[i].label);
        EXPECT_EQ(fresh.poll.entries[i].color, rig.state.poll.entries[i].color);
    }
    EXPECT_EQ(menu.visibleCount(), 19);
    EXPECT_EQ(menu.captions[3], QStringLiteral("Input status"));
}

TEST(PollList, StoredCountIsReadWithinTheSlots)
{
    struct Case {
        const char *name;
        const char *pvnum; // nullptr: missing
        int expected;
    } cases[] = {{"zeroMeansFive", "0", 5}, {"ten", "10", 10},   {"missing", nullptr, 7},
                 {"notANumber", "x", 7},    {"tooMany", "30", 7}, {"negative", "-1", 7}};
    // The defaults leave the count at 7, and a text that is absent, no number or outside the slots
    // ends with that same 7. A stored 0 is a case of its own and becomes 5. No row keys are
    // stored, so only the count is at work.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PollRig rig;
        rig.keeper.SetDefaultPollList();
        if (c.pvnum)
            rig.settings.save(QStringLiteral("PVnum"), QString::fromLatin1(c.pvnum));
        rig.keeper.LoadPollList();
        EXPECT_EQ(rig.state.poll.PVCount, c.expected);
        // The menu must follow the count that was accepted, not the stored text: "30" gives 7 and
        // so 8 entries, "0" gives 5 and so 6.
        EXPECT_EQ(rig.menu.visibleCount(), c.expected + 1);
    }
}

TEST(PollList, MissingOrBrokenStoredValuesKeepWhatTheSlotHad)
{
    PollRig rig;
    rig.keeper.SetDefaultPollList();
    rig.settings.save(QStringLiteral("PVnum"), QStringLiteral("7"));
    // An empty label counts as no label, so slot 3 keeps "Air Output".
    rig.settings.save(QStringLiteral("PollLbl3"), QString());
    rig.settings.save(QStringLiteral("pollcmd4"), QStringLiteral("?XP")); // keys match in any case; CR lost
    rig.settings.save(QStringLiteral("Hue5"), QStringLiteral("red"));
    // 16777216 is 0x1000000, one more than the largest 24-bit colour, so slot 6 keeps its colour.
    rig.settings.save(QStringLiteral("Hue6"), QStringLiteral("16777216"));
    // A valid colour in the last slot the count covers shows that the bad values before it do not
    // end the load.
    rig.settings.save(QStringLiteral("Hue7"), QStringLiteral("255"));
    rig.keeper.LoadPollList();
    const PollList &p = rig.state.poll;
    EXPECT_EQ(p.entries[3].label, QStringLiteral("Air Output"));
    EXPECT_EQ(p.entries[4].command, wire("?XP"));
    EXPECT_EQ(p.entries[5].color, DefaultPollList[5].color);
    EXPECT_EQ(p.entries[6].color, DefaultPollList[6].color);
    EXPECT_EQ(p.entries[7].color, 255u);
}

// A stored row is sent every sample: a write, or a second command behind a line break, would act
// on the unit every cycle. Such rows load as their slot's default row, with one message.
TEST(PollList, StoredRowsThatWriteOrHoldASecondCommandLoadAsTheDefaultRow)
{
    PollRig rig;
    rig.keeper.SetDefaultPollList();
    // The count has to reach 18, or the rows stored below for the upper slots would not be read at
    // all.
    rig.settings.save(QStringLiteral("PVnum"), QStringLiteral("18"));
    rig.settings.save(QStringLiteral("PollCmd2"), QStringLiteral("=OO\r"));
    // The label belongs to a refused command, so it must go back to the default along with it.
    rig.settings.save(QStringLiteral("PollLbl2"), QStringLiteral("Toggle"));
    rig.settings.save(QStringLiteral("PollCmd4"), QStringLiteral("?WS\r=IE\r"));
    // The blank in front must not hide that the command is a write.
    rig.settings.save(QStringLiteral("PollCmd6"), QStringLiteral(" =AS 20.0"));
    // A line feed splits commands just as a carriage return does, even when both halves are reads.
    rig.settings.save(QStringLiteral("PollCmd7"), QStringLiteral("?RS\n?AP\r"));
    rig.settings.save(QStringLiteral("PollCmd8"), QStringLiteral("?MM 2066\r")); // a read: polled, masked
    rig.settings.save(QStringLiteral("PollCmd9"), QStringLiteral("?AM 1051;hex2dec*100/65536\r"));
    // Modbus frames of each write function, and one the link does not know to read.
    rig.settings.save(QStringLiteral("PollCmd10"), QStringLiteral(":010500130000E7\r"));
    // This frame has no line end and the next one ends in CR LF: neither may change how the
    // function code is judged.
    rig.settings.save(QStringLiteral("PollCmd11"), QStringLiteral(":010600100019D0"));
    rig.settings.save(QStringLiteral("PollCmd12"), QStringLiteral(":010F0013000A0201CD03\r\n"));
    rig.settings.save(QStringLiteral("PollCmd13"), QStringLiteral(":0110000100020400000000E8\r"));
    rig.settings.save(QStringLiteral("PollCmd14"), QStringLiteral(":011700000001E7\r"));
    rig.settings.save(QStringLiteral("PollCmd15"), QStringLiteral(":010300000001FB\r")); // a read: kept
    // Separators the masking cannot rely on the panel to read as it does: never polled.
    rig.settings.save(QStringLiteral("PollCmd16"), QStringLiteral("?MM\v2068\r"));
    rig.settings.save(QStringLiteral("PollCmd17"), QStringLiteral("?MM\u00a02068\r"));
    rig.settings.save(QStringLiteral("PollCmd18"), QStringLiteral("?DO\u3000\r"));
    rig.keeper.LoadPollList();

    const PollList &p = rig.state.poll;
    EXPECT_EQ(p.entries[2].command, wire("?WP"));
    EXPECT_EQ(p.entries[2].label, QStringLiteral("Water Temperature"));
    // The stored text began with ?WS as well, so this check cannot tell the default row from a
    // shortened one; slot 4 in the message below does.
    EXPECT_EQ(p.entries[4].command, wire("?WS"));
    EXPECT_EQ(p.entries[6].command, wire("?AS"));
    EXPECT_EQ(p.entries[7].command, wire("?RS"));
    EXPECT_EQ(p.entries[8].command, wire("?MM 2066"));
    EXPECT_EQ(p.entries[9].command, wire("?AM 1051;hex2dec*100/65536"));
    for (int slot : {10, 11, 12, 13, 14, 16, 17, 18})
        EXPECT_EQ(p.entries[size_t(slot)].command, wire(DefaultPollList[size_t(slot)].command)) << slot;
    EXPECT_EQ(p.entries[15].command, wire(":010300000001FB"));
    // The menu shows the default label, not the stored "Toggle", so captions are set from the rows
    // as accepted.
    EXPECT_EQ(rig.menu.captions[2], QStringLiteral("Water Temperature"));
    const auto messages = rig.dialogs.messages();
    ASSERT_EQ(messages.size(), 1u);
    // One box lists all refused slots in rising order. Slots 8, 9 and 15 are not in it because
    // they hold reads.
    EXPECT_EQ(messages[0].prompt, StoredRowsRefusedText.arg(QStringLiteral("2, 4, 6, 7, 10, 11, 12, 13, 14, 16, 17, 18")));
}

TEST(PollList, ShorterSaveLeavesHigherKeysAndLoadReadsOnlyUpToTheCount)
{
    PollRig rig;
    rig.keeper.SetDefaultPollList();
    writablePoll(rig.state).PVCount = 10;
    writablePoll(rig.state).entries[9].label = QStringLiteral("old nine");
    rig.keeper.SavePollList();
    // The second save covers only slots 0 to 5, so "new nine" never reaches the store and PollLbl9
    // keeps the text of the first save.
    writablePoll(rig.state).PVCount = 5;
    writablePoll(rig.state).entries[9].label = QStringLiteral("new nine");
    rig.keeper.SavePollList();
    EXPECT_EQ(rig.settings.get(QStringLiteral("PVnum")), QStringLiteral("5"));
    EXPECT_EQ(rig.settings.get(QStringLiteral("PollLbl9")), QStringLiteral("old nine"));

    rig.keeper.SetDefaultPollList();
    rig.keeper.LoadPollList();
    EXPECT_EQ(rig.state.poll.PVCount, 5);
    // Neither stored nor unsaved text shows up in slot 9: the load stops at slot 5 and the default
    // label stays.
    EXPECT_EQ(rig.state.poll.entries[9].label, QStringLiteral("Auxiliary Set Point"));
}

TEST(PollList, StartUpAsksOnlyWhenTheStoredListIsMarkedAltered)
{
    struct Case {
        const char *name;
        const char *flag; // nullptr: missing
        int answer;
        bool asked;
        bool storedListUsed;
        const char *flagAfter;
    } cases[] = {
        {"firstStart", nullptr, Msg::Yes, false, false, ""},
        {"notAltered", "False", Msg::Yes, false, false, "False"},
        {"notAFlag", "maybe", Msg::Yes, false, false, "maybe"},
        {"acceptedYes", "True", Msg::Yes, true, true, "True"},
        {"anyCase", "TRUE", Msg::Yes, true, true, "TRUE"},
        {"nonZeroNumber", "1", Msg::Yes, true, true, "1"},
        {"answerNoRestoresDefault", "True", Msg::No, true, false, "False"},
        {"escapeKeepsTheAlteredList", "True", 0, true, true, "True"}, // 0: Esc or the close box
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PollRig rig;
        // A full list of eleven rows is stored in each case, so only the flag and the answer
        // decide whether it is used.
        rig.settings.save(QStringLiteral("PVnum"), QStringLiteral("10"));
        for (int i = 0; i <= 10; ++i) {
            // The number is padded to two digits: slot 7 gives "?MM 2007" and slot 10 gives "?MM
            // 2010".
            rig.settings.save(QStringLiteral("PollCmd%1").arg(i), QStringLiteral("?MM 20%1\r").arg(i, 2, 10, QLatin1Char('0')));
            rig.settings.save(QStringLiteral("PollLbl%1").arg(i), QStringLiteral("Word %1").arg(i));
        }
        if (c.flag)
            rig.settings.save(QStringLiteral("CmdLineAltered"), QString::fromLatin1(c.flag));
        if (c.answer)
            rig.dialogs.queueAnswer(c.answer);
        else
            rig.dialogs.queueEscape();
        rig.keeper.SetDefaultPollList();
        rig.keeper.CheckCommandLineAltered();

        const auto boxes = rig.dialogs.messages();
        // This has to stop the test on a mismatch, since boxes[0] is read next.
        ASSERT_EQ(boxes.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(boxes[0].prompt, QStringLiteral("The command line has been altered from the default settings.\r\n"
                                                      "Would you like to accept these changes?"));
            EXPECT_EQ(boxes[0].title, QStringLiteral("Kelm Vantrel Startup"));
            EXPECT_EQ(boxes[0].style, Msg::YesNo + static_cast<int>(Msg::Information));
            EXPECT_EQ(boxes[0].timeoutSeconds, 0);
        }
        const PollList &p = rig.state.poll;
        if (c.storedListUsed) {
            EXPECT_EQ(p.PVCount, 10);
            EXPECT_EQ(p.entries[10].command, wire("?MM 2010"));
            EXPECT_EQ(p.entries[11].label, QStringLiteral("Dryer Output")); // beyond the count: default
            EXPECT_TRUE(p.entries[21].command.isEmpty());
        } else {
            EXPECT_EQ(p.PVCount, 7);
            EXPECT_EQ(p.entries[0].command, wire("?AP"));
        }
        EXPECT_EQ(rig.menu.visibleCount(), p.PVCount + 1);
        // Only the answer No rewrites the flag. For the first start the key is still absent, which
        // compares equal to an empty text.
        EXPECT_EQ(rig.settings.get(QStringLiteral("CmdLineAltered")), QString::fromLatin1(c.flagAfter));
        EXPECT_EQ(rig.settings.get(QStringLiteral("PollLbl10")), QStringLiteral("Word 10")); // store untouched
    }
}

} // namespace
