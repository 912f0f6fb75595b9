#include "windows/windowlife.h"
#include "windows/inputgate.h"
#include "windows/leavecommitedit.h"
#include "platform/eventpump.h"

#include <QApplication>
#include <QTimer>
#include <QEvent>
#include <QWidget>
#include <memory>
#include <vector>

namespace kv {

namespace {
const char *LifeObjectName = "kvWindowLife";
}

WindowLife::WindowLife(QWidget *window) : QObject(window), m_window(window)
{
    setObjectName(QLatin1String(LifeObjectName));
    window->installEventFilter(this);
}

WindowLife *WindowLife::kept(QWidget *window)
{
    if (auto *life = window->findChild<WindowLife *>(QLatin1String(LifeObjectName), Qt::FindDirectChildrenOnly))
        return life;
    return nullptr;
}

WindowLife *WindowLife::of(QWidget *window)
{
    if (!window)
        return nullptr;
    if (WindowLife *life = kept(window))
        return life;
    InputGate::install();
    return new WindowLife(window);
}

void WindowLife::shownAgain(QWidget *window)
{
    WindowLife *life = window ? kept(window) : nullptr;
    if (!life || life->m_closed || !life->m_closeGiven)
        return;
    life->m_closeGiven = false;
    life->m_stopBefore = 0;
}

bool WindowLife::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::DeferredDelete:
        if (m_running > 0) {
            // Closing with WA_DeleteOnClose, or a released window: deleted once the handlers return.
            m_deletePending = true;
            return true;
        }
        break;
    case QEvent::Close:
        if (closeMustWait(event))
            return true;
        m_closeSeen = true;
        break;
    case QEvent::Hide:
        if (m_closeSeen)
            m_closed = true;
        break;
    case QEvent::Show:
        m_closeSeen = false;
        m_closed = false;
        m_closeGiven = false;
        m_stopBefore = 0;
        break;
    default:
        break;
    }
    return false;
}

bool WindowLife::closeMustWait(QEvent *event)
{
    if (std::exchange(m_closingInTurn, false))
        return false;
    // The entry being typed is given first, as leaving the box would give it.
    auto *edit = qobject_cast<LeaveCommitEdit *>(QApplication::focusWidget());
    const bool typing = m_closeCommits && edit && m_window->isAncestorOf(edit) && edit->hasEntry() && !edit->committing();
    // The windows this one owns go with it (the main window's close is the program's end, which
    // closes them once the link is stopped): theirs are given now, while the link is up, and the
    // close waits behind them as behind any entry given in them.
    for (QWidget *owned : QApplication::topLevelWidgets()) {
        if (owned == m_window || !owned->isVisible())
            continue;
        bool ours = false;
        for (QWidget *o = owned->parentWidget(); o && !ours; o = o->parentWidget())
            ours = o == m_window;
        WindowLife *life = ours ? kept(owned) : nullptr;
        if (!life || !life->m_closeCommits)
            continue;
        if (auto *typed = qobject_cast<LeaveCommitEdit *>(owned->focusWidget()); typed && typed->hasEntry() && !typed->committing())
            typed->giveEntry();
    }
    // Inside an exchange's wait, or a running action's own, only a box shown above it closes (the
    // gate's own rule); with the link free a close waits for the entries given in the window,
    // unless the running action's own code makes it. A window that changes the link closes
    // between cycles.
    const bool forTheCycle = InputGate::waitsForTheCycle(m_window);
    // A close made by code (`close()`: a menu's Exit, a window closing itself) while the action owns
    // the link is that action's doing; only the close box's is input given in its wait.
    const bool inOwnersWait = EventPump::linkOwned() && !EventPump::inActionsOwnCode() && event->spontaneous();
    const bool mustWait = EventPump::insideAWait() || inOwnersWait
                              ? InputGate::inputWaits(m_window) || forTheCycle
                              : !EventPump::inActionsOwnCode() && (m_queued > 0 || (forTheCycle && !EventPump::actsNow(true)));
    if (!mustWait) {
        if (typing)
            edit->commitEntry();
        return false;
    }
    if (typing)
        LeaveCommitEdit::settleEntryIn(m_window);
    event->ignore();
    // What runs in the window now stops at its next step; what was given before the close runs.
    m_closeGiven = true;
    m_stopBefore = m_handlerSerial;
    QPointer<QWidget> w(m_window);
    EventPump::Given how;
    how.waitsItsTurn = true;
    how.ownersInput = InputGate::ownersInput(m_window);
    how.betweenCycles = forTheCycle;
    EventPump::personGives(this, [this, w] {
        // Undone by a showing since it was given.
        if (!w || !m_closeGiven)
            return;
        m_closingInTurn = true;
        w->close();
        m_closingInTurn = false;
    }, std::move(how));
    return true;
}

int WindowLife::enter(std::optional<Command> command)
{
    ++m_running;
    if (command)
        m_commands.insert(*command);
    return ++m_handlerSerial;
}

void WindowLife::leave(std::optional<Command> command)
{
    if (command)
        m_commands.remove(*command);
    if (m_running == 1 && m_closeWhenIdle)
        closeIfIdle();
    if (--m_running == 0 && m_deletePending) {
        m_deletePending = false;
        // Deleted from the event loop at whatever depth it runs next: a deferred deletion posted
        // here could wait for a loop level that never returns.
        QPointer<QWidget> w(m_window);
        QPointer<WindowLife> self(this);
        QTimer::singleShot(0, [w, self] {
            if (!w || !self)
                return;
            if (self->m_running > 0) {
                self->m_deletePending = true;
                return;
            }
            delete w.data();
        });
    }
}

WindowHandler::WindowHandler(QWidget *window, std::optional<Command> command)
    : m_life(WindowLife::of(window)), m_command(command)
{
    if (!m_life || (command && (m_life->isRunning(*command) || !InputGate::commandTakes(m_life, *command))))
        return;
    m_serial = m_life->enter(command);
    m_entered = true;
}

WindowHandler::~WindowHandler()
{
    if (m_entered && m_life)
        m_life->leave(m_command);
}

void queueOwnWork(QWidget *window, std::function<void()> work)
{
    if (!window)
        return;
    WindowLife::of(window); // watches for a close from now on
    // A window that changes the link (its first scan probes and reopens ports) works between
    // two cycles, as what is given there does.
    EventPump::queueOwnWork(window, [window, work = std::move(work)] {
        WindowHandler handler(window);
        if (!handler.stopped())
            work();
    }, InputGate::waitsForTheCycle(window), true);
}

namespace {
void queueAction(QWidget *window, std::function<void()> action, bool atOnce = true, bool betweenCycles = false)
{
    WindowLife::of(window); // watches for a close from now on
    // Given before a close that waits its turn, it runs before it: only a window that closed
    // drops it.
    auto run = [window, action = std::move(action)] {
        WindowHandler handler(window);
        if (!handler.windowGone() && !WindowLife::of(window)->shut())
            action();
    };
    // What the window shows now is what the action works with, whenever its turn comes.
    std::shared_ptr<EventPump::Screen> screen;
    if (!atOnce || !EventPump::actsNow())
        screen = GivenScreen::of(window->window());
    EventPump::Given how;
    how.waitsItsTurn = !atOnce;
    how.betweenCycles = betweenCycles;
    how.screen = std::move(screen);
    EventPump::personGives(window, std::move(run), std::move(how));
}
} // namespace

void personGives(QWidget *window, std::function<void()> action)
{
    if (!window || !action)
        return;
    // What the operator typed into the box being edited comes before what they did next.
    LeaveCommitEdit::settleEntryIn(window);
    queueAction(window, std::move(action));
}

void personGives(QWidget *window, Entry entry, std::function<void()> action)
{
    giveEntry(window, std::move(action), entry == Entry::AtOnce, false);
}

void giveEntry(QWidget *window, std::function<void()> action, bool atOnce, bool betweenCycles)
{
    WindowLife *life = WindowLife::of(window);
    if (!life || !action)
        return;
    // The windows that own this one wait for it too: closing the main window (the program's end)
    // closes every window it owns, and waits behind the entries given in them.
    std::vector<QPointer<WindowLife>> keepers;
    for (QWidget *w = window->window(); w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        WindowLife *l = WindowLife::of(w);
        ++l->m_queued;
        keepers.emplace_back(l);
    }
    // Run or dropped, it waits no more.
    const std::shared_ptr<void> waiting(nullptr, [keepers](void *) {
        for (const QPointer<WindowLife> &keeper : keepers)
            if (keeper)
                --keeper->m_queued;
    });
    queueAction(window, [waiting, action = std::move(action)] { action(); }, atOnce, betweenCycles);
}

void personGives(QWidget *window, Command command, std::function<void()> action)
{
    WindowLife *life = WindowLife::of(window);
    // Given again by the gate, the press is judged by what ran or waited when the person gave it.
    if (!life || !action || life->isRunning(command) || life->m_queuedCommands.contains(command)
        || !InputGate::commandTakes(life, command))
        return;
    life->m_queuedCommands.insert(command);
    // Run or dropped with its window, the command waits no more.
    QPointer<WindowLife> keeper(life);
    const std::shared_ptr<void> waiting(nullptr, [keeper, command](void *) {
        if (keeper)
            keeper->m_queuedCommands.remove(command);
    });
    personGives(window, [window, command, waiting, action = std::move(action)] {
        if (WindowLife *l = WindowLife::of(window))
            l->m_queuedCommands.remove(command);
        action(); // the command's own handler says when it runs
    });
}

namespace {
class Answer : public QObject {
public:
    explicit Answer(QWidget *window) : QObject(window), m_window(window), m_type(window->metaObject())
    {
        window->installEventFilter(this);
    }

    void ask(QWidget *requester, std::function<std::function<void()>()> read)
    {
        disconnect(m_requesterGone);
        m_requester = requester;
        m_read = std::move(read);
        // Asked for a window that goes, it is closed with it, as by its close box.
        if (requester && requester != m_window->parentWidget())
            m_requesterGone = connect(requester, &QObject::destroyed, this, [this] {
                m_requester = nullptr; // still set while its destruction is told
                m_window->close();
            });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A window being destroyed hides as its base class: nothing of it is read then.
        if (watched != m_window || event->type() != QEvent::Hide || m_window->isVisible() || !m_read
            || m_window->metaObject() != m_type)
            return false;
        disconnect(m_requesterGone);
        const std::function<std::function<void()>()> read = std::exchange(m_read, nullptr);
        std::function<void()> then = read();
        if (!then)
            return false;
        // What it answers may change what the cycle shows or records: never at a step of one.
        if (m_requester)
            giveEntry(m_requester, std::move(then), false, true);
        else
            // Nobody left to answer but the window itself, alive until it is released.
            EventPump::personGives(m_window, std::move(then), {.betweenCycles = true, .waitsItsTurn = true});
        return false;
    }

private:
    QWidget *m_window;
    const QMetaObject *m_type;
    QPointer<QWidget> m_requester;
    std::function<std::function<void()>()> m_read;
    QMetaObject::Connection m_requesterGone;
};
} // namespace

void whenAnswered(QWidget *window, QWidget *requester, std::function<std::function<void()>()> read)
{
    if (!window || !read)
        return;
    WindowLife *life = WindowLife::of(window);
    if (!life->m_answer)
        life->m_answer = new Answer(window);
    auto *answer = static_cast<Answer *>(life->m_answer);
    if (!requester && window->parentWidget())
        requester = window->parentWidget()->window();
    answer->ask(requester, std::move(read));
}

void WindowLife::closeIfIdle()
{
    // From the event loop with the link free; a handler that started meanwhile closes it when it returns.
    EventPump::queueOwnWork(this, [this] {
        if (!m_closeWhenIdle || m_running > 0)
            return;
        m_closeWhenIdle = false;
        m_window->close();
    });
}

void queueOwnClose(QWidget *window)
{
    WindowLife *life = WindowLife::of(window);
    if (!life)
        return;
    life->m_closeWhenIdle = true;
    life->closeIfIdle();
}

void queueOwnWork(QTimer *timer, QWidget *window, std::function<void()> turn)
{
    // Until the turn returns: on a slow link a turn outlasts its period, and a tick that queued
    // another meanwhile would keep the window's turns going back to back.
    auto pending = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, window, [window, pending, turn = std::move(turn)] {
        if (*pending)
            return;
        *pending = true;
        EventPump::queueOwnWork(window, [window, pending, turn] {
            WindowHandler handler(window);
            if (!handler.stopped())
                turn();
            *pending = false;
        }, InputGate::waitsForTheCycle(window));
    });
}

} // namespace kv

