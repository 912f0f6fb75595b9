// The Current Data window's logic: values and set points shown, set-point commits against the
// simulated chamber, the rights and control-mode rules, and the dew point.
#include "operator/currentdata.h"
#include "link/unitwrite.h"
#include "operatorrig.h"
#include "stateaccess.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Fills the simulated state with one known set of poll commands, readings and set points. The
// constructor does not open a window, so a test can first change a right, the control mode or a
// reading and then call open() to see its effect.
struct CurrentDataRig : OperatorRig {
    CurrentDataRig()
    {
        // These two commands mark readings 0 and 1 as the inputs of the dew point. The DewPoint
        // test replaces the first one and then gets no dew point, although the readings themselves
        // stay as they are.
        writablePoll(state).entries[0].command = QStringLiteral("?AP\r");
        writablePoll(state).entries[1].command = QStringLiteral("?RP\r");
        // The ampersand and the tag are there to be stripped: the window must show plain "Aux
        // Temp".
        writablePoll(state).entries[8].label = QStringLiteral("&Aux<tag> Temp");
        writableValues(state).PVValue[0] = QStringLiteral("25");
        writableValues(state).PVValue[1] = QStringLiteral("50");
        writableValues(state).PVValue[2] = QStringLiteral("--.--");
        writableValues(state).PVValue[3] = QStringLiteral("12.345");
        writableValues(state).PVValue[8] = QStringLiteral("19.4");
        state.setPoints.loops[0].SetPoint = QStringLiteral("23.5");
        state.setPoints.loops[1].SetPoint = QStringLiteral("50");
    }
    // The window keeps working on this rig's state, so the rig must outlive it. Declaring the rig
    // before the window in each test ensures that, since locals are destroyed in reverse order.
    std::unique_ptr<CurrentData> open()
    {
        auto cd = std::make_unique<CurrentData>(parts());
        cd->open();
        return cd;
    }
};

} // namespace

TEST(CurrentData, OpeningShowsValuesAndPollsTheTable)
{
    CurrentDataRig rig;
    auto cd = rig.open();
    const CurrentDataView &v = cd->view();
    EXPECT_TRUE(rig.acq.PollSetPoints);
    EXPECT_EQ(v.caption, QStringLiteral("Current Data - Rh Cascade Mode"));
    // Chamber readings get two decimals (25 becomes 25.00, 12.345 becomes 12.35), while the
    // auxiliary reading keeps its text as received. Set points get one decimal, and a missing
    // value of either kind shows as dashes.
    EXPECT_EQ(v.air, QStringLiteral("25.00"));
    EXPECT_EQ(v.water, QStringLiteral("--.--"));
    EXPECT_EQ(v.airOut, QStringLiteral("12.35"));
    EXPECT_EQ(v.rhOut, QStringLiteral("--.--")); // empty RH output
    EXPECT_EQ(v.auxLabel, QStringLiteral("Aux Temp"));
    EXPECT_EQ(v.aux, QStringLiteral("19.4"));
    EXPECT_EQ(v.setPoint, (std::array<QString, 3>{"23.5", "50.0", "--.--"}));
    EXPECT_EQ(v.dewPointUnit, QStringLiteral("C"));
    // 25 degrees Celsius at 50 % relative humidity gives a dew point of about 13.86.
    EXPECT_NEAR(v.dewPoint.toDouble(), 13.86, 0.05);
    EXPECT_TRUE(rig.takeSent().isEmpty()); // it sends nothing by itself

    test::writableUnit(rig.state).CMSupport = false;
    EXPECT_EQ(rig.open()->view().caption, QStringLiteral("Current Data"));
}

TEST(CurrentData, SetPointBoxesByModeAndRight)
{
    for (bool right : {true, false})
        for (bool twoTemp : {false, true}) {
            CurrentDataRig rig;
            test::writableUser(rig.state).UserRights[Right::ChangeSetPoints] = right;
            test::writableUnit(rig.state).ControlMode = twoTemp ? QStringLiteral("Two Temperature Mode") : QStringLiteral("Dryer Mode");
            auto cd = rig.open();
            const auto &en = cd->view().setPointEnabled;
            // The air box depends on the right alone. The other two also depend on the mode, which
            // picks RH or water but not both. The filled pane is the one whose set point the mode
            // leaves out, whatever the right.
            EXPECT_EQ(en[0], right);
            EXPECT_EQ(en[1], right && !twoTemp);
            EXPECT_EQ(en[2], right && twoTemp);
            EXPECT_EQ(cd->view().rhPaneFilled, twoTemp);
            EXPECT_EQ(cd->view().waterPaneFilled, !twoTemp);
        }
}

// Rights applied while the window stands: each box follows them, in both directions.
TEST(CurrentData, RightsChangedWhileOpenAreShown)
{
    for (bool right : {true, false}) {
        CurrentDataRig rig;
        test::writableUnit(rig.state).ControlMode = QStringLiteral("Dryer Mode");
        // Starts from the opposite right, so a window that read it only on opening would fail. In
        // dryer mode the water box stays disabled either way.
        test::writableUser(rig.state).UserRights[Right::ChangeSetPoints] = !right;
        auto cd = rig.open();
        test::writableUser(rig.state).UserRights[Right::ChangeSetPoints] = right;
        cd->rightsChanged();
        EXPECT_EQ(cd->view().setPointEnabled, (std::array<bool, 3>{right, right, false})) << right;
    }
}

TEST(CurrentData, Commits)
{
    // "focus" is the text the box held on entry, against which the typed value is compared.
    // "shown" is the box afterwards and "cell" the stored set point, which can differ in format
    // (50.0 against 50). A null audit means no entry may be made.
    struct Case {
        const char *name;
        SetPointBox box;
        bool fahrenheit;
        const char *focus, *typed;
        QStringList sent;
        const char *shown, *cell, *audit;
    };
    // Only the command is converted: 77 F goes out as (77 - 32) * 5 / 9 = 25.0, while the table
    // and the audit keep 77.0. The audit's old value comes from the table (23.5), not from the
    // focused text (74.3). A refused entry puts the table's value back in the box.
    const Case cases[] = {
        {"Fahrenheit air 77 travels as 25.0", SetPointBox::Air, true, "74.3", "77", {"=AS 25.0"}, "77.0", "77.0",
         "Air SP: 23.5-->77.0"},
        {"Celsius air", SetPointBox::Air, false, "23.5", "25", {"=AS 25.0"}, "25.0", "25.0", "Air SP: 23.5-->25.0"},
        {"RH is never converted", SetPointBox::Rh, true, "50.0", "55.5", {"=RS 55.5"}, "55.5", "55.5",
         "Rh SP: 50-->55.5"},
        {"RH 150 is rejected", SetPointBox::Rh, false, "50.0", "150", {}, "50.0", "50", nullptr},
        {"the value it had sends nothing", SetPointBox::Air, false, "25.0", "25", {}, "25.0", "23.5", nullptr},
        {"Fahrenheit text that is no number", SetPointBox::Air, true, "74.3", "hot", {}, "23.5", "23.5", nullptr},
        {"a CR never reaches the wire", SetPointBox::Air, false, "23.5", "25\r=AS 99", {}, "23.5", "23.5", nullptr},
    };
    for (const Case &c : cases) {
        CurrentDataRig rig;
        rig.fahrenheit = c.fahrenheit;
        auto cd = rig.open();
        cd->boxFocused(c.box, QString::fromLatin1(c.focus));
        cd->keyTyped();
        EXPECT_TRUE(rig.acq.SetPointEditing) << c.name;
        cd->commit(c.box, QString::fromLatin1(c.typed));
        // Typing raised the editing flag, and commit() must lower it on every path, including
        // refused and unchanged entries.
        EXPECT_FALSE(rig.acq.SetPointEditing) << c.name;
        EXPECT_EQ(rig.takeSent(), c.sent) << c.name;
        EXPECT_EQ(cd->view().setPoint[size_t(c.box)], QString::fromLatin1(c.shown)) << c.name;
        EXPECT_EQ(rig.state.setPoints.loops[size_t(c.box)].SetPoint, QString::fromLatin1(c.cell)) << c.name;
        EXPECT_EQ(rig.audit.entries, c.audit ? QStringList{QString::fromLatin1(c.audit)} : QStringList()) << c.name;
        // The timer must be running again after each case, even when nothing was sent.
        EXPECT_TRUE(rig.timer.isEnabled()) << c.name;
        EXPECT_FALSE(rig.channel.timerWasOn) << c.name;
    }
}

TEST(CurrentData, EnterThenLeavingSendsOnce)
{
    CurrentDataRig rig;
    auto cd = rig.open();
    cd->boxFocused(SetPointBox::Air, QStringLiteral("23.5"));
    cd->commit(SetPointBox::Air, QStringLiteral("26"));
    // No new focus comes between the two commits, so the first must itself become the value
    // compared against. The comparison is by number: "26" and "26.0" are the same entry.
    cd->commit(SetPointBox::Air, QStringLiteral("26.0"));
    EXPECT_EQ(rig.takeSent(), QStringList{"=AS 26.0"});
    EXPECT_EQ(rig.audit.entries.size(), 1);
    EXPECT_DOUBLE_EQ(rig.unit.value(QStringLiteral("AS")), 26.0);
}

// While a set point's write waits for the unit, its box holds the value on its way: the table read
// meanwhile (the old value) is not shown over it, and the same entry given again sends nothing.
// Its end shows what the unit holds.
TEST(CurrentData, TheBoxOfAWriteUnderWayHoldsItsValue)
{
    struct Case {
        const char *name;
        std::optional<WriteOutcome> outcome; // nothing: the session ended first
        std::optional<QString> unitValue;
        const char *shown, *cell;
    };
    // A confirmed write stores the new value in the table. An unconfirmed one stores what was read
    // back, here 24, or leaves 23.5 when there was no reading.
    const Case cases[] = {
        {"confirmed", WriteOutcome::Confirmed, std::nullopt, "26.0", "26.0"},
        {"not confirmed, the unit's value read again", WriteOutcome::NotConfirmed, QStringLiteral("24"), "24.0", "24"},
        {"not confirmed, nothing read", WriteOutcome::NotConfirmed, std::nullopt, "23.5", "23.5"},
        {"dropped: the table shows again", std::nullopt, std::nullopt, "23.5", "23.5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CurrentDataRig rig;
        auto cd = rig.open();
        cd->boxFocused(SetPointBox::Air, QStringLiteral("23.5"));
        // entry() only prepares the write and marks the box as waiting; sending is the caller's
        // job. The wait ends when the caller reports back through written() or writeDropped().
        const std::optional<SetPointWrite> w = cd->entry(SetPointBox::Air, QStringLiteral("26"));
        ASSERT_TRUE(w);
        EXPECT_EQ(w->command, QStringLiteral("=AS 26.0\r"));
        EXPECT_EQ(w->auditEntry, QStringLiteral("Air SP: 23.5-->26.0"));
        cd->refresh(); // a turn of the window's timer, the table still holding the old value
        EXPECT_EQ(cd->view().setPoint[0], QStringLiteral("26.0"));
        const std::optional<SetPointWrite> again = cd->entry(SetPointBox::Air, QStringLiteral("26.0"));
        ASSERT_TRUE(again);
        // A repeated entry still returns a value, but with an empty command, so a caller has to
        // check the command and not just the optional.
        EXPECT_TRUE(again->command.isEmpty()) << "Enter, then the box left, wrote twice";
        if (c.outcome)
            cd->written(*w, *c.outcome, c.unitValue);
        else
            cd->writeDropped(*w);
        cd->refresh();
        EXPECT_EQ(cd->view().setPoint[0], QString::fromLatin1(c.shown));
        EXPECT_EQ(rig.state.setPoints.loops[0].SetPoint, QString::fromLatin1(c.cell));
        EXPECT_TRUE(rig.takeSent().isEmpty()) << "the logic sent by itself";
    }
}

TEST(CurrentData, DewPoint)
{
    {
        // Fahrenheit: worked out from the Celsius air temperature and shown in Fahrenheit.
        CurrentDataRig rig;
        // 77 F is 25 C, so with 50 % humidity the result is the usual 13.86 C or so, shown as
        // roughly 57 F.
        rig.fahrenheit = true;
        writableValues(rig.state).PVValue[0] = QStringLiteral("77");
        auto cd = rig.open();
        EXPECT_NEAR(cd->view().dewPoint.toDouble(), 56.92, 0.05);
        EXPECT_EQ(cd->view().dewPointUnit, QStringLiteral("F"));
        // A missing air value keeps the previous dew point.
        writableValues(rig.state).PVValue[0] = QStringLiteral("--.--");
        cd->refresh();
        EXPECT_NEAR(cd->view().dewPoint.toDouble(), 56.92, 0.05);
        EXPECT_EQ(cd->view().air, QStringLiteral("--.--"));
    }
    {
        CurrentDataRig rig;
        // Reading 0 still holds 25, but its command no longer marks it as the air temperature.
        // With no earlier dew point to keep, the window shows dashes and no unit.
        writablePoll(rig.state).entries[0].command = QStringLiteral("?WP\r");
        auto cd = rig.open();
        EXPECT_EQ(cd->view().dewPoint, QStringLiteral("--.--"));
        EXPECT_TRUE(cd->view().dewPointUnit.isEmpty());
    }
}

TEST(CurrentData, ClosingKeepsTheFlagForTheTuneWindowAndSendsNothing)
{
    CurrentDataRig rig;
    auto cd = rig.open();
    // With the Tune form listed as open, close() must leave the table polled, yet still end the
    // editing that keyTyped() began.
    rig.openForms.insert(form::Tune);
    cd->keyTyped();
    cd->close();
    EXPECT_TRUE(rig.acq.PollSetPoints);
    EXPECT_FALSE(rig.acq.SetPointEditing);
    EXPECT_TRUE(rig.menuEnabled.contains(menu::cmdtune));
    cd->commit(SetPointBox::Air, QStringLiteral("30")); // the focus leaving a closed window
    EXPECT_TRUE(rig.takeSent().isEmpty());

    // With no other form open, closing does stop the polling.
    CurrentDataRig alone;
    auto cd2 = alone.open();
    cd2->close();
    EXPECT_FALSE(alone.acq.PollSetPoints);
}
