// A colour a window's design names keeps its hue and reads on what lies behind it.
#include "windows/readablecolor.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(ReadableInk, ReadsOnItsBackgroundAndKeepsItsHue)
{
    struct Case {
        QColor ink, back;
        bool kept; // already readable: unchanged
    };
    const Case cases[] = {
        {Qt::black, Qt::white, true},
        {Qt::white, QColor(0x80, 0x80, 0x80), false}, // white on the mid-grey panes
        {Qt::black, QColor(0x80, 0x80, 0x80), true},
        {QColor(0xFF, 0, 0), QColor(0xEC, 0xEC, 0xEC), false}, // the alert red on a light page
        {QColor(0x80, 0x80, 0x80), QColor(0xEF, 0xEF, 0xEF), false},
        {QColor(0xFF, 0xFF, 0), Qt::white, false}, // a yellow trace colour
        {QColor(0, 0, 0xFF), Qt::black, false},    // a blue trace colour on a dark pane
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ink.name().toStdString() + " on " + c.back.name().toStdString());
        const QColor out = ReadableInk(c.ink, c.back);
        EXPECT_GE(ContrastRatio(out, c.back), ReadableContrast);
        if (c.kept) {
            EXPECT_EQ(out, c.ink);
        } else if (c.ink.hsvSaturation() > 0 && out.hsvSaturation() > 0) {
            EXPECT_NEAR(out.hsvHue(), c.ink.hsvHue(), 3);
        }
    }
}
