// Sensor calibration: references, commands into SWITCH16, the strobe sequence, the auxiliary poll.
#include "advancedrig.h"
#include "advanced/backdoorsession.h"
#include "advanced/sensorcalibration.h"
#include "link/unitwrite.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Test rig that joins a simulated panel, a session and the calibration under test. Member order
// matters: cal's initializer calls host(), which takes the address of polls and captures this, so
// session, the counters and polls are declared before it.
struct CalRig : AdvancedRig {
    BackdoorSession session;
    bool logging = false;
    int closes = 0;
    std::vector<bool> timerStates;
    PollListKeeper polls{writablePoll(state), settings, dialogs};
    SensorCalibration cal{parts, session, host()};

    CalRig()
    {
        // 0108 is the status word the tests start from. Commands change single bits of it, so 01
        // and 08 must survive in each expected write.
        unit.panel[q("000E")] = q("0108");
        // Confirmation questions pass by default; a test that wants a refusal queues its own
        // answer.
        dialogs.defaultAnswer = Msg::Yes;
        // PVCount 7 goes with slots 0 to 7 filled, so the next free slot is 8.
        writablePoll(state).PVCount = 7;
        for (int i = 0; i < 8; ++i)
            writablePoll(state).entries[i].command = q("?AP\r");
    }
    CalibrationHost host()
    {
        CalibrationHost h;
        h.filelog = [this] { return logging; };
        h.CloseFileOrLog = [this] {
            ++closes;
            logging = false;
        };
        // Records each switch in order, so a test can check that the timer is stopped and then
        // started again.
        h.setTimerEnabled = [this](bool on) { timerStates.push_back(on); };
        h.polls = &polls;
        return h;
    }
    // Stands in for the timer: each call is one step of the strobe sequence, with no real waiting.
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            cal.CalibrationTick();
    }
};

// References are sent as hundredths in a signed 16-bit hex word: 03.9 is 390 or 0186, and -5 is
// -500 or FE0C in two's complement. 400 would be 40000, above 32767, and gives an empty string.
// CommitReference only pads; text that is not a number comes back unchanged.
TEST(SensorCalibration, References)
{
    EXPECT_EQ(SensorCalibration::CommitReference(q("3.9")), q("03.9"));
    EXPECT_EQ(SensorCalibration::CommitReference(q("x")), q("x"));
    EXPECT_EQ(SensorCalibration::ReferenceHex(q("03.9")), q("0186"));
    EXPECT_EQ(SensorCalibration::ReferenceHex(q("63.9")), q("18F6"));
    EXPECT_EQ(SensorCalibration::ReferenceHex(q("-5")), q("FE0C"));
    EXPECT_EQ(SensorCalibration::ReferenceHex(q("400")), QString());
}

TEST(SensorCalibration, ZeroOnWaterThenTheStrobeSequence)
{
    CalRig rig;
    rig.cal.CalibrateZero(q("03.9"));
    // The reference goes to 0014 before the command word goes to 000E. Water has sensor code 00
    // and zero leaves the span bit clear, so the word stays 0108.
    EXPECT_EQ(rig.writes(), (QStringList{q("=MM 0014 0186"), q("=MM 000E 0108")}));
    EXPECT_EQ(rig.cal.status(), QStringList{q("Water RTD Zero: 03.9")});
    EXPECT_TRUE(rig.session.CalEventActive);
    // Dropping the recorded writes here lets each later expectation cover only the ticks that
    // follow it.
    rig.forget();
    rig.ticks(1); // clears the strobe
    EXPECT_EQ(rig.writes(), QStringList{q("=MM 000E 0108")});
    rig.forget();
    rig.ticks(2); // the third tick raises it: the panel calibrates, and only now is it recorded
    // The strobe is bit 0080: 0108 becomes 0188.
    EXPECT_EQ(rig.writes(), QStringList{q("=MM 000E 0188")});
    EXPECT_EQ(rig.audit.entries, QStringList{q("Water calibration zeroed.")});
    rig.forget();
    rig.ticks(12);
    EXPECT_TRUE(rig.writes().isEmpty());
    EXPECT_TRUE(rig.session.CalEventActive);
    rig.ticks(1); // the sixteenth clears strobe and wipe bit
    // Two separate writes with the same value: 0188 without 0080 is 0108, and the wipe bit 8000
    // was not set, so removing it changes nothing.
    EXPECT_EQ(rig.writes(), (QStringList{q("=MM 000E 0108"), q("=MM 000E 0108")}));
    EXPECT_FALSE(rig.session.CalEventActive);
}

TEST(SensorCalibration, ASecondCommandWithinFifteenTicksIsRefused)
{
    CalRig rig;
    rig.cal.CalibrateZero(q("03.9"));
    // Fourteen ticks is the last count that still refuses. The next tick makes fifteen and lets a
    // new command through, even though the event itself only ends at the sixteenth.
    rig.ticks(14);
    rig.forget();
    rig.cal.CalibrateSpan(q("63.9"));
    EXPECT_TRUE(rig.writes().isEmpty());
    EXPECT_EQ(rig.dialogs.countMessages(CalBusyText), 1);
    rig.ticks(1);
    rig.forget();
    rig.cal.CalibrateSpan(q("63.9"));
    EXPECT_EQ(rig.writes().first(), q("=MM 0014 18F6"));
}

TEST(SensorCalibration, AirAdjustAndRhPoints)
{
    CalRig rig;
    rig.cal.ChooseSensor(CalSensor::Air);
    rig.cal.CalibrateSpan(q("25.0"));
    // 25.0 is 2500, hex 09C4. In the command word, 0108 gains 0020 for the sensor code and 0040
    // for span, giving 0168.
    EXPECT_EQ(rig.writes(), (QStringList{q("=MM 0014 09C4"), q("=MM 000E 0168")})); // code 10, span bit
    EXPECT_EQ(rig.cal.status(), QStringList{q("Air Adjust: 25.0")});

    CalRig rh;
    rh.cal.ChooseSensor(CalSensor::RH);
    // For RH the span call is the adjust step and the zero call adds a point, so an adjust with no
    // point is refused before anything is written.
    rh.cal.CalibrateSpan(q("50.0"));
    EXPECT_TRUE(rh.writes().isEmpty());
    EXPECT_EQ(rh.dialogs.countMessages(q("At least one point must be added")), 1);
    rh.cal.CalibrateZero(q("10.0"));
    // Setting the count to 15 gets past the busy check without running the ticks, so no strobe is
    // sent in between.
    rh.session.CalTickCount = 15;
    rh.cal.CalibrateSpan(q("50.0"));
    EXPECT_EQ(rh.cal.status(), (QStringList{q("RH Cal Point Added: 10.0"), q("Calibration adjusted ")}));
    rh.session.CalTickCount = 15;
    rh.cal.CalibrateZero(q("20.0")); // after an adjust, a new list of points
    EXPECT_EQ(rh.cal.status(), QStringList{q("RH Cal Point Added: 20.0")});
}

TEST(SensorCalibration, WipeKeepsTheOtherBitsAndRhAdjustNeedsARealPoint)
{
    CalRig rig;
    rig.cal.ChooseSensor(CalSensor::RH);
    rig.forget();
    rig.cal.WipeCalibration();
    // 8138 is the wipe bit 8000 on top of 0108 and the RH code 0030.
    EXPECT_EQ(rig.writes(), QStringList{q("=MM 000E 8138")});
    EXPECT_EQ(rig.cal.status(), QStringList{q("Calibration wiped.")});
    rig.ticks(3);
    EXPECT_EQ(rig.audit.entries, QStringList{q("RH calibration erased.")});
    rig.session.CalTickCount = 15;
    rig.cal.CalibrateSpan(q("50.0"));
    // A wipe is a command too, but it does not count as a point for the adjust.
    EXPECT_EQ(rig.dialogs.countMessages(q("At least one point must be added")), 1);
}

TEST(SensorCalibration, AnUnansweredStatusWordIsNeverBuiltFromNothing)
{
    CalRig rig;
    // Without this entry the panel has no status word to give. Writing a word built from a default
    // would overwrite bits the panel had set.
    rig.unit.panel.erase(q("000E"));
    rig.cal.CalibrateZero(q("03.9"));
    rig.cal.ClearCalStrobe();
    // Lifts the tick limit so the wipe gets as far as reading the status word.
    rig.session.CalTickCount = 15;
    rig.cal.WipeCalibration();
    // Not even the reference goes out: the panel would take it for its next calibration.
    EXPECT_TRUE(rig.writes().isEmpty());
    EXPECT_EQ(rig.dialogs.countMessages(ReadIncompleteNotice), 2);
    EXPECT_FALSE(rig.session.CalEventActive);
}

TEST(SensorCalibration, DeclinedOrBadReferencesSendNothing)
{
    CalRig rig;
    rig.dialogs.queueAnswer(Msg::No);
    rig.cal.CalibrateZero(q("03.9"));
    // The session counts as started even when the operator declines.
    EXPECT_TRUE(rig.session.CalStarted);
    rig.cal.CalibrateZero(q("abc"));
    // Checks everything sent, not just writes: the question and the number check both come before
    // the status word is even read.
    EXPECT_TRUE(rig.channel.sent.isEmpty());
    EXPECT_EQ(rig.dialogs.countMessages(q("is not a number")), 1);
}

TEST(SensorCalibration, ChoosingWaterClearsTheSensorAndTheBoardCode)
{
    CalRig rig;
    rig.unit.panel[q("000E")] = q("0138");
    test::writableUnit(rig.state).BoardVersion = q("123a");
    rig.cal.ChooseSensor(CalSensor::Water);
    // Clearing sensor code 0030 turns 0138 into 0108. The second write depends on a board version
    // being set, as the rig without one shows.
    EXPECT_EQ(rig.writes(), (QStringList{q("=MM 000E 0108"), q("=AM 10EE 0000")}));
    CalRig noBoard;
    noBoard.cal.ChooseSensor(CalSensor::Water);
    EXPECT_EQ(noBoard.writes(), QStringList{q("=MM 000E 0108")});
}

TEST(SensorCalibration, AuxiliaryPollIsOfferedOnceAndAddedToSlotEight)
{
    CalRig rig;
    rig.cal.ChooseSensor(CalSensor::Aux);
    // Cancelling must hold for the ticks that follow: three ticks, one question.
    rig.dialogs.queueAnswer(Msg::Cancel);
    rig.ticks(3);
    EXPECT_EQ(rig.dialogs.countMessages(q("Begin polling for auxiliary temperature?")), 1);
    rig.cal.ChooseSensor(CalSensor::Water);
    rig.ticks(1); // water shown: the refusal is forgotten
    rig.cal.ChooseSensor(CalSensor::Aux);
    // With a log open, accepting the offer has to close it first through the host, which the
    // closes counter shows.
    rig.logging = true;
    rig.dialogs.queueAnswer(Msg::Ok);
    rig.dialogs.queueAnswer(Msg::Ok);
    rig.ticks(1);
    EXPECT_EQ(rig.closes, 1);
    EXPECT_EQ(rig.state.poll.PVCount, 8);
    EXPECT_EQ(rig.state.poll.entries[8].command, q("?XP\r"));
    // One false and true pair per offer: the timer is off while the question is open, and comes
    // back on after a refusal as well as after an acceptance.
    EXPECT_EQ(rig.timerStates, (std::vector<bool>{false, true, false, true}));
}

} // namespace

// Each step of a calibration is confirmed before the next; an unconfirmed step leaves no record
// and the operator is told. The sensor named in the record is the one calibrated.
TEST(SensorCalibration, EveryStepConfirmedAndTheSensorNamed)
{
    struct Case {
        const char *name;
        CalSensor sensor;
        // Written without the trailing carriage return, which the filter cuts off before
        // comparing.
        const char *silent; // the command left unanswered ("" none)
        QStringList writes;
        QString entry;
    };
    const Case cases[] = {
        {"air adjust", CalSensor::Air, "", {q("=MM 0014 09C4"), q("=MM 000E 0168")}, q("Air calibration spanned.")},
        {"rh adjust", CalSensor::RH, "", {q("=MM 0014 09C4"), q("=MM 000E 0178")}, q("RH calibration spanned.")},
        {"aux span", CalSensor::Aux, "", {q("=MM 0014 09C4"), q("=MM 000E 0158")}, q("Auxiliary calibration spanned.")},
        {"status word silent", CalSensor::Aux, "?MM 000E", {}, QString()},
        {"reference not taken", CalSensor::Aux, "=MM 0014 09C4", {q("=MM 0014 09C4")}, QString()},
        {"command word not taken", CalSensor::Aux, "=MM 000E 0158", {q("=MM 0014 09C4"), q("=MM 000E 0158")}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CalRig rig;
        rig.cal.ChooseSensor(c.sensor);
        // RH needs a point before it can adjust. The active flag is reset by hand so that the
        // check after the span shows the span's own effect, not what the point left behind.
        if (c.sensor == CalSensor::RH) {
            rig.cal.CalibrateZero(q("10.0"));
            rig.session.CalTickCount = 15;
            rig.session.CalEventActive = false;
        }
        rig.forget();
        const QString silent = QLatin1String(c.silent);
        rig.unit.other = nullptr;
        // The old handler is copied before it is replaced, so the new one can pass commands on
        // without calling itself.
        auto inner = rig.channel.answer;
        rig.channel.answer = [inner, silent](const QString &cmd) -> std::optional<QString> {
            if (!silent.isEmpty() && cmd.chopped(1) == silent)
                return std::nullopt;
            return inner(cmd);
        };
        rig.cal.CalibrateSpan(q("25.0"));
        EXPECT_EQ(rig.writes(), c.writes);
        EXPECT_EQ(rig.session.CalEventActive, !c.entry.isEmpty());
        // Sixteen ticks cover a whole sequence, so a strobe or record wrongly started by a failed
        // command would show up.
        rig.ticks(16);
        EXPECT_EQ(rig.audit.entries, c.entry.isEmpty() ? QStringList{} : QStringList{c.entry});
        // The expected notice follows from the case: no writes means the read failed, some writes
        // without an entry means a write was not confirmed. A successful case expects no such
        // notice.
        EXPECT_EQ(rig.dialogs.countMessages(c.entry.isEmpty() ? (c.writes.isEmpty() ? ReadIncompleteNotice
                                                                                     : WriteNotConfirmedNotice)
                                                              : WriteNotConfirmedNotice),
                  c.entry.isEmpty() ? 1 : 0);
        // Nothing was strobed for a command that did not go out whole.
        if (c.entry.isEmpty()) {
            EXPECT_TRUE(rig.writes() == c.writes);
        }
    }
}

// A strobe step the link refuses is tried again at the next tick; the record waits for it, and
// after three refusals the event ends with a message and no record.
TEST(SensorCalibration, AStrobeStepThatDoesNotArriveIsRepeatedOrTheEventEnds)
{
    // One refusal is recovered from; three in a row is the limit that ends the event.
    for (int refusals : {1, 3}) {
        SCOPED_TRACE(refusals);
        CalRig rig;
        rig.cal.ChooseSensor(CalSensor::Aux);
        rig.cal.CalibrateZero(q("03.9"));
        // Two ticks bring the sequence to just before the strobe is raised, so the refusals hit
        // that step.
        rig.ticks(2);
        rig.forget();
        int left = refusals;
        auto inner = rig.channel.answer;
        // The counter is captured by reference so it keeps falling across calls. Only writes to
        // 000E are refused; reads of the word still get their answer.
        rig.channel.answer = [inner, &left](const QString &cmd) -> std::optional<QString> {
            if (cmd.startsWith(QLatin1String("=MM 000E")) && left > 0) {
                --left;
                return std::nullopt;
            }
            return inner(cmd);
        };
        rig.ticks(1);
        if (refusals == 1) {
            EXPECT_TRUE(rig.audit.entries.isEmpty());
            rig.ticks(1);
            EXPECT_EQ(rig.audit.entries, QStringList{q("Auxiliary calibration zeroed.")});
            // Aux zero with the strobe is 0108 plus 0010 plus 0080, or 0198. It appears twice: the
            // refused attempt and the repeat.
            EXPECT_EQ(rig.writes().count(q("=MM 000E 0198")), 2);
        } else {
            // With the tick above, this makes three refused attempts.
            rig.ticks(2);
            EXPECT_TRUE(rig.audit.entries.isEmpty());
            EXPECT_FALSE(rig.session.CalEventActive);
            EXPECT_EQ(rig.dialogs.countMessages(CalStepFailedText), 1);
            rig.forget();
            // More ticks than a full sequence needs, to show that an ended event does not start
            // again.
            rig.ticks(20);
            EXPECT_TRUE(rig.writes().isEmpty());
        }
    }
}
