// Nobody at the desk: every question and notice a window that talks to the unit or the polling
// cycle shows is left standing 20 s with the event loop running, and the chamber hears a polling
// cycle every sample interval (2 s here) meanwhile, give or take a second. Only what start-up
// asks before its last step, and the timed questions the cycle itself asks, hold the clock, and
// only as long as they stand.
#include "person.h"
#include "unattendedrig.h"
#include "lockedfolder.h"
#include "auditfile.h"
#include "diskfull.h"
#include "platform/durablequeue.h"
#include "logging/logformat.h"
#include "mainwindow/statuswidgets.h"

#include "acquisition/acquisitionloop.h"
#include "advanced/advancedsettingswindow.h"
#include "app/mainwindowadapter.h"
#include "app/startup.h"
#include "configuration/configwindow.h"
#include "link/audittrail.h"
#include "link/commandroutine.h"
#include "link/unitwrite.h"
#include "logging/logfiles.h"
#include "logging/logstate.h"
#include "program/programwindow.h"
#include "windows/windowlife.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

constexpr qint64 IntervalMs = 2000; // "sample" of the base settings
constexpr qint64 SlackMs = 1000;
constexpr int StandSeconds = 20;

// How long the box may hold the sample clock.
enum class Holds {
    Nothing,   // a cycle every interval while it stands
    Timed,     // a timed question of the cycle itself: held while it stands, at most its time-out
    StartUp,   // asked before start-up's last step: no cycle while it stands
};

struct Row {
    const char *name;
    const char *match; // part of the box's prompt, or its title
    int answer;        // given when it has stood its time
    Holds holds;
    std::function<bool(UnattendedRig &)> bringUp; // starts the program and brings the box up
    const char *sentAfter = nullptr; // a command the answer sends: it reaches the unit
    std::function<void(UnattendedRig &)> check = nullptr; // what else must hold once it was answered
};

template <class T> T *child(QWidget *w, const char *name)
{
    return w ? w->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

bool mailWithoutServer(UnattendedRig &rig, bool alarm)
{
    EmailSettings &m = rig.program->state().email;
    m.ServerName.clear();
    m.FromAddress = QStringLiteral("chamber@lab.test");
    m.ToAddress[0] = QStringLiteral("op@lab.test");
    (alarm ? m.AlmEmailFlg : m.EmailFlg)[0] = true;
    return true;
}

// Configure Tavik with its service pages, its first reads over; `button` pressed.
bool configButton(UnattendedRig &rig, const char *button)
{
    if (!rig.startOnTcp())
        return false;
    QPointer<QWidget> w = rig.program->forms().showForm(form::ConfTK);
    auto *cw = qobject_cast<conf::ConfigWindow *>(w.data());
    if (!cw || !rig.waitFor([&] { return !cw->controller().IsLoading; }, 15))
        return false;
    cw->OpenBD();
    if (!rig.settle())
        return false;
    auto *b = child<QAbstractButton>(w, button);
    if (!b)
        return false;
    UnattendedRig::clickAsPerson(b);
    return true;
}

qint64 AlarmNoteLogSizeAtOpen = -1;

const Row Rows[] = {
    {"NewSessionQuestion", "Would you like to start logging data from the Tavik now?", Msg::No, Holds::StartUp,
     [](UnattendedRig &rig) {
         rig.store("prompt", "True");
         return rig.startOnTcp();
     }},
    {"TuneWriteUnanswered", "The Tavik did not confirm the change", Msg::Ok, Holds::Nothing,
     [](UnattendedRig &rig) { return rig.commitUnanswered(menu::cmdtune, form::Tune, "txtP", "=AH*", false); }},
    {"CurrentDataWriteDuringPollExchange", "The Tavik did not confirm the change", Msg::Ok, Holds::Nothing,
     [](UnattendedRig &rig) { return rig.commitUnanswered(menu::cmdsetpoints, form::Setpoints, "txtair", "=AS*", true); }},
    {"AlarmsWriteUnanswered", "The Tavik did not confirm the change", Msg::Ok, Holds::Nothing,
     [](UnattendedRig &rig) { return rig.commitUnanswered(menu::cmdAlarm, form::Alarm, "txtAirUpperLimit", "=MM*", false); }},
    {"AlarmsOptionWriteUnanswered", "The Tavik did not confirm the change", Msg::Ok, Holds::Nothing,
     [](UnattendedRig &rig) {
         if (!rig.startOnTcp())
             return false;
         QPointer<QWidget> w = rig.open(menu::cmdAlarm, form::Alarm);
         auto *limits = child<QAbstractButton>(w, "optAirLimits");
         auto *deviation = child<QAbstractButton>(w, "optAirDeviation");
         // The block is read once the window shows one of the pair chosen.
         if (!limits || !deviation ||
             !rig.waitFor([&] { return (limits->isChecked() || deviation->isChecked()) && WindowLife::of(w)->running() == 0; }, 15))
             return false;
         if (!rig.settle())
             return false;
         if (!rig.sim->ok(QStringLiteral("fault silence =MM B614*")))
             return false;
         UnattendedRig::clickAsPerson(limits->isChecked() ? deviation : limits);
         return true;
     }},
    {"AlarmMailWithoutServer", "The SMTP server name is not valid.", Msg::Ok, Holds::Nothing,
     [](UnattendedRig &rig) {
         return rig.startOnTcp() && mailWithoutServer(rig, true) && rig.sim->ok(QStringLiteral("mm 000A 01"));
     }},
    {"LogMailWithoutServerAtRollOver", "The SMTP server name is not valid.", Msg::Ok, Holds::Nothing,
     [](UnattendedRig &rig) {
         if (!rig.startOnTcp() || !mailWithoutServer(rig, false))
             return false;
         Program &p = *rig.program;
         p.core().logs().LogToFile(rig.env.path(QStringLiteral("run.txt")), QString());
         if (!p.core().files().filelog)
             return false;
         p.core().files().AutoGenEnable = true;
         p.core().unitLog().AutoGenDay = 1;
         p.core().unitLog().AutoGenRollTime = rig.clock.now() - 1.0 / 86400;
         return true;
     }},
    {"ZeroCalibrationClickedDuringPollExchange", "Zero Calibration", Msg::No, Holds::Nothing,
     [](UnattendedRig &rig) {
         if (!rig.startOnTcp())
             return false;
         auto *adv = qobject_cast<AdvancedSettingsWindow *>(
             rig.open(menu::cmdAdvancedConfig, form::Backdoor).data());
         if (!adv || !rig.waitFor([&] { return !adv->session().IsLoading && !adv->BackDoorIsTalking(); }, 30))
             return false;
         adv->selectTab(7);
         if (!rig.settle())
             return false;
         QPointer<QPushButton> zero = child<QPushButton>(adv, "cmdZero");
         if (!zero)
             return false;
         person::activateGesture(adv)();
         person::delivered();
         rig.slowUntilTheBox();
         rig.duringPollExchange([zero] {
             if (zero)
                 person::click(zero);
         });
         return true;
     }},
    {"AuxiliaryPollingQuestionOfTheCalibrationPage", "Begin polling for auxiliary temperature?", Msg::Cancel,
     Holds::Nothing,
     [](UnattendedRig &rig) {
         if (!rig.startOnTcp())
             return false;
         auto *adv = qobject_cast<AdvancedSettingsWindow *>(
             rig.open(menu::cmdAdvancedConfig, form::Backdoor).data());
         if (!adv || !rig.waitFor([&] { return !adv->session().IsLoading && !adv->BackDoorIsTalking(); }, 30))
             return false;
         adv->selectTab(7);
         if (!rig.settle())
             return false;
         QPointer<QAbstractButton> aux = child<QAbstractButton>(adv, "optAux");
         if (!aux)
             return false;
         // The sensor is chosen with the link free; the question comes from the page's own timer.
         EventPump::queueOwnWork(aux, [aux] { aux->click(); });
         return true;
     }},
    {"NextSegmentShiftClickedDuringPollExchange", "increment the program to the next segment", Msg::Ok, Holds::Nothing,
     [](UnattendedRig &rig) {
         if (!rig.startProgrammable()
             || !rig.waitFor([&] { return rig.program->window().isItemEnabled(menu::cmdProgram); }, 15))
             return false;
         auto *pw = qobject_cast<ProgramWindow *>(rig.open(menu::cmdProgram, form::Program).data());
         if (!pw || !rig.waitFor([&] { return pw->loaded(); }, 30))
             return false;
         if (!rig.settle())
             return false;
         QPointer<QPushButton> next = child<QPushButton>(pw, "cmdNext");
         if (!next)
             return false;
         person::activateGesture(pw)();
         person::delivered();
         rig.slowUntilTheBox();
         rig.duringPollExchange([next] {
             if (next)
                 person::click(next, QPoint(-1, -1), Qt::LeftButton, Qt::ShiftModifier);
         });
         return true;
     },
     "=NS"},
    {"ConfigureTavikResetQuestion", "This will reset the Tavik controller", Msg::No, Holds::Nothing,
     [](UnattendedRig &rig) { return configButton(rig, "cmdTvikReset"); }},
    {"ConfigureTavikReinitializeQuestion", "erase all settings in Tavik memory", Msg::Cancel, Holds::Nothing,
     [](UnattendedRig &rig) { return configButton(rig, "cmdTvikInit"); }},
    {"AlarmsBlockReadUnanswered", "The alarm settings could not be read from the Tavik.", Msg::Ok, Holds::Nothing,
     [](UnattendedRig &rig) {
         if (!rig.startOnTcp() || !rig.sim->ok(QStringLiteral("fault silence ?MM B614")))
             return false;
         rig.program->window().action(menu::cmdAlarm)->trigger();
         return true;
     }},
    {"ConfigureTavikBackupSaveQuestion", "Save to a File?", Msg::Cancel, Holds::Nothing,
     [](UnattendedRig &rig) { return configButton(rig, "cmdReadMM"); }},
    {"ConfigureTavikBackupCompleteNotice", "Read complete.", Msg::Ok, Holds::Nothing,
     [](UnattendedRig &rig) {
         rig.othersAnswer = Msg::No; // read without a file
         return configButton(rig, "cmdReadMM");
     }},
    {"StandbyRefusedNotice", "Standby mode is currently disabled.", Msg::Ok, Holds::Nothing,
     [](UnattendedRig &rig) {
         if (!rig.startOnTcp() || !rig.sim->ok(QStringLiteral("mm B628 00")))
             return false;
         QWidget *on = rig.program->window().icon(menu::imgON);
         if (!on || !rig.waitFor([&] { return on->isVisible(); }, 10))
             return false;
         person::activateGesture(&rig.program->window())();
         person::delivered();
         person::doubleClick(on);
         return true;
     }},
    {"TestAlarmMailWithoutServer", "The SMTP server name is not valid.", Msg::Ok, Holds::Nothing,
     [](UnattendedRig &rig) {
         if (!rig.startOnTcp() || !mailWithoutServer(rig, true))
             return false;
         QPointer<QWidget> w = rig.open(menu::cmdAutoGen, form::AutoGen);
         auto *test = child<QAbstractButton>(w, "Command1");
         if (!test)
             return false;
         // Shift and a click on the window show its test buttons.
         person::activateGesture(w)();
         person::delivered();
         person::click(w, QPoint(3, 3), Qt::LeftButton, Qt::ShiftModifier);
         if (!rig.waitFor([&] { return test->isVisible(); }, 10))
             return false;
         UnattendedRig::clickAsPerson(test);
         return true;
     }},
    {"AdvancedSettingsClosingQuestion", "The Advanced Settings window is closing.", Msg::Ok, Holds::Nothing,
     [](UnattendedRig &rig) {
         if (!rig.startOnTcp())
             return false;
         auto *adv = qobject_cast<AdvancedSettingsWindow *>(
             rig.open(menu::cmdAdvancedConfig, form::Backdoor).data());
         if (!adv || !rig.waitFor([&] { return !adv->session().IsLoading && !adv->BackDoorIsTalking(); }, 30))
             return false;
         // The window left alone for its whole time: its closing timer runs out now.
         if (!adv->tmrKillMe().isActive())
             return false;
         adv->tmrKillMe().start(100);
         return true;
     }},
    {"FaultConditionNotice", "The unit is in fault condition and may not be turned on.", Msg::Ok, Holds::Nothing,
     [](UnattendedRig &rig) {
         if (!rig.startOnTcp() || !rig.sim->ok(QStringLiteral("run off")) || !rig.sim->ok(QStringLiteral("mm 2006 0001"))
             || !rig.sim->ok(QStringLiteral("mm 000A 01")))
             return false;
         QWidget *off = rig.program->window().icon(menu::imgOFF);
         if (!off || !rig.waitFor([&] { return off->isVisible() && rig.program->adapter().alarmTimerOn(); }, 15))
             return false;
         person::activateGesture(&rig.program->window())();
         person::delivered();
         person::doubleClick(off);
         return true;
     }},
    // An alarm while logging: the cycle's note for it cannot go into the log, whose folder refuses
    // the rewrite while the log itself takes its data lines. The message names the file (its prompt
    // is matched by the name).
    {"AlarmNoteTheLogCannotTake", "alarmnote.txt", Msg::Ok, Holds::Nothing,
     [](UnattendedRig &rig) {
         if (!rig.startOnTcp())
             return false;
         const QString folder = rig.env.path(QStringLiteral("locked"));
         const QString path = folder + QStringLiteral("/alarmnote.txt");
         Program &p = *rig.program;
         if (!QDir().mkpath(folder) || !p.core().logs().LogToFile(path, QString()) || !p.core().files().filelog)
             return false;
         static std::unique_ptr<LockedFolder> locked;
         locked = std::make_unique<LockedFolder>(folder);
         if (!locked->locked()) {
             ADD_FAILURE() << "the folder could not be locked here";
             return false;
         }
         // The live window has filled: an alarm's note has a place on the graph.
         GraphScale &scale = test::writableScale(p.state());
         scale.GraphEnd = rig.clock.now();
         scale.GraphStart = scale.GraphEnd - scale.TimeLine / 24.0;
         // Unlocked as the test ends, so the test folder can go.
         QObject::connect(&p.window(), &QObject::destroyed, [] { locked.reset(); });
         rig.standing.onOpen = [path] { AlarmNoteLogSizeAtOpen = QFileInfo(path).size(); };
         return rig.sim->ok(QStringLiteral("mm 000A 01"));
     },
     nullptr,
     [](UnattendedRig &rig) {
         // Data lines went on into the log while the message stood.
         EXPECT_GT(QFileInfo(rig.env.path(QStringLiteral("locked/alarmnote.txt"))).size(), AlarmNoteLogSizeAtOpen);
     }},
    {"LinkLostQuestionOfTheCycle", "No connection to the Tavik has been detected.", Msg::Ok, Holds::Timed,
     [](UnattendedRig &rig) { return rig.startOnTcp() && rig.sim->ok(QStringLiteral("answer off")); }},
    {"ControlChangeQuestionOfTheCycle", "More than one control parameters have been changed", Msg::Ok, Holds::Timed,
     [](UnattendedRig &rig) {
         if (!rig.startOnTcp())
             return false;
         const QString word = rig.sim->control(QStringLiteral("mm 000E"));
         bool ok = false;
         const int now = word.mid(3).toInt(&ok, 16);
         // Fast water and coil protection switched at once: two control parameters.
         return ok && word.startsWith(QLatin1String("OK "))
             && rig.sim->ok(QStringLiteral("mm 000E %1").arg(now ^ 0x5000, 4, 16, QLatin1Char('0')).toUpper());
     }},
};

std::string shownBoxes(const UnattendedRig &rig)
{
    std::string out;
    for (const MessageBoxRequest &m : rig.dialogs.messages())
        out += "\"" + m.prompt.toStdString() + "\" ";
    return out;
}

void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

std::vector<qint64> starts(const UnattendedRig &rig)
{
    const QList<qint64> s = rig.cycleStarts();
    return {s.begin(), s.end()};
}

std::string rowName(const ::testing::TestParamInfo<Row> &info) { return info.param.name; }

class Unattended : public ::testing::TestWithParam<Row> {};

TEST_P(Unattended, ABoxLeftStandingNeverStopsTheSampleClock)
{
    const Row &row = GetParam();
    UnattendedRig rig;
    rig.standing.match = QString::fromLatin1(row.match);
    rig.standing.seconds = StandSeconds;
    rig.standing.answer = row.answer;
    ASSERT_TRUE(row.bringUp(rig)) << "the row's window or unit could not be brought up";
    ASSERT_TRUE(rig.watchFor(StandSeconds)) << "the box \"" << row.match << "\" was never shown; shown were: "
                                             << shownBoxes(rig);
    const qint64 opened = rig.standing.openedAtMs;
    const qint64 answered = rig.standing.answeredAtMs;
    ASSERT_GE(opened, 0);
    ASSERT_GE(answered, opened);

    // A box that closes itself is watched for the 20 s all the same.
    const qint64 until = rig.standing.request.timeoutSeconds > 0 ? rig.watchedToMs : answered;
    switch (row.holds) {
    case Holds::Nothing:
        EXPECT_LE(rig.longestGap(opened, until), IntervalMs + SlackMs)
            << "cycles began at " << ::testing::PrintToString(starts(rig)) << " while the box stood from " << opened
            << " to " << answered << " (unit's clock, ms); halfway: " << rig.midway << "\nthe unit heard:\n"
            << rig.heard(opened - 3000, until);
        break;
    case Holds::Timed: {
        const qint64 timeoutMs = qint64(rig.standing.request.timeoutSeconds) * 1000;
        EXPECT_GT(timeoutMs, 0) << "a box counted as timed has no time-out";
        EXPECT_LE(answered - opened, timeoutMs + SlackMs) << "the timed box stood longer than its time-out";
        EXPECT_LE(rig.longestGap(opened, rig.watchedToMs), timeoutMs + IntervalMs + SlackMs)
            << "cycles began at " << ::testing::PrintToString(starts(rig));
        EXPECT_LE(rig.longestGap(answered, rig.watchedToMs), IntervalMs + SlackMs)
            << "the clock did not run once the box had closed itself";
        break;
    }
    case Holds::StartUp:
        EXPECT_EQ(rig.cyclesBetween(opened, answered), 0) << "a cycle ran before start-up's last step";
        EXPECT_TRUE(rig.waitFor([&] { return rig.cyclesBetween(answered, std::numeric_limits<qint64>::max()) > 0; },
                                IntervalMs / 1000.0 + 10));
        EXPECT_LE(rig.longestGap(answered, rig.sim->clockMs()), IntervalMs + SlackMs);
        break;
    }

    if (row.sentAfter) {
        EXPECT_TRUE(rig.waitFor([&] { return rig.firstAfter(row.sentAfter, answered) >= 0; }, 10))
            << row.sentAfter << " never reached the unit after the answer";
        EXPECT_EQ(rig.dialogs.countMessages(WriteNotConfirmedNotice), 0);
    }
    // Once the box is answered and what it began is over, the clock runs on.
    const qint64 over = std::max(answered, rig.sim->clockMs());
    EXPECT_TRUE(rig.waitFor([&] { return rig.cyclesBetween(over, std::numeric_limits<qint64>::max()) > 0; }, 20))
        << "no cycle after the box was answered; now: " << rig.stateNow() << "\nthe unit heard since the answer:\n"
        << rig.heard(answered, rig.sim->clockMs());
    EXPECT_EQ(rig.dialogs.countMessages(LinkBusyNotice), 0) << "the operator was told the link was busy";
    EXPECT_TRUE(rig.sv.timer1.isEnabled());
    if (row.check)
        row.check(rig);
}

INSTANTIATE_TEST_SUITE_P(Boxes, Unattended, ::testing::ValuesIn(Rows), rowName);

// A disk that takes 2.5 s for each sync (a network share, a failing stick): the sample clock keeps
// its interval and the window answers while data lines and audit entries wait for the device, and
// every one of them reaches it, in order.
TEST(SlowDisk, NeverStretchesTheCycleNorFreezesTheWindow)
{
    UnattendedRig rig;
    ASSERT_TRUE(rig.startOnTcp());
    Program &p = *rig.program;
    const QString path = rig.env.path(QStringLiteral("slow.txt"));
    ASSERT_TRUE(p.core().logs().LogToFile(path, QString()));
    SlowDiskLayer disk(2500);
    const DiskLayerOverride slow(disk);

    // The window's thread sees a sync under way only when another thread is the one waiting.
    ASSERT_TRUE(rig.waitFor([&] { return disk.syncing() > 0; }, 15)) << "no data line was synced beside the window";
    int turns = 0, turnsWhileSyncing = 0;
    QObject context;
    for (int i = 0; i < 5; ++i)
        QMetaObject::invokeMethod(&context, [&] {
            ++turns;
            turnsWhileSyncing += disk.syncing() > 0 ? 1 : 0;
        }, Qt::QueuedConnection);
    ASSERT_TRUE(rig.waitFor([&] { return turns == 5; }, 10));
    EXPECT_GT(turnsWhileSyncing, 0) << "the window did not answer while the disk synced";
    p.core().audit().AuditLog(QStringLiteral("Entry written while the disk is slow"));

    const qint64 from = rig.sim->clockMs();
    ASSERT_TRUE(rig.waitFor([&] { return rig.cyclesBetween(from, std::numeric_limits<qint64>::max()) >= 4; }, 30));
    const qint64 to = rig.sim->clockMs();
    EXPECT_LE(rig.longestGap(from, to), IntervalMs + SlackMs)
        << "cycles began at " << ::testing::PrintToString(starts(rig));
    EXPECT_GE(disk.done(), 1);

    // Everything handed in reaches the device: a line for every cycle, in time order. The last
    // cycle counted hands its line in at its end.
    ASSERT_TRUE(rig.waitFor([&] { return !p.core().loop().awaitedRuns(); }, 30));
    disk.release();
    DurableQueue::flushAll();
    QList<double> times;
    for (const QByteArray &line : readAll(path).split('\n')) {
        bool ok = false;
        const double t = line.left(12).toDouble(&ok);
        if (ok && t >= FirstLogDate && !line.contains('*'))
            times << t;
    }
    EXPECT_GE(times.size(), rig.cyclesBetween(from, to));
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_TRUE(AuditFileEntries(p.core().audit().currentFilePath())
                    .contains(QStringLiteral("Entry written while the disk is slow")));
}

// A log closed while its lines still wait for a slow device is whole once it is closed: the
// operator may take the file away at once, and nothing of it arrives afterwards.
TEST(SlowDisk, ClosedLogHoldsEveryLineItWasHanded)
{
    UnattendedRig rig;
    ASSERT_TRUE(rig.startOnTcp());
    Program &p = *rig.program;
    const QString path = rig.env.path(QStringLiteral("closed.txt"));
    SlowDiskLayer disk(2 * IntervalMs + SlackMs);
    const DiskLayerOverride slow(disk);
    ASSERT_TRUE(p.core().logs().LogToFile(path, QString()));

    // A line waits for its sync while the next cycles hand in theirs.
    ASSERT_TRUE(rig.waitFor([&] { return disk.syncing() > 0; }, 15)) << "no data line was synced";
    const qint64 from = rig.sim->clockMs();
    ASSERT_TRUE(rig.waitFor([&] { return rig.cyclesBetween(from, std::numeric_limits<qint64>::max()) >= 2; }, 15));
    p.core().logs().CloseLogFile();

    // Read as another program would, without asking the writer for anything.
    const auto raw = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray atClose = raw();
    disk.release();
    DurableQueue::flushAll();
    EXPECT_EQ(QString::fromLatin1(atClose).toStdString(), QString::fromLatin1(raw()).toStdString())
        << "lines reached the log after it was closed";
    EXPECT_GE(atClose.count("\r\n"), 3);
}

} // namespace
