// The Tune window's logic: loop selection and box enabling per control mode, commits of set
// points and tuning terms against the simulated chamber, the manual adjust on both firmware
// forms, and the picked statistics through the graph's hook.
#include "stateaccess.h"
#include "link/commands.h"
#include "operatorrig.h"
#include "graph/screenmemory.h"
#include "operator/tune.h"
#include "link/unitwrite.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Stands in for the graph and the set-point table around a TuneController. The hooks capture this,
// so a rig must stay where it is and outlive the controllers it makes. Tests replace hooks before
// load(); plain fields such as nextPick may change later, because the hooks read them when called.
struct TuneRig : OperatorRig {
    ScreenMemory memory;
    TunePickHooks hooks;
    // What the operator clicks on the graph once a pick starts; none: the pick stays under way.
    std::optional<PickedSet> nextPick;
    // Counters of hook calls. Tests compare them with an earlier reading or a minimum where
    // loading and selecting may hide marks too.
    int picksEnded = 0;
    int marksHidden = 0;
    bool viewing = false;
    QByteArray viewedText;

    TuneRig()
    {
        // Rows are indexed by loop: 0 air, 1 humidity, 2 water, 12 damper. The columns are set
        // point, band, rate, derivative and manual adjust. Row 8, the aux loop, is left unfilled,
        // which is why its audit entry shows no old value.
        auto &rows = state.setPoints.loops;
        rows[0] = {QStringLiteral("23.5"), QStringLiteral("3.00"), QStringLiteral("1.20"), QStringLiteral("15"),
                   QStringLiteral("12.50")};
        rows[1] = {QStringLiteral("50"), QStringLiteral("5.00"), QStringLiteral("2.00"), QStringLiteral("0"), {}};
        rows[2] = {QStringLiteral("20"), QStringLiteral("4.00"), QStringLiteral("1.00"), QStringLiteral("7"), {}};
        rows[12] = {{}, QStringLiteral("6.00"), QStringLiteral("0.50"), {}, {}};
        // Three decimals on purpose: the window must cut this to 42.12 when the damper loop is
        // selected.
        writableValues(state).PVValue[12] = QStringLiteral("42.123");
        // One shown variable is enough for anyVariableShown to allow a pick; the test for an empty
        // graph has to clear it again.
        writableShown(state).PVShown[0] = true;
        // The callback runs inside startPick, so with nextPick set the statistics are ready when
        // pickPoints returns. With none set the pick simply stays open.
        hooks.startPick = [this](const std::function<void(const PickedSet &)> &picked) {
            if (nextPick)
                picked(*nextPick);
        };
        hooks.endPick = [this] { ++picksEnded; };
        hooks.hidePickMarks = [this] { ++marksHidden; };
        hooks.fileOpen = [this] { return viewing; };
        hooks.viewedLogText = [this]() -> std::optional<QByteArray> { return viewedText; };
        hooks.anyVariableShown = [this] {
            return std::any_of(state.shown.PVShown.begin(), state.shown.PVShown.end(), [](bool b) { return b; });
        };
    }
    // Whatever must show on opening, such as mode, rights, samples or replaced hooks, has to be
    // set in the rig before this call.
    std::unique_ptr<TuneController> load()
    {
        auto t = std::make_unique<TuneController>(parts(), &memory, hooks);
        t->load();
        return t;
    }
    // Stores the values ten seconds apart, with time counted in days, hence 10 / 86400. Picks
    // refer to these samples by position, counted from 1 in the order given here.
    void samples(int var, std::initializer_list<double> values, double start = 45000.0)
    {
        double t = start;
        for (double v : values) {
            memory.store(var, t, v, t);
            t += 10.0 / 86400.0;
        }
    }
};

} // namespace

TEST(Tune, LoadSelectsAirAndPollsTheTable)
{
    TuneRig rig;
    rig.samples(0, {24.9, 25.1});
    auto t = rig.load();
    // A reference, so it follows the controller's later changes; anything to be compared across a
    // refresh has to be copied out first.
    const TuneView &v = t->view();
    EXPECT_TRUE(rig.acq.PollSetPoints);
    EXPECT_EQ(v.caption, QStringLiteral("Tune - Rh Cascade Mode"));
    EXPECT_EQ(v.loop, TuneLoop::Air);
    EXPECT_EQ(v.actual, QStringLiteral("25.10"));
    EXPECT_EQ(v.text[0], QStringLiteral("23.5"));
    EXPECT_EQ(v.text[1], QStringLiteral("3.00"));
    EXPECT_EQ(v.text[2], QStringLiteral("1.20"));
    // The derivative is padded to three digits, so the table's 15 shows as 015, while the band and
    // rate appear as the table holds them.
    EXPECT_EQ(v.text[3], QStringLiteral("015"));
    EXPECT_FALSE(v.damperVisible);
    EXPECT_FALSE(v.manualAdjustVisible);
    EXPECT_EQ(v.units, (std::array<QString, 3>{"C", "C", "C"}));
    EXPECT_EQ(v.toleranceIndex, 2);
    EXPECT_TRUE(v.refreshTimerOn);
    EXPECT_TRUE(rig.dialogs.messages().empty());
    // The statistics of what screen memory holds show at once, as the first refresh shows them.
    const auto opened = v.stats;
    // The statistics were copied before this refresh. Equal texts afterwards mean that opening had
    // already computed them, and the check for a non-empty sigma rules out two blanks agreeing.
    t->refresh();
    EXPECT_EQ(opened.sigma, t->view().stats.sigma);
    EXPECT_EQ(opened.mean, t->view().stats.mean);
    EXPECT_EQ(opened.sd, t->view().stats.sd);
    EXPECT_FALSE(opened.sigma.isEmpty());

    TuneRig stopped;
    // With communication stopped the window still loads, but tells the operator and leaves its
    // refresh timer off.
    test::writableLink(stopped.state).CommStopped = true;
    auto t2 = stopped.load();
    EXPECT_FALSE(t2->view().refreshTimerOn);
    ASSERT_EQ(stopped.dialogs.messages().size(), 1u);
    EXPECT_EQ(stopped.dialogs.messages()[0].title, QStringLiteral("No Connection"));
    EXPECT_EQ(stopped.dialogs.messages()[0].timeoutSeconds, 10);
}

TEST(Tune, EnablingByLoopAndMode)
{
    // Set point, band, rate, derivative.
    struct Case {
        const char *mode;
        TuneLoop loop;
        std::array<bool, 4> enabled;
    };
    // The pairs show what the mode decides. Water's set point opens in two temperature mode and is
    // closed in cascade mode; humidity is closed altogether in the former and gets a derivative
    // only in dryer mode. The damper has just band and rate.
    const Case cases[] = {
        {"Rh Cascade Mode", TuneLoop::Air, {true, true, true, true}},
        {"Rh Cascade Mode", TuneLoop::Water, {false, true, true, true}},
        {"Two Temperature Mode", TuneLoop::Water, {true, true, true, true}},
        {"Two Temperature Mode", TuneLoop::Rh, {false, false, false, false}},
        {"Rh Cascade Mode", TuneLoop::Rh, {true, true, true, false}},
        {"Slow Damper Mode", TuneLoop::Rh, {true, true, true, false}},
        {"Dryer Mode", TuneLoop::Rh, {true, true, true, true}},
        {"Slow Damper Mode", TuneLoop::Damper, {false, true, true, false}},
        {"Temp Only Mode", TuneLoop::Aux, {true, true, true, true}},
    };
    for (const Case &c : cases) {
        // A fresh rig for each case, so no loop selection or mode carries over from the one
        // before.
        TuneRig rig;
        test::writableUnit(rig.state).ControlMode = QString::fromLatin1(c.mode);
        auto t = rig.load();
        t->selectLoop(c.loop);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(t->view().enabled[i], c.enabled[i]) << c.mode << " loop " << int(c.loop) << " box " << i;
    }
    // Without the set-point right the set point stays off.
    TuneRig rig;
    test::writableUser(rig.state).UserRights[Right::ChangeSetPoints] = false;
    // The rig starts in cascade mode on the air loop, where the first case above has the set point
    // open, so a closed box here comes from the missing right alone.
    EXPECT_FALSE(rig.load()->view().enabled[0]);
}

// Rights applied while the window stands: the set point follows them, in both directions.
TEST(Tune, RightsChangedWhileOpenAreShown)
{
    // The window opens with the opposite right each time, so the expected state can only come from
    // rightsChanged() and not from loading.
    for (bool right : {true, false}) {
        TuneRig rig;
        test::writableUser(rig.state).UserRights[Right::ChangeSetPoints] = !right;
        auto t = rig.load();
        test::writableUser(rig.state).UserRights[Right::ChangeSetPoints] = right;
        t->rightsChanged();
        EXPECT_EQ(t->view().enabled[0], right) << right;
    }
}

TEST(Tune, ModeChangeShowsAtTheNextRefresh)
{
    TuneRig rig;
    auto t = rig.load();
    t->selectLoop(TuneLoop::Rh);
    EXPECT_TRUE(t->view().enabled[0]);
    // The mode changes underneath an open window with no call to tell it, so the refresh has to
    // notice. The humidity loop stays selected although its set point closes; water, closed in
    // cascade mode, then opens when chosen.
    test::writableUnit(rig.state).ControlMode = QStringLiteral("Two Temperature Mode");
    t->refresh();
    EXPECT_FALSE(t->view().enabled[0]);
    EXPECT_EQ(t->view().caption, QStringLiteral("Tune - Two Temperature Mode"));
    t->selectLoop(TuneLoop::Water);
    EXPECT_TRUE(t->view().enabled[0]);
}

TEST(Tune, DamperSelection)
{
    TuneRig rig;
    test::writableUnit(rig.state).ControlMode = QStringLiteral("Slow Damper Mode");
    rig.samples(0, {20, 21, 22});
    auto t = rig.load();
    EXPECT_TRUE(t->view().damperVisible);
    EXPECT_TRUE(t->view().manualAdjustVisible);
    EXPECT_EQ(t->view().text[4], QStringLiteral("12.50"));
    // A finished pick is set up first, because the point is that choosing the damper drops it.
    rig.nextPick = PickedSet{1, 3, 10};
    t->pickPoints();
    ASSERT_TRUE(t->view().pick);
    t->selectLoop(TuneLoop::Damper);
    EXPECT_FALSE(t->view().pick);
    EXPECT_FALSE(t->view().manualAdjustVisible);
    // The damper has no set point or derivative, so those boxes are emptied rather than left with
    // the air loop's values. Band and actual value come from index 12.
    EXPECT_TRUE(t->view().text[0].isEmpty());
    EXPECT_TRUE(t->view().text[3].isEmpty());
    EXPECT_EQ(t->view().text[1], QStringLiteral("6.00"));
    EXPECT_EQ(t->view().actual, QStringLiteral("42.12"));
    EXPECT_TRUE(t->view().statsColorButtonFace);
    EXPECT_TRUE(t->view().stats.sd.isEmpty());
    EXPECT_EQ(t->view().units, (std::array<QString, 3>{"", "%", ""}));
    // Clearing the dialogs leaves only the answer to the next pick to be counted. nextPick is
    // still set, so the refusal is due to the loop and not to missing clicks.
    rig.dialogs.clear();
    t->pickPoints();
    EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("not available on damper values")), 1);
}

TEST(Tune, Commits)
{
    struct Case {
        const char *name;
        TuneLoop loop;
        bool fahrenheit;
        TuneBox box;
        // The text the box held when it got the focus. A commit compares with this and not with
        // the table: 25 typed over 25.0 sends nothing although the table says 23.5.
        const char *focus, *typed;
        // An empty list means that nothing may reach the unit. The link can use another form than
        // the box: a band of 3.5 travels as 03.50 and shows as 3.50.
        QStringList sent;
        const char *shown, *audit;
        int row;
        const char *cell;
    };
    // In the first case 77 °F is (77 - 32) x 5 / 9 = 25.0 °C. Only the command is converted; the
    // box, the audit entry and the table keep 77.0. The rate case typed as "=AS 99" shows that
    // text shaped like a command is refused as no number and never sent.
    const Case cases[] = {
        {"Fahrenheit air set point travels in Celsius", TuneLoop::Air, true, TuneBox::SetPoint, "74.3", "77",
         {"=AS 25.0"}, "77.0", "Air SP: 23.5-->77.0", 0, "77.0"},
        {"RH set point is never converted", TuneLoop::Rh, true, TuneBox::SetPoint, "50.0", "55",
         {"=RS 55.0"}, "55.0", "Rh SP: 50-->55.0", 1, "55.0"},
        {"the value it had sends nothing", TuneLoop::Air, false, TuneBox::SetPoint, "25.0", "25", {}, "25", nullptr,
         0, "23.5"},
        {"band", TuneLoop::Air, false, TuneBox::Band, "3.00", "3.5", {"=AH 03.50"}, "3.50", "Air P: 3.00-->3.50", 0,
         "3.50"},
        {"rate of water", TuneLoop::Water, false, TuneBox::Rate, "1.00", "1.2", {"=WR 01.20"}, "01.20",
         "Water I: 1.00-->01.20", 2, "01.20"},
        {"derivative of aux", TuneLoop::Aux, false, TuneBox::Derivative, "000", "15", {"=XD 015"}, "015",
         "Aux D: -->015", 8, "015"},
        {"damper band", TuneLoop::Damper, false, TuneBox::Band, "6.00", "7", {"=DH 07.00"}, "7.00",
         "Damper P: 6.00-->7.00", 12, "7.00"},
        {"empty focus text sends nothing", TuneLoop::Air, false, TuneBox::Band, "", "4", {}, "4", nullptr, 0, "3.00"},
        {"text that is no number sends nothing", TuneLoop::Air, false, TuneBox::Rate, "1.20", "=AS 99", {},
         "=AS 99", nullptr, 0, "1.20"},
    };
    for (const Case &c : cases) {
        TuneRig rig;
        rig.fahrenheit = c.fahrenheit;
        // This mode is used throughout because the damper cases need it; the other loops' boxes
        // under test work in it as well.
        test::writableUnit(rig.state).ControlMode = QStringLiteral("Slow Damper Mode");
        auto t = rig.load();
        t->selectLoop(c.loop);
        // The order matters: the focus records the text to compare with, the key raises the
        // editing flag, and the commit must lower that flag even when it sends nothing.
        t->boxFocused(c.box, QString::fromLatin1(c.focus));
        t->keyTyped();
        t->commit(c.box, QString::fromLatin1(c.typed));
        EXPECT_FALSE(rig.acq.SetPointEditing) << c.name;
        EXPECT_EQ(rig.takeSent(), c.sent) << c.name;
        EXPECT_EQ(t->view().text[size_t(c.box)], QString::fromLatin1(c.shown)) << c.name;
        EXPECT_EQ(rig.audit.entries, c.audit ? QStringList{QString::fromLatin1(c.audit)} : QStringList()) << c.name;
        const SetPointEntry &row = rig.state.setPoints.loops[size_t(c.row)];
        // The cells stand in the order of the box numbers, set point 0 to derivative 3. Manual
        // adjust is number 4 and would run past this array, so it has a test of its own.
        const QString cells[4] = {row.SetPoint, row.ControlBand, row.IntegrationRate, row.Derivative};
        EXPECT_EQ(cells[size_t(c.box)], QString::fromLatin1(c.cell)) << c.name;
        // Checked for the refused entries too: whatever path a commit takes, the timer must be
        // running when it returns.
        EXPECT_TRUE(rig.timer.isEnabled()) << c.name;
        EXPECT_FALSE(rig.channel.timerWasOn) << c.name;
        // Leaving the box after Enter finds nothing changed.
        t->commit(c.box, t->view().text[size_t(c.box)]);
        // The earlier takeSent emptied the list, so anything found here came from the second
        // commit. The first one must therefore have made the new text the one to compare with.
        EXPECT_TRUE(rig.takeSent().isEmpty()) << c.name;
    }
}

// While a term's write waits for the unit, its box holds the value on its way: a refresh of the
// table meanwhile (the old value) is not shown over it, and the same entry given again sends
// nothing. Its end shows what the unit holds, in the loop it was written for.
TEST(Tune, TheBoxOfAWriteUnderWayHoldsItsValue)
{
    struct Case {
        const char *name;
        std::optional<WriteOutcome> outcome; // nothing: the session ended first
        // What the unit reports after a write that was not confirmed. When present, it wins over
        // both the old table value and the one typed.
        std::optional<QString> unitValue;
        bool otherLoopMeanwhile;
        // The box is read from the loop on screen, the cell always from the air row. They differ
        // in the last case: water's band 4.00 is shown while air's row takes 3.50.
        const char *shown, *cell;
    };
    const Case cases[] = {
        {"confirmed", WriteOutcome::Confirmed, std::nullopt, false, "3.50", "3.50"},
        {"not confirmed, the unit's value read again", WriteOutcome::NotConfirmed, QStringLiteral("3.25"), false,
         "3.25", "3.25"},
        {"not confirmed, nothing read", WriteOutcome::NotConfirmed, std::nullopt, false, "3.00", "3.00"},
        {"dropped: the table shows again", std::nullopt, std::nullopt, false, "3.00", "3.00"},
        {"confirmed while the water loop is shown", WriteOutcome::Confirmed, std::nullopt, true, "4.00", "3.50"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TuneRig rig;
        auto t = rig.load();
        t->boxFocused(TuneBox::Band, QStringLiteral("3.00"));
        t->keyTyped();
        // Here entry() only prepares the write and remembers it as under way; the caller does the
        // sending and reports the end. The last check in this loop holds the logic to that.
        const std::optional<TuneWrite> w = t->entry(TuneBox::Band, QStringLiteral("3.5"));
        ASSERT_TRUE(w);
        EXPECT_EQ(w->command, QStringLiteral("=AH 03.50\r"));
        EXPECT_EQ(w->auditEntry(w->taken(QString())), QStringLiteral("Air P: 3.00-->3.50"));
        t->refresh(); // a turn of the window's timer, the table still holding the old value
        EXPECT_EQ(t->view().text[1], QStringLiteral("3.50"));
        // The first entry was 3.5 and this one is 3.50, so the repeat is recognised by value and
        // not by spelling.
        EXPECT_FALSE(t->entry(TuneBox::Band, QStringLiteral("3.50"))) << "Enter, then the box left, wrote twice";
        if (c.otherLoopMeanwhile)
            t->selectLoop(TuneLoop::Water);
        // A write ends in one of two ways: written() with its outcome, or writeDropped() when the
        // session ended before there was one. Either lets go of the held value.
        TuneWriteEnd end;
        if (c.outcome) {
            end.outcome = *c.outcome;
            end.taken = *c.outcome == WriteOutcome::Confirmed ? w->taken(QString()) : QString();
            end.unitValue = c.unitValue;
            t->written(*w, end);
        } else {
            t->writeDropped(*w);
        }
        // The refresh after the end proves that the box follows the table again; a value still
        // held would show 3.50 in the unconfirmed cases too.
        t->refresh();
        EXPECT_EQ(t->view().text[1], QString::fromLatin1(c.shown));
        EXPECT_EQ(rig.state.setPoints.loops[0].ControlBand, QString::fromLatin1(c.cell));
        EXPECT_TRUE(rig.takeSent().isEmpty()) << "the logic sent by itself";
    }
}

// The manual adjust on its way holds its box the same way; the same value given again while it is
// on its way sends nothing, another value goes out.
TEST(Tune, TheManualAdjustOfAWriteUnderWayHoldsItsValue)
{
    TuneRig rig;
    test::writableUnit(rig.state).ControlMode = QStringLiteral("Slow Damper Mode");
    test::writableUnit(rig.state).PanelVersion = QStringLiteral("503m");
    auto t = rig.load();
    // No boxFocused() comes first, unlike for the tuning terms: the manual adjust is compared with
    // the value held, not with the text at focus.
    const std::optional<TuneWrite> w = t->entry(TuneBox::ManualAdjust, QStringLiteral("14.25"));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->command, QStringLiteral("=MA 14.25\r"));
    t->refresh();
    EXPECT_EQ(t->view().text[4], QStringLiteral("14.25"));
    EXPECT_FALSE(t->entry(TuneBox::ManualAdjust, QStringLiteral("14.25")));
    const std::optional<TuneWrite> other = t->entry(TuneBox::ManualAdjust, QStringLiteral("15"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->command, QStringLiteral("=MA 15.00\r"));
    // The first write ends while the second is under way. The second is then not confirmed, and
    // the unit's 14.75 must replace both 14.25 and the 15.00 asked for.
    t->written(*w, TuneWriteEnd{WriteOutcome::Confirmed, QStringLiteral("14.25"), std::nullopt});
    t->written(*other, TuneWriteEnd{WriteOutcome::NotConfirmed, QString(), QStringLiteral("14.75")});
    t->refresh();
    EXPECT_EQ(t->view().text[4], QStringLiteral("14.75"));
    EXPECT_EQ(rig.state.setPoints.loops[0].ManualAdjust, QStringLiteral("14.75"));
    EXPECT_TRUE(rig.takeSent().isEmpty()) << "the logic sent by itself";
}

TEST(Tune, ManualAdjustOnBothFirmwareForms)
{
    for (const char *version : {"503m", "503i"}) {
        TuneRig rig;
        test::writableUnit(rig.state).ControlMode = QStringLiteral("Slow Damper Mode");
        test::writableUnit(rig.state).PanelVersion = QString::fromLatin1(version);
        // The version is set on both sides: the program's state picks the form of the command, and
        // the simulated unit has to answer in that same form.
        rig.unit.setPanelVersion(QByteArray(version));
        auto t = rig.load();
        t->commit(TuneBox::ManualAdjust, QStringLiteral("14.25"));
        const bool older = QByteArray(version) == "503i";
        // The older form carries hundredths as a hex word: 14.25 is 1425, which is 0591. Both
        // forms read the value back after writing it.
        const QStringList expected =
            older ? QStringList{"=MM B7CF 0591", "?MM B7CF"} : QStringList{"=MA 14.25", "?MA"};
        EXPECT_EQ(rig.takeSent(), expected) << version;
        EXPECT_EQ(rig.state.setPoints.loops[0].ManualAdjust, QStringLiteral("14.25")) << version;
        EXPECT_EQ(t->view().text[4], QStringLiteral("14.25")) << version;
        ASSERT_EQ(rig.audit.entries.size(), 1) << version;
        EXPECT_TRUE(rig.audit.entries[0].startsWith(QStringLiteral("Air MA: 12.50-->"))) << version;
        // The same value again, or no number: nothing sent, the box shows the held value.
        t->commit(TuneBox::ManualAdjust, QStringLiteral("14.25"));
        t->commit(TuneBox::ManualAdjust, QStringLiteral("lots"));
        EXPECT_TRUE(rig.takeSent().isEmpty()) << version;
        EXPECT_EQ(t->view().text[4], QStringLiteral("14.25")) << version;
        EXPECT_TRUE(rig.timer.isEnabled());
    }
    // 12.5 is the word 04E2 on the older form.
    EXPECT_EQ(cmd::WriteManualAdjust(QStringLiteral("503i"), 12.5), QStringLiteral("=MM B7CF 04E2\r"));
}

TEST(Tune, PickedStatisticsFromScreenMemory)
{
    TuneRig rig;
    rig.samples(0, {20, 21, 22, 23, 24, 25});
    rig.samples(1, {50, 52, 54, 56, 58, 60});
    auto t = rig.load();
    // Positions 2 to 4, both ends included, are 21, 22 and 23. Their mean is 22 and their
    // deviation exactly 1, since the squares sum to 2 and are divided by n - 1 = 2.
    rig.nextPick = PickedSet{2, 4, 25};
    t->pickPoints();
    const TuneView &v = t->view();
    EXPECT_TRUE(v.pick);
    EXPECT_EQ(v.stats.mean, QStringLiteral("22.00"));
    EXPECT_EQ(v.stats.sd, QStringLiteral("1.00000"));
    EXPECT_EQ(v.stats.sigma, QStringLiteral("0.20"));
    EXPECT_EQ(v.stats.deviation, QStringLiteral("--.--"));
    EXPECT_EQ(v.stats.max, QStringLiteral("23"));
    EXPECT_EQ(v.stats.min, QStringLiteral("21"));
    EXPECT_TRUE(v.sampleStartVisible);
    EXPECT_EQ(v.ntime, QStringLiteral("5.00 minutes")); // a quarter of 20 minutes
    EXPECT_TRUE(rig.dialogs.messages().empty());
    EXPECT_GE(rig.marksHidden, 1);

    // A refresh leaves picked results alone; another loop recomputes the same set.
    t->refresh();
    EXPECT_EQ(t->view().stats.mean, QStringLiteral("22.00"));
    // The pick keeps positions and not values, so the humidity loop takes its own samples 2 to 4:
    // 52, 54 and 56, with mean 54.
    t->selectLoop(TuneLoop::Rh);
    EXPECT_EQ(t->view().stats.mean, QStringLiteral("54.00"));
    EXPECT_EQ(t->view().stats.sigma, QStringLiteral("0.25"));

    // Two points: told, then shown.
    rig.nextPick = PickedSet{1, 2, 5};
    // Still on the humidity loop, samples 1 and 2 are 50 and 52. The message does not stop the
    // calculation, so their mean of 51 appears all the same.
    t->pickPoints();
    EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("More than 2 points are required")), 1);
    EXPECT_EQ(t->view().stats.mean, QStringLiteral("51.00"));

    // Clearing the box returns to live statistics and hides the marks.
    const int hidden = rig.marksHidden;
    // The marks may have been hidden several times by now, so the check is for a rise over the
    // count just taken.
    t->setPickChecked(false);
    EXPECT_GT(rig.marksHidden, hidden);
    EXPECT_FALSE(t->view().sampleStartVisible);
}

TEST(Tune, PickedStatisticsFromTheViewedLog)
{
    TuneRig rig;
    rig.viewing = true;
    // The text mixes in what the reader must step over: a heading line, a note between asterisks,
    // and the placeholders --.-- and N/A where a humidity value would be.
    rig.viewedText = QByteArrayLiteral("label block\r\n"
                                       "45000.100000 20.0 50\r\n"
                                       "45000.200000 22.0 --.--\r\n"
                                       "*45000.250000 a note*\r\n"
                                       "45000.300000 24.0 N/A\r\n"
                                       "45000.400000 99.0 70\r\n");
    auto t = rig.load();
    // Positions count from 1, as the file reader's.
    const auto start = double(rig.viewedText.indexOf("45000.1") + 1);
    // The end is the position where the 45000.4 record begins, so that record is left out. Its
    // 99.0 would spoil both the mean of 20, 22 and 24 and the maximum.
    const auto end = double(rig.viewedText.indexOf("45000.4") + 1);
    rig.nextPick = PickedSet{start, end, 50};
    t->pickPoints();
    EXPECT_EQ(t->view().stats.mean, QStringLiteral("22.00"));
    EXPECT_EQ(t->view().stats.max, QStringLiteral("24"));
    // The start shown is the time of the first record picked (a tenth of a day: 02:24).
    EXPECT_TRUE(t->view().sampleStartVisible);
    EXPECT_TRUE(t->view().sampleStart.contains(QStringLiteral("2:24:00"))) << t->view().sampleStart.toStdString();
    t->selectLoop(TuneLoop::Rh);
    // Only one RH value in the span: told, a mean but no deviation.
    EXPECT_EQ(t->view().stats.mean, QStringLiteral("50.00"));
    EXPECT_EQ(t->view().stats.sigma, QStringLiteral("No sigma"));
}

TEST(Tune, PickWithNothingDrawnOrNoGraph)
{
    TuneRig rig;
    // The rig shows variable 0 by default, so it has to be cleared before a pick can be refused
    // for an empty graph.
    writableShown(rig.state).PVShown.fill(false);
    auto t = rig.load();
    t->pickPoints();
    EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("There are no variables being displayed.")), 1);
    EXPECT_FALSE(t->view().pick);

    TuneRig noGraph;
    // Calling an empty std::function throws, so pickPoints has to test the hook before using it
    // and leave the pick unset.
    noGraph.hooks.startPick = nullptr;
    auto t2 = noGraph.load();
    t2->pickPoints();
    EXPECT_FALSE(t2->view().pick);
}

// The pick is the window's state: the statistics wait for the clicks, and the window's close ends it.
TEST(Tune, APickUnderWayWaitsForTheClicksAndEndsWithTheWindow)
{
    TuneRig rig;
    rig.samples(0, {20, 21, 22, 23, 24, 25});
    std::function<void(const PickedSet &)> clicked;
    // This hook keeps the callback instead of calling it, which leaves the pick open until the
    // test plays the clicks.
    rig.hooks.startPick = [&](std::function<void(const PickedSet &)> picked) { clicked = std::move(picked); };
    auto t = rig.load();
    int shown = 0;
    // The function passed in must run once, when the clicks arrive, so the window knows that there
    // are results to draw.
    t->pickPoints([&] { ++shown; });
    ASSERT_TRUE(clicked) << "no pick started";
    EXPECT_TRUE(t->view().pick);
    EXPECT_TRUE(t->view().stats.mean.isEmpty()) << "statistics before any click";
    clicked(PickedSet{2, 4, 25});
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(t->view().stats.mean, QStringLiteral("22.00"));
    // The clicks are done, but the box is still checked, so closing must end the pick, and only
    // once.
    t->unload();
    EXPECT_EQ(rig.picksEnded, 1);
}

TEST(Tune, ToleranceIsPerLoop)
{
    TuneRig rig;
    // Variable 8 belongs to the aux loop, so that loop has live data when the refresh recomputes
    // its statistics.
    rig.samples(8, {10, 10.2, 10.4});
    auto t = rig.load();
    t->selectLoop(TuneLoop::Aux);
    // The choice goes to the loop selected at the time. Air must keep its own 2, and aux must find
    // its 3 again after the refresh and the round trip.
    t->chooseTolerance(3);
    t->setNtime(-1);
    t->refresh();
    EXPECT_EQ(t->view().toleranceIndex, 3);
    t->selectLoop(TuneLoop::Air);
    EXPECT_EQ(t->view().toleranceIndex, 2);
    t->selectLoop(TuneLoop::Aux);
    EXPECT_EQ(t->view().toleranceIndex, 3);
}

TEST(Tune, UnloadClearsTheFlagsUnlessCurrentDataStaysOpen)
{
    TuneRig rig;
    auto t = rig.load();
    // Raised by hand to play a window closed in the middle of typing; a flag left up would outlast
    // the window that set it.
    rig.acq.SetPointEditing = true;
    t->unload();
    EXPECT_FALSE(rig.acq.PollSetPoints);
    EXPECT_FALSE(rig.acq.SetPointEditing);
    EXPECT_TRUE(rig.menuEnabled.contains(menu::cmdsetpoints));
    EXPECT_GE(rig.marksHidden, 1);

    TuneRig both;
    // The set-point window also needs the table polled, so with it open the unload must leave
    // polling on.
    both.openForms.insert(form::Setpoints);
    auto t2 = both.load();
    t2->unload();
    EXPECT_TRUE(both.acq.PollSetPoints);
}
