#pragma once
// The main window's small timers: the alarm icon's blink, and the timers that discard windows
// shortly after they closed themselves, once their own handlers have returned.
#include "link/formnames.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kv {

class FormRegistry;
struct MainWindowState;

class DeferredTimers : public QObject {
    Q_OBJECT
public:
    DeferredTimers(FormRegistry &forms, MainWindowState &state, QObject *parent = nullptr);

    // tmrAlarm: each tick runs the blink (the window flips the alarm icon).
    void setBlink(std::function<void()> blink) { m_blink = std::move(blink); }
    QTimer &tmrAlarm() { return m_alarm; }
    QTimer &tmrPortKill() { return m_portKill; }
    bool portKillPending() const { return m_portKill.isActive(); }
    QTimer &tmrPortRefresh() { return m_portRefresh; }
    QTimer &tmrProgramKill() { return m_programKill; }

    // Started by the windows as they close.
    void startPortKill();       // port selection
    void startPortRefresh();    // re-shows the port window every minute until stopped
    void stopPortRefresh();
    void startProgramKill();    // program window

    // Tick handlers (public so that tests can run a tick without waiting for it).
    void onAlarmTick();
    void onPortKillTick();
    void onPortRefreshTick();
    void onProgramKillTick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A kill is the close's that started it: the window shown again stops it and is a new
    // showing, and a tick that finds the window shown leaves it alone.
    struct Kill {
        Form form;
        QTimer &timer;
        std::function<void()> ended; // undoes what the kill had begun
        QPointer<QWidget> window;    // the window whose close started it
    };
    void watchKill(Kill &kill); // as the kill starts
    void endKill(Kill &kill);
    bool shownAgain(Kill &kill);

    FormRegistry &m_forms;
    MainWindowState &m_state;
    std::function<void()> m_blink;
    QTimer m_alarm, m_portKill, m_portRefresh, m_programKill;
    bool m_programKillArmed = false; // the first tick of the current kill has passed
    Kill m_portKiller{form::Port, m_portKill, {}, {}};
    Kill m_programKiller{form::Program, m_programKill, {}, {}};
};

} // namespace kv
