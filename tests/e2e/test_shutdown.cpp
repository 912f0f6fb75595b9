// Closing the program: who may, what it asks, what it saves and closes, and that it always ends.
#include "operatorhands.h"
#include "wholeprogramrig.h"
#include "auditfile.h"
#include "person.h"
#include "waits.h"
#include "link/audittrail.h"
#include "link/commandroutine.h"
#include "link/controllerlink.h"
#include "platform/eventpump.h"

#include "acquisition/acquisitionstate.h"
#include "logging/logfiles.h"
#include "link/polllist.h"
#include "platform/sampletimer.h"
#include "app/shutdown.h"
#include "stateaccess.h"

#include <QAction>
#include <QLineEdit>
#include <QSerialPort>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace kv;
using namespace kv::test;

namespace {

void exitFromMenu(Program &p) { p.window().action(menu::cmdexit)->trigger(); }

TEST(Shutdown, NobodyWithoutTheExitRightClosesTheProgram)
{
    struct Case {
        const char *name;
        bool loggedOut;
    };
    const Case cases[] = {{"rights word without the exit flag", false}, {"nobody logged in", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRig rig;
        ASSERT_TRUE(rig.tcpUnit());
        // Level 3 (the level without login) lacks flag 22, bit 0x200 of the word.
        for (int level = 0; level < 4; ++level)
            rig.store(QStringLiteral("UserAccess%1").arg(level), QStringLiteral("FFFFFDFF"));
        ASSERT_TRUE(rig.start());
        Program &p = *rig.program;
        if (c.loggedOut)
            test::writableUser(p.state()).UserLevel = -1;
        rig.dialogs.clear();

        exitFromMenu(p);
        hands::closeBox(&p.window());
        EXPECT_TRUE(p.window().isVisible());
        EXPECT_TRUE(rig.dialogs.messages().empty());
        EXPECT_EQ(rig.quits, 0);
        EXPECT_FALSE(rig.pump.shuttingDown());
        EXPECT_TRUE(rig.settings.get(QStringLiteral("NoLogin")).isEmpty());
    }
}

TEST(Shutdown, TheOperatorConfirmsUnlessTheSettingSaysNotToAsk)
{
    struct Case {
        const char *name;
        const char *closePrompt; // nullptr: not stored
        int answer;
        bool asked, closed;
    };
    const Case cases[] = {
        {"never ask", "0", Msg::No, false, true},
        {"ask, operator stays", "1", Msg::No, true, false},
        {"ask when not stored, operator leaves", nullptr, Msg::Yes, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRig rig;
        ASSERT_TRUE(rig.tcpUnit());
        if (c.closePrompt)
            rig.store("chkClosePrompt", QString::fromLatin1(c.closePrompt));
        ASSERT_TRUE(rig.start());
        Program &p = *rig.program;
        rig.dialogs.defaultAnswer = c.answer;

        hands::closeBox(&p.window()); // the close box
        EXPECT_EQ(rig.dialogs.countMessages(ExitQuestion), c.asked ? 1 : 0);
        EXPECT_EQ(p.window().isVisible(), !c.closed);
        EXPECT_EQ(rig.quits, c.closed ? 1 : 0);
        EXPECT_EQ(rig.timer1.isEnabled(), !c.closed);
        if (c.asked) {
            const MessageBoxRequest box = rig.dialogs.messages().back();
            EXPECT_EQ(box.title, ExitTitle);
            EXPECT_EQ(box.style, int(Msg::YesNo));
        }
    }
}

TEST(Shutdown, AnAlteredPollListIsKeptOnlyWhenTheOperatorSaysSo)
{
    struct Case {
        const char *name;
        int answer;
        const char *altered;   // "CmdLineAltered" afterwards
        const char *savedLabel; // "PollLbl7" afterwards
    };
    const Case cases[] = {
        {"kept", Msg::Yes, "True", "Chamber Set Point"},
        {"dropped", Msg::No, "False", "RH Set Point"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRig rig;
        ASSERT_TRUE(rig.tcpUnit());
        rig.store("chkClosePrompt", "0");
        rig.store("CmdLineAltered", "True");
        rig.store("PollLbl7", "RH Set Point");
        ASSERT_TRUE(rig.start()); // the stored list is accepted at start (default answer Yes)
        Program &p = *rig.program;
        writablePoll(p.state()).entries[7].label = QStringLiteral("Chamber Set Point");
        rig.dialogs.defaultAnswer = c.answer;

        exitFromMenu(p);
        EXPECT_EQ(rig.dialogs.countMessages(AlteredPollListQuestion), 1);
        EXPECT_EQ(rig.quits, 1);
        SettingsStore reread(settingsFilePath());
        EXPECT_EQ(reread.get(QStringLiteral("CmdLineAltered")), QString::fromLatin1(c.altered));
        EXPECT_EQ(reread.get(QStringLiteral("PollLbl7")), QString::fromLatin1(c.savedLabel));
    }
}

TEST(Shutdown, ExitSavesTheSettingsClosesLogAndPortAndUnloadsTheWindowsInOrder)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.serialUnit(3));
    rig.store("chkClosePrompt", "0");
    rig.store("prompt", "True");
    rig.store("sample", "3");
    const QString log = rig.env.path(QStringLiteral("run.txt"));
    rig.dialogs.queueFileName(log);
    Program &p = rig.build();
    const QList<Form> watched{form::CommandLine, form::Alarm, form::About, form::ConfTK, form::Backdoor};
    for (const Form name : watched)
        rig.stubForm(name, p);
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(p.core().files().filelog);
    const auto dataLines = [&] { return readAll(log).count("\r\n"); };
    const qsizetype atStart = dataLines();
    ASSERT_TRUE(rig.waitFor([&] { return dataLines() > atStart; }, 8.0));
    for (const Form name : watched)
        p.forms().showForm(name);
    p.window().setWindowState(Qt::WindowNoState);

    exitFromMenu(p);

    EXPECT_EQ(rig.quits, 1);
    EXPECT_TRUE(rig.pump.shuttingDown());
    EXPECT_FALSE(rig.timer1.isEnabled());
    EXPECT_FALSE(p.window().isVisible());
    // The advanced settings go before the settings are saved; the rest in the fixed order.
    EXPECT_EQ(rig.closedForms, (QList<Form>{form::Backdoor, form::About, form::Alarm, form::ConfTK, form::CommandLine}));

    SettingsStore reread(settingsFilePath());
    EXPECT_EQ(reread.get(QStringLiteral("sample")), QStringLiteral("3"));
    EXPECT_EQ(reread.get(QStringLiteral("WindowState")), QStringLiteral("0"));
    EXPECT_FALSE(reread.get(QStringLiteral("Form1Width")).isEmpty());
    EXPECT_EQ(reread.get(QStringLiteral("NoLogin")), QStringLiteral("False"));

    EXPECT_FALSE(p.core().files().filelog);
    const QByteArray text = readAll(log);
    EXPECT_TRUE(text.endsWith("\r\n"));
    EXPECT_EQ(dataLines(), text.count("\r\n")); // nothing more after the close

    EXPECT_FALSE(p.core().link().serialEndpoint().isOpen());
    QSerialPort again;
    again.setPortName(ProgramRig::comPath(3));
    EXPECT_TRUE(again.open(QIODevice::ReadWrite)) << again.errorString().toStdString();
}

// Leaving the program with a healthy link records nothing about the link: its end is no lost
// link. The operator's exit is given as a person gives it, so it also lands between the
// exchanges of a cycle that runs when it comes (a slow unit keeps a cycle under way most of the time).
TEST(Shutdown, ExitWithAHealthyLinkRecordsNoLostLink)
{
    struct Case {
        const char *name;
        int latencyMs;
        bool asked; // the exit question stands as long as a person reads it
        std::function<void(Program &)> exit;
        bool serial = false;
    };
    const Case cases[] = {
        {"menu Exit", 0, false, [](Program &p) { exitFromMenu(p); }},
        {"menu Exit, asked", 0, true, [](Program &p) { exitFromMenu(p); }},
        {"close box", 0, false, [](Program &p) { person::closeBox(&p.window()); }},
        {"close box inside a slow cycle", 150, false, [](Program &p) { person::closeBox(&p.window()); }},
        {"close box inside a slow cycle, asked", 150, true, [](Program &p) { person::closeBox(&p.window()); }},
        {"serial: close box inside a slow cycle", 150, false, [](Program &p) { person::closeBox(&p.window()); }, true},
        {"serial: menu Exit, asked", 150, true, [](Program &p) { exitFromMenu(p); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRig rig;
        ASSERT_TRUE(c.serial ? rig.serialUnit(3) : rig.tcpUnit());
        rig.store("chkClosePrompt", c.asked ? "1" : "0");
        rig.dialogs.answerAfterMs = c.asked ? 1500 : 0;
        ASSERT_TRUE(rig.start());
        Program &p = *rig.program;
        const QString auditPath = p.core().audit().currentFilePath();
        ASSERT_FALSE(auditPath.isEmpty());
        ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency %1").arg(c.latencyMs)));
        const auto polls = [&] { return rig.received().count(QStringLiteral("?AP")); };
        const qsizetype before = polls();
        ASSERT_TRUE(rig.waitFor([&] { return polls() >= before + 2; }, 20));
        // The exit lands inside a cycle: its first exchange has gone out.
        if (c.latencyMs > 0) {
            const qsizetype at = polls();
            ASSERT_TRUE(rig.waitFor([&] { return polls() > at; }, 20));
        }

        c.exit(p);
        ASSERT_TRUE(rig.waitFor([&] { return rig.quits > 0; }, 20));
        EXPECT_EQ(rig.dialogs.countMessages(ExitQuestion), c.asked ? 1 : 0);
        // Whatever the unwinding cycle still does is done.
        EXPECT_TRUE(queuedWorkRan());
        const QStringList entries = AuditFileEntries(auditPath);
        EXPECT_FALSE(entries.contains(LinkLostEntry)) << entries.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(p.state().link.LinkFailures, 0);
    }
}

TEST(Shutdown, SessionEndLeavesAtOnceAndSavesNothing)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    rig.settings.sync();
    const QByteArray before = readAll(settingsFilePath());
    rig.dialogs.clear();

    p.sessionEnding();

    EXPECT_EQ(rig.exits, 1);
    EXPECT_EQ(rig.quits, 0);
    EXPECT_TRUE(rig.dialogs.messages().empty());
    EXPECT_FALSE(rig.timer1.isEnabled());
    rig.settings.sync();
    EXPECT_EQ(readAll(settingsFilePath()), before);
}

TEST(Shutdown, ExitDuringANestedWaitUnwindsIt)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    rig.store("chkClosePrompt", "0");
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;

    // A routine that waits while pumping, as a window waiting for its dialog does; the exit
    // comes through that wait's event loop.
    bool returned = false, unwoundByExit = false;
    QTimer::singleShot(0, &p.window(), [&] {
        rig.pump.waitUntil([] { return false; }, 20.0);
        unwoundByExit = rig.pump.shuttingDown();
        returned = true;
    });
    // A timer, not a posted call: posted calls wait until the handler that posted before them ends.
    QTimer::singleShot(1, &p.window(), [&] { exitFromMenu(p); });
    EXPECT_TRUE(rig.waitFor([&] { return returned; }, 30.0));

    EXPECT_TRUE(returned);
    EXPECT_TRUE(unwoundByExit);
    EXPECT_EQ(rig.quits, 1);
}

// The exit comes while the clock's cycle awaits a poll reply from a slow unit, with the event loop
// at its top and nothing of the cycle on the stack: the program ends, that exchange ends with it
// (not a reply later), no failure of the link is counted, and nothing of the cycle runs once the
// program is gone.
TEST(Shutdown, EndsWhileAPollExchangeWaitsForItsReply)
{
    auto rig = std::make_unique<ProgramRig>();
    ASSERT_TRUE(rig->tcpUnit());
    rig->store("chkClosePrompt", "0");
    ASSERT_TRUE(rig->start());
    Program &p = *rig->program;
    const QString auditPath = p.core().audit().currentFilePath();
    const auto polls = [&] { return rig->received().count(QStringLiteral("?AP")); };
    const qsizetype before = polls();
    ASSERT_TRUE(rig->waitFor([&] { return polls() > before; }, 20));
    ASSERT_TRUE(rig->sim->ok(QStringLiteral("latency 300")));
    ControllerLink::clearPumpedAwaits();
    ControllerLink &link = p.core().link();
    // A poll exchange of a tick's cycle waits for its reply.
    ASSERT_TRUE(rig->waitFor([&] { return link.exchangeInFlight() && rig->received().endsWith(QStringLiteral("?RP")); }, 20));
    EXPECT_FALSE(EventPump::linkTaken()) << "the cycle holds the link while its exchange waits";
    EXPECT_EQ(ControllerLink::pumpedAwaits().count(QStringLiteral("acquisition")), 0u)
        << "the poll exchange waits by running events below the tick";

    bool ended = false;
    QTimer::singleShot(0, &p.window(), [&] {
        exitFromMenu(p);
        ended = !link.exchangeInFlight();
    });
    ASSERT_TRUE(rig->waitFor([&] { return rig->quits > 0; }, 5));
    EXPECT_TRUE(ended) << "the poll exchange went on waiting after the program ended";
    EXPECT_FALSE(link.exchangeInFlight());
    EXPECT_TRUE(queuedWorkRan());
    EXPECT_EQ(p.state().link.LinkFailures, 0);
    rig->program.reset();
    // Whatever the unit still sends, and whatever was queued, finds nothing of the cycle left.
    EXPECT_TRUE(queuedWorkRan());
    const QStringList entries = AuditFileEntries(auditPath);
    EXPECT_FALSE(entries.contains(LinkLostEntry)) << entries.join(QLatin1Char('|')).toStdString();
}

} // namespace

// The program ends (its windows deleted as they stand) while a box of Graph Properties is being
// typed in: the focus leaves the box as the window goes, after the window's own parts went, and
// nothing of the window may run then: its commit would act on a window half gone (it crashed).
TEST(Shutdown, AWindowDeletedAsItStandsRunsNothingOfItsBoxes)
{
    auto rig = std::make_unique<ProgramRig>();
    Program &p = rig->build();
    QWidget *w = p.forms().showForm(form::GraphProperties);
    ASSERT_TRUE(w && w->isVisible());
    auto *box = w->findChild<QLineEdit *>();
    ASSERT_TRUE(box);
    person::click(box);
    person::type(box, QStringLiteral("7"));
    ASSERT_TRUE(rig->waitFor([box] { return box->hasFocus(); }, 5.0));
    int finished = 0;
    for (QLineEdit *e : w->findChildren<QLineEdit *>())
        QObject::connect(e, &QLineEdit::editingFinished, [&finished] { ++finished; });
    rig.reset();
    EXPECT_EQ(finished, 0) << "a box's handler ran as its window was deleted";
}
