// The operator's input while the program talks to the unit: held with the window system during
// an exchange, handed over at a step boundary or at the end, never dropped; work queued meanwhile
// waits the same way; a box never holds the sample clock.
#include "person.h"
#include "waits.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "platform/msgbox.h"
#include "platform/pollingoff.h"
#include "platform/sampletimer.h"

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

TEST(HeldInput, KeysClicksAndTheCloseBoxWaitForTheExchangeAndAreNotLost)
{
    Rig r;
    Window w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.top));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    bool closed = false;
    {
        const EventPump::HoldInput exchange(r.pump);
        person::type(w.box, QStringLiteral("12"));
        person::click(w.button);
        ASSERT_TRUE(r.until([&] { return ticks > 3; })) << "timers stopped with the input";
        r.turn();
        EXPECT_EQ(w.box->text(), QString()) << "typed into the window inside the exchange";
        EXPECT_EQ(w.clicks, 0) << "a click ran inside the exchange";
        person::closeBox(&w.top);
        r.turn();
        closed = !w.top.isVisible();
        EXPECT_FALSE(closed) << "the close box acted inside the exchange";
    }
    EXPECT_TRUE(r.until([&] { return w.box->text() == QStringLiteral("12") && w.clicks == 1 && !w.top.isVisible(); }))
        << "typed \"" << w.box->text().toStdString() << "\", " << w.clicks << " clicks, "
        << (w.top.isVisible() ? "the close box was lost" : "closed");
}

TEST(HeldInput, AStepBoundaryLetsTheWaitingInputAndWorkInAndHoldsAgain)
{
    Rig r;
    Window w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.top));
    const EventPump::HoldInput cycle(r.pump);
    int work = 0;
    bool heldInside = true;
    QObject context;
    r.pump.runWhenFree(&context, [&] {
        heldInside = r.pump.inputHeld();
        ++work;
    });
    person::click(w.button);
    r.turn();
    EXPECT_EQ(w.clicks + work, 0);
    r.pump.letInputIn();
    EXPECT_EQ(w.clicks, 1);
    EXPECT_EQ(work, 1);
    EXPECT_FALSE(heldInside) << "the queued work ran while the cycle held the link";
    EXPECT_TRUE(r.pump.inputHeld());
    person::click(w.button);
    r.turn();
    EXPECT_EQ(w.clicks, 1) << "held again after the boundary";
}

TEST(HeldInput, QueuedWorkRunsOnceTheExchangeEndsAndGoesWithItsContext)
{
    Rig r;
    int runs = 0;
    auto gone = std::make_unique<QObject>();
    QObject stays;
    {
        const EventPump::HoldInput exchange(r.pump);
        r.pump.runWhenFree(&stays, [&] { ++runs; });
        r.pump.runWhenFree(gone.get(), [&] { runs += 10; });
        r.turn();
        EXPECT_EQ(runs, 0);
        EXPECT_EQ(r.pump.waitingWork(), 2);
        gone.reset();
    }
    ASSERT_TRUE(queuedWorkRan());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(r.pump.waitingWork(), 0);
}

// One signal says the link came free: from the event loop once the outermost hold ends (never
// inside a hold, never from the end of the exchange itself), and at a step boundary.
TEST(HeldInput, TheLinkSaysOnceWhenItComesFree)
{
    Rig r;
    QSignalSpy free(&EventPump::linkFreeSignal(), &LinkFreeSignal::linkFree);
    bool heldWhenTold = false;
    QObject listener;
    EventPump::onLinkFree(&listener, [&] { heldWhenTold = heldWhenTold || EventPump::inputHeld(); });
    {
        const EventPump::HoldInput cycle(r.pump);
        {
            const EventPump::HoldInput exchange(r.pump);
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
        const EventPump::HoldInput first(r.pump);
    }
    {
        const EventPump::HoldInput second(r.pump);
        r.turn();
        EXPECT_EQ(free.count(), 1);
    }
    ASSERT_TRUE(free.wait(10000));
    EXPECT_EQ(free.count(), 2);

    // A step boundary is a free moment of its own.
    {
        const EventPump::HoldInput cycle(r.pump);
        r.pump.letInputIn();
        EXPECT_EQ(free.count(), 3);
        EXPECT_TRUE(r.pump.inputHeld());
    }
    ASSERT_TRUE(free.wait(10000));
    EXPECT_FALSE(heldWhenTold);
}

// A box waits for a person; the scopes around it hold nothing meanwhile, so the clock runs as it
// did before them, and is held again once the box is answered.
TEST(HeldInput, AnOpenBoxLetsTheSampleClockRun)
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
