// The alarm block: its encodings, the Alarms window's reads and writes of panel memory against the
// simulated chamber, the limit-pair rule, the delay, and the alarm indicator.
#include "stateaccess.h"
#include "chamber-sim/fault.h"
#include "link/unitwrite.h"
#include "operator/alarmblock.h"
#include "operatorrig.h"

#include "link/door.h"
#include "platform/eventpump.h"

#include <QCoro/QCoroTask>
#include <coroutine>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

// Text goes to the unit as hundredths in a 16-bit two's complement word written as four hex
// digits. "20.00" becomes 2000, which is 07D0, and "-2.50" becomes -250, which is 65286 or FF06.
// An empty result is the signal for "nothing to send", so a caller has to test for it before
// building a command.
TEST(AlarmCodec, ValueToHexWord)
{
    // The pair 655.36 and -655.37 marks the range: 65536 and -65537 hundredths no longer fit a
    // word. "20.0" is refused although it is a number, so typed text has to be normalised to two
    // decimals before it is encoded.
    const struct {
        const char *text, *hex;
    } cases[] = {
        {"20.00", "07D0"}, {"5.00", "01F4"}, {"85.00", "2134"}, {"99.99", "270F"}, {"-2.50", "FF06"},
        {"-30.00", "F448"}, {"00.90", "005A"}, {"72.00", "1C20"}, {"0.00", "0000"},
        // Not two decimals, or beyond a word: nothing to send.
        {"20.0", ""}, {"abc", ""}, {"", ""}, {"655.36", ""}, {"-655.37", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(alarmcodec::ValueToHexWord(QString::fromLatin1(c.text)), QString::fromLatin1(c.hex)) << c.text;
}

TEST(AlarmCodec, ShownValueAndDelayText)
{
    // With the sign rule on, a word above 10000 is read as negative: 0xF448 is 62536, less 65536
    // gives -3000, shown as -30.00.
    EXPECT_EQ(alarmcodec::ShownValue(0xF448, true), QStringLiteral("-30.00"));
    // 0x2711 is 10001, the first word past the threshold, so it turns into 10001 - 65536 = -55535.
    // The threshold is 10000 and not the usual 0x8000, and this line and the next one pin both
    // sides of it.
    EXPECT_EQ(alarmcodec::ShownValue(0x2711, true), QStringLiteral("-555.35"));
    EXPECT_EQ(alarmcodec::ShownValue(0x2710, true), QStringLiteral("100.00")); // 10000 is not negative
    EXPECT_EQ(alarmcodec::ShownValue(0xFF06, false), QStringLiteral("652.86")); // no sign rule for channel 2
    // Values under ten are padded to two digits before the point. That is why a box read from the
    // panel shows "05.00" while one just typed shows "5.00"; later tests rely on the difference to
    // tell where a text came from.
    EXPECT_EQ(alarmcodec::ShownValue(0x0005, false), QStringLiteral("00.05"));
    EXPECT_EQ(alarmcodec::ShownValue(2000, false), QStringLiteral("20.00"));
    // The delay's seconds are put in the same two-decimal form, so that ValueToHexWord can encode
    // them: 90 becomes "00.90" and then 005A, 7200 becomes "72.00" and then 1C20.
    EXPECT_EQ(alarmcodec::GetAlarmTimeText(90), QStringLiteral("00.90"));
    EXPECT_EQ(alarmcodec::GetAlarmTimeText(7200), QStringLiteral("72.00"));
}

TEST(AlarmCodec, NormalisingEachRow)
{
    using B = AlarmBox;
    // An empty box means something different from row to row: no number for the air deviation,
    // 0.00 for the water deviation, 85.00 for the air upper limit, 99.99 for the water lower
    // limit. Clamping differs too: -50 stands as an air upper limit, but -45 as an air lower limit
    // is raised to -30.00. A change to one row must not be carried over to the others. "1e3" is
    // refused although a general number parser would take it.
    const struct {
        B box;
        const char *typed;
        const char *result; // nullptr: not a number
    } cases[] = {
        {B::AirDeviation, "", nullptr},        {B::AirDeviation, "120", "99.99"},    {B::AirDeviation, "-3", "00.00"},
        {B::Ch2Deviation, "2.5", "2.50"},      {B::WaterDeviation, "", "0.00"},      {B::WaterDeviation, "-4", "0.00"},
        {B::AirUpperLimit, "", "85.00"},       {B::AirUpperLimit, "150", "99.99"},   {B::AirUpperLimit, "-50", "-50.00"},
        {B::AirLowerLimit, "-45", "-30.00"},   {B::AirLowerLimit, "", "0.00"},      {B::Ch2UpperLimit, "120", "99.99"},
        {B::Ch2UpperLimit, "", "99.99"},       {B::Ch2LowerLimit, "-1", "00.00"},    {B::WaterUpperLimit, "-7", "0.00"},
        {B::WaterLowerLimit, "", "99.99"},     {B::AirUpperLimit, "abc", nullptr},   {B::Ch2LowerLimit, "1e3", nullptr},
    };
    for (const auto &c : cases) {
        // The box is part of the question, since the same text gives different results by row. An
        // empty optional means "no number", which is not the same as a result of zero.
        const auto r = alarmcodec::NormaliseBox(c.box, QString::fromLatin1(c.typed));
        if (!c.result) {
            EXPECT_FALSE(r.has_value()) << c.typed;
        }
        else
            EXPECT_EQ(r.value_or(QStringLiteral("<none>")), QString::fromLatin1(c.result)) << c.typed;
    }
}

namespace {

// Joins an AlarmSettings to the simulated unit. The condition text is fetched through a callback
// that reads the member at the time of the call, so a test can change it between updates. The
// callback holds the rig's address, so a rig must stay where it was built, and condition is
// declared ahead of alarms so that it exists first.
struct AlarmRig : OperatorRig {
    QString condition;
    AlarmSettings alarms{parts(), [this] { return condition; }};

    // Fills the panel with a known block; only the options byte differs between tests. In that
    // byte 0x80 enables the alarms, and 0x40, 0x20 and 0x10 choose limits over deviation for air,
    // channel 2 and water. The water values sit at word addresses of their own, apart from the
    // B6xx block, so a read of the settings has to fetch from both places.
    void seed(quint8 options)
    {
        unit.setPanelByte(0xB614, options);
        unit.writePanel(0xB615, "01F4");  // air deviation 5.00
        unit.writePanel(0xB617, "0BB8");  // ch2 deviation 30.00
        unit.writePanel(0xB619, "1F40");  // air upper 80.00
        unit.writePanel(0xB61B, "F448");  // air lower -30.00
        unit.writePanel(0xB61D, "2328");  // ch2 upper 90.00
        unit.writePanel(0xB61F, "03E8");  // ch2 lower 10.00
        unit.setPanelWord(0x207B, 0x00C8); // water deviation 2.00
        unit.setPanelWord(0x207C, 0x0FA0); // water upper 40.00
        unit.setPanelWord(0x207D, 0x03E8); // water lower 10.00
        // The delay is held in seconds: 0x0E10 is 3600, shown as 01, 00, 00.
        unit.writePanel(0xB621, "0E10");  // 01:00:00
    }
};

} // namespace

TEST(AlarmSettings, ReadingTheBlockShowsEveryField)
{
    AlarmRig rig;
    // 0x87 has the enable bit set, the three limit bits clear and three low bits that belong to
    // none of the four controls. Those low bits are there to show whether a write keeps what it
    // does not own.
    rig.seed(0x87);
    ASSERT_TRUE(rig.alarms.ReadAlarmSettings());
    const AlarmView &v = rig.alarms.view();
    EXPECT_EQ(v.ch2Label, QStringLiteral("RH"));
    EXPECT_TRUE(v.alarmsEnabled);
    EXPECT_EQ(v.limits, (std::array<bool, 3>{false, false, false}));
    const QStringList shown{v.text.begin(), v.text.end()};
    // The order is that of the AlarmBox values, which the tests use as index into text: the three
    // deviations, then upper and lower limit for air, channel 2 and water. A new box in the middle
    // would shift each text after it.
    EXPECT_EQ(shown, (QStringList{"05.00", "30.00", "02.00", "80.00", "-30.00", "90.00", "10.00", "40.00", "10.00"}));
    EXPECT_EQ(QStringList(v.delay.begin(), v.delay.end()), (QStringList{"01", "00", "00"}));
    // Reading shows the options; it writes nothing back, "=AT" least of all.
    for (const QString &c : rig.takeSent())
        EXPECT_TRUE(c.startsWith(QLatin1String("?MM "))) << c.toStdString();
    EXPECT_EQ(rig.unit.panelByte(0xB614), 0x87);
    // The timer has to be running again once the read is over; a read that left it stopped would
    // also stop whatever it drives.
    EXPECT_TRUE(rig.timer.isEnabled());
    EXPECT_FALSE(rig.channel.timerWasOn);
    EXPECT_TRUE(rig.audit.entries.isEmpty());
}

TEST(AlarmSettings, OptionsAndEnableKeepTheOtherBits)
{
    AlarmRig rig;
    rig.seed(0x87);
    rig.alarms.ReadAlarmSettings();
    // Taking the sent commands empties the list, so the comparisons below see just what the next
    // action sends.
    rig.takeSent();

    rig.alarms.optionPressed(AlarmChannel::Air, true);
    rig.alarms.chooseOption(AlarmChannel::Air, true);
    // The byte is read afresh and a single bit is changed: 0x87 with 0x40 set is 0xC7. The low
    // bits 0x07 come through untouched.
    EXPECT_EQ(rig.takeSent(), (QStringList{"?MM B614", "=MM B614 C7"}));

    rig.alarms.enablePressed();
    rig.alarms.setAlarmsEnabled(false);
    // Disabling clears 0x80, so 0xC7 becomes 0x47. The reset "=AT" has to go out between the read
    // and the write, and the exact list fixes that order.
    EXPECT_EQ(rig.takeSent(), (QStringList{"?MM B614", "=AT", "=MM B614 47"}));
    EXPECT_EQ(rig.unit.panelByte(0xB614), 0x47);

    // A press alone changes nothing and records nothing; each change is recorded with its write.
    rig.alarms.optionPressed(AlarmChannel::Water, true);
    rig.alarms.enablePressed();
    rig.alarms.chooseOption(AlarmChannel::Ch2, false);
    rig.alarms.setAlarmsEnabled(true);
    // The list covers the whole test so far, including the two changes above. The water option was
    // pressed but not chosen, so it has no line here.
    EXPECT_EQ(rig.audit.entries, (QStringList{"Air Alarm Limits selected.", "Alarms disabled.",
                                              "Ch2 Alarm Deviation chosen.", "Alarms enabled."}));
    EXPECT_TRUE(rig.timer.isEnabled());

    // The unit silent on the write: no record, the box shows the unit's setting, a message.
    rig.audit.entries.clear();
    // The fault silences writes to the options byte and leaves reads answered. The logic can thus
    // still learn what the unit holds, which is the 0x40 bit set earlier, and so limits[0] stays
    // true although false was chosen.
    rig.unit.addFault(sim::Fault::parse(QStringLiteral("silence =MM B614*")).fault);
    rig.alarms.chooseOption(AlarmChannel::Air, false);
    EXPECT_TRUE(rig.audit.entries.isEmpty());
    EXPECT_TRUE(rig.alarms.view().limits[0]);
    EXPECT_EQ(rig.dialogs.countMessages(WriteNotConfirmedNotice), 1);
}

TEST(AlarmSettings, UnreadOptionsByteIsNeverGuessed)
{
    // The block was read once with success, so an old options byte is known. It still must not
    // serve as the base for a write: the byte may have changed since, and writing it back would
    // undo that change.
    AlarmRig rig;
    rig.seed(0x87);
    rig.alarms.ReadAlarmSettings();
    rig.takeSent();
    rig.unit.setAnswering(false);
    rig.alarms.chooseOption(AlarmChannel::Air, true);
    rig.alarms.setAlarmsEnabled(false);
    for (const QString &c : rig.takeSent())
        EXPECT_FALSE(c.startsWith(QLatin1String("=MM"))) << c.toStdString();
    // Both attempts have to tell the operator which address failed, hence at least two messages.
    EXPECT_GE(rig.dialogs.countMessages(QStringLiteral("did not return the contents of address B614")), 2);
    EXPECT_TRUE(rig.timer.isEnabled());
}

TEST(AlarmSettings, CommittingValueBoxes)
{
    struct Case {
        const char *name;
        AlarmBox box;
        const char *typed;
        QStringList writes;
        const char *shown;
        const char *audit; // nullptr: no entry
        const char *message;
    };
    // The rows start from air limits 80.00 and -30.00 and water limits 40.00 and 10.00. A value
    // that breaks the pair rule is replaced by the other limit: 90 as air lower becomes 80.00,
    // written as 1F40. Water differs: 50 as lower limit shows 40.00 but sends nothing. A clamped
    // value is written and recorded even when it equals the old one, as -45 shows with
    // "-30.00-->-30.00".
    const Case cases[] = {
        {"empty air upper takes 85.00", AlarmBox::AirUpperLimit, "", {"=MM B619 2134"}, "85.00",
         "Air Alarm UL: 80.00-->85.00", nullptr},
        {"air lower below -30", AlarmBox::AirLowerLimit, "-45", {"=MM B61B F448"}, "-30.00",
         "Air Alarm LL: -30.00-->-30.00", nullptr},
        {"ch2 upper above 99.99", AlarmBox::Ch2UpperLimit, "120", {"=MM B61D 270F"}, "99.99",
         "Ch2 Alarm UL: 90.00-->99.99", nullptr},
        {"air lower above upper takes the upper", AlarmBox::AirLowerLimit, "90", {"=MM B61B 1F40"}, "80.00",
         "Air Alarm LL: -30.00-->80.00", "Lower limit may not be greater than upper limit."},
        {"air upper below lower takes the lower", AlarmBox::AirUpperLimit, "-40", {"=MM B619 F448"}, "-30.00",
         "Air Alarm UL: 80.00-->-30.00", "Upper limit may not be less than lower limit."},
        {"water lower above upper: nothing written", AlarmBox::WaterLowerLimit, "50", {}, "40.00", nullptr,
         "Lower limit may not be greater than upper limit."},
        {"water deviation, no audit", AlarmBox::WaterDeviation, "3", {"=MM 207B 012C"}, "3.00", nullptr, nullptr},
        {"air deviation", AlarmBox::AirDeviation, "7.5", {"=MM B615 02EE"}, "7.50",
         "Air Alarm Deviation: 05.00-->7.50", nullptr},
    };
    for (const Case &c : cases) {
        // A fresh rig for each row, since a written limit would change the pair the next row is
        // checked against.
        AlarmRig rig;
        rig.seed(0x80);
        rig.alarms.ReadAlarmSettings();
        rig.takeSent();
        const auto i = size_t(c.box);
        // The text handed over on focus is the "before" half of the audit line. It comes from the
        // panel and so is padded, which gives "05.00-->7.50" for the air deviation.
        rig.alarms.boxFocused(c.box, rig.alarms.view().text[i]);
        rig.alarms.commitBox(c.box, QString::fromLatin1(c.typed));
        // The whole list is compared, so a confirmed commit may send its one write and no extra
        // read.
        EXPECT_EQ(rig.takeSent(), c.writes) << c.name;
        EXPECT_EQ(rig.alarms.view().text[i], QString::fromLatin1(c.shown)) << c.name;
        EXPECT_EQ(rig.audit.entries, c.audit ? QStringList{QString::fromLatin1(c.audit)} : QStringList()) << c.name;
        EXPECT_EQ(rig.dialogs.messages().size(), c.message ? 1u : 0u) << c.name;
        if (c.message && !rig.dialogs.messages().empty()) {
            EXPECT_EQ(rig.dialogs.messages()[0].prompt, QString::fromLatin1(c.message)) << c.name;
            EXPECT_EQ(rig.dialogs.messages()[0].title, QStringLiteral("Alarm Limits")) << c.name;
        }
        EXPECT_TRUE(rig.timer.isEnabled()) << c.name;
    }
}

// A write the unit leaves unanswered: one write, one notice, no entry, and the box shows what the
// unit holds, also when a refresh during the write took the entry for the box's starting text.
TEST(AlarmSettings, WriteTheUnitDidNotTakeShowsTheUnitsValue)
{
    struct Case {
        const char *name;
        std::function<void(AlarmSettings &)> commit;
        const char *write;
        std::function<QStringList(const AlarmView &)> shown;
        QStringList unitValue;
    };
    const auto box = [](AlarmBox b) {
        return [b](const AlarmView &v) { return QStringList{v.text[size_t(b)]}; };
    };
    const auto delay = [](const AlarmView &v) { return QStringList(v.delay.begin(), v.delay.end()); };
    const Case cases[] = {
        {"air upper limit",
         [](AlarmSettings &a) {
             // The starting text is given as the new value on purpose, as if a refresh had taken
             // the entry for it. Falling back to that text would show 45.00; the expected 80.00
             // can come only from the unit's side.
             a.boxFocused(AlarmBox::AirUpperLimit, QStringLiteral("45.00"));
             a.commitBox(AlarmBox::AirUpperLimit, QStringLiteral("45"));
         },
         "=MM B619 1194", box(AlarmBox::AirUpperLimit), {"80.00"}},
        {"air lower limit taking the upper one",
         [](AlarmSettings &a) {
             a.boxFocused(AlarmBox::AirLowerLimit, QStringLiteral("-30.00"));
             // 95 is above the upper limit of 80.00, so the write carries 1F40. After the failure
             // the box goes back to -30.00, neither to what was typed nor to the value put in its
             // place.
             a.commitBox(AlarmBox::AirLowerLimit, QStringLiteral("95"));
         },
         "=MM B61B 1F40", box(AlarmBox::AirLowerLimit), {"-30.00"}},
        {"water deviation",
         [](AlarmSettings &a) { a.commitBox(AlarmBox::WaterDeviation, QStringLiteral("3")); }, "=MM 207B 012C",
         box(AlarmBox::WaterDeviation), {"02.00"}},
        {"alarm delay",
         [](AlarmSettings &a) {
             // 5 minutes are 300 seconds, 012C. All three delay boxes must return to 01, 00, 00,
             // since they share one word in the unit.
             a.commitDelay(DelayBox::Minute, {QStringLiteral("00"), QStringLiteral("5"), QStringLiteral("00")});
         },
         "=MM B621 012C", delay, {"01", "00", "00"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AlarmRig rig;
        rig.seed(0x80);
        ASSERT_TRUE(rig.alarms.ReadAlarmSettings());
        rig.takeSent();
        // The pattern silences every "=MM" write but lets "?MM" reads through, so the unit's value
        // can still be fetched after the failure.
        rig.unit.addFault(sim::Fault::parse(QStringLiteral("silence =MM*")).fault);
        c.commit(rig.alarms);
        QStringList writes;
        // Reads are left out of the list because the failed write may be followed by a read back;
        // what matters is that the write is not repeated.
        for (const QString &l : rig.takeSent())
            if (l.startsWith(QLatin1Char('=')))
                writes << l;
        EXPECT_EQ(writes, QStringList{QString::fromLatin1(c.write)});
        EXPECT_EQ(c.shown(rig.alarms.view()), c.unitValue);
        EXPECT_EQ(rig.dialogs.countMessages(WriteNotConfirmedNotice), 1);
        EXPECT_TRUE(rig.audit.entries.isEmpty());
    }
}

// While a write waits for the unit, its box (or the delay) holds the value on its way: the block
// read meanwhile, the old value still in it, is not shown over it. Its end shows what the unit
// holds; a write given back after its window went leaves the box to the next read.
TEST(AlarmSettings, TheBoxOfAWriteUnderWayHoldsItsValue)
{
    struct Case {
        const char *name;
        std::optional<WriteOutcome> outcome; // nothing: the window or its session ended first
        std::optional<quint16> unitWord;
        const char *shown;
        QStringList delay;
    };
    // 0x0190 is 400, so a word read back shows as 04.00. With no word the box falls back to the
    // last block read, 05.00. The delay is answered without a word in every row, so after a failed
    // write it returns to 01, 00, 00 whichever way the box goes.
    const Case cases[] = {
        {"confirmed", WriteOutcome::Confirmed, std::nullopt, "7.50", {"00", "05", "00"}},
        {"not confirmed, the unit's value read back", WriteOutcome::NotConfirmed, 0x0190, "04.00", {"01", "00", "00"}},
        {"not confirmed, nothing read", WriteOutcome::NotConfirmed, std::nullopt, "05.00", {"01", "00", "00"}},
        {"dropped: the next read shows again", std::nullopt, std::nullopt, "05.00", {"01", "00", "00"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AlarmRig rig;
        rig.seed(0x80);
        ASSERT_TRUE(rig.alarms.ReadAlarmSettings());
        rig.takeSent();
        rig.alarms.boxFocused(AlarmBox::AirDeviation, QStringLiteral("05.00"));
        // entry() prepares the command and the audit text and marks the box as waiting, but sends
        // nothing. The caller owes it an end through answered() or answerDropped(); until then
        // reads do not overwrite the box.
        const AlarmEntry box = rig.alarms.entry(AlarmBox::AirDeviation, QStringLiteral("7.5"));
        ASSERT_EQ(box.asks, AlarmEntry::Asks::Write);
        EXPECT_EQ(box.command.trimmed(), QStringLiteral("=MM B615 02EE"));
        EXPECT_EQ(box.auditEntry, QStringLiteral("Air Alarm Deviation: 05.00-->7.50"));
        const AlarmEntry delay =
            rig.alarms.delayEntry(DelayBox::Minute, {QStringLiteral("00"), QStringLiteral("5"), QStringLiteral("00")});
        ASSERT_EQ(delay.asks, AlarmEntry::Asks::Write);
        EXPECT_EQ(delay.command.trimmed(), QStringLiteral("=MM B621 012C"));

        // Read meanwhile (a commit of another box that was no number): the others show the unit's.
        rig.unit.writePanel(0xB617, "0BEA"); // ch2 deviation 30.50
        ASSERT_TRUE(rig.alarms.ReadAlarmSettings());
        // A reference, so the checks after the answers see the view as it is then.
        const AlarmView &v = rig.alarms.view();
        EXPECT_EQ(v.text[size_t(AlarmBox::AirDeviation)], QStringLiteral("7.50"));
        EXPECT_EQ(QStringList(v.delay.begin(), v.delay.end()), (QStringList{"00", "05", "00"}));
        EXPECT_EQ(v.text[size_t(AlarmBox::Ch2Deviation)], QStringLiteral("30.50"));

        if (c.outcome) {
            AlarmAnswer unitWord;
            unitWord.outcome = *c.outcome;
            unitWord.word = c.unitWord;
            rig.alarms.answered(box, unitWord);
            AlarmAnswer asIs;
            asIs.outcome = *c.outcome;
            rig.alarms.answered(delay, asIs);
        } else {
            // Dropping releases the hold without a value to show, so a read has to follow before
            // the box can be checked.
            rig.alarms.answerDropped(box);
            rig.alarms.answerDropped(delay);
            ASSERT_TRUE(rig.alarms.ReadAlarmSettings());
        }
        EXPECT_EQ(v.text[size_t(AlarmBox::AirDeviation)], QString::fromLatin1(c.shown));
        EXPECT_EQ(QStringList(v.delay.begin(), v.delay.end()), c.delay);
        for (const QString &sent : rig.takeSent())
            EXPECT_TRUE(sent.startsWith(QLatin1String("?MM "))) << "the logic wrote by itself: " << sent.toStdString();
        // Even a confirmed answer adds no record here: answered() deals with the view, and the
        // audit line is written on the path that sends the command.
        EXPECT_TRUE(rig.audit.entries.isEmpty());
    }
}

// While an option's or the enable box's write waits for the unit, the control holds the choice on
// its way: the block read meanwhile shows the other settings but not the old choice over it. Its
// end shows what the unit holds.
TEST(AlarmSettings, AChoiceWhoseWriteIsUnderWayHoldsItsControl)
{
    struct Case {
        const char *name;
        std::optional<WriteOutcome> outcome; // nothing: the window or its session ended first
        std::optional<quint8> byteRead;      // the options byte the write read before it
        bool airLimits, enabled;
    };
    // The byte in the first row, 0xA0, has air clear and the enable bit set, yet the result is the
    // opposite: once confirmed, the choice counts and not the byte read before the write. In the
    // second row the byte decides, and 0xC0 gives air limits on and alarms enabled. With no byte
    // the last block read, 0xA0, supplies both.
    const Case cases[] = {
        {"confirmed", WriteOutcome::Confirmed, 0xA0, true, false},
        {"not confirmed: the byte as read", WriteOutcome::NotConfirmed, 0xC0, true, true},
        {"not confirmed, nothing read: as last read", WriteOutcome::ReadIncomplete, std::nullopt, false, true},
        {"dropped: the next read shows again", std::nullopt, std::nullopt, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AlarmRig rig;
        rig.seed(0x80);
        ASSERT_TRUE(rig.alarms.ReadAlarmSettings());
        rig.takeSent();
        const AlarmEntry air = rig.alarms.optionEntry(AlarmChannel::Air, true);
        // Both choices live in the same options byte and wait at the same time, so the hold has to
        // be kept per control and not for the byte as a whole.
        const AlarmEntry off = rig.alarms.enableEntry(false);
        ASSERT_EQ(air.asks, AlarmEntry::Asks::Options);
        EXPECT_EQ(air.auditEntry, QStringLiteral("Air Alarm Limits selected."));
        EXPECT_TRUE(off.alarmsOff());
        EXPECT_EQ(off.auditEntry, QStringLiteral("Alarms disabled."));

        // Read meanwhile, Ch2's limits chosen at the panel: that shows, the choices on their way stay.
        rig.unit.setPanelByte(0xB614, 0xA0);
        ASSERT_TRUE(rig.alarms.ReadAlarmSettings());
        const AlarmView &v = rig.alarms.view();
        EXPECT_TRUE(v.limits[0]);
        EXPECT_FALSE(v.alarmsEnabled);
        EXPECT_TRUE(v.limits[1]);

        if (c.outcome) {
            AlarmAnswer a;
            a.outcome = *c.outcome;
            a.options = c.byteRead;
            rig.alarms.answered(air, a);
            rig.alarms.answered(off, a);
        } else {
            rig.alarms.answerDropped(air);
            rig.alarms.answerDropped(off);
            ASSERT_TRUE(rig.alarms.ReadAlarmSettings());
        }
        EXPECT_EQ(v.limits[0], c.airLimits);
        EXPECT_EQ(v.alarmsEnabled, c.enabled);
        // In the second row the byte 0xC0 has channel 2's bit clear, but the control must stay on:
        // an answer settles its own control and leaves the others to the block read.
        EXPECT_TRUE(v.limits[1]);
        for (const QString &sent : rig.takeSent())
            EXPECT_TRUE(sent.startsWith(QLatin1String("?MM "))) << "the logic wrote by itself: " << sent.toStdString();
        EXPECT_TRUE(rig.audit.entries.isEmpty());
    }
}

namespace {

// Awaited writes of the options byte wait here until the test lets each go, in the order sent.
class HeldOptionWrites : public CommandChannel {
public:
    // The inner channel is kept by reference and must outlive this one.
    explicit HeldOptionWrites(CommandChannel &inner) : m_inner(inner) {}
    bool SendCommand(QString &cmd, CallSite where = CallSite::current()) override
    {
        return m_inner.SendCommand(cmd, where);
    }
    void betweenCycles() override {}
    // The command is taken by value so that it lives in the coroutine's frame while the write is
    // held; a reference could dangle by the time it is resumed.
    QCoro::Task<Sent> send(QString cmd) override
    {
        // Reads of B614 and "=AT" pass straight through. That lets both requests get as far as
        // their write before either one lands.
        if (cmd.startsWith(QLatin1String("=MM B614")))
            co_await Hold{this};
        co_return co_await m_inner.send(std::move(cmd));
    }
    int held() const { return int(m_held.size()); }
    void letFirstGo()
    {
        // The handle is taken out before it is resumed, because the resumed code may come back to
        // this channel and add to the list. There must be a held write when this is called;
        // front() on an empty vector is undefined.
        const std::coroutine_handle<> h = m_held.front();
        m_held.erase(m_held.begin());
        h.resume();
    }

private:
    struct Hold {
        HeldOptionWrites *channel;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) const { channel->m_held.push_back(h); }
        void await_resume() const noexcept {}
    };
    CommandChannel &m_inner;
    std::vector<std::coroutine_handle<>> m_held;
};

// The parts and the entry are copied into the frame and so last as long as the wait. The result
// goes out by reference, so the caller's optional must live until the coroutine ends. It stays
// empty while the write is held.
QCoro::Task<> askInto(OperatorParts p, AlarmEntry e, std::optional<AlarmAnswer> &out)
{
    out = co_await AlarmSettings::ask(p, Door::Awaited, e, [] { return true; });
}

} // namespace

// Two choices given one after the other, the second reading the byte before the first one's write
// landed: each write reads, changes and writes back the whole byte, and neither takes back the
// other; every write that clears the enable bit resets the unit's alarms first.
TEST(AlarmSettings, TwoChoicesReadBeforeEitherWriteKeepBoth)
{
    struct Case {
        const char *name;
        std::function<AlarmEntry(AlarmSettings &)> first, second;
        quint8 unitByte;
        QStringList writes;
        QStringList audited;
    };
    // Both requests read 0x80. Working from that alone, the second would write A0 in the first row
    // and 90 in the second, undoing the choice before it; E0 and 10 show that both are kept. In
    // the second row the water write also leaves the enable bit clear, so it too sends "=AT". The
    // water choice leaves no audit line.
    const Case cases[] = {
        {"air limits, then ch2 limits", [](AlarmSettings &a) { return a.optionEntry(AlarmChannel::Air, true); },
         [](AlarmSettings &a) { return a.optionEntry(AlarmChannel::Ch2, true); }, 0xE0,
         {"=MM B614 C0", "=MM B614 E0"}, {"Air Alarm Limits selected.", "Ch2 Alarm Limits selected."}},
        {"alarms disabled, then water limits", [](AlarmSettings &a) { return a.enableEntry(false); },
         [](AlarmSettings &a) { return a.optionEntry(AlarmChannel::Water, true); }, 0x10,
         {"=AT", "=AT", "=MM B614 00", "=MM B614 10"}, {"Alarms disabled."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AlarmRig rig;
        rig.seed(0x80);
        ASSERT_TRUE(rig.alarms.ReadAlarmSettings());
        rig.takeSent();
        HeldOptionWrites held(rig.channel);
        const OperatorParts base = rig.parts();
        // The same parts as the rig's with just the channel exchanged, so state, link and audit
        // are shared and the checks on the rig below still hold.
        const OperatorParts p{base.state, base.link, base.acq, base.services, held, base.audit, base.signs, base.hooks};

        const AlarmEntry first = c.first(rig.alarms);
        const AlarmEntry second = c.second(rig.alarms);
        std::optional<AlarmAnswer> firstAnswer, secondAnswer;
        // The task starts at once and runs to its first wait, so it needs no await here. The
        // returned task may be let go; the coroutine carries on when its handle is resumed.
        askInto(p, first, firstAnswer);
        askInto(p, second, secondAnswer);
        ASSERT_EQ(held.held(), 2) << "both read the byte before either wrote";
        held.letFirstGo();
        held.letFirstGo();
        // Resuming runs each request to its end within letFirstGo(), so both answers must be there
        // without an event loop.
        ASSERT_TRUE(firstAnswer && secondAnswer);
        EXPECT_EQ(firstAnswer->outcome, WriteOutcome::Confirmed);
        EXPECT_EQ(secondAnswer->outcome, WriteOutcome::Confirmed);
        rig.alarms.answered(first, *firstAnswer);
        rig.alarms.answered(second, *secondAnswer);

        EXPECT_EQ(rig.unit.panelByte(0xB614), c.unitByte);
        QStringList writes;
        for (const QString &l : rig.takeSent())
            if (l.startsWith(QLatin1Char('=')))
                writes << l;
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(rig.audit.entries, c.audited);
        const AlarmView &v = rig.alarms.view();
        EXPECT_EQ((std::array<bool, 4>{v.limits[0], v.limits[1], v.limits[2], v.alarmsEnabled}),
                  (std::array<bool, 4>{(c.unitByte & 0x40) != 0, (c.unitByte & 0x20) != 0, (c.unitByte & 0x10) != 0,
                                       (c.unitByte & 0x80) != 0}));
    }
}

TEST(AlarmSettings, TextThatIsNoNumberReadsTheBlockAgain)
{
    AlarmRig rig;
    rig.seed(0x80);
    rig.alarms.ReadAlarmSettings();
    rig.takeSent();
    rig.alarms.commitBox(AlarmBox::AirUpperLimit, QStringLiteral("abc"));
    rig.alarms.commitBox(AlarmBox::AirDeviation, QString()); // an empty deviation is no number
    const QStringList sent = rig.takeSent();
    for (const QString &c : sent)
        EXPECT_FALSE(c.startsWith(QLatin1String("=MM B6"))) << c.toStdString();
    // B621 holds the delay, which neither commit has to do with. Its read shows that the block was
    // fetched again and not just the box in question.
    EXPECT_TRUE(sent.contains(QStringLiteral("?MM B621")));
    EXPECT_EQ(rig.alarms.view().text[size_t(AlarmBox::AirUpperLimit)], QStringLiteral("80.00"));
    EXPECT_EQ(rig.alarms.view().text[size_t(AlarmBox::AirDeviation)], QStringLiteral("05.00"));
    EXPECT_TRUE(rig.audit.entries.isEmpty());
}

TEST(AlarmSettings, NothingWrittenBeforeTheBlockWasReadWhole)
{
    AlarmRig rig;
    rig.seed(0x80);
    rig.unit.setAnswering(false);
    EXPECT_FALSE(rig.alarms.ReadAlarmSettings());
    rig.takeSent();
    // The box still holds no panel value: committing it must not write a default into the panel.
    rig.alarms.commitBox(AlarmBox::AirUpperLimit, QString());
    rig.alarms.commitDelay(DelayBox::Hour, {QStringLiteral("01"), QStringLiteral("00"), QStringLiteral("00")});
    for (const QString &c : rig.takeSent())
        EXPECT_FALSE(c.startsWith(QLatin1Char('='))) << c.toStdString();
    EXPECT_GE(rig.dialogs.countMessages(QStringLiteral("could not be read")), 1);
}

TEST(AlarmSettings, Delay)
{
    AlarmRig rig;
    rig.seed(0x80);
    rig.unit.writePanel(0xB621, "0E3D"); // 01:00:45
    rig.alarms.ReadAlarmSettings();
    rig.takeSent();

    // The three parts are added up to one number of seconds: 1 minute 30 is 90, or 005A. The view
    // then shows the minute padded, "01".
    rig.alarms.commitDelay(DelayBox::Minute, {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("30")});
    EXPECT_EQ(rig.takeSent(), QStringList{"=MM B621 005A"});
    EXPECT_EQ(rig.alarms.view().delay[1], QStringLiteral("01"));

    rig.alarms.commitDelay(DelayBox::Hour, {QStringLiteral("2"), QStringLiteral("00"), QStringLiteral("00")});
    EXPECT_EQ(rig.takeSent(), QStringList{"=MM B621 1C20"});

    // A zero delay is never written; leaving the seconds box shows the panel's seconds again.
    rig.alarms.commitDelay(DelayBox::Hour, {QStringLiteral("00"), QStringLiteral("00"), QStringLiteral("00")});
    EXPECT_TRUE(rig.takeSent().isEmpty());
    rig.unit.writePanel(0xB621, "0E3D");
    // With all boxes at zero the box being left decides: the hour box above sent nothing at all,
    // the seconds box reads the word again. 0x0E3D is 3645, so 45 comes back.
    rig.alarms.commitDelay(DelayBox::Second, {QStringLiteral("00"), QStringLiteral("00"), QStringLiteral("00")});
    EXPECT_EQ(rig.takeSent(), QStringList{"?MM B621"});
    EXPECT_EQ(rig.alarms.view().delay[2], QStringLiteral("45"));

    // Beyond a word: told, read again, nothing written.
    rig.alarms.commitDelay(DelayBox::Hour, {QStringLiteral("19"), QStringLiteral("00"), QStringLiteral("00")});
    for (const QString &c : rig.takeSent())
        EXPECT_FALSE(c.startsWith(QLatin1Char('='))) << c.toStdString();
    EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("alarm delay")), 1);
    EXPECT_EQ(QStringList(rig.alarms.view().delay.begin(), rig.alarms.view().delay.end()),
              (QStringList{"01", "00", "45"}));
}

TEST(AlarmSettings, Indicator)
{
    AlarmRig rig;
    rig.seed(0x80);
    rig.state.StatusWord = QStringLiteral("0001");
    rig.alarms.UpdateAlarmIndicator();
    EXPECT_EQ(rig.alarms.view().fill, AlarmActiveFill);
    // No condition text has been set yet, so the three fixed lines stand in for the list.
    EXPECT_EQ(rig.alarms.view().conditions,
              (QStringList{"Alarms must be ", "reset manually ", "at the Tavik."}));

    // Filled once per alarm: a later condition text does not replace the list while it lasts.
    rig.condition = QStringLiteral("Air High, Low Water");
    rig.alarms.UpdateAlarmIndicator();
    EXPECT_EQ(rig.alarms.view().conditions.size(), 3);

    // Returning to normal clears the list, which is also what lets the next alarm fill it anew.
    rig.state.StatusWord = QStringLiteral("0008");
    rig.alarms.UpdateAlarmIndicator();
    EXPECT_EQ(rig.alarms.view().fill, AlarmNormalFill);
    EXPECT_EQ(rig.alarms.view().conditions, QStringList{"No Alarms"});

    // The status word is still the normal one, so the lost link alone brings the alarm display
    // back. The condition text is now split at its commas into one line per condition.
    rig.acq.BoardLinkLost = true;
    rig.alarms.UpdateAlarmIndicator();
    EXPECT_EQ(rig.alarms.view().conditions, (QStringList{"Air High", "Low Water"}));

    // The flash timer stands aside while another exchange waits for its reply.
    rig.acq.BoardLinkLost = false;
    {
        // The link is taken for as long as this object lives, so the inner braces set how long the
        // exchange lasts. With the link restored and a normal status word, an update that ran
        // would set the normal fill; the active fill left in place shows that it did not.
        const EventPump::TakeLink exchange;
        rig.alarms.UpdateAlarmIndicator(true);
    }
    EXPECT_EQ(rig.alarms.view().fill, AlarmActiveFill);
    EXPECT_TRUE(rig.timer.isEnabled());
}
