#include "app/program.h"
#include "platform/durablequeue.h"
#include "platform/eventpump.h"
#include "windows/inputgate.h"
#include "link/menuitems.h"
#include "link/userdb.h"

#include <QFileInfo>
#include "link/formnames.h"

#include "acquisition/acquisitionloop.h"
#include "platform/appinfo.h"
#include "link/audittrail.h"
#include "mainwindow/commandline/commandlineconfigwindow.h"
#include "mainwindow/commandline/commandlinehub.h"
#include "mainwindow/commandline/commandlinewindow.h"
#include "link/commandroutine.h"
#include "link/controllerlink.h"
#include "link/controllermemory.h"
#include "platform/datetime.h"
#include "app/graphinteractionwiring.h"
#include "graph/livegraph.h"
#include "logging/logfiles.h"
#include "app/logout.h"
#include "mainwindow/mainlayout.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/menucatalog.h"
#include "platform/msgbox.h"
#include "graph/plotwidget.h"
#include "link/polllist.h"
#include "mainwindow/commandline/polllisteditor.h"
#include "app/pollingkeeper.h"
#include "link/hostprober.h"
#include "mainwindow/port/portwindow.h"
#include "app/mainwindowadapter.h"
#include "app/shutdown.h"
#include "app/termination.h"
#include "windows/toolwindow.h"
#include "windows/windowcatalog.h"
#include "windows/windowlife.h"
#include "link/unitidentifier.h"
#include "link/userrights.h"
#include "graph/variableselection.h"
#include "platform/pollingoff.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <cmath>

namespace kv {

namespace {

// Menu check marks kept by the settings, with the members that hold them.
struct MarkItem {
    MenuItem name;
    bool MenuMarks::*mark;
};
constexpr MarkItem MarkItems[] = {
    {menu::cmdPoll, &MenuMarks::cmdPoll},         {menu::cmdPollx, &MenuMarks::cmdPollx},
    {menu::cmdPollDry, &MenuMarks::cmdPollDry},   {menu::cmdThick, &MenuMarks::cmdThick},
    {menu::cmdLargeAR, &MenuMarks::cmdLargeAR},   {menu::cmdCelsius, &MenuMarks::cmdCelsius},
    {menu::cmdFahrenheit, &MenuMarks::cmdFahrenheit},
};

int twipsToPixels(double twips) { return static_cast<int>(std::lround(twips / TwipsPerPixel)); }

} // namespace

Program::Program(Services &services) : Program(services, Options{}) {}

Program::Program(Services &services, Options options)
    : m_core(services), m_sv(m_core.services()), m_st(m_core.state()), m_mainSettings(m_core.mainSettings()),
      m_acq(m_core.acquisition()), m_files(m_core.files()), m_opt(std::move(options))
{
    if (!m_opt.exitNow)
        m_opt.exitNow = [](int code) { ExitNow(code); };
    if (!m_opt.quit)
        m_opt.quit = [](int code) { QCoreApplication::exit(code); };
    // Before the first window: no input reaches one inside an exchange's wait.
    InputGate::install();
    build();
    connectWindow();
}

Program::~Program()
{
    // An exchange awaited with the event loop at its top (the clock's cycle, a person's write) ends
    // while every part it comes back to still stands.
    m_core.endWaits();
    // The window outlives the parts it forwards to; cut its ways back to them first.
    stopPolling(m_sv.timer1);
    // Windows without a parent go while the parts they were built on still exist.
    m_forms.deleteAll();
    m_window->setPeers(nullptr);
    m_window->setAuditLogger(nullptr);
    m_window->commands().setLinkWait({});
    m_window->setPlotFonts(nullptr);
    m_window->setLiveSamples(nullptr);
    m_plot->setGraph(nullptr);
    m_core.graph().setCanvas(nullptr);
    m_shutdown.reset();
    m_startUp.reset();
    // The wiring goes before the parts it was built on; the window and its hub after them.
    m_settleMail = nullptr;
    m_graphInteraction.reset();
    m_security.reset();
    m_pollEditor.reset();
    m_pollHooks.reset();
    m_core.release();
}

void Program::build()
{
    m_window = std::make_unique<MainWindow>(m_st, m_core.linkControl(), m_ms, m_files, m_sv, m_forms);
    prepareToolWindows();
    if (auto *qt = dynamic_cast<QtDialogs *>(&m_sv.dialogs))
        qt->setParent(m_window.get());
    m_adapter = std::make_unique<MainWindowAdapter>(*this);
    m_cmdLine = std::make_unique<CommandLineHub>(*m_window, m_core.linkControl(), m_sv.dialogs);
    MainWindowAdapter &a = *m_adapter;
    m_core.build({.link = *m_cmdLine,
                        .auditUi = m_window.get(),
                        .pollMenu = m_window.get(),
                        .identity = &a,
                        .graph = a,
                        .variableMenu = a,
                        .logWindow = a,
                        .fileGraph = a,
                        .acquisition = a,
                        .alarms = a,
                        .exporter = a},
                       {ControllerLink::makeSerialEndpoint(), ControllerLink::makeTcpEndpoint()});

    m_plot = new PlotWidget;
    m_plot->setEnabled(false); // no mouse or key input before start-up has finished
    m_window->setPlotWidget(m_plot);
    m_plot->setGraph(&m_core.graph());
    m_window->setPlotFonts(&m_core.graph().fonts());
    m_window->setLiveSamples(&m_core.graph().screenMemory());

    m_sv.timer1.setHandler([this] { m_core.loop().Timer1Tick(); });

    m_startUp = std::make_unique<StartUp>(StartUp::Parts{
        .state = m_st,
        .main = m_ms,
        .mainSettings = m_mainSettings,
        .acq = m_acq,
        .services = m_sv,
        .polls = m_core.polls(),
        .audit = m_core.audit(),
        .settingsIO = m_core.settingsIO(),
        .link = m_core.link(),
        .linkControl = m_core.linkControl(),
        .user = m_core.userSession(),
        .schedule = m_core.scheduleTimes(),
        .channel = m_core.routine(),
        .identifier = m_core.identifier(),
        .graph = m_core.graph(),
        .window = *m_adapter,
        .items = *m_window,
        .linkUi = *m_window,
        .hooks = {.initKeystream = [this] { m_core.initKeystream(); },
                  .MainTimer = [this] { runPollingCycle(); },
                  .StartLogging = [this] { m_core.logs().StartLogging(); },
                  .LogOut = [this] { logOut(); },
                  .startFurtherCopy = [this](const QString &user) {
                      return StartFurtherCopy(m_sv.desktop, m_st.user.DataPath, user);
                  }},
    });
    m_shutdown = std::make_unique<Shutdown>(Shutdown::Parts{
        .state = m_st,
        .files = m_files,
        .services = m_sv,
        .polls = m_core.polls(),
        .link = m_core.link(),
        .linkControl = m_core.linkControl(),
        .forms = m_forms,
        .hooks = {.saveSettings = [this] { return saveSettings(QString()); },
                  .closeLogFile = [this] { m_core.logs().CloseLogFile(); },
                  .hideMainWindow = [this] { m_window->hide(); },
                  .terminateNow = [this] { terminateNow(); },
                  .quit = [this] { m_opt.quit(0); },
                  .settleMail =
                      [this] {
                          if (m_settleMail)
                              m_settleMail();
                      },
                  .closeAgain =
                      [this] {
                          if (m_window)
                              m_window->close();
                      }},
    });
    m_window->setPeers(m_adapter.get());
    m_window->setAuditLogger(&m_core.audit());
    m_window->commands().setLinkWait([this](std::function<void()> action) {
        queueOwnWork(m_window.get(), std::move(action));
    });
    // The port-selection window and the unit scan behind it.
    {
        auto prober = std::make_shared<SystemHostProber>();
        auto portLink = std::make_shared<ControllerPortLink>(m_core.link(), m_core.memory());
        m_forms.registerForm(form::Port, [this, prober, portLink]() -> QWidget * {
            PortWindowHooks hooks;
            hooks.findAllTaviks = [this] { return m_mainSettings.FindAllTaviks; };
            hooks.autoReadOnly = [this] { return m_ms.AutoReadOnly; };
            hooks.portKillPending = [this] { return m_window->timers().portKillPending(); };
            hooks.startPortRefresh = [this] { m_window->timers().startPortRefresh(); };
            hooks.stopPortRefresh = [this] { m_window->timers().stopPortRefresh(); };
            hooks.startPortKill = [this] { m_window->timers().startPortKill(); };
            hooks.focusMainWindow = [this] { m_window->activateWindow(); };
            hooks.enablePlot = [this] { m_plot->setEnabled(true); };
            hooks.unitChosen = [this] {
                m_startUp->identifyChosenUnit();
            };
            hooks.setBusyCursor = [this](bool busy) { m_window->setBusyCursor(busy); };
            return new PortWindow(PortSelector::Parts{m_core.linkControl(), m_sv, *portLink, m_core.audit(), *prober, std::move(hooks)},
                                  m_window.get());
        });
    }
    registerCommandLineForms();
    registerProgramWindowForms();
    registerLogMailForms();
    registerOperatorForms();
    registerAdvancedForms();
    registerSecurityForms();
    registerGraphInteractionForms();
    registerGraphDialogsForms();
    registerConfigurationForms();
    registerLogToolForms();
}

void Program::prepareToolWindows()
{
    PollingKeeper::Hooks hooks;
    // Start-up owns the clock until its last step.
    hooks.running = [this] { return m_window->isVisible() && !m_sv.pump.shuttingDown() && !m_startUp->running(); };
    // Whether the link may be used is asked of the link alone.
    hooks.cycleBusy = [] { return EventPump::linkTaken() || EventPump::clockTalks(); };
    m_pollingKeeper = new PollingKeeper(m_core.linkControl(), m_sv, std::move(hooks), m_window.get());
    m_forms.setPrepare([this](Form name, QWidget *w, QWidget *opener) {
        const WindowRow *row = windowRow(name);
        const Placement placement = row ? row->placement : Placement::OnOwner;
        // Before the main window is up (the login at start-up) a window has no owner to stay above.
        QWidget *owner = opener ? opener : m_window->isVisible() ? m_window.get() : nullptr;
        adoptToolWindow(w, owner, placement);
        // The port window is where the operator connects and disconnects on purpose; the login
        // window belongs to start-up, which switches the clock on itself at its end.
        if (name != form::Port && name != form::Login)
            m_pollingKeeper->watch(w);
    });
}

void Program::registerCommandLineForms()
{
    m_forms.registerForm(form::CommandLine, [this]() -> QWidget * {
        CommandLineWindow::Hooks hooks;
        hooks.sessionName = [this] { return m_ms.SessionName; };
        hooks.unitSerial = [this] { return m_st.unit.UnitSN; };
        hooks.now = [this] { return fromDateSerial(m_sv.clock.now()); };
        hooks.logFolder = [] { return documentsPath(); };
        hooks.closed = [this](bool notShown) {
            if (!notShown)
                return;
            m_ms.CmdLineShown = false;
            m_window->setItemChecked(menu::cmdCommandLine, false);
        };
        auto *w = new CommandLineWindow(m_cmdLine->log(), std::move(hooks), m_window.get());
        m_cmdLine->attachWindow(w);
        return w;
    });

    m_pollHooks = std::make_unique<PollEditorHooks>();
    m_pollHooks->logging = [this] { return m_files.filelog; };
    m_pollHooks->closeLog = [this] {
        m_core.logs().CloseFileOrLog();
    };
    m_pollHooks->copyLiveCount = [this](int slot) {
        ScreenMemory &mem = m_core.graph().screenMemory();
        mem.setLiveCount(slot, mem.liveCount(0));
    };
    m_pollEditor = std::make_unique<PollListEditor>(m_core.polls(), m_sv.settings, m_sv.dialogs, m_core.audit(),
                                                    *m_pollHooks);
    m_forms.registerForm(form::AuxCmd, [this]() -> QWidget * {
        return new CommandLineConfigWindow(*m_pollEditor, m_window.get());
    });
}

void Program::connectWindow()
{
    MainWindow *w = m_window.get();
    QObject::connect(w, &MainWindow::imgONDoubleClicked, w, [this] { m_core.loop().runControl().TurnUnitOff(); });
    QObject::connect(w, &MainWindow::imgOFFDoubleClicked, w, [this] { m_core.loop().runControl().TurnUnitOn(); });

    // Each of these may run a polling cycle or changes what a cycle records: queued, not run inside
    // the menu's own handling, never inside an exchange, and between two cycles.
    const auto onItem = [this, w](MenuItem name, std::function<void()> f) {
        if (QAction *a = w->action(name))
            QObject::connect(a, &QAction::triggered, w, [this, w, name, f = std::move(f)] {
                EventPump::personGives(w, [this, name, f] { runIfStillAllowed(name, f); },
                                       {.betweenCycles = true, .waitsItsTurn = true});
            });
    };
    // A disconnect runs between cycles like the rest, but the cycle under way hears of it at once
    // and goes no further than its exchange: a stop takes effect at the next exchange, not a cycle
    // later. No cycle begins before it has run (it goes with the main window only).
    if (QAction *a = w->action(menu::cmdConnect))
        QObject::connect(a, &QAction::triggered, w, [this, w] {
            const bool stops = !m_st.link.CommStopped;
            if (stops)
                m_core.loop().stopAsked();
            EventPump::personGives(w, [this, stops] {
                if (stops)
                    m_core.loop().stopDone();
                runIfStillAllowed(menu::cmdConnect, [this] {
                    m_core.link().ToggleConnection();
                    m_pollingKeeper->rebase();
                });
            }, {.betweenCycles = true, .waitsItsTurn = true});
        });
    onItem(menu::cmdsave, [this] {
        m_core.logs().StartLogging();
    });
    onItem(menu::cmdOpen, [this] {
        m_core.logs().OpenFile(QString());
    });
    onItem(menu::cmdclose, [this] {
        m_core.logs().CloseFileOrLog();
    });
    onItem(menu::cmdAddNote, [this] {
        // A note at the present moment, written into the log being written like any other. A text
        // that could not be placed is not asked for.
        if (!m_graphInteraction)
            return;
        if (const QString why = m_graphInteraction->mouse().noteRefusal(); !why.isEmpty()) {
            MsgBox(m_sv.dialogs, why, Msg::Information, QStringLiteral("Add Note"));
            return;
        }
        const std::optional<QString> text = m_sv.dialogs.inputText(QStringLiteral("Add Note"), QStringLiteral("Note:"), QString());
        if (text && !text->trimmed().isEmpty() && m_graphInteraction)
            m_graphInteraction->Add_Note(*text);
    });
    onItem(menu::cmdclear, [this] {
        m_core.graph().ClearScreenMemory();
    });

    // The variable and zoom items redraw, and a redraw may poll: queued as well. Qt has flipped
    // a checkable item's mark already; the command sets it itself.
    const auto onCommand = [this, w](MenuItem name, std::function<void()> f) {
        if (QAction *a = w->action(name))
            QObject::connect(a, &QAction::triggered, w, [this, w, a, name, f = std::move(f)] {
                if (a->isCheckable())
                    a->setChecked(!a->isChecked());
                EventPump::personGives(w, [this, name, f] { runIfStillAllowed(name, f); },
                                       {.betweenCycles = true, .waitsItsTurn = true});
            });
    };
    for (int slot = 0; slot < PollSlots; ++slot)
        onCommand(pollItemName(slot), [this, slot] {
            m_core.selection().mnuPV_Click(slot);
        });
    onCommand(menu::cmdall, [this] {
        m_core.selection().SelectAllVariables();
    });
    onCommand(menu::cmdSamples, [this] { m_core.selection().ToggleSampleMarks(); });
    onCommand(menu::cmdZoomIn, [this] { m_core.selection().StartZoom(); });
    onCommand(menu::cmdZoomOut, [this] { m_core.selection().ZoomOut(); });

    // The drawing follows the check marks of the display items.
    const auto onMark = [w](MenuItem name, std::function<void(bool)> f) {
        if (QAction *a = w->action(name))
            QObject::connect(a, &QAction::toggled, w, std::move(f));
    };
    onMark(menu::cmdThick, [this](bool on) { m_core.graph().options().HeavyLines = on; });
    onMark(menu::cmdSamples, [this](bool on) { m_core.graph().options().ShowSamples = on; });
    onMark(menu::cmdLargeAR, [this](bool on) { m_core.graph().options().LargeDisplay = on; });
    onMark(menu::cmdFahrenheit, [this](bool on) { m_core.graph().options().Fahrenheit = on; });

    QScrollBar *live = w->hsbLive();
    QObject::connect(live, &QScrollBar::valueChanged, w, [this](int value) {
        m_core.graph().liveBar().Value = value;
        // Not inside the scroll bar's own handling: at its end the redraw polls the unit.
        EventPump::personGives(m_window.get(), [this] { m_core.graph().ScrollLiveView(); }, {.waitsItsTurn = true});
    });
    QObject::connect(live, &QScrollBar::sliderMoved, w, [this] {
        m_core.graph().LiveBarScrolling();
        m_window->rtbNote()->hide();
    });
    QObject::connect(w->hsbfile(), &QScrollBar::valueChanged, w, [this] {
        QTimer::singleShot(0, m_window.get(), [this] { m_adapter->ScrollFileView(); });
    });
    // A scroll bar never keeps the keyboard: the plot's keys must go on working.
    QObject::connect(qApp, &QApplication::focusChanged, w, [this](QWidget *, QWidget *now) {
        if (now && (now == m_window->hsbLive() || now == m_window->hsbfile()))
            m_plot->FocusPlot();
    });
    QObject::connect(m_plot, &PlotWidget::fileDropped, w, [this](const QString &path) {
        if (!m_window->isItemEnabled(menu::mnuFile) || !m_window->isItemEnabled(menu::cmdOpen))
            return;
        QTimer::singleShot(0, m_window.get(), [this, path] {
            // Opened as a new file, with the column choice, even while another one is viewed; the
            // old view stays whole until the new file has been read.
            m_core.logs().OpenFile(path, true);
        });
    });
}

bool Program::start()
{
    QString error;
    const bool userDatabaseMissing = !QFileInfo::exists(UserDatabase::filePathIn(dataPath()));
    if (!StartWithoutLogin(m_core.userSession(), dataPath(), &error)) {
        MsgBox(m_sv.dialogs, UserDatabaseLostNotice, int(Msg::OkOnly) | Msg::Critical);
        return false;
    }
    if (m_opt.loginFirst)
        return startAtLogin(userDatabaseMissing);
    // A copy started by another copy takes nobody's rights until somebody logs in.
    if (IsFurtherCopy()) {
        UserSession user = m_core.userSession();
        user.logOut();
        user.forgetName();
    }
    return runMainStartUp();
}

bool Program::runMainStartUp()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        m_mainSettings.ScreenHeight = screen->availableGeometry().height() * TwipsPerPixel;

    m_outcome = m_startUp->run();
    if (m_outcome != StartUpOutcome::Interrupted)
        applyUserRights();
    return true;
}

void Program::runIfStillAllowed(MenuItem item, const std::function<void()> &action)
{
    // Given while allowed, run later: a log-out between withdraws the item and the act with it.
    if (m_st.user.UserLevel < 0 || !m_window->isItemEnabled(item))
        return;
    action();
}

void Program::terminateNow()
{
    if (m_shutdown)
        m_shutdown->EndAtOnce();
    stopPolling(m_sv.timer1);
    m_sv.pump.beginShutdown();
    // The process ends without unwinding: the records handed to the writer go to the disk first.
    DurableQueue::flushAll();
    m_opt.exitNow(0);
}

void Program::sessionEnding() { m_shutdown->QueryUnload(UnloadMode::SessionEnds); }

void Program::applyUserRights()
{
    const UserState &user = m_st.user;
    applyUserRights(user.UserLevel >= 0 && user.UserLevel <= 3 ? user.UserLevel : -1);
}

void Program::applyUserRights(int level)
{
    RightsContext context;
    context.fileIsOpen = m_files.filelog || m_files.FileOpen;
    context.ProgramMode = m_st.unit.ProgramMode;
    context.PVCount = m_st.poll.PVCount;
    ApplyUserRights(level, m_core.userSession(), context, m_window->actionTarget(), m_forms);
}

void Program::logOut()
{
    RightsContext context;
    context.fileIsOpen = m_files.filelog || m_files.FileOpen;
    context.ProgramMode = m_st.unit.ProgramMode;
    context.PVCount = m_st.poll.PVCount;
    if (m_settleMail)
        m_settleMail();
    LogOut(m_core.userSession(), m_sv.dialogs, m_core.audit(), context, m_window->actionTarget(), m_forms);
}

void Program::runPollingCycle()
{
    m_core.loop().RunOneCycle();
}

void Program::queuePollingCycle()
{
    EventPump::queueOwnWork(m_window.get(), [this] { runPollingCycle(); });
}

void Program::syncLiveBar()
{
    QScrollBar *bar = m_window->hsbLive();
    const bool wasVisible = !bar->isHidden();
    syncLiveScrollBar(*bar, m_core.graph().liveBar());
    if (wasVisible != !bar->isHidden())
        m_window->LayoutMainWindow();
}

void Program::applyWindowSettings(bool withPlacement)
{
    MainWindow &w = *m_window;
    const MainWindowSettings &s = m_mainSettings;
    for (const MarkItem &m : MarkItems)
        w.setItemChecked(m.name, s.marks.*m.mark);
    m_core.graph().options().HeavyLines = s.marks.cmdThick;
    m_core.graph().options().LargeDisplay = s.marks.cmdLargeAR;
    m_core.graph().options().Fahrenheit = s.marks.cmdFahrenheit;

    PlotFonts &fonts = m_core.graph().fonts();
    fonts.iFontSize = s.iFontSize;
    if (s.FormHeight > 0)
        fonts.FormHeight = s.FormHeight;

    m_ms.PromptOn = s.PromptOn;
    w.setItemChecked(menu::cmdprompt, s.PromptOn);
    if (!withPlacement)
        return;

    const WindowPlacement &p = s.placement;
    if (p.WindowState == 2) {
        w.setWindowState(Qt::WindowMaximized);
    } else {
        w.setWindowState(Qt::WindowNoState);
        QRect g = w.geometry();
        if (p.Left)
            g.moveLeft(twipsToPixels(*p.Left));
        if (p.Top)
            g.moveTop(twipsToPixels(*p.Top));
        if (p.Width && *p.Width > 0)
            g.setWidth(twipsToPixels(*p.Width));
        if (p.Height && *p.Height > 0)
            g.setHeight(twipsToPixels(*p.Height));
        w.setGeometry(g);
        if (p.WindowState == 1)
            w.setWindowState(Qt::WindowMinimized);
    }

    m_ms.CmdLineShown = s.CmdLineShown;
    if (s.CmdLineShown) {
        m_forms.showForm(form::CommandLine);
        if (QWidget *cl = m_forms.form(form::CommandLine)) {
            // Where the operator left it; a place never stored keeps the window's own.
            QPoint at = cl->pos();
            if (s.CmdLineLeft)
                at.setX(twipsToPixels(*s.CmdLineLeft));
            if (s.CmdLineTop)
                at.setY(twipsToPixels(*s.CmdLineTop));
            cl->move(at);
        }
        m_window->setItemChecked(menu::cmdCommandLine, m_forms.IsFormLoaded(form::CommandLine));
    }
    m_acq.SegNotes = s.SegNotes;
    m_acq.SpikeFilter = s.SpikeFilter;
    m_acq.FwspAlm = s.FwspAlm;
    m_files.FileEncryption = s.FileEncryption;
    m_files.PrevPath = s.PrevPath;
}

void Program::collectWindowSettings()
{
    const MainWindow &w = *m_window;
    MainWindowSettings &s = m_mainSettings;
    for (const MarkItem &m : MarkItems)
        s.marks.*m.mark = w.isItemChecked(m.name);
    const PlotFonts &fonts = m_core.graph().fonts();
    s.FormHeight = fonts.FormHeight;
    s.iFontSize = fonts.iFontSize;

    WindowPlacement &p = s.placement;
    p.WindowState = w.isMinimized() ? 1 : w.isMaximized() ? 2 : 0;
    if (p.WindowState == 0) {
        const QRect g = w.geometry();
        p.Top = g.top() * TwipsPerPixel;
        p.Left = g.left() * TwipsPerPixel;
        p.Width = g.width() * TwipsPerPixel;
        p.Height = g.height() * TwipsPerPixel;
    }
    s.CmdLineShown = m_ms.CmdLineShown;
    if (const QWidget *cl = m_forms.form(form::CommandLine); cl && cl->isVisible()) {
        s.CmdLineTop = cl->pos().y() * TwipsPerPixel;
        s.CmdLineLeft = cl->pos().x() * TwipsPerPixel;
    }
    s.PromptOn = m_ms.PromptOn;
    s.SpikeFilter = m_acq.SpikeFilter;
    s.PrevPath = m_files.PrevPath;
}

QString Program::saveSettings(const QString &fileName)
{
    collectWindowSettings();
    // Saved with the rest of the store, so the next start draws the same traces.
    if (fileName.isEmpty())
        m_core.saveShownVariables();
    QString error;
    if (!m_core.settingsIO().SaveSettings(fileName, &error))
        return error.isEmpty() ? QStringLiteral("unknown failure") : error;
    if (fileName.isEmpty() && !m_sv.settings.flush())
        return m_sv.settings.filePath();
    return {};
}

QString Program::loadSettings(const QString &fileName)
{
    const SettingsLoadResult r = m_core.settingsIO().LoadSettings(fileName);
    // A graph-settings file holds no window place: the window stays where it is.
    applyWindowSettings(fileName.isEmpty());
    return r.problem;
}

} // namespace kv
