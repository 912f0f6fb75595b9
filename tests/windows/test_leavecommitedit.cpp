// Boxes that commit when the operator leaves them, with real focus changes between windows.
#include "platform/clock.h"
#include "platform/eventpump.h"
#include "windows/leavecommitedit.h"

#include <QApplication>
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

    TwoBoxes()
    {
        auto *l = new QVBoxLayout(&window);
        l->addWidget(first);
        l->addWidget(second);
        QObject::connect(first, &LeaveCommitEdit::commitRequested, [this] { commits << first->text(); });
        window.show();
        elsewhere.show();
        activate(&window);
        first->setFocus(Qt::TabFocusReason);
        settle();
    }
    static void activate(QWidget *w)
    {
        w->activateWindow();
        QApplication::setActiveWindow(w);
    }
    void settle() { pump.waitUntil([] { return false; }, 0.05); }
};

} // namespace

TEST(LeaveCommitEdit, LeavingTheWindowIsNotLeavingTheBox)
{
    TwoBoxes t;
    ASSERT_TRUE(t.first->hasFocus());
    QTest::keyClicks(t.first, QStringLiteral("9"));
    TwoBoxes::activate(&t.elsewhere); // the operator clicks the main window
    t.settle();
    EXPECT_TRUE(t.commits.isEmpty()) << "a half-typed value was committed on deactivation";

    TwoBoxes::activate(&t.window); // back: the box has the focus again, its text as typed
    t.settle();
    EXPECT_EQ(t.first->text(), QStringLiteral("9"));
    EXPECT_TRUE(t.commits.isEmpty());

    QTest::keyClicks(t.first, QStringLiteral("5"));
    t.second->setFocus(Qt::TabFocusReason); // the operator tabs on
    t.settle();
    EXPECT_EQ(t.commits, QStringList{QStringLiteral("95")});
}

TEST(LeaveCommitEdit, ARefusalThatShowsAMessageCommitsOnce)
{
    TwoBoxes t;
    int messages = 0;
    QObject::connect(t.first, &LeaveCommitEdit::commitRequested, [&] {
        // The refusal's message box takes the activation while the commit runs.
        ++messages;
        TwoBoxes::activate(&t.elsewhere);
        t.settle();
        TwoBoxes::activate(&t.window);
        t.settle();
    });
    QTest::keyClicks(t.first, QStringLiteral("bad"));
    QTest::keyClick(t.first, Qt::Key_Return);
    t.second->setFocus(Qt::MouseFocusReason);
    t.settle();
    // Enter committed once; leaving commits again (as it always has), each with one message.
    EXPECT_EQ(messages, 2);
    EXPECT_EQ(t.commits.size(), 2);
}

TEST(LeaveCommitEdit, KeysTypedIntoTheNextBoxWhileTheCommitTalksAreKept)
{
    TwoBoxes t;
    t.second->setText(QStringLiteral("12.0"));
    QObject::connect(t.first, &LeaveCommitEdit::commitRequested, [&] {
        // The operator types on while the commit waits for the unit.
        QTest::keyClicks(t.second, QStringLiteral("34"));
        t.settle();
        QTest::keyClicks(t.second, QStringLiteral("5"));
    });
    QTest::keyClicks(t.first, QStringLiteral("7"));
    t.second->setFocus(Qt::TabFocusReason);
    t.settle();
    ASSERT_EQ(t.commits, QStringList{QStringLiteral("7")});
    EXPECT_EQ(t.second->text(), QStringLiteral("345"));
}
