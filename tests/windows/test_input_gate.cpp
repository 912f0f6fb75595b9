// The input gate holds what a person does while an exchange waits for the unit, for a window that
// knows nothing of it: a plain button, a shortcut, a close box. Typing stays live, and what acts
// later sees the window as it was when the person acted. Input goes through the window system.
#include "person.h"
#include "tripwire.h"
#include "waits.h"

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "platform/eventpump.h"
#include "windows/inputgate.h"
#include "windows/leavecommitedit.h"
#include "windows/windowlife.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <functional>

using namespace kv;
using namespace kv::test;

namespace {

// A window written without knowing of actions: its handlers run where its events arrive.
struct PlainWindow : QWidget {
    QLineEdit *box = new QLineEdit(this);
    LeaveCommitEdit *entry = new LeaveCommitEdit(QStringLiteral("entry"), this);
    QCheckBox *option = new QCheckBox(QStringLiteral("Option"), this);
    QPushButton *button = new QPushButton(QStringLiteral("Act"), this);
    QAction *shortcut = new QAction(this);
    PlainWindow()
    {
        auto *l = new QVBoxLayout(this);
        l->addWidget(box);
        l->addWidget(entry);
        l->addWidget(option);
        l->addWidget(button);
        shortcut->setShortcut(QKeySequence(Qt::Key_F7));
        addAction(shortcut);
        InputGate::install();
        WindowLife::of(this);
    }
};

struct GateRig {
    SystemClock clock;
    QtEventPump pump{clock};
    PlainWindow w;
    // What the handlers saw when they ran.
    struct Run {
        bool linkTaken;
        QString box;
        bool option;
    };
    std::vector<Run> runs;

    GateRig()
    {
        const auto record = [this] {
            runs.push_back({EventPump::linkTaken(), w.box->text(), w.option->isChecked()});
        };
        QObject::connect(w.button, &QPushButton::clicked, &w, record);
        QObject::connect(w.shortcut, &QAction::triggered, &w, record);
        // Each rig's window elsewhere: two clicks at one place in quick succession are a double click.
        static int rigs = 0;
        ++rigs;
        w.move(30 * (rigs % 10), 40 * (rigs % 10));
        w.show();
        person::activateGesture(&w)();
        person::delivered();
        EXPECT_TRUE(waitFor([this] { return w.isVisible() && QApplication::activeWindow() == &w; }));
    }
    // An exchange holds the link while the person's input, already given, is delivered in its wait.
    void exchangeWhile(const std::function<void()> &inWait, const std::function<bool()> &until)
    {
        const EventPump::TakeLink taken(pump);
        if (inWait)
            inWait();
        EXPECT_TRUE(pump.waitUntil(until, deadlineSeconds(10)));
    }
    bool turned() { return loopTurned(pump, 20); }
};

} // namespace

TEST(InputGate, ActingInputWaitsForTheLinkAndRunsOutsideTheExchange)
{
    struct Case {
        const char *name;
        std::function<void(GateRig &)> give;
    };
    const Case cases[] = {
        {"click", [](GateRig &r) { person::click(r.w.button); }},
        {"space on the focused button", [](GateRig &r) {
             r.w.button->setFocus();
             person::key(r.w.button, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
         }},
        {"shortcut", [](GateRig &r) { person::key(&r.w, Qt::Key_F7); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GateRig r;
        r.exchangeWhile([&] { c.give(r); }, [&] { return r.turned(); });
        EXPECT_TRUE(r.runs.empty()) << "ran inside the exchange's wait";
        ASSERT_TRUE(actionsSettled());
        ASSERT_EQ(r.runs.size(), 1u);
        EXPECT_FALSE(r.runs[0].linkTaken);
    }
}

TEST(InputGate, TypingIsLiveAndTheActionSeesTheWindowAsItWasGiven)
{
    GateRig r;
    r.w.box->setText(QStringLiteral("25.0"));
    r.exchangeWhile([&] {
        person::click(r.w.button);
        // After the click, before its turn: the person goes on typing and ticks the option.
        person::click(r.w.box);
        person::key(r.w.box, Qt::Key_End);
        person::type(r.w.box, QStringLiteral("5"));
        person::click(r.w.option, QPoint(8, r.w.option->height() / 2));
    }, [&] { return r.w.box->text() == QStringLiteral("25.05"); });
    EXPECT_EQ(r.w.box->text(), QStringLiteral("25.05")) << "typing shows at once";
    EXPECT_FALSE(r.w.option->isChecked()) << "the option's click is an action too";
    ASSERT_TRUE(actionsSettled());
    ASSERT_EQ(r.runs.size(), 1u);
    EXPECT_EQ(r.runs[0].box, QStringLiteral("25.0")) << "the action read the box as it was at the click";
    EXPECT_FALSE(r.runs[0].option);
    EXPECT_EQ(r.w.box->text(), QStringLiteral("25.05")) << "what was typed since stays the person's";
    EXPECT_TRUE(r.w.option->isChecked());
}

TEST(InputGate, CloseBoxWaitsForTheLinkAndForTheEntriesGivenBeforeIt)
{
    GateRig r;
    QStringList order;
    QObject::connect(r.w.entry, &LeaveCommitEdit::commitRequested, &r.w, [&] { order << r.w.entry->text(); });
    QObject::connect(r.w.button, &QPushButton::clicked, &r.w, [&] { order << QStringLiteral("click"); });
    r.w.entry->setFocus();
    r.exchangeWhile([&] {
        person::type(r.w.entry, QStringLiteral("40"));
        person::key(r.w.entry, Qt::Key_Return);
        person::click(r.w.button);
        person::closeBox(&r.w);
    }, [&] { return r.turned(); });
    EXPECT_TRUE(r.w.isVisible()) << "closed inside the exchange's wait";
    EXPECT_TRUE(order.isEmpty());
    ASSERT_TRUE(actionsSettled());
    EXPECT_EQ(order, (QStringList{QStringLiteral("40"), QStringLiteral("click")}));
    EXPECT_FALSE(r.w.isVisible()) << "closed once what was given before it ran";
}

TEST(InputGate, ABoxShownAboveTheExchangeIsAnsweredAtOnce)
{
    GateRig r;
    QDialog box(&r.w);
    box.setModal(true);
    auto *ok = new QPushButton(QStringLiteral("OK"), &box);
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
    {
        // The exchange's own code shows it and waits for the answer.
        const EventPump::TakeLink taken(r.pump);
        box.show();
        ASSERT_TRUE(r.pump.waitUntil([&] { return box.isVisible() && box.windowHandle() && box.windowHandle()->isExposed(); },
                                     deadlineSeconds(10)));
        person::click(ok);
        EXPECT_TRUE(r.pump.waitUntil([&] { return !box.isVisible(); }, deadlineSeconds(10)))
            << "the box's own button waited behind the exchange it stands on";
    }
}

TEST(InputGate, ABoxOpenedInsideAnExchangesWaitTripsTheWire)
{
    GateRig r;
    ScriptedDialogs dialogs;
    // Focus is live, so a handler on it runs inside the wait: the one kind of input the gate lets by.
    QObject::connect(r.w.entry, &LeaveCommitEdit::entered, &r.w, [&] { MsgBox(dialogs, QStringLiteral("planted")); });
    expectNestedExchanges(1);
    const int before = EventPump::nestedExchanges();
    r.exchangeWhile([&] { person::click(r.w.entry); }, [&] { return dialogs.records().size() == 1; });
    EXPECT_EQ(EventPump::nestedExchanges() - before, 1);
    EXPECT_TRUE(EventPump::lastNestedExchange().startsWith(QStringLiteral("box: planted")));
}

TEST(InputGate, ADoubleClickIsOneClickOfAButtonAndNoneOfWhatLiesBelowAClosedDialog)
{
    GateRig r;
    person::doubleClick(r.w.button);
    ASSERT_TRUE(actionsSettled());
    EXPECT_EQ(r.runs.size(), 1u) << "a double click on a button is one command";

    // The first click closes the dialog; the second falls on the window below.
    auto *dialog = new QDialog(&r.w);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *ok = new QPushButton(QStringLiteral("OK"), dialog);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->setGeometry(QRect(r.w.mapToGlobal(r.w.button->geometry().topLeft()), r.w.button->size()));
    ok->setGeometry(dialog->rect());
    dialog->show();
    ASSERT_TRUE(waitFor([&] { return dialog->windowHandle() && dialog->windowHandle()->isExposed(); }));
    r.runs.clear();
    QPointer<QDialog> d(dialog);
    // Both clicks at one place within the double-click time, as a hand gives them.
    const person::Gesture first = person::clickGesture(ok);
    const person::Gesture second =
        person::clickGesture(r.w.button, r.w.button->mapFromGlobal(ok->mapToGlobal(ok->rect().center())));
    first();
    second();
    ASSERT_TRUE(waitFor([&] { return !d || !d->isVisible(); }));
    ASSERT_TRUE(actionsSettled());
    EXPECT_TRUE(r.runs.empty()) << "the second click of the double click reached the window below";
}
