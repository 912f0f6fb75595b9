// The windows over their logic: keys typed into a box reach the set-point flags and commits,
// the statistics bars and the self-closing question.
#include "operatorhands.h"
#include "waits.h"
#include "operator/alarmwindow.h"
#include "operator/currentdatawindow.h"
#include "nullhooks.h"
#include "operatorrig.h"
#include "graph/screenmemory.h"
#include "operator/tunewindow.h"
#include "windows/windowlife.h"
#include "platform/clock.h"
#include "platform/eventpump.h"

#include <QApplication>
#include <memory>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include "windows/windowlife.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <coroutine>
#include <utility>

using namespace kv;
using namespace kv::test;

namespace {

// The event goes straight to the widget, so its focus handling runs before this returns and does
// not depend on the window being active or on the platform granting focus.
void focusIn(QWidget *w)
{
    QFocusEvent e(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(w, &e);
}

// Real focus is not moved. A test sends this after Enter to play the operator leaving the box,
// which is the second chance for the same text to be committed.
void focusOut(QWidget *w)
{
    QFocusEvent e(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &e);
}

} // namespace

// One answer is queued for two questions. The first takes the Cancel and reports that the window
// stays; the second finds the queue empty, which counts as a question that ran out, so it reports
// false.
TEST(OperatorWindows, SelfClosingQuestion)
{
    OperatorRig rig;
    rig.dialogs.queueAnswer(Msg::Cancel);
    EXPECT_TRUE(AskKeepWindowOpen(rig.dialogs, QStringLiteral("Tune")));
    EXPECT_FALSE(AskKeepWindowOpen(rig.dialogs, QStringLiteral("Alarm"))); // left unanswered: closes
    const auto m = rig.dialogs.messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].prompt, QStringLiteral("The Tune window is closing. Click cancel if you wish for it to remain open."));
    EXPECT_EQ(m[1].prompt, QStringLiteral("The Alarm window is closing. Click cancel if you wish for it to remain open."));
    EXPECT_EQ(m[0].title, QStringLiteral("Kelm Vantrel"));
    EXPECT_EQ(m[0].style, 65);
    EXPECT_EQ(m[0].timeoutSeconds, 10);
}

TEST(OperatorWindows, TypingInCurrentDataCommitsOnEnterOnce)
{
    OperatorRig rig;
    // The table is filled before the window is built, because the box is expected to hold this
    // value straight after construction.
    rig.state.setPoints.loops[0].SetPoint = QStringLiteral("23.5");
    auto *w = new CurrentDataWindow(rig.parts(), nullptr);
    EXPECT_EQ(w->objectName(), formName(form::Setpoints));
    EXPECT_TRUE(rig.acq.PollSetPoints);
    auto *box = w->findChild<QLineEdit *>(QStringLiteral("txtair"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("23.5"));

    focusIn(box);
    // Selecting the old text makes the typed keys replace it; without this, 26 would be added to
    // the 23.5 already there.
    box->selectAll();
    hands::keys(box, QStringLiteral("26"));
    EXPECT_TRUE(rig.acq.SetPointEditing);
    // A refresh while typing leaves the box alone.
    rig.state.setPoints.loops[0].SetPoint = QStringLiteral("24.0");
    // Refresh and render are called by hand, so the check needs no timer. The table now says 24.0,
    // and the box must keep the half-typed 26 because editing is flagged.
    w->logic().refresh();
    w->render();
    EXPECT_EQ(box->text(), QStringLiteral("26"));

    // Enter commits and the focus loss that follows could commit again. Taking the sent commands
    // after both shows that one went out. The typed 26 is brought to one decimal in the command
    // and in the box alike.
    hands::key(box, Qt::Key_Return);
    focusOut(box);
    EXPECT_EQ(rig.takeSent(), QStringList{"=AS 26.0"});
    EXPECT_EQ(box->text(), QStringLiteral("26.0"));
    EXPECT_FALSE(rig.acq.SetPointEditing);

    hands::closeBox(w);
    // Deferred deletions need an event loop to run, and a test body has none turning, so they are
    // delivered here by hand. The window must not be touched after this line.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(rig.acq.PollSetPoints);
}

TEST(OperatorWindows, TuneBarsAndLoops)
{
    OperatorRig rig;
    ScreenMemory memory;
    // The mode is set before construction, since the caption and the damper button are checked
    // without any refresh in between.
    test::writableUnit(rig.state).ControlMode = QStringLiteral("Slow Damper Mode");
    auto *w = new TuneWindow(rig.parts(), &memory, nullHooks<TunePickHooks>(), nullptr);
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("Tune - Slow Damper Mode")));
    auto *ntime = w->findChild<QScrollBar *>(QStringLiteral("vsbNtime"));
    auto *hours = w->findChild<QScrollBar *>(QStringLiteral("vsbHours"));
    auto *label = w->findChild<QLabel *>(QStringLiteral("lblNtime"));
    ASSERT_TRUE(ntime && hours && label);
    EXPECT_EQ(ntime->value(), -60);
    // The bars hold negative minutes. 7199 minutes contain 119 whole hours, so the other bar lands
    // on 119 x 60 = 7140, and the label gives 7140 / 1440 = 4.96 days.
    hours->setValue(-7199);
    EXPECT_EQ(ntime->value(), -7140);
    EXPECT_EQ(label->text(), QStringLiteral("4.96 days"));
    EXPECT_EQ(w->vsbNtime(), -7140);

    auto *damper = w->findChild<QRadioButton *>(QStringLiteral("optDamper"));
    ASSERT_NE(damper, nullptr);
    // isHidden reports whether the widget itself was hidden. isVisible would be no use here,
    // because it is false for children of a window that has not been shown.
    EXPECT_FALSE(damper->isHidden());
    damper->click();
    EXPECT_EQ(w->logic().view().loop, TuneLoop::Damper);
    EXPECT_FALSE(w->findChild<QLineEdit *>(QStringLiteral("txtsetpoint"))->isEnabled());
    EXPECT_TRUE(w->findChild<QLineEdit *>(QStringLiteral("txtMA"))->isHidden());
    hands::closeBox(w);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(rig.acq.PollSetPoints);
}

// Tune is on screen before it reads anything: the control mode, then the set-point table query by
// query, and the values read show as they come. A window closed before its reads began makes
// none of them, and one closed while a read is awaited makes no further read.
TEST(OperatorWindows, TuneReadsOnceItShows)
{
    OperatorRig rig;
    ScreenMemory memory;
    QStringList made;
    // A read held open until the test lets it end, as a reply that has not come yet.
    std::coroutine_handle<> waiter;
    // An awaitable that is never ready: awaiting it suspends the read and hands its coroutine
    // handle to the test, which alone decides when the read goes on.
    struct Pending {
        std::coroutine_handle<> *waiter;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) const noexcept { *waiter = h; }
        void await_resume() const noexcept {}
    };
    // Query numbers start at 0, so -1 matches none and no read is held until the test sets another
    // number.
    int holdAt = -1;
    TuneReads reads;
    reads.controlMode = [&made]() -> QCoro::Task<> {
        made << QStringLiteral("mode");
        co_return;
    };
    // Each query returns the number of the next one and -1 ends the chain: 0, 1, 2, 3, then stop.
    // Query 1 also fills in the band, so a box showing 4.50 proves that values read reach the
    // window.
    reads.setPoint = [&made, &rig, &waiter, &holdAt](int next) -> QCoro::Task<int> {
        made << QString::number(next);
        if (next == holdAt)
            co_await Pending{&waiter};
        if (next == 1)
            rig.state.setPoints.loops[0].ControlBand = QStringLiteral("4.50");
        co_return next < 3 ? next + 1 : -1;
    };
    // QPointer turns null when the window is destroyed, which lets the end of the test check the
    // deletion without touching freed memory.
    QPointer<TuneWindow> w = new TuneWindow(rig.parts(), &memory, nullHooks<TunePickHooks>(), nullptr, reads);
    w->show();
    EXPECT_TRUE(made.isEmpty()) << "read before it was on screen";
    auto *band = w->findChild<QLineEdit *>(QStringLiteral("txtP"));
    ASSERT_TRUE(band);
    EXPECT_TRUE(band->text().isEmpty());
    // Showing the window only queues the reads; they run when the event loop turns here.
    ASSERT_TRUE(queuedWorkRan());
    EXPECT_EQ(made, QStringList({"mode", "0", "1", "2", "3"}));
    EXPECT_EQ(band->text(), QStringLiteral("4.50")) << "the value read is not shown";
    EXPECT_TRUE(rig.timer.isEnabled());
    hands::closeBox(w);

    made.clear();
    QPointer<TuneWindow> closed = new TuneWindow(rig.parts(), &memory, nullHooks<TunePickHooks>(), nullptr, reads);
    closed->show();
    // The close comes before the loop has turned, so the queued start of the reads finds a window
    // already closed and must do nothing.
    hands::closeBox(closed);
    ASSERT_TRUE(queuedWorkRan());
    EXPECT_TRUE(made.isEmpty()) << "read for a window that was closed";

    holdAt = 1;
    QPointer<TuneWindow> mid = new TuneWindow(rig.parts(), &memory, nullHooks<TunePickHooks>(), nullptr, reads);
    mid->show();
    ASSERT_TRUE(queuedWorkRan());
    EXPECT_EQ(made, QStringList({"mode", "0", "1"}));
    // Resuming a null handle is undefined, so the test stops here if the read never suspended.
    ASSERT_TRUE(waiter) << "the read did not wait for its reply";
    hands::closeBox(mid);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(mid) << "the close waited for the read";
    // The handle is cleared before the resume, because the coroutine runs on to its end and the
    // old handle must not be used again. Query 1 then returns 2, and with its window gone nobody
    // may ask for query 2.
    std::exchange(waiter, nullptr).resume();
    ASSERT_TRUE(queuedWorkRan());
    EXPECT_EQ(made, QStringList({"mode", "0", "1"})) << "read on for a window that was closed";

    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    EXPECT_FALSE(closed);
}

TEST(OperatorWindows, AlarmWindowShowsTheBlock)
{
    OperatorRig rig;
    rig.unit.setPanelByte(0xB614, 0xC0);
    // The word holds hundredths: hex 1F40 is 8000, shown as 80.00.
    rig.unit.writePanel(0xB619, "1F40");
    rig.state.StatusWord = QStringLiteral("0000");
    auto *w = new AlarmWindow(rig.parts(), [] { return QString(); }, nullptr);
    w->open();
    QCoreApplication::sendPostedEvents(); // it reads once the link is free
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("lblCh2"))->text(), QStringLiteral("RH"));
    EXPECT_TRUE(w->findChild<QRadioButton *>(QStringLiteral("optAirLimits"))->isChecked());
    EXPECT_FALSE(w->findChild<QWidget *>(QStringLiteral("frmAirLimits"))->isHidden());
    EXPECT_TRUE(w->findChild<QWidget *>(QStringLiteral("frmAirDeviation"))->isHidden());
    EXPECT_EQ(w->findChild<QLineEdit *>(QStringLiteral("txtAirUpperLimit"))->text(), QStringLiteral("80.00"));
    auto *list = w->findChild<QListWidget *>(QStringLiteral("lstAlarmCondition"));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("No Alarms"));
    // Drops the commands that opening the window sent, so the next check sees only those of the
    // click.
    rig.takeSent();

    // Choosing deviation for air: the byte written, then its audit entry.
    w->findChild<QRadioButton *>(QStringLiteral("optAirDeviation"))->click();
    EXPECT_EQ(rig.audit.entries, QStringList{"Air Alarm Deviation selected."});
    // The byte is read before it is written so that its other bits survive: C0 becomes 80, with
    // only bit 40 cleared.
    EXPECT_EQ(rig.takeSent(), (QStringList{"?MM B614", "=MM B614 80"}));
    EXPECT_FALSE(w->findChild<QWidget *>(QStringLiteral("frmAirDeviation"))->isHidden());

    // Typed text outlives the flash timer's redraw; Enter writes it.
    auto *dev = w->findChild<QLineEdit *>(QStringLiteral("txtAirDeviation"));
    focusIn(dev);
    dev->selectAll();
    QTest::keyClicks(dev, QStringLiteral("4"));
    w->render();
    EXPECT_EQ(dev->text(), QStringLiteral("4"));
    QTest::keyClick(dev, Qt::Key_Return);
    // Hundredths again: 4 is 400, which is hex 0190. The box is then redrawn with two decimals.
    EXPECT_EQ(rig.takeSent(), QStringList{"=MM B615 0190"});
    EXPECT_EQ(dev->text(), QStringLiteral("4.00"));
    delete w;
}

TEST(OperatorWindows, SelfClosingWaitsForHandlersAndExchanges)
{
    SystemClock clock;
    QtEventPump pump(clock);
    QWidget w;
    w.show();
    // Both guards are held by pointer so the test can release them one at a time. The handler is
    // declared after the window, so a failed ASSERT that returns early destroys it first.
    auto handler = std::make_unique<WindowHandler>(&w);
    auto exchange = std::make_unique<EventPump::TakeLink>();
    queueOwnClose(&w);
    ASSERT_TRUE(loopTurned(pump));
    EXPECT_TRUE(w.isVisible()); // an exchange waits for its reply
    // With the exchange over, the handler is the only thing left holding the close back.
    exchange.reset();
    ASSERT_TRUE(queuedWorkRan());
    EXPECT_TRUE(w.isVisible()); // a handler of the window still runs
    handler.reset();
    // Closed by the handler's return, before anything queued after it: nothing looks again later.
    ASSERT_TRUE(queuedWorkRan());
    EXPECT_FALSE(w.isVisible());
}
