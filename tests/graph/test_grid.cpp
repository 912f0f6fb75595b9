/*
 * Runs grid::DrawGrid on a canvas that records operations instead of painting them, then picks out
 * lines and labels by coordinates and colours and checks their texts, places and counts. The grid
 * tests take the scale from baseScale and change a few fields before the call; clockLabel is
 * checked directly. The filters compare end coordinates exactly, so a line drawn from another
 * coordinate or in the opposite direction drops out of the list and fails a count.
 */
#include "graph/gridpainter.h"
#include "testtext.h"
#include "graph/graphcoords.h"
#include "graph/recordingcanvas.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace kv;

namespace {

using kv::test::Day;

GraphScale baseScale()
{
    GraphScale s;
    s.TempLower = 0;
    s.TempUpper = 100;
    s.MinorDiv = 10;
    s.RHLower = 0;
    s.RHUpper = 100;
    s.TimeLine = 2;
    s.TimeDivision = 0.5;
    s.GraphStart = Day + 13.0 / 24.0;
    // TimeLine is in hours and GraphStart in days, hence the 24: 2 / 24 of a day after 13:00 is
    // 15:00. A test that changes TimeLine alone leaves this end where it was.
    s.GraphEnd = s.GraphStart + s.TimeLine / 24.0;
    return s;
}

// Keeps drawing order; the callers index the result by k and expect the line at the lower axis
// value first.
std::vector<CanvasOp> horizontalLines(const RecordingCanvas &c)
{
    std::vector<CanvasOp> out;
    for (const auto &op : c.lines())
        if (op.y1 == op.y2 && op.x1 == 100 && op.x2 == 0)
            out.push_back(op);
    return out;
}

// Value labels of the left axis: printed at x = 0.2 above the time-label band.
QStringList leftLabels(const RecordingCanvas &c, std::vector<double> *ys = nullptr)
{
    QStringList out;
    // Time labels stand at PlotBottom plus the text height; the 1e-9 keeps a rounding difference
    // from letting them in as axis values.
    const double timeBand = PlotBottom + c.textHeight(QString()) + 1e-9;
    for (const auto &op : c.texts()) {
        if (op.x1 == 0.2 && op.y1 > timeBand) {
            out << op.text;
            if (ys)
                ys->push_back(op.y1);
        }
    }
    return out;
}

} // namespace

TEST(Grid, LeftAxisZeroToHundredByTens)
{
    struct Case { double lineHeight; bool zeroLabel; };
    // The label 0 stands at y = 1 and gives way to the time labels when the text is 2.5 units high.
    const Case cases[] = {{2.5, false}, {3.0, false}, {2.4, true}};
    for (const auto &c : cases) {
        RecordingCanvas canvas(0.5, c.lineHeight);
        const GraphScale s = baseScale();
        grid::DrawGrid(canvas, s);
        EXPECT_EQ(canvas.ops().front().kind, CanvasOp::Clear);
        const auto lines = horizontalLines(canvas);
        ASSERT_EQ(lines.size(), 11u);
        for (size_t k = 0; k < lines.size(); ++k) {
            EXPECT_NEAR(lines[k].y1, 10.0 * static_cast<double>(k), 1e-4);
            EXPECT_EQ(lines[k].color, s.DarkColor);
        }
        // Labels come every 5 degrees while the lines stand 10 apart: 21 texts with the zero
        // label, 20 without it.
        QStringList expected;
        for (int v = c.zeroLabel ? 0 : 5; v <= 100; v += 5)
            expected << QString::number(v);
        std::vector<double> ys;
        EXPECT_EQ(leftLabels(canvas, &ys), expected) << c.lineHeight;
        EXPECT_NEAR(ys.back(), 101.0, 1e-4) << "each label's top one unit above its line";
    }
}

TEST(Grid, NarrowAxesLabelTenthsWithTwoDecimals)
{
    RecordingCanvas canvas;
    GraphScale s = baseScale();
    s.TempLower = 20.5;
    s.TempUpper = 23.5;
    s.MinorDiv = 0.5;
    grid::DrawGrid(canvas, s);
    std::vector<double> ys;
    EXPECT_EQ(leftLabels(canvas, &ys), (QStringList{"20.50", "21.00", "21.50", "22.00", "22.50", "23.00", "23.50"}));
    ASSERT_GE(ys.size(), 2u);
    // 3 degrees fill 100 units, so a tenth is 3.33 units high and the five tenths between two
    // labels are 16.67.
    EXPECT_NEAR(ys[1] - ys[0], 100.0 / 30.0 * 5.0, 1e-3);

    // MinorDiv 0.5 over 3 degrees: every second line dark, the one at the lower value included.
    const auto lines = horizontalLines(canvas);
    ASSERT_EQ(lines.size(), 7u);
    for (size_t k = 0; k < lines.size(); ++k) {
        // The opposite of dark here: k = 1 gives the value 21.0, but 1 * 0.5 is not whole and the
        // line is light. It goes into the failure message and decides nothing.
        const bool whole = std::fmod(20.5 + 0.5 * static_cast<double>(k), 1.0) == 0.0;
        // k * MinorDiv is what must be whole, not the value itself.
        const bool dark = (k % 2) == 0;
        EXPECT_EQ(lines[k].color, dark ? s.DarkColor : s.LightColor) << k << whole;
    }
}

TEST(Grid, WideAxisWithAFractionalLowerValue)
{
    RecordingCanvas canvas;
    GraphScale s = baseScale();
    s.TempLower = -10.5;
    s.TempUpper = -0.5; // range 10: labels 10 units apart, every one printed
    grid::DrawGrid(canvas, s);
    // Each value is a whole part and a fixed .50: i = 0 gives -10.50 and i = 10 gives -0.50, where
    // the sign must survive a whole part of 0.
    QStringList expected;
    for (int i = 0; i <= 10; ++i)
        expected << QStringLiteral("-%1.50").arg(10 - i);
    EXPECT_EQ(leftLabels(canvas), expected);
}

TEST(Grid, RightAxisLabelsStandAgainstTheRightEdge)
{
    RecordingCanvas canvas;
    GraphScale s = baseScale();
    s.TempLower = 10;
    s.TempUpper = 80;
    grid::DrawGrid(canvas, s);
    QStringList right;
    for (const auto &op : canvas.texts()) {
        // Leaves out the left axis by its x and the time labels by their height; 2.0 takes the
        // place that textHeight has in leftLabels.
        if (op.x1 != 0.2 && op.y1 > PlotBottom + 2.0 + 1e-9) {
            right << op.text;
            EXPECT_NEAR(op.x1 + canvas.textWidth(op.text), 99.8, 1e-9) << op.text.toStdString();
        }
    }
    EXPECT_EQ(right.first(), QStringLiteral("0"));
    EXPECT_EQ(right.last(), QStringLiteral("100"));
}

TEST(Grid, TimeGridLinesAtEachDivisionButNotAtTheLeftEdge)
{
    RecordingCanvas canvas;
    GraphScale s = baseScale();
    // GraphEnd still lies two hours after GraphStart, but the spacing follows TimeLine: 24 / 2
    // gives 12 divisions of 8.33 units, the last line on the right edge.
    s.TimeLine = 24;
    s.TimeDivision = 2;
    grid::DrawGrid(canvas, s);
    std::vector<double> xs;
    for (const auto &op : canvas.lines())
        if (op.x1 == op.x2 && op.y1 == 0 && op.y2 == 110 && op.color == s.LightColor)
            xs.push_back(op.x1);
    ASSERT_EQ(xs.size(), 12u);
    for (size_t k = 0; k < xs.size(); ++k)
        EXPECT_NEAR(xs[k], 100.0 / 12.0 * static_cast<double>(k + 1), 1e-3);
}

TEST(Grid, TimeLabelsShowTheClockOfEachGridLineWithoutOverlap)
{
    RecordingCanvas canvas;
    const GraphScale s = baseScale(); // 13:00 to 15:00, a line every half hour
    grid::DrawGrid(canvas, s);
    const double band = PlotBottom + 2.0;
    QStringList labels;
    std::vector<double> xs;
    for (const auto &op : canvas.texts()) {
        if (op.y1 == band) {
            labels << op.text;
            xs.push_back(op.x1);
        }
    }
    // The full clock texts of both window ends are recorded first, then the inner labels from left
    // to right. Half an hour of two is 25 units, so 01:30 stands at 25 and 02:30 at 75.
    ASSERT_EQ(labels.size(), 5) << labels.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(labels[0], QStringLiteral("1:00:00 PM"));
    EXPECT_DOUBLE_EQ(xs[0], 0.2);
    EXPECT_EQ(labels[1], QStringLiteral("3:00:00 PM"));
    EXPECT_NEAR(xs[1] + canvas.textWidth(labels[1]), 99.8, 1e-9);
    EXPECT_EQ(labels.mid(2), (QStringList{"01:30", "02:00", "02:30"}));
    EXPECT_NEAR(xs[2], 25, 1e-6);
    EXPECT_NEAR(xs[4], 75, 1e-6);
    int ticks = 0;
    for (const auto &op : canvas.lines())
        if (op.x1 == op.x2 && op.y1 == band && op.y2 == 0 && op.color == s.LightColor)
            ++ticks;
    EXPECT_EQ(ticks, 3);

    // A fine division: many grid lines have no label, and none collide.
    for (double division : {1.0 / 60.0, 0.1, 0.25}) {
        RecordingCanvas c2;
        GraphScale fine = baseScale();
        fine.TimeDivision = division;
        grid::DrawGrid(c2, fine);
        double last = 0;
        int clock = 0;
        for (const auto &op : c2.texts()) {
            if (op.y1 != band || op.text.contains(QLatin1Char(' ')))
                continue;
            ++clock;
            // Neighbours must lie further apart than the five characters of a label plus four
            // more; for the first label the distance is taken from x = 0.
            EXPECT_GT(op.x1 - last, c2.textWidth(QStringLiteral("XX:XXxxxx")));
            EXPECT_GT(op.x1, c2.textWidth(QStringLiteral("XX:XX:XX AM   ")));
            EXPECT_LT(op.x1 + c2.textWidth(QStringLiteral("XX.XX")), 100 - c2.textWidth(QStringLiteral("XX:XX:XX AM  ")));
            last = op.x1;
        }
        // Without a minimum the loop above would also pass for a grid that prints no inner label.
        EXPECT_GT(clock, 3) << division;
    }
}

TEST(Grid, ClockLabelsUseATwelveHourClockWithoutAmPm)
{
    // The 10:30 case lies 0.0006 seconds before the half hour and would read 10:29 if the seconds
    // were cut off instead of rounded.
    const struct { double hours; const char *text; } cases[] = {
        {0, "12:00"}, {1.5, "01:30"}, {12, "12:00"}, {13.5, "01:30"}, {23.0 + 59.0 / 60.0, "11:59"},
        {10.0 + 29.99999 / 60.0, "10:30"}, // to the nearest second first
    };
    for (const auto &c : cases)
        EXPECT_EQ(grid::clockLabel(Day + c.hours / 24.0), QString::fromLatin1(c.text)) << c.hours;
}

TEST(Grid, MidnightLinesOnlyWhenTheWindowCrossesADay)
{
    // GraphEnd is moved together with TimeLine, so both describe the same window when the painter
    // looks for midnights.
    auto midnightXs = [](double startHour, double hours) {
        RecordingCanvas canvas;
        GraphScale s = baseScale();
        s.TimeLine = hours;
        s.GraphStart = Day + startHour / 24.0;
        s.GraphEnd = s.GraphStart + hours / 24.0;
        grid::DrawGrid(canvas, s);
        std::vector<double> xs;
        for (const auto &op : canvas.lines())
            if (op.x1 == op.x2 && op.y1 == 105 && op.y2 == 0 && op.color == s.DarkColor)
                xs.push_back(op.x1);
        return xs;
    };
    // From the midnight that begins the first day (left of the plot, clipped) to the first at or
    // beyond the right edge.
    const auto cross = midnightXs(22, 6); // 22:00 to 04:00
    ASSERT_EQ(cross.size(), 3u);
    EXPECT_NEAR(cross[0], -22.0 / 6.0 * 100.0, 1e-3);
    EXPECT_NEAR(cross[1], 2.0 / 6.0 * 100.0, 1e-3);
    EXPECT_GE(cross[2], 100.0);
    EXPECT_TRUE(midnightXs(10, 6).empty());
    // From noon over 72 hours the midnights lie at -12, 12, 36, 60 and 84 hours; 12 / 72 of the
    // width is 16.67 and 60 / 72 is 83.33.
    const auto days = midnightXs(12, 72);
    ASSERT_EQ(days.size(), 5u);
    EXPECT_NEAR(days[1], 100.0 / 6.0, 1e-3);
    EXPECT_NEAR(days[3], 500.0 / 6.0, 1e-3);
}

TEST(Grid, DegenerateScalesDrawWhatCanBeDrawnAndEnd)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { const char *name; double lower, upper, minor, line, division; bool valueGrid; };
    // valueGrid says whether horizontal lines are expected. The upside-down axis has them because
    // range and division are both negative: -100 / -10 gives 10 steps, while 100 / -10 gives none.
    const Case cases[] = {
        {"zero minor division", 0, 100, 0, 1, 0.25, false},
        {"equal axis bounds", 50, 50, 1, 1, 0.25, false},
        {"negative minor division", 0, 100, -10, 1, 0.25, false},
        {"zero time division", 0, 100, 10, 1, 0, true},
        {"negative time division", 0, 100, 10, 1, -1, true},
        {"zero time line", 0, 100, 10, 0, 0.25, true},
        {"minute division of a vast axis", 0, 1e30, 1e-6, 1, 1e-12, true},
        {"no number", nan, 100, nan, nan, nan, false},
        {"upside-down axis", 100, 0, -10, 1, 0.25, true},
    };
    for (const auto &c : cases) {
      for (double textHeight : {2.0, 50.0}) { // tall text: no label is ever printed
        RecordingCanvas canvas(0.5, textHeight);
        GraphScale s = baseScale();
        s.TempLower = c.lower;
        s.TempUpper = c.upper;
        s.MinorDiv = c.minor;
        s.TimeLine = c.line;
        s.TimeDivision = c.division;
        grid::DrawGrid(canvas, s);
        EXPECT_EQ(!horizontalLines(canvas).empty(), c.valueGrid) << c.name;
        // The vast axis asks for 1e36 value lines and 1e12 time lines, so without a limit in the
        // painter this case would not end.
        EXPECT_LT(canvas.ops().size(), 3u * grid::MaxGridLines + 2u * grid::MaxAxisLabels + 100u) << c.name;
        // A line whose height is not a number fails y1 == y2 in horizontalLines and goes unnoticed
        // there, so each operation is checked here.
        for (const auto &op : canvas.ops())
            EXPECT_TRUE(std::isfinite(op.x1) && std::isfinite(op.y1)) << c.name;
      }
    }
}
