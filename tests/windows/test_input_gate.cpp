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
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTimer>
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
        const EventPump::TakeLink taken;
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

// An action that waits between its steps with no exchange on the link (a pause, a wait for the
// unit to settle) still owns the link: a click or a shortcut given in that wait acts after the
// action, never half-way through it; what the action shows in a box of its own is answered there.
TEST(InputGate, InputGivenInARunningActionsOwnWaitActsAfterIt)
{
    struct Case {
        const char *name;
        std::function<void(GateRig &)> give;
    };
    const Case cases[] = {
        {"click", [](GateRig &r) { person::click(r.w.button); }},
        {"shortcut", [](GateRig &r) { person::key(&r.w, Qt::Key_F7); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GateRig r;
        bool ended = false;
        bool ranInside = false;
        QObject::connect(r.w.button, &QPushButton::clicked, &r.w, [&] { ranInside = !ended; });
        QObject::connect(r.w.shortcut, &QAction::triggered, &r.w, [&] { ranInside = !ended; });
        EventPump::personGives(&r.w, [&] {
            {
                const EventPump::TakeLink first;
            }
            // Between its steps: no exchange holds the link.
            c.give(r);
            EXPECT_TRUE(r.pump.waitUntil([&] { return person::handedOver() && loopTurned(r.pump, 5); }, deadlineSeconds(10)));
            {
                const EventPump::TakeLink second;
            }
            ended = true;
        });
        ASSERT_TRUE(actionsSettled());
        ASSERT_EQ(r.runs.size(), 1u) << "the input was lost";
        EXPECT_FALSE(ranInside) << "ran inside the running action's wait";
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
        const EventPump::TakeLink taken;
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
    QObject::connect(r.w.entry, &LeaveCommitEdit::entered, &r.w, [&] { MsgBox(dialogs, QStringLiteral("planted"), Msg::YesNo); });
    expectNestedExchanges(1);
    const int before = EventPump::nestedExchanges();
    r.exchangeWhile([&] { person::click(r.w.entry); }, [&] { return dialogs.records().size() == 1; });
    EXPECT_EQ(EventPump::nestedExchanges() - before, 1);
    EXPECT_TRUE(EventPump::lastNestedExchange().startsWith(QStringLiteral("box: planted")));
}

// The exchange's own code asks a question (the lost link's) and the box stands, modal, until a
// person answers: the box is the exchange's, and its window is no box opened inside the wait.
TEST(InputGate, ABoxTheExchangeAsksIsNoBoxOpenedInsideItsWait)
{
    struct Case {
        const char *name;
        std::function<void(GateRig &)> ask;
    };
    const Case cases[] = {
        {"a standing box", [](GateRig &) {
             ScriptedDialogs d;
             d.answerAfterMs = 300;
             MsgBox(d, QStringLiteral("Would you like to continue?"), Msg::YesNo);
         }},
        {"the platform's box, answered by a person", [](GateRig &r) {
             QtDialogs d(&r.w);
             QTimer hand;
             QObject::connect(&hand, &QTimer::timeout, [&hand] {
                 if (QWidget *box = QApplication::activeModalWidget(); box && box->isVisible()) {
                     hand.stop();
                     person::key(box, Qt::Key_Escape);
                 }
             });
             hand.start(50);
             MsgBox(d, QStringLiteral("Would you like to continue?"), Msg::YesNo);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GateRig r;
        const int before = EventPump::nestedExchanges();
        {
            const EventPump::TakeLink taken;
            c.ask(r);
        }
        EXPECT_EQ(EventPump::nestedExchanges() - before, 0) << EventPump::lastNestedExchange().toStdString();
    }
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
        person::secondClickGesture(r.w.button, r.w.button->mapFromGlobal(ok->mapToGlobal(ok->rect().center())));
    first();
    second();
    ASSERT_TRUE(waitFor([&] { return !d || !d->isVisible(); }));
    ASSERT_TRUE(actionsSettled());
    EXPECT_TRUE(r.runs.empty()) << "the second click of the double click reached the window below";
}

namespace {

// A window of every kind of control a person changes, and one action that reads them all.
struct FormWindow : QWidget {
    QLineEdit *text = new QLineEdit(QStringLiteral("25.0"), this);
    QSpinBox *spin = new QSpinBox(this);
    QComboBox *combo = new QComboBox(this);
    QCheckBox *check = new QCheckBox(QStringLiteral("Check"), this);
    QRadioButton *first = new QRadioButton(QStringLiteral("First"), this);
    QRadioButton *second = new QRadioButton(QStringLiteral("Second"), this);
    QListWidget *list = new QListWidget(this);
    QTabWidget *tabs = new QTabWidget(this);
    QSlider *slider = new QSlider(Qt::Horizontal, this);
    QScrollBar *bar = new QScrollBar(Qt::Horizontal, this); // a value of its own, not a view's
    QPushButton *act = new QPushButton(QStringLiteral("Act"), this);
    FormWindow()
    {
        auto *l = new QVBoxLayout(this);
        spin->setRange(0, 99);
        spin->setValue(10);
        combo->addItems({QStringLiteral("Air"), QStringLiteral("Water"), QStringLiteral("Rh")});
        first->setChecked(true);
        list->addItems({QStringLiteral("B600"), QStringLiteral("B602"), QStringLiteral("B604")});
        list->setCurrentRow(0);
        list->setFixedHeight(80);
        tabs->addTab(new QWidget, QStringLiteral("Page 1"));
        tabs->addTab(new QWidget, QStringLiteral("Page 2"));
        tabs->setFixedHeight(60);
        slider->setRange(0, 10);
        bar->setRange(0, 100);
        bar->setPageStep(10);
        bar->setMinimumWidth(200);
        for (QWidget *w : std::initializer_list<QWidget *>{text, spin, combo, check, first, second, list, tabs, slider,
                                                           bar, act})
            l->addWidget(w);
        InputGate::install();
        WindowLife::of(this);
    }
    QStringList values() const
    {
        return {text->text(),
                QString::number(spin->value()),
                combo->currentText(),
                QString::number(check->isChecked()),
                first->isChecked() ? QStringLiteral("first") : QStringLiteral("second"),
                list->currentItem() ? list->currentItem()->text() : QString(),
                QString::number(tabs->currentIndex()),
                QString::number(slider->value()),
                QString::number(bar->value())};
    }
};

void showActive(QWidget &w)
{
    static int windows = 0;
    ++windows;
    w.move(20 + 25 * (windows % 8), 30 + 25 * (windows % 8));
    w.show();
    EXPECT_TRUE(waitFor([&] { return w.windowHandle() && w.windowHandle()->isExposed(); }));
    // Keys go to the window the window system has made active.
    person::activateGesture(&w)();
    EXPECT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == w.windowHandle() && QApplication::activeWindow() == &w; }));
}

} // namespace

// An action given inside an exchange's wait reads every control of its window as it stood at the
// give, whatever the person changes before its turn; afterwards the window shows what the person
// made of it.
TEST(InputGate, AnActionReadsEveryControlAsItWasWhenGiven)
{
    struct Change {
        const char *what;
        std::function<void(FormWindow &)> give;
    };
    const Change changes[] = {
        {"text typed", [](FormWindow &f) {
             person::click(f.text);
             person::key(f.text, Qt::Key_End);
             person::type(f.text, QStringLiteral("5"));
         }},
        {"spin typed", [](FormWindow &f) {
             QLineEdit *line = f.spin->findChild<QLineEdit *>();
             person::click(line);
             person::key(line, Qt::Key_A, Qt::ControlModifier);
             person::type(line, QStringLiteral("42"));
         }},
        {"combo turned", [](FormWindow &f) { person::wheelGesture(f.combo, -1)(); }},
        {"check box ticked", [](FormWindow &f) { person::click(f.check, QPoint(8, f.check->height() / 2)); }},
        {"radio chosen", [](FormWindow &f) { person::click(f.second, QPoint(8, f.second->height() / 2)); }},
        {"list row chosen", [](FormWindow &f) {
             person::click(f.list->viewport(), f.list->visualItemRect(f.list->item(2)).center());
         }},
        {"tab page turned", [](FormWindow &f) {
             QTabBar *bar = f.tabs->tabBar();
             person::click(bar, bar->tabRect(1).center());
         }},
        {"slider paged", [](FormWindow &f) { person::click(f.slider, QPoint(f.slider->width() - 5, f.slider->height() / 2)); }},
        {"value bar paged", [](FormWindow &f) { person::click(f.bar, QPoint(f.bar->width() - 40, f.bar->height() / 2)); }},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.what);
        FormWindow f;
        showActive(f);
        SystemClock clock;
        QtEventPump pump(clock);
        const QStringList atGive = f.values();
        QStringList seen;
        QObject::connect(f.act, &QPushButton::clicked, &f, [&] { seen = f.values(); });
        {
            const EventPump::TakeLink taken;
            person::click(f.act);
            c.give(f);
            ASSERT_TRUE(loopTurned(pump, 20));
        }
        ASSERT_TRUE(actionsSettled());
        EXPECT_EQ(seen, atGive) << "the action read what was changed after it was given";
        EXPECT_NE(f.values(), atGive) << "the person's change did not stay on the screen";
    }
}

// A box left by a click on a control that changes what the window works on (a loop, a mode, a
// page): the box's entry is committed under what the window showed when the person left it, as
// its own action before the click's, with the link free or inside an exchange's wait.
TEST(InputGate, AnEntryLeftByAClickIsCommittedBeforeTheClickActs)
{
    enum class When { LinkFree, InAnExchange };
    const std::pair<const char *, When> moments[] = {{"link free", When::LinkFree},
                                                     {"inside an exchange's wait", When::InAnExchange}};
    for (const auto &[name, when] : moments) {
        SCOPED_TRACE(name);
        QWidget w;
        auto *l = new QVBoxLayout(&w);
        auto *entry = new LeaveCommitEdit(QStringLiteral("band"), &w);
        auto *air = new QRadioButton(QStringLiteral("Air"), &w);
        auto *water = new QRadioButton(QStringLiteral("Water"), &w);
        l->addWidget(entry);
        l->addWidget(air);
        l->addWidget(water);
        air->setChecked(true);
        InputGate::install();
        WindowLife::of(&w);
        QString loop = QStringLiteral("air");
        QStringList written;
        QObject::connect(water, &QRadioButton::clicked, &w, [&] { loop = QStringLiteral("water"); });
        QObject::connect(entry, &LeaveCommitEdit::commitRequested, &w,
                         [&] { written << loop + QLatin1Char(' ') + entry->text(); });
        showActive(w);
        entry->showUnitValue(QStringLiteral("5.00"));
        SystemClock clock;
        QtEventPump pump(clock);
        person::click(entry);
        ASSERT_TRUE(waitFor([&] { return entry->hasFocus(); }));
        person::key(entry, Qt::Key_A, Qt::ControlModifier);
        person::type(entry, QStringLiteral("4.40"));
        ASSERT_TRUE(waitFor([&] { return entry->text() == QStringLiteral("4.40"); }));
        const auto leave = [&] { person::click(water, QPoint(8, water->height() / 2)); };
        switch (when) {
        case When::LinkFree:
            leave();
            break;
        case When::InAnExchange: {
            const EventPump::TakeLink taken;
            leave();
            ASSERT_TRUE(loopTurned(pump, 20));
            break;
        }
        }
        ASSERT_TRUE(actionsSettled());
        ASSERT_TRUE(waitFor([&] { return loop == QStringLiteral("water"); }));
        EXPECT_EQ(written, QStringList{QStringLiteral("air 4.40")});
    }
}

// A click on a check box or an option, held while an exchange waits, acts on the control as it
// showed when the person gave it: whole, whatever screen runs between its press and its release,
// and on the checked state of the give, unless the person's own clicks on it or its options ran
// first. What each handler heard is what a window's handlers hear.
TEST(InputGate, AHeldClickOnAnOptionActsOnItAsItShowedAtTheGive)
{
    struct Options : QWidget {
        QTabWidget *tabs = new QTabWidget(this);
        QWidget *page = new QWidget;
        QCheckBox *check = new QCheckBox(QStringLiteral("Check"), page);
        QRadioButton *a = new QRadioButton(QStringLiteral("A"), page);
        QRadioButton *b = new QRadioButton(QStringLiteral("B"), page);
        QLineEdit *other = new QLineEdit;
        QStringList heard;
        Options()
        {
            auto *l = new QVBoxLayout(page);
            for (QAbstractButton *o : std::initializer_list<QAbstractButton *>{check, a, b}) {
                l->addWidget(o);
                connect(o, &QAbstractButton::clicked, this, [this, o](bool on) {
                    heard << QStringLiteral("clicked %1 %2").arg(o->text(), on ? QStringLiteral("on") : QStringLiteral("off"));
                });
                connect(o, &QAbstractButton::toggled, this, [this, o](bool on) {
                    if (on)
                        heard << QStringLiteral("toggled %1").arg(o->text());
                });
            }
            a->setChecked(true);
            tabs->addTab(page, QStringLiteral("Options"));
            tabs->addTab(other, QStringLiteral("Other"));
            (new QVBoxLayout(this))->addWidget(tabs);
            InputGate::install();
            WindowLife::of(this);
        }
        void clickOn(QAbstractButton *o) { person::click(o, QPoint(8, o->height() / 2)); }
        void otherPage() { person::click(tabs->tabBar(), tabs->tabBar()->tabRect(1).center()); }
    };
    struct Case {
        const char *what;
        std::function<void(Options &)> person;  // inside the exchange's wait
        std::function<void(Options &)> window;  // the window's own change before the turn comes
        QStringList heard;
        QString checked; // the options checked at the end
    };
    const Case cases[] = {
        {"another page turned to after the click", [](Options &o) { o.clickOn(o.b); o.otherPage(); }, {},
         {QStringLiteral("toggled B"), QStringLiteral("clicked B on")}, QStringLiteral("B")},
        {"the box checked by the window meanwhile", [](Options &o) { o.clickOn(o.check); },
         [](Options &o) { o.check->setChecked(true); }, {QStringLiteral("toggled Check"), QStringLiteral("clicked Check on")},
         QStringLiteral("Check A")},
        {"the option chosen by the window meanwhile", [](Options &o) { o.clickOn(o.b); },
         [](Options &o) { o.b->setChecked(true); }, {QStringLiteral("toggled B"), QStringLiteral("clicked B on")},
         QStringLiteral("B")},
        {"the box clicked twice", [](Options &o) { o.clickOn(o.check); o.clickOn(o.check); }, {},
         {QStringLiteral("toggled Check"), QStringLiteral("clicked Check on"), QStringLiteral("clicked Check off")},
         QStringLiteral("A")},
        {"another option chosen after", [](Options &o) { o.clickOn(o.b); o.clickOn(o.a); }, {},
         {QStringLiteral("toggled B"), QStringLiteral("clicked B on"), QStringLiteral("toggled A"), QStringLiteral("clicked A on")},
         QStringLiteral("A")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Options o;
        showActive(o);
        SystemClock clock;
        QtEventPump pump(clock);
        {
            const EventPump::TakeLink taken;
            c.person(o);
            ASSERT_TRUE(loopTurned(pump, 20));
            if (c.window)
                c.window(o);
            o.heard.clear();
        }
        ASSERT_TRUE(actionsSettled());
        EXPECT_EQ(o.heard.join(QStringLiteral(", ")), c.heard.join(QStringLiteral(", ")));
        QStringList checked;
        for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{o.check, o.a, o.b})
            if (b->isChecked())
                checked << b->text();
        EXPECT_EQ(checked.join(QLatin1Char(' ')), c.checked);
    }
}

namespace {

// The timer events a control is sent, counted before the gate sees them (a filter installed later
// is asked first): the ticks of its auto-repeat, whether or not they reach it.
struct TickCount : QObject {
    QObject *control;
    int ticks = 0;
    explicit TickCount(QObject *c) : control(c) { qApp->installEventFilter(this); }
    ~TickCount() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == control && e->type() == QEvent::Timer)
            ++ticks;
        return false;
    }
};

} // namespace

// A control pressed with the link free whose release comes while an exchange waits (one begun
// between press and release, or the write of the press's own step): the release waits for the
// link, and while it waits the control's own auto-repeat goes no further. One click is one step of
// an arrow or a groove, or one click of an auto-repeating button, and none runs inside the wait.
TEST(InputGate, APressWhoseReleaseWaitsRepeatsNothingMeanwhile)
{
    struct Control {
        const char *name;
        // The control, put in `w`, its steps (or clicks) told to `stepped`.
        std::function<QWidget *(QWidget *w, std::function<void()> stepped)> make;
        QStyle::SubControl part; // where a person clicks it
        // Its repeat starts before its press's step is told (a spin box starts it after).
        bool repeatsUnderItsStep;
    };
    const auto bar = [](int pageStep) {
        return [pageStep](QWidget *w, std::function<void()> stepped) {
            auto *bar = new QScrollBar(Qt::Horizontal, w);
            bar->setRange(0, 100);
            bar->setPageStep(pageStep);
            bar->setMinimumWidth(200);
            w->layout()->addWidget(bar);
            QObject::connect(bar, &QScrollBar::valueChanged, w, stepped);
            return static_cast<QWidget *>(bar);
        };
    };
    const Control controls[] = {
        {"scroll bar arrow", bar(10), QStyle::SC_ScrollBarAddLine, true},
        {"scroll bar groove", bar(5), QStyle::SC_ScrollBarAddPage, true},
        {"spin box arrow", [](QWidget *w, std::function<void()> stepped) {
             auto *spin = new QSpinBox(w);
             spin->setRange(0, 99);
             w->layout()->addWidget(spin);
             QObject::connect(spin, &QSpinBox::valueChanged, w, stepped);
             return static_cast<QWidget *>(spin);
         }, QStyle::SC_SpinBoxUp, false},
        {"auto-repeating button", [](QWidget *w, std::function<void()> stepped) {
             auto *button = new QPushButton(QStringLiteral("+"), w);
             button->setAutoRepeat(true);
             button->setAutoRepeatDelay(30);
             button->setAutoRepeatInterval(30);
             w->layout()->addWidget(button);
             QObject::connect(button, &QPushButton::clicked, w, stepped);
             return static_cast<QWidget *>(button);
         }, QStyle::SC_None, false},
    };
    // The exchange the release comes in: a poll begun after the press, or the write of the
    // press's own step, the click given with the link free or held whole from a poll's wait.
    enum class Exchange { BegunAfterThePress, ThePressStepWrites, ClickHeldAndItsStepWrites };
    const std::pair<Exchange, const char *> exchanges[] = {
        {Exchange::BegunAfterThePress, ", a poll after the press"},
        {Exchange::ThePressStepWrites, ", the step writes"},
        {Exchange::ClickHeldAndItsStepWrites, ", held from a poll, the step writes"},
    };
    for (const Control &c : controls)
        for (const auto &[e, moment] : exchanges) {
            const bool stepsOnPress = c.part != QStyle::SC_None;
            const bool stepWrites = e != Exchange::BegunAfterThePress;
            if (stepWrites && !c.repeatsUnderItsStep)
                continue;
            SCOPED_TRACE(std::string(c.name) + moment);
            SystemClock clock;
            QtEventPump pump{clock};
            QWidget w;
            new QVBoxLayout(&w);
            std::vector<bool> steps; // whether the link was taken at each
            std::unique_ptr<TickCount> ticks;
            int ticksFrom = 0;
            // The release has been given, and the control's repeat has ticked twice since.
            const auto releaseGivenAndTicked = [&] {
                return person::handedOver() && ticks && ticks->ticks >= ticksFrom + 2;
            };
            QWidget *control = c.make(&w, [&] {
                steps.push_back(EventPump::linkTaken());
                if (stepWrites && steps.size() == 1)
                    EventPump::personGives(&w, [&] {
                        const EventPump::TakeLink write;
                        ticksFrom = ticks->ticks;
                        EXPECT_TRUE(pump.waitUntil(releaseGivenAndTicked, deadlineSeconds(10)));
                    });
            });
            InputGate::install();
            WindowLife::of(&w);
            showActive(w);
            QPoint at(-1, -1);
            if (auto *b = qobject_cast<QScrollBar *>(control))
                at = person::scrollBarPart(b, c.part);
            if (auto *spin = qobject_cast<QSpinBox *>(control)) {
                QStyleOptionSpinBox opt;
                opt.initFrom(spin);
                opt.subControls = QStyle::SC_All;
                opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
                opt.frame = true;
                at = spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, c.part, spin).center();
            }
            ticks = std::make_unique<TickCount>(control);
            if (e == Exchange::ThePressStepWrites) {
                person::clickGesture(control, at)();
            } else if (e == Exchange::ClickHeldAndItsStepWrites) {
                const EventPump::TakeLink poll;
                person::clickGesture(control, at)();
                EXPECT_TRUE(pump.waitUntil([&] { return person::handedOver() && loopTurned(pump, 5); }, deadlineSeconds(10)));
                EXPECT_TRUE(steps.empty()) << "the click acted inside the poll's wait";
            } else {
                person::pressGesture(control, at)();
                person::delivered();
                ASSERT_EQ(steps.size(), stepsOnPress ? 1u : 0u) << "the press did not reach the control";
                const EventPump::TakeLink poll;
                person::releaseGesture(control, at)();
                ticksFrom = ticks->ticks;
                EXPECT_TRUE(pump.waitUntil(releaseGivenAndTicked, deadlineSeconds(10)));
            }
            ASSERT_TRUE(actionsSettled());
            EXPECT_EQ(steps.size(), 1u) << "one click, not one step";
            EXPECT_EQ(std::count(steps.begin(), steps.end(), true), 0) << "a step ran inside the exchange's wait";
        }
}
