// Sensor calibration: references, commands into SWITCH16, the strobe sequence, the auxiliary poll.
#include "advancedrig.h"
#include "backdoorsession.h"
#include "sensorcalibration.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

struct CalRig : AdvancedRig {
    BackdoorSession session;
    bool logging = false;
    int closes = 0;
    std::vector<bool> timerStates;
    SensorCalibration cal{parts, session, host()};

    CalRig()
    {
        unit.panel[q("000E")] = q("0108");
        dialogs.defaultAnswer = Msg::Yes;
        state.poll.PVCount = 7;
        for (int i = 0; i < 8; ++i)
            state.poll.entries[i].command = q("?AP\r");
    }
    CalibrationHost host()
    {
        CalibrationHost h;
        h.filelog = [this] { return logging; };
        h.CloseFileOrLog = [this] {
            ++closes;
            logging = false;
        };
        h.setTimerEnabled = [this](bool on) { timerStates.push_back(on); };
        return h;
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            cal.CalibrationTick();
    }
};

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
    EXPECT_EQ(rig.writes(), (QStringList{q("=MM 0014 0186"), q("=MM 000E 0108")}));
    EXPECT_EQ(rig.audit.entries, QStringList{q("Water calibration zeroed.")});
    EXPECT_EQ(rig.cal.status(), QStringList{q("Water RTD Zero: 03.9")});
    EXPECT_TRUE(rig.session.CalEventActive);
    rig.forget();
    rig.ticks(1); // clears the strobe
    EXPECT_EQ(rig.writes(), QStringList{q("=MM 000E 0108")});
    rig.forget();
    rig.ticks(2); // the third tick raises it
    EXPECT_EQ(rig.writes(), QStringList{q("=MM 000E 0188")});
    rig.forget();
    rig.ticks(12);
    EXPECT_TRUE(rig.writes().isEmpty());
    EXPECT_TRUE(rig.session.CalEventActive);
    rig.ticks(1); // the sixteenth clears strobe and wipe bit
    EXPECT_EQ(rig.writes(), (QStringList{q("=MM 000E 0108"), q("=MM 000E 0108")}));
    EXPECT_FALSE(rig.session.CalEventActive);
}

TEST(SensorCalibration, ASecondCommandWithinFifteenTicksIsRefused)
{
    CalRig rig;
    rig.cal.CalibrateZero(q("03.9"));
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
    EXPECT_EQ(rig.writes(), (QStringList{q("=MM 0014 09C4"), q("=MM 000E 0168")})); // code 10, span bit
    EXPECT_EQ(rig.cal.status(), QStringList{q("Air Adjust: 25.0")});

    CalRig rh;
    rh.cal.ChooseSensor(CalSensor::RH);
    rh.cal.CalibrateSpan(q("50.0"));
    EXPECT_TRUE(rh.writes().isEmpty());
    EXPECT_EQ(rh.dialogs.countMessages(q("At least one point must be added")), 1);
    rh.cal.CalibrateZero(q("10.0"));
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
    EXPECT_EQ(rig.writes(), QStringList{q("=MM 000E 8138")});
    EXPECT_EQ(rig.cal.status(), QStringList{q("Calibration wiped.")});
    EXPECT_EQ(rig.audit.entries, QStringList{q("Auxiliary calibration erased.")});
    rig.session.CalTickCount = 15;
    rig.cal.CalibrateSpan(q("50.0"));
    EXPECT_EQ(rig.dialogs.countMessages(q("At least one point must be added")), 1);
}

TEST(SensorCalibration, AnUnansweredStatusWordIsNeverBuiltFromNothing)
{
    CalRig rig;
    rig.unit.panel.erase(q("000E"));
    rig.cal.CalibrateZero(q("03.9"));
    rig.cal.ClearCalStrobe();
    rig.session.CalTickCount = 15;
    rig.cal.WipeCalibration();
    EXPECT_EQ(rig.writes(), QStringList{q("=MM 0014 0186")});
    EXPECT_EQ(rig.dialogs.countMessages(q("The calibration was not erased")), 1);
}

TEST(SensorCalibration, DeclinedOrBadReferencesSendNothing)
{
    CalRig rig;
    rig.dialogs.queueAnswer(Msg::No);
    rig.cal.CalibrateZero(q("03.9"));
    EXPECT_TRUE(rig.session.CalStarted);
    rig.cal.CalibrateZero(q("abc"));
    EXPECT_TRUE(rig.channel.sent.isEmpty());
    EXPECT_EQ(rig.dialogs.countMessages(q("is not a number")), 1);
}

TEST(SensorCalibration, ChoosingWaterClearsTheSensorAndTheBoardCode)
{
    CalRig rig;
    rig.unit.panel[q("000E")] = q("0138");
    rig.state.unit.BoardVersion = q("123a");
    rig.cal.ChooseSensor(CalSensor::Water);
    EXPECT_EQ(rig.writes(), (QStringList{q("=MM 000E 0108"), q("=AM 10EE 0000")}));
    CalRig noBoard;
    noBoard.cal.ChooseSensor(CalSensor::Water);
    EXPECT_EQ(noBoard.writes(), QStringList{q("=MM 000E 0108")});
}

TEST(SensorCalibration, AuxiliaryPollIsOfferedOnceAndAddedToSlotEight)
{
    CalRig rig;
    rig.cal.ChooseSensor(CalSensor::Aux);
    rig.dialogs.queueAnswer(Msg::Cancel);
    rig.ticks(3);
    EXPECT_EQ(rig.dialogs.countMessages(q("Begin polling for auxiliary temperature?")), 1);
    rig.cal.ChooseSensor(CalSensor::Water);
    rig.ticks(1); // water shown: the refusal is forgotten
    rig.cal.ChooseSensor(CalSensor::Aux);
    rig.logging = true;
    rig.dialogs.queueAnswer(Msg::Ok);
    rig.dialogs.queueAnswer(Msg::Ok);
    rig.ticks(1);
    EXPECT_EQ(rig.closes, 1);
    EXPECT_EQ(rig.state.poll.PVCount, 8);
    EXPECT_EQ(rig.state.poll.entries[8].command, q("?XP\r"));
    EXPECT_EQ(rig.timerStates, (std::vector<bool>{false, true, false, true}));
}

} // namespace
