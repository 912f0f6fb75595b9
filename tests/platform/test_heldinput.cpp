// The operator's input while the program talks to the unit: held with the window system during
// an exchange, handed over at a step boundary or at the end, never dropped; work queued meanwhile
// waits the same way; a box never holds the sample clock.
#include "person.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "platform/msgbox.h"
#include "platform/pollingoff.h"
#include "platform/sampletimer.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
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
    void run(double seconds) { pump.waitUntil(nullptr, seconds); }
};

} // namespace

TEST(HeldInput, KeysClicksAndTheCloseBoxWaitForTheExchangeAndAreNotLost)
{
    Rig r;
    Window w;
    r.run(0.1);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    bool closed = false;
    {
        const EventPump::HoldInput exchange(r.pump);
        person::type(w.box, QStringLiteral("12"));
        person::click(w.button);
        r.run(0.3);
        EXPECT_EQ(w.box->text(), QString()) << "typed into the window inside the exchange";
        EXPECT_EQ(w.clicks, 0) << "a click ran inside the exchange";
        EXPECT_GT(ticks, 3) << "timers stopped with the input";
        person::closeBox(&w.top);
        r.run(0.1);
        closed = !w.top.isVisible();
        EXPECT_FALSE(closed) << "the close box acted inside the exchange";
    }
    r.run(0.3);
    EXPECT_EQ(w.box->text(), QStringLiteral("12"));
    EXPECT_EQ(w.clicks, 1);
    EXPECT_FALSE(w.top.isVisible()) << "the close box was lost";
}

TEST(HeldInput, AStepBoundaryLetsTheWaitingInputAndWorkInAndHoldsAgain)
{
    Rig r;
    Window w;
    r.run(0.1);
    const EventPump::HoldInput cycle(r.pump);
    int work = 0;
    bool heldInside = true;
    QObject context;
    r.pump.runWhenFree(&context, [&] {
        heldInside = r.pump.inputHeld();
        ++work;
    });
    person::click(w.button);
    r.run(0.2);
    EXPECT_EQ(w.clicks + work, 0);
    r.pump.letInputIn();
    EXPECT_EQ(w.clicks, 1);
    EXPECT_EQ(work, 1);
    EXPECT_FALSE(heldInside) << "the queued work ran while the cycle held the link";
    EXPECT_TRUE(r.pump.inputHeld());
    person::click(w.button);
    r.run(0.2);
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
        r.run(0.2);
        EXPECT_EQ(runs, 0);
        EXPECT_EQ(r.pump.waitingWork(), 2);
        gone.reset();
    }
    r.run(0.2);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(r.pump.waitingWork(), 0);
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
            QTimer::singleShot(100, [&] { onDuringBox = timer1.isEnabled(); });
            dialogs.queueAnswer(Msg::Ok, 300);
            MsgBox(dialogs, QStringLiteral("Nothing was changed."));
            EXPECT_FALSE(timer1.isEnabled()) << "the scopes hold again after the box";
        }
        EXPECT_EQ(onDuringBox, onBefore);
        EXPECT_EQ(timer1.isEnabled(), onBefore);
    }
}
