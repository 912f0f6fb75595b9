#pragma once
// The program without its windows: the program-wide state, the link, the unit's memory and
// identity, the poll list, the settings, the live graph's model, the log files and the polling
// loop. It reaches its face only through the interfaces handed to build(): the main window's
// adapter in the program, recording fakes in tests and benchmarks.
#include "acquisition/acquisitionstate.h"
#include "link/cipher.h"
#include "link/linkcontrol.h"
#include "link/programstate.h"
#include "link/services.h"
#include "link/scheduletimes.h"
#include "link/settingsio.h"
#include "link/unitrecord.h"
#include "link/unitsettings.h"
#include "link/usersession.h"
#include "logging/logcipher.h"
#include "logging/logstate.h"

#include <memory>

namespace kv {

class AcquisitionLoop;
class AcquisitionView;
class AlarmReporter;
class AuditLogger;
class AuditTrail;
class CommandRoutine;
class ControllerLink;
class ControllerMemory;
class Endpoint;
class FileGraph;
class GraphHost;
class LinkUi;
class LiveGraph;
class LogExporter;
class LogFiles;
class DurableQueue;
class LogWindow;
class PanelAccess;
class PollListKeeper;
class PollMenu;
class UnitIdentifier;
class UnitIdentityView;
class UnitPanelAccess;
class UnitSettingsSaver;
class VariableMenuHost;
class VariableSelection;

class ProgramCore {
public:
    // What the parts report to and ask of the face.
    struct Views {
        LinkUi &link;                 // LED, connect caption, command-line lines
        LinkUi *auditUi;              // the busy pointer while the audit trail writes
        PollMenu *pollMenu;           // the poll items of the variable menu
        UnitIdentityView *identity;
        GraphHost &graph;
        VariableMenuHost &variableMenu;
        LogWindow &logWindow;
        FileGraph &fileGraph;
        AcquisitionView &acquisition;
        AlarmReporter &alarms;
        LogExporter &exporter;
    };
    struct Endpoints {
        std::unique_ptr<Endpoint> serial;
        std::unique_ptr<Endpoint> tcp;
    };
    // What a test may hand in for the core's own audit trail, unit-settings writer and panel
    // reads, to watch them or keep them quiet. The program hands in none.
    struct StandIns {
        AuditLogger *audit = nullptr;
        UnitSettingsSaver *unitSaver = nullptr;
        PanelAccess *panel = nullptr;
    };

    // The state only; the parts come with build().
    explicit ProgramCore(Services &services);
    ~ProgramCore();
    ProgramCore(const ProgramCore &) = delete;
    ProgramCore &operator=(const ProgramCore &) = delete;

    // Builds every part on the views and the link's endpoints. Once.
    void build(const Views &views, Endpoints endpoints);
    void build(const Views &views, Endpoints endpoints, StandIns standIns);
    // Ends the parts, the polling loop first, the audit trail last; the state stays.
    void release();
    // The awaited exchanges end now, unanswered, while every part they come back to stands.
    void endWaits();

    // The log cipher's keystream from the seed in the settings.
    void initKeystream();
    // The variables drawn now, kept for the next start ("displayvariables"), and on again then.
    void saveShownVariables();
    void restoreShownVariables();

    Services &services() { return m_sv; }
    ProgramState &state() { return m_st; }
    // The link's switches (read-only, stopped, port, trace, ...): the one way to write LinkState.
    LinkControl linkControl() { return m_linkControl; }
    // The login's hold on the user state (log in and out, rights, session, audit file): the one
    // way to write UserState.
    UserSession userSession() { return m_userSession; }
    // The daily schedule's times, for the Schedule window and start-up.
    ScheduleTimes scheduleTimes() { return ScheduleTimes(m_st.m_schedule); }
    // What is known of the unit: the identification's, and what the board probe, the
    // configuration window and the program monitor learn by their own exchanges.
    UnitRecord unitRecord() { return UnitRecord(m_st.m_unit); }
    MainWindowSettings &mainSettings() { return m_mainSettings; }
    AcquisitionState &acquisition() { return m_acq; }
    LogFileState &files() { return m_files; }
    UnitLogState &unitLog() { return m_unitLog; }
    LogCipher &cipher() { return m_cipher; }
    AuditTrail &audit() { return *m_audit; }
    ControllerLink &link() { return *m_link; }
    CommandRoutine &routine() { return *m_routine; }
    ControllerMemory &memory() { return *m_memory; }
    PollListKeeper &polls() { return *m_polls; }
    UnitIdentifier &identifier() { return *m_identifier; }
    UnitSettingsWriter &unitWriter() { return *m_unitWriter; }
    SettingsIO &settingsIO() { return *m_settingsIO; }
    UnitPanelAccess &panel() { return *m_panel; }
    LiveGraph &graph() { return *m_graph; }
    VariableSelection &selection() { return *m_selection; }
    LogFiles &logs() { return *m_logs; }
    AcquisitionLoop &loop() { return *m_loop; }

private:
    Services &m_sv;
    ProgramState m_st;
    LinkControl m_linkControl{m_st.m_link};
    UserSession m_userSession{m_st.m_user};
    MainWindowSettings m_mainSettings;
    AcquisitionState m_acq;
    LogFileState m_files;
    UnitLogState m_unitLog;
    Keystream m_keystream;
    LogCipher m_cipher{m_keystream};

    std::unique_ptr<AuditTrail> m_audit;
    std::unique_ptr<ControllerLink> m_link;
    std::unique_ptr<CommandRoutine> m_routine;
    std::unique_ptr<ControllerMemory> m_memory;
    std::unique_ptr<PollListKeeper> m_polls;
    std::unique_ptr<UnitIdentifier> m_identifier;
    std::unique_ptr<UnitSettingsWriter> m_unitWriter;
    std::unique_ptr<SettingsIO> m_settingsIO;
    std::unique_ptr<UnitPanelAccess> m_panel;
    std::unique_ptr<LiveGraph> m_graph;
    std::unique_ptr<VariableSelection> m_selection;
    std::unique_ptr<LogFiles> m_logs;
    // The thread that puts data lines and audit entries on the device.
    std::unique_ptr<DurableQueue> m_writes;
    std::unique_ptr<AcquisitionLoop> m_loop;
};

} // namespace kv
