// Starting and stopping the unit: the panel's standby permission, the fault check while the alarm
// blinks, what is sent, and that only a confirmed change swaps the icons and is written as done.
#include "stateaccess.h"
#include "cyclerig.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Starts and stops a simulated unit through UnitRunControl and checks what that leaves behind: the
// commands heard, the unit's own state, the two icons, the audit entries, the notices and Timer1.
// Both tables build a fresh rig per case, apply the optional setup, set the icons to the state
// before the change, clear the audit list and make one call. An empty audit text marks a request
// refused before any toggle, where a notice is expected; otherwise the timer must be on and
// LongOperation cleared. The fault cases depend on the alarm condition hook, which reads the input
// status word into acq.InStat.
struct RunRig : CycleRig {
    RunRig()
    {
        // The alarm condition refreshes the panel's input status word, as the alarm code does.
        alarms.condition = [this] {
            // The text is parsed as hex without an ok flag, so 0008 gives 8 and text that is not
            // hex gives 0, which reads as no fault.
            acq.InStat = memory->ReadPanelMemory(QStringLiteral("2006"), 2).toUInt(nullptr, 16);
            return QString();
        };
    }
    UnitRunControl &run() { return loop->runControl(); }
};

} // namespace

TEST(UnitRunControl, Stop)
{
    struct Case {
        const char *name;
        quint8 standbyByte;
        std::function<void(RunRig &)> setup;
        // Left empty in the two cases with a silenced command, where the exact transcript is not
        // compared.
        QList<QByteArray> sent;
        bool stopped;
        QString audit; // "" when nothing is written
    };
    const QList<QByteArray> readOnly{"?MM B628"};
    // The permission is read, the toggle sent and the state asked back. A unit that refuses to
    // stop hears the same three commands, so only the answer to the last one separates a stop from
    // an unconfirmed one.
    const QList<QByteArray> full{"?MM B628", "=OO", "?OO"};
    // 0xFE sets every bit but bit 0 and is refused just like 0x00, while 0x01 alone lets the
    // toggle go out.
    const Case cases[] = {
        {"standby not allowed", 0x00, nullptr, readOnly, false, QString()},
        {"only bit 0 counts", 0xFE, nullptr, readOnly, false, QString()},
        {"panel silent", 0x01, [](RunRig &r) { r.fault(QStringLiteral("silence ?MM B628")); }, {}, false, QString()},
        {"confirmed", 0x01, nullptr, full, true, UnitStoppedEntry},
        {"unit keeps running", 0x01, [](RunRig &r) { r.unit.setRefuseStop(true); }, full, false,
         UnitStopUnconfirmedEntry},
        {"no answer to the toggle", 0x01, [](RunRig &r) { r.fault(QStringLiteral("silence =OO")); }, {}, false,
         UnitStopUnconfirmedEntry},
    };
    for (const auto &c : cases) {
        RunRig rig;
        rig.unit.setRunning(true);
        rig.unit.setPanelByte(0xB628, c.standbyByte);
        if (c.setup)
            c.setup(rig);
        rig.view.setRunIcons(true, false);
        // The timer starts off and LongOperation set, so the checks below can tell a path that
        // restores both from one that never touched them.
        rig.timer.setEnabled(false);
        test::writableLink(rig.state).LongOperation = true;
        rig.audit.entries.clear();

        rig.run().TurnUnitOff();

        if (!c.sent.isEmpty()) {
            EXPECT_EQ(rig.received(), c.sent) << c.name;
        }
        // One flag serves the unit and both icons, because in each unconfirmed case here the unit
        // does keep running.
        EXPECT_EQ(rig.unit.running(), !c.stopped) << c.name;
        EXPECT_EQ(rig.view.imgON, !c.stopped) << c.name;
        EXPECT_EQ(rig.view.imgOFF, c.stopped) << c.name;
        EXPECT_EQ(rig.audit.entries, c.audit.isEmpty() ? QStringList() : QStringList{c.audit}) << c.name;
        if (c.audit.isEmpty()) {
            // Refused: a notice that closes itself, nothing sent, Timer1 left as it was.
            EXPECT_FALSE(rig.received().contains("=OO")) << c.name;
            ASSERT_EQ(rig.dialogs.countMessages(StandbyDisabledNotice), 1) << c.name;
            // The assertion above comes first because back() needs at least one message.
            const MessageBoxRequest n = rig.dialogs.messages().back();
            EXPECT_EQ(n.timeoutSeconds, 2) << c.name;
            EXPECT_EQ(n.style, 64) << c.name;
            EXPECT_EQ(n.title, QStringLiteral("Kelm Vantrel")) << c.name;
            EXPECT_FALSE(rig.timer.isEnabled()) << c.name;
        } else {
            EXPECT_TRUE(rig.timer.isEnabled()) << c.name;
            EXPECT_FALSE(rig.state.link.LongOperation) << c.name;
        }
    }
}

TEST(UnitRunControl, Start)
{
    struct Case {
        const char *name;
        bool alarmBlinking;
        quint16 inputStatus;
        std::function<void(RunRig &)> setup;
        bool toggleSent;
        bool runningAfter;  // the unit itself
        bool started;       // as the answer confirmed it
        QString audit;
        int conditionReads;
    };
    // The same input status 0x0008 appears with and without the blink: it blocks the start only
    // while the alarm blinks, and without the blink conditionReads stays 0.
    const Case cases[] = {
        {"fault while the alarm blinks", true, 0x0008, nullptr, false, false, false, QString(), 1},
        {"alarm blinks, no fault", true, 0x0000, nullptr, true, true, true, UnitStartedEntry, 1},
        {"no blink: no fault check", false, 0x0008, nullptr, true, true, true, UnitStartedEntry, 0},
        {"answer is not the new state", false, 0, [](RunRig &r) { r.fault(QStringLiteral("value text=OFF =OO")); },
         true, true, false, UnitStartUnconfirmedEntry, 0},
        {"read-only mode refuses the write", false, 0, [](RunRig &r) { test::writableLink(r.state).ReadOnlyMode = true; }, false,
         false, false, UnitStartUnconfirmedEntry, 0},
    };
    for (const auto &c : cases) {
        RunRig rig;
        rig.unit.setRunning(false);
        rig.unit.setPanelWord(0x2006, c.inputStatus);
        if (c.setup)
            c.setup(rig);
        rig.view.setRunIcons(false, true);
        rig.view.tmrAlarm = c.alarmBlinking;
        test::writableLink(rig.state).LongOperation = true;
        rig.audit.entries.clear();

        rig.run().TurnUnitOn();

        EXPECT_EQ(rig.received().contains("=OO"), c.toggleSent) << c.name;
        // Unlike a stop, a start is judged by the answer to the toggle itself. An answer of OFF
        // therefore leaves it unconfirmed and the icons unchanged, although the unit is running.
        EXPECT_FALSE(rig.received().contains("?OO")) << c.name;
        EXPECT_EQ(rig.unit.running(), c.runningAfter) << c.name;
        EXPECT_EQ(rig.view.imgON, c.started) << c.name;
        EXPECT_EQ(rig.view.imgOFF, !c.started) << c.name;
        EXPECT_EQ(rig.alarms.conditionReads, c.conditionReads) << c.name;
        EXPECT_EQ(rig.audit.entries, c.audit.isEmpty() ? QStringList() : QStringList{c.audit}) << c.name;
        // Read-only mode does not count as refused here: nothing is sent, yet the unconfirmed
        // entry is written, no fault notice appears and the timer ends up on.
        const bool refused = c.audit.isEmpty();
        EXPECT_EQ(rig.dialogs.countMessages(FaultConditionNotice), refused ? 1 : 0) << c.name;
        if (refused) {
            const MessageBoxRequest n = rig.dialogs.messages().back();
            EXPECT_EQ(n.timeoutSeconds, 5) << c.name;
            EXPECT_EQ(n.style, 0) << c.name;
        } else {
            EXPECT_TRUE(rig.timer.isEnabled()) << c.name;
            EXPECT_FALSE(rig.state.link.LongOperation) << c.name;
        }
    }
}

// The handlers are called directly, so this covers what they do to the view, not how a click on an
// icon reaches them.
TEST(UnitRunControl, StatusRowIconsOpenTheirWindows)
{
    RunRig rig;
    rig.run().StopwatchDoubleClick();
    EXPECT_EQ(rig.view.scheduleShown, 1);
    rig.run().AlarmIconClick();
    EXPECT_EQ(rig.view.alarmShown, 1);
    EXPECT_TRUE(rig.view.tmrAlarm);
}
