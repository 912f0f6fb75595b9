// The operator windows in the program: Current Data, Tune, Alarms and Schedule, built on the
// program's state, link and audit trail.
#include "app/program.h"
#include "link/menuitems.h"
#include "link/formnames.h"

#include "acquisition/acquisitionloop.h"
#include "core/programcore.h"
#include "link/unitidentifier.h"
#include "operator/alarmwindow.h"
#include "link/audittrail.h"
#include "link/commandroutine.h"
#include "link/door.h"
#include "operator/currentdatawindow.h"
#include "app/graphinteractionwiring.h"
#include "graph/livegraph.h"
#include "logging/logfiles.h"
#include "mainwindow/mainwindow.h"
#include "app/mainwindowadapter.h"
#include "operator/schedulewindow.h"
#include "windows/windowlife.h"
#include "graph/screenmemory.h"
#include "operator/tunewindow.h"
#include "windows/windowlife.h"

#include <QPointer>
#include <memory>

namespace kv {

namespace {

// The Tune window as the graph's sample-set picking sees it.
class TunePickClient : public SampleSetClient {
public:
    // The window is built on the hook that uses this client: it is attached once it exists.
    void attach(TuneWindow *w) { m_w = w; }
    void Clear_Labels() override
    {
        if (m_w)
            m_w->Clear_Labels();
    }
    void minimise() override
    {
        if (m_w)
            m_w->showMinimized();
    }
    void restore() override
    {
        if (m_w) {
            m_w->showNormal();
            m_w->raise();
        }
    }
    int sampleMinutes() const override { return m_w ? m_w->vsbNtime() : 0; }
    QWidget *window() const override { return m_w; }

private:
    // Qt clears a QPointer when its object is destroyed. The pointer is therefore null before
    // attach() and again once the Tune window is gone, and a pick that outlasts the window does
    // nothing to it instead of using a dangling pointer.
    QPointer<TuneWindow> m_w;
};

} // namespace

// Hands the form registry one factory for each of the four windows. The lambdas hold this and,
// where they need it, a copy of parts, so Program has to outlive the windows that keep the hooks.
void Program::registerOperatorForms()
{
    // Makes a new OperatorParts at each call, because the hooks are moved into it: each window
    // built with it gets its own set. The hooks look their values up when called, so a change of
    // the Fahrenheit menu item is seen by a window already open.
    const auto parts = [this] {
        OperatorHooks hooks;
        hooks.fahrenheit = [this] { return m_window->isItemChecked(menu::cmdFahrenheit); };
        hooks.sessionName = [this] { return m_ms.SessionName; };
        hooks.setMenuItemEnabled = [this](MenuItem item, bool on) { m_window->setItemEnabled(item, on); };
        hooks.isFormLoaded = [this](Form f) { return m_forms.IsFormLoaded(f); };
        return OperatorParts{.state = m_st,
                             .link = m_core.linkControl(),
                             .acq = m_acq,
                             .services = m_sv,
                             .channel = m_core.routine(),
                             .audit = m_core.audit(),
                             .signs = m_window->linkSigns(),
                             .hooks = std::move(hooks)};
    };
    m_forms.registerForm(form::Setpoints,
                         [this, parts]() -> QWidget * { return new CurrentDataWindow(parts(), m_window.get()); });
    m_forms.registerForm(form::Tune, [this, parts]() -> QWidget * {
        TunePickHooks hooks;
        hooks.hidePickMarks = [this] {
            if (GraphInteractionWiring *g = graphInteraction())
                g->mouse().hideSampleSetMarks();
        };
        hooks.fileOpen = [this] { return m_files.FileOpen; };
        hooks.viewedLogText = [this]() -> std::optional<QByteArray> { return m_files.CurrentFile; };
        // FileOpen is tested at each call, so the answer follows a log file being opened or closed
        // while the Tune window stays up.
        hooks.anyVariableShown = [this] { return m_files.FileOpen ? m_core.logs().AnyFileVariable() : m_core.logs().AnyVariableShown(); };
        // startPick passes this client on by reference, so the hook's shared_ptr keeps it alive as
        // long as the hook exists. The client refers back to the window through a QPointer alone,
        // so the two do not own each other.
        auto client = std::make_shared<TunePickClient>();
        hooks.startPick = [this, client](std::function<void(const PickedSet &)> picked) {
            // Without a graph interaction no pick starts and picked is never called.
            if (GraphInteractionWiring *g = graphInteraction())
                g->startPick(*client, [picked = std::move(picked)](const SampleSet &s) {
                    picked(PickedSet{double(s.StartByte), double(s.EndByte), s.xSpan});
                });
        };
        hooks.endPick = [this] {
            if (GraphInteractionWiring *g = graphInteraction())
                g->endPick();
        };
        TuneReads reads;
        reads.controlMode = [this] { return m_core.identifier().readControlMode(Door::Awaited); };
        reads.setPoint = [this](int next) {
            // The coroutine given last answers false at once and sends nothing itself.
            return m_core.loop().setPointPoll().pollFrom(Door::Awaited, next, [](int) -> QCoro::Task<bool> { co_return false; });
        };
        auto *w = new TuneWindow(parts(), &m_core.graph().screenMemory(), std::move(hooks), m_window.get(),
                                 std::move(reads));
        client->attach(w);
        return w;
    });
    m_forms.registerForm(form::Alarm, [this, parts]() -> QWidget * {
        // The alarm condition is fetched through the adapter each time the window asks, not once
        // at construction.
        return new AlarmWindow(parts(), [this] { return m_adapter->GetAlarmCondition(); }, m_window.get());
    });
    m_forms.registerForm(form::Schedule,
                         [this]() -> QWidget * { return new ScheduleWindow(m_core.scheduleTimes(), m_window.get()); });
}

} // namespace kv
