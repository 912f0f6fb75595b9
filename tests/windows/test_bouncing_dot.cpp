// The "*" dot on the graph is an animation, not something the program waits on: while it runs,
// a set point typed elsewhere reaches the unit within one exchange, a question asked for shows when
// asked, and the next "*" stops it. Keys go through the window system at a moment inside a poll
// exchange with a slow unit, as a person gives them.
#include "busylinkrig.h"
#include "waits.h"

#include "app/graphinteractionwiring.h"
#include "graph/interaction/plotkeys.h"
#include "windows/windowlife.h"

#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

using namespace kv;
using namespace kv::test;

struct DotCase {
    int latencyMs;
    BusyLinkRig::Transport over;
};
inline void PrintTo(const DotCase &c, std::ostream *os) { *os << c.latencyMs << " ms"; }

namespace {

std::string rowName(const ::testing::TestParamInfo<DotCase> &info)
{
    return std::string(info.param.over == BusyLinkRig::Transport::Tcp ? "Tcp" : "Serial") + "_at"
        + std::to_string(info.param.latencyMs) + "ms";
}

struct DotRig : BusyLinkRig {
    ~DotRig()
    {
        watch.reset();
        rescue.reset();
        if (program)
            keys().BounceRunning = false;
    }

    PlotKeyMap &keys() { return program->graphInteraction()->keys(); }
    QWidget *plot() { return program->window().pctplot(); }

    // The program started with a reply time-out that fits a line this slow; `prepare` runs before
    // the unit becomes slow, then it answers every command this late.
    [[nodiscard]] bool slowUnit(const DotCase &c, const std::function<bool()> &prepare = {})
    {
        store("chkClosePrompt", "0");
        store("TermDelay", QString::number(std::max(1.0, c.latencyMs * 3 / 1000.0)));
        return unitOn(c.over) && start() && settle() && (!prepare || (prepare() && settle()))
            && sim->ok(QStringLiteral("latency %1").arg(c.latencyMs));
    }

    // The main window active and the graph holding the focus, where "*" is typed.
    [[nodiscard]] bool onTheGraph()
    {
        if (!present(&program->window()))
            return false;
        plot()->setFocus(Qt::MouseFocusReason);
        return waitFor([&] { return plot()->hasFocus(); }, 10);
    }

    // "*" typed on the graph; true once the dot runs. Should the dot hold the program, the test's
    // waits are rescued by a deadline from then on, and the row says so (`held`).
    [[nodiscard]] bool startDot()
    {
        armRescue();
        person::key(plot(), Qt::Key_Asterisk, Qt::NoModifier, QStringLiteral("*"));
        return waitFor([&] { return held || keys().BounceRunning; }, 30);
    }

    // `act` inside the next poll exchange (of `command` when given), `prefixes` the commands it sends.
    void inPoll(person::Gesture act, QStringList prefixes, const QString &command = {})
    {
        moment = std::make_unique<ExchangeMoment>(
            *sim, [command](const QString &l) { return command.isEmpty() ? DefaultPollCycle.contains(l) : l == command; },
            50, *sim, std::move(prefixes));
        moment->fire(std::move(act));
    }

    // `seen` looked at from the event loop wherever it runs: code that waits for the unit below the
    // test's own wait (a polling cycle, a window's reads) keeps that wait from looking until it
    // ends. Once it holds, `then` runs there and the unit answers at once again, so that whatever
    // stands below the test's wait ends soon.
    void whenSeen(std::function<bool()> seen, std::function<void()> then)
    {
        watch = std::make_unique<QTimer>();
        QObject::connect(watch.get(), &QTimer::timeout, [this, seen = std::move(seen), then = std::move(then)] {
            if (!seen())
                return;
            watch->stop();
            then();
            (void)sim->ok(QStringLiteral("latency 0"));
        });
        watch->start(5);
    }

    // Should the dot hold the program, the test's waits never return to look: once a test would
    // long have given up, the dot is ended from the event loop it runs, and the test fails.
    void armRescue()
    {
        rescue = std::make_unique<QTimer>();
        rescue->setSingleShot(true);
        QObject::connect(rescue.get(), &QTimer::timeout, [this] {
            if (keys().BounceRunning)
                held = true;
            keys().BounceRunning = false;
            // A "*" held behind it would start it again: it stays ended.
            rescue->setSingleShot(false);
            rescue->start(100);
        });
        rescue->start(deadlineMs(90000));
    }

    std::unique_ptr<ExchangeMoment> moment;
    std::unique_ptr<QTimer> rescue, watch;
    bool held = false;
};

} // namespace

class BouncingDot : public ::testing::TestWithParam<DotCase> {};

// "88" and Tab typed into Current Data's air set point while the dot runs: the write is the next
// command the unit hears after the exchange the keys came in, and the dot still runs.
TEST_P(BouncingDot, SetPointReachesTheWire)
{
    const DotCase c = GetParam();
    DotRig rig;
    QPointer<QWidget> data;
    QLineEdit *setPoint = nullptr;
    ASSERT_TRUE(rig.slowUnit(c, [&] {
        data = rig.open(menu::cmdsetpoints, form::Setpoints);
        setPoint = rig.box(data, "txtair");
        return setPoint && rig.onTheGraph();
    })) << rig.sim->error().toStdString();
    ASSERT_TRUE(rig.startDot()) << "the dot never started";
    ASSERT_TRUE(rig.inBox(data, setPoint)) << "Current Data never came to the front";

    rig.inPoll(person::then(person::then(person::keyGesture(setPoint, Qt::Key_8, Qt::NoModifier, QStringLiteral("8")),
                                         person::keyGesture(setPoint, Qt::Key_8, Qt::NoModifier, QStringLiteral("8"))),
                            person::keyGesture(setPoint, Qt::Key_Tab)),
               {QStringLiteral("=")});
    bool reached = false, dotRan = false;
    rig.whenSeen([&] { return rig.moment->reached(); }, [&] {
        reached = true;
        dotRan = rig.keys().BounceRunning;
    });
    ASSERT_TRUE(rig.waitFor([&] { return reached; }, 120)) << "the set point never reached the unit";
    EXPECT_FALSE(rig.held) << "the dot held the set point";
    EXPECT_TRUE(dotRan) << "the dot was not running when the set point reached the unit";
    EXPECT_LE(rig.moment->commandsBetween(), 1)
        << "after " << rig.moment->opening().toStdString() << ": " << rig.moment->heardBetween().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(rig.moment->line().startsWith(QStringLiteral("=AS 88"))) << rig.moment->line().toStdString();
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
}

// The second "*", given inside a poll exchange while the dot runs, stops it within that exchange.
TEST_P(BouncingDot, StopKeyStopsIt)
{
    const DotCase c = GetParam();
    DotRig rig;
    ASSERT_TRUE(rig.slowUnit(c, [&] { return rig.onTheGraph(); })) << rig.sim->error().toStdString();
    ASSERT_TRUE(rig.startDot()) << "the dot never started";
    std::atomic<qsizetype> heardAtKey{-1};
    rig.inPoll(person::then([&] { heardAtKey = rig.sim->receivedLines().size(); },
                            person::keyGesture(rig.plot(), Qt::Key_Asterisk, Qt::NoModifier, QStringLiteral("*"))),
               {QStringLiteral("?")});
    qsizetype heardAtStop = -1;
    rig.whenSeen([&] { return heardAtKey >= 0 && !rig.keys().BounceRunning; },
                 [&] { heardAtStop = rig.sim->receivedLines().size(); });
    ASSERT_TRUE(rig.waitFor([&] { return heardAtStop >= 0; }, 120)) << "the dot never stopped";
    EXPECT_FALSE(rig.held) << "the stop key waited for the dot";
    EXPECT_LE(heardAtStop - heardAtKey, 1) << "commands the unit heard between the key and the stop: "
                                          << rig.receivedSince(heardAtKey).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
}

// Clear All (Shift+Del) given on the graph inside the last poll exchange of a cycle while the dot
// runs: its question shows with the dot still running and no other box standing, by the end of the
// cycle the key came in (it clears what the cycle records, so it waits for that cycle, no more).
TEST_P(BouncingDot, AQuestionShowsWhileItRuns)
{
    const DotCase c = GetParam();
    DotRig rig;
    ASSERT_TRUE(rig.slowUnit(c, [&] { return rig.onTheGraph(); })) << rig.sim->error().toStdString();
    std::atomic<qsizetype> heardAtKey{-1};
    qsizetype heardAtQuestion = -1;
    bool dotRan = false;
    int boxesStanding = -1;
    rig.dialogs.queueAnswer([&](const MessageBoxRequest &) {
        heardAtQuestion = rig.sim->receivedLines().size();
        dotRan = rig.keys().BounceRunning;
        boxesStanding = rig.dialogs.openBoxes();
        (void)rig.sim->ok(QStringLiteral("latency 0")); // what stands below the test's wait ends soon
        return int(Msg::No);
    });
    ASSERT_TRUE(rig.startDot()) << "the dot never started";
    rig.inPoll(person::then([&] { heardAtKey = rig.sim->receivedLines().size(); },
                            person::keyGesture(rig.plot(), Qt::Key_Delete, Qt::ShiftModifier)),
               {QStringLiteral("?")}, DefaultPollCycle.last());
    ASSERT_TRUE(rig.waitFor([&] { return heardAtQuestion >= 0; }, 120)) << "Clear All never asked";
    EXPECT_FALSE(rig.held) << "the question waited for the dot";
    EXPECT_TRUE(dotRan) << "the dot was not running when the question showed";
    EXPECT_EQ(boxesStanding, 0);
    const QStringList between = rig.receivedSince(heardAtKey).mid(0, heardAtQuestion - heardAtKey);
    EXPECT_LE(between.size(), DefaultPollCycle.size()) << "commands the unit heard between the key and the question: "
                                                       << between.join(QLatin1Char(' ')).toStdString();
    EXPECT_LE(between.count(QStringLiteral("?AP")), 1) << "a whole cycle went by: " << between.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("clear all screen memory")), 1);
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, BouncingDot,
                         ::testing::Values(DotCase{300, BusyLinkRig::Transport::Tcp},
                                           DotCase{300, BusyLinkRig::Transport::Serial},
                                           DotCase{1500, BusyLinkRig::Transport::Tcp},
                                           DotCase{1500, BusyLinkRig::Transport::Serial}),
                         rowName);
