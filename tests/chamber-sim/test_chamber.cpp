// The unit model in-process: reply bytes for every vocabulary form, memory addressing, the
// couplings between values, modes, program and memory, pacing and malformed input.
#include "chamber-sim/chamber.h"

#include <gtest/gtest.h>

#include <QSet>

using kv::sim::Chamber;
using kv::sim::Scenario;

namespace {

// Sends one command at t and collects everything due by a late time.
QByteArray exchange(Chamber &unit, const QByteArray &bytes, qint64 t = 0)
{
    // The late time is only a deadline for collecting and must not move the unit's clock. The
    // program test starts a run at 1000, which collects up to 101000, and then asks at 5000 and
    // still expects 6 of 10 seconds left.
    unit.receive(bytes, t);
    return unit.takeOutput(t + 100000);
}

struct ReplyCase {
    const char *name;
    QByteArray sent;
    QByteArray expected;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as
// ReplyCase. A failure then names the case rather than dumping its bytes.
void PrintTo(const ReplyCase &c, std::ostream *os) { *os << c.name; }

class Replies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(Replies, AreByteExact)
{
    // Each case gets its own unit, so a write or a mode switch in one row cannot change what
    // another row reads.
    Chamber unit;
    EXPECT_EQ(exchange(unit, GetParam().sent), GetParam().expected);
}

// A reply is the echoed command with its CR, then CR LF, ">", the value, CR LF and DC1; an
// acknowledgement goes from ">" straight to DC1. ":" frames have neither echo nor DC1 and end in a
// checksum that brings the byte sum to zero: 01+03+00+00+00+01 is 05, so FB. An unknown function
// comes back with 80 added, 06 as 86. The board holds temperatures as (t + 30) x 100: 23.4 gives
// 5340, which is 14DC.
INSTANTIATE_TEST_SUITE_P(
    Vocabulary, Replies,
    ::testing::Values(
        ReplyCase{"AirTemperature", "?AP\r", "?AP\r\r\n> 23.4 \r\n\x11"},
        ReplyCase{"HumidityCarriesPercent", "?RP\r", "?RP\r\r\n> 45.0% \r\n\x11"},
        ReplyCase{"SetPointOneDecimal", "?WS\r", "?WS\r\r\n> 20.0 \r\n\x11"},
        ReplyCase{"OutputPercent", "?AO\r", "?AO\r\r\n> 35.0 \r\n\x11"},
        ReplyCase{"BandTwoDecimals", "?AH\r", "?AH\r\r\n> 3.00 \r\n\x11"},
        ReplyCase{"RateTwoDecimals", "?WR\r", "?WR\r\r\n> 0.30 \r\n\x11"},
        ReplyCase{"DerivativeWhole", "?XD\r", "?XD\r\r\n> 0 \r\n\x11"},
        ReplyCase{"RhDerivativeTrailingBlankEchoed", "?RD \r", "?RD \r\r\n> 0 \r\n\x11"},
        ReplyCase{"DamperOutput", "?DO\r", "?DO\r\r\n> 10.0 \r\n\x11"},
        ReplyCase{"ManualAdjust", "?MA\r", "?MA\r\r\n> 0.00 \r\n\x11"},
        ReplyCase{"SetPointWriteAck", "=AS 30.0\r", "=AS 30.0\r\r\n>\x11"},
        ReplyCase{"TuneWriteAck", "=WD 012\r", "=WD 012\r\r\n>\x11"},
        ReplyCase{"ControlMode", "?CM\r", "?CM\r\r\n>RC\r\n\x11"},
        ReplyCase{"ProgramMode", "?SM\r", "?SM\r\r\n>SS\r\n\x11"},
        ReplyCase{"RunState", "?OO\r", "?OO\r\r\n>ON\r\n\x11"},
        ReplyCase{"StartStopAnswersNewState", "=OO\r", "=OO\r\r\n>OFF\r\n\x11"},
        ReplyCase{"ModeSwitchAck", "=DY\r", "=DY\r\r\n>\x11"},
        ReplyCase{"AlarmAck", "=AT\r", "=AT\r\r\n>\x11"},
        ReplyCase{"SerialFirstWord", "?MM B600\r", "?MM B600\r\r\n>3331\r\n\x11"},
        ReplyCase{"PanelVersion", "?MM B62E\r", "?MM B62E\r\r\n>3530\r\n\x11"},
        ReplyCase{"StatusWord", "?MM 000E\r", "?MM 000E\r\r\n>0008\r\n\x11"},
        ReplyCase{"OptionsByteAndNext", "?MM B614\r", "?MM B614\r\r\n>8001\r\n\x11"},
        ReplyCase{"RamWord", "?MM 207A\r", "?MM 207A\r\r\n>3F00\r\n\x11"},
        ReplyCase{"ByteWriteReadBack", "=MM B614 C1\r", "=MM B614 C1\r\r\n>C1\r\n\x11"},
        ReplyCase{"TwoWordWriteReadBack", "=MM 2066 41424344\r", "=MM 2066 41424344\r\r\n>41424344\r\n\x11"},
        ReplyCase{"LowerCaseHexAnsweredUpper", "=MM 000E 00c8\r", "=MM 000E 00c8\r\r\n>00C8\r\n\x11"},
        ReplyCase{"BoardProbe", "?AM 1001\r", "?AM 1001\r\r\n>3132\r\n\x11"},
        ReplyCase{"BoardSlaveAirTemp", "?AM 104C\r", "?AM 104C\r\r\n>14DC\r\n\x11"},
        ReplyCase{"BoardWriteReadBack", "=AM 1035 00FF\r", "=AM 1035 00FF\r\r\n>00FF\r\n\x11"},
        ReplyCase{"BoardMemoryReinit", "=AM 1083 0080\r", "=AM 1083 0080\r\r\n>0080\r\n\x11"},
        ReplyCase{"BoardReset", "=AM\r", "=AM\r\r\n>\x11"},
        ReplyCase{"ModbusRegister", ":010300000001FB\r\n", ":0103020AF000\r\n"},
        ReplyCase{"ModbusTwoRegisters", ":010300000002FA\r\n", ":0103040AF00000FE\r\n"},
        ReplyCase{"ModbusUnknownFunction", ":010600000001F8\r\n", ":01860178\r\n"},
        ReplyCase{"Segment", "?PR 03\r", "?PR 03\r\r\n>03, 25.00,015.00,01:00:00,00\r\n\x11"},
        ReplyCase{"MissingSegmentLooksLikeAck", "?PR 45\r", "?PR 45\r\r\n>\x11"},
        ReplyCase{"LoopEmptyWhenSteadyState", "?LU\r", "?LU\r\r\n>\x11"},
        ReplyCase{"RunStateEmptyWhenSteadyState", "?SY\r", "?SY\r\r\n>\x11"},
        // the self-test's queries of actions and write-backs to what the panel only reports
        ReplyCase{"WriteToProcessValueAck", "=AP 20\r", "=AP 20\r\r\n>\x11"},
        ReplyCase{"QueryOfActionAck", "?GO\r", "?GO\r\r\n>\x11"},
        ReplyCase{"WriteOfRunStatusAck", "=SY RUN 00,00:00:05\r", "=SY RUN 00,00:00:05\r\r\n>\x11"},
        ReplyCase{"WriteOfModeAck", "=CM RC\r", "=CM RC\r\r\n>\x11"},
        ReplyCase{"WriteOfLoopWithoutPAck", "=LU 00 07 00\r", "=LU 00 07 00\r\r\n>\x11"},
        ReplyCase{"StartStopWithValueAnswersNewState", "=OO ON\r", "=OO ON\r\r\n>OFF\r\n\x11"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Replies, NeverSpellVerOrRequestAndEndInTheOnlyDc1)
{
    Chamber unit;
    // "=SR" has to stay last: the panel is silent for 3 s after it, and every exchange here
    // happens at time 0, so a command after it would get no reply.
    const char *commands[] = {"?AP", "?AS", "?AO", "?AH", "?AR", "?AD", "?RP", "?RS", "?RO", "?RH", "?RR", "?RD",
                              "?WP", "?WS", "?WO", "?WH", "?WR", "?WD", "?XP", "?XS", "?XO", "?XH", "?XR", "?XD",
                              "?DO", "?DH", "?DR", "?MA", "?CM", "?SM", "?OO", "?MM B649", "?MM B65E", "?AM 107C",
                              "=RS 55.0", "=OO", "=SR"};
    for (const char *c : commands) {
        const QByteArray reply = exchange(unit, QByteArray(c) + '\r');
        ASSERT_FALSE(reply.isEmpty()) << c;
        EXPECT_FALSE(reply.toUpper().contains("VER")) << c;
        EXPECT_FALSE(reply.toUpper().contains("REQUEST")) << c;
        // indexOf finds the first DC1, so this one comparison proves both that the reply ends in
        // it and that there is no earlier one. A missing DC1 gives -1, which cannot match because
        // the reply is known not to be empty.
        EXPECT_EQ(reply.indexOf('\x11'), reply.size() - 1) << c;
        EXPECT_TRUE(reply.startsWith(QByteArray(c) + '\r')) << c;
    }
}

// The value as the program's reply parser takes it from a query-shaped answer; empty for the
// write-ack shape; null when the answer would count as unanswered.
QByteArray parsedValue(const QByteArray &cmd, const QByteArray &answer)
{
    // Before the value stand the echo and CR LF ">", 3 bytes more than the command; after it come
    // CR LF DC1, another 3. For "?AP\r" with its 16-byte reply that leaves 16 - 4 - 6 = 6 bytes, "
    // 23.4 ", which trims to "23.4". Only the first three characters of the echo are compared.
    if (answer.size() > cmd.size() + 5 && answer.left(3) == cmd.left(3) && answer.endsWith('\x11')) {
        QByteArray v = answer.mid(cmd.size() + 3, answer.size() - cmd.size() - 6).trimmed();
        // Humidity readings carry a percent sign, which can only be found at the end once the
        // blanks are trimmed: " 45.0% " becomes "45.0".
        if (v.endsWith('%'))
            v.chop(1);
        // QByteArray("") is empty but not null. Callers tell "answered without a value" from
        // "unanswered" by isNull, so an empty value must not turn into a null one.
        return v.isEmpty() ? QByteArray("") : v;
    }
    // The write acknowledgement adds exactly CR LF ">" DC1 to the command, 4 bytes.
    if (answer.size() == cmd.size() + 4 && answer.endsWith('\x11'))
        return QByteArray("");
    return {};
}

TEST(Replies, StartUpAndPollingTrafficIsAllAnswered)
{
    Scenario s;
    // In steady state "?SY" and "?LU" are answered without a value, which would fail the check
    // below, so the unit has to start in program mode.
    s.programMode = QStringLiteral("PG");
    Chamber unit(s);
    const char *traffic[] = {
        "?AP", "?RP", "?WP", "?WO", "?WS", "?AO", "?AS", "?RS", "?AP", "?MM B62E", "?MM B630", "?AM 1001",
        "?AM 1002", "?CM", "?MM 2005", "?SM", "?MM B600", "?MM B602", "?MM B604", "?MM B606", "?AM 107C",
        "?AM 107D", "?AM 107E", "?AM 107F", "?AM 1080", "?MM B614", "?MM 000E", "?WH", "?WR", "?WD", "?AH",
        "?AR", "?AD", "?MA", "?MM B7CF", "?DH", "?DR", "?XS", "?XH", "?XR", "?XD", "?RH", "?RR", "?RD ", "?SY",
        "?PR 00", "?MM 000A", "?MM 2006", "?MM B649", "?MM B65E", "?MM B66C", "?MM B67A", "?MM B688", "?LU",
        "?MM B628", "?OO", "?AM 104C", "?AM 1055", "?AM 1051", "?RO", "?XP", "?XO", "?DO"};
    for (const char *c : traffic) {
        const QByteArray cmd = QByteArray(c) + '\r';
        const QByteArray v = parsedValue(cmd, exchange(unit, cmd));
        // isEmpty is true for a null result as well, so both silence and a bare acknowledgement
        // fail here.
        EXPECT_FALSE(v.isEmpty()) << c << " must be answered with a value";
    }
}

TEST(Replies, SelfTestItemsAreAllAnswered)
{
    // every item queried and written back with its own answer, in each mode
    Chamber unit;
    const QByteArray items = "AP,AS,AO,AH,AR,AD,MA,WP,WS,WO,WH,WR,WD,RP,RS,RO,RH,RR,RD,DO,DH,DR,GO,ST,NS,PS,LU,"
                             "PR 00,IN,SY,CM,SM,OO,XP,XS,XO,XH,XR,XD";
    // One unit goes through all combinations, so what the items do, such as "=GO" starting the
    // program or "=OO" toggling the run state, carries over into the following ones. No item may
    // depend on a fresh unit.
    for (const char *mode : {"=SS", "=PG"}) {
        for (const char *cm : {"=RC", "=TT", "=DY", "=SD", "=TO"}) {
            exchange(unit, QByteArray(mode) + '\r');
            exchange(unit, QByteArray(cm) + '\r');
            for (const QByteArray &item : items.split(',')) {
                const QByteArray q = '?' + item + '\r';
                const QByteArray v = parsedValue(q, exchange(unit, q));
                // Only null fails: a bare acknowledgement, as for "?GO", is a proper answer here
                // and yields an empty value.
                EXPECT_FALSE(v.isNull()) << mode << cm << " " << q.constData();
                // When the query gave no value, the write ends in a blank, as in "=GO \r", and the
                // unit has to take that spelling too.
                const QByteArray w = '=' + item + ' ' + v + '\r';
                EXPECT_FALSE(parsedValue(w, exchange(unit, w)).isNull()) << mode << cm << " " << w.constData();
            }
        }
    }
    EXPECT_EQ(exchange(unit, "?AP\r").left(4), "?AP\r");
}

// What the self-test writes back to a reading, a mode or the program's run status leaves the
// unit as it was; a query of an action does not act.
TEST(Replies, WritesToWhatIsOnlyReportedChangeNothing)
{
    Scenario s;
    // Program mode gives these writes something to disturb: a segment, a run status and loop
    // limits, which steady state answers without a value.
    s.programMode = QStringLiteral("PG");
    Chamber unit(s);
    // Each written value differs from what the unit holds, so a write that took effect would show
    // in the checks below.
    for (const char *c : {"=AP 20", "=AO 99.0", "=CM TT", "=SM SS", "=SY RUN 05,00:00:01", "=LU 01 02 03", "?GO",
                          "?NS", "?IN"})
        ASSERT_FALSE(exchange(unit, QByteArray(c) + '\r').isEmpty()) << c;
    EXPECT_EQ(unit.value(QStringLiteral("AP")), 23.4);
    EXPECT_EQ(unit.value(QStringLiteral("AO")), 35.0);
    EXPECT_EQ(unit.controlMode(), QStringLiteral("RC"));
    EXPECT_EQ(unit.programMode(), QStringLiteral("PG"));
    EXPECT_FALSE(unit.programRunning());
    EXPECT_EQ(unit.currentSegment(), 0);
    EXPECT_EQ(exchange(unit, "?LU\r"), "?LU\r\r\n>00 07 00\r\n\x11");
    // the write-back of the run state toggles like the bare action, so a second one restores it
    EXPECT_EQ(exchange(unit, "=OO ON\r"), "=OO ON\r\r\n>OFF\r\n\x11");
    EXPECT_EQ(exchange(unit, "=OO ON\r"), "=OO ON\r\r\n>ON\r\n\x11");
}

TEST(Memory, PanelAddressingFollowsRegions)
{
    Chamber unit;
    // byte region: a 4-digit write sets two bytes, a read answers the byte and the next
    exchange(unit, "=MM B619 2328\r");
    // 2328 is split high byte first: 23 goes to the address itself and 28 to the one after.
    EXPECT_EQ(unit.panelByte(0xB619), 0x23);
    EXPECT_EQ(unit.panelByte(0xB61A), 0x28);
    EXPECT_EQ(exchange(unit, "?MM B61A\r"), "?MM B61A\r\r\n>28F8\r\n\x11");
    // a 2-digit write to 000E lands in the high byte of SWITCH16
    EXPECT_EQ(exchange(unit, "=MM 000E 40\r"), "=MM 000E 40\r\r\n>40\r\n\x11");
    // The low byte keeps its 08 while the high byte becomes 40, hence 4008. A write that replaced
    // the whole word would also have cleared the run bit.
    EXPECT_EQ(exchange(unit, "?MM 000E\r"), "?MM 000E\r\r\n>4008\r\n\x11");
    // word region: one word per address, a 2-digit write sets the high byte only
    unit.setPanelWord(0x2005, 0x1234);
    EXPECT_EQ(exchange(unit, "=MM 2005 02\r"), "=MM 2005 02\r\r\n>02\r\n\x11");
    // 1234 becomes 0234: only the high byte is replaced. The read of 2006 below shows that the
    // neighbouring address is a word of its own and not the second half of this one.
    EXPECT_EQ(unit.panelWord(0x2005), 0x0234);
    EXPECT_EQ(exchange(unit, "?MM 2006\r"), "?MM 2006\r\r\n>0000\r\n\x11");
    // the byte after FFFF reads as 00 rather than wrapping
    unit.setPanelByte(0xFFFF, 0xAB);
    EXPECT_EQ(exchange(unit, "?MM FFFF\r"), "?MM FFFF\r\r\n>AB00\r\n\x11");
}

// The panel reads a command however it is spelt around its parts, and echoes it as it came.
TEST(Memory, SpellingsThePanelReads)
{
    Chamber unit;
    unit.setPanelWord(0x2066, 0x5758);
    // Blanks and tabs may stand before, between and after the parts, and case does not matter.
    // "02066" counts as 2066 because the leading zero adds nothing, while 12066 in the refused
    // list below does not fit into 16 bits.
    const QByteArray answered[] = {"?MM2066", "?mm 2066", "?MM\t2066", "  ?MM 2066", "? MM 2066",
                                   "?MM   2066  ", "?MM 02066", "?Mm\t\t2066"};
    for (const QByteArray &c : answered) {
        SCOPED_TRACE(c.constData());
        // The echo is compared with the command exactly as it was typed, leading blanks and tabs
        // included, so the unit must not tidy up the line before sending it back.
        EXPECT_EQ(exchange(unit, c + '\r'), c + "\r\r\n>5758\r\n\x11");
    }
    EXPECT_EQ(exchange(unit, "=mm2067\t4142\r"), "=mm2067\t4142\r\r\n>4142\r\n\x11");
    EXPECT_EQ(unit.panelWord(0x2067), 0x4142);
    EXPECT_EQ(exchange(unit, "?ap\r"), "?ap\r\r\n> 23.4 \r\n\x11");
    EXPECT_EQ(exchange(unit, "?AM1001\r"), "?AM1001\r\r\n>3132\r\n\x11");
    // Not an address of the panel, or not one command: no answer.
    for (const QByteArray &c : {QByteArray("?MM 12066\r"), QByteArray("?MM 2066 1\r"), QByteArray("?MM 20 66\r"),
                                QByteArray("?M M 2066\r"), QByteArray("?MM 2066x\r")})
        EXPECT_TRUE(exchange(unit, c).isEmpty()) << c.constData();
}

// The serial number goes to the panel as one 14-digit write at B600, which it takes whole and
// answers with what it now holds; 14 digits anywhere else are no command of the panel.
TEST(Memory, SerialNumberWriteOfFourteenDigits)
{
    Chamber unit;
    EXPECT_EQ(exchange(unit, "=MM B600 31323334352020\r"), "=MM B600 31323334352020\r\r\n>31323334352020\r\n\x11");
    // Two digits make one character: 31 to 35 are "1" to "5" and each 20 is a blank. The blanks at
    // the end belong to the seven characters and are not trimmed.
    EXPECT_EQ(unit.serialNumber(), QByteArray("12345  "));
    EXPECT_TRUE(exchange(unit, "=MM B602 31323334352020\r").isEmpty());
    EXPECT_TRUE(exchange(unit, "=MM 2000 31323334352020\r").isEmpty());
    // B602 lies inside the serial number's seven bytes, so a refused write that had been carried
    // out in part would show here.
    EXPECT_EQ(unit.serialNumber(), QByteArray("12345  "));
}

TEST(Memory, IdentityFieldsPackAscii)
{
    Chamber unit;
    unit.setSerialNumber("7201944");
    QByteArray digits;
    // The echo "?MM B600\r" takes 9 bytes and CR LF ">" another 3, so the four digits of each word
    // begin at offset 12.
    for (const char *a : {"B600", "B602", "B604", "B606"})
        digits += exchange(unit, QByteArray("?MM ") + a + '\r').mid(12, 4);
    // Four words give 16 digits, but the seven characters fill only 14; the last byte read lies
    // past the serial number and is cut off.
    EXPECT_EQ(QByteArray::fromHex(digits.left(14)), "7201944");
    unit.setProbeSerial("0123456789");
    // Ten characters fill the five words from 107C to 1080, two in each: "01" is 3031 in the first
    // and "89" is 3839 in the last.
    EXPECT_EQ(unit.boardWord(0x107C), 0x3031);
    EXPECT_EQ(unit.boardWord(0x1080), 0x3839);
}

TEST(Coupling, RunAlarmValuesAndModesStayInStep)
{
    Chamber unit;
    EXPECT_TRUE(unit.running());
    exchange(unit, "=OO\r");
    EXPECT_FALSE(unit.running());
    // Bit 0008 of this word is the run state itself, so "=OO" clears it here, and writing the bit
    // back below starts the unit again.
    EXPECT_EQ(unit.readPanel(0x000E), "0000");
    EXPECT_EQ(exchange(unit, "?OO\r"), "?OO\r\r\n>OFF\r\n\x11");
    exchange(unit, "=MM 000E 0008\r");
    EXPECT_TRUE(unit.running());

    exchange(unit, "=MM 000A 02\r");
    // A nonzero alarm byte at 000A raises bit 0001 beside the run bit, 0008 + 0001 = 0009, and
    // clearing the byte takes only that bit away.
    EXPECT_EQ(unit.readPanel(0x000E), "0009");
    exchange(unit, "=MM 000A 00\r");
    EXPECT_EQ(unit.readPanel(0x000E), "0008");

    exchange(unit, "=AS 31.5\r");
    EXPECT_EQ(exchange(unit, "?AS\r"), "?AS\r\r\n> 31.5 \r\n\x11");
    EXPECT_EQ(unit.boardWord(0x1055), 6150); // (31.5 + 30) x 100

    // manual adjust is one value whether reached by "=MA" or by the old panels' word B7CF
    exchange(unit, "=MA 01.25\r");
    // The word holds signed hundredths: 1.25 is 125, or 007D. The other way, FF9C is 65436 - 65536
    // = -100 and reads as -1.00.
    EXPECT_EQ(unit.readPanel(0xB7CF), "007D");
    exchange(unit, "=MM B7CF FF9C\r");
    EXPECT_EQ(exchange(unit, "?MA\r"), "?MA\r\r\n> -1.00 \r\n\x11");

    // MODE_EN (207A) gates the mode switches, bit 0x0100 << k
    unit.setPanelWord(0x207A, 0x0100);
    // With only bit 0x0100 set, neither switch is enabled. The panel acknowledges all the same, so
    // the reply alone does not tell whether a mode switch took effect; the mode has to be read
    // back.
    EXPECT_EQ(exchange(unit, "=DY\r"), "=DY\r\r\n>\x11");
    EXPECT_EQ(unit.controlMode(), "RC");
    EXPECT_EQ(exchange(unit, "=PG\r"), "=PG\r\r\n>\x11");
    EXPECT_EQ(unit.programMode(), "SS");
    // 3F00 sets the six bits 0x0100 to 0x2000, which enables the switches again.
    unit.setPanelWord(0x207A, 0x3F00);
    exchange(unit, "=TT\r");
    EXPECT_EQ(unit.controlMode(), "TT");
    exchange(unit, "=CS\r");
    EXPECT_EQ(unit.controlMode(), "RC");
}

TEST(Coupling, ProcessValuesCanTrackTheirSetPointsAndCarryNoise)
{
    Scenario s;
    s.trackSeconds = 10;
    s.values = {{QStringLiteral("AP"), 20.0}, {QStringLiteral("AS"), 30.0}};
    Chamber unit(s);
    // An exchange at time 0 before the first reading: the temperature then has a full 10 s to move
    // towards its set point, 20 + 10 x (1 - 1/e) = 26.3.
    exchange(unit, "?AS\r", 0);
    // one time constant later the air temperature has come 63 % of the way
    EXPECT_EQ(exchange(unit, "?AP\r", 10000), "?AP\r\r\n> 26.3 \r\n\x11");
    unit.setRunning(false); // in standby nothing moves
    // Had the unit been running, another 50 s, or five time constants, would have brought the
    // reading to 30.0.
    EXPECT_EQ(exchange(unit, "?AP\r", 60000), "?AP\r\r\n> 26.3 \r\n\x11");

    Scenario n;
    n.noise = 0.5;
    Chamber noisy(n);
    QSet<QByteArray> seen;
    for (int i = 0; i < 20; ++i) {
        const double v = parsedValue("?AP\r", exchange(noisy, "?AP\r")).toDouble();
        // Noise of 0.5 may shift the reading of 23.4 by that much either way, so it stays from
        // 22.9 to 23.9. An unanswered query would convert to 0 and fail here.
        EXPECT_GE(v, 22.9);
        EXPECT_LE(v, 23.9);
        seen.insert(QByteArray::number(v));
    }
    // Staying within the limits would also hold for a constant value; at least two different
    // readings show that noise is really added.
    EXPECT_GT(seen.size(), 1);
    EXPECT_EQ(exchange(noisy, "?AS\r"), "?AS\r\r\n> 25.0 \r\n\x11"); // set points stay exact
}

TEST(Coupling, PanelResetRestoresScenarioMemoryAndGoesQuiet)
{
    Chamber unit;
    exchange(unit, "=MM B614 00\r");
    EXPECT_EQ(exchange(unit, "=IE\r"), "=IE\r\r\n>\x11");
    // 80 is the scenario's own value at B614, so "=IE" has undone the 00 written above.
    EXPECT_EQ(unit.panelByte(0xB614), 0x80);

    EXPECT_EQ(exchange(unit, "=SR\r", 1000), "=SR\r\r\n>\x11");
    // The panel is deaf for exactly 3000 ms after the reset at 1000. A command that arrives in
    // that time is lost, not delayed: the exchange collects far beyond 4000 and still gets
    // nothing.
    EXPECT_EQ(exchange(unit, "?AP\r", 3999), "");
    EXPECT_EQ(exchange(unit, "?AP\r", 4000), "?AP\r\r\n> 23.4 \r\n\x11");
}

// Everything a program's writes change goes back to the scenario: a panel reset keeps the set
// points, the modes and the program, the unit's reset does not.
TEST(Coupling, TheUnitsResetRestoresEverythingWritten)
{
    Scenario s;
    s.controlMode = QStringLiteral("RC");
    s.programMode = QStringLiteral("PG");
    Chamber unit(s);
    // The answers are kept as the unit gives them before any write, so the comparison after the
    // reset does not repeat the scenario's numbers.
    const QByteArray air = exchange(unit, "?AS\r");
    const QByteArray segment = exchange(unit, "?PR 01\r");
    exchange(unit, "=AS 31.5\r");
    exchange(unit, "=MM B614 00\r");
    exchange(unit, "=PR 01 44.0 55.0 00:00:07 00\r");
    unit.setControlMode(QStringLiteral("DY"));
    // Stops the test if the writes did not take, since the comparisons after the reset would then
    // pass without any reset at all.
    ASSERT_NE(exchange(unit, "?AS\r"), air);
    ASSERT_NE(exchange(unit, "?PR 01\r"), segment);
    // Taken just before "=GO", so the comparison after the reset also shows that a running program
    // is halted again.
    const QByteArray halted = exchange(unit, "?SY\r");
    exchange(unit, "=GO\r");

    unit.resetUnit();
    EXPECT_EQ(exchange(unit, "?SY\r"), halted);
    EXPECT_EQ(exchange(unit, "?AS\r"), air);
    EXPECT_EQ(exchange(unit, "?PR 01\r"), segment);
    EXPECT_EQ(unit.panelByte(0xB614), 0x80);
    EXPECT_EQ(unit.controlMode(), QStringLiteral("RC"));
}

TEST(Board, AbsentOrResettingBoardIsSilent)
{
    Scenario s;
    s.board = false;
    Chamber noBoard(s);
    // Covers reads, writes, the board reset and the reinitialisation: without a board not even an
    // acknowledgement comes, while the panel's own commands go on being answered.
    for (const char *c : {"?AM 1001\r", "?AM 1002\r", "=AM 1035 0001\r", "=AM\r", "=AM 1083 0080\r"})
        EXPECT_EQ(exchange(noBoard, c), "") << c;
    EXPECT_EQ(exchange(noBoard, "?AP\r"), "?AP\r\r\n> 23.4 \r\n\x11");

    Chamber unit;
    exchange(unit, "=AM 1035 0001\r");
    exchange(unit, "=AM 1083 0080\r");
    // The write to 1083 reinitialises the board's memory, which takes back the 0001 just written
    // to 1035.
    EXPECT_EQ(unit.boardWord(0x1035), 0); // back to the defaults
    EXPECT_EQ(exchange(unit, "=AM\r", 1000), "=AM\r\r\n>\x11");
    // As with the panel, the silence lasts 3000 ms from the command, here from 1000 up to but not
    // including 4000; only the board is affected.
    EXPECT_EQ(exchange(unit, "?AM 1001\r", 3999), "");
    EXPECT_EQ(exchange(unit, "?AP\r", 3999), "?AP\r\r\n> 23.4 \r\n\x11"); // the panel still answers
    EXPECT_EQ(exchange(unit, "?AM 1001\r", 4000), "?AM 1001\r\r\n>3132\r\n\x11");
    // outside the board's 1000..11FF: nothing
    EXPECT_EQ(exchange(unit, "?AM 1200\r"), "");
    EXPECT_EQ(exchange(unit, "?AM FFF\r"), "");
}

TEST(Program, SegmentsAcceptOnlyWhatTheLimitsAllow)
{
    Chamber unit;
    // The change byte may follow the time without a blank: "00:10:0004" is ten minutes and change
    // byte 04. An accepted write answers with the segment as stored, a refused one only with the
    // bare acknowledgement.
    EXPECT_EQ(exchange(unit, "=PR 03 -05.0 15.0 00:10:0004\r"),
              "=PR 03 -05.0 15.0 00:10:0004\r\r\n>03,-05.00,015.00,00:10:00,04\r\n\x11");
    EXPECT_EQ(exchange(unit, "?PR 03\r"), "?PR 03\r\r\n>03,-05.00,015.00,00:10:00,04\r\n\x11");
    EXPECT_EQ(exchange(unit, "=PR 04 25.0 100.0 01:00:00 10\r"), "=PR 04 25.0 100.0 01:00:00 10\r\r\n>\x11")
        << "RH 100 is above the panel's maximum of 98";
    EXPECT_EQ(exchange(unit, "=PR 04 96.0 50.0 01:00:00 10\r"), "=PR 04 96.0 50.0 01:00:00 10\r\r\n>\x11");
    EXPECT_EQ(exchange(unit, "=PR 45 25.0 50.0 01:00:00 10\r"), "=PR 45 25.0 50.0 01:00:00 10\r\r\n>\x11");
    // Segment 4 still holds its former time and channel 2 value, so the refused writes above were
    // not taken in part either.
    EXPECT_EQ(unit.segment(4).seconds, 5);
    EXPECT_DOUBLE_EQ(unit.segment(4).ch2, 15.0);
    // in Two Temperature Mode channel 2 is water, with the water limits
    unit.setControlMode(QStringLiteral("TT"));
    // 96 would pass as a humidity, whose maximum is 98, so its refusal shows that channel 2 is now
    // judged by the water limits.
    EXPECT_EQ(exchange(unit, "=PR 04 25.0 96.0 00:00:30 05\r"), "=PR 04 25.0 96.0 00:00:30 05\r\r\n>\x11");
    // The command with its CR is 29 bytes and CR LF ">" adds 3, so the stored segment begins at
    // offset 32 and is 28 characters long.
    EXPECT_EQ(exchange(unit, "=PR 04 25.0 90.0 00:00:30 05\r").mid(32, 28), "04, 25.00,090.00,00:00:30,05");
}

TEST(Program, RunsThroughSegmentsAndLoops)
{
    Scenario s;
    s.programMode = QStringLiteral("PG");
    s.segments = 4;
    s.segmentLines = {{0, "20.0 30.0 00:00:10 00"}, {1, "21.0 31.0 00:00:20 05"}, {2, "22.0 32.0 00:00:30 00"},
                      {3, "23.0 33.0 00:00:40 00"}};
    // The loop is given as start, from and to: the program begins at segment 0, and when segment 2
    // ends it goes back to 1, so segment 3 is never reached in this run.
    s.loopStart = 0;
    s.loopFrom = 2;
    s.loopTo = 1;
    Chamber unit(s);
    EXPECT_EQ(exchange(unit, "?LU\r"), "?LU\r\r\n>00 02 01\r\n\x11");
    EXPECT_EQ(exchange(unit, "?SY\r"), "?SY\r\r\n>HALT 00,00:00:10\r\n\x11");
    // The start at 1000 is the base for all later times: segment 0 runs to 11 s, segment 1 to 31 s
    // and segment 2 to 61 s. At 5000, 4 of the first 10 seconds have gone, which leaves 6.
    exchange(unit, "=GO\r", 1000);
    EXPECT_EQ(exchange(unit, "?SY\r", 5000), "?SY\r\r\n>RUN 00,00:00:06\r\n\x11");
    // 10 s into the program segment 1 begins, and its change byte switches to Two Temperature
    EXPECT_EQ(exchange(unit, "?SY\r", 12000), "?SY\r\r\n>RUN 01,00:00:19\r\n\x11");
    EXPECT_EQ(unit.controlMode(), "TT");
    // after segment 2 (at 61 s) the loop goes back to 1
    EXPECT_EQ(exchange(unit, "?SY\r", 62000), "?SY\r\r\n>RUN 01,00:00:19\r\n\x11");
    exchange(unit, "=ST\r", 63000);
    // Stopped at 63 s, 2 s into its second pass, segment 1 has 18 s left and keeps them however
    // late the query comes.
    EXPECT_EQ(exchange(unit, "?SY\r", 90000), "?SY\r\r\n>HALT 01,00:00:18\r\n\x11");
    // The next segment is entered with its full time, and the program stays halted.
    exchange(unit, "=NS\r", 90000);
    EXPECT_EQ(exchange(unit, "?SY\r", 90000), "?SY\r\r\n>HALT 02,00:00:30\r\n\x11");
    exchange(unit, "=LUP 01 03 00\r", 90000);
    // "=IN" goes to the loop's start segment, which the line above has just moved from 0 to 1, and
    // gives it its full 20 s.
    exchange(unit, "=IN\r", 90000);
    EXPECT_EQ(exchange(unit, "?SY\r", 90000), "?SY\r\r\n>HALT 01,00:00:20\r\n\x11");
    EXPECT_EQ(exchange(unit, "?LU\r", 90000), "?LU\r\r\n>01 03 00\r\n\x11");
}

TEST(Delivery, RepliesQueueInOrderAndPaceLikeALine)
{
    Scenario s;
    s.latencyMinMs = s.latencyMaxMs = 20;
    Chamber unit(s);
    unit.receive("?AP\r?RP\r", 0);
    // With equal limits the latency is exactly 20 ms, so the moment of the reply can be checked to
    // the millisecond.
    EXPECT_EQ(unit.nextOutputMs(), 20);
    EXPECT_EQ(unit.takeOutput(19), "");
    // Two commands in one delivery are answered in their order, and the second reply does not wait
    // for another 20 ms.
    EXPECT_EQ(unit.takeOutput(20), "?AP\r\r\n> 23.4 \r\n\x11?RP\r\r\n> 45.0% \r\n\x11");

    Chamber paced;
    paced.defaultPort().setPacing(true);
    paced.receive("?AP\r", 0);
    // The command's 4 bytes cross first (4.17 ms), then the 16 of the reply at 1.0417 ms each:
    // the DC1 is down the line after 20.84 ms.
    EXPECT_EQ(paced.nextOutputMs(), 6);
    // takeOutput hands over only bytes that have fully crossed: at 10 ms (10 - 4.17) / 1.0417 is
    // 5.6, so 5. By 16 ms it is 11, which is 6 more, and by 20 ms 15, another 4.
    EXPECT_EQ(paced.takeOutput(10).size(), 5);
    EXPECT_EQ(paced.takeOutput(16).size(), 6);
    EXPECT_EQ(paced.takeOutput(20).size(), 4);
    EXPECT_EQ(paced.takeOutput(21), "\x11");
    EXPECT_EQ(paced.defaultPort().bytesReceived(), 4);
    EXPECT_EQ(paced.defaultPort().bytesSent(), 16);
    // ":" frames go at 19200 baud both ways: 16 bytes up to the CR (8.33 ms), 15 back (7.81 ms)
    paced.receive(":010300000001FB\r\n", 100);
    // The reply starts at 108.33 and each byte takes 0.52 ms: by 115 that makes 12 whole bytes, by
    // 116 14, and the last one is through at 116.15.
    EXPECT_EQ(paced.takeOutput(115).size(), 12);
    EXPECT_EQ(paced.takeOutput(116), "0\r");
    EXPECT_EQ(paced.takeOutput(117), "\n");
}

struct MalformedCase {
    const char *name;
    QByteArray input;
};
void PrintTo(const MalformedCase &c, std::ostream *os) { *os << c.name; }
class Malformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(Malformed, IsIgnoredAndTheNextCommandAnswered)
{
    Chamber unit;
    unit.receive(GetParam().input, 0);
    unit.receive("?AP\r", 1);
    const QByteArray out = unit.takeOutput(100000);
    // The first check prints the output in hex when the good reply is missing; the second is
    // stricter and also fails if the malformed input drew any reply of its own.
    EXPECT_TRUE(out.endsWith("?AP\r\r\n> 23.4 \r\n\x11")) << out.toHex().constData();
    EXPECT_EQ(out, "?AP\r\r\n> 23.4 \r\n\x11");
}

// The noise needs its explicit length of 9, since its first byte is zero and would end a plain
// string at once. The frame for slave 02 carries a correct checksum, 02+03+01 = 06 and so FA,
// which leaves the address as the only reason to ignore it.
INSTANTIATE_TEST_SUITE_P(
    Input, Malformed,
    ::testing::Values(MalformedCase{"LoneCR", "\r"}, MalformedCase{"LoneLF", "\n"},
                      MalformedCase{"BinaryNoise", QByteArray("\x00\xff\x11\x13\x1b[2J\r", 9)},
                      MalformedCase{"OverlongLine", QByteArray(5000, 'A') + '\r'},
                      MalformedCase{"SplitMnemonic", "?A P\r"},
                      MalformedCase{"UnknownMnemonic", "?QQ\r"},
                      MalformedCase{"QueryWithArgument", "?AP 1\r"},
                      MalformedCase{"WriteNoNumber", "=AS abc\r"},
                      MalformedCase{"MemoryBadAddress", "?MM XYZ1\r"},
                      MalformedCase{"MemoryOddDigits", "=MM B600 123\r"},
                      MalformedCase{"MemoryNoValue", "=MM B600\r"},
                      MalformedCase{"ModbusBadLrc", ":010300000001FC\r\n"},
                      MalformedCase{"ModbusOtherSlave", ":020300000001FA\r\n"},
                      MalformedCase{"ModbusOddHex", ":0103000\r\n"},
                      MalformedCase{"SegmentNotANumber", "?PR xx\r"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Malformed, OverlongLineIsNotHalfExecuted)
{
    // a long line whose tail looks like a command must not run that command
    Chamber unit;
    unit.receive(QByteArray(400, 'x') + "=MM B614 00\r", 0);
    EXPECT_EQ(unit.panelByte(0xB614), 0x80);
    // The line as a whole gets no reply either, not even an echo.
    EXPECT_EQ(unit.takeOutput(1000), "");
}

TEST(Transcript, RecordsEveryLineWithItsTime)
{
    Chamber unit;
    QList<kv::sim::TranscriptEntry> seen;
    unit.setTranscriptSink([&](const kv::sim::TranscriptEntry &e) { seen << e; });
    unit.receive("?AP\r", 5);
    unit.receive("?MM B6", 6);
    // The first CR completes the line begun in the delivery before, the second makes an empty
    // line, and the LF after the frame adds no entry, hence four in all.
    unit.receive("00\r\r:010300000001FB\r\n", 9);
    ASSERT_EQ(unit.transcript().size(), 4);
    EXPECT_EQ(unit.transcript()[1].line, "?MM B600");
    // A line split over two deliveries bears the time of its CR, 9, not that of its first bytes,
    // 6.
    EXPECT_EQ(unit.transcript()[1].atMs, 9);
    EXPECT_EQ(unit.transcript()[2].line, "");
    EXPECT_EQ(unit.transcript()[3].line, ":010300000001FB");
    EXPECT_EQ(seen.size(), 4);
    EXPECT_EQ(unit.countReceived("?MM *"), 1);
    EXPECT_EQ(unit.countReceived("*"), 4);

    // A backslash, a control character and a byte above 7F must survive being written as text and
    // read back; the time and the port name are checked as well.
    const kv::sim::TranscriptEntry odd{12, QStringLiteral("pty"), QByteArray("a\\b\x11 c\xff", 7)};
    kv::sim::TranscriptEntry back;
    // The line is parsed with its line end still on it, as it would come from a file read line by
    // line.
    ASSERT_TRUE(kv::sim::parseTranscriptLine(kv::sim::formatTranscriptLine(odd) + '\n', &back));
    EXPECT_EQ(back.line, odd.line);
    EXPECT_EQ(back.port, "pty");
    EXPECT_EQ(back.atMs, 12);
}

} // namespace
