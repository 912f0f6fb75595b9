/*
 * Checks the conversions between memory read as hex text and the values the program works with:
 * signed hundredths, single bytes, packed ASCII, the tune mask and flag bits. Where a decoder
 * needs a complete word, a text of another length is expected to be refused rather than read in
 * part. Encoding and decoding are also run back to back for hundredths, so a change to one side
 * alone shows up here.
 */
#include "link/memorymap.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

struct Fixed100Case {
    const char *name;
    const char *hex;
    std::optional<double> value;
};

TEST(MemoryMap, Fixed100DecodesSignedHundredthsAndRefusesIncompleteWords)
{
    // The four digits are a two's-complement count of hundredths: 0929 is 2345, so 23.45, and FC18
    // is -1000, so -10.
    const Fixed100Case cases[] = {
        {"positive", "0929", 23.45},
        {"lowercase", "fc18", -10.0},
        {"minusOneHundredth", "FFFF", -0.01},
        {"mostNegative", "8000", -327.68},
        {"zero", "0000", 0.0},
        {"threeDigitsIsAPartialRead", "092", std::nullopt},
        {"notHex", "09G9", std::nullopt},
        {"empty", "", std::nullopt},
        {"fiveDigits", "09290", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto v = mem::decodeFixed100(QString::fromLatin1(c.hex));
        ASSERT_EQ(v.has_value(), c.value.has_value());
        if (v) {
            EXPECT_DOUBLE_EQ(*v, *c.value);
        }
    }
}

TEST(MemoryMap, Fixed100EncodesRoundedHundredthsWithinSixteenBits)
{
    EXPECT_EQ(mem::encodeFixed100(23.45), QStringLiteral("0929"));
    EXPECT_EQ(mem::encodeFixed100(-0.01), QStringLiteral("FFFF"));
    EXPECT_EQ(mem::encodeFixed100(-10), QStringLiteral("FC18"));
    // In doubles 0.285 * 100 falls just under 28.5, so rounding that product as it stands would
    // give 28, 001C.
    EXPECT_EQ(mem::encodeFixed100(0.285), QStringLiteral("001D")); // the decimal meant, 29 hundredths
    EXPECT_EQ(mem::encodeFixed100(327.67), QStringLiteral("7FFF"));
    // 327.68 needs 32768, one past 7FFF; written as 8000 it would read back as -327.68.
    EXPECT_FALSE(mem::encodeFixed100(327.68));
    EXPECT_FALSE(mem::encodeFixed100(-327.69));
    EXPECT_FALSE(mem::encodeFixed100(std::nan("")));
    for (double v : {-50.0, -0.5, 0.0, 12.34, 99.9})
        EXPECT_DOUBLE_EQ(*mem::decodeFixed100(*mem::encodeFixed100(v)), v);
}

TEST(MemoryMap, HexByteIsTheAddressedByteOfACompleteRead)
{
    // Reading B614 answers OPTIONS first and B615's first byte second.
    EXPECT_EQ(mem::decodeHexByte(QStringLiteral("8007")), 0x80);
    EXPECT_EQ(mem::decodeHexByte(QStringLiteral("0080")), 0x00);
    EXPECT_FALSE(mem::decodeHexByte(QStringLiteral("80")));
    EXPECT_FALSE(mem::decodeHexByte(QString()));
    EXPECT_EQ(mem::encodeHexByte(0x0A), QStringLiteral("0A"));
    // Setting a flag must keep the bits already there, 0x40 here; the line below clears 0x40 and
    // must leave 80.
    EXPECT_EQ(mem::encodeHexByte(mem::withBits(0x40, mem::TkAutoModeChangeDisabled, true)), QStringLiteral("C0"));
    EXPECT_EQ(mem::encodeHexByte(mem::withBits(0xC0, 0x40, false)), QStringLiteral("80"));
}

TEST(MemoryMap, AsciiHexPacksTwoDigitsPerCharacter)
{
    EXPECT_EQ(mem::decodeAsciiHex(QStringLiteral("30383032323836")), QStringLiteral("0802286"));
    EXPECT_EQ(mem::decodeAsciiHex(QStringLiteral("3530336d")), QStringLiteral("503m"));
    EXPECT_EQ(mem::decodeAsciiHex(QString()), QString());
    EXPECT_EQ(mem::decodeAsciiHex(QStringLiteral("4100"))->size(), 2); // NUL stays
    EXPECT_FALSE(mem::decodeAsciiHex(QStringLiteral("414")));
    EXPECT_FALSE(mem::decodeAsciiHex(QStringLiteral("4X42")));
    // The text is filled up to 4 characters with spaces, code 20.
    EXPECT_EQ(mem::encodeAsciiHex(QStringLiteral("AB"), 4), QStringLiteral("41422020"));
    EXPECT_EQ(mem::encodeAsciiHex(QStringLiteral("\x0A")), QStringLiteral("0A")); // two digits even below 16
}

TEST(MemoryMap, TuneMaskItemsCountFromTheHighBitOfTheFirstWord)
{
    // The first word is the upper half, so the mask is 0x80000001. Item i is bit 31 - i: item 16
    // below is bit 15, 0x00008000.
    const auto m = mem::tuneMaskFromWords(QStringLiteral("8000"), QStringLiteral("0001"));
    ASSERT_TRUE(m);
    EXPECT_TRUE(mem::tuneItemSet(*m, 0));
    EXPECT_TRUE(mem::tuneItemSet(*m, 31));
    for (int i = 1; i < 31; ++i)
        EXPECT_FALSE(mem::tuneItemSet(*m, i)) << i;
    EXPECT_EQ(mem::withTuneItem(0, 16, true), 0x00008000u);
    EXPECT_EQ(mem::withTuneItem(*m, 0, false), 0x00000001u);
    EXPECT_FALSE(mem::tuneMaskFromWords(QStringLiteral("8000"), QStringLiteral("01")));
    EXPECT_STREQ(mem::TuneMenuMasks[4].high, "C645");
}

TEST(MemoryMap, ByteAndWordRegionsFollowTheAddressText)
{
    // The written form counts: 0014 is a byte address, 14 is not. B5FF and B600 pin the edge
    // between words and bytes.
    struct Case {
        const char *addr;
        bool bytes;
    } cases[] = {{"000E", true}, {"0014", true}, {"B600", true}, {"C645", true}, {"FFFF", true},
                 {"2005", false}, {"207A", false}, {"B5FF", false}, {"14", false}};
    for (const auto &c : cases)
        EXPECT_EQ(mem::isPanelByteAddress(QString::fromLatin1(c.addr)), c.bytes) << c.addr;
}

TEST(MemoryMap, ModeEnableBitsShiftFromBit8)
{
    // RhCascade sits at bit 8 itself, TempOnly four places higher at bit 12, and Programmable next
    // to it at bit 13.
    EXPECT_EQ(mem::modeEnableBit(mem::ModeEnable::RhCascade), 0x0100);
    EXPECT_EQ(mem::modeEnableBit(mem::ModeEnable::TempOnly), 0x1000);
    EXPECT_EQ(mem::modeEnableBit(mem::ModeEnable::Programmable), 0x2000);
}

} // namespace
