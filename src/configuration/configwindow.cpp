#include "configuration/configwindow.h"
#include "link/formnames.h"

#include "windows/toolwindow.h"

#include "configuration/addressmodifypage.h"
#include "configuration/memorybackup.h"
#include "configuration/memorypage.h"
#include "configuration/selftest.h"
#include "configuration/configpages.h"
#include "configuration/configpagesview.h"
#include "configuration/modbuspage.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "windows/windowlife.h"
#include "platform/eventpump.h"
#include "platform/pollingoff.h"
#include "link/door.h"

#include <optional>

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kv::conf {
namespace {

struct ModeButtonSpec {
    const char *name;
    const char *caption;
};
constexpr ModeButtonSpec ModeButtonSpecs[ModeButtonCount] = {
    {"optSS", "Steady State"}, {"optPG", "Programmable"},    {"optRC", "Rh Cascade"}, {"optTT", "Two Temperature"},
    {"optDY", "Dryer"},        {"optSD", "Slow Damper"},     {"optTO", "Temp Only"},
};

constexpr const char *TabCaptions[] = {"General Configuration 1", "General Configuration 2", "Address Modify",
                                       "Modbus", "Memory", "Terminal Test"};

// Caption labels that jump the panel editor to a fixed EEPROM position ("Tavik Registers" is the
// Address Modify page's own).
std::optional<int> shortcutPosition(const QString &label)
{
    static const QHash<QString, int> positions{
        {QStringLiteral("Label9"), 8},   {QStringLiteral("Label10"), 10}, {QStringLiteral("Label11"), 12},
        {QStringLiteral("Label12"), 14}, {QStringLiteral("Label13"), 40}, {QStringLiteral("Label14"), 19},
        {QStringLiteral("Label15"), 20}, {QStringLiteral("Label16"), 35}, {QStringLiteral("Label17"), 42},
        {QStringLiteral("Label18"), 39}, {QStringLiteral("Label20"), 46}};
    const auto it = positions.find(label);
    return it == positions.end() ? std::nullopt : std::optional<int>(*it);
}

} // namespace

ConfigWindow::ConfigWindow(ConfigWindowParts parts, QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint),
      m_parts(std::move(parts))
{
    setObjectName(formName(form::ConfTK));
    setWindowTitle(WindowCaption);
    hooks::report("ConfigWindow", m_parts.windowHooks.missing());

    ConfigHooks hooks = m_parts.hooks;
    hooks.busyCursor = [this](bool on) {
        if (on)
            setCursor(Qt::WaitCursor);
        else
            unsetCursor();
    };
    hooks.startBusyTimer = [this](bool restart) {
        if (restart || !m_busyTimer.isActive())
            m_busyTimer.start(3000);
    };
    hooks.startKillTimer = [this] { m_killTimer.start(300 * 1000); };
    // A gesture is counted when it comes, often inside an exchange's wait (a "#" typed into a box):
    // the word it reads is the one the page shows then, read once the link is free.
    hooks.readPanelRegister = [this] {
        const QString address = m_editor->panel.address;
        personGives(this, [this, address] { readPanelWord(this, address); });
    };
    m_ctl = std::make_unique<ConfigController>(m_parts.channel, m_parts.memory, m_parts.identifier, m_parts.state,
                                               m_parts.link, m_parts.unit, m_parts.services, m_parts.audit, std::move(hooks));
    m_editor = std::make_unique<RegisterEditor>(m_parts.channel, m_parts.link, m_parts.services,
                                                [this] { m_ctl->ReadSerialNumber(); });

    MemoryHooks memoryHooks;
    memoryHooks.progress = [this](double f) {
        if (m_memoryPage)
            m_memoryPage->progressBar()->setValue(qRound(f * 1000));
    };
    memoryHooks.busyCursor = memoryHooksCursor();
    memoryHooks.programMonitor = m_parts.windowHooks.programMonitor;
    memoryHooks.stopRequested = [this] { return WindowLife::of(this)->closed(); };
    m_memoryTools = std::make_unique<MemoryBackup>(m_parts.channel, m_parts.memory, m_parts.state.link, m_parts.services,
                                                   m_parts.audit, std::move(memoryHooks));

    PagesHooks pagesHooks;
    pagesHooks.busyCursor = memoryHooksCursor();
    pagesHooks.setFwspAlm = m_parts.windowHooks.setFwspAlm;
    pagesHooks.setProgrammableEnabled = [this](bool on) {
        m_ctl->setModeButtonEnabled(ModeButton::PG, on);
        showDisplay();
    };
    pagesHooks.pressSteadyState = [this] {
        m_ctl->PressModeButton(ModeButton::SS);
        showDisplay();
    };
    m_pages = std::make_unique<ConfigPages>(m_parts.channel, m_parts.memory, m_parts.identifier, m_parts.state.link, m_parts.unit,
                                            m_parts.services, std::move(pagesHooks));

    m_busyTimer.setObjectName(QStringLiteral("BusyTimer"));
    connect(&m_busyTimer, &QTimer::timeout, this, [this] { m_ctl->BusyTimerTick(); });
    m_killTimer.setObjectName(QStringLiteral("tmrKillMe"));
    queueOwnWork(&m_killTimer, this, [this] {
        if (m_ctl->KillTimerTick())
            QTimer::singleShot(0, this, &QWidget::close); // never inside the tick's own box
    });

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_menuBar = new QMenuBar(this);
    m_mnuRegModify = m_menuBar->addMenu(QStringLiteral("RegModify"));
    m_mnuRegModify->setObjectName(QStringLiteral("mnuRegModify"));
    QAction *regErase = m_mnuRegModify->addAction(QStringLiteral("RegErase"));
    regErase->setObjectName(QStringLiteral("cmdRegerase"));
    connect(regErase, &QAction::triggered, this, personGivesSlot(this, [this] { m_ctl->EraseSettings(); }));
    m_mnuEEPROM = m_menuBar->addMenu(QStringLiteral("EEPROM"));
    m_mnuEEPROM->setObjectName(QStringLiteral("mnuEEPROM"));
    // Kept for the service person's muscle memory; none of them does anything.
    m_mnuEEPROM->addAction(QStringLiteral("Copy EEPROM"))->setObjectName(QStringLiteral("cmdEECopy"));
    m_mnuEEPROM->addAction(QStringLiteral("Paste EEPROM"))->setObjectName(QStringLiteral("cmdEEPaste"));
    m_mnuEEPROM->addAction(QStringLiteral("Clear Screen"))->setObjectName(QStringLiteral("cmdCls"));
    m_mnuRegModify->menuAction()->setVisible(false);
    m_mnuEEPROM->menuAction()->setVisible(false);
    m_menuBar->setVisible(false);
    root->setMenuBar(m_menuBar);

    buildCompact();
    buildFull();
    root->addWidget(m_compact);
    root->addWidget(m_tabs);
    m_tabs->hide();
}

ConfigWindow::~ConfigWindow()
{
    // The pages reach the logic objects from their handlers (a focus-out commits): they go first.
    removeEventFilter(this);
    for (QWidget *w : findChildren<QWidget *>())
        w->removeEventFilter(this);
    delete m_tabs;
    m_tabs = nullptr;
    m_addressPage = nullptr;
    m_memoryPage = nullptr;
    m_modbusPage = nullptr;
    m_pagesView = nullptr;
}

std::function<void(bool)> ConfigWindow::memoryHooksCursor()
{
    return [this](bool on) {
        if (on)
            setCursor(Qt::WaitCursor);
        else
            unsetCursor();
    };
}

void ConfigWindow::buildCompact()
{
    m_compact = new QWidget(this);
    m_compact->setObjectName(QStringLiteral("Image1"));
    auto *v = new QVBoxLayout(m_compact);

    auto *modes = new QGroupBox(QStringLiteral("Control Mode"), m_compact);
    auto *mv = new QVBoxLayout(modes);
    auto *spm = new QGroupBox(QStringLiteral("Set Point Entry Mode"), m_compact);
    auto *sv = new QVBoxLayout(spm);
    for (int i = 0; i < ModeButtonCount; ++i) {
        auto *b = new QRadioButton(QString::fromLatin1(ModeButtonSpecs[i].caption), i < 2 ? spm : modes);
        b->setObjectName(QString::fromLatin1(ModeButtonSpecs[i].name));
        b->installEventFilter(this);
        (i < 2 ? sv : mv)->addWidget(b);
        m_modeButtons[i] = b;
    }
    m_modeButtons[static_cast<int>(ModeButton::TO)]->hide();
    v->addWidget(modes);
    v->addWidget(spm);

    auto *status = new QGroupBox(QStringLiteral("System Status"), m_compact);
    auto *stv = new QVBoxLayout(status);
    m_lblOO = new QLabel(status);
    m_lblOO->setObjectName(QStringLiteral("lblOO"));
    m_lblMode = new QLabel(status);
    m_lblMode->setObjectName(QStringLiteral("lblMode"));
    stv->addWidget(m_lblOO);
    stv->addWidget(m_lblMode);
    v->addWidget(status);

    auto *buttons = new QHBoxLayout;
    const auto button = [&](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromLatin1(caption), m_compact);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    connect(button("cmdStop", "Unit Stop"), &QPushButton::clicked, this, personGivesSlot(this, [this] {
        m_ctl->StopUnit();
        showDisplay();
    }));
    connect(button("cmdRun", "Unit Run"), &QPushButton::clicked, this, personGivesSlot(this, [this] {
        m_ctl->StartUnit();
        showDisplay();
    }));
    connect(button("cmdSchedule", "Schedule"), &QPushButton::clicked, this,
            [this] { m_parts.windowHooks.showSchedule(this); });
    v->addLayout(buttons);

    auto *ids = new QGridLayout;
    const auto idRow = [&](int row, const char *caption, const char *name) {
        auto *cap = new QLabel(QString::fromLatin1(caption), m_compact);
        auto *val = new QLabel(m_compact);
        val->setObjectName(QString::fromLatin1(name));
        ids->addWidget(cap, row, 0);
        ids->addWidget(val, row, 1);
        return std::pair{cap, val};
    };
    m_lblSerial = idRow(0, "Unit Serial #:", "lblSerial").second;
    m_lblSerial->installEventFilter(this);
    auto [label9, sv2] = idRow(1, "Tavik Firmware Ver.#:", "lblSV");
    m_lblSV = sv2;
    label9->setObjectName(QStringLiteral("Label9"));
    label9->installEventFilter(this);
    m_lblAFV = idRow(2, "ORX Firmware Ver.#:", "lblAFV").second;
    v->addLayout(ids);
}

void ConfigWindow::buildFull()
{
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("TabStrip1"));
    m_pagesView = new ConfigPagesView(*m_pages, m_tabs);
    for (int i = 0; i < 6; ++i) {
        QWidget *page = nullptr;
        if (i < 2) {
            page = i == 0 ? m_pagesView->page1() : m_pagesView->page2();
        } else if (i == 2) {
            m_addressPage = new AddressModifyPage(*m_editor, *m_ctl, m_tabs);
            page = m_addressPage;
        } else if (i == 3) {
            m_modbusPage = new ModbusPage(*m_pages, m_tabs);
            page = m_modbusPage;
        } else if (i == 5) {
            page = buildTerminalTestPage();
        } else if (i == 4) {
            m_memoryPage = new MemoryPage(*m_memoryTools, m_tabs);
            page = m_memoryPage;
        } else {
            page = new QWidget(m_tabs);
        }
        page->setObjectName(QStringLiteral("frmConfig%1").arg(i));
        // On a small screen a page scrolls rather than push the window off it.
        auto *scroll = new QScrollArea(m_tabs);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(page);
        m_pageWidgets.push_back(page);
        m_tabs->addTab(scroll, QString::fromLatin1(TabCaptions[i]));
    }
    // Every box of the pages holds a register value or an address.
    sizeBoxesToValues(m_tabs);
}

QWidget *ConfigWindow::buildTerminalTestPage()
{
    auto *page = new QWidget(m_tabs);
    auto *v = new QVBoxLayout(page);
    auto *run = new QPushButton(QStringLiteral("Test Terminal Commands"), page);
    run->setObjectName(QStringLiteral("cmdTestTerminal"));
    auto *list = new QListWidget(page);
    list->setObjectName(QStringLiteral("lstStatus"));
    auto *bar = new QProgressBar(page);
    bar->setObjectName(QStringLiteral("PB1"));
    bar->setTextVisible(false);
    v->addWidget(run);
    v->addWidget(list);
    v->addWidget(bar);
    QPointer<QListWidget> guard(list);
    // One test object for the window's life: a click during a run must not pull it away.
    m_selfTest = std::make_unique<CommandSelfTest>(m_parts.channel, m_parts.link, m_parts.state.unit, m_parts.services,
                                                   [guard](const QString &line) {
                                                       if (guard) {
                                                           QString shown = line;
                                                           shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
                                                           guard->addItem(shown);
                                                       }
                                                   });
    m_selfTest->stopRequested = [this] { return WindowLife::of(this)->closed(); };
    connect(run, &QPushButton::clicked, this, [this, guard] { personGives(this, command::cmdTestTerminal, [this, guard] {
        WindowHandler handler(this, command::cmdTestTerminal);
        if (!handler)
            return;
        if (guard)
            guard->clear();
        m_selfTest->RunTerminalTest();
    }); });
    return page;
}

void ConfigWindow::load()
{
    // Closed before the link was free for its first reads: nothing to read for.
    if (m_unloaded)
        return;
    loadUnit(this);
}

QCoro::Task<> ConfigWindow::loadUnit(QPointer<ConfigWindow> w)
{
    // Held to the last read: the window and its controller stay until it returns.
    const WindowHandler handler(w);
    if (!handler || handler.stopped())
        co_return;
    const Stands stands = [&handler] { return !handler.stopped(); };
    const bool loaded = co_await w->m_ctl->load(Door::Awaited, stands);
    // What it read is shown in a turn of the window's own work.
    co_await EventPump::OwnTurn{};
    if (!loaded || !stands())
        co_return;
    w->showDisplay();
    // A full view opened while the opening's reads were out (`OpenBD`) stays as it is: its pages are
    // what the person works in. The compact size is measured once the compact view shows.
    if (!w->fullViewShown()) {
        w->m_compactSize = w->sizeHint();
        w->resize(w->m_compactSize);
    }
    // Every key typed anywhere in the window is seen here first.
    for (QWidget *child : w->findChildren<QWidget *>())
        child->installEventFilter(w);
    w->installEventFilter(w);
    w->m_loaded = true;
}

QCoro::Task<> ConfigWindow::readPanelWord(QPointer<ConfigWindow> w, QString address)
{
    const WindowHandler handler(w);
    if (!handler || handler.stopped())
        co_return;
    const Stands stands = [&handler] { return !handler.stopped(); };
    w->m_editor->panel.address = address;
    co_await w->m_editor->readRegister(Door::Awaited, true, stands);
    co_await EventPump::OwnTurn{};
    if (stands() && w->m_addressPage)
        w->m_addressPage->refresh();
}

void ConfigWindow::showDisplay()
{
    const CompactDisplay &d = m_ctl->display();
    m_lblOO->setText(d.runState);
    m_lblMode->setText(d.modeText);
    m_lblSerial->setText(d.serial);
    m_lblSV->setText(d.panelVersion);
    m_lblAFV->setText(d.boardVersion);
    setWindowTitle(d.caption);
    for (int i = 0; i < ModeButtonCount; ++i)
        m_modeButtons[i]->setEnabled(d.enabled[i]);
    m_modeButtons[static_cast<int>(ModeButton::TO)]->setVisible(d.tempOnlyVisible);
    if (d.programMode)
        m_modeButtons[static_cast<int>(*d.programMode)]->setChecked(true);
    if (d.controlMode)
        m_modeButtons[static_cast<int>(*d.controlMode)]->setChecked(true);
}

void ConfigWindow::Get_Mode()
{
    const WindowHandler handler(this); // called by the polling cycle
    m_ctl->Get_Mode();
    showDisplay();
}

bool ConfigWindow::fullViewShown() const { return !m_tabs->isHidden(); }

void ConfigWindow::toggleFullView()
{
    if (m_pages->IsLoading.standing()) // "Refresh All" under way: not counted
        return;
    // The view changes with the gesture, in the order given; the pages' reads wait their turn.
    const ViewChange change = m_ctl->ToggleFullView();
    if (change == ViewChange::OpenFull) {
        showFullView(true);
        personGives(this, [this] {
            const WindowHandler handler(this);
            if (handler && !handler.stopped())
                readFullView();
        });
    } else if (change == ViewChange::CloseFull) {
        closeFullView();
    }
}

void ConfigWindow::showFullView(bool centre)
{
    m_compact->hide();
    m_tabs->setCurrentIndex(0);
    m_tabs->show();
    resize(fullViewSize());
    if (centre)
        placeToolWindow(this, Placement::OnOwner);
}

void ConfigWindow::openFullView(bool centre)
{
    showFullView(centre);
    readFullView();
}

void ConfigWindow::readFullView() { readFull(this); }

QCoro::Task<> ConfigWindow::readFull(QPointer<ConfigWindow> w)
{
    const WindowHandler handler(w);
    if (!handler || handler.stopped())
        co_return;
    // The person's gesture to its last read: what they give meanwhile runs after it, and its
    // close box ends it at its next exchange. Opened by code, it is that code's work.
    std::optional<EventPump::AwaitedAction> action;
    if (EventPump::ownCodesAction() != 0)
        action.emplace();
    const EventPump::AwaitedAction *asPart = action ? &*action : nullptr;
    const Stands stands = [&handler] { return !handler.stopped(); };
    // A refresh already under way leaves its reads to it; the command table is read all the same.
    co_await ConfigPagesView::readAwaited(w->m_pagesView, asPart);
    if (!stands())
        co_return;
    w->m_pages->modbus.ModCmdNum = 1;
    const bool shown = co_await w->m_pages->showModbusCommand(Door::Awaited, stands);
    if (asPart)
        co_await asPart->goOn();
    else
        co_await EventPump::OwnTurn{};
    if (!shown || !stands())
        co_return;
    w->m_modbusPage->refresh();
    w->showDisplay();
}

QSize ConfigWindow::fullViewSize() const
{
    // The largest page and the tab strip, but no larger than the screen leaves room for.
    QSize pages;
    for (const QWidget *p : m_pageWidgets)
        pages = pages.expandedTo(p->sizeHint());
    const QMargins m = layout()->contentsMargins();
    QSize size(pages.width() + m.left() + m.right() + 8,
               pages.height() + m_tabs->tabBar()->sizeHint().height() + m.top() + m.bottom() + 8);
    if (const QScreen *s = screen()) {
        const QSize room = s->availableGeometry().size() - QSize(16, 90);
        if (size.height() > room.height())
            size.setWidth(size.width() + 20);
        size = size.boundedTo(room);
    }
    return size;
}

void ConfigWindow::closeFullView()
{
    m_tabs->hide();
    m_compact->show();
    if (!m_compactSize.isValid())
        m_compactSize = sizeHint();
    resize(m_compactSize);
}

void ConfigWindow::OpenBD()
{
    const WindowHandler handler(this);
    m_ctl->OpenBD();
    openFullView(true);
}

void ConfigWindow::keyTyped(const QString &text, Qt::KeyboardModifiers mods, int key)
{
    const WindowHandler handler(this);
    if (text == QLatin1String("#")) {
        // Timer1 goes off with what the gesture reads, once the link is free.
        toggleFullView();
    } else if ((mods & Qt::ControlModifier) && key == Qt::Key_R) {
        const bool show = !m_mnuRegModify->menuAction()->isVisible();
        m_mnuRegModify->menuAction()->setVisible(show);
        m_mnuEEPROM->menuAction()->setVisible(show);
        m_menuBar->setVisible(show);
    } else if ((mods & Qt::ControlModifier) && key == Qt::Key_B) {
        showMaximized();
    }
}

bool ConfigWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Ctrl+R and Ctrl+B are this window's own keys, before the main window's that share them.
        const auto *k = static_cast<QKeyEvent *>(event);
        if ((k->modifiers() & Qt::ControlModifier) && (k->key() == Qt::Key_R || k->key() == Qt::Key_B)) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        // A key goes to the focused control and, when ignored there, on to each parent: act on it once,
        // where it was aimed.
        QWidget *fw = QApplication::focusWidget();
        const bool focusHere = fw && (fw == this || isAncestorOf(fw));
        if (focusHere ? watched != fw : watched != this)
            break;
        auto *k = static_cast<QKeyEvent *>(event);
        keyTyped(k->text(), k->modifiers(), k->key());
        break; // the key goes on to the control
    }
    case QEvent::MouseButtonDblClick:
        if (watched == m_lblSerial)
            toggleFullView();
        break;
    case QEvent::MouseButtonPress:
        for (int i = 0; i < ModeButtonCount; ++i) {
            if (watched == m_modeButtons[i] && m_modeButtons[i]->isEnabled()) {
                m_ctl->PressModeButton(static_cast<ModeButton>(i));
                showDisplay();
                // Any mouse button changes the mode; the radio button itself only reacts to the left one.
                return static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton;
            }
        }
        if (const auto pos = shortcutPosition(watched->objectName()); pos && qobject_cast<QLabel *>(watched)) {
            m_editor->setPanelScroll(*pos);
            if (m_addressPage)
                m_addressPage->refresh();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ConfigWindow::closeEvent(QCloseEvent *e)
{
    unsetCursor();
    if (!m_unloaded) {
        m_unloaded = true;
        m_busyTimer.stop();
        m_killTimer.stop();
        m_ctl->unloaded();
        // Goes with this close, as every window that deletes itself on close: the catalogue lets
        // it go at once, its deletion waits until none of its handlers runs.
        setAttribute(Qt::WA_DeleteOnClose);
    }
    e->accept();
}

void ConfigWindow::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (!m_ctl->BackDoor && m_compactSize.isValid() && size() != m_compactSize && !isMaximized() && !isMinimized())
        QTimer::singleShot(0, this, [this] {
            if (!m_ctl->BackDoor)
                resize(m_compactSize);
        });
}

} // namespace kv::conf
