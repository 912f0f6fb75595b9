// Timer1's tick: when a cycle is due, how a late or far-off due time is handled, and the
// once-a-minute work. A cycle is seen by the unit receiving slot 0's "?AP".
#include "stateaccess.h"
#include "cyclerig.h"
#include "link/controllerlink.h"
#include "platform/eventpump.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <algorithm>

using namespace kv;
using namespace kv::test;

namespace {

struct ClockRig : CycleRig {
    ClockRig()
    {
        identify();
        clearTranscript();
        timer.setEnabled(true);
    }
    // Moves the fake clock to `ms` (never back) and delivers one tick.
    void tickAt(qint64 ms)
    {
        if (ms > clock.elapsedMs())
            clock.advanceMs(ms - clock.elapsedMs());
        tick();
    }
    int cycles() const { return static_cast<int>(receivedAt("?AP").size()); }
};

} // namespace

TEST(SampleClock, FirstTickSetsTheDueTimeTheNextOneRuns)
{
    ClockRig rig;
    const qint64 t0 = rig.clock.elapsedMs();
    rig.tickAt(t0 + 100);
    EXPECT_EQ(rig.cycles(), 0);
    rig.tickAt(t0 + 200);
    EXPECT_EQ(rig.cycles(), 1);

    // A changed interval restarts the clock in the same way.
    writableScale(rig.state).SampleTime = 20;
    const qint64 t1 = rig.clock.elapsedMs();
    rig.tickAt(t1 + 100);
    EXPECT_EQ(rig.cycles(), 1);
    rig.tickAt(t1 + 200);
    EXPECT_EQ(rig.cycles(), 2);
}

TEST(SampleClock, IntervalWithAFractionKeepsItsCadence)
{
    // A rounded copy of 2.5 s would count as a change on every tick and poll ten times a second.
    ClockRig rig;
    writableScale(rig.state).SampleTime = 2.5;
    rig.runFor(10.05);
    EXPECT_EQ(rig.cycles(), 4);
}

TEST(SampleClock, LateCyclesDoNotCatchUp)
{
    struct Case {
        const char *name;
        qint64 lateMs;      // how far behind the due time the tick comes
        qint64 nextAfterMs; // when the following cycle runs, from the late tick
    };
    const Case cases[] = {
        {"6 s late keeps the old rhythm", 6000, 4000},
        {"12 s late starts a new rhythm", 12000, 10000},
    };
    for (const auto &c : cases) {
        ClockRig rig;
        const qint64 t0 = rig.clock.elapsedMs();
        rig.tickAt(t0 + 100); // due := now
        rig.tickAt(t0 + 200); // first cycle; the next is due at t0 + 100 + 10 s
        const qint64 lateTick = t0 + 100 + 10000 + c.lateMs;
        rig.tickAt(lateTick);
        ASSERT_EQ(rig.cycles(), 2) << c.name;
        rig.runFor(15);
        ASSERT_GE(rig.cycles(), 3) << c.name;
        EXPECT_NEAR(rig.receivedAt("?AP").at(2) - lateTick, c.nextAfterMs, 150) << c.name;
    }
}

TEST(SampleClock, FarOverdueResyncsWhileTheLinkIsUp)
{
    for (bool linkUp : {true, false}) {
        ClockRig rig;
        rig.runFor(0.2);
        ASSERT_EQ(rig.cycles(), 1);
        // The program was held up for more than the interval plus five minutes.
        test::writableLink(rig.state).LinkOK = linkUp;
        const qint64 jump = rig.clock.elapsedMs() + 6 * 60 * 1000;
        rig.tickAt(jump);
        rig.runFor(10.5);
        ASSERT_GE(rig.cycles(), 2) << linkUp;
        // Up: due one interval from the late tick. Down: the unit is probed at once.
        EXPECT_NEAR(rig.receivedAt("?AP").at(1) - jump, linkUp ? 10000 : 0, 150) << linkUp;
    }
}

TEST(SampleClock, SettingTheSystemClockChangesNothing)
{
    ClockRig rig;
    rig.runFor(0.2);
    for (double jumpDays : {-1.0 / 24, 1.0 / 24}) {
        rig.clock.setNow(rig.clock.now() + jumpDays);
        rig.runFor(10);
    }
    const QList<qint64> at = rig.receivedAt("?AP");
    ASSERT_EQ(at.size(), 3);
    for (int k = 1; k < at.size(); ++k)
        EXPECT_NEAR(at[k] - at[k - 1], 10000, 150);
}

TEST(SampleClock, OnceAMinuteSavesTheUnitRowAndChecksReadOnly)
{
    ClockRig rig;
    rig.runFor(0.1);
    EXPECT_EQ(rig.saver.saves, 1);
    EXPECT_EQ(rig.view.autoReadOnlyUpdates, 1);
    rig.runFor(59);
    EXPECT_EQ(rig.saver.saves, 1);
    rig.runFor(2);
    EXPECT_EQ(rig.saver.saves, 2);
    EXPECT_EQ(rig.view.autoReadOnlyUpdates, 2);
}

TEST(SampleClock, TickClearsIsTalkingAfterEveryCycle)
{
    ClockRig rig;
    rig.runFor(0.2);
    EXPECT_FALSE(rig.acq.IsTalking);
    // A cycle that ended early leaves it to the tick.
    rig.link->ClosePort();
    rig.runFor(10);
    EXPECT_TRUE(rig.acq.Timer_Busy);
    EXPECT_FALSE(rig.acq.IsTalking);
}

// The clock's cycle talks with the event loop at its top: none of its exchanges waits by running
// events below the tick, and while a poll exchange waits for a slow unit the link is not held
// against the person's input.
TEST(SampleClock, ClockCyclesAwaitTheLinkWithTheEventLoopAtTheTop)
{
    SimProcess::Options options;
    options.latency = QStringLiteral("150");
    SimProcess sim(options);
    ASSERT_TRUE(sim.isReady()) << sim.error().toStdString();
    RealCycleRig rig;
    ASSERT_TRUE(rig.connect(sim));
    writableScale(rig.state).SampleTime = 2;
    const QString log = rig.env.path(QStringLiteral("clock.txt"));
    rig.logs->LogToFile(log, QStringLiteral("APPEND"));

    ControllerLink::clearPumpedAwaits();
    const qsizetype before = sim.transcript().size();
    int inFlight = 0, takenInFlight = 0, deepestInFlight = 0;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!rig.link->exchangeInFlight())
            return;
        ++inFlight;
        takenInFlight += EventPump::linkTaken() ? 1 : 0;
        deepestInFlight = std::max(deepestInFlight, rig.pump.depth());
    });
    look.start(20);
    rig.timer.setEnabled(true);
    ASSERT_TRUE(rig.pump.waitUntil([&] { return rig.dataLines(log) >= 2; }, 20.0));
    rig.timer.setEnabled(false);
    ASSERT_TRUE(rig.pump.waitUntil([&] { return !rig.acq.IsTalking; }, 5.0));
    look.stop();

    const QList<QByteArray> sent = [&] {
        QList<QByteArray> out;
        for (const auto &r : sim.transcript().mid(before))
            out << r.line;
        return out;
    }();
    EXPECT_GE(sent.count("?AP"), 2);
    EXPECT_GE(sent.count("?MM 000E"), 2);
    EXPECT_EQ(ControllerLink::pumpedAwaits().count(QStringLiteral("acquisition")), 0u)
        << "a cycle's exchange waited with the event loop nested below the tick";
    EXPECT_GT(inFlight, 0);
    EXPECT_EQ(takenInFlight, 0) << "the link was held while a poll exchange waited";
    // Only the test's own wait runs events below the exchange.
    EXPECT_LE(deepestInFlight, 1);
    // What the cycles read is whole in the log.
    for (const QString &line : QString::fromLatin1(readAll(log)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        EXPECT_EQ(line.mid(12), QStringLiteral(" 23.4 45.0 20.1 35.0 20.0 40.0 25.0 50.0")) << line.toStdString();
}
