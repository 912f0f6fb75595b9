// The log-file tools inside the whole program: the column choice shown while a file opens, the
// screen-data backup from the File menu and the source-data window.
#include "operatorhands.h"
#include "person.h"
#include "waits.h"
#include "wholeprogramrig.h"

#include "app/shutdown.h"
#include "logging/tools/filecolumnswindow.h"
#include "graph/livegraph.h"
#include "logging/logfiles.h"
#include "graph/screenmemory.h"
#include "link/controllerlink.h"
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

// The column choice of a log file, opened from the main window's Ctrl+O as a person opens it.
FileColumnsWindow *columnChoiceOpened(ProgramRig &rig)
{
    Program &p = *rig.program;
    const QString path = rig.env.path(QStringLiteral("run.txt"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return nullptr;
    f.write("45123.500000 *Unit T1*\r\n\r\nTime         AP    RP    WP    AO    WS    WO    AS    \r\n"
            "45123.500000 22.50 45.10 21.00 10.0 20.00 05.0 23.00\r\n45123.500116 22.60 45.20 21.00 10.0 20.00 05.0 23.00\r\n");
    f.close();
    rig.dialogs.queueFileName(path);
    person::key(&p.window(), Qt::Key_O, Qt::ControlModifier);
    FileColumnsWindow *w = nullptr;
    const bool stood = rig.waitFor([&] {
        w = qobject_cast<FileColumnsWindow *>(p.forms().form(form::OpenLog));
        return w && w->isVisible();
    }, 10.0);
    return stood ? w : nullptr;
}

// The column choice holds polling off while it stands. Connect given from the main window
// meanwhile opens the link, but no cycle talks until the choice is answered; then one does.
TEST(LogToolsInProgram, ConnectGivenWhileTheColumnChoiceStandsPollsOnlyOnceItIsAnswered)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    const auto cyclesFrom = [&rig](qsizetype from) { return rig.received().mid(from).count(QStringLiteral("?AP")); };
    ASSERT_TRUE(rig.waitFor([&] { return cyclesFrom(0) > 0; }, 10.0)) << "the clock never polled";
    person::key(&p.window(), Qt::Key_F4); // Disconnect
    ASSERT_TRUE(rig.waitFor([&] { return p.state().link.CommStopped; }, 10.0));
    ASSERT_TRUE(actionsSettled());

    FileColumnsWindow *w = columnChoiceOpened(rig);
    ASSERT_TRUE(w) << "the column choice never stood";

    const qsizetype before = rig.received().size();
    person::activateGesture(&p.window())();
    person::key(&p.window(), Qt::Key_F4); // Connect
    ASSERT_TRUE(rig.waitFor([&] { return !p.state().link.CommStopped && p.core().link().tcpEndpoint().isOpen(); }, 10.0));
    ASSERT_TRUE(actionsSettled());
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(cyclesFrom(before), 0) << "a cycle talked while the column choice held polling off: "
                                     << rig.received().mid(before).join(QLatin1Char(' ')).toStdString();

    person::click(w->okButton());
    EXPECT_TRUE(rig.waitFor([&] { return cyclesFrom(before) > 0; }, 10.0)) << "polling never came back";
}

// A box another window opens while the column choice stands lifts only what its own wait holds:
// the choice has set the file's poll list in, and a cycle polled under the box would read and
// record by it.
TEST(LogToolsInProgram, ABoxOfTheMainWindowDoesNotLiftTheColumnChoicesHold)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    rig.store("chkClosePrompt", "1");
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    p.window().show();
    ASSERT_TRUE(rig.waitFor([&rig] { return rig.received().contains(QStringLiteral("?AP")); }, 10.0)) << "the clock never polled";
    FileColumnsWindow *w = columnChoiceOpened(rig);
    ASSERT_TRUE(w) << "the column choice never stood";
    ASSERT_TRUE(actionsSettled());

    // The main window's close box; the exit question is read for over two sample intervals (2 s
    // here), then answered No.
    rig.dialogs.queueAnswer(Msg::No, 5000);
    const qsizetype before = rig.received().size();
    person::closeBox(&p.window());
    ASSERT_TRUE(rig.waitFor([&rig] { return rig.dialogs.countMessages(ExitQuestion) == 1 && rig.dialogs.openBoxes() == 0; }, 30.0))
        << "no exit question";
    ASSERT_TRUE(actionsSettled());
    EXPECT_EQ(rig.received().mid(before).count(QStringLiteral("?AP")), 0)
        << "a cycle polled under the box while the column choice held polling off: "
        << rig.received().mid(before).join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(rig.exits + rig.quits, 0);

    const qsizetype answered = rig.received().size();
    person::click(w->okButton());
    EXPECT_TRUE(rig.waitFor([&] { return rig.received().mid(answered).contains(QStringLiteral("?AP")); }, 10.0))
        << "polling never came back";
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
