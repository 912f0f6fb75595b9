#pragma once
// Window lifetime while its handlers run. Handlers talk to the unit, the mail server or the disk
// inside nested event pumps, so the operator can close the window, press the same button again
// or open another window meanwhile. A window whose handler runs is not deleted under it: its
// deferred deletion waits until the last handler returns. Handlers see that their window was
// closed at their next step and stop; a second press of a running command is ignored.
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>

class QWidget;

namespace kv {

class WindowLife : public QObject {
    Q_OBJECT
public:
    // The window's keeper, made on first use; it lives as the window's child.
    static WindowLife *of(QWidget *window);

    int running() const { return m_running; }
    bool isRunning(const QString &command) const { return m_commands.contains(command); }
    // The window was closed (or hidden after a close) since it was last shown.
    bool closed() const { return m_closed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class WindowHandler;
    explicit WindowLife(QWidget *window);
    void enter(const QString &command);
    void leave(const QString &command);

    QWidget *m_window;
    int m_running = 0;
    QSet<QString> m_commands;
    bool m_closeSeen = false;
    bool m_closed = false;
    bool m_deletePending = false;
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
    // The window is gone or was closed: the handler returns at its next step.
    bool stopped() const { return !m_life || m_life->closed(); }
    bool windowGone() const { return !m_life; }

private:
    QPointer<WindowLife> m_life;
    QString m_command;
    bool m_entered = false;
};

// A window that is about to talk to the unit lets a running poll exchange finish first instead
// of having its commands refused as busy. The exchange runs below the window's code on the same
// stack (the window opened inside its wait), so waiting in place could never see it end: the
// action runs now when the link is free, else as soon as it is, at most `seconds` later (then
// it runs anyway and meets the busy rule). Dropped when the window goes first; runs as one of the
// window's handlers.
inline constexpr double PollExchangeWaitSeconds = 5.0;
void WhenLinkFree(QWidget *window, std::function<bool()> linkBusy, std::function<void()> action,
                  double seconds = PollExchangeWaitSeconds);

} // namespace kv
