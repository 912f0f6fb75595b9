/*
 * Shows the exchanges with the unit as they arrive in one list and can lay a still copy of them
 * over it. Lines enter through addLine; a double-click on the live list freezes what it holds, and
 * releasing the mouse on the copy hides it again. The menu item starts the log, which lives
 * outside the window and must outlive it. Closing asks the log first, then marks the window closed
 * and reports through the hooks.
 */
#include "mainwindow/commandline/commandlinewindow.h"
#include "platform/uistyle.h"
#include "link/formnames.h"

#include "mainwindow/commandline/commandlinelog.h"
#include "windows/windowlife.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenuBar>
#include <QVBoxLayout>

namespace kv {

namespace {
constexpr int TwipsPerPx = 15;
const QString FrozenMarker = QStringLiteral("Line Temporarily Saved");
} // namespace

CommandLineWindow::CommandLineWindow(CommandLineLog &log, Hooks hooks, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_log(log),
      m_hooks(std::move(hooks))
{
    hooks::report("CommandLineWindow", m_hooks.missing());
    setObjectName(formName(form::CommandLine));
    setWindowTitle(QStringLiteral("CommandLine"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Whole-number division: 2505 / 15 gives 167 pixels of width and 5115 / 15 gives 341 of
    // height.
    resize(2505 / TwipsPerPx, 5115 / TwipsPerPx);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_menu = new QMenuBar(this);
    m_cmdLog = m_menu->addAction(QStringLiteral("Log"));
    m_cmdLog->setObjectName(QStringLiteral("cmdLog"));
    layout->setMenuBar(m_menu);

    const QFont font = sansFont(8.25);
    m_list1 = new QListWidget(this);
    m_list1->setObjectName(QStringLiteral("List1"));
    m_list1->setFont(font);
    layout->addWidget(m_list1);

    // Not in the layout: it lies over the live list, which goes on filling underneath.
    m_list2 = new QListWidget(this);
    m_list2->setObjectName(QStringLiteral("List2"));
    m_list2->setFont(font);
    m_list2->setStyleSheet(QStringLiteral("QListWidget { background-color: #FFFFC0; }"));
    m_list2->hide();

    // Keys reach the list itself but mouse events reach its viewport, hence both filters. They go
    // on last because eventFilter dereferences both lists.
    m_list1->installEventFilter(this);
    m_list1->viewport()->installEventFilter(this);
    m_list2->viewport()->installEventFilter(this);
    connect(m_cmdLog, &QAction::triggered, this, [this] { startLog(); });
}

void CommandLineWindow::addLine(const QString &line)
{
    m_list1->addItem(line);
    m_list1->scrollToBottom();
}

// The frozen copy holds its own texts, so emptying the live list leaves it as it is.
void CommandLineWindow::clearLiveList() { m_list1->clear(); }

void CommandLineWindow::freezeList()
{
    // A copy already on show is kept; freezing again would replace the lines being read.
    if (m_list2->isVisible())
        return;
    m_list2->clear();
    m_list2->setGeometry(m_list1->geometry());
    for (int i = 0; i < m_list1->count(); ++i)
        m_list2->addItem(m_list1->item(i)->text());
    m_list2->addItem(FrozenMarker);
    m_list2->show();
    m_list2->raise();
}

void CommandLineWindow::startLog()
{
    // The file dialog pumps events: the window may be closed or the item chosen again meanwhile.
    const WindowHandler handler(this, command::cmdLog);
    if (!handler)
        return;
    // Read before the dialog opens, so the suggested name carries the time the item was chosen.
    // After StartLog returns, members may be touched only once windowGone() has said no.
    const QString serial = m_hooks.unitSerial();
    const QDateTime now = m_hooks.now();
    const QString folder = m_hooks.logFolder();
    const QString path = m_log.StartLog(serial, now, folder);
    if (!path.isEmpty() && !handler.windowGone())
        setWindowTitle(m_hooks.sessionName() + path);
}

bool CommandLineWindow::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_list1 && (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride)) {
        auto *key = static_cast<QKeyEvent *>(e);
        // Qt sends ShortcutOverride ahead of the shortcut; accepting it makes the key come back as
        // an ordinary KeyPress, and that second event does the clearing.
        if (key->key() == Qt::Key_X && (key->modifiers() & Qt::ControlModifier)) {
            // The list's own key, before the main window's Close File that shares it.
            if (e->type() == QEvent::ShortcutOverride)
                e->accept();
            else
                clearLiveList();
            return true;
        }
    } else if (watched == m_list1->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        freezeList();
        return true;
    } else if (watched == m_list2->viewport() && e->type() == QEvent::MouseButtonRelease) {
        m_list2->hide();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void CommandLineWindow::resizeEvent(QResizeEvent *e)
{
    // The copy is outside the layout, so it must be fitted by hand. A hidden one can wait, as
    // freezeList sets its geometry.
    QWidget::resizeEvent(e);
    if (m_list2->isVisible())
        m_list2->setGeometry(m_list1->geometry());
}

void CommandLineWindow::closeEvent(QCloseEvent *e)
{
    // Cancel keeps the log running but does not keep the window open: the event is accepted either
    // way, and the answer only goes on to the closed hook.
    const bool notShown = m_log.confirmStopOnClose();
    e->accept();
    // Set before the hook runs, so that whoever it calls already finds the window closed.
    m_closed = true;
    m_hooks.closed(notShown);
}

} // namespace kv
