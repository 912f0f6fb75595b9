#include "mainwindow/deferredtimers.h"
#include "link/formnames.h"

#include "windows/formregistry.h"
#include "windows/mainwindowstate.h"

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
}

void DeferredTimers::startPortKill()
{
    m_portKill.start(1);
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
    m_programKill.start(1000);
}

void DeferredTimers::onAlarmTick()
{
    if (m_blink)
        m_blink();
}

void DeferredTimers::onPortKillTick()
{
    m_forms.unloadForm(form::Port);
    m_portKill.stop();
}

void DeferredTimers::onPortRefreshTick()
{
    m_forms.showForm(form::Port);
}

void DeferredTimers::onProgramKillTick()
{
    // The first tick only tells the program window's loops to stop; it goes at a later one.
    if (!m_programKillArmed) {
        m_state.ProgramClosing = true;
        m_programKillArmed = true;
        return;
    }
    m_forms.unloadForm(form::Program);
    if (m_forms.IsFormLoaded(form::Program))
        return;
    m_programKill.stop();
    m_programKillArmed = false;
    m_state.ProgramClosing = false;
}

} // namespace kv
