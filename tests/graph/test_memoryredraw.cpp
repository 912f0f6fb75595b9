#include "graphrig.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace kv;
using namespace kv::test;

TEST(MemoryRedraw, OnlyVariablesWithTwoDisplayPointsAreDrawn)
{
    GraphRig r;
    writableShown(r.state).PVShown[1] = true;
    for (int s = 0; s <= 600; s += 60) {
        r.feed(0, s, 20 + s / 60);
        r.graph.screenMemory().store(1, GraphRig::Start + s / 86400.0, 30, GraphRig::Start);
    }
    r.graph.plotBuffer().append(1, GraphRig::Start, 30); // one display point only
    r.graph.RedrawFromMemory(0);
    EXPECT_FALSE(r.drawnIn(r.hue(0), CanvasOp::Line).empty());
    EXPECT_TRUE(r.drawnIn(r.hue(1), CanvasOp::Line).empty());
    EXPECT_TRUE(r.drawnIn(r.hue(1), CanvasOp::Dot).empty());
}

TEST(MemoryRedraw, ThinsOnTheWayBackAndAlwaysJoinsTheOldestSample)
{
    // Four samples; the newest two 0.4 units apart in time. With 0.5 units of value between
    // them the distance is about 0.51 (value differences count at 1/1.6) and the third is
    // drawn; with 0.3 units it is skipped and the newest is joined straight to the second.
    struct Case { double third; int lines; };
    const Case cases[] = {{30.5, 3}, {30.3, 2}};
    for (const auto &c : cases) {
        GraphRig r;
        r.feed(0, 0, 10);
        r.feed(0, 600, 20);
        r.feed(0, 1185.6, c.third);
        r.feed(0, 1200, 30);
        r.graph.RedrawFromMemory(0);
        const auto lines = r.drawnIn(r.hue(0), CanvasOp::Line);
        ASSERT_EQ(static_cast<int>(lines.size()), c.lines) << c.third;
        const auto dots = r.drawnIn(r.hue(0), CanvasOp::Dot);
        ASSERT_EQ(dots.size(), 1u);
        EXPECT_NEAR(dots[0].x1, xAt(1200), 1e-2) << "the newest sample, left of the right edge";
        EXPECT_NEAR(lines.back().x2, 0, 1e-2) << "the oldest sample is joined";
        EXPECT_NEAR(lines.back().y2, 10, 1e-3);
    }

    // Flat samples every second (1/36 unit apart): a segment each time the distance from the
    // last drawn sample passes half a unit, then the oldest.
    GraphRig flat;
    for (int s = 0; s <= 120; ++s)
        flat.feed(0, s, 50);
    flat.graph.RedrawFromMemory(0);
    const auto lines = flat.drawnIn(flat.hue(0), CanvasOp::Line);
    ASSERT_EQ(lines.size(), 7u);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_NEAR(lines[i].x1 - lines[i].x2, 19.0 / 36.0, 0.01) << i;
    EXPECT_NEAR(lines.back().x2, 0, 1e-2);
}

TEST(MemoryRedraw, DrawsTheSamplesThatWeighingOneByOneWouldDraw)
{
    // An hour of samples a second: slow swings, flat stretches, short spikes and a trace that
    // starts apart. The redraw passes over long runs of samples at once; what it draws must be
    // what weighing every sample against the last drawn one gives.
    GraphRig r;
    auto value = [](int s) { return 50 + 8 * std::sin(s / 300.0) + (s % 700 < 3 ? 12 : 0) + (s > 2000 && s < 2400 ? 0.001 * s : 0); };
    for (int s = 0; s < 3600; ++s) {
        if (s == 1500)
            r.graph.NoteNoSample(0);
        r.feed(0, s, value(s));
    }
    const SampleSeries &mem = r.graph.screenMemory().series(0);
    ASSERT_EQ(mem.traceStart(mem.size()), 1501);

    // The one-by-one walk, in the same single precision, newest first, apart at the trace start.
    float perDay = 0, perUnit = 0;
    ASSERT_TRUE(SpanToX(r.scale, 1.0f, perDay));
    ASSERT_TRUE(SpanToY(r.scale, 1.0f, 0, perUnit));
    const float yScale = perUnit / 1.6f, limit = r.graph.plotBuffer().PlotMinDistance * r.graph.plotBuffer().PlotMinDistance;
    std::vector<double> want; // times of the samples a line runs to
    int k = mem.size();
    double anchorT = mem.timeAt(k);
    float anchorV = mem.valueAt(k);
    while (k > 1 && mem.timeAt(k) > r.scale.GraphStart) {
        if (k == 1501) { // the trace's oldest sample, then the older trace starts apart
            if (anchorT != mem.timeAt(k))
                want.push_back(mem.timeAt(k));
            --k;
            anchorT = mem.timeAt(k);
            anchorV = mem.valueAt(k);
            continue;
        }
        const float dy = (anchorV - mem.valueAt(k - 1)) * yScale;
        const float dx = static_cast<float>(anchorT - mem.timeAt(k - 1)) * perDay;
        if (k == 2 || dy * dy > limit || dx * dx + dy * dy > limit) {
            anchorT = mem.timeAt(k - 1);
            anchorV = mem.valueAt(k - 1);
            want.push_back(anchorT);
        }
        --k;
    }

    r.graph.RedrawFromMemory(0);
    const auto lines = r.drawnIn(r.hue(0), CanvasOp::Line);
    ASSERT_GT(want.size(), 100u);
    ASSERT_EQ(lines.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_NEAR(lines[i].x2, XtoGraph(r.scale, want[i]), 1e-3) << i;
}

TEST(MemoryRedraw, WindowEndsAtTheGivenSampleScaledToEachVariable)
{
    GraphRig r;
    writableShown(r.state).PVShown[1] = true;
    r.scale.TimeLine = 0.5;
    for (int i = 1; i <= 100; ++i) {
        r.feed(0, i * 60, 10);
        if (i % 2 == 0)
            r.feed(1, i * 60, 20);
    }
    // Window ending at variable 0's sample 60 (3600 s): 30 minutes back.
    r.scale.GraphEnd = GraphRig::Start + 3600 / 86400.0;
    r.scale.GraphStart = r.scale.GraphEnd - 0.5 / 24.0;
    r.graph.RedrawFromMemory(60);
    for (int v : {0, 1}) {
        const auto dots = r.drawnIn(r.hue(v), CanvasOp::Dot);
        ASSERT_EQ(dots.size(), 1u) << v;
        EXPECT_NEAR(dots[0].x1, 100, 1e-2) << "first sample at or beyond the right edge";
        const auto lines = r.drawnIn(r.hue(v), CanvasOp::Line);
        ASSERT_FALSE(lines.empty()) << v;
        EXPECT_LE(lines.back().x2, 0) << "the trace reaches the left edge";
        EXPECT_GT(lines.back().x2, -10) << "and stops at the first sample before it";
    }
}

TEST(MemoryRedraw, MarkersStayWithTheirTimesAndTheBarWithTheMemory)
{
    GraphRig r;
    for (int s = 0; s <= 600; s += 60)
        r.feed(0, s, 10);
    GraphNotes &n = r.graph.notes();
    n.ndc = 2;
    n.NoteTime[1] = GraphRig::Start + 7200 / 86400.0; // beyond the right edge
    n.NoteTime[2] = GraphRig::Start - 600 / 86400.0;  // before the window
    n.shpMessage[1] = NoteMarker{true, false, 0, 100};
    n.shpMessage[2] = NoteMarker{true, true, 0, 100};
    r.graph.liveBar().visible = true;
    r.graph.liveBar().Value = 5000;
    r.clock.setNow(GraphRig::Start + 10.0 / 24.0);
    r.graph.RedrawFromMemory(0);
    EXPECT_TRUE(n.shpMessage[1].visible) << "shown, outside the visible plot";
    EXPECT_NEAR(n.shpMessage[1].Left, 200, 1e-3);
    EXPECT_FALSE(n.shpMessage[2].visible);
    EXPECT_EQ(r.graph.liveBar().LargeChange, 3277);
    EXPECT_EQ(r.host.barChanges, 1);

    n.shpMessage[2].visible = true;
    n.rtbNote.visible = true;
    n.CurrentIndex = 1;
    n.markerWidth = 2;
    r.graph.RedrawFromMemory(0);
    EXPECT_TRUE(n.shpMessage[2].visible) << "kept while the note box is open";
    EXPECT_NEAR(n.rtbNote.Left, 201, 1e-3);
}

TEST(MemoryRedraw, SampleMarksOnlyWhenAskedFor)
{
    for (bool marks : {false, true}) {
        GraphRig r;
        r.graph.options().ShowSamples = marks;
        for (int s = 0; s <= 300; s += 30)
            r.feed(0, s, 10 + s % 4);
        r.graph.RedrawFromMemory(0);
        EXPECT_EQ(r.drawnIn(SampleMarkColor, CanvasOp::Dot).size(), marks ? 11u : 0u);
    }
}
