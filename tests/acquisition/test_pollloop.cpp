// One polling cycle against the unit model: what it asks and in which order, what it keeps of
// each answer, the stale-reply guard, the spike filter, early ends, a unit that falls silent, the
// data line and the link display.
#include "stateaccess.h"
#include "cyclerig.h"
#include "waits.h"

#include "chamber-sim/fault.h"
#include "platform/eventpump.h"
#include "platform/pollingoff.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

struct PollRig : CycleRig {
    PollRig()
    {
        identify();
        clearTranscript();
    }
    // One cycle ten seconds after the last, as the clock would run it.
    void cycle()
    {
        clock.advanceMs(10000);
        loop->MainTimer();
    }
    void valueFault(const QByteArray &pattern, const QByteArray &text, int count = -1)
    {
        sim::Fault f;
        f.kind = sim::FaultKind::Value;
        f.pattern = pattern;
        f.text = text;
        f.count = count;
        unit.addFault(f);
    }
    int liveCount(int slot) const { return graph->screenMemory().liveCount(slot); }
};

QList<QByteArray> withStatusAndProbe()
{
    return DefaultPoll() << "?MM 000E" << "?AM 1001";
}

} // namespace

TEST(PollLoop, OneCycleAsksEverySlotThenTheStatusWord)
{
    PollRig rig;
    const QString log = rig.startLog(QStringLiteral("cycle.txt"));
    rig.cycle();
    EXPECT_EQ(rig.received(), withStatusAndProbe());

    const QStringList expected{"23.4", "45.0", "20.1", "35.0", "20.0", "40.0", "25.0", "50.0"};
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rig.state.values.PVValue[size_t(i)], expected[i]) << i;
        EXPECT_EQ(rig.liveCount(i), 1) << i;
    }
    EXPECT_EQ(rig.state.StatusWord, QStringLiteral("0008"));
    EXPECT_TRUE(rig.view.imgON);
    EXPECT_FALSE(rig.view.imgOFF);
    EXPECT_FALSE(rig.acq.Timer_Busy);
    EXPECT_TRUE(rig.timer.isEnabled());
    EXPECT_EQ(rig.ui.connectCaption, QStringLiteral("Disconnect"));

    const QStringList lines = rig.dataLines(log);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{5}\\.\\d{6} 23.4 45.0 20.1 35.0 20.0 40.0 25.0 50.0$"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
}

// The operator's work at a cycle's boundary takes its time and talks to the unit when the tick
// comes: the tick that found the link taken is made good as soon as the link comes free, not a
// sample later, and the cycle polls every slot once.
TEST(PollLoop, ATickThatFoundTheLinkTakenFinishesTheStandingCycleOnceTheLinkIsFree)
{
    PollRig rig;
    QObject context;
    int ran = 0;
    bool standing = false, finishedInsideTheExchange = false, finishedOnceFree = false;
    EventPump::queueOwnWork(&context, [&] {
        ++ran;
        standing = rig.loop->cycleWaiting();
        rig.clock.advanceMs(500);
        {
            const EventPump::TakeLink exchange;
            ASSERT_TRUE(rig.timer.tick());
            finishedInsideTheExchange = !rig.loop->cycleWaiting();
        }
        finishedOnceFree = rig.pump.waitUntil([&] { return !rig.loop->cycleWaiting(); }, 5.0);
    });
    rig.cycle();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(standing) << "the work ran at a boundary of the cycle";
    EXPECT_FALSE(finishedInsideTheExchange) << "the cycle went on while the work's exchange held the link";
    EXPECT_TRUE(finishedOnceFree) << "the tick that found the link taken was lost until the next one";
    EXPECT_EQ(rig.received(), withStatusAndProbe());
}

// Work at a cycle's boundary that holds polling off for its exchanges (a program opened into the
// panel): a tick that someone's switch lets through inside the scope, or the link coming free
// between its exchanges, never finishes the standing cycle there; the scope's end does.
TEST(PollLoop, NoCycleExchangeRunsInsideAPollingOffScope)
{
    PollRig rig;
    QObject context;
    bool standing = false, finishedInsideTheScope = false, finishedAfter = false;
    EventPump::queueOwnWork(&context, [&] {
        standing = rig.loop->cycleWaiting();
        rig.clock.advanceMs(500);
        {
            PollingOff scope(rig.timer);
            {
                const EventPump::TakeLink exchange;
            }
            rig.timer.setEnabled(true); // a monitor's tick queued before the scope turns polling on
            rig.timer.tick();
            ASSERT_TRUE(loopTurned(rig.pump));
            finishedInsideTheScope = !rig.loop->cycleWaiting();
        }
        rig.timer.setEnabled(true);
        rig.timer.tick();
        finishedAfter = rig.pump.waitUntil([&] { return !rig.loop->cycleWaiting(); }, 5.0);
    });
    rig.cycle();
    EXPECT_TRUE(standing) << "the work ran at a boundary of the cycle";
    EXPECT_FALSE(finishedInsideTheScope) << "the cycle went on inside the scope";
    EXPECT_TRUE(finishedAfter);
    EXPECT_EQ(rig.received(), withStatusAndProbe());
}

TEST(PollLoop, SilentSlotZeroEndsTheLoopAndMarksTheOtherValuesMissing)
{
    PollRig rig;
    const QString log = rig.startLog(QStringLiteral("silent.txt"));
    rig.cycle();
    rig.clearTranscript();
    rig.fault(QStringLiteral("silence count=4 ?AP"));
    rig.cycle();
    // Slot 0's tries and nothing else: no other slot, no status word, no board probe.
    EXPECT_EQ(rig.received(), QList<QByteArray>(4, "?AP"));
    EXPECT_EQ(rig.state.values.PVValue[0], QStringLiteral("--.--"));
    // Not read this cycle: the log must not show the last cycle's values as new readings.
    EXPECT_EQ(rig.state.values.PVValue[1], QStringLiteral("--.--"));
    EXPECT_EQ(rig.liveCount(0), 1);
    EXPECT_EQ(rig.liveCount(1), 1);
    EXPECT_FALSE(rig.acq.Timer_Busy);

    const QStringList lines = rig.dataLines(log);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" --.-- --.-- --.-- --.-- --.-- --.-- --.-- --.--"))) << lines[1].toStdString();

    rig.clearTranscript();
    rig.cycle();
    EXPECT_EQ(rig.received().mid(0, 9), DefaultPoll() << "?MM 000E");
}

TEST(PollLoop, RepliesThatAreNoNumberAreKeptAsTextOrMissing)
{
    struct Case {
        const char *name;
        QByteArray reply;
        QString pvValue;
    };
    const Case cases[] = {
        {"run state text stands as sent", "ON", QStringLiteral("ON")},
        {"point but no number", "ab.c", QStringLiteral("ab.c")},
        {"asterisk would break the log format", "1*2", QStringLiteral("--.--")},
        {"control character", "4\x01" "5", QStringLiteral("--.--")},
        {"answered without a value", "", QStringLiteral("--.--")},
    };
    for (const auto &c : cases) {
        PollRig rig;
        const QString log = rig.startLog(QStringLiteral("text.txt"));
        rig.valueFault("?RP", c.reply);
        rig.cycle();
        EXPECT_EQ(rig.state.values.PVValue[1], c.pvValue) << c.name;
        EXPECT_EQ(rig.liveCount(1), 0) << c.name;
        EXPECT_EQ(rig.liveCount(2), 1) << c.name;
        const QStringList lines = rig.dataLines(log);
        ASSERT_EQ(lines.size(), 1) << c.name;
        EXPECT_EQ(lines[0].split(QLatin1Char(' ')).value(2), c.pvValue) << c.name;
    }
}

TEST(PollLoop, DataLineFormPlainAndEnciphered)
{
    for (bool enciphered : {false, true}) {
        PollRig rig;
        writablePoll(rig.state).PVCount = 2;
        rig.valueFault("?AP", "23.45");
        rig.valueFault("?RP", "45.1");
        rig.fault(QStringLiteral("ackshape ?WP"));
        const QString log = rig.startLog(enciphered ? QStringLiteral("form.log") : QStringLiteral("form.txt"), enciphered);
        rig.clock.setNow(39693.5);
        rig.loop->MainTimer();
        const QByteArray raw = readAll(log);
        EXPECT_EQ(raw.startsWith('x'), enciphered);
        const QByteArray plain = enciphered ? rig.cipher.decipherWhole(raw) : raw;
        EXPECT_TRUE(plain.endsWith("39693.500000 23.45 45.1 --.--\r\n")) << plain.toStdString();
        EXPECT_FALSE(plain.endsWith("\r\n\r\n")) << enciphered;
    }
}

TEST(PollLoop, StaleReplyGuard)
{
    // Slot 2 (water) answering what slot 1 (humidity) said the cycle before looks like a reply
    // that went astray; it is asked again a second later, at most three times.
    struct Case {
        const char *name;
        QByteArray pattern;
        QByteArray reply;
        int count;        // answers so faulted
        int warmCycles;   // cycles before the faulted one
        int sends;        // of the faulted command in that cycle
        QString pvValue;
    };
    const Case cases[] = {
        {"one stray reply", "?WP", "45.0", 1, 2, 2, QStringLiteral("20.1")},
        {"stray reply persists: three more tries", "?WP", "45.0", 100, 2, 4, QStringLiteral("45.0")},
        {"slot 1 never takes the guard", "?RP", "23.4", 100, 2, 1, QStringLiteral("23.4")},
        {"too few samples of the slot", "?WP", "45.0", 100, 1, 1, QStringLiteral("45.0")},
        {"reply without a point passes", "?WP", "45", 100, 2, 1, QStringLiteral("45")},
        {"a value that differs is no stray", "?WP", "21.5", 100, 2, 1, QStringLiteral("21.5")},
    };
    for (const auto &c : cases) {
        PollRig rig;
        rig.acq.SpikeFilter = false;
        for (int k = 0; k < c.warmCycles; ++k)
            rig.cycle();
        rig.clearTranscript();
        rig.valueFault(c.pattern, c.reply, c.count);
        rig.cycle();
        const QList<qint64> at = rig.receivedAt(c.pattern);
        EXPECT_EQ(at.size(), c.sends) << c.name;
        for (int k = 1; k < at.size(); ++k)
            EXPECT_NEAR(at[k] - at[k - 1], 1000, 60) << c.name;
        const int slot = c.pattern == "?RP" ? 1 : 2;
        EXPECT_EQ(rig.state.values.PVValue[size_t(slot)], c.pvValue) << c.name;
    }
}

TEST(PollLoop, SpikeFilterWithItsSharedBudget)
{
    struct Case {
        const char *name;
        bool filter;
        int numPoints;
        int warmCycles;
        QStringList faults;
        int apSends, wpSends;
        QString ap, wp;
    };
    const Case cases[] = {
        {"spike once: asked again, the real value kept", true, 4, 1, {"spike count=1 ?AP"}, 2, 1, "23.4", "20.1"},
        {"persisting spike: three more tries, then the new level", true, 4, 1, {"spike ?AP"}, 4, 1, "73.4", "20.1"},
        {"budget spent: a later spike of the cycle is taken at once", true, 4, 1, {"spike ?AP", "spike ?WP"}, 4, 1,
         "73.4", "70.1"},
        {"budget left over for a later slot", true, 4, 1, {"spike count=2 ?AP", "spike ?WP"}, 3, 2, "23.4", "70.1"},
        {"one point: never asked again", true, 1, 1, {"spike ?AP"}, 1, 1, "73.4", "20.1"},
        {"filter off", false, 4, 1, {"spike ?AP"}, 1, 1, "73.4", "20.1"},
        {"no sample yet: any first reading is taken", true, 4, 0, {"spike ?AP"}, 1, 1, "73.4", "20.1"},
    };
    for (const auto &c : cases) {
        PollRig rig;
        rig.acq.SpikeFilter = c.filter;
        rig.acq.FilterNumPoints = c.numPoints;
        for (int k = 0; k < c.warmCycles; ++k)
            rig.cycle();
        rig.clearTranscript();
        for (const QString &f : c.faults)
            rig.fault(f);
        rig.cycle();
        EXPECT_EQ(rig.receivedAt("?AP").size(), c.apSends) << c.name;
        EXPECT_EQ(rig.receivedAt("?WP").size(), c.wpSends) << c.name;
        EXPECT_EQ(rig.state.values.PVValue[0], c.ap) << c.name;
        EXPECT_EQ(rig.state.values.PVValue[2], c.wp) << c.name;
        const QList<qint64> at = rig.receivedAt("?AP");
        for (int k = 1; k < at.size(); ++k)
            EXPECT_NEAR(at[k] - at[k - 1], 1000, 60) << c.name;
    }
}

// The readings of a cycle after the operator changes the unit of measure stand at the level the
// filter accepted before, in the other unit: none is asked again for it, and a spike that comes
// with the change is still found.
TEST(PollLoop, AChangeOfUnitIsNoSpike)
{
    struct Case {
        const char *name;
        bool fahrenheitBefore;
        QStringList faults;
        int apSends;
        QString ap, wp, rp;
    };
    const Case cases[] = {
        {"Celsius to Fahrenheit", false, {}, 1, "74.12", "68.18", "45.0"},
        {"Fahrenheit to Celsius", true, {}, 1, "23.4", "20.1", "45.0"},
        {"a spike with the change: asked again, the real value kept", false, {"spike count=1 ?AP"}, 2, "74.12", "68.18",
         "45.0"},
    };
    for (const auto &c : cases) {
        PollRig rig;
        rig.acq.SpikeFilter = true;
        rig.acq.FilterNumPoints = 4;
        rig.ui.fahrenheit = c.fahrenheitBefore;
        rig.cycle();
        rig.cycle();
        rig.clearTranscript();
        rig.ui.fahrenheit = !c.fahrenheitBefore;
        for (const QString &f : c.faults)
            rig.fault(f);
        rig.cycle();
        EXPECT_EQ(rig.receivedAt("?AP").size(), c.apSends) << c.name;
        EXPECT_EQ(rig.receivedAt("?WP").size(), 1) << c.name;
        EXPECT_EQ(rig.receivedAt("?RP").size(), 1) << c.name;
        EXPECT_EQ(rig.state.values.PVValue[0], c.ap) << c.name;
        EXPECT_EQ(rig.state.values.PVValue[1], c.rp) << c.name;
        EXPECT_EQ(rig.state.values.PVValue[2], c.wp) << c.name;
    }
}

TEST(PollLoop, UnitFallingSilentMidCycleNeverHangs)
{
    PollRig rig;
    const QString log = rig.startLog(QStringLiteral("silent.txt"));
    rig.cycle();
    rig.clearTranscript();
    rig.unit.setTranscriptSink([&rig](const sim::TranscriptEntry &e) {
        if (e.line == "?WP")
            rig.unit.setAnswering(false);
    });
    rig.cycle();
    rig.unit.setTranscriptSink(nullptr);

    EXPECT_TRUE(rig.state.link.LinkLost);
    EXPECT_EQ(rig.state.values.PVValue[1], QStringLiteral("45.0"));
    for (int i = 2; i <= 7; ++i)
        EXPECT_EQ(rig.state.values.PVValue[size_t(i)], QStringLiteral("--.--")) << i;
    EXPECT_FALSE(rig.acq.Timer_Busy);
    EXPECT_TRUE(rig.timer.isEnabled());
    EXPECT_EQ(rig.ui.ledBack, Led::Red);
    EXPECT_EQ(rig.ui.ledBorder, Led::DarkRed);
    EXPECT_EQ(rig.ui.connectCaption, QStringLiteral("Disconnect"));
    // The cycle's line holds what was read before the loss; the record after it says that data
    // stopped being taken there, so slots 0 and 1 part after their last values too.
    const QStringList lines = rig.dataLines(log);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].contains(QStringLiteral(" 45.0 --.--"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" --.-- --.-- --.-- --.-- --.-- --.-- --.-- --.--"))) << lines[2].toStdString();
    EXPECT_GT(lines[2].left(12).toDouble(), lines[1].left(12).toDouble()) << "stamps rise within a log";

    // While lost, each cycle only probes with slot 0.
    rig.clearTranscript();
    rig.cycle();
    for (const QByteArray &line : rig.received())
        EXPECT_EQ(line, QByteArray("?AP"));

    // Answering again: the link is restored and the unit read anew.
    rig.unit.setAnswering(true);
    rig.clearTranscript();
    rig.cycle();
    EXPECT_FALSE(rig.state.link.LinkLost);
    EXPECT_FALSE(rig.state.link.LinkRestored);
    const QList<QByteArray> got = rig.received();
    EXPECT_TRUE(got.contains("?MM B600"));
    EXPECT_GE(got.count("?CM"), 2); // after the restore, and once the link is back within the cycle
    EXPECT_EQ(rig.state.values.PVValue[7], QStringLiteral("50.0"));
}

TEST(PollLoop, EarlyEnds)
{
    struct Case {
        const char *name;
        std::function<void(PollRig &)> setup;
        bool timerBusyAfter;
        QString audit;
    };
    const Case cases[] = {
        {"advanced settings window talking", [](PollRig &r) {
             r.view.loaded.insert(form::Backdoor);
             r.view.backDoorTalking = true;
         }, false, QString()},
        {"polling stopped", [](PollRig &r) { test::writableLink(r.state).CommStopped = true; }, false, QString()},
        // Nobody disabled anything: a record every sample interval would be a false one.
        {"no port chosen stops without a record", [](PollRig &r) { test::writableLink(r.state).CommPort = QStringLiteral("0"); },
         false, QString()},
        {"no port open", [](PollRig &r) { r.link->ClosePort(); }, true, QString()},
    };
    for (const auto &c : cases) {
        PollRig rig;
        c.setup(rig);
        rig.audit.entries.clear();
        rig.cycle();
        EXPECT_TRUE(rig.received().isEmpty()) << c.name;
        EXPECT_EQ(rig.acq.Timer_Busy, c.timerBusyAfter) << c.name;
        EXPECT_EQ(rig.audit.entries.value(0), c.audit) << c.name;
        EXPECT_EQ(rig.liveCount(0), 0) << c.name;
    }
}

TEST(PollLoop, AConnectionThePeerClosedIsOpenedAgainAndTheCycleLogs)
{
    PollRig rig;
    const QString log = rig.startLog(QStringLiteral("dropped.txt"));
    rig.cycle();
    rig.tcp->closeEndpoint(); // the peer's doing: the link still expects its port
    rig.clearTranscript();
    rig.cycle();
    EXPECT_TRUE(rig.tcp->isOpen());
    EXPECT_EQ(rig.received().mid(0, 9), DefaultPoll() << "?MM 000E");
    EXPECT_EQ(rig.dataLines(log).size(), 2);
    EXPECT_FALSE(rig.acq.Timer_Busy);
}

TEST(PollLoop, WithoutAnOpenPortCyclesAlternate)
{
    PollRig rig;
    rig.link->ClosePort();
    bool busy = false;
    for (int k = 0; k < 4; ++k) {
        rig.cycle();
        busy = !busy;
        EXPECT_EQ(rig.acq.Timer_Busy, busy) << k;
        EXPECT_TRUE(rig.timer.isEnabled()) << k;
    }
    EXPECT_TRUE(rig.received().isEmpty());
}

TEST(PollLoop, NestedCycleNeitherPollsNorLogs)
{
    PollRig rig;
    const QString log = rig.startLog(QStringLiteral("nested.txt"));
    rig.cycle();
    rig.clearTranscript();

    // Inside the first exchange of the next cycle: a due tick, then two direct calls. The first
    // of them clears Timer_Busy as the guard does; the later ones, finding it clear, still stay out.
    bool armed = true;
    bool talkingAfterTick = false;
    bool busyAfterFirstCall = true;
    rig.pump.addHook([&] {
        if (!armed || !rig.loop->cycleRunning() || !rig.state.link.CommandBusy)
            return;
        armed = false;
        writableScale(rig.state).SampleTime = 0.05; // make the tick's cycle due at once
        rig.loop->Timer1Tick();
        rig.clock.advanceMs(100);
        rig.loop->Timer1Tick();
        talkingAfterTick = rig.acq.IsTalking;
        writableScale(rig.state).SampleTime = 10;
        rig.loop->MainTimer();
        busyAfterFirstCall = rig.acq.Timer_Busy;
        rig.loop->MainTimer();
    });
    rig.cycle();
    EXPECT_FALSE(armed);
    EXPECT_TRUE(talkingAfterTick);
    EXPECT_FALSE(busyAfterFirstCall);
    EXPECT_EQ(rig.received(), DefaultPoll() << "?MM 000E");
    EXPECT_EQ(rig.dataLines(log).size(), 2);
    EXPECT_FALSE(rig.acq.Timer_Busy);
    EXPECT_FALSE(rig.acq.IsTalking);
}

TEST(PollLoop, LostLinkRefusedByTheOperatorStopsPolling)
{
    PollRig rig;
    test::writableLink(rig.state).LongOperation = false;
    rig.unit.setAnswering(false);
    rig.dialogs.queueAnswer(Msg::No);
    rig.cycle(); // two failed tries
    rig.cycle(); // the third: the question, answered No
    EXPECT_TRUE(rig.state.link.CommStopped);
    EXPECT_FALSE(rig.timer.isEnabled());
    EXPECT_EQ(rig.ui.connectCaption, QStringLiteral("Connect"));
    EXPECT_EQ(rig.ui.ledBack, Led::DarkRed);
    EXPECT_EQ(rig.ui.ledBorder, Led::DarkRed);

    rig.clearTranscript();
    rig.cycle();
    EXPECT_TRUE(rig.received().isEmpty());
}

TEST(PollLoop, CommandLineWindowShowsTheCycleAndItsDuration)
{
    PollRig rig;
    rig.ui.commandLineOpen = true;
    rig.cycle();
    EXPECT_EQ(rig.view.commandLineCleared, 1);
    const QStringList &lines = rig.ui.lines;
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("IP Address: 127.0.0.2"));
    EXPECT_FALSE(lines[1].isEmpty());
    EXPECT_EQ(lines[2], QStringLiteral("---------------"));
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("---------------"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d{3} s$")).match(lines.back()).hasMatch())
        << lines.back().toStdString();
}

TEST(PollLoop, EndOfCycleCallsTheOpenWindows)
{
    PollRig rig;
    rig.view.loaded.insert(form::ConfTK);
    rig.view.zoomPending = true;
    rig.cycle();
    rig.cycle();
    EXPECT_EQ(rig.view.getModeCalls, 2);
    EXPECT_EQ(rig.view.crosshairs, 2);
}

TEST(PollLoop, LiveScrollBarAppearsAndTheWindowFollowsTheClock)
{
    PollRig rig;
    writableScale(rig.state).TimeLine = 10.0 / 3600.0; // ten seconds across the graph
    rig.cycle();
    writableShown(rig.state).PVShown[0] = true;
    writableScale(rig.state).GraphStart = rig.graph->screenMemory().liveTime(0, 1) + 1.0 / 86400.0;
    rig.cycle();
    rig.cycle(); // the trace reaches the right edge
    EXPECT_TRUE(rig.graph->liveBar().visible);
    ASSERT_FALSE(rig.view.liveBarShown.empty());
    EXPECT_TRUE(rig.view.liveBarShown.back());
    EXPECT_GE(rig.view.layouts, 1);
    EXPECT_DOUBLE_EQ(rig.state.scale.GraphEnd, rig.clock.now());
    EXPECT_NEAR(rig.state.scale.GraphStart, rig.clock.now() - 10.0 / 86400.0, 1e-9);

    // Nothing shown: the bar goes.
    writableShown(rig.state).PVShown[0] = false;
    rig.cycle();
    EXPECT_FALSE(rig.graph->liveBar().visible);
    EXPECT_FALSE(rig.view.liveBarShown.back());
}

// The trace parts where the unit's data were not taken, and only there. Cycles on a link slow
// enough to run them late by more than an interval lose nothing; a cycle whose value was no
// number, a lost link and polling the operator stopped each part the trace once.
TEST(PollLoop, TheTracePartsWhereDataWereNotTakenAndOnlyThere)
{
    PollRig rig;
    writableScale(rig.state).SampleTime = 10;
    rig.acq.PollSetPoints = true;
    const SampleSeries &air = rig.graph->screenMemory().series(0);
    const SampleSeries &rh = rig.graph->screenMemory().series(1);
    // The sample clock's ticks, a tenth of a second of the unit's time each, until `done`.
    auto runUntil = [&rig](auto done, int seconds = 120) {
        for (int tick = 0; tick < seconds * 10 && !done(); ++tick)
            rig.runFor(0.1);
        return done();
    };
    auto nextSample = [&](const SampleSeries &s) {
        const int n = s.size();
        return runUntil([&s, n] { return s.size() > n; });
    };
    auto starts = [](const SampleSeries &s) {
        std::vector<int> out;
        for (int k = 1; k <= s.size(); ++k)
            if (s.startsTrace(k))
                out.push_back(k);
        return out;
    };

    // This rig's cycle is fewer commands than the whole program's: at 1 s a reply its cycles
    // land 23-26 s apart, as the program's do at 500 ms.
    rig.unit.setLatency(1000, 1000);
    ASSERT_TRUE(runUntil([&] { return air.size() >= 5; }, 300));
    double longest = 0;
    for (int k = 2; k <= air.size(); ++k)
        longest = std::max(longest, (air.timeAt(k) - air.timeAt(k - 1)) * 86400.0);
    EXPECT_GT(longest, 2 * 10 + 2) << "cycles later than two intervals and a margin";
    EXPECT_EQ(starts(air), std::vector<int>{}) << "a slow link loses nothing";
    rig.unit.setLatency(0, 0);

    // One cycle reads something that is no number for the humidity: its trace alone parts.
    ASSERT_TRUE(nextSample(air));
    rig.valueFault("?RP", "ERR", 1);
    ASSERT_TRUE(nextSample(air));
    ASSERT_TRUE(nextSample(rh));
    EXPECT_EQ(starts(rh), std::vector<int>{rh.size()});
    EXPECT_EQ(starts(air), std::vector<int>{});

    // The unit falls silent until the link is lost, then answers again.
    const int beforeLoss = air.size();
    rig.unit.setAnswering(false);
    ASSERT_TRUE(runUntil([&] { return rig.state.link.LinkLost; }));
    rig.unit.setAnswering(true);
    ASSERT_TRUE(runUntil([&] { return !rig.state.link.LinkLost; }));
    ASSERT_TRUE(runUntil([&] { return air.size() > beforeLoss; }));
    EXPECT_EQ(starts(air), std::vector<int>{beforeLoss + 1});

    // The operator stops polling (F4) and starts it again a minute later.
    rig.link->ToggleConnection();
    ASSERT_TRUE(rig.state.link.CommStopped);
    rig.runFor(60);
    const int beforeStop = air.size();
    rig.link->ToggleConnection();
    ASSERT_TRUE(nextSample(air));
    EXPECT_EQ(starts(air), (std::vector<int>{beforeLoss + 1, beforeStop + 1}));
}
