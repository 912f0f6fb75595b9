// The cycle's steps on the unit's state: the status word with its control-change guard and
// fast-water mail, the run and mode icons, the set-point table and the board-link probe, alarms
// and their mail, the daily schedule, segment notes and the automatic log roll-over.
#include "stateaccess.h"
#include "cyclerig.h"
#include "diskfull.h"
#include "waits.h"
#include "logging/logfiles.h"
#include "platform/durablequeue.h"

#include "platform/datetime.h"
#include "graph/graphcoords.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Drives the cycle by hand: each call moves the fake clock on and calls MainTimer directly, so no
// test waits for real seconds to pass. The constructor identifies the unit and then clears the
// transcript, so a test's received commands begin with its own first cycle. A test that later
// changes the unit's mode or serial number must call identify() again.
struct StepRig : CycleRig {
    StepRig()
    {
        identify();
        clearTranscript();
    }
    void cycle()
    {
        clock.advanceMs(10000);
        loop->MainTimer();
    }
    // A cycle whose clock reads `serial` (whole seconds) when it starts.
    void cycleAt(double serial)
    {
        // cycle() moves the clock on by 10 s before it calls MainTimer, so the clock is set that
        // much early. For 08:00:00 it is set to 07:59:50.
        clock.setNow(serial - 10.0 / 86400.0);
        cycle();
    }
    // Counts from the building of the rig, so a later check of 1 means that no second question
    // came.
    int questions() const { return dialogs.countMessages(ControlChangeQuestion); }
};

// What the cycle handed the writer thread is stored or has failed, and what its reports queued
// (a notice) has run.
bool writesReported()
{
    // The order matters: the flush lets the writer finish and post its reports, and the marker's
    // call is posted behind them. Posted before the flush, the marker could run ahead of a notice,
    // and a test would look for the notice too early.
    DurableQueue::flushAll();
    // A queued call to this object runs in this thread's event loop, after the events already
    // posted there. If the wait times out, destroying the marker drops the pending call, so the
    // lambda cannot touch a dead `turned`.
    QObject marker;
    bool turned = false;
    QMetaObject::invokeMethod(&marker, [&turned] { turned = true; }, Qt::QueuedConnection);
    return waitFor([&turned] { return turned; }) && queuedWorkRan();
}

// The next midnight, not the last one, so that times built on it lie ahead of the rig's clock.
// With a clock at 100.4 this gives 101.
double dayStart(const StepRig &rig) { return std::floor(rig.clock.now()) + 1; }
// Hours may run past 23 to reach later days: at(day, 32, 1) is 08:01 on the day after `day`.
double at(double day, int h, int m, int s = 0) { return day + (h * 3600 + m * 60 + s) / 86400.0; }

} // namespace

// ---- Status word -----------------------------------------------------------------------------

TEST(CycleSteps, ControlChangeGuardCountsTheControlBits)
{
    struct Case {
        const char *name;
        quint16 before, after;
        bool asks;
    };
    // Compare the two words by XOR. 0008 to 4009 differs in 4001, two bits, and asks; 0008 to 0009
    // differs in one bit and does not. 0009 to 0000 also differs in two bits, but alarm and run
    // count as one change, so no question comes.
    const Case cases[] = {
        {"only the alarm bit", 0x0008, 0x0009, false},
        {"alarm and fast water set point", 0x0008, 0x4009, true},
        {"alarm and run change together: counted once", 0x0009, 0x0000, false},
        {"bit 0100 is not counted", 0x0008, 0x0108, false},
        {"coil protection and HC2 fault", 0x0008, 0x1408, true},
        {"run bit alone", 0x0000, 0x0008, false},
        {"aux set point manual and run", 0x0000, 0x2008, true},
    };
    for (const auto &c : cases) {
        StepRig rig;
        // Yes keeps the new word, so the status check below can expect `after` in the cases that
        // ask as well. Left unanswered, the question would end with the old word written back. In
        // the other cases the answer stays in the queue unused.
        rig.dialogs.queueAnswer(Msg::Yes);
        rig.setStatus(c.before);
        rig.cycle();
        rig.setStatus(c.after);
        rig.cycle();
        EXPECT_EQ(rig.questions(), c.asks ? 1 : 0) << c.name;
        EXPECT_EQ(rig.state.StatusWord.toUInt(nullptr, 16), c.after) << c.name;
    }
}

// No answer is queued here, so the question runs into its timeout, and the guard treats that as a
// refusal: it puts the old word back in the unit and breaks off the cycle.
TEST(CycleSteps, UnconfirmedControlChangeIsWrittenBack)
{
    StepRig rig;
    const QString log = rig.startLog(QStringLiteral("guard.txt"));
    rig.cycle();
    rig.setStatus(0x5008); // fast water and coil protection off at once
    rig.clearTranscript();
    rig.cycle(); // the question closes itself after 6 s unanswered

    ASSERT_EQ(rig.questions(), 1);
    const MessageBoxRequest q = rig.dialogs.messages().back();
    EXPECT_EQ(q.title, QStringLiteral("Control parameters"));
    EXPECT_EQ(q.style, 51);
    EXPECT_EQ(q.timeoutSeconds, 6);
    // The command carries the whole word of the previous cycle, not just the two changed bits. The
    // audit entry below names both words, the rejected one first.
    EXPECT_TRUE(rig.received().contains("=MM 000E 0008"));
    EXPECT_EQ(rig.status(), 0x0008);
    EXPECT_TRUE(rig.audit.entries.contains(QStringLiteral("Control word restored: 5008-->0008")));
    // The cycle ended there: no data line, the busy flag left for the next cycle to clear.
    EXPECT_EQ(rig.dataLines(log).size(), 1);
    EXPECT_TRUE(rig.acq.Timer_Busy);
    EXPECT_TRUE(rig.timer.isEnabled());

    rig.clearTranscript();
    // This cycle finds the busy flag still set. It clears the flag and sends nothing, so a
    // broken-off cycle costs one further cycle without samples.
    rig.cycle();
    EXPECT_TRUE(rig.received().isEmpty());
    EXPECT_FALSE(rig.acq.Timer_Busy);

    // Polling is back to normal. The restored word equals the one the guard remembers, so it does
    // not ask again, and the log gets its second line, after that of the first cycle.
    rig.cycle();
    EXPECT_EQ(rig.questions(), 1);
    EXPECT_EQ(rig.dataLines(log).size(), 2);
}

// With Yes the changed word becomes the new basis for comparison: the cycle runs to its end with
// the busy flag cleared, and the next cycle sees no difference and asks nothing.
TEST(CycleSteps, ConfirmedControlChangeStays)
{
    StepRig rig;
    rig.cycle();
    rig.setStatus(0x5008);
    rig.dialogs.queueAnswer(Msg::Yes);
    rig.clearTranscript();
    rig.cycle();
    EXPECT_EQ(rig.questions(), 1);
    EXPECT_FALSE(rig.received().contains("=MM 000E 0008"));
    EXPECT_EQ(rig.status(), 0x5008);
    EXPECT_FALSE(rig.acq.Timer_Busy);
    rig.cycle();
    EXPECT_EQ(rig.questions(), 1);
}

TEST(CycleSteps, FastWaterOrCoilChangeMailedAfterThreeReads)
{
    struct Case {
        const char *name;
        bool fwspAlm;
        std::vector<quint16> words;
        int mailAfterCycle; // 1-based; 0 = none
    };
    // The first word is the basis. In the first case 4008 is read in cycles 2, 3 and 4, and the
    // third of these reads sends the mail. In the second case the word is back to 0008 in cycle 4,
    // after two differing reads, so the count comes to nothing. A single changed bit does not
    // raise the guard's question.
    const Case cases[] = {
        {"persists three reads", true, {0x0008, 0x4008, 0x4008, 0x4008, 0x4008}, 4},
        {"goes back after two", true, {0x0008, 0x4008, 0x4008, 0x0008, 0x0008}, 0},
        {"not watched", false, {0x0008, 0x4008, 0x4008, 0x4008, 0x4008}, 0},
    };
    for (const auto &c : cases) {
        StepRig rig;
        rig.acq.FwspAlm = c.fwspAlm;
        int mailedAt = 0;
        for (size_t k = 0; k < c.words.size(); ++k) {
            rig.setStatus(c.words[k]);
            // The loop goes on after the mail, so the fifth word of the first case, still changed,
            // also shows that the mail is not repeated.
            rig.cycle();
            if (!rig.alarms.mails.isEmpty() && mailedAt == 0)
                mailedAt = int(k) + 1;
        }
        EXPECT_EQ(mailedAt, c.mailAfterCycle) << c.name;
        EXPECT_LE(rig.alarms.mails.size(), 1) << c.name;
        if (c.mailAfterCycle) {
            // A set bit means the function is off: 4008 has bit 4000 set, so the text gives
            // fwsp_val as disabled, and bit 1000 clear, so cp_val is enabled.
            EXPECT_EQ(rig.alarms.mails.front(),
                      FwspCpMailText + QStringLiteral("\r\nfwsp_val: disabled\r\ncp_val: enabled\r\n"))
                << c.name;
        }
    }
}

TEST(CycleSteps, IconsFollowTheStatusWord)
{
    struct Case {
        const char *name;
        quint16 word;
        bool readOnly;
        bool on, off, lowTemp, ro;
    };
    // Bit 0008 chooses between the running and standby icons, and bit 0002 adds the low
    // temperature mark: 000A is both together. Read-only mode adds its own icon and leaves the
    // running icon showing.
    const Case cases[] = {
        {"running", 0x0008, false, true, false, false, false},
        {"standby", 0x0000, false, false, true, false, false},
        {"low temperature", 0x000A, false, true, false, true, false},
        {"read only", 0x0008, true, true, false, false, true},
    };
    for (const auto &c : cases) {
        StepRig rig;
        test::writableLink(rig.state).ReadOnlyMode = c.readOnly;
        rig.setStatus(c.word);
        rig.cycle();
        EXPECT_EQ(rig.view.imgON, c.on) << c.name;
        EXPECT_EQ(rig.view.imgOFF, c.off) << c.name;
        EXPECT_EQ(rig.view.shpLT, c.lowTemp) << c.name;
        EXPECT_EQ(rig.acq.LowTempMode, c.lowTemp) << c.name;
        EXPECT_EQ(rig.view.imgRO, c.ro) << c.name;
    }
}

TEST(CycleSteps, EmptyStatusReadHidesTheRunIconsAndSkipsTheUnitSteps)
{
    StepRig rig;
    // Asks for the set-point table in each cycle, so that its absence later can be put down to the
    // empty status read. The check looks for ?WH because ?WS also belongs to the ordinary poll.
    rig.acq.PollSetPoints = true;
    rig.cycle();
    ASSERT_TRUE(rig.view.imgON);
    rig.fault(QStringLiteral("silence ?MM 000E"));
    rig.setStatus(0x0009); // an alarm the cycle cannot see
    rig.clearTranscript();
    // With the 10 s that cycle() adds, 30 s have passed since the probe of the first cycle. The
    // probe is therefore left out because the status is empty, not because it is too early.
    rig.clock.advanceMs(20000); // the board probe would be due
    rig.cycle();
    EXPECT_FALSE(rig.view.imgON);
    EXPECT_FALSE(rig.view.imgOFF);
    const QList<QByteArray> got = rig.received();
    EXPECT_FALSE(got.contains("?WH"));
    EXPECT_FALSE(got.contains("?AM 1001"));
    EXPECT_EQ(rig.alarms.conditionReads, 0);
    EXPECT_EQ(rig.state.StatusWord, QStringLiteral("0008"));
    EXPECT_FALSE(rig.acq.Timer_Busy);

    // The guard sleeps in the cycle after: no question for the word it missed.
    rig.unit.clearFaults();
    // Against the remembered 0008 this word differs in three bits, which would normally raise the
    // question. After an empty read the guard has no word from the cycle before to compare with,
    // so it lets this one pass.
    rig.setStatus(0x5009);
    rig.cycle();
    EXPECT_EQ(rig.questions(), 0);
}

TEST(CycleSteps, SetPointTableReadAfterTheStatusWhileAsked)
{
    StepRig rig;
    rig.acq.PollSetPoints = true;
    rig.cycle();
    const QList<QByteArray> got = rig.received();
    const qsizetype status = got.indexOf("?MM 000E");
    ASSERT_GE(status, 0);
    // The four table reads come straight after the status read and the board probe comes last, so
    // the table does not depend on how the probe turns out.
    EXPECT_EQ(got.mid(status + 1, 4), (QList<QByteArray>{"?WS", "?WH", "?WR", "?WD"}));
    EXPECT_EQ(got.back(), QByteArray("?AM 1001"));
    EXPECT_EQ(rig.state.setPoints.loops[2].SetPoint, QStringLiteral("20.0"));
}

// ---- Board link ------------------------------------------------------------------------------

TEST(CycleSteps, BoardProbeEveryFifteenSecondsAndEveryCycleWhileLost)
{
    StepRig rig;
    // This setting makes the program watch the board link. Without it a silent board raises no
    // alarm, as the next test shows.
    rig.settings.save(QStringLiteral("OTComm"), QStringLiteral("True"));
    std::vector<bool> probed;
    const auto run = [&](int cycles) {
        for (int k = 0; k < cycles; ++k) {
            rig.clearTranscript();
            rig.cycle();
            probed.push_back(rig.received().contains("?AM 1001"));
        }
    };
    run(5);
    // Cycles are 10 s apart and a probe is due after 15 s. With the first at 0 s, the cycle at 10
    // s is too early and the one at 20 s probes, so every second cycle does.
    EXPECT_EQ(probed, (std::vector<bool>{true, false, true, false, true}));
    EXPECT_FALSE(rig.acq.BoardLinkLost);

    rig.unit.setBoardPresent(false);
    probed.clear();
    run(3);
    // The last probe ran in the cycle before, so the first of these is too early. The second gets
    // no answer and marks the link lost, and from then on the 15 s wait no longer applies.
    EXPECT_EQ(probed, (std::vector<bool>{false, true, true}));
    EXPECT_TRUE(rig.acq.BoardLinkLost);
    EXPECT_TRUE(rig.view.tmrAlarm);
    EXPECT_TRUE(rig.view.imgAlarm);
    EXPECT_GE(rig.alarms.conditionReads, 2);

    rig.unit.setBoardPresent(true);
    probed.clear();
    run(3);
    // The first cycle probes because the link still counts as lost. The answer clears the alarm
    // and brings the 15 s spacing back, so the second cycle skips its probe.
    EXPECT_EQ(probed, (std::vector<bool>{true, false, true}));
    EXPECT_FALSE(rig.acq.BoardLinkLost);
    EXPECT_FALSE(rig.view.tmrAlarm);
    EXPECT_FALSE(rig.view.imgAlarm);
}

TEST(CycleSteps, BoardSilenceRaisesNoAlarmUnlessWatched)
{
    for (const char *board : {"present but not watched", "none fitted"}) {
        StepRig rig;
        const bool none = QByteArray(board) == "none fitted";
        if (none)
            test::writableUnit(rig.state).BoardVersion = QStringLiteral("0");
        rig.unit.setBoardPresent(false);
        int probes = 0;
        for (int k = 0; k < 4; ++k) {
            rig.clearTranscript();
            rig.cycle();
            probes += rig.received().contains("?AM 1001") ? 1 : 0;
        }
        // A board that is fitted but not watched is probed at the normal spacing, in cycles 1 and
        // 3 of the four. Its silence does not count as a loss, so the spacing does not shorten.
        // Board version "0" means there is nothing to probe.
        EXPECT_EQ(probes, none ? 0 : 2) << board;
        EXPECT_FALSE(rig.acq.BoardLinkLost) << board;
        EXPECT_FALSE(rig.view.tmrAlarm) << board;
    }
}

// ---- Alarms ----------------------------------------------------------------------------------

TEST(CycleSteps, AlarmNoteIconAndRepeatedMail)
{
    StepRig rig;
    rig.alarms.condition = [] { return QStringLiteral("AIR ALARM SET*"); };
    rig.state.email.AlmEmailFlg[2] = true;
    rig.state.email.MaxEmailCount = 3;
    // In days: 0.5 puts 12 hours between the mails about one lasting alarm.
    rig.state.email.AlarmEmailFrequency = 0.5;
    rig.acq.AlarmEmailCount = 3;
    const double day = dayStart(rig);

    // A cycle without the alarm comes first, so that the next one sees the bit change. The note
    // and the first mail hang on that change.
    rig.cycleAt(at(day, 8, 0));
    EXPECT_FALSE(rig.view.imgAlarm);
    rig.setStatus(0x0009);
    rig.cycleAt(at(day, 8, 1));
    EXPECT_EQ(rig.alarms.conditionReads, 1);
    // The note drops the trailing asterisk of the condition text, while the mail below keeps it.
    EXPECT_EQ(rig.view.addedNotes, QStringList{QStringLiteral("AIR ALARM SET")});
    EXPECT_TRUE(rig.view.imgAlarm);
    EXPECT_TRUE(rig.view.tmrAlarm);
    ASSERT_EQ(rig.alarms.mails.size(), 1);
    EXPECT_EQ(rig.alarms.mails[0], QStringLiteral("AIR ALARM SET*"));

    struct Step {
        int h, m;
        int mails;
    };
    // The first mail goes at 08:01. 20:00 is a minute short of 12 h and sends nothing; 20:02 sends
    // the second. 32:01 is 11 h 59 min after that one, 32:03 is past the 12 h and sends the third.
    // At 44:05 another would be due, but MaxEmailCount of 3 stops it.
    const Step steps[] = {
        {14, 0, 1},  {20, 0, 1}, {20, 2, 2}, // 12 h after the first
        {32, 1, 2},  {32, 3, 3},             // 24 h after: the third and last
        {44, 5, 3},  {60, 0, 3},
    };
    for (const auto &s : steps) {
        rig.cycleAt(at(day, s.h, s.m));
        EXPECT_EQ(rig.alarms.mails.size(), s.mails) << s.h << ":" << s.m;
    }
    // The mail repeats while the alarm lasts, but the note does not: it belongs to the moment the
    // bit changed.
    EXPECT_EQ(rig.view.addedNotes.size(), 1);

    // Cleared: the icon goes, the condition is read once more, and the count starts again.
    const int reads = rig.alarms.conditionReads;
    rig.setStatus(0x0008);
    rig.cycleAt(at(day, 61, 0));
    EXPECT_FALSE(rig.view.imgAlarm);
    EXPECT_FALSE(rig.view.tmrAlarm);
    EXPECT_EQ(rig.alarms.conditionReads, reads + 2); // the bit's change, and the icon going out
    rig.setStatus(0x0009);
    rig.cycleAt(at(day, 61, 1));
    // The limit of three holds for one alarm. Once cleared, a new alarm mails at once, even though
    // the previous one had used up its mails.
    EXPECT_EQ(rig.alarms.mails.size(), 4);
}

TEST(CycleSteps, NoMailWithoutRecipientAndNothingWithoutCMSupport)
{
    {
        StepRig rig;
        // No AlmEmailFlg entry is set in this block, so the alarm shows its icon but has nobody to
        // mail.
        rig.setStatus(0x0009);
        rig.cycle();
        EXPECT_TRUE(rig.view.imgAlarm);
        EXPECT_TRUE(rig.alarms.mails.isEmpty());
    }
    {
        StepRig rig;
        test::writableUnit(rig.state).CMSupport = false;
        // With a recipient set, the missing mail can only come from CMSupport being off, which
        // skips the whole alarm step, even the reading of the condition.
        rig.state.email.AlmEmailFlg[0] = true;
        rig.setStatus(0x0009);
        rig.cycle();
        EXPECT_FALSE(rig.view.imgAlarm);
        EXPECT_FALSE(rig.view.tmrAlarm);
        EXPECT_TRUE(rig.view.addedNotes.isEmpty());
        EXPECT_TRUE(rig.alarms.mails.isEmpty());
        EXPECT_EQ(rig.alarms.conditionReads, 0);
    }
}

// ---- Schedule --------------------------------------------------------------------------------

TEST(CycleSteps, ScheduleStartsAndStopsOnceADay)
{
    StepRig rig;
    // Times are fractions of a day: true sets the start at 07:00, false the stop at 18:00.
    test::scheduleTimes(rig.state).setTime(true, 7.0 / 24);
    test::scheduleTimes(rig.state).setTime(false, 18.0 / 24);
    const double day = dayStart(rig);
    rig.unit.setRunning(false);

    struct Step {
        double when;
        std::function<void()> before;
        bool running; // afterwards
        int toggles;  // "=OO" received so far
    };
    // One command, "=OO", both starts and stops the unit, so a repeated start would switch it off.
    // The start at 07:00 is therefore marked done for the day, and the stop by hand before 08:00
    // is left alone. setRunning() changes the unit without a command, so `toggles` counts the
    // schedule's actions. The stop comes at 18:00:05, the first cycle past its time, and by the
    // next morning the start is ready again.
    const std::vector<Step> steps = {
        {at(day, 6, 59), nullptr, false, 0},
        {at(day, 6, 59, 50), nullptr, false, 0},
        {at(day, 7, 0), nullptr, true, 1},
        {at(day, 7, 0, 10), nullptr, true, 1},
        {at(day, 8, 0), [&] { rig.unit.setRunning(false); }, false, 1}, // stopped by hand: no restart today
        {at(day, 9, 0), nullptr, false, 1},
        {at(day, 17, 59), [&] { rig.unit.setRunning(true); }, true, 1},
        {at(day, 18, 0, 5), nullptr, false, 2},
        {at(day, 18, 10), nullptr, false, 2},
        {at(day + 1, 6, 59), nullptr, false, 2},
        {at(day + 1, 7, 0, 3), nullptr, true, 3},
        {at(day + 1, 12, 0), nullptr, true, 3},
    };
    for (const auto &s : steps) {
        if (s.before)
            s.before();
        rig.cycleAt(s.when);
        EXPECT_EQ(rig.unit.running(), s.running) << formatDateSerial(s.when).toStdString();
        EXPECT_EQ(rig.unit.countReceived("=OO"), s.toggles) << formatDateSerial(s.when).toStdString();
    }
    // Two starts and one stop make up the three toggles. The changes made by hand at the unit
    // leave no entry.
    EXPECT_EQ(rig.audit.entries.count(UnitStartedEntry), 2);
    EXPECT_EQ(rig.audit.entries.count(UnitStoppedEntry), 1);
    EXPECT_TRUE(rig.view.imgStopwatch);
}

TEST(CycleSteps, ScheduleTimeAlreadyPassedFiresAtTheNextCycle)
{
    StepRig rig;
    const double day = dayStart(rig);
    rig.unit.setRunning(false);
    rig.cycleAt(at(day, 9, 30));
    EXPECT_FALSE(rig.view.imgStopwatch);
    test::scheduleTimes(rig.state).setTime(true, 7.0 / 24);
    // The start was set for 07:00 when it was already past 09:30. It still fires, because the step
    // asks whether the time has been reached and the start not yet done today, not whether the two
    // times match.
    rig.cycleAt(at(day, 9, 31));
    EXPECT_TRUE(rig.unit.running());
    EXPECT_TRUE(rig.view.imgStopwatch);
    EXPECT_TRUE(rig.acq.ScheduleOnDone);
}

// ---- Segment notes ---------------------------------------------------------------------------

TEST(CycleSteps, SegmentChangeGivesOneNote)
{
    struct Case {
        const char *name;
        QString mode; // controller code
        QString secondLabel;
    };
    const Case cases[] = {
        {"rh cascade", QStringLiteral("RC"), QStringLiteral("RSP:  ")},
        {"two temperatures", QStringLiteral("TT"), QStringLiteral("WSP:  ")},
    };
    for (const auto &c : cases) {
        StepRig rig;
        rig.unit.setProgramMode(QStringLiteral("PG"));
        rig.unit.setControlMode(c.mode);
        // The rig identified the unit before its mode was changed, so the program has to read the
        // mode again.
        rig.identify();
        ASSERT_EQ(rig.state.unit.ProgramMode, QStringLiteral("Programmable")) << c.name;
        rig.acq.SegNotes = true;
        rig.view.loaded.insert(form::Program);
        rig.view.curSeg = 3;
        // Notes need a started live window; without this no segment change would be noted.
        writableScale(rig.state).GraphStart = rig.clock.now();
        rig.cycle();
        // The second cycle stays in segment 3, so the single note shows that it is the change of
        // segment that counts, not each cycle.
        rig.cycle();
        ASSERT_EQ(rig.view.savedNotes.size(), 1) << c.name;
        rig.view.curSeg = 4;
        rig.clearTranscript();
        rig.cycle();
        ASSERT_EQ(rig.view.savedNotes.size(), 2) << c.name;
        // The note takes its set points from fixed places in the unit's answer: six characters
        // from index 3 for the first and six from index 10 for the second. The control mode
        // changes just the label of the second, not where it is read.
        const QString line = QString::fromLatin1(rig.unit.segmentLine(4));
        EXPECT_EQ(rig.view.savedNotes.back(), QStringLiteral("Segment 04\r\nASP:  ") + line.mid(3, 6)
                                                   + QStringLiteral("\r\n") + c.secondLabel + line.mid(10, 6))
            << c.name;
        EXPECT_TRUE(rig.received().contains("?PR 04")) << c.name;
        // With the program window loaded the segment comes from the window, so the unit is not
        // asked for it.
        EXPECT_FALSE(rig.received().contains("?SY")) << c.name;
        ASSERT_EQ(rig.view.markers.size(), 2u) << c.name;
        EXPECT_FLOAT_EQ(rig.view.markers.back().y, 100.0f) << c.name;
    }
}

// A segment change met while notes are barred is still taken as the current segment. It is
// therefore not noted late once the bar is gone; the next real change, to 5, gives the one note.
TEST(CycleSteps, NoSegmentNoteBeforeTheLiveWindowOrWhileAFileIsViewed)
{
    StepRig rig;
    rig.unit.setProgramMode(QStringLiteral("PG"));
    rig.identify();
    rig.acq.SegNotes = true;
    rig.view.loaded.insert(form::Program);
    rig.view.curSeg = 3;
    rig.cycle(); // the live window has not started
    rig.files.FileOpen = true;
    writableScale(rig.state).GraphStart = rig.clock.now();
    rig.view.curSeg = 4;
    rig.cycle(); // a file is viewed
    rig.files.FileOpen = false;
    rig.cycle(); // segment 4 was already followed
    EXPECT_TRUE(rig.view.savedNotes.isEmpty());
    rig.view.curSeg = 5;
    rig.cycle();
    EXPECT_EQ(rig.view.savedNotes.size(), 1);
}

TEST(CycleSteps, SegmentAskedOfTheUnitWithoutTheProgramWindow)
{
    StepRig rig;
    rig.unit.setProgramMode(QStringLiteral("PG"));
    rig.identify();
    rig.clearTranscript();
    // The program window is not loaded here, so the cycle has to ask the unit itself for the
    // current segment.
    rig.cycle();
    EXPECT_TRUE(rig.received().contains("?SY"));

    // Steady state again: the empty answer makes the cycle read the mode anew.
    rig.unit.setProgramMode(QStringLiteral("SS"));
    rig.cycle();
    EXPECT_EQ(rig.state.unit.ProgramMode, QStringLiteral("Steady State"));
    rig.clearTranscript();
    rig.cycle();
    EXPECT_FALSE(rig.received().contains("?SY"));
}

// ---- Automatic roll-over ---------------------------------------------------------------------

TEST(CycleSteps, AutomaticRollOverStartsTheNextLog)
{
    StepRig rig;
    rig.unit.setSerialNumber("0802286");
    // The serial number goes into the name of the next log, so it must be read again after the
    // change.
    rig.identify();
    const QString folder = rig.env.path(QStringLiteral("auto"));
    QDir().mkpath(folder);
    rig.files.InitDir = folder;
    rig.files.AutoGenEnable = true;
    // Days from one roll-over to the next.
    rig.autoLog.AutoGenDay = 1;
    rig.autoLog.AutoGenTime = 13.0 / 24;
    const double rollDay = toDateSerial(QDateTime(QDate(2026, 3, 7), QTime(0, 0)));
    rig.autoLog.AutoGenRollTime = at(rollDay, 13, 0);
    const QString first = rig.startLog(QStringLiteral("auto/first.log"), true);

    rig.cycleAt(at(rollDay, 12, 59));
    EXPECT_EQ(rig.files.FileName, first);
    rig.cycleAt(at(rollDay, 13, 5));

    // The roll-over comes after the data line of its cycle: the old file holds the lines of 12:59
    // and 13:05 before it is exported and mailed.
    EXPECT_EQ(rig.dataLines(first).size(), 2); // the line of the roll-over cycle went to the old file
    EXPECT_EQ(rig.exporter.exported, QStringList{first});
    EXPECT_EQ(rig.exporter.emailed, QStringList{first});
    EXPECT_EQ(rig.autoLog.AutoGenCounter, 1);
    // The next time is counted from the set hour, not from the cycle that did the work. Rolling at
    // 13:05 still gives 13:00 the day after, so the time does not drift.
    EXPECT_DOUBLE_EQ(rig.autoLog.AutoGenRollTime, rollDay + 1 + 13.0 / 24);
    // The name ends in the time of the cycle that rolled over, 1305, and not in the scheduled
    // 1300.
    const QString next = folder + QStringLiteral("/0802286_03-07-26_1305.log");
    EXPECT_EQ(rig.files.FileName, next);
    EXPECT_TRUE(rig.files.filelog);
    EXPECT_TRUE(QFileInfo::exists(next));

    rig.cycleAt(at(rollDay, 13, 6));
    EXPECT_EQ(rig.autoLog.AutoGenCounter, 1);
}

// ---- Data lines --------------------------------------------------------------------------------

// A log the disk takes no more of: each lost data line's sample is still drawn, sampling goes on,
// and the operator is told once, with the system's reason, by a box that opens after the cycle.
// Once a line is written again, a new loss is told again.
TEST(CycleSteps, ADataLineTheLogCannotTakeIsToldOnceAndItsSampleStaysInTheGraph)
{
    StepRig rig;
    const QString path = rig.startLog(QStringLiteral("data.log"));
    rig.cycle();
    ASSERT_EQ(rig.dataLines(path).size(), 1);
    const ScreenMemory &memory = rig.graph->screenMemory();
    const int drawn = memory.liveCount(0);

    std::vector<bool> openedInsideCycle;
    const auto answer = [&](const MessageBoxRequest &) {
        // The busy flag tells where the box opened: false means that the cycle had already ended,
        // so a box waiting for the operator does not hold up sampling.
        openedInsideCycle.push_back(rig.acq.Timer_Busy);
        return int(Msg::Ok);
    };
    rig.dialogs.queueAnswer(answer);
    {
        // The limit is the file's present size, so not even one more byte fits. It ends with the
        // block, and after that the file can grow again.
        const DiskFull full(QFileInfo(path).size());
        for (int i = 0; i < 3; ++i) {
            rig.cycle();
            ASSERT_TRUE(writesReported()); // where a queued notice opens
        }
    }
    EXPECT_EQ(rig.dataLines(path).size(), 1);
    // All three samples reached the graph although none reached the file: drawing does not depend
    // on the write.
    EXPECT_EQ(memory.liveCount(0), drawn + 3);
    const auto told = [&] {
        int n = 0;
        for (const MessageBoxRequest &m : rig.dialogs.messages())
            n += m.title == LogFileErrorTitle ? 1 : 0;
        return n;
    };
    ASSERT_EQ(told(), 1);
    const MessageBoxRequest box = rig.dialogs.messages().back();
    // The file and the system's reason: the file may not grow.
    EXPECT_EQ(box.prompt, DataLineNotice(path, qt_error_string(EFBIG)));
    EXPECT_TRUE(box.style & Msg::Exclamation);
    EXPECT_EQ(openedInsideCycle, std::vector<bool>{false});

    rig.cycle(); // room again
    ASSERT_TRUE(writesReported());
    // The samples the file could not take are recorded as data not taken, then the new line.
    const QStringList lines = rig.dataLines(path);
    // The three lost samples share one line of missing values: the first line, the gap and the new
    // line make three, not five.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" --.-- --.--"))) << lines[1].toStdString();
    EXPECT_FALSE(lines[2].contains(QStringLiteral("--.--"))) << lines[2].toStdString();
    EXPECT_EQ(told(), 1);
    {
        // The line written in between ended the first loss, so this one counts as new and is told
        // again.
        const DiskFull full(QFileInfo(path).size());
        rig.cycle();
        ASSERT_TRUE(writesReported());
    }
    EXPECT_EQ(told(), 2);
}

// A disk that fills up part way through a line: nothing of the line stays (a torn line would take
// the next one on its end), the operator is told once, naming the file and the cause, and once
// there is room the next line goes in whole.
TEST(CycleSteps, AFullDiskLeavesNoPartOfALineAndLoggingResumesWhole)
{
    struct Case {
        const char *name;
        long long room;
        int err;
        QString cause;
    };
    // A full disk is reported in the program's own words, other errors in the system's text. The
    // room of 20 is less than a line, so the write fails with part of the line already taken; with
    // 0 it fails at once.
    const std::vector<Case> cases{
        {"room for part of a line", 20, ENOSPC, QStringLiteral("disk full")},
        {"no room at all", 0, ENOSPC, QStringLiteral("disk full")},
        {"a failing device", 20, EIO, QString::fromLocal8Bit(std::strerror(EIO))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StepRig rig;
        const QString path = rig.startLog(QStringLiteral("full.log"));
        rig.cycle();
        ASSERT_TRUE(writesReported());
        const QStringList before = rig.dataLines(path);
        const qint64 size = QFileInfo(path).size();
        // Declared outside the block so that it outlives the override built on it.
        FullDiskLayer disk(c.room, c.err);
        {
            const DiskLayerOverride full(disk);
            rig.cycle();
            rig.cycle();
            ASSERT_TRUE(writesReported());
            EXPECT_EQ(QFileInfo(path).size(), size) << "part of a line stayed in the log";
        }
        // Two cycles lost their lines, but the operator gets one notice for both.
        ASSERT_EQ(rig.dialogs.countMessages(DataLineNotice(path, c.cause)), 1);
        EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("Unknown error")), 0);

        rig.cycle(); // room again
        ASSERT_TRUE(writesReported());
        const QStringList after = rig.dataLines(path);
        ASSERT_EQ(after.size(), before.size() + 2);
        EXPECT_EQ(after.mid(0, before.size()), before);
        // The samples not written are one record of missing values, then the new line whole; each
        // a time and as many values as the line before them, in rising time.
        const QString &gap = after[before.size()];
        // Fields are the time and the values. A line with a time and two values has three fields,
        // so its gap record must hold two marks of missing data.
        const int fields = before.last().split(QLatin1Char(' ')).size();
        EXPECT_EQ(gap.split(QLatin1Char(' ')).size(), fields) << gap.toStdString();
        EXPECT_EQ(gap.count(QStringLiteral("--.--")), fields - 1) << gap.toStdString();
        EXPECT_EQ(after.last().split(QLatin1Char(' ')).size(), fields) << after.last().toStdString();
        EXPECT_FALSE(after.last().contains(QStringLiteral("--.--"))) << after.last().toStdString();
        // The first 12 characters of a line are its time as a number. The gap must lie strictly
        // between the last line before the loss and the first after it, or the log would no longer
        // be in time order.
        EXPECT_GT(gap.left(12).toDouble(), before.last().left(12).toDouble());
        EXPECT_GT(after.last().left(12).toDouble(), gap.left(12).toDouble());
    }
}

