/*
 * Drives a RegisterEditor against a scripted channel and checks what it puts on the wire, what it
 * shows and when it refuses. Tests fill the editor's panel or board fields, call a read or write,
 * then compare the commands recorded by the channel with the address, data, suffix and scroll the
 * editor leaves behind. The panel side speaks ?MM and =MM, the board side ?AM and =AM. Register
 * contents come from the rig's unit maps, so an erased entry stands for a register that does not
 * answer.
 */
#include "stateaccess.h"
#include "configrig.h"
#include "platform/dialogs.h"
#include "configuration/registerlabels.h"
#include "link/accesscodes.h"
#include "link/unitwrite.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::conf;
using namespace kv::test;

namespace {

// GoogleTest builds a fresh fixture for each test, so sent commands, dialogs and scroll positions
// do not carry over. Members are built in declaration order: ed takes the rig's channel and state,
// so rig has to stay above it.
struct EditorTest : ::testing::Test {
    ConfigRig rig;
    // Counts calls of the callback given to ed, which is how a test sees that the editor asked for
    // the serial number again.
    int serialReads = 0;
    RegisterEditor ed{rig.channel, test::linkControl(rig.state), rig.services, [this] { ++serialReads; }};
};

TEST_F(EditorTest, ScrollPositionsStandForAddresses)
{
    // Two address ranges share one scroll bar: 0 to 166 map to B600h plus the position, 167 to 511
    // to 2000h plus the position less 167. So 511 gives 2000h + 344 = 2158h. Both ends of each
    // range are listed and checked in both directions.
    const std::pair<int, int> panel[] = {{0, 0xB600}, {166, 0xB6A6}, {167, 0x2000}, {511, 0x2158}};
    for (const auto &[pos, addr] : panel) {
        EXPECT_EQ(RegisterEditor::panelAddressOfPosition(pos), addr);
        EXPECT_EQ(RegisterEditor::panelPositionOfAddress(addr), pos);
    }
    // Between and outside the ranges the thumb stays, so the box never shows another address.
    for (int addr : {0x0014, 0x1F59, 0x1FFF, 0xB6A7, 0xB7FF, 0x2159})
        EXPECT_EQ(RegisterEditor::panelPositionOfAddress(addr), std::nullopt) << addr;
    // At 167 the drag text is still B600h plus the position (167 is A7h), while
    // panelAddressOfPosition gives 2000h there.
    EXPECT_EQ(RegisterEditor::panelDragAddress(167), QStringLiteral("B6A7"));

    rig.unit.board[QStringLiteral("1190")] = QStringLiteral("1234");
    // The board bar counts from 1000h: 400 is 190h, so the address is 1190. Setting the position
    // also reads the register, with no separate read call.
    ed.setBoardScroll(400);
    EXPECT_EQ(ed.board.address, QStringLiteral("1190"));
    EXPECT_EQ(ed.board.data, QStringLiteral("1234"));
}

TEST_F(EditorTest, TypedAddressesAreReadAndMoveTheThumbWhenInRange)
{
    rig.unit.panel[QStringLiteral("0014")] = QStringLiteral("0102");
    rig.unit.panel[QStringLiteral("2005")] = QStringLiteral("0300");
    // Short input is padded to four digits before it is sent. 0014 lies in neither scroll range,
    // so the thumb stays at 0 although the read itself succeeds.
    ed.panel.address = QStringLiteral("14");
    ed.ReadPanelRegister();
    EXPECT_EQ(ed.panel.address, QStringLiteral("0014"));
    EXPECT_EQ(rig.channel.sent.last(), wire("?MM 0014"));
    EXPECT_EQ(ed.panel.scroll, 0);
    EXPECT_EQ(ed.panel.data, QStringLiteral("0102"));

    ed.panel.address = QStringLiteral("2005");
    ed.ReadPanelRegister();
    EXPECT_EQ(ed.panel.scroll, 172);
    // Lower-case input is accepted and shown in capitals; B614h less B600h is 14h, which is
    // position 20.
    ed.panel.address = QStringLiteral("b614");
    ed.ReadPanelRegister();
    EXPECT_EQ(ed.panel.scroll, 20);
    EXPECT_EQ(ed.panel.address, QStringLiteral("B614"));
    EXPECT_TRUE(rig.timer1.isEnabled());

    // Text that is no address never reaches the wire.
    rig.channel.sent.clear();
    ed.panel.address = QStringLiteral("=SR");
    ed.ReadPanelRegister();
    EXPECT_TRUE(rig.channel.sent.isEmpty());
    EXPECT_EQ(rig.dialogs.countMessages(BadAddressText), 1);
}

TEST_F(EditorTest, ValueDisplay)
{
    struct Case {
        const char *stored;
        bool decimal, ascii;
        const char *shown;
        const char *suffix;
    };
    // Decimal takes the word as signed 16-bit, so FFFF is -1 and 8000 is -32768. ASCII takes one
    // byte per character: 41h 42h is AB. The ASCII form keeps the suffix h, and an unanswered read
    // has none.
    const Case cases[] = {
        {"FFFF", true, false, "-1", "d"},    {"8000", true, false, "-32768", "d"}, {"FFFF", false, false, "FFFF", "h"},
        {"4142", false, true, "AB", "h"},    {"12FFFF", false, false, "FFFF", "h"}, // longer reply: its last four
        // Unanswered: no value at all, in no form.
        {nullptr, true, false, "no answer", ""}, {nullptr, false, false, "no answer", ""},
        {nullptr, false, true, "no answer", ""},
    };
    for (const Case &c : cases) {
        if (c.stored)
            rig.unit.panel[QStringLiteral("2010")] = QString::fromLatin1(c.stored);
        else
            rig.unit.panel.erase(QStringLiteral("2010"));
        ed.panel.address = QStringLiteral("2010");
        ed.panel.decimal = c.decimal;
        ed.panel.ascii = c.ascii;
        ed.ReadPanelRegister();
        EXPECT_EQ(ed.panel.data, QString::fromLatin1(c.shown)) << (c.stored ? c.stored : "none");
        EXPECT_EQ(ed.panel.suffix, QString::fromLatin1(c.suffix));
    }
}

TEST_F(EditorTest, AccessCodesAreNeverShown)
{
    rig.unit.panel[QStringLiteral("2066")] = QStringLiteral("3132");
    ed.panel.address = QStringLiteral("2066");
    // Both display forms are tried, since a mask applied in only one of them would let the code
    // through in the other.
    for (bool ascii : {false, true}) {
        ed.panel.ascii = ascii;
        ed.ReadPanelRegister();
        EXPECT_EQ(ed.panel.data, MaskedValue);
    }
}

TEST_F(EditorTest, WriteEntries)
{
    struct Case {
        const char *entry;
        bool decimal, ascii;
        const char *sent; // nullptr: refused
    };
    // Decimal entries become a 16-bit two's complement word, so -1 goes out as FFFF and 255 as
    // 00FF, while 65536 needs a seventeenth bit and is refused. The entry with a carriage return
    // must be refused because the return ends a command, and =SR would reach the unit as a second
    // one.
    const Case cases[] = {
        {"-1", true, false, "=MM 2010 FFFF"},  {"-32768", true, false, "=MM 2010 8000"},
        {"255", true, false, "=MM 2010 00FF"}, {"0", true, false, "=MM 2010 0000"},
        {"AB", false, true, "=MM 2010 4142"},  {"1a2B", false, false, "=MM 2010 1A2B"},
        {"12.5", true, false, nullptr},        {"65536", true, false, nullptr},
        {"12\r=SR", false, false, nullptr},    {"ABCDEFGHI", false, true, nullptr},
    };
    for (const Case &c : cases) {
        rig.channel.sent.clear();
        ed.panel.address = QStringLiteral("2010");
        ed.panel.entry = QString::fromLatin1(c.entry);
        ed.panel.decimal = c.decimal;
        ed.panel.ascii = c.ascii;
        const bool written = ed.WritePanelRegister();
        EXPECT_EQ(written, c.sent != nullptr) << c.entry;
        if (c.sent) {
            // value() yields an empty string when nothing was sent, so a missing command fails the
            // comparison instead of indexing past the end.
            EXPECT_EQ(rig.sentTexts().value(0), QString::fromLatin1(c.sent));
            EXPECT_EQ(rig.sentTexts().value(1), QStringLiteral("?MM 2010")); // the value read back
        } else {
            EXPECT_TRUE(rig.channel.sent.isEmpty()) << c.entry;
        }
        // Checked for refused entries too: an early return must leave the timer running and no
        // long operation marked.
        EXPECT_TRUE(rig.timer1.isEnabled());
        EXPECT_FALSE(rig.state.link.LongOperation);
    }
}

TEST_F(EditorTest, SerialIsReadAgainAfterAWriteAtB600Only)
{
    ed.panel.address = QStringLiteral("B600");
    ed.panel.ascii = true;
    ed.panel.entry = QStringLiteral("0802999");
    EXPECT_TRUE(ed.WritePanelRegister());
    // Each character becomes its ASCII code in two hex digits (0 is 30, 8 is 38), so seven
    // characters make fourteen digits.
    EXPECT_EQ(rig.sentTexts().value(0), QStringLiteral("=MM B600 30383032393939"));
    EXPECT_EQ(serialReads, 1);
    ed.panel.address = QStringLiteral("B608");
    ed.panel.ascii = false;
    ed.panel.entry = QStringLiteral("0100");
    ed.WritePanelRegister();
    EXPECT_EQ(serialReads, 1);
    // More than seven characters never go to the serial number.
    ed.panel.address = QStringLiteral("B600");
    ed.panel.ascii = true;
    ed.panel.entry = QStringLiteral("08029991");
    EXPECT_FALSE(ed.WritePanelRegister());
}

TEST_F(EditorTest, WriteGoesOutWhilePollingIsStopped)
{
    test::writableLink(rig.state).CommStopped = true;
    // Stays empty until an =AM command goes out. An empty optional does not equal false, so the
    // comparison below also fails if no write was sent.
    std::optional<bool> stoppedAtWrite;
    rig.channel.onSend = [&](const QString &c) {
        if (c.startsWith(QLatin1String("=AM")))
            stoppedAtWrite = rig.state.link.CommStopped;
    };
    ed.board.address = QStringLiteral("105C");
    ed.board.entry = QStringLiteral("0100");
    ed.WriteBoardRegister();
    EXPECT_EQ(stoppedAtWrite, false);
    // The stop is lifted for the write and must be back in force afterwards.
    EXPECT_TRUE(rig.state.link.CommStopped);
    EXPECT_EQ(rig.unit.board[QStringLiteral("105C")], QStringLiteral("0100"));
}

TEST_F(EditorTest, ListClicksJumpOnlyWhenThePositionChanges)
{
    ed.panelListClicked(0); // B600: the thumb is there already
    ed.boardListClicked(0); // 1001 likewise
    EXPECT_TRUE(rig.channel.sent.isEmpty());

    const QStringList &panel = PanelRegisterLabels();
    const int row2005 = FirstRowOfAddress(panel, 0x2005);
    ed.panelListClicked(row2005);
    EXPECT_EQ(rig.sentTexts(), QStringList{QStringLiteral("?MM 2005")});
    EXPECT_EQ(ed.panel.scroll, 172);

    rig.channel.sent.clear();
    ed.boardListClicked(47); // 1030 force_wo
    ed.boardListClicked(57); // 1030 mod_tbl: the same address, nothing read
    EXPECT_EQ(rig.sentTexts(), QStringList{QStringLiteral("?AM 1030")});
}

// After reading one word, an unanswered read of the next shows no value rather than the last
// one under the new address; a write the unit did not take is reported, not taken for done.
TEST_F(EditorTest, UnansweredReadsAndWritesAreNeverShownAsValues)
{
    rig.unit.panel[QStringLiteral("2006")] = QStringLiteral("1234");
    rig.unit.panel.erase(QStringLiteral("2007"));
    ed.panel.address = QStringLiteral("2006");
    ed.ReadPanelRegister();
    EXPECT_EQ(ed.panel.data, QStringLiteral("1234"));
    ed.panel.address = QStringLiteral("2007");
    ed.ReadPanelRegister();
    EXPECT_EQ(ed.panel.data, NoAnswerText);
    EXPECT_EQ(ed.panel.suffix, QString());

    auto inner = rig.channel.answer;
    // Only =MM goes unanswered; reads still reach the copied handler, so the read-back after the
    // failed write gets 1234. inner is captured by value because channel.answer is being replaced
    // and the rig outlives this local.
    rig.channel.answer = [inner](const QString &cmd) -> std::optional<QString> {
        if (cmd.startsWith(QLatin1String("=MM")))
            return std::nullopt;
        return inner(cmd);
    };
    ed.panel.address = QStringLiteral("2006");
    ed.panel.entry = QStringLiteral("00FF");
    // Cleared so that the count below covers this write alone.
    rig.dialogs.clear();
    EXPECT_FALSE(ed.WritePanelRegister());
    EXPECT_EQ(ed.panel.data, QStringLiteral("1234")); // the unit's value, read back
    EXPECT_EQ(rig.dialogs.countMessages(WriteNotConfirmedNotice), 1);
}

} // namespace
