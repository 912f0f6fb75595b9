/*
 * Checks how a poll list is edited: opened into a working copy, shown as rows, then saved, refused
 * or reverted. Each editor test builds a fresh CmdLineRig, whose live list, settings, audit,
 * dialogs and host are then inspected for what the editor changed. Open comes first, because it
 * fills the working colours in EditHue; commands and labels are handed to Save as two lists paired
 * by index, while the colours come from EditHue. PVCount is the index of the last row, not the
 * number of rows, so a PVCount of 7 means eight rows. Dialog answers are queued before the call
 * that asks for them.
 */
#include "cmdlinerig.h"
#include "testtext.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// RemoveLblTags edits its argument in place and also returns the result, so both are compared. A
// tag counts only when a ">" follows the first "<". In "&Aux <2> Temp" the "&" and "<2>" go, but
// the blanks on either side of the tag stay, which leaves two in a row.
TEST(RemoveLblTags, DropsFirstAmpersandAndFirstClosedTag)
{
    struct Case {
        const char *name;
        const char *in;
        const char *out;
    } cases[] = {
        {"ampersand and tag", "&Aux <2> Temp", "Aux  Temp"},
        {"nothing to remove", "Aux Temp", "Aux Temp"},
        {"no closing bracket after the open one", "Aux <Temp", "Aux <Temp"},
        {"closing bracket only before the open one", "a>b<c", "a>b<c"},
        {"only the first of each", "&&x <a> <b>", "&x  <b>"},
        {"empty", "", ""},
    };
    for (const Case &c : cases) {
        QString text = QString::fromLatin1(c.in);
        const QString returned = RemoveLblTags(text);
        EXPECT_EQ(text, QString::fromLatin1(c.out)) << c.name;
        EXPECT_EQ(returned, text) << c.name;
    }
}

// Open returns PVCount held within 5 to 20: 3 and -4 both give 5, and 21 gives 20. rows() takes
// that last index and returns one row more, since row 0 counts.
TEST(PollListEditor, OpenBoundsTheLastRowAndCopiesTheColours)
{
    struct Case {
        int pvCount;
        int lastRow;
    } cases[] = {{7, 7}, {3, 5}, {0, 5}, {20, 20}, {21, 20}, {-4, 5}};
    for (const Case &c : cases) {
        CmdLineRig rig;
        writablePoll(rig.state).PVCount = c.pvCount;
        // Set before Open so that the copy can be seen. With PVCount at 3, 0 or -4 slot 4 lies
        // past the live list, and its colour must be copied all the same.
        writablePoll(rig.state).entries[4].color = 0x123456;
        EXPECT_EQ(rig.editor.Open(), c.lastRow) << c.pvCount;
        EXPECT_EQ(rig.editor.EditHue[4], 0x123456u);
        EXPECT_EQ(rig.editor.rows(rig.editor.Open()).size(), size_t(c.lastRow + 1));
    }
}

TEST(PollListEditor, RowsShowTheirOwnSlotEvenWithAnEmptySlotBetween)
{
    CmdLineRig rig;
    rig.editor.Open();
    // Asks for one row more than the default list has. Row 8 already shows a command because the
    // slots past PVCount are filled too.
    auto rows = rig.editor.rows(8);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0].choices.size(), 21); // slots 0..20; slot 21 is empty
    EXPECT_EQ(rows[0].choices[18], q("?AM 104C;hex2dec/100-30.0"));
    EXPECT_EQ(rows[8].choices[rows[8].selected], q("?XP"));
    EXPECT_EQ(rows[8].label, q("Auxiliary Temperature"));
    EXPECT_EQ(rig.editor.labelForChoice(14), q("Dew Point"));

    // Slot 3 emptied: the choices close up, yet row 5 still shows slot 5.
    writablePoll(rig.state).entries[3].command.clear();
    // With slot 3 empty, slot 5's command moves from choice 5 to choice 4. A row must therefore
    // find its selection by slot and not use its own number as the choice index.
    rows = rig.editor.rows(7);
    // An empty slot has no choice of its own, so nothing is selected; code that indexes choices
    // with selected must allow for -1.
    EXPECT_EQ(rows[3].selected, -1);
    EXPECT_EQ(rows[5].choices[rows[5].selected], q("?WO"));
    // Choice 3 now means slot 4, so the label lookup has to skip empty slots just as the choice
    // list does.
    EXPECT_EQ(rig.editor.labelForChoice(3), q("Water Set Point"));
    EXPECT_TRUE(rig.editor.labelForChoice(99).isEmpty());
}

TEST(PollListEditor, ColourPickKeepsTheWorkingCopyUntilSave)
{
    CmdLineRig rig;
    rig.editor.Open();
    // An empty optional plays the dialog closed without a colour: pickColor returns false and the
    // working colour stays.
    rig.dialogs.queueColor(std::nullopt);
    EXPECT_FALSE(rig.editor.pickColor(2));
    EXPECT_EQ(rig.editor.EditHue[2], 0xFF0000u);
    rig.dialogs.queueColor(0x00FF00u);
    EXPECT_TRUE(rig.editor.pickColor(2));
    EXPECT_EQ(rig.editor.EditHue[2], 0x00FF00u);
    // The live entry keeps its old colour while rows() already shows the new one, because rows()
    // takes its colours from EditHue.
    EXPECT_EQ(rig.state.poll.entries[2].color, 0xFF0000u);
    EXPECT_EQ(rig.editor.rows(7)[2].color, 0x00FF00u);
}

// Gives the live commands as row text. A stored command ends in one character that the row text
// lacks, and chopped(1) takes it off. Each slot up to lastRow must be filled, as chopping an empty
// string is undefined.
QStringList commandsOf(const CmdLineRig &rig, int lastRow)
{
    QStringList out;
    for (int i = 0; i <= lastRow; ++i)
        out << rig.state.poll.entries[size_t(i)].command.chopped(1);
    return out;
}

// Use the same lastRow as for commandsOf, so that both lists have the same length and pair up by
// index.
QStringList labelsOf(const CmdLineRig &rig, int lastRow)
{
    QStringList out;
    for (int i = 0; i <= lastRow; ++i)
        out << rig.state.poll.entries[size_t(i)].label;
    return out;
}

TEST(PollListEditor, SaveMakesTheRowsTheLiveListAndStoresIt)
{
    CmdLineRig rig;
    rig.editor.Open();
    rig.dialogs.queueColor(0xFF00FFu);
    // Row 9 lies past the live list, whose last row is 7; its picked colour must still reach the
    // live entry through Save.
    rig.editor.pickColor(9);
    QStringList cmds = commandsOf(rig, 9);
    QStringList labels = labelsOf(rig, 9);
    cmds[8] = q("?MM 2006");
    labels[8] = q("Inputs");
    ASSERT_EQ(rig.editor.Save(cmds, labels), PollListEditor::SaveResult::Saved);

    const PollList &p = rig.state.poll;
    // Ten rows were handed in, so the last index is 9.
    EXPECT_EQ(p.PVCount, 9);
    EXPECT_EQ(p.entries[8].command, wire("?MM 2006"));
    EXPECT_EQ(p.entries[8].label, q("Inputs"));
    EXPECT_EQ(p.entries[9].color, 0xFF00FFu);
    // The old last slot as well as the new ones start with variable 0's sample count.
    EXPECT_EQ(rig.host.copied, (std::set<int>{7, 8, 9}));
    EXPECT_EQ(rig.settings.get(q("PVnum")), q("9"));
    EXPECT_EQ(rig.settings.get(q("PollCmd8")), wire("?MM 2006"));
    // Colours are stored as decimal text: 0xFF00FF is 255 * 65536 + 255 = 16711935.
    EXPECT_EQ(rig.settings.get(q("Hue9")), q("16711935"));
    EXPECT_EQ(rig.settings.get(q("CmdLineAltered")), q("True"));
    ASSERT_EQ(rig.audit.entries.size(), 1);
    // One audit entry covers the whole save and lists the commands in row order, without their
    // stored ending.
    EXPECT_EQ(rig.audit.entries[0],
              q("Command line altered: ?AP, ?RP, ?WP, ?AO, ?WS, ?WO, ?AS, ?RS, ?MM 2006, ?XS"));
    const auto boxes = rig.dialogs.messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].prompt, q("The command line settings have been saved."));
    EXPECT_EQ(boxes[0].timeoutSeconds, 2);
    EXPECT_EQ(boxes[0].title, q("Kelm Vantrel"));
}

TEST(PollListEditor, RefusedSavesChangeNothing)
{
    struct Case {
        const char *name;
        bool logging;
        int closeAnswer;
        bool keepLogging;
        int emptyRow; // -1: all filled
        bool emptyLabel;
        PollListEditor::SaveResult result;
        const char *message;
    } cases[] = {
        {"empty label", false, Msg::Ok, false, 6, true, PollListEditor::SaveResult::Incomplete,
         "All commands must be populated."},
        {"blank command", false, Msg::Ok, false, 2, false, PollListEditor::SaveResult::Incomplete,
         "All commands must be populated."},
        {"operator keeps the log file", true, Msg::Cancel, false, -1, false, PollListEditor::SaveResult::Declined,
         "The current log file will have to be closed to change the command line."},
        {"close file kept logging", true, Msg::Ok, true, -1, false, PollListEditor::SaveResult::Declined,
         "The current log file will have to be closed to change the command line."},
    };
    for (const Case &c : cases) {
        CmdLineRig rig;
        rig.host.logging = c.logging;
        rig.host.keepLogging = c.keepLogging;
        rig.dialogs.queueAnswer(c.closeAnswer);
        rig.editor.Open();
        QStringList cmds = commandsOf(rig, 9);
        QStringList labels = labelsOf(rig, 9);
        // Changes a row that is otherwise valid, so that a save which wrote some rows before
        // refusing would show up in entry 0.
        cmds[0] = q("?XX");
        // Spoils just one of the two lists: a null label or a command of two blanks. Blanks alone
        // count as empty.
        if (c.emptyRow >= 0)
            (c.emptyLabel ? labels : cmds)[c.emptyRow] = c.emptyLabel ? QString() : q("  ");
        EXPECT_EQ(rig.editor.Save(cmds, labels), c.result) << c.name;
        EXPECT_EQ(rig.dialogs.countMessages(q(c.message)), 1) << c.name;
        EXPECT_EQ(rig.state.poll.PVCount, 7) << c.name;
        EXPECT_EQ(rig.state.poll.entries[0].command, wire("?AP")) << c.name;
        EXPECT_FALSE(rig.settings.contains(q("PVnum"))) << c.name;
        EXPECT_FALSE(rig.settings.contains(q("CmdLineAltered"))) << c.name;
        EXPECT_TRUE(rig.audit.entries.isEmpty()) << c.name;
        EXPECT_TRUE(rig.host.copied.empty()) << c.name;
    }
}

TEST(PollListEditor, SaveAfterClosingTheLogFileGoesOn)
{
    CmdLineRig rig;
    rig.host.logging = true;
    rig.dialogs.queueAnswer(Msg::Ok);
    rig.editor.Open();
    // Six rows replace eight, so the list shrinks from a last index of 7 to 5.
    EXPECT_EQ(rig.editor.Save(commandsOf(rig, 5), labelsOf(rig, 5)), PollListEditor::SaveResult::Saved);
    EXPECT_EQ(rig.host.closeCalls, 1);
    EXPECT_EQ(rig.state.poll.PVCount, 5);
    EXPECT_TRUE(rig.host.copied.empty()); // fewer rows: no sample counts copied
}

// Revert to Default while logging asks as Save does: Cancel, or a log the operator kept, leaves
// the list, the setting and the audit as they were; OK closes the log first.
TEST(PollListEditor, RevertWhileLoggingClosesTheLogFirst)
{
    struct Case {
        const char *name;
        int answer;
        bool keepLogging;
        bool reverted;
    };
    const Case cases[] = {
        {"Cancel", Msg::Cancel, false, false},
        {"OK, the log kept at Close File's question", Msg::Ok, true, false},
        {"OK", Msg::Ok, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CmdLineRig rig;
        // Differs from the default of 7, so that a revert and a refusal leave different counts.
        writablePoll(rig.state).PVCount = 5;
        rig.host.logging = true;
        rig.host.keepLogging = c.keepLogging;
        rig.dialogs.queueAnswer(c.answer);
        rig.editor.Open();
        // Returns the new last row, or -1 when the revert did not take place.
        EXPECT_EQ(rig.editor.RevertToDefault(), c.reverted ? DefaultPVCount : -1);
        EXPECT_EQ(rig.dialogs.countMessages(q("will have to be closed")), 1);
        EXPECT_EQ(rig.state.poll.PVCount, c.reverted ? DefaultPVCount : 5);
        EXPECT_EQ(rig.audit.entries.isEmpty(), !c.reverted);
        EXPECT_EQ(rig.editor.DefaultChosen, c.reverted);
    }
}

// Every row is sent every sample: a row that writes (as the link classes writes: any "=", or a
// Modbus frame whose function is no read), holds a line break (a second command), or holds a
// control character or one outside ASCII is refused with a message, and nothing changes.
TEST(PollListEditor, RowsThatWriteOrHoldALineBreakAreRefused)
{
    // An "=" is refused wherever it stands, also after a blank or a semicolon, and so is a write
    // frame behind other text. In a frame the two digits after the address are the function, so
    // ":01" has none and is refused. The literal with \xa0 is split because a hex escape would
    // otherwise swallow the digits of 2068.
    const char *const rows[] = {
        "=OO", "=IE", " =AS 20.0", "?AS;=", "?RP\r=AS 99", "?RP\n?AP", "?WS\r",
        ":010500130000E7",       // write single coil
        ":010600100019D0",       // write single register
        ":010F0013000A0201CD03", // write multiple coils
        ":0110000100020400000000E8", // write multiple registers
        ":011700000001E7",       // read/write registers: no read the link knows
        ":01", "?AP:010600100019D0", ":010600100019D0;hex2dec",
        "?MM\v2068", "?MM\xa0" "2068", "?MM\x01 2068", "?AP\f",
    };
    for (const char *row : rows) {
        SCOPED_TRACE(row);
        CmdLineRig rig;
        rig.editor.Open();
        QStringList cmds = commandsOf(rig, 5);
        // Latin-1 maps each byte to one character, so \xa0 arrives as U+00A0 rather than as broken
        // UTF-8.
        cmds[3] = QString::fromLatin1(row);
        EXPECT_EQ(rig.editor.Save(cmds, labelsOf(rig, 5)), PollListEditor::SaveResult::Incomplete);
        EXPECT_EQ(rig.state.poll.entries[3].command, wire("?AO"));
        EXPECT_EQ(rig.state.poll.PVCount, 7);
        EXPECT_TRUE(rig.settings.get(q("PollCmd3")).isEmpty());
        EXPECT_TRUE(rig.audit.entries.isEmpty());
        const auto boxes = rig.dialogs.messages();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].prompt, RefusedRowText(3, QString::fromLatin1(row)));
        // The message counts rows from 0, as the lists do.
        EXPECT_TRUE(boxes[0].prompt.startsWith(q("Row 3, ")));
    }
    // A character outside Latin-1 too.
    CmdLineRig rig;
    rig.editor.Open();
    QStringList cmds = commandsOf(rig, 5);
    cmds[3] = QStringLiteral("?MM\u30002068");
    EXPECT_EQ(rig.editor.Save(cmds, labelsOf(rig, 5)), PollListEditor::SaveResult::Incomplete);
    EXPECT_EQ(rig.dialogs.countMessages(RefusedRowText(3, cmds[3])), 1);
}

// What only reads is kept: a Modbus frame of a read function, a memory read, a formula.
TEST(PollListEditor, ModbusReadFramesAreSaved)
{
    CmdLineRig rig;
    rig.editor.Open();
    QStringList cmds = commandsOf(rig, 5);
    // The function digits are 03 here and 01 in the next row, both reads; the formula after the
    // semicolon is stored along with the frame.
    cmds[3] = q(":010300000001FB");
    cmds[4] = q(":010100000008F6;hex2dec");
    cmds[5] = q("?MM\t2068"); // a tab is a blank to the panel
    EXPECT_EQ(rig.editor.Save(cmds, labelsOf(rig, 5)), PollListEditor::SaveResult::Saved);
    EXPECT_EQ(rig.state.poll.entries[3].command, wire(":010300000001FB"));
    EXPECT_EQ(rig.state.poll.entries[4].command, wire(":010100000008F6;hex2dec"));
}

TEST(PollListEditor, RevertToDefaultThenSaveKeepsTheDefaultForTheNextStart)
{
    CmdLineRig rig;
    writablePoll(rig.state).PVCount = 12;
    writablePoll(rig.state).entries[0] = {wire("?XX"), q("Mine"), 0x111111};
    rig.editor.Open();
    // A marker in slot 21, past the highest row Open allows. The revert resets the colour of row 0
    // but must leave this one alone.
    rig.editor.EditHue[21] = 0x222222;
    EXPECT_EQ(rig.editor.RevertToDefault(), 7);
    EXPECT_TRUE(rig.editor.DefaultChosen);
    EXPECT_EQ(rig.state.poll.PVCount, 7);
    EXPECT_EQ(rig.state.poll.entries[0].command, wire("?AP"));
    EXPECT_EQ(rig.state.poll.entries[0].color, 0x0000FFu);
    EXPECT_EQ(rig.editor.EditHue[0], 0x0000FFu);
    EXPECT_EQ(rig.editor.EditHue[21], 0x222222u);
    EXPECT_EQ(rig.settings.get(q("CmdLineAltered")), q("False"));
    EXPECT_FALSE(rig.settings.contains(q("PVnum"))); // the stored list is not written
    EXPECT_EQ(rig.audit.entries, QStringList{q("Command line reverted to default settings.")});

    // Read after the revert, so these are the default rows, with one label then changed.
    QStringList labels = labelsOf(rig, 7);
    labels[0] = q("Air");
    ASSERT_EQ(rig.editor.Save(commandsOf(rig, 7), labels), PollListEditor::SaveResult::Saved);
    EXPECT_EQ(rig.state.poll.entries[0].label, q("Air"));
    EXPECT_EQ(rig.settings.get(q("PollLbl0")), q("Air"));
    // A save without a revert stores "True" here. After a revert it stays "False", even though
    // label 0 was changed and stored.
    EXPECT_EQ(rig.settings.get(q("CmdLineAltered")), q("False"));
}

} // namespace
