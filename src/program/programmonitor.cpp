#include "program/programmonitor.h"

#include "link/commands.h"
#include "link/conversions.h"
#include "link/linkinterfaces.h"
#include "link/programstate.h"
#include "link/services.h"
#include "platform/dialogs.h"
#include "program/programeditor.h"
#include "program/programplot.h"
#include "program/programsession.h"
#include "platform/pollingoff.h"

namespace kv {

namespace {

constexpr int MonitorIntervalMs = 2000; // the long timer's own period
constexpr int StandbyTries = 10;

} // namespace

ProgramMonitor::ProgramMonitor(ProgramSession &session, UnitRecord unit, ProgramPlot &plot, ProgramEditor &editor)
    : m_s(session), m_unit(unit), m_m(session.model), m_plot(plot), m_editor(editor)
{
    m_longTimer.setObjectName(QStringLiteral("LongTimer1"));
    m_longTimer.setInterval(MonitorIntervalMs);
    // Its turns (MonitorProgram) are given by the window that shows them, as its timer's turns.
}

QCoro::Task<bool> ProgramMonitor::sys(Door door)
{
    const ProgramSession::Lease lease = m_s.lease();
    const Sent sent = co_await m_s.query(door, cmd::QueryProgramStatus());
    if (!lease.stands())
        co_return false;
    const QString &r = sent.value;
    m_status = r;
    bool told = true;
    if (r.left(3) == QLatin1String("RUN"))
        RunState = true;
    else if (r.left(4) == QLatin1String("HALT"))
        RunState = false;
    else
        told = false;
    startPolling(m_s.sv.timer1); // the status read leaves polling on, whoever asked for it
    m_mon.cmdgo = RunState ? QStringLiteral("Halt") : QStringLiteral("Run");
    m_mon.lampSolid = RunState;
    m_s.view().monitorChanged();
    co_return told;
}

QCoro::Task<> ProgramMonitor::toggleRun(Door door)
{
    const ProgramSession::Lease lease = m_s.lease();
    PollingOff polling(m_s.sv.timer1, PollingOff::StartAtEnd);
    const bool stopping = RunState;
    const QString command = stopping ? cmd::ProgramStop() : cmd::ProgramGo();
    const QString entry =
        stopping ? QStringLiteral("Profile execution stopped.") : QStringLiteral("Profile execution started.");
    // The unit's own run state after the command is its confirmation; until then the monitor
    // keeps watching what the unit is doing.
    UnitWrite write = m_s.unitWrite();
    WriteOutcome out = co_await m_s.step(door, command);
    if (!lease.stands())
        co_return;
    const bool told = co_await sys(door);
    if (!lease.stands())
        co_return;
    if (out == WriteOutcome::Confirmed && (!told || RunState == stopping))
        out = WriteOutcome::NotConfirmed;
    if (out == WriteOutcome::Confirmed) {
        if (stopping)
            m_longTimer.stop();
        else
            m_longTimer.start();
    }
    (void)write.finish(out, entry); // audited or told there; the outcome is `out`
}

QCoro::Task<> ProgramMonitor::clickGo(Door door)
{
    if (m_s.busy())
        co_return;
    Holding = false;
    co_await toggleRun(door);
}

void ProgramMonitor::toggleMonitor()
{
    if (m_longTimer.isActive())
        m_longTimer.stop();
    else
        m_longTimer.start();
    if (!m_longTimer.isActive()) {
        m_mon.lampBack = 0xC0;
        m_s.view().monitorChanged();
    }
}

void ProgramMonitor::setScrollLineVisible(bool on)
{
    m_mon.scrollVisible = on;
    m_s.view().monitorChanged();
}

QCoro::Task<> ProgramMonitor::stepRunningProgram(Door door, bool next)
{
    const int a = m_s.ask(next ? QStringLiteral("This function will increment the program to the next segment.  Proceed? ")
                               : QStringLiteral("This function will increment the program to the previous segment.  Proceed? "),
                          Msg::OkCancel, next ? QStringLiteral("Next Segment") : QStringLiteral("Previous Segment"));
    if (a != Msg::Ok)
        co_return;
    const ProgramSession::Lease lease = m_s.lease();
    UnitWrite write = m_s.unitWrite();
    const QString command = next ? cmd::NextSegment() : cmd::PreviousSegment();
    const WriteOutcome out = co_await m_s.step(door, command);
    if (lease.stands())
        write.tell(out);
}

QCoro::Task<bool> ProgramMonitor::initializeProfile(Door door)
{
    const ProgramSession::Lease lease = m_s.lease();
    Holding = false;
    PollingOff polling(m_s.sv.timer1, PollingOff::StartAtEnd);
    m_s.setBusy(true);
    // Nothing of the window changes for an initialisation the unit did not take.
    const WriteOutcome out = co_await m_s.step(door, cmd::ProgramInit());
    if (!lease.stands())
        co_return false;
    if (out != WriteOutcome::Confirmed) {
        m_s.unitWrite().tell(out);
        polling.startPolling();
        m_s.setBusy(false);
        co_return false;
    }
    co_await m_plot.drawProfile(door, 0);
    if (!lease.stands())
        co_return false;
    m_editor.ComputeSegmentModes();
    m_plot.DrawProfile(-1);
    m_editor.EditSegment = m_m.Start;
    co_await m_editor.loadSegment(door);
    if (!lease.stands())
        co_return false;
    // The unit takes a moment to stand at the Start segment; the window's close ends the wait.
    co_await m_s.pause(door, 0.9, true);
    if (!lease.stands())
        co_return false;
    co_await sys(door);
    if (!lease.stands())
        co_return false;
    const bool runningAfterInit = RunState;
    co_await monitorProgram(door);
    if (!lease.stands())
        co_return false;
    m_s.audit.AuditLog(QStringLiteral("Profile initialized."));
    // Initialising leaves the program standing at its Start segment: a program still running
    // after "=IN" is halted, a halted one stays halted.
    if (runningAfterInit && RunState) {
        co_await toggleRun(door);
        if (!lease.stands())
            co_return false;
    }
    polling.startPolling();
    m_s.setBusy(false);
    co_return true;
}

// ---- The monitor tick ---------------------------------------------------------------------------

std::optional<std::pair<float, float>> ProgramMonitor::watchedValue(int seg) const
{
    const size_t i = size_t(seg);
    const bool fahrenheit = m_s.hooks.Fahrenheit();
    const bool tt = m_s.st.unit.ControlMode == TwoTempName;
    int slot = 0;
    float w = m_m.AirSP[i];
    bool convert = fahrenheit;
    if (m_m.HoldChannel[i]) {
        slot = tt ? 2 : 1;
        w = m_m.Ch2SP[i];
        convert = fahrenheit && tt;
    }
    const auto v = NumericValue(m_s.st.values.PVValue[size_t(slot)]);
    if (!v)
        return std::nullopt;
    if (convert)
        w = w * 9.0f / 5.0f + 32.0f;
    return std::make_pair(float(*v), w);
}

void ProgramMonitor::placeNote(bool release)
{
    const auto vw = watchedValue(Cur_Seg);
    if (!vw)
        return;
    const size_t i = size_t(Cur_Seg);
    m_s.hooks.PlaceNote(HoldNoteText(release, m_m.HoldChannel[i], vw->first, vw->second, m_m.HoldTolerance[i], Cur_Seg));
}

QCoro::Task<> ProgramMonitor::monitorProgram(Door door)
{
    // A turn of the window's own: the close ends it at its next read.
    const ProgramSession::Lease lease = m_s.lease();
    const auto [airText, ch2Text] = co_await readSetPoints(door);
    if (!lease.holds())
        co_return;
    if (m_s.hooks.IsTalking())
        co_return;
    co_await sys(door);
    if (!lease.holds())
        co_return;
    Last_seg = Cur_Seg;
    if (!showPosition(m_status, airText, ch2Text))
        co_return;
    const size_t cur = size_t(Cur_Seg);
    if (Cur_Seg != Last_seg && !m_editor.EditingSegment) {
        co_await followNewSegment(door);
        if (!lease.holds())
            co_return;
    }
    if (m_m.GoToStandby[cur]) {
        co_await goToStandby(door);
        if (!lease.holds())
            co_return;
    }
    if (m_m.HoldForControl[cur]) {
        const bool known = co_await releaseHoldWithinTolerance(door);
        if (!lease.stands() || !known)
            co_return;
    }
    if (Holding)
        m_mon.lampBack = m_mon.lampBack == 0x80FF ? 0xC0 : 0x80FF;
    else
        m_mon.lampBack = 0xC0;
    m_s.view().monitorChanged();
}

QCoro::Task<std::pair<QString, QString>> ProgramMonitor::readSetPoints(Door door)
{
    const ProgramSession::Lease lease = m_s.lease();
    const Sent air = co_await m_s.query(door, cmd::QueryLoop(cmd::Loop::Air, cmd::Term::SetPoint));
    if (!lease.holds())
        co_return {};
    const bool water = m_s.st.unit.ControlMode == TwoTempName;
    const QString ch2Query = cmd::QueryLoop(water ? cmd::Loop::Water : cmd::Loop::Rh, cmd::Term::SetPoint);
    const Sent ch2 = co_await m_s.query(door, ch2Query);
    if (!lease.holds())
        co_return {};
    m_mon.lblCh2lbl = water ? QStringLiteral("Wat sp") : QStringLiteral(" Rh sp");
    co_return std::make_pair(air.value, ch2.value);
}

bool ProgramMonitor::showPosition(const QString &sy, const QString &airText, const QString &ch2Text)
{
    if (!m_s.st.unit.CMSupport) {
        const QString missing = QString::fromLatin1(MissingValue);
        m_mon.lblCurSeg = m_mon.lblCurTime = m_mon.lblCurASP = m_mon.lblCurCH2SP = missing;
        m_s.view().monitorChanged();
        return false;
    }
    const qsizetype p = std::max<qsizetype>(sy.indexOf(QLatin1Char(' ')), -1);
    m_mon.lblCurSeg = sy.mid(p + 1, 2);
    bool segOk = m_mon.lblCurSeg.size() == 2 && m_mon.lblCurSeg[0].isDigit() && m_mon.lblCurSeg[1].isDigit();
    const int seg = segOk ? m_mon.lblCurSeg.toInt() : -1;
    if (!segOk || seg >= MaxProgramSegments) {
        m_s.view().monitorChanged();
        return false;
    }
    Cur_Seg = seg;
    const qsizetype q = sy.indexOf(QLatin1Char(','), p + 1);
    m_mon.lblCurTime = q >= 0 ? sy.mid(q + 1, 8) : QString();

    const bool fahrenheit = m_s.hooks.Fahrenheit();
    const QString unit = fahrenheit ? QStringLiteral(" F") : QStringLiteral(" C");
    auto fmt = [](const QString &t) {
        const auto v = NumericValue(t);
        return v ? FormatDecimal(*v, 2, 2) : QString();
    };
    m_mon.lblCurASP = fmt(airText) + unit;
    m_mon.lblCTunit = fahrenheit ? QStringLiteral("F") : QStringLiteral("C");
    m_mon.lblCurCH2SP = fmt(ch2Text) + (m_s.st.unit.ControlMode == TwoTempName ? unit : QStringLiteral(" %"));
    m_mon.lblCurMode = m_s.st.unit.ControlMode;

    const auto left = TimeTextSeconds(m_mon.lblCurTime);
    if (!left) {
        m_s.view().monitorChanged();
        return false;
    }
    const float total = m_plot.TotalSeconds;
    const double x = m_plot.SegEndX[size_t(Cur_Seg)] - (total != 0 ? *left / total * 100.0 : 0.0);
    m_mon.scrollX = x;
    m_mon.scrollVisible = true;
    m_s.view().monitorChanged();
    return true;
}

QCoro::Task<> ProgramMonitor::followNewSegment(Door door)
{
    const ProgramSession::Lease lease = m_s.lease();
    const size_t cur = size_t(Cur_Seg);
    m_editor.EditSegment = Cur_Seg;
    co_await m_editor.loadSegment(door);
    if (!lease.holds())
        co_return;
    m_editor.ShowHoldSettings();
    const Sent mode = co_await m_s.query(door, cmd::QueryControlMode());
    if (!lease.holds())
        co_return;
    if (const auto m = ControlModeFromReply(mode.value))
        m_unit.setControlMode(*m);
    if (m_m.HoldForControl[cur] && !Holding) {
        const bool wasRunning = RunState;
        co_await toggleRun(door);
        if (!lease.holds())
            co_return;
        // A halt the panel did not take is no hold: its release would halt the running program.
        Holding = !wasRunning || !RunState;
        m_longTimer.start();
        m_editor.editor().txtTolerance = FormatDecimal(m_m.HoldTolerance[cur], 1, 2);
        m_s.view().editorChanged();
        if (Holding)
            placeNote(false);
    }
}

QCoro::Task<> ProgramMonitor::goToStandby(Door door)
{
    const ProgramSession::Lease lease = m_s.lease();
    bool off = false;
    for (int t = 0; t < StandbyTries && !off && lease.holds(); ++t) {
        // The unit's own run state is the confirmation.
        (void)co_await m_s.step(door, cmd::ToggleRunState()); // confirmed by the run state read next
        if (!lease.stands())
            co_return;
        const Sent state = co_await m_s.query(door, cmd::QueryRunState());
        if (!lease.stands())
            co_return;
        off = state.value == QLatin1String("OFF");
    }
    if (off)
        co_await clickGo(door);
}

QCoro::Task<bool> ProgramMonitor::releaseHoldWithinTolerance(Door door)
{
    const size_t cur = size_t(Cur_Seg);
    const auto vw = watchedValue(Cur_Seg);
    if (!vw)
        co_return false;
    if (WithinTolerance(vw->first, vw->second, m_m.HoldTolerance[cur]) && Holding) {
        const ProgramSession::Lease lease = m_s.lease();
        Holding = false;
        co_await toggleRun(door);
        if (!lease.stands())
            co_return true;
        m_longTimer.start();
        placeNote(true);
    }
    co_return true;
}

} // namespace kv
