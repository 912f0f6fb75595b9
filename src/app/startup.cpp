#include "app/startup.h"
#include "link/menuitems.h"
#include "app/skiponfailure.h"

#include "acquisition/acquisitionstate.h"
#include "link/settingkeys.h"
#include "platform/appinfo.h"
#include "link/controllerlink.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "link/endpoint.h"
#include "platform/eventpump.h"
#include "link/linkinterfaces.h"
#include "link/linkui.h"
#include "graph/livegraph.h"
#include "windows/mainwindowstate.h"
#include "mainwindow/menuitemtarget.h"
#include "link/polllist.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "link/settingsio.h"
#include "platform/settingsstore.h"
#include "link/unitidentifier.h"
#include "link/userrights.h"
#include "platform/pollingoff.h"


#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace kv {

namespace {

// Steps outside the protected block skip what fails and go on.

enum class Block { Done, Failed, PortFailed, Interrupted };

} // namespace

StartUp::StartUp(const Parts &parts) : m_p(parts) { hooks::report("StartUp", m_p.hooks.missing()); }

bool StartUp::stopping() const { return m_p.services.pump.shuttingDown(); }

bool StartUp::send(const QString &cmd)
{
    QString c = cmd + QLatin1Char('\r');
    return m_p.channel.SendCommand(c);
}

StartUpOutcome StartUp::run()
{
    m_running = true;
    StartUpOutcome outcome;
    {
        // Start-up owns the clock and the link until its last step, its boxes' time included:
        // what the operator gives meanwhile runs after it.
        const SampleTimer::Owned clock(m_p.services.timer1);
        const EventPump::RunsAlone link;
        outcome = runSteps();
    }
    m_running = false;
    // A unit chosen in the port window while start-up waited, after its own link test.
    if (outcome != StartUpOutcome::Interrupted && m_choiceWaiting)
        identifyChosenUnit();
    return outcome;
}

StartUpOutcome StartUp::runSteps()
{
    ProgramState &st = m_p.state;
    SettingsStore &settings = m_p.services.settings;
    MenuItemTarget &items = m_p.items;
    failure.clear();

    skipOnFailure([&] {
        m_p.acq.SpikeFilter = true;
        m_p.mainSettings.SpikeFilter = true; // LoadSettings may replace it
        m_p.schedule.clear();
    });
    skipOnFailure([&] { m_p.polls.SetDefaultPollList(); });
    skipOnFailure([&] {
        for (const MenuItem name : {menu::cmdQuickView, menu::cmdUsers, menu::cmdLogin})
            items.setItemVisible(name, true);
    });
    skipOnFailure([&] {
        if (const auto v = settings.getNumber(QStringLiteral("TermDelay")))
            // A time-out of no length or less would make every command unanswered.
            m_p.linkControl.setTermDelay(*v > 0 ? *v : 1.0);
    });
    skipOnFailure([&] {
        AutoDryPoll = settings.getFlag(settingkey::AutoDryPoll).value_or(false);
        items.setItemChecked(menu::cmdPoll, true);
        m_p.mainSettings.marks.cmdPoll = true;
        m_p.linkControl.setReEnable(settings.getFlag(settingkey::DisReEnable).value_or(false));
    });
    skipOnFailure([&] { m_p.audit.SelectAuditTrailFile(); });

    Block block = Block::Failed;
    try {
        bool portFailed = false;
        const bool done = protectedBlock(portFailed);
        block = stopping() ? Block::Interrupted : done ? Block::Done : portFailed ? Block::PortFailed : Block::Failed;
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
        block = stopping() ? Block::Interrupted : Block::Failed;
    }
    if (block == Block::Interrupted)
        return StartUpOutcome::Interrupted;
    if (block != Block::Done) {
        errorPath(block == Block::PortFailed);
        return StartUpOutcome::ErrorPath;
    }

    skipOnFailure([&] {
        const auto n = settings.getWhole(settingkey::FilterNumPoints);
        if (!n || *n < 1) {
            m_p.acq.FilterNumPoints = DefaultFilterNumPoints;
            settings.save(settingkey::FilterNumPoints, QString::number(DefaultFilterNumPoints));
        } else {
            m_p.acq.FilterNumPoints = static_cast<int>(std::min<qint64>(*n, std::numeric_limits<int>::max()));
        }
    });
    skipOnFailure([&] {
        const auto t = settings.getNumber(QStringLiteral("FilterTolerance"));
        if (!t || !(*t >= 1.0)) {
            m_p.acq.FilterTolerance = DefaultFilterTolerance;
            settings.save(QStringLiteral("FilterTolerance"), QStringLiteral("3"));
        } else {
            m_p.acq.FilterTolerance = *t;
        }
        // On disk now: an end by signal saves nothing, and the values belong to no session.
        settings.sync();
    });
    skipOnFailure([&] { m_p.acq.AlarmEmailCount = st.email.MaxEmailCount; });
    skipOnFailure([&] {
        AutoName = settings.getFlag(settingkey::AutoName).value_or(false);
        if (AutoName) {
            m_p.main.SessionName = QLatin1Char('[') + st.unit.UnitSN + QLatin1Char(']');
            m_p.window.setCaption(m_p.main.SessionName + QLatin1Char(' ') + m_p.window.caption());
        }
    });
    skipOnFailure([&] {
        m_p.window.unloadLoginWindow();
        m_p.window.setPlotEnabled(true);
        m_p.window.focusPlot();
    });
    if (m_p.mainSettings.FindAllTaviks) {
        // The user logged in here is the one the next copy takes over, though this copy logs out.
        const QString handedUser = st.user.UserLevel >= 0 ? st.user.CurrentUser : QString();
        skipOnFailure([&] { m_p.hooks.LogOut(); });
        if (stopping())
            return StartUpOutcome::Interrupted;
        // Only units on serial ports are taken one per copy: a copy cannot open a port that
        // another holds, but over the network it would take this copy's unit and start yet
        // another copy, without end.
        skipOnFailure([&] {
            if (!st.unit.UnitSN.isEmpty() && !IsIPAddress(st.link.CommPort))
                m_p.hooks.startFurtherCopy(handedUser);
        });
    }
    startPolling(m_p.services.timer1);
    m_p.linkUi.setBusyCursor(false);
    return StartUpOutcome::Completed;
}

bool StartUp::protectedBlock(bool &portFailed)
{
    ProgramState &st = m_p.state;
    Services &sv = m_p.services;
    LinkUi &ui = m_p.linkUi;

    m_p.graph.setGridColors(StartDarkColor, StartLightColor);
    m_p.settingsIO.LoadSettings(QString());
    m_p.window.applyLoadedSettings();
    ui.setBusyCursor(true);

    if (st.link.ReadOnlyMode)
        m_p.window.DisableMenuItems();

    m_p.hooks.initKeystream();
    LoadUserAccess(sv.settings, m_p.user);

    m_p.window.sizeNoteBox();
    m_p.graph.plotBuffer().PlotMinDistance = 0.5f;

    m_p.polls.CheckCommandLineAltered();
    if (stopping())
        return false;

    m_p.graph.startAxes();
    m_p.window.setCaption(QString::fromLatin1(AppTitle));
    m_p.window.hideCoordinates();
    m_p.graph.canvas().clear();
    m_p.graph.canvas().finish();

    m_p.window.showMainWindow();
    ui.setBusyCursor(true);

    m_p.items.setItemEnabled(menu::cmdclose, false);
    m_p.main.SavedTimeLine = st.scale.TimeLine;

    stopPolling(sv.timer1);
    sv.pump.pumpOnce();
    if (stopping())
        return false;

    m_p.link.OpenPort(st.link.CommPort);
    // No port chosen yet (a first start): the port window is up for the choice, and start-up
    // finishes without a unit; the choice then tests and identifies it.
    if (st.link.CommPort == NoPortChosen)
        return !stopping();
    if (!IsIPAddress(st.link.CommPort)) {
        if (!m_p.link.serialEndpoint().isOpen()) {
            portFailed = true;
            failure = QStringLiteral("Serial port %1 is missing or in use.").arg(st.link.CommPort);
            return false;
        }
    } else {
        // The first "?AP" would otherwise go out on a socket still connecting, and the link would
        // count as lost at every start over the network. No tick may start a cycle meanwhile.
        {
            const PollingOff polling(sv.timer1);
            sv.pump.waitUntil([this] { return m_p.link.tcpEndpoint().isOpen(); }, TcpConnectSeconds);
        }
        if (stopping())
            return false;
    }
    ui.setBusyCursor(true);

    linkTest();
    if (stopping())
        return false;

    if (const auto prompt = sv.settings.getFlag(settingkey::prompt))
        m_p.main.PromptOn = *prompt;
    if (m_p.items.isItemEnabled(menu::cmdsave) && !st.link.LinkLost && m_p.main.PromptOn) {
        const int answer = MsgBox(sv.dialogs, LoggingOfferQuestion, Msg::YesNo, LoggingOfferTitle);
        if (stopping())
            return false;
        if (answer == Msg::Yes)
            m_p.hooks.StartLogging();
    }
    return true;
}

void StartUp::linkTest()
{
    m_choiceWaiting = false;
    ProgramState &st = m_p.state;
    if (send(QStringLiteral("?AP"))) {
        for (const QString &q : LinkTestQueries) {
            send(q);
            if (stopping())
                return;
        }
    }
    stopPolling(m_p.services.timer1); // start-up starts it once the unit is known
    send(QStringLiteral("?AP"));
    if (stopping())
        return;
    if (!st.link.LinkLost) {
        m_p.identifier.ReadFirmwareVersions();
        m_p.identifier.ReadControlMode();
        m_p.identifier.IdentifyUnit();
        m_p.identifier.ReadPanelFlagB614();
        if (stopping())
            return;
        m_p.acq.PollSetPoints = true;
        m_p.hooks.MainTimer();
        m_p.acq.PollSetPoints = false;
        // The cycle hands the clock back running; here it runs on its own only from the last step.
        stopPolling(m_p.services.timer1);
    }
    m_p.linkUi.setBusyCursor(true);
}

void StartUp::identifyChosenUnit()
{
    if (m_running) {
        m_choiceWaiting = true;
        return;
    }
    m_choiceWaiting = false;
    if (stopping())
        return;
    ProgramState &st = m_p.state;
    const bool open = IsIPAddress(st.link.CommPort) ? m_p.link.tcpEndpoint().isOpen() : m_p.link.serialEndpoint().isOpen();
    if (!open)
        return;
    PollingOff polling(m_p.services.timer1, PollingOff::StartAtEnd);
    {
        // The chosen unit's test and identification own the clock and the link to their last
        // read, as start-up's do: no cycle and no action between two of its reads.
        const SampleTimer::Owned clock(m_p.services.timer1);
        const EventPump::RunsAlone link;
        linkTest();
    }
    if (stopping()) {
        polling.keepOff();
        return;
    }
    if (m_p.mainSettings.FindAllTaviks && !st.unit.UnitSN.isEmpty() && !IsIPAddress(st.link.CommPort))
        m_p.hooks.startFurtherCopy(st.user.UserLevel >= 0 ? st.user.CurrentUser : QString());
    polling.startPolling();
    m_p.linkUi.setBusyCursor(false);
}

void StartUp::errorPath(bool portFailed)
{
    LinkUi &ui = m_p.linkUi;
    skipOnFailure([&] {
        if (m_p.link.serialEndpoint().isOpen())
            m_p.link.closeSerialPort();
    });
    stopPolling(m_p.services.timer1);
    ui.setLedBackColor(Led::DarkRed);
    ui.setLedBorderColor(Led::DarkRed);
    m_p.linkControl.setStopped(true);
    ui.setBusyCursor(false);
    if (portFailed && !ui.isPortWindowLoaded())
        ui.showPortWindow();
}

} // namespace kv
