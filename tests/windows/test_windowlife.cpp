// A window closed, or pressed again, while one of its handlers waits inside a nested event pump.
#include "platform/clock.h"
#include "platform/eventpump.h"
#include "windows/formregistry.h"
#include "windows/windowlife.h"
#include "person.h"
#include "waits.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

struct Pump {
    SystemClock clock;
    QtEventPump pump{clock};
};

class RefusingWindow : public QWidget {
public:
    bool refuse = true;

protected:
    void closeEvent(QCloseEvent *e) override
    {
        if (refuse)
            e->ignore();
        else
            QWidget::closeEvent(e);
    }
};

} // namespace

TEST(WindowLife, ClosedWhileItsHandlerWaitsIsDeletedOnlyAfterTheHandlerReturns)
{
    Pump p;
    QPointer<QWidget> w = new QWidget;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    {
        WindowHandler h(w);
        ASSERT_TRUE(h.entered());
        QTimer::singleShot(0, w, [w] { w->close(); });
        // A nested wait during which deferred deletions run (as an exchange with the unit does).
        ASSERT_TRUE(p.pump.waitUntil([&] { return h.stopped(); }, 10));
        ASSERT_TRUE(loopTurned(p.pump));
        ASSERT_FALSE(w.isNull()) << "the window went while its handler was still running";
        EXPECT_TRUE(h.stopped());
        EXPECT_FALSE(h.windowGone());
    }
    EXPECT_TRUE(p.pump.waitUntil([&] { return w.isNull(); }, 2)) << "the deletion the close asked for was lost";
}

TEST(WindowLife, NestedHandlersKeepTheWindowUntilTheOutermostReturns)
{
    Pump p;
    QPointer<QWidget> w = new QWidget;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    {
        WindowHandler outer(w);
        {
            WindowHandler inner(w);
            w->close();
            ASSERT_TRUE(loopTurned(p.pump));
        }
        ASSERT_TRUE(loopTurned(p.pump));
        ASSERT_FALSE(w.isNull());
    }
    EXPECT_TRUE(p.pump.waitUntil([&] { return w.isNull(); }, 2));
}

TEST(WindowLife, ASecondPressOfARunningCommandIsRefused)
{
    QWidget w;
    WindowHandler first(&w, command::cmdRefresh);
    ASSERT_TRUE(first.entered());
    {
        WindowHandler again(&w, command::cmdRefresh);
        EXPECT_FALSE(again.entered());
        WindowHandler other(&w, command::cmdTestTerminal);
        EXPECT_TRUE(other.entered());
        WindowHandler unnamed(&w);
        EXPECT_TRUE(unnamed.entered());
    }
    EXPECT_EQ(WindowLife::of(&w)->running(), 1) << "a refused press must not count as running";
    EXPECT_TRUE(WindowLife::of(&w)->isRunning(command::cmdRefresh));
}

TEST(WindowLife, ARefusedCloseDoesNotStopTheHandlerAndShowingAgainClearsAClose)
{
    RefusingWindow w;
    w.show();
    WindowHandler h(&w);
    w.close();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(h.stopped());

    w.refuse = false;
    w.close();
    EXPECT_TRUE(h.stopped());
    w.show();
    EXPECT_FALSE(h.stopped());
}

TEST(WindowLife, ADeletedWindowIsSeenAsGone)
{
    auto *w = new QWidget;
    WindowHandler h(w);
    delete w; // a parent going at shutdown cannot be held off
    EXPECT_TRUE(h.windowGone());
    EXPECT_TRUE(h.stopped());
}

TEST(WindowLife, AnActionWaitsForTheRunningExchangeAndIsDroppedWithItsWindow)
{
    Pump p;
    int runs = 0;
    QWidget w;
    w.show();
    queueOwnWork(&w, [&] { ++runs; });
    ASSERT_TRUE(p.pump.waitUntil([&] { return runs == 1; }, 2)) << "a free link runs the action from the event loop";

    bool heldWhenRun = true;
    {
        const EventPump::TakeLink exchange;
        queueOwnWork(&w, [&] { heldWhenRun = p.pump.linkTaken(); ++runs; });
        ASSERT_TRUE(loopTurned(p.pump));
        EXPECT_EQ(runs, 1) << "ran inside the exchange";
    }
    ASSERT_TRUE(p.pump.waitUntil([&] { return runs == 2; }, 2));
    EXPECT_FALSE(heldWhenRun);

    auto *gone = new QWidget;
    gone->show();
    {
        const EventPump::TakeLink exchange;
        queueOwnWork(gone, [&] { ++runs; });
        gone->close();
    }
    ASSERT_TRUE(queuedWorkRan());
    delete gone;
    ASSERT_TRUE(queuedWorkRan());
    EXPECT_EQ(runs, 2) << "the action of a closed window ran";
}

// The close box given while an exchange waits, with the window's own reads queued behind that
// exchange: the close is a person's, and goes first, so the reads of the closed window never run.
TEST(WindowLife, ACloseGivenWhileTheWindowsOwnWorkWaitsGoesFirstAndDropsIt)
{
    Pump p;
    QWidget w;
    w.show();
    WindowLife *life = WindowLife::of(&w);
    int reads = 0;
    {
        const EventPump::TakeLink exchange;
        queueOwnWork(&w, [&] { ++reads; });
        person::closeBox(&w);
        ASSERT_TRUE(p.pump.waitUntil([&] { return life->closed(); }, 5)) << "the close box was lost";
        EXPECT_TRUE(w.isVisible()) << "closed inside the exchange's wait";
    }
    ASSERT_TRUE(p.pump.waitUntil([&] { return !w.isVisible(); }, 5)) << "the close waited for nothing";
    ASSERT_TRUE(queuedWorkRan());
    EXPECT_EQ(reads, 0) << "the closed window's own reads ran";
}

// An entry given in a window another owns, while a sequence holds the link: the owner's close
// (the main window's: the program's end) waits behind it, and the entry runs with the owner still up.
TEST(WindowLife, ClosingAnOwnerWaitsForTheEntriesGivenInTheWindowsItOwns)
{
    Pump p;
    QWidget owner;
    owner.show();
    auto *tool = new QWidget(&owner, Qt::Window);
    tool->show();
    QStringList ran;
    {
        const EventPump::OwnLink sequence;
        personGives(tool, Entry::AtOnce,
                    [&] { ran << (owner.isVisible() ? QStringLiteral("before the close") : QStringLiteral("after it")); });
        EXPECT_FALSE(owner.close()) << "the owner closed ahead of the entry given before";
        EXPECT_TRUE(owner.isVisible());
    }
    ASSERT_TRUE(p.pump.waitUntil([&] { return !owner.isVisible(); }, 5)) << "the close was lost";
    EXPECT_EQ(ran, QStringList{QStringLiteral("before the close")});
}

// A click whose handler waits (as for the unit) while the window's close box is given: the window
// closes, and is deleted only once the handler has returned, which still finds it.
TEST(WindowLife, AWindowClosedWhileAClicksHandlerWaitsOutlivesTheHandler)
{
    Pump p;
    QPointer<QWidget> w = new QWidget;
    w->setAttribute(Qt::WA_DeleteOnClose);
    auto *button = new QPushButton(QStringLiteral("Dryer"), w);
    WindowLife::of(w);
    w->show();
    bool foundAfterTheWait = false;
    bool answered = false;
    QObject::connect(button, &QPushButton::clicked, [&] {
        // The close box while the handler waits for the unit's answer, which comes after it.
        QTimer::singleShot(0, w, [&] {
            w->close();
            QTimer::singleShot(0, [&] { answered = true; });
        });
        EXPECT_TRUE(p.pump.waitUntil([&] { return answered; }, 5));
        foundAfterTheWait = !w.isNull();
        if (w)
            w->unsetCursor();
    });
    // From the program's own event loop, as a person's click comes.
    QEventLoop program;
    QTimer::singleShot(0, &program, [&] {
        QTest::mouseClick(button, Qt::LeftButton);
        program.quit();
    });
    program.exec();
    EXPECT_TRUE(foundAfterTheWait) << "the window was deleted under the click's handler";
    EXPECT_TRUE(p.pump.waitUntil([&] { return w.isNull(); }, 5)) << "the deletion the close asked for was lost";
}

namespace {

// Deletes itself in its close event, as a window with work to end on its close does.
class GoesInItsCloseEvent : public QWidget {
protected:
    void closeEvent(QCloseEvent *e) override
    {
        setAttribute(Qt::WA_DeleteOnClose);
        e->accept();
    }
};

} // namespace

// A window of the catalogue closed while its handler waits and shown again through the catalogue
// in that wait: what is shown is on the screen once the handler has returned, and stays.
TEST(WindowCatalogue, AWindowShownAgainWhileTheClosedOneWaitsForItsHandlerStays)
{
    struct Case {
        const char *name;
        std::function<QWidget *()> build;
        bool goes; // the closed window is deleted: the showing builds another
    };
    const Case cases[] = {
        {"deletes itself on close", [] {
             auto *w = new QWidget;
             w->setAttribute(Qt::WA_DeleteOnClose);
             return w;
         }, true},
        {"deletes itself in its close event", [] { return new GoesInItsCloseEvent; }, true},
        {"stays after its close", [] { return new QWidget; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pump p;
        FormRegistry forms;
        forms.registerForm(form::Schedule, c.build);
        QPointer<QWidget> closed = forms.showForm(form::Schedule);
        ASSERT_TRUE(closed);
        QPointer<QWidget> shown;
        {
            WindowHandler h(closed);
            QTimer::singleShot(0, closed, [closed] { closed->close(); });
            ASSERT_TRUE(p.pump.waitUntil([&] { return !closed->isVisible(); }, 10));
            shown = forms.showForm(form::Schedule);
        }
        ASSERT_TRUE(loopTurned(p.pump));
        ASSERT_TRUE(shown) << "the window shown went with the one closed";
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(forms.form(form::Schedule), shown.data());
        EXPECT_EQ(shown == closed, !c.goes);
        if (c.goes)
            EXPECT_TRUE(p.pump.waitUntil([&] { return closed.isNull(); }, 2)) << "the closed window was never deleted";
        forms.deleteAll();
    }
}

// Rights applied while windows stand reach each window built, shown or hidden, at once; a window
// closed for good hears nothing.
TEST(WindowCatalogue, RightsChangedReachEveryWindowBuilt)
{
    struct Hears : QWidget {
        int heard = 0;
        bool event(QEvent *e) override
        {
            if (e->type() == RightsChangedEvent())
                ++heard;
            return QWidget::event(e);
        }
    };
    FormRegistry forms;
    for (Form f : {form::Schedule, form::Setpoints, form::Tune})
        forms.registerForm(f, [] { return new Hears; });
    auto *shown = static_cast<Hears *>(forms.showForm(form::Schedule));
    auto *hidden = static_cast<Hears *>(forms.loadForm(form::Setpoints));
    QPointer<QWidget> gone = forms.showForm(form::Tune);
    ASSERT_TRUE(forms.unloadForm(form::Tune));
    WindowRegistry &rights = forms;
    rights.rightsChanged();
    EXPECT_EQ(shown->heard, 1);
    EXPECT_EQ(hidden->heard, 1);
    if (gone)
        EXPECT_EQ(static_cast<Hears *>(gone.data())->heard, 0);
    forms.deleteAll();
}
