/*
 * Turns mouse presses, moves and releases on the plot into overlay changes, zooms, note markers
 * and sample picks. ClickPlot records the anchor points and calls TrackPlot for the first caption,
 * TrackPlot follows the pointer, and ReleasePlot applies a pending zoom and hides the measuring
 * lines. They share m_overlay, the zoom and measure anchors and ZoomPending, so a release relies
 * on the press and moves before it. FindSamplesAtX serves both the value list and sample picking,
 * and while a log file is viewed it moves the file's read position.
 */
#include "graph/interaction/graphinteraction.h"

#include "platform/clock.h"
#include "platform/datetime.h"
#include "graph/graphcoords.h"
#include "graph/graphnotes.h"
#include "graph/livegraph.h"
#include "graph/interaction/notecommands.h"
#include "link/programstate.h"
#include "windows/datetext.h"
#include "graph/variableselection.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

QString fixed2(double v) { return QString::number(v, 'f', 2); }

// "00.00": at least two digits before the point.
QString fixed2Padded(double v)
{
    // The sign is added after padding, so -5.5 gives "-05.50"; -0.001 rounds to "00.00" and stays
    // without a minus.
    const QString body = QString::number(std::abs(v), 'f', 2).rightJustified(5, QLatin1Char('0'));
    return (v < 0 && body != QLatin1String("00.00") ? QStringLiteral("-") : QString()) + body;
}

// A value as the value list shows it: numbers with two decimals, anything else as it is.
QString valueListText(const QString &value)
{
    return graphtext::isNumber(value) ? fixed2(graphtext::toNumber(value)) : value;
}

// The poll command without its first and last character ("?AP" and its CR: "AP").
QString mnemonicOf(const QString &command)
{
    return command.size() >= 2 ? command.mid(1, command.size() - 2) : QString();
}

// The widest date-time text the value list must hold.
double widestDateSerial()
{
    static const double serial = toDateSerial(QDateTime(QDate(1933, 10, 18), QTime(23, 42, 13)));
    return serial;
}

} // namespace

GraphInteraction::GraphInteraction(ProgramState &state, UserSession user, Clock &clock, LiveGraph &graph,
                                   VariableSelection &selection, InteractionHost &host)
    : m_state(state), m_user(user), m_clock(clock), m_graph(graph), m_selection(selection), m_host(host)
{
}

double GraphInteraction::timeLine() const { return m_state.scale.TimeLine; }

void GraphInteraction::hideSampleSetMarks()
{
    m_overlay.lnX[5].visible = false;
    m_overlay.lnX[6].visible = false;
    m_host.overlayChanged();
}

double GraphInteraction::timeAt(double X) const
{
    return m_state.scale.GraphStart + X / 100.0 * m_state.scale.TimeLine / 24.0;
}

QString GraphInteraction::readoutText(double X, double Y) const
{
    const GraphScale &s = m_state.scale;
    const double t = timeAt(X);
    QString text = generalDateText(t);
    if (fromDateSerial(t).time() == QTime(0, 0))
        text += QStringLiteral(" 12:00:00 AM");
    const QString unit = m_host.fahrenheitChecked() ? QStringLiteral("F") : QStringLiteral("C");
    // One pointer height is read on both axes: at Y = 50, bounds of 20 to 70 give 45.00 and bounds
    // of 0 to 100 give 50.00.
    const double left = s.TempLower + Y / 100.0 * (s.TempUpper - s.TempLower);
    const double right = s.RHLower + Y / 100.0 * (s.RHUpper - s.RHLower);
    return text + QStringLiteral(", ") + fixed2(left) + QLatin1Char(' ') + unit + QStringLiteral(", ") + fixed2(right)
        + QStringLiteral(" %");
}

QString GraphInteraction::measureSpan(double d)
{
    // Hours, minutes and seconds of the time of day, as a date's parts read (to the nearest second).
    const double fraction = std::abs(d - std::trunc(d));
    // The modulo folds a fraction that rounds up to 86400 back to 0, which would otherwise read as
    // 24 h.
    const qint64 secs = std::llround(fraction * 86400.0) % 86400;
    const qint64 h = secs / 3600, m = secs / 60 % 60, sec = secs % 60;
    // A span over one day drops the seconds: 1.5 gives "1 d 12 h 0 m ", while 0.25 gives "6 h 0 m
    // 0 s ".
    if (d > 1) {
        return QString::number(static_cast<qint64>(std::trunc(d))) + QStringLiteral(" d ") + QString::number(h)
            + QStringLiteral(" h ") + QString::number(m) + QStringLiteral(" m ");
    }
    return QString::number(h) + QStringLiteral(" h ") + QString::number(m) + QStringLiteral(" m ") + QString::number(sec)
        + QStringLiteral(" s ");
}

QString GraphInteraction::measureText(double X, double Y) const
{
    const GraphScale &s = m_state.scale;
    const double d = (X - MeasureX) / 100.0 * s.TimeLine / 24.0;
    const QString unit = m_host.fahrenheitChecked() ? QStringLiteral("F") : QStringLiteral("C");
    const double dl = (Y - MeasureY) / 100.0 * (s.TempUpper - s.TempLower);
    const double dr = (Y - MeasureY) / 100.0 * (s.RHUpper - s.RHLower);
    return QStringLiteral("Measure: ") + measureSpan(d) + QStringLiteral(", ") + fixed2Padded(dl) + unit
        + QStringLiteral(", ") + fixed2Padded(dr) + QStringLiteral("%");
}

void GraphInteraction::sizeLabelToCaption()
{
    CoordinatesLabel &l = m_overlay.lblcoordinates;
    l.Width = 1.3 * m_host.labelTextWidth(l.caption);
    l.Height = 1.3 * m_host.labelTextHeight(l.caption);
}

// ---- Press ----

void GraphInteraction::ClickPlot(int Button, int Shift, double X, double Y)
{
    m_host.hideInfoPanel();
    GraphNotes &n = m_graph.notes();
    NoteBox &box = n.rtbNote;
    // A marker left without text is dropped by the next press.
    if (box.visible && (box.text.isEmpty() || box.text == NotePlaceholder)) {
        if (n.validSlot(n.CurrentIndex)) {
            n.NoteText[static_cast<size_t>(n.CurrentIndex)].clear();
            n.NoteTime[static_cast<size_t>(n.CurrentIndex)] = 0;
        }
        if (n.validSlot(n.ndc))
            n.shpMessage[static_cast<size_t>(n.ndc)].visible = false;
    }
    box.visible = false;

    if (m_selection.ZoomPending) {
        // The band starts with no area at the anchor. Until TrackPlot widens it past one unit both
        // ways, ReleasePlot will not zoom.
        m_overlay.shpSelect = ZoomBand{true, X, Y, 0, 0};
        ZoomAnchorX = X;
        ZoomAnchorY = Y;
    }

    CoordinatesLabel &label = m_overlay.lblcoordinates;
    if (Button == 1) {
        if (Shift == 1) {
            m_overlay.lnX[1] = PlotOverlay::vertical(X);
            m_overlay.lnX[2] = PlotOverlay::vertical(X);
            m_overlay.lnX[3] = PlotOverlay::horizontal(Y);
            m_overlay.lnX[4] = PlotOverlay::horizontal(Y);
            MeasureX = X;
            MeasureY = Y;
        }
        // TrackPlot sets the caption, so sizing the label has to follow it.
        TrackPlot(Button, Shift, X, Y);
        label.centred = true;
        sizeLabelToCaption();
        label.visible = true;
    } else if (Button == 2 && Shift == 0) {
        m_overlay.lnX[1] = PlotOverlay::vertical(X);
        m_overlay.lnX[1].visible = false; // the value list shows it when it has values
        label.centred = false;
        // A provisional size: without a pending zoom, TrackPlot calls buildValueList, which sets
        // Width and Height to fit the list.
        label.Width = 1.1 * m_host.labelTextWidth(QStringLiteral("WATER: 20.00 C"));
        label.Height = 1.3 * m_host.labelTextHeight(label.caption);
        TrackPlot(Button, Shift, X, Y);
        label.visible = true;
    } else if (!m_host.fileOpen() && Button == 2 && Shift == 1 && m_host.deleteNoteEnabled()
               && m_state.scale.GraphStart != 0) {
        placeNewNoteMarker(X);
    }
    m_host.overlayChanged();
}

QString GraphInteraction::noteRefusal() const
{
    // The first refusal that applies is returned; an empty string means a note can be added.
    if (m_host.fileOpen())
        return QStringLiteral("A note cannot be added while a log file is viewed: notes go on the live graph.");
    if (m_state.scale.GraphStart == 0)
        return QStringLiteral("A note can be added once the live graph shows a variable.");
    if (!m_host.deleteNoteEnabled())
        return QStringLiteral("Your user rights do not include notes: no note can be added.");
    const GraphNotes &n = m_graph.notes();
    // A full store still takes a note if its highest slot has no text, because placeNewNoteMarker
    // reuses that slot.
    const bool slotFree = n.ndc < GraphNotes::MaxSlots ||
                          (n.validSlot(n.ndc) && n.NoteText[static_cast<size_t>(n.ndc)].isEmpty());
    if (!slotFree)
        return QStringLiteral("The graph holds as many notes as it can: no further note can be added.");
    return {};
}

void GraphInteraction::placeNewNoteMarker(double X)
{
    GraphNotes &n = m_graph.notes();
    int slot = 0;
    // A marker left without text is reused instead of taking a new slot: with ndc 3 and slot 3
    // empty the note goes there, otherwise ndc becomes 4.
    if (n.ndc != 0 && n.validSlot(n.ndc) && n.NoteText[static_cast<size_t>(n.ndc)].isEmpty()) {
        slot = n.ndc;
    } else {
        if (n.ndc >= GraphNotes::MaxSlots)
            return;
        slot = ++n.ndc;
    }
    NoteMarker &m = n.shpMessage[static_cast<size_t>(slot)];
    m.loaded = true;
    m.Left = X;
    m.Top = 100;
    // The slot is loaded and placed before ShowNoteBox is called for it; without note commands the
    // marker is still shown.
    if (m_notes)
        m_notes->ShowNoteBox(slot);
    m.visible = true;
}

// ---- Move ----

void GraphInteraction::TrackPlot(int Button, int Shift, double X, double Y)
{
    // Moves without a button extend the session too, because this runs before the buttons are
    // looked at.
    m_user.extendSession(m_clock.now());
    const bool file = m_host.fileOpen();
    // N is the highest variable index, not a count: loops run from 0 to N inclusive, and the clamp
    // keeps N inside the poll slots.
    const int N = std::clamp(file ? m_host.filePVCount() : m_state.poll.PVCount, 0, PollSlots - 1);
    const double t = timeAt(X);
    CoordinatesLabel &label = m_overlay.lblcoordinates;

    if (m_selection.ZoomPending) {
        ZoomCornerX = X;
        ZoomCornerY = Y;
        ZoomBand &b = m_overlay.shpSelect;
        // The corners are sorted so that the band can be dragged in any direction: anchor (60, 20)
        // and pointer (40, 50) give Left 40, Top 50, Width 20 and Height 30.
        b.Left = std::min(ZoomAnchorX, ZoomCornerX);
        b.Top = std::max(ZoomAnchorY, ZoomCornerY);
        b.Height = std::max(ZoomAnchorY, ZoomCornerY) - std::min(ZoomAnchorY, ZoomCornerY);
        b.Width = std::max(ZoomAnchorX, ZoomCornerX) - std::min(ZoomAnchorX, ZoomCornerX);
        label.caption = readoutText(X, Y);
    } else {
        m_overlay.shpSelect.visible = false;
        if (Button == 1) {
            if (Shift == 1) {
                m_overlay.lnX[2] = PlotOverlay::vertical(X);
                m_overlay.lnX[4] = PlotOverlay::horizontal(Y);
                label.caption = measureText(X, Y);
                sizeLabelToCaption();
            } else if (Shift == 0) {
                label.caption = readoutText(X, Y);
            }
        }
        if (Button == 2 && Shift == 0)
            buildValueList(X, t, N);
    }

    if (Button != 0) {
        // The label goes right of the pointer while it fits and flips left otherwise: with Width
        // 20, X = 70 puts it at 72 and X = 85 at 63.
        if (100.0 - label.Width > X) {
            label.Left = X + 2;
            label.Top = Y;
        } else {
            label.Left = X - label.Width - 2;
            label.Top = Y;
        }
    }
    m_host.overlayChanged();
}

void GraphInteraction::buildValueList(double X, double t, int N)
{
    // This must precede recordValue: for a log file the search reads forward to the record whose
    // fields are then listed.
    const std::vector<int> index = FindSamplesAtX(X);
    std::vector<QString> values(static_cast<size_t>(N) + 1);
    OverlayLine &hairline = m_overlay.lnX[1];
    if (m_host.fileOpen()) {
        for (int i = 0; i <= N; ++i)
            values[static_cast<size_t>(i)] = m_host.recordValue(i);
        hairline = PlotOverlay::vertical(X);
    } else {
        const ScreenMemory &mem = m_graph.screenMemory();
        const int count0 = mem.liveCount(0);
        // The time must lie strictly between variable 0's first and last samples; elsewhere the
        // values stay empty and the hairline is hidden, though the names are still listed.
        if (count0 > 0 && t > mem.liveTime(0, 1) && t < mem.liveTime(0, count0)) {
            for (int i = 0; i <= N; ++i) {
                const int k = i < static_cast<int>(index.size()) ? index[static_cast<size_t>(i)] : 0;
                // An index beyond a variable's samples holds nothing: its value stays empty.
                if (mem.holdsValue(i, k))
                    values[static_cast<size_t>(i)] = fixed2(mem.liveValue(i, k));
            }
            hairline = PlotOverlay::vertical(X);
        } else {
            hairline.visible = false;
        }
    }

    CoordinatesLabel &label = m_overlay.lblcoordinates;
    QString caption = QStringLiteral(" ") + generalDateText(t) + QLatin1Char('\n');
    // A first value starting with a star is shown in place of the whole list. It is allowed 30
    // characters a line, so 60 characters get two line heights.
    if (values[0].startsWith(QLatin1Char('*'))) {
        label.caption = values[0];
        label.Width = 30 * m_host.labelTextWidth(QStringLiteral("X"));
        label.Height = static_cast<double>(values[0].size()) / 30.0 * 1.3 * m_host.labelTextHeight(QStringLiteral("X"));
        return;
    }
    double width = m_host.labelTextWidth(generalDateText(widestDateSerial()) + QStringLiteral("XX"));
    for (int i = 0; i <= N; ++i) {
        const QString line = QStringLiteral("  ") + mnemonicOf(m_state.poll.entries[static_cast<size_t>(i)].command)
            + QStringLiteral(": ") + valueListText(values[static_cast<size_t>(i)]);
        caption += line + QLatin1Char('\n');
        width = std::max(width, 1.1 * m_host.labelTextWidth(line));
    }
    label.caption = caption;
    label.Width = width;
    label.Height = (N + 1) * 1.2 * m_host.labelTextHeight(QStringLiteral("XYZ789"));
}

// ---- Release ----

void GraphInteraction::ReleasePlot(int Button, int Shift, double X, double Y)
{
    Q_UNUSED(Shift)
    m_overlay.lblcoordinates.visible = false;
    GraphScale &s = m_graph.writableScale();
    const ZoomBand &band = m_overlay.shpSelect;
    // A band of one unit or less in either direction leaves the scale alone, so a plain click does
    // not zoom.
    if (band.Width > 1 && band.Height > 1 && s.GraphStart != 0 && m_selection.ZoomPending && timeScaleUsable(s)) {
        ZoomCornerX = X;
        ZoomCornerY = Y;
        const double x1 = std::min(ZoomAnchorX, ZoomCornerX), x2 = std::max(ZoomAnchorX, ZoomCornerX);
        const double y1 = std::min(ZoomAnchorY, ZoomCornerY), y2 = std::max(ZoomAnchorY, ZoomCornerY);
        // Both ends depend on the old TimeLine and must be worked out before it is replaced below.
        const double start = s.GraphStart + x1 / 100.0 * s.TimeLine / 24.0;
        const double end = s.GraphStart + x2 / 100.0 * s.TimeLine / 24.0;
        // Variable 0 stands for the left axis and variable 1 for the right, as the presets place
        // them.
        const int axisVar = Button == 2 ? 1 : 0;
        const double upper = GraphToY(s, y2, axisVar);
        const double lower = GraphToY(s, y1, axisVar);
        // Too flat a band keeps the value axis, but the time zoom still goes ahead.
        if (upper - lower > 0.1) {
            if (Button == 1) {
                s.TempUpper = upper;
                s.TempLower = lower;
            } else {
                s.RHUpper = upper;
                s.RHLower = lower;
            }
        }
        // A band from x = 25 to 75 on a 12-hour line gives 6 hours; the floor of 1/60 hour is one
        // minute.
        const double w = (x2 - x1) / 100.0 * s.TimeLine;
        s.TimeLine = w > 1.0 / 60.0 ? w : 1.0 / 60.0;
        // The file view is placed by the left edge of the band and the live view by its right
        // edge.
        if (m_host.fileOpen())
            zoomFileView(start);
        else
            zoomLiveView(end);
        m_overlay.shpSelect.visible = false;
    }
    // Cleared on release whether or not the band zoomed, so the next TrackPlot hides a band that
    // was too small.
    m_selection.ZoomPending = false;
    m_host.setDefaultCursor();

    if (PickingSamples) {
        const std::vector<int> found = FindSamplesAtX(X);
        PickedIndex = found.empty() ? 0 : found[0];
        PickedX = X;
    }
    for (int i = 1; i <= 4; ++i)
        m_overlay.lnX[static_cast<size_t>(i)].visible = false;
    m_host.overlayChanged();
}

// Finds the bar position whose record time meets s: first a linear guess from the time, then a
// walk one bar step at a time, since records need not be spread evenly over the text.
void GraphInteraction::zoomFileView(double s)
{
    const double length = m_host.currentFileLength();
    const double spanDays = m_host.fileSpanHours() / 24.0;
    // A file whose records all share one time has no span to place the view in: from its start.
    double p = spanDays > 0 ? std::trunc((s - m_host.dataStartTime()) / spanDays * FileScrollScale) : 0;
    // A start 12 hours into a 48-hour file gives a quarter of FileScrollScale; an edge outside the
    // file is held to the bar's range.
    p = std::clamp(p, 0.0, static_cast<double>(FileScrollScale));
    // A try moves the file's read position before reading a time, so the walk leaves the file
    // where its last try put it.
    const auto readAt = [&](double pos) {
        m_host.setFilex(std::trunc(pos / FileScrollScale * length));
        return m_host.getTimeString();
    };
    double tf = readAt(p);
    if (tf > s) {
        // Steps back until a record is no later than s, stopping at position 1.
        while (p > 1) {
            p = std::max(1.0, p - 1);
            tf = readAt(p);
            if (!(tf > s))
                break;
        }
    } else {
        // Steps forward until a record reaches s, or until the bar or the text runs out.
        while (p < FileScrollScale && m_host.filex() < length) {
            p += 1;
            tf = readAt(p);
            if (!(tf < s))
                break;
        }
    }
    m_host.setFileScroll(FileScrollScale, static_cast<int>(p));
    m_host.doForm1Strings();
}

void GraphInteraction::zoomLiveView(double e)
{
    const ScreenMemory &mem = m_graph.screenMemory();
    const int count = mem.liveCount(0);
    const double first = mem.firstLiveTime();
    const double now = m_clock.now();
    int k = 0;
    // With no sample of variable 0, or none older than now, there is no fraction to place by.
    if (count > 0 && now != first) {
        // The share of the time from the first sample to now gives the starting index: with 1000
        // samples and e three quarters along, k starts at 750. The inner clamp keeps the product
        // small enough to convert to int.
        const double f = (e - first) / (now - first);
        k = std::clamp(static_cast<int>(std::lround(std::clamp(f * count, 0.0, 1.0e9))), 0, count);
        // The walk corrects the guess for uneven sampling: back to a sample at or before e, or
        // forward to one at or after it.
        if (mem.liveTime(0, k) > e) {
            while (k > 1) {
                k = std::max(1, k - 1);
                if (mem.liveTime(0, k) <= e)
                    break;
            }
        } else {
            while (k < count) {
                ++k;
                if (mem.liveTime(0, k) >= e)
                    break;
            }
        }
    }
    // The redraw comes before the bar is read, so Max and Min below are those that hold after it.
    m_graph.RedrawForNewScale();
    if (count <= 0)
        return;
    LiveScrollBar &bar = m_graph.liveBar();
    // With k = 750 of 1000 samples and Max 200 the bar goes to 150.
    double v = static_cast<double>(k) / count * bar.Max;
    if (v > bar.Max)
        v = bar.Max;
    const int value = static_cast<int>(std::lround(v));
    if (value < bar.Min)
        bar.Min = value;
    bar.Value = value;
    m_graph.ScrollLiveView();
}

void GraphInteraction::PlotDoubleClicked()
{
    if (!m_host.rightButtonDown() && m_host.propertiesEnabled())
        m_host.showGraphProperties();
}

// ---- Sample search ----

std::vector<int> GraphInteraction::FindSamplesAtX(double X)
{
    const int last = std::clamp(m_state.poll.PVCount, 0, PollSlots - 1);
    // Live data fills one sample index per variable; a log file fills only result[0], with a
    // position in the text.
    std::vector<int> result(static_cast<size_t>(last) + 1, 0);
    const GraphScale &s = m_state.scale;
    double markX = X;
    if (!m_host.fileOpen()) {
        const ScreenMemory &mem = m_graph.screenMemory();
        const LiveScrollBar &bar = m_graph.liveBar();
        const double max = bar.Max != 0 ? bar.Max : 1;
        for (int i = 0; i <= last; ++i) {
            const int count = mem.liveCount(i);
            // k counts the samples after the bar's position: Max 200, Value 150 and 400 samples
            // give k = 100, so the search starts at sample 300.
            int k = static_cast<int>(std::trunc((bar.Max - bar.Value) / max * count));
            if (k == count)
                k = count - 1;
            int j = count - k;
            const auto xOf = [&](int idx) { return static_cast<double>(XtoGraph(s, mem.liveTime(i, idx))); };
            // From right of X it steps back to a sample at or left of X; otherwise it steps
            // forward until a sample is no longer left of X or is the last.
            if (xOf(j) > X) {
                while (j >= 1 && xOf(j) > X)
                    --j;
            } else {
                bool left = false;
                do {
                    left = xOf(j) < X;
                    if (left)
                        ++j;
                } while (j < count && left);
            }
            // This can be one more than the sample count, so the index needs a check before use,
            // as buildValueList does with holdsValue.
            result[static_cast<size_t>(i)] = j + 1;
        }
    } else {
        const double t = timeAt(X);
        const double length = m_host.currentFileLength();
        const int value = m_host.fileScrollValue(), large = m_host.fileScrollLargeChange(), max = m_host.fileScrollMax();
        if (value > large && max != 0)
            m_host.setFilex(static_cast<double>(value - large) / max * length);
        else
            m_host.setFilex(value);
        double tf = 0;
        for (;;) {
            const double before = m_host.filex();
            // Taken before the read, so result[0] ends as the position from which the stopping
            // record was read.
            result[0] = static_cast<int>(std::nearbyint(before));
            tf = m_host.getTimeString();
            // A reader that no longer moves has reached the end of what it can read.
            if (m_host.filex() >= length || tf > t || !(m_host.filex() > before))
                break;
        }
        // If reading stops before time t is reached, the label is hidden.
        m_overlay.lblcoordinates.visible = tf >= t;
        // The mark snaps to the time of the record found, not to the pointer.
        markX = XtoGraph(s, tf);
    }
    if (PickingSamples) {
        OverlayLine &first = m_overlay.lnX[5];
        OverlayLine &mark = first.visible ? m_overlay.lnX[6] : first;
        mark = PlotOverlay::vertical(markX);
    }
    m_host.overlayChanged();
    return result;
}

} // namespace kv
