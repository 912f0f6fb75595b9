#include "advanced/advancedsettingswindow.h"
#include "link/settingkeys.h"
#include "windows/named.h"
#include "link/formnames.h"

#include "platform/appinfo.h"
#include "platform/clock.h"
#include "windows/leavecommitedit.h"
#include "windows/toolwindow.h"
#include "link/controllermemory.h"
#include "link/conversions.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "platform/eventpump.h"
#include "link/linkinterfaces.h"
#include "platform/paths.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "windows/toolwindow.h"
#include "windows/windowlife.h"
#include "platform/pollingoff.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextEdit>
#include <QVBoxLayout>
#include <vector>

namespace kv {

namespace {

constexpr int KillMeSeconds = 300;
constexpr qint64 ProbeLimitMs = 5000;

} // namespace

AdvancedSettingsWindow::AdvancedSettingsWindow(const BackdoorParts &parts, UnitIdentifier *identifier, Hooks hooks,
                                               QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint),
      m_p(parts), m_identifier(identifier), m_hooks(std::move(hooks)),
      m_options(m_hooks.options ? *m_hooks.options : m_plainOptions), m_limits(m_p),
      m_bits(m_p, parts.services.dialogs), m_refresh(m_p), m_values(m_p, parts.services.dialogs, identifier),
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
    for (QWidget *w : children)
        w->disconnect(this);
}

QString AdvancedSettingsWindow::FormatStr(QString &tranString) { return kv::FormatStr(tranString); }

// ---- Building ---------------------------------------------------------------------------------

void AdvancedSettingsWindow::buildPages()
{
    auto *outer = new QVBoxLayout(this);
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
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_stack);
    outer->addWidget(m_scroll);
    for (int i = 0; i < BackdoorPageCount; ++i) {
        auto *page = new QWidget(m_stack);
        page->setObjectName(QStringLiteral("ChoiceFrame%1").arg(i));
        page->installEventFilter(this);
        if (i == PageSecurity || i == PageUserAccess)
            new QVBoxLayout(page); // filled by the user pages' owner
        m_stack->addWidget(page);
        m_pages[i] = page;
    }
    buildSetupPage(m_pages[PageSetup]);
    buildLimitsPage(m_pages[PageSpLimits]);
    buildFaultPage(m_pages[PageFaultLabels]);
    buildComTestPage(m_pages[PageComTest]);
    buildTunePage(m_pages[PageTuneMenu], false);
    buildTunePage(m_pages[PageTuneMenu2], true);
    buildCalibrationPage(m_pages[PageCalibration]);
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
    // Once every page is built, so that no service field of a later page escapes.
    for (QWidget *w : std::as_const(m_serviceFields))
        w->hide();

    connect(m_tabs, &QTabBar::currentChanged, this, [this] { ShowSettingsPage(); });
    m_killMe.setObjectName(QStringLiteral("tmrKillMe"));
    OnTimerWhenLinkFree(&m_killMe, this, m_p.services.pump, [this] { AutoCloseTick(); });
}

ExportFields AdvancedSettingsWindow::exportFields() const
{
    ExportFields f;
    f.sn = m_txtSN->text();
    f.sv = m_txtSV->text();
    f.offset = m_txtOffset->text();
    f.awsp = m_valueBoxes[0]->text();
    f.ltsp = m_valueBoxes[1]->text();
    f.ltdb = m_valueBoxes[2]->text();
    f.ltSetPoint = m_valueBoxes[3]->text();
    f.ltOffset = m_valueBoxes[4]->text();
    f.aspHL = m_limitBoxes[0]->text();
    f.aspLL = m_limitBoxes[1]->text();
    f.wspHL = m_limitBoxes[2]->text();
    f.wspLL = m_limitBoxes[3]->text();
    f.rhspHL = m_limitBoxes[4]->text();
    f.rhspLL = m_limitBoxes[5]->text();
    f.cwspHL = m_limitBoxes[6]->text();
    f.cwspLL = m_limitBoxes[7]->text();
    for (int i = 0; i < 5; ++i)
        f.faults[i] = m_faultBoxes[i]->text();
    f.fwsp = m_bitBoxes.at(OptionBit::FWSP)->isChecked();
    f.rtdCal = m_bitBoxes.at(OptionBit::H20)->isChecked();
    f.standby = m_bitBoxes.at(OptionBit::Stby)->isChecked();
    f.autoMode = m_bitBoxes.at(OptionBit::Auto)->isChecked();
    return f;
}

QString AdvancedSettingsWindow::ExportSettings()
{
    const WindowHandler talking(this);
    return m_export.ExportSettings(exportFields(), documentsPath());
}

void AdvancedSettingsWindow::setAppendLabels(const QString &base)
{
    for (QLabel *l : m_append)
        l->setText(FaultAppendText(base));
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
    // A page no tab reaches any more takes no room: the window is as wide as the pages it shows.
    for (int i = 0; i < BackdoorPageCount; ++i) {
        const bool reached = i < m_tabs->count() || (i == PageTuneMenu2 && m_tabs->count() > PageTuneMenu);
        if (!reached)
            m_pages[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
    {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(0);
    }
    ShowSettingsPage();
    if (mainOpen && m_tabs->count() >= 3)
        selectTab(3);

    m_txtZero->setText(settings.get(QStringLiteral("LowRef")));
    m_txtSpan->setText(settings.get(QStringLiteral("HighRef")));
    if (m_txtZero->text().isEmpty()) {
        m_txtZero->setText(QStringLiteral("03.9"));
        m_txtSpan->setText(QStringLiteral("63.9"));
    }
    m_longTimer1.start();

    const bool unitAnswers = m_p.state.unit.CMSupport && m_p.state.link.LinkOK;
    if (!unitAnswers) {
        // Without a unit that answers, the program's own options take the whole page.
        if (auto *grid = qobject_cast<QGridLayout *>(m_pages[PageSetup]->layout())) {
            grid->removeWidget(m_frmVntl);
            grid->addWidget(m_frmVntl, 0, 0, 4, 2);
            m_frmVntl->setAutoFillBackground(true);
            m_frmVntl->raise();
        }
    }

    if (const auto n = settings.getWhole(settingkey::FilterNumPoints); n && *n >= INT_MIN && *n <= INT_MAX)
        m_options.setFilterNumPoints(static_cast<int>(*n));
    if (m_options.FilterNumPoints() == 0)
        m_options.setFilterNumPoints(3);
    m_txtFilter->setText(QString::number(m_options.FilterNumPoints()));
    setFixedSize(fittedSize());
}

QSize AdvancedSettingsWindow::fittedSize() const
{
    // As large as the pages need, but no larger than the screen leaves room for.
    const QMargins m = layout()->contentsMargins();
    // The pages its tabs still reach: a window left with the Security tab alone is as large as
    // that page.
    QSize pages;
    for (int t = 0; t < m_tabs->count(); ++t) {
        pages = pages.expandedTo(m_pages[t]->sizeHint());
        if (t == PageTuneMenu)
            pages = pages.expandedTo(m_pages[PageTuneMenu2]->sizeHint());
    }
    QSize natural(std::max(pages.width(), m_tabs->sizeHint().width()) + m.left() + m.right(),
                  m_tabs->sizeHint().height() + layout()->spacing() + pages.height() + m.top() + m.bottom());
    if (const QScreen *s = screen()) {
        // Room for the title bar and borders, and for the owner's menu bar above.
        const QSize room = s->availableGeometry().size() - QSize(16, 90);
        if (natural.height() > room.height())
            natural.setWidth(natural.width() + m_scroll->verticalScrollBar()->sizeHint().width());
        natural = natural.boundedTo(room);
    }
    return natural;
}

void AdvancedSettingsWindow::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (!m_firstShow)
        return;
    m_firstShow = false;
    // Placed centred on the screen by the program's tool-window placement, below the main menu.
    // The unit is read once the window is up, not inside the menu command that opened it.
    // Opened inside a poll exchange, it reads once that exchange has ended.
    WhenLinkFree(this, m_p.services.pump, [this] {
        if (m_hooks.mainWindowOpen())
            RefreshAll();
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
    m_stack->setCurrentIndex(BackdoorSession::pageForTab(tab, shownPage(), unitAnswers, m_p.state.unit.PanelVersion));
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

void AdvancedSettingsWindow::showTerminalBox(const ServiceTerminal::BoxChange &change)
{
    if (change.look == ServiceTerminal::BoxChange::CodeEntry)
        m_txtTXD->setStyleSheet(QStringLiteral("background-color: yellow;"));
    if (change.clear)
        m_txtTXD->clear();
    if (change.look == ServiceTerminal::BoxChange::CodeEntry)
        m_txtTXD->setEchoMode(QLineEdit::Password); // typed unseen, as any password
    else if (change.look == ServiceTerminal::BoxChange::Plain)
        m_txtTXD->setStyleSheet(QString());
    if (change.echoShown)
        m_txtTXD->setEchoMode(QLineEdit::Normal);
    if (change.text)
        m_txtTXD->setText(*change.text);
    if (change.showServiceFields)
        ShowServiceFields();
    if (change.cursorToEnd)
        m_txtTXD->end(false);
}

void AdvancedSettingsWindow::ShowServiceFields()
{
    m_s.ServiceMode = true;
    for (QWidget *w : std::as_const(m_serviceFields))
        w->show();
    m_lblSN->hide();
    m_lblSV->hide();
    m_hooks.serviceModeShown(*this);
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

void AdvancedSettingsWindow::setBusy(bool on)
{
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
}

// ---- Events -----------------------------------------------------------------------------------

bool AdvancedSettingsWindow::eventFilter(QObject *obj, QEvent *e)
{
    const WindowHandler talking(this);
    if (obj == m_tabs && e->type() == QEvent::KeyPress) {
        if (m_terminal.TabStripKeys(static_cast<QKeyEvent *>(e)->text()))
            openServiceCode();
        return false;
    }
    if (obj == m_txtTXD) {
        if (e->type() == QEvent::KeyPress) {
            const auto change = m_terminal.KeyPressed(static_cast<QKeyEvent *>(e)->text(), m_txtTXD->text());
            showTerminalBox(change);
            if (!change.keyGoesIn)
                return true;
        } else if (e->type() == QEvent::MouseButtonPress) {
            showTerminalBox(ServiceTerminal::BoxPressed(m_txtTXD->text()));
            // Not inside Qt's own mouse handling, nor inside another exchange: the loop runs until
            // the box loses the focus.
            EventPump::runWhenFree(this, [this] {
                m_terminal.EchoTerminal(true, [this](const QByteArray &got) {
                    m_lblDisplay->moveCursor(QTextCursor::End);
                    m_lblDisplay->insertPlainText(QString::fromLatin1(got));
                    m_lblDisplay->moveCursor(QTextCursor::End);
                });
            });
        }
    }
    if (obj == m_lblDisplay && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(e)->text() == QString(QChar(3))) {
        m_lblDisplay->clear();
        return true;
    }
    if (e->type() == QEvent::MouseButtonDblClick) {
        for (QWidget *p : m_pages)
            if (obj == p) {
                // Only the page's own background: a double-click that a control or an inner
                // frame left unhandled arrives here too.
                if (p->childAt(static_cast<QMouseEvent *>(e)->position().toPoint()))
                    return false;
                m_cmdExport->setVisible(m_cmdExport->isHidden());
                return true;
            }
    }
    if (e->type() == QEvent::MouseButtonPress) {
        if (auto *box = qobject_cast<QCheckBox *>(obj)) {
            for (const auto &[id, b] : m_bitBoxes)
                if (b == box)
                    m_bits.MousePress(id, box->isChecked());
            for (const auto &[id, b] : m_optionBoxes)
                if (b == box && (id == ProgramOption::AutoDryPoll || id == ProgramOption::FindAllTaviks))
                    m_programOptions.MousePress(id, box->isChecked());
        }
    }
    return QWidget::eventFilter(obj, e);
}

void AdvancedSettingsWindow::closeEvent(QCloseEvent *e)
{
    if (m_s.UnloadPending) {
        // A handler of this window still waits for the unit or the operator further down the
        // stack: the window must outlive it. Once none runs, the main window unloads it again.
        if (WindowLife::of(this)->running() > 0) {
            e->ignore();
            CloseWhenIdle(this, m_p.services.pump, m_hooks.startBackdoorKill);
            return;
        }
        e->accept();
        return;
    }
    SettingsStore &settings = m_p.services.settings;
    m_s.BackDoorIsTalking = true;
    m_s.CancelForm = true;
    m_cmdRefresh->setFocus();
    m_s.CalEventActive = false;
    settings.save(QStringLiteral("LowRef"), m_txtZero->text());
    settings.save(QStringLiteral("HighRef"), m_txtSpan->text());
    for (int i = 0; i < 4; ++i)
        settings.save(QStringLiteral("UserAccess%1").arg(i), m_p.state.user.UserAccess[i]);
    const bool mainOpen = m_hooks.mainWindowOpen();
    if (!mainOpen) {
        m_hooks.showLoginWindow();
        m_s.BackDoorIsTalking = false;
        // Released: the next opening builds a new window with fresh state. A handler still
        // running holds the deletion until it returns.
        setAttribute(Qt::WA_DeleteOnClose);
        e->accept();
        return;
    }
    if (!m_p.state.link.CommStopped && m_s.CalStarted)
        m_cal.ClearCalStrobe();
    m_hooks.startBackdoorKill();
    m_s.UnloadPending = true;
    e->ignore();
    m_s.BackDoorIsTalking = false;
}

// ---- Reading the unit -------------------------------------------------------------------------

void AdvancedSettingsWindow::setBox(QCheckBox *box, bool ticked, const std::function<void()> &handler)
{
    if (!box || box->isChecked() == ticked)
        return;
    {
        const QSignalBlocker block(box);
        box->setChecked(ticked);
    }
    if (handler)
        handler();
}

void AdvancedSettingsWindow::RefreshAll()
{
    const EventPump::OwnLink sequence; // actions given meanwhile run after it
    Clock &clock = m_p.services.clock;
    const qint64 now = clock.elapsedMs();
    // A second refresh would overlap the first, and its end would unmute the handlers while the
    // first still sets controls: ignored for the whole run, not only during the probe.
    if (m_s.IsLoading || (m_s.RefreshStart && now - *m_s.RefreshStart < ProbeLimitMs))
        return;
    QPointer<AdvancedSettingsWindow> self(this);
    const WindowHandler talking(this);
    m_s.BackDoorIsTalking = true;
    PollingOff polling(m_p.timer1(), PollingOff::StartAtEnd);
    setBusy(true);
    m_s.IsLoading = true;
    m_s.RefreshStart = now;
    for (;;) {
        const bool answered = m_refresh.unitAnswers();
        if (!self) {
            polling.keepOff();
            return;
        }
        if (answered || clock.elapsedMs() - *m_s.RefreshStart >= ProbeLimitMs)
            break;
    }
    m_s.RefreshStart.reset();

    bool completed = true;
    for (const RefreshStep &step : RefreshSteps) {
        // A step boundary: the screen keeps up and the sequence's own Cancel or close box is seen.
        m_p.services.pump.pumpOnce();
        if (!self) {
            polling.keepOff();
            return;
        }
        if (step.cancelFirst && cancelled()) {
            completed = false;
            break;
        }
        if (step.shows == RefreshStep::SerialNumber)
            polling.holdAgain(); // a box's handler before may have switched polling on again
        showRefreshed(step, m_refresh.read(step));
    }
    if (!self) {
        polling.keepOff();
        return;
    }
    if (completed) {
        refreshOption(ProgramOption::ConPrompt);
        m_boardWords = m_refresh.readBoardWords();
    }
    m_s.IsLoading = false;
    polling.startPolling();
    setBusy(false);
    m_s.BackDoorIsTalking = false;
}

void AdvancedSettingsWindow::refreshOption(ProgramOption id)
{
    QCheckBox *box = m_optionBoxes[id];
    setBox(box, m_programOptions.shownState(id, box->isChecked()), [this, id] {
        if (id != ProgramOption::AutoDryPoll)
            m_programOptions.Click(id, m_optionBoxes[id]->isChecked(), m_s.IsLoading);
    });
}

void AdvancedSettingsWindow::showRefreshed(const RefreshStep &step, const RefreshValue &v)
{
    const size_t i = size_t(step.index);
    switch (step.shows) {
    case RefreshStep::PageOptions: {
        for (const char *name : {"frmTKS", "frmOCS", "frmSAC", "frmSL", "frmTM", "frmFL", "frmRC", "frmCT"})
            if (auto *w = findChild<QWidget *>(QLatin1String(name)))
                w->show();
        m_cmdRefresh->show();
        m_cmdExport->show();
        const char *regen[] = {"optNever", "optMonth", "optYear"};
        if (const int r = m_p.state.user.ATRegen; r >= 0 && r <= 2)
            if (auto *o = findChild<QRadioButton *>(QLatin1String(regen[r])))
                o->setChecked(true);
        if (auto *l = findChild<QLabel *>(QStringLiteral("lblATLogFile")))
            l->setText(QStringLiteral("Current audit trail file: \r\n") + m_p.state.user.AuditFile);
        for (ProgramOption id : {ProgramOption::Prompt, ProgramOption::ClosePrompt, ProgramOption::AutoName,
                                 ProgramOption::SegNotes, ProgramOption::AutoDryPoll, ProgramOption::FindAllTaviks,
                                 ProgramOption::Filter})
            refreshOption(id);
        break;
    }
    case RefreshStep::Bits:
        for (const auto &[id, ticked] : v.ticks)
            setBox(m_bitBoxes[id], ticked, [this, id = id] { m_bits.Click(id, m_bitBoxes[id]->isChecked(), m_s.IsLoading); });
        break;
    case RefreshStep::SerialNumber:
        m_txtSN->showUnitValue(v.text);
        m_lblSN->setText(v.text);
        break;
    case RefreshStep::Offset: {
        m_heldOffset = qint16(v.number);
        m_txtOffset->setText(OffsetText(m_heldOffset));
        const QSignalBlocker block(m_vscroll2);
        m_vscroll2->setValue(-m_heldOffset);
        if (m_s.ServiceMode)
            m_txtSN->setFocus();
        break;
    }
    case RefreshStep::FirmwareVersion:
        setBusy(true);
        m_txtSV->showUnitValue(v.text);
        m_lblSV->setText(m_txtSV->text());
        break;
    case RefreshStep::Value:
        m_valueBoxes[i]->showUnitValue(v.text);
        break;
    case RefreshStep::UartCounter:
        m_heldUart = v.number;
        m_vscroll1->setValue(-m_heldUart);
        break;
    case RefreshStep::LinkOptions:
        m_lblHC2Ser->setText(m_p.state.unit.BoardSN);
        refreshOption(ProgramOption::OTComm);
        refreshOption(ProgramOption::FileEncryption);
        refreshOption(ProgramOption::AutoReadOnly);
        break;
    case RefreshStep::ControlMode:
        showUnitMode(v.text);
        break;
    case RefreshStep::FaultText:
        m_faultHeld[i] = v.text;
        m_faultBoxes[i]->showUnitValue(m_faultHeld[i]);
        break;
    case RefreshStep::AppendLabels:
        setAppendLabels(m_faultBoxes[0]->text());
        break;
    case RefreshStep::Limit:
        m_limitBoxes[i]->showUnitValue(v.text);
        break;
    }
}

// The unit's control mode brings up that mode's tune menu.
void AdvancedSettingsWindow::showUnitMode(const QString &mode)
{
    if (mode == QLatin1String("RC")) {
        selectTuneOption(false, TuneMode::Cascade, true);
        selectTuneOption(true, TuneMode::Cascade, true);
    } else if (mode == QLatin1String("TT")) {
        clearTuneOption(false, TuneMode::Cascade);
        selectTuneOption(false, TuneMode::TwoTemp, false);
        clearTuneOption(true, TuneMode::Cascade);
        selectTuneOption(true, TuneMode::TwoTemp, false);
    } else if (mode == QLatin1String("DY")) {
        clearTuneOption(false, TuneMode::TwoTemp);
        selectTuneOption(false, TuneMode::Dryer, false);
        clearTuneOption(true, TuneMode::TwoTemp);
        selectTuneOption(true, TuneMode::Dryer, false);
    } else if (mode == QLatin1String("SD")) {
        clearTuneOption(false, TuneMode::Dryer);
        selectTuneOption(false, TuneMode::SlowDamper, false);
        clearTuneOption(true, TuneMode::Dryer);
        selectTuneOption(true, TuneMode::SlowDamper, false);
    } else if (mode == QLatin1String("TO")) {
        clearTuneOption(true, TuneMode::SlowDamper);
        clearTuneOption(false, TuneMode::SlowDamper);
        selectTuneOption(true, TuneMode::TempOnly, false);
    }
}

} // namespace kv
