#include "advanced/advancedsettingswindow.h"
#include "advanced/advancedpages.h"
#include "advanced/calibrationpage.h"
#include "advanced/setuppage.h"
#include "advanced/tunepage.h"
#include "link/settingkeys.h"
#include "windows/named.h"
#include "link/formnames.h"

#include "platform/appinfo.h"
#include "platform/clock.h"
#include "windows/leavecommitedit.h"
#include "windows/toolwindow.h"
#include "link/controllermemory.h"
#include "link/conversions.h"
#include "link/door.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "platform/eventpump.h"
#include "link/linkinterfaces.h"
#include "platform/paths.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "link/unitwrite.h"
#include "platform/settingsstore.h"
#include "windows/windowlife.h"
#include "platform/pollingoff.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace kv {

namespace {

constexpr int KillMeSeconds = 300;
constexpr qint64 ProbeLimitMs = 5000;

} // namespace

// The pages' place: as large as the page shown, scrolling only where the screen has less room.
class PageScroll : public QScrollArea {
public:
    explicit PageScroll(QWidget *parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
    }
    // What the window around the pages takes of the screen: its tabs, margins, title bar and the
    // owner's menu bar above.
    void setRoomTaken(QSize taken) { m_taken = taken; }

    // The screen has room for the whole page: no scroll bar, not even one left from a taller page.
    bool pageFits() const { return !widget() || widget()->sizeHint().height() <= room().height(); }
    void followPage()
    {
        setVerticalScrollBarPolicy(pageFits() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        updateGeometry();
    }

    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        QSize s = widget()->sizeHint();
        if (!pageFits())
            s.rwidth() += verticalScrollBar()->sizeHint().width();
        return s.boundedTo(room());
    }

private:
    QSize room() const
    {
        const QScreen *s = screen();
        return s ? s->availableGeometry().size() - m_taken : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }

    QSize m_taken;
};

AdvancedSettingsWindow::AdvancedSettingsWindow(const BackdoorParts &parts, UnitIdentifier *identifier, Hooks hooks,
                                               QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint),
      m_p(parts), m_identifier(identifier), m_hooks(std::move(hooks)),
      m_options(m_hooks.options ? *m_hooks.options : m_plainOptions), m_limits(m_p),
      m_bits(m_p, parts.services.dialogs), m_values(m_p, parts.services.dialogs, identifier),
      m_faults(m_p, parts.services.dialogs, m_values),
      m_programOptions(m_options, parts.services.settings, parts.audit, parts.services.dialogs),
      m_terminal(m_p, m_s, m_hooks.rawLink, serviceAccessCode(parts.services.settings)),
      m_tune(m_p, parts.services.dialogs, m_values), m_cal(m_p, m_s, m_hooks.calibration), m_export(m_p)
{
    hooks::report("AdvancedSettingsWindow", m_hooks.missing());
    setObjectName(formName(form::Backdoor));
    // Closing commits what the operator typed into the box being edited, once.
    WindowLife::of(this)->closeCommitsTyping();
    setWindowTitle(QStringLiteral("Advanced Settings"));
    buildPages();
    openingSequence();
}

AdvancedSettingsWindow::~AdvancedSettingsWindow()
{
    // A refresh or a terminal loop still running stops at its next check.
    m_s.CancelForm = true;
    // QWidget's own destructor hides the window, which takes the focus from a box; by then this
    // window's members are gone, so no box may commit into them.
    const QList<QWidget *> children = findChildren<QWidget *>();
    for (QWidget *w : children) {
        w->disconnect(this);
        for (QWidget *page : m_pages)
            w->disconnect(page);
    }
}

QString AdvancedSettingsWindow::FormatStr(QString &tranString) { return kv::FormatStr(tranString); }

// ---- Building ---------------------------------------------------------------------------------

void AdvancedSettingsWindow::buildPages()
{
    auto *outer = new QVBoxLayout(this);
    // The window is the size of what it shows, whatever the page; the person does not resize it.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("TabStrip1"));
    m_tabs->setFocusPolicy(Qt::StrongFocus);
    // A tab as wide as its caption, also when only "Security" is left.
    m_tabs->setExpanding(false);
    for (const char *caption : BackdoorTabCaptions)
        m_tabs->addTab(QLatin1String(caption));
    m_tabs->installEventFilter(this);
    outer->addWidget(m_tabs);
    m_stack = new QStackedWidget(this);
    // On a small screen the pages scroll rather than push the window off it.
    m_scroll = new PageScroll(this);
    m_scroll->setWidget(m_stack);
    outer->addWidget(m_scroll);
    const QMargins m = outer->contentsMargins();
    m_scroll->setRoomTaken(QSize(m.left() + m.right() + 16,
                               m.top() + m.bottom() + outer->spacing() + m_tabs->sizeHint().height() + 90));

    QWidget *const window = this;
    auto *setup = new SetupPage(window, m_p, m_s, m_values, m_bits, m_programOptions, m_stack);
    m_setup = setup;
    m_limitsPage = new LimitsPage(window, m_limits, m_stack);
    m_faultPage = new FaultLabelsPage(window, m_faults, m_stack);
    m_comTest = new ComTestPage(window, m_p, m_terminal, [this] { ShowServiceFields(); }, m_stack);
    m_tunePages = {new TunePage(window, m_tune, false, m_stack), new TunePage(window, m_tune, true, m_stack)};
    m_tunePages[0]->pairWith(m_tunePages[1]);
    m_tunePages[1]->pairWith(m_tunePages[0]);
    m_calPage = new CalibrationPage(window, m_cal, m_stack);
    m_pages = {new SettingsPage(PageSecurity, window, m_stack), new SettingsPage(PageUserAccess, window, m_stack),
               m_setup, m_limitsPage, m_tunePages[0], m_faultPage, m_calPage, m_comTest, m_tunePages[1]};
    // The user pages are filled later by their owner.
    new QVBoxLayout(m_pages[PageSecurity]);
    new QVBoxLayout(m_pages[PageUserAccess]);
    for (SettingsPage *page : m_pages) {
        m_stack->addWidget(page);
        connect(page, &SettingsPage::backgroundDoubleClicked, this, [this] { m_setup->toggleExport(); });
        // Hidden until the service mode shows them, once every page is built.
        page->showServiceFields(false);
    }
    // A page shorter than the tallest keeps its rows together at its top, not spread apart. The
    // user pages, filled later, do so themselves.
    for (QWidget *page : m_pages) {
        if (page == m_pages[PageSecurity] || page == m_pages[PageUserAccess])
            continue;
        if (auto *box = qobject_cast<QBoxLayout *>(page->layout()))
            box->addStretch(1);
        else if (auto *grid = qobject_cast<QGridLayout *>(page->layout()))
            grid->setRowStretch(grid->rowCount(), 1);
    }
    connect(setup, &SetupPage::refreshAsked, this, [this] { RefreshAll(); });
    connect(setup, &SetupPage::exportAsked, this, [this] { ExportSettings(); });

    connect(m_tabs, &QTabBar::currentChanged, this, [this] { ShowSettingsPage(); });
    m_killMe.setObjectName(QStringLiteral("tmrKillMe"));
    queueOwnWork(&m_killMe, this, [this] { AutoCloseTick(); });
}

QTimer &AdvancedSettingsWindow::LongTimer1() { return m_calPage->LongTimer1(); }

void AdvancedSettingsWindow::CalibrationTick() { m_calPage->CalibrationTick(); }

ExportFields AdvancedSettingsWindow::exportFields() const
{
    ExportFields f;
    m_setup->fillExport(f);
    m_limitsPage->fillExport(f);
    m_faultPage->fillExport(f);
    return f;
}

QString AdvancedSettingsWindow::ExportSettings()
{
    const WindowHandler talking(this);
    return m_export.ExportSettings(exportFields(), documentsPath());
}

// ---- Opening ----------------------------------------------------------------------------------

void AdvancedSettingsWindow::openingSequence()
{
    SettingsStore &settings = m_p.services.settings;
    m_s.CalTickCount = 15;
    m_killMe.start(KillMeSeconds * 1000);
    m_hooks.loadUserAccess();
    m_hooks.prepareUserPages(*this);

    const bool mainOpen = m_hooks.mainWindowOpen();
    if (!mainOpen) {
        while (m_tabs->count() > 2)
            m_tabs->removeTab(m_tabs->count() - 1);
        m_hooks.serveBeforeLogin();
    }
    if (m_hooks.takeUsersLoading()) {
        while (m_tabs->count() > 1)
            m_tabs->removeTab(m_tabs->count() - 1);
        if (auto *slider = findChild<QWidget *>(QStringLiteral("Slider1")))
            slider->setProperty("maximum", 2);
    }
    {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(0);
    }
    ShowSettingsPage();
    if (mainOpen && m_tabs->count() >= 3)
        selectTab(3);

    const QString zero = settings.get(QStringLiteral("LowRef"));
    if (zero.isEmpty())
        m_calPage->showReferences(QStringLiteral("03.9"), QStringLiteral("63.9"));
    else
        m_calPage->showReferences(zero, settings.get(QStringLiteral("HighRef")));
    m_calPage->LongTimer1().start();

    if (!(m_p.state.unit.CMSupport && m_p.state.link.LinkOK))
        m_setup->giveOptionsWholePage();

    if (const auto n = settings.getWhole(settingkey::FilterNumPoints); n && *n >= INT_MIN && *n <= INT_MAX)
        m_options.setFilterNumPoints(static_cast<int>(*n));
    if (m_options.FilterNumPoints() == 0)
        m_options.setFilterNumPoints(3);
    m_setup->showFilter(m_options.FilterNumPoints());
}

void AdvancedSettingsWindow::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (!m_firstShow)
        return;
    m_firstShow = false;
    // The unit is read once the window is up, not inside the menu command that opened it.
    // Opened inside a poll exchange, it reads once that exchange has ended.
    queueOwnWork(this, [this] {
        if (m_hooks.mainWindowOpen())
            readOnOpen();
        activateWindow();
        // The COM test page starts from what the unit sends from now on. (The window's own tests
        // build it without that page's link.)
        if (m_hooks.rawLink)
            m_hooks.rawLink->discardPendingReply();
    });
}

int AdvancedSettingsWindow::shownPage() const { return m_stack->currentIndex(); }

void AdvancedSettingsWindow::selectTab(int tabIndex)
{
    if (tabIndex < 1 || tabIndex > m_tabs->count())
        return;
    if (m_tabs->currentIndex() == tabIndex - 1)
        ShowSettingsPage();
    else
        m_tabs->setCurrentIndex(tabIndex - 1);
}

void AdvancedSettingsWindow::ShowSettingsPage()
{
    const int tab = m_tabs->currentIndex() + 1;
    const bool unitAnswers = m_p.state.unit.CMSupport && m_p.state.link.LinkOK;
    const int page = BackdoorSession::pageForTab(tab, shownPage(), unitAnswers, m_p.state.unit.PanelVersion);
    // Only the page shown takes room: the window is the size of what it shows.
    for (int i = 0; i < BackdoorPageCount; ++i) {
        const auto policy = i == page ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        m_pages[i]->setSizePolicy(policy, policy);
    }
    m_stack->setCurrentIndex(page);
    fitToPage();
}

// The window's own code changed what it shows: its fixed size follows at once, before the window
// manager or a test sees it.
void AdvancedSettingsWindow::fitToPage()
{
    m_scroll->followPage();
    layout()->invalidate();
    layout()->activate();
}

void AdvancedSettingsWindow::CollectServiceCode(QChar c)
{
    if (m_terminal.TabStripKeys(QString(c)))
        openServiceCode();
}

void AdvancedSettingsWindow::openServiceCode()
{
    if (auto *ct = findChild<QWidget *>(QStringLiteral("frmCT")))
        ct->show();
    m_hooks.showConfigurationWindow();
}

void AdvancedSettingsWindow::ShowServiceFields()
{
    m_s.ServiceMode = true;
    for (SettingsPage *page : m_pages)
        page->showServiceFields(true);
    m_setup->enterServiceMode();
    m_hooks.serviceModeShown(*this);
    fitToPage();
}

void AdvancedSettingsWindow::AutoCloseTick()
{
    const WindowHandler talking(this);
    if (TimedMsgBox(m_p.services.dialogs,
                    QStringLiteral("The Advanced Settings window is closing. Click cancel if you wish for it to remain "
                                   "open."),
                    10, int(Msg::OkCancel) | Msg::Information, QString::fromLatin1(AppTitle))
        != Msg::Cancel)
        close();
}

// ---- Events -----------------------------------------------------------------------------------

bool AdvancedSettingsWindow::eventFilter(QObject *obj, QEvent *e)
{
    // Only the keys typed on the tab strip; every other event passes untouched.
    if (obj == m_tabs && e->type() == QEvent::KeyPress) {
        const WindowHandler talking(this);
        if (m_terminal.TabStripKeys(static_cast<QKeyEvent *>(e)->text()))
            openServiceCode();
    }
    return QWidget::eventFilter(obj, e);
}

void AdvancedSettingsWindow::closeEvent(QCloseEvent *e)
{
    // When a close acts (behind the entries given here, never inside an exchange's wait) is the
    // window's close rule's; by the time it arrives here the window goes. It writes nothing but
    // what a running calibration left raised in the panel.
    SettingsStore &settings = m_p.services.settings;
    m_s.BackDoorIsTalking = true;
    m_s.CancelForm = true;
    m_s.CalEventActive = false;
    settings.save(QStringLiteral("LowRef"), m_calPage->zeroReference());
    settings.save(QStringLiteral("HighRef"), m_calPage->spanReference());
    for (int i = 0; i < 4; ++i)
        settings.save(QStringLiteral("UserAccess%1").arg(i), m_p.state.user.UserAccess[i]);
    if (!m_hooks.mainWindowOpen())
        m_hooks.showLoginWindow();
    else if (!m_p.state.link.CommStopped && m_s.CalStarted)
        m_cal.ClearCalStrobe();
    m_s.BackDoorIsTalking = false;
    // Released: the next opening builds a new window with fresh state. A handler still running
    // holds the deletion until it returns.
    setAttribute(Qt::WA_DeleteOnClose);
    e->accept();
}

// ---- Reading the unit -------------------------------------------------------------------------

bool AdvancedSettingsWindow::tellIfUnreachable()
{
    if (!LinkRefusesToSend(m_p.state.link))
        return false;
    TellWriteOutcome(m_p.services.dialogs, WriteOutcome::NotSent, QStringLiteral("Tavik"));
    return true;
}

void AdvancedSettingsWindow::readOnOpen()
{
    if (m_s.BackDoorIsTalking || tellIfUnreachable())
        return;
    readAll(this, nullptr, nullptr);
}

void AdvancedSettingsWindow::RefreshAll()
{
    Clock &clock = m_p.services.clock;
    const qint64 now = clock.elapsedMs();
    // A second refresh would overlap the first (the opening's included), and its end would unmute
    // the handlers while the first still sets controls: ignored for the whole run, not only during
    // the probe.
    if (m_s.IsLoading.standing() || m_s.BackDoorIsTalking
        || (m_s.RefreshStart && now - *m_s.RefreshStart < ProbeLimitMs))
        return;
    if (tellIfUnreachable())
        return;
    refresh(this);
}

QCoro::Task<> AdvancedSettingsWindow::refresh(QPointer<AdvancedSettingsWindow> w)
{
    // Up to its first exchange this runs in the person's handler, where its holds are taken.
    // The window's opening refresh and the button's are one command: a press while it runs or
    // waits is ignored.
    const WindowHandler talking(w, command::cmdRefresh);
    if (!talking)
        co_return;
    // What the person gives meanwhile runs after it; its Esc and close box end it at its next step.
    const EventPump::AwaitedAction sequence;
    PollingOff polling(w->m_p.timer1(), PollingOff::StartAtEnd);
    BusyPointer::Hold busy;
    w->m_s.IsLoading = true;
    co_await readAll(w, &polling, &sequence);
    co_await sequence.goOn();
    // Gone with its window or with the program, it leaves polling off to whoever comes next.
    if (!w || w->m_p.services.pump.shuttingDown()) {
        polling.keepOff();
        co_return;
    }
    w->m_s.IsLoading = false;
    polling.startPolling();
    busy.show(false);
}

QCoro::Task<> AdvancedSettingsWindow::turnToShow(const EventPump::AwaitedAction *action)
{
    if (action)
        co_await action->goOn();
    else
        co_await EventPump::OwnTurn{};
}

QCoro::Task<bool> AdvancedSettingsWindow::readAll(QPointer<AdvancedSettingsWindow> w, PollingOff *polling,
                                                  const EventPump::AwaitedAction *action)
{
    const Door door = Door::Awaited;
    const BackdoorParts parts = w->m_p;
    Clock &clock = parts.services.clock;
    // A close given between two reads ends the reads there.
    const auto gone = [&w] { return !w || w->cancelled(); };
    // A link that sends nothing fails every ask at once: asking again until the probe's time runs
    // out would only spin.
    const auto unreachable = [&parts] { return LinkRefusesToSend(parts.state.link); };
    // Polling waits while the window talks: no cycle between two of its reads.
    w->m_s.BackDoorIsTalking = true;
    w->m_s.RefreshStart = clock.elapsedMs();
    const qint64 probeStart = *w->m_s.RefreshStart;
    for (;;) {
        const bool answered = co_await UnitRefresh::answers(parts, door);
        if (gone())
            co_return false;
        if (answered || unreachable() || clock.elapsedMs() - probeStart >= ProbeLimitMs)
            break;
    }
    w->m_s.RefreshStart.reset();

    bool completed = true;
    for (const RefreshStep &step : RefreshSteps) {
        // Lost or stopped on the way: the reads left would each come back empty at once and blank
        // the boxes they fill.
        if (w->tellIfUnreachable()) {
            completed = false;
            break;
        }
        if (gone())
            co_return false;
        if (step.cancelFirst && w->cancelled()) {
            completed = false;
            break;
        }
        if (step.shows == RefreshStep::SerialNumber && polling)
            polling->holdAgain(); // a box's handler before may have switched polling on again
        const RefreshValue v = co_await UnitRefresh::read(parts, door, step);
        co_await turnToShow(action);
        if (gone())
            co_return false;
        w->m_s.IsLoading = true;
        if (step.shows != RefreshStep::ControlMode) {
            w->showRefreshed(step, v);
            w->m_s.IsLoading = false;
            continue;
        }
        // The unit's mode selects its options on the tune pages; the menus they bring up are read here.
        const std::vector<TunePage::MenuRead> menus = TunePage::showUnitMode(*w->m_tunePages[0], *w->m_tunePages[1], v.text);
        w->m_s.IsLoading = false;
        for (const TunePage::MenuRead &menu : menus) {
            const QString mask = co_await TuneMenu::readMask(parts, door, menu.mode);
            co_await turnToShow(action);
            if (gone())
                co_return false;
            w->m_s.IsLoading = true;
            menu.page->showMenu(menu.mode, mask);
            w->m_s.IsLoading = false;
        }
    }
    if (completed) {
        w->m_s.IsLoading = true;
        w->m_setup->refreshOption(ProgramOption::ConPrompt);
        w->m_s.IsLoading = false;
        if (!unreachable()) {
            const std::array<QString, 4> words = co_await UnitRefresh::boardWords(parts, door);
            co_await turnToShow(action);
            if (gone())
                co_return false;
            w->m_boardWords = words;
        }
    }
    w->m_s.BackDoorIsTalking = false;
    co_return true;
}

void AdvancedSettingsWindow::showRefreshed(const RefreshStep &step, const RefreshValue &v)
{
    const int i = step.index;
    switch (step.shows) {
    case RefreshStep::PageOptions: {
        for (const char *name : {"frmTKS", "frmOCS", "frmSAC", "frmSL", "frmTM", "frmFL", "frmRC", "frmCT"})
            if (auto *w = findChild<QWidget *>(QLatin1String(name)))
                w->show();
        m_setup->showButtons();
        const char *regen[] = {"optNever", "optMonth", "optYear"};
        if (const int r = m_p.state.user.ATRegen; r >= 0 && r <= 2)
            if (auto *o = findChild<QRadioButton *>(QLatin1String(regen[r])))
                o->setChecked(true);
        if (auto *l = findChild<QLabel *>(QStringLiteral("lblATLogFile")))
            l->setText(QStringLiteral("Current audit trail file: \n") + m_p.state.user.AuditFile);
        for (ProgramOption id : {ProgramOption::Prompt, ProgramOption::ClosePrompt, ProgramOption::AutoName,
                                 ProgramOption::SegNotes, ProgramOption::AutoDryPoll, ProgramOption::FindAllTaviks,
                                 ProgramOption::Filter})
            m_setup->refreshOption(id);
        break;
    }
    case RefreshStep::Bits:
        m_setup->showBits(v.ticks);
        break;
    case RefreshStep::SerialNumber:
        m_setup->showSerialNumber(v.text);
        break;
    case RefreshStep::Offset:
        m_setup->showOffset(qint16(v.number));
        break;
    case RefreshStep::FirmwareVersion:
        m_setup->showFirmwareVersion(v.text);
        break;
    case RefreshStep::Value:
        m_setup->showValue(i, v.text);
        break;
    case RefreshStep::UartCounter:
        m_setup->showUartCounter(v.number);
        break;
    case RefreshStep::LinkOptions:
        m_setup->showBoardSerial(m_p.state.unit.BoardSN);
        m_setup->refreshOption(ProgramOption::OTComm);
        m_setup->refreshOption(ProgramOption::FileEncryption);
        m_setup->refreshOption(ProgramOption::AutoReadOnly);
        break;
    case RefreshStep::ControlMode: // its tune menus are reads of their own (readAll)
        break;
    case RefreshStep::FaultText:
        m_faultPage->showFault(i, v.text);
        break;
    case RefreshStep::AppendLabels:
        m_faultPage->showAppendLabels();
        break;
    case RefreshStep::Limit:
        m_limitsPage->showLimit(i, v.text);
        break;
    }
}

} // namespace kv
