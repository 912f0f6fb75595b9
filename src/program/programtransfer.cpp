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
constexpr int ModeReportTries = 20;
constexpr double WriteRetrySeconds = 2.0;
constexpr int WriteRetryMax = 40;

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

void ProgramTransfer::redraw()
{
    m_plot.DrawProfile(0);
    m_editor.ComputeSegmentModes();
    m_plot.DrawProfile(-1);
}

// ---- Opening ------------------------------------------------------------------------------------

bool ProgramTransfer::Open()
{
    if (m_s.closing())
        return false;
    m_s.setBusy(true);
    const QString session = m_s.hooks.SessionName();
    m_s.setCaption(session.isEmpty() ? ProgramCaption : session + QLatin1Char(' ') + ProgramCaption);

    const int count = probeSegmentCount();
    m_m.SegmentCount = count;
    m_editor.EditSegment = 0;
    m_editor.editor().lblSegment = TwoDigits(0);
    m_m.HoldTolerance.fill(1.0f);
    m_editor.editor().txtTolerance = QStringLiteral("1.00");

    const QString loop = readFirstSegmentAndLoop();
    if (loop.isEmpty()) {
        m_s.ask(NotProgrammableNotice, Msg::OkOnly, QString());
        m_s.setBusy(false);
        return false;
    }
    if (!takeLoop(loop, count)) {
        m_s.setBusy(false);
        return false;
    }
    m_s.view().editorChanged();

    m_monitor.SYS();
    redraw();
    m_s.setBusy(false);
    if (m_s.st.unit.CMSupport && !m_s.closing())
        m_monitor.LongTimer1().start();
    return true;
}

int ProgramTransfer::probeSegmentCount()
{
    m_s.send(cmd::QuerySegment(39));
    int count = 39;
    for (int nn = 39; nn < MaxProgramSegments; ++nn) {
        if (m_s.closing())
            break;
        m_s.send(cmd::QuerySegment(nn));
        if (m_s.reply().isEmpty())
            break;
        count = nn + 1;
    }
    return count;
}

QString ProgramTransfer::readFirstSegmentAndLoop()
{
    LongOperationScope longOperation(m_s.link);
    PollingOff polling(m_s.sv.timer1, PollingOff::StartAtEnd);
    m_editor.LoadSegment();
    m_s.send(cmd::QueryProgramLoop());
    return m_s.reply();
}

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

bool ProgramTransfer::switchForWrite(int segMode, std::optional<QString> &remembered)
{
    const QString mode = m_s.st.unit.ControlMode;
    if ((mode != TwoTempName) != (segMode == 5))
        return true;
    remembered = mode;
    const WriteOutcome switched = m_s.sendStep(segMode == 5 ? QStringLiteral("=TT") : cmd::ClearSegmentMode());
    m_s.hooks.ReadControlMode();
    if (switched != WriteOutcome::Confirmed) {
        // The segment would be written under the wrong mode.
        m_s.unitWrite().tell(switched);
        return false;
    }
    return true;
}

void ProgramTransfer::WriteSegment()
{
    const EditorState &ed = m_editor.editor();
    const int seg = m_editor.EditSegment;
    if (ed.txtAIRsp.isEmpty() || ed.txtRhSp.isEmpty()) {
        m_s.ask(SetPointsRequired, Msg::Exclamation, QStringLiteral("Set"));
        return;
    }
    bool pcOk = false;
    const quint8 pc = quint8(ed.lblPCB.toUInt(&pcOk, 16));
    if (!ed.programChangeKnown || !pcOk) {
        // Another segment's program change (or none) would switch modes and outputs here.
        m_s.ask(ProgramChangeUnknownNotice(seg), Msg::Exclamation, QStringLiteral("Set"));
        return;
    }
    const QString command =
        SegmentWriteCommand(seg, ed.txtAIRsp, ed.txtRhSp, ed.txth, ed.txtm, ed.txts, pc);
    if (command.isEmpty() || !m_m.validSegment(seg)) {
        m_s.ask(SetPointsRequired, Msg::Exclamation, QStringLiteral("Set"));
        return;
    }
    PollingOff polling(m_s.sv.timer1, PollingOff::StartAtEnd);
    std::optional<QString> remembered;
    if (!switchForWrite(m_m.SegmentMode[size_t(seg)], remembered))
        return;
    const WriteOutcome written = m_s.sendStep(command, segmentAccepted());
    const QString n = QString::number(seg);
    if (written == WriteOutcome::Confirmed)
        m_s.audit.AuditLog(QStringLiteral("Profile segment ") + n + QStringLiteral(" updated."));
    else if (written == WriteOutcome::NotConfirmed)
        m_s.ask(QStringLiteral("The program command for segment ") + n +
                    QStringLiteral(" has not been accepted.  The set points could be beyond") + QLatin1Char('\r') +
                    QStringLiteral("the acceptable range."),
                Msg::Exclamation, QStringLiteral("Set"));
    else
        m_s.unitWrite().tell(written);
    if (remembered)
        restoreMode(*remembered);
    // The editor shows the segment the panel holds, not the one it did not take.
    if (written != WriteOutcome::Confirmed && !m_s.closing())
        m_editor.LoadSegment();
    polling.startPolling();
    redraw();
}

WriteOutcome ProgramTransfer::writeSegmentRetrying(const QString &command)
{
    WriteOutcome out = m_s.sendStep(command, segmentAccepted());
    const qint64 firstEnded = m_s.sv.clock.elapsedMs();
    // Also bounded by count: a refusal can come back faster than the clock moves.
    for (int t = 0; t < WriteRetryMax && out != WriteOutcome::Confirmed && !command.isEmpty() && !m_s.closing() &&
                    m_s.sv.clock.elapsedMs() - firstEnded < qint64(WriteRetrySeconds * 1000);
         ++t) {
        m_s.pumpOnce();
        out = m_s.sendStep(command, segmentAccepted());
    }
    return out;
}

QString ProgramTransfer::readSegmentLine(int i)
{
    for (int t = 0; t < SegmentReadTries && !m_s.closing(); ++t) {
        m_s.shortPause();
        m_s.send(cmd::QuerySegment(i));
        const QString v = m_s.reply();
        if (!v.isEmpty() && !v.contains(QLatin1Char('?')) && SegmentBoxesOf(v))
            return v;
    }
    return QString();
}

// ---- The loop -----------------------------------------------------------------------------------

bool ProgramTransfer::SendLoop()
{
    // Whether a halt must follow depends on the run state: nothing goes out without it.
    m_s.send(cmd::QueryProgramStatus());
    const QString status = m_s.reply();
    if (status.isEmpty()) {
        (void)m_s.unitWrite().readIncomplete(); // the operator is told there; nothing went out
        readLoopBack();
        return false;
    }
    const bool running = status.contains(QLatin1String("RUN"));
    WriteOutcome out = m_s.sendStep(cmd::WriteProgramLoop(cmd::ProgramLoop{m_m.Start, m_m.From, m_m.To}));
    if (out == WriteOutcome::Confirmed && !running) {
        m_s.waitPumping(0.8);
        out = m_s.sendStep(cmd::ProgramStop());
    }
    if (out != WriteOutcome::Confirmed) {
        m_s.unitWrite().tell(out);
        readLoopBack();
        return false;
    }
    return true;
}

// The loop boxes show the panel's loop line again after a write it did not take.
void ProgramTransfer::readLoopBack()
{
    m_s.send(cmd::QueryProgramLoop());
    const auto loop = cmd::ParseProgramLoop(m_s.reply());
    if (loop && m_m.validSegment(loop->start) && m_m.validSegment(loop->from) && m_m.validSegment(loop->to)) {
        m_m.Start = loop->start;
        m_m.From = loop->from;
        m_m.To = loop->to;
    }
    m_s.view().editorChanged();
}

void ProgramTransfer::loopBoxLeft()
{
    PollingOff polling(m_s.sv.timer1, PollingOff::StartAtEnd);
    SendLoop();
}

// ---- Control mode -------------------------------------------------------------------------------

void ProgramTransfer::restoreMode(const QString &remembered)
{
    // Temp Only Mode has no command of its own: the panel stays where it was switched to.
    const QString command = RestoreModeCommand(remembered);
    const WriteOutcome restored = command.isEmpty() ? WriteOutcome::Confirmed : m_s.sendStep(command);
    m_s.hooks.ReadControlMode();
    m_s.unitWrite().tell(restored);
}

bool ProgramTransfer::switchModeFor(int code, QString &remembered, bool &switched)
{
    const QString mode = m_s.st.unit.ControlMode;
    QString target, command;
    if (mode != TwoTempName && code == 5) {
        target = TwoTempName;
        command = QStringLiteral("=TT");
    } else if (mode == TwoTempName && code != 5) {
        target = RhCascadeName;
        command = QStringLiteral("=RC");
    } else {
        return true;
    }
    if (!switched) {
        remembered = mode;
        switched = true;
    }
    const WriteOutcome out = m_s.sendStep(command);
    if (out != WriteOutcome::Confirmed) {
        m_s.unitWrite().tell(out);
        return false;
    }
    m_s.waitPumping(3.5);
    for (int t = 0; t < ModeReportTries && !m_s.closing(); ++t) {
        if (m_s.st.unit.ControlMode == target)
            return true;
        m_s.shortPause();
        m_s.hooks.ReadControlMode();
    }
    return m_s.st.unit.ControlMode == target;
}

// ---- The default program ------------------------------------------------------------------------

void ProgramTransfer::WriteDefaultProfile()
{
    PollingOff polling(m_s.sv.timer1, PollingOff::StartAtEnd);
    if (!m_monitor.InitializeProfile())
        return;
    m_s.view().setProgress(0);
    // Each segment line in the reply is the panel's acceptance; the first refusal ends the run.
    WriteOutcome out = WriteOutcome::Confirmed;
    for (int i = 0; i < m_m.SegmentCount && out == WriteOutcome::Confirmed; ++i) {
        if (m_s.closing()) {
            m_s.view().setProgress(-1);
            return;
        }
        out = m_s.sendStep(SegmentWriteCommand(i, 25.0, 15.0, i % 2 == 0 ? 0 : 1, 0, i % 2 == 0 ? 5 : 0, 0),
                           segmentAccepted());
        m_s.progress(i);
        polling.holdAgain();
    }
    if (out == WriteOutcome::Confirmed) {
        m_m.From = std::min(7, m_m.SegmentCount - 1);
        m_m.To = 0;
        m_m.Start = 0;
        m_s.view().editorChanged();
        if (!SendLoop())
            out = WriteOutcome::NotConfirmed; // already told
    } else {
        m_s.unitWrite().tell(out);
    }
    redraw();
    if (out == WriteOutcome::Confirmed)
        m_s.audit.AuditLog(QStringLiteral("Default profile written to Tavik."));
    m_s.view().setProgress(-1);
}

// ---- Set-point limits ---------------------------------------------------------------------------

void ProgramTransfer::ReadSetPointLimits()
{
    PollingOff polling(m_s.sv.timer1, PollingOff::StartAtEnd);
    bool complete = true;
    auto readLimit = [this, &complete](const char *addr) -> float {
        m_s.send(cmd::QueryPanelWord(QString::fromLatin1(addr)));
        const auto v = mem::decodeFixed100(m_s.reply());
        complete = complete && v.has_value();
        return float(v.value_or(0.0));
    };
    m_m.M_WSP = readLimit("B69E");
    m_m.N_WSP = readLimit("B6A0");
    m_m.M_RHSP = readLimit("B6A2");
    m_m.N_RHSP = readLimit("B6A4");
    m_m.LimitsRead = complete;
}

bool ProgramTransfer::WriteSetPointLimits()
{
    PollingOff polling(m_s.sv.timer1, PollingOff::StartAtEnd);
    // The four words go back as they were read; the first the panel does not take ends it.
    WriteOutcome out = WriteOutcome::Confirmed;
    auto writeLimit = [this, &out](const char *addr, float v) {
        const QString hex = FormatStr(FormatFixed2(v));
        if (out == WriteOutcome::Confirmed && !hex.isEmpty()) // a value the word cannot hold is not sent
            out = m_s.sendStep(cmd::WritePanelWord(QString::fromLatin1(addr), hex));
    };
    writeLimit("B69E", m_m.M_WSP);
    writeLimit("B6A0", m_m.N_WSP);
    writeLimit("B6A2", m_m.M_RHSP);
    writeLimit("B6A4", m_m.N_RHSP);
    if (out != WriteOutcome::Confirmed)
        m_s.unitWrite().tell(out);
    return out == WriteOutcome::Confirmed;
}

} // namespace kv
