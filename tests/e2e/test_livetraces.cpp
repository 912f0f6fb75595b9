// The live traces end to end: variables switched on through the Graph menu, polled from the
// simulator, drawn and carried along with the clock; a scrolled-back view that holds still and
// catches up on its return; the choice of traces kept across a restart.
#include "operatorhands.h"
#include "waits.h"
#include "wholeprogramrig.h"

#include "graph/livegraph.h"
#include "graph/livescrollbar.h"
#include "graph/paintercanvas.h"
#include "mainwindow/menucatalog.h"
#include "graph/plotwidget.h"
#include "graph/screenmemory.h"
#include "graph/variableselection.h"
#include "link/linkui.h"

#include <QAction>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

void pick(Program &p, MenuItem item) { p.window().action(item)->trigger(); }

// Pixels of the plot's picture in a trace colour (nothing else on the plot uses it).
int pixelsIn(Program &p, quint32 bgr)
{
    const QImage &img = p.plot().canvas().image();
    const QRgb want = PainterCanvas::argbOf(bgr);
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            n += row[x] == want;
    }
    return n;
}

TEST(LiveTraces, FollowTheClockHoldStillWhileScrolledBackAndCatchUpOnReturn)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit()) << rig.sim->error().toStdString();
    // Nine seconds across: the traces reach the right edge within a few two-second cycles.
    rig.store({{"timeline", "0.0025"}, {"division", "0.0005"}});
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    LiveGraph &g = p.core().graph();
    const GraphScale &s = p.state().scale;
    const auto &shown = p.state().shown.PVShown;
    const quint32 air = p.state().poll.entries[0].color;
    ASSERT_DOUBLE_EQ(s.TimeLine, 0.0025);
    EXPECT_EQ(s.GraphStart, 0);
    EXPECT_EQ(pixelsIn(p, air), 0);

    // One variable through its own item; the item keeps the mark the command gave it.
    pick(p, pollItemName(0));
    ASSERT_TRUE(rig.waitFor([&] { return shown[0]; }, 5.0));
    EXPECT_TRUE(p.window().isItemChecked(pollItemName(0)));
    EXPECT_NE(s.GraphStart, 0) << "the live window starts with the first variable";

    pick(p, menu::cmdall);
    ASSERT_TRUE(rig.waitFor([&] { return g.AllShown; }, 5.0));
    EXPECT_EQ(p.window().itemCaption(menu::cmdall), AllVariablesOffCaption);
    for (int k = 0; k <= p.state().poll.PVCount; ++k) {
        EXPECT_TRUE(shown[static_cast<size_t>(k)]) << k;
        EXPECT_TRUE(p.window().isItemChecked(pollItemName(k))) << k;
    }

    // The traces grow until they reach the right edge; from then on the window follows the clock.
    // A cycle stores each sample as it reads it and draws at its end.
    ASSERT_TRUE(rig.waitFor([&] { return g.plotBuffer().PlotCount(0) >= 3; }, 10.0));
    EXPECT_TRUE(rig.waitFor([&] { return pixelsIn(p, air) > 20; }, 5.0)) << "a trace, not a dot";
    ASSERT_TRUE(rig.waitFor([&] { return g.TraceAtRightEdge; }, 20.0));
    const double end = s.GraphEnd;
    ASSERT_TRUE(rig.waitFor([&] { return s.GraphEnd > end; }, 6.0));
    EXPECT_NEAR(s.GraphEnd - s.GraphStart, s.TimeLine / 24.0, 1e-9);
    EXPECT_NEAR(s.GraphEnd, rig.clock.now(), 3.0 / 86400.0);

    // Screen memory now reaches back past the window: the live scroll bar appears.
    QScrollBar *bar = p.window().hsbLive();
    // Far enough back that its start is two samples older than the newest.
    const ScreenMemory &memory = g.screenMemory();
    ASSERT_TRUE(rig.waitFor(
        [&] {
            return !bar->isHidden() && bar->minimum() < bar->maximum() &&
                   liveBarSampleIndex(bar->minimum(), bar->maximum(), memory.liveCount(0)) <= memory.liveCount(0) - 2;
        },
        10.0));
    bar->setValue(bar->minimum());
    ASSERT_TRUE(g.liveBar().scrolledBack());
    const int atScroll = memory.liveCount(0);
    ASSERT_TRUE(rig.waitFor([&] { return memory.liveCount(0) > atScroll; }, 5.0));

    // Polling goes on; the window and the display buffer hold still.
    const double heldEnd = s.GraphEnd;
    const int heldPoints = g.plotBuffer().PlotCount(0);
    const int before = memory.liveCount(0);
    EXPECT_LT(heldEnd, rig.clock.now() - 3.0 / 86400.0) << "placed at older samples";
    EXPECT_GT(pixelsIn(p, air), 0) << "drawn from screen memory";
    ASSERT_TRUE(rig.waitFor([&] { return memory.liveCount(0) >= before + 2; }, 8.0));
    EXPECT_EQ(s.GraphEnd, heldEnd);
    EXPECT_EQ(g.plotBuffer().PlotCount(0), heldPoints);
    const double keptMeanwhile = memory.liveTime(0, before + 1);

    // Back at the live end: the display buffer is rebuilt and a cycle runs at once, not at the
    // next tick of the sample clock.
    const auto statusReads = [&] { return rig.received().count(QStringLiteral("?MM 000E")); };
    rig.timer1.setEnabled(false);
    const qsizetype reads = statusReads();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(rig.waitFor([&] { return statusReads() > reads; }, 5.0));
    EXPECT_GT(s.GraphEnd, heldEnd);
    bool rebuilt = false;
    for (int k = 1; k <= g.plotBuffer().PlotCount(0); ++k)
        rebuilt = rebuilt || g.plotBuffer().plotTime(0, k) == keptMeanwhile;
    EXPECT_TRUE(rebuilt) << "a sample polled while scrolled back is in the display buffer";
    EXPECT_TRUE(rig.timer1.isEnabled()) << "the cycle puts the sample clock back on";

    // All Variables again: every trace goes.
    pick(p, menu::cmdall);
    ASSERT_TRUE(rig.waitFor([&] { return !g.AllShown; }, 5.0));
    EXPECT_FALSE(g.AllVar());
    EXPECT_EQ(p.window().itemCaption(menu::cmdall), AllVariablesOnCaption);
}

TEST(LiveTraces, ShownVariablesComeBackAfterARestart)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit()) << rig.sim->error().toStdString();
    rig.store("displayvariables", "00;01;");
    ASSERT_TRUE(rig.start());
    {
        Program &p = *rig.program;
        for (int k = 0; k < PollSlots; ++k) {
            EXPECT_EQ(p.state().shown.PVShown[static_cast<size_t>(k)], k <= 1) << k;
            EXPECT_EQ(p.window().isItemChecked(pollItemName(k)), k <= 1) << k;
        }
        EXPECT_NE(p.state().scale.GraphStart, 0);
        // Start-up's own cycle already plotted them.
        EXPECT_GE(p.core().graph().plotBuffer().PlotCount(1), 1);

        pick(p, pollItemName(0));
        pick(p, pollItemName(5));
        ASSERT_TRUE(rig.waitFor([&] { return !p.state().shown.PVShown[0] && p.state().shown.PVShown[5]; }, 5.0));
        // What the exit saves.
        ASSERT_EQ(p.saveSettings(QString()), QString());
    }
    EXPECT_TRUE(readAll(settingsFilePath()).contains("displayvariables=\"01;05;\""));

    rig.program.reset();
    ASSERT_TRUE(rig.start());
    Program &again = *rig.program;
    for (int k = 0; k < PollSlots; ++k)
        EXPECT_EQ(again.state().shown.PVShown[static_cast<size_t>(k)], k == 1 || k == 5) << k;
    EXPECT_TRUE(again.window().isItemChecked(pollItemName(5)));
    ASSERT_TRUE(rig.waitFor([&] { return again.core().graph().plotBuffer().PlotCount(5) >= 1; }, 5.0));
}

// A resize goes through the window's own layout: the redraw it makes is drawn in the new plot
// font (a second redraw at the same size changes nothing), and no large value appears that the
// display rules do not call for: none while polling is stopped, none while the unit is idle.
TEST(LiveTraces, AResizeRedrawsInTheNewFontAndShowsNoStaleLargeValues)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    LiveGraph &g = p.core().graph();
    p.window().resize(800, 560);
    pick(p, menu::cmdLargeAR);
    ASSERT_TRUE(rig.waitFor([&] { return g.options().LargeDisplay && !p.state().values.PVValue[0].isEmpty(); }, 10.0));
    pick(p, menu::cmdConnect); // polling stops
    ASSERT_TRUE(rig.waitFor([&] { return p.state().link.CommStopped; }, 5.0));

    const QSize sizes[] = {{1200, 860}, {640, 420}, {1000, 700}};
    for (const QSize &size : sizes) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        p.window().resize(size);
        ASSERT_TRUE(rig.waitFor([&] {
            return p.window().plotFontSize() && g.canvas().font().size == *p.window().plotFontSize() &&
                   p.plot().canvas().image().size() == p.plot().size();
        }, 5.0)) << "the plot and its font follow the size";
        ASSERT_TRUE(queuedWorkRan()); // the layout's own redraw has run
        EXPECT_FALSE(g.lblLair().visible);
        EXPECT_FALSE(g.lblLrh().visible);
        const QImage laidOut = p.plot().canvas().image().copy();
        g.DrawLiveGraph();
        const QImage again = p.plot().canvas().image();
        EXPECT_TRUE(again == laidOut) << "the layout's redraw used the old font";
    }
}

} // namespace

// Stopped polling shows at once, when it stops, not at the next sample: the large values go,
// the LED turns dark red and the item reads "Connect". Ten minutes between samples: no cycle
// redraws the plot meanwhile.
TEST(LiveTraces, StoppedPollingShowsAtOnce)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    rig.store({{"sample", "600"}, {"largear", "True"}});
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    const quint32 air = p.state().poll.entries[0].color;
    const auto stoppedShown = [&] {
        return p.state().link.CommStopped && pixelsIn(p, air) == 0 && p.window().ledFill() == Led::DarkRed &&
               p.window().ledBorder() == Led::DarkRed &&
               p.window().itemCaption(menu::cmdConnect) == QStringLiteral("Connect");
    };

    // Disconnect (F4).
    ASSERT_TRUE(rig.waitFor([&] { return pixelsIn(p, air) > 0; }, 10.0)) << "the large air value";
    pick(p, menu::cmdConnect);
    EXPECT_TRUE(rig.waitFor(stoppedShown, 5.0)) << "large value pixels " << pixelsIn(p, air);

    // Connected again, the unit stops answering while Current Data reads its set points; the
    // operator says No to going on trying.
    pick(p, menu::cmdConnect);
    ASSERT_TRUE(rig.waitFor([&] { return !p.state().link.CommStopped && pixelsIn(p, air) > 0; }, 10.0));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("answer off")));
    rig.dialogs.queueAnswer(Msg::No, 500); // the operator reads the question first
    pick(p, menu::cmdsetpoints);
    ASSERT_TRUE(rig.waitFor([&] { return p.state().link.CommStopped; }, 60.0));
    EXPECT_TRUE(rig.waitFor(stoppedShown, 5.0)) << "large value pixels " << pixelsIn(p, air);
    EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("No connection to the Tavik has been detected")), 1);
}

// Zoom In, then a band dragged with the mouse over the first samples of the live trace: the plot
// shows those samples at the band's span; a second band after Zoom Out does the same.
TEST(LiveTraces, EveryZoomBandShowsTheSamplesInsideIt)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    p.window().resize(900, 640);
    p.window().show();
    const quint32 air = p.state().poll.entries[0].color;
    pick(p, pollItemName(0));
    const ScreenMemory &mem = p.core().graph().screenMemory();
    ASSERT_TRUE(rig.waitFor([&] { return mem.liveCount(0) >= 4 && pixelsIn(p, air) > 0; }, 30.0));
    PlotWidget &plot = p.plot();
    const GraphScale &s = p.state().scale;
    const double whole = s.TimeLine;
    for (int band = 1; band <= 2; ++band) {
        SCOPED_TRACE(band);
        // Zoom Out leaves the newest sample at the right edge: the band goes where the samples are.
        const auto xOf = [&](int k) { return (mem.liveTime(0, k) - s.GraphStart) / (s.TimeLine / 24.0) * 100.0; };
        const double firstX = std::max(0.1, xOf(1) - 1.5), lastX = std::min(99.9, xOf(mem.liveCount(0)) + 1.5);
        pick(p, menu::cmdZoomIn);
        ASSERT_TRUE(rig.waitFor([&] { return plot.cursor().shape() == Qt::CrossCursor; }, 5.0)) << "zoom mode";
        const QPoint from = plot.toPixels(firstX, 98).toPoint(), to = plot.toPixels(lastX, 1).toPoint();
        hands::pressAt(&plot, Qt::LeftButton, {}, from);
        hands::dragTo(&plot, (from + to) / 2);
        hands::dragTo(&plot, to);
        hands::releaseAt(&plot, Qt::LeftButton, {}, to);
        ASSERT_TRUE(rig.waitFor([&] { return s.TimeLine < whole; }, 5.0)) << "the band's span";
        EXPECT_TRUE(rig.waitFor([&] { return pixelsIn(p, air) > 0; }, 5.0)) << "the zoomed plot is empty";
        pick(p, menu::cmdZoomOut);
        ASSERT_TRUE(rig.waitFor([&] { return s.TimeLine == whole && pixelsIn(p, air) > 0; }, 10.0));
    }
}
