/*
 * Pins the conversions between the unit's hex words, fixed-decimal text and numbers, mostly
 * through tables of input and expected text. Readers of hex turn unreadable input into zero, while
 * formatters and encoders return an empty QString when there is no valid result. FormatStr and
 * ReplaceAll change the text they are given, so tests look at the argument afterwards as well.
 * FormatFixed2, FormatStr and HexToFixed2 form a chain from a value to its hex word and back, and
 * the last test sends hostile text through most of the functions.
 */
#include "link/conversions.h"
#include "testtext.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kv;

namespace {
using kv::test::q;
} // namespace

// The same word is read in two ways. HexToUnsigned gives at least four decimal digits, and
// HexToFixed2 takes a signed 16-bit count of hundredths: B600 is 46592, and 46592 - 65536 =
// -18944, which reads -189.44.
TEST(Conversions, HexReadings)
{
    struct Case { const char *hex; const char *unsignedText; const char *fixed2; };
    const Case cases[] = {
        {"0929", "2345", "23.45"},
        {"0005", "0005", "00.05"},
        {"B600", "46592", "-189.44"},
        {"2710", "10000", "100.00"},
        {"FFFF", "65535", "-00.01"},
        {"ffff", "65535", "-00.01"},
        {"FC18", "64536", "-10.00"},
        {"8000", "32768", "-327.68"},
        {"", "0000", "00.00"},
        {"zz12", "0000", "00.00"},       // no leading digit reads 0
        {"12G4", "0018", "00.18"},       // digits stop at the first other character
        {" 0929", "0000", "00.00"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(HexToUnsigned(q(c.hex)), q(c.unsignedText)) << c.hex;
        EXPECT_EQ(HexToFixed2(q(c.hex)), q(c.fixed2)) << c.hex;
    }
}

TEST(Conversions, HexToPercentAndNumbers)
{
    // The word is a share of full scale: 8000 is half, and 0100 is 256 of 65536, about 0.39. The
    // integer part is not padded here, unlike in HexToFixed2.
    EXPECT_EQ(HexToPercent(q("8000")), q("50.00"));
    EXPECT_EQ(HexToPercent(q("0100")), q("0.39"));
    EXPECT_EQ(HexToPercent(q("FFFF")), q("100.00"));
    EXPECT_EQ(HexToPercent(q("0000")), q("0.00"));
    EXPECT_EQ(HexToPercent(q("")), q("0.00"));

    // Unlike the signed readings, the place-value sum is never negative.
    EXPECT_EQ(HexToNumber(q("FFFF")), 65535);
    EXPECT_EQ(HexToNumber(q("1G")), 16); // a non-hex character is a 0 digit that keeps its place
    EXPECT_EQ(HexToNumber(q("")), 0);
    EXPECT_EQ(BinaryToNumber(q("1010")), 10);
    // The x counts as 0 and keeps its place: 4 + 0 + 1 = 5.
    EXPECT_EQ(BinaryToNumber(q("1x1")), 5);
    EXPECT_EQ(BinaryToNumber(q("")), 0);
}

TEST(Conversions, TextAndHexPairs)
{
    EXPECT_EQ(TextToHex(q("AB")), q("4142"));
    EXPECT_EQ(TextToHex(q("")), QString());
    EXPECT_EQ(HexToText(q("4142")), q("AB"));
    EXPECT_EQ(HexToText(q("")), QString());
    // A zero byte becomes a real character, so the result has length one and is not empty.
    EXPECT_EQ(HexToText(q("00")), QString(QChar(0)));
    EXPECT_EQ(HexToText(q("414")), q("A") + QChar(4)); // a last single digit is a character
    // A character beyond one byte turns into a question mark, 3F, so it cannot be recovered.
    EXPECT_EQ(TextToHex(QString(QChar(0x263A))), q("3F"));

    // Control characters keep two digits, so every code survives the round trip.
    QString all;
    for (int c = 0; c < 256; ++c)
        all += QChar(ushort(c));
    const QString hex = TextToHex(all);
    // 256 characters at two digits apiece. A code below 16 without its leading zero would shift
    // all the pairs after it.
    EXPECT_EQ(hex.size(), 512);
    EXPECT_TRUE(hex.startsWith(q("000102")));
    EXPECT_EQ(HexToText(hex), all);
}

// The width counts digits without the sign, so -5 at width 2 becomes -05. Text already wide
// enough, or a negative width, is left as it is.
TEST(Conversions, Padding)
{
    struct Case { const char *text; int width; const char *zero; };
    const Case cases[] = {
        {"5", 2, "05"}, {"678", 2, "678"}, {"A", 4, "000A"}, {"-5", 2, "-05"},
        {"-100", 4, "-0100"}, {"", 3, "000"}, {"7", -1, "7"}, {"-", 2, "-00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZeroPad(q(c.text), c.width), q(c.zero)) << c.text << " " << c.width;

    EXPECT_EQ(PadRight(q("AB"), 5), q("AB   "));
    // At most 20 blanks are added, so a width of 40 yields 22 characters here.
    EXPECT_EQ(PadRight(q("AB"), 40), q("AB") + QString(20, QLatin1Char(' ')));
    EXPECT_EQ(PadRight(q("ABCDEF"), 3), q("ABCDEF"));
    EXPECT_EQ(PadRight(q("AB"), -4), q("AB"));
}

TEST(Conversions, FixedAndDecimalFormats)
{
    struct Case { double v; const char *text; };
    const Case cases[] = {
        {12.5, "12.50"}, {3, "03.00"}, {0.25, "00.25"}, {-5, "-05.00"}, {100, "100.00"},
        {45.678, "45.68"},   // rounded, not a third decimal
        {45.675, "45.68"},   // the decimal meant, not its binary neighbour
        {1.005, "01.01"},
        {-0.001, "00.00"},   // rounds to zero: no minus
        {-327.68, "-327.68"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatFixed2(c.v), q(c.text)) << c.v;
    // NaN and infinity have no decimal form and give empty text.
    EXPECT_EQ(FormatFixed2(std::nan("")), QString());
    EXPECT_EQ(FormatFixed2(INFINITY), QString());

    // The second argument is the least number of integer digits, the third the number of decimals.
    // With no decimals the point goes too, so 7.6 becomes 8.
    EXPECT_EQ(FormatDecimal(0.123456, 1, 5), q("0.12346"));
    EXPECT_EQ(FormatDecimal(13.856, 1, 2), q("13.86"));
    EXPECT_EQ(FormatDecimal(-2.5, 2, 1), q("-02.5"));
    EXPECT_EQ(FormatDecimal(7.6, 1, 0), q("8"));
    // Too large to scale by its decimals: still digits, never "inf".
    for (const double huge : {1e300, -1e300}) {
        const QString text = FormatDecimal(huge, 2, 6);
        EXPECT_TRUE(IsNumericText(text)) << text.left(20).toStdString();
        EXPECT_TRUE(text.startsWith(huge < 0 ? q("-1000000") : q("1000000"))) << text.left(20).toStdString();
    }

    // This format has no padding and drops the noise of binary fractions, so 77.18000000000001
    // reads 77.18.
    EXPECT_EQ(PlainNumberText(77), q("77"));
    EXPECT_EQ(PlainNumberText(77.18000000000001), q("77.18"));
    EXPECT_EQ(PlainNumberText(12345678), q("12345678"));
    EXPECT_EQ(PlainNumberText(-0.0), q("0"));
    EXPECT_FALSE(PlainNumberText(0.00001234).contains(QLatin1Char('e')));
    // A reply beyond single precision has no text; it used to read "inf".
    EXPECT_EQ(PlainNumberText(1e39), QString());
    EXPECT_EQ(PlainNumberText(-1e39), QString());
}

// Blanks, tabs and line ends around a number are ignored, but inside it they are not. At least one
// digit is needed; exponents, hex prefixes and decimal commas are refused.
TEST(Conversions, NumericText)
{
    struct Case { const char *text; std::optional<double> value; };
    const Case cases[] = {
        {"12", 12}, {" 12.5 ", 12.5}, {"-.5", -0.5}, {"+3.", 3}, {"007", 7},
        {".", std::nullopt}, {"", std::nullopt}, {"1e5", std::nullopt}, {"12a", std::nullopt},
        {"--1", std::nullopt}, {"0x10", std::nullopt}, {"1,5", std::nullopt}, {"--.--", std::nullopt},
        {"1 2", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
        {"+", std::nullopt}, {"-", std::nullopt}, {"+.", std::nullopt}, {"1.2.3", std::nullopt},
        {".5.", std::nullopt}, {"+-1", std::nullopt}, {"1-", std::nullopt}, {"\t-7\r\n", -7},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(NumericValue(q(c.text)), c.value) << c.text;
        // The yes-or-no check must agree with the parser on each row.
        EXPECT_EQ(IsNumericText(q(c.text)), c.value.has_value()) << c.text;
    }
    // Digits of other scripts are not numbers on the wire.
    EXPECT_FALSE(IsNumericText(QString::fromUtf8("\u0661\u0662")));
}

TEST(Conversions, LimitsAndVersions)
{
    struct Limit { const char *text; bool ok; };
    // Both ends of the range, -50 and 99.9, are allowed, and the rows just outside them are not.
    const Limit limits[] = {
        {"99.9", true}, {"99.91", false}, {"-50", true}, {"-50.01", false}, {"100", false},
        {"0", true}, {"", false}, {"12a", false}, {" 25 ", true},
    };
    for (const auto &c : limits)
        EXPECT_EQ(IsValidLimit(q(c.text)), c.ok) << c.text;

    struct Version { const char *text; double number; };
    // The letter counts by its place in the alphabet, in hundredths: m is the 13th, so 503m is
    // 503.13. An upper-case N in front gives 2049 whatever follows, and text without a leading
    // whole number gives 0.
    const Version versions[] = {
        {"503m", 503.13}, {"12b", 12.02}, {"12B", 12.02}, {"12#", 12}, {"2050", 2050},
        {"N123", 2049}, {"Nx", 2049},
        {"n123", 0},   // only an upper-case N is the special case
        {"", 0}, {"abcm", 0}, {"m", 0}, {"5.5a", 0},
    };
    for (const auto &c : versions)
        EXPECT_DOUBLE_EQ(VersionToNumber(q(c.text)), c.number) << c.text;
    // This order is what a version cut-off at 503m relies on.
    EXPECT_LT(VersionToNumber(q("503l")), VersionToNumber(q("503m")));
}

// The point is removed from the text itself, then the digits become a 16-bit word: -05.00 turns
// into -0500, and 65536 - 500 = 65036 = FE0C. Callers that still need the original text must keep
// a copy.
TEST(Conversions, FormatStrEncodesHundredths)
{
    struct Case { const char *text; const char *hex; const char *after; };
    const Case cases[] = {
        {"23.45", "0929", "2345"}, {"25.50", "09F6", "2550"}, {"-00.05", "FFFB", "-0005"},
        {"-05.00", "FE0C", "-0500"}, {"-50.00", "EC78", "-5000"}, {"99.90", "2706", "9990"},
        {"12.00", "04B0", "1200"}, {"-00.00", "0000", "-0000"}, {"327.67", "7FFF", "32767"},
        {"-327.68", "8000", "-32768"}, {"5.00", "01F4", "500"},
    };
    for (const auto &c : cases) {
        QString text = q(c.text);
        EXPECT_EQ(FormatStr(text), q(c.hex)) << c.text;
        EXPECT_EQ(text, q(c.after)) << c.text;
        // A temporary cannot be changed in place, so this call takes the other overload, which
        // must give the same hex.
        EXPECT_EQ(FormatStr(q(c.text)), q(c.hex)) << c.text; // the copy form
    }
    // Not the "00.00" form, or beyond a signed word: nothing to send, text untouched.
    for (const char *bad : {"12.3", "327.68", "-327.69", "400.00", "abc", "", "1.", ".50", "+05.00",
                            "12.345", "99999999999999999999.00"}) {
        QString text = q(bad);
        EXPECT_EQ(FormatStr(text), QString()) << bad;
        EXPECT_EQ(text, q(bad)) << bad;
    }
    // The limits' own encoder chain: formatted value, then hex.
    EXPECT_EQ(FormatStr(FormatFixed2(-5)), q("FE0C"));
    EXPECT_EQ(HexToFixed2(FormatStr(FormatFixed2(-12.5))), q("-12.50"));
}

TEST(Conversions, CleaningAndReplacing)
{
    // The letters A and b keep their case; the x is dropped because it is no hex digit.
    EXPECT_EQ(KeepHexDigits(q("1A-2b:x")), q("1A2b"));
    EXPECT_EQ(KeepHexDigits(q("")), QString());

    QString date = q("03_05_2024");
    ReplaceAll(date, q("_"), q("/"));
    EXPECT_EQ(date, q("03/05/2024"));
    QString line = q("a b  c");
    ReplaceAll(line, q(" "), q("\t"));
    EXPECT_EQ(line, q("a\tb\t\tc"));
    QString same = q("aa");
    ReplaceAll(same, q("a"), q("aa")); // searches on after the replacement: no endless growth
    EXPECT_EQ(same, q("aaaa"));
    // An empty search text matches nothing and leaves the string alone.
    ReplaceAll(same, QString(), q("x"));
    EXPECT_EQ(same, q("aaaa"));
}

// Calls whose result is dropped only have to return without throwing. The checked ones keep a
// promise for any of these inputs: unsigned text has at least four characters and no minus, and
// HexToNumber does not go negative, even for 100000 digits.
TEST(Conversions, BadInputNeverThrowsAndKeepsInvariants)
{
    QString longText(100000, QLatin1Char('F'));
    const QString inputs[] = {
        QString(), q("\r\n"), QString(QChar(0)), q("-"), q("."), q("FFFFFFFFFFFFFFFF"), longText,
        QString::fromUtf8("\u00e9\u263a"), q("12.34.56"), q("1e400"), q("-999999999999.99"),
    };
    for (const QString &in : inputs) {
        EXPECT_NO_THROW({
            const QString u = HexToUnsigned(in);
            EXPECT_GE(u.size(), 4);
            EXPECT_FALSE(u.startsWith(QLatin1Char('-')));
            HexToFixed2(in);
            HexToPercent(in);
            HexToText(TextToHex(in));
            EXPECT_GE(HexToNumber(in), 0);
            BinaryToNumber(in);
            PadRight(in, 5);
            ZeroPad(in, 4);
            IsValidLimit(in);
            VersionToNumber(in);
            QString copy = in;
            FormatStr(copy);
            KeepHexDigits(in);
            NumericValue(in);
        });
    }
}
