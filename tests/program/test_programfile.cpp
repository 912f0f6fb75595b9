// Program files: what is written, what is read back, and files that must be refused whole.
#include "program/programfile.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace kv;

namespace {

QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(KV_PROGRAM_FIXTURES "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing fixture");
}

// Odd segments last one hour and even ones five seconds, so a test can tell neighbours apart after
// reading back; segment 1 becomes "01, 25.00,015.00,01:00:00,00".
QStringList segmentValues(int count)
{
    QStringList v;
    for (int i = 0; i < count; ++i)
        v << TwoDigits(i) + QStringLiteral(", 25.00,015.00,") + (i % 2 ? QStringLiteral("01:00:00") : QStringLiteral("00:00:05")) +
                 QStringLiteral(",00");
    return v;
}

} // namespace

TEST(ProgramFile, WritesRangeSegmentsAndHoldBlock)
{
    ProgramModel m;
    // The range line holds two digits for each number with From first, so From 7 with To and Start
    // at 0 gives "070000".
    m.SegmentCount = 40;
    m.From = 7, m.To = 0, m.Start = 0;
    const QByteArray plain = BuildProfileFile(m, segmentValues(40));
    EXPECT_TRUE(plain.startsWith("070000\r\n"));
    EXPECT_TRUE(plain.endsWith("39, 25.00,015.00,01:00:00,00\r\n")); // no hold: ends after the last segment

    // Segment 5 holds on channel 2 and segment 12 leaves HoldChannel false, so the block must name
    // "ch2" for one and "air" for the other. Tolerances are padded, 1.5 becoming "01.50".
    m.HoldForControl[5] = true, m.HoldChannel[5] = true, m.HoldTolerance[5] = 1.5f;
    m.HoldForControl[12] = true, m.HoldTolerance[12] = 1.0f;
    m.GoToStandby[20] = true; // never stored
    const QByteArray held = BuildProfileFile(m, segmentValues(40));
    EXPECT_TRUE(held.endsWith("39, 25.00,015.00,01:00:00,00\r\n\r\nHold-For-Control Data\r\n05 ch2 01.50\r\n12 air 01.00\r\n"));

    // The same bytes go back through the parser, so writer and reader must agree on the blank line
    // and the heading before the holds.
    const auto back = ParseProfileFile(held, 40);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->from, 7);
    EXPECT_EQ(back->to, 0);
    EXPECT_EQ(back->start, 0);
    ASSERT_EQ(back->segments.size(), 40u);
    // Segment 1 is odd and so carries one hour.
    EXPECT_EQ(back->segments[1].hours, 1);
    ASSERT_EQ(back->holds.size(), 2u);
    EXPECT_EQ(back->holds[0].segment, 5);
    EXPECT_TRUE(back->holds[0].ch2);
    EXPECT_FLOAT_EQ(back->holds[0].tolerance, 1.5f);
    EXPECT_FALSE(back->holds[1].ch2);
}

TEST(ProgramFile, SegmentNumbersDecideWhatIsPassed)
{
    // Only segments 2 and 5 have lines. The parser must take the number from the line, not from
    // its position.
    const QByteArray data = "000000\r\n02,-05.00,015.00,00:10:00,04\r\n05, 30.00,050.00,00:00:10,00\r\n";
    const auto f = ParseProfileFile(data, 39);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->segments.size(), 2u);
    // The index in the vector is not the segment number: entry 0 is segment 2.
    EXPECT_EQ(f->segments[0].segment, 2);
    EXPECT_DOUBLE_EQ(f->segments[0].air, -5.0);
    EXPECT_EQ(f->segments[0].programChange, 0x04);
    EXPECT_EQ(f->segments[1].segment, 5);
    // 3 and 4 are skipped over; 0 and 1 are not reached either.
    EXPECT_EQ(std::count(f->passed.begin(), f->passed.end(), 3), 0);
    EXPECT_EQ(std::count(f->passed.begin(), f->passed.end(), 4), 0);
    // With 39 segments the highest number is 38, so the passed list runs on to the panel's end
    // after the last line of the file.
    EXPECT_EQ(f->passed.back(), 38);
}

TEST(ProgramFile, FewerSegmentsThanThePanelKeepTheirHoldBlock)
{
    ProgramModel m;
    m.SegmentCount = 39;
    m.From = 7;
    m.HoldForControl[3] = true;
    // Saved from a 39-segment panel, opened on one with 61.
    const auto f = ParseProfileFile(BuildProfileFile(m, segmentValues(39)), 61);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->segments.size(), 39u);
    ASSERT_EQ(f->holds.size(), 1u);
    EXPECT_EQ(f->holds[0].segment, 3);
    // More segment lines than the panel holds: the rest are ignored.
    const auto g = ParseProfileFile(BuildProfileFile(m, segmentValues(45)), 39);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->segments.size(), 39u);
}

TEST(ProgramFile, AcceptedFixtures)
{
    const auto lf = ParseProfileFile(fixture("lf-line-ends-two-segments.txt"), 40);
    ASSERT_TRUE(lf);
    EXPECT_EQ(lf->segments.size(), 2u);
    // The change byte is read as two hexadecimal digits: the expected value is 0x14, decimal 20.
    EXPECT_EQ(lf->segments[1].programChange, 0x14);
    const auto rangeOnly = ParseProfileFile(fixture("range-line-only.txt"), 40);
    // A file may stop after its range line; it parses to a result with no segments, which differs
    // from a refusal.
    ASSERT_TRUE(rangeOnly);
    EXPECT_TRUE(rangeOnly->segments.empty());
}

TEST(ProgramFile, BrokenFilesAreRefusedWhole)
{
    // One bad field must refuse the entire file, and each refusal must also fill in a reason. The
    // fixture name is streamed into both checks so a failure tells which file caused it.
    for (const char *name : {"empty-file.txt", "range-beyond-panel.txt", "segment-number-above-60.txt",
                             "program-change-hex-letters.txt", "hold-tolerance-not-a-number.txt",
                             "cut-segment-line.txt", "range-with-comma.txt", "air-set-point-not-a-number.txt",
                             "binary-garbage.txt", "segment-time-99-99-99.txt", "segment-minutes-60.txt",
                             "air-set-point-beyond-any-panel.txt"}) {
        QString why;
        EXPECT_FALSE(ParseProfileFile(fixture(name), 40, &why)) << name;
        EXPECT_FALSE(why.isEmpty()) << name;
    }
    // The reason pointer is optional and is left out here. The data is one byte longer than the
    // size limit.
    EXPECT_FALSE(ParseProfileFile(QByteArray(MaxProfileFileBytes + 1, 'x'), 40));
}
