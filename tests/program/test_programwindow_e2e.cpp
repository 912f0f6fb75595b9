// The program window in the whole program against the chamber simulator: opened from the
// Program menu, followed by the polling cycle, closed through the main window's kill timer.
#include "operatorhands.h"
#include "acquisition/acquisitionloop.h"
#include "acquisition/acquisitionstate.h"
#include "link/commandroutine.h"
#include "waits.h"
#include "wholeprogramrig.h"
#include "program/programwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPointer>

using namespace kv;
using namespace kv::test;

TEST(ProgramWindowE2E, OpensFromTheMenuAndClosesThroughTheKillTimer)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpProgrammableUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    ASSERT_TRUE(rig.waitFor([&] { return p.window().isItemEnabled(menu::cmdProgram); }, 10.0));

    p.window().action(menu::cmdProgram)->trigger();
    ProgramWindow *w = nullptr;
    ASSERT_TRUE(rig.waitFor(
        [&] {
            w = qobject_cast<ProgramWindow *>(p.forms().form(form::Program));
            return w && w->loaded();
        },
        20.0));
    EXPECT_EQ(w->controller().model().SegmentCount, 40);
    EXPECT_EQ(w->findChild<QComboBox *>(QStringLiteral("cmbFrom"))->currentText(), QStringLiteral("07"));
    EXPECT_TRUE(rig.received().contains(QStringLiteral("?LU")));

    // Running the program from the window; the window's monitor follows the panel into
    // segment 1 and halts it there for control.
    w->controller().model().HoldForControl[1] = true;
    w->controller().ClickGo();
    EXPECT_EQ(w->controller().monitor().cmdgo, QStringLiteral("Halt"));
    ASSERT_TRUE(rig.waitFor([&] { return w->controller().Holding; }, 15.0));
    EXPECT_EQ(w->controller().Cur_Seg, 1);
    EXPECT_TRUE(rig.received().contains(QStringLiteral("=ST")));

    hands::closeBox(w);
    EXPECT_TRUE(p.mainState().ProgramClosing);
    ASSERT_TRUE(rig.waitFor([&] { return !p.forms().IsFormLoaded(form::Program); }, 10.0));
    EXPECT_FALSE(p.mainState().ProgramClosing);
}

// The window's first reads are queued until the link is free: when they fall due inside another
// exchange's wait (a window's read on a slow unit), they wait for it instead of being refused and
// taking the unit for one that runs no programs.
TEST(ProgramWindowE2E, ItsFirstReadsWaitForAnExchangeThatHoldsTheLink)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpProgrammableUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    ASSERT_TRUE(rig.waitFor([&] { return p.window().isItemEnabled(menu::cmdProgram); }, 10.0));
    ASSERT_TRUE(rig.waitFor([&] { return !p.core().loop().cycleRunning(); }, 10.0));
    ASSERT_TRUE(actionsSettled());
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 300")));
    p.services().timer1.setEnabled(false);

    QPointer<QWidget> w = p.forms().showForm(form::Program);
    ASSERT_TRUE(w);
    // Another exchange takes the link before the window's first turn of the event loop.
    QString cmd = QStringLiteral("?AP\r");
    const bool answered = p.core().routine().SendCommand(cmd);
    EXPECT_TRUE(answered);

    auto *pw = qobject_cast<ProgramWindow *>(w.data());
    ASSERT_TRUE(pw);
    EXPECT_TRUE(rig.waitFor([&] { return w.isNull() || pw->loaded(); }, 30.0));
    ASSERT_FALSE(w.isNull()) << "the window closed itself";
    EXPECT_TRUE(pw->loaded());
    EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("configured for programmable mode")), 0);
    EXPECT_EQ(p.state().link.RefusedAsBusy, 0);
}
