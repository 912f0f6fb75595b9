// The configuration window in the program: built on the link, the unit identification and the
// audit trail, reaching the main window's alarm state, polling flag and schedule window.
#include "app/program.h"
#include "platform/eventpump.h"
#include "link/formnames.h"

#include "link/audittrail.h"
#include "link/commandroutine.h"
#include "configuration/configwindow.h"
#include "link/controllermemory.h"
#include "mainwindow/mainwindow.h"
#include "app/mainwindowadapter.h"
#include "link/unitidentifier.h"
#include "program/programwindow.h"

#include <QTimer>

namespace kv {

void Program::registerConfigurationForms()
{
    m_forms.registerForm(form::ConfTK, [this]() -> QWidget * {
        conf::ConfigHooks hooks;
        hooks.alarmShown = [this] { return m_window->timers().tmrAlarm().isActive(); };
        hooks.getAlarmCondition = [this] { m_adapter->GetAlarmCondition(); };
        hooks.inStat = [this] { return m_acq.InStat; };
        hooks.sessionName = [this] { return m_ms.SessionName; };
        conf::ConfigWindowHooks windowHooks;
        windowHooks.showSchedule = [this](QWidget *opener) { m_forms.showForm(form::Schedule, opener); };
        windowHooks.programMonitor = [this](bool on) {
            if (auto *program = qobject_cast<ProgramWindow *>(m_forms.form(form::Program))) {
                QTimer &t = program->controller().LongTimer1();
                on ? t.start() : t.stop();
            }
        };
        windowHooks.setFwspAlm = [this](bool on) { m_acq.FwspAlm = on; };
        conf::ConfigWindowParts parts{.channel = m_core.routine(),
                                      .memory = m_core.memory(),
                                      .identifier = m_core.identifier(),
                                      .state = m_st,
                                      .link = m_core.linkControl(),
                                      .unit = m_core.unitRecord(),
                                      .services = m_sv,
                                      .audit = m_core.audit(),
                                      .hooks = std::move(hooks),
                                      .windowHooks = std::move(windowHooks)};
        auto *w = new conf::ConfigWindow(std::move(parts), m_window.get());
        // Loading talks to the unit: it runs once the window is shown and the link is free, not
        // inside the menu command.
        EventPump::queueOwnWork(w, [w] { w->load(); });
        return w;
    });
}

} // namespace kv
