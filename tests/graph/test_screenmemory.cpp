/*
 * Checks how live samples are held twice: in screen memory, a ring for each variable that keeps
 * samples up to a fixed capacity, and in the display buffer, a thinned set of points for drawing.
 * The first tests drive the memory and its series directly; the later ones feed a GraphRig, where
 * one sample goes to memory and, if scale and scroll position allow, to the display buffer too. A
 * rebuild refills the display buffer from memory for the window in the scale. Samples and points
 * are numbered from 1, oldest first. Clear All empties both stores together with the notes, flags
 * and window that depend on them.
 */
#include "graphrig.h"
#include "testtext.h"
#include "graph/screenmemory.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <vector>

using namespace kv;
using kv::test::GraphRig;

namespace {
using kv::test::Day;
// Times are in days, so seconds are divided by 86400: at(21600) is Day + 0.25.
double at(int seconds) { return Day + seconds / 86400.0; }
} // namespace

TEST(ScreenMemory, FullVariableDropsItsOldestAndMovesFirstLiveTime)
{
    ScreenMemory m;
    // Fills both variables exactly to capacity, with value equal to index, so any later shift in
    // numbering can be read straight from the values. Variable 1 gets the negatives, which would
    // show samples landing in the wrong variable.
    for (int i = 1; i <= ScreenMemory::Capacity; ++i) {
        m.store(0, at(i), i, at(i));
        m.store(1, at(i), -i, at(i));
    }
    ASSERT_EQ(m.liveCount(0), 32700);
    EXPECT_DOUBLE_EQ(m.liveValue(0, 1), 1);
    EXPECT_DOUBLE_EQ(m.liveValue(0, 32700), 32700);
    EXPECT_DOUBLE_EQ(m.firstLiveTime(), at(1)); // set while variable 0 held one sample

    // One store past capacity: sample 1 is dropped, every index moves down by one, and the count
    // stays at 32700. Index 1 now reads 2, and the former newest, 32700, is found at 32699.
    m.store(0, at(40000), 40000, at(40000));
    m.store(1, at(40000), -40000, at(40000));
    EXPECT_EQ(m.liveCount(0), 32700);
    EXPECT_DOUBLE_EQ(m.liveValue(0, 1), 2);
    EXPECT_DOUBLE_EQ(m.liveValue(0, 32700), 40000);
    // Memory rounds the time it is given, so the expected time has to go through the same rounding
    // before the two are compared.
    EXPECT_DOUBLE_EQ(m.liveTime(0, 32699), ScreenMemory::keptTime(at(32700)));
    // Once variable 0 drops samples, the first live time is no longer the clock reading at(1) but
    // the stored time of its oldest remaining sample.
    EXPECT_DOUBLE_EQ(m.firstLiveTime(), m.liveTime(0, 1));
    EXPECT_DOUBLE_EQ(m.liveValue(1, 1), -2);

    // Only variable 0 moves the start.
    for (int i = 0; i < 5; ++i)
        m.store(1, at(50000 + i), 1, at(50000 + i));
    EXPECT_DOUBLE_EQ(m.firstLiveTime(), m.liveTime(0, 1));
    // Five more stores pushed out -2 to -6, so variable 1 did turn its ring while the start stayed
    // with variable 0.
    EXPECT_DOUBLE_EQ(m.liveValue(1, 1), -7);
}

TEST(ScreenMemory, FirstLiveTimeFollowsTheClockWhileVariableZeroHoldsOneSample)
{
    ScreenMemory m;
    m.store(1, at(0), 5, at(1));
    EXPECT_DOUBLE_EQ(m.firstLiveTime(), 0) << "no sample of variable 0 yet";
    // The last argument of store is the present, apart from the sample's own time. Here the sample
    // is from second 10 and the present is 11, and the start takes 11.
    m.store(0, at(10), 5, at(11));
    EXPECT_DOUBLE_EQ(m.firstLiveTime(), at(11));
    m.store(1, at(10), 5, at(12)); // same cycle, a later store: the present again
    EXPECT_DOUBLE_EQ(m.firstLiveTime(), at(12));
    m.store(1, at(20), 5, at(22)); // variable 0's reply missed this cycle
    EXPECT_DOUBLE_EQ(m.firstLiveTime(), at(22));
    // The second sample of variable 0 ends the following: the start stays at 22, the present of
    // the last store before it, and neither 31 nor 33 replaces it.
    m.store(0, at(30), 5, at(31));
    m.store(1, at(30), 5, at(33));
    EXPECT_DOUBLE_EQ(m.firstLiveTime(), at(22)) << "fixed once variable 0 holds two";
}

TEST(ScreenMemory, ReadsAreBoundsCheckedAndBadSamplesAreRefused)
{
    ScreenMemory m;
    m.store(3, 46000.123456789, 2.5, 46000.2);
    EXPECT_EQ(m.liveCount(3), 1);
    EXPECT_DOUBLE_EQ(m.liveTime(3, 1), 46000.123457) << "kept to six decimals of a day";
    // With one sample held, 0 and 2 are the nearest indices outside the range; -1 and 40000 lie
    // further out. A refused read returns 0, which could also be a real value, so holdsValue is
    // what tells the two apart.
    for (int index : {0, 2, -1, 40000}) {
        EXPECT_EQ(m.liveTime(3, index), 0) << index;
        EXPECT_EQ(m.liveValue(3, index), 0) << index;
        EXPECT_FALSE(m.holdsValue(3, index)) << index;
    }
    for (int var : {-1, 22, 1000})
        EXPECT_FALSE(m.store(var, 46000, 1, 46000)) << var;
    EXPECT_EQ(m.liveCount(22), 0);
    // Values are kept in single precision, whose largest number is about 3.4e38. A refused sample
    // must not take an index either, hence the count of 0 below.
    EXPECT_FALSE(m.store(0, 46000, std::nan(""), 46000));
    EXPECT_FALSE(m.store(0, 46000, 1e300, 46000)) << "no single-precision number";
    EXPECT_EQ(m.liveCount(0), 0);
}

TEST(ScreenMemory, AddedVariablesStartWithVariableZerosCountHoldingNothing)
{
    ScreenMemory m;
    for (int i = 1; i <= 3; ++i)
        m.store(0, at(i), i, at(i));
    m.store(8, at(1), 7, at(1));
    // Raising the count pads the variable with empty places: variable 8 keeps its one sample at
    // index 1, while 2 and 3 are counted but hold nothing. Variable 9 consists of padding alone.
    m.setLiveCount(8, 3);
    m.setLiveCount(9, 3);
    EXPECT_EQ(m.liveCount(8), 3);
    EXPECT_TRUE(m.holdsValue(8, 1));
    EXPECT_FALSE(m.holdsValue(8, 2));
    EXPECT_EQ(m.liveValue(9, 3), 0);
    // A real sample goes after the padding, at index 4, which is also where the next sample of
    // variable 0 would go. That keeps equal indices in step across variables.
    m.store(9, at(4), 4, at(4));
    EXPECT_EQ(m.liveCount(9), 4);
    EXPECT_DOUBLE_EQ(m.liveValue(9, 4), 4);
}

// ---- The display buffer ----

// Where a trace starts is kept with its sample as the ring turns: dropping the oldest, cutting
// the newest and clearing move it with the numbering every reader uses.
TEST(ScreenMemory, TraceStartsFollowTheirSamplesThroughTheRing)
{
    SampleSeries s(5);
    for (int i = 1; i <= 4; ++i)
        s.push(i, float(i), i == 1 || i == 3); // the first sample has none before it to part from
    EXPECT_FALSE(s.startsTrace(1));
    EXPECT_TRUE(s.startsTrace(3));
    // traceStart gives the nearest start at or before an index, or 1 if there is none: 2 leads
    // back to 1, and 4 leads back to 3.
    EXPECT_EQ(s.traceStart(2), 1);
    EXPECT_EQ(s.traceStart(4), 3);

    // Each case begins with four samples and a start at 3, in a ring of five. Pushing 5 fills it
    // and pushing 6 drops the oldest, so the old start moves from 3 to 2 and the new one lands at
    // 5.
    const struct {
        const char *name;
        std::function<void(SampleSeries &)> change;
        std::vector<int> starts; // indices that start a trace afterwards
    } cases[] = {
        {"full: 5 and 6 pushed, 6 starting, the oldest dropped", [](SampleSeries &x) { x.push(5, 5); x.push(6, 6, true); }, {2, 5}},
        {"dropped until the start is the oldest: nothing to part from", [](SampleSeries &x) { x.popFront(); x.popFront(); }, {}},
        {"the newest cut below the start", [](SampleSeries &x) { x.resizeTo(2); }, {}},
        {"cleared and refilled", [](SampleSeries &x) { x.clear(); x.push(1, 1); x.push(2, 2); }, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SampleSeries x(5);
        for (int i = 1; i <= 4; ++i)
            x.push(i, float(i), i == 3);
        c.change(x);
        std::vector<int> got;
        // Runs one index past each end, so a start reported outside the series would show up as an
        // extra entry.
        for (int k = 0; k <= x.size() + 1; ++k)
            if (x.startsTrace(k))
                got.push_back(k);
        EXPECT_EQ(got, c.starts);
        for (int k = 1; k <= x.size(); ++k) {
            // The starts are listed in ascending order, so the last one not above k wins. With
            // starts 2 and 5, k = 4 gives 2 and k = 1 falls back to 1.
            int want = 1;
            for (int st : c.starts)
                if (st <= k)
                    want = st;
            EXPECT_EQ(x.traceStart(k), want) << k;
        }
    }
}

TEST(DisplayBuffer, KeepsPointsMoreThanHalfAUnitFromTheLastKept)
{
    GraphRig r; // 1 hour across: 36 s = 1 unit; axis 0..100: 1 value = 1 unit
    struct Step { double seconds, value; bool kept; };
    const Step steps[] = {
        {0, 50, true},      // first point of an empty buffer, whatever its distance
        {0, 50.4, false},   // 0.4 units
        {0, 50.6, true},    // 0.6 units from the first
        {10.8, 50.6, false}, // 0.3 units in time
        {14.4, 50.6, false}, // 0.4: still compared with the point kept, not the last offered
        {21.6, 50.6, true},  // 0.6
    };
    int expected = 0;
    // Distance is measured from the last point kept. The value 50.6 is 0.2 from the 50.4 just
    // offered but 0.6 from the 50 that was kept, so it is added.
    for (const auto &s : steps) {
        r.graph.AddPlotPoint(GraphRig::Start + s.seconds / 86400.0, s.value, 0);
        expected += s.kept ? 1 : 0;
        EXPECT_EQ(r.graph.plotBuffer().PlotCount(0), expected) << s.seconds << " " << s.value;
    }
}

TEST(DisplayBuffer, SampleIsStoredEvenWhenItCannotBeADisplayPoint)
{
    GraphRig r;
    r.scale.TempUpper = r.scale.TempLower = 20; // equal bounds: no value distances
    r.feed(0, 0, 21);
    EXPECT_EQ(r.graph.screenMemory().liveCount(0), 1);
    EXPECT_EQ(r.graph.plotBuffer().PlotCount(0), 0);

    // The value axis is usable again, so the zero time line alone now keeps the sample out of the
    // display buffer.
    r.scale.TempUpper = 100;
    r.scale.TimeLine = 0;
    r.feed(0, 10, 50);
    EXPECT_EQ(r.graph.screenMemory().liveCount(0), 2);
    EXPECT_EQ(r.graph.plotBuffer().PlotCount(0), 0);
}

TEST(DisplayBuffer, FollowsOnlyWhileTheViewShowsTheNewestSamples)
{
    GraphRig r;
    r.graph.liveBar().visible = true;
    r.graph.liveBar().Value = 100; // scrolled back
    r.feed(0, 0, 10);
    EXPECT_EQ(r.graph.plotBuffer().PlotCount(0), 0);
    EXPECT_EQ(r.graph.screenMemory().liveCount(0), 1);
    // Returning the bar to its end does not fetch the sample missed meanwhile: the count becomes
    // 1, not 2. Catching up takes a rebuild.
    r.graph.liveBar().Value = r.graph.liveBar().Max;
    r.feed(0, 10, 20);
    EXPECT_EQ(r.graph.plotBuffer().PlotCount(0), 1);
}

TEST(DisplayBuffer, RebuildReplaysTheWindowWithALeadInAndWithoutTheNewestSample)
{
    GraphRig r;
    test::writablePoll(r.state).PVCount = 2;
    // 20 samples a minute apart, value = index; window from sample 11 onwards.
    for (int i = 1; i <= 20; ++i) {
        r.feed(0, i * 60, i);
        r.feed(1, i * 60, 100 - i);
    }
    r.feed(2, 60, 1);
    r.scale.GraphStart = GraphRig::Start + 10.5 * 60 / 86400.0;
    r.scale.GraphEnd = r.scale.GraphStart + 1.0 / 24.0;
    r.graph.RebuildPlotBuffer(0);
    const PlotBuffer &b = r.graph.plotBuffer();
    // First sample at or after the start is 11; replay from 9 to 19.
    ASSERT_EQ(b.PlotCount(0), 11);
    // The replay begins two samples before the first one inside the window, 11 - 2 = 9, and stops
    // at 19 because 20 is the newest. That makes 11 points; at 60 s apart, 1.67 units, none is
    // thinned out.
    EXPECT_FLOAT_EQ(b.plotValue(0, 1), 9);
    EXPECT_FLOAT_EQ(b.plotValue(0, 11), 19);
    EXPECT_EQ(b.PlotCount(1), 11);
    // Variable 2's only sample is its newest: just the lead-in point from the empty slot.
    ASSERT_EQ(b.PlotCount(2), 1);
    EXPECT_EQ(b.plotTime(2, 1), 0);

    // Close to the oldest sample the replay starts at the empty slot: time 0, value 0.
    r.scale.GraphStart = GraphRig::Start + 6.5 * 60 / 86400.0; // sample 7 is the first inside
    r.graph.RebuildPlotBuffer(0);
    // The empty slot plus samples 1 to 19 make 20 points.
    ASSERT_EQ(b.PlotCount(0), 20);
    EXPECT_EQ(b.plotTime(0, 1), 0);
    EXPECT_EQ(b.plotValue(0, 1), 0);
    EXPECT_FLOAT_EQ(b.plotValue(0, 2), 1);
    EXPECT_EQ(r.host.busyDepth, 0);

    // Samples past the window's end are not replayed.
    r.scale.GraphEnd = GraphRig::Start + 15.5 * 60 / 86400.0;
    r.graph.RebuildPlotBuffer(0);
    EXPECT_FLOAT_EQ(b.plotValue(0, b.PlotCount(0)), 15);
}

TEST(DisplayBuffer, VariablesBeyondTheLastPolledSlotStillGetPoints)
{
    GraphRig r;
    test::writablePoll(r.state).PVCount = 3;
    r.graph.RebuildPlotBuffer(0);
    test::writablePoll(r.state).PVCount = 9; // grown by the poll-list editor, no rebuild since
    // The buffer was last rebuilt with a count of 3, yet slot 9 must take its point without
    // another rebuild.
    r.feed(9, 0, 42);
    EXPECT_EQ(r.graph.screenMemory().liveCount(9), 1);
    EXPECT_EQ(r.graph.plotBuffer().PlotCount(9), 1);
}

// ---- Clear All ----

TEST(ClearAll, AnsweredNoChangesNothing)
{
    GraphRig r;
    r.feed(0, 0, 5);
    // The question is asked inside the call, so its answer has to be queued beforehand.
    r.dialogs.queueAnswer(Msg::No);
    EXPECT_FALSE(r.graph.ClearScreenMemory());
    ASSERT_EQ(r.dialogs.messages().size(), 1u);
    const MessageBoxRequest ask = r.dialogs.messages()[0];
    EXPECT_EQ(ask.title, QStringLiteral("Clear"));
    EXPECT_EQ(ask.style, static_cast<int>(Msg::YesNo) | static_cast<int>(Msg::Exclamation));
    EXPECT_EQ(ask.prompt, QStringLiteral("This command will clear all screen memory.  Would you like to \r\n"
                                         "clear the screen and all screen memory?"));
    EXPECT_EQ(r.graph.screenMemory().liveCount(0), 1);
    EXPECT_TRUE(r.state.shown.PVShown[0]);
    EXPECT_TRUE(r.audit.entries.isEmpty());
    EXPECT_EQ(r.canvas.clearCount(), 0);
}

TEST(ClearAll, AnsweredYesEmptiesEverythingAndClosesTheFileFirst)
{
    GraphRig r;
    // Everything Clear All resets is first moved away from its cleared state, since a field
    // already at that value would pass without being touched.
    test::writablePoll(r.state).PVCount = 21;
    for (int v = 0; v < PollSlots; ++v) {
        test::writableShown(r.state).PVShown[static_cast<size_t>(v)] = true;
        r.feed(v, 0, 5);
    }
    GraphNotes &n = r.graph.notes();
    n.ndc = 3;
    for (int i = 1; i <= 3; ++i) {
        n.NoteText[static_cast<size_t>(i)] = QStringLiteral("note");
        n.NoteTime[static_cast<size_t>(i)] = GraphRig::Start;
        n.shpMessage[static_cast<size_t>(i)] = NoteMarker{true, true, 10, 100};
    }
    n.rtbNote.visible = true;
    r.graph.AllShown = true;
    r.graph.TraceAtRightEdge = true;
    r.graph.DataStartTime = GraphRig::Start;
    r.graph.liveBar().visible = true;
    // Away from the bar's end, so that the atMax check below proves the bar was moved back.
    r.graph.liveBar().Value = 5;
    r.host.file = true;

    r.dialogs.queueAnswer(Msg::Yes);
    ASSERT_TRUE(r.graph.ClearScreenMemory());

    EXPECT_EQ(r.host.closed, 1);
    for (int v = 0; v < PollSlots; ++v) {
        EXPECT_EQ(r.graph.screenMemory().liveCount(v), 0) << v;
        EXPECT_EQ(r.graph.plotBuffer().PlotCount(v), 0) << v;
        EXPECT_FALSE(r.state.shown.PVShown[static_cast<size_t>(v)]) << "every variable hidden, 21 too: " << v;
    }
    EXPECT_EQ(n.ndc, 0) << "the next note starts again at slot 1";
    EXPECT_FALSE(n.shpMessage[1].loaded);
    EXPECT_TRUE(n.NoteText[2].isEmpty());
    EXPECT_FALSE(n.rtbNote.visible);
    EXPECT_FALSE(r.graph.AllShown);
    EXPECT_FALSE(r.graph.TraceAtRightEdge);
    EXPECT_EQ(r.state.scale.GraphStart, 0);
    // The emptied window is one hour wide starting from time 0, not a window of zero width.
    EXPECT_DOUBLE_EQ(r.state.scale.GraphEnd, 1.0 / 24.0);
    EXPECT_EQ(r.graph.screenMemory().firstLiveTime(), 0);
    EXPECT_EQ(r.graph.DataStartTime, 0);
    EXPECT_FALSE(r.graph.liveBar().visible);
    EXPECT_TRUE(r.graph.liveBar().atMax()) << "a bar shown again later follows live data";
    EXPECT_EQ(r.host.layouts, 1);
    EXPECT_EQ(r.host.hidden, 1);
    EXPECT_EQ(r.host.strips, 1);
    EXPECT_EQ(r.host.busyDepth, 0);
    EXPECT_EQ(r.audit.entries, QStringList{QStringLiteral("Screen data deleted.")});
    // An empty grid: no trace colour anywhere.
    for (const auto &op : r.canvas.sinceClear())
        EXPECT_NE(op.kind, CanvasOp::Dot);
}
