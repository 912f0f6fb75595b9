// Graph notes: markers placed by Shift and the right button, the note box, saving (and the note's
// line in the log being written), the notes of the polling cycle and the delete commands.
#include "interactionrig.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Times here are in days, so 1.0 / 24 is one hour. Setting the clock to it puts the whole one-hour
// plot in the past, and no marker in these tests is pulled back to the present when it is saved.
const double HourLater = GraphRig::Start + 1.0 / 24;

TEST(GraphNotes, FirstMarkerTakesSlotOneAndAnEmptyOneIsUsedAgain)
{
    InteractionRig r;
    r.mouse.ClickPlot(2, 1, 30, 50);
    EXPECT_EQ(r.store().ndc, 1);
    // Slot numbers start at 1. An index of 0 means that no note is open, which is what the save
    // test expects afterwards.
    EXPECT_EQ(r.store().CurrentIndex, 1);
    EXPECT_TRUE(r.store().shpMessage[1].visible);
    EXPECT_DOUBLE_EQ(r.store().shpMessage[1].Left, 30);
    EXPECT_TRUE(r.store().rtbNote.visible);
    EXPECT_EQ(r.store().rtbNote.text, NotePlaceholder);
    // The box opens half a unit to the right of its marker: 30 + 0.5.
    EXPECT_DOUBLE_EQ(r.store().rtbNote.Left, 30.5);

    // The next Shift+right press drops the empty note and puts its marker at the new place.
    r.mouse.ClickPlot(2, 1, 40, 50);
    // The count stays at 1 because slot 1 never got a saved text, so the second marker moves into
    // it instead of taking slot 2.
    EXPECT_EQ(r.store().ndc, 1);
    EXPECT_DOUBLE_EQ(r.store().shpMessage[1].Left, 40);
    EXPECT_TRUE(r.store().shpMessage[1].visible);

    // Any other press drops it and hides its marker.
    r.mouse.ClickPlot(1, 0, 60, 50);
    EXPECT_FALSE(r.store().rtbNote.visible);
    EXPECT_FALSE(r.store().shpMessage[1].visible);
}

TEST(GraphNotes, NoMarkerWithAFileOpenWithoutTheRightOrBeforeTheLiveWindow)
{
    // Each round builds a fresh rig and spoils one condition only, so a failure printed with its
    // number points to a single cause.
    for (int which = 0; which < 3; ++which) {
        InteractionRig r;
        if (which == 0)
            r.ihost.file = true;
        if (which == 1)
            r.ihost.notesAllowed = false;
        // A GraphStart of zero stands for a live window that has not started, so a click has no
        // time to be turned into.
        if (which == 2)
            r.scale.GraphStart = 0;
        r.mouse.ClickPlot(2, 1, 30, 50);
        EXPECT_EQ(r.store().ndc, 0) << which;
        EXPECT_FALSE(r.store().rtbNote.visible) << which;
    }
}

TEST(GraphNotes, AtMostTwentyThousandNotes)
{
    InteractionRig r;
    GraphNotes &n = r.graph.notes();
    // The counter is set directly instead of placing every note. The last slot also needs a text,
    // because an empty newest slot would be used again and the limit would not be reached.
    n.ndc = GraphNotes::MaxSlots;
    n.NoteText[GraphNotes::MaxSlots] = QStringLiteral("last");
    r.mouse.ClickPlot(2, 1, 30, 50);
    EXPECT_EQ(n.ndc, GraphNotes::MaxSlots);
    EXPECT_FALSE(n.rtbNote.visible);
}

struct SaveCase {
    // The marker's place is in plot units, 0 to 100 across one hour; the expected time is in days.
    // One unit is therefore 36 seconds.
    const char *name;
    double markerX;
    double expectedTime;
};

TEST(GraphNotes, SavedTimeIsHeldBetweenTheOldestSampleAndNow)
{
    // The oldest sample lies 600 seconds after the start. A marker at 5 units means 180 seconds,
    // so it is raised to 600; one at 99 means 3564 seconds, so it is lowered to the clock's 1800.
    // The one at 50 falls exactly on 1800 and is kept.
    const double first = GraphRig::Start + 600 / 86400.0;
    const SaveCase cases[] = {
        {"inside", 50, GraphRig::Start + 0.5 / 24},
        {"left of the oldest sample", 5, first},
        {"right of the present moment", 99, GraphRig::Start + 1800 / 86400.0},
    };
    for (const SaveCase &c : cases) {
        InteractionRig r;
        r.feed(0, 600, 1); // FirstLiveTime
        r.clock.setNow(GraphRig::Start + 1800 / 86400.0);
        r.mouse.ClickPlot(2, 1, c.markerX, 50);
        // Focus clears the placeholder, so it can't end up in the saved text.
        r.notes.NoteGotFocus();
        EXPECT_TRUE(r.store().rtbNote.text.isEmpty()) << c.name;
        r.notes.setBoxText(QStringLiteral("door opened"));
        r.notes.SaveNoteText();
        EXPECT_EQ(r.store().NoteText[1], QStringLiteral("door opened")) << c.name;
        EXPECT_NEAR(r.store().NoteTime[1], c.expectedTime, 1e-6) << c.name;
        // The marker must follow the corrected time, not stay where the click was: the one placed
        // at 5 moves to about 16.67, the one at 99 to 50.
        EXPECT_NEAR(r.store().shpMessage[1].Left, XtoGraph(r.state.scale, r.store().NoteTime[1]), 1e-4) << c.name;
        EXPECT_FALSE(r.store().rtbNote.visible) << c.name;
        EXPECT_EQ(r.store().CurrentIndex, 0) << c.name;
        EXPECT_TRUE(r.nhost.inserted.empty()) << c.name << ": nothing is logged";
    }
}

TEST(GraphNotes, WhileLoggingTheNoteGoesIntoTheLog)
{
    InteractionRig r;
    r.clock.setNow(HourLater);
    r.nhost.logging = true;
    // 25 units of the one-hour window are a quarter of an hour, the 0.25 / 24 expected below. The
    // log line carries the marker's time, not the clock's, which is a full hour after the start.
    r.mouse.ClickPlot(2, 1, 25, 50);
    r.notes.setBoxText(QStringLiteral("two\r\nlines"));
    r.notes.SaveNoteText();
    ASSERT_EQ(r.nhost.inserted.size(), 1u);
    // The line break reaches the host unchanged; the note code does not flatten it.
    EXPECT_EQ(r.nhost.inserted[0].text, QStringLiteral("two\r\nlines"));
    EXPECT_NEAR(r.nhost.inserted[0].time, GraphRig::Start + 0.25 / 24, 1e-6);
    EXPECT_EQ(r.nhost.inserted[0].file, QStringLiteral("run.log"));
}

TEST(GraphNotes, OnlyTheNewestEmptySlotCanBeSaved)
{
    InteractionRig r;
    r.clock.setNow(HourLater);
    r.mouse.ClickPlot(2, 1, 10, 50);
    r.notes.setBoxText(QStringLiteral("first"));
    r.notes.SaveNoteText();
    r.mouse.ClickPlot(2, 1, 20, 50);
    r.notes.setBoxText(QStringLiteral("second"));
    r.notes.SaveNoteText();

    // An older note's box: saving only hides it.
    r.notes.ShowNoteBox(1);
    // Only the end is compared, because the box shows something of its own on the lines before a
    // saved note's text.
    EXPECT_TRUE(r.store().rtbNote.text.endsWith(QStringLiteral("\r\nfirst")));
    EXPECT_FALSE(r.notes.NoteKeyPressAllowed());
    r.notes.SaveNoteText();
    EXPECT_FALSE(r.store().rtbNote.visible);
    EXPECT_EQ(r.store().NoteText[1], QStringLiteral("first"));

    // The newest, already saved: nothing changes, the box stays.
    r.notes.ShowNoteBox(2);
    // The text is put into the box directly, so this checks that SaveNoteText itself refuses a
    // slot that already holds a text.
    r.notes.setBoxText(QStringLiteral("edited"));
    r.notes.SaveNoteText();
    EXPECT_EQ(r.store().NoteText[2], QStringLiteral("second"));
    EXPECT_TRUE(r.store().rtbNote.visible);
}

TEST(GraphNotes, HoveringAnotherMarkerWhileTypingKeepsTheNewSlotEmpty)
{
    InteractionRig r;
    r.clock.setNow(HourLater);
    r.mouse.ClickPlot(2, 1, 10, 50);
    r.notes.setBoxText(QStringLiteral("kept"));
    r.notes.SaveNoteText();
    // Slot 2 is now open and unsaved. Showing slot 1 replaces the text in the one shared box, and
    // neither "typing" nor the older note's text may be stored in slot 2 on the way.
    r.mouse.ClickPlot(2, 1, 60, 50);
    r.notes.setBoxText(QStringLiteral("typing"));
    r.notes.ShowNoteBox(1);
    EXPECT_TRUE(r.store().rtbNote.text.endsWith(QStringLiteral("kept")));
    EXPECT_TRUE(r.store().NoteText[2].isEmpty());
}

TEST(GraphNotes, BoxNearTheRightEdgeOpensLeftOfItsMarker)
{
    InteractionRig r;
    r.mouse.ClickPlot(2, 1, 95, 50);
    // Opened to the right, a box 20 wide would run from 95.5 to 115.5, past the edge at 100. It is
    // placed to the left with the same half-unit gap instead, at 74.5.
    EXPECT_DOUBLE_EQ(r.store().rtbNote.Left, 95 - 0.5 - 20);
    EXPECT_DOUBLE_EQ(r.store().rtbNote.Top, 100);
}

TEST(GraphNotes, AddNotePutsATextAtThePresentMoment)
{
    InteractionRig r;
    r.scale.GraphStart = 0;
    r.notes.Add_Note(QStringLiteral("High temperature alarm"));
    EXPECT_EQ(r.store().ndc, 0) << "nothing before the live window started";

    r.scale.GraphStart = GraphRig::Start;
    r.clock.setNow(GraphRig::Start + 0.5 / 24);
    r.nhost.logging = true;
    r.notes.Add_Note(QStringLiteral("High temperature alarm"));
    EXPECT_EQ(r.store().ndc, 1);
    EXPECT_EQ(r.store().NoteText[1], QStringLiteral("High temperature alarm"));
    // With the clock half an hour after the start, the note lands in the middle of the window
    // without any click.
    EXPECT_NEAR(r.store().NoteTime[1], GraphRig::Start + 0.5 / 24, 1e-6);
    EXPECT_FALSE(r.store().rtbNote.visible);
    EXPECT_DOUBLE_EQ(r.store().rtbNote.Width, 20) << "the box gets its size back";
    ASSERT_EQ(r.nhost.inserted.size(), 1u);

    // Without the notes right no marker is placed and the text is dropped.
    r.ihost.notesAllowed = false;
    r.notes.Add_Note(QStringLiteral("dropped"));
    // Both counts still show the alarm note alone, so the refused text reached neither a slot nor
    // the log.
    EXPECT_EQ(r.store().ndc, 1);
    EXPECT_EQ(r.nhost.inserted.size(), 1u);
}

TEST(GraphNotes, DeleteAllAsksAndStartsAgainAtSlotOne)
{
    InteractionRig r;
    r.clock.setNow(HourLater);
    for (double x : {10.0, 20.0}) {
        r.mouse.ClickPlot(2, 1, x, 50);
        r.notes.setBoxText(QStringLiteral("n"));
        r.notes.SaveNoteText();
    }
    // Answers are queued before the call, because DeleteAllNotes asks its question while it runs.
    // Cancel must leave both notes and write nothing to the audit.
    r.dialogs.queueAnswer(Msg::Cancel);
    r.notes.DeleteAllNotes();
    EXPECT_EQ(r.store().ndc, 2);
    ASSERT_EQ(r.dialogs.messages().size(), 1u);
    EXPECT_EQ(r.dialogs.messages()[0].prompt, QStringLiteral("This action will delete all saved notes.  Click OK to continue."));
    EXPECT_EQ(r.dialogs.messages()[0].title, QStringLiteral("Notes"));
    EXPECT_TRUE(r.audit.entries.isEmpty());

    r.dialogs.queueAnswer(Msg::Ok);
    r.notes.DeleteAllNotes();
    EXPECT_EQ(r.store().ndc, 0);
    // The marker is unloaded, not just hidden as it is for a single deleted note, so numbering can
    // begin again at slot 1.
    EXPECT_FALSE(r.store().shpMessage[1].loaded);
    EXPECT_EQ(r.audit.entries, QStringList{QStringLiteral("All notes deleted.")});
    r.mouse.ClickPlot(2, 1, 30, 50);
    EXPECT_EQ(r.store().ndc, 1);
}

TEST(GraphNotes, DeleteNoteEmptiesItsSlotAndNothingWhileAFileIsViewed)
{
    InteractionRig r;
    r.clock.setNow(HourLater);
    r.mouse.ClickPlot(2, 1, 10, 50);
    r.notes.setBoxText(QStringLiteral("n"));
    r.notes.SaveNoteText();
    // DeleteNote takes no index, so a note has to be made the current one before it is called.
    r.notes.ShowNoteBox(1);

    // This is the file flag of the notes' own host. The mouse handling reads a separate one in
    // ihost, which the marker test sets.
    r.nhost.file = true;
    r.notes.DeleteNote();
    r.notes.DeleteAllNotes();
    r.notes.ShowNoteMenu(1);
    EXPECT_EQ(r.store().NoteText[1], QStringLiteral("n"));
    EXPECT_EQ(r.nhost.menus, 0);
    EXPECT_TRUE(r.dialogs.messages().empty());

    r.nhost.file = false;
    r.notes.ShowNoteMenu(1);
    EXPECT_EQ(r.nhost.menus, 1);
    r.notes.DeleteNote();
    EXPECT_TRUE(r.store().NoteText[1].isEmpty());
    // Text, time and marker are cleared together, but the count is kept, so the numbers of other
    // notes don't shift.
    EXPECT_EQ(r.store().NoteTime[1], 0);
    EXPECT_FALSE(r.store().shpMessage[1].visible);
    EXPECT_EQ(r.store().ndc, 1) << "the slot stays counted";
    EXPECT_EQ(r.audit.entries, QStringList{QStringLiteral("Note Deleted.")});
}

TEST(GraphNotes, CtrlThenSpaceInsertsTheLogLabel)
{
    InteractionRig r;
    r.mouse.ClickPlot(2, 1, 10, 50);
    // The codes are Ctrl (17), A (65) and Space (32). The key in between cancels the pending Ctrl,
    // so the Space that follows leaves the box alone.
    r.notes.NoteKeyDown(17);
    r.notes.NoteKeyDown(65);
    r.notes.NoteKeyDown(32);
    EXPECT_EQ(r.store().rtbNote.text, NotePlaceholder) << "Ctrl must come right before Space";
    r.notes.NoteKeyDown(17);
    r.notes.NoteKeyDown(32);
    EXPECT_EQ(r.store().rtbNote.text, QStringLiteral("LABEL"));
    // Typing is allowed here because the box belongs to a new, unsaved slot; for a saved older
    // note the same call returns false.
    EXPECT_TRUE(r.notes.NoteKeyPressAllowed());
}

} // namespace
