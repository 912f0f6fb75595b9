// The sample clock, the frame of one polling cycle and its poll loop. The steps that act on the
// unit's state (status word, board link, segments, alarms, schedule, roll-over) are in
// cyclesteps.cpp.
#include "acquisition/acquisitionloop.h"
#include "link/formnames.h"

#include "acquisition/acquisitionstate.h"
#include "acquisition/acquisitionview.h"
#include "platform/clock.h"
#include "link/accesscodes.h"
#include "link/controllerlink.h"
#include "link/controllermemory.h"
#include "link/door.h"
#include "link/memorymap.h"
#include "link/conversions.h"
#include "platform/datetime.h"
#include "platform/eventpump.h"
#include "platform/msgbox.h"
#include "link/linkinterfaces.h"
#include "link/linkmath.h"
#include "link/linkui.h"
#include "graph/livegraph.h"
#include "logging/logfiles.h"
#include "logging/logformat.h"
#include "logging/logstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "link/unitidentifier.h"
#include "link/unitsettings.h"
#include "platform/pollingoff.h"

#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <utility>

namespace kv {

namespace {

constexpr qint64 ResyncSlackMs = 5 * 60 * 1000;
constexpr qint64 MinuteMs = 60 * 1000;
constexpr qint64 DefaultIntervalMs = 10 * 1000;
// How far apart two neighbouring slots must normally lie, and how close a reply must come to the
// slot before it, for the reply to look like the neighbour's answer.
constexpr double StaleMargin = 0.3;
constexpr int StaleRetries = 3;
constexpr double RequeryWaitSeconds = 1.0;
// How long a cycle may stand at a step boundary before a tick finishes it.
constexpr qint64 CycleWaitMs = 100;

} // namespace

AcquisitionLoop::AcquisitionLoop(const Parts &p)
    : m_state(p.state), m_values(p.values), m_acq(p.acq), m_services(p.services), m_channel(p.channel), m_link(p.link), m_linkControl(p.linkControl),
      m_memory(p.memory), m_identifier(p.identifier), m_graph(p.graph), m_logs(p.logs), m_files(p.files),
      m_autoLog(p.autoLog), m_audit(p.audit), m_linkUi(p.linkUi), m_view(p.view), m_alarms(p.alarms),
      m_exporter(p.exporter), m_unitSaver(p.unitSaver), m_setPoints(p.channel, p.state.setPoints, p.state.unit, p.state.link, p.acq),
      m_run(p.channel, p.linkControl, p.acq, p.services, p.audit, p.view, p.alarms)
{
    m_services.timer1.setHandler([this] { Timer1Tick(); });
    m_link.setCycleCloser([this] { closeOpenCycle(); });
    m_pauseTimer.setSingleShot(true);
    QObject::connect(&m_pauseTimer, &QTimer::timeout, &m_linkFreeListener, [this] { lookAtTheClock(); });
    // A tick that found the link taken is made good when it comes free, not a sample later.
    EventPump::onLinkFree(&m_linkFreeListener, [this] {
        if (m_cycle.resumeWhenFree)
            resumeIfFree();
        else if (m_cycle.tickMissed && standingTooLong() && mayGoOn())
            finishStandingCycle(Door::Awaited);
    });
    // A cycle that stands with a window's hold back over it cannot reach its end before that
    // window closes.
    EventPump::watchCycle(
        this, [this] { return m_cycle.active(); },
        [this] { return m_cycle.standing() && m_depth == 0 && m_services.timer1.heldOff(); }, [this] { dropCycle(); });
    EventPump::watchClock([this] { return awaitedRuns(); });
}

AcquisitionLoop::~AcquisitionLoop()
{
    // An awaited cycle still suspended goes no further: nothing of it touches the loop again.
    m_alive.reset();
    // A cycle at its re-query pause ends there, finding the loop gone.
    if (m_pauseWaiter) {
        m_pauseTimer.stop();
        std::exchange(m_pauseWaiter, {}).resume();
    }
    EventPump::unwatchCycle(this);
    EventPump::watchClock({});
    m_link.setCycleCloser({});
    m_services.timer1.setHandler(nullptr);
    // The writer reports to this loop: nothing of it may be under way once the loop is gone.
    m_logs.flushWrites();
}

// ---- Sample clock ----------------------------------------------------------------------------

void AcquisitionLoop::Timer1Tick()
{
    // The clock's own cycle is under way, suspended on the link's owner: its end is its own.
    if (awaitedRuns())
        return;
    // A cycle that stood at a boundary longer than a tick (the operator's work there opened a box
    // or takes its time) is finished here, at whatever depth the event loop now runs. Its sample
    // is the one due; the clock goes on from it.
    if (cycleWaiting()) {
        if (standingTooLong()) {
            if (mayGoOn())
                finishStandingCycle(Door::Awaited);
            else
                m_cycle.tickMissed = true;
        }
        return;
    }

    const GraphScale &scale = m_state.scale;
    // Compared as it stands: a rounded copy would restart the clock on every tick for an
    // interval with a fraction.
    if (m_knownSampleTime != scale.SampleTime)
        m_nextSampleMs.reset();
    const qint64 intervalMs = std::isfinite(scale.SampleTime) && scale.SampleTime > 0
        ? std::llround(scale.SampleTime * 1000.0)
        : DefaultIntervalMs;
    // Due times live on the monotonic clock: setting the system clock neither stalls polling nor
    // makes it catch up.
    const qint64 now = m_services.clock.elapsedMs();
    // A due time set from a tick lies half a tick after it: the tick that finds the cycle due is
    // then the same one every interval, however a busy machine delays a tick, so cycles keep the
    // interval rather than slipping a whole tick now and then.
    const qint64 anchor = now + std::max(0, m_services.timer1.intervalMs()) / 2;
    if (!m_nextSampleMs)
        m_nextSampleMs = anchor;
    qint64 &next = *m_nextSampleMs;

    const bool farAhead = next - now > intervalMs + ResyncSlackMs;
    const bool farBehind = now - next > intervalMs + ResyncSlackMs;
    // Due while another exchange holds the link (a window's handler between its steps) or a scope
    // holds polling off: the sample is taken at the first tick after it, not dropped with this tick.
    // A tick inside the cycle's own exchange goes in, and no further.
    // With the clock running through its own cycle, the next one would follow at once: what waits
    // for the moment between two cycles has it first.
    const bool mayTalk = m_cycle.active() || (mayGoOn() && !EventPump::betweenCyclesWaits());
    if (farAhead || (m_state.link.LinkOK && farBehind)) {
        next = anchor + intervalMs;
    } else if (now > next && mayTalk) {
        // A late clock does not catch up the cycles it missed.
        next = now - next <= intervalMs ? next + intervalMs : anchor + intervalMs;
        sampleAndDraw(Door::Awaited);
    } else if (m_cycleOwed && mayTalk && !m_cycle.active()) {
        // The cycle someone asked for while a scope held polling off; the clock goes on from it.
        next = anchor + intervalMs;
        sampleAndDraw(Door::Awaited);
    }
    m_knownSampleTime = scale.SampleTime;

    const qint64 after = m_services.clock.elapsedMs();
    if (!m_lastMinuteMs || after - *m_lastMinuteMs > MinuteMs) {
        if (m_unitSaver)
            m_unitSaver->SaveUnitSettings();
        m_lastMinuteMs = after;
        m_view.UpdateAutoReadOnly();
    }
    // A tick inside a running cycle must not tell the other windows that the cycle is over.
    if (m_depth == 0 && !awaitedRuns())
        m_acq.IsTalking = false;
}

void AcquisitionLoop::resumeIfFree()
{
    if (!cycleWaiting()) {
        m_cycle.resumeWhenFree = false;
        return;
    }
    if (!mayGoOn())
        return; // the link's coming free, or the next tick, tries again
    m_cycle.resumeWhenFree = false;
    finishStandingCycle(Door::Bridge);
}

bool AcquisitionLoop::mayGoOn(Asker who) const
{
    if (EventPump::linkTaken())
        return false;
    const SampleTimer &timer1 = m_services.timer1;
    return who == Asker::Clock ? !timer1.heldOff() : !timer1.heldOffAgainst(EventPump::ownCodesAction());
}

bool AcquisitionLoop::standingTooLong() const { return m_cycle.standingFor(m_services.clock.elapsedMs(), CycleWaitMs); }

void AcquisitionLoop::finishStandingCycle(Door door)
{
    m_cycle.tickMissed = false;
    sampleAndDraw(door);
}

void AcquisitionLoop::sampleAndDraw(Door door)
{
    // An awaited cycle draws once it is over.
    if (!startCycle(door))
        drawSample();
}

void AcquisitionLoop::drawSample()
{
    if (!m_files.FileOpen) {
        if (m_graph.liveBar().scrolledBack())
            m_graph.ShowLargeValues();
        else
            m_graph.DrawLiveGraph();
    }
}

// ---- One cycle -------------------------------------------------------------------------------

bool AcquisitionLoop::startCycle(Door door)
{
    Clock &clock = m_services.clock;
    SampleTimer &timer1 = m_services.timer1;
    const LinkState &ls = m_state.link;
    const qint64 startMs = clock.elapsedMs();

    const bool backdoorTalks = m_view.IsFormLoaded(form::Backdoor) && m_view.BackDoorIsTalking();
    // Finished only where a tick may finish it: the link free and no scope holding polling off. An
    // awaited cycle between its exchanges is taken up the same way by a caller that waits for it.
    if ((cycleWaiting() || awaitedRuns()) && !backdoorTalks && mayGoOn()) {
        // Finished here, unless the unit changed meanwhile: then none of it is polled from the
        // new one, and this call runs a cycle of its own.
        if (ls.PortChanges == m_cycle.progress().portChanges && !cutShortByStop()) {
            m_cycle.takeUp();
            if (door == Door::Bridge)
                stopPolling(timer1);
            return runCycle(door);
        }
        if (m_cycle.active())
            dropCycle();
    }

    if (backdoorTalks)
        return false;
    // A call that arrives while an exchange waits (a tick, a queued menu or scroll-bar request)
    // would have its commands refused and log a sample that was never read.
    const bool nested = m_cycle.active() || EventPump::linkTaken();
    // Inside a scope the caller did not take (a window that holds polling off while it stands, an
    // action below this one) no cycle talks; it is owed, and made good once polling comes back.
    if (!nested && !mayGoOn(Asker::Caller)) {
        m_cycleOwed = true;
        return false;
    }
    if (!nested)
        m_cycleOwed = false;
    ++m_depth;
    const auto leave = qScopeGuard([this] { --m_depth; });

    m_acq.IsTalking = true;
    if (!nested)
        runSchedule();
    m_view.setLogIconVisible(m_files.filelog);
    if (m_acq.Timer_Busy) {
        m_acq.Timer_Busy = false;
        return false;
    }
    if (nested)
        return false;

    if (ls.CommPort == QLatin1String("0")) {
        m_link.StopWithoutPort();
        return false;
    }
    if (ls.CommStopped || m_stopsAsked > 0)
        return false;

    m_acq.Timer_Busy = true;
    ResumableCycle::Progress c;
    c.linkLostAtStart = ls.LinkLost;
    c.dataStops = ls.DataStops;
    c.noDataSince = ls.NoDataSince;
    c.startMs = startMs;
    c.portChanges = ls.PortChanges;
    c.last = std::clamp(m_state.poll.PVCount, -1, PollSlots - 1);
    // The clock's own cycle leaves the clock running: its ticks pass it by until it ends.
    if (door == Door::Bridge)
        stopPolling(timer1);

    if (m_linkUi.isCommandLineOpen()) {
        m_view.clearCommandLineList();
        m_linkUi.addCommandLineLine(IsIPAddress(ls.CommPort) ? QStringLiteral("IP Address: ") + ls.CommPort
                                                             : QStringLiteral("COM ") + ls.CommPort);
        m_linkUi.addCommandLineLine(longTimeText(fromDateSerial(clock.now()).time()));
        m_linkUi.addCommandLineLine(CycleSeparator);
    }

    if (!m_link.serialEndpoint().isOpen() && !m_link.tcpEndpoint().isOpen()) {
        if (!m_link.portExpected()) {
            // Timer_Busy stays set: the next cycle only clears it.
            startPolling(timer1);
            return false;
        }
        // The peer went away: call it again and go on, so the data line and the lost-link count
        // record the gap rather than the log silently stopping.
        const EventPump::TakeLink held;
        m_link.ReopenPort(ls.TermDelay * 1.5);
    }
    beginCycle(c);
    return runCycle(door);
}

void AcquisitionLoop::beginCycle(const ResumableCycle::Progress &c)
{
    m_cycle.begin(c);
    if (!std::exchange(m_linkToldOpen, true))
        m_link.cycleOpens();
}

void AcquisitionLoop::tellCycleOver()
{
    if (!m_cycle.active() && std::exchange(m_linkToldOpen, false))
        m_link.cycleCloses();
}

void AcquisitionLoop::closeOpenCycle()
{
    if (!m_cycle.active())
        return;
    // Where a tick could finish it, it is finished now, from where it stood: its remaining slots
    // are asked at once, so what it records is one moment and it records it before what follows.
    const bool backdoorTalks = m_view.IsFormLoaded(form::Backdoor) && m_view.BackDoorIsTalking();
    if (!backdoorTalks && mayGoOn(Asker::Caller) && m_state.link.PortChanges == m_cycle.progress().portChanges) {
        m_cycle.tickMissed = false;
        m_cycle.takeUp();
        stopPolling(m_services.timer1);
        runCycle();
        drawSample();
    }
    // Stepped back to a box below, or held where it stands: it would end later with another
    // moment's values.
    if (m_cycle.active())
        dropCycle();
}

void AcquisitionLoop::RunOneCycle()
{
    if (cycleWaiting() || awaitedRuns())
        MainTimer();
    if (!m_cycle.active())
        MainTimer();
}

void AcquisitionLoop::askOneCycle()
{
    if (m_cycle.active() || EventPump::linkTaken()) {
        m_cycleOwed = true;
        return;
    }
    sampleAndDraw(Door::Awaited);
}

bool AcquisitionLoop::runCycle(Door door)
{
    if (door == Door::Awaited) {
        // The link is not taken: each exchange waits its turn at the owner, behind what the
        // persons gave, and the tick returns at the first of them.
        const int frame = m_cycle.enter();
        m_awaitedFrame = frame;
        m_acq.IsTalking = true;
        awaitedCycle(frame, m_alive);
        return true;
    }
    // The actions the operator gives wait for the cycle's own boundaries.
    const EventPump::TakeLink held;
    const int frame = m_cycle.enter();
    m_awaitedFrame = 0; // taken up here, if it was the clock's
    ++m_depth;
    const auto leave = qScopeGuard([this] { --m_depth; });
    m_acq.IsTalking = true;
    completedNow(cycleSteps(Door::Bridge, frame));
    return false;
}

QCoro::Task<> AcquisitionLoop::awaitedCycle(int frame, std::weak_ptr<bool> alive)
{
    // Its first exchange too goes in the cycle's turn, never behind the windows' own work.
    const bool turn = co_await ownTurn(frame);
    if (turn)
        co_await cycleSteps(Door::Awaited, frame);
    if (alive.expired() || m_awaitedFrame != frame)
        co_return;
    // Standing at a step, it is the next tick's to finish.
    if (m_cycle.owns(frame))
        co_return;
    m_awaitedFrame = 0;
    if (m_link.ending())
        co_return;
    drawSample();
    // What waited for the cycle's end (a change of its setting, a stop) runs now.
    EventPump::cycleEnded();
}

bool AcquisitionLoop::awaitedStillOurs(int frame)
{
    if (!m_cycle.owns(frame))
        return false;
    if (m_link.ending()) {
        dropCycle();
        return false;
    }
    if (m_cycle.afterPause(frame, m_state.link.PortChanges) != ResumableCycle::After::GoOn) {
        dropCycle();
        return false;
    }
    return !cutShortByStop();
}

bool AcquisitionLoop::awaitedStep(int frame)
{
    if (!awaitedStillOurs(frame))
        return false;
    // Advanced Settings' words of one change go out together, as they do through the bridge.
    const bool backdoorTalks = m_view.IsFormLoaded(form::Backdoor) && m_view.BackDoorIsTalking();
    if (!m_services.timer1.heldOff() && !backdoorTalks)
        return true;
    // No exchange of a cycle inside a scope that holds polling off, nor between those words: it
    // stands here until a tick finds the way free.
    m_cycle.stand(m_services.clock.elapsedMs());
    m_cycle.tickMissed = true;
    m_acq.IsTalking = false;
    return false;
}

QCoro::Task<> AcquisitionLoop::cycleSteps(Door door, int frame)
{
    using Step = ResumableCycle::Step;
    // After a boundary the cycle may be another frame's or gone: what it gathered is looked up anew.
    const auto goOn = [this, frame](bool stayed) { return stayed && m_cycle.owns(frame); };
    const auto progress = [this]() -> ResumableCycle::Progress & { return m_cycle.progress(); };

    if (progress().step == Step::Poll) {
        const PollOutcome polled = co_await pollLoop(door, frame);
        if (polled == PollOutcome::Left || !goOn(true))
            co_return;
        if (polled == PollOutcome::SlotZeroSilent) {
            progress().step = Step::Rest;
        } else {
            progress().step = Step::Status;
            const bool stayed = co_await boundary(door, frame);
            if (!goOn(stayed))
                co_return;
        }
    }
    if (progress().step == Step::Status) {
        const std::weak_ptr<bool> alive = m_alive;
        const QString text = co_await m_memory.readPanel(door, QString::fromLatin1(mem::SWITCH16), 2);
        if (alive.expired() || !goOn(door == Door::Bridge || awaitedStillOurs(frame)))
            co_return;
        ResumableCycle::Progress &c = progress();
        switch (takeStatusWord(text, c.statusText)) {
        case StatusOutcome::Refused:
            m_cycle.drop();
            tellCycleOver();
            co_return;
        case StatusOutcome::Empty:
            c.statusSkipped = true;
            c.step = Step::Rest;
            break;
        case StatusOutcome::Read:
            c.step = m_acq.PollSetPoints ? Step::SetPoints : Step::Rest;
            c.next = 0;
            break;
        }
        // The set points are a step of their own: what was given during the status read (a
        // window that reads them itself) runs before the first of them.
        if (c.step == Step::SetPoints) {
            const bool stayed = co_await boundary(door, frame);
            if (!goOn(stayed))
                co_return;
        }
    }
    if (progress().step == Step::SetPoints) {
        const std::weak_ptr<bool> alive = m_alive;
        const int left = co_await m_setPoints.pollFrom(door, progress().next, [this, door, frame](int next) {
            return setPointBoundary(door, frame, next);
        });
        if (alive.expired() || left >= 0 || !goOn(door == Door::Bridge || awaitedStillOurs(frame)))
            co_return;
        progress().step = Step::Rest;
        if (!progress().statusSkipped) {
            const bool stayed = co_await endSteps(door, frame);
            if (!stayed)
                co_return;
        }
    } else if (progress().step == Step::Rest && !progress().statusSkipped && !progress().statusText.isEmpty()) {
        const bool stayed = co_await endSteps(door, frame);
        if (!stayed)
            co_return;
    } else if (door == Door::Awaited) {
        const bool stayed = co_await ownTurn(frame);
        if (!stayed)
            co_return;
    }
    if (cutShortByStop())
        co_return;
    ResumableCycle::Progress done = m_cycle.finish();
    tellCycleOver();
    finishCycle(std::move(done));
}

QCoro::Task<bool> AcquisitionLoop::ownTurn(int frame)
{
    // The cycle's turn before its next exchange, and before what is left of it (the restored unit
    // read anew, segment notes, alarms, the line) which still runs through the bridge: so that runs
    // with the link free and never inside another's wait.
    const std::weak_ptr<bool> alive = m_alive;
    co_await EventPump::CycleTurn{&m_notices};
    co_return !alive.expired() && awaitedStillOurs(frame);
}

QCoro::Task<bool> AcquisitionLoop::endSteps(Door door, int frame)
{
    if (door == Door::Awaited) {
        const bool turn = co_await ownTurn(frame);
        if (!turn)
            co_return false;
    }
    // Each awaited as a statement of its own: GCC 12 mishandles a co_await inside a condition.
    const bool probed = co_await probeBoardLink(door, frame);
    if (!probed)
        co_return false;
    if (door == Door::Awaited) {
        const bool turn = co_await ownTurn(frame);
        if (!turn)
            co_return false;
    }
    rereadAfterRestore();
    co_return door == Door::Bridge || awaitedStillOurs(frame);
}

QCoro::Task<bool> AcquisitionLoop::setPointBoundary(Door door, int frame, int next)
{
    if (!m_cycle.owns(frame))
        co_return false;
    m_cycle.progress().next = next;
    const bool stayed = co_await boundary(door, frame);
    co_return stayed && m_cycle.owns(frame);
}

void AcquisitionLoop::finishCycle(ResumableCycle::Progress c)
{
    Clock &clock = m_services.clock;
    SampleTimer &timer1 = m_services.timer1;
    const LinkState &ls = m_state.link;
    if (!c.statusSkipped) {
        updateLiveScrollBar();
        if (m_state.unit.CMSupport) {
            followSegments();
            handleAlarm(c.alarmText);
            showModeIcons();
        }
        if (c.linkLostAtStart && !ls.LinkLost)
            m_identifier.ReadControlMode();
    }

    timer1.setEnabled(!ls.CommStopped);
    advanceLiveWindow();
    showLinkState();
    timer1.setEnabled(!ls.CommStopped);
    m_acq.Timer_Busy = false;

    // A cycle that stood while a log began (below the log's own dialog) read part of its sample
    // before the log's label: it is no line of that log, whose first line is one moment.
    if (m_files.filelog && c.startMs >= m_files.LogStartMs) {
        // The log says where data were not taken, on the side of this line where the graph
        // parts its traces: a stretch begun before the cycle parts them before its samples, one
        // begun within it after them.
        if (c.dataStops != m_stopsLogged)
            m_logs.DataNotTakenFrom(c.noDataSince > 0 ? c.noDataSince : clock.now());
        writeDataLine();
        if (ls.DataStops != c.dataStops)
            m_logs.DataNotTakenFrom(ls.NoDataSince > 0 ? ls.NoDataSince : clock.now());
        rollOverLog();
    }
    m_stopsLogged = ls.DataStops;
    if (m_view.IsFormLoaded(form::ConfTK))
        m_view.Get_Mode();
    if (m_linkUi.isCommandLineOpen()) {
        m_linkUi.addCommandLineLine(CycleSeparator);
        const double seconds = static_cast<double>(clock.elapsedMs() - c.startMs) / 1000.0;
        m_linkUi.addCommandLineLine(QString::number(seconds, 'f', 3) + QStringLiteral(" s"));
    }
    if (m_view.ZoomPending())
        m_view.setCrosshairCursor();

    m_state.PrevStatusWord = m_state.StatusWord;
    m_prevStatusText = c.statusText;
    m_acq.IsTalking = false;
}

bool AcquisitionLoop::stepBoundary(int frame)
{
    SampleTimer &timer1 = m_services.timer1;
    const LinkState &ls = m_state.link;
    m_cycle.stand(m_services.clock.elapsedMs());
    // With the link free the other windows may talk; a box opened here keeps the clock running.
    m_acq.IsTalking = false;
    timer1.setEnabled(!ls.CommStopped);
    m_services.pump.letActionsRun();
    switch (m_cycle.afterStanding(frame, timer1.boxOpen(), ls.PortChanges)) {
    case ResumableCycle::After::GoOn:
        if (cutShortByStop())
            return false;
        m_acq.IsTalking = true;
        stopPolling(timer1);
        return true;
    case ResumableCycle::After::StepBack:
        // The clock's own work, not an action: it goes on under a box an action opened.
        QMetaObject::invokeMethod(&m_linkFreeListener, [this] { resumeIfFree(); }, Qt::QueuedConnection);
        return false;
    case ResumableCycle::After::Dropped:
        // Another unit now: what is left of this sample is not polled from it.
        dropCycle();
        return false;
    case ResumableCycle::After::Left:
        break;
    }
    return false;
}

// Awaited, a step is no stand: what waits runs before the next exchange by the owner's turns.
QCoro::Task<bool> AcquisitionLoop::boundary(Door door, int frame)
{
    if (door == Door::Bridge)
        co_return stepBoundary(frame);
    const bool turn = co_await ownTurn(frame);
    co_return turn && awaitedStep(frame);
}

// The awaited pause: a time on the program's clock, the event loop at its top meanwhile.
struct AcquisitionLoop::ClockPause {
    AcquisitionLoop &loop;
    qint64 untilMs;
    bool await_ready() const { return loop.m_services.clock.elapsedMs() > untilMs || EventPump::ending(); }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        loop.m_pauseWaiter = waiter;
        loop.m_pauseUntilMs = untilMs;
        loop.lookAtTheClock();
    }
    void await_resume() const noexcept {}
};

void AcquisitionLoop::lookAtTheClock()
{
    if (!m_pauseWaiter)
        return;
    const qint64 left = m_pauseUntilMs - m_services.clock.elapsedMs();
    if (left < 0 || m_services.pump.shuttingDown()) {
        m_pauseTimer.stop();
        std::exchange(m_pauseWaiter, {}).resume();
        return;
    }
    m_pauseTimer.start(int(std::min<qint64>(left + 1, 60 * 1000)));
}

QCoro::Task<bool> AcquisitionLoop::pause(Door door, int frame)
{
    if (door == Door::Bridge)
        co_return requeryPause(frame);
    const std::weak_ptr<bool> alive = m_alive;
    co_await ClockPause{*this, m_services.clock.elapsedMs() + qint64(RequeryWaitSeconds * 1000.0)};
    co_return !alive.expired() && awaitedStep(frame);
}

bool AcquisitionLoop::requeryPause(int frame)
{
    // The link is idle while the cycle waits to ask again: what the operator gave runs now.
    m_services.pump.waitWithLinkFree(RequeryWaitSeconds);
    switch (m_cycle.afterPause(frame, m_state.link.PortChanges)) {
    case ResumableCycle::After::GoOn:
        return !cutShortByStop();
    case ResumableCycle::After::Dropped:
        dropCycle();
        return false;
    default:
        return false;
    }
}

bool AcquisitionLoop::cutShortByStop()
{
    if (m_stopsAsked == 0 && !m_state.link.CommStopped)
        return false;
    // What was read of it is no sample: the log records the stretch without data once polling
    // comes back, as for any stop.
    dropCycle();
    showLinkState();
    return true;
}

void AcquisitionLoop::dropCycle()
{
    m_cycle.drop();
    tellCycleOver();
    m_acq.Timer_Busy = false;
    m_acq.IsTalking = false;
    m_services.timer1.setEnabled(!m_state.link.CommStopped);
}

// ---- Poll loop -------------------------------------------------------------------------------

QCoro::Task<AcquisitionLoop::PollOutcome> AcquisitionLoop::pollLoop(Door door, int frame)
{
    const PollList &poll = m_state.poll;
    const ScreenMemory &memory = m_graph.screenMemory();
    const int last = m_cycle.progress().last;
    const std::weak_ptr<bool> alive = m_alive;

    for (int i = m_cycle.progress().next; i <= last; i = ++m_cycle.progress().next) {
        if (i > 0) {
            const bool stayed = co_await boundary(door, frame);
            if (!stayed)
                co_return PollOutcome::Left;
        }
        ResumableCycle::Progress &c = m_cycle.progress();
        const size_t slot = static_cast<size_t>(i);
        // A slot that reads an access code is polled like any other, but what it read is never
        // kept, drawn, shown or logged: "--.--" is what every reader of a log takes as missing.
        const bool secret = TouchesAccessCodes(poll.entries[slot].command);
        QString reply;
        for (;;) {
            const QString cmd = poll.entries[slot].command;
            bool fahrenheit = false;
            if (cmd.isEmpty()) {
                m_linkControl.forgetReply();
                reply.clear();
            } else {
                // Unanswered: an empty reply, the stale check below.
                const Sent got = co_await through(m_channel, m_state.link, door, cmd);
                // Awaited, anything may have run meanwhile: the reply counts only for this cycle.
                if (door == Door::Awaited && (alive.expired() || !awaitedStillOurs(frame)))
                    co_return PollOutcome::Left;
                reply = got.value;
                fahrenheit = got.fahrenheit;
            }
            if (secret && !reply.isEmpty())
                reply = QLatin1String(MissingValue);
            if (!reply.contains(QLatin1Char('.')) || secret)
                break;
            const std::optional<double> value = NumericValue(reply);

            if (i >= 2 && memory.liveCount(i) > 1) {
                const int j = i - 1;
                bool requery = false;
                if (value && memory.liveCount(j) > 0) {
                    const double a = memory.liveValue(j, memory.liveCount(j) - 1);
                    const double b = memory.liveValue(i, memory.liveCount(i) - 1);
                    requery = std::abs(*value - a) < StaleMargin && std::abs(b - a) > StaleMargin
                        && c.staleRetries < StaleRetries;
                }
                if (requery) {
                    ++c.staleRetries;
                    const bool stayed = co_await pause(door, frame);
                    if (!stayed)
                        co_return PollOutcome::Left;
                    continue;
                }
                c.staleRetries = 0;
            }

            if (m_acq.SpikeFilter && value) {
                float &accepted = m_acceptedValue[slot];
                // A level accepted before the unit of measure changed is the same level in the
                // other unit: a change of unit is no spike.
                if (std::exchange(m_acceptedInFahrenheit[slot], fahrenheit) != fahrenheit)
                    accepted = static_cast<float>(fahrenheit ? CelsiusToFahrenheit(accepted) : FahrenheitToCelsius(accepted));
                if (std::abs(*value - static_cast<double>(accepted)) <= m_acq.FilterTolerance
                    || memory.liveCount(i) == 0) {
                    accepted = static_cast<float>(*value);
                } else {
                    ++c.spikeRetries;
                    if (c.spikeRetries <= m_acq.FilterNumPoints - 1) {
                        const bool stayed = co_await pause(door, frame);
                        if (!stayed)
                            co_return PollOutcome::Left;
                        continue;
                    }
                    accepted = static_cast<float>(*value); // the new level
                }
            }
            break;
        }

        // Only printable text without blanks or "*" may stand in a data line.
        QString &pv = m_values.PVValue[slot];
        pv = SafeLogValue(reply);
        const double now = m_services.clock.now();
        if (m_state.shown.PVShown[slot] && !m_files.FileOpen && m_graph.liveBar().atMax()) {
            float x = 0, y = 0;
            m_graph.PlotPoint(reply, now, i, x, y);
        }
        const std::optional<double> v = reply.isEmpty() ? std::nullopt : NumericValue(pv);
        if (v)
            m_graph.StoreLiveSample(now, static_cast<float>(*v), i);
        else
            m_graph.NoteNoSample(i); // the trace does not run through this cycle
        // The first value after a loss: the large display shows it now, as the LED already
        // shows the link back, not at the cycle's end.
        if (i == 0 && !m_files.FileOpen && m_graph.largeValuesBehind()) {
            if (m_graph.liveBar().scrolledBack())
                m_graph.ShowLargeValues();
            else
                m_graph.DrawLiveGraph();
        }
        if (reply.isEmpty() && i == 0) {
            // Nothing else is read this cycle: the data line must not repeat older values.
            for (int k = 1; k <= last; ++k) {
                m_values.PVValue[static_cast<size_t>(k)] = QLatin1String(MissingValue);
                m_graph.NoteNoSample(k);
            }
            co_return PollOutcome::SlotZeroSilent;
        }
    }
    co_return PollOutcome::Done;
}

// ---- After the poll --------------------------------------------------------------------------

void AcquisitionLoop::updateLiveScrollBar()
{
    LiveScrollBar &bar = m_graph.liveBar();
    const bool anyShown = m_logs.AnyVariableShown();
    if (!bar.visible && !m_files.FileOpen && anyShown) {
        const ScreenMemory &memory = m_graph.screenMemory();
        if (memory.liveCount(0) > 0 && memory.liveTime(0, 1) < m_state.scale.GraphStart && m_graph.TraceAtRightEdge) {
            bar.visible = true;
            m_view.setLiveScrollBarVisible(true);
            m_view.LayoutMainWindow();
        }
    } else if (!anyShown && !m_files.FileOpen) {
        bar.visible = false;
        m_view.setLiveScrollBarVisible(false);
        m_view.LayoutMainWindow();
    }
}

void AcquisitionLoop::advanceLiveWindow()
{
    const LiveScrollBar &bar = m_graph.liveBar();
    if (m_files.FileOpen || m_view.FileDrawing() || (bar.visible && !bar.atMax()) || !m_graph.TraceAtRightEdge)
        return;
    m_graph.endLiveWindowAt(m_services.clock.now());
    m_graph.DrawLiveGraph();
}

void AcquisitionLoop::showLinkState()
{
    const LinkState &ls = m_state.link;
    if (ls.CommStopped) {
        m_linkUi.setConnectCaption(QStringLiteral("Connect"));
        m_linkUi.setLedBackColor(Led::DarkRed);
        m_linkUi.setLedBorderColor(Led::DarkRed);
        return;
    }
    if (ls.LinkLost) {
        m_linkUi.setLedBackColor(Led::Red);
        m_linkUi.setLedBorderColor(Led::DarkRed);
    }
    m_linkUi.setConnectCaption(QStringLiteral("Disconnect"));
}

void AcquisitionLoop::writeDataLine()
{
    // The line goes to the writer's thread: the cycle never waits for the disk. The report comes
    // back through the event loop once the line is on the device or has failed.
    m_logs.AppendLogRecord(m_services.clock.now(), &m_notices, [this](AppendResult written, const QString &notice) {
        if (written == AppendResult::Written) {
            m_dataLinesLost = false;
            return;
        }
        // The sample stays in the graph. The operator hears of the lost lines once, from the event
        // loop after the cycle (the box holds no cycle), and again only after a line was written.
        if (m_dataLinesLost)
            return;
        m_dataLinesLost = true;
        EventPump::queueOwnWork(&m_notices, [this, notice] {
            MsgBox(m_services.dialogs, notice, int(Msg::OkOnly) | Msg::Exclamation, LogFileErrorTitle);
        });
    });
}

} // namespace kv
