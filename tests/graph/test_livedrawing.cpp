/*
 * Gives a GraphRig samples or ready display points, runs the live drawers and checks the recorded
 * dots and lines and the state left behind. DrawLiveGraph clears the canvas, draws the grid and
 * then the traces from the newest point back. PlotPoint places a single value of a cycle and, when
 * live, leaves the line to that redraw. RedrawForNewScale rebuilds the display points and moves
 * the window, or hands over to the file view. The rig's window is one hour long unless a test
 * changes it, so 36 seconds are one unit of x.
 */
#include "stateaccess.h"
#include "graphrig.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace kv;
using namespace kv::test;

TEST(LiveDrawing, WithoutASampleOfVariableZeroOnlyTheGridIsDrawn)
{
    GraphRig r;
    // Variable 1 is shown and has two samples, so its trace is missing because variable 0 has
    // none.
    writableShown(r.state).PVShown[1] = true;
    r.feed(1, 0, 10);
    r.feed(1, 60, 20);
    r.graph.DrawLiveGraph();
    EXPECT_EQ(r.canvas.clearCount(), 1);
    EXPECT_TRUE(r.canvas.dots().empty());
    EXPECT_TRUE(r.drawnIn(r.hue(1), CanvasOp::Line).empty());
    EXPECT_EQ(r.canvas.finishCount(), 1) << "shown once, at the end";
}

TEST(LiveDrawing, TracesJoinDisplayPointsFromTheNewestButNeverPointOne)
{
    struct Case { int points; int dots; int lines; };
    // Point 1 is not joined, so n points give n - 2 lines: six points from 600 to 2100 seconds
    // give four segments, the last from 1200 back to 900.
    const Case cases[] = {{1, 1, 0}, {2, 1, 0}, {3, 1, 1}, {6, 1, 4}};
    for (const auto &c : cases) {
        GraphRig r;
        writableShown(r.state).PVShown[2] = true;
        // Each setPoints call adds one point to those already there, so the last one added is the
        // newest.
        for (int i = 0; i < c.points; ++i)
            setPoints(r, 2, {{600.0 + 300.0 * i, 10.0 * i}});
        r.graph.DrawLiveGraph();
        const auto dots = r.drawnIn(r.hue(2), CanvasOp::Dot);
        const auto lines = r.drawnIn(r.hue(2), CanvasOp::Line);
        ASSERT_EQ(static_cast<int>(dots.size()), c.dots) << c.points;
        ASSERT_EQ(static_cast<int>(lines.size()), c.lines) << c.points;
        const double newestX = xAt(600.0 + 300.0 * (c.points - 1));
        EXPECT_NEAR(dots[0].x1, newestX, 1e-3) << "the dot marks the newest point";
        if (!lines.empty()) {
            EXPECT_NEAR(lines.front().x1, newestX, 1e-3);
            EXPECT_NEAR(lines.back().x2, xAt(900), 1e-3) << "the last segment ends at point 2";
            EXPECT_NEAR(lines.back().y2, 10.0 * 1, 1e-3) << "on the left axis 0..100";
        }
        // A trace of one point still counts as new. From two points on LastX holds the newest x,
        // the place from which PlotPoint joins the next value in a file view.
        EXPECT_EQ(r.graph.NewTrace[2], c.points <= 1);
        if (c.points > 1) {
            EXPECT_NEAR(r.graph.LastX[2], newestX, 1e-3);
        }
    }
}

TEST(LiveDrawing, ATraceThatRunsOffTheLeftLosesOneOldPointPerRedraw)
{
    GraphRig r;
    setPoints(r, 0, {{-1440, 1}, {-1080, 2}, {-720, 3}, {-360, 4}, {360, 5}, {720, 6}}); // x -40..20
    // Drawing stops at the first segment reaching left of x = 0; the oldest point goes while
    // that segment did not end at point 2.
    struct Step { int linesDrawn; int countAfter; };
    // The points lie at x -40, -30, -20, -10, 10 and 20, and the second segment ends at -10. That
    // is point 4 at first and point 3 after one drop; after two drops it is point 2, so the count
    // stays at 4.
    const Step steps[] = {{2, 5}, {2, 4}, {2, 4}};
    for (const auto &s : steps) {
        // Drops the recorded operations, so each step counts the lines of its own redraw.
        r.canvas.forget();
        r.graph.DrawLiveGraph();
        EXPECT_EQ(static_cast<int>(r.drawnIn(r.hue(0), CanvasOp::Line).size()), s.linesDrawn);
        EXPECT_EQ(r.graph.plotBuffer().PlotCount(0), s.countAfter);
    }
    // The last segment drawn is the one that enters from the left edge.
    const auto lines = r.drawnIn(r.hue(0), CanvasOp::Line);
    EXPECT_LT(lines.back().x2, 0);
    EXPECT_GT(lines.back().x1, 0);
}

TEST(LiveDrawing, ScrolledBackTheLiveDrawerLeavesThePlotAlone)
{
    GraphRig r;
    setPoints(r, 0, {{0, 1}, {60, 2}, {120, 3}});
    r.graph.liveBar().visible = true;
    r.graph.liveBar().Value = 1000;
    r.graph.DrawLiveGraph();
    for (const auto &op : r.canvas.ops())
        EXPECT_NE(op.kind, CanvasOp::Clear);
    EXPECT_TRUE(r.canvas.dots().empty());
    // A live redraw may drop an old point, as the test above shows; scrolled back, the buffer must
    // stay as it was.
    EXPECT_EQ(r.graph.plotBuffer().PlotCount(0), 3);
    EXPECT_EQ(r.host.busyDepth, 0);
}

TEST(LiveDrawing, AtTheLiveEndTheBarStepsFollowScreenMemory)
{
    GraphRig r;
    r.graph.screenMemory().store(0, GraphRig::Start, 1, GraphRig::Start - 10.0 / 24.0);
    // The bar's numbers depend on how far the stored data reach back, here ten hours before the
    // set clock. A fixed clock makes them repeatable.
    r.clock.setNow(GraphRig::Start);
    r.graph.liveBar().visible = true;
    r.graph.DrawLiveGraph();
    EXPECT_EQ(r.graph.liveBar().LargeChange, 3277);
    EXPECT_EQ(r.graph.liveBar().SmallChange, 164);
    EXPECT_EQ(r.graph.liveBar().Min, 2785);
    // Min and both steps are set, yet the host is told once.
    EXPECT_EQ(r.host.barChanges, 1);
}

TEST(LiveDrawing, HeavyLinesWidenTracesButNotTheGrid)
{
    for (bool heavy : {false, true}) {
        GraphRig r;
        r.graph.options().HeavyLines = heavy;
        setPoints(r, 0, {{0, 10}, {600, 20}, {1200, 30}});
        r.graph.DrawLiveGraph();
        for (const auto &op : r.canvas.sinceClear()) {
            if (op.kind == CanvasOp::Text)
                continue;
            // Traces are told from the grid by colour, so the width of 2 is allowed for the hue of
            // variable 0 and nothing else.
            const bool trace = op.color == r.hue(0);
            EXPECT_EQ(op.width, trace && heavy ? 2 : 1);
        }
        EXPECT_EQ(r.canvas.drawWidth(), 1) << "set back afterwards";
    }
}

TEST(LiveDrawing, SampleMarksCoverEverySampleInView)
{
    GraphRig r;
    r.graph.options().ShowSamples = true;
    writableShown(r.state).PVShown[1] = true;
    for (int s = -300; s <= 600; s += 100) { // x from -8.3 to 16.7 every 2.8 units
        r.feed(0, s, 50);
        r.feed(1, s, 60);
    }
    r.graph.DrawLiveGraph();
    std::vector<CanvasOp> marks;
    for (const auto &op : r.canvas.sinceClear())
        if (op.kind == CanvasOp::Dot && op.color == SampleMarkColor)
            marks.push_back(op);
    // Newest back to the first mark left of the window: 600..0 and -100, per variable.
    ASSERT_EQ(marks.size(), 2u * 8u);
    for (const auto &m : marks)
        EXPECT_EQ(m.width, 2);
    // The marks of one variable stand together, newest first: index 6 is the sample at 0 seconds
    // and index 7 the one at -100 seconds, x = -2.8. The samples at -200 and -300 seconds get no
    // mark.
    EXPECT_LT(marks[7].x1, 0);
    EXPECT_GE(marks[6].x1, 0);
}

TEST(LiveDrawing, NoteMarkersFollowTheirTimes)
{
    GraphRig r;
    setPoints(r, 0, {{0, 1}, {60, 2}});
    GraphNotes &n = r.graph.notes();
    n.ndc = 3;
    // Notes count from 1, so entry 0 is a filler that lets i index the times and the note arrays
    // alike.
    const double times[] = {0, GraphRig::Start + 1800 / 86400.0, GraphRig::Start - 600 / 86400.0, GraphRig::Start + 900 / 86400.0};
    for (int i = 1; i <= 3; ++i) {
        n.NoteText[static_cast<size_t>(i)] = QStringLiteral("n%1").arg(i);
        n.NoteTime[static_cast<size_t>(i)] = times[i];
        n.shpMessage[static_cast<size_t>(i)] = NoteMarker{true, i == 2, 0, 100};
    }
    n.NoteText[3].clear(); // placed, not saved yet: shown only once saved
    n.CurrentIndex = 1;
    n.rtbNote.visible = true;
    n.markerWidth = 2;
    r.graph.DrawLiveGraph();
    EXPECT_TRUE(n.shpMessage[1].visible);
    EXPECT_NEAR(n.shpMessage[1].Left, 50, 1e-3);
    // The marker stands at 50 and half its width of 2 is added for the box.
    EXPECT_NEAR(n.rtbNote.Left, 51, 1e-3) << "the box follows the edited note's marker";
    EXPECT_FALSE(n.shpMessage[2].visible) << "before the window";
    EXPECT_TRUE(n.rtbNote.visible) << "its own marker is still shown";
    EXPECT_FALSE(n.shpMessage[3].visible);
    // A hidden marker is still placed, 900 of 3600 seconds giving 25, so it is in position once
    // its note is saved.
    EXPECT_NEAR(n.shpMessage[3].Left, 25, 1e-3);
    EXPECT_EQ(r.host.noteBoxFor, 1);
}

TEST(PlotPoint, PlacesOneValueOfTheCycle)
{
    GraphRig r;
    float x = -1, y = -1;
    // NewTrace, LastX, x and y get values that a drawn point would replace, which shows that a
    // missing value touches none of those checked.
    r.graph.NewTrace[3] = false;
    r.graph.LastX[3] = 7;
    EXPECT_FALSE(r.graph.PlotPoint(QStringLiteral("--.--"), GraphRig::Start, 3, x, y));
    EXPECT_EQ(r.graph.LastX[3], 7.0f) << "a missing value leaves the last point";
    EXPECT_EQ(x, -1.0f);

    r.graph.NewTrace[3] = true;
    ASSERT_TRUE(r.graph.PlotPoint(QStringLiteral("45.5"), GraphRig::Start + 1800 / 86400.0, 3, x, y));
    EXPECT_NEAR(x, 50, 1e-3);
    EXPECT_NEAR(y, 45.5, 1e-3);
    EXPECT_FALSE(r.graph.NewTrace[3]);
    ASSERT_EQ(r.canvas.dots().size(), 1u) << "a new trace starts with a dot";
    EXPECT_FALSE(r.graph.TraceAtRightEdge);

    // Live: no segment here, the redraw after the cycle draws the trace.
    ASSERT_TRUE(r.graph.PlotPoint(QStringLiteral("46"), GraphRig::Start + 3600 / 86400.0, 3, x, y));
    EXPECT_TRUE(r.canvas.lines().empty());
    EXPECT_TRUE(r.graph.TraceAtRightEdge);
    EXPECT_NEAR(r.graph.LastX[3], 100, 1e-3);

    // File view: each point joined to the last.
    r.host.file = true;
    r.graph.options().ShowSamples = true;
    // The time goes back from 3600 to 3000 seconds, so the segment runs left from the stored LastX
    // of 100 to 83.3. Leaving the edge also clears TraceAtRightEdge.
    ASSERT_TRUE(r.graph.PlotPoint(QStringLiteral("47"), GraphRig::Start + 3000 / 86400.0, 3, x, y));
    ASSERT_EQ(r.canvas.lines().size(), 1u);
    EXPECT_NEAR(r.canvas.lines()[0].x1, 100, 1e-3);
    EXPECT_NEAR(r.canvas.lines()[0].x2, x, 1e-6);
    const CanvasOp mark = r.canvas.dots().back();
    EXPECT_EQ(mark.color, 0x000000u);
    EXPECT_EQ(mark.width, 2);
    EXPECT_FALSE(r.graph.TraceAtRightEdge);
}

TEST(PlotPoint, DrawsNothingScrolledBackOrWithTheLinkLost)
{
    struct Case { const char *name; bool scrolledBack; bool linkLost; bool file; bool drawn; };
    // Scrolling back and a lost link each stop PlotPoint while live; a viewed file overrides both.
    const Case cases[] = {
        {"scrolled back", true, false, false, false},
        {"link lost", false, true, false, false},
        {"link lost while a file is viewed", false, true, true, true},
        {"scrolled-back bar under a file view", true, false, true, true},
    };
    for (const auto &c : cases) {
        GraphRig r;
        r.graph.liveBar().visible = c.scrolledBack;
        r.graph.liveBar().Value = c.scrolledBack ? 10 : r.graph.liveBar().Max;
        test::writableLink(r.state).LinkLost = c.linkLost;
        r.host.file = c.file;
        float x = 0, y = 0;
        EXPECT_EQ(r.graph.PlotPoint(QStringLiteral("20.0"), GraphRig::Start, 0, x, y), c.drawn) << c.name;
        EXPECT_EQ(r.canvas.dots().size(), c.drawn ? 1u : 0u) << c.name;
        EXPECT_EQ(r.canvas.drawWidth(), 1) << c.name;
    }
}

TEST(RedrawForNewScale, RebuildsAndReturnsToTheLiveEnd)
{
    GraphRig r;
    for (int s = 0; s <= 600; s += 60)
        r.feed(0, s, s / 10.0);
    r.scale.TimeLine = 0.5;
    r.graph.RedrawForNewScale();
    EXPECT_EQ(r.host.strips, 1);
    EXPECT_EQ(r.host.cycles, 1) << "the window is placed at the newest sample and a cycle runs";
    EXPECT_DOUBLE_EQ(r.state.scale.GraphEnd, r.state.scale.GraphStart + 0.5 / 24.0);
    // The newest sample, at 600 seconds, becomes the right edge, so a window of half an hour
    // starts at -1200 seconds.
    EXPECT_NEAR(r.state.scale.GraphStart, GraphRig::Start + 600 / 86400.0 - 0.5 / 24.0, 1e-9);
    // The window reaches before the oldest sample: a lead-in from the empty slot, then every
    // sample but the newest.
    ASSERT_EQ(r.graph.plotBuffer().PlotCount(0), 11);
    // Traces end at point 2, so no line is drawn towards this time of 0.
    EXPECT_EQ(r.graph.plotBuffer().plotTime(0, 1), 0);

    // Without a sample there is no newest time to place the window at, so the plot is cleared and
    // no cycle runs.
    GraphRig empty;
    empty.graph.RedrawForNewScale();
    EXPECT_EQ(empty.canvas.clearCount(), 1);
    EXPECT_EQ(empty.host.cycles, 0);

    GraphRig file;
    file.host.file = true;
    file.host.spanHours = 5;
    file.graph.RedrawForNewScale();
    EXPECT_TRUE(file.host.fileBar);
    EXPECT_EQ(file.host.layouts, 1);
    EXPECT_EQ(file.canvas.clearCount(), 0) << "the file view redraws itself";
}

TEST(LiveDrawing, DegenerateScalesAndEmptyBuffersDrawNothingImpossible)
{
    struct Case { const char *name; double timeLine, lower, upper; };
    // Times are scaled by the window's length and values by the axis range, so a zero in either
    // would end up as a divisor.
    const Case cases[] = {
        {"zero time line", 0, 0, 100}, {"equal axis bounds", 1, 20, 20},
        {"negative time line", -1, 0, 100}, {"upside-down axis", 1, 100, 0},
    };
    for (const auto &c : cases) {
        GraphRig r;
        r.graph.options().ShowSamples = true;
        for (int s = 0; s < 600; s += 60)
            r.feed(0, s, 50 + s % 7);
        setPoints(r, 0, {{0, 1}, {10, 2}, {20, 3}});
        r.scale.TimeLine = c.timeLine;
        r.scale.TempLower = c.lower;
        r.scale.TempUpper = c.upper;
        // Three ways of drawing run in turn: live, rebuilt from memory and scrolled back. The last
        // one needs the bar moved off its end first.
        r.graph.DrawLiveGraph();
        r.graph.RedrawFromMemory(0);
        r.graph.liveBar().visible = true;
        r.graph.liveBar().Value = 100;
        r.graph.ScrollLiveView();
        for (const auto &op : r.canvas.ops())
            EXPECT_TRUE(std::isfinite(op.x1) && std::isfinite(op.y1) && std::isfinite(op.x2) && std::isfinite(op.y2)) << c.name;
        // Any other depth would mean that a drawer marked the host busy and did not take it back.
        EXPECT_EQ(r.host.busyDepth, 0) << c.name;
    }
}
