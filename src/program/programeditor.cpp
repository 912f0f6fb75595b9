/*
 * Keeps the editor boxes in step with one segment, EditSegment: set points, times and program
 * change are queried from the panel, while hold, standby and tolerance come from the model's
 * PC-side arrays. Moving or picking a segment changes EditSegment first, then awaits loadSegment
 * and last shows the hold settings. The click handlers go the other way and put the operator's
 * choices into the model, or into the boxes alone for the program change. The coroutines take a
 * lease before their first await and touch nothing once it no longer stands.
 */
#include "program/programeditor.h"

#include "link/commands.h"
#include "link/conversions.h"
#include "link/programstate.h"
#include "program/programplot.h"
#include "program/programsession.h"
#include "platform/pollingoff.h"
#include "link/services.h"

namespace kv {

ProgramEditor::ProgramEditor(ProgramSession &session, ProgramPlot &plot)
    : m_s(session), m_m(session.model), m_plot(plot)
{
}

// Leaves out the program change, which may be missing from a reply and is handled by the caller.
void ProgramEditor::loadBoxesOf(const SegmentBoxes &b)
{
    m_ed.txth = b.hours;
    m_ed.txtm = b.minutes;
    m_ed.txts = b.seconds;
    m_ed.txtRhSp = b.ch2;
    m_ed.txtAIRsp = b.air;
}

QCoro::Task<> ProgramEditor::loadSegment(Door door)
{
    const ProgramSession::Lease lease = m_s.lease();
    m_ed.lblSegment = TwoDigits(EditSegment);
    // A copy, because EditSegment may change while the query is awaited; comparing the two
    // afterwards tells a late reply from a current one.
    const int segment = EditSegment;
    const Sent r = co_await m_s.query(door, cmd::QuerySegment(segment));
    if (!lease.stands())
        co_return;
    // Moved on meanwhile: this segment's values belong to no box now.
    if (EditSegment != segment)
        co_return;
    const auto b = SegmentBoxesOf(r.value);
    if (!b || !m_m.validSegment(EditSegment)) {
        // Never another segment's values under this number, the hidden program change included:
        // Set would write them here.
        loadBoxesOf(SegmentBoxes{});
        programChangeUnknown();
        m_s.view().editorChanged();
        co_return;
    }
    loadBoxesOf(*b);
    if (b->programChange) {
        // Stored before ShowProgramChange, which reads it back from the model.
        m_m.ProgramChange[size_t(EditSegment)] = *b->programChange;
        m_ed.lblPCB = ProgramChangeCaption(*b->programChange);
        ShowProgramChange();
        m_ed.programChangeKnown = true;
        m_ed.chkHold = m_m.HoldForControl[size_t(EditSegment)];
        m_ed.lblCh2 = Ch2Caption(m_m.SegmentMode[size_t(EditSegment)]);
    } else {
        programChangeUnknown();
    }
    m_s.view().editorChanged();
}

void ProgramEditor::programChangeUnknown()
{
    m_ed.lblPCB = QStringLiteral("XX");
    m_ed.chkOut = {};
    m_ed.optModeChange = 0;
    m_ed.programChangeKnown = false;
}

void ProgramEditor::ComputeSegmentModes()
{
    // The kv:: picks the free function; without it the name would find this method.
    m_ed.lblCh2 = kv::ComputeSegmentModes(m_m, m_s.st.unit.ControlMode);
    m_s.view().editorChanged();
}

void ProgramEditor::clickOutput()
{
    bool ok = false;
    // The unknown caption "XX" is no hex number, so ok is false and the new byte is built up from
    // 0.
    const quint8 v = quint8(m_ed.lblPCB.toUInt(&ok, 16));
    m_ed.lblPCB = ProgramChangeCaption(WithOutputs(ok ? v : 0, m_ed.chkOut[0], m_ed.chkOut[1], m_ed.chkOut[2]));
    m_ed.programChangeKnown = true; // the operator's own choice from now on
    m_s.view().editorChanged();
}

void ProgramEditor::clickModeOption(int option)
{
    bool ok = false;
    const quint8 v = quint8(m_ed.lblPCB.toUInt(&ok, 16));
    m_ed.optModeChange = std::clamp(option, 0, 5);
    m_ed.lblPCB = ProgramChangeCaption(WithModeOption(ok ? v : 0, m_ed.optModeChange));
    m_ed.programChangeKnown = true;
    m_s.view().editorChanged();
}

void ProgramEditor::ShowProgramChange()
{
    const int seg = m_ed.lblSegment.toInt();
    const quint8 b = m_m.ProgramChange[size_t(std::clamp(seg, 0, MaxProgramSegments - 1))];
    // The ticks must be set before clickOutput, which builds the caption from them. With b = 0x35
    // the first two outputs are ticked and the third is clear.
    m_ed.chkOut = {bool(b & 0x10), bool(b & 0x20), bool(b & 0x40)};
    clickOutput();
    clickModeOption(0);
    clickModeOption(ModeOptionOf(b));
}

void ProgramEditor::clickHold(bool ticked)
{
    m_ed.chkHold = ticked;
    if (m_m.validSegment(EditSegment))
        m_m.HoldForControl[size_t(EditSegment)] = ticked;
    m_plot.DrawProfile(-1);
}

void ProgramEditor::clickStandby(bool ticked)
{
    m_ed.chkStandby = ticked;
    if (m_m.validSegment(EditSegment))
        m_m.GoToStandby[size_t(EditSegment)] = ticked;
    m_plot.DrawProfile(-1);
}

void ProgramEditor::clickChannel(bool ch2)
{
    m_ed.holdCh2 = ch2;
    if (m_m.validSegment(EditSegment))
        m_m.HoldChannel[size_t(EditSegment)] = ch2;
}

void ProgramEditor::toleranceLeft()
{
    // A text that is no tolerance keeps the segment's previous one and shows it again.
    const auto v = NumericValue(m_ed.txtTolerance);
    if (!m_m.validSegment(EditSegment))
        return;
    const size_t i = size_t(EditSegment);
    // Zero is accepted; a negative number is treated like unreadable text.
    if (v && *v >= 0)
        m_m.HoldTolerance[i] = float(*v);
    m_ed.txtTolerance = FormatDecimal(m_m.HoldTolerance[i], 1, 2);
    m_m.HoldForControl[i] = m_ed.chkHold;
    m_m.HoldChannel[i] = m_ed.holdCh2;
    m_s.view().editorChanged();
}

void ProgramEditor::ShowHoldSettings()
{
    if (!m_m.validSegment(EditSegment))
        return;
    const size_t i = size_t(EditSegment);
    m_ed.txtTolerance = FormatDecimal(m_m.HoldTolerance[i], 1, 2);
    m_ed.chkHold = m_m.HoldForControl[i];
    m_ed.holdCh2 = m_m.HoldChannel[i];
    m_ed.chkStandby = m_m.GoToStandby[i];
    m_s.view().editorChanged();
}

QCoro::Task<> ProgramEditor::moveBy(Door door, bool next)
{
    const ProgramSession::Lease lease = m_s.lease();
    // With 16 segments last is 15: next goes from 15 to 0, previous from 0 to 15.
    const int last = m_m.SegmentCount - 1;
    if (next)
        EditSegment = EditSegment >= last ? 0 : EditSegment + 1;
    else
        EditSegment = EditSegment <= 0 ? last : EditSegment - 1;
    // Lives in the coroutine's frame, so it spans the await and ends on every way out, the early
    // return included.
    PollingOff polling(m_s.sv.timer1, PollingOff::StartAtEnd);
    co_await loadSegment(door);
    // loadSegment does not tell its caller that the lease was lost, so it is checked again here.
    if (!lease.stands())
        co_return;
    ShowHoldSettings();
}

QCoro::Task<> ProgramEditor::selectSegmentAt(Door door, double x)
{
    const ProgramSession::Lease lease = m_s.lease();
    const auto found = m_plot.segmentAt(x);
    if (!found)
        co_return; // beyond the last segment: nothing is selected
    EditSegment = *found;
    co_await loadSegment(door);
    if (!lease.stands())
        co_return;
    ShowHoldSettings();
}

} // namespace kv
