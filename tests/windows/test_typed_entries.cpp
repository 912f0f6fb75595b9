// What the operator typed, and only that, reaches the unit; and what a window shows is what the
// unit holds. Each case as an operator met it, through the real windows against the simulated
// chamber.
#include "advanced/advancedsettingswindow.h"
#include "app/graphinteractionwiring.h"
#include "configuration/configpages.h"
#include "configuration/configwindow.h"
#include "graph/graphnotes.h"
#include "graph/livegraph.h"
#include "graph/plotwidget.h"
#include "link/controllerlink.h"
#include "link/unitwrite.h"
#include "mainwindow/menucatalog.h"
#include "operatorhands.h"
#include "program/programwindow.h"
#include "wholeprogramrig.h"
#include "windows/windowlife.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The program against a simulated chamber, with the tool windows an operator opens.
struct Desk {
    ProgramRig rig;

    bool start(const QStringList &simArgs = {})
    {
        if (!rig.tcpUnit(simArgs))
            return false;
        rig.store("sample", "600"); // the clock stays out of the way: only the operator talks to the unit
        if (!rig.start())
            return false;
        rig.program->window().show();
        hands::activate(&rig.program->window());
        rig.dialogs.clear(); // what the start-up said is not the operator's doing
        return true;
    }
    bool startWithScenario(const QByteArray &scenario)
    {
        const QString path = rig.env.path(QStringLiteral("scenario.ini"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(scenario) < 0)
            return false;
        f.close();
        return start({QStringLiteral("--scenario"), path});
    }
    Program &p() { return *rig.program; }
    QPointer<QWidget> open(MenuItem menuItem, Form form)
    {
        p().window().action(menuItem)->trigger();
        EXPECT_TRUE(rig.waitFor([&] { return p().forms().IsFormLoaded(form); }, 10));
        QPointer<QWidget> w = p().forms().form(form);
        if (w)
            EXPECT_TRUE(rig.waitFor([&] { return w && w->isVisible(); }, 10));
        return w;
    }
    // Whatever the last gesture started has run to its end: queued commits included.
    void settle()
    {
        // An awaited exchange in flight is no action and no taken link: the owner is asked too.
        const ControllerLink &link = p().core().link();
        for (int i = 0; i < 3; ++i) {
            rig.pump.pumpOnce();
            EXPECT_TRUE(rig.waitFor([&] { return !link.exchangeInFlight() && link.exchangesQueued() == 0; }, 30))
                << "the link's owner never came to rest";
            EXPECT_TRUE(actionsSettled()) << "the actions the gesture gave never settled";
        }
    }
    QStringList writes() const
    {
        QStringList out;
        for (const QString &c : rig.received())
            if (c.startsWith(QLatin1Char('=')))
                out << c;
        return out;
    }
    int sent(const QString &prefix) const
    {
        int n = 0;
        for (const QString &c : rig.received())
            n += c.startsWith(prefix) ? 1 : 0;
        return n;
    }
    bool sim(const QString &control) { return rig.sim->ok(control); }
    int told(const QString &part) const { return rig.dialogs.countMessages(part); }
    // What the operator was told, for a failure's report.
    std::string messages() const
    {
        QStringList out;
        for (const MessageBoxRequest &m : rig.dialogs.messages())
            out << m.prompt;
        return out.join(QStringLiteral(" | ")).toStdString();
    }
};

// Configure Tavik in its full view.
struct ConfigDesk : Desk {
    QPointer<conf::ConfigWindow> conf;

    bool openConfig()
    {
        conf = qobject_cast<conf::ConfigWindow *>(open(menu::cmdTavik, form::ConfTK).data());
        if (!conf)
            return false;
        auto *serial = conf->findChild<QLabel *>(QStringLiteral("lblSerial"));
        if (!rig.waitFor([&] { return conf && !serial->text().isEmpty() && !conf->controller().IsLoading; }, 15))
            return false;
        hands::activate(conf);
        conf->OpenBD();
        return rig.waitFor([&] { return conf && conf->fullViewShown() && !conf->pages().IsLoading; }, 60) && idle();
    }
    bool idle()
    {
        return rig.waitFor([&] { return conf && WindowLife::of(conf)->running() == 0; }, 30) && actionsSettled() && conf;
    }
    void page(const QString &caption)
    {
        QTabWidget *tabs = conf->tabs();
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == caption)
                tabs->setCurrentIndex(i);
    }
    template <typename T> T *child(const char *name) const { return conf->findChild<T *>(QLatin1String(name)); }
    QLineEdit *box(const char *name) const { return child<QLineEdit>(name); }
};

// Keys typed by `typist` as soon as an exchange of the link waits for the unit.
struct TypeWhileWaiting {
    QTimer timer;
    bool done = false;
    TypeWhileWaiting(Program &p, std::function<bool()> ready, std::function<void()> typist)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, &p, ready, typist] {
            if (!done && (p.state().link.CommandBusy || p.core().link().exchangeInFlight()) && ready()) {
                done = true;
                typist();
            }
        });
        timer.start(5);
    }
};

} // namespace

// A half-typed entry that the operator backs out of (Esc), leaves by closing the window, or
// leaves by clicking the main window goes nowhere.
TEST(TypedEntries, AnEntryThatIsNotLeftInsideItsWindowIsNeverWritten)
{
    enum class Gesture { Esc, CloseBox, MainWindow };
    struct Case {
        const char *what;
        const char *page;
        const char *box;
        const char *typed;
        const char *written; // the write that must not go out
        Gesture gesture;
    };
    const Case cases[] = {
        {"stepper count, Esc", "General Configuration 1", "txtMax_Step", "1", "=AM 1005", Gesture::Esc},
        {"stepper count, close box", "General Configuration 1", "txtMax_Step", "1", "=AM 1005", Gesture::CloseBox},
        {"stepper count, main window", "General Configuration 1", "txtMax_Step", "1", "=AM 1005", Gesture::MainWindow},
        {"access code, Esc", "General Configuration 2", "txtAccessCode", "12", "=MM 2066", Gesture::Esc},
        {"access code, close box", "General Configuration 2", "txtAccessCode", "12", "=MM 2066", Gesture::CloseBox},
        {"dew point switch, main window", "General Configuration 1", "txtDPSW", "3", "=MM 2004", Gesture::MainWindow},
        {"channel scale, close box", "General Configuration 1", "txt1ALow", "7", "=MM 200B", Gesture::CloseBox},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConfigDesk d;
        ASSERT_TRUE(d.start());
        ASSERT_TRUE(d.openConfig());
        d.page(QLatin1String(c.page));
        QLineEdit *box = d.box(c.box);
        ASSERT_TRUE(box);
        const QString held = box->text();
        hands::clickInto(box);
        hands::type(QLatin1String(c.typed));
        switch (c.gesture) {
        case Gesture::Esc: hands::press(Qt::Key_Escape); break;
        case Gesture::CloseBox: hands::closeBox(d.conf); break;
        case Gesture::MainWindow: hands::activate(&d.p().window()); break;
        }
        d.settle();
        EXPECT_EQ(d.sent(QLatin1String(c.written)), 0) << d.writes().join(QLatin1Char(' ')).toStdString();
        if (c.gesture == Gesture::Esc && d.conf && d.conf->isVisible()) {
            EXPECT_EQ(box->text(), held) << "Esc puts back what the unit holds";
        }
        if (c.gesture == Gesture::MainWindow) {
            EXPECT_NE(box->text(), held) << "the entry waits in its box";
        }
    }
}

// Keys typed into the next box while the unit is slow to take the box left are not wiped when
// that commit ends, and both values land.
TEST(TypedEntries, KeysTypedIntoTheNextBoxWhileACommitWaitsAreKept)
{
    ConfigDesk d;
    ASSERT_TRUE(d.start());
    ASSERT_TRUE(d.openConfig());
    d.page(QStringLiteral("General Configuration 1"));
    QLineEdit *dew = d.box("txtDPSW");
    QLineEdit *steps = d.box("txtMax_Step");
    ASSERT_TRUE(dew && steps);
    ASSERT_EQ(steps->text(), QStringLiteral("4000"));
    ASSERT_TRUE(d.sim(QStringLiteral("latency 300")));
    TypeWhileWaiting typist(d.p(), [&] { return steps->hasFocus(); }, [&] { hands::type(QStringLiteral("333")); });
    hands::typeOver(dew, QStringLiteral("12.5"));
    hands::moveTo(steps);
    ASSERT_TRUE(d.rig.waitFor([&] { return typist.done && d.sent(QStringLiteral("=MM 2004 04E2")) == 1; }, 20));
    d.settle();
    EXPECT_EQ(steps->text(), QStringLiteral("333")) << "what was typed into the next box was wiped";
    hands::moveTo(dew);
    ASSERT_TRUE(d.rig.waitFor([&] { return d.sent(QStringLiteral("=AM 1005 014D")) == 1; }, 20));
    d.settle();
    EXPECT_EQ(steps->text(), QStringLiteral("333"));
    EXPECT_EQ(d.rig.dialogs.messages().size(), 0u) << d.messages();
}

// A Modbus command typed and not yet saved survives changes elsewhere on the pages.
TEST(TypedEntries, AnUnsavedModbusCommandSurvivesUnrelatedChanges)
{
    enum class Elsewhere { QvxSource, ExemptFromScaling };
    for (const Elsewhere e : {Elsewhere::QvxSource, Elsewhere::ExemptFromScaling}) {
        SCOPED_TRACE(e == Elsewhere::QvxSource ? "a QVX1 source chosen" : "exempt from scaling clicked");
        ConfigDesk d;
        ASSERT_TRUE(d.start());
        ASSERT_TRUE(d.openConfig());
        d.page(QStringLiteral("Modbus"));
        QLineEdit *device = d.box("lblDvcAddress");
        QLineEdit *slave = d.box("lblExtReg");
        ASSERT_TRUE(device && slave);
        hands::typeOver(device, QStringLiteral("05"));
        hands::typeOver(slave, QStringLiteral("4013"));
        if (e == Elsewhere::QvxSource) {
            auto *source = d.child<QComboBox>("cmbQVX2_src");
            ASSERT_TRUE(source);
            hands::choose(source, 3);
        } else {
            d.page(QStringLiteral("General Configuration 1"));
            hands::click(d.child<QCheckBox>("chk_exscal"));
            d.page(QStringLiteral("Modbus"));
        }
        d.settle();
        EXPECT_EQ(device->text(), QStringLiteral("05"));
        EXPECT_EQ(slave->text(), QStringLiteral("4013"));
    }
}

// The Tune window records the starting text of the box that has the focus when it opens: the
// first value typed there is sent.
TEST(TypedEntries, TheFirstValueTypedIntoTheTuneWindowIsSent)
{
    Desk d;
    ASSERT_TRUE(d.rig.tcpUnit());
    d.rig.store("chkFahrenheit", "True");
    d.rig.store("chkCelsius", "False");
    d.rig.store("sample", "600");
    ASSERT_TRUE(d.sim(QStringLiteral("value AS 20.0")));
    ASSERT_TRUE(d.rig.start());
    d.p().window().show();
    QPointer<QWidget> tune = d.open(menu::cmdtune, form::Tune);
    ASSERT_TRUE(tune);
    auto *sp = tune->findChild<QLineEdit *>(QStringLiteral("txtsetpoint"));
    ASSERT_TRUE(d.rig.waitFor([&] { return !sp->text().isEmpty(); }, 10));
    hands::activate(tune);
    d.settle();
    ASSERT_TRUE(sp->hasFocus());
    hands::type(QStringLiteral("77"));
    hands::press(Qt::Key_Return);
    EXPECT_TRUE(d.rig.waitFor([&] { return d.sent(QStringLiteral("=AS 25.0")) == 1; }, 10))
        << d.writes().join(QLatin1Char(' ')).toStdString();
    // The write awaits its answer with the event loop at its top: it is over once the person's
    // exchange gave the link back.
    EXPECT_TRUE(d.rig.waitFor([&] { return EventPump::owner() == 0; }, 10)) << "the write was never answered";
    d.settle();
    EXPECT_EQ(sp->text(), QStringLiteral("77.0"));
}

// Closing the Alarms window commits the box being edited once, and not a box whose write is
// already under way.
TEST(TypedEntries, ClosingAlarmsWhileALimitWriteWaitsCommitsNothingTwice)
{
    enum class Left { Enter, Tab };
    for (const Left how : {Left::Enter, Left::Tab}) {
        SCOPED_TRACE(how == Left::Enter ? "Enter, then the close box" : "Tab, then the close box");
        Desk d;
        ASSERT_TRUE(d.start());
        QPointer<QWidget> alarms = d.open(menu::cmdAlarm, form::Alarm);
        ASSERT_TRUE(alarms);
        auto *air = alarms->findChild<QLineEdit *>(QStringLiteral("txtAirDeviation"));
        auto *ch2 = alarms->findChild<QLineEdit *>(QStringLiteral("txtCH2Deviation"));
        ASSERT_TRUE(air && ch2);
        ASSERT_TRUE(d.rig.waitFor([&] { return air->text() == QLatin1String("03.00"); }, 10));
        d.settle();
        ASSERT_TRUE(d.sim(QStringLiteral("latency 300")));
        bool closing = false;
        TypeWhileWaiting closer(d.p(), [&] { return d.sent(QStringLiteral("=MM B615")) == 1; }, [&] {
            closing = true;
            hands::closeBox(alarms);
        });
        hands::typeOver(air, QStringLiteral("4"));
        if (how == Left::Enter)
            hands::press(Qt::Key_Return);
        else
            hands::moveTo(ch2);
        ASSERT_TRUE(d.rig.waitFor([&] { return closing; }, 20));
        ASSERT_TRUE(d.rig.waitFor([&] { return !alarms || !alarms->isVisible(); }, 20)) << "the window stayed open";
        d.settle();
        EXPECT_EQ(d.sent(QStringLiteral("=MM B615")), 1);
        EXPECT_EQ(d.sent(QStringLiteral("=MM B617")), 0) << "the box tabbed into held no entry";
        EXPECT_EQ(d.rig.dialogs.messages().size(), 0u) << d.messages();
    }
}

// A preset the board did not take is not shown as chosen: the options show the board's preset.
TEST(TypedEntries, AModbusPresetTheBoardDidNotTakeIsNotShownAsChosen)
{
    struct Case {
        const char *what;
        const char *fault;
        const char *notice; // what the operator is told
    };
    const Case cases[] = {
        {"preset word refused", "fault refusewrite =AM 10F0*", "did not confirm"},
        {"master word unanswered", "fault silence ?AM 1011", "did not answer a read"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConfigDesk d;
        ASSERT_TRUE(d.start());
        ASSERT_TRUE(d.sim(QStringLiteral("am 10F0 0006")));
        ASSERT_TRUE(d.openConfig());
        d.page(QStringLiteral("Modbus"));
        auto *two = d.child<QRadioButton>("optMultQVX");
        auto *slave = d.child<QRadioButton>("optSlvUnit1");
        ASSERT_TRUE(two && slave);
        ASSERT_TRUE(slave->isChecked());
        ASSERT_TRUE(d.sim(QLatin1String(c.fault)));
        d.rig.dialogs.clear();
        hands::click(two);
        d.settle();
        EXPECT_FALSE(two->isChecked()) << "the refused preset is shown as chosen";
        EXPECT_TRUE(slave->isChecked()) << "the board still holds 0006";
        EXPECT_EQ(d.told(QLatin1String(c.notice)), 1) << d.messages();
        EXPECT_EQ(d.rig.dialogs.messages().size(), 1u) << d.messages();
    }
}

// A segment whose read was not answered shows nothing of the segment before it, and Set does not
// write it with another segment's program change.
TEST(TypedEntries, AnUnreadSegmentKeepsNothingOfThePreviousOne)
{
    Desk d;
    ASSERT_TRUE(d.startWithScenario("[unit]\nprogram_mode = PG\n[program]\n03 = 25.0 15.0 00:10:00 14\n"));
    ASSERT_TRUE(d.rig.waitFor([&] { return d.p().window().isItemEnabled(menu::cmdProgram); }, 10));
    d.p().window().action(menu::cmdProgram)->trigger();
    ProgramWindow *w = nullptr;
    ASSERT_TRUE(d.rig.waitFor(
        [&] {
            w = qobject_cast<ProgramWindow *>(d.p().forms().form(form::Program));
            return w && w->loaded();
        },
        30));
    auto *next = w->findChild<QPushButton *>(QStringLiteral("cmdNext"));
    auto *pcb = w->findChild<QLabel *>(QStringLiteral("lblPCB"));
    for (int i = 0; i < 3; ++i) {
        hands::click(next);
        d.settle();
    }
    ASSERT_EQ(w->controller().editor().lblSegment, QStringLiteral("03"));
    ASSERT_EQ(pcb->text(), QStringLiteral("14"));
    ASSERT_TRUE(d.sim(QStringLiteral("fault silence ?PR 04")));
    hands::click(next);
    d.settle();
    ASSERT_EQ(w->controller().editor().lblSegment, QStringLiteral("04"));
    EXPECT_NE(pcb->text(), QStringLiteral("14")) << "segment 3's program change shown under segment 4";
    const std::pair<const char *, const char *> typed[] = {
        {"txtAIRsp", "25"}, {"txtRhSp", "15"}, {"txth", "00"}, {"txtm", "10"}, {"txts", "00"}};
    for (const auto &[name, text] : typed)
        hands::typeOver(w->findChild<QLineEdit *>(QLatin1String(name)), QLatin1String(text));
    d.rig.dialogs.clear();
    hands::click(w->findChild<QPushButton *>(QStringLiteral("cmdSet")));
    d.settle();
    EXPECT_EQ(d.sent(QStringLiteral("=PR 04")), 0) << d.writes().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(d.rig.dialogs.messages().size(), 1u) << "the refusal is told";
}

// A stepper count of 8000h or more is shown as the board holds it, passing through its box writes
// nothing, and a count typed there is written and reported as written.
TEST(TypedEntries, AStepperCountAbove7FFFIsShownAndWrittenAsItIs)
{
    ConfigDesk d;
    ASSERT_TRUE(d.start());
    ASSERT_TRUE(d.sim(QStringLiteral("am 1005 9C40")));
    ASSERT_TRUE(d.openConfig());
    d.page(QStringLiteral("General Configuration 1"));
    QLineEdit *steps = d.box("txtMax_Step");
    QLineEdit *dew = d.box("txtDPSW");
    EXPECT_EQ(steps->text(), QStringLiteral("40000"));
    d.rig.dialogs.clear();
    hands::clickInto(steps);
    hands::moveTo(dew);
    d.settle();
    EXPECT_EQ(d.rig.dialogs.messages().size(), 0u) << "passing through the box said something";
    EXPECT_EQ(d.sent(QStringLiteral("=AM 1005")), 0);
    hands::typeOver(steps, QStringLiteral("40000"));
    hands::moveTo(dew);
    ASSERT_TRUE(d.rig.waitFor([&] { return d.sent(QStringLiteral("=AM 1005 9C40")) == 1; }, 10));
    d.settle();
    EXPECT_EQ(steps->text(), QStringLiteral("40000"));
    EXPECT_EQ(d.rig.dialogs.messages().size(), 0u) << d.messages();
}

// Choosing Water on the calibration page of a unit without a board writes the status word and
// reports no failure.
TEST(TypedEntries, ChoosingWaterWithoutABoardReportsNoFailure)
{
    Desk d;
    ASSERT_TRUE(d.startWithScenario("[unit]\nboard = no\n"));
    auto *adv = qobject_cast<AdvancedSettingsWindow *>(d.open(menu::cmdAdvancedConfig, form::Backdoor).data());
    ASSERT_TRUE(adv);
    ASSERT_TRUE(d.rig.waitFor([&] { return adv && !adv->session().IsLoading; }, 30));
    ASSERT_TRUE(actionsSettled());
    adv->selectTab(7);
    hands::click(adv->findChild<QRadioButton *>(QStringLiteral("optAux")));
    d.settle();
    const int before = d.sent(QStringLiteral("=MM 000E"));
    d.rig.dialogs.clear();
    hands::click(adv->findChild<QRadioButton *>(QStringLiteral("optWater")));
    d.settle();
    EXPECT_EQ(d.sent(QStringLiteral("=MM 000E")), before + 1);
    EXPECT_EQ(d.told(QStringLiteral("did not confirm")), 0);
    EXPECT_EQ(d.rig.dialogs.messages().size(), 0u) << d.messages();
}

// The plot keeps the keyboard once a note is saved, and keys are known by their names: End is no
// Ctrl, and a media key opens no login window.
TEST(TypedEntries, ThePlotHasTheKeyboardAndReadsKeysByName)
{
    Desk d;
    ASSERT_TRUE(d.start());
    Program &p = d.p();
    PlotWidget &plot = p.plot();
    p.window().action(pollItemName(0))->trigger();
    ASSERT_TRUE(d.rig.waitFor([&] { return p.state().scale.GraphStart != 0; }, 10));
    hands::activate(&p.window());
    plot.setFocus(Qt::MouseFocusReason);

    hands::clickAt(&plot, Qt::RightButton, Qt::ShiftModifier, QPoint(plot.width() / 2, plot.height() / 2));
    QTextEdit *box = p.window().rtbNote();
    ASSERT_TRUE(box->isVisible());
    hands::clickInto(box);
    box->selectAll();
    hands::type(QStringLiteral("door opened"));
    hands::doubleClickAt(box->viewport(), Qt::LeftButton);
    ASSERT_EQ(p.core().graph().notes().NoteText[1], QStringLiteral("door opened"));
    ASSERT_FALSE(box->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), &plot) << "the hidden note box kept the keyboard";
    const bool shownBefore = p.state().shown.PVShown[1];
    hands::type(QStringLiteral("r"));
    EXPECT_TRUE(d.rig.waitFor([&] { return p.state().shown.PVShown[1] != shownBefore; }, 5)) << "\"r\" did nothing";

    p.graphInteraction()->keys().CtrlPressed = false;
    hands::key(&plot, Qt::Key_End);
    EXPECT_FALSE(p.graphInteraction()->keys().CtrlPressed) << "End counted as Ctrl";
    hands::key(&plot, Qt::Key_BassDown);
    d.settle();
    EXPECT_FALSE(p.forms().IsFormLoaded(form::Login)) << "a media key opened the login window";
}

// Graph > Add Note asks for a text only when a note can be placed; otherwise it says why.
TEST(TypedEntries, AddNoteSaysWhyNoNoteCanBePlacedInsteadOfDroppingTheText)
{
    Desk d;
    ASSERT_TRUE(d.start());
    Program &p = d.p();
    ASSERT_EQ(p.state().scale.GraphStart, 0) << "no live window yet";
    d.rig.dialogs.queueText(QStringLiteral("door opened"));
    p.window().action(menu::cmdAddNote)->trigger();
    d.settle();
    int asked = 0;
    for (const auto &r : d.rig.dialogs.records())
        asked += r.kind == QLatin1String("input") ? 1 : 0;
    EXPECT_EQ(asked, 0) << "a text was asked for that cannot be placed";
    EXPECT_EQ(d.rig.dialogs.messages().size(), 1u) << d.messages();
    EXPECT_EQ(p.core().graph().notes().ndc, 0);
}

// Current Data opens with the air set point's text selected: what is typed replaces it.
TEST(TypedEntries, CurrentDataOpensWithTheAirSetPointReadyToBeTypedOver)
{
    Desk d;
    ASSERT_TRUE(d.start());
    QPointer<QWidget> cd = d.open(menu::cmdsetpoints, form::Setpoints);
    ASSERT_TRUE(cd);
    auto *air = cd->findChild<QLineEdit *>(QStringLiteral("txtair"));
    ASSERT_TRUE(d.rig.waitFor([&] { return air->text() == QLatin1String("25.0"); }, 10));
    hands::activate(cd);
    d.settle();
    ASSERT_TRUE(air->hasFocus());
    hands::type(QStringLiteral("30"));
    hands::press(Qt::Key_Return);
    EXPECT_TRUE(d.rig.waitFor([&] { return d.sent(QStringLiteral("=AS 30.0")) == 1; }, 10))
        << d.writes().join(QLatin1Char(' ')).toStdString();
    // The write awaits the unit's answer with the event loop at its top.
    ASSERT_TRUE(actionsSettled());
    EXPECT_EQ(air->text(), QStringLiteral("30.0"));
}

// A write the unit did not confirm may have landed all the same, or the unit's value may have
// changed at its panel while the box was being typed in: the operator is told, and every box shows
// the unit's value, read again, not a value it remembers.
TEST(TypedEntries, AfterAWriteTheUnitDidNotConfirmEveryBoxShowsTheUnitsValueReadAgain)
{
    enum Window { Config, Advanced, Tune, Current, Alarms };
    struct Case {
        Window window;
        const char *page; // Configure Tavik's page, or the advanced window's tab
        const char *box;
        const char *typed;
        const char *fault;   // what goes wrong with the write
        const char *atPanel; // a change made at the unit's panel while the box is typed in
        const char *write;
        const char *shown; // what the unit holds afterwards
    };
    // The write lands; its answer comes back with the value garbled.
    const char *garbled = "fault value text=0000 ";
    const Case cases[] = {
        {Config, "General Configuration 1", "txtDPSW", "12.5", garbled, nullptr, "=MM 2004 04E2", "12.50"},
        {Config, "General Configuration 1", "txt1ALow", "5", garbled, nullptr, "=MM 200B 01F4", "05.00"},
        {Config, "General Configuration 1", "txtSlvP", "2.5", garbled, nullptr, "=AM 104E 00FA", "02.50"},
        {Config, "General Configuration 1", "txtMax_Step", "300", garbled, nullptr, "=AM 1005 012C", "300"},
        {Config, "General Configuration 2", "txtAccessCode", "7777", garbled, nullptr, "=MM 2066 37373737", "7777"},
        {Config, "General Configuration 2", "txtADlow0", "1.5", garbled, nullptr, "=AM 110D 0096", "1.50"},
        {Advanced, "3", "txtLTsp", "7", garbled, nullptr, "=MM B62A 02BC", "07.00"},
        {Advanced, "3", "txtSN", "AB12345", garbled, nullptr, "=MM B600 41423132333435", "AB12345"},
        {Advanced, "6", "txtLW", "AB", garbled, nullptr, "=MM B65E 4142", "ABW WATER"},
        {Alarms, nullptr, "txtAirDeviation", "4", garbled, nullptr, "=MM B615 0190", "04.00"},
        // Unanswered, while the set point was changed at the panel.
        {Tune, nullptr, "txtsetpoint", "44", "fault silence =AS*", "value AS 35", "=AS", "35.0"},
        {Current, nullptr, "txtair", "44", "fault silence =AS*", "value AS 35", "=AS", "35.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        ConfigDesk d;
        QPointer<QWidget> window;
        if (c.window == Config) {
            ASSERT_TRUE(d.start());
            ASSERT_TRUE(d.openConfig());
            d.page(QLatin1String(c.page));
            window = d.conf.data();
        } else {
            ASSERT_TRUE(d.start());
            if (c.window == Advanced) {
                auto *adv = qobject_cast<AdvancedSettingsWindow *>(d.open(menu::cmdAdvancedConfig, form::Backdoor).data());
                ASSERT_TRUE(adv);
                ASSERT_TRUE(d.rig.waitFor([&] { return adv && !adv->session().IsLoading; }, 30));
                ASSERT_TRUE(actionsSettled());
                adv->ShowServiceFields(); // the serial number is a service field
                // The person clicks the page's tab.
                const int tab = QByteArray(c.page).toInt() - 1;
                hands::clickAt(adv->tabStrip(), Qt::LeftButton, {}, adv->tabStrip()->tabRect(tab).center());
                window = adv;
            } else {
                window = c.window == Tune      ? d.open(menu::cmdtune, form::Tune)
                         : c.window == Alarms ? d.open(menu::cmdAlarm, form::Alarm)
                                              : d.open(menu::cmdsetpoints, form::Setpoints);
                ASSERT_TRUE(window);
            }
            hands::activate(window);
            d.settle();
        }
        auto *box = window->findChild<QLineEdit *>(QLatin1String(c.box));
        ASSERT_TRUE(box);
        ASSERT_TRUE(box->isVisible()) << "a box on a page not shown";
        ASSERT_TRUE(d.rig.waitFor([&] { return !box->text().isEmpty(); }, 10));
        ASSERT_FALSE(box->text().startsWith(QLatin1String(c.shown)));
        ASSERT_TRUE(d.sim(QLatin1String(c.fault) + (c.fault == garbled ? QLatin1String(c.write) : QString())));
        hands::typeOver(box, QLatin1String(c.typed));
        if (c.atPanel)
            ASSERT_TRUE(d.sim(QLatin1String(c.atPanel)));
        d.rig.dialogs.clear();
        hands::press(Qt::Key_Tab); // the box is left
        ASSERT_TRUE(d.rig.waitFor([&] { return d.sent(QLatin1String(c.write)) > 0; }, 20));
        d.settle();
        EXPECT_GE(d.rig.dialogs.messages().size(), 1u) << "the operator was not told";
        EXPECT_TRUE(box->text().startsWith(QLatin1String(c.shown))) << box->text().toStdString()
            << box->text().toStdString() << " | " << d.messages() << " | "
            << d.rig.received().mid(d.rig.received().size() - 12).join(QLatin1Char(' ')).toStdString();
    }
}
