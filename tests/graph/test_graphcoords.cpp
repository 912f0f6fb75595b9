/*
 * Checks the arithmetic behind the graph on plain values, with no window or canvas. The coordinate
 * tests share one six-hour scale and convert times and values to plot units, where 0 to 100 spans
 * the window, and back again. The live bar tests work out scroll steps from the age of the stored
 * samples, and a sample index from the bar's position. The font tests depend on the order of
 * calls, since the first usable layout height becomes the reference for later sizes.
 */
#include "graph/graphcoords.h"
#include "graph/livescrollbar.h"
#include "graph/plotfonts.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {
// The window runs from 46000.25, which is 06:00, to 12:00. The limits are set after the presets so
// that these values are the ones that hold.
GraphScale sixHours()
{
    GraphScale s;
    applyAxisPresets(s);
    s.GraphStart = 46000.25;
    s.TimeLine = 6;
    s.TempLower = 20;
    s.TempUpper = 30;
    s.RHLower = 0;
    s.RHUpper = 100;
    return s;
}
} // namespace

TEST(GraphCoords, TimesMapAcrossTheWindow)
{
    const GraphScale s = sixHours();
    struct Case { double hoursAfterStart; float x; };
    // Times outside the window are not clipped: 1.5 hours before the start is a quarter of the
    // window, hence -25.
    const Case cases[] = {{0, 0}, {6, 100}, {3, 50}, {-1.5, -25}, {7.5, 125}};
    for (const auto &c : cases) {
        const double t = s.GraphStart + c.hoursAfterStart / 24.0;
        EXPECT_NEAR(XtoGraph(s, t), c.x, 1e-4) << c.hoursAfterStart;
        EXPECT_NEAR(GraphToX(s, XtoGraph(s, t)), t, 1e-6) << "inverse";
    }
    float x = 0;
    // The span is in days: 0.01 day is 0.24 hours, which is 4 percent of six hours.
    ASSERT_TRUE(SpanToX(s, 0.01f, x));
    EXPECT_NEAR(x, 4.0f, 1e-5);
}

TEST(GraphCoords, ValuesMapOnTheirOwnAxis)
{
    const GraphScale s = sixHours();
    EXPECT_TRUE(onLeftAxis(s, 0));
    EXPECT_FALSE(onLeftAxis(s, 1));
    EXPECT_FLOAT_EQ(YtoGraph(s, 45.5, 1), 45.5f) << "right axis, whatever the left one is";
    EXPECT_FLOAT_EQ(YtoGraph(s, 25.0, 0), 50.0f);
    EXPECT_FLOAT_EQ(YtoGraph(s, QStringLiteral("27.5"), 0), 75.0f);
    EXPECT_FLOAT_EQ(YtoGraph(s, QStringLiteral("--.--"), 0), 0.0f) << "no number: the lower value";
    EXPECT_DOUBLE_EQ(GraphToY(s, 50, 0), 25.0);
    float y = 0;
    // A span has no lower limit taken off: 2.5 of the axis's 10 degrees is 25 units, while the
    // value 2.5 would lie far below the axis.
    ASSERT_TRUE(SpanToY(s, 2.5f, 0, y));
    EXPECT_FLOAT_EQ(y, 25.0f);
}

TEST(GraphCoords, DegenerateScalesGiveNoPositionInsteadOfFailing)
{
    GraphScale s = sixHours();
    s.TempUpper = s.TempLower = 25;
    EXPECT_EQ(YtoGraph(s, 26.0, 0), 0.0f);
    // The 7 shows that a failed conversion leaves the caller's variable untouched, so the returned
    // bool has to be checked.
    float y = 7;
    EXPECT_FALSE(SpanToY(s, 1.0f, 0, y));
    EXPECT_EQ(y, 7.0f);
    s.TimeLine = 0;
    EXPECT_FALSE(timeScaleUsable(s));
    EXPECT_EQ(XtoGraph(s, s.GraphStart + 1), 0.0f);
    float x = 7;
    EXPECT_FALSE(SpanToX(s, 1.0f, x));
    EXPECT_EQ(x, 7.0f);
}

TEST(GraphCoords, NumericTextIsWhatAPolledValueLooksLike)
{
    const struct { const char *text; bool number; } cases[] = {
        {"23.45", true}, {" -5.3 ", true}, {"+7", true}, {".5", true}, {"12.", true},
        {"--.--", false}, {"", false}, {"ON", false}, {"1e5", false}, {"1,5", false}, {"-", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(graphtext::isNumber(QString::fromLatin1(c.text)), c.number) << c.text;
}

TEST(LiveBar, StepsFollowTheAgeOfScreenMemory)
{
    struct Case { const char *name; double timeLine, memoryHours; int large, small, min; };
    // The large step is the window's share of the memory, at most the whole bar: 1 / 10 of 32767
    // is 3277. The small step is a twentieth of it, 164, and the minimum 85 percent, 2785. In the
    // last row a twentieth of 6 would round to 0, so the small step is held at 1.
    const Case cases[] = {
        {"one hour over ten", 1, 10, 3277, 164, 2785},
        {"memory younger than the window", 1, 0.5, 32767, 1638, 27852},
        {"a minute over days: steps stay usable", 1.0 / 60.0, 90, 6, 1, 5},
    };
    for (const auto &c : cases) {
        LiveScrollBar bar;
        const double now = 46001.0;
        ASSERT_TRUE(updateLiveBarSteps(bar, c.timeLine, now, now - c.memoryHours / 24.0)) << c.name;
        EXPECT_EQ(bar.LargeChange, c.large) << c.name;
        EXPECT_EQ(bar.SmallChange, c.small) << c.name;
        EXPECT_EQ(bar.Min, c.min) << c.name;
    }
    LiveScrollBar bar;
    EXPECT_FALSE(updateLiveBarSteps(bar, 1, 46001.0, 46001.0)) << "no age: no division";
    EXPECT_EQ(bar.LargeChange, 1);
}

TEST(LiveBar, PositionSelectsVariableZerosSample)
{
    // Fractions go up to the next sample: 16384 / 32767 x 100 is just over 50 and gives 51. An
    // empty memory also gives 1, so the index alone does not prove that a sample exists.
    const struct { int value, count, j; } cases[] = {
        {32767, 100, 100}, // the end: the newest sample
        {0, 100, 1},       // held at the oldest, never 0
        {16384, 100, 51},
        {32766, 100, 100},
        {30000, 3600, 3296},
        {0, 0, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(liveBarSampleIndex(c.value, 32767, c.count), c.j) << c.value << " of " << c.count;
}

// The plot texts shrink with the window down to the size still read at a glance, also from the
// default 6.5 points at the first layout's height.
TEST(PlotFonts, NeverBelowTheLegibleSize)
{
    PlotFonts f;
    f.noteLayout(1000, 1900);
    EXPECT_DOUBLE_EQ(*f.plotFontSize(1000), PlotFonts::LeastLegibleSize);
    EXPECT_DOUBLE_EQ(*f.plotFontSize(500), PlotFonts::LeastLegibleSize);
    // 6.5 x 2 = 13: the least size limits the result and does not replace the 6.5 that is scaled.
    EXPECT_DOUBLE_EQ(*f.plotFontSize(2000), 13.0) << "a taller window still grows them";
}

TEST(PlotFonts, AFirstLayoutWhileMinimisedDoesNotBreakLaterScaling)
{
    PlotFonts f;
    f.iFontSize = 10;
    // A height of 0 must not become the reference, as later sizes are divided by it. The 600 below
    // is taken instead, so 1200 doubles the 10 points.
    f.noteLayout(0, 0); // minimised
    EXPECT_FALSE(f.plotFontSize(0).has_value());
    f.noteLayout(600, 800);
    ASSERT_TRUE(f.plotFontSize(600).has_value());
    EXPECT_DOUBLE_EQ(*f.plotFontSize(600), 10.0);
    f.noteLayout(1200, 800);
    EXPECT_DOUBLE_EQ(*f.plotFontSize(1200), 20.0);
    EXPECT_DOUBLE_EQ(f.largeFontSize(), 116.0) << "twice as tall: twice the 58 points";
    f.noteLayout(0, 0);
    EXPECT_DOUBLE_EQ(f.largeFontSize(), 116.0) << "minimising keeps the sizes";

    PlotFonts preset;
    // Set before any layout, 500 stays the reference and a height of 1000 doubles the 58 points.
    // Had the first layout replaced it, the size would be 58.
    preset.FormHeight = 500; // a stored "iFormHeight" keeps the reference of an earlier session
    preset.noteLayout(1000, 800);
    EXPECT_DOUBLE_EQ(preset.largeFontSize(), 116.0);
}
