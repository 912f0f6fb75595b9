#pragma once
// Window lifetime while its handlers run. Handlers talk to the unit, the mail server or the disk
// inside nested event pumps, so the operator can close the window, press the same button again
// or open another window meanwhile. A window whose handler runs is not deleted under it: its
// deferred deletion (a close with WA_DeleteOnClose, a release by the form registry, deleteLater)
// waits until the last handler returns; this is the one way a window's deletion is put off, and
// code of a window that waits outside a handler of its own marks the stretch with a
// `WindowHandler`. Handlers see that their window was closed at their next step and stop; a
// second press of a running command is ignored.
#include <QHashFunctions>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>
#include <type_traits>

class QTimer;
class QWidget;

// The windows' commands that refuse a second press while they run or wait.
#define KV_WINDOW_COMMANDS(X) \
    X(memory) X(cmdRefresh) X(cmdTestTerminal) X(segment) X(cmdinit) X(cmdgo) X(cmdDefault) X(cmdSetTune) \
    X(cmdset) X(colour) X(cmdLog) X(cmdOK) X(cmdSubmit) X(cmdDelete) X(auditFile) X(Open) X(Print) \
    X(Refresh) X(Export) X(Close)

namespace kv {

enum class CommandId : quint8 {
#define KV_COMMAND_ID(n) n,
    KV_WINDOW_COMMANDS(KV_COMMAND_ID)
#undef KV_COMMAND_ID
    Control, // one of a row of like controls: `Command::of`
};

namespace command {
using enum CommandId;
}

// One command of a window, by value (`command::cmdgo`), so that a misspelt command does not build;
// or the command of one control of a row of like buttons, which is the control itself.
class Command {
public:
    constexpr Command(CommandId id) : m_id(id) {}
    static Command of(const QObject *control)
    {
        Command c(CommandId::Control);
        c.m_control = control;
        return c;
    }
    bool operator==(const Command &) const = default;
    friend size_t qHash(const Command &c, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, int(c.m_id), c.m_control);
    }

private:
    CommandId m_id;
    const QObject *m_control = nullptr;
};


// How a typed entry is given (`personGives`).
enum class Entry { AtOnce, WaitsItsTurn };

class WindowLife : public QObject {
    Q_OBJECT
public:
    // The window's keeper, made on first use; it lives as the window's child.
    static WindowLife *of(QWidget *window);

    int running() const { return m_running; }
    bool isRunning(Command command) const { return m_commands.contains(command); }
    // The commands that run or wait their turn now: a press of one of them is ignored.
    QSet<Command> busyCommands() const { return m_commands + m_queuedCommands; }
    // The window was closed (or hidden after a close) since it was last shown, or a close was
    // given that waits its turn: what runs stops at its next step.
    bool closed() const { return m_closed || m_closeGiven; }
    // Closed indeed: what was given before a close that waits still runs until then.
    bool shut() const { return m_closed; }
    // The program's catalogue shows the window again while it stands on the screen: a close given
    // that still waits its turn is undone (the person's later showing wins), and what runs in the
    // window goes on. A window without a keeper has no close waiting.
    static void shownAgain(QWidget *window);
    // Closing the window commits the entry being typed in it, as leaving the box would (a window
    // whose boxes are one form the operator fills in); elsewhere a close leaves a half-typed entry.
    void closeCommitsTyping() { m_closeCommits = true; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class WindowHandler;
    explicit WindowLife(QWidget *window);
    int enter(std::optional<Command> command);
    void leave(std::optional<Command> command);

    QWidget *m_window;
    int m_running = 0;
    QSet<Command> m_commands;
    bool m_closeSeen = false;
    bool m_closed = false;
    bool m_deletePending = false;
    bool m_closeWhenIdle = false;
    // The one rule of a close (the close box, Esc, close(), log-out, the program's end): it waits
    // behind the entries given in the window and never runs inside an exchange's wait.
    bool closeMustWait(QEvent *event);
    // The keeper the window has, or none.
    static WindowLife *kept(QWidget *window);
    bool m_closeGiven = false;
    bool m_closeCommits = false;
    bool m_closingInTurn = false;
    int m_handlerSerial = 0;
    int m_stopBefore = 0; // handlers entered up to this one stop: a close was given while they ran
    int m_queued = 0; // entries given in the window, or a window it owns, that wait for the link
    QSet<Command> m_queuedCommands;
    friend void giveEntry(QWidget *window, std::function<void()> action, bool atOnce, bool betweenCycles);
    friend void personGives(QWidget *window, Command command, std::function<void()> action);

    friend void queueOwnClose(QWidget *window);
    void closeIfIdle();
    // The person's answer the window stands for (`whenAnswered`), once asked.
    QObject *m_answer = nullptr;
    friend void whenAnswered(QWidget *window, QWidget *requester, std::function<std::function<void()>()> read);
};

// One handler of a window, from its first line to its return. With a command, a second press of
// the same command while the first runs is refused (`entered()` is false: return).
class WindowHandler {
public:
    explicit WindowHandler(QWidget *window, std::optional<Command> command = {});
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
    std::optional<Command> m_command;
    bool m_entered = false;
    int m_serial = 0;
};

// Work is given to a window in one of two ways, from the one queue of the program
// (`EventPump::personGives`, `EventPump::queueOwnWork`); both run as one of the window's handlers
// and are dropped when the window closed or went first.
//
// `personGives`: an action a person gives in `window` that may talk to the unit or change what an
// exchange works on (a commit, a button, option or list click, a slider step). It runs at once
// when the link is free and no earlier person's action waits, otherwise in its turn, ahead of the
// windows' own work, with the window's boxes and selections as they were when it was given
// (`GivenScreen`). Input given while an exchange waits reaches here only once the link is free:
// the input gate (`windows/inputgate.h`) holds it until then, for every window.
void personGives(QWidget *window, std::function<void()> action);
// An entry the person typed and left (a box's commit): a close given while it waits closes the
// window after it, so that what was typed is written. `Entry::WaitsItsTurn`: queued even when the
// link is free, so that it never runs inside the event that gave it.
void personGives(QWidget *window, Entry entry, std::function<void()> action);
// The same, given at once or in its turn; `betweenCycles`: never at a step of a polling cycle.
void giveEntry(QWidget *window, std::function<void()> action, bool atOnce, bool betweenCycles);
// One of the window's commands (its handler names it): a press while the command runs or waits is
// ignored.
void personGives(QWidget *window, Command command, std::function<void()> action);

// A slot for `connect` that gives its handler as a person's action in `window`: what the signal
// carries (the intended tick, the row chosen, the text) is captured when the person gives it.
template <typename F>
auto personGivesSlot(QWidget *window, F handler)
{
    return [window, handler](auto... args) {
        personGives(window, [handler, args...]() mutable {
            if constexpr (std::is_invocable_v<F &, decltype(args)...>)
                handler(args...);
            else
                handler(); // a handler that needs nothing the signal carries
        });
    };
}

// `queueOwnWork`: work the window gives itself (its first reads, a menu command it carries out, a
// timer's turn). It runs once no exchange and no polling cycle holds the link, from the event
// loop, behind every person's action: never inside another exchange, where its commands would be
// refused and a box it opened would hold that exchange below it. A person waits to see it: once it
// takes a while, the pointer is busy until it ends.
void queueOwnWork(QWidget *window, std::function<void()> work);
// The same for each turn of a window's timer that talks to the unit or asks the person; turns
// that come while one waits or runs make one turn. A turn whose window closed before it ran is
// dropped, and the window's next showing has its turns again.
void queueOwnWork(QTimer *timer, QWidget *window, std::function<void()> turn);
// A window the person answers in their own time (a dialog), shown and left standing: nothing waits
// on the stack for it, so the polling cycle and whatever is given meanwhile run while it stands.
// When it closes (its own buttons, Esc, its close box, or code), `read` runs at that moment and
// takes what it shows; the work `read` returns is given in `requester` as an entry of the
// person's (its owner when none is named): it runs in its turn, and a close of the requester
// waits behind it. Asked again while it stands, it answers the latest asker only; asked for a
// window that goes, it is closed with it, as by its close box.
void whenAnswered(QWidget *window, QWidget *requester, std::function<std::function<void()>()> read);

// A window closing itself (its kill timer ran out) closes once none of its handlers runs and the
// link is free: the last handler's return, or the link's coming free, closes it, by the close rule.
void queueOwnClose(QWidget *window);

} // namespace kv
