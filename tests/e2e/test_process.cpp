// The vantrel executable itself, offscreen against the simulator: told to end by SIGTERM it ends
// at once, even inside a dialog's own event loop, and leaves the settings file as it was.
#include "security/handover.h"
#include "platform/paths.h"
#include "wholeprogramrig.h"
#include "auditfile.h"
#include "link/commandroutine.h"
#include "security/useraccounts.h"
#include "app/termination.h"
#include "logging/logfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QFileInfo>
#include <csignal>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

TEST(ProcessEnd, SigtermEndsAtOnceAndLeavesTheSettingsFileAsItWas)
{
    struct Case {
        const char *name;
        bool loggingOffer; // the start-up's question stands open
    };
    const Case cases[] = {{"while polling", false}, {"while a question waits", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRig rig; // its folders and settings are the child's as well
        ASSERT_TRUE(rig.tcpUnit());
        if (c.loggingOffer)
            rig.store("prompt", "True");
        const QString settingsFile = settingsFilePath();

        QProcess vantrel;
        // Past the login window as the first administrator of a new user database.
        vantrel.setProcessEnvironment(VantrelEnvironment(QStringLiteral("admin"), QStringLiteral("vantrel1")));
        vantrel.setProcessChannelMode(QProcess::MergedChannels);
        vantrel.start(QStringLiteral(KV_VANTREL_EXE), {});
        ASSERT_TRUE(vantrel.waitForStarted(deadlineMs(10000)));

        const auto heard = [&](const QString &line) { return rig.received().count(line); };
        if (c.loggingOffer) {
            // The question comes right after the first cycle, which ends with the board probe
            // after the table of set points.
            ASSERT_TRUE(rig.waitFor([&] { return heard(QStringLiteral("?RR")) >= 1 && heard(QStringLiteral("?AM 1001")) >= 2; },
                                    20.0));
        } else {
            ASSERT_TRUE(rig.waitFor([&] { return heard(QStringLiteral("?MM 000E")) >= 2; }, 20.0));
        }
        // Start-up may still be storing its last settings on a loaded machine: take the file once
        // it has held still for a second, so only what SIGTERM does is compared.
        QByteArray before = readAll(settingsFile);
        for (int i = 0; i < 10; ++i) {
            EXPECT_FALSE(rig.waitFor([] { return false; }, 1.0));
            const QByteArray now = readAll(settingsFile);
            if (now == before)
                break;
            before = now;
        }
        ASSERT_FALSE(before.isEmpty());

        ASSERT_EQ(::kill(static_cast<pid_t>(vantrel.processId()), SIGTERM), 0);
        EXPECT_TRUE(vantrel.waitForFinished(deadlineMs(10000))) << vantrel.readAll().toStdString();
        EXPECT_EQ(vantrel.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(vantrel.exitCode(), 0);
        EXPECT_EQ(readAll(settingsFile), before);
        // Ended with its link healthy: the audit trail holds no lost link.
        const QStringList auditFiles = QDir(dataPath()).entryList({QStringLiteral("*.atdb")}, QDir::Files);
        EXPECT_FALSE(auditFiles.isEmpty());
        for (const QString &f : auditFiles) {
            const QStringList entries = AuditFileEntries(QDir(dataPath()).filePath(f));
            EXPECT_FALSE(entries.contains(LinkLostEntry)) << f.toStdString() << ": " << entries.join(QLatin1Char('|')).toStdString();
        }
        if (vantrel.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(vantrel.processId()), SIGKILL);
            vantrel.waitForFinished(deadlineMs(5000));
        }
    }
}

// SIGTERM (a system shutdown, a service manager) ends a log as every end does: closed, and its
// end in the audit trail. The program's own watcher takes the signal, as the executable's does;
// ending the process is the rig's count.
TEST(ProcessEnd, SigtermClosesTheLogAndRecordsItsEnd)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    TerminationWatcher watcher;
    ASSERT_TRUE(watcher.install());
    QObject::connect(&watcher, &TerminationWatcher::terminationRequested, [&p] { p.terminateNow(); });
    const QString log = rig.env.path(QStringLiteral("ended.txt"));
    ASSERT_TRUE(p.core().logs().LogToFile(log, QString()));
    const QString auditPath = p.core().audit().currentFilePath();
    ASSERT_TRUE(rig.waitFor([&] { return QFileInfo(log).size() > 0; }, 10.0));

    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    const bool ended = rig.waitFor([&] { return rig.exits > 0; }, 5.0);
    ::alarm(0); // the watcher's own deadline would end this process
    ASSERT_TRUE(ended);
    EXPECT_FALSE(p.core().files().filelog);
    EXPECT_EQ(AuditFileEntries(auditPath).count(QStringLiteral("Log closed: ") + log), 1);
}

// A copy that says it was started by another copy logs nobody in on that word alone: the
// marker, one-instance-per-unit mode and "LastUser" can all be set by hand. Only the starting
// copy's hand-over, through the new copy's standard input, logs its user in.
TEST(ProcessStart, FurtherCopyLogsInOnlyByAHandOverItsStarterWrote)
{
    struct Case {
        const char *name;
        bool forge; // the input names the file but not its token
        bool loggedIn;
    };
    const Case cases[] = {{"a forged hand-over", true, false}, {"the starter's hand-over", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRig rig;
        ASSERT_TRUE(rig.tcpUnit());
        rig.store("FindAllTaviks", "True");
        rig.store("LastUser", "admin");
        {
            // The accounts a first copy would have made.
            UserAccounts accounts(dataPath(), UserDatabase::Mode::CreateIfMissing);
            ASSERT_TRUE(accounts.ensureFirstAdministrator(rig.settings, rig.clock.now(), 10));
        }
        QByteArray line = PrepareHandover(dataPath(), QStringLiteral("admin"));
        ASSERT_FALSE(line.isEmpty());
        const QString file = dataPath() + QLatin1Char('/') + QString::fromLatin1(line.left(line.indexOf(' ')));
        if (c.forge)
            line = line.left(line.indexOf(' ') + 1) + QByteArray(64, 'f') + '\n';

        QProcess vantrel;
        QProcessEnvironment env = VantrelEnvironment();
        env.insert(QString::fromLatin1(FurtherCopyVariable), QStringLiteral("1"));
        vantrel.setProcessEnvironment(env);
        vantrel.setProcessChannelMode(QProcess::MergedChannels);
        vantrel.start(QStringLiteral(KV_VANTREL_EXE), {});
        ASSERT_TRUE(vantrel.waitForStarted(deadlineMs(10000)));
        vantrel.write(line);
        vantrel.closeWriteChannel();

        // The hand-over file is used up by the login's one look at it.
        ASSERT_TRUE(rig.waitFor([&] { return !QFile::exists(file); }, 20.0));
        if (c.loggedIn) {
            EXPECT_TRUE(rig.waitFor([&] { return rig.received().count(QStringLiteral("?MM 000E")) >= 1; }, 20.0));
        }

        ASSERT_EQ(::kill(static_cast<pid_t>(vantrel.processId()), SIGTERM), 0);
        EXPECT_TRUE(vantrel.waitForFinished(deadlineMs(10000))) << vantrel.readAll().toStdString();
        if (!c.loggedIn) {
            EXPECT_TRUE(rig.received().isEmpty()) << rig.received().join(QLatin1Char(' ')).toStdString();
        }
        if (vantrel.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(vantrel.processId()), SIGKILL);
            vantrel.waitForFinished(deadlineMs(5000));
        }
    }
}

} // namespace

namespace {

// The scripted login's password is read once; after the login it is nowhere in the environment
// the system shows of the process (/proc/<pid>/environ is the block it was started with, which
// unsetenv alone leaves as it was).
TEST(ProcessStart, TheScriptedLoginLeavesNoPasswordInTheEnvironmentBlock)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    QProcess vantrel;
    vantrel.setProcessEnvironment(VantrelEnvironment(QStringLiteral("admin"), QStringLiteral("vantrel1")));
    vantrel.setProcessChannelMode(QProcess::MergedChannels);
    vantrel.start(QStringLiteral(KV_VANTREL_EXE), {});
    ASSERT_TRUE(vantrel.waitForStarted(deadlineMs(10000)));
    // Polling runs only after the login.
    ASSERT_TRUE(rig.waitFor([&] { return rig.received().count(QStringLiteral("?MM 000E")) >= 1; }, 20.0));

    QByteArray block = readAll(QStringLiteral("/proc/%1/environ").arg(vantrel.processId()));
    // The block is the one it was started with: the user's name, no secret, is still there.
    EXPECT_TRUE(block.contains("KELM_LOGIN_USER=admin"));
    EXPECT_FALSE(block.contains("vantrel1")) << block.replace('\0', '\n').toStdString();

    ::kill(static_cast<pid_t>(vantrel.processId()), SIGTERM);
    EXPECT_TRUE(vantrel.waitForFinished(deadlineMs(10000)));
}

} // namespace
