/*
 * Blinks the alarm icon, shows the port window again on a timer, and unloads the port and program
 * windows after they close. Starting a kill records the window in its Kill and installs an event
 * filter on it, then starts the timer. The kill ends in endKill, reached from a tick that unloads
 * the window or finds it visible, or from the filter when the window gets a Show event.
 */
#include "mainwindow/deferredtimers.h"
#include "link/formnames.h"

#include "windows/formregistry.h"
#include "windows/mainwindowstate.h"

#include <QEvent>

namespace kv {

DeferredTimers::DeferredTimers(FormRegistry &forms, MainWindowState &state, QObject *parent)
    : QObject(parent), m_forms(forms), m_state(state)
{
    m_alarm.setObjectName(QStringLiteral("tmrAlarm"));
    m_alarm.setInterval(300);
    m_portKill.setObjectName(QStringLiteral("tmrPortKill"));
    m_portRefresh.setObjectName(QStringLiteral("tmrPortRefresh"));
    m_portRefresh.setInterval(60000);
    m_programKill.setObjectName(QStringLiteral("tmrProgramKill"));
    connect(&m_alarm, &QTimer::timeout, this, &DeferredTimers::onAlarmTick);
    connect(&m_portKill, &QTimer::timeout, this, &DeferredTimers::onPortKillTick);
    connect(&m_portRefresh, &QTimer::timeout, this, &DeferredTimers::onPortRefreshTick);
    connect(&m_programKill, &QTimer::timeout, this, &DeferredTimers::onProgramKillTick);
    // The program window's loops were told to stop at its close.
    m_programKiller.ended = [this] {
        m_programKillArmed = false;
        m_state.ProgramClosing = false;
    };
}

void DeferredTimers::startPortKill()
{
    watchKill(m_portKiller);
    m_portKill.start(1);
}

void DeferredTimers::watchKill(Kill &kill)
{
    // A window closed twice keeps the filter it has; a rebuilt one takes over the watch. The
    // QPointer is null once the old window is destroyed, so no filter is removed from a dead
    // object.
    if (QWidget *w = m_forms.form(kill.form); w && w != kill.window) {
        if (kill.window)
            kill.window->removeEventFilter(this);
        kill.window = w;
        w->installEventFilter(this);
    }
}

void DeferredTimers::endKill(Kill &kill)
{
    // An inactive timer is also what makes eventFilter ignore later Show events.
    kill.timer.stop();
    if (kill.ended)
        kill.ended();
}

bool DeferredTimers::shownAgain(Kill &kill)
{
    // Shown again while its close ran, before the kill began: it is in use.
    const QWidget *w = m_forms.form(kill.form);
    if (!w || !w->isVisible())
        return false;
    endKill(kill);
    return true;
}

bool DeferredTimers::eventFilter(QObject *watched, QEvent *event)
{
    // Seen before the window's own showEvent, which then finds its close undone.
    if (event->type() == QEvent::Show)
        for (Kill *kill : {&m_portKiller, &m_programKiller})
            if (watched == kill->window && kill->timer.isActive())
                endKill(*kill);
    return QObject::eventFilter(watched, event);
}

void DeferredTimers::startPortRefresh()
{
    m_portRefresh.start();
}

void DeferredTimers::stopPortRefresh()
{
    m_portRefresh.stop();
}

void DeferredTimers::startProgramKill()
{
    watchKill(m_programKiller);
    m_programKill.start(1000);
}

void DeferredTimers::onAlarmTick()
{
    if (m_blink)
        m_blink();
}

void DeferredTimers::onPortKillTick()
{
    if (shownAgain(m_portKiller))
        return;
    m_forms.unloadForm(form::Port);
    endKill(m_portKiller);
}

void DeferredTimers::onPortRefreshTick()
{
    m_forms.showForm(form::Port);
}

void DeferredTimers::onProgramKillTick()
{
    if (shownAgain(m_programKiller))
        return;
    // The first tick only tells the program window's loops to stop; it goes at a later one.
    if (!m_programKillArmed) {
        // With the 1000 ms interval the flag goes up one second after the close, and the first
        // unload is tried at two seconds.
        m_state.ProgramClosing = true;
        m_programKillArmed = true;
        return;
    }
    m_forms.unloadForm(form::Program);
    // Still loaded, so the timer runs on and the next tick tries the unload again;
    // m_programKillArmed stays true until endKill.
    if (m_forms.IsFormLoaded(form::Program))
        return;
    endKill(m_programKiller);
}

} // namespace kv
