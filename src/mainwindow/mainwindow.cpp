/*
 * Builds the main window, lays it out and keeps its status row in step with the program's state.
 * The constructor makes the controls, then the menus from the catalog, then ties the actions to
 * MainCommands. Actions and icons are kept by MenuItem, and the item setters and getters work on
 * either kind. A resize or change of window state leads to LayoutMainWindow, which stores the
 * geometry that the link words, the status strip and the click handling read later.
 * showLinkCondition turns the link state into LED colours and words, on a one-second timer and
 * after link changes. Polling, drawing and closing decisions go to m_peers.
 */
#include "mainwindow/mainwindow.h"
#include "link/linkcondition.h"
#include "link/menuitems.h"
#include "link/formnames.h"
#include "platform/uistyle.h"

#include "mainwindow/aboutdialog.h"
#include "platform/appinfo.h"
#include "platform/clock.h"
#include "platform/eventpump.h"
#include "windows/inputgate.h"
#include "windows/formregistry.h"
#include "mainwindow/mainwindowpeers.h"
#include "windows/mainwindowstate.h"
#include "mainwindow/menucatalog.h"
#include "mainwindow/namesessiondialog.h"
#include "windows/printdialog.h"
#include "link/linkinterfaces.h"
#include "link/logfilefacts.h"
#include "link/programstate.h"
#include "link/services.h"
#include "mainwindow/sessionnaming.h"
#include "mainwindow/statusicons.h"
#include "mainwindow/statusinfo.h"
#include "mainwindow/statuswidgets.h"

#include <QAction>
#include <QVariantAnimation>
#include <QCloseEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>
#include <QTextEdit>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {
// The information panel opens a step at a time, a short pause apart.
constexpr int QuickViewStepMs = 50;

// A hidden action reports itself disabled; the state it was given is kept here.
constexpr const char *EnabledProperty = "kvEnabled";

void setBackground(QWidget *w, quint32 bgr)
{
    // Without this flag a child widget does not paint its Window colour and its parent shows
    // through.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colorFromBgr(bgr));
    w->setPalette(p);
}

// One row of the icon table; visible is the state at start-up, before the program reports its own.
struct IconSpec {
    MenuId name;
    StatusPicture picture;
    const char *tooltip;
    bool visible;
};

// Creation order is stacking order. imgOFF and imgON share one place and both start visible, so
// imgON, made last, lies on top until setRunIcons chooses.
const IconSpec kIcons[] = {
    {menu::imgRO, StatusPicture::ReadOnly, "Read only mode - data transfer to Tavik currently disabled.", false},
    {menu::imgStopwatch, StatusPicture::Stopwatch, "Scheduled on/off events enabled", false},
    {menu::imgAlarm, StatusPicture::Alarm, "", false},
    {menu::shpLT, StatusPicture::LowTemp, "Low Temperature Mode", false},
    {menu::imgBrokeLog, StatusPicture::BrokenLog, "File Path Lost", false},
    {menu::imgLOG, StatusPicture::Logging, "Currently logging to a file...", false},
    {menu::imgOFF, StatusPicture::Standby, "Unit in Standby", true},
    {menu::imgON, StatusPicture::Running, "Unit Running", true},
};

} // namespace

MainWindow::MainWindow(ProgramState &st, LinkControl link, MainWindowState &ms, const LogFileFacts &files, Services &sv,
                       FormRegistry &forms, QWidget *parent)
    : QMainWindow(parent), m_st(st), m_ms(ms), m_files(files), m_sv(sv), m_forms(forms), m_timers(forms, ms, this),
      m_readOnly(link, st.user, ms, sv.dialogs, sv.settings, *this,
                 [&forms](Form f) { return forms.IsFormLoaded(f); }),
      m_commands(st, ms, sv, *this, forms)
{
    setObjectName(formName(form::Main));
    setWindowTitle(QString::fromLatin1(AppTitle));
    setWindowIcon(QIcon(chamberPicture(32)));
    setFont(sansFont(8.25));
    // These three calls depend on their order: buildMenus fills m_actions, and connectCommands
    // looks its actions up there.
    buildControls();
    buildMenus();
    connectCommands();

    m_timers.setBlink([this] { blinkAlarm(); });
    m_commands.setPlacer([this](QWidget *w, const QString &reserve) { placeAtPlotTopRight(w, reserve); });

    // The small windows of this window; other parts register theirs the same way.
    m_forms.registerForm(form::About, [this] { return new AboutDialog(m_sv.dialogs, this); });
    // The dialog gets a callback instead of this window's type, and the title bar follows the new
    // name through refreshCaption.
    m_forms.registerForm(form::Name, [this] {
        return new NameSessionDialog(m_ms, [this] { refreshCaption(); });
    });
    m_forms.registerForm(form::Print,
                         [this] { return new PrintDialog(m_ms, PrinterList::installed(), this); });

    setWindowState(Qt::WindowMaximized);
    resize(1024, 700);
}

MainWindow::~MainWindow()
{
    // Their factories and the Name Session window point back at this window.
    for (const Form name : {form::About, form::Name, form::Print}) {
        m_forms.unloadForm(name);
        m_forms.unregisterForm(name);
    }
}

void MainWindow::buildControls()
{
    m_surface = new MainSurface(this);
    setCentralWidget(m_surface);
    connect(m_surface, &MainSurface::resized, this, &MainWindow::LayoutMainWindow);
    connect(m_surface, &MainSurface::pressed, this, &MainWindow::ClickStatusArea);

    // A plain widget holds the plot's place until setPlotWidget swaps in the real one. Both can go
    // by the object name "pctplot".
    m_plot = new QWidget(m_surface);
    m_plot->setObjectName(QStringLiteral("pctplot"));
    setBackground(m_plot, 0xFFFFFF);
    m_plot->setEnabled(false); // takes no input until start-up has finished

    // The note box, list and labels are children of the plot, so they move with it. setPlotWidget
    // has to carry them over when the plot is replaced.
    m_rtbNote = new QTextEdit(m_plot);
    m_rtbNote->setObjectName(QStringLiteral("rtbNote"));
    m_rtbNote->hide();
    m_genPurp = new QListWidget(m_plot);
    m_genPurp->setObjectName(QStringLiteral("GenPurp"));
    m_genPurp->hide();
    m_label2 = new QLabel(m_plot);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->hide();
    m_lblInfo = new QLabel(QStringLiteral("  lblInfo"), m_plot);
    m_lblInfo->setObjectName(QStringLiteral("lblInfo"));
    setBackground(m_lblInfo, 0xC0FFFF);
    m_lblInfo->setFrameShape(QFrame::Box);
    m_lblInfo->setFont(sansFont(9, true));
    m_lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lblInfo->hide();

    m_picture1 = new QLabel(m_surface);
    m_picture1->setObjectName(QStringLiteral("Picture1"));
    setBackground(m_picture1, 0xE0E0E0);
    m_picture1->setFont(sansFont(8.25));
    m_picture1->hide();
    m_picture1->installEventFilter(this); // a click puts the print work picture away

    m_hsbLive = new QScrollBar(Qt::Horizontal, m_surface);
    m_hsbLive->setObjectName(QStringLiteral("hsbLive"));
    m_hsbLive->setRange(0, 32767);
    // The right end stands for the live view; DoForm1Strings takes a lower value to mean that the
    // user has scrolled back.
    m_hsbLive->setValue(32767);
    m_hsbLive->setSingleStep(10);
    m_hsbLive->hide();
    m_hsbfile = new QScrollBar(Qt::Horizontal, m_surface);
    m_hsbfile->setObjectName(QStringLiteral("hsbfile"));
    m_hsbfile->setRange(0, 1000);
    m_hsbfile->setSingleStep(100);
    m_hsbfile->setPageStep(100);
    m_hsbfile->hide();

    m_led = new LedShape(m_surface);
    // The tooltip comes from a function, so its text can follow the LED's present colour and the
    // port in use.
    m_connect = new ConnectLabel([this] { return ledTooltip(m_led->fill(), m_st.link.CommPort); }, m_surface);
    connect(m_connect, &ConnectLabel::clicked, this, [this] { m_commands.ToggleCommandLineWindow(); });
    // The link's condition in words, big enough to read from across the room.
    m_linkWords = new QLabel(m_surface);
    m_linkWords->setObjectName(QStringLiteral("lblLinkState"));
    m_linkWords->setFont(sansFont(11, true));
    m_linkWords->setContentsMargins(4, 0, 4, 0);
    m_linkWords->setAutoFillBackground(true);
    // Stays hidden until showLinkCondition has words to show.
    m_linkWords->hide();
    m_signs = new LinkSigns(m_st.link, m_st.scale, m_sv.clock, this);
    // The large values are printed with the plot: a new condition redraws it.
    connect(m_signs, &LinkSigns::changed, this, [this] {
        // With a file open the plot belongs to the file view, which a live redraw would replace.
        if (!m_files.FileOpen)
            m_peers->DrawLiveGraph();
    });
    // A slow link reads as live again one cycle after its last late reply, with no event of its own.
    m_linkSignTimer = new QTimer(this);
    m_linkSignTimer->setInterval(1000);
    connect(m_linkSignTimer, &QTimer::timeout, this, &MainWindow::showLinkCondition);
    m_linkSignTimer->start();

    // The icons sit in the row under the plot, one scroll bar high, side by side a little less
    // than 16 pixels apart.
    const int iconPx = std::clamp(m_hsbfile->sizeHint().height() - 2, 10, 14);
    for (const IconSpec &s : kIcons) {
        // The surface owns the icon; m_icons only finds it by its item.
        auto *icon = new StatusIcon(MenuItem(s.name).name(), statusPicture(s.picture, iconPx), m_surface);
        icon->setToolTip(QString::fromLatin1(s.tooltip));
        icon->setVisible(s.visible);
        m_icons.insert(s.name, icon);
    }
    connect(icon(menu::imgON), &StatusIcon::doubleClicked, this, &MainWindow::imgONDoubleClicked);
    connect(icon(menu::imgOFF), &StatusIcon::doubleClicked, this, &MainWindow::imgOFFDoubleClicked);
    connect(icon(menu::imgStopwatch), &StatusIcon::doubleClicked, this,
            [this] { m_forms.showForm(form::Schedule); });
    connect(icon(menu::imgAlarm), &StatusIcon::entered, this, &MainWindow::alarmHovered);
    connect(icon(menu::imgAlarm), &StatusIcon::clicked, this, [this] {
        emit imgAlarmClicked();
        m_forms.showForm(form::Alarm);
        // The 300 ms interval set on the timer is kept, as start() is given none.
        m_timers.tmrAlarm().start(); // pointing at the icon had stopped the blink
    });
    connect(icon(menu::imgRO), &StatusIcon::clicked, this, [this] { m_readOnly.ToggleReadOnlyMode(); });
}

void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    // The catalog must list a menu before its contents, because the parent is looked up among the
    // menus made so far. Separators and items use that parent directly and so need one.
    for (const MenuItemSpec &s : mainMenuCatalog()) {
        QMenu *parentMenu = s.parent ? m_menus.value(*s.parent) : nullptr;
        switch (s.kind) {
        case MenuItemSpec::TopMenu:
        case MenuItemSpec::SubMenu: {
            auto *m = new QMenu(s.caption, parentMenu ? static_cast<QWidget *>(parentMenu) : bar);
            m->setObjectName(s.name.name());
            m->menuAction()->setObjectName(s.name.name());
            if (parentMenu)
                parentMenu->addMenu(m);
            else
                bar->addMenu(m);
            // A menu is shown, enabled and found through its menuAction, which is why that action
            // goes into m_actions beside the ordinary items.
            m->menuAction()->setVisible(s.visible);
            m->menuAction()->setEnabled(s.enabled);
            m->menuAction()->setProperty(EnabledProperty, s.enabled);
            m_menus.insert(s.name, m);
            m_actions.insert(s.name, m->menuAction());
            break;
        }
        case MenuItemSpec::Separator: {
            QAction *a = parentMenu->addSeparator();
            a->setObjectName(s.name.name());
            a->setVisible(s.visible);
            a->setProperty(EnabledProperty, true);
            m_actions.insert(s.name, a);
            break;
        }
        case MenuItemSpec::Item: {
            QAction *a = parentMenu->addAction(s.caption);
            a->setObjectName(s.name.name());
            if (!s.shortcut.isEmpty()) {
                a->setShortcut(QKeySequence(s.shortcut, QKeySequence::PortableText));
                // Carried by the window itself, so the tool windows it owns share the key.
                addAction(a);
            }
            a->setCheckable(s.checkable);
            a->setChecked(s.checked);
            a->setVisible(s.visible);
            a->setEnabled(s.enabled);
            a->setProperty(EnabledProperty, s.enabled);
            m_actions.insert(s.name, a);
            break;
        }
        }
    }
}

void MainWindow::connectCommands()
{
    MainCommands *c = &m_commands;
    // A new command needs a row here and an entry in the menu catalog, since the action is looked
    // up by name below. If it changes something the polling cycle uses, it belongs in
    // betweenCycles as well.
    const std::pair<MenuItem, void (MainCommands::*)()> table[] = {
        {menu::cmdsset, &MainCommands::SaveSettingsFile},
        {menu::cmdoset, &MainCommands::OpenSettingsFile},
        {menu::cmdName, &MainCommands::NameSession},
        {menu::cmdNewSession, &MainCommands::NewSession},
        {menu::cmdprompt, &MainCommands::TogglePrompt},
        {menu::cmdPort, &MainCommands::CommunicationPort},
        {menu::cmdPollx, &MainCommands::TogglePollAux},
        {menu::cmdPollDry, &MainCommands::TogglePollDryer},
        {menu::cmdCelsius, &MainCommands::SelectCelsius},
        {menu::cmdFahrenheit, &MainCommands::SelectFahrenheit},
        {menu::cmdCmdLine, &MainCommands::CommandLineConfig},
        {menu::cmdTavik, &MainCommands::ConfigureTavik},
        {menu::cmdAlarm, &MainCommands::AlarmSettings},
        {menu::cmdAdvancedConfig, &MainCommands::ShowAdvancedSettings},
        {menu::cmdUsers, &MainCommands::Security},
        {menu::cmdLogin, &MainCommands::Login},
        {menu::cmdsetpoints, &MainCommands::CurrentData},
        {menu::cmdLogView, &MainCommands::SourceData},
        {menu::cmdATLog, &MainCommands::AuditTrailLog},
        {menu::cmdtune, &MainCommands::Tune},
        {menu::cmdProgram, &MainCommands::ProgramWindow},
        {menu::cmdCommandLine, &MainCommands::ToggleCommandLineWindow},
        {menu::cmdThick, &MainCommands::ToggleHeavyLines},
        {menu::cmdLargeAR, &MainCommands::ToggleLargeValues},
        {menu::cmdlegend, &MainCommands::Legend},
        {menu::cmdproperties, &MainCommands::ShowGraphProperties},
        {menu::cmdHelp, &MainCommands::Help},
        {menu::cmdabout, &MainCommands::About},
    };
    // What the polling cycle reads or records changes only between two cycles: these wait for the
    // link and for the cycle's end. The others open a window or change what is shown, at once.
    const MenuItem betweenCycles[] = {menu::cmdoset, menu::cmdPollx, menu::cmdPollDry, menu::cmdCelsius,
                                           menu::cmdFahrenheit, menu::cmdLargeAR};
    // These only open a window, whose own reads wait for the link: they open at once, also while
    // an exchange waits. Every other command, given then, waits for the link (the input gate).
    const MenuItem opensAtOnce[] = {menu::cmdPort,   menu::cmdCmdLine, menu::cmdTavik,       menu::cmdAlarm,
                                    menu::cmdsetpoints, menu::cmdATLog,  menu::cmdtune,        menu::cmdProgram,
                                    menu::cmdCommandLine, menu::cmdlegend};
    for (const MenuItem item : opensAtOnce)
        InputGate::opensAtOnce(action(item));
    for (const auto &[name, fn] : table) {
        QAction *a = action(name);
        const bool waits = std::find(std::begin(betweenCycles), std::end(betweenCycles), name) != std::end(betweenCycles);
        // A checkable item flips itself before the command runs; the command sets the mark.
        connect(a, &QAction::triggered, this, [this, a, c, f = fn, waits] {
            // Qt has already flipped a checkable action when triggered arrives. Flipping it back
            // restores the old mark, which MainCommands::flip then changes once: clear, set by Qt,
            // cleared here, set by the command.
            if (a->isCheckable())
                a->setChecked(!a->isChecked());
            // While a command waits, its item therefore still shows the old mark, and a cycle in
            // progress goes on reading the old setting.
            if (waits)
                EventPump::personGives(this, [c, f] { (c->*f)(); }, {.betweenCycles = true});
            else
                (c->*f)();
        });
    }
    connect(action(menu::cmdexit), &QAction::triggered, this, [this] {
        // close() runs closeEvent before it returns, so the flag covers just this close. It is
        // cleared afterwards because the close may be refused, and a later click on the title bar
        // must not look like the Exit item.
        m_closeFromCode = true;
        close();
        m_closeFromCode = false;
    });
    connect(action(menu::cmdQuickView), &QAction::triggered, this, &MainWindow::QuickView);
}

void MainWindow::setPeers(MainWindowPeers *peers)
{
    m_peers = peers ? peers : &m_noPeers;
    // The pointer is passed on as given, null included, because MainCommands has a fallback of its
    // own.
    m_commands.setPeers(peers);
}

void MainWindow::setAuditLogger(AuditLogger *audit)
{
    m_commands.setAuditLogger(audit);
}

QAction *MainWindow::action(MenuItem item) const
{
    // An unknown item gives null, here as in menu() and icon().
    return m_actions.value(item);
}

QMenu *MainWindow::menu(MenuItem item) const
{
    return m_menus.value(item);
}

QLabel *MainWindow::lblconnect() const
{
    return m_connect;
}

StatusIcon *MainWindow::icon(MenuItem item) const
{
    return m_icons.value(item);
}

void MainWindow::setPlotWidget(QWidget *plot)
{
    // Handing in the current plot again must stop here, or the code below would delete the very
    // widget it is to keep.
    if (!plot || plot == m_plot)
        return;
    plot->setParent(m_surface);
    if (plot->objectName().isEmpty())
        plot->setObjectName(QStringLiteral("pctplot"));
    for (QWidget *w : {static_cast<QWidget *>(m_rtbNote), static_cast<QWidget *>(m_genPurp),
                       static_cast<QWidget *>(m_label2), static_cast<QWidget *>(m_lblInfo)}) {
        // setParent hides a widget, so its own hidden state is noted first and put back
        // afterwards.
        const bool hidden = w->isHidden();
        w->setParent(plot);
        w->setHidden(hidden);
    }
    // Deleting a widget deletes its children, so this has to come after the overlays have moved to
    // the new plot.
    delete m_plot;
    m_plot = plot;
    m_plot->show();
    // The new plot would otherwise lie above the bars, LED and icons, which are its siblings on
    // the surface.
    m_plot->lower();
    // Gives the new plot its size and font and has it drawn.
    LayoutMainWindow();
}

// ---- Link LED and connection state -------------------------------------------------------

void MainWindow::setLedColors(quint32 fillBgr, quint32 borderBgr)
{
    m_led->setColors(fillBgr, borderBgr);
}

quint32 MainWindow::ledFill() const
{
    return m_led->fill();
}

quint32 MainWindow::ledBorder() const
{
    return m_led->border();
}

void MainWindow::setLedBackColor(quint32 color)
{
    m_led->setColors(color, m_led->border());
    // The colour just set may not last: if the link's condition names its own LED colours, they
    // replace it here at once.
    showLinkCondition();
}

void MainWindow::setLedBorderColor(quint32 color)
{
    m_led->setColors(m_led->fill(), color);
    showLinkCondition();
}

QString MainWindow::linkStateText() const
{
    // isHidden tells whether the label itself was hidden. isVisible would also be false while the
    // main window is not on screen, and the text would be lost.
    return m_linkWords && !m_linkWords->isHidden() ? m_linkWords->text() : QString();
}

void MainWindow::showLinkCondition()
{
    // Runs at least once a second while the event loop is turning, so the LED, palette and text
    // are each compared first and touched only on a change.
    const LinkState &ls = m_st.link;
    const LinkCondition c = linkCondition(ls, m_sv.clock.elapsedMs(), m_st.scale.SampleTime);
    quint32 fill = 0, border = 0;
    // When linkConditionLed returns false the LED keeps the colours it has.
    if (linkConditionLed(c, fill, border) && (m_led->fill() != fill || m_led->border() != border))
        m_led->setColors(fill, border);
    if (!m_linkWords)
        return;
    if (m_signs)
        m_signs->look();
    const QString text = linkConditionText(ls, c);
    // White on red for data not being taken, dark on amber for a slow link, green once they are again.
    QColor back, fore;
    switch (c) {
    case LinkCondition::Lost:
    case LinkCondition::Connecting:
        back = QColor(0xC0, 0, 0);
        fore = Qt::white;
        break;
    case LinkCondition::Stopped:
        back = QColor(0x80, 0, 0);
        fore = Qt::white;
        break;
    case LinkCondition::Slow:
        back = QColor(0xFF, 0xC0, 0x40);
        fore = Qt::black;
        break;
    default:
        back = palette().color(QPalette::Window);
        fore = QColor(0, 0x70, 0);
        break;
    }
    // Set only when it changes: every answer asks again, and a new palette goes through the
    // widget's whole change of style.
    QPalette pal = m_linkWords->palette();
    // The attribute test makes the first call set the palette even if the inherited colours happen
    // to match.
    if (!m_linkWords->testAttribute(Qt::WA_SetPalette) || pal.color(QPalette::Window) != back
        || pal.color(QPalette::WindowText) != fore) {
        pal.setColor(QPalette::Window, back);
        pal.setColor(QPalette::WindowText, fore);
        m_linkWords->setPalette(pal);
    }
    // The second half catches a label whose visibility does not fit its text: hidden with words to
    // show, or shown with none.
    const bool changed = m_linkWords->text() != text || m_linkWords->isHidden() == !text.isEmpty();
    if (!changed)
        return;
    m_linkWords->setText(text);
    m_linkWords->setVisible(!text.isEmpty());
    // The size must follow the new words before composeStrip, which starts the strip at the
    // label's right edge.
    m_linkWords->adjustSize();
    // Before the first layout there is no place to move to; that layout runs composeStrip, which
    // positions the label.
    if (m_geometry) {
        m_linkWords->move(int(std::lround(m_geometry->stripLeft / TwipsPerPixel)),
                          int(std::lround(m_geometry->iconTop / TwipsPerPixel)) - 2);
        m_linkWords->raise();
        composeStrip();
    }
}

void MainWindow::setBusyCursor(bool busy)
{
    // Its own hold of the one busy pointer: clearing it leaves the pointer to whoever else holds it.
    BusyPointer::set(this, busy);
}

bool MainWindow::isPortWindowLoaded() const
{
    return m_forms.IsFormLoaded(form::Port);
}

bool MainWindow::isPortKillPending() const
{
    return m_timers.portKillPending();
}

void MainWindow::showPortWindow()
{
    m_forms.showForm(form::Port);
}

bool MainWindow::isCommandLineOpen() const
{
    return m_forms.IsFormLoaded(form::CommandLine);
}

void MainWindow::runPollingCycle()
{
    m_peers->MainTimer();
}

void MainWindow::setConnectCaption(const QString &caption)
{
    setItemCaption(menu::cmdConnect, caption);
    showLinkCondition();
}

void MainWindow::linkStateChanged()
{
    const LinkState &ls = m_st.link;
    if (ls.CommStopped) {
        setConnectCaption(QStringLiteral("Connect"));
        setLedColors(Led::DarkRed, Led::DarkRed);
    } else {
        // A link that is neither stopped nor lost sets no colour here and leaves the LED to
        // showLinkCondition.
        if (ls.LinkLost)
            setLedColors(Led::Red, Led::DarkRed);
        setConnectCaption(QStringLiteral("Disconnect"));
    }
    showLinkCondition();
}

void MainWindow::setPollItemCaption(int slot, const QString &caption)
{
    // The slot number is turned into an item by pollItemName, so caption, visibility and check
    // mark of one slot reach the same menu item.
    setItemCaption(pollItemName(slot), caption);
}

void MainWindow::setPollItemVisible(int slot, bool visible)
{
    setItemVisible(pollItemName(slot), visible);
}

void MainWindow::setRunIcons(bool running, bool standby)
{
    // The two flags are independent. As both icons sit at one position, a caller that sets both
    // gets them on top of each other.
    icon(menu::imgON)->setVisible(running);
    icon(menu::imgOFF)->setVisible(standby);
}

bool MainWindow::fahrenheitChecked() const
{
    return isItemChecked(menu::cmdFahrenheit);
}

void MainWindow::setFileMenu(bool openEnabled, bool saveEnabled, bool closeEnabled)
{
    setItemEnabled(menu::cmdOpen, openEnabled);
    setItemEnabled(menu::cmdsave, saveEnabled);
    setItemEnabled(menu::cmdclose, closeEnabled);
}

void MainWindow::setLogIcons(bool logging, bool pathLost)
{
    StatusIcon *log = icon(menu::imgLOG);
    StatusIcon *broken = icon(menu::imgBrokeLog);
    // The broken-log icon takes imgLOG's position here, because the layout gives a position to
    // imgLOG alone of the two.
    broken->move(log->pos());
    // A lost path outranks logging, so the two icons are not shown together.
    log->setVisible(logging && !pathLost);
    broken->setVisible(pathLost);
}

void MainWindow::setFileScrollBar(bool visible, int max, int largeChange, int smallChange)
{
    // Lowering the maximum also pulls the bar's value down into the new range.
    m_hsbfile->setRange(0, max);
    m_hsbfile->setPageStep(largeChange);
    m_hsbfile->setSingleStep(smallChange);
    m_hsbfile->setVisible(visible);
}

void MainWindow::setLiveScrollBarVisible(bool visible)
{
    m_hsbLive->setVisible(visible);
}

void MainWindow::setAllVariablesCaption(const QString &caption)
{
    setItemCaption(menu::cmdall, caption);
}

void MainWindow::setVariableChecked(int slot, bool checked)
{
    setItemChecked(pollItemName(slot), checked);
}

void MainWindow::setPollItem(int slot, const QString &caption, bool visible)
{
    setPollItemCaption(slot, caption);
    setPollItemVisible(slot, visible);
}

// ---- Items --------------------------------------------------------------------------------

QObject *MainWindow::objectOf(MenuItem item) const
{
    // Actions are searched before icons. An unknown item gives null, which qobject_cast passes on,
    // so the setters below do nothing and the getters return false or an empty text.
    if (QAction *a = m_actions.value(item))
        return a;
    return m_icons.value(item);
}

void MainWindow::setItemEnabled(MenuItem item, bool on)
{
    QObject *o = objectOf(item);
    if (auto *a = qobject_cast<QAction *>(o)) {
        a->setEnabled(on);
        // Kept beside the action's own state so that isItemEnabled can answer for a hidden action.
        a->setProperty(EnabledProperty, on);
    }
    else if (auto *w = qobject_cast<QWidget *>(o))
        w->setEnabled(on);
}

void MainWindow::setItemVisible(MenuItem item, bool on)
{
    QObject *o = objectOf(item);
    if (auto *a = qobject_cast<QAction *>(o))
        a->setVisible(on);
    else if (auto *w = qobject_cast<QWidget *>(o))
        w->setVisible(on);
}

void MainWindow::setItemChecked(MenuItem item, bool on)
{
    // Icons and plain menu items are passed over silently.
    if (auto *a = qobject_cast<QAction *>(objectOf(item)); a && a->isCheckable())
        a->setChecked(on);
}

void MainWindow::setItemCaption(MenuItem item, const QString &caption)
{
    QObject *o = objectOf(item);
    if (auto *a = qobject_cast<QAction *>(o))
        a->setText(caption);
    else if (auto *l = qobject_cast<QLabel *>(o))
        l->setText(caption);
}

bool MainWindow::isItemEnabled(MenuItem item) const
{
    QObject *o = objectOf(item);
    // An item enabled and then hidden still counts as enabled here, although Qt reports the hidden
    // action as disabled.
    if (auto *a = qobject_cast<QAction *>(o))
        return a->isVisible() ? a->isEnabled() : a->property(EnabledProperty).toBool();
    if (auto *w = qobject_cast<QWidget *>(o))
        return w->isEnabled();
    return false;
}

bool MainWindow::isItemVisible(MenuItem item) const
{
    QObject *o = objectOf(item);
    if (auto *a = qobject_cast<QAction *>(o))
        return a->isVisible();
    // Asks for the icon's own state, which does not depend on whether the main window is on
    // screen.
    if (auto *w = qobject_cast<QWidget *>(o))
        return !w->isHidden();
    return false;
}

bool MainWindow::isItemChecked(MenuItem item) const
{
    auto *a = qobject_cast<QAction *>(objectOf(item));
    return a && a->isChecked();
}

QString MainWindow::itemCaption(MenuItem item) const
{
    QObject *o = objectOf(item);
    if (auto *a = qobject_cast<QAction *>(o))
        return a->text();
    if (auto *l = qobject_cast<QLabel *>(o))
        return l->text();
    return {};
}

// ---- Layout and status strip -------------------------------------------------------------

QRect MainWindow::toPixels(const TwipRect &r) const
{
    // Each value is rounded on its own: 375 twips are 25 pixels, and 144 twips are 9.6, which
    // becomes 10.
    const auto px = [](double tw) { return static_cast<int>(std::lround(tw / TwipsPerPixel)); };
    return QRect(px(r.left), px(r.top), px(r.width), px(r.height));
}

void MainWindow::LayoutMainWindow()
{
    if (!m_surface)
        return;
    MainLayoutInput in;
    in.minimised = isMinimized();
    in.innerWidth = m_surface->width() * TwipsPerPixel;
    in.innerHeight = m_surface->height() * TwipsPerPixel;
    // The size hint gives the style's bar height even while the bar is hidden or not yet laid out.
    // The bar's actual height would feed the last layout back into this one.
    in.scrollBarHeight = m_hsbfile->sizeHint().height() * TwipsPerPixel;
    in.fileBarVisible = !m_hsbfile->isHidden();
    in.liveBarVisible = !m_hsbLive->isHidden();

    // The size of a minimised window says nothing about the plot, so it is kept out of the font
    // choice.
    if (!in.minimised)
        m_fonts->noteLayout(in.innerHeight, in.innerWidth);
    m_plotFontSize = in.minimised ? std::nullopt : m_fonts->plotFontSize(in.innerHeight);
    if (m_plotFontSize && *m_plotFontSize > 0) {
        QFont f = m_plot->font();
        f.setPointSizeF(*m_plotFontSize);
        m_plot->setFont(f);
        // Before the plot takes its new size: its resize redraws in this font already.
        m_peers->PlotFontChanged(*m_plotFontSize);
    }

    // Without a result m_geometry keeps the last real layout, and the strip and click handling go
    // on using it while the window is minimised.
    if (auto g = computeMainLayout(in)) {
        m_geometry = g;
        const QRect bars = toPixels(g->scrollBars);
        // Both bars get the same rectangle; which one is seen depends on their visibility.
        m_hsbfile->setGeometry(bars);
        m_hsbLive->setGeometry(bars);
        m_plot->setGeometry(toPixels(g->plot));
        m_connect->setGeometry(toPixels(g->connect));
        // The connect label carries no words of its own; the link's words are in m_linkWords.
        m_connect->setText(QString());
        m_led->setGeometry(toPixels(g->led));
        m_led->show();
        const auto place = [this, &g](MenuItem name, double left) {
            icon(name)->move(int(std::lround(left / TwipsPerPixel)),
                                                  int(std::lround(g->iconTop / TwipsPerPixel)));
        };
        place(menu::imgON, g->runIconLeft);
        place(menu::imgOFF, g->runIconLeft);
        place(menu::imgLOG, g->logLeft);
        place(menu::shpLT, g->lowTempLeft);
        place(menu::imgAlarm, g->alarmLeft);
        place(menu::imgStopwatch, g->stopwatchLeft);
        place(menu::imgRO, g->readOnlyLeft);
        // The label overlaps the LED's rectangle and has to lie above it to receive the clicks and
        // show the tooltip.
        m_connect->raise();
        // Needs m_geometry and the plot's new size, so it comes after both have been set.
        DoForm1Strings();
    }

    // Runs for a minimised window too, where layoutRedraw passes over the file view.
    switch (layoutRedraw(in.minimised, m_files.FileOpen, !m_hsbLive->isHidden(), m_st.link.LinkLost)) {
    case LayoutRedraw::ScrollFileView: m_peers->ScrollFileView(); break;
    case LayoutRedraw::ScrollLiveView: m_peers->ScrollLiveView(); break;
    case LayoutRedraw::DrawLiveGraph: m_peers->DrawLiveGraph(); break;
    }
    // The redraw shows the large values as their own rule says (printed live, labels only while
    // scrolled back, nothing while polling is stopped); the layout adds none of its own.
    unsetCursor();
}

bool MainWindow::composeStrip()
{
    // Returns whether the composed strip asks for a redraw of the plot. DoForm1Strings acts on
    // that, while showLinkCondition only wants the strip moved and ignores it.
    if (!m_geometry)
        return false;
    const MainLayoutGeometry &g = *m_geometry;
    StripInput in;
    in.x0 = g.stripLeft;
    // The link's words come first; the strip follows them.
    if (m_linkWords && !m_linkWords->isHidden()) {
        m_linkWords->move(int(std::lround(g.stripLeft / TwipsPerPixel)), int(std::lround(g.iconTop / TwipsPerPixel)) - 2);
        // Widths are pixels and the strip counts in twips: words 100 pixels wide push it right by
        // (100 + 8) * 15 = 1620.
        in.x0 += (m_linkWords->width() + 8) * TwipsPerPixel;
    }
    in.rightEdge = g.plot.left + g.plot.width;
    in.numbers = scaleNumbers(m_st.scale.SampleTime, m_st.scale.TimeDivision, m_st.scale.TimeLine);
    in.commPort = m_st.link.CommPort;
    in.startText = generalDateText(m_files.FileOpen ? m_ms.DataStartTime : firstLiveTime());
    const StripResult r = composeStatusStrip(
        in, [this](const QString &t, bool bold) { return m_surface->textWidthTwips(t, bold); });
    // The scale and start texts are also left in the shared window state, so other parts can use
    // the same wording as the strip.
    m_ms.ScaleText = r.scaleText;
    m_ms.StartText = in.startText;
    m_surface->setStrip(r.pieces, g.connect.top);
    return r.trailingRedraw;
}

void MainWindow::DoForm1Strings()
{
    if (!m_geometry)
        return;
    // With a time line of zero there is no scale to draw to, so the redraw is skipped.
    if (composeStrip() && m_st.scale.TimeLine != 0) {
        // A view scrolled back is redrawn where it stands. Otherwise the live graph is drawn,
        // unless a file is open.
        if (!m_hsbLive->isHidden() && m_hsbLive->value() < m_hsbLive->maximum())
            m_peers->ScrollLiveView();
        else if (!m_files.FileOpen)
            m_peers->DrawLiveGraph();
    }
}

void MainWindow::ClickStatusArea(Qt::MouseButton, Qt::KeyboardModifiers, double, double yTwips)
{
    // The status area begins at the connect label's top and reaches down to the edge; presses
    // above it are ignored, as are those before the first layout.
    if (m_geometry && yTwips >= m_geometry->connect.top)
        QuickView();
}

void MainWindow::QuickView()
{
    if (!quickViewAllowed(m_sv.clock.now(), firstLiveTime()))
        return;
    const QStringList lines = quickViewLines(m_st);
    m_lblInfo->setText(lines.join(QLatin1Char('\n')));

    const QFontMetricsF fm(m_lblInfo->font());
    // Width is taken from the third and fifth lines, so quickViewLines must return at least five;
    // the panel's height of 5 * textHeight counts on the same number.
    const double widthPx = std::max(fm.horizontalAdvance(lines[2]), fm.horizontalAdvance(lines[4]))
        + fm.horizontalAdvance(QStringLiteral("  "));
    // A second request closes the open panel.
    if (m_lblInfo->isVisible()) {
        m_lblInfo->hide();
        return;
    }
    const double plotH = m_plot->height();
    const double plotW = m_plot->width();
    const int left = int(std::lround(2.0 / 100.0 * plotW));
    const double bottom = 101.0 / 105.0 * plotH; // the plot's y = 0 line
    const double textHeight = fm.height();
    // A plot without height would make pxPerUnit zero and the division for the steps impossible,
    // so the panel opens at full size without unrolling.
    if (plotH <= 0) {
        m_lblInfo->setGeometry(left, 0, int(widthPx), int(5 * textHeight));
        m_lblInfo->show();
        return;
    }
    const double pxPerUnit = plotH / 105.0;
    QLabel *info = m_lblInfo;
    // Starts with no height on the base line, from where the steps raise its top edge.
    info->setGeometry(left, int(bottom), int(widthPx), 0);
    info->show();
    info->raise();
    // Unrolls upward from the bottom line, a step every short pause, as an animation: nothing
    // waits for it, and a close while it runs ends it.
    const std::vector<double> steps = quickViewSteps(5 * textHeight / pxPerUnit);
    // An earlier unroll still running would go on setting the panel's geometry against the new
    // one.
    if (m_unroll)
        m_unroll->stop();
    // Being a child of the label, the animation goes when the label goes.
    auto *unroll = new QVariantAnimation(info);
    m_unroll = unroll;
    unroll->setStartValue(0);
    unroll->setEndValue(int(steps.size()));
    // The value runs evenly from 0 to the number of steps: ten steps take 500 ms, one for each 50
    // ms.
    unroll->setDuration(int(steps.size()) * QuickViewStepMs);
    connect(unroll, &QVariantAnimation::valueChanged, info, [=](const QVariant &value) {
        const int done = value.toInt();
        // The panel was closed while unrolling, so the rest of the steps are dropped.
        if (info->isHidden()) {
            unroll->stop();
            return;
        }
        if (done <= 0)
            return;
        // The value counts finished steps, so value 3 reads steps[2]. Top and height both come
        // from hp, which keeps the lower edge on the base line.
        const double hp = steps[size_t(std::min(done, int(steps.size()))) - 1] * pxPerUnit;
        info->setGeometry(left, int(std::lround(bottom - hp)), int(std::ceil(widthPx)), int(std::lround(hp)));
    });
    unroll->start(QAbstractAnimation::DeleteWhenStopped);
}

void MainWindow::sizeNoteBox()
{
    const QFontMetricsF fm(m_plot->font());
    // Wide enough for this sample line and fifteen lines high, in the plot's font at the time of
    // the call. A later font change does not resize the box.
    m_rtbNote->resize(int(std::ceil(fm.horizontalAdvance(
                          QStringLiteral("39693.636701 *SN# 0802286, SV# 503i, Units: C")))),
                      int(std::ceil(15 * fm.height())));
}

double MainWindow::firstLiveTime() const
{
    // Zero stands for having no sample source; the strip and QuickView pass it on as it is.
    return m_samples ? m_samples->firstLiveTime() : 0;
}

void MainWindow::refreshCaption()
{
    setWindowTitle(mainCaption(m_ms, m_files));
}

void MainWindow::placeAtPlotTopRight(QWidget *w, const QString &reserveText)
{
    // Measured in this window's font. With a plot 1000 pixels wide, a window of 300 and a reserve
    // of 20, the left edge comes 680 pixels from the surface's own.
    const int reserve = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(reserveText)));
    const QPoint origin = m_surface->mapToGlobal(QPoint(0, 0));
    // 800 twips are 53.3 pixels, so the window sits 53 pixels below the surface's top.
    const int top = int(std::lround(800 / TwipsPerPixel));
    w->move(origin + QPoint(m_plot->width() - w->frameGeometry().width() - reserve, top));
}

// ---- Icons and timers --------------------------------------------------------------------

void MainWindow::alarmHovered()
{
    // Holding the icon still lets the operator hit it.
    m_timers.tmrAlarm().stop();
    StatusIcon *alarm = icon(menu::imgAlarm);
    alarm->show();
    alarm->setToolTip(QStringLiteral("Alarm Set"));
}

void MainWindow::blinkAlarm()
{
    StatusIcon *alarm = icon(menu::imgAlarm);
    // Each tick flips the icon's own state, so at 300 ms a tick one full blink takes 600 ms.
    alarm->setVisible(alarm->isHidden());
}

// ---- Window events -----------------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent *e)
{
    // True from QueryUnload means that the close is refused. It is given 1 for the Exit item and 0
    // for other closes, and Unload follows only once the close is accepted.
    if (m_peers->QueryUnload(m_closeFromCode ? 1 : 0)) {
        e->ignore();
        return;
    }
    e->accept();
    m_peers->Unload();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_picture1 && e->type() == QEvent::MouseButtonPress) {
        m_picture1->hide();
        // The press is used up here, so the picture does not handle it as well.
        return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

void MainWindow::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    // Minimising and restoring change what the layout may place, and need not resize the surface,
    // which is the other way a layout is started.
    if (e->type() == QEvent::WindowStateChange)
        LayoutMainWindow();
}

} // namespace kv
