// The polling cycle stands at each step boundary with the link free, and whatever the operator
// gave meanwhile runs there. A table of the places a cycle stands (between two slots, before the
// status word, before and between the set points, in a re-query pause) against what may happen
// there (a write, a box left standing, another unit chosen, a change of setting, a scope that
// holds polling off, a due tick while the action talks): the cycle asks each of its commands once
// and in order, writes one data line of one moment, and never talks inside anyone's exchange.
#include "stateaccess.h"
#include "cyclerig.h"

#include "chamber-sim/fault.h"
#include "platform/eventpump.h"
#include "platform/msgbox.h"
#include "platform/pollingoff.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <optional>

using namespace kv;
using namespace kv::test;

namespace {

// The action's own command: a read no cycle sends.
const QByteArray Marker = "?MM B62E";

struct TableRig : CycleRig {
    QString log;
    QObject context;
    qint64 nextTickMs = 0;
    bool ticking = false;

    TableRig()
    {
        identify();
        log = startLog(QStringLiteral("table.txt"));
        // The clock ticks every 100 ms of fake time, also inside exchanges and boxes, as Timer1 does.
        pump.addHook([this] {
            if (ticking || clock.elapsedMs() < nextTickMs)
                return;
            nextTickMs = clock.elapsedMs() + 100;
            ticking = true;
            timer.tick();
            ticking = false;
        });
        // The clock's first cycle; the next is an hour away, so only the cycle the test runs polls.
        writableScale(state).SampleTime = 3600;
        runFor(0.5);
        clearTranscript();
    }
    void cycle()
    {
        clock.advanceMs(10000);
        loop->MainTimer();
    }
    void send(const QByteArray &command)
    {
        QString c = QString::fromLatin1(command) + QLatin1Char('\r');
        (void)routine->SendCommand(c);
    }
    int lines() const { return int(dataLines(log).size()); }
};

// Where the cycle stands when the action runs, shown by what the unit heard last.
struct Place {
    const char *name;
    void (*setUp)(TableRig &);
    QByteArray givenAfter; // the action is given inside this exchange (its first)
    QByteArray runsAfter;  // and runs after the first of these from there: the next boundary or pause
};

qsizetype runsAfterAt(const QList<QByteArray> &plain, const Place &p)
{
    return plain.indexOf(p.runsAfter, plain.indexOf(p.givenAfter));
}

void nothing(TableRig &) {}
void setPointsToo(TableRig &rig) { rig.acq.PollSetPoints = true; }
void spikeOnWp(TableRig &rig)
{
    rig.acq.SpikeFilter = true;
    rig.acq.FilterNumPoints = 2;
    rig.fault(QStringLiteral("spike count=1 ?WP"));
}

const Place Places[] = {
    {"BetweenTwoSlots", nothing, "?AP", "?AP"},
    {"BeforeTheStatusWord", nothing, "?RS", "?RS"},
    {"BeforeTheSetPoints", setPointsToo, "?MM 000E", "?MM 000E"},
    {"BetweenTwoSetPoints", setPointsToo, "?WH", "?WH"},
    {"InAReQueryPause", spikeOnWp, "?WP", "?WP"},
};

// What happens there, and what the cycle must have done after it.
enum class Outcome {
    Whole,           // every command once, the action's inside it where it ran, one line
    WholeThenAction, // every command once, the action's after them and after the line
    Dropped,         // nothing asked of the cycle after the action, no line
};

struct Happening {
    const char *name;
    void (*act)(TableRig &); // the action, run from the queue
    bool betweenCycles;
    Outcome outcome;
};

void write(TableRig &rig) { rig.send(Marker); }

// A box the operator leaves standing for three seconds: the cycle goes on under it.
void boxLeftStanding(TableRig &rig)
{
    rig.send(Marker);
    rig.dialogs.queueAnswer([&rig](const MessageBoxRequest &) {
        rig.pump.waitUntil(nullptr, 3.0);
        return int(Msg::Ok);
    });
    MsgBox(rig.dialogs, QStringLiteral("Standing"));
}

void anotherUnit(TableRig &rig)
{
    ++writableLink(rig.state).PortChanges;
    rig.send(Marker);
}

void changeOfSetting(TableRig &rig)
{
    rig.send(Marker);
    writableScale(rig.state).SampleTime = 3600;
}

// An exchange under a scope that holds polling off, long enough for ticks to fall inside it and
// with someone switching polling on meanwhile.
void pollingHeldOff(TableRig &rig)
{
    PollingOff scope(rig.timer);
    rig.send(Marker);
    rig.timer.setEnabled(true);
    rig.pump.waitUntil(nullptr, 0.5);
    rig.send(Marker);
}

// The action's exchange takes its time: the ticks that fall due meanwhile find the link taken.
void slowExchange(TableRig &rig)
{
    const EventPump::TakeLink exchange;
    rig.pump.waitUntil(nullptr, 0.5);
    rig.send(Marker);
}

const Happening Happenings[] = {
    {"AWrite", write, false, Outcome::Whole},
    {"ABoxLeftStanding", boxLeftStanding, false, Outcome::Whole},
    {"AnotherUnit", anotherUnit, false, Outcome::Dropped},
    {"AChangeOfSetting", changeOfSetting, true, Outcome::WholeThenAction},
    {"PollingHeldOff", pollingHeldOff, false, Outcome::Whole},
    {"ASlowExchange", slowExchange, false, Outcome::Whole},
};

struct Case {
    const Place *place;
    const Happening *happening;
};

std::vector<Case> allCases()
{
    std::vector<Case> out;
    for (const Place &p : Places)
        for (const Happening &h : Happenings)
            out.push_back({&p, &h});
    return out;
}

QList<QByteArray> without(const QList<QByteArray> &heard, const QByteArray &line)
{
    QList<QByteArray> out;
    for (const QByteArray &l : heard)
        if (l != line)
            out << l;
    return out;
}

class StandingCycle : public ::testing::TestWithParam<Case> {};

TEST_P(StandingCycle, EachCommandOnceInOrderOneLineAndNoneInsideAnotherExchange)
{
    const Place &place = *GetParam().place;
    const Happening &what = *GetParam().happening;

    // The cycle as it runs when nothing happens.
    QList<QByteArray> plain;
    {
        TableRig rig;
        place.setUp(rig);
        const int before = rig.lines();
        rig.cycle();
        plain = rig.received();
        ASSERT_EQ(rig.lines(), before + 1);
    }
    ASSERT_TRUE(plain.contains(place.givenAfter));

    TableRig rig;
    place.setUp(rig);
    const int before = rig.lines();
    bool given = false, ran = false, ranInsideAnExchange = false;
    int linesWhenRun = -1;
    rig.unit.setTranscriptSink([&](const sim::TranscriptEntry &e) {
        if (given || e.line != place.givenAfter)
            return;
        given = true;
        const auto action = [&] {
            ran = true;
            ranInsideAnExchange = rig.state.link.CommandBusy;
            linesWhenRun = rig.lines();
            what.act(rig);
        };
        if (what.betweenCycles)
            EventPump::queueOwnWork(&rig.context, action, true);
        else
            EventPump::queueOwnWork(&rig.context, action);
    });
    rig.cycle();
    // Whatever the action left standing is finished by the ticks that follow.
    EXPECT_TRUE(rig.pump.waitUntil([&] { return ran && !rig.loop->cycleWaiting() && !rig.acq.Timer_Busy; }, 10.0));
    rig.unit.setTranscriptSink(nullptr);

    ASSERT_TRUE(given);
    ASSERT_TRUE(ran) << "the action never ran";
    EXPECT_FALSE(ranInsideAnExchange);
    EXPECT_FALSE(rig.loop->cycleWaiting()) << "the cycle was left standing";
    EXPECT_TRUE(rig.timer.isEnabled()) << "polling stayed off";
    const QList<QByteArray> heard = rig.received();
    const qsizetype markerAt = heard.indexOf(Marker);
    ASSERT_GE(markerAt, 0) << "the action's command never went out: " << QByteArray(heard.join(' ')).toStdString();

    switch (what.outcome) {
    case Outcome::Whole: {
        EXPECT_EQ(without(heard, Marker), plain) << "the cycle asked a command twice, left one out or reordered them";
        // At the first boundary after it was given: its command follows the one it ran after.
        EXPECT_EQ(heard.mid(0, markerAt), plain.mid(0, runsAfterAt(plain, place) + 1))
            << "the action waited past a boundary";
        EXPECT_EQ(rig.lines(), before + 1) << "one data line for the cycle";
        // Nothing of the cycle inside the action.
        EXPECT_EQ(without(heard.mid(markerAt, heard.lastIndexOf(Marker) - markerAt + 1), Marker), QList<QByteArray>())
            << "the cycle went on inside the action";
        break;
    }
    case Outcome::WholeThenAction:
        EXPECT_EQ(heard.mid(0, markerAt), plain) << "a change of setting ran at a step of the cycle";
        EXPECT_EQ(linesWhenRun, before + 1) << "the change ran before the cycle's line was written";
        EXPECT_EQ(rig.lines(), before + 1);
        break;
    case Outcome::Dropped: {
        EXPECT_EQ(heard.mid(0, markerAt), plain.mid(0, runsAfterAt(plain, place) + 1));
        EXPECT_EQ(heard.mid(markerAt + 1), QList<QByteArray>()) << "the old unit's cycle went on with the new unit";
        EXPECT_EQ(rig.lines(), before) << "a line from a cycle of two units";
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StandingCycle, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.place->name) + "_" + info.param.happening->name;
                         });

// ---- A fresh cycle asked for from a path into the cycle ----------------------------------------

// The ways a cycle is begun other than by the clock: Connect (inside its own scope), a new log's
// first cycle, the live bar's end (queued), and a sequence that owns the clock (a chosen unit's
// identification). Each runs as an action from the queue, as the menu or the window gives it.
struct Path {
    const char *name;
    void (*run)(TableRig &);
};

void connect(TableRig &rig) { rig.link->CommConnect(); }
void newLog(TableRig &rig) { rig.logs->LogToFile(rig.env.path(QStringLiteral("new.txt")), QString()); }
void liveBarAtItsEnd(TableRig &rig) { rig.loop->RunOneCycle(); }
void ownedSequence(TableRig &rig)
{
    PollingOff polling(rig.timer, PollingOff::StartAtEnd);
    const SampleTimer::Owned clock(rig.timer);
    const EventPump::RunsAlone alone;
    rig.loop->MainTimer();
}

const Path Paths[] = {
    {"Connect", connect},
    {"ANewLog", newLog},
    {"TheLiveBarAtItsEnd", liveBarAtItsEnd},
    {"AnOwnedSequence", ownedSequence},
};

struct PathCase {
    const Path *path;
    bool anotherScopeStands; // a window opened by an earlier action holds polling off while it stands
};

std::vector<PathCase> allPathCases()
{
    std::vector<PathCase> out;
    for (const Path &p : Paths)
        for (bool other : {false, true})
            out.push_back({&p, other});
    return out;
}

// The commands of the cycle in what the unit heard, from its first slot on, leaving out what the
// path itself sent (a new log's label reads some of the same values before it).
QList<QByteArray> cycleCommands(const QList<QByteArray> &heard)
{
    const QList<QByteArray> poll = DefaultPoll();
    const qsizetype first = heard.indexOf(poll.first());
    QList<QByteArray> out;
    for (const QByteArray &l : heard.mid(first < 0 ? heard.size() : first))
        if (poll.contains(l))
            out << l;
    return out;
}

class StandingCycleFromAPath : public ::testing::TestWithParam<PathCase> {};

// A cycle is begun where the path's own scope holds polling off, never inside anyone else's: it
// is owed while that scope stands, and polled whole, once, as soon as it ends.
TEST_P(StandingCycleFromAPath, RunsInsideItsOwnScopeOnlyAndIsMadeGoodWhenAnothersEnds)
{
    const Path &path = *GetParam().path;
    TableRig rig;
    rig.ui.cycle = [&rig] { rig.loop->RunOneCycle(); };
    rig.logWindow.cycle = [&rig] { rig.loop->RunOneCycle(); };
    const QString newLog = rig.env.path(QStringLiteral("new.txt"));

    std::optional<PollingOff> standing;
    bool ran = false;
    QList<QByteArray> heardByTheEnd;
    if (GetParam().anotherScopeStands) {
        EventPump::queueOwnWork(&rig.context, [&] { standing.emplace(rig.timer, PollingOff::StartAtEnd); });
        ASSERT_TRUE(rig.pump.waitUntil([&] { return standing.has_value(); }, 5.0));
    }
    EventPump::queueOwnWork(&rig.context, [&] {
        path.run(rig);
        ran = true;
        heardByTheEnd = rig.received();
    });
    ASSERT_TRUE(rig.pump.waitUntil([&] { return ran; }, 10.0)) << "the path never ran";
    // A while for the clock to tick under the standing scope.
    rig.pump.waitUntil(nullptr, 1.0);

    if (!GetParam().anotherScopeStands) {
        EXPECT_EQ(cycleCommands(heardByTheEnd), DefaultPoll()) << "the path's own cycle did not run within it";
        EXPECT_EQ(cycleCommands(rig.received()), DefaultPoll()) << "a second cycle";
        EXPECT_TRUE(rig.timer.isEnabled()) << "polling stayed off";
        return;
    }
    EXPECT_EQ(cycleCommands(rig.received()), QList<QByteArray>()) << "a cycle talked inside another's scope";
    const int linesBefore = QFileInfo::exists(newLog) ? int(rig.dataLines(newLog).size()) : 0;

    bool released = false;
    EventPump::queueOwnWork(&rig.context, [&] {
        standing.reset();
        released = true;
    });
    EXPECT_TRUE(rig.pump.waitUntil(
        [&] { return released && cycleCommands(rig.received()) == DefaultPoll() && !rig.acq.Timer_Busy; }, 10.0))
        << "the owed cycle never ran: " << QByteArray(rig.received().join(' ')).toStdString();
    rig.pump.waitUntil(nullptr, 1.0);
    EXPECT_EQ(cycleCommands(rig.received()), DefaultPoll()) << "the owed cycle was polled more than once";
    EXPECT_TRUE(rig.timer.isEnabled()) << "polling stayed off";
    if (QFileInfo::exists(newLog)) {
        EXPECT_EQ(int(rig.dataLines(newLog).size()), linesBefore + 1) << "the new log's first line is the owed cycle's";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StandingCycleFromAPath, ::testing::ValuesIn(allPathCases()),
                         [](const ::testing::TestParamInfo<PathCase> &info) {
                             return std::string(info.param.path->name)
                                 + (info.param.anotherScopeStands ? "_UnderAnothersScope" : "_InItsOwnScope");
                         });

} // namespace
