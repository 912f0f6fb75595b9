// The acquisition loop against the chamber-sim process over TCP on a loopback address of the
// test's own, with the real clock, event loop and 100 ms Timer1: a scripted minute of polling as
// the unit sees it, and starting and stopping the unit.
#include "cyclerig.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The commands of one polling cycle: a run of commands after a pause of seconds.
struct Cycle {
    qint64 startMs = 0;
    QList<SimProcess::Received> commands;
    QList<QByteArray> lines() const
    {
        QList<QByteArray> out;
        for (const auto &r : commands)
            out << r.line;
        return out;
    }
    QList<qint64> at(const QByteArray &line) const
    {
        QList<qint64> out;
        for (const auto &r : commands)
            if (r.line == line)
                out << r.atMs;
        return out;
    }
};

QList<Cycle> splitIntoCycles(const QList<SimProcess::Received> &received)
{
    QList<Cycle> cycles;
    qint64 last = -100000;
    for (const auto &r : received) {
        if (r.atMs - last > 3000)
            cycles.append(Cycle{r.atMs, {}});
        cycles.last().commands << r;
        last = r.atMs;
    }
    return cycles;
}

} // namespace

TEST(AcquisitionEndToEnd, ScriptedMinuteOfPolling)
{
    SimProcess::Options options;
    options.latency = QStringLiteral("5-20");
    SimProcess sim(options);
    ASSERT_TRUE(sim.isReady()) << sim.error().toStdString();
    RealCycleRig rig;
    ASSERT_TRUE(rig.connect(sim));

    const QString log = rig.env.path(QStringLiteral("minute.txt"));
    rig.logs->LogToFile(log, QStringLiteral("APPEND"));
    const qsizetype before = sim.transcript().size();
    rig.timer.setEnabled(true);

    // A spike in the third cycle, a silent slot 0 in the fifth.
    ASSERT_TRUE(rig.pump.waitUntil([&] { return rig.dataLines(log) >= 2; }, 25.0));
    ASSERT_TRUE(sim.ok(QStringLiteral("fault spike count=1 ?WP")));
    ASSERT_TRUE(rig.pump.waitUntil([&] { return rig.dataLines(log) >= 4; }, 25.0));
    ASSERT_TRUE(sim.ok(QStringLiteral("fault silence count=4 ?AP")));
    ASSERT_TRUE(rig.pump.waitUntil([&] { return rig.dataLines(log) >= 6; }, 25.0));
    rig.timer.setEnabled(false);

    const QList<Cycle> cycles = splitIntoCycles(sim.transcript().mid(before));
    ASSERT_EQ(cycles.size(), 6);
    const QList<QByteArray> poll = DefaultPoll();
    const QList<QByteArray> withSpike{"?AP", "?RP", "?WP", "?WP", "?AO", "?WS", "?WO", "?AS", "?RS"};
    const QList<QList<QByteArray>> expected{
        poll + QList<QByteArray>{"?MM 000E", "?AM 1001"},
        poll + QList<QByteArray>{"?MM 000E"},
        withSpike + QList<QByteArray>{"?MM 000E", "?AM 1001"}, // board probe: 20 s since the last
        poll + QList<QByteArray>{"?MM 000E"},
        QList<QByteArray>(4, "?AP"), // slot 0 silent: nothing else in that cycle, and the link is lost
        poll + QList<QByteArray>{"?MM 000E", "?AM 1001"},
    };
    for (int k = 0; k < cycles.size(); ++k) {
        // The link back: after its reads the unit is identified anew.
        const QList<QByteArray> lines = k == 5 ? cycles[k].lines().mid(0, expected[k].size()) : cycles[k].lines();
        EXPECT_EQ(lines, expected[k]) << "cycle " << k + 1;
        if (k > 0) {
            EXPECT_NEAR(cycles[k].startMs - cycles[k - 1].startMs, 10000, 400) << "cycle " << k + 1;
        }
    }
    EXPECT_TRUE(cycles[5].lines().mid(expected[5].size()).contains("?CM")) << "the unit not read anew after the loss";
    const QList<qint64> wp = cycles[2].at("?WP");
    ASSERT_EQ(wp.size(), 2);
    EXPECT_GE(wp[1] - wp[0], 1000);
    EXPECT_LT(wp[1] - wp[0], 1400);

    // The spike never reached the log; the silent cycle read nothing, and says so.
    const QStringList lines = QString::fromLatin1(readAll(log)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6);
    const QString values = QStringLiteral(" 23.4 45.0 20.1 35.0 20.0 40.0 25.0 50.0");
    for (int k = 0; k < lines.size(); ++k) {
        const QString expect = k == 4 ? QStringLiteral(" --.-- --.-- --.-- --.-- --.-- --.-- --.-- --.--") : values;
        EXPECT_EQ(lines[k].mid(12), expect) << lines[k].toStdString();
    }
    EXPECT_FALSE(rig.acq.Timer_Busy);
    EXPECT_EQ(rig.graph->screenMemory().liveCount(0), 5);
    EXPECT_EQ(rig.graph->screenMemory().liveCount(1), 5);
}

TEST(AcquisitionEndToEnd, UnitStartAndStop)
{
    SimProcess sim;
    ASSERT_TRUE(sim.isReady()) << sim.error().toStdString();
    RealCycleRig rig;
    ASSERT_TRUE(rig.connect(sim));
    const auto running = [&] { return (sim.control(QStringLiteral("mm 000E")).mid(3).toUInt(nullptr, 16) & 0x0008) != 0; };
    ASSERT_TRUE(running());

    struct Step {
        const char *name;
        QStringList control;
        bool stop;
        QList<QByteArray> sent;
        bool runningAfter;
        QString audit;
    };
    const Step steps[] = {
        {"stop", {}, true, {"?MM B628", "=OO", "?OO"}, false, UnitStoppedEntry},
        {"start", {}, false, {"=OO"}, true, UnitStartedEntry},
        {"standby not allowed: nothing sent after the read", {QStringLiteral("mm B628 00")}, true, {"?MM B628"}, true,
         QString()},
        {"unit refuses to stop", {QStringLiteral("mm B628 01"), QStringLiteral("refusestop on")}, true,
         {"?MM B628", "=OO", "?OO"}, true, UnitStopUnconfirmedEntry},
    };
    for (const auto &s : steps) {
        for (const QString &c : s.control)
            ASSERT_TRUE(sim.ok(c)) << s.name;
        rig.audit.entries.clear();
        const qsizetype before = sim.transcript().size();
        if (s.stop)
            rig.loop->runControl().TurnUnitOff();
        else
            rig.loop->runControl().TurnUnitOn();
        // Every exchange was answered before the call returned, so the unit has logged all it got.
        ASSERT_TRUE(rig.pump.waitUntil([&] { return sim.transcript().size() >= before + s.sent.size(); }, 5.0)) << s.name;
        QList<QByteArray> got;
        for (const auto &r : sim.transcript().mid(before))
            got << r.line;
        EXPECT_EQ(got, s.sent) << s.name;
        EXPECT_EQ(running(), s.runningAfter) << s.name;
        EXPECT_EQ(rig.audit.entries, s.audit.isEmpty() ? QStringList() : QStringList{s.audit}) << s.name;
    }
}
