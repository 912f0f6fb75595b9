#pragma once
// Window lifetime while its handlers run. Handlers talk to the unit, the mail server or the disk
// inside nested event pumps, so the operator can close the window, press the same button again
// or open another window meanwhile. A window whose handler runs is not deleted under it: its
// deferred deletion (a close with WA_DeleteOnClose, a release by the form registry, deleteLater)
// waits until the last handler returns; this is the one way a window's deletion is put off, and
// code of a window that waits outside a handler of its own marks the stretch with a
// `WindowHandler`. Handlers see that their window was closed at their next step and stop; a
// second press of a running command is ignored.
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <type_traits>

class QTimer;
class QWidget;

namespace kv {

class EventPump;

class WindowLife : public QObject {
    Q_OBJECT
public:
    // The window's keeper, made on first use; it lives as the window's child.
    static WindowLife *of(QWidget *window);

    int running() const { return m_running; }
    bool isRunning(const QString &command) const { return m_commands.contains(command); }
    // The window was closed (or hidden after a close) since it was last shown, or a close was
    // given that waits its turn: what runs stops at its next step.
    bool closed() const { return m_closed || m_closeGiven; }
    // Closed indeed: what was given before a close that waits still runs until then.
    bool shut() const { return m_closed; }
    // Closing the window commits the entry being typed in it, as leaving the box would (a window
    // whose boxes are one form the operator fills in); elsewhere a close leaves a half-typed entry.
    void closeCommitsTyping() { m_closeCommits = true; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class WindowHandler;
    explicit WindowLife(QWidget *window);
    int enter(const QString &command);
    void leave(const QString &command);

    QWidget *m_window;
    int m_running = 0;
    QSet<QString> m_commands;
    bool m_closeSeen = false;
    bool m_closed = false;
    bool m_deletePending = false;
    bool m_closeWhenIdle = false;
    // The one rule of a close (the close box, Esc, close(), log-out, the program's end): it waits
    // behind the entries given in the window and never runs inside an exchange's wait.
    bool closeMustWait(QEvent *event);
    bool m_closeGiven = false;
    bool m_closeCommits = false;
    bool m_closingInTurn = false;
    int m_handlerSerial = 0;
    int m_stopBefore = 0; // handlers entered up to this one stop: a close was given while they ran
    int m_queued = 0; // entries given in the window, or a window it owns, that wait for the link
    QSet<QString> m_queuedCommands;
    friend void giveEntry(QWidget *window, std::function<void()> action, bool atOnce);
    friend void giveCommand(QWidget *window, const QString &command, std::function<void()> action);

    friend void CloseWhenIdle(QWidget *window, EventPump &pump);
    void closeIfIdle();
};

// One handler of a window, from its first line to its return. With a command name, a second
// press of the same command while the first runs is refused (`entered()` is false: return).
class WindowHandler {
public:
    explicit WindowHandler(QWidget *window, const QString &command = {});
    ~WindowHandler();
    WindowHandler(const WindowHandler &) = delete;
    WindowHandler &operator=(const WindowHandler &) = delete;

    bool entered() const { return m_entered; }
    explicit operator bool() const { return m_entered; }
    // The window is gone or was closed, or a close was given while this handler ran: the handler
    // returns at its next step.
    bool stopped() const
    {
        return !m_life || m_life->shut() || (m_entered && m_serial <= m_life->m_stopBefore);
    }
    bool windowGone() const { return !m_life; }

private:
    QPointer<WindowLife> m_life;
    QString m_command;
    bool m_entered = false;
    int m_serial = 0;
};

// An action the operator gives in `window` that may talk to the unit or change what an exchange
// works on (a commit, a button, option or list click, a slider step): runs at once when the link
// is free and no earlier action waits, otherwise once it is, in the order given, from the one
// queue of the program; as one of the window's handlers, with the window's boxes and selections as
// they were when it was given (`GivenScreen`); dropped when the window closed or went first. Input
// given while an exchange waits reaches here only once the link is free: the input gate
// (`windows/inputgate.h`) holds it until then, for every window.
void giveAction(QWidget *window, std::function<void()> action);
// The same for an entry the operator typed and left (a box's commit): a close given while it
// waits closes the window after it, so that what was typed is written.
// `atOnce` false: queued even when the link is free, so that it never runs inside the event that
// gave it.
void giveEntry(QWidget *window, std::function<void()> action, bool atOnce);

// The same for one of the window's commands (its handler names it): a press while the command
// runs or waits is ignored.
void giveCommand(QWidget *window, const QString &command, std::function<void()> action);

// A slot for `connect` that gives its handler as an action of `window`: what the signal carries
// (the intended tick, the row chosen, the text) is captured when the operator gives it.
template <typename F>
auto asAction(QWidget *window, F handler)
{
    return [window, handler](auto... args) {
        giveAction(window, [handler, args...]() mutable {
            if constexpr (std::is_invocable_v<F &, decltype(args)...>)
                handler(args...);
            else
                handler(); // a handler that needs nothing the signal carries
        });
    };
}

// A window's work that is queued rather than typed (its first reads, a menu command it carries
// out, a timer's turn) runs once no exchange and no polling cycle holds the link, from the event
// loop: never inside another exchange, where its commands would be refused and a box it opened
// would hold that exchange below it. Dropped when the window goes first; runs as one of the
// window's handlers.
void WhenLinkFree(QWidget *window, EventPump &pump, std::function<void()> action);
// The same for each turn of a window's timer that talks to the unit or asks the operator; turns
// that come while one waits make one turn.
void OnTimerWhenLinkFree(QTimer *timer, QWidget *window, EventPump &pump, std::function<void()> turn);
// A window closing itself (its kill timer ran out) closes once none of its handlers runs and the
// link is free: the last handler's return, or the link's coming free, closes it, by the close rule.
void CloseWhenIdle(QWidget *window, EventPump &pump);

} // namespace kv
