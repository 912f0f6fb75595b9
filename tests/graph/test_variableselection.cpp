// The Graph menu's variable items, All Variables, Show Samples and the zoom items, in live view and
// in file view, and the shown variables the settings bring back.
#include "graphrig.h"
#include "nullvariablemenu.h"
#include "graph/variableselection.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Drives a VariableSelection through its menu actions against a recording menu, with drawing and
// host calls captured by the rig. A test builds its own rig, puts the state in place through
// writable references, calls the action and then reads the outcome from the menu's fields, the
// graph state, the canvas and the host's counters. The live view's choice lives in PVShown and the
// file view's in fileVar, while the menu's checked marks follow the view in use. The fake menu
// stores what it is told and acts on none of it, so a reopened file shows up as a count.
class RecordingMenu : public NullVariableMenuHost {
public:
    bool variableChecked(int slot) const override { return checked[static_cast<size_t>(slot)]; }
    void setVariableChecked(int slot, bool on) override { checked[static_cast<size_t>(slot)] = on; }
    void setAllVariablesCaption(const QString &c) override { caption = c; }
    bool samplesChecked() const override { return samples; }
    void setSamplesChecked(bool on) override { samples = on; }
    bool propertiesEnabled() const override { return properties; }
    void setCrosshairCursor(bool on) override { crosshair = on; }
    void setFileVariable(int slot, bool shown) override { fileVar[static_cast<size_t>(slot)] = shown; }
    void reopenFile() override { ++reopened; }
    void moveLiveBarToMax() override { ++barToMax; }
    double savedTimeLine() const override { return saved; }

    // The setters index these arrays without a range check, so a bad slot number has to be turned
    // away before it reaches the menu.
    std::array<bool, PollSlots> checked{}, fileVar{};
    QString caption;
    bool samples = false, properties = true, crosshair = false;
    int reopened = 0, barToMax = 0;
    // In hours: the zoom-out test expects a window of 0.5 / 24 of a day from it.
    double saved = 0.5;
};

struct SelectionRig : GraphRig {
    SelectionRig()
    {
        writableShown(state).PVShown.fill(false);
        // The highest polled slot, not a number of variables: 4 means slots 0 to 4, five in all.
        writablePoll(state).PVCount = 4;
        scale.GraphStart = 0; // the live window has not started
        scale.GraphEnd = 0;
    }
    const std::array<bool, PollSlots> &shown() const { return state.shown.PVShown; }
    int shownCount() const { return static_cast<int>(std::count(shown().begin(), shown().end(), true)); }

    // Declared before sel because members are built in order and sel's constructor is given the
    // menu.
    RecordingMenu menu;
    VariableSelection sel{state.poll, scale, writableShown(state), clock, graph, host, menu};
};

TEST(VariableSelection, VariableItemSwitchesOneTraceAndStartsTheLiveWindowOnce)
{
    SelectionRig r;
    // Cleared so that the flag checked below can come from nothing but the click.
    r.graph.NewTrace.fill(false);
    r.sel.mnuPV_Click(2);
    EXPECT_TRUE(r.shown()[2]);
    EXPECT_TRUE(r.menu.checked[2]);
    EXPECT_TRUE(r.graph.NewTrace[2]);
    EXPECT_EQ(r.shownCount(), 1);
    // Before any sample the window starts now and spans TimeLine.
    EXPECT_DOUBLE_EQ(r.state.scale.GraphStart, GraphRig::Start);
    // Times are in days and TimeLine is in hours, so the default TimeLine of 1 gives 1/24 of a
    // day.
    EXPECT_DOUBLE_EQ(r.state.scale.GraphEnd, GraphRig::Start + 1.0 / 24.0);
    EXPECT_DOUBLE_EQ(r.graph.DataStartTime, GraphRig::Start);
    EXPECT_EQ(r.host.strips, 1) << "the status strip redraws the graph";

    // A second variable later joins the running window.
    r.clock.setNow(GraphRig::Start + 0.01);
    r.sel.mnuPV_Click(0);
    // The clock has moved 0.01 day, about 14 minutes, so a window restarted by this click would
    // begin later than Start.
    EXPECT_DOUBLE_EQ(r.state.scale.GraphStart, GraphRig::Start);
    // The same item again switches its trace off and leaves slot 0 alone. This is the third valid
    // click, hence three strip updates.
    r.sel.mnuPV_Click(2);
    EXPECT_FALSE(r.shown()[2]);
    EXPECT_FALSE(r.menu.checked[2]);
    EXPECT_TRUE(r.shown()[0]);
    EXPECT_EQ(r.host.strips, 3);

    // The values just outside both ends of the slot range. Neither may touch the menu, redraw the
    // strip or reopen a file.
    r.sel.mnuPV_Click(-1);
    r.sel.mnuPV_Click(PollSlots);
    EXPECT_EQ(r.host.strips, 3) << "no such item";
    EXPECT_EQ(r.menu.reopened, 0);
}

TEST(VariableSelection, VariableItemInFileViewChoosesTheColumnAndReadsTheFileAgain)
{
    SelectionRig r;
    r.host.file = true;
    // The file's highest column, so slot 3 is one the file has.
    r.host.filePV = 5;
    r.sel.mnuPV_Click(3);
    EXPECT_TRUE(r.menu.fileVar[3]);
    EXPECT_TRUE(r.menu.checked[3]);
    EXPECT_EQ(r.menu.reopened, 1);
    // The item toggles, and switching a column off also needs the file read again.
    r.sel.mnuPV_Click(3);
    EXPECT_FALSE(r.menu.fileVar[3]);
    EXPECT_EQ(r.menu.reopened, 2);
    // The live choice and window are left alone.
    EXPECT_EQ(r.shownCount(), 0);
    EXPECT_EQ(r.state.scale.GraphStart, 0);
    EXPECT_EQ(r.host.strips, 0);
}

TEST(VariableSelection, AllVariablesInLiveViewSwitchesEveryPolledVariableOnThenOff)
{
    SelectionRig r;
    r.sel.SelectAllVariables();
    EXPECT_TRUE(r.graph.AllShown);
    // The caption offers the opposite of what was just done, so it changes together with AllShown.
    EXPECT_EQ(r.menu.caption, QStringLiteral("D&eselect All Variables <space>"));
    for (int k = 0; k < PollSlots; ++k) {
        // With PVCount at 4, slots 0 to 4 must be on and the rest off, in the shown variables and
        // in the menu marks alike.
        const bool polled = k <= r.state.poll.PVCount;
        EXPECT_EQ(r.shown()[static_cast<size_t>(k)], polled) << k;
        EXPECT_EQ(r.menu.checked[static_cast<size_t>(k)], polled) << k;
    }
    EXPECT_DOUBLE_EQ(r.state.scale.GraphStart, GraphRig::Start);
    EXPECT_FALSE(r.canvas.sinceClear().empty()) << "drawn at once";

    r.sel.SelectAllVariables();
    EXPECT_FALSE(r.graph.AllShown);
    EXPECT_EQ(r.menu.caption, QStringLiteral("All &Variables <space>"));
    EXPECT_EQ(r.shownCount(), 0);
    EXPECT_EQ(std::count(r.menu.checked.begin(), r.menu.checked.end(), true), 0);
}

TEST(VariableSelection, AllVariablesInFileViewFirstSwitchesEveryColumnOff)
{
    SelectionRig r;
    r.host.file = true;
    r.host.filePV = 2;
    // Columns 0 and 2 are on, 1 and the remaining slots off. The first call clears this mixed
    // choice instead of completing it, unlike the live view, where a fresh rig's first call
    // switches on.
    r.menu.fileVar = {true, false, true};
    r.sel.SelectAllVariables();
    EXPECT_EQ(r.menu.caption, QStringLiteral("All &Variables <space>"));
    EXPECT_EQ(std::count(r.menu.fileVar.begin(), r.menu.fileVar.end(), true), 0);
    EXPECT_EQ(r.menu.reopened, 1);

    // From nothing shown, the second call switches on columns 0 to filePV, here 0 to 2, and the
    // file is read a second time.
    r.sel.SelectAllVariables();
    EXPECT_EQ(r.menu.caption, QStringLiteral("D&eselect All Variables <space>"));
    for (int k = 0; k < PollSlots; ++k) {
        EXPECT_EQ(r.menu.fileVar[static_cast<size_t>(k)], k <= 2) << k;
        EXPECT_EQ(r.menu.checked[static_cast<size_t>(k)], k <= 2) << k;
    }
    EXPECT_EQ(r.menu.reopened, 2);
    EXPECT_EQ(r.shownCount(), 0) << "the live choice is not the file's";
}

TEST(VariableSelection, ScrolledBackViewIsRedrawnFromMemoryWhenTheChoiceChanges)
{
    // The live drawer leaves a scrolled-back picture as it is; the new choice must show anyway.
    SelectionRig r;
    r.scale.GraphStart = GraphRig::Start;
    r.scale.GraphEnd = GraphRig::Start + 1.0 / 24.0;
    // The values cycle through 20 to 26 for slot 0 and 50 to 52 for slot 1. Both are stored while
    // neither variable is shown, so the redraw has to find them in memory.
    for (int i = 1; i <= 120; ++i) {
        r.feed(0, i * 60, 20 + i % 7);
        r.feed(1, i * 60, 50 + i % 3);
    }
    // A visible bar with this value puts the view away from the live end, which the check for no
    // poll cycle below depends on.
    r.graph.liveBar().visible = true;
    r.graph.liveBar().Value = 1000;
    r.canvas.forget();
    r.sel.SelectAllVariables();
    EXPECT_FALSE(r.drawnIn(r.hue(1), CanvasOp::Line).empty());
    EXPECT_EQ(r.host.cycles, 0) << "no poll away from the live end";

    // Without this the lines of the first redraw would still be on record and the check for none
    // would fail.
    r.canvas.forget();
    r.sel.SelectAllVariables();
    // Two checks are needed: no trace may remain, yet something must have been drawn, or the old
    // picture would still be standing.
    EXPECT_TRUE(r.drawnIn(r.hue(1), CanvasOp::Line).empty());
    EXPECT_FALSE(r.canvas.sinceClear().empty()) << "the bare grid";
}

TEST(VariableSelection, ShowSamplesMarksEveryStoredSampleAndRedrawsTheViewInUse)
{
    SelectionRig r;
    // Set directly and not by a click, so nothing starts the window and the test has to set its
    // two ends itself.
    writableShown(r.state).PVShown[0] = true;
    r.scale.GraphStart = GraphRig::Start;
    r.scale.GraphEnd = GraphRig::Start + 1.0 / 24.0;
    for (int i = 1; i <= 5; ++i)
        r.feed(0, i * 60, 30);
    r.canvas.forget();
    r.sel.ToggleSampleMarks();
    EXPECT_TRUE(r.menu.samples);
    EXPECT_TRUE(r.graph.options().ShowSamples);
    // One dot for each of the five samples fed above.
    EXPECT_EQ(r.drawnIn(SampleMarkColor, CanvasOp::Dot).size(), 5u);

    r.canvas.forget();
    r.sel.ToggleSampleMarks();
    EXPECT_FALSE(r.graph.options().ShowSamples);
    EXPECT_TRUE(r.drawnIn(SampleMarkColor, CanvasOp::Dot).empty());

    // With a file open the file view is redrawn for the new marking.
    r.host.file = true;
    // Longer than the one-hour TimeLine, so the redrawn file view needs its scroll bar.
    r.host.spanHours = 3;
    // Compared with a count taken here because the two toggles above may already have moved it.
    const int strips = r.host.strips;
    r.sel.ToggleSampleMarks();
    EXPECT_TRUE(r.graph.options().ShowSamples);
    EXPECT_TRUE(r.host.fileBar);
    EXPECT_GT(r.host.strips, strips);
}

TEST(VariableSelection, ZoomItemsDoNothingWithoutTheGraphProperties)
{
    SelectionRig r;
    r.menu.properties = false;
    // Away from the full-axis value of 100, so a zoom-out that ran in spite of the disabled
    // properties would show.
    r.scale.TempUpper = 40;
    r.sel.StartZoom();
    EXPECT_FALSE(r.sel.ZoomPending);
    EXPECT_FALSE(r.menu.crosshair);
    // Set by hand, as StartZoom has just refused. ZoomOut must refuse too and so leave it
    // standing.
    r.sel.ZoomPending = true;
    r.sel.ZoomOut();
    EXPECT_TRUE(r.sel.ZoomPending);
    EXPECT_EQ(r.state.scale.TempUpper, 40);
    EXPECT_EQ(r.state.scale.TimeLine, 1.0);

    r.menu.properties = true;
    r.sel.ZoomPending = false;
    r.sel.StartZoom();
    EXPECT_TRUE(r.sel.ZoomPending);
    EXPECT_TRUE(r.menu.crosshair);
}

TEST(VariableSelection, ZoomOutReturnsToFullAxesAndThePropertiesSpan)
{
    // The last two fields are expected results. fileBar is checked in the file cases alone,
    // barToMax in all four.
    struct Case {
        const char *name;
        bool file;
        bool samples;
        double fileSpan;
        bool fileBar;
        int barToMax;
    };
    // The saved span is 0.5 hours: a file of 2 hours overflows it and needs the bar, one of 0.25
    // hours fits. The live bar moves to its end only when there are samples to scroll through.
    const Case cases[] = {
        {"live with samples", false, true, 0, false, 1},
        {"live before the first sample", false, false, 0, false, 0},
        {"file longer than the window", true, false, 2.0, true, 0},
        {"file shorter than the window", true, false, 0.25, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SelectionRig r;
        writableShown(r.state).PVShown[0] = true;
        r.scale.GraphStart = GraphRig::Start;
        if (c.samples)
            for (int i = 1; i <= 30; ++i)
                r.feed(0, i * 60, 20 + i % 4);
        r.host.file = c.file;
        r.host.spanHours = c.fileSpan;
        // Starts as the opposite of the expected result, so a zoom-out that leaves the bar
        // untouched fails in both file cases.
        r.host.fileBar = !c.fileBar;
        // Zoomed in: narrow axes and a short span.
        GraphScale &s = r.scale;
        s.TempUpper = 30, s.TempLower = 20, s.RHUpper = 60, s.RHLower = 40, s.TimeLine = 0.05;
        r.menu.saved = 0.5; // set by the properties dialog after start-up
        // Leaves a zoom pending with the crosshair on, so the two checks after ZoomOut prove that
        // it clears them.
        r.sel.StartZoom();
        r.canvas.forget();

        r.sel.ZoomOut();
        EXPECT_FALSE(r.sel.ZoomPending);
        EXPECT_FALSE(r.menu.crosshair);
        EXPECT_EQ(s.TempUpper, 100);
        EXPECT_EQ(s.TempLower, 0);
        EXPECT_EQ(s.RHUpper, 100);
        EXPECT_EQ(s.RHLower, 0);
        EXPECT_EQ(s.TimeLine, 0.5);
        // Compared with a tolerance because subtracting two close date serials loses low digits.
        EXPECT_NEAR(s.GraphEnd - s.GraphStart, 0.5 / 24.0, 1e-9);
        EXPECT_EQ(r.menu.barToMax, c.barToMax);
        if (c.file) {
            EXPECT_EQ(r.host.fileBar, c.fileBar);
        } else if (!c.samples) {
            EXPECT_FALSE(r.canvas.sinceClear().empty()) << "the empty grid";
        }
        if (c.samples) {
            EXPECT_GT(r.graph.plotBuffer().PlotCount(0), 0) << "display buffer rebuilt";
            EXPECT_EQ(r.host.cycles, 1) << "back at the live end, a cycle follows";
        }
    }
}

TEST(VariableSelection, ShownVariablesFromTheSettingsText)
{
    struct Case {
        const char *name;
        const char *text;
        std::vector<int> shown;
    };
    // The last case holds the first number past the final slot, 21, then a sign, an exponent and
    // empty entries. Forms a number parser might accept, such as +3 and 1e1, are passed over, and
    // a bad entry does not stop the later 07 from being read.
    const Case cases[] = {
        {"as saved", "00;01;05;", {0, 1, 5}},
        {"none", "", {}},
        {"last slot, no final separator", "21;03", {3, 21}},
        {"blanks around entries", " 02 ; 04 ;", {2, 4}},
        {"out of range and junk passed over", "22;-1;x;+3;1e1;07;;", {7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts all false and is compared whole, so a slot switched on by mistake fails as surely
        // as a missing one.
        std::array<bool, PollSlots> expected{};
        for (int k : c.shown)
            expected[static_cast<size_t>(k)] = true;
        EXPECT_EQ(VariableSelection::parseShownVariables(QString::fromLatin1(c.text)), expected);
    }
}

TEST(VariableSelection, RestoredVariablesAreShownCheckedAndStartTheWindow)
{
    SelectionRig r;
    writableShown(r.state).PVShown[4] = true; // not in the saved choice
    std::array<bool, PollSlots> saved{};
    saved[0] = saved[1] = true;
    r.sel.restoreShownVariables(saved);
    // The saved choice replaces the earlier one instead of adding to it: slot 4 must be off again,
    // in the menu as well.
    EXPECT_EQ(r.shown(), saved);
    EXPECT_EQ(r.menu.checked, saved);
    EXPECT_DOUBLE_EQ(r.state.scale.GraphStart, GraphRig::Start);
    EXPECT_TRUE(r.canvas.ops().empty()) << "start-up draws later";

    SelectionRig none;
    none.sel.restoreShownVariables({});
    EXPECT_EQ(none.state.scale.GraphStart, 0) << "nothing shown, no window";
}

} // namespace
