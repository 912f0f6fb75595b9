// The box every window writes to the unit through, with real focus changes between windows: what
// the operator typed is committed once, when the box is left inside its window, and nothing else.
#include "operatorhands.h"
#include "person.h"
#include "waits.h"
#include "platform/clock.h"
#include "platform/eventpump.h"
#include "windows/inputgate.h"
#include "windows/leavecommitedit.h"

#include <QApplication>
#include <QComboBox>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace kv;

namespace {

struct TwoBoxes {
    SystemClock clock;
    QtEventPump pump{clock};
    QWidget window;
    LeaveCommitEdit *first = new LeaveCommitEdit(QStringLiteral("txtFirst"), &window);
    LeaveCommitEdit *second = new LeaveCommitEdit(QStringLiteral("txtSecond"), &window);
    QWidget elsewhere; // the main window, or a message box
    QStringList commits;
    QStringList starts; // the text each fresh entry into the first box started from

    TwoBoxes()
    {
        auto *l = new QVBoxLayout(&window);
        l->addWidget(first);
        l->addWidget(second);
        first->showUnitValue(QStringLiteral("25.0"));
        second->showUnitValue(QStringLiteral("12.0"));
        QObject::connect(first, &LeaveCommitEdit::commitRequested, [this] { commits << first->text(); });
        QObject::connect(first, &LeaveCommitEdit::entered, [this] { starts << first->text(); });
        window.show();
        elsewhere.show();
        activate(&window);
        first->setFocus(Qt::TabFocusReason);
        settle();
    }
    static void activate(QWidget *w)
    {
        test::person::activateGesture(w)();
        test::person::delivered();
    }
    void settle() { ASSERT_TRUE(kv::test::loopTurned(pump)); } // the focus changes have been delivered
    // The operator tabs into `box`.
    void tabInto(LeaveCommitEdit *box)
    {
        box->setFocus(Qt::TabFocusReason);
        settle();
    }
};

} // namespace

TEST(LeaveCommitEdit, LeavingTheWindowIsNotLeavingTheBox)
{
    TwoBoxes t;
    ASSERT_TRUE(t.first->hasFocus());
    test::hands::keys(t.first, QStringLiteral("9"));
    TwoBoxes::activate(&t.elsewhere); // the operator clicks the main window
    t.settle();
    EXPECT_TRUE(t.commits.isEmpty()) << "a half-typed value was committed on deactivation";

    TwoBoxes::activate(&t.window); // back: the box has the focus again, its text as typed
    t.settle();
    EXPECT_EQ(t.first->text(), QStringLiteral("9"));
    EXPECT_TRUE(t.commits.isEmpty());

    test::hands::keys(t.first, QStringLiteral("5"));
    t.second->setFocus(Qt::TabFocusReason); // the operator tabs on
    t.settle();
    EXPECT_EQ(t.commits, QStringList{QStringLiteral("95")});
}

// Every way into the box is a fresh entry: its starting text is recorded and selected, however
// the focus came (the window opening with the box focused included).
TEST(LeaveCommitEdit, EveryFreshEntryRecordsAndSelectsItsStartingText)
{
    struct Way {
        const char *what;
        Qt::FocusReason reason;
    };
    const Way ways[] = {{"Tab", Qt::TabFocusReason},
                        {"a click", Qt::MouseFocusReason},
                        {"the window becoming active", Qt::ActiveWindowFocusReason},
                        {"the program", Qt::OtherFocusReason}};
    for (const Way &w : ways) {
        SCOPED_TRACE(w.what);
        TwoBoxes t;
        t.second->setFocus(Qt::TabFocusReason);
        t.settle();
        t.starts.clear();
        if (w.reason == Qt::ActiveWindowFocusReason) {
            t.first->setFocus(Qt::OtherFocusReason);
            TwoBoxes::activate(&t.elsewhere);
            t.settle();
            t.starts.clear();
            TwoBoxes::activate(&t.window);
        } else {
            t.first->setFocus(w.reason);
        }
        t.settle();
        EXPECT_EQ(t.starts, QStringList{QStringLiteral("25.0")});
        EXPECT_EQ(t.first->startText(), QStringLiteral("25.0"));
        test::hands::keys(t.first, QStringLiteral("30"));
        EXPECT_EQ(t.first->text(), QStringLiteral("30")) << "the typed value was appended to the old one";
    }
}

TEST(LeaveCommitEdit, EscPutsBackWhatTheUnitHoldsAndCommitsNothing)
{
    TwoBoxes t;
    test::hands::keys(t.first, QStringLiteral("9"));
    ASSERT_TRUE(t.first->hasEntry());
    test::hands::key(t.first, Qt::Key_Escape);
    EXPECT_EQ(t.first->text(), QStringLiteral("25.0"));
    EXPECT_FALSE(t.first->hasEntry());
    t.second->setFocus(Qt::TabFocusReason);
    t.settle();
    EXPECT_TRUE(t.commits.isEmpty());

    // Without an entry Esc is the window's: the box lets it through.
    t.first->setFocus(Qt::TabFocusReason);
    t.settle();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(t.first, &esc);
    EXPECT_FALSE(esc.isAccepted());
}

// A box passed through without typing commits nothing; Enter commits once and leaving afterwards
// commits nothing more; a refusal's message box taking the activation commits nothing again.
TEST(LeaveCommitEdit, AnEntryIsCommittedOnce)
{
    TwoBoxes t;
    t.second->setFocus(Qt::TabFocusReason);
    t.first->setFocus(Qt::TabFocusReason);
    t.second->setFocus(Qt::TabFocusReason);
    t.settle();
    EXPECT_TRUE(t.commits.isEmpty()) << "passing through the box committed its shown value";

    int messages = 0;
    QObject::connect(t.first, &LeaveCommitEdit::commitRequested, [&] {
        // The refusal's message box takes the activation while the commit runs.
        ++messages;
        TwoBoxes::activate(&t.elsewhere);
        t.settle();
        TwoBoxes::activate(&t.window);
        t.settle();
    });
    t.first->setFocus(Qt::TabFocusReason);
    t.settle();
    test::hands::keys(t.first, QStringLiteral("bad"));
    test::hands::key(t.first, Qt::Key_Return);
    test::hands::key(t.first, Qt::Key_Return);
    t.second->setFocus(Qt::MouseFocusReason);
    t.settle();
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(t.commits, QStringList{QStringLiteral("bad")});
    // Coming back from the message box is no fresh entry: the window's old value stays the unit's.
    EXPECT_FALSE(t.starts.contains(QStringLiteral("bad")));
}

// Coming back into a box whose entry waits for the link is no fresh entry: the text is that entry,
// and its commit still compares itself with what the box showed before it (else it finds nothing
// changed and writes nothing).
TEST(LeaveCommitEdit, BackIntoABoxWhoseEntryWaitsIsNoFreshEntry)
{
    TwoBoxes t;
    {
        const EventPump::TakeLink exchange; // the unit is slow to answer another command
        QTest::keyClicks(t.first, QStringLiteral("4"));
        QTest::keyClick(t.first, Qt::Key_Return);
        t.tabInto(t.second);
        t.starts.clear();
        t.tabInto(t.first);
        EXPECT_TRUE(t.starts.isEmpty()) << "coming back told the window the entry is where the box started";
        EXPECT_EQ(t.first->startText(), QStringLiteral("25.0"));
        EXPECT_TRUE(t.commits.isEmpty());
    }
    EXPECT_TRUE(t.pump.waitUntil([&] { return !t.commits.isEmpty(); }, kv::test::deadlineSeconds(10)));
    EXPECT_EQ(t.commits, QStringList{QStringLiteral("4")});
}

// An entry given with Enter while the unit is slow is written, whatever the operator does in the
// box before its turn: clicks back in, types over it and leaves with the new one.
TEST(LeaveCommitEdit, AnEntryGivenWithEnterIsWrittenWhateverFollowsInTheBox)
{
    TwoBoxes t;
    InputGate::install();
    {
        const EventPump::TakeLink exchange; // the unit is slow to answer another command
        namespace person = test::person;
        for (const char digit : {'4', '1'}) {
            person::click(t.first);
            person::key(t.first, Qt::Key_A, Qt::ControlModifier);
            person::key(t.first, Qt::Key_0 + (digit - '0'), Qt::NoModifier, QString(QLatin1Char(digit)));
            if (digit == '4')
                person::key(t.first, Qt::Key_Return);
        }
        person::click(t.second);
        person::delivered();
        t.settle();
        EXPECT_TRUE(t.commits.isEmpty());
    }
    EXPECT_TRUE(t.pump.waitUntil([&] { return t.commits.size() >= 2; }, kv::test::deadlineSeconds(10)))
        << t.commits.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(t.commits, (QStringList{QStringLiteral("4"), QStringLiteral("1")}));
    EXPECT_EQ(t.first->text(), QStringLiteral("1"));
}

// What the window shows of the unit never overwrites an entry; a box without one shows it, and
// when the operator is in that box, the new value is the one to type over.
TEST(LeaveCommitEdit, TheUnitsValueNeverOverwritesAnEntry)
{
    TwoBoxes t;
    test::hands::keys(t.first, QStringLiteral("3"));
    t.first->showUnitValue(QStringLiteral("26.0"));
    EXPECT_EQ(t.first->text(), QStringLiteral("3"));
    EXPECT_EQ(t.first->unitValue(), QStringLiteral("26.0"));
    test::hands::key(t.first, Qt::Key_Escape);
    EXPECT_EQ(t.first->text(), QStringLiteral("26.0")) << "Esc puts back the latest value of the unit";

    t.starts.clear();
    t.first->showUnitValue(QStringLiteral("27.0"));
    EXPECT_EQ(t.first->text(), QStringLiteral("27.0"));
    EXPECT_EQ(t.first->selectedText(), QStringLiteral("27.0"));
    EXPECT_EQ(t.starts, QStringList{QStringLiteral("27.0")}) << "the new value starts the entry";

    t.second->showUnitValue(QStringLiteral("13.0"));
    EXPECT_EQ(t.second->text(), QStringLiteral("13.0"));
    t.first->resetToUnitValue(QStringLiteral("28.0"));
    EXPECT_EQ(t.first->text(), QStringLiteral("28.0"));
}

// A box whose value is still being read says so and takes no entry: keys typed into it are not an
// entry, and nothing is committed when it is left. Its first value makes it an ordinary box, the
// value selected to type over; an entry already typed is never turned back into "being read".
TEST(LeaveCommitEdit, ABoxBeingReadSaysSoUntilItsFirstValue)
{
    TwoBoxes t;
    t.tabInto(t.second);
    t.first->showBeingRead();
    t.tabInto(t.first);
    EXPECT_TRUE(t.first->beingRead());
    EXPECT_EQ(t.first->text(), QString());
    EXPECT_EQ(t.first->placeholderText(), BeingReadText);
    test::hands::keys(t.first, QStringLiteral("31"));
    EXPECT_EQ(t.first->text(), QString()) << "typed into a box that holds no value yet";
    EXPECT_FALSE(t.first->hasEntry());
    t.tabInto(t.second);
    EXPECT_TRUE(t.commits.isEmpty());

    t.tabInto(t.first);
    t.starts.clear();
    t.first->showUnitValue(QStringLiteral("24.0"));
    EXPECT_FALSE(t.first->beingRead());
    EXPECT_EQ(t.first->placeholderText(), QString());
    EXPECT_EQ(t.first->selectedText(), QStringLiteral("24.0"));
    EXPECT_EQ(t.starts, QStringList{QStringLiteral("24.0")});
    test::hands::keys(t.first, QStringLiteral("31"));
    t.first->showBeingRead(); // the table emptied by a silent read meanwhile
    EXPECT_EQ(t.first->text(), QStringLiteral("31"));
    EXPECT_FALSE(t.first->beingRead());
    t.tabInto(t.second);
    EXPECT_EQ(t.commits, QStringList{QStringLiteral("31")});
}

TEST(LeaveCommitEdit, KeysTypedIntoTheNextBoxWhileTheCommitTalksAreKept)
{
    TwoBoxes t;
    QObject::connect(t.first, &LeaveCommitEdit::commitRequested, [&] {
        // The operator types on while the commit waits for the unit; the commit then shows what
        // the unit holds in every box, as a window's refresh does.
        test::hands::keys(t.second, QStringLiteral("34"));
        t.settle();
        test::hands::keys(t.second, QStringLiteral("5"));
        t.first->showUnitValue(QStringLiteral("7.0"));
        t.second->showUnitValue(QStringLiteral("12.0"));
    });
    test::hands::keys(t.first, QStringLiteral("7"));
    t.second->setFocus(Qt::TabFocusReason);
    t.settle();
    ASSERT_EQ(t.commits, QStringList{QStringLiteral("7")});
    EXPECT_EQ(t.first->text(), QStringLiteral("7.0"));
    EXPECT_EQ(t.second->text(), QStringLiteral("345"));
}

// A box whose entry only Enter takes puts the unit's value back when it is left.
TEST(LeaveCommitEdit, ABoxOnlyEnterCommitsDropsItsEntryWhenLeft)
{
    TwoBoxes t;
    auto *number = new LeaveCommitEdit(QStringLiteral("lblCmdNum"), &t.window, LeaveCommitEdit::Leaving::DropsEntry);
    number->showUnitValue(QStringLiteral("5"));
    number->show();
    int entered = 0;
    QObject::connect(number, &LeaveCommitEdit::commitRequested, [&] { ++entered; });
    number->setFocus(Qt::TabFocusReason);
    t.settle();
    test::hands::keys(number, QStringLiteral("9"));
    t.first->setFocus(Qt::MouseFocusReason);
    t.settle();
    EXPECT_EQ(number->text(), QStringLiteral("5"));
    EXPECT_EQ(entered, 0);
    number->setFocus(Qt::TabFocusReason);
    t.settle();
    test::hands::keys(number, QStringLiteral("9"));
    test::hands::key(number, Qt::Key_Return);
    EXPECT_EQ(entered, 1);
}

// Another control acts when left by the same rule: not when the window is deactivated.
TEST(LeaveCommitEdit, AListActsWhenLeftInsideItsWindowOnly)
{
    TwoBoxes t;
    auto *list = new QComboBox(&t.window);
    list->addItems({QStringLiteral("00"), QStringLiteral("01")});
    list->show();
    int left = 0;
    whenLeftInsideWindow(list, [&] { ++left; });
    list->setFocus(Qt::TabFocusReason);
    t.settle();
    TwoBoxes::activate(&t.elsewhere);
    t.settle();
    EXPECT_EQ(left, 0);
    TwoBoxes::activate(&t.window);
    t.settle();
    ASSERT_TRUE(list->hasFocus());
    t.first->setFocus(Qt::MouseFocusReason);
    t.settle();
    EXPECT_EQ(left, 1);
}
