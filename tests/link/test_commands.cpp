/*
 * Checks the exact text of the commands sent to the unit and the reading of what it answers.
 * Builders return a whole command as a QString ended by a carriage return, or an empty QString
 * when the request has no valid form. Parsers go the other way and give no value for a reply that
 * does not fit. Some commands change with the firmware version, so building and parsing must be
 * given the same version text. The tests share no state and can run in any order. Qt compares a
 * null and an empty QString as equal, so QString() here stands for both.
 */
#include "link/commands.h"
#include "testtext.h"
#include "link/polllist.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::cmd;

namespace {

using kv::test::wire;

TEST(Commands, BuildersSpellEveryFormWithItsCarriageReturn)
{
    // The two ways of addressing memory treat hex differently. QueryPanelWord and WritePanelWord
    // normalise it, so address e becomes 000E and value 0a becomes 0A. QueryMemory and WriteMemory
    // keep it as typed, so b60e and 7f stay in lower case.
    struct Case {
        const char *name;
        // Filled while the array is initialised, so all the builders have run before the first
        // comparison.
        QString built;
        QString expected;
    } cases[] = {
        {"processQuery", QueryLoop(Loop::Air, Term::Process), wire("?AP")},
        {"auxOutput", QueryLoop(Loop::Aux, Term::Output), wire("?XO")},
        {"damperBand", QueryLoop(Loop::Damper, Term::Band), wire("?DH")},
        {"setPointOneDecimal", WriteLoop(Loop::Air, Term::SetPoint, 23.45), wire("=AS 23.5")},
        {"negativeSetPoint", WriteLoop(Loop::Water, Term::SetPoint, -5), wire("=WS -05.0")},
        {"bandTwoDecimals", WriteLoop(Loop::Water, Term::Band, 1.5), wire("=WH 01.50")},
        {"rateTwoDecimals", WriteLoop(Loop::Rh, Term::Rate, 12.345), wire("=RR 12.35")},
        {"derivativeThreeDigits", WriteLoop(Loop::Aux, Term::Derivative, 5), wire("=XD 005")},
        {"rhDerivativeDryerForm", QueryRhDerivativeDryer(), wire("?RD ")},
        {"controlMode", QueryControlMode(), wire("?CM")},
        {"slowDamperSwitch", SwitchControlMode(ControlModeId::SlowDamper), wire("=SD")},
        {"programmable", SwitchProgramMode(true), wire("=PG")},
        {"steadyState", SwitchProgramMode(false), wire("=SS")},
        {"runState", QueryRunState(), wire("?OO")},
        {"toggleRun", ToggleRunState(), wire("=OO")},
        {"segmentQuery", QuerySegment(5), wire("?PR 05")},
        {"loopQuery", QueryProgramLoop(), wire("?LU")},
        {"loopWrite", WriteProgramLoop({0, 7, 0}), wire("=LUP 00 07 00")},
        {"status", QueryProgramStatus(), wire("?SY")},
        {"go", ProgramGo(), wire("=GO")},
        {"alarmsOff", AlarmsOff(), wire("=AT")},
        {"panelWord", QueryPanelWord(QStringLiteral("e")), wire("?MM 000E")},
        {"panelByteWrite", WritePanelWord(QStringLiteral("000E"), QStringLiteral("0a")), wire("=MM 000E 0A")},
        {"accessCodes", WritePanelWord(QStringLiteral("2066"), QStringLiteral("31323334")), wire("=MM 2066 31323334")},
        {"boardWord", QueryBoardWord(0x104C), wire("?AM 104C")},
        {"boardReinit", BoardMemoryReinit(), wire("=AM 1083 0080")},
        {"boardReset", BoardReset(), wire("=AM")},
        {"panelErase", PanelMemoryErase(), wire("=IE")},
        {"panelReset", PanelReset(), wire("=SR")},
        {"memoryQueryAsGiven", QueryMemory(Memory::Panel, QStringLiteral("b60e")), wire("?MM b60e")},
        {"boardQueryAsGiven", QueryMemory(Memory::Board, QStringLiteral("00FF")), wire("?AM 00FF")},
        {"serialNumberWrite", WriteMemory(Memory::Panel, QStringLiteral("B600"), QStringLiteral("30383032323836")),
         wire("=MM B600 30383032323836")},
        {"boardWriteAsGiven", WriteMemory(Memory::Board, QStringLiteral("104C"), QStringLiteral("7f")), wire("=AM 104C 7f")},
        {"selfTestItem", QueryItem(QStringLiteral("PR 00")), wire("?PR 00")},
        {"selfTestEcho", WriteItem(QStringLiteral("AS"), QStringLiteral("23.5")), wire("=AS 23.5")},
        {"stdDev", StdDevQuery(0, 0.5), wire("?SD 0 00.50")},
        {"sigma", SigmaQuery(1, 0.33, 0.5), wire("?SG 1 00.33 00.50")},
    };
    // EXPECT_EQ does not stop the loop, so one run reports all the rows that differ, by name.
    for (const auto &c : cases)
        EXPECT_EQ(c.built, c.expected) << c.name;
}

TEST(Commands, CombinationsThatDoNotExistBuildNothing)
{
    EXPECT_EQ(QueryLoop(Loop::Damper, Term::Process), QString()); // "?DP" is the dew point
    EXPECT_EQ(QueryLoop(Loop::Damper, Term::SetPoint), QString());
    EXPECT_EQ(WriteLoop(Loop::Damper, Term::Derivative, 2), QString());
    // Process value and output can be queried, but a write to them builds nothing.
    EXPECT_EQ(WriteLoop(Loop::Air, Term::Process, 20), QString());
    EXPECT_EQ(WriteLoop(Loop::Air, Term::Output, 20), QString());
    // NaN has no digits to send, so it must be refused before formatting.
    EXPECT_EQ(WriteLoop(Loop::Air, Term::SetPoint, std::nan("")), QString());
    // The segment field is two digits wide (5 goes out as 05), and 100 would need a third.
    EXPECT_EQ(QuerySegment(100), QString());
    // A panel value is made of whole bytes: two and eight digits pass in the table above, three do
    // not.
    EXPECT_EQ(WritePanelWord(QStringLiteral("000E"), QStringLiteral("123")), QString());
    // A board word needs all four digits here, so a single byte is refused rather than padded.
    EXPECT_EQ(WriteBoardWord(0x1083, QStringLiteral("80")), QString());
}

TEST(Commands, OperatorTextNeverChangesWhatTheUnitReceives)
{
    // A CR would start a second command; ";" would be read as a reply formula; "=" as a write.
    EXPECT_EQ(Write(QStringLiteral("AS"), QStringLiteral("25.0\r=MM 000E 00")), QString());
    EXPECT_EQ(Write(QStringLiteral("AS"), QStringLiteral("25.0;hex2dec")), QString());
    EXPECT_EQ(Write(QStringLiteral("AS"), QStringLiteral("25=0")), QString());
    // The trailing line feed is not trimmed off; it makes the whole command invalid.
    EXPECT_EQ(Query(QStringLiteral("PR"), QStringLiteral("01\n")), QString());
    EXPECT_EQ(Action(QStringLiteral("G\rO")), QString());
    // Command letters must be upper case, and lower case is refused rather than converted.
    EXPECT_EQ(Action(QStringLiteral("go")), QString());
    // The same command with an ordinary value passes, which shows that the refusals above come
    // from the added characters.
    EXPECT_EQ(Write(QStringLiteral("AS"), QStringLiteral("25.0")), wire("=AS 25.0"));
    // An address or value typed into a memory page: only hex digits reach the unit.
    for (const char *addr : {"B60", "B6000", "B6\r0", "B6;0", ""})
        EXPECT_EQ(QueryMemory(Memory::Panel, QLatin1String(addr)), QString()) << addr;
    // The address is valid in these rows, so the value alone causes the refusal. Its length is not
    // fixed in this builder, but it must hold something and consist of hex digits.
    for (const char *value : {"", "00\r=MM 2066 00", "0;1", "0G"})
        EXPECT_EQ(WriteMemory(Memory::Board, QStringLiteral("104C"), QLatin1String(value)), QString()) << value;
}

// The cut-off lies between 503l and 503m, and the letter's case does not matter. An empty version
// counts as old and selects the panel word; one that starts with N counts as new.
TEST(Commands, ManualAdjustMovesToPanelWordBelowFirmware503m)
{
    struct Case {
        const char *version;
        bool panelWord;
    } cases[] = {{"503l", true}, {"503m", false}, {"503M", false}, {"2050", false}, {"", true}, {"N100", false}};
    for (const auto &c : cases) {
        const QString v = QString::fromLatin1(c.version);
        SCOPED_TRACE(c.version);
        EXPECT_EQ(ManualAdjustInPanelWord(v), c.panelWord);
        EXPECT_EQ(QueryManualAdjust(v), c.panelWord ? wire("?MM B7CF") : wire("?MA"));
    }
    // The panel word holds hundredths as a signed 16-bit number: -1.5 is -150, and 65536 - 150 =
    // 65386 = FF6A. Newer firmware takes the decimal text instead.
    EXPECT_EQ(WriteManualAdjust(QStringLiteral("503a"), -1.5), wire("=MM B7CF FF6A"));
    EXPECT_EQ(WriteManualAdjust(QStringLiteral("503m"), 2), wire("=MA 02.00"));
    EXPECT_EQ(ParseManualAdjust(QStringLiteral("503a"), QStringLiteral("FF6A")), -1.5);
    EXPECT_EQ(ParseManualAdjust(QStringLiteral("503m"), QStringLiteral("2.5")), 2.5);
    // The version decides how the reply is read, so decimal text is no value where a hex word is
    // expected.
    EXPECT_FALSE(ParseManualAdjust(QStringLiteral("503a"), QStringLiteral("2.5")));
}

// Both commands come out 28 characters long. The minus sign of -05.0 takes one more place, and the
// blank before the program change is dropped to make up for it, which gives 00:10:0004. Adding
// that blank back would lengthen the command.
TEST(Commands, SegmentWriteRunsTheLastFieldOnWhenASetPointIsNegative)
{
    Segment s;
    s.number = 3;
    s.airSetPoint = -5;
    s.ch2SetPoint = 15;
    s.minutes = 10;
    s.programChange = 4;
    EXPECT_EQ(WriteSegment(s), wire("=PR 03 -05.0 15.0 00:10:0004"));
    s.airSetPoint = 25;
    s.hours = 1;
    s.minutes = 0;
    // The program change travels as two upper-case hex digits, so 0xAB becomes AB and the 4 above
    // became 04.
    s.programChange = 0xAB;
    EXPECT_EQ(WriteSegment(s), wire("=PR 03 25.0 15.0 01:00:00 AB"));
}

TEST(Commands, SegmentRecordIsReadByItsFields)
{
    const auto s = ParseSegment(QStringLiteral("07,-05.50, 15.25,01:02:03,1F"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->number, 7);
    EXPECT_DOUBLE_EQ(s->airSetPoint, -5.5);
    EXPECT_DOUBLE_EQ(s->ch2SetPoint, 15.25);
    EXPECT_EQ(s->hours, 1);
    EXPECT_EQ(s->minutes, 2);
    EXPECT_EQ(s->seconds, 3);
    EXPECT_EQ(s->programChange, 0x1F);
    EXPECT_DOUBLE_EQ(ParseSegment(QStringLiteral("00, 25.00, 15.00,00:00:05,00"))->airSetPoint, 25.0);
    // Fields wider or narrower than the panel's usual widths are read as what they say, never by
    // where the usual commas would be.
    struct Row {
        const char *record;
        double air, ch2;
        // A negative hours value marks a record that must be refused; the other numbers in such a
        // row are not looked at.
        int hours, minutes, seconds;
    };
    const Row rows[] = {
        {"07,-105.50, 15.25,01:02:03,1F", -105.5, 15.25, 1, 2, 3},
        {"07, 25.00,-115.25,01:02:03,1F", 25.0, -115.25, 1, 2, 3},
        {"7,-5.5,15,1:2:3,1F", -5.5, 15.0, 1, 2, 3},
        {"07,125.00, 15.25,101:02:03,1F", 0, 0, -1, 0, 0}, // a duration field of no form
    };
    // The number and program change are the same in all the accepted rows, so they are compared
    // with constants below.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.record);
        const auto p = ParseSegment(QString::fromLatin1(r.record));
        if (r.hours < 0) {
            EXPECT_FALSE(p);
            continue;
        }
        ASSERT_TRUE(p);
        EXPECT_EQ(p->number, 7);
        EXPECT_DOUBLE_EQ(p->airSetPoint, r.air);
        EXPECT_DOUBLE_EQ(p->ch2SetPoint, r.ch2);
        EXPECT_EQ(p->hours, r.hours);
        EXPECT_EQ(p->minutes, r.minutes);
        EXPECT_EQ(p->seconds, r.seconds);
        EXPECT_EQ(p->programChange, 0x1F);
    }
    // These records have one flaw apiece: a short or non-hex program change, a stray letter, a
    // wrong separator, an extra field, an empty field, a doubled sign. The program change needs
    // both digits, although the segment number may be a single one.
    for (const char *bad : {"", "07,-05.50, 15.25,01:02:03,1", "07,-05.50, 15.25,01:02:03,1G",
                            "07,-0X.50, 15.25,01:02:03,1F", "07;-05.50, 15.25,01:02:03,1F",
                            "07,-05.50, 15.25,01:02:03,1F,00", "07,-05.50,,01:02:03,1F", "07,--5.50, 15.25,01:02:03,1F"})
        EXPECT_FALSE(ParseSegment(QString::fromLatin1(bad))) << bad;
}

TEST(Commands, RepliesOfModesRunStateLoopAndStatus)
{
    EXPECT_EQ(ControlModeFromCode(QStringLiteral("DY")), ControlModeId::Dryer);
    // Codes are matched with their case, so dy is not Dryer.
    EXPECT_FALSE(ControlModeFromCode(QStringLiteral("dy")));
    // Code and name must both lead back to the same mode, which fails if two of these modes share
    // a text.
    for (auto m : {ControlModeId::RhCascade, ControlModeId::TwoTemperature, ControlModeId::Dryer,
                   ControlModeId::SlowDamper, ControlModeId::TempOnly}) {
        EXPECT_EQ(ControlModeFromCode(ControlModeCode(m)), m);
        EXPECT_EQ(ControlModeFromName(ControlModeName(m)), m);
    }
    EXPECT_EQ(ControlModeName(ControlModeId::TempOnly), QStringLiteral("Temp Only Mode"));
    EXPECT_EQ(ProgramModeName(QStringLiteral("PG")), QStringLiteral("Programmable"));
    EXPECT_EQ(ProgramModeName(QStringLiteral("SS")), QStringLiteral("Steady State"));
    EXPECT_FALSE(ProgramModeName(QString()));
    EXPECT_EQ(ParseRunState(QStringLiteral("ON")), true);
    EXPECT_EQ(ParseRunState(QStringLiteral("OFF")), false);
    EXPECT_FALSE(ParseRunState(QStringLiteral("O")));

    // Three different numbers are used so that swapped fields would show.
    const auto loop = ParseProgramLoop(QStringLiteral("01 07 00"));
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->start, 1);
    EXPECT_EQ(loop->from, 7);
    EXPECT_EQ(loop->to, 0);
    EXPECT_FALSE(ParseProgramLoop(QString()));

    // The first word gives the running flag and the number before the comma the segment, while the
    // time is kept as text.
    const auto run = ParseProgramStatus(QStringLiteral("RUN 05,01:02:03"));
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->running);
    EXPECT_EQ(run->segment, 5);
    EXPECT_EQ(run->time, QStringLiteral("01:02:03"));
    const auto halt = ParseProgramStatus(QStringLiteral("HALT 12,00:00:00"));
    ASSERT_TRUE(halt);
    EXPECT_FALSE(halt->running);
    EXPECT_EQ(halt->segment, 12);
    EXPECT_FALSE(ParseProgramStatus(QStringLiteral("IDLE")));
}

TEST(Commands, ComputedCommandsAreTellableFromTheModeSwitch)
{
    // The leading character matters as well as the letters: ?SD asks for a computed value, while
    // =SD switches to the slow damper mode and must not match.
    EXPECT_TRUE(IsComputedCommand(wire("?DP")));
    EXPECT_TRUE(IsComputedCommand(StdDevQuery(0, 0.33)));
    EXPECT_TRUE(IsComputedCommand(SigmaQuery(0, 0.33, 0.1)));
    EXPECT_FALSE(IsComputedCommand(SwitchControlMode(ControlModeId::SlowDamper)));
    // The default poll list's sigma slots are exactly what the builder makes.
    EXPECT_EQ(SigmaQuery(0, 0.33, 0.10), wire(DefaultPollList[15].command));
    // The positions 15 and 16 are fixed here, so an entry inserted earlier in the default poll
    // list breaks these two checks.
    EXPECT_EQ(SigmaQuery(1, 0.33, 0.50), wire(DefaultPollList[16].command));
}

TEST(Commands, LinkCheckAsksEachProcessValueOnce)
{
    const QStringList expected{wire("?RP"), wire("?WP"), wire("?WO"), wire("?WS"),
                               wire("?AO"), wire("?AS"), wire("?RS")};
    // List equality covers order and length, so a repeated or moved query fails too.
    EXPECT_EQ(LinkCheckQueries(), expected);
}

} // namespace
