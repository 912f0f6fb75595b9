// The operator windows inside the whole program, against the chamber simulator: opened from their
// menu items, the set-point table polled while they are open, and their writes reaching the unit.
#include "operatorhands.h"
#include "stateaccess.h"
#include "acquisition/acquisitionstate.h"
#include "auditfile.h"
#include "link/audittrail.h"
#include "link/unitwrite.h"
#include "operator/alarmwindow.h"
#include "operator/currentdatawindow.h"
#include "wholeprogramrig.h"
#include "interleavingrig.h"
#include "person.h"
#include "waits.h"
#include "windows/windowlife.h"
#include "operator/tunewindow.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

bool sawLine(const ProgramRig &rig, const QString &line) { return rig.received().contains(line); }

} // namespace

TEST(OperatorInProgram, CurrentDataAndTunePollTheTableAndWrite)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;

    p.window().action(menu::cmdsetpoints)->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(form::Setpoints); }, 10));
    auto *cd = qobject_cast<CurrentDataWindow *>(p.forms().form(form::Setpoints));
    ASSERT_NE(cd, nullptr);
    EXPECT_TRUE(p.core().acquisition().PollSetPoints);
    EXPECT_FALSE(cd->logic().view().setPoint[0].isEmpty());

    cd->logic().boxFocused(SetPointBox::Air, cd->logic().view().setPoint[0]);
    cd->logic().commit(SetPointBox::Air, QStringLiteral("31.5"));
    ASSERT_TRUE(rig.waitFor([&] { return sawLine(rig, QStringLiteral("=AS 31.5")); }, 10));

    // The next cycle reads the table again and the window shows what the unit holds.
    const int before = int(rig.received().count(QStringLiteral("?XH")));
    p.runPollingCycle();
    ASSERT_TRUE(rig.waitFor([&] { return rig.received().count(QStringLiteral("?XH")) > before; }, 10));
    cd->logic().refresh();
    EXPECT_EQ(cd->logic().view().setPoint[0], QStringLiteral("31.5"));

    p.window().action(menu::cmdtune)->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(form::Tune); }, 10));
    auto *tune = qobject_cast<TuneWindow *>(p.forms().form(form::Tune));
    ASSERT_NE(tune, nullptr);
    tune->logic().boxFocused(TuneBox::Band, tune->logic().view().text[1]);
    tune->logic().commit(TuneBox::Band, QStringLiteral("4.25"));
    ASSERT_TRUE(rig.waitFor([&] { return sawLine(rig, QStringLiteral("=AH 04.25")); }, 10));

    // Closing one leaves the table polled for the other; closing both stops it.
    p.forms().unloadForm(form::Setpoints);
    EXPECT_TRUE(rig.waitFor([&] { return !p.forms().IsFormLoaded(form::Setpoints); }, 5));
    EXPECT_TRUE(p.core().acquisition().PollSetPoints);
    p.forms().unloadForm(form::Tune);
    EXPECT_TRUE(rig.waitFor([&] { return !p.forms().IsFormLoaded(form::Tune); }, 5));
    EXPECT_FALSE(p.core().acquisition().PollSetPoints);
}

TEST(OperatorInProgram, AlarmWindowReadsTheBlockAndScheduleOpens)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;

    p.window().action(menu::cmdAlarm)->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(form::Alarm); }, 10));
    auto *alarm = qobject_cast<AlarmWindow *>(p.forms().form(form::Alarm));
    ASSERT_NE(alarm, nullptr);
    ASSERT_TRUE(rig.waitFor([&] { return sawLine(rig, QStringLiteral("?MM B621")); }, 15));
    EXPECT_TRUE(rig.waitFor([&] { return !alarm->settings().view().delay[2].isEmpty(); }, 5));
    EXPECT_EQ(alarm->settings().view().ch2Label, QStringLiteral("RH"));
    EXPECT_FALSE(alarm->settings().view().text[size_t(AlarmBox::AirUpperLimit)].isEmpty());

    alarm->settings().boxFocused(AlarmBox::AirUpperLimit, alarm->settings().view().text[3]);
    alarm->settings().commitBox(AlarmBox::AirUpperLimit, QStringLiteral("77"));
    ASSERT_TRUE(rig.waitFor([&] { return sawLine(rig, QStringLiteral("=MM B619 1E14")); }, 10));
    p.forms().unloadForm(form::Alarm);

    p.forms().showForm(form::Schedule);
    EXPECT_TRUE(p.forms().IsFormLoaded(form::Schedule));
    p.forms().unloadForm(form::Schedule);
}

namespace {

// One operator change in a window open in the program: the command it must send, the audit
// entry it makes, and the box that shows the outcome.
struct OperatorChange {
    const char *window;
    QString command;
    QString auditStart;
    std::function<void(Program &)> open;
    std::function<QString(Program &)> shown;
    std::function<void(Program &, const QString &before)> commit;
};

std::vector<OperatorChange> operatorChanges()
{
    const auto cd = [](Program &p) {
        return qobject_cast<CurrentDataWindow *>(p.forms().form(form::Setpoints));
    };
    const auto tune = [](Program &p) { return qobject_cast<TuneWindow *>(p.forms().form(form::Tune)); };
    return {
        {"Current Data", QStringLiteral("=AS 31.5"), QStringLiteral("Air SP: "),
         [](Program &p) { p.window().action(menu::cmdsetpoints)->trigger(); },
         [cd](Program &p) { return cd(p) ? cd(p)->logic().view().setPoint[0] : QString(); },
         [cd](Program &p, const QString &before) {
             cd(p)->logic().boxFocused(SetPointBox::Air, before);
             cd(p)->logic().commit(SetPointBox::Air, QStringLiteral("31.5"));
         }},
        {"Tune", QStringLiteral("=AH 03.50"), QStringLiteral("Air P: "),
         [](Program &p) { p.window().action(menu::cmdtune)->trigger(); },
         [tune](Program &p) { return tune(p) ? tune(p)->logic().view().text[size_t(TuneBox::Band)] : QString(); },
         [tune](Program &p, const QString &before) {
             tune(p)->logic().boxFocused(TuneBox::Band, before);
             tune(p)->logic().commit(TuneBox::Band, QStringLiteral("3.5"));
         }},
    };
}

} // namespace

// A change the unit did not take is neither recorded nor left in the box, and the operator hears
// of it once: a silent unit, read-only mode and a link held busy by another exchange.
TEST(OperatorInProgram, ChangesAreRecordedOnlyWhenTheUnitConfirmedThem)
{
    struct Case {
        const char *name;
        const char *fault; // for the window's write command
        bool readOnly, busy;
        bool reached, recorded;
    };
    const Case cases[] = {
        {"confirmed", nullptr, false, false, true, true},
        {"unit silent on the write", "silence", false, false, true, false},
        {"read-only mode", nullptr, true, false, false, false},
        {"busy link at the write", nullptr, false, true, false, false},
    };
    for (const OperatorChange &change : operatorChanges()) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(change.window) + ": " + c.name);
            ProgramRig rig;
            ASSERT_TRUE(rig.tcpUnit());
            ASSERT_TRUE(rig.start());
            Program &p = *rig.program;
            change.open(p);
            ASSERT_TRUE(rig.waitFor([&] { return !change.shown(p).isEmpty(); }, 10));
            const QString auditPath = p.core().audit().currentFilePath();
            const qsizetype auditBefore = AuditFileEntries(auditPath).size();
            if (c.fault) {
                ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault %1 %2").arg(QLatin1String(c.fault), change.command)));
            }
            LinkState &link = test::writableLink(p.state());
            link.ReadOnlyMode = c.readOnly;
            LinkHolder holder(p);
            if (c.busy) {
                holder.start();
            }
            const QString before = change.shown(p);
            rig.dialogs.clear();
            change.commit(p, before);
            holder.release();
            link.CommandBusy = false;

            EXPECT_EQ(sawLine(rig, change.command), c.reached);
            const QStringList added = AuditFileEntries(auditPath).mid(auditBefore);
            EXPECT_EQ(added.filter(change.auditStart).size(), c.recorded ? 1 : 0) << added.join(QLatin1Char('|')).toStdString();
            if (!c.recorded) {
                EXPECT_EQ(change.shown(p), before);
            }
            const QString notice = c.busy ? LinkBusyNotice : WriteNotConfirmedNotice;
            EXPECT_EQ(rig.dialogs.countMessages(notice), c.recorded || c.readOnly ? 0 : 1);
            if (c.readOnly) {
                EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("read only mode")), 1);
            }
        }
    }
}

// One Enter in a limit box of the Alarms window, typed as a person types it, while the unit
// leaves every write unanswered: the one write goes out once and the operator hears of it once.
// The window is opened both before and after the unit began to ignore writes.
TEST(OperatorInProgram, AlarmLimitEnteredWhileTheUnitIgnoresWritesIsOneWriteAndOneNotice)
{
    struct Case {
        const char *name;
        bool silentBeforeOpening;
    };
    const Case cases[] = {{"window open first", false}, {"unit silent on writes before the window opens", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InterleavingRig rig;
        ASSERT_TRUE(rig.startOnTcp());
        if (c.silentBeforeOpening) {
            ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault silence =MM*")));
        }
        const qsizetype heardBefore = rig.received().size();
        rig.dialogs.clear();
        QPointer<QWidget> w = rig.open(menu::cmdAlarm, form::Alarm);
        auto *alarm = qobject_cast<AlarmWindow *>(w.data());
        ASSERT_NE(alarm, nullptr);
        ASSERT_TRUE(rig.waitFor([&] { return !alarm->settings().view().delay[2].isEmpty(); }, 20));
        ASSERT_TRUE(rig.waitFor([&] { return WindowLife::of(alarm)->running() == 0 && rig.sv.timer1.isEnabled(); }, 20));
        // Opening reads; it changes nothing, so it writes nothing and has nothing to tell.
        for (const QString &l : rig.received().mid(heardBefore))
            EXPECT_FALSE(l.startsWith(QLatin1Char('='))) << "opening wrote " << l.toStdString();
        EXPECT_TRUE(rig.dialogs.messages().empty()) << rig.dialogs.messages().front().prompt.toStdString();
        if (!c.silentBeforeOpening) {
            ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault silence =MM*")));
        }

        // The unit is in deviation mode: the deviation box is the one on the screen.
        auto *box = w->findChild<QLineEdit *>(QStringLiteral("txtAirDeviation"));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(rig.present(w, box));
        const QString before = box->text();
        const qsizetype heardAtEnter = rig.received().size();
        rig.dialogs.clear();
        InterleavingRig::typeInto(w, box, QStringLiteral("45"));
        person::key(box, Qt::Key_Return);
        ASSERT_TRUE(rig.waitFor([&] { return rig.dialogs.countMessages(WriteNotConfirmedNotice) > 0; }, 20));
        ASSERT_TRUE(rig.waitFor([&] { return WindowLife::of(alarm)->running() == 0 && rig.dialogs.openBoxes() == 0; }, 20));
        ASSERT_TRUE(queuedWorkRan());
        // A few cycles more: nothing the Enter left behind writes or speaks later.
        const int polls = rig.count(QStringLiteral("?AP"));
        ASSERT_TRUE(rig.waitFor([&] { return rig.count(QStringLiteral("?AP")) >= polls + 2; }, 20));

        QStringList writes;
        for (const QString &l : rig.received().mid(heardAtEnter))
            if (l.startsWith(QLatin1Char('=')))
                writes << l;
        EXPECT_EQ(writes, QStringList{QStringLiteral("=MM B615 1194")});
        QStringList said;
        for (const auto &m : rig.dialogs.messages())
            said << m.prompt;
        EXPECT_EQ(said, QStringList{WriteNotConfirmedNotice});
        EXPECT_EQ(box->text(), before);
        hands::closeBox(w);
    }
}
