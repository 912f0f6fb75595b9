// The logic of the advanced settings window's pages against a panel with plain memory.
#include "stateaccess.h"
#include "advancedrig.h"
#include "chamber-sim/chamber.h"
#include "chamber-sim/fault.h"
#include "link/conversions.h"
#include "link/unitwrite.h"
#include "advanced/backdoorsession.h"
#include "advanced/faultlabels.h"
#include "advanced/optionbits.h"
#include "advanced/programoptions.h"
#include "advanced/setpointlimits.h"
#include "advanced/tunemenu.h"
#include "advanced/unitvalues.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// ---- Set-point limits -------------------------------------------------------------------------

struct LimitCase {
    const char *name;
    // Index into SetPointLimitBoxes, which supplies the panel address and the audit text for the
    // box.
    int box;
    const char *typed;
    const char *sent;  // "" when nothing is written
    // What the box must display afterwards: the formatted entry if it was accepted, otherwise the
    // value read back from the unit.
    const char *shown;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a failing parameter. It
// has to stay in the namespace of the type, or the report falls back to a dump of bytes.
void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.name; }

class SetPointLimitCommit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SetPointLimitCommit, WritesValidLimitsAndRestoresTheUnitsValueOtherwise)
{
    const LimitCase &c = GetParam();
    AdvancedRig rig;
    // A rejected entry must come back as this 35.00, which differs from everything typed in the
    // cases, so a box that merely kept its text would be noticed.
    rig.unit.panel[q(SetPointLimitBoxes[c.box].word)] = q("0DAC"); // 35.00 held by the unit
    SetPointLimits limits(rig.parts);
    const QString shown = limits.CommitSetPointLimit(c.box, q(c.typed));
    EXPECT_EQ(shown, q(c.shown));
    // The audit entry goes with the write: a rejected entry leaves neither.
    if (*c.sent) {
        EXPECT_EQ(rig.writes(), QStringList{q(c.sent)});
        EXPECT_EQ(rig.audit.entries, QStringList{q(SetPointLimitBoxes[c.box].audit)});
    } else {
        EXPECT_TRUE(rig.writes().isEmpty());
        EXPECT_TRUE(rig.audit.entries.isEmpty());
    }
    // The timer must be running after a rejected entry as well as after a write.
    EXPECT_TRUE(rig.timer1.isEnabled());
}

// Limits travel as hundredths in a 16-bit two's complement word: 99.9 is 9990, hex 2706, and -50
// is -5000, hex EC78. Both ends of box 0's range are allowed, while 99.91 and -50.01 fall just
// outside and send nothing. Text shows at least two digits before the point, hence 05.00 and
// -00.05.
INSTANTIATE_TEST_SUITE_P(Cases, SetPointLimitCommit,
                         ::testing::Values(LimitCase{"TopOfRange", 0, "99.9", "=MM B69A 2706", "99.90"},
                                           LimitCase{"BottomOfRange", 0, "-50", "=MM B69A EC78", "-50.00"},
                                           LimitCase{"WholeNumberFormatted", 2, "12", "=MM B69E 04B0", "12.00"},
                                           LimitCase{"JustAboveTop", 0, "99.91", "", "35.00"},
                                           LimitCase{"Hundred", 0, "100", "", "35.00"},
                                           LimitCase{"JustBelowBottom", 0, "-50.01", "", "35.00"},
                                           LimitCase{"NotANumber", 6, "abc", "", "35.00"},
                                           LimitCase{"CascadeLow", 7, "5", "=MM B696 01F4", "05.00"},
                                           LimitCase{"NegativeSmall", 5, "-0.05", "=MM B6A4 FFFB", "-00.05"}),
                         [](const auto &info) { return std::string(info.param.name); });

// There is no comparison with the value already held: two equal commits give two writes and two
// entries. CommitValue on the unit values page behaves differently and skips an unchanged value.
TEST(SetPointLimits, AnUnchangedValueIsSentAndAuditedAgain)
{
    AdvancedRig rig;
    SetPointLimits limits(rig.parts);
    limits.CommitSetPointLimit(1, q("10.00"));
    limits.CommitSetPointLimit(1, q("10.00"));
    EXPECT_EQ(rig.writes(), (QStringList{q("=MM B69C 03E8"), q("=MM B69C 03E8")}));
    EXPECT_EQ(rig.audit.entries.size(), 2);
}

TEST(SetPointLimits, AWriteTheUnitDidNotTakeIsNotRecordedAndShowsTheUnitsValue)
{
    AdvancedRig rig;
    rig.unit.panel[q("B69C")] = q("07D0"); // 20.00
    // Silences the writes but lets reads through to the panel memory, so the write fails while the
    // read-back after it still works.
    rig.channel.answer = [&](const QString &c) -> std::optional<QString> {
        return c.startsWith(q("=")) ? std::nullopt : rig.unit(c);
    };
    SetPointLimits limits(rig.parts);
    // The result is the 20.00 read back, not the 10.00 typed, so the window does not show a limit
    // the unit never confirmed.
    EXPECT_EQ(limits.CommitSetPointLimit(1, q("10.00")), q("20.00"));
    EXPECT_TRUE(rig.audit.entries.isEmpty());
    EXPECT_EQ(rig.dialogs.countMessages(WriteNotConfirmedNotice), 1);
}

TEST(SetPointLimits, AnUnansweredReadBackShowsZero)
{
    AdvancedRig rig;
    SetPointLimits limits(rig.parts);
    // No word is set for this box, so the read that should restore its text gets no answer and the
    // text falls back to zero.
    EXPECT_EQ(limits.CommitSetPointLimit(3, q("x")), q("00.00"));
}

// ---- Panel option bits ------------------------------------------------------------------------

struct BitCase {
    const char *name;
    OptionBit box;
    const char *address;
    const char *held;
    // The state of the box after the click, which is not the state of the bit: for Auto, a ticked
    // box means a cleared bit.
    bool ticked;
    // A list, because one click can cause more than one write, as FWSP does.
    QStringList sent;
};

void PrintTo(const BitCase &c, std::ostream *os) { *os << c.name; }

class OptionBitClick : public ::testing::TestWithParam<BitCase> {};

// The word is read, one box's bits are changed in it and the result is written back, so the
// neighbouring bits in the expected commands must match the held word.
TEST_P(OptionBitClick, ChangesOnlyItsBitAndWritesTheLocationsWidth)
{
    const BitCase &c = GetParam();
    AdvancedRig rig;
    rig.unit.panel[q(c.address)] = q(c.held);
    OptionBits bits(rig.parts, rig.dialogs);
    // The last argument tells whether the window is loading; false makes this a click by the
    // operator.
    EXPECT_TRUE(bits.Click(c.box, c.ticked, false));
    EXPECT_EQ(rig.writes(), c.sent);
    EXPECT_TRUE(rig.timer1.isEnabled());
}

// The width sent depends on the box and sometimes on the direction. LockSp works on two bits of
// the high byte, 06, and sends the whole word: 8105 becomes 8705, and unticking turns 8205 into
// 8005. AlarmFault sets 01 in the same byte but sends that byte alone, 84 to 85. StartSby sends a
// word when ticked and one byte when unticked. FWSP clears 4000 when ticked, then copies the new
// word to B6A6.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionBitClick,
    ::testing::Values(
        BitCase{"LockKeepsNextByte", OptionBit::LockSp, "B614", "8105", true, {q("=MM B614 8705")}},
        BitCase{"AlarmsAsFaultsByte", OptionBit::AlarmFault, "B614", "8405", true, {q("=MM B614 85")}},
        BitCase{"LeadingZeroKept", OptionBit::AlarmFault, "B614", "0400", true, {q("=MM B614 05")}},
        BitCase{"UnlockClearsBothBits", OptionBit::LockSp, "B614", "8205", false, {q("=MM B614 8005")}},
        BitCase{"RebootStandbySet", OptionBit::StartSby, "B629", "0012", true, {q("=MM B629 0112")}},
        BitCase{"RebootStandbyClearSendsByte", OptionBit::StartSby, "B629", "0112", false, {q("=MM B629 00")}},
        BitCase{"DryerLowTempSet", OptionBit::DryerLowTemp, "2005", "0200", true, {q("=MM 2005 06")}},
        BitCase{"DryerLowTempClear", OptionBit::DryerLowTemp, "2005", "0600", false, {q("=MM 2005 02")}},
        BitCase{"HC2HighByteOnly", OptionBit::HC2, "000E", "4008", true, {q("=MM 000E 44")}},
        BitCase{"AutoModeTickedClearsBit", OptionBit::Auto, "B612", "0081", true, {q("=MM B612 0001")}},
        BitCase{"FwspWritesCopyOnceConfirmed", OptionBit::FWSP, "000E", "4008", true,
                {q("=MM 000E 0008"), q("=MM B6A6 0008")}}),
    [](const auto &info) { return std::string(info.param.name); });

// Without the held word the other bits are unknown, and writing a guess would overwrite them.
// Click therefore returns false, reports the failed read and leaves the timer running.
TEST(OptionBits, AnUnansweredReadWritesNothingAndTellsTheOperator)
{
    AdvancedRig rig;
    OptionBits bits(rig.parts, rig.dialogs);
    EXPECT_FALSE(bits.Click(OptionBit::AlarmFault, true, false));
    EXPECT_TRUE(rig.writes().isEmpty());
    EXPECT_EQ(rig.dialogs.countMessages(ReadIncompleteNotice), 1);
    EXPECT_TRUE(rig.timer1.isEnabled());
}

TEST(OptionBits, WhileLoadingMutedBoxesDoNothingButTwoWriteBack)
{
    AdvancedRig rig;
    rig.unit.panel[q("B614")] = q("0100");
    rig.unit.panel[q("B629")] = q("0100");
    OptionBits bits(rig.parts, rig.dialogs);
    // With the loading flag set, this box does nothing at all: not even a read goes out.
    EXPECT_FALSE(bits.Click(OptionBit::AlarmFault, true, true));
    EXPECT_TRUE(rig.channel.sent.isEmpty());
    // StartSby is acted on even while loading. Its bit is already set, so the word goes back
    // unchanged as 0100.
    EXPECT_TRUE(bits.Click(OptionBit::StartSby, true, true));
    EXPECT_EQ(rig.writes(), QStringList{q("=MM B629 0100")});
}

TEST(OptionBits, SwitchBoxesKeepTheWordReadAndXspRecordsAfterTheWrite)
{
    AdvancedRig rig;
    rig.unit.panel[q("000E")] = q("0008");
    OptionBits bits(rig.parts, rig.dialogs);
    // Looks at the audit list at the moment the write is sent. Checking afterwards could not tell
    // an entry made before the write from one made after it.
    rig.channel.onSend = [&](const QString &c) {
        if (c.startsWith(q("=MM 000E"))) {
            EXPECT_TRUE(rig.audit.entries.isEmpty());
        }
    };
    bits.Click(OptionBit::XSPManual, true, false);
    // StatusWord keeps the word as it was read, 0008, and not the 2008 that was written; code
    // using it after a click gets the earlier value.
    EXPECT_EQ(rig.state.StatusWord, q("0008"));
    EXPECT_EQ(rig.writes(), QStringList{q("=MM 000E 2008")});
    EXPECT_EQ(rig.audit.entries, QStringList{q("XSP Manual Mode.")});
}

// The click records what it changed, once the unit holds it; a press alone records nothing.
TEST(OptionBits, ClickRecordsWhatTheUnitTook)
{
    AdvancedRig rig;
    rig.unit.panel[q("B628")] = q("0300");
    rig.unit.panel[q("B612")] = q("8000");
    rig.unit.panel[q("B614")] = q("8000");
    OptionBits bits(rig.parts, rig.dialogs);
    bits.MousePress(OptionBit::Stby, true);
    EXPECT_TRUE(rig.audit.entries.isEmpty());
    EXPECT_TRUE(bits.Click(OptionBit::Stby, false, false));
    EXPECT_TRUE(bits.Click(OptionBit::Auto, true, false));
    EXPECT_TRUE(bits.Click(OptionBit::LockSp, true, false)); // no entry for this box
    EXPECT_EQ(rig.audit.entries, (QStringList{q("Standby Mode disabled."), q("Auto mode-change enabled.")}));

    // A read refused while another exchange holds the link: the operator hears it was busy,
    // not that the unit failed to answer.
    rig.forget();
    // From here the channel answers nothing, as in the unanswered read above; the busy flag alone
    // decides which of the two notices appears.
    test::writableLink(rig.state).CommandBusy = true;
    rig.channel.answer = [](const QString &) -> std::optional<QString> { return std::nullopt; };
    EXPECT_FALSE(bits.Click(OptionBit::Stby, true, false));
    EXPECT_TRUE(rig.writes().isEmpty());
    EXPECT_EQ(rig.dialogs.countMessages(LinkBusyNotice), 1);
    EXPECT_EQ(rig.dialogs.countMessages(ReadIncompleteNotice), 0);
}

TEST(OptionBits, FwspCopyIsNotWrittenWhenTheUnitNeverConfirms)
{
    AdvancedRig rig;
    rig.unit.panel[q("000E")] = q("4008");
    // A reply to a write is not enough to confirm it: the reply must carry the value sent. Here
    // 0008 is sent and 4008 keeps coming back.
    rig.channel.answer = [&](const QString &c) -> std::optional<QString> {
        if (c.startsWith(q("=MM")))
            return q("4008"); // the unit keeps answering its old word
        return rig.unit(c);
    };
    OptionBits bits(rig.parts, rig.dialogs);
    bits.Click(OptionBit::FWSP, true, false);
    // The write is sent seven times in all before it is given up. The copy at B6A6 must then stay
    // untouched, or it would disagree with the word at 000E.
    EXPECT_EQ(rig.writes().count(q("=MM 000E 0008")), 7);
    EXPECT_FALSE(rig.writes().join(q(",")).contains(q("B6A6")));
}

// ---- Unit values ------------------------------------------------------------------------------

struct ValueCase {
    const char *name;
    int box;
    // The text the box held before the edit; the commit compares against it and names it in the
    // audit entry.
    const char *old;
    const char *typed;
    const char *shown;
    // Empty when nothing may be written; the same goes for the audit text.
    const char *sent;
    const char *audit;
};

void PrintTo(const ValueCase &c, std::ostream *os) { *os << c.name; }

class UnitValueCommit : public ::testing::TestWithParam<ValueCase> {};

TEST_P(UnitValueCommit, BoundsDefaultsAndWrites)
{
    const ValueCase &c = GetParam();
    AdvancedRig rig;
    UnitValues values(rig.parts, rig.dialogs, nullptr);
    // Passed by reference and updated by the commit, so that the next edit compares with, and
    // records, what is now shown.
    QString old = q(c.old);
    EXPECT_EQ(values.CommitValue(c.box, q(c.typed), old), q(c.shown));
    EXPECT_EQ(rig.writes(), *c.sent ? QStringList{q(c.sent)} : QStringList{});
    EXPECT_EQ(rig.audit.entries, *c.audit ? QStringList{q(c.audit)} : QStringList{});
    EXPECT_EQ(old, q(c.shown));
}

// Unlike the set-point limits, an entry out of range or not a number is replaced and still
// written: 7 becomes 00.20 in box 2, and -45 becomes -30.00 in box 0, which is -3000 or hex F448.
// The comparison is made on the formatted text, so typing 5 over 05.00 counts as unchanged and
// sends nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnitValueCommit,
    ::testing::Values(
        ValueCase{"DeadBandAboveTop", 2, "00.50", "7", "00.20", "=MM B62C 0014",
                  "Low temp dead band changed from 00.50 to 00.20."},
        ValueCase{"AspWspBelowBottom", 0, "01.00", "-45", "-30.00", "=MM B60A F448",
                  "Asp-wsp min. diff. changed from 01.00 to -30.00."},
        ValueCase{"OffsetNotANumber", 4, "02.00", "abc", "01.00", "=MM B647 0064",
                  "Standard Temp wsp-xsp offset changed from 02.00 to 01.00."},
        ValueCase{"OffsetBelowBottom", 4, "02.00", "-20", "-12.50", "=MM B647 FB1E",
                  "Standard Temp wsp-xsp offset changed from 02.00 to -12.50."},
        ValueCase{"UnchangedWritesNothing", 1, "05.00", "5", "05.00", "", ""},
        ValueCase{"TopIncluded", 3, "05.00", "99.99", "99.99", "=MM B645 270F",
                  "Low temp aux. set point changed from 05.00 to 99.99."}),
    [](const auto &info) { return std::string(info.param.name); });

// The serial is padded with blanks to seven characters and sent in one command as the hex of its
// ASCII codes: "12345" goes out as 31 32 33 34 35 20 20. The padding also appears in the audit
// entry and in the remembered text.
TEST(UnitValues, SerialNumberIsPaddedWrittenAndRead)
{
    AdvancedRig rig;
    UnitValues values(rig.parts, rig.dialogs, nullptr);
    QString old = q("0802286");
    EXPECT_EQ(values.CommitSerialNumber(q("12345"), old, false), q("12345  "));
    EXPECT_EQ(rig.writes(), QStringList{q("=MM B600 31323334352020")});
    EXPECT_EQ(rig.audit.entries, QStringList{q("Serial number changed from 0802286 to 12345  .")});
    EXPECT_EQ(old, q("12345  "));
}

// Against the simulated panel: silence on each write and a refused write leave no record and
// the box at the unit's value; only a write the panel answered with the value is recorded.
TEST(UnitValues, RecordedOnlyWhenThePanelHoldsTheValue)
{
    struct Case {
        const char *name;
        // Fault text for the simulated panel. The pattern =MM* matches writes, so the read-back
        // that follows a failed write still gets its answer.
        const char *fault; // "" none
        bool recorded;
    };
    const Case cases[] = {
        {"taken", "", true},
        {"silent", "silence =MM*", false},
        {"kept the old value", "refusewrite =MM*", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AdvancedRig rig;
        sim::Chamber panel;
        // Joins the rig's channel to the simulated panel. Leftover output is drained first, so
        // that a late reply cannot be taken for the answer to this command.
        rig.channel.answer = [&panel](const QString &cmd) -> std::optional<QString> {
            panel.takeOutput(0);
            panel.receive(cmd.toLatin1(), 0);
            const QByteArray out = panel.takeOutput(1000000);
            // A usable reply ends in the closing byte and is more than six characters longer than
            // the command. The value starts three characters past the command's length and stops
            // three before the end: a 9-character command with a 20-character reply leaves 5
            // characters of value.
            if (!out.endsWith('\x11') || out.size() <= cmd.size() + 6)
                return std::nullopt;
            return QString::fromLatin1(out.mid(cmd.size() + 3, out.size() - cmd.size() - 6)).trimmed();
        };
        if (*c.fault)
            panel.addFault(sim::Fault::parse(QLatin1String(c.fault)).fault);
        UnitValues values(rig.parts, rig.dialogs, nullptr);

        // What the panel holds before: what a box shows after a write it did not take.
        const QString held = HexToFixed2(QString::fromLatin1(panel.readPanel(0xB60A)));
        const QString heldSn = QString::fromLatin1(panel.serialNumber());
        // Guards the test itself. If the panel happened to hold the remembered values, a box that
        // wrongly fell back to them would look the same as one that read the panel again.
        ASSERT_NE(held, q("-30.00"));
        ASSERT_NE(heldSn, q("0802286"));
        QString old = q("-30.00");
        const QString shown = values.CommitValue(0, q("1"), old); // asp-wsp min. diff., B60A
        QString oldSn = q("0802286");
        const QString sn = values.CommitSerialNumber(q("12345"), oldSn, false);

        // One attempt per value, also when the panel stays silent or refuses; these commits do not
        // repeat the write as the FWSP box does.
        EXPECT_EQ(panel.countReceived("=MM B60A 0064"), 1);
        EXPECT_EQ(panel.countReceived("=MM B600 31323334352020"), 1);
        if (c.recorded) {
            EXPECT_EQ(rig.audit.entries, (QStringList{q("Asp-wsp min. diff. changed from -30.00 to 01.00."),
                                                      q("Serial number changed from 0802286 to 12345  .")}));
            EXPECT_EQ(shown, q("01.00"));
            EXPECT_EQ(panel.serialNumber(), QByteArray("12345  "));
            EXPECT_TRUE(rig.dialogs.messages().empty());
        } else {
            EXPECT_TRUE(rig.audit.entries.isEmpty());
            // Read again from the panel, not the value the boxes remembered.
            EXPECT_EQ(shown, held);
            EXPECT_EQ(sn, heldSn);
            // The remembered value moves to what the panel holds too; otherwise the next edit
            // would be compared with the stale -30.00.
            EXPECT_EQ(old, held);
            // One notice for each of the two failed commits.
            EXPECT_EQ(rig.dialogs.countMessages(WriteNotConfirmedNotice), 2);
        }
    }
}

TEST(UnitValues, SerialNumberRefusesWhatThePanelCannotHold)
{
    AdvancedRig rig;
    UnitValues values(rig.parts, rig.dialogs, nullptr);
    QString old = q("0802286");
    // A carriage return inside the serial and a character outside Latin-1 are both turned down
    // before anything is sent. The old serial is returned, with one message each time.
    EXPECT_EQ(values.CommitSerialNumber(QStringLiteral("12\r45"), old, false), q("0802286"));
    EXPECT_EQ(values.CommitSerialNumber(QString::fromUtf8("12€"), old, false), q("0802286"));
    EXPECT_TRUE(rig.channel.sent.isEmpty());
    EXPECT_EQ(rig.dialogs.messages().size(), 2u);
}

TEST(UnitValues, SerialNumberKeepsTheTimerAsItWas)
{
    AdvancedRig rig;
    // The commit has to put the timer back as it found it. Simply switching it on at the end would
    // pass the other timer checks and fail here.
    rig.timer1.setEnabled(false);
    UnitValues values(rig.parts, rig.dialogs, nullptr);
    QString old;
    values.CommitSerialNumber(q("A"), old, false);
    EXPECT_FALSE(rig.timer1.isEnabled());
}

TEST(UnitValues, FirmwareVersionIsWrittenAndAuditedEveryTime)
{
    AdvancedRig rig;
    UnitValues values(rig.parts, rig.dialogs, nullptr);
    // Padded to four characters, so "503" is sent as 35 30 33 20. The second commit passes the
    // padded text and is written and recorded again, since no old value is compared.
    EXPECT_EQ(values.CommitFirmwareVersion(q("503")), q("503 "));
    values.CommitFirmwareVersion(q("503 "));
    EXPECT_EQ(rig.writes(), (QStringList{q("=MM B62E 35303320"), q("=MM B62E 35303320")}));
    EXPECT_EQ(rig.audit.entries, (QStringList{q("Firmware version changed."), q("Firmware version changed.")}));
}

TEST(UnitValues, OffsetAndUartCounter)
{
    AdvancedRig rig;
    UnitValues values(rig.parts, rig.dialogs, nullptr);
    // The preset is a number of hundredths: the word written, F830, is -2000, that is -20.00.
    values.WriteOffset(OffsetText(OffsetPresets[2]));
    // The counter is a single byte and goes out as two hex digits, with a leading zero where
    // needed, so 255 gives FF and 0 gives 00.
    values.WriteUartCounter(255);
    values.WriteUartCounter(0);
    EXPECT_EQ(OffsetText(-150), q("-01.50"));
    EXPECT_EQ(OffsetText(150), q("01.50"));
    EXPECT_EQ(rig.writes(), (QStringList{q("=MM B608 F830"), q("=MM B627 FF"), q("=MM B627 00")}));
    EXPECT_EQ(rig.audit.entries.count(q("UART reset counter changed.")), 2);
}

TEST(UnitValues, WriteMemoryBytesSendsFourDigitsPerCommand)
{
    AdvancedRig rig;
    UnitValues values(rig.parts, rig.dialogs, nullptr);
    // Four digits are two bytes, so the address rises by two per command. 26 digits make six full
    // commands from B65E to B668 and a seventh at B66A carrying the last byte alone.
    values.WriteMemoryBytes(q("B65E"), q("4C4F5720414952202020202020")); // 26 digits
    const QStringList w = rig.writes();
    ASSERT_EQ(w.size(), 7);
    EXPECT_EQ(w.first(), q("=MM B65E 4C4F"));
    EXPECT_EQ(w.last(), q("=MM B66A 20"));
    rig.forget();
    // Half a byte cannot be written, so of five digits the first four are sent and the fifth is
    // dropped.
    values.WriteMemoryBytes(q("C645"), q("12345")); // a last single digit is not sent
    EXPECT_EQ(rig.writes(), QStringList{q("=MM C645 1234")});
    EXPECT_TRUE(rig.timer1.isEnabled());
}

// ---- Fault labels -----------------------------------------------------------------------------

TEST(FaultLabels, CommitPadsWritesAndAuditsEveryTime)
{
    AdvancedRig rig;
    UnitValues values(rig.parts, rig.dialogs, nullptr);
    FaultLabels labels(rig.parts, rig.dialogs, values);
    // The label is padded to 13 characters, which also blanks out the end of a longer label held
    // before. Thirteen bytes take seven writes, the last with one byte.
    EXPECT_EQ(labels.CommitFaultLabel(1, q("LOW AIR"), q("LOW WATER    ")), q("LOW AIR      "));
    EXPECT_EQ(rig.writes().size(), 7);
    EXPECT_EQ(rig.writes().last(), q("=MM B66A 20"));
    EXPECT_EQ(rig.audit.entries, QStringList{q("Low Water Fault label changed to 'LOW AIR      '.")});
    (void)labels.CommitFaultLabel(1, q("LOW AIR"), q("LOW AIR      "));
    // The second commit leaves the label as it was and is recorded all the same.
    EXPECT_EQ(rig.audit.entries.size(), 2);
    // Gives the fixed text that follows the editable part: here the 20 characters split into 13 of
    // label and the 7 of " FAULT ".
    EXPECT_EQ(FaultAppendText(q("   OFF SWITCH FAULT ")), q(" FAULT "));
}

TEST(FaultLabels, ControlCharactersNeverReachTheUnit)
{
    AdvancedRig rig;
    UnitValues values(rig.parts, rig.dialogs, nullptr);
    FaultLabels labels(rig.parts, rig.dialogs, values);
    // The tab makes the whole entry invalid: the old label comes back, rather than the typed one
    // with the tab taken out.
    EXPECT_EQ(labels.CommitFaultLabel(0, QStringLiteral("OFF\tSWITCH"), q("OFF SWITCH")), q("OFF SWITCH"));
    EXPECT_TRUE(rig.channel.sent.isEmpty());
    EXPECT_TRUE(rig.audit.entries.isEmpty());
}

TEST(FaultLabels, RestoreWritesEveryDefaultWithoutAudit)
{
    AdvancedRig rig;
    UnitValues values(rig.parts, rig.dialogs, nullptr);
    FaultLabels labels(rig.parts, rig.dialogs, values);
    labels.RestoreFaultLabels();
    // The first default needs ten writes of up to two bytes and the other four need seven each, 38
    // in all. The first write is 2020 because that label starts with blanks.
    EXPECT_EQ(rig.writes().size(), 10 + 4 * 7);
    EXPECT_EQ(rig.writes().first(), q("=MM B649 2020"));
    EXPECT_TRUE(rig.audit.entries.isEmpty());
}

// ---- Program options --------------------------------------------------------------------------

TEST(ProgramOptions, EncryptionIsRefusedWhileLoggingExceptWhenTheWindowFillsItself)
{
    AdvancedRig rig;
    PlainProgramOptions host;
    // File encryption may not be changed by the operator while a log is running; this flag makes
    // the host report one.
    host.logging = true;
    ProgramOptions options(host, rig.settings, rig.audit, rig.dialogs);
    EXPECT_FALSE(options.Click(ProgramOption::FileEncryption, true, false));
    EXPECT_FALSE(host.encryption);
    EXPECT_EQ(rig.dialogs.countMessages(FileEncryptionRefusal), 1);
    // The last argument marks the window filling itself. The saved state then has to reach the
    // host and the settings even during logging, so the refusal is skipped.
    EXPECT_TRUE(options.Click(ProgramOption::FileEncryption, true, true));
    EXPECT_TRUE(host.encryption);
    EXPECT_EQ(rig.settings.get(q("FileEncryption")), q("True"));
}

TEST(ProgramOptions, SettingsAndAuditEntries)
{
    AdvancedRig rig;
    PlainProgramOptions host;
    ProgramOptions options(host, rig.settings, rig.audit, rig.dialogs);
    // Never-saved settings show as the window's defaults.
    EXPECT_TRUE(options.shownState(ProgramOption::AutoName, false));
    EXPECT_TRUE(options.shownState(ProgramOption::ClosePrompt, false));
    EXPECT_FALSE(options.shownState(ProgramOption::Prompt, true));
    options.Click(ProgramOption::AutoName, true, true);
    EXPECT_TRUE(rig.audit.entries.isEmpty()); // no entry while the window fills itself
    options.Click(ProgramOption::AutoName, false, false);
    options.Click(ProgramOption::ClosePrompt, true, false);
    options.MousePress(ProgramOption::FindAllTaviks, false);
    options.Click(ProgramOption::FindAllTaviks, true, false);
    // For this box the press alone does the work: it was ticked, so False is saved and the
    // "disabled" entry is made with no Click following.
    options.MousePress(ProgramOption::AutoDryPoll, true);
    EXPECT_EQ(rig.audit.entries, (QStringList{q("Auto-name session disabled."), q("Find all Taviks enabled."),
                                              q("Automatically log Dryer Output in Dryer Mode log disabled.")}));
    EXPECT_EQ(rig.settings.get(q("AutoName")), q("False"));
    // This setting is stored as 1, not as True like the others here; code reading it must accept
    // that spelling.
    EXPECT_EQ(rig.settings.get(q("chkClosePrompt")), q("1"));
    EXPECT_EQ(rig.settings.get(q("FindAllTaviks")), q("True"));
    EXPECT_EQ(rig.settings.get(q("AutoDryPoll")), q("False"));
    EXPECT_TRUE(host.findAll);
}

// The window shows a flag as the start-up and the polling cycle act on it, in every spelling.
TEST(ProgramOptions, ShownFlagsReadEverySpellingAsTheProgramDoes)
{
    struct Case {
        const char *text;
        // The two differ for empty text alone: an ordinary flag then counts as off, while AutoName
        // falls back to its default, on. Unknown text such as "yes" or "Truee" is off for both.
        bool on, autoNameShown;
    };
    const Case cases[] = {
        {"True", true, true},    {"true", true, true},    {"TRUE", true, true},   {"-1", true, true},
        {"1", true, true},       {"False", false, false}, {"false", false, false}, {"0", false, false},
        {"", false, true},       {"yes", false, false},   {"Truee", false, false},
    };
    AdvancedRig rig;
    PlainProgramOptions host;
    ProgramOptions options(host, rig.settings, rig.audit, rig.dialogs);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        for (const char *key : {"prompt", "OTComm", "AutoName"})
            rig.settings.save(QString::fromLatin1(key), QString::fromLatin1(c.text));
        // The argument is the reverse of what is expected, so the saved text and not the current
        // state has to decide.
        EXPECT_EQ(options.shownState(ProgramOption::Prompt, !c.on), c.on);
        EXPECT_EQ(options.shownState(ProgramOption::OTComm, !c.on), c.on);
        EXPECT_EQ(options.shownState(ProgramOption::AutoName, !c.autoNameShown), c.autoNameShown);
        // Reads the same key through the settings' own flag reader, which ties what the window
        // shows to what other readers of the setting get.
        EXPECT_EQ(rig.settings.getFlag(q("prompt")).value_or(false), c.on);
    }
}

TEST(ProgramOptions, FilterCount)
{
    AdvancedRig rig;
    PlainProgramOptions host;
    ProgramOptions options(host, rig.settings, rig.audit, rig.dialogs);
    // Numbers are rounded to the nearest whole, 2.6 to 3, and held at 1 or more, so 0 and -3 both
    // give 1. Text that is no number gives 3. The corrected value is what is saved as well as what
    // is returned.
    const std::pair<const char *, const char *> cases[] = {{"0", "1"}, {"-3", "1"}, {"2.6", "3"}, {"abc", "3"}, {"", "3"}};
    for (const auto &[typed, saved] : cases) {
        EXPECT_EQ(options.CommitFilter(q(typed)), q(saved)) << typed;
        EXPECT_EQ(rig.settings.get(q("FilterNumPoints")), q(saved)) << typed;
    }
}

// ---- Window rules -----------------------------------------------------------------------------

TEST(BackdoorSession, TabsChoosePagesOnlyWhenTheUnitAnswers)
{
    // Tabs 3 and 4 lead to PageSetup while no unit answers, whereas tabs 8 and 1 open their own
    // pages without one. Tab 5 also depends on the firmware version: 2050 and N12 get the second
    // tune page, 2000 and 503m the first.
    struct Case {
        int tab;
        bool unit;
        const char *version;
        int page;
    } cases[] = {
        {3, false, "", PageSetup},     {4, false, "", PageSetup},       {8, false, "", PageComTest},
        {1, false, "", PageSecurity},  {5, true, "2050", PageTuneMenu2}, {5, true, "N12", PageTuneMenu2},
        {5, true, "2000", PageTuneMenu}, {5, true, "503m", PageTuneMenu}, {7, true, "503m", PageCalibration},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BackdoorSession::pageForTab(c.tab, PageSetup, c.unit, q(c.version)), c.page) << c.tab << c.version;
}

TEST(BackdoorSession, ServiceCodeCountsOnlyFromTheStartOrAfterEnter)
{
    BackdoorSession s;
    const QString code = q("#472");
    bool opened = false;
    // The collector stands on the left of the || so that it is called for every character; the
    // other way round, short-circuiting would stop feeding it once the code had matched. The
    // leading x spoils this attempt, although the code follows it in full.
    for (QChar c : q("x#472"))
        opened = s.CollectServiceCode(c, code) || opened;
    EXPECT_FALSE(opened);
    // The carriage return starts the collection afresh, so the x typed before it no longer counts.
    for (QChar c : q("\r#472"))
        opened = s.CollectServiceCode(c, code) || opened;
    EXPECT_TRUE(opened);
    // The collected text is cleared on a match, so leftovers cannot take part in the next attempt.
    EXPECT_TRUE(s.TypedCode.isEmpty());
}

TEST(BackdoorSession, TheCodeComesFromTheSettings)
{
    AdvancedRig rig;
    // With nothing saved the default code applies; a saved one takes its place.
    EXPECT_EQ(serviceAccessCode(rig.settings), DefaultServiceCode);
    rig.settings.save(ServiceCodeKey, q("#901"));
    EXPECT_EQ(serviceAccessCode(rig.settings), q("#901"));
}

} // namespace

// ---- Tune menu --------------------------------------------------------------------------------

namespace {

TEST(TuneMenu, ReadShowsBothWordsAndSaveWritesThemBack)
{
    AdvancedRig rig;
    rig.unit.panel[q("B635")] = q("FE00");
    rig.unit.panel[q("B637")] = q("F0F0");
    UnitValues values(rig.parts, rig.dialogs, nullptr);
    TuneMenu tune(rig.parts, rig.dialogs, values);
    const QString mask = tune.ReadTuneMenu(TuneMode::Cascade);
    EXPECT_EQ(TuneMenu::ReturnCode(mask), q("FE00 F0F0"));
    const TuneBoxes boxes = TuneMenu::ShowTuneMask(mask);
    // Box 0 is the highest bit of the first word and box 16 that of the second. FE00 has its top
    // seven bits set, boxes 0 to 6; F0F0 ticks 16 to 19 and 24 to 27.
    for (int i = 0; i < 32; ++i) {
        const bool ticked = i <= 6 || (i >= 16 && i <= 19) || (i >= 24 && i <= 27);
        EXPECT_EQ(boxes[i], ticked) << i;
    }
    EXPECT_EQ(TuneMenu::GetTuneMask(boxes), q("FE00F0F0"));
    rig.forget();
    // Both words are written although neither changed, and the pair makes one audit entry. The
    // returned text is the line shown to the operator.
    EXPECT_EQ(tune.SaveTuneMenu(TuneMode::Cascade, boxes), q("Send: FE00 F0F0"));
    EXPECT_EQ(rig.writes(), (QStringList{q("=MM B635 FE00"), q("=MM B637 F0F0")}));
    EXPECT_EQ(rig.audit.entries, QStringList{q("Tune menu contents changed.")});
}

TEST(TuneMenu, TempOnlyLivesAtC645)
{
    AdvancedRig rig;
    UnitValues values(rig.parts, rig.dialogs, nullptr);
    TuneMenu tune(rig.parts, rig.dialogs, values);
    rig.unit.panel[q("C645")] = q("0000");
    rig.unit.panel[q("C647")] = q("0000");
    tune.ReadTuneMenu(TuneMode::TempOnly); // a save needs the mode's words read first
    rig.forget();
    TuneBoxes boxes{};
    // Box 30 is the second lowest bit of the second word, so it must appear as 0002 at C647 with
    // C645 left at zero.
    boxes[30] = true;
    tune.SaveTuneMenu(TuneMode::TempOnly, boxes);
    EXPECT_EQ(rig.writes(), (QStringList{q("=MM C645 0000"), q("=MM C647 0002")}));
}

TEST(TuneMenu, MissingWordsAndNoMode)
{
    // Anything but both words shows no box ticked, never one word standing for both halves.
    for (const QString &mask : {q("8000"), QString(), q("8000 001"), q("80000001X")}) {
        const TuneBoxes boxes = TuneMenu::ShowTuneMask(mask);
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), true), 0) << mask.toStdString();
    }
    // An empty mask still gives the blank that separates the two words, not an empty string.
    EXPECT_EQ(TuneMenu::ReturnCode(QString()), q(" "));
    const TuneBoxes none = TuneMenu::ShowTuneMask(QString());

    AdvancedRig rig;
    UnitValues values(rig.parts, rig.dialogs, nullptr);
    TuneMenu tune(rig.parts, rig.dialogs, values);
    // With no mode chosen there is no address to write to, so the save returns nothing, tells the
    // operator once and leaves the link alone.
    EXPECT_FALSE(tune.SaveTuneMenu(std::nullopt, none));
    EXPECT_TRUE(rig.channel.sent.isEmpty());
    EXPECT_TRUE(rig.audit.entries.isEmpty());
    EXPECT_EQ(rig.dialogs.messages().size(), 1u);
}

// Silence on each word of the read, then on each word of the write: after an incomplete read
// nothing is written, and a word the unit did not confirm leaves no record and stops the rest.
TEST(TuneMenu, SilenceOnEachReadAndWrite)
{
    struct Case {
        const char *name;
        // The command to leave unanswered, without its closing character; empty means that
        // everything is answered.
        const char *silent;
        QStringList writes;
        bool recorded;
    };
    const Case cases[] = {
        {"first word unread", "?MM B635", {}, false},
        {"second word unread", "?MM B637", {}, false},
        {"first word not written", "=MM B635 8001", {q("=MM B635 8001")}, false},
        {"second word not written", "=MM B637 0001", {q("=MM B635 8001"), q("=MM B637 0001")}, false},
        {"all answered", "", {q("=MM B635 8001"), q("=MM B637 0001")}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AdvancedRig rig;
        rig.unit.panel[q("B635")] = q("0001");
        rig.unit.panel[q("B637")] = q("0001");
        const QString silent = QLatin1String(c.silent);
        rig.channel.answer = [&rig, silent](const QString &cmd) -> std::optional<QString> {
            // Commands arrive with one closing character, which is cut off before the comparison.
            if (!silent.isEmpty() && cmd.chopped(1) == silent)
                return std::nullopt;
            return rig.unit(cmd);
        };
        UnitValues values(rig.parts, rig.dialogs, nullptr);
        TuneMenu tune(rig.parts, rig.dialogs, values);
        TuneBoxes boxes = TuneMenu::ShowTuneMask(tune.ReadTuneMenu(TuneMode::Cascade));
        // Box 0 is bit 8000, so the held 0001 becomes 8001. After an incomplete read no box was
        // ticked, and saving would send 8000 and 0000, wiping the bits the unit holds; that is why
        // the save must refuse.
        boxes[0] = true; // the operator ticks one more item
        // Drops the commands recorded during the read, so the checks below see those of the save
        // alone.
        rig.forget();
        const auto result = tune.SaveTuneMenu(TuneMode::Cascade, boxes);
        EXPECT_EQ(result.has_value(), c.recorded);
        EXPECT_EQ(rig.writes(), c.writes);
        EXPECT_EQ(rig.audit.entries.size(), c.recorded ? 1 : 0);
        // A failed save must tell the operator exactly once, whichever of the four steps was
        // silent.
        EXPECT_EQ(rig.dialogs.messages().size(), c.recorded ? 0u : 1u);
        EXPECT_TRUE(rig.timer1.isEnabled());
    }
}

} // namespace
