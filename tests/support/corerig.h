/*
 * Test doubles answer the core's questions from public fields and write down what the core asks of
 * them, so a test sets a field, drives the core, then reads counters and lists. CoreRig inherits
 * its services, owns the doubles and a ProgramCore, and joins them in buildCore. Until buildCore
 * has run, the state references work but the part pointers are null, so a derived rig calls it,
 * with its own two endpoints, before touching any part.
 */
#pragma once
// The headless core on test services: FakeServices (fake clock and pump) or RealServices (the
// real clock and event loop). Its face is recording and null views; the audit trail, the
// unit-settings saver and the panel reads are stand-ins the test watches. The parts are reached
// as pointers, the state as references, under the names the tests have always used.
#include "acquisition/acquisitionloop.h"
#include "acquisition/acquisitionview.h"
#include "core/programcore.h"
#include "graph/livegraph.h"
#include "link/commandroutine.h"
#include "link/controllerlink.h"
#include "link/controllermemory.h"
#include "link/polllist.h"
#include "link/unitidentifier.h"
#include "link/unitsettings.h"
#include "linkrig.h"
#include "logging/logfiles.h"
#include "nullacquisitionview.h"
#include "nullgraphhost.h"
#include "nulllogwindow.h"
#include "nullvariablemenu.h"

#include <QSet>
#include <functional>
#include <memory>
#include <vector>

namespace kv::test {

// Keeps what the core last set or asked, without drawing anything. Several fields serve both
// directions: what a setter stores, the matching query gives back, so the core sees the effect of
// its own calls.
class RecordingView : public NullAcquisitionView {
public:
    // The set starts empty, so every form counts as not loaded until a test inserts it.
    bool IsFormLoaded(Form f) const override { return loaded.contains(f); }
    bool BackDoorIsTalking() const override { return backDoorTalking; }
    void Get_Mode() override { ++getModeCalls; }
    int Cur_Seg() const override { return curSeg; }
    bool imgONVisible() const override { return imgON; }
    bool imgOFFVisible() const override { return imgOFF; }
    // The two flags are stored separately, neither derived from the other: setRunIcons(false,
    // true) leaves imgON false and imgOFF true, and both may be false together.
    void setRunIcons(bool running, bool standby) override
    {
        imgON = running;
        imgOFF = standby;
    }
    void setLogIconVisible(bool on) override { imgLOG = on; }
    void setStopwatchVisible(bool on) override { imgStopwatch = on; }
    void setAlarmIconVisible(bool on) override { imgAlarm = on; }
    void setLowTempVisible(bool on) override { shpLT = on; }
    void setReadOnlyIconVisible(bool on) override { imgRO = on; }
    bool alarmTimerOn() const override { return tmrAlarm; }
    // No timer runs behind this flag; alarmTimerOn just reads it back, and a test that wants the
    // alarm tick must cause it itself.
    void setAlarmTimer(bool on) override { tmrAlarm = on; }
    void setLiveScrollBarVisible(bool v) override { liveBarShown.push_back(v); }
    void LayoutMainWindow() override { ++layouts; }
    void clearCommandLineList() override { ++commandLineCleared; }
    void UpdateAutoReadOnly() override { ++autoReadOnlyUpdates; }
    bool ZoomPending() const override { return zoomPending; }
    void setCrosshairCursor() override { ++crosshairs; }
    // Records a marker only for the right button with exactly Shift held. The modifiers are
    // compared whole, so Ctrl+Shift with the right button leaves no marker, nor does a plain right
    // click.
    void ClickPlot(Qt::MouseButton b, Qt::KeyboardModifiers m, float x, float y) override
    {
        if (b == Qt::RightButton && m == Qt::ShiftModifier)
            markers.push_back({x, y});
    }
    void setNoteText(const QString &t) override { noteBox = t; }
    // Copies the box as it stands now and does not clear it, so two saves in a row append the same
    // text twice, and a later setNoteText leaves earlier entries unchanged.
    void SaveNoteText() override { savedNotes << noteBox; }
    void Add_Note(const QString &t) override { addedNotes << t; }
    void showScheduleWindow() override { ++scheduleShown; }
    void showAlarmWindow() override { ++alarmShown; }

    QSet<Form> loaded;
    bool backDoorTalking = false;
    int getModeCalls = 0;
    int curSeg = 0;
    bool imgON = false, imgOFF = false, imgLOG = false, imgStopwatch = false, imgAlarm = false;
    bool shpLT = false, imgRO = false, tmrAlarm = false;
    // Every call in order, repeats included, where the icon flags keep just the last value:
    // showing, showing again and hiding gives true, true, false.
    std::vector<bool> liveBarShown;
    int layouts = 0, commandLineCleared = 0, autoReadOnlyUpdates = 0, crosshairs = 0;
    bool zoomPending = false;
    struct Marker {
        float x, y;
    };
    std::vector<Marker> markers;
    QString noteBox;
    QStringList savedNotes, addedNotes;
    int scheduleShown = 0, alarmShown = 0;
};

class RecordingAlarms : public NullAlarmReporter {
public:
    // The read is counted even when no condition is set; the answer is then a null string. With
    // one set, the function runs at each read, so its answer may change between reads.
    QString GetAlarmCondition() override
    {
        ++conditionReads;
        return condition ? condition() : QString();
    }
    void AlarmEmail(const QString &text) override { mails << text; }
    std::function<QString()> condition;
    int conditionReads = 0;
    QStringList mails;
};

class RecordingExporter : public NullLogExporter {
public:
    // The name comes by non-const reference but is left as it was, so the caller goes on with the
    // name it passed.
    void ExportLogFile(QString &f) override { exported << f; }
    void EmailLogFile(const QString &f) override { emailed << f; }
    QStringList exported, emailed;
};

class CountingSaver : public UnitSettingsSaver {
public:
    void SaveUnitSettings() override { ++saves; }
    int saves = 0;
};

// The log window, whose new log asks for the polling cycle; a test that wires it runs it.
class CyclingLogWindow : public NullLogWindow {
public:
    void runPollingCycle() override
    {
        // Calling an empty std::function throws, so an unwired window ignores the request.
        if (cycle)
            cycle();
    }
    std::function<void()> cycle;
};

// The base is built first and destroyed last, so the services outlive the core. The doubles stand
// above the core for the same reason: members are destroyed in reverse order.
template <class TestServices>
struct CoreRig : TestServices {
    RecordingUi ui;
    RecordingAudit audit;
    NullGraphHost graphHost;
    NullVariableMenuHost variableMenu;
    CyclingLogWindow logWindow;
    NullFileGraph fileGraph;
    NullPanelAccess panelAccess;
    RecordingView view;
    RecordingAlarms alarms;
    RecordingExporter exporter;
    CountingSaver saver;

    // The base depends on the template parameter, so its member is found only through this->.
    ProgramCore core{this->services};
    // These references are initialised from core and must stay declared below it.
    ProgramState &state = core.state();
    AcquisitionState &acq = core.acquisition();
    LogFileState &files = core.files();
    UnitLogState &autoLog = core.unitLog();
    LogCipher &cipher = core.cipher();
    ControllerLink *link = nullptr;
    CommandRoutine *routine = nullptr;
    ControllerMemory *memory = nullptr;
    UnitIdentifier *identifier = nullptr;
    LiveGraph *graph = nullptr;
    LogFiles *logs = nullptr;
    AcquisitionLoop *loop = nullptr;

    void buildCore(std::unique_ptr<Endpoint> serial, std::unique_ptr<Endpoint> tcp)
    {
        // The core gets the rig's own doubles, which must therefore stay where they are while it
        // runs. The endpoints are moved in, serial first and TCP second; both have the same type,
        // so the compiler would not catch a swap.
        core.build({.link = ui,
                    .auditUi = nullptr,
                    .pollMenu = nullptr,
                    .identity = nullptr,
                    .graph = graphHost,
                    .variableMenu = variableMenu,
                    .logWindow = logWindow,
                    .fileGraph = fileGraph,
                    .acquisition = view,
                    .alarms = alarms,
                    .exporter = exporter},
                   {std::move(serial), std::move(tcp)},
                   {.audit = &audit, .unitSaver = &saver, .panel = &panelAccess});
        // Taken after build, in one place, so that a test can use the parts by name as soon as
        // buildCore returns.
        link = &core.link();
        routine = &core.routine();
        memory = &core.memory();
        identifier = &core.identifier();
        graph = &core.graph();
        logs = &core.logs();
        loop = &core.loop();
    }
};

} // namespace kv::test
