// The program window in the whole program against the chamber simulator: opened from the
// Program menu, followed by the polling cycle, closed through the main window's kill timer.
#include "acquisition/acquisitionstate.h"
#include "wholeprogramrig.h"
#include "program/programwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>

using namespace kv;
using namespace kv::test;

TEST(ProgramWindowE2E, OpensFromTheMenuAndClosesThroughTheKillTimer)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpProgrammableUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    ASSERT_TRUE(rig.waitFor([&] { return p.window().isItemEnabled(QStringLiteral("cmdProgram")); }, 10.0));

    p.window().action(QStringLiteral("cmdProgram"))->trigger();
    ProgramWindow *w = nullptr;
    ASSERT_TRUE(rig.waitFor(
        [&] {
            w = qobject_cast<ProgramWindow *>(p.forms().form(QStringLiteral("frmProgram")));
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

    w->close();
    EXPECT_TRUE(p.mainState().ProgramClosing);
    ASSERT_TRUE(rig.waitFor([&] { return !p.forms().IsFormLoaded(QStringLiteral("frmProgram")); }, 10.0));
    EXPECT_FALSE(p.mainState().ProgramClosing);
}
