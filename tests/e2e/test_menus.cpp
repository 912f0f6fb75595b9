// The program's own wiring of the window: the menu items and icons whose work lies in the link,
// the log files and the polling loop reach them.
#include "programrig.h"

#include "audittrail.h"
#include "livegraph.h"
#include "logfiles.h"
#include "screenmemory.h"
#include "statuswidgets.h"

#include <QAction>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

void choose(Program &p, const char *item) { p.window().action(QLatin1String(item))->trigger(); }

TEST(MenuWiring, ConnectAndTheFileItemsReachTheLinkAndTheLog)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    LinkState &ls = p.state().link;

    choose(p, "cmdConnect");
    ASSERT_TRUE(rig.waitFor([&] { return ls.CommStopped; }, 5.0));
    EXPECT_EQ(p.window().itemCaption(QStringLiteral("cmdConnect")), QStringLiteral("Connect"));
    const qsizetype heard = rig.received().size();
    choose(p, "cmdConnect");
    ASSERT_TRUE(rig.waitFor([&] { return !ls.CommStopped && rig.received().size() > heard; }, 5.0));
    EXPECT_EQ(p.window().itemCaption(QStringLiteral("cmdConnect")), QStringLiteral("Disconnect"));

    const QString log = rig.env.path(QStringLiteral("menu.txt"));
    rig.dialogs.queueFileName(log);
    choose(p, "cmdsave");
    ASSERT_TRUE(rig.waitFor([&] { return p.files().filelog; }, 5.0));
    EXPECT_TRUE(QFile::exists(log));
    EXPECT_TRUE(p.mainState().filelog);
    EXPECT_TRUE(p.window().isItemEnabled(QStringLiteral("cmdclose")));

    rig.dialogs.defaultAnswer = Msg::Yes; // "Are you sure you wish to quit logging?"
    choose(p, "cmdclose");
    ASSERT_TRUE(rig.waitFor([&] { return !p.files().filelog; }, 5.0));
    EXPECT_FALSE(p.mainState().filelog);
}

TEST(MenuWiring, DoubleClickOnTheStandbyIconStartsTheUnit)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("run off")));
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    ASSERT_TRUE(p.window().isItemVisible(QStringLiteral("imgOFF")));

    QTest::mouseDClick(p.window().icon(QStringLiteral("imgOFF")), Qt::LeftButton);
    ASSERT_TRUE(rig.waitFor([&] { return rig.received().contains(QStringLiteral("=OO")); }, 5.0));
    ASSERT_TRUE(rig.waitFor([&] { return p.window().isItemVisible(QStringLiteral("imgON")); }, 5.0));
    // The panel's status word carries the run bit now.
    const QString status = rig.sim->control(QStringLiteral("mm 000E"));
    ASSERT_TRUE(status.startsWith(QLatin1String("OK "))) << status.toStdString();
    EXPECT_TRUE(status.mid(3, 4).toUInt(nullptr, 16) & 0x0008) << status.toStdString();
}

TEST(MenuWiring, ClearAllAsksThenEmptiesScreenMemoryAndRecordsIt)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    ScreenMemory &mem = p.graph().screenMemory();
    ASSERT_TRUE(rig.waitFor([&] { return mem.liveCount(0) >= 2; }, 10.0));
    const QString auditPath = p.audit().currentFilePath();

    rig.dialogs.queueAnswer(Msg::No);
    QTest::keyClick(&p.window(), Qt::Key_Delete, Qt::ShiftModifier);
    ASSERT_TRUE(rig.waitFor([&] { return rig.dialogs.countMessages(QStringLiteral("clear all screen memory")) == 1; }, 5.0));
    EXPECT_EQ(rig.dialogs.messages().back().title, QStringLiteral("Clear"));
    EXPECT_GE(mem.liveCount(0), 2) << "No keeps the memory";

    rig.dialogs.queueAnswer(Msg::Yes);
    choose(p, "cmdclear");
    ASSERT_TRUE(rig.waitFor([&] { return rig.dialogs.countMessages(QStringLiteral("clear all screen memory")) == 2; }, 5.0));
    ASSERT_TRUE(rig.waitFor([&] { return AuditEntries(auditPath).contains(QStringLiteral("Screen data deleted.")); }, 5.0));
    EXPECT_LE(mem.liveCount(0), 1) << "at most the sample of a cycle since";
}

} // namespace
