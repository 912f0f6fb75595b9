/*
 * Checks the arithmetic behind link readings: formula tokens, temperature units, dew point,
 * deviation of samples, and the formulas that turn a reply into display text. For dew point,
 * deviation and reply formulas, input that yields no number is expected to give an empty optional.
 * ApplyReplyFormula gets two tests: one fixes its answers and refusals, the other runs long
 * formulas at two lengths and compares counted characters, which don't depend on the machine's
 * speed.
 */
#include "link/linkmath.h"
#include "testtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

using namespace kv;

namespace {
using kv::test::q;
} // namespace

TEST(LinkMath, FormulaTokens)
{
    // Case matters, so Left and HEX2DEC are no tokens, and the operator in 100- counts although
    // digits stand before it.
    struct Case { const char *text; bool token; };
    const Case cases[] = {
        {"100", false}, {"100-", true}, {"*", true}, {"/", true}, {"+", true}, {"left", true},
        {"right", true}, {"hex2dec", true}, {"\r", true}, {"Left", false}, {"HEX2DEC", false},
        {"lef", false}, {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsFormulaToken(q(c.text)), c.token) << c.text;
}

TEST(LinkMath, TemperatureUnits)
{
    EXPECT_DOUBLE_EQ(CelsiusToFahrenheit(25), 77);
    EXPECT_DOUBLE_EQ(CelsiusToFahrenheit(-40), -40);
    EXPECT_DOUBLE_EQ(FahrenheitToCelsius(212), 100);
    EXPECT_NEAR(FahrenheitToCelsius(CelsiusToFahrenheit(23.45)), 23.45, 1e-12);
}

TEST(LinkMath, DewPoint)
{
    const auto dp = DewPoint(25, 50);
    ASSERT_TRUE(dp);
    EXPECT_NEAR(dp->toDouble(), 13.84, 0.01);
    // At saturation the dew point is the air temperature.
    EXPECT_NEAR(DewPoint(30, 100)->toDouble(), 30, 1e-4);
    EXPECT_FALSE(DewPoint(25, 0));
    EXPECT_FALSE(DewPoint(25, -3));
    EXPECT_FALSE(DewPoint(std::nan(""), 50));
    EXPECT_FALSE(DewPoint(-237.7, 50)); // a division by zero, not a number
}

TEST(LinkMath, StatisticsOfTheLastSamples)
{
    const std::vector<double> spread{2, 4, 4, 4, 5, 5, 7, 9};
    // The mean is 40 / 8 = 5, and the squared deviations 9 + 1 + 1 + 1 + 0 + 0 + 4 + 16 add up to
    // 32.
    EXPECT_NEAR(*StdDev(spread), std::sqrt(32.0 / 7.0), 1e-12); // sample deviation: n - 1
    const std::vector<double> flat(60, 23.4);
    EXPECT_NEAR(*StdDev(flat), 0, 1e-12);
    EXPECT_FALSE(StdDev(std::vector<double>{5}));
    EXPECT_FALSE(StdDev(std::vector<double>{}));

    EXPECT_EQ(SigmaRatio(0, 0.1), 100);
    // The first argument is the divisor, as 0.1 / 0.05 = 2 shows below. Near zero the answer is a
    // fixed 100, where 0.1 / 9e-6 would give about 11111.
    EXPECT_EQ(SigmaRatio(9e-6, 0.1), 100);
    EXPECT_DOUBLE_EQ(SigmaRatio(0.05, 0.1), 2);
    EXPECT_EQ(SigmaRatio(*StdDev(flat), 0.1), 100);
}

TEST(LinkMath, ReplyFormulas)
{
    struct Case { const char *name; const char *reply; const char *formula; std::optional<const char *> result; };
    // Each step works on the result of the one before: 1F40 is 8000, / 100 gives 80, - 30 gives
    // 50.00. A computed number has two decimals and at least two digits before the point, so 1.255
    // reads 01.26; left or right alone, and an empty formula, hand back plain text such as 12 or
    // 42.
    const Case cases[] = {
        {"board temperature", "1F40", ";hex2dec/100-30.0\r", "50.00"},
        {"zero after offset", "0BB8", ";hex2dec/100-30.0\r", "00.00"},
        {"percent of full scale", "8000", ";hex2dec*100/65536\r", "50.00"},
        {"negative result", "0000", ";hex2dec-5\r", "-05.00"},
        {"hex2dec alone", "0005", ";hex2dec\r", "05.00"},
        {"lower-case hex", "1f40", ";hex2dec/100\r", "80.00"},
        {"decimal reply", "25.5", ";*2\r", "51.00"},
        {"plus", "1", ";+0.255\r", "01.26"},
        {"left", "12345", ";left,2\r", "12"},
        {"right", "12345", ";right,3\r", "345"},
        {"left then arithmetic", "12345", ";left,3/10\r", "12.30"},
        {"no CR at the end", "5000", ";/100", "50.00"},
        {"nothing to do", "42", ";\r", "42"},
        {"reply no number", "--.--", ";/100\r", std::nullopt},
        {"reply not hex", "ZZ", ";hex2dec\r", std::nullopt},
        {"cut hex reply", "1F4.", ";hex2dec/100\r", std::nullopt},
        {"divide by zero", "10", ";/0\r", std::nullopt},
        {"operand no number", "10", ";/abc\r", std::nullopt},
        {"empty operand", "10", ";+-5\r", std::nullopt},
        {"left without digit", "10", ";left\r", std::nullopt},
        {"empty reply", "", ";*2\r", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto r = ApplyReplyFormula(q(c.reply), q(c.formula));
        if (c.result) {
            ASSERT_TRUE(r) << c.name;
            EXPECT_EQ(*r, q(*c.result)) << c.name;
        } else {
            EXPECT_FALSE(r) << c.name << " gave " << r.value_or(QString()).toStdString();
        }
    }
}

// Long formulas cost work in proportion to their length: each family below took time growing with
// the square of its length when operands were grown a character at a time.
TEST(LinkMath, ReplyFormulaWorkGrowsLinearly)
{
    struct Family {
        const char *name;
        const char *reply;
        std::function<QString(int)> formula; // about n characters
        // With many operators, 4096 / 2 = 2048 additions of 1 give 2048.00; with hex2dec, 0010 is
        // 16 and 2048 - 4 = 2044 more make 2060.00.
        std::optional<const char *> result;  // at n = 4096
    };
    const Family families[] = {
        {"many operators", "0", [](int n) { return QStringLiteral("+1").repeated(n / 2) + QLatin1Char('\r'); }, "2048.00"},
        {"one long operand", "2", [](int n) { return QStringLiteral("*") + QStringLiteral("0").repeated(n - 2) + QStringLiteral("1\r"); }, "02.00"},
        {"many lefts, comma at the end", "12345", [](int n) { return QStringLiteral("l").repeated(n) + QStringLiteral(",1\r"); }, "1"},
        {"many rights, no token after", "12345", [](int n) { return QStringLiteral("r").repeated(n) + QStringLiteral(",2"); }, "45"},
        {"operator before text with no token", "5", [](int n) { return QStringLiteral("-") + QStringLiteral("lef").repeated(n / 3); }, std::nullopt},
        {"hex2dec and sums", "0010", [](int n) { return QStringLiteral("hex2dec") + QStringLiteral("+1").repeated(n / 2 - 4); }, "2060.00"},
    };
    for (const Family &f : families) {
        FormulaWork small, large;
        ApplyReplyFormula(q(f.reply), f.formula(1024), &small);
        const QString formula = f.formula(4096);
        const auto r = ApplyReplyFormula(q(f.reply), formula, &large);
        EXPECT_EQ(r.has_value(), f.result.has_value()) << f.name;
        if (r && f.result) {
            EXPECT_EQ(*r, q(*f.result)) << f.name;
        }
        EXPECT_LE(large.charsExamined, 8 * formula.size()) << f.name;
        // The formula is about four times as long, so linear work grows about fourfold and
        // quadratic work about sixteenfold; 5 lies between them.
        EXPECT_LE(large.charsExamined, 5 * small.charsExamined) << f.name;
        // A counter that stayed at 0 would pass both upper bounds, so the count must also reach
        // the formula's length.
        EXPECT_GE(large.charsExamined, formula.size()) << f.name << ": the count missed the formula";
    }
}
