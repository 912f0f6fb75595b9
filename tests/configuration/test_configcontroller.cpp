/*
 * Exercises a ConfigController against a simulated unit and checks what the compact display shows,
 * which command texts go out, and what reaches the audit log and the dialogs. Cases that compare
 * traffic load first and clear the recorded commands, so that the list holds only what the tested
 * action sent. The rig's cm, sm, oo and panel words stand for the unit's answers, and replacing
 * channel.answer makes it silent. Several cases also check that polling through timer1 is on again
 * after the action.
 */
#include "configrig.h"
#include "link/unitwrite.h"
#include "platform/dialogs.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::conf;
using namespace kv::test;

namespace {

struct ControllerTest : ::testing::Test {
    ConfigRig rig;
    // Refers into rig, so rig must stay declared above it; members are initialised in declaration
    // order.
    ConfigController &ctl = rig.ctl;
};

// Only the session text is set here; the other expected values come from the rig's defaults.
// Control mode RC and program mode SS together give the text "Steady State Rh Cascade".
TEST_F(ControllerTest, LoadingShowsTheUnitAndLeavesPollingOn)
{
    rig.session = QStringLiteral("[Lab 2]");
    ctl.Load();
    const CompactDisplay &d = ctl.display();
    EXPECT_EQ(d.serial, QStringLiteral("0802286"));
    EXPECT_EQ(rig.state.unit.UnitSN, QStringLiteral("0802286"));
    EXPECT_EQ(d.panelVersion, QStringLiteral("2051"));
    EXPECT_EQ(d.runState, QStringLiteral("OFF"));
    EXPECT_EQ(d.controlMode, ModeButton::RC);
    EXPECT_EQ(d.programMode, ModeButton::SS);
    EXPECT_EQ(d.modeText, QStringLiteral("Steady State Rh Cascade"));
    EXPECT_EQ(d.caption, QStringLiteral("[Lab 2] Configure Tavik"));
    EXPECT_TRUE(d.tempOnlyVisible);
    EXPECT_FALSE(ctl.IsLoading);
    EXPECT_TRUE(rig.timer1.isEnabled());
    EXPECT_FALSE(rig.state.link.LongOperation);
    EXPECT_TRUE(rig.dialogs.records().empty());
}

TEST_F(ControllerTest, ModeEnableWordEnablesButtons)
{
    struct Case {
        const char *word;
        std::array<bool, ModeButtonCount> enabled; // SS PG RC TT DY SD TO
    };
    // Buttons do not map one to one onto bits: 0200 has a single bit set, yet both SS and TT come
    // out enabled.
    const Case cases[] = {
        {"2F00", {true, true, true, true, true, true, false}},
        {"0200", {true, false, false, true, false, false, false}},
        {nullptr, {true, true, true, true, true, true, true}}, // unanswered: design state
    };
    for (const Case &c : cases) {
        // A rig of its own for each case keeps one load from colouring the next.
        ConfigRig r;
        if (c.word)
            r.unit.panel[QStringLiteral("207A")] = QString::fromLatin1(c.word);
        else
            r.unit.panel.erase(QStringLiteral("207A"));
        r.ctl.Load();
        EXPECT_EQ(r.ctl.display().enabled, c.enabled) << (c.word ? c.word : "none");
    }
}

TEST_F(ControllerTest, TempOnlyShownByPanelFirmware)
{
    // For plain numbers the limit lies between 2000 and 2001. N123 is shown although its digits
    // are far below that, so a version with a letter is not judged by its digits alone.
    const std::pair<const char *, bool> cases[] = {{"N123", true}, {"2001", true}, {"2000", false}, {"503m", false}};
    for (const auto &[version, shown] : cases) {
        ConfigRig r;
        r.unit.putText(0xB62E, version);
        r.ctl.Load();
        EXPECT_EQ(r.ctl.display().tempOnlyVisible, shown) << version;
    }
}

TEST_F(ControllerTest, SilentUnitOpensWithTheNoResponseNotice)
{
    // Silence on every command. The load must still run to its end: one notice in all instead of
    // one for each failed read, empty fields, and polling on.
    rig.channel.answer = [](const QString &) { return std::optional<QString>(); };
    ctl.Load();
    ASSERT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_EQ(rig.dialogs.messages()[0].title, NoResponseTitle);
    EXPECT_TRUE(rig.dialogs.messages()[0].prompt.startsWith(QStringLiteral("Communication to the Tavik or ORX")));
    EXPECT_TRUE(ctl.display().serial.isEmpty());
    EXPECT_TRUE(ctl.display().modeText.isEmpty());
    EXPECT_TRUE(rig.timer1.isEnabled());
}

TEST_F(ControllerTest, SerialNumberNeedsSevenPrintableCharacters)
{
    // Seven is a minimum, since eight characters pass as well. Space and tilde, the two ends of
    // the printable ASCII range, are both accepted.
    EXPECT_TRUE(ConfigController::IsValidSerial(QStringLiteral("0802286")));
    EXPECT_TRUE(ConfigController::IsValidSerial(QStringLiteral("AB ~12!x")));
    EXPECT_FALSE(ConfigController::IsValidSerial(QStringLiteral("080228")));
    // The literal is split because the hex escape would otherwise swallow the digits 86. The text
    // is still seven characters long, so only the control character can be what rejects it.
    EXPECT_FALSE(ConfigController::IsValidSerial(QString::fromLatin1("0802\x01" "86")));
    EXPECT_FALSE(ConfigController::IsValidSerial(QString::fromLatin1("0802\xA0" "86")));

    // Three unreadable attempts keep the serial the program had.
    test::writableUnit(rig.state).UnitSN = QStringLiteral("OLD0001");
    rig.unit.putText(0xB600, QByteArray("08\x01" "2286"));
    ctl.ReadSerialNumber();
    EXPECT_EQ(rig.state.unit.UnitSN, QStringLiteral("OLD0001"));
    EXPECT_EQ(rig.sentTexts().count(QStringLiteral("?MM B600")), 3);
}

TEST_F(ControllerTest, GetModeFollowsTheUnit)
{
    ctl.Load();
    rig.cm = QStringLiteral("DY");
    rig.sm = QStringLiteral("PG");
    rig.oo = QStringLiteral("ON");
    rig.channel.sent.clear();
    // Polling is switched off by hand to show that Get_Mode turns it on outright and does not put
    // back the state it found.
    rig.timer1.setEnabled(false);
    ctl.Get_Mode();
    // The comparison is exact, so an extra query or a different order fails here.
    EXPECT_EQ(rig.sentTexts(), (QStringList{QStringLiteral("?OO"), QStringLiteral("?CM"), QStringLiteral("?SM")}));
    EXPECT_EQ(ctl.display().controlMode, ModeButton::DY);
    EXPECT_EQ(ctl.display().programMode, ModeButton::PG);
    EXPECT_EQ(ctl.display().modeText, QStringLiteral("Programmable Dryer"));
    EXPECT_EQ(ctl.display().runState, QStringLiteral("ON"));
    EXPECT_TRUE(rig.timer1.isEnabled()); // also when the caller had it off

    // An unknown mode selects nothing new and empties the text; no "?SM" answer keeps the option.
    rig.cm = QStringLiteral("XX");
    rig.sm = QString();
    ctl.Get_Mode();
    EXPECT_EQ(ctl.display().controlMode, ModeButton::DY);
    EXPECT_EQ(ctl.display().programMode, ModeButton::PG);
}

TEST_F(ControllerTest, UnitRunAndStop)
{
    ctl.Load();
    rig.channel.sent.clear();
    ctl.StartUnit();
    // The state is asked first because =OO toggles: sent to a running unit it would stop it. Only
    // the first two commands are compared; what is read afterwards is left open.
    EXPECT_EQ(rig.sentTexts().mid(0, 2), (QStringList{QStringLiteral("?OO"), QStringLiteral("=OO")}));
    EXPECT_EQ(rig.audit.entries.last(), QStringLiteral("Unit started from Vantrel."));
    EXPECT_EQ(ctl.display().runState, QStringLiteral("ON"));
    EXPECT_TRUE(rig.timer1.isEnabled());
    EXPECT_FALSE(rig.state.link.LongOperation);

    // Already on: no toggle, the entry all the same.
    rig.channel.sent.clear();
    ctl.StartUnit();
    EXPECT_EQ(rig.channel.count(wire("=OO")), 0);
    EXPECT_EQ(rig.audit.entries.last(), QStringLiteral("Unit started from Vantrel."));

    ctl.StopUnit();
    EXPECT_EQ(rig.audit.entries.last(), QStringLiteral("Unit stopped from Vantrel."));
    EXPECT_EQ(rig.oo, QStringLiteral("OFF"));

    // A unit that does not answer is not reported as started.
    rig.channel.answer = [this](const QString &c) {
        // Matches the query ?OO as well as the toggle =OO; other commands still reach the
        // simulated unit.
        return c.contains(QLatin1String("OO")) ? std::optional<QString>() : rig.unit(c);
    };
    ctl.StartUnit();
    EXPECT_EQ(rig.audit.entries.last(), QStringLiteral("Unit start from Vantrel not confirmed."));
    ctl.StopUnit();
    EXPECT_EQ(rig.audit.entries.last(), QStringLiteral("Unit stop from Vantrel not confirmed."));
}

TEST_F(ControllerTest, RunIsRefusedWhileTheUnitIsInFault)
{
    ctl.Load();
    // alarmShown stays true to the end of the test, and the later start succeeds once inStat is 0,
    // so a shown alarm alone does not refuse a start.
    rig.alarmShown = true;
    rig.inStat = 4;
    rig.channel.sent.clear();
    const int entries = rig.audit.entries.size();
    ctl.StartUnit();
    // The refusal comes before the state query: neither ?OO nor =OO goes out.
    EXPECT_EQ(rig.sentTexts(), QStringList{QStringLiteral("<alarm condition>")});
    EXPECT_EQ(rig.audit.entries.size(), entries);
    ASSERT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_EQ(rig.dialogs.messages()[0].prompt, FaultRefusal);
    EXPECT_EQ(rig.dialogs.messages()[0].timeoutSeconds, 5);

    rig.inStat = 0;
    ctl.StartUnit();
    EXPECT_EQ(rig.oo, QStringLiteral("ON"));
}

// A press sends the mode command and then makes the same three reads as Get_Mode. The audit line
// pairs the mode held before the press with the one after it.
TEST_F(ControllerTest, ModeButtonSwitchesAndRecordsOldAndNewMode)
{
    ctl.Load();
    rig.channel.sent.clear();
    rig.audit.entries.clear();
    const qint64 before = rig.clock.elapsedMs();
    ctl.PressModeButton(ModeButton::DY);
    EXPECT_GE(rig.clock.elapsedMs() - before, 1000); // the one-second wait comes first
    EXPECT_EQ(rig.sentTexts(), (QStringList{QStringLiteral("=DY"), QStringLiteral("?OO"), QStringLiteral("?CM"),
                                            QStringLiteral("?SM")}));
    EXPECT_EQ(rig.audit.entries, QStringList{QStringLiteral("Rh Cascade Mode-->Dryer Mode")});
    EXPECT_EQ(ctl.display().controlMode, ModeButton::DY);
    EXPECT_TRUE(rig.timer1.isEnabled());
    // The press leaves the controller busy; the test ends that period itself through
    // BusyTimerTick.
    EXPECT_TRUE(ctl.IsBusy);
    EXPECT_EQ(rig.busyTimerStarts, 1);

    // A second press inside the busy period is dropped.
    ctl.PressModeButton(ModeButton::RC);
    EXPECT_EQ(rig.channel.count(wire("=RC")), 0);

    // A change the unit did not take is recorded nowhere; the operator is told once.
    ctl.BusyTimerTick();
    rig.modeCommandsAnswered = false;
    rig.dialogs.clear();
    ctl.PressModeButton(ModeButton::PG);
    EXPECT_EQ(rig.audit.entries, QStringList{QStringLiteral("Rh Cascade Mode-->Dryer Mode")});
    ASSERT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_EQ(rig.dialogs.messages()[0].prompt, WriteNotConfirmedNotice);
    EXPECT_EQ(ctl.display().controlMode, ModeButton::DY);
    EXPECT_EQ(rig.busyTimerRestarts, 1);
}

TEST_F(ControllerTest, DisabledModeButtonSendsNothing)
{
    // This word leaves DY disabled, so the controller itself must ignore the press, whatever the
    // window lets through.
    rig.unit.panel[QStringLiteral("207A")] = QStringLiteral("0200");
    ctl.Load();
    rig.channel.sent.clear();
    ctl.PressModeButton(ModeButton::DY);
    EXPECT_TRUE(rig.channel.sent.isEmpty());
}

TEST_F(ControllerTest, GestureOpensAndClosesTheFullView)
{
    ctl.Load();
    // Two full rounds: the third gesture opens, the fourth closes, and counting starts over from
    // there.
    std::vector<ViewChange> seen;
    for (int i = 0; i < 8; ++i)
        seen.push_back(ctl.ToggleFullView());
    const std::vector<ViewChange> expected{ViewChange::None,     ViewChange::None, ViewChange::OpenFull,
                                           ViewChange::CloseFull, ViewChange::None, ViewChange::None,
                                           ViewChange::OpenFull, ViewChange::CloseFull};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(rig.panelReads, 8); // every double click reads the editor's panel word
    // BackDoor remains set after the view has closed, and the kill timer is started once for each
    // of the two openings.
    EXPECT_TRUE(ctl.BackDoor);
    EXPECT_EQ(rig.killTimerStarts, 2);

    // Ignored and not counted while loading.
    ConfigRig r;
    r.ctl.IsLoading = true;
    EXPECT_EQ(r.ctl.ToggleFullView(), ViewChange::None);
    EXPECT_EQ(r.ctl.SerialClickCount, 0);
    EXPECT_EQ(r.panelReads, 0);
}

// The third gesture holds polling off and sends nothing itself: its reads wait their turn.
TEST_F(ControllerTest, OpeningHoldsPollingOffAndSendsNothing)
{
    ctl.Load();
    rig.channel.sent.clear();
    // Two gestures count as already made, so the next one is the third and opens the view.
    ctl.SerialClickCount = 2;
    EXPECT_EQ(ctl.ToggleFullView(), ViewChange::OpenFull);
    EXPECT_FALSE(rig.timer1.isEnabled());
    EXPECT_TRUE(rig.channel.sent.isEmpty()) << rig.sentTexts().join(QLatin1Char(' ')).toStdString();
    // The panel word was read although the channel saw nothing, so this read does not count as
    // traffic.
    EXPECT_EQ(rig.panelReads, 1);
    EXPECT_EQ(rig.killTimerStarts, 1);
}

TEST_F(ControllerTest, AutoCloseQuestion)
{
    // Only the first question finds a queued answer; the second runs into the time-out. A true
    // result means that the view should close.
    rig.dialogs.queueAnswer(Msg::Cancel);
    EXPECT_FALSE(ctl.KillTimerTick());
    EXPECT_TRUE(ctl.KillTimerTick()); // time-out answers OK
    EXPECT_EQ(rig.dialogs.messages()[0].prompt, ClosingQuestion);
    EXPECT_EQ(rig.dialogs.messages()[0].timeoutSeconds, 10);
}

TEST_F(ControllerTest, AuditTestButtonsAndSettingsErase)
{
    ctl.AddAuditEntry();
    ctl.AddAuditEntry();
    EXPECT_EQ(rig.audit.entries, (QStringList{QStringLiteral("Entry number 1"), QStringLiteral("Entry number 2")}));
    rig.settings.save(QStringLiteral("sample"), QStringLiteral("10"));
    ctl.EraseSettings();
    EXPECT_TRUE(rig.settings.get(QStringLiteral("sample")).isEmpty());
    // Switched off first, so that the check below proves unloaded() turns polling on.
    rig.timer1.setEnabled(false);
    ctl.unloaded();
    EXPECT_TRUE(rig.timer1.isEnabled());
    EXPECT_EQ(ctl.SerialClickCount, 0);
}

} // namespace
