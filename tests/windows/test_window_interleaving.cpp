// Windows that talk to the unit, used in the order real operators click, against a chamber that
// is slow or does not answer: no crash, no hang, and the main window keeps polling.
#include "interleavingrig.h"
#include "person.h"
#include "stateaccess.h"
#include "acquisition/acquisitionstate.h"
#include "advanced/advancedsettingswindow.h"
#include "operator/alarmwindow.h"
#include "configuration/configpages.h"
#include "configuration/configwindow.h"
#include "link/controllerlink.h"
#include "link/programstate.h"
#include "mainwindow/deferredtimers.h"
#include "program/programwindow.h"
#include "windows/windowlife.h"
#include "waits.h"

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>

using namespace kv;
using namespace kv::test;

namespace {

struct WriteCase {
    const char *name;
    MenuItem menuItem;
    Form form;
    const char *box;
    const char *value;
    const char *silenced; // the write the unit ignores
};

const WriteCase WriteCases[] = {
    {"Tune", menu::cmdtune, form::Tune, "txtP", "4.25", "=AH*"},
    {"CurrentData", menu::cmdsetpoints, form::Setpoints, "txtair", "31.5", "=AS*"},
    {"Alarms", menu::cmdAlarm, form::Alarm, "txtAirDeviation", "4", "=MM B615*"}, // the unit is in deviation mode
};

class ClosedWhileAWriteWaits : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ClosedWhileAWriteWaits, TheWindowGoesAfterItsHandlerAndPollingGoesOn)
{
    const WriteCase &c = GetParam();
    InterleavingRig rig;
    ASSERT_TRUE(rig.startOnTcp());
    QPointer<QWidget> w = rig.open(c.menuItem, c.form);
    ASSERT_TRUE(w);
    auto *box = w->findChild<QLineEdit *>(QString::fromLatin1(c.box));
    ASSERT_NE(box, nullptr);
    // The window's first reads are over once the box shows the unit's value.
    ASSERT_TRUE(rig.waitFor([&] { return !box->text().isEmpty() && WindowLife::of(w)->running() == 0; }, 15));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault silence ") + QString::fromLatin1(c.silenced)));

    InterleavingRig::typeInto(w, box, QString::fromLatin1(c.value));
    rig.closeDuring(w, 300, [&] { person::key(box, Qt::Key_Return); });
    EXPECT_TRUE(rig.waitFor([&] { return rig.sawStarting(QString::fromLatin1(c.silenced).remove(QLatin1Char('*'))); }, 15));

    EXPECT_TRUE(rig.waitFor([&] { return w.isNull(); }, 15))
        << "the closed window was never released; visible " << (w && w->isVisible()) << " running "
        << (w ? WindowLife::of(w)->running() : -1);
    rig.sim->ok(QStringLiteral("fault clear"));
    EXPECT_TRUE(rig.stillPolls());
}

INSTANTIATE_TEST_SUITE_P(Windows, ClosedWhileAWriteWaits, ::testing::ValuesIn(WriteCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ConfigurationRefresh, ASecondRefreshAllWhileOneRunsIsIgnored)
{
    InterleavingRig rig;
    ASSERT_TRUE(rig.startOnTcp());
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("mm 2005 0300"))); // RTD sensor, RH displayed
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("mm 2004 1234")));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("am 1010 0100"))); // slave
    QPointer<QWidget> w = rig.program->forms().showForm(form::ConfTK);
    auto *cw = qobject_cast<conf::ConfigWindow *>(w.data());
    ASSERT_NE(cw, nullptr);
    ASSERT_TRUE(rig.waitFor([&] { return !cw->controller().IsLoading && rig.sv.timer1.isEnabled(); }, 10));
    cw->OpenBD();
    ASSERT_TRUE(rig.waitFor([&] { return !cw->pages().IsLoading; }, 10));
    const conf::PageValues &v = cw->pages().values;
    ASSERT_TRUE(v.sensorRTD && v.displayRH && v.slave);
    const QString dewPoint = v.dewPointSwitch;
    ASSERT_NE(dewPoint, QStringLiteral("00.00"));

    auto *refresh = w->findChild<QPushButton *>(QStringLiteral("cmdRefresh"));
    ASSERT_NE(refresh, nullptr);
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 15")));
    const qsizetype before = rig.received().size();
    QTimer::singleShot(150, refresh, &QPushButton::click);
    refresh->click();
    ASSERT_TRUE(rig.waitFor([&] { return !cw->pages().IsLoading && rig.sv.timer1.isEnabled(); }, 20));
    rig.sim->ok(QStringLiteral("latency 0"));

    EXPECT_TRUE(v.sensorRTD);
    EXPECT_TRUE(v.displayRH);
    EXPECT_TRUE(v.slave);
    EXPECT_EQ(v.dewPointSwitch, dewPoint);
    EXPECT_EQ(w->findChild<QLineEdit *>(QStringLiteral("txtDPSW"))->text(), dewPoint);
    EXPECT_EQ(rig.received().mid(before).count(QStringLiteral("?MM 2004")), 1) << "the refreshes interleaved";
    for (const QString &c : rig.received().mid(before))
        EXPECT_FALSE(c.startsWith(QLatin1Char('='))) << "a refresh wrote " << c.toStdString();
    EXPECT_TRUE(rig.stillPolls());
    person::closeBox(w);
    EXPECT_TRUE(rig.waitFor([&] { return !rig.program->forms().IsFormLoaded(form::ConfTK); }, 10));
}


// A window opened while the main window's cycle waits for a reply; `read` says its first reads
// reached the unit and were answered.
struct OpenCase {
    const char *name;
    MenuItem menuItem;
    Form form;
    bool (*read)(InterleavingRig &rig, QWidget *w);
};

const OpenCase OpenCases[] = {
    {"Alarms", menu::cmdAlarm, form::Alarm,
     [](InterleavingRig &rig, QWidget *w) {
         auto *alarm = qobject_cast<AlarmWindow *>(w);
         return rig.received().contains(QStringLiteral("?MM B621")) && alarm &&
                !alarm->settings().view().text[size_t(AlarmBox::AirUpperLimit)].isEmpty();
     }},
    // The Tune menu reads the control mode first: refused, the derivative box goes grey and the
    // mode leaves the caption.
    {"Tune", menu::cmdtune, form::Tune,
     [](InterleavingRig &rig, QWidget *w) {
         const UnitIdentity &u = rig.program->state().unit;
         return u.CMSupport && !u.ControlMode.isEmpty() && w->windowTitle().endsWith(u.ControlMode);
     }},
    {"AdvancedSettings", menu::cmdAdvancedConfig, form::Backdoor,
     [](InterleavingRig &, QWidget *w) {
         auto *adv = qobject_cast<AdvancedSettingsWindow *>(w);
         auto *sn = w->findChild<QLabel *>(QStringLiteral("lblSN"));
         auto *limit = w->findChild<QLineEdit *>(QStringLiteral("txtRhspHL"));
         return adv && !adv->session().IsLoading && !adv->BackDoorIsTalking() && sn->text() == QStringLiteral("3160527") &&
                !limit->text().isEmpty();
     }},
};

class OpenedDuringAPollExchange : public ::testing::TestWithParam<OpenCase> {};


TEST_P(OpenedDuringAPollExchange, TheWindowReadsOnceTheExchangeEnds)
{
    const OpenCase &c = GetParam();
    InterleavingRig rig;
    ASSERT_TRUE(rig.startOnTcp());
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 80")));
    Program &p = *rig.program;
    // The operator opens the window while the main window's cycle waits for a reply.
    bool opened = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The cycle's exchange waits: through the bridge, or awaited by the clock's cycle.
        if (!opened && p.core().acquisition().IsTalking && (p.state().link.CommandBusy || p.core().link().exchangeInFlight())) {
            opened = true;
            p.window().action(c.menuItem)->trigger();
        }
    });
    watch.start(5);
    ASSERT_TRUE(rig.waitFor([&] { return opened; }, 15));
    watch.stop();
    const Form form = c.form;
    ASSERT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(form); }, 20));
    QPointer<QWidget> w = p.forms().form(form);
    ASSERT_TRUE(w);
    EXPECT_TRUE(rig.waitFor([&] { return w && c.read(rig, w); }, 40));
    for (const auto &m : rig.dialogs.messages())
        EXPECT_FALSE(m.prompt.contains(QStringLiteral("could not be read"))) << m.prompt.toStdString();
    rig.sim->ok(QStringLiteral("latency 0"));
    EXPECT_TRUE(rig.stillPolls());
    person::closeBox(w);
    EXPECT_TRUE(rig.waitFor([&] { return !p.forms().IsFormLoaded(form); }, 10));
}

INSTANTIATE_TEST_SUITE_P(Windows, OpenedDuringAPollExchange, ::testing::ValuesIn(OpenCases),
                         [](const ::testing::TestParamInfo<OpenCase> &info) { return std::string(info.param.name); });


struct SequenceCase {
    const char *name;
    const char *button;
    const char *stoppedText; // the message that says where the unit was left
    bool fileRemoved;        // a partial file must not stay behind
};

const SequenceCase SequenceCases[] = {
    {"SelfTest", "cmdTestTerminal", "The terminal test was stopped", false},
    {"PanelBackup", "cmdReadMM", "The memory backup was stopped", true},
    {"BoardBackup", "cmdOrxMemory", "The memory backup was stopped", true},
};

class ClosingStopsASequence : public ::testing::TestWithParam<SequenceCase> {};


TEST_P(ClosingStopsASequence, AtTheNextStepAndSaysWhereTheUnitWasLeft)
{
    const SequenceCase &c = GetParam();
    InterleavingRig rig;
    ASSERT_TRUE(rig.startOnTcp());
    QPointer<QWidget> w = rig.program->forms().showForm(form::ConfTK);
    auto *cw = qobject_cast<conf::ConfigWindow *>(w.data());
    ASSERT_NE(cw, nullptr);
    ASSERT_TRUE(rig.waitFor([&] { return !cw->controller().IsLoading && rig.sv.timer1.isEnabled(); }, 10));
    cw->OpenBD();
    auto *button = w->findChild<QPushButton *>(QString::fromLatin1(c.button));
    ASSERT_NE(button, nullptr);
    const QString report = rig.env.path(QStringLiteral("report.txt"));
    rig.dialogs.queueFileName(report);
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 5")));

    // The person closes the window once the sequence is under way, when no box stands above it (a
    // box that stands keeps the close box from the window, as the platform's modal boxes do).
    bool closed = false, underWay = false;
    qsizetype heardAtClose = 0;
    QTimer::singleShot(1200, [&] { underWay = true; });
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (closed || !underWay || rig.dialogs.openBoxes() > 0)
            return;
        closed = true;
        heardAtClose = rig.received().size();
        person::closeBox(w);
    });
    closer.start(20);
    // Stopping at its next step, the sequence sends a command or two more; should it go on
    // regardless, the program's end cuts its waits short.
    const qsizetype runsOn = 20;
    QTimer failsafe;
    QObject::connect(&failsafe, &QTimer::timeout, [&] {
        if (closed && rig.received().size() - heardAtClose > runsOn)
            rig.pump.beginShutdown();
    });
    failsafe.start(100);
    button->click();
    failsafe.stop();
    closer.stop();
    ASSERT_FALSE(rig.pump.shuttingDown()) << "the sequence went on after its window was closed";
    ASSERT_TRUE(closed) << "the sequence ended before the close";
    EXPECT_EQ(rig.dialogs.countMessages(QString::fromLatin1(c.stoppedText)), 1);
    EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("Test Completed")), 0);
    if (c.fileRemoved) {
        EXPECT_FALSE(QFile::exists(report));
    }
    rig.sim->ok(QStringLiteral("latency 0"));
    EXPECT_FALSE(rig.program->forms().IsFormLoaded(form::ConfTK));
    EXPECT_TRUE(rig.sv.timer1.isEnabled());
    EXPECT_TRUE(rig.stillPolls());
}

INSTANTIATE_TEST_SUITE_P(Configuration, ClosingStopsASequence, ::testing::ValuesIn(SequenceCases),
                         [](const auto &info) { return std::string(info.param.name); });


class PortCancelDuringScan : public ::testing::TestWithParam<int> {};


TEST_P(PortCancelDuringScan, LeavesPollingRunning)
{
    InterleavingRig rig;
    ASSERT_TRUE(rig.serialUnit(3));
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.stillPolls());
    // More ports that never answer: the scan spends its time waiting in their probes.
    for (int n = 4; n <= 10; ++n)
        ASSERT_TRUE(QFile::link(rig.sim->slavePath(), ProgramRig::comPath(n)));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("answer off")));

    QPointer<QWidget> w = rig.open(menu::cmdPort, form::Port);
    ASSERT_TRUE(w);
    auto *cancel = w->findChild<QPushButton *>(QStringLiteral("cmdCancel"));
    ASSERT_NE(cancel, nullptr);
    bool cancelled = false;
    // The person's Cancel, through the window system, at a moment of the scan.
    QTimer::singleShot(GetParam(), cancel, [&] {
        cancelled = true;
        person::click(cancel);
    });
    ASSERT_TRUE(rig.waitFor([&] { return cancelled && !rig.program->forms().IsFormLoaded(form::Port); }, 20));
    EXPECT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 5));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("answer on")));
    EXPECT_TRUE(rig.waitFor([&] { return rig.sv.timer1.isEnabled(); }, 5)) << "Timer1 stayed off";
    EXPECT_TRUE(rig.stillPolls());
}

INSTANTIATE_TEST_SUITE_P(Port, PortCancelDuringScan, ::testing::Values(150, 400, 700, 1000, 1300));

// The person opens Select Port again the moment the kill its close started is due, before the
// kill has run.
class ReopenWhenTheKillIsDue : public QObject {
public:
    explicit ReopenWhenTheKillIsDue(Program &p) : m_p(p) { p.window().timers().tmrPortKill().installEventFilter(this); }
    bool reopened = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer && !reopened) {
            reopened = true;
            m_p.window().action(menu::cmdPort)->trigger();
        }
        return false;
    }

private:
    Program &m_p;
};

// Closed and shown again at once: the kill of the close leaves the window shown again, which
// scans anew and answers its controls.
TEST(PortShownAgainAtOnce, StaysUpScansAnewAndAnswers)
{
    InterleavingRig rig;
    ASSERT_TRUE(rig.serialUnit(3));
    ASSERT_TRUE(rig.start());
    QPointer<QWidget> w = rig.open(menu::cmdPort, form::Port);
    ASSERT_TRUE(w);
    auto *list = w->findChild<QListWidget *>(QStringLiteral("List1"));
    auto *cancel = w->findChild<QPushButton *>(QStringLiteral("cmdCancel"));
    ASSERT_TRUE(list && cancel);
    const auto scanned = [&] {
        return w && WindowLife::of(w)->running() == 0 && rig.sv.timer1.isEnabled()
               && !list->findItems(QStringLiteral("COM 3- Unit #3160527"), Qt::MatchStartsWith).isEmpty();
    };
    ASSERT_TRUE(rig.waitFor(scanned, 30));

    ReopenWhenTheKillIsDue person(*rig.program);
    const int probes = rig.count(QStringLiteral("?MM B600"));
    person::closeBox(w);
    ASSERT_TRUE(rig.waitFor([&] { return person.reopened; }, 20)) << "the close started no kill";
    QTimer &kill = rig.program->window().timers().tmrPortKill();
    ASSERT_TRUE(rig.waitFor([&] { return !kill.isActive(); }, 10));
    ASSERT_TRUE(loopTurned(rig.pump));

    ASSERT_TRUE(w) << "the kill unloaded the window shown again";
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(rig.program->forms().form(form::Port), w.data());
    ASSERT_TRUE(rig.waitFor([&] { return rig.count(QStringLiteral("?MM B600")) > probes && scanned(); }, 30))
        << "the window shown again did not scan";
    person::click(cancel);
    ASSERT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 20)) << "Cancel was lost";
    EXPECT_TRUE(rig.stillPolls());
}


// The program window closed with its close box and opened again through the menu at once, on a
// unit answering in 300 ms: the kill its close started leaves the window shown again, which reads
// the program anew and answers its controls. The close wrote the limits back, once.
TEST(ProgramShownAgainAtOnce, StaysUpShowsTheProgramAndAnswers)
{
    InterleavingRig rig;
    const QString profile = rig.env.path(QStringLiteral("two.prf"));
    {
        QFile f(profile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_GT(f.write("000100\r\n00,25.00,15.00,00:00:05,00\r\n01,30.00,20.00,01:00:00,00\r\n"), 0);
    }
    ASSERT_TRUE(rig.startProgrammable());
    QPointer<QWidget> w = rig.open(menu::cmdProgram, form::Program);
    auto *pw = qobject_cast<ProgramWindow *>(w.data());
    ASSERT_TRUE(pw);
    ASSERT_TRUE(rig.waitFor([&] { return pw->loaded() && WindowLife::of(w)->running() == 0; }, 30));
    // A profile opened: its limits are read, and the close writes them back.
    ASSERT_TRUE(rig.present(w, nullptr));
    rig.dialogs.queueFileName(profile);
    person::key(w, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(rig.waitFor([&] { return rig.sawStarting(QStringLiteral("=PR 01")) && WindowLife::of(w)->running() == 0; }, 60));
    ASSERT_TRUE(pw->controller().model().LimitsRead);
    auto *air = w->findChild<QLineEdit *>(QStringLiteral("txtAIRsp"));
    auto *rh = w->findChild<QLineEdit *>(QStringLiteral("txtRhSp"));
    auto *set = w->findChild<QPushButton *>(QStringLiteral("cmdSet"));
    ASSERT_TRUE(air && rh && set);
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 300")));

    const qsizetype from = rig.received().size();
    const auto since = [&](const QString &prefix) {
        return rig.received().mid(from).filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(prefix)));
    };
    const int probes = rig.count(QStringLiteral("?PR 39"));
    QTimer &kill = rig.program->window().timers().tmrProgramKill();
    person::closeBox(w);
    ASSERT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 30)) << "the close box was lost";
    ASSERT_TRUE(kill.isActive()) << "the close started no kill";
    // Back on the main window, the person gives F3.
    QWidget *main = &rig.program->window();
    person::then(person::activateGesture(main), person::keyGesture(main, Qt::Key_F3))();
    ASSERT_TRUE(rig.waitFor([&] { return !since(QStringLiteral("?CM")).isEmpty(); }, 30)) << "F3 was lost";
    ASSERT_TRUE(rig.waitFor([&] { return !kill.isActive(); }, 30));
    ASSERT_TRUE(loopTurned(rig.pump));

    ASSERT_TRUE(w) << "the kill unloaded the window shown again";
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(rig.program->forms().form(form::Program), w.data());
    ASSERT_TRUE(rig.waitFor([&] { return rig.count(QStringLiteral("?PR 39")) > probes && WindowLife::of(w)->running() == 0; }, 60))
        << "the window shown again did not read the program";
    EXPECT_EQ(air->text().toDouble(), 25.0) << air->text().toStdString();
    EXPECT_EQ(rh->text().toDouble(), 15.0) << rh->text().toStdString();

    // The Set writes what the screen shows.
    ASSERT_TRUE(rig.present(w, rh));
    person::click(rh);
    person::key(rh, Qt::Key_A, Qt::ControlModifier);
    person::type(rh, QStringLiteral("44"));
    person::key(rh, Qt::Key_Tab);
    ASSERT_TRUE(rig.waitFor([&] { return !rh->hasFocus() && rh->text().startsWith(QStringLiteral("44")); }, 10));
    person::click(set);
    ASSERT_TRUE(rig.waitFor([&] { return since(QStringLiteral("=PR 00")).size() == 1 && WindowLife::of(w)->running() == 0; }, 60))
        << "the Set was lost";
    const QStringList fields = since(QStringLiteral("=PR 00")).value(0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_GE(fields.size(), 4);
    EXPECT_DOUBLE_EQ(fields[2].toDouble(), 25.0);
    EXPECT_DOUBLE_EQ(fields[3].toDouble(), 44.0);
    for (const char *word : {"=MM B69E", "=MM B6A0", "=MM B6A2", "=MM B6A4"})
        EXPECT_EQ(since(QString::fromLatin1(word)).size(), 1) << word;
    EXPECT_TRUE(w && w->isVisible());
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    EXPECT_TRUE(rig.stillPolls());
}

} // namespace


// A window that goes on its close, closed while its commit waits on a unit answering in 300 ms,
// and opened again from the main window's key at once: the window the key shows stays on the
// screen and answers, whatever becomes of the one closed.
struct ReopenCase {
    const char *name;
    MenuItem menuItem;
    Form form;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char *box;
    const char *value;
    const char *valueThen; // committed in the window shown again
    const char *write;
};

const ReopenCase ReopenCases[] = {
    {"CurrentData", menu::cmdsetpoints, form::Setpoints, Qt::Key_D, Qt::ControlModifier, "txtair", "31.5", "32.5", "=AS"},
    {"Tune", menu::cmdtune, form::Tune, Qt::Key_F5, Qt::NoModifier, "txtP", "4.25", "4.5", "=AH"},
    {"Alarms", menu::cmdAlarm, form::Alarm, Qt::Key_A, Qt::ControlModifier, "txtAirDeviation", "4", "5", "=MM B615"},
};

class ShownAgainWhileItsHandlerRuns : public ::testing::TestWithParam<ReopenCase> {};

TEST_P(ShownAgainWhileItsHandlerRuns, TheWindowTheKeyShowsStaysAndAnswers)
{
    const ReopenCase &c = GetParam();
    InterleavingRig rig;
    ASSERT_TRUE(rig.startOnTcp());
    Program &p = *rig.program;
    QPointer<QWidget> closed = rig.open(c.menuItem, c.form);
    ASSERT_TRUE(closed);
    const QString boxName = QString::fromLatin1(c.box);
    const auto readIn = [&](QWidget *w) {
        auto *box = w ? w->findChild<QLineEdit *>(boxName) : nullptr;
        return box && !box->text().isEmpty() && WindowLife::of(w)->running() == 0 && actionsSettled();
    };
    ASSERT_TRUE(rig.waitFor([&] { return readIn(closed); }, 30));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 300")));
    const QString write = QString::fromLatin1(c.write);
    const auto written = [&] { return int(rig.received().filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(write))).size()); };
    const int before = written();

    // Once the commit's write waits for its reply, the person closes the window with its close
    // box and gives the key on the main window.
    QWidget *main = &p.window();
    bool given = false;
    QTimer hand;
    const ControllerLink &link = p.core().link();
    QObject::connect(&hand, &QTimer::timeout, [&] {
        // The commit waits on the unit either inside its handler or as an exchange it awaits.
        const bool waits = closed && (WindowLife::of(closed)->running() != 0 || link.exchangeInFlight());
        if (given || !waits || written() == before)
            return;
        given = true;
        person::then(person::closeBoxGesture(closed),
                     person::then(person::activateGesture(main), person::keyGesture(main, c.key, c.modifiers)))();
    });
    hand.start(1);
    auto *box = closed->findChild<QLineEdit *>(boxName);
    InterleavingRig::typeInto(closed, box, QString::fromLatin1(c.value));
    person::key(box, Qt::Key_Return);
    ASSERT_TRUE(rig.waitFor([&] { return given; }, 30)) << "the commit never waited on the unit";
    hand.stop();
    // Settled: the closed window's commit is over, and what the key set going has run.
    ASSERT_TRUE(rig.waitFor([&] {
        return (!closed || WindowLife::of(closed)->running() == 0) && !link.exchangeInFlight() && actionsSettled();
    }, 30));
    ASSERT_TRUE(loopTurned(rig.pump));

    QPointer<QWidget> shown = p.forms().form(c.form);
    ASSERT_TRUE(shown) << "the window the key showed went";
    EXPECT_TRUE(shown->isVisible());
    ASSERT_TRUE(rig.waitFor([&] { return readIn(shown); }, 30)) << "the window shown again did not read the unit";
    EXPECT_TRUE(rig.stillPolls());
    ASSERT_TRUE(shown && shown->isVisible()) << "the window shown again went after a cycle";
    EXPECT_EQ(p.forms().form(c.form), shown.data());

    // It answers: a value committed in it reaches the unit.
    const int afterReopen = written();
    auto *again = shown->findChild<QLineEdit *>(boxName);
    ASSERT_TRUE(rig.present(shown, again));
    InterleavingRig::typeInto(shown, again, QString::fromLatin1(c.valueThen));
    person::key(again, Qt::Key_Return);
    EXPECT_TRUE(rig.waitFor([&] { return written() > afterReopen; }, 30)) << "the commit in the window shown again was lost";
    // A commit that awaits the unit is over once its answer is in.
    EXPECT_TRUE(rig.waitFor([&] { return !link.exchangeInFlight() && actionsSettled(); }, 30));
    EXPECT_TRUE(shown && shown->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Windows, ShownAgainWhileItsHandlerRuns, ::testing::ValuesIn(ReopenCases),
                         [](const auto &info) { return std::string(info.param.name); });
