// The operator's input while the program talks to the unit: delivered at once, so what is typed
// shows where it was typed and the close box closes; what may talk to the unit is an action that
// waits for the link and runs in the order given; a box never holds the sample clock.
#include "person.h"
#include "tripwire.h"
#include "waits.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "platform/loadingflag.h"
#include "platform/msgbox.h"
#include "platform/pollingoff.h"
#include "platform/sampletimer.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace kv;
using namespace kv::test;

namespace {

struct Window {
    QWidget top;
    QLineEdit *box = new QLineEdit(&top);
    QPushButton *button = new QPushButton(QStringLiteral("Go"), &top);
    int clicks = 0;
    Window()
    {
        auto *l = new QVBoxLayout(&top);
        l->addWidget(box);
        l->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        top.show();
        top.activateWindow();
        box->setFocus();
    }
};

struct Rig {
    SystemClock clock;
    QtEventPump pump{clock};
    // The loop went round while whatever was given to the window system waited there.
    void turn() { ASSERT_TRUE(loopTurned(pump)); }
    bool until(const std::function<bool()> &pred) { return waitFor(pump, pred); }
};

} // namespace

TEST(LiveInput, KeysClicksAndTheCloseBoxActAtOnceInsideAnExchangeAndActionsWaitForIt)
{
    Rig r;
    Window w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.top, kv::test::deadlineMs(5000)));
    int actions = 0;
    bool takenWhenRun = true;
    QObject::connect(w.button, &QPushButton::clicked, &w.top, [&] {
        EventPump::personGives(&w.top, [&] {
            takenWhenRun = EventPump::linkTaken();
            ++actions;
        });
    });
    {
        const EventPump::TakeLink exchange;
        person::type(w.box, QStringLiteral("12"));
        person::click(w.button);
        ASSERT_TRUE(r.until([&] { return w.box->text() == QStringLiteral("12") && w.clicks == 1; }))
            << "typed \"" << w.box->text().toStdString() << "\", " << w.clicks << " clicks inside the exchange";
        r.turn();
        EXPECT_EQ(actions, 0) << "an action ran inside the exchange";
        EXPECT_EQ(r.pump.waitingWork(), 1);
    }
    ASSERT_TRUE(r.until([&] { return actions == 1; }));
    EXPECT_FALSE(takenWhenRun);
    {
        const EventPump::TakeLink exchange;
        person::closeBox(&w.top);
        EXPECT_TRUE(r.until([&] { return !w.top.isVisible(); })) << "the close box waited for the exchange";
    }
}

// One queue for the program: actions run in the order given, one at a time, also when the link
// is idle; one that waits in a box owns the link until it returns.
TEST(LiveInput, ActionsRunInTheOrderGivenAndOneThatAsksOwnsTheLinkUntilItReturns)
{
    Rig r;
    QObject context;
    QStringList ran;
    QTimer answer;
    answer.setSingleShot(true);
    QEventLoop box; // an action's question, answered later
    QObject::connect(&answer, &QTimer::timeout, &box, &QEventLoop::quit);
    {
        const EventPump::TakeLink exchange;
        EventPump::personGives(&context, [&] {
            ran << QStringLiteral("commit");
            answer.start(0);
            box.exec();
            ran << QStringLiteral("answered");
        });
        EventPump::personGives(&context, [&] { ran << QStringLiteral("click"); });
    }
    ASSERT_TRUE(queuedWorkRan());
    EXPECT_EQ(ran, (QStringList{QStringLiteral("commit"), QStringLiteral("answered"), QStringLiteral("click")}));

    // Idle link, one waiting (a box left, its commit not yet run): what is given now runs after it.
    ran.clear();
    EventPump::personGives(&context, [&] { ran << QStringLiteral("left"); }, {.waitsItsTurn = true});
    EventPump::personGives(&context, [&] { ran << QStringLiteral("clicked"); });
    EXPECT_EQ(ran, (QStringList{QStringLiteral("left"), QStringLiteral("clicked")}));

    // Nothing waiting and the link free: at once.
    ran.clear();
    EventPump::personGives(&context, [&] { ran << QStringLiteral("now"); });
    EXPECT_EQ(ran, QStringList{QStringLiteral("now")});
}

// Two clicks given inside one exchange, the first asking a question: the second (and whatever
// the person gives while the question stands) runs once the first is over, never below its box,
// where it would change what the first still works on. The cycle's own work goes on below the
// box, and what the first action's own code gave (the entry its click left) is part of it.
TEST(LiveInput, APersonsLaterActionWaitsForTheEarlierOneThatAsks)
{
    Rig r;
    QObject context;
    QStringList ran;
    {
        const EventPump::TakeLink exchange;
        EventPump::personGives(&context, [&] {
            ran << QStringLiteral("zero");
            EventPump::personGives(&context, [&] { ran << QStringLiteral("its entry"); }, {.waitsItsTurn = true});
            // A box standing for a person, as `Dialogs` holds one: the cycle's tick runs below it
            // and the person gives one more click, then answers.
            const EventPump::BoxStands box;
            EventPump::queueOwnWork(&context, [&] { ran << QStringLiteral("tick"); });
            bool givenUnder = false;
            QTimer::singleShot(0, &context, [&] {
                EventPump::personGives(&context, [&] { ran << QStringLiteral("given under the box"); });
                givenUnder = true;
            });
            EXPECT_TRUE(r.until([&] { return ran.contains(QStringLiteral("tick")) && givenUnder; }));
            // A person's action goes ahead of own work: had the second click been free to run
            // below the box, it would have run before the tick.
            EXPECT_FALSE(ran.contains(QStringLiteral("aux"))) << "the second click ran below the first's box";
            EXPECT_FALSE(ran.contains(QStringLiteral("given under the box"))) << "a later click overtook an earlier one";
            ran << QStringLiteral("answered");
        }, {.waitsItsTurn = true});
        EventPump::personGives(&context, [&] { ran << QStringLiteral("aux"); }, {.waitsItsTurn = true});
    }
    ASSERT_TRUE(r.until([&] { return ran.contains(QStringLiteral("given under the box")); }));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("zero"), QStringLiteral("its entry"), QStringLiteral("tick"),
                                QStringLiteral("answered"), QStringLiteral("aux"),
                                QStringLiteral("given under the box")}));
    EXPECT_EQ(EventPump::waitingWork(), 0);
}

// A person's action never waits behind a window's own work: it goes ahead of the work that waits,
// and work that runs lets it in before its next exchange.
TEST(LiveInput, APersonsActionGoesAheadOfTheWindowsOwnWork)
{
    Rig r;
    QObject context;
    QStringList ran;
    {
        const EventPump::TakeLink exchange;
        EventPump::queueOwnWork(&context, [&] { ran << QStringLiteral("read 1"); });
        EventPump::queueOwnWork(&context, [&] { ran << QStringLiteral("read 2"); });
        EventPump::personGives(&context, [&] { ran << QStringLiteral("key"); });
        EventPump::personGives(&context, [&] { ran << QStringLiteral("click"); }, {.waitsItsTurn = true});
    }
    ASSERT_TRUE(queuedWorkRan());
    EXPECT_EQ(ran, (QStringList{QStringLiteral("key"), QStringLiteral("click"), QStringLiteral("read 1"),
                                QStringLiteral("read 2")}));

    // The window's reads run, three exchanges in one piece of work; a key given inside the first
    // exchange's wait runs before the second exchange, and an action it gives in turn at once.
    ran.clear();
    EventPump::queueOwnWork(&context, [&] {
        for (int i = 1; i <= 3; ++i) {
            const EventPump::TakeLink exchange;
            ran << QStringLiteral("exchange %1").arg(i);
            if (i == 1)
                EventPump::personGives(&context, [&] {
                    ran << QStringLiteral("key");
                    EventPump::personGives(&context, [&] { ran << QStringLiteral("question"); });
                }, {.waitsItsTurn = true});
            r.pump.pumpOnce();
        }
    });
    ASSERT_TRUE(queuedWorkRan());
    EXPECT_EQ(ran, (QStringList{QStringLiteral("exchange 1"), QStringLiteral("key"), QStringLiteral("question"),
                                QStringLiteral("exchange 2"), QStringLiteral("exchange 3")}));

    // A person's action that changes what the cycle records still waits for the cycle's end.
    ran.clear();
    {
        const EventPump::TakeLink cycle;
        r.pump.letActionsRun();
        EventPump::queueOwnWork(&context, [&] {
            EventPump::personGives(&context, [&] { ran << QStringLiteral("fahrenheit"); },
                                   {.betweenCycles = true, .waitsItsTurn = true});
            const EventPump::TakeLink exchange;
            ran << QStringLiteral("read");
        });
        r.pump.letActionsRun();
        EXPECT_EQ(ran, QStringList{QStringLiteral("read")});
    }
    ASSERT_TRUE(queuedWorkRan());
    EXPECT_EQ(ran, (QStringList{QStringLiteral("read"), QStringLiteral("fahrenheit")}));
}

// A window's reads raise their loading flag so that their own filling writes nothing back; a
// person's click let in between two of the reads' exchanges is the person's and sees no load,
// and its own load, nested in the first, ends without ending the first.
TEST(LiveInput, ALoadsFlagReadsTrueOnlyToTheWorkThatRaisedIt)
{
    Rig r;
    QObject context;
    LoadingFlag loading;
    QStringList seen;
    const auto note = [&](const char *who) { seen << QString::fromLatin1(who) + (loading ? QStringLiteral(": loading") : QString()); };
    EventPump::queueOwnWork(&context, [&] {
        loading = true;
        for (int i = 1; i <= 2; ++i) {
            const EventPump::TakeLink exchange;
            if (i == 1)
                EventPump::personGives(&context, [&] {
                    note("click");
                    loading = true;
                    note("click's own read");
                    loading = false;
                }, {.waitsItsTurn = true});
            r.pump.pumpOnce();
        }
        note("read");
        loading = false;
        note("read done");
    });
    ASSERT_TRUE(queuedWorkRan());
    EXPECT_EQ(seen, (QStringList{QStringLiteral("click"), QStringLiteral("click's own read: loading"),
                                 QStringLiteral("read: loading"), QStringLiteral("read done")}));
    EXPECT_FALSE(loading.standing());

    // Raised outside any action (a direct call), it stands for every action.
    loading = true;
    bool sawIt = false;
    EventPump::personGives(&context, [&] { sawIt = loading; });
    ASSERT_TRUE(queuedWorkRan());
    EXPECT_TRUE(sawIt);
    loading = false;
    EXPECT_FALSE(loading);
}

TEST(LiveInput, AStepBoundaryRunsTheWaitingActionsUnlessASequenceOwnsTheLink)
{
    Rig r;
    const EventPump::TakeLink cycle;
    int work = 0;
    bool takenInside = true;
    QObject context;
    EventPump::queueOwnWork(&context, [&] {
        takenInside = r.pump.linkTaken();
        ++work;
    });
    r.turn();
    EXPECT_EQ(work, 0);
    {
        const EventPump::OwnLink sequence;
        r.pump.letActionsRun();
        EXPECT_EQ(work, 0) << "an action ran half-way through a sequence";
    }
    r.pump.letActionsRun();
    EXPECT_EQ(work, 1);
    EXPECT_FALSE(takenInside) << "the action ran while the cycle held the link";
    EXPECT_TRUE(r.pump.linkTaken());

    EventPump::queueOwnWork(&context, [&] { ++work; });
    r.pump.waitWithLinkFree(0.1);
    EXPECT_EQ(work, 2) << "a pause of the cycle with the link idle let no action run";
}

// A change of what the cycle records (Fahrenheit chosen, a log started) never runs at one of the
// cycle's steps, where half a sample would be taken in each setting: it waits for the cycle's end,
// and what was given after it waits behind it.
TEST(LiveInput, AChangeOfSettingWaitsForTheCyclesEndNotItsNextStep)
{
    Rig r;
    QObject context;
    QStringList ran;
    {
        const EventPump::TakeLink cycle;
        EventPump::personGives(&context, [&] { ran << QStringLiteral("fahrenheit"); }, {.betweenCycles = true, .waitsItsTurn = true});
        EventPump::personGives(&context, [&] { ran << QStringLiteral("click"); });
        r.pump.letActionsRun();
        r.pump.waitWithLinkFree(0.1);
        EXPECT_TRUE(ran.isEmpty()) << "ran at a step of the cycle: " << ran.join(QLatin1Char(' ')).toStdString();
    }
    ASSERT_TRUE(queuedWorkRan());
    EXPECT_EQ(ran, (QStringList{QStringLiteral("fahrenheit"), QStringLiteral("click")}));
}

// A box opened at a step of a cycle: the cycle goes on from the box's loop, and a change of
// setting given under the box runs once that cycle is over, the box still standing; what was given
// after it (the box's own close) runs behind it. Were the step taken to last as long as the box,
// the change, and everything behind it, would wait for ever.
TEST(LiveInput, AChangeOfSettingGivenUnderABoxAtAStepRunsOnceTheCycleIsOver)
{
    Rig r;
    QObject context;
    bool cycleUnderWay = true;
    EventPump::watchCycle(&context, [&] { return cycleUnderWay; });
    QStringList ran;
    bool standing = false, changedUnderTheBox = false;
    {
        const EventPump::TakeLink cycle;
        EventPump::queueOwnWork(&context, [&] {
            standing = true;
            QTimer::singleShot(0, [&] {
                EventPump::personGives(&context, [&] {
                    changedUnderTheBox = standing;
                    ran << QStringLiteral("fahrenheit");
                }, {.betweenCycles = true});
                EventPump::personGives(&context, [&] { ran << QStringLiteral("close"); });
            });
            // The rest of the cycle, finished from the box's loop.
            QTimer::singleShot(50, [&] {
                EXPECT_TRUE(ran.isEmpty()) << "ran while the cycle was under way";
                const EventPump::TakeLink rest;
                cycleUnderWay = false;
            });
            // A box standing for a person, as `Dialogs` holds one.
            const EventPump::BoxStands box;
            r.pump.waitUntil([&] { return ran.contains(QStringLiteral("close")); }, deadlineSeconds(30));
            standing = false;
        });
        r.pump.letActionsRun();
    }
    EventPump::unwatchCycle(&context);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("fahrenheit"), QStringLiteral("close")}));
    EXPECT_TRUE(changedUnderTheBox) << "the change waited for the box, and the box's close behind it";
}

// Input delivered inside an exchange's wait (a command that opens its window at once) that finds
// it may not and says so: a box that only tells opens once the link is free, never above the
// exchange; a question is asked at once, its answer being needed (and the tripwire counts it).
TEST(LiveInput, ABoxThatOnlyTellsAskedInsideAWaitOpensOnceTheLinkIsFree)
{
    Rig r;
    ScriptedDialogs dialogs;
    const int nestedBefore = EventPump::nestedExchanges();
    int toldInside = -1, askedInside = -1;
    {
        const EventPump::TakeLink exchange;
        QTimer::singleShot(0, [&] {
            MsgBox(dialogs, QStringLiteral("There is no connection."), Msg::OkOnly | Msg::Information);
            toldInside = int(dialogs.messages().size());
            MsgBox(dialogs, QStringLiteral("Go on?"), Msg::YesNo);
            askedInside = int(dialogs.messages().size());
        });
        ASSERT_TRUE(r.until([&] { return askedInside >= 0; }));
    }
    EXPECT_EQ(toldInside, 0) << "the box that only tells stood above the exchange";
    EXPECT_EQ(askedInside, 1);
    ASSERT_TRUE(r.until([&] { return dialogs.messages().size() == 2; }));
    EXPECT_EQ(dialogs.messages().back().prompt, QStringLiteral("There is no connection."));
    EXPECT_EQ(EventPump::nestedExchanges() - nestedBefore, 1) << "only the question was asked inside the wait";
    kv::test::allowNestedExchanges();
}

TEST(LiveInput, QueuedWorkRunsOnceTheExchangeEndsAndGoesWithItsContext)
{
    Rig r;
    int runs = 0;
    auto gone = std::make_unique<QObject>();
    QObject stays;
    {
        const EventPump::TakeLink exchange;
        EventPump::queueOwnWork(&stays, [&] { ++runs; });
        EventPump::queueOwnWork(gone.get(), [&] { runs += 10; });
        r.turn();
        EXPECT_EQ(runs, 0);
        EXPECT_EQ(r.pump.waitingWork(), 2);
        gone.reset();
    }
    ASSERT_TRUE(queuedWorkRan());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(r.pump.waitingWork(), 0);
}

// The pointer says the program is busy once an action has waited a while, and no longer once it ran.
TEST(LiveInput, AnActionThatWaitsShowsTheBusyPointerUntilItRuns)
{
    Rig r;
    QObject context;
    bool ran = false;
    {
        const EventPump::TakeLink exchange;
        EventPump::personGives(&context, [&] { ran = true; });
        ASSERT_TRUE(r.until([] { return QGuiApplication::overrideCursor() != nullptr; }));
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    }
    ASSERT_TRUE(queuedWorkRan());
    EXPECT_TRUE(ran);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// One signal says the link came free: from the event loop once the outermost exchange or cycle
// ends (never inside one, never from the end of the exchange itself), and at a step boundary.
TEST(LiveInput, TheLinkSaysOnceWhenItComesFree)
{
    Rig r;
    QSignalSpy free(&EventPump::linkFreeSignal(), &LinkFreeSignal::linkFree);
    bool takenWhenTold = false;
    QObject listener;
    EventPump::onLinkFree(&listener, [&] { takenWhenTold = takenWhenTold || EventPump::linkTaken(); });
    {
        const EventPump::TakeLink cycle;
        {
            const EventPump::TakeLink exchange;
        }
        r.turn();
        EXPECT_EQ(free.count(), 0) << "told while the cycle still held the link";
    }
    EXPECT_EQ(free.count(), 0) << "told from the end of the exchange, before its caller read the reply";
    ASSERT_TRUE(free.wait(10000));
    r.turn();
    EXPECT_EQ(free.count(), 1) << "told more than once for one end";

    // A hold taken again before the loop ran: its own end tells.
    {
        const EventPump::TakeLink first;
    }
    {
        const EventPump::TakeLink second;
        r.turn();
        EXPECT_EQ(free.count(), 1);
    }
    ASSERT_TRUE(free.wait(10000));
    EXPECT_EQ(free.count(), 2);

    // A step boundary is a free moment of its own.
    {
        const EventPump::TakeLink cycle;
        r.pump.letActionsRun();
        EXPECT_EQ(free.count(), 3);
        EXPECT_TRUE(r.pump.linkTaken());
    }
    ASSERT_TRUE(free.wait(10000));
    EXPECT_FALSE(takenWhenTold);
}

// A box waits for a person; the scopes around it hold nothing meanwhile, so the clock runs as it
// did before them, and is held again once the box is answered.
TEST(LiveInput, AnOpenBoxLetsTheSampleClockRun)
{
    Rig r;
    FakeSampleTimer timer1;
    ScriptedDialogs dialogs;
    dialogs.setSampleClock(&timer1);
    for (const bool onBefore : {true, false}) {
        SCOPED_TRACE(onBefore ? "clock on before" : "clock off before");
        timer1.setEnabled(onBefore);
        bool onDuringBox = !onBefore;
        {
            const PollingOff outer(timer1);
            const PollingOff inner(timer1, PollingOff::RestoreUnlessStarted);
            dialogs.queueAnswer([&](const MessageBoxRequest &) {
                onDuringBox = timer1.isEnabled(); // the operator reads the box
                return Msg::Ok;
            });
            MsgBox(dialogs, QStringLiteral("Nothing was changed."));
            EXPECT_FALSE(timer1.isEnabled()) << "the scopes hold again after the box";
        }
        EXPECT_EQ(onDuringBox, onBefore);
        EXPECT_EQ(timer1.isEnabled(), onBefore);
    }
}
