// Unit text on its way into a record: whatever a unit (or anyone on port 10001) answers, what
// reaches an audit entry, a caption, an export or a data line is one printable line of bounded size.
#include "link/unittext.h"

#include <gtest/gtest.h>

using namespace kv;

// A run of unprintable characters becomes one blank, and a run at either end disappears. Real
// blanks are kept, which is why TANK DRY still has one on each side.
TEST(UnitText, NastyTextBecomesOnePrintableLine)
{
    struct Case {
        const char *name;
        QString in;
        QString out;
    };
    const Case cases[] = {
        {"plain serial", QStringLiteral("3160527"), QStringLiteral("3160527")},
        {"forged audit line", QStringLiteral("A\r\nB=C;"), QStringLiteral("A B=C;")},
        {"export separators", QStringLiteral("x\ty\r\n\r\nz"), QStringLiteral("x y z")},
        {"control runs at the ends", QStringLiteral("\r\n\x01 TANK DRY \x7f\n"), QStringLiteral(" TANK DRY ")},
        {"only controls", QStringLiteral("\r\n\t\x11"), QString()},
        {"DEL and C1 in the middle", QStringLiteral("a\x7f\u0085b"), QStringLiteral("a b")},
        {"beyond Latin-1", QStringLiteral("a\u2028b\u202Ec"), QStringLiteral("a b c")},
        {"Latin-1 letters kept", QStringLiteral("\u00B0C \u00E9"), QStringLiteral("\u00B0C \u00E9")},
        {"empty", QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CleanUnitText(c.in), c.out) << c.name;
}

TEST(UnitText, LengthIsCapped)
{
    const QString flood(64 * 1024, QLatin1Char('9'));
    EXPECT_EQ(CleanUnitText(flood).size(), UnitTextCap);
    EXPECT_EQ(CleanUnitText(flood, 7), QStringLiteral("9999999"));
    // The cap counts cleaned characters: cutting the raw text at four would leave only ab, while
    // cleaning first gives ab c.
    EXPECT_EQ(CleanUnitText(QStringLiteral("ab\r\ncdef"), 4), QStringLiteral("ab c"));
    // A value that is too long is replaced as a whole, not shortened, since cut digits would read
    // as a different number. Exactly UnitValueCap characters still pass.
    EXPECT_EQ(CleanUnitValue(flood), QStringLiteral("--.--"));
    EXPECT_EQ(CleanUnitValue(QString(UnitValueCap, QLatin1Char('1'))), QString(UnitValueCap, QLatin1Char('1')));
}

TEST(UnitText, ValuesForDataLines)
{
    struct Case {
        const char *name;
        QString in;
        QString out;
    };
    // Values are stricter than texts: one bad character turns the whole value into --.-- and
    // nothing is repaired. In the flipped byte case, 3 is 33 hex and becomes B3 with its top bit
    // set, a printable Latin-1 character that is refused all the same.
    const Case cases[] = {
        {"number", QStringLiteral("23.4"), QStringLiteral("23.4")},
        {"empty", QString(), QStringLiteral("--.--")},
        {"blank splits the line's fields", QStringLiteral("23 4"), QStringLiteral("--.--")},
        {"star marks a note line", QStringLiteral("*23"), QStringLiteral("--.--")},
        {"line break", QStringLiteral("23\r\n4"), QStringLiteral("--.--")},
        {"no-break space", QStringLiteral("23\u00A04"), QStringLiteral("--.--")},
        {"a byte flipped on the line", QStringLiteral("2\u00B3.4"), QStringLiteral("--.--")},
        {"delete", QStringLiteral("23\u007F"), QStringLiteral("--.--")},
        {"text kept", QStringLiteral("ON"), QStringLiteral("ON")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CleanUnitValue(c.in), c.out) << c.name;
}
