// The two windows inside the whole program, against the chamber simulator: the trace of real
// polling cycles, the log file of the TCP exchanges, and an edited poll list that the next cycle
// uses.
#include "mainwindow/commandline/commandlineconfigwindow.h"
#include "mainwindow/commandline/commandlinehub.h"
#include "mainwindow/commandline/commandlinewindow.h"
#include "wholeprogramrig.h"
#include "auditfile.h"
#include "operatorhands.h"
#include "logging/logfiles.h"
#include "link/controllerlink.h"
#include "link/audittrail.h"
#include "platform/eventpump.h"

#include <QRegularExpression>

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

QStringList traceOf(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

TEST(CommandLineInProgram, CyclesFillTheTraceAndTheLogFileMasksAccessCodes)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;

    p.window().action(menu::cmdCommandLine)->trigger();
    auto *w = qobject_cast<CommandLineWindow *>(p.forms().form(form::CommandLine));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(p.mainState().CmdLineShown);
    EXPECT_TRUE(p.window().isItemChecked(menu::cmdCommandLine));

    // Slot 8 reads a panel access code: the trace and the log show it masked.
    p.window().action(menu::cmdCmdLine)->trigger();
    auto *cfg = qobject_cast<CommandLineConfigWindow *>(p.forms().form(form::AuxCmd));
    ASSERT_NE(cfg, nullptr);
    cfg->vsbPVnum()->setValue(8);
    cfg->cmbCmd(8)->setEditText(QStringLiteral("?MM 2066"));
    cfg->txtCmdLbl(8)->setText(QStringLiteral("Code"));
    cfg->cmdSave()->click();
    ASSERT_EQ(p.state().poll.PVCount, 8);
    EXPECT_EQ(rig.settings.get(QStringLiteral("CmdLineAltered")), QStringLiteral("True"));

    const QString logPath = rig.env.path(QStringLiteral("trace.txt"));
    rig.dialogs.queueFileName(logPath);
    w->cmdLog()->trigger();
    ASSERT_TRUE(p.state().link.CommTrace);

    // A whole cycle: framed by the connection line and ended by its duration.
    const auto cycleDone = [&] {
        const QStringList t = traceOf(w->List1());
        return t.size() > 4 && t.first().startsWith(QLatin1String("IP Address: ")) && t.last().endsWith(" s");
    };
    ASSERT_TRUE(rig.waitFor(cycleDone, 15.0));
    const QStringList trace = traceOf(w->List1());
    EXPECT_EQ(trace[0], QStringLiteral("IP Address: ") + rig.sim->address());
    EXPECT_EQ(trace[2], QStringLiteral("---------------"));
    EXPECT_TRUE(trace[3].startsWith(QStringLiteral("?AP\r - "))) << trace[3].toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("?MM 2066\r - ********"))) << trace.join('|').toStdString();
    EXPECT_EQ(trace[trace.size() - 2], QStringLiteral("---------------"));

    const QByteArray logged = readAll(logPath);
    EXPECT_TRUE(logged.contains("?AP\r - ")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("?MM 2066\r - ********\r\n")) << logged.toStdString();
    EXPECT_TRUE(logged.endsWith("\r\n"));
    EXPECT_TRUE(rig.received().contains(QStringLiteral("?MM 2066")));

    // Closing with the log running: Cancel keeps the log, and the window still counts as shown.
    rig.dialogs.queueAnswer(Msg::Cancel);
    p.window().action(menu::cmdCommandLine)->trigger();
    EXPECT_TRUE(p.state().link.CommTrace);
    EXPECT_TRUE(p.mainState().CmdLineShown);
    EXPECT_TRUE(p.window().isItemChecked(menu::cmdCommandLine));
    // Shown again, then closed with OK: the log stops and the window counts as closed.
    p.window().action(menu::cmdCommandLine)->trigger();
    ASSERT_TRUE(p.commandLine().isCommandLineOpen());
    rig.dialogs.queueAnswer(Msg::Ok);
    p.window().action(menu::cmdCommandLine)->trigger();
    EXPECT_FALSE(p.state().link.CommTrace);
    EXPECT_FALSE(p.mainState().CmdLineShown);
    EXPECT_FALSE(p.window().isItemChecked(menu::cmdCommandLine));
    EXPECT_FALSE(p.commandLine().isCommandLineOpen());
    const qint64 size = QFileInfo(logPath).size();
    ASSERT_TRUE(rig.waitFor([&] { return rig.received().count(QStringLiteral("?MM 2066")) >= 2; }, 15.0));
    EXPECT_EQ(QFileInfo(logPath).size(), size);
}

} // namespace

namespace {

QStringList sentWrites(const ProgramRig &rig)
{
    QStringList out;
    // The default list holds no Modbus frame: any frame the unit received came from a refused row.
    for (const QString &line : rig.received())
        if (line.contains(QLatin1Char('=')) || line.contains(QLatin1Char(':')))
            out << line;
    return out;
}

// A write typed into a row of the editor never reaches the unit: Save refuses the row and the
// cycles go on with the list as it was.
TEST(CommandLineInProgram, AWriteTypedIntoARowIsRefusedAndNeverSent)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    p.window().action(menu::cmdCmdLine)->trigger();
    auto *cfg = qobject_cast<CommandLineConfigWindow *>(p.forms().form(form::AuxCmd));
    ASSERT_NE(cfg, nullptr);
    for (const QString &row : {QStringLiteral("=OO"), QStringLiteral("?AO\r=IE"), QStringLiteral(":010600100019D0"),
                               QStringLiteral(":0110000100020400000000E8"), QStringLiteral("?MM\v2068")}) {
        SCOPED_TRACE(row.toStdString());
        cfg->cmbCmd(3)->setEditText(row);
        cfg->cmdSave()->click();
        EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("Row 3, ")), 1);
        rig.dialogs.clear();
        EXPECT_EQ(p.state().poll.entries[3].command, QStringLiteral("?AO\r"));
    }
    EXPECT_NE(rig.settings.get(QStringLiteral("CmdLineAltered")), QStringLiteral("True"));

    const int before = int(rig.received().count(QStringLiteral("?MM 000E")));
    ASSERT_TRUE(rig.waitFor([&] { return rig.received().count(QStringLiteral("?MM 000E")) >= before + 2; }, 15.0));
    EXPECT_TRUE(sentWrites(rig).isEmpty()) << sentWrites(rig).join('|').toStdString();
}

// A stored list edited by hand (or by an older version) loads its writing rows as the default
// rows, with one message, and the unit never receives them.
TEST(CommandLineInProgram, StoredRowsThatWriteLoadAsDefaultsAndAreNeverSent)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    rig.store({{QStringLiteral("CmdLineAltered"), QStringLiteral("True")},
               {QStringLiteral("PVnum"), QStringLiteral("7")},
               {QStringLiteral("PollCmd3"), QStringLiteral("=OO\r")},
               {QStringLiteral("PollCmd5"), QStringLiteral("?WO\r=IE\r")},
               {QStringLiteral("PollCmd6"), QStringLiteral(":010600100019D0\r")},
               {QStringLiteral("PollCmd7"), QStringLiteral(":010500130000E7\r")}});
    ASSERT_TRUE(rig.start()); // the start-up's question is answered Yes: the stored list is used
    Program &p = *rig.program;
    EXPECT_EQ(rig.dialogs.countMessages(StoredRowsRefusedText.arg(QStringLiteral("3, 5, 6, 7"))), 1);
    EXPECT_EQ(p.state().poll.entries[3].command, QStringLiteral("?AO\r"));
    EXPECT_EQ(p.state().poll.entries[5].command, QStringLiteral("?WO\r"));
    EXPECT_EQ(p.state().poll.entries[6].command, QStringLiteral("?AS\r"));
    EXPECT_EQ(p.state().poll.entries[7].command, QStringLiteral("?RS\r"));

    ASSERT_TRUE(rig.waitFor([&] { return rig.received().count(QStringLiteral("?MM 000E")) >= 2; }, 15.0));
    EXPECT_TRUE(sentWrites(rig).isEmpty()) << sentWrites(rig).join('|').toStdString();
}

} // namespace

namespace {

// The values each data line of a log holds, in order.
std::vector<int> valuesPerLine(const QString &path)
{
    static const QRegularExpression data(QStringLiteral("^\\d{5}\\.\\d{6}( [^*].*)?$"));
    std::vector<int> out;
    for (const QString &line : QString::fromLatin1(readAll(path)).split(QStringLiteral("\r\n")))
        if (data.match(line).hasMatch())
            out.push_back(int(line.count(QLatin1Char(' '))));
    return out;
}

// Revert to Default while a log is written changes the poll list as Save does: asked first, the
// log closed and its end recorded, then the list changed between two cycles. No line of the log
// holds another list's values, also when Alt+D comes while a cycle waits for the unit.
TEST(CommandLineInProgram, RevertToDefaultWhileLoggingClosesTheLogFirst)
{
    enum class How { Click, AltDInsideACycle };
    for (const How how : {How::Click, How::AltDInsideACycle}) {
        SCOPED_TRACE(how == How::Click ? "clicked" : "Alt+D inside a cycle");
        ProgramRig rig;
        ASSERT_TRUE(rig.tcpUnit());
        // The operator's own list of six slots, used at start.
        rig.store({{QStringLiteral("CmdLineAltered"), QStringLiteral("True")}, {QStringLiteral("PVnum"), QStringLiteral("5")}});
        ASSERT_TRUE(rig.start());
        Program &p = *rig.program;
        ASSERT_EQ(p.state().poll.PVCount, 5);
        const QString log = rig.env.path(QStringLiteral("revert.txt"));
        ASSERT_TRUE(p.core().logs().LogToFile(log, QString()));
        ASSERT_TRUE(rig.waitFor([&] { return valuesPerLine(log).size() >= 1; }, 15.0));
        const QString auditPath = p.core().audit().currentFilePath();

        p.window().action(menu::cmdCmdLine)->trigger();
        auto *cfg = qobject_cast<CommandLineConfigWindow *>(p.forms().form(form::AuxCmd));
        ASSERT_NE(cfg, nullptr);
        rig.dialogs.queueAnswer(Msg::Ok); // "... will have to be closed ...", then Yes to quit logging
        if (how == How::Click) {
            hands::click(cfg->cmdDefault());
        } else {
            // The unit holds its replies and the keys come while the cycle waits for one, inside
            // the exchange: waited for from outside, the wait would outlast the probe's time-out and
            // the held unit would be a lost link, with its own question before the close question.
            ASSERT_TRUE(rig.sim->ok(QStringLiteral("hold on")));
            bool given = false;
            QTimer inside;
            QObject::connect(&inside, &QTimer::timeout, [&] {
                // Inside the exchange: the bridge's wait, or the clock's cycle awaiting its reply.
                const bool inside = EventPump::insideAWait() || p.core().link().exchangeInFlight();
                if (given || !inside || rig.sim->control(QStringLiteral("hold")) == QLatin1String("OK 0"))
                    return;
                given = true;
                hands::activate(cfg);
                hands::key(cfg, Qt::Key_D, Qt::AltModifier);
                rig.sim->ok(QStringLiteral("hold off"));
            });
            inside.start(1);
            ASSERT_TRUE(rig.waitFor([&] { return given; }, 15.0));
            inside.stop();
        }
        ASSERT_TRUE(rig.waitFor([&] { return p.state().poll.PVCount == 7; }, 15.0));
        const QStringList audit = AuditFileEntries(auditPath);
        const qsizetype closed = audit.indexOf(QStringLiteral("Log closed: ") + log);
        const qsizetype reverted = audit.indexOf(QStringLiteral("Command line reverted to default settings."));
        ASSERT_GE(reverted, 0);
        EXPECT_GE(closed, 0) << "the log's end is recorded";
        EXPECT_LT(closed, reverted) << "closed before the list changed";
        EXPECT_FALSE(p.core().files().filelog);
        // A cycle after the change reads the default list.
        const qsizetype now = rig.received().size();
        ASSERT_TRUE(rig.waitFor([&] { return rig.received().mid(now).count(QStringLiteral("?RS")) >= 1; }, 15.0));
        for (const int n : valuesPerLine(log))
            EXPECT_EQ(n, 6) << "a data line of another list";
    }
}

} // namespace
