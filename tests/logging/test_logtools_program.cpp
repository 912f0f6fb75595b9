// The log-file tools inside the whole program: the column choice shown while a file opens, the
// screen-data backup from the File menu and the source-data window.
#include "operatorhands.h"
#include "wholeprogramrig.h"

#include "logging/tools/filecolumnswindow.h"
#include "graph/livegraph.h"
#include "logging/logfiles.h"
#include "graph/screenmemory.h"
#include "logging/tools/sourceviewerwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

TEST(LogToolsInProgram, OpeningAFileWaitsForTheColumnChoice)
{
    ProgramRig rig;
    Program &p = rig.build();
    const QString path = rig.env.path(QStringLiteral("run.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("45123.500000 *Unit T1*\r\n\r\nTime         AP    RP    WP    AO    WS    WO    AS    \r\n"
            "45123.500000 22.50 45.10 21.00 10.0 20.00 05.0 23.00\r\n45123.500116 22.60 45.20 21.00 10.0 20.00 05.0 23.00\r\n");
    f.close();
    // The operator, once the window is up.
    QTimer operatorHand;
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        auto *w = qobject_cast<FileColumnsWindow *>(p.forms().form(form::OpenLog));
        if (!w || !w->isVisible())
            return;
        operatorHand.stop();
        EXPECT_FALSE(p.services().timer1.isEnabled()) << "no polling while the window is open";
        // One box per column the header names, each with its caption.
        QStringList shown;
        for (QCheckBox *b : w->findChildren<QCheckBox *>())
            if (b->isVisible() && b->objectName().startsWith(QLatin1String("chkPV")))
                shown << b->text();
        EXPECT_EQ(shown.size(), 7) << shown.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(shown.contains(QString())) << "a box without a caption";
        w->airRhWaterBox()->click();
        w->okButton()->click();
    });
    operatorHand.start(10);
    p.core().logs().OpenFile(path);
    EXPECT_TRUE(rig.waitFor([&p] { return p.core().files().FileOpen; }, 10)) << "the column choice was never answered";
    EXPECT_EQ(p.core().files().FilePVCount, 6);
    EXPECT_TRUE(p.core().files().FileVar[0] && p.core().files().FileVar[1] && p.core().files().FileVar[2]);
    EXPECT_FALSE(p.core().files().FileVar[3]);
    EXPECT_EQ(p.state().poll.entries[6].label, QStringLiteral("Air Set Point"));
    EXPECT_FALSE(p.forms().IsFormLoaded(form::OpenLog));
}

TEST(LogToolsInProgram, BackupFromTheFileMenuStartsLoggingIntoTheNewFile)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    ASSERT_TRUE(rig.waitFor([&p] { return p.core().graph().screenMemory().liveCount(0) >= 1; }, 10));
    const QString path = rig.env.path(QStringLiteral("backup.txt"));
    rig.dialogs.queueAnswer(Msg::Ok);
    rig.dialogs.queueFileName(path);
    p.window().action(menu::cmdRetroLog)->trigger();
    ASSERT_TRUE(rig.waitFor([&p] { return p.core().files().filelog; }, 5));
    EXPECT_EQ(p.core().files().FileName, path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Time"))) << text.toStdString();
    EXPECT_GE(text.count(QStringLiteral("\r\n")), 4);

    // The source-data window shows the new log; closing it discards it.
    p.window().action(menu::cmdLogView)->trigger();
    ASSERT_TRUE(rig.waitFor([&p] { return p.forms().IsFormLoaded(form::LogView); }, 5));
    auto *v = qobject_cast<SourceViewerWindow *>(p.forms().form(form::LogView));
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->windowTitle().endsWith(path));
    hands::closeBox(v);
    EXPECT_TRUE(rig.waitFor([&p] { return !p.forms().IsFormLoaded(form::LogView); }, 5));
}
