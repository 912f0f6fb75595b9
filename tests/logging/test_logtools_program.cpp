// The log-file tools inside the whole program: the column choice shown while a file opens, the
// screen-data backup from the File menu and the source-data window.
#include "deadlines.h"
#include "operatorhands.h"
#include "person.h"
#include "waits.h"
#include "wholeprogramrig.h"

#include "app/shutdown.h"
#include "platform/eventpump.h"
#include "acquisition/acquisitionloop.h"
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
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <utility>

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

// The whole program started on a unit over TCP with `settings` stored, the main window shown and
// the clock polling.
bool polling(ProgramRig &rig, std::initializer_list<std::pair<const char *, const char *>> settings)
{
    if (!rig.tcpUnit())
        return false;
    for (const auto &[key, value] : settings)
        rig.store(key, value);
    if (!rig.start())
        return false;
    rig.program->window().show();
    return rig.waitFor([&rig] { return rig.received().contains(QStringLiteral("?AP")); }, 10.0);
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
    ASSERT_TRUE(polling(rig, {{"chkClosePrompt", "1"}})) << "the clock never polled";
    Program &p = *rig.program;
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

// The HMI conversion holds polling off while it stands; the box its Convert opens lets a cycle
// run under it, and the person answers the box half-way through that cycle, so that the window's
// hold comes back over a cycle that has not ended. A backup given then (it changes what the cycle
// records, so it waits for a cycle's end) runs while the window still stands, and the half-read
// sample is never finished.
TEST(LogToolsInProgram, ABackupGivenOverACycleTheConversionsHoldStoppedRunsAtOnce)
{
    ProgramRig rig;
    ASSERT_TRUE(polling(rig, {{"sample", "2"}})) << "the clock never polled";
    Program &p = *rig.program;
    ASSERT_TRUE(actionsSettled());
    QWidget *hmi = p.forms().showForm(form::OpenHmiFile);
    ASSERT_TRUE(hmi && hmi->isVisible());
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 300")));

    // No HMI file is open: Convert says so in a box, answered once a cycle under it is half-way.
    bool halfWay = false;
    rig.dialogs.standingAnswer = [&](const MessageBoxRequest &r) -> std::optional<int> {
        if (r.title != QLatin1String("File Conversion"))
            return std::nullopt;
        const qsizetype from = rig.received().size();
        halfWay = QTest::qWaitFor([&] {
            const QStringList since = rig.received().mid(from);
            const qsizetype at = since.indexOf(QStringLiteral("?AP"));
            return at >= 0 && since.size() - at >= 3;
        }, deadlineMs(10000));
        return int(Msg::Ok);
    };
    const auto conversionBoxes = [&rig] {
        int n = 0;
        for (const MessageBoxRequest &m : rig.dialogs.messages())
            n += m.title == QLatin1String("File Conversion") ? 1 : 0;
        return n;
    };
    QPushButton *convert = hmi->findChild<QPushButton *>(QStringLiteral("Command1"));
    ASSERT_TRUE(convert);
    person::click(convert);
    ASSERT_TRUE(rig.waitFor([&] { return rig.dialogs.openBoxes() == 0 && conversionBoxes() == 1; }, 20.0));
    ASSERT_TRUE(halfWay) << "no cycle ran under the box";
    ASSERT_TRUE(hmi->isVisible());
    // The cycle under way stands at its next step: the one it waits in (the bridge's, or the clock's
    // awaited exchange) is answered first.
    ASSERT_TRUE(rig.waitFor([&] { return !EventPump::linkTaken() && p.core().loop().cycleWaiting(); }, 10.0));
    ASSERT_TRUE(p.core().loop().cycleWaiting() && p.services().timer1.heldOff())
        << "the window's hold did not come back over a cycle under way";
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 0")));

    const QString path = rig.env.path(QStringLiteral("backup.txt"));
    rig.dialogs.queueAnswer(Msg::Ok);
    rig.dialogs.queueFileName(path);
    person::key(hmi, Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(rig.waitFor([&p] { return p.core().files().filelog; }, 10.0))
        << "the backup waited for a cycle that cannot end while the window stands";
    EXPECT_EQ(p.core().files().FileName, path);
    EXPECT_TRUE(hmi->isVisible());
    EXPECT_FALSE(p.core().loop().cycleWaiting());

    const qsizetype closed = rig.received().size();
    person::closeBox(hmi);
    EXPECT_TRUE(rig.waitFor([&] { return rig.received().mid(closed).contains(QStringLiteral("?AP")); }, 10.0))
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
