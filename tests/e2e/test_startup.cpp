// Start-up of the whole program against the simulator: what the unit hears and in which order,
// what the settings make of it, and where a bad port leaves the window.
#include "wholeprogramrig.h"

#include "acquisition/acquisitionloop.h"
#include "acquisition/acquisitionstate.h"
#include "link/audittrail.h"
#include "link/controllerlink.h"
#include "platform/eventpump.h"
#include "link/linkui.h"
#include "logging/logfiles.h"
#include "graph/graphcoords.h"
#include "graph/plotwidget.h"
#include "platform/sampletimer.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "mainwindow/port/portwindow.h"
#include "person.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSerialPort>
#include <gtest/gtest.h>
#include <cstdio>

using namespace kv;
using namespace kv::test;

namespace {

QStringList slice(const QStringList &l, qsizetype from, qsizetype count) { return l.mid(from, count); }

// The boxes stay open as long as a person leaves them: the one-second notice of the identified
// unit its whole second, the logging offer longer than a sample interval. Nothing polls by itself
// before start-up's last step.
TEST(StartUp, TestsTheLinkIdentifiesTheUnitRunsOneCycleThenPollsByItself)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit()) << rig.sim->error().toStdString();
    rig.store("prompt", "True");
    rig.dialogs.timedBoxesRunOut = true;
    rig.dialogs.defaultAnswer = Msg::No;
    rig.dialogs.answerAfterMs = 3000; // the sample interval is 2 s
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    EXPECT_EQ(p.startUpOutcome(), StartUpOutcome::Completed);
    EXPECT_EQ(rig.dialogs.countMessages(LoggingOfferQuestion), 1);

    const QStringList heard = rig.received();
    // Start-up's one cycle ends with the probe of the board link.
    EXPECT_EQ(heard, LinkTestSequence + IdentificationReads + DefaultPollCycle + SetPointTableReads
                         + QStringList{QStringLiteral("?AM 1001")});
    const qsizetype idStart = LinkTestSequence.size();
    const qsizetype cycleStart = idStart + IdentificationReads.size();
    EXPECT_EQ(slice(heard, 0, idStart), LinkTestSequence);
    EXPECT_EQ(slice(heard, idStart, IdentificationReads.size()), IdentificationReads);
    EXPECT_EQ(slice(heard, cycleStart, DefaultPollCycle.size()), DefaultPollCycle);
    EXPECT_EQ(slice(heard, cycleStart + DefaultPollCycle.size(), SetPointTableReads.size()), SetPointTableReads);

    EXPECT_EQ(p.state().unit.UnitSN, QStringLiteral("3160527"));
    EXPECT_EQ(p.state().setPoints.loops[0].ControlBand.isEmpty(), false);
    EXPECT_FALSE(p.core().acquisition().PollSetPoints);
    EXPECT_TRUE(rig.timer1.isEnabled());
    EXPECT_TRUE(p.plot().isEnabled());
    EXPECT_TRUE(p.window().isVisible());
    EXPECT_EQ(p.window().windowTitle(), QStringLiteral("Kelm Vantrel"));
    EXPECT_EQ(p.window().ledFill(), Led::Green);
    GraphScale presets;
    applyAxisPresets(presets);
    EXPECT_EQ(p.state().scale.PVAxis, presets.PVAxis) << "the start's axes";

    // The sample clock polls by itself; without an operator window no set-point table.
    const auto statusReads = [&] { return rig.received().count(QStringLiteral("?MM 000E")); };
    ASSERT_TRUE(rig.waitFor([&] { return statusReads() >= 3; }, 3 * 2.0 + 2.0));
    const QStringList later = rig.received().mid(heard.size());
    EXPECT_FALSE(later.contains(QStringLiteral("?WH")));
    EXPECT_EQ(later.mid(later.indexOf(QStringLiteral("?AP")), DefaultPollCycle.size()), DefaultPollCycle);
}

// The graph takes the keys once start-up ends: Space, the first key a person gives, acts at once,
// without a click into the graph first.
TEST(StartUp, ThePlotHasTheFocusAndSpaceActsRightAfterStartUp)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit()) << rig.sim->error().toStdString();
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    ASSERT_EQ(p.startUpOutcome(), StartUpOutcome::Completed);
    p.window().activateWindow();
    ASSERT_TRUE(rig.waitFor([&] { return QApplication::activeWindow() == &p.window(); }, 5.0));
    EXPECT_EQ(QApplication::focusWidget(), &p.plot());

    const auto shown = p.state().shown.PVShown;
    person::key(&p.window(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    person::delivered();
    // All Variables: every trace on. It waits for a cycle under way, as any acting input does.
    EXPECT_TRUE(rig.waitFor([&] { return p.state().shown.PVShown != shown; }, 10.0)) << "Space did not reach the graph";
    EXPECT_TRUE(p.state().shown.PVShown[0]);
}

// How many exchanges still wait for the unit by running events below their caller, by the folder
// of the code that asked: every command start-up sends (its own first cycle among them) is one of
// them today; the clock's cycles await the link's owner and add none.
TEST(StartUp, ExchangesAwaitedByRunningEventsAreCountedByTheFolderThatAsked)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit()) << rig.sim->error().toStdString();
    ControllerLink::clearPumpedAwaits();
    ASSERT_TRUE(rig.start());
    const auto statusReads = [&] { return rig.received().count(QStringLiteral("?MM 000E")); };
    ASSERT_TRUE(rig.waitFor([&] { return statusReads() >= 1 && !EventPump::linkTaken(); }, 2 * 2.0 + 2.0));
    const qsizetype startUpSent = rig.received().size();
    const std::map<QString, int> afterStartUp = ControllerLink::pumpedAwaits();
    ASSERT_TRUE(rig.waitFor([&] { return statusReads() >= 2; }, 2 * 2.0 + 2.0));
    ASSERT_TRUE(rig.waitFor([&] { return !EventPump::linkTaken(); }, 5.0));
    EXPECT_EQ(ControllerLink::pumpedAwaits(), afterStartUp) << "a clock's cycle waited with the event loop nested below it";

    int total = 0;
    QStringList figure;
    for (const auto &[folder, count] : ControllerLink::pumpedAwaits()) {
        total += count;
        figure << QStringLiteral("%1=%2").arg(folder).arg(count);
    }
    const std::string text = figure.join(QStringLiteral(" ")).toStdString();
    RecordProperty("pumped_awaits", text);
    std::printf("exchanges awaited with the pump nested: %d (%s)\n", total, text.c_str());
    // A clean unit answers each command at once: one exchange a command start-up sent.
    EXPECT_EQ(total, startUpSent) << text;
    EXPECT_GT(ControllerLink::pumpedAwaits().count(QStringLiteral("acquisition")), 0u) << text;
    EXPECT_GT(ControllerLink::pumpedAwaits().count(QStringLiteral("app")), 0u) << text;
    // The link's own readers and writers pass their caller on: counted where asked, not at their door.
    EXPECT_EQ(ControllerLink::pumpedAwaits().count(QStringLiteral("link")), 0u) << text;
}

TEST(StartUp, SessionNameFromTheUnitStandsBeforeTheTitle)
{
    struct Case {
        const char *name;
        const char *autoName; // nullptr: not stored
        bool unitSilent;
        const char *caption;
    };
    const Case cases[] = {
        {"named after the unit", "True", false, "[3160527] Kelm Vantrel"},
        {"not asked for", nullptr, false, "Kelm Vantrel"},
        {"unit never identified", "True", true, "[] Kelm Vantrel"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRig rig;
        ASSERT_TRUE(rig.tcpUnit());
        rig.store("TermDelay", "0.1");
        if (c.autoName)
            rig.store("AutoName", QString::fromLatin1(c.autoName));
        if (c.unitSilent) {
            ASSERT_TRUE(rig.sim->ok(QStringLiteral("answer off")));
        }
        ASSERT_TRUE(rig.start());
        EXPECT_EQ(rig.program->window().windowTitle(), QString::fromLatin1(c.caption));
    }
}

TEST(StartUp, UnusableSettingsFallBackAndTheFilterSettingsAreWrittenBack)
{
    struct Case {
        const char *name;
        const char *numPoints, *tolerance, *termDelay; // nullptr: not stored
        int expNumPoints;
        double expTolerance, expTermDelay;
        const char *storedNumPoints, *storedTolerance; // what the store holds afterwards
    };
    const Case cases[] = {
        {"first start", nullptr, nullptr, nullptr, 4, 3.0, 1.0, "4", "3"},
        {"tolerance below one", "5", "0.5", "0", 5, 3.0, 1.0, "5", "3"},
        {"unreadable values", "many", "wide", "soon", 4, 3.0, 1.0, "4", "3"},
        {"negative delay", "0", "-1", "-2", 4, 3.0, 1.0, "4", "3"},
        {"usable values kept", "6", "2.5", "0.5", 6, 2.5, 0.5, "6", "2.5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRig rig;
        ASSERT_TRUE(rig.tcpUnit());
        const std::pair<const char *, const char *> stored[] = {
            {"FilterNumPoints", c.numPoints}, {"FilterTolerance", c.tolerance}, {"TermDelay", c.termDelay}};
        for (const auto &[key, value] : stored)
            if (value)
                rig.store(QString::fromLatin1(key), QString::fromLatin1(value));
        ASSERT_TRUE(rig.start());
        Program &p = *rig.program;
        EXPECT_EQ(p.core().acquisition().FilterNumPoints, c.expNumPoints);
        EXPECT_DOUBLE_EQ(p.core().acquisition().FilterTolerance, c.expTolerance);
        EXPECT_DOUBLE_EQ(p.state().link.TermDelay, c.expTermDelay);
        // On disk already, not only in the store's memory.
        const QByteArray file = readAll(settingsFilePath());
        EXPECT_TRUE(file.contains("FilterNumPoints=" + QByteArray(c.storedNumPoints) + '\n')) << file.toStdString();
        EXPECT_TRUE(file.contains("FilterTolerance=" + QByteArray(c.storedTolerance) + '\n')) << file.toStdString();
        EXPECT_FALSE(p.core().acquisition().SpikeFilter == false);
        EXPECT_EQ(p.core().acquisition().AlarmEmailCount, 2);
    }
}

TEST(StartUp, LoggingIsOfferedOnlyWhenAskedForAndTheUnitAnswers)
{
    struct Case {
        const char *name;
        const char *prompt; // nullptr: not stored
        bool unitSilent;
        int answer;
        bool asked, logging;
    };
    const Case cases[] = {
        {"accepted", "True", false, Msg::Yes, true, true},
        {"declined", "True", false, Msg::No, true, false},
        {"not asked for", nullptr, false, Msg::Yes, false, false},
        {"unit silent", "True", true, Msg::Yes, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRig rig;
        ASSERT_TRUE(rig.tcpUnit());
        rig.store("TermDelay", "0.1");
        if (c.prompt)
            rig.store("prompt", QString::fromLatin1(c.prompt));
        if (c.unitSilent) {
            ASSERT_TRUE(rig.sim->ok(QStringLiteral("answer off")));
        }
        const QString log = rig.env.path(QStringLiteral("session.txt"));
        rig.dialogs.defaultAnswer = c.answer;
        rig.dialogs.queueFileName(log);
        ASSERT_TRUE(rig.start());
        Program &p = *rig.program;
        EXPECT_EQ(rig.dialogs.countMessages(LoggingOfferQuestion), c.asked ? 1 : 0);
        EXPECT_EQ(p.core().files().filelog, c.logging);
        p.window().refreshCaption();
        EXPECT_EQ(p.window().windowTitle().endsWith(log), c.logging);
        EXPECT_EQ(QFile::exists(log), c.logging);
    }
}

TEST(StartUp, SilentUnitIsOnlyProbedAndTheClockStillStarts)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    rig.store("TermDelay", "0.1");
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("answer off")));
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;

    EXPECT_EQ(p.startUpOutcome(), StartUpOutcome::Completed);
    EXPECT_TRUE(p.state().link.LinkLost);
    EXPECT_TRUE(p.state().unit.UnitSN.isEmpty());
    EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("No connection to the Tavik has been detected")), 1);
    EXPECT_TRUE(rig.timer1.isEnabled());
    const QStringList heard = rig.received();
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_EQ(heard.count(QStringLiteral("?AP")), heard.size()) << heard.join(QLatin1Char(',')).toStdString();
    // The clock keeps probing the unit.
    ASSERT_TRUE(rig.waitFor([&] { return rig.received().size() > heard.size(); }, 6.0));
    EXPECT_EQ(rig.received().last(), QStringLiteral("?AP"));
}

TEST(StartUp, MissingOrTakenPortLeavesAnIdleWindowAndTouchesNothing)
{
    enum class Port { Missing, Taken };
    struct Case {
        const char *name;
        Port port;
    };
    const Case cases[] = {{"missing", Port::Missing}, {"taken", Port::Taken}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRig rig;
        QSerialPort holder;
        switch (c.port) {
        case Port::Missing:
            rig.store(BaseSettings(QStringLiteral("5")));
            break;
        case Port::Taken:
            ASSERT_TRUE(rig.serialUnit(3));
            holder.setPortName(ProgramRig::comPath(3));
            ASSERT_TRUE(holder.open(QIODevice::ReadWrite)) << holder.errorString().toStdString();
            break;
        }
        const QByteArray before = readAll(settingsFilePath());
        Program &p = rig.build();
        rig.stubForm(form::Port, p);
        ASSERT_TRUE(rig.start());

        EXPECT_EQ(p.startUpOutcome(), StartUpOutcome::ErrorPath);
        EXPECT_TRUE(p.forms().IsFormLoaded(form::Port));
        EXPECT_TRUE(p.state().link.CommStopped);
        EXPECT_FALSE(p.core().link().serialEndpoint().isOpen());
        EXPECT_FALSE(rig.timer1.isEnabled());
        EXPECT_EQ(p.window().ledFill(), Led::DarkRed);
        EXPECT_EQ(p.window().ledBorder(), Led::DarkRed);
        EXPECT_TRUE(p.window().isVisible());
        EXPECT_FALSE(p.plot().isEnabled());
        EXPECT_TRUE(rig.received().isEmpty());
        rig.settings.sync();
        EXPECT_EQ(readAll(settingsFilePath()), before);
    }
}

// No port chosen yet (a first start, or settings that cannot be used): start-up finishes and
// the port window waits for the choice; the plot takes the mouse, the filter settings are
// written, and the cycles neither talk nor record a disconnection nobody made.
TEST(StartUp, FirstStartWithoutAPortFinishesAndWaitsForTheChoice)
{
    const struct {
        const char *name;
        bool garbled;
    } cases[] = {{"empty settings store", false}, {"settings file garbled", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRig rig;
        if (c.garbled) {
            // A settings file that is no settings file: nothing of it can be used.
            static const char garbage[] = "\x00\xff[General\nport=\x01\x02\nsample=\xfe";
            ASSERT_TRUE(writeAll(settingsFilePath(), QByteArray(garbage, sizeof garbage - 1)));
            rig.settings.sync();
        }
        Program &p = rig.build();
        rig.stubForm(form::Port, p);
        ASSERT_TRUE(rig.start());

        EXPECT_EQ(p.startUpOutcome(), StartUpOutcome::Completed);
        EXPECT_TRUE(p.forms().IsFormLoaded(form::Port));
        EXPECT_TRUE(p.plot().isEnabled());
        EXPECT_TRUE(rig.timer1.isEnabled());
        const QByteArray file = readAll(settingsFilePath());
        EXPECT_TRUE(file.contains("FilterNumPoints=4\n")) << file.toStdString();
        EXPECT_TRUE(file.contains("FilterTolerance=3\n")) << file.toStdString();
        EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("No connection to the Tavik")), 0);

        const QString auditPath = p.core().audit().currentFilePath();
        const QStringList before = AuditFileEntries(auditPath);
        for (int i = 0; i < 3; ++i)
            p.core().loop().MainTimer();
        EXPECT_TRUE(p.state().link.CommStopped);
        EXPECT_EQ(AuditFileEntries(auditPath), before) << "no disconnection is recorded";
        EXPECT_TRUE(rig.received().isEmpty());
    }
}

// After a start on a missing port, the unit chosen in the port window is tested and identified
// as at start-up: its records carry its serial number, and one-instance-per-unit mode (which
// chooses by itself) starts the next copy.
TEST(StartUp, AUnitChosenAfterAFailedStartIsIdentified)
{
    const struct {
        const char *name;
        bool oneInstancePerUnit;
        int copies;
    } cases[] = {{"chosen by the operator", false, 0}, {"chosen by itself", true, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRig rig;
        ASSERT_TRUE(rig.serialUnit(3));
        rig.store("port", "5");
        rig.store("TermDelay", "0.2");
        if (c.oneInstancePerUnit)
            rig.store("FindAllTaviks", "True");
        ASSERT_TRUE(rig.start());
        Program &p = *rig.program;
        ASSERT_EQ(p.startUpOutcome(), StartUpOutcome::ErrorPath);
        ASSERT_TRUE(p.state().unit.UnitSN.isEmpty());

        if (!c.oneInstancePerUnit) {
            QListWidget *list = nullptr;
            ASSERT_TRUE(rig.waitFor([&] {
                QWidget *w = p.forms().form(form::Port);
                list = w ? w->findChild<QListWidget *>(QStringLiteral("List1")) : nullptr;
                return list && list->count() > 0 && list->item(0)->text().startsWith(QLatin1String("COM 3- Unit #"));
            }, 20.0));
            list->setCurrentRow(0);
            p.forms().form(form::Port)->findChild<QPushButton *>(QStringLiteral("cmdOk"))->click();
        }
        ASSERT_TRUE(rig.waitFor([&] { return p.state().unit.UnitSN == QLatin1String("3160527"); }, 20.0));
        const QStringList heard = rig.received();
        EXPECT_TRUE(heard.contains(QStringLiteral("?CM"))) << "control mode read";
        EXPECT_TRUE(heard.contains(QStringLiteral("?SM"))) << "program mode read";
        ASSERT_TRUE(rig.waitFor([&] { return !p.forms().IsFormLoaded(form::Port); }, 10.0));
        EXPECT_EQ(rig.desktop.instancesStarted, c.copies);
        EXPECT_TRUE(rig.timer1.isEnabled());
        EXPECT_TRUE(p.plot().isEnabled());
    }
}

// The command-line window comes back where it was left, with its View item checked, and its
// place is taken from the window when the settings are saved.
TEST(StartUp, CommandLineWindowReopensWhereItWasLeft)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    rig.store({{"frmCLState", "True"}, {"frmCLtop", "1500"}, {"frmCLleft", "3000"}});
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    QWidget *cl = p.forms().form(form::CommandLine);
    ASSERT_NE(cl, nullptr);
    EXPECT_TRUE(cl->isVisible());
    EXPECT_EQ(cl->pos(), QPoint(200, 100));
    EXPECT_TRUE(p.window().isItemChecked(menu::cmdCommandLine));

    cl->move(260, 140);
    ASSERT_EQ(p.saveSettings(QString()), QString());
    rig.settings.sync();
    EXPECT_EQ(rig.settings.get(QStringLiteral("frmCLleft")).toDouble(), 260 * 15.0);
    EXPECT_EQ(rig.settings.get(QStringLiteral("frmCLtop")).toDouble(), 140 * 15.0);
}

TEST(StartUp, OneInstancePerUnitLogsOutAndStartsACopyOnlyForASerialUnit)
{
    struct Case {
        const char *name;
        bool serial;
        bool identified;
        int copies;
    };
    const Case cases[] = {
        {"serial unit", true, true, 1},
        {"network unit", false, true, 0},
        {"serial number unreadable", true, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRig rig;
        ASSERT_TRUE(c.serial ? rig.serialUnit(4) : rig.tcpUnit());
        rig.store("FindAllTaviks", "True");
        rig.store("TermDelay", "0.2");
        if (!c.identified) {
            ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault silence ?MM B604")));
        }
        ASSERT_TRUE(rig.start());
        Program &p = *rig.program;
        EXPECT_EQ(p.state().unit.UnitSN.isEmpty(), !c.identified);
        EXPECT_EQ(p.state().user.UserLevel, -1);
        EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("No user is currently logged in.")), 1);
        EXPECT_FALSE(p.window().isItemEnabled(menu::mnuFile));
        EXPECT_EQ(rig.desktop.instancesStarted, c.copies);
        EXPECT_EQ(rig.desktop.markers, QStringList(c.copies, QStringLiteral("1")));
        EXPECT_FALSE(qEnvironmentVariableIsSet(FurtherCopyVariable));
        EXPECT_TRUE(rig.timer1.isEnabled());
    }
}

TEST(StartUp, FurtherCopyRunsLoggedOutAndCannotBeClosedByWhoeverSitsThere)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    qputenv(FurtherCopyVariable, "1");
    const bool started = rig.start();
    qunsetenv(FurtherCopyVariable);
    ASSERT_TRUE(started);
    Program &p = *rig.program;
    EXPECT_EQ(p.state().user.UserLevel, -1);
    EXPECT_EQ(p.state().unit.UnitSN, QStringLiteral("3160527")); // it still follows its unit
    EXPECT_FALSE(p.window().isItemEnabled(menu::mnuConfigure));

    rig.dialogs.clear();
    EXPECT_TRUE(p.shutdown().QueryUnload(UnloadMode::CloseBox));
    EXPECT_TRUE(rig.dialogs.messages().empty());
}

// Another unit chosen in the port window is tested and identified before anything polls it: the
// first commands it hears are the link test's, not a polling cycle of a unit not yet known (a
// cycle of a slow unit would also hold the test back by seconds).
TEST(StartUp, AnotherUnitChosenHearsTheLinkTestFirst)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.serialUnit(3));
    SimProcess::Options o;
    o.tcp = false;
    o.ptyLink = ProgramRig::comPath(4);
    o.latency = QStringLiteral("150");
    SimProcess chosen(o);
    ASSERT_TRUE(chosen.isReady()) << chosen.error().toStdString();
    ASSERT_TRUE(chosen.ok(QStringLiteral("serial 7654321")));
    rig.dialogs.answerAfterMs = 700;
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    ASSERT_EQ(p.state().unit.UnitSN, QStringLiteral("3160527"));

    p.window().action(menu::cmdPort)->trigger();
    QWidget *w = nullptr;
    PortSelector *sel = nullptr;
    ASSERT_TRUE(rig.waitFor([&] {
        w = p.forms().form(form::Port);
        sel = w ? &qobject_cast<PortWindow *>(w)->selector() : nullptr;
        return sel && !sel->scanning() && sel->list1().contains(QStringLiteral("COM 4- Unit #7654321 detected."));
    }, 30.0));
    const qsizetype heardBefore = chosen.receivedLines().size();
    w->findChild<QListWidget *>(QStringLiteral("List1"))
        ->setCurrentRow(int(sel->list1().indexOf(QStringLiteral("COM 4- Unit #7654321 detected."))));
    person::click(w->findChild<QPushButton *>(QStringLiteral("cmdOk")));

    ASSERT_TRUE(rig.waitFor([&] { return p.state().unit.UnitSN == QLatin1String("7654321"); }, 30.0));
    QStringList heard;
    for (const QByteArray &l : chosen.receivedLines().mid(heardBefore))
        heard << QString::fromLatin1(l);
    EXPECT_EQ(heard.mid(0, LinkTestSequence.size()), LinkTestSequence) << heard.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(p.state().link.CommPort, QStringLiteral("4"));
    // Polling goes on with the chosen unit.
    const int polls = int(chosen.receivedLines().count("?MM 000E"));
    EXPECT_TRUE(rig.waitFor([&] { return chosen.receivedLines().count("?MM 000E") > polls; }, 30.0));
}

} // namespace
