/*
 * Moves a segment program between the editor and the panel, one command at a time, judging each
 * step by the reply. Work that goes on after an await first asks a lease on the session: when it
 * no longer stands, the members are left alone; when it stands but no longer holds, the window is
 * closing and the opening stops asking. Opening counts the segments, loads the first, checks the
 * loop line against the count and then draws. Writing a segment switches the control mode if
 * needed, sends the line, restores the mode and redraws. Results land in the shared model and
 * editor state, which the view then shows.
 */
#include "program/programtransfer.h"

#include "link/commands.h"
#include "link/conversions.h"
#include "link/memorymap.h"
#include "link/linkinterfaces.h"
#include "link/programstate.h"
#include "link/services.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "program/programeditor.h"
#include "program/programmonitor.h"
#include "program/programplot.h"
#include "program/programsession.h"
#include "platform/pollingoff.h"
#include "link/longoperation.h"

namespace kv {

namespace {

constexpr int SegmentReadTries = 5;
// Each try is a short pause and one mode read, so the panel gets at least 20 × 0.05 s = 1 s beyond
// the fixed wait in switchModeFor.
constexpr int ModeReportTries = 20;
// Counted from the end of the first attempt, so a slow first answer does not use up the time for
// retries.
constexpr double WriteRetrySeconds = 2.0;
constexpr int WriteRetryMax = 40;
constexpr double ShortPauseSeconds = 0.05;

// A segment line in the reply is the panel's acceptance; an empty one its refusal.
WriteCheck segmentAccepted()
{
    return WriteCheck::reply([](const QString &r) { return !r.isEmpty(); });
}

} // namespace

ProgramTransfer::ProgramTransfer(ProgramSession &session, ProgramPlot &plot, ProgramEditor &editor,
                                 ProgramMonitor &monitor)
    : m_s(session), m_m(session.model), m_plot(plot), m_editor(editor), m_monitor(monitor)
{
}

QCoro::Task<> ProgramTransfer::redraw(Door door)
{
    // The lease is asked before the editor and plot are used again, because the session may have
    // gone while the profile was being drawn.
    const ProgramSession::Lease lease = m_s.lease();
    co_await m_plot.drawProfile(door, 0);
    if (!lease.stands())
        co_return;
    m_editor.ComputeSegmentModes();
    m_plot.DrawProfile(-1);
}

// ---- Opening ------------------------------------------------------------------------------------

QCoro::Task<bool> ProgramTransfer::open(Door door)
{
    // Each early return after setBusy(true) has to clear the busy state itself, but may do so only
    // while the lease stands.
    if (m_s.closing())
        co_return false;
    const ProgramSession::Lease lease = m_s.lease();
    m_s.setBusy(true);
    const QString session = m_s.hooks.SessionName();
    m_s.setCaption(session.isEmpty() ? ProgramCaption : session + QLatin1Char(' ') + ProgramCaption);

    const int count = co_await probeSegmentCount(door);
    // The lease is checked before the count is used, since a probe cut short by closing returns a
    // count that is too low.
    if (!lease.holds()) {
        // Closed meanwhile: nothing more is asked or shown.
        if (lease.stands())
            m_s.setBusy(false);
        co_return false;
    }
    m_m.SegmentCount = count;
    // The editor must point at segment 0 before readFirstSegmentAndLoop, which loads whatever
    // segment the editor is on.
    m_editor.EditSegment = 0;
    m_editor.editor().lblSegment = TwoDigits(0);
    m_m.HoldTolerance.fill(1.0f);
    m_editor.editor().txtTolerance = QStringLiteral("1.00");

    const QString loop = co_await readFirstSegmentAndLoop(door);
    if (!lease.holds()) {
        // Closed meanwhile: nothing more is asked or shown.
        if (lease.stands())
            m_s.setBusy(false);
        co_return false;
    }
    // An empty loop line is taken as a panel that runs no programs. A closing window also yields
    // an empty string, which is why the lease is checked above, before this notice can appear.
    if (loop.isEmpty()) {
        m_s.ask(NotProgrammableNotice, Msg::OkOnly, QString());
        m_s.setBusy(false);
        co_return false;
    }
    // A loop line that does not fit the count ends the opening without a message; the false result
    // makes the window unload itself.
    if (!takeLoop(loop, count)) {
        m_s.setBusy(false);
        co_return false;
    }
    m_s.view().editorChanged();

    co_await m_monitor.sys(door);
    if (!lease.holds()) {
        // Closed meanwhile: nothing more is asked or shown.
        if (lease.stands())
            m_s.setBusy(false);
        co_return false;
    }
    co_await redraw(door);
    if (!lease.holds()) {
        // Closed meanwhile: nothing more is asked or shown.
        if (lease.stands())
            m_s.setBusy(false);
        co_return false;
    }
    // The busy state ends before the monitor timer starts, and the timer starts only on units with
    // CMSupport.
    m_s.setBusy(false);
    if (m_s.st.unit.CMSupport && !m_s.closing())
        m_monitor.LongTimer1().start();
    co_return true;
}

// Asks upwards from segment 39 until a reply is empty or MaxProgramSegments is reached. The result
// is a count, not the last index: replies for 39 and 40 and none for 41 give 41, meaning segments
// 0 to 40. No reply for 39 gives 39.
QCoro::Task<int> ProgramTransfer::probeSegmentCount(Door door)
{
    const ProgramSession::Lease lease = m_s.lease();
    // This reply is not looked at; the loop asks for segment 39 again and judges that answer.
    co_await m_s.query(door, cmd::QuerySegment(39));
    int count = 39;
    for (int nn = 39; nn < MaxProgramSegments; ++nn) {
        if (!lease.holds())
            break;
        const Sent r = co_await m_s.query(door, cmd::QuerySegment(nn));
        if (r.value.isEmpty())
            break;
        count = nn + 1;
    }
    co_return count;
}

QCoro::Task<QString> ProgramTransfer::readFirstSegmentAndLoop(Door door)
{
    const ProgramSession::Lease lease = m_s.lease();
    // Both guards live in the coroutine's frame, so they cover the segment load and the loop query
    // together and end on every return.
    LongOperationScope longOperation(m_s.link);
    PollingOff polling(m_s.sv.timer1, PollingOff::StartAtEnd);
    co_await m_editor.loadSegment(door);
    if (!lease.stands())
        co_return QString();
    const Sent loop = co_await m_s.query(door, cmd::QueryProgramLoop());
    co_return loop.value;
}

// All three indexes are checked before the first is stored, so a refused line leaves the model's
// loop as it was. With a count of 39, index 38 is accepted and 39 refused.
bool ProgramTransfer::takeLoop(const QString &loop, int count)
{
    const auto l = cmd::ParseProgramLoop(loop);
    if (!l || l->start >= count || l->from >= count || l->to >= count || m_s.closing())
        return false;
    m_m.Start = l->start;
    m_m.From = l->from;
    m_m.To = l->to;
    return true;
}

// ---- Segments -----------------------------------------------------------------------------------

QCoro::Task<bool> ProgramTransfer::switchForWrite(Door door, int segMode, std::optional<QString> *remembered)
{
    const ProgramSession::Lease lease = m_s.lease();
    const QString mode = m_s.st.unit.ControlMode;
    // Equal sides mean a switch is needed. In Two Temperature mode with segMode 2 both are false,
    // and in another mode with segMode 5 both are true. Two Temperature with segMode 5 compares
    // false with true and returns with nothing to restore.
    if ((mode != TwoTempName) != (segMode == 5))
        co_return true;
    *remembered = mode;
    const QString command = segMode == 5 ? QStringLiteral("=TT") : cmd::ClearSegmentMode();
    const WriteOutcome switched = co_await m_s.step(door, command);
    if (!lease.stands())
        co_return false;
    // The mode is read back even after an unconfirmed switch, so that the unit state follows the
    // panel's report and not the command.
    co_await m_s.hooks.ReadControlMode(door);
    if (!lease.stands())
        co_return false;
    if (switched != WriteOutcome::Confirmed) {
        // The segment would be written under the wrong mode.
        m_s.unitWrite().tell(switched);
        co_return false;
    }
    co_return true;
}

// All checks on the typed values come before polling is held and before the first command, so a
// refused entry leaves the panel untouched.
QCoro::Task<> ProgramTransfer::writeSegment(Door door)
{
    const ProgramSession::Lease lease = m_s.lease();
    const EditorState &ed = m_editor.editor();
    // Copied, so that the command, the log and the notices name the same segment even if the
    // editor moves on during an await.
    const int seg = m_editor.EditSegment;
    if (ed.txtAIRsp.isEmpty() || ed.txtRhSp.isEmpty()) {
        m_s.ask(SetPointsRequired, Msg::Exclamation, QStringLiteral("Set"));
        co_return;
    }
    bool pcOk = false;
    // The label holds the byte as hex text, so "0A" gives 10. Text that is not hex, such as the
    // window's initial "XX", clears pcOk and the write is refused below.
    const quint8 pc = quint8(ed.lblPCB.toUInt(&pcOk, 16));
    if (!ed.programChangeKnown || !pcOk) {
        // Another segment's program change (or none) would switch modes and outputs here.
        m_s.ask(ProgramChangeUnknownNotice(seg), Msg::Exclamation, QStringLiteral("Set"));
        co_return;
    }
    const QString command =
        SegmentWriteCommand(seg, ed.txtAIRsp, ed.txtRhSp, ed.txth, ed.txtm, ed.txts, pc);
    // validSegment also guards the SegmentMode index used for the mode switch further down.
    if (command.isEmpty() || !m_m.validSegment(seg)) {
        m_s.ask(SetPointsRequired, Msg::Exclamation, QStringLiteral("Set"));
        co_return;
    }
    PollingOff polling(m_s.sv.timer1, PollingOff::StartAtEnd);
    std::optional<QString> remembered;
    const bool switched = co_await switchForWrite(door, m_m.SegmentMode[size_t(seg)], &remembered);
    if (!switched || !lease.stands())
        co_return;
    const WriteOutcome written = co_await m_s.step(door, command, segmentAccepted());
    if (!lease.stands())
        co_return;
    const QString n = QString::number(seg);
    // Only NotConfirmed, an empty reply to a segment line, is explained as a range problem. Other
    // failures go to the general notice, because they say nothing about the values.
    if (written == WriteOutcome::Confirmed)
        m_s.audit.AuditLog(QStringLiteral("Profile segment ") + n + QStringLiteral(" updated."));
    else if (written == WriteOutcome::NotConfirmed)
        m_s.ask(QStringLiteral("The program command for segment ") + n +
                    QStringLiteral(" has not been accepted.  The set points could be beyond") + QLatin1Char('\r') +
                    QStringLiteral("the acceptable range."),
                Msg::Exclamation, QStringLiteral("Set"));
    else
        m_s.unitWrite().tell(written);
    // The mode is restored whether or not the segment was accepted, and before the editor reads
    // the segment back.
    if (remembered) {
        co_await restoreMode(door, *remembered);
        if (!lease.stands())
            co_return;
    }
    // The editor shows the segment the panel holds, not the one it did not take.
    if (written != WriteOutcome::Confirmed && !m_s.closing()) {
        co_await m_editor.loadSegment(door);
        if (!lease.stands())
            co_return;
    }
    // Polling is started here explicitly, before the redraw, instead of waiting for the guard to
    // end with the routine.
    polling.startPolling();
    co_await redraw(door);
}

// Makes one attempt and then up to 40 more. The clock is looked at only between attempts, so one
// begun at 1.9 s still runs to its end. An empty command is not repeated, and closing stops the
// retries.
QCoro::Task<WriteOutcome> ProgramTransfer::writeSegmentRetrying(Door door, QString command)
{
    const ProgramSession::Lease lease = m_s.lease();
    WriteOutcome out = co_await m_s.step(door, command, segmentAccepted());
    if (!lease.stands())
        co_return out;
    const qint64 firstEnded = m_s.sv.clock.elapsedMs();
    // Also bounded by count: a refusal can come back faster than the clock moves.
    for (int t = 0; t < WriteRetryMax && out != WriteOutcome::Confirmed && !command.isEmpty() && lease.holds() &&
                    m_s.sv.clock.elapsedMs() - firstEnded < qint64(WriteRetrySeconds * 1000);
         ++t) {
        out = co_await m_s.step(door, command, segmentAccepted());
        if (!lease.stands())
            co_return out;
    }
    co_return out;
}

// Pauses before each query, the first included. A reply counts only if it has no '?' and
// SegmentBoxesOf can take it apart. Closing gives an empty result too, so a caller has to ask its
// own lease to tell the cases apart.
QCoro::Task<QString> ProgramTransfer::readSegmentLine(Door door, int i)
{
    const ProgramSession::Lease lease = m_s.lease();
    for (int t = 0; t < SegmentReadTries && lease.holds(); ++t) {
        co_await m_s.pause(door, ShortPauseSeconds);
        if (!lease.holds())
            break;
        const Sent r = co_await m_s.query(door, cmd::QuerySegment(i));
        const QString &v = r.value;
        if (!v.isEmpty() && !v.contains(QLatin1Char('?')) && SegmentBoxesOf(v))
            co_return v;
    }
    co_return QString();
}

// ---- The loop -----------------------------------------------------------------------------------

QCoro::Task<bool> ProgramTransfer::sendLoop(Door door)
{
    const ProgramSession::Lease lease = m_s.lease();
    // Whether a halt must follow depends on the run state: nothing goes out without it.
    const Sent status = co_await m_s.query(door, cmd::QueryProgramStatus());
    if (!lease.stands())
        co_return false;
    if (status.value.isEmpty()) {
        (void)m_s.unitWrite().readIncomplete(); // the operator is told there; nothing went out
        co_await readLoopBack(door);
        co_return false;
    }
    // The run state is taken before the loop line goes out, so it tells what the program was doing
    // beforehand. A running program is left running; otherwise a stop follows the write.
    const bool running = status.value.contains(QLatin1String("RUN"));
    WriteOutcome out = co_await m_s.step(door, cmd::WriteProgramLoop(cmd::ProgramLoop{m_m.Start, m_m.From, m_m.To}));
    if (!lease.stands())
        co_return false;
    if (out == WriteOutcome::Confirmed && !running) {
        co_await m_s.pause(door, 0.8);
        if (!lease.stands())
            co_return false;
        // The stop's outcome replaces the write's, so a loop line that was taken but whose stop
        // failed is still reported as a failure and read back.
        out = co_await m_s.step(door, cmd::ProgramStop());
        if (!lease.stands())
            co_return false;
    }
    if (out != WriteOutcome::Confirmed) {
        m_s.unitWrite().tell(out);
        co_await readLoopBack(door);
        co_return false;
    }
    co_return true;
}

// The loop boxes show the panel's loop line again after a write it did not take.
QCoro::Task<> ProgramTransfer::readLoopBack(Door door)
{
    const ProgramSession::Lease lease = m_s.lease();
    const Sent r = co_await m_s.query(door, cmd::QueryProgramLoop());
    if (!lease.stands())
        co_return;
    const auto loop = cmd::ParseProgramLoop(r.value);
    // The model changes only when all three indexes are valid. The view is refreshed in either
    // case.
    if (loop && m_m.validSegment(loop->start) && m_m.validSegment(loop->from) && m_m.validSegment(loop->to)) {
        m_m.Start = loop->start;
        m_m.From = loop->from;
        m_m.To = loop->to;
    }
    m_s.view().editorChanged();
}

QCoro::Task<> ProgramTransfer::loopBoxLeft(Door door)
{
    // The result of sendLoop can be dropped, because it has already told the operator and read the
    // loop back on failure.
    PollingOff polling(m_s.sv.timer1, PollingOff::StartAtEnd);
    co_await sendLoop(door);
}

// ---- Control mode -------------------------------------------------------------------------------

QCoro::Task<> ProgramTransfer::restoreMode(Door door, QString remembered)
{
    const ProgramSession::Lease lease = m_s.lease();
    // Temp Only Mode has no command of its own: the panel stays where it was switched to.
    const QString command = RestoreModeCommand(remembered);
    // Starts as Confirmed so that a mode without a restore command counts as success; the mode is
    // still read back below.
    WriteOutcome restored = WriteOutcome::Confirmed;
    if (!command.isEmpty()) {
        restored = co_await m_s.step(door, command);
        if (!lease.stands())
            co_return;
    }
    co_await m_s.hooks.ReadControlMode(door);
    if (!lease.stands())
        co_return;
    m_s.unitWrite().tell(restored);
}

QCoro::Task<bool> ProgramTransfer::switchModeFor(Door door, int code, ModeSwitch *w)
{
    const ProgramSession::Lease lease = m_s.lease();
    const QString mode = m_s.st.unit.ControlMode;
    QString target, command;
    if (mode != TwoTempName && code == 5) {
        target = TwoTempName;
        command = QStringLiteral("=TT");
    } else if (mode == TwoTempName && code != 5) {
        target = RhCascadeName;
        command = QStringLiteral("=RC");
    } else {
        co_return true;
    }
    // Later calls with the same `w` keep the first mode. Going from Rh Cascade to Two Temperature
    // and back for successive segments still leaves the mode from before the first switch.
    if (!w->switched) {
        w->remembered = mode;
        w->switched = true;
    }
    const WriteOutcome out = co_await m_s.step(door, command);
    if (!lease.stands())
        co_return false;
    if (out != WriteOutcome::Confirmed) {
        m_s.unitWrite().tell(out);
        co_return false;
    }
    // An accepted command is not yet a changed mode, so the routine waits and then looks for the
    // target in what the panel reports.
    co_await m_s.pause(door, 3.5);
    for (int t = 0; t < ModeReportTries && lease.holds(); ++t) {
        if (m_s.st.unit.ControlMode == target)
            co_return true;
        co_await m_s.pause(door, ShortPauseSeconds);
        if (!lease.stands())
            co_return false;
        co_await m_s.hooks.ReadControlMode(door);
        if (!lease.stands())
            co_return false;
    }
    // The loop tests before it reads, so the result of the twentieth read is examined only here.
    co_return lease.stands() && m_s.st.unit.ControlMode == target;
}

// ---- The default program ------------------------------------------------------------------------

QCoro::Task<> ProgramTransfer::writeDefaultProfile(Door door)
{
    const ProgramSession::Lease lease = m_s.lease();
    PollingOff polling(m_s.sv.timer1, PollingOff::StartAtEnd);
    const bool initialised = co_await m_monitor.initializeProfile(door);
    if (!initialised || !lease.stands())
        co_return;
    m_s.view().setProgress(0);
    // Each segment line in the reply is the panel's acceptance; the first refusal ends the run.
    WriteOutcome out = WriteOutcome::Confirmed;
    for (int i = 0; i < m_m.SegmentCount && out == WriteOutcome::Confirmed; ++i) {
        if (!lease.holds()) {
            if (lease.stands())
                m_s.view().setProgress(-1);
            co_return;
        }
        // Even segments last 5 s and odd ones 1 h: segment 0 gets 0:00:05 and segment 1 gets
        // 1:00:00. All share the set points 25.0 and 15.0 and program change 0.
        const QString command = SegmentWriteCommand(i, 25.0, 15.0, i % 2 == 0 ? 0 : 1, 0, i % 2 == 0 ? 5 : 0, 0);
        out = co_await m_s.step(door, command, segmentAccepted());
        if (!lease.stands())
            co_return;
        m_s.progress(i);
        polling.holdAgain();
    }
    if (out == WriteOutcome::Confirmed) {
        // Keeps From on a segment the panel holds: 39 segments give 7, while 5 segments give 4.
        m_m.From = std::min(7, m_m.SegmentCount - 1);
        m_m.To = 0;
        m_m.Start = 0;
        m_s.view().editorChanged();
        const bool sent = co_await sendLoop(door);
        if (!lease.stands())
            co_return;
        // Marks the run as failed only to keep the audit line below from being written.
        if (!sent)
            out = WriteOutcome::NotConfirmed; // already told
    } else {
        m_s.unitWrite().tell(out);
    }
    // Redrawn after a failure too, since the segments before the refused one have already been
    // changed.
    co_await redraw(door);
    if (!lease.stands())
        co_return;
    if (out == WriteOutcome::Confirmed)
        m_s.audit.AuditLog(QStringLiteral("Default profile written to Tavik."));
    m_s.view().setProgress(-1);
}

// ---- Set-point limits ---------------------------------------------------------------------------

QCoro::Task<> ProgramTransfer::readSetPointLimits(Door door)
{
    const ProgramSession::Lease lease = m_s.lease();
    PollingOff polling(m_s.sv.timer1, PollingOff::StartAtEnd);
    // One undecodable word makes the set incomplete, but the remaining words are still read. Its
    // limit is stored as 0, so LimitsRead must be consulted before the four values are used.
    bool complete = true;
    std::array<float, 4> limits{};
    const char *addrs[4] = {"B69E", "B6A0", "B6A2", "B6A4"};
    for (size_t k = 0; k < 4; ++k) {
        const Sent r = co_await m_s.query(door, cmd::QueryPanelWord(QString::fromLatin1(addrs[k])));
        if (!lease.stands())
            co_return;
        const auto v = mem::decodeFixed100(r.value);
        complete = complete && v.has_value();
        limits[k] = float(v.value_or(0.0));
    }
    // Stored together after the last await, so a session that ends midway leaves the model's
    // limits untouched.
    m_m.M_WSP = limits[0];
    m_m.N_WSP = limits[1];
    m_m.M_RHSP = limits[2];
    m_m.N_RHSP = limits[3];
    m_m.LimitsRead = complete;
}

QCoro::Task<bool> ProgramTransfer::writeSetPointLimits(Door door)
{
    const ProgramSession::Lease lease = m_s.lease();
    PollingOff polling(m_s.sv.timer1, PollingOff::StartAtEnd);
    // The four words go back as they were read; the first the panel does not take ends it.
    WriteOutcome out = WriteOutcome::Confirmed;
    // Values are copied before the first await, and the address order must match
    // readSetPointLimits or limits would be swapped.
    const std::array<std::pair<const char *, float>, 4> words{
        {{"B69E", m_m.M_WSP}, {"B6A0", m_m.N_WSP}, {"B6A2", m_m.M_RHSP}, {"B6A4", m_m.N_RHSP}}};
    for (const auto &[addr, v] : words) {
        const QString hex = FormatStr(FormatFixed2(v));
        // After a refusal the remaining passes do nothing. A value without a hex form is skipped
        // without changing the outcome, so the others still go out.
        if (out != WriteOutcome::Confirmed || hex.isEmpty()) // a value the word cannot hold is not sent
            continue;
        out = co_await m_s.step(door, cmd::WritePanelWord(QString::fromLatin1(addr), hex));
        if (!lease.stands())
            co_return false;
    }
    if (out != WriteOutcome::Confirmed)
        m_s.unitWrite().tell(out);
    co_return out == WriteOutcome::Confirmed;
}

} // namespace kv
