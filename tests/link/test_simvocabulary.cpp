// Every command the program's builders make, sent through the link to the simulated chamber: each
// is answered, and in the form the program reads it. The builders are read from their header, so
// a new builder fails here until it is walked, and the walk fails until the simulator answers it.
#include "stateaccess.h"
#include "simlinkrig.h"
#include "testtext.h"

#include "chamber-sim/chamber.h"
#include "chamber-sim/scenario.h"
#include "link/commands.h"
#include "link/conversions.h"
#include "link/memorymap.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::cmd;
using namespace kv::test;

namespace {

// How the panel answers: with nothing to tell (the write-ack shape), or with a value the
// program's own reading of that answer takes.
struct Answer {
    // Used only in the failure messages of the walk; the check itself is done by the predicate
    // beside it.
    const char *form;
    std::function<bool(const QString &)> reads; // null: answered without a value
};
// The null predicate makes the walk demand an empty reply, so a value where none is expected fails
// as well.
const Answer Ack{"an acknowledgement without a value", nullptr};
const Answer Number{"a number", [](const QString &v) { return NumericValue(v).has_value(); }};
const Answer Hex4{"four hex digits", [](const QString &v) { return mem::isHexDigits(v, 4); }};
// The comparison is of text, not of number: the unit must give back the same digits in the same
// width and case. The text is captured by value because the answer outlives the argument.
Answer Exactly(const QString &text)
{
    return {"the value written", [text](const QString &v) { return v == text; }};
}

// One row of the walk. The builder's name is compared with the names found in the header, so it
// must be spelled exactly as declared there; several rows may share a name.
struct Form {
    QString builder; // the function in link/commands.h that made it
    QString command;
    Answer answer;
    // Selects a scenario started in mode PG. The same command can stand in two rows with this flag
    // off and on when the unit answers differently in the two modes.
    bool programmable = false; // the unit in programmable set-point entry
};

// Minutes and program change are the same for each sample, so the callers vary just the number and
// the two set points.
Segment segment(int n, double air, double ch2)
{
    Segment s;
    s.number = n;
    s.airSetPoint = air;
    s.ch2SetPoint = ch2;
    s.minutes = 10;
    s.programChange = 0x04;
    return s;
}

// The segment written comes back as the panel now holds it.
Answer SegmentLike(const Segment &w)
{
    // The set points are compared with ==, which holds because the samples (30.5, 45.0, -12.5,
    // 20.0) are exact in binary. A sample such as 30.1 would depend on how the text is converted
    // back.
    return {"the segment written", [w](const QString &v) {
                const auto s = ParseSegment(v);
                return s && s->number == w.number && s->airSetPoint == w.airSetPoint &&
                       s->ch2SetPoint == w.ch2SetPoint && s->minutes == w.minutes &&
                       s->programChange == w.programChange;
            }};
}

// Builds the list anew on each call. Both the header check and the simulator walk use it, so a row
// added here counts for both at once.
QList<Form> vocabulary()
{
    // Turns a parser that returns an optional into a predicate. The parsed value is dropped: such
    // a row checks that the program can read the reply, not what it says.
    const auto is = [](auto parse) { return [parse](const QString &v) { return parse(v).has_value(); }; };
    const Answer segmentRecord{"a segment record", is(ParseSegment)};
    QList<Form> f;
    const Loop loops[] = {Loop::Air, Loop::Rh, Loop::Water, Loop::Aux, Loop::Damper};
    const Term terms[] = {Term::Process, Term::SetPoint, Term::Output, Term::Band, Term::Rate, Term::Derivative};
    for (Loop l : loops) {
        for (Term t : terms) {
            // Five loops by six terms make 30 pairs; the pairs the program does not know are left
            // out, as there is no command to expect an answer to.
            if (!LoopTermExists(l, t))
                continue;
            f << Form{q("QueryLoop"), QueryLoop(l, t), Number};
            // Read-only terms get the query row alone. The derivative is written as 12, the other
            // terms as 21.5.
            if (TermIsWritable(t))
                f << Form{q("WriteLoop"), WriteLoop(l, t, t == Term::Derivative ? 12 : 21.5), Ack};
        }
    }
    f << Form{q("QueryRhDerivativeDryer"), QueryRhDerivativeDryer(), Number};
    f << Form{q("Query"), Query(q("AP")), Number} << Form{q("Query"), Query(q("PR"), q("05")), segmentRecord}
      << Form{q("Write"), Write(q("RS"), q("55.0")), Ack} << Form{q("Action"), Action(q("AT")), Ack};

    // The suffix decides the form, so one builder has two kinds of answer: 503m reads as a number
    // and its write is acknowledged, while 503i reads as hex and its write returns the word. The
    // value 1.5 goes out in hundredths: 150 is 0x96, hence 0096.
    f << Form{q("QueryManualAdjust"), QueryManualAdjust(q("503m")), Number}
      << Form{q("QueryManualAdjust"), QueryManualAdjust(q("503i")), Hex4}
      << Form{q("WriteManualAdjust"), WriteManualAdjust(q("503m"), 1.5), Ack}
      << Form{q("WriteManualAdjust"), WriteManualAdjust(q("503i"), 1.5), Exactly(q("0096"))};

    // Any code the program can name passes, so this row does not depend on the mode the simulator
    // starts in.
    f << Form{q("QueryControlMode"), QueryControlMode(), {"a control mode", is(ControlModeFromCode)}};
    for (auto m : {ControlModeId::RhCascade, ControlModeId::TwoTemperature, ControlModeId::Dryer,
                   ControlModeId::SlowDamper, ControlModeId::TempOnly})
        f << Form{q("SwitchControlMode"), SwitchControlMode(m), Ack};
    f << Form{q("QueryProgramMode"), QueryProgramMode(), {"a set-point entry mode", is(ProgramModeName)}}
      << Form{q("SwitchProgramMode"), SwitchProgramMode(true), Ack}
      << Form{q("SwitchProgramMode"), SwitchProgramMode(false), Ack};
    const Answer runState{"ON or OFF", is(ParseRunState)};
    // Toggling is answered with a state, unlike the mode switches above, which are just
    // acknowledged.
    f << Form{q("QueryRunState"), QueryRunState(), runState} << Form{q("ToggleRunState"), ToggleRunState(), runState};

    f << Form{q("QuerySegment"), QuerySegment(3), segmentRecord}
      << Form{q("QuerySegment"), QuerySegment(45), Ack}; // beyond the program: no such segment
    // The second sample has a negative air set point, so the sign must survive both the writing
    // and the reading back.
    for (const Segment &s : {segment(3, 30.5, 45.0), segment(4, -12.5, 20.0)})
        f << Form{q("WriteSegment"), WriteSegment(s), SegmentLike(s)};
    // The loop and status queries stand here twice: outside programmable entry the unit answers
    // them without a value, inside it with one. The write of the loop is walked in programmable
    // entry alone.
    f << Form{q("QueryProgramLoop"), QueryProgramLoop(), Ack}
      << Form{q("QueryProgramLoop"), QueryProgramLoop(), {"start, from and to", is(ParseProgramLoop)}, true}
      << Form{q("WriteProgramLoop"), WriteProgramLoop({0, 7, 0}), Ack, true}
      << Form{q("QueryProgramStatus"), QueryProgramStatus(), Ack}
      << Form{q("QueryProgramStatus"), QueryProgramStatus(),
              {"RUN or HALT, segment and time", [](const QString &v) {
                   // Parsing is not enough here: the segment must not be negative and the time
                   // must have eight characters. The parse result is tested first, as it may be
                   // empty.
                   const auto s = ParseProgramStatus(v);
                   return s && s->segment >= 0 && s->time.size() == 8;
               }},
              true};
    // These builders take no argument, so a function pointer fits them all. The list type is
    // spelled out because nested braces give the compiler nothing to deduce it from.
    for (auto [name, make] : std::initializer_list<std::pair<const char *, QString (*)()>>{
             {"ProgramGo", ProgramGo},
             {"ProgramStop", ProgramStop},
             {"ProgramInit", ProgramInit},
             {"NextSegment", NextSegment},
             {"PreviousSegment", PreviousSegment},
             {"ClearSegmentMode", ClearSegmentMode},
             {"AlarmsOff", AlarmsOff},
             {"BoardReset", BoardReset},
             {"PanelMemoryErase", PanelMemoryErase},
             {"PanelReset", PanelReset}})
        f << Form{q(name), make(), Ack, true};

    f << Form{q("QueryPanelWord"), QueryPanelWord(q("B600")), Hex4}
      << Form{q("QueryPanelWord"), QueryPanelWord(q("e")), Hex4};
    // The values have two, four and eight digits on purpose: the reply must keep the width
    // written, so C1 must not come back as 00C1.
    for (auto [addr, hex] : {std::pair{"B614", "C1"}, std::pair{"2000", "00FF"}, std::pair{"2066", "31323334"},
                             std::pair{"B608", "0102"}})
        f << Form{q("WritePanelWord"), WritePanelWord(q(addr), q(hex)), Exactly(q(hex))};
    f << Form{q("QueryBoardWord"), QueryBoardWord(0x1001), Hex4}
      << Form{q("WriteBoardWord"), WriteBoardWord(0x1035, q("00FF")), Exactly(q("00FF"))}
      << Form{q("BoardMemoryReinit"), BoardMemoryReinit(), Exactly(q("0080"))};

    // What the operator addresses by number (the register editor, the option bits, a backup) and
    // the terminal test's items.
    f << Form{q("QueryMemory"), QueryMemory(Memory::Panel, q("b600")), Hex4}
      << Form{q("QueryMemory"), QueryMemory(Memory::Board, q("1001")), Hex4}
      << Form{q("WriteMemory"), WriteMemory(Memory::Panel, q("2066"), q("31323334")), Exactly(q("31323334"))}
      << Form{q("WriteMemory"), WriteMemory(Memory::Board, q("1035"), q("00FF")), Exactly(q("00FF"))}
      << Form{q("QueryItem"), QueryItem(q("AP")), Number} << Form{q("WriteItem"), WriteItem(q("AP"), q("23.4")), Ack}
      << Form{q("QueryItem"), QueryItem(q("PR 02")), segmentRecord};

    // The function returns a list, so each of its queries becomes a row of its own under the one
    // name.
    for (const QString &c : LinkCheckQueries())
        f << Form{q("LinkCheckQueries"), c, Number};
    return f;
}

// Functions of the header that return text but build no command.
const QSet<QString> NotCommands{q("Mnemonic"), q("FormatLoopValue"), q("ControlModeCode"), q("ControlModeName")};
// Computed by the command routine itself: they never reach the unit.
const QSet<QString> Computed{q("StdDevQuery"), q("SigmaQuery")};

TEST(SimVocabulary, EveryBuilderOfTheHeaderIsWalked)
{
    QFile header(QStringLiteral(KV_COMMANDS_HEADER));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly | QIODevice::Text));
    // Matches declarations that start a line and return QString or QStringList, with optional
    // nodiscard and inline in that order, and captures the name. A line such as "inline QString
    // Query(" gives Query. An indented declaration or one with another prefix is not seen.
    static const QRegularExpression decl(QStringLiteral("^(?:\\[\\[nodiscard\\]\\]\\s*)?(?:inline\\s+)?QString(?:List)?\\s+(\\w+)\\s*\\("),
                                         QRegularExpression::MultilineOption);
    // A set, so overloads such as the one- and two-argument Query count as one name; walking one
    // of them satisfies the check for both.
    QSet<QString> declared;
    for (const auto &m : decl.globalMatch(QString::fromUtf8(header.readAll())))
        declared << m.captured(1);
    // Guards the pattern: if it stopped matching, the set would be empty and the first loop below
    // would pass without checking anything.
    ASSERT_GT(declared.size(), 30);

    // The exempt names start in the set, so the first loop does not ask for them. The second loop
    // still does, so an exemption whose function has left the header fails too.
    QSet<QString> walked = NotCommands + Computed;
    for (const Form &f : vocabulary())
        walked << f.builder;
    for (const QString &name : declared)
        EXPECT_TRUE(walked.contains(name)) << name.toStdString()
                                           << ": a builder the walk does not send; add it with the panel's answer";
    for (const QString &name : walked)
        EXPECT_TRUE(declared.contains(name)) << name.toStdString() << ": walked but no longer in the header";

    // Backs the exemption above: these must be recognised as computed. The dew point query is a
    // constant rather than a function, so the header scan cannot find it and it is checked here by
    // hand.
    for (const QString &c : {StdDevQuery(0, 0.5), SigmaQuery(1, 0.33, 0.5), QString::fromLatin1(DewPointQuery)})
        EXPECT_TRUE(IsComputedCommand(c)) << c.toStdString();
}

TEST(SimVocabulary, TheSimulatorAnswersEveryCommandInThePanelsForm)
{
    for (const Form &f : vocabulary()) {
        SCOPED_TRACE((f.builder + QStringLiteral(": ") + f.command.trimmed()).toStdString());
        // A complete command ends in CR; without it there is nothing to send, so the test stops
        // here.
        ASSERT_TRUE(f.command.endsWith(CR)) << "the builder refused its sample";
        // A new scenario and rig for each row keep one command from changing the answer to the
        // next, for instance after a reset or an erase. The mode must be set before the rig is
        // built from the scenario.
        sim::Scenario scenario;
        if (f.programmable)
            scenario.programMode = q("PG");
        SimLinkRig rig(scenario);
        QString c = f.command;
        ASSERT_TRUE(rig.routine->SendCommand(c)) << "unanswered";
        const QString reply = rig.state.link.Reply;
        if (f.answer.reads)
            EXPECT_TRUE(f.answer.reads(reply)) << "answered \"" << reply.toStdString() << "\", expected "
                                               << f.answer.form;
        else
            EXPECT_TRUE(reply.isEmpty()) << "answered \"" << reply.toStdString() << "\", expected " << f.answer.form;
        // A second entry would mean that the first answer was rejected and the command repeated,
        // which the checks on the reply alone would not show.
        EXPECT_EQ(rig.unit.transcript().size(), 1) << "sent once: the first answer was taken";
    }
}

// The self-test's own vocabulary: every item queried and its answer written back, in both
// set-point entry modes and each control mode, "=AP ..." and "?GO" included.
TEST(SimVocabulary, EverySelfTestItemAndItsWriteBackAreAnswered)
{
    const QStringList items = QString::fromLatin1(SelfTestList).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Pins the length of the list, so an item lost or added is noticed here.
    ASSERT_EQ(items.size(), 39);
    // One rig serves the whole test, so what is written stays in the unit for later items. Two
    // entry modes, five control modes and 39 items, each queried and written, make 780 commands
    // besides the mode switches.
    SimLinkRig rig;
    for (bool programmable : {false, true}) {
        ASSERT_TRUE(rig.send(SwitchProgramMode(programmable)));
        for (auto m : {ControlModeId::RhCascade, ControlModeId::TwoTemperature, ControlModeId::Dryer,
                       ControlModeId::SlowDamper, ControlModeId::TempOnly}) {
            ASSERT_TRUE(rig.send(SwitchControlMode(m)));
            for (const QString &item : items) {
                const QString query = QLatin1Char('?') + item + CR;
                EXPECT_TRUE(rig.send(query)) << query.trimmed().toStdString() << " in " << programmable;
                // Must be built before the next send, which replaces the reply. An item answered
                // without a value is written back as its name and a space.
                const QString write = QLatin1Char('=') + item + QLatin1Char(' ') + rig.state.link.Reply + CR;
                EXPECT_TRUE(rig.send(write)) << write.trimmed().toStdString() << " in " << programmable;
            }
        }
    }
    EXPECT_FALSE(rig.state.link.LinkLost);
}

} // namespace
