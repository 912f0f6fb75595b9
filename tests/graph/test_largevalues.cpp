/*
 * Calls ShowLargeValues, alone or through DrawLiveGraph, and checks what lands on the recording
 * canvas or in the labels lblLair and lblLrh. At the live end the texts are printed at y = 98,
 * where LargeRig::printed finds them; scrolled back, the labels carry them instead. While the link
 * is lost or polling has stopped, a state text takes the place of the values. Link state, mode and
 * values must be written into the shared state before the call, which picks texts and colours from
 * them.
 */
#include "stateaccess.h"
#include "graphrig.h"
#include "graph/largevalues.h"
#include "link/linkcondition.h"
#include "link/linkui.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {
QString deg(const char *digits, const char *unit)
{
    return QString::fromLatin1(digits) + DegreeMark + QString::fromLatin1(unit);
}

// A running unit with the large values switched on and values for variables 0 to 2. The fed sample
// matters to DrawLiveGraph, which draws nothing but the grid while variable 0 has no sample.
struct LargeRig : GraphRig {
    LargeRig()
    {
        graph.options().LargeDisplay = true;
        graph.options().UnitRunning = true;
        writableValues(state).PVValue[0] = QStringLiteral("23.4");
        writableValues(state).PVValue[1] = QStringLiteral("45.1");
        writableValues(state).PVValue[2] = QStringLiteral("5.3");
        feed(0, 0, 23.4);
        canvas.setFontSize(6.5);
    }
    // Texts printed in the large font.
    std::vector<CanvasOp> printed() const
    {
        // Covers everything since the last clear, so two calls of ShowLargeValues without a clear
        // between them would be counted together.
        std::vector<CanvasOp> out;
        for (const auto &op : canvas.sinceClear())
            if (op.kind == CanvasOp::Text && op.y1 == 98)
                out.push_back(op);
        return out;
    }
};
} // namespace

TEST(LargeValues, TextsKeepTwoDigitsAndTheDegreeMark)
{
    EXPECT_EQ(DegreeMark, QString(QChar(0x00BA)));
    // The minus sign stands outside the two digits, as in -05.30, and is dropped when the value
    // rounds to zero: -0.001 gives 00.00. Text that is not a number comes back as it was.
    const struct { const char *value; const char *text; } cases[] = {
        {"5.3", "05.30"}, {"-5.3", "-05.30"}, {"123.456", "123.46"}, {"0", "00.00"},
        {"-0.001", "00.00"}, {"--.--", "--.--"}, {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(largetext::twoDigits(QString::fromLatin1(c.value)), QString::fromLatin1(c.text)) << c.value;
    EXPECT_EQ(largetext::temperature(QStringLiteral("5.3"), false), deg("05.30", "C"));
    EXPECT_EQ(largetext::temperature(QStringLiteral("5.3"), true), deg("05.30", "F"));
    // Humidity keeps its digits as received: 45.1 is not filled up to 45.10.
    EXPECT_EQ(largetext::humidity(QStringLiteral("45.1")), QStringLiteral("45.1 %"));
}

TEST(LargeValues, PrintedBesideTheCentreInTraceColours)
{
    LargeRig r;
    r.graph.DrawLiveGraph();
    const auto p = r.printed();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].text, deg("23.40", "C"));
    // The texts leave a gap of 4 units around the centre at 50. The left one ends at 48, so its x1
    // depends on its width; the right one starts at 52 whatever its length.
    EXPECT_NEAR(p[0].x1 + r.canvas.textWidth(p[0].text), 48, 1e-9) << "right edge at 48";
    EXPECT_EQ(p[0].color, r.hue(0));
    EXPECT_DOUBLE_EQ(p[0].font.size, 58);
    EXPECT_EQ(p[1].text, QStringLiteral("45.1 %"));
    EXPECT_EQ(p[1].x1, 52);
    EXPECT_EQ(p[1].color, r.hue(1));
    EXPECT_DOUBLE_EQ(r.canvas.font().size, 6.5) << "the plot's size is given back";
    EXPECT_FALSE(r.graph.lblLair().visible);
    EXPECT_FALSE(r.graph.lblLrh().visible);
}

TEST(LargeValues, WhatIsPrintedFollowsModeAndState)
{
    struct Case {
        const char *name;
        bool checked, running, stopped, file, toFlag;
        const char *mode, *air;
        int count;
        quint32 leftColor, rightColor; // 0xFFFFFFFF: the slot's hue
        QString right;
    };
    // A placeholder, because the trace colours come from a rig and each rig is made inside the
    // loop.
    const quint32 hue = 0xFFFFFFFFu;
    const Case cases[] = {
        {"unchecked", false, true, false, false, false, "Rh Cascade Mode", "23.4", 0, 0, 0, {}},
        {"standby", true, false, false, false, false, "Rh Cascade Mode", "23.4", 2, ButtonShadowColor, ButtonShadowColor, QStringLiteral("45.1 %")},
        {"temperature only", true, true, false, false, false, "Temp Only Mode", "23.4", 1, hue, 0, {}},
        {"temperature only, panel shows humidity", true, true, false, false, true, "Temp Only Mode", "23.4", 2, hue, hue, QStringLiteral("45.1 %")},
        {"two temperatures", true, true, false, false, false, "Two Temperature Mode", "23.4", 2, hue, hue, deg("05.30", "C")},
        // The state in words, where the values were.
        {"polling stopped", true, true, true, false, false, "Rh Cascade Mode", "23.4", 1, Led::DarkRed, 0, {}},
        {"air value missing", true, true, false, false, false, "Rh Cascade Mode", "--.--", 0, 0, 0, {}},
        {"file viewed", true, true, false, true, false, "Rh Cascade Mode", "23.4", 0, 0, 0, {}},
    };
    for (const auto &c : cases) {
        LargeRig r;
        r.graph.options().LargeDisplay = c.checked;
        r.graph.options().UnitRunning = c.running;
        test::writableLink(r.state).CommStopped = c.stopped;
        r.host.file = c.file;
        test::writableUnit(r.state).TOFlag2005 = c.toFlag;
        test::writableUnit(r.state).ControlMode = QString::fromLatin1(c.mode);
        writableValues(r.state).PVValue[0] = QString::fromLatin1(c.air);
        // The clear gives printed() a fresh start, so what it finds comes from the one
        // ShowLargeValues call below.
        r.canvas.clear();
        r.graph.ShowLargeValues();
        const auto p = r.printed();
        ASSERT_EQ(static_cast<int>(p.size()), c.count) << c.name;
        const bool twoTemp = QString::fromLatin1(c.mode) == QStringLiteral("Two Temperature Mode");
        if (c.count >= 1) {
            EXPECT_EQ(p[0].color, c.leftColor == hue ? r.hue(0) : c.leftColor) << c.name;
        }
        // In two-temperature mode the right slot holds variable 2 in that variable's colour,
        // otherwise the humidity of variable 1.
        if (c.count == 2) {
            EXPECT_EQ(p[1].text, c.right) << c.name;
            EXPECT_EQ(p[1].color, c.rightColor == hue ? r.hue(twoTemp ? 2 : 1) : c.rightColor) << c.name;
        }
    }
}

TEST(LargeValues, ScrolledBackTheLabelsShowTheValues)
{
    LargeRig r;
    r.graph.options().UnitRunning = false;
    test::writableUnit(r.state).ControlMode = QStringLiteral("Temp Only Mode");
    // A visible bar that is not at its end counts as scrolled back; from here on the values go to
    // the labels and nothing is printed on the canvas.
    r.graph.liveBar().visible = true;
    r.graph.liveBar().Value = 100;
    writableValues(r.state).PVValue[0] = QStringLiteral("--.--");
    r.graph.ShowLargeValues();
    // References, so the checks after each later call see the current fields. The first width is
    // copied below because the next call overwrites it.
    const LargeValueLabel &air = r.graph.lblLair();
    const LargeValueLabel &rh = r.graph.lblLrh();
    EXPECT_TRUE(air.visible);
    EXPECT_TRUE(rh.visible) << "the labels show both values in every mode";
    EXPECT_EQ(air.caption, deg("--.--", "C")) << "a missing value as received, with the unit";
    EXPECT_EQ(rh.caption, QStringLiteral("45.1 %"));
    EXPECT_EQ(air.color, r.hue(0)) << "trace colours even in standby";
    EXPECT_EQ(rh.color, r.hue(1));
    EXPECT_TRUE(air.rightAligned);
    EXPECT_FALSE(rh.rightAligned);
    EXPECT_EQ(rh.left, 52);
    EXPECT_TRUE(r.printed().empty());

    // Sized from the caption shown before: the first call measured an empty caption.
    const double firstWidth = air.width;
    EXPECT_NEAR(firstWidth, r.canvas.textWidth(QStringLiteral(" ")), 1e-9);
    r.graph.ShowLargeValues();
    // The second call measures the caption set by the first plus one space, and the label ends at
    // 48 like the printed text. The right label takes the same width whatever its own caption.
    EXPECT_NEAR(air.width, r.canvas.textWidth(air.caption + QStringLiteral(" ")), 1e-9);
    EXPECT_NEAR(air.left, 48 - air.width, 1e-9);
    EXPECT_EQ(rh.width, air.width);

    test::writableUnit(r.state).ControlMode = QStringLiteral("Two Temperature Mode");
    r.graph.ShowLargeValues();
    EXPECT_EQ(rh.caption, deg("05.30", "C"));
    EXPECT_EQ(rh.color, r.hue(2));

    // With the option off the labels are hidden even though the bar is still scrolled back.
    r.graph.options().LargeDisplay = false;
    r.graph.ShowLargeValues();
    EXPECT_FALSE(air.visible);
    EXPECT_FALSE(rh.visible);
}

TEST(LargeValues, FontGrowsWithTheWindow)
{
    LargeRig r;
    // The width doubles while the height stays: the plot font goes from 6.5 to 13 and the large
    // one from 58 to 116, so their ratio is kept.
    r.graph.applyLayout(500, 800);
    r.graph.applyLayout(1000, 800);
    EXPECT_DOUBLE_EQ(r.canvas.font().size, 13.0) << "the plot texts too";
    r.graph.DrawLiveGraph();
    const auto p = r.printed();
    ASSERT_FALSE(p.empty());
    EXPECT_DOUBLE_EQ(p[0].font.size, 116);
    EXPECT_EQ(p[0].font.name, QStringLiteral("Liberation Sans"));
}

// While data are not taken the state stands where the values were, as large, centred, in the LED's
// colour, whether the large values are shown or not; scrolled back, the label says it.
TEST(LargeValues, WhileNotCurrentTheStateInWordsStandsWhereTheValuesWere)
{
    constexpr double Noon = 46000.5;
    // LinkLost is true in the first and the third case, so the flag alone does not choose the
    // words: after NoteLinkLost they are "Link lost", after NoteDataStopped "Connecting".
    const struct {
        const char *name;
        void (*set)(LinkState &);
        const char *words;
        quint32 color;
    } cases[] = {
        {"declared lost", [](LinkState &l) { NoteLinkLost(l, Noon); l.LinkLost = true; }, "Link lost", Led::Red},
        {"stopped", [](LinkState &l) { NoteDataStopped(l, Noon); l.CommStopped = true; }, "Polling stopped", Led::DarkRed},
        {"switched on again", [](LinkState &l) { NoteDataStopped(l, Noon); l.LinkLost = true; }, "Connecting", Led::Red},
    };
    for (const auto &c : cases)
    for (const bool large : {true, false}) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(large ? "large values on" : "large values off");
        LargeRig r;
        r.graph.options().LargeDisplay = large;
        c.set(test::writableLink(r.state));
        r.canvas.clear();
        r.graph.ShowLargeValues();
        const auto p = r.printed();
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].text, QString::fromLatin1(c.words));
        EXPECT_EQ(p[0].color, c.color);
        EXPECT_DOUBLE_EQ(p[0].font.size, 58) << "as large as the values";
        EXPECT_NEAR(p[0].x1 + r.canvas.textWidth(p[0].text) / 2, 50, 1e-6) << "centred";
        EXPECT_FALSE(r.graph.largeValuesBehind());

        // Scrolled back, the state text moves to the left label and the right one stays hidden.
        // This holds with the large values off too, a setting that hides both labels while data
        // are current.
        r.graph.liveBar().visible = true;
        r.graph.liveBar().Value = 100;
        r.graph.ShowLargeValues();
        EXPECT_TRUE(r.graph.lblLair().visible);
        EXPECT_EQ(r.graph.lblLair().caption, QString::fromLatin1(c.words));
        EXPECT_TRUE(r.graph.lblLair().centred);
        EXPECT_FALSE(r.graph.lblLrh().visible);
    }
}
