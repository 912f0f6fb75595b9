// The program model's pure rules: run order, segment modes, the segment record, the editor's
// boxes and program-change byte, the monitor's tolerance and notes, the graph's layout.
#include "program/programgraph.h"
#include "program/programmodel.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

using namespace kv;

namespace {

// One run of the walk: the range settings, the number of segments on the panel and the segments
// expected. The name appears only in failure messages.
struct WalkCase {
    const char *name;
    int start, from, to, count;
    std::vector<int> visited;
};

// Both ends are included, so range(0, 7) has eight entries; a above b gives an empty list.
std::vector<int> range(int a, int b)
{
    std::vector<int> v;
    for (int i = a; i <= b; ++i)
        v.push_back(i);
    return v;
}

std::vector<int> concat(std::vector<int> a, const std::vector<int> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(ProgramWalk, VisitsSegmentsInRunOrder)
{
    // After the From segment the program continues at To, and after the panel's last segment it
    // continues at 0. Segments never reached are left out: From 7 and To 0 leave 8 to 11 of 12
    // unvisited. The expected lists ascend even if the run starts late: Start 10 of 13 runs 10 to
    // 12 and then 0 to 7, yet 0 to 7 is listed first.
    const std::vector<WalkCase> cases = {
        {"loop back to start", 0, 7, 0, 12, range(0, 7)},
        {"forward jump over 4 and 5", 0, 3, 6, 10, concat(range(0, 3), range(6, 9))},
        {"start beyond the loop", 10, 7, 0, 13, concat(range(0, 7), range(10, 12))},
        {"start inside a one-segment loop", 2, 5, 5, 40, range(2, 5)},
        {"start inside a forward jump", 5, 2, 8, 12, concat(range(0, 2), range(5, 11))},
    };
    for (const WalkCase &c : cases)
        EXPECT_EQ(ProfileWalk(c.start, c.from, c.to, c.count), c.visited) << c.name;
}

TEST(ProgramModes, WalkCarriesTheModeFromEachChange)
{
    ProgramModel m;
    m.SegmentCount = 12;
    // Filling with -1 marks the segments as untouched, so the checks can tell a mode that was
    // computed from one that was left alone.
    m.SegmentMode.fill(-1);
    // The low digit of the change byte sets the mode and the high digit the outputs. A low digit
    // of 0 means no change of mode, so segment 6 keeps the 4 set at segment 3.
    m.ProgramChange[3] = 0x14; // aux 1 and to Rh Cascade
    m.ProgramChange[6] = 0x10; // aux 1 only: the mode carries on
    m.ProgramChange[8] = 0x05;
    m.Start = 0, m.From = 7, m.To = 0;
    // The returned caption is not that of the highest segment: segment 11 ends with mode 5, while
    // "Rh sp" matches mode 4, which segment 7, the From segment, has.
    EXPECT_EQ(ComputeSegmentModes(m, TempOnlyName), QStringLiteral("Rh sp"));
    EXPECT_EQ(m.SegmentMode[0], 0); // Temp Only counts as no mode: "Ch2 sp"
    EXPECT_EQ(m.SegmentMode[3], 4);
    EXPECT_EQ(m.SegmentMode[6], 4);
    EXPECT_EQ(m.SegmentMode[8], 5);
    EXPECT_EQ(m.SegmentMode[11], 5);
    EXPECT_EQ(Ch2Caption(m.SegmentMode[0]), QStringLiteral("Ch2 sp"));
    EXPECT_EQ(Ch2Caption(m.SegmentMode[8]), QStringLiteral("Wat sp"));

    // Start 05, From 02, To 08: from 5 to the last, then 0..4 with the mode carried over.
    m.SegmentMode.fill(-1);
    m.Start = 5, m.From = 2, m.To = 8;
    // The run begins in the mode named by the second argument, here 5. Segment 3 switches to 4
    // again, but the caption still matches From, segment 2, which has 5.
    EXPECT_EQ(ComputeSegmentModes(m, TwoTempName), QStringLiteral("Wat sp"));
    EXPECT_EQ(m.SegmentMode[5], 5);
    EXPECT_EQ(m.SegmentMode[0], 5); // carried from segment 11
    EXPECT_EQ(m.SegmentMode[3], 4);

    // Start 05, From 07, To 02: from 2 on; 0 and 1 keep what they had.
    m.SegmentMode.fill(-1);
    m.Start = 5, m.From = 7, m.To = 2;
    // The cascade name supplies mode 4 from the first segment computed, so segment 2 has it
    // although its own change byte is 0.
    ComputeSegmentModes(m, RhCascadeName);
    EXPECT_EQ(m.SegmentMode[0], -1);
    EXPECT_EQ(m.SegmentMode[1], -1);
    EXPECT_EQ(m.SegmentMode[2], 4);
}

TEST(ProgramRecord, WriteCommandCarriesTheMinusRule)
{
    // A minus makes the air field one character longer, "-05.0" against "25.0", and the space
    // before the change byte is dropped, so "00:10:00" and "04" run together. The numbers are also
    // reshaped: "-5.00" is sent as "-05.0".
    EXPECT_EQ(SegmentWriteCommand(3, QStringLiteral("-5.00"), QStringLiteral("15.00"), QStringLiteral("00"),
                                  QStringLiteral("10"), QStringLiteral("00"), 0x04),
              QStringLiteral("=PR 03 -05.0 15.0 00:10:0004\r"));
    // The overload taking numbers keeps the space before the change byte when the air value is not
    // negative.
    EXPECT_EQ(SegmentWriteCommand(3, 25.0, 100.0, 0, 10, 0, 0), QStringLiteral("=PR 03 25.0 100.0 00:10:00 00\r"));
    // Text that is not a number gives an empty command, so a caller must check for that before
    // sending.
    EXPECT_TRUE(SegmentWriteCommand(3, QStringLiteral("abc"), QStringLiteral("1"), QStringLiteral("0"),
                                    QStringLiteral("0"), QStringLiteral("0"), 0)
                    .isEmpty());
}

TEST(ProgramRecord, FieldsOfASegmentValue)
{
    const QString v = QStringLiteral("07, 25.50,050.50,01:02:03,14");
    // The record has fixed widths: 2 for the number, 6 for each set point, 8 for the time and 2
    // for the change byte, plus 4 commas, which makes 28.
    ASSERT_EQ(v.size(), 28);
    const auto b = SegmentBoxesOf(v);
    ASSERT_TRUE(b);
    // The air field is six characters wide with a blank in the sign's place; the blank is removed
    // for the box, while the leading zero of "050.50" stays.
    EXPECT_EQ(b->air, QStringLiteral("25.50"));
    EXPECT_EQ(b->ch2, QStringLiteral("050.50"));
    EXPECT_EQ(b->hours + b->minutes + b->seconds, QStringLiteral("010203"));
    EXPECT_EQ(b->programChange, std::optional<quint8>(0x14));
    const SegmentValues sv = SegmentValuesOf(v);
    EXPECT_FLOAT_EQ(*sv.air, 25.5f);
    EXPECT_FLOAT_EQ(*sv.ch2, 50.5f);
    // The duration is in seconds: 1 * 3600 + 2 * 60 + 3 = 3723.
    EXPECT_FLOAT_EQ(*sv.duration, 3723.0f);

    const auto neg = SegmentBoxesOf(QStringLiteral("03,-05.00,015.00,00:10:00,04"));
    ASSERT_TRUE(neg);
    EXPECT_EQ(neg->air, QStringLiteral("-05.00"));

    // Hex letters in the change byte: the boxes fill, the byte does not.
    const auto hex = SegmentBoxesOf(QStringLiteral("03, 05.00,015.00,00:10:00,1A"));
    ASSERT_TRUE(hex);
    EXPECT_FALSE(hex->programChange);
    // A record that is cut short gives no boxes at all, unlike a bad change byte, which leaves
    // only that one field empty.
    EXPECT_FALSE(SegmentBoxesOf(QStringLiteral("03, 05.00,015.00")));
    EXPECT_FALSE(SegmentValuesOf(QStringLiteral("garbage")).air);
}

TEST(ProgramEditor, ProgramChangeControls)
{
    const quint8 b = 0x14;
    // The mode options 0, 1 and 2 stand for the low digits 0, 4 and 5, so 0x14 is option 1.
    EXPECT_EQ(ModeOptionOf(b), 1);
    // The outputs replace the high digit only. The first adds 0x10 and the third 0x40, so 0x14
    // becomes 0x54 and the mode digit 4 stays.
    quint8 v = WithOutputs(b, true, false, true);
    EXPECT_EQ(ProgramChangeCaption(v), QStringLiteral("54"));
    // Changing the mode replaces the low digit only: 54 becomes 50, then 55 with option 2, and the
    // outputs keep their 5.
    v = WithModeOption(v, 0);
    EXPECT_EQ(ProgramChangeCaption(v), QStringLiteral("50"));
    v = WithModeOption(v, 2);
    EXPECT_EQ(ProgramChangeCaption(v), QStringLiteral("55"));
    EXPECT_EQ(ReadProgramChange(QStringLiteral("14")), std::optional<quint8>(0x14));
    // The two characters are read as hexadecimal but must both be decimal digits, so letters and a
    // leading blank are refused.
    EXPECT_FALSE(ReadProgramChange(QStringLiteral("1A")));
    EXPECT_FALSE(ReadProgramChange(QStringLiteral(" 4")));
}

TEST(ProgramEditor, BoxRules)
{
    bool notice = false;
    // The Clamp functions run on what is typed so far: a value too large is cut to the limit and
    // text that is no number is cleared.
    EXPECT_EQ(ClampMinSecText(QStringLiteral("75")), QStringLiteral("59"));
    EXPECT_EQ(ClampMinSecText(QStringLiteral("x")), QString());
    EXPECT_EQ(ClampHoursText(QStringLiteral("150"), &notice), QStringLiteral("99"));
    EXPECT_TRUE(notice);
    // The flag is written on each of these calls, so 99 resets the true left by 150; only a value
    // above the limit raises the notice.
    EXPECT_EQ(ClampHoursText(QStringLiteral("99"), &notice), QStringLiteral("99"));
    EXPECT_FALSE(notice);
    EXPECT_EQ(ClampHoursText(QStringLiteral("-"), &notice), QString());
    // The Finish functions settle a box when it is left: empty becomes "00", one digit is padded,
    // and the limit of 59 applies only when the second argument says so.
    EXPECT_EQ(FinishDurationText(QString(), true), QStringLiteral("00"));
    EXPECT_EQ(FinishDurationText(QStringLiteral("5"), false), QStringLiteral("05"));
    EXPECT_EQ(FinishDurationText(QStringLiteral("60"), true), QStringLiteral("59"));
    EXPECT_EQ(FinishSetPointText(QStringLiteral("25")), QStringLiteral("25.00"));
    EXPECT_EQ(FinishSetPointText(QStringLiteral("-5")), QStringLiteral("-5.00"));
    EXPECT_EQ(FinishSetPointText(QStringLiteral("abc")), QString());
    // A set point can be refused for its size as well as its form; both give an empty text.
    EXPECT_EQ(FinishSetPointText(QStringLiteral("40000")), QString());
}

TEST(ProgramMonitor, ToleranceBoundsAreStrict)
{
    // With a set point of 25 and a tolerance of 1, a value exactly on a bound, 24.00 or 26.00,
    // counts as outside, while 24.01 and 25.99 are inside.
    struct Case {
        float value;
        bool within;
    };
    for (const Case c : {Case{24.00f, false}, Case{26.00f, false}, Case{24.01f, true}, Case{25.99f, true}})
        EXPECT_EQ(WithinTolerance(c.value, 25.0f, 1.0f), c.within) << c.value;
}

TEST(ProgramMonitor, NotesAndAuditPaths)
{
    // The lines of a note are parted by a carriage return alone, values have two decimals, and the
    // segment number is not padded.
    EXPECT_EQ(HoldNoteText(false, false, 23.4f, 25.0f, 1.0f, 5),
              QStringLiteral("Hold For Control: Air\rAir Value: 23.40\rAir Set Point: 25.00\r"
                             "Control Tolerance: 1.00\rSegment 5"));
    EXPECT_TRUE(HoldNoteText(true, true, 50, 50, 2, 12).startsWith(QStringLiteral("Control tolerance acheived: \rCh2 Value: 50.00")));
    // The path has 120 characters, more than the 84 allowed, so its start is cut and "~" takes the
    // first place, leaving the last 83.
    const QString path = QStringLiteral("/") + QString(119, QLatin1Char('p'));
    const QString e = PathEntry(QStringLiteral("Profile opened: "), path, 84);
    EXPECT_EQ(e, QStringLiteral("Profile opened: ~") + path.right(83));
    // The 16 characters of the prefix and 84 of the path make 100. The saved prefix is one
    // shorter, so its path may have 85.
    EXPECT_EQ(e.size(), 100);
    EXPECT_EQ(PathEntry(QStringLiteral("Profile saved: "), QStringLiteral("/a.txt"), 85),
              QStringLiteral("Profile saved: /a.txt"));
    EXPECT_EQ(TimeTextSeconds(QStringLiteral("00:10:00")), std::optional<int>(600));
    // No text gives no value rather than 0, so a missing time is not taken for a segment of zero
    // length.
    EXPECT_FALSE(TimeTextSeconds(QString()));
}

namespace {

// The air set point of a segment equals its number, so the value a ramp starts from tells which
// segment it comes from. Each segment lasts 60 seconds, which makes them equally wide.
ProgramModel graphModel(int count, int s, int f, int t)
{
    ProgramModel m;
    m.SegmentCount = count;
    m.Start = s, m.From = f, m.To = t;
    for (int i = 0; i < count; ++i) {
        m.AirSP[size_t(i)] = float(i);
        m.Ch2SP[size_t(i)] = 50;
        m.SegDuration[size_t(i)] = 60;
    }
    return m;
}

// Air ramps of the segment drawn from x0 to x1, as (from value, to value, style).
std::vector<std::tuple<float, float, Qt::PenStyle>> airRamps(const ProfileDrawing &d, const ProfileScales &sc,
                                                             double x0, double x1)
{
    // Lines are stored in percent of the plot, so y is turned back into a value on the left scale:
    // with -10 to 100, y = 50 gives 0.5 * 110 - 10 = 45. Matching both x ends picks the ramps of
    // one segment, in the order they were laid out.
    std::vector<std::tuple<float, float, Qt::PenStyle>> out;
    for (const ProfileLine &l : d.lines)
        if (l.bgr == AirLineColour && std::abs(l.a.x() - x0) < 1e-4 && std::abs(l.b.x() - x1) < 1e-4)
            out.emplace_back(float(l.a.y() / 100.0 * (sc.LeftUpper - sc.LeftLower) + sc.LeftLower),
                             float(l.b.y() / 100.0 * (sc.LeftUpper - sc.LeftLower) + sc.LeftLower), l.style);
    return out;
}

} // namespace

TEST(ProgramGraph, LoopBackAndHighlights)
{
    const ProfileScales sc;
    const ProgramModel m = graphModel(12, 0, 7, 0);
    // The total time must match the walk: eight visited segments of 60 seconds fill the width,
    // 12.5 percent each.
    const ProfileDrawing d = LayoutProfile(m, 8 * 60, 0x00C000, sc);
    ASSERT_EQ(d.visited, range(0, 7));
    const double w = 100.0 / 8;
    const auto seg0 = airRamps(d, sc, 0, w);
    // Segment 0 can be entered in two ways, so it has two ramps: a dotted one for the first start,
    // flat because nothing comes before it, and a solid one for the return from segment 7.
    ASSERT_EQ(seg0.size(), 2u);
    EXPECT_NEAR(std::get<0>(seg0[0]), 0.0f, 1e-4);
    EXPECT_NEAR(std::get<1>(seg0[0]), 0.0f, 1e-4);
    EXPECT_EQ(std::get<2>(seg0[0]), Qt::DotLine);
    EXPECT_NEAR(std::get<0>(seg0[1]), 7.0f, 1e-4); // the loop-back ramp from segment 7
    EXPECT_EQ(std::get<2>(seg0[1]), Qt::SolidLine);
    const auto seg3 = airRamps(d, sc, 3 * w, 4 * w);
    ASSERT_EQ(seg3.size(), 1u);
    EXPECT_NEAR(std::get<0>(seg3[0]), 2.0f, 1e-4);
    // The start colour wins over the loop colour where a segment is both, as segment 0 is here.
    for (const ProfileLabel &l : d.segLabels)
        EXPECT_EQ(l.back, l.segment == 0 ? StartLabelColour : LoopLabelColour) << l.segment;
    EXPECT_NEAR(d.SegEndX[7], 100.0, 1e-3);
}

TEST(ProgramGraph, StartBeyondTheLoop)
{
    const ProfileScales sc;
    const ProgramModel m = graphModel(13, 10, 7, 0);
    const ProfileDrawing d = LayoutProfile(m, 11 * 60, 0x00C000, sc);
    ASSERT_EQ(d.visited, concat(range(0, 7), range(10, 12)));
    // Eleven segments are drawn, since 8 and 9 are never reached, so each takes one eleventh of
    // the width.
    const double w = 100.0 / 11;
    const auto seg0 = airRamps(d, sc, 0, w);
    ASSERT_EQ(seg0.size(), 2u);
    // The first pass enters segment 0 from the panel's last segment, 12, and is dotted; the
    // repeated loop enters it from 7 and is solid.
    EXPECT_NEAR(std::get<0>(seg0[0]), 12.0f, 1e-4);
    EXPECT_EQ(std::get<2>(seg0[0]), Qt::DotLine);
    EXPECT_NEAR(std::get<0>(seg0[1]), 7.0f, 1e-4);
    EXPECT_EQ(std::get<2>(seg0[1]), Qt::SolidLine);
    // Position follows the place in the visited list, not the segment number: segment 10 is the
    // ninth drawn and starts at 8 * w. As the start segment it has a flat ramp from its own set
    // point.
    const auto seg10 = airRamps(d, sc, 8 * w, 9 * w);
    ASSERT_EQ(seg10.size(), 1u);
    EXPECT_NEAR(std::get<0>(seg10[0]), 10.0f, 1e-4);
    EXPECT_NEAR(std::get<1>(seg10[0]), 10.0f, 1e-4);
    EXPECT_EQ(std::get<2>(seg10[0]), Qt::DotLine);
}

TEST(ProgramGraph, TwoTemperatureSegmentsDrawChannelTwoInBlue)
{
    ProgramModel m = graphModel(40, 0, 7, 0);
    m.SegmentMode[7] = 5;
    const ProfileDrawing d = LayoutProfile(m, 8 * 60, 0x00C000, ProfileScales{});
    EXPECT_EQ(d.Ch2Colour, WaterLineColour); // the last walked segment's colour
    const ProfileDrawing none = LayoutProfile(m, 0, 0x00C000, ProfileScales{});
    for (int i : none.visited)
        EXPECT_EQ(none.SegEndX[size_t(i)], 0.0f); // no duration: nothing divides by zero
}

TEST(ProgramGraph, ScaleNumbersAndZeroLine)
{
    ProfileDrawing d;
    ProfileScales sc;
    LayoutProfileAxes(d, sc);
    QStringList left, right;
    for (const ProfileText &t : d.axisTexts)
        (t.alignRight ? left : right) << t.text;
    // The span of 110 in steps of 5 gives 22 intervals and so 23 numbers. The texts carry padding
    // blanks, which the comparisons must include.
    EXPECT_EQ(left.size(), 23); // -10..100 step 5
    EXPECT_EQ(left.first(), QStringLiteral("-10 "));
    EXPECT_TRUE(right.contains(QStringLiteral("100")));
    EXPECT_TRUE(right.contains(QStringLiteral("10")));
    EXPECT_TRUE(right.contains(QStringLiteral(" 5")));
    EXPECT_TRUE(right.contains(QStringLiteral(" 20")));
    bool zero = false;
    // Zero lies 10 above the lower end of a span of 110, so its line sits at 10 / 110 = 9.0909
    // percent and must cross the full width.
    for (const ProfileLine &l : d.axisLines)
        zero = zero || (l.bgr == FrameColour && std::abs(l.a.y() - 9.0909) < 1e-3 && l.a.x() == 0 && l.b.x() == 100);
    EXPECT_TRUE(zero);

    ProfileDrawing narrow;
    // A smaller span takes a finer step: 0 to 20 in steps of 1 gives 21 numbers.
    sc.LeftLower = 0, sc.LeftUpper = 20;
    LayoutProfileAxes(narrow, sc);
    int leftCount = 0;
    for (const ProfileText &t : narrow.axisTexts)
        leftCount += t.alignRight ? 1 : 0;
    EXPECT_EQ(leftCount, 21); // step 1
}

TEST(ProgramGraph, PrintLegendFindsThePaintedLines)
{
    ProgramModel m = graphModel(40, 0, 7, 0);
    // All the walked segments get mode 5, so channel 2 is drawn in the water colour along the full
    // width and the legend has to name it accordingly.
    for (int i = 0; i < 8; ++i)
        m.SegmentMode[size_t(i)] = 5;
    const ProfileDrawing d = LayoutProfile(m, 8 * 60, 0x00C000, ProfileScales{});
    // The legend is placed from the finished picture, so the profile must be rendered before it is
    // laid out.
    const QImage img = RenderProfile(QSize(800, 500), d);
    const ProfileLegend legend = LayoutPrintLegend(img, d, true);
    QStringList names;
    for (const ProfileText &t : legend.texts)
        names << t.text;
    EXPECT_TRUE(names.contains(QStringLiteral("Water Set Point")));
    EXPECT_TRUE(names.contains(QStringLiteral("Air Set Point")));
    // Each legend text has its own leader line.
    EXPECT_EQ(legend.texts.size(), legend.leaders.size());
}
