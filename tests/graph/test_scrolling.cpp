/*
 * Checks how the scroll bar and the clock move the time window over samples already in memory. The
 * bar's position picks a sample of variable 0, the window ends at that sample's time, and the
 * traces are drawn from screen memory. At the bar's end the view is live again: the display buffer
 * is rebuilt and a polling cycle runs. The last test plays the polling cycle's own part by
 * plotting, storing, moving the window and redrawing for each sample.
 */
#include "graphrig.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {
// Two hours of samples a minute apart, a one-hour window, the bar shown.
void twoHours(GraphRig &r)
{
    writableShown(r.state).PVShown[1] = true;
    for (int i = 1; i <= 120; ++i) {
        // Sample i lies i minutes after the start, so an index converts directly to a time.
        // Variable 1 begins at minute 61 and ends with 60 samples against 120.
        r.feed(0, i * 60, 20 + (i % 10));
        if (i > 60)
            r.feed(1, i * 60, 40 + (i % 5)); // half as many samples
    }
    r.graph.liveBar().visible = true;
}
} // namespace

TEST(Scrolling, NothingMovesWhileNoVariableIsShown)
{
    GraphRig r;
    twoHours(r);
    writableShown(r.state).PVShown.fill(false);
    const GraphScale before = r.state.scale;
    // Feeding may already have drawn, so the record is emptied first; whatever it holds afterwards
    // comes from the scroll.
    r.canvas.forget();
    r.graph.liveBar().Value = 0;
    r.graph.ScrollLiveView();
    EXPECT_EQ(r.state.scale.GraphStart, before.GraphStart);
    EXPECT_EQ(r.state.scale.GraphEnd, before.GraphEnd);
    EXPECT_TRUE(r.canvas.ops().empty());
    EXPECT_EQ(r.host.cycles, 0);
}

TEST(Scrolling, PositionPlacesTheWindowByVariableZerosSamples)
{
    struct Case { int value; int sample; };
    // Sample numbers 61 and 118 exceed the 60 samples of variable 1, so they can come only from
    // the count of variable 0.
    const Case cases[] = {{0, 1}, {16384, 61}, {32000, 118}};
    for (const auto &c : cases) {
        GraphRig r;
        twoHours(r);
        r.graph.liveBar().Value = c.value;
        r.graph.ScrollLiveView();
        // For position 16384 the window ends at sample 61, 3660 s after the start, and therefore
        // begins at 60 s.
        const double end = GraphRig::Start + c.sample * 60 / 86400.0;
        EXPECT_NEAR(r.state.scale.GraphEnd, end, 1e-9) << c.value;
        EXPECT_NEAR(r.state.scale.GraphStart, end - 1.0 / 24.0, 1e-9) << c.value;
        EXPECT_EQ(r.host.cycles, 0) << "no polling cycle away from the live end";
        EXPECT_FALSE(r.drawnIn(r.hue(0), CanvasOp::Dot).empty()) << "drawn from screen memory";
    }
}

TEST(Scrolling, ScrolledBackSamplesWaitInMemoryUntilTheViewReturns)
{
    GraphRig r;
    twoHours(r);
    r.graph.options().LargeDisplay = true;
    writableValues(r.state).PVValue[0] = QStringLiteral("21.5");
    writableValues(r.state).PVValue[1] = QStringLiteral("45");
    r.graph.liveBar().Value = 10000;
    r.graph.ScrollLiveView();
    EXPECT_TRUE(r.graph.lblLair().visible) << "large values float over a scrolled-back view";
    EXPECT_EQ(r.graph.lblLair().caption, QString(QStringLiteral("21.50") + DegreeMark + QStringLiteral("C")));

    const int points = r.graph.plotBuffer().PlotCount(0);
    // The value 99 lies far outside the usual 20 to 29, so this sample is easy to tell from sample
    // 120, whose value of 20 must be the last point after the rebuild.
    r.feed(0, 121 * 60, 99);
    EXPECT_EQ(r.graph.plotBuffer().PlotCount(0), points);
    EXPECT_EQ(r.graph.screenMemory().liveCount(0), 121);

    r.graph.liveBar().Value = r.graph.liveBar().Max;
    r.graph.ScrollLiveView();
    EXPECT_EQ(r.host.cycles, 1);
    EXPECT_NEAR(r.state.scale.GraphEnd, GraphRig::Start + 121 * 60 / 86400.0, 1e-9);
    // Rebuilt for the window up to the newest sample, which waits for the next one.
    EXPECT_FLOAT_EQ(r.graph.plotBuffer().plotValue(0, r.graph.plotBuffer().PlotCount(0)), 20 + 120 % 10);
    EXPECT_EQ(r.host.busyDepth, 0);

    // Live again: the next sample joins the display buffer.
    const int rebuilt = r.graph.plotBuffer().PlotCount(0);
    r.feed(0, 122 * 60, 5);
    EXPECT_EQ(r.graph.plotBuffer().PlotCount(0), rebuilt + 1);
}

TEST(Scrolling, WithoutSamplesOfVariableZeroTheWindowStays)
{
    GraphRig r;
    // One variable has to be shown, or the scroll would return without doing anything and the
    // unchanged window would prove nothing.
    writableShown(r.state).PVShown[1] = true;
    r.feed(1, 60, 5);
    const double start = r.state.scale.GraphStart;
    r.graph.ScrollLiveView(); // at the live end
    EXPECT_EQ(r.state.scale.GraphStart, start);
    EXPECT_EQ(r.host.cycles, 1);
}

TEST(LiveFlow, TracesFollowTheClockAndTheDisplayBufferStaysBounded)
{
    // What the polling cycle does with each sample, two hours of a 10-s interval on a one-hour
    // window: plot, store, move the window once the trace reached the right edge, redraw.
    GraphRig r;
    r.scale.GraphStart = GraphRig::Start;
    r.scale.GraphEnd = GraphRig::Start + 1.0 / 24.0;
    int maxPoints = 0;
    for (int i = 0; i <= 720; ++i) {
        const double t = GraphRig::Start + i * 10 / 86400.0;
        r.clock.setNow(t);
        // Neighbouring values differ by at least 1 unit. Time alone would not keep each sample, as
        // 10 s is about 0.28 units on a one-hour window.
        const double value = i % 50; // every sample a display point
        float x = 0, y = 0;
        r.graph.PlotPoint(QString::number(value), t, 0, x, y);
        r.graph.StoreLiveSample(t, value, 0);
        if (r.graph.TraceAtRightEdge) {
            r.scale.GraphEnd = t;
            r.scale.GraphStart = t - 1.0 / 24.0;
        }
        // Emptied on every pass, so the checks after the loop see the last redraw alone.
        r.canvas.forget();
        r.graph.DrawLiveGraph();
        maxPoints = std::max(maxPoints, r.graph.plotBuffer().PlotCount(0));
    }
    EXPECT_NEAR(r.state.scale.GraphEnd, GraphRig::Start + 7200 / 86400.0, 1e-9) << "the window moved with the clock";
    const auto dots = r.drawnIn(r.hue(0), CanvasOp::Dot);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_NEAR(dots[0].x1, 100, 1e-3) << "the newest sample at the right edge";
    const auto lines = r.drawnIn(r.hue(0), CanvasOp::Line);
    ASSERT_FALSE(lines.empty());
    EXPECT_LT(lines.back().x2, 0) << "the trace fills the window to its left edge";
    // One hour at 10 s is 360 steps, or 361 points, which leaves room for four more. A buffer that
    // never dropped old points would reach 721.
    EXPECT_LE(maxPoints, 365) << "one hour of points and a little lead-in, not two hours";
    EXPECT_EQ(r.graph.screenMemory().liveCount(0), 721);
}
