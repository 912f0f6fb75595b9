/*
 * Checks the label tables behind the register lists: their size, order and sample texts, and the
 * lookups between rows and addresses. RowAddress takes the address from a label's leading hex
 * digits, and FirstRowOfAddress finds the first row with a given address. Row numbers are tied to
 * addresses by arithmetic, so a row inserted or dropped in the middle shows up.
 */
#include "configuration/registerlabels.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kv::conf;

TEST(RegisterLabels, TablesHaveTheirRowsInOrder)
{
    const QStringList &panel = PanelRegisterLabels();
    // Asserted rather than expected, because the fixed indexes below need a list of full length.
    ASSERT_EQ(panel.size(), PanelLabelRows);
    EXPECT_EQ(panel.first(), QStringLiteral("B600 - Serial Number (ASCII) *"));
    EXPECT_EQ(panel[52], QStringLiteral("B6A6 - SWITCH16"));
    EXPECT_EQ(panel[53], QStringLiteral("2000 - SCN_C1A     ;'Ch1A out:      xx.x%',0  ;(2016)"));
    EXPECT_EQ(panel.last(), QStringLiteral("207A - MODE_EN"));
    // One row per RAM word 2000..207A without a gap.
    for (int a = 0x2000; a <= 0x207A; ++a)
        EXPECT_EQ(RowAddress(panel[53 + a - 0x2000]), a) << a;

    const QStringList &slots_ = BoardRegLabels();
    ASSERT_EQ(slots_.size(), BoardLabelSlots);
    EXPECT_FALSE(slots_[255].isEmpty());
    EXPECT_TRUE(slots_[256].isEmpty());
    const QStringList rows = BoardRegisterRows();
    ASSERT_EQ(rows.size(), BoardLabelRows);
    EXPECT_EQ(rows[0], QStringLiteral("1001 - Firmware Version"));
    EXPECT_EQ(rows[47], QStringLiteral("1030 - force_wo"));
    EXPECT_EQ(rows[56], QStringLiteral("1039 - mod_tbl"));
    // In the rows sampled up to 1039 the index is the address less 1001h: 1030 is row 47 and 1039
    // row 56. The second 1030 at row 57 shifts what follows by one, which makes 103A row 58.
    EXPECT_EQ(rows[57], QStringLiteral("1030 - mod_tbl"));
    EXPECT_EQ(rows[58], QStringLiteral("103A - mod_tbl"));
    EXPECT_EQ(rows[QvxManualRow2], QStringLiteral("10FE - QVX 2 Manual sp"));
    EXPECT_EQ(rows[QvxManualRow6], QStringLiteral("10FF - QVX 6 Manual sp"));
    EXPECT_EQ(rows[FirstRowOfAddress(rows, 0x108B)], QStringLiteral("108B - mod_dat+0"));
    // The offset in the label counts bytes: 10DA is 79 words past 108B, and 2 x 79 = 158.
    EXPECT_EQ(rows[FirstRowOfAddress(rows, 0x10DA)], QStringLiteral("10DA - mod_dat+158"));
    EXPECT_EQ(rows[FirstRowOfAddress(rows, 0x10EC)], QStringLiteral("10EC - reserved"));
    // From 103A on the row index is the address minus 1000h.
    for (int a = 0x103A; a <= 0x10FF; ++a)
        EXPECT_EQ(RowAddress(rows[a - 0x1000]), a) << a;
}

TEST(RegisterLabels, RowAddresses)
{
    const QStringList &panel = PanelRegisterLabels();
    // Seven rows share B635, so an address alone does not identify a row.
    int b635 = 0;
    for (const QString &r : panel)
        b635 += RowAddress(r) == 0xB635 ? 1 : 0;
    EXPECT_EQ(b635, 7);
    EXPECT_EQ(RowAddress(QStringLiteral("b65E - '****LOW WATER'         v.502 *")), 0xB65E);
    const QStringList rows = BoardRegisterRows();
    // A stored 1030 selects the force row, never the second row of 1030; 1005 row 4.
    EXPECT_EQ(FirstRowOfAddress(rows, 0x1030), 47);
    EXPECT_EQ(FirstRowOfAddress(rows, 0x1005), 4);
    EXPECT_EQ(FirstRowOfAddress(rows, 0x2076), -1);
    EXPECT_EQ(RowAddress(QStringLiteral("xy")), std::nullopt);
    EXPECT_EQ(RowAddress(QStringLiteral("12G4 - x")), std::nullopt);
}

TEST(RegisterLabels, AccessCodeRowsShowNoCode)
{
    const QStringList &panel = PanelRegisterLabels();
    for (int a = 0x2066; a <= 0x2069; ++a) {
        // Address 2000 sits at row 53, so 2066 to 2069 are rows 155 to 158.
        const QString row = panel[53 + a - 0x2000];
        EXPECT_EQ(RowAddress(row), a);
        EXPECT_TRUE(row.contains(QStringLiteral("'**'"))) << row.toStdString();
        EXPECT_FALSE(row.contains(QRegularExpression(QStringLiteral("'[0-9]{2}'"))));
    }
}
