/*
 * Draws the program's graph: the segments of the walk are read from the panel into the model, laid
 * out on the scales, and the view is told to refresh. A draw with pass 0 queries the unit first,
 * and any other pass lays out what the model holds with the total time of the last read. While the
 * unit is being asked, polling is off and the session is busy. The scale boxes are checked here
 * too, and a redraw follows once they are accepted.
 */
#include "program/programplot.h"

#include "link/commands.h"
#include "link/conversions.h"
#include "platform/dialogs.h"
#include "program/programsession.h"
#include "platform/pollingoff.h"
#include "link/services.h"

#include <cmath>

namespace kv {

ProgramPlot::ProgramPlot(ProgramSession &session) : m_s(session), m_m(session.model) {}

void ProgramPlot::DrawProfile(int pass) { completedNow(drawProfile(Door::Bridge, pass)); }

QCoro::Task<> ProgramPlot::drawProfile(Door door, int pass)
{
    const ProgramSession::Lease lease = m_s.lease();
    m_s.setBusy(true);
    PollingOff polling(m_s.sv.timer1, PollingOff::StartAtEnd);
    if (pass == 0) {
        const bool read = co_await readWalk(door);
        // After a suspension the session may be gone, so no member is touched before this check.
        if (!lease.stands())
            co_return;
        if (!read) {
            showAxesOnly(polling);
            co_return;
        }
    }
    polling.startPolling();
    const quint32 ch2 = m_s.hooks.Ch2SlotColour();
    m_drawing = LayoutProfile(m_m, TotalSeconds, ch2, m_scales);
    // Segments outside the walk keep the end position of an earlier draw.
    for (int i : m_drawing.visited)
        SegEndX[size_t(i)] = m_drawing.SegEndX[size_t(i)];
    m_s.setBusy(false);
    m_s.view().graphChanged();
}

QCoro::Task<bool> ProgramPlot::readWalk(Door door)
{
    const ProgramSession::Lease lease = m_s.lease();
    TotalSeconds = 0;
    int empties = 0;
    // The durations are summed along the walk, so a segment that the walk passes twice counts
    // twice in the total.
    for (int i : ProfileWalk(m_m.Start, m_m.From, m_m.To, m_m.SegmentCount)) {
        if (!SkipPanelRead) {
            QString v;
            for (;;) {
                // Once the window is closing, or the unit or person has changed, no further
                // command is sent and v stays empty.
                if (!lease.holds())
                    break;
                const Sent r = co_await m_s.query(door, cmd::QuerySegment(i));
                if (!lease.stands())
                    co_return false;
                v = r.value;
                if (!v.isEmpty())
                    break;
                // The count runs over the whole walk, not per segment: five empty answers are
                // retried, the sixth ends the read.
                if (++empties > 5)
                    co_return false;
            }
            const SegmentValues sv = SegmentValuesOf(v);
            const size_t k = size_t(i);
            // A value the answer lacks leaves the model's own in place.
            if (sv.air)
                m_m.AirSP[k] = *sv.air;
            if (sv.ch2)
                m_m.Ch2SP[k] = *sv.ch2;
            if (sv.duration)
                m_m.SegDuration[k] = *sv.duration;
            if (sv.programChange)
                m_m.ProgramChange[k] = *sv.programChange;
        }
        TotalSeconds += m_m.SegDuration[size_t(i)];
    }
    co_return true;
}

// The unit does not answer: axes only, polling on again.
void ProgramPlot::showAxesOnly(PollingOff &polling)
{
    m_drawing = ProfileDrawing{};
    LayoutProfileAxes(m_drawing, m_scales);
    m_s.setBusy(false);
    polling.startPolling();
    m_s.view().graphChanged();
}

bool ProgramPlot::ApplyDisplayScale(const std::array<QString, 4> &texts)
{
    if (!TakeDisplayScale(texts))
        return false;
    DrawProfile(0);
    return true;
}

bool ProgramPlot::TakeDisplayScale(const std::array<QString, 4> &texts)
{
    // Each upper end comes before its lower one, because the lower is compared with the upper just
    // taken: 99.6 and 100.2 both round to 100, so that pair is refused.
    std::array<float *, 4> targets{&m_scales.LeftUpper, &m_scales.LeftLower, &m_scales.RightUpper,
                                   &m_scales.RightLower};
    bool failed = false;
    for (size_t k = 0; k < 4 && !failed; ++k) {
        const auto v = NumericValue(texts[k]);
        if (!v || std::abs(*v) > 1e6) {
            failed = true;
            break;
        }
        const float whole = float(std::round(*v));
        // A scale whose two ends meet would divide by zero: its lower end is not taken.
        if ((k == 1 && whole == m_scales.LeftUpper) || (k == 3 && whole == m_scales.RightUpper)) {
            failed = true;
            break;
        }
        *targets[k] = whole;
    }
    if (failed) {
        m_s.ask(QStringLiteral("Invalid Entry"), Msg::Information, QStringLiteral("Graph Display"));
        return false;
    }
    return true;
}

std::optional<int> ProgramPlot::segmentAt(double x) const
{
    for (int i = 0; i < m_m.SegmentCount; ++i) {
        double right = 0;
        // A segment without a label keeps a right edge of 0 and is passed over for a positive x.
        // With right edges at 40 and 90, x = 60 gives the second segment.
        for (const ProfileLabel &l : m_drawing.segLabels)
            if (l.segment == i)
                right = l.left + l.width;
        if (right >= x)
            return i;
    }
    return std::nullopt;
}

} // namespace kv
