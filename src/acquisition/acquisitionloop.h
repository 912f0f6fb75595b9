#pragma once
// The heartbeat of the program: the 100 ms tick of Timer1 decides when a sample is due, and
// MainTimer runs one polling cycle: every variable of the poll list (with the stale-reply guard
// and the spike filter), the status word and its guards, the set-point table, the board-link
// probe, segment notes, alarms, the schedule, the data line of the log and its roll-over.
//
// Everything runs on the user-interface thread. The tick's cycle awaits the link's owner, so the
// ticks that come while it talks pass it by; the direct callers' cycles still pump events in their
// exchanges, so ticks and other callers may arrive inside one. Timer_Busy is the specified guard against that; beyond it a
// cycle that starts inside an exchange (nested) never talks to the unit or writes a data line.
#include "link/programstate.h"
#include "acquisition/setpointpoll.h"
#include "acquisition/unitruncontrol.h"
#include "acquisition/resumablecycle.h"
#include "link/door.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <array>
#include <coroutine>
#include <memory>
#include <optional>

namespace kv {

struct Services;
struct AcquisitionState;
struct LogFileState;
struct UnitLogState;
class CommandChannel;
class ControllerLink;
class ControllerMemory;
class UnitIdentifier;
class LiveGraph;
class LogFiles;
class AuditLogger;
class LinkUi;
class AcquisitionView;
class AlarmReporter;
class LogExporter;
class UnitSettingsSaver;

inline const QString ControlChangeQuestion =
    QStringLiteral("More than one control parameters have been changed. Are you sure you want to change them?");
inline const QString ControlChangeTitle = QStringLiteral("Control parameters");
inline const QString ControlWordRestoredEntry = QStringLiteral("Control word restored: ");
inline const QString FwspCpMailText = QStringLiteral(
    "Either fast water set point or coil protection has changed.  Without proper tuning, these features can cause "
    "unexpected control problems.");
inline const QString CycleSeparator = QStringLiteral("---------------");

class AcquisitionLoop {
public:
    struct Parts {
        ProgramState &state;
        SampleValues &values; // written only by the polling path
        AcquisitionState &acq;
        Services &services;
        CommandChannel &channel;
        ControllerLink &link;
        LinkControl linkControl;
        ControllerMemory &memory;
        UnitIdentifier &identifier;
        LiveGraph &graph;
        LogFiles &logs;
        LogFileState &files;
        UnitLogState &autoLog; // the roll-over's schedule (AutoGenDay, AutoGenTime, ...)
        AuditLogger &audit;
        LinkUi &linkUi;        // LED, connect caption, command-line lines
        AcquisitionView &view;
        AlarmReporter &alarms;
        LogExporter &exporter;
        UnitSettingsSaver *unitSaver = nullptr;
    };
    // Takes Timer1's tick handler.
    explicit AcquisitionLoop(const Parts &parts);
    ~AcquisitionLoop();
    AcquisitionLoop(const AcquisitionLoop &) = delete;
    AcquisitionLoop &operator=(const AcquisitionLoop &) = delete;

    // Timer1's tick: runs a cycle when the sample interval has passed. The tick's cycle awaits the
    // link's owner, so the tick returns and the event loop stays at its top while it talks.
    void Timer1Tick();
    // One polling cycle through the bridge: its exchanges wait below the caller. Start-up, Connect,
    // a new log and the live scroll bar call it directly; the unit and large-value menu items ask
    // for an awaited one.
    void MainTimer() { startCycle(Door::Bridge); }
    // One polling cycle through the door given; true when an awaited one goes on after the call.
    bool startCycle(Door door);
    // An awaited cycle is under way, suspended between its exchanges: ticks leave it alone.
    bool awaitedRuns() const { return m_awaitedFrame != 0 && m_cycle.owns(m_awaitedFrame) && !m_cycle.standing(); }
    // Whether an awaited cycle's pause before a slot is asked again is over: its timer looks, and so
    // does a fake clock's pump.
    void lookAtTheClock();
    // "Run one cycle" asked by a change of setting: a cycle standing at a step finishes first, in
    // the setting it began in, and a fresh one follows.
    void RunOneCycle();
    // The same asked at the event loop's top: the fresh cycle awaits the owner as the clock's does. With a cycle under way, or an exchange on
    // the stack, it is owed and the first tick with the way free runs it.
    void askOneCycle();
    // The open cycle ends now, on this stack, for what must run between two cycles (the link's
    // between-cycles turn): finished as one moment, or given up unrecorded where it cannot reach
    // its end.
    void closeOpenCycle();

    // Polling is asked to stop (Disconnect given while a cycle runs): the cycle goes no further
    // than the exchange under way, and none begins until the stop has run (`stopDone`).
    void stopAsked() { ++m_stopsAsked; }
    void stopDone() { m_stopsAsked = std::max(0, m_stopsAsked - 1); }

    UnitRunControl &runControl() { return m_run; }
    SetPointPoll &setPointPoll() { return m_setPoints; }

    // A cycle is on the stack (this call is nested inside it).
    bool cycleRunning() const { return m_depth > 0; }
    // A cycle stands at a step boundary while the operator's work runs there.
    bool cycleWaiting() const { return m_cycle.standing(); }

private:
    enum class StatusOutcome { Read, Empty, Refused };
    enum class PollOutcome { Done, SlotZeroSilent, Left };

    bool runCycle(Door door = Door::Bridge);
    // The tick's cycle, awaited: it holds nothing of the loop across a suspension but what it
    // looks up again, and goes no further once the loop or the program is gone.
    QCoro::Task<> awaitedCycle(int frame, std::weak_ptr<bool> alive);
    // After an awaited exchange: the cycle is still this frame's, of the same unit, and no stop
    // was asked; false once it was dropped, given up or taken up by another frame.
    bool awaitedStillOurs(int frame);
    // At an awaited step: as above, and a scope that holds polling off makes the cycle stand there
    // until a tick may finish it.
    bool awaitedStep(int frame);
    // A turn of the windows' own work before the bridge's steps of an awaited cycle.
    QCoro::Task<bool> ownTurn(int frame);
    // The board-link probe and the restored unit read anew, once the set points are in.
    QCoro::Task<bool> endSteps(Door door, int frame);
    struct ClockPause;
    // The steps of the cycle from where it stands, one body for both doors (link/door.h): through
    // the bridge its exchanges wait below it; awaited, it suspends at each.
    QCoro::Task<> cycleSteps(Door door, int frame);
    // Finishes the cycle that stood at a boundary longer than a tick, once the link is free.
    void finishStandingCycle(Door door);
    // A cycle that stepped back to a box below it goes on, once nothing holds the link.
    void resumeIfFree();
    // Waits before a slot is asked again; false when the cycle was dropped or left meanwhile.
    bool requeryPause(int frame);
    QCoro::Task<bool> pause(Door door, int frame);
    // One cycle, then the live graph (or the large values while the operator looks back).
    void sampleAndDraw(Door door);
    void drawSample();
    void beginCycle(const ResumableCycle::Progress &c);
    // The link hears once that the cycle it was told of is over.
    void tellCycleOver();
    bool standingTooLong() const;
    // Who asks whether the cycle may talk now: the clock (a tick, a standing cycle's finish), which
    // every scope that holds polling off and a clock a sequence owns stop; or the running code,
    // beginning a cycle of its own inside its own scope, which only the scopes it did not take stop.
    enum class Asker { Clock, Caller };
    bool mayGoOn(Asker who = Asker::Clock) const;
    // Stands at a boundary; false when the cycle is no longer this frame's to go on with.
    bool stepBoundary(int frame);
    QCoro::Task<bool> boundary(Door door, int frame);
    // Between two set-point queries: the next one noted, then a boundary.
    QCoro::Task<bool> setPointBoundary(Door door, int frame, int next);
    void dropCycle();
    // A stop asked for, or polling stopped by the last exchange (the lost-link question answered
    // No): the cycle is given up where it stands, unrecorded, as one that did not finish.
    bool cutShortByStop();
    void finishCycle(ResumableCycle::Progress c);

    // The cycle's steps, in their order.
    void runSchedule();
    QCoro::Task<PollOutcome> pollLoop(Door door, int frame);
    // The status word as read (empty: no complete answer) taken into the cycle.
    StatusOutcome takeStatusWord(const QString &text, QString &statusText);
    bool confirmControlChange(const QString &statusText);
    void watchFastWaterAndCoil(quint16 word);
    // False when the cycle is no longer this frame's once the probe is answered.
    QCoro::Task<bool> probeBoardLink(Door door, int frame);
    void rereadAfterRestore();
    void updateLiveScrollBar();
    void followSegments();
    void handleAlarm(QString &alarmText);
    void showModeIcons();
    void advanceLiveWindow();
    void showLinkState();
    void writeDataLine();
    void rollOverLog();

    ProgramState &m_state;
    SampleValues &m_values;
    AcquisitionState &m_acq;
    Services &m_services;
    CommandChannel &m_channel;
    ControllerLink &m_link;
    LinkControl m_linkControl;
    ControllerMemory &m_memory;
    UnitIdentifier &m_identifier;
    LiveGraph &m_graph;
    LogFiles &m_logs;
    LogFileState &m_files;
    UnitLogState &m_autoLog;
    AuditLogger &m_audit;
    LinkUi &m_linkUi;
    AcquisitionView &m_view;
    AlarmReporter &m_alarms;
    LogExporter &m_exporter;
    UnitSettingsSaver *m_unitSaver;

    SetPointPoll m_setPoints;
    UnitRunControl m_run;

    // Sample clock, on the monotonic clock.
    std::optional<qint64> m_nextSampleMs;
    double m_knownSampleTime = 0;
    std::optional<qint64> m_lastMinuteMs;

    int m_depth = 0; // MainTimer calls on the stack
    int m_stopsAsked = 0;
    bool m_cycleOwed = false; // a cycle asked for while polling was held off or a cycle ran
    ResumableCycle m_cycle;
    bool m_linkToldOpen = false; // the link knows of the cycle under way
    QObject m_linkFreeListener;
    std::array<float, PollSlots> m_acceptedValue{}; // the last reading the spike filter accepted
    std::array<bool, PollSlots> m_acceptedInFahrenheit{}; // and whether it was shown in Fahrenheit
    QString m_prevStatusText;
    quint16 m_fwspCpWord = 0;
    bool m_fwspCpKnown = false;
    int m_fwspCpCount = 0;
    std::optional<qint64> m_lastBoardProbeMs;
    int m_currentSegment = 0;
    int m_lastSegment = 0;
    bool m_alarmMailDone = false;
    bool m_dataLinesLost = false; // told, and no line written since
    int m_stopsLogged = 0; // the link's DataStops the log has said so far
    QObject m_notices;            // a queued notice goes with the loop
    int m_awaitedFrame = 0;       // the frame of the awaited cycle last started
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::coroutine_handle<> m_pauseWaiter;
    qint64 m_pauseUntilMs = 0;
    QTimer m_pauseTimer;
};

} // namespace kv
