// The plot's mouse: read-out, measure, zoom band, value list and the sample search under a
// graph position.
#include "interactionrig.h"
#include "windows/datetext.h"
#include "stateaccess.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Samples of variables 0..2 every ten seconds across the rig's hour, values a tenth of the second.
void fillHour(InteractionRig &r)
{
    // Gives 360 samples for each variable. The offset of 1000 per variable tells them apart: at
    // 1820 s they read 182, 1182 and 2182.
    for (int s = 0; s <= 3590; s += 10)
        for (int v = 0; v <= 2; ++v)
            r.feed(v, s, s / 10.0 + v * 1000);
}

TEST(GraphMouse, ReadOutFollowsTheCursorAndFlipsNearTheRightEdge)
{
    InteractionRig r;
    // The arguments are button, modifier keys, x and y, the position in units of 0 to 100. Half
    // way across the rig's hour is 30 minutes after its start, and a height of 40 reads 40 on both
    // axes.
    r.mouse.ClickPlot(1, 0, 50, 40);
    const QString expected = generalDateText(GraphRig::Start + 0.5 / 24) + QStringLiteral(", 40.00 C, 40.00 %");
    EXPECT_EQ(r.label().caption, expected);
    EXPECT_TRUE(r.label().visible);
    EXPECT_TRUE(r.label().centred);
    EXPECT_DOUBLE_EQ(r.label().Width, 1.3 * expected.size());
    // The label stands 2 units to the right of the cursor. Near the right edge it flips over and
    // ends 2 units to the left of it.
    EXPECT_DOUBLE_EQ(r.label().Left, 52);
    EXPECT_DOUBLE_EQ(r.label().Top, 40);
    EXPECT_EQ(r.ihost.infoHidden, 1);

    // Kept from the press, because the later caption may differ in length while the label's width
    // does not follow it.
    const double width = r.label().Width;
    r.ihost.fahrenheit = true;
    r.mouse.TrackPlot(1, 0, 95, 10);
    EXPECT_TRUE(r.label().caption.endsWith(QStringLiteral(", 10.00 F, 10.00 %")));
    EXPECT_DOUBLE_EQ(r.label().Width, width) << "the read-out keeps the size of its press";
    EXPECT_DOUBLE_EQ(r.label().Left, 95 - width - 2);

    // Without a button the label stays where it was.
    r.mouse.TrackPlot(0, 0, 10, 10);
    EXPECT_DOUBLE_EQ(r.label().Left, 95 - width - 2);

    r.mouse.ReleasePlot(1, 0, 95, 10);
    EXPECT_FALSE(r.label().visible);
}

TEST(GraphMouse, ReadOutAtMidnightShowsTheTime)
{
    InteractionRig r;
    // A whole number of days is midnight, and x = 0 reads exactly the window's start. The caption
    // is expected to carry the time in words of its own after the date text.
    r.scale.GraphStart = 46001.0;
    r.mouse.ClickPlot(1, 0, 0, 50);
    EXPECT_TRUE(r.label().caption.startsWith(generalDateText(46001.0) + QStringLiteral(" 12:00:00 AM, 50.00 C")))
        << r.label().caption.toStdString();
}

TEST(GraphMouse, EveryMoveRenewsTheSession)
{
    InteractionRig r;
    // The session time is in days: 0.25 is six hours, so a move at 46002.0 puts the expiry at
    // 46002.25. No button is held, since plain movement has to be enough.
    test::writableUser(r.state).SessionTime = 0.25;
    r.clock.setNow(46002.0);
    r.mouse.TrackPlot(0, 0, 10, 10);
    EXPECT_DOUBLE_EQ(r.state.user.SessionExpires, 46002.25);
}

struct MeasureCase {
    const char *name;
    double timeLineHours;
    double seconds; // from anchor to cursor
    double rhUpper;
    double dy;
    const char *expected;
};

// The span is shown without a sign while the differences keep theirs. From a day upwards the
// caption gives days, hours and minutes and drops the seconds: 93780 s are 1 d 2 h 3 m. A rise of
// 2.5 units is 2.5 C on a left axis of 100 but 10 % on a right axis of 400.
TEST(GraphMouse, MeasureShowsSpanAndDifferences)
{
    const MeasureCase cases[] = {
        {"example", 24, 3930, 400, 2.5, "Measure: 1 h 5 m 30 s , 02.50C, 10.00%"},
        {"ninety minutes of a day", 24, 5400, 100, 0, "Measure: 1 h 30 m 0 s , 00.00C, 00.00%"},
        {"more than a day", 72, 93780, 100, 10, "Measure: 1 d 2 h 3 m , 10.00C, 10.00%"},
        {"leftward and down", 24, -5400, 100, -2.5, "Measure: 1 h 30 m 0 s , -02.50C, -02.50%"},
    };
    for (const MeasureCase &c : cases) {
        InteractionRig r;
        r.scale.TimeLine = c.timeLineHours;
        r.scale.RHUpper = c.rhUpper;
        const double x0 = 10, y0 = 50;
        // Turns seconds into plot units, of which the whole time line has 100. For 3930 s in 24
        // hours this is about 4.55 units to the right of x0.
        const double x1 = x0 + c.seconds / 3600.0 / c.timeLineHours * 100.0;
        r.mouse.ClickPlot(1, 1, x0, y0);
        for (int i = 1; i <= 4; ++i)
            EXPECT_TRUE(r.mouse.overlay().lnX[static_cast<size_t>(i)].visible) << c.name;
        r.mouse.TrackPlot(1, 1, x1, y0 + c.dy);
        EXPECT_EQ(r.label().caption, QString::fromLatin1(c.expected)) << c.name;
        EXPECT_DOUBLE_EQ(r.mouse.overlay().lnX[2].x1, x1) << c.name;
        EXPECT_DOUBLE_EQ(r.mouse.overlay().lnX[4].y1, y0 + c.dy) << c.name;
        // When measuring, the label's width follows each new caption, unlike the read-out, which
        // keeps the width of its press.
        EXPECT_DOUBLE_EQ(r.label().Width, 1.3 * r.label().caption.size()) << c.name;
        r.mouse.ReleasePlot(1, 1, x1, y0);
        for (int i = 1; i <= 4; ++i)
            EXPECT_FALSE(r.mouse.overlay().lnX[static_cast<size_t>(i)].visible) << c.name;
    }
}

TEST(GraphMouse, CtrlDragChangesNeitherCaptionNorLines)
{
    InteractionRig r;
    r.mouse.ClickPlot(1, 0, 20, 20);
    const QString caption = r.label().caption;
    // Modifier 2 is Ctrl. The press was a plain read-out, so the caption must stay as that press
    // left it.
    r.mouse.TrackPlot(1, 2, 60, 70);
    EXPECT_EQ(r.label().caption, caption);
    for (int i = 1; i <= 4; ++i)
        EXPECT_FALSE(r.mouse.overlay().lnX[static_cast<size_t>(i)].visible);
}

// ---- Zoom band ----

struct ZoomCase {
    const char *name;
    int button;
    double graphStart; // 0: the live window has not started
    double tempUpper;
    double x0, y0, x1, y1;
    // The scale expected after the release. Rows where nothing happens repeat the starting values.
    double expTempLower, expTempUpper, expRhLower, expRhUpper, expTimeLine;
};

// A band from 20 to 60 is 0.4 of the one-hour window. With the middle button, heights 30 and 70
// are read on the left axis of 0 to 200 as 60 and 140 and then stored for the right axis. Heights
// 50 to 55 on an axis of 0 to 1 span 0.05, too little to change the range. A width of 1.5 units is
// 54 s and is raised to one minute.
TEST(GraphMouse, ZoomBandSetsRangeAndSpan)
{
    const double S = GraphRig::Start;
    const ZoomCase cases[] = {
        {"left button: left axis and span", 1, S, 100, 20, 30, 60, 70, 30, 70, 0, 100, 0.4},
        {"right button: right axis", 2, S, 100, 20, 30, 60, 70, 0, 100, 30, 70, 0.4},
        {"middle button: left axis's values into the right axis", 4, S, 200, 20, 30, 60, 70, 0, 200, 60, 140, 0.4},
        {"value extent of 0.1 or less: only the span", 1, S, 1, 10, 50, 20, 55, 0, 1, 0, 100, 0.1},
        {"narrower than a minute: one minute", 1, S, 100, 10, 10, 11.5, 40, 10, 40, 0, 100, 1.0 / 60},
        {"band of one unit or less: nothing", 1, S, 100, 10, 10, 10.5, 60, 0, 100, 0, 100, 1},
        {"live window not started: nothing", 1, 0, 100, 20, 30, 60, 70, 0, 100, 0, 100, 1},
    };
    for (const ZoomCase &c : cases) {
        InteractionRig r;
        r.scale.GraphStart = c.graphStart;
        r.scale.TempUpper = c.tempUpper;
        // Without this flag the press would start a read-out instead of a band.
        r.selection.ZoomPending = true;
        r.mouse.ClickPlot(c.button, 0, c.x0, c.y0);
        EXPECT_TRUE(r.mouse.overlay().shpSelect.visible) << c.name;
        r.mouse.TrackPlot(c.button, 0, c.x1, c.y1);
        EXPECT_DOUBLE_EQ(r.mouse.overlay().shpSelect.Left, std::min(c.x0, c.x1)) << c.name;
        // Plot heights grow upwards, so the top of the band is the larger of the two y values.
        EXPECT_DOUBLE_EQ(r.mouse.overlay().shpSelect.Top, std::max(c.y0, c.y1)) << c.name;
        r.mouse.ReleasePlot(c.button, 0, c.x1, c.y1);
        const GraphScale &s = r.state.scale;
        EXPECT_NEAR(s.TempLower, c.expTempLower, 1e-9) << c.name;
        EXPECT_NEAR(s.TempUpper, c.expTempUpper, 1e-9) << c.name;
        EXPECT_NEAR(s.RHLower, c.expRhLower, 1e-9) << c.name;
        EXPECT_NEAR(s.RHUpper, c.expRhUpper, 1e-9) << c.name;
        EXPECT_NEAR(s.TimeLine, c.expTimeLine, 1e-9) << c.name;
        EXPECT_FALSE(r.selection.ZoomPending) << c.name << ": every release ends zoom mode";
        EXPECT_GE(r.ihost.defaultCursor, 1) << c.name;
    }
}

TEST(GraphMouse, LiveZoomEndsTheWindowAtTheBandsRightEdge)
{
    InteractionRig r;
    fillHour(r);
    // The live bar has to be visible for this case; the zoom is then expected to move it as well
    // as the scale.
    r.graph.liveBar().visible = true;
    r.selection.ZoomPending = true;
    r.mouse.ClickPlot(1, 0, 20, 10);
    r.mouse.TrackPlot(1, 0, 50, 90);
    r.mouse.ReleasePlot(1, 0, 50, 90);
    const GraphScale &s = r.state.scale;
    EXPECT_NEAR(s.TimeLine, 0.3, 1e-9);
    // The band ends at 1800 s while samples run to 3590 s, so the window no longer follows the
    // newest data and the bar leaves its maximum.
    EXPECT_LT(r.graph.liveBar().Value, r.graph.liveBar().Max);
    // The window ends at a sample within two intervals of the band's right edge.
    EXPECT_NEAR((s.GraphEnd - (GraphRig::Start + 0.5 / 24)) * 86400, 0, 20.5);
    EXPECT_NEAR((s.GraphEnd - s.GraphStart) * 24, 0.3, 1e-6);

    // A band whose right edge lies after the newest sample follows live data again.
    r.selection.ZoomPending = true;
    r.mouse.ClickPlot(1, 0, 10, 10);
    r.mouse.TrackPlot(1, 0, 1000, 90);
    r.mouse.ReleasePlot(1, 0, 1000, 90);
    // The window is now 0.3 h wide, so x = 1000 lies three hours after its start, far beyond the
    // newest sample. The bar at its maximum stands for following live data.
    EXPECT_EQ(r.graph.liveBar().Value, r.graph.liveBar().Max);
}

// ---- Value list ----

TEST(GraphMouse, ValueListShowsEveryVariableUnderTheHairline)
{
    InteractionRig r;
    fillHour(r);
    // Button 2 asks for the value list: one line for the time and one for each variable.
    r.mouse.ClickPlot(2, 0, 50.5, 60);
    const QStringList lines = r.label().caption.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 4);
    // The time shown is the cursor's own, 1818 s, although the values come from the sample at 1820
    // s.
    EXPECT_EQ(lines[0], QStringLiteral(" ") + generalDateText(GraphRig::Start + 0.505 / 24));
    // 50.5 is 1818 s: the search returns the sample after the last one left of the cursor (1820 s).
    EXPECT_EQ(lines[1], QStringLiteral("  AP: 182.00"));
    EXPECT_EQ(lines[2], QStringLiteral("  RH: 1182.00"));
    EXPECT_EQ(lines[3], QStringLiteral("  WT: 2182.00"));
    EXPECT_FALSE(r.label().centred);
    EXPECT_TRUE(r.mouse.overlay().lnX[1].visible);
    EXPECT_DOUBLE_EQ(r.label().Height, 3 * 1.2 * 2);

    // Past the newest sample: no values, no hairline.
    r.mouse.TrackPlot(2, 0, 99.9, 60);
    const QStringList empty = r.label().caption.split(QLatin1Char('\n'));
    EXPECT_EQ(empty[1], QStringLiteral("  AP: "));
    EXPECT_EQ(empty[3], QStringLiteral("  WT: "));
    EXPECT_FALSE(r.mouse.overlay().lnX[1].visible);
}

TEST(GraphMouse, ValueListOverANoteRecordShowsTheNote)
{
    InteractionRig r;
    r.ihost.file = true;
    r.ihost.filePV = 1;
    // A first field that starts with an asterisk marks a note record, whose text replaces the
    // whole value list. The label then takes a width of 30 and not 1.3 for each character, which
    // would give 16.9.
    r.ihost.record = {QStringLiteral("*Door opened*"), QString()};
    r.mouse.ClickPlot(2, 0, 30, 60);
    EXPECT_EQ(r.label().caption, QStringLiteral("*Door opened*"));
    EXPECT_DOUBLE_EQ(r.label().Width, 30);
    EXPECT_TRUE(r.mouse.overlay().lnX[1].visible);

    // A number is brought to two decimals, 20.5 to 20.50, while the dashes of a missing value pass
    // through as they are.
    r.ihost.record = {QStringLiteral("20.5"), QStringLiteral("--.--")};
    r.mouse.TrackPlot(2, 0, 30, 60);
    EXPECT_TRUE(r.label().caption.contains(QStringLiteral("  AP: 20.50\n  RH: --.--\n")));
}

TEST(GraphMouse, DoubleClickOpensPropertiesUnlessRightButtonOrNoRight)
{
    InteractionRig r;
    r.mouse.PlotDoubleClicked();
    EXPECT_EQ(r.ihost.propertiesShown, 1);
    // Each of the two refusals is tested alone: the button is released before the right to the
    // properties is taken away. The count stays at 1 through both.
    r.ihost.rightDown = true;
    r.mouse.PlotDoubleClicked();
    r.ihost.rightDown = false;
    r.ihost.properties = false;
    r.mouse.PlotDoubleClicked();
    EXPECT_EQ(r.ihost.propertiesShown, 1);
}

// ---- Sample search ----

struct SearchCase {
    const char *name;
    // Decides how the search runs: at the maximum it works from the live end, at 0 it goes forward
    // through the samples.
    int barValue; // hsbLive; its maximum is 32767
    double seconds;
    bool exactX; // X is a sample's own x
    // Sample numbers count from 1. At 25 s variable 0 gives 4, its sample at 30 s, and variable 1
    // gives 3, its sample at 40 s.
    int expected0;
    int expected1;
};

// The forward search answers with one past the first sample at or after X. At 50 s variable 0 has
// its sixth sample there, giving 7; variable 1 next has its fourth at 60 s, giving 5. Right of
// everything at the live end the answer is the count plus 2, so 11 samples give 13 and 4 give 6.
TEST(GraphMouse, FindSamplesAtX)
{
    // Variable 0 every 10 s from 0 to 100 s (11 samples); variable 1 at 0, 20, 40, 60 s.
    const SearchCase cases[] = {
        {"live end, between samples: first sample right of the cursor", 32767, 25, false, 4, 3},
        {"forward search onto an exact sample: the one after it", 0, 50, true, 7, 5},
        {"left of every sample: 1", 32767, -100, false, 1, 1},
        {"right of the newest at the live end: count + 2", 32767, 500, false, 13, 6},
    };
    for (const SearchCase &c : cases) {
        InteractionRig r;
        // The highest index again, so the search covers two variables and returns two numbers.
        writablePoll(r.state).PVCount = 1;
        for (int s = 0; s <= 100; s += 10)
            r.feed(0, s, s);
        for (int s = 0; s <= 60; s += 20)
            r.feed(1, s, s);
        r.graph.liveBar().Value = c.barValue;
        const double t = GraphRig::Start + c.seconds / 86400.0;
        // For the exact case X is worked out from the stored time of sample 6, the one at 50 s.
        // Computing it from the seconds could differ in the last digits and miss the equality.
        const double X = c.exactX ? XtoGraph(r.state.scale, r.graph.screenMemory().liveTime(0, 6)) : xAt(c.seconds);
        Q_UNUSED(t)
        const std::vector<int> found = r.mouse.FindSamplesAtX(X);
        ASSERT_EQ(found.size(), 2u) << c.name;
        EXPECT_EQ(found[0], c.expected0) << c.name;
        EXPECT_EQ(found[1], c.expected1) << c.name;
    }
}

TEST(GraphMouse, PicksDrawTwoMarks)
{
    InteractionRig r;
    r.mouse.PickingSamples = true;
    r.mouse.FindSamplesAtX(10);
    EXPECT_TRUE(r.mouse.overlay().lnX[5].visible);
    EXPECT_FALSE(r.mouse.overlay().lnX[6].visible);
    // The first pick fixes mark 5. Later picks move mark 6 and leave the first where it is, so
    // after 10, 20 and 30 the marks stand at 10 and 30.
    r.mouse.FindSamplesAtX(20);
    r.mouse.FindSamplesAtX(30);
    EXPECT_DOUBLE_EQ(r.mouse.overlay().lnX[5].x1, 10);
    EXPECT_DOUBLE_EQ(r.mouse.overlay().lnX[6].x1, 30);
    r.mouse.hideSampleSetMarks();
    EXPECT_FALSE(r.mouse.overlay().lnX[5].visible);
    EXPECT_FALSE(r.mouse.overlay().lnX[6].visible);

    // A release while picking reports variable 0's position.
    r.feed(0, 0, 1);
    r.feed(0, 10, 1);
    // Between samples at 0 and 10 s, the first one right of 5 s is number 2.
    r.mouse.ReleasePlot(1, 0, xAt(5), 50);
    EXPECT_EQ(r.mouse.PickedIndex, 2);
    EXPECT_DOUBLE_EQ(r.mouse.PickedX, xAt(5));
}

// ---- File view ----

// A viewed file of 10 records a minute apart, each 20 characters long from position 1.
class FileViewHost : public FakeInteractionHost {
public:
    // Positions count from 1, so the records start at 1, 21, 41 and so on up to 181, in a text of
    // 200 characters.
    static constexpr int Records = 10, Width = 20;
    FileViewHost() { file = true; }
    static double recordTime(int k) { return GraphRig::Start + k * 60 / 86400.0; }
    int currentFileLength() const override { return Records * Width; }
    double filex() const override { return x; }
    void setFilex(double v) override { x = v; }
    // Reads the first record that starts at or after x and leaves x at the start of the next one,
    // so repeated calls walk through the file. From x = 22 it returns the record at 41 and sets x
    // to 61. With no record left it puts x at the end of the text and returns 0 for the time.
    double getTimeString() override
    {
        for (int k = 0; k < Records; ++k) {
            if (1 + k * Width >= x) {
                x = 1 + (k + 1) * Width;
                return recordTime(k);
            }
        }
        x = Records * Width;
        return 0;
    }
    int fileScrollValue() const override { return value; }
    int fileScrollLargeChange() const override { return large; }
    int fileScrollMax() const override { return max; }
    double dataStartTime() const override { return GraphRig::Start; }
    // Ten records a minute apart span nine minutes, not ten.
    double fileSpanHours() const override { return 9.0 / 60; }
    // Records the request without moving the view, so the test can read what was asked for.
    void setFileScroll(int m, int v) override
    {
        scrollMax = m;
        scrollValue = v;
    }
    double x = 0;
    // scrollValue starts at -1, which tells a call that set 0 from no call at all.
    int value = 0, large = 0, max = 1000, scrollMax = 0, scrollValue = -1;
};

// Adds a second GraphInteraction on the base rig's state, clock, graph and selection, with the
// file host in place of the live one. The host is declared first because fileMouse is built with
// it.
struct FileRig : InteractionRig {
    FileRig() : fileMouse(state, test::userSession(state), clock, graph, selection, fileHost) {}
    FileViewHost fileHost;
    GraphInteraction fileMouse;
};

TEST(GraphMouse, FindSamplesAtXInAFile)
{
    FileRig r;
    // 150 s: the first record later than that is the fourth (180 s), read from position 61.
    std::vector<int> found = r.fileMouse.FindSamplesAtX(xAt(150));
    EXPECT_EQ(found[0], 61);
    EXPECT_TRUE(r.fileMouse.overlay().lblcoordinates.visible);

    // After the last record the scan ends with the text and the read-out is hidden.
    found = r.fileMouse.FindSamplesAtX(xAt(900));
    EXPECT_FALSE(r.fileMouse.overlay().lblcoordinates.visible);

    // One page before the view: from (value - large change) / maximum of the text.
    r.fileHost.value = 600;
    r.fileHost.large = 100;
    found = r.fileMouse.FindSamplesAtX(xAt(150));
    EXPECT_EQ(found[0], 100) << "the scan starts at 100, already past the cursor's time";
}

TEST(GraphMouse, FileZoomPlacesTheViewAtTheBandsStart)
{
    FileRig r;
    r.selection.ZoomPending = true;
    // A band from 200 s to 400 s of the hour.
    r.fileMouse.ClickPlot(1, 0, xAt(200), 20);
    r.fileMouse.TrackPlot(1, 0, xAt(400), 80);
    r.fileMouse.ReleasePlot(1, 0, xAt(400), 80);
    // A band of 200 s becomes the new time line, in hours.
    EXPECT_NEAR(r.state.scale.TimeLine, 200.0 / 3600, 1e-9);
    EXPECT_EQ(r.fileHost.scrollMax, GraphInteraction::FileScrollScale);
    ASSERT_GT(r.fileHost.scrollValue, 0);
    // The first guess reads a record after the band's start, so the position steps back to the
    // first one at or before it.
    const double length = r.fileHost.currentFileLength();
    // Turns a scroll position into a place in the text and reads the record there. It moves the
    // host's read position, but sets it anew on each call, so the two checks do not disturb each
    // other.
    const auto timeAt = [&](int p) {
        r.fileHost.setFilex(std::trunc(p / 20000.0 * length));
        return r.fileHost.getTimeString();
    };
    const double s = GraphRig::Start + 200 / 86400.0;
    // One scroll step further must read a later record than the band's start, so the position is
    // the last that fits. Here it is 6199: place 61 reads the record of 180 s, while 6200 gives
    // place 62 and the record of 240 s.
    EXPECT_LE(timeAt(r.fileHost.scrollValue), s);
    EXPECT_GT(timeAt(r.fileHost.scrollValue + 1), s);
}

} // namespace
