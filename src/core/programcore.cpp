/*
 * Builds the program's working parts on its state, wires them to each other and takes them down
 * again. The state exists from construction, but the parts exist only between build() and
 * release(), and the accessors that dereference them are valid only then. Parts share the state,
 * the services and one audit logger, and later parts are handed references to earlier ones, which
 * fixes the order of both building and release.
 */
#include "core/programcore.h"
#include "platform/eventpump.h"

#include "acquisition/acquisitionloop.h"
#include "graph/livegraph.h"
#include "graph/variableselection.h"
#include "link/audittrail.h"
#include "platform/durablequeue.h"
#include "link/commandroutine.h"
#include "link/controllerlink.h"
#include "link/controllermemory.h"
#include "link/polllist.h"
#include "link/unitidentifier.h"
#include "logging/logfiles.h"
#include "logging/unitpanelaccess.h"
#include "platform/dialogs.h"
#include "platform/settingsstore.h"

namespace kv {

namespace {
const QString DisplayVariablesKey = QStringLiteral("displayvariables");
}

ProgramCore::ProgramCore(Services &services) : m_sv(services) {}

ProgramCore::~ProgramCore() { release(); }

void ProgramCore::build(const Views &views, Endpoints endpoints) { build(views, std::move(endpoints), StandIns{}); }

void ProgramCore::build(const Views &v, Endpoints endpoints, StandIns standIns)
{
    m_writes = std::make_unique<DurableQueue>();
    m_audit = std::make_unique<AuditTrail>(m_userSession, m_st.unit, m_sv, v.auditUi, m_writes.get());
    AuditLogger &audit = standIns.audit ? *standIns.audit : *m_audit;
    m_link = std::make_unique<ControllerLink>(m_st.m_link, m_sv, v.link, audit, std::move(endpoints.serial),
                                              std::move(endpoints.tcp));
    m_routine = std::make_unique<CommandRoutine>(m_st.m_link, m_st.poll, m_st.m_values, m_sv, v.link, audit, *m_link);
    m_memory = std::make_unique<ControllerMemory>(*m_routine, m_st.link, unitRecord(), m_sv);
    m_polls = std::make_unique<PollListKeeper>(m_st.m_poll, m_sv.settings, m_sv.dialogs, v.pollMenu);
    m_identifier = std::make_unique<UnitIdentifier>(*m_routine, *m_memory, unitRecord(), m_linkControl, *m_polls, m_sv, audit, v.identity,
                                                    v.pollMenu);
    m_unitWriter = std::make_unique<UnitSettingsWriter>(m_st, m_unitLog, m_files);
    UnitSettingsSaver *unitSaver = standIns.unitSaver ? standIns.unitSaver : m_unitWriter.get();
    m_settingsIO = std::make_unique<SettingsIO>(m_sv.settings, m_st, m_mainSettings, unitSaver);
    m_panel = std::make_unique<UnitPanelAccess>(*m_identifier, *m_memory);

    m_graph = std::make_unique<LiveGraph>(m_st, m_st.m_scale, m_st.m_shown, m_sv.clock, m_sv.dialogs, audit, v.graph);
    // The routine is built before the graph, so it can be given the graph's samples only now.
    m_routine->setLiveSampleSource(&m_graph->screenMemory());
    m_selection = std::make_unique<VariableSelection>(m_st.poll, m_graph->writableScale(), m_graph->writableShown(),
                                                      m_sv.clock, *m_graph, v.graph, v.variableMenu);

    PanelAccess &panel = standIns.panel ? *standIns.panel : *m_panel;
    m_logs = std::make_unique<LogFiles>(
        LogFiles::Parts{m_st, m_files, m_sv, *m_routine, m_linkControl, audit, m_cipher, v.logWindow, v.fileGraph, panel,
                        m_writes.get()});
    m_loop = std::make_unique<AcquisitionLoop>(AcquisitionLoop::Parts{
        m_st, m_st.m_values, m_acq, m_sv, *m_routine, *m_link, m_linkControl, *m_memory, *m_identifier, *m_graph, *m_logs, m_files, m_unitLog,
        audit, v.link, v.acquisition, v.alarms, v.exporter, unitSaver});
    m_sv.dialogs.setSampleClock(&m_sv.timer1);
}

// Does nothing before build() or after release(), when there is no link.
void ProgramCore::endWaits()
{
    if (m_link)
        m_link->endWaits();
}

// The resets run in exactly the reverse order of build(), so no part outlives one it was built on.
// Leaving this to the members' own destruction would not do: m_writes is declared after m_logs and
// m_audit, so the queue would go while both still stood. A second call, as from the destructor,
// finds only empty pointers.
void ProgramCore::release()
{
    endWaits();
    // What still waits its turn or a pause ends while every part it comes back to stands.
    EventPump::endSuspended();
    m_sv.dialogs.setSampleClock(nullptr);
    m_loop.reset();
    m_logs.reset();
    m_selection.reset();
    m_graph.reset();
    m_panel.reset();
    m_settingsIO.reset();
    m_unitWriter.reset();
    m_identifier.reset();
    m_polls.reset();
    m_memory.reset();
    m_routine.reset();
    m_link.reset();
    m_audit.reset();
    m_writes.reset(); // what was handed in is on the disk before the program goes on
}

void ProgramCore::initKeystream()
{
    m_keystream.InitKeystream(Keystream::seedFromSettings(m_sv.settings));
    // Assigned in place after the keystream is set up, so references handed out by cipher() stay
    // valid.
    m_cipher = LogCipher(m_keystream);
}

void ProgramCore::saveShownVariables()
{
    m_sv.settings.save(DisplayVariablesKey, DisplayVariablesText(m_st.poll, m_st.shown));
}

// Needs build() first, since it works through m_selection; saving needs only the state and the
// settings.
void ProgramCore::restoreShownVariables()
{
    m_selection->restoreShownVariables(VariableSelection::parseShownVariables(m_sv.settings.get(DisplayVariablesKey)));
}

} // namespace kv
