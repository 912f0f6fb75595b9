// The operator windows inside the whole program, against the chamber simulator: opened from their
// menu items, the set-point table polled while they are open, and their writes reaching the unit.
#include "acquisitionstate.h"
#include "alarmwindow.h"
#include "currentdatawindow.h"
#include "programrig.h"
#include "tunewindow.h"

#include <QAction>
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

    p.window().action(QStringLiteral("cmdsetpoints"))->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(QStringLiteral("frmSetpoints")); }, 10));
    auto *cd = qobject_cast<CurrentDataWindow *>(p.forms().form(QStringLiteral("frmSetpoints")));
    ASSERT_NE(cd, nullptr);
    EXPECT_TRUE(p.acquisition().PollSetPoints);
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

    p.window().action(QStringLiteral("cmdtune"))->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(QStringLiteral("frmtune")); }, 10));
    auto *tune = qobject_cast<TuneWindow *>(p.forms().form(QStringLiteral("frmtune")));
    ASSERT_NE(tune, nullptr);
    tune->logic().boxFocused(TuneBox::Band, tune->logic().view().text[1]);
    tune->logic().commit(TuneBox::Band, QStringLiteral("4.25"));
    ASSERT_TRUE(rig.waitFor([&] { return sawLine(rig, QStringLiteral("=AH 04.25")); }, 10));

    // Closing one leaves the table polled for the other; closing both stops it.
    p.forms().unloadForm(QStringLiteral("frmSetpoints"));
    rig.waitFor([&] { return !p.forms().IsFormLoaded(QStringLiteral("frmSetpoints")); }, 5);
    EXPECT_TRUE(p.acquisition().PollSetPoints);
    p.forms().unloadForm(QStringLiteral("frmtune"));
    rig.waitFor([&] { return !p.forms().IsFormLoaded(QStringLiteral("frmtune")); }, 5);
    EXPECT_FALSE(p.acquisition().PollSetPoints);
}

TEST(OperatorInProgram, AlarmWindowReadsTheBlockAndScheduleOpens)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;

    p.window().action(QStringLiteral("cmdAlarm"))->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(QStringLiteral("frmAlarm")); }, 10));
    auto *alarm = qobject_cast<AlarmWindow *>(p.forms().form(QStringLiteral("frmAlarm")));
    ASSERT_NE(alarm, nullptr);
    ASSERT_TRUE(rig.waitFor([&] { return sawLine(rig, QStringLiteral("?MM B621")); }, 15));
    rig.waitFor([&] { return !alarm->settings().view().delay[2].isEmpty(); }, 5);
    EXPECT_EQ(alarm->settings().view().ch2Label, QStringLiteral("RH"));
    EXPECT_FALSE(alarm->settings().view().text[size_t(AlarmBox::AirUpperLimit)].isEmpty());

    alarm->settings().boxFocused(AlarmBox::AirUpperLimit, alarm->settings().view().text[3]);
    alarm->settings().commitBox(AlarmBox::AirUpperLimit, QStringLiteral("77"));
    ASSERT_TRUE(rig.waitFor([&] { return sawLine(rig, QStringLiteral("=MM B619 1E14")); }, 10));
    p.forms().unloadForm(QStringLiteral("frmAlarm"));

    p.forms().showForm(QStringLiteral("frmSchedule"));
    EXPECT_TRUE(p.forms().IsFormLoaded(QStringLiteral("frmSchedule")));
    p.forms().unloadForm(QStringLiteral("frmSchedule"));
}
