// Faults of the simulated unit: what each does to the reply, and how pattern, count and time
// window limit it.
#include "chamber-sim/chamber.h"
#include "testtext.h"
#include "chamber-sim/controlinterpreter.h"

#include <gtest/gtest.h>

using kv::sim::Chamber;
using kv::sim::Fault;

namespace {

using kv::test::SimAirReply;

// EXPECT_TRUE rather than ASSERT_TRUE because a function that returns a value cannot use the fatal
// form: a spec that does not parse fails the test with its text, and the test goes on with
// whatever fault was left. The time given as now is what an "after" option counts from, so specs
// without a window can leave it at 0.
Fault fault(const char *spec, qint64 now = 0)
{
    const auto parsed = Fault::parse(QString::fromLatin1(spec), now);
    EXPECT_TRUE(parsed.ok) << spec << ": " << parsed.error.toStdString();
    return parsed.fault;
}

// One row of the table below: the fault in spec is applied to a single ?AP, and expected holds
// every byte that may come back, echo and DC1 included.
struct ShapeCase {
    const char *name;
    const char *spec;
    QByteArray before; // sent first, without the fault mattering
    QByteArray expected;
};
// GoogleTest finds this overload by the argument's namespace and prints the row's name in failure
// messages instead of a dump of its bytes.
void PrintTo(const ShapeCase &c, std::ostream *os) { *os << c.name; }
class FaultShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(FaultShapes, ChangeTheReplyAsNamed)
{
    const ShapeCase &c = GetParam();
    Chamber unit;
    // The earlier exchange runs before the fault is added, so its reply is a normal one. It is
    // also taken out here, since otherwise it would stand in front of the reply compared below.
    // The stale and repeat rows need it as the source of what they send back.
    if (!c.before.isEmpty()) {
        unit.receive(c.before, 0);
        unit.takeOutput(10);
    }
    unit.addFault(fault(c.spec));
    unit.receive("?AP\r", 100);
    // Reading far past the command time collects late output too, so an empty result means that
    // nothing was due in all that time, not just that nothing had come yet.
    EXPECT_EQ(unit.takeOutput(100000), c.expected);
}

// Specs that name no command hit ?AP as well. The spike row adds its offset to the normal value:
// 23.4 - 40 = -16.6. The stale row keeps the new echo and puts the old value under it, while the
// repeat row brings back the old reply whole, with the old echo ?WP.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultShapes,
    ::testing::Values(
        ShapeCase{"Silence", "silence ?AP", {}, ""},
        ShapeCase{"SilenceOtherCommandOnly", "silence ?RP", {}, SimAirReply},
        ShapeCase{"WrongEcho", "wrongecho", {}, "?ZP\r\r\n> 23.4 \r\n\x11"},
        ShapeCase{"MissingDC1", "nodc1", {}, "?AP\r\r\n> 23.4 \r\n"},
        ShapeCase{"QueryLooksLikeWriteAck", "ackshape", {}, "?AP\r\r\n>\x11"},
        ShapeCase{"OtherValue", "value text=99.9", {}, "?AP\r\r\n>99.9\r\n\x11"},
        ShapeCase{"NonNumericValue", "nonnumeric", {}, "?AP\r\r\n>ab.c\r\n\x11"},
        ShapeCase{"VerText", "ver", {}, "?AP\r\r\n>VER 5.03\r\n\x11"},
        ShapeCase{"RequestText", "request text=request?", {}, "?AP\r\r\n>request?\r\n\x11"},
        ShapeCase{"StaleValueOfPreviousCommand", "stale", "?RP\r", "?AP\r\r\n> 45.0% \r\n\x11"},
        ShapeCase{"PreviousReplyRepeated", "repeat", "?WP\r", "?WP\r\r\n> 20.1 \r\n\x11"},
        ShapeCase{"Spike", "spike offset=-40", {}, "?AP\r\r\n>-16.6\r\n\x11"},
        ShapeCase{"BoardSilenceSparesPanel", "boardsilence", {}, SimAirReply}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Faults, SpikeOnHumidityKeepsItsPercentSign)
{
    Chamber unit;
    // Options stand before the command pattern. With count=1 only the first of the two queries is
    // hit, 45.0 + 30 = 75.0, and the second shows the normal humidity again.
    unit.addFault(fault("spike offset=30 count=1 ?RP"));
    unit.receive("?RP\r?RP\r", 0);
    EXPECT_EQ(unit.takeOutput(0), "?RP\r\r\n>75.0%\r\n\x11?RP\r\r\n> 45.0% \r\n\x11");
}

TEST(Faults, GarbageHasNoEchoAndEndsInDc1)
{
    Chamber unit;
    unit.addFault(fault("garbage"));
    unit.receive("?AP\r", 0);
    const QByteArray out = unit.takeOutput(1000);
    // Must stop the test when it fails: for an empty reply indexOf gives -1 and size() - 1 is -1
    // too, so the DC1 check below would pass with nothing received.
    ASSERT_GE(out.size(), 7);
    EXPECT_FALSE(out.startsWith("?AP"));
    // The first DC1 found is the last byte, which proves both that the garbage ends in DC1 and
    // that none occurs earlier.
    EXPECT_EQ(out.indexOf('\x11'), out.size() - 1);
    EXPECT_FALSE(out.toUpper().contains("VER"));
}

// Noise on the line: the reply keeps its echo and its closing DC1, and one byte between them is
// one no unit sends; at a rate, only some of the commands are hit.
TEST(Faults, GarbleFlipsOneByteBetweenEchoAndDc1)
{
    Chamber unit;
    unit.addFault(fault("garble ?AP"));
    // Each round takes its reply 50 ms after sending, before the next command goes in, so replies
    // of different rounds never mix.
    for (int i = 0; i < 20; ++i) {
        unit.receive("?AP\r", i * 100);
        const QByteArray out = unit.takeOutput(i * 100 + 50);
        // The byte loop below indexes both arrays by the same position, so a different length has
        // to end the test here.
        ASSERT_EQ(out.size(), SimAirReply.size());
        EXPECT_TRUE(out.startsWith("?AP\r"));
        EXPECT_TRUE(out.endsWith('\x11'));
        int flipped = 0;
        for (qsizetype b = 0; b < out.size(); ++b)
            if (out[b] != SimAirReply[b]) {
                ++flipped;
                // The XOR works on int, so the cast back to char is needed where char is signed:
                // '2' is 0x32 and becomes 0xB2, which is 178 as int but -78 as signed char.
                EXPECT_EQ(out[b], char(SimAirReply[b] ^ 0x80));
            }
        EXPECT_EQ(flipped, 1) << out.toStdString();
    }

    Chamber noisy;
    noisy.addFault(fault("garble rate=50 ?AP"));
    int hit = 0;
    for (int i = 0; i < 200; ++i) {
        noisy.receive("?AP\r", i * 100);
        // The comparison counts as 0 or 1. At rate=50 about 100 of the 200 replies should differ;
        // the bounds of 50 and 150 are wide so that chance does not fail the test.
        hit += noisy.takeOutput(i * 100 + 50) != SimAirReply;
    }
    EXPECT_GT(hit, 50);
    EXPECT_LT(hit, 150);
    EXPECT_FALSE(Fault::parse(QStringLiteral("garble rate=101")).ok);
}

TEST(Faults, DelayedReplyLandsInsideTheNextExchange)
{
    Chamber unit;
    // The reply to the command sent at 0 falls due at 600, and count=1 leaves the following
    // commands alone.
    unit.addFault(fault("delay ms=600 count=1 ?AP"));
    unit.receive("?AP\r", 0);
    EXPECT_EQ(unit.takeOutput(599), "");
    // the program gave up after 0.4 s and sent the next command
    unit.receive("?RP\r", 400);
    // The answer to ?RP is not delayed itself, but it queues behind the late one, so replies keep
    // the order of their commands. At 600 both come out together, and a client waiting for
    // humidity reads the air reply first.
    EXPECT_EQ(unit.takeOutput(599), "");
    EXPECT_EQ(unit.nextOutputMs(), 600);
    EXPECT_EQ(unit.takeOutput(600), SimAirReply + "?RP\r\r\n> 45.0% \r\n\x11");
    // count=1: the fault is used up
    unit.receive("?AP\r", 1000);
    EXPECT_EQ(unit.takeOutput(1000), SimAirReply);
}

TEST(Faults, SplitReplyComesInPiecesWithPauses)
{
    Chamber unit;
    unit.addFault(fault("split pieces=2 gap=100"));
    unit.receive("?AP\r", 0);
    // The reply is 16 bytes long, so two pieces make 8 and 8; the first stops after the '>' and
    // the space before the number. The second is due one gap later, at 100, and not a millisecond
    // before.
    EXPECT_EQ(unit.takeOutput(0), SimAirReply.left(8));
    EXPECT_EQ(unit.takeOutput(99), "");
    EXPECT_EQ(unit.takeOutput(100), SimAirReply.mid(8));
}

TEST(Faults, Dc1InTheMiddleEndsTheFirstPiece)
{
    Chamber unit;
    unit.addFault(fault("middc1 gap=50"));
    unit.receive("?AP\r", 0);
    const QByteArray first = unit.takeOutput(0);
    // The DC1 is inserted, not put in place of a byte: the rest of the reply follows complete,
    // with its own closing DC1. A reader that stops at the first DC1 gets half a reply and finds
    // the other half at the start of its next read.
    EXPECT_EQ(first, SimAirReply.left(8) + '\x11');
    EXPECT_EQ(unit.takeOutput(50), SimAirReply.mid(8));
}

TEST(Faults, CountAndTimeWindowLimitAFault)
{
    Chamber unit;
    unit.addFault(fault("silence count=2 ?AP"));
    int answered = 0;
    for (int i = 0; i < 4; ++i) {
        unit.receive("?AP\r", i * 10);
        answered += unit.takeOutput(i * 10).isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(answered, 2);
    // A fault that has used up its count is removed from the unit, not merely idle.
    EXPECT_EQ(unit.faultCount(), 0);

    Chamber windowed;
    windowed.addFault(fault("silence after=1000 for=500 *", 2000)); // from 3000 to 3500
    // Sends one query and takes its reply at the same instant, so each probe leaves the queue
    // empty for the next. The probes sit on both edges of the window: its start belongs to it, its
    // end does not.
    auto answeredAt = [&](qint64 t) {
        windowed.receive("?AP\r", t);
        return !windowed.takeOutput(t).isEmpty();
    };
    EXPECT_TRUE(answeredAt(2999));
    EXPECT_FALSE(answeredAt(3000));
    EXPECT_FALSE(answeredAt(3499));
    EXPECT_TRUE(answeredAt(3500));
}

TEST(Faults, SilentWordInsideTheSerialNumber)
{
    Chamber unit;
    unit.addFault(fault("silence ?MM B604"));
    QByteArray digits;
    for (const char *a : {"B600", "B602", "B604", "B606"}) {
        unit.receive(QByteArray("?MM ") + a + '\r', 0);
        // In "?MM B600", CR, CR, LF, '>' the value starts at index 12 and has four digits. The
        // silenced address gives an empty reply and adds nothing, so three answers make 3 * 4 = 12
        // digits.
        digits += unit.takeOutput(0).mid(12, 4);
    }
    EXPECT_EQ(digits.size(), 12);
}

TEST(Faults, BoardSilenceCoversEveryBoardCommand)
{
    Chamber unit;
    unit.addFault(fault("boardsilence"));
    for (const char *c : {"?AM 1001\r", "=AM 1035 0001\r", "=AM\r"}) {
        unit.receive(c, 0);
        EXPECT_EQ(unit.takeOutput(1000), "") << c;
    }
    // The silenced write was not carried out either: the word at 1035 is still 0, although 0001
    // was sent.
    EXPECT_EQ(unit.boardWord(0x1035), 0);
}

TEST(Faults, RefusedWritesKeepTheOldValue)
{
    Chamber unit;
    // The pattern =* takes in each command that starts with '=', whatever kind of memory it writes
    // to. Where the reply carries a value, it is the old one: 80 instead of the 00 that was sent,
    // and 0000 instead of 0001.
    unit.addFault(fault("refusewrite =*"));
    unit.receive("=MM B614 00\r", 0);
    EXPECT_EQ(unit.takeOutput(0), "=MM B614 00\r\r\n>80\r\n\x11");
    unit.receive("=PR 02 30.0 50.0 00:01:00 00\r", 0);
    // The program write gets the bare '>' and DC1, so this reply alone does not tell the client
    // that the segment was refused.
    EXPECT_EQ(unit.takeOutput(0), "=PR 02 30.0 50.0 00:01:00 00\r\r\n>\x11");
    unit.receive("=AS 40.0\r", 0);
    // Takes the reply away unread so that the next comparison sees only the answer to =AM; the
    // set-point itself is checked on the unit.
    unit.takeOutput(0);
    EXPECT_DOUBLE_EQ(unit.value(QStringLiteral("AS")), 25.0);
    unit.receive("=AM 1035 0001\r", 0);
    EXPECT_EQ(unit.takeOutput(0), "=AM 1035 0001\r\r\n>0000\r\n\x11");
}

TEST(Faults, DropAsksTheTransportToCloseAndSendsNothing)
{
    Chamber unit;
    unit.addFault(fault("drop count=1 ?RP"));
    unit.receive("?RP\r", 0);
    EXPECT_EQ(unit.takeOutput(1000), "");
    EXPECT_TRUE(unit.defaultPort().takeDropRequest());
    // Asking clears the request, so a transport that polls the port closes once for each drop.
    EXPECT_FALSE(unit.defaultPort().takeDropRequest());
}

TEST(Faults, StrictBaudTurnsAWrongSpeedIntoNoise)
{
    Chamber unit;
    unit.setStrictBaud(true);
    unit.defaultPort().setLineBaud(19200);
    unit.receive("?AP\r", 0);
    const QByteArray noise = unit.takeOutput(1000);
    EXPECT_FALSE(noise.isEmpty());
    // Without a DC1 the noise never looks like the end of a reply, so a client has to run into its
    // timeout.
    EXPECT_FALSE(noise.contains('\x11'));
    // A Modbus ASCII frame is still answered at the same line speed. Its check byte is the two's
    // complement of the byte sum: 01 + 03 + 01 = 05 gives FB, and in the reply 01 + 03 + 02 + 0A +
    // F0 = 100 hex gives 00.
    unit.receive(":010300000001FB\r\n", 0);
    EXPECT_EQ(unit.takeOutput(1000), ":0103020AF000\r\n");
}

TEST(Faults, ParseRejectsWhatItCannotUse)
{
    struct Row {
        const char *spec;
        const char *error;
    } rows[] = {{"explode", "unknown fault"},
                {"delay ms=abc", "bad value for ms"},
                {"delay ms=-5", "bad value for ms"},
                {"split pieces=1", "pieces"},
                {"silence colour=red ?AP", "unknown option"},
                {"silence count=-2", "bad value for count"}};
    // Only a part of the message is compared, so its wording can grow as long as it still names
    // the option or the kind of error.
    for (const Row &r : rows) {
        const auto parsed = Fault::parse(QString::fromLatin1(r.spec));
        EXPECT_FALSE(parsed.ok) << r.spec;
        EXPECT_TRUE(parsed.error.contains(QLatin1String(r.error))) << r.spec << ": " << parsed.error.toStdString();
    }
    const auto p = Fault::parse(QStringLiteral("silence count=3 ?MM B6*"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.fault.pattern, "?MM B6*");
    // The star stands for any ending, so one pattern covers a range of addresses: B604 begins with
    // B6, 000E does not.
    EXPECT_TRUE(p.fault.matches("?MM B604"));
    EXPECT_FALSE(p.fault.matches("?MM 000E"));
}

// A stalled panel sends nothing, in order, until let go: a reply due meanwhile goes out at once
// then, one not yet due after its latency; the count says a client waits for a held reply.
TEST(Control, HeldRepliesGoOutWhenLetGo)
{
    Chamber unit;
    // Equal bounds make the latency fixed, so the due times are exact: 100 for the query sent at
    // 0, and 600 for the one sent at 500.
    unit.setLatency(100, 100);
    kv::sim::ControlInterpreter control(unit, nullptr, [] { return 0; });
    EXPECT_EQ(control.execute("hold on"), "OK");
    EXPECT_EQ(control.execute("hold"), "OK 0");
    unit.receive("?AP\r", 0);
    unit.receive("?CM\r", 500);
    EXPECT_EQ(control.execute("hold"), "OK 2");
    EXPECT_EQ(unit.takeOutput(1000), "");
    // While held, the unit reports no next output time at all, even though one reply is long
    // overdue.
    EXPECT_EQ(unit.nextOutputMs(), -1);
    EXPECT_EQ(control.execute("hold off"), "OK");
    EXPECT_EQ(control.execute("hold"), "OK 0");
    // At 550 the first reply is past its due time of 100 and goes out, while the second still has
    // 50 ms to wait.
    EXPECT_EQ(unit.takeOutput(550), "?AP\r\r\n> 23.4 \r\n\x11");
    EXPECT_EQ(unit.nextOutputMs(), 600);
    EXPECT_EQ(unit.takeOutput(600), "?CM\r\r\n>RC\r\n\x11");
    EXPECT_EQ(control.execute("hold maybe"), "ERR usage: hold on|off");
}

TEST(Control, CommandsChangeTheUnitAndAnswerOkOrErr)
{
    Chamber unit;
    qint64 now = 4321;
    // The clock reads now by reference, so changing the variable later moves the time the
    // interpreter sees. The null pointer leaves it without transports, which is why the tcp, bytes
    // pty and pacing rows expect errors.
    kv::sim::ControlInterpreter control(unit, nullptr, [&] { return now; });
    // The rows share one unit and run in order, and later ones rely on earlier ones. "latency 0"
    // undoes "latency 5 9", and the first "fault clear 1" removes the delay on ?AP; without both,
    // the replies read at time 0 below would be missing. Writing two digits to B614 changes one
    // byte, while reading gives two bytes, hence 0001 after 00.
    struct Row {
        const char *line;
        const char *reply;
    } rows[] = {{"ping", "OK"},
                {"clock", "OK 4321"},
                {"value AP 30.5", "OK"},
                {"value AP", "OK 30.50"},
                {"value ZZ 1", "ERR usage: value MN [V], MN one of the process mnemonics"},
                {"value AP warm", "ERR \"warm\" is no number"},
                {"mm B614 00", "OK"},
                {"mm B614", "OK 0001"},
                {"mm B614 0", "ERR value must be 2, 4 or 8 hex digits"},
                {"text B65E DRY TANK", "OK"},
                {"am 1001 4142", "OK"},
                {"am 0100 1", "ERR usage: am ADDR [HEX], ADDR 1000..11FF"},
                {"modbus 0010 1234", "OK"},
                {"modbus 0010", "OK 1234"},
                {"serial 9988776", "OK"},
                {"serial 12", "ERR serial takes 7 characters"},
                {"mode DY", "OK"},
                {"mode XX", "ERR usage: mode RC|TT|DY|SD|TO"},
                {"program PG", "OK"},
                {"run off", "OK"},
                {"board maybe", "ERR usage: board on|off"},
                {"latency 5 1", "ERR usage: latency MIN [MAX] (ms)"},
                {"latency 5 9", "OK"},
                {"latency", "OK 5 9"},
                {"latency 0", "OK"},
                {"fault delay ms=700 ?AP", "OK 1"},
                {"fault clear 1", "OK"},
                {"fault clear 1", "ERR no fault 1"},
                {"tcp drop", "ERR no transports here"},
                {"pacing on", "ERR no pseudo-terminal"},
                {"pacing", "ERR no pseudo-terminal"},
                {"bytes pty", "ERR no transports here"},
                {"bytes serial", "ERR usage: bytes pty|tcp"},
                {"tcp nagle on", "ERR no transports here"},
                {"frobnicate", "ERR unknown command \"frobnicate\""}};
    for (const Row &r : rows)
        EXPECT_EQ(control.execute(QByteArray(r.line) + '\n'), r.reply) << r.line;

    // Reads the changes back over the wire, to show that the control channel and the panel
    // commands work on the same state. B65E gives the first two letters of the text: 'D' is 44 and
    // 'R' is 52.
    unit.receive("?AP\r?CM\r?SM\r?OO\r?MM B65E\r?AM 1001\r", 0);
    EXPECT_EQ(unit.takeOutput(0), "?AP\r\r\n> 30.5 \r\n\x11"
                                  "?CM\r\r\n>DY\r\n\x11"
                                  "?SM\r\r\n>PG\r\n\x11"
                                  "?OO\r\r\n>OFF\r\n\x11"
                                  "?MM B65E\r\r\n>4452\r\n\x11"
                                  "?AM 1001\r\r\n>4142\r\n\x11");
    EXPECT_EQ(unit.serialNumber(), "9988776");
    EXPECT_EQ(control.execute("count ?*"), "OK 6");

    // a fault window given over the control channel starts at the unit's present time
    now = 5000;
    // The new fault is number 2 although fault 1 is gone, so numbers are not reused. The window
    // runs from 5000 up to but not including 5100: the query at 5050 is silenced, the one at 5100
    // answered.
    EXPECT_EQ(control.execute("fault silence for=100 ?AP"), "OK 2");
    unit.receive("?AP\r", 5050);
    EXPECT_EQ(unit.takeOutput(6000), "");
    unit.receive("?AP\r", 5100);
    EXPECT_EQ(unit.takeOutput(6000), "?AP\r\r\n> 30.5 \r\n\x11");
}

} // namespace
