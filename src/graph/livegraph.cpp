#include "graph/livegraph.h"

#include <limits>

#include "platform/clock.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "graph/graphcoords.h"
#include "graph/graphhost.h"
#include "graph/gridpainter.h"
#include "link/linkcondition.h"
#include "link/linkinterfaces.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kv {

namespace {

// Draws nothing; stands in while no plot is attached.
class NullCanvas : public PlotCanvas {
public:
    void clear() override {}
    void line(double, double, double, double, quint32) override {}
    void dot(double, double, quint32) override {}
    void text(double, double, const QString &, quint32) override {}
    double textWidth(const QString &) const override { return 0; }
    double textHeight(const QString &) const override { return 0; }
    double unitsPerPixelX() const override { return 0; }
    double unitsPerPixelY() const override { return 0; }
};

// Draws one trace: the point (x, y), then those next(x, y) gives until it returns false, joined
// in order. A canvas that takes pixels joins the points of one pixel column into one span: of such
// a run it draws only the first point's row, the rows of the highest and lowest later points and
// the last point's row, where the next segment starts. So only those are mapped and handed over,
// the same picture from a few points a column rather than every sample; rows fall as values rise,
// so the extremes of the values give the extreme rows. A canvas that takes graph units only gets
// every point. One function with the walk inlined, so the run stays in registers: this loop runs
// for every sample in view.
// Where samples lie densely, a run may also be fed in bulk: bulk(colLo, map, low, high, lastY)
// takes the points next() would give next that it can show stay in the run's column with a finite
// y, folds their y into the run and says how many it took (0: none). Asked once a column, at its
// second point, so sparse traces pay little; it takes all it can at once.
struct NoBulk {
    int operator()(double, const PixelMap &, float &, float &, float &) const { return 0; }
};

template <class Next, class Bulk = NoBulk>
void drawTrace(PlotCanvas &c, std::vector<QPointF> &units, std::vector<qint32> &pixels, int maxPoints, quint32 color,
               float x, float y, Next next, Bulk bulk = {})
{
    const size_t points = static_cast<size_t>(std::max(maxPoints, 1));
    PixelMap map;
    if (!c.pixelMap(map)) {
        if (units.size() < points)
            units.resize(points);
        QPointF *out = units.data();
        do
            *out++ = QPointF(x, y);
        while (next(x, y));
        c.polyline(units.data(), static_cast<qsizetype>(out - units.data()), color);
        return;
    }
    // A run of two later points gives four: at most a third again as many as came.
    if (pixels.size() < 2 * (2 * points + 3))
        pixels.resize(2 * (2 * points + 3));
    qint32 *out = pixels.data();
    auto put = [&out](qint32 px, qint32 py) {
        out[0] = px;
        out[1] = py;
        out += 2;
    };
    bool open = false;             // a run in one column is being gathered
    qint32 col = 0;                // its column
    double colLo = 0, colHi = 0;   // and that column's edges, in pixels
    int later = 0;                 // points after the run's first
    float low = 0, high = 0, lastY = 0;
    bool tryBulk = false;
    auto closeRun = [&] {
        if (later > 1) {
            put(col, map.row(high));
            put(col, map.row(low));
        }
        if (later > 0)
            put(col, map.row(lastY));
        later = 0;
    };
    do {
        const double cx = double(x) * map.sx;
        if (open && cx >= colLo && cx < colHi && std::isfinite(y)) {
            low = std::min(low, y);
            high = std::max(high, y);
            lastY = y;
            ++later;
            if (tryBulk) {
                later += bulk(colLo, map, low, high, lastY);
                tryBulk = false;
            }
            continue;
        }
        closeRun();
        if (!std::isfinite(x) || !std::isfinite(y)) {
            open = false;
            put(PixelMap::Gap, 0);
            continue;
        }
        col = map.column(x);
        colLo = col;
        colHi = double(col) + 1.0;
        // A far-off point is clamped to a column its x need not lie in: such points go over one
        // by one.
        open = col > -1000000000 + 1 && col < 1000000000 - 1;
        low = std::numeric_limits<float>::infinity();
        high = -low;
        tryBulk = true;
        put(col, map.row(y));
    } while (next(x, y));
    closeRun();
    c.polylinePixels(pixels.data(), static_cast<qsizetype>((out - pixels.data()) / 2), color);
}

// Days one pixel column spans, for columnRun(); 0 where times have no place.
inline double daysPerPixel(const TimeProjection &toX, const PixelMap &map)
{
    const double perPixel = toX.perDay * map.sx;
    return perPixel > 0 && std::isfinite(perPixel) ? 1.0 / perPixel : 0.0;
}

// What a sample of a column's run keeps to besides lying in the column: in the redraw from screen
// memory (Steps), a time after `start` for the sample after it and a step in value to it whose
// square, scaled, passes `limit`: then the walk draws each for its step alone.
template <bool Steps>
struct RunRule {
    double start = 0;
    float yScale = 0, limit = 0;
    bool operator()(const double *times, const float *values, int q) const
    {
        if constexpr (!Steps)
            return true;
        const float dy = (values[q + 1] - values[q]) * yScale;
        return (times[q + 1] > start) & (dy * dy > limit);
    }
};

// Eight samples at once, in lanes the compiler gives any target.
namespace lanes {
typedef double D2 __attribute__((vector_size(16)));
typedef float F4 __attribute__((vector_size(16)));
typedef qint64 L2 __attribute__((vector_size(16)));
typedef qint32 I4 __attribute__((vector_size(16)));
template <class V, class T>
V load(const T *p)
{
    V r;
    std::memcpy(&r, p, sizeof r);
    return r;
}
template <class To, class From>
To bits(From f)
{
    To r;
    std::memcpy(&r, &f, sizeof r);
    return r;
}
inline F4 splat(float v) { return F4{v, v, v, v}; }
inline float lowest(F4 v) { return std::min(std::min(v[0], v[1]), std::min(v[2], v[3])); }
inline float highest(F4 v) { return std::max(std::max(v[0], v[1]), std::max(v[2], v[3])); }

// Of the eight samples t[0..7], v[0..7] (oldest first; t[8], v[8] is the one after them) those a
// run going back would take: -1 when any of them fails a rule other than the column's edge (the
// caller then weighs them one by one), else how many lie at or after `edge`, their values folded
// into lo and hi. As the times then never fall, those are the newest, and a walk going back would
// stop at the first of the others.
template <bool Steps>
int block(const double *t, const float *v, double edge, const RunRule<Steps> &rule, F4 &lo, F4 &hi)
{
    const D2 t0 = load<D2>(t), t1 = load<D2>(t + 2), t2 = load<D2>(t + 4), t3 = load<D2>(t + 6);
    const L2 rising = (t0 <= load<D2>(t + 1)) & (t1 <= load<D2>(t + 3)) & (t2 <= load<D2>(t + 5)) & (t3 <= load<D2>(t + 7));
    const F4 v0 = load<F4>(v), v1 = load<F4>(v + 4);
    const F4 most = splat(std::numeric_limits<float>::max());
    const I4 magnitude = I4{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
    I4 good = (bits<F4>(bits<I4>(v0) & magnitude) <= most) & (bits<F4>(bits<I4>(v1) & magnitude) <= most);
    if constexpr (Steps) {
        const F4 d0 = (load<F4>(v + 1) - v0) * rule.yScale, d1 = (load<F4>(v + 5) - v1) * rule.yScale;
        good &= (d0 * d0 > rule.limit) & (d1 * d1 > rule.limit);
        if (!(t[1] > rule.start)) // the earliest of the times after them, as times do not fall
            return -1;
    }
    const L2 all = rising & bits<L2>(good);
    if ((all[0] & all[1]) != -1)
        return -1;
    if (t[0] >= edge) { // the oldest too: all eight, the common case inside a dense column
        lo = v0 < lo ? v0 : lo;
        lo = v1 < lo ? v1 : lo;
        hi = v0 > hi ? v0 : hi;
        hi = v1 > hi ? v1 : hi;
        return 8;
    }
    const L2 in = (t0 >= edge) + (t1 >= edge) + (t2 >= edge) + (t3 >= edge); // -1 a lane for each
    const int taken = static_cast<int>(-(in[0] + in[1]));
    const qint32 first = 8 - taken;
    const I4 at0 = I4{0, 1, 2, 3} >= first, at1 = I4{4, 5, 6, 7} >= first;
    const F4 w0 = at0 ? v0 : lo, w1 = at1 ? v1 : lo, h0 = at0 ? v0 : hi, h1 = at1 ? v1 : hi;
    lo = w0 < lo ? w0 : lo;
    lo = w1 < lo ? w1 : lo;
    hi = h0 > hi ? h0 : hi;
    hi = h1 > hi ? h1 : hi;
    return taken;
}
} // namespace lanes

// How many of the samples before ring position p, going back and at most `most` of them (the ring
// must not wrap there), lie in the column [lo, hi) that p's sample lies in, with times that do not
// rise going back and values that are numbers, each keeping to `rule`. Their times are weighed
// against the column's left edge turned into a time, a hair early; the oldest taken are then
// checked by their own x, as drawn, so the count is exact. The count and the lowest and highest
// of their values.
template <bool Steps>
int columnRun(const double *times, const float *values, int p, int most, double lo, double dayPerPixel,
              const TimeProjection &toX, const PixelMap &map, const RunRule<Steps> &rule, float &vLow, float &vHigh)
{
    if (most <= 0 || !(dayPerPixel > 0) || !(lo >= 0))
        return 0;
    const double edge = toX.start + (lo - 1e-3) * dayPerPixel;
    int m = 0;
    float a = values[p - 1], b = a;
    // Eight at a time while they all keep to the rules: noisy data puts tens in every column.
    lanes::F4 fLow = lanes::splat(a), fHigh = fLow;
    bool counted = false;
    while (m + 8 <= most) {
        const int q0 = p - m - 8;
        const int taken = lanes::block(times + q0, values + q0, edge, rule, fLow, fHigh);
        if (taken < 0)
            break;
        if (taken < 8) {
            m += taken;
            counted = true;
            break;
        }
        m += 8; // not m += taken: where the next step reads need not wait for this one's sums
    }
    a = std::min(a, lanes::lowest(fLow));
    b = std::max(b, lanes::highest(fHigh));
    // The rest one by one.
    for (double later = times[p - m]; !counted && m < most;) {
        const int q = p - 1 - m;
        const double t = times[q];
        const float v = values[q];
        if (!(t >= edge && t <= later && std::fabs(v) <= std::numeric_limits<float>::max() && rule(times, values, q)))
            break;
        later = t;
        a = std::min(a, v);
        b = std::max(b, v);
        ++m;
    }
    auto inColumn = [&](int q) { return static_cast<double>(toX(times[q])) * map.sx >= lo; };
    const int found = m;
    while (m > 0 && !inColumn(p - m))
        --m;
    if (m == 0)
        return 0;
    if (m != found) {
        a = b = values[p - 1];
        for (int q = p - m; q < p; ++q) {
            a = std::min(a, values[q]);
            b = std::max(b, values[q]);
        }
    }
    vLow = a;
    vHigh = b;
    return m;
}

// Samples the redraw from screen memory weighs at once where the trace moves slowly.
constexpr int PassBlock = 16;

// Whether any of N values lies outside [lo, hi] (a value that is no number does not): written
// without an early way out, so the compiler tests them side by side.
template <int N>
bool anyOutside(const float *v, float lo, float hi)
{
    int out = 0;
    for (int j = 0; j < N; ++j)
        out += (v[j] < lo) + (v[j] > hi);
    return out != 0;
}

const QString TwoTemperatureMode = QStringLiteral("Two Temperature Mode");
const QString TempOnlyMode = QStringLiteral("Temp Only Mode");

// Hands each note in use, with where its time lies on the graph now, to `place`.
template <typename Place>
void eachNoteMarker(GraphNotes &n, const GraphScale &scale, Place place)
{
    for (int i = 1; i <= n.ndc && i <= GraphNotes::MaxSlots; ++i) {
        const size_t k = static_cast<size_t>(i);
        place(i, XtoGraph(scale, n.NoteTime[k]), n.shpMessage[k]);
    }
}

// Widens a column's span by a run's lowest and highest values; false where either has no place
// on the graph (the run is then drawn point by point).
template <typename ToY>
bool widenSpan(const ToY &toY, float vLow, float vHigh, float &low, float &high)
{
    const float a = toY(vLow), b = toY(vHigh);
    if (!(std::isfinite(a) && std::isfinite(b)))
        return false;
    low = std::min(low, std::min(a, b));
    high = std::max(high, std::max(a, b));
    return true;
}

} // namespace

// One drawing from the caller's point of view: the picture is shown once, when the outermost
// drawing routine ends, not after each routine it calls.
class LiveGraph::Session {
public:
    explicit Session(LiveGraph &g) : m_g(g) { ++m_g.m_sessionDepth; }
    ~Session()
    {
        if (--m_g.m_sessionDepth == 0)
            m_g.m_canvas->finish();
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

private:
    LiveGraph &m_g;
};

class LiveGraph::Busy {
public:
    explicit Busy(GraphHost &h) : m_h(h) { m_h.setBusy(true); }
    ~Busy() { m_h.setBusy(false); }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    GraphHost &m_h;
};

LiveGraph::LiveGraph(ProgramState &state, GraphScale &scale, ShownTraces &shown, Clock &clock, Dialogs &dialogs,
                     AuditLogger &audit, GraphHost &host)
    : m_state(state), m_scale(scale), m_shown(shown), m_clock(clock), m_dialogs(dialogs), m_audit(audit), m_host(host),
      m_nullCanvas(std::make_unique<NullCanvas>()), m_canvas(m_nullCanvas.get())
{
    NewTrace.fill(true);
    m_lblLair.rightAligned = true;
}

LiveGraph::~LiveGraph() = default;

void LiveGraph::setCanvas(PlotCanvas *canvas)
{
    m_canvas = canvas ? canvas : m_nullCanvas.get();
}

int LiveGraph::lastVariable() const
{
    return std::clamp(m_state.poll.PVCount, 0, PollSlots - 1);
}

quint32 LiveGraph::hue(int var) const
{
    return var >= 0 && var < PollSlots ? m_state.poll.entries[static_cast<size_t>(var)].color : 0;
}

bool LiveGraph::AllVar() const
{
    for (int v = 0; v <= lastVariable(); ++v)
        if (m_shown.PVShown[static_cast<size_t>(v)])
            return true;
    return false;
}

QString LiveGraph::redrawSeconds(qint64 startMs) const
{
    return grid::fixedText(static_cast<double>(m_clock.elapsedMs() - startMs) / 1000.0, 4);
}

void LiveGraph::applyLayout(double innerHeight, double innerWidth)
{
    m_fonts.noteLayout(innerHeight, innerWidth);
    if (const auto size = m_fonts.plotFontSize(innerHeight))
        m_canvas->setFontSize(*size);
}

// ---- Samples and the display buffer ----

void LiveGraph::StoreLiveSample(double time, double value, int var)
{
    if (var < 0 || var >= PollSlots || !std::isfinite(static_cast<float>(value)) || !std::isfinite(time))
        return;
    // A sample after data not taken starts a trace: the link says so (a loss, a stop), or a cycle
    // that read nothing for the variable. Spacing alone never does: a slow link's late cycle, an
    // extra cycle or a log's first short step lose nothing.
    const size_t i = static_cast<size_t>(var);
    const bool starts = m_noSample[i] || m_stopsSeen[i] != m_state.link.DataStops;
    m_noSample[i] = false;
    m_stopsSeen[i] = m_state.link.DataStops;
    // The display buffer follows only while the view shows the newest samples; whatever happens
    // there, the sample itself is always kept.
    if (!m_bar.visible || m_bar.atMax()) {
        const int held = m_memory.liveCount(var);
        AddPlotPoint(time, value, var, starts, held > 0 ? m_memory.liveTime(var, held) : 0.0, m_memory.liveValue(var, held));
    }
    m_memory.store(var, time, value, m_clock.now(), starts);
}

void LiveGraph::NoteNoSample(int var)
{
    if (var >= 0 && var < PollSlots)
        m_noSample[static_cast<size_t>(var)] = true;
}

void LiveGraph::AddPlotPoint(double time, double value, int var, bool startsTrace, double previous, double previousValue)
{
    if (var < 0 || var >= PollSlots)
        return;
    const int n = m_plot.PlotCount(var);
    if (n > 0 && startsTrace) {
        // Kept whatever its distance, and the trace before reaches its last sample, which the
        // thinning may have passed over.
        if (previous > 0 && m_plot.plotTime(var, n) < previous)
            m_plot.append(var, previous, static_cast<float>(previousValue));
        m_plot.append(var, time, static_cast<float>(value), true);
        return;
    }
    const float dt = static_cast<float>(time - m_plot.plotTime(var, n));
    const float dv = static_cast<float>(value - static_cast<double>(m_plot.plotValue(var, n)));
    float dx = 0, dy = 0;
    // A zero span or an axis with equal bounds has no distances: the point is left out.
    if (!SpanToX(m_scale, dt, dx) || !SpanToY(m_scale, dv, var, dy))
        return;
    const float distance = std::sqrt(dx * dx + dy * dy);
    if (n != 0 && !(distance > m_plot.PlotMinDistance))
        return;
    m_plot.append(var, time, static_cast<float>(value));
}

void LiveGraph::RebuildPlotBuffer(float)
{
    Busy busy(m_host);
    m_plot.clear();
    const GraphScale &s = m_scale;
    for (int v = 0; v <= lastVariable(); ++v) {
        const int count = m_memory.liveCount(v);
        int k = 1;
        while (k <= count && m_memory.liveTime(v, k) < s.GraphStart)
            ++k;
        if (k > count)
            k = count;
        // A lead-in from before the window; close to the oldest sample it starts at the empty
        // slot, whose time and value count as zero.
        int h = k - 2;
        if (h <= 5)
            h = 0;
        // The newest sample is left for the next live sample to join.
        const SampleSeries &samples = m_memory.series(v);
        for (; h < count && m_memory.liveTime(v, h) <= s.GraphEnd; ++h)
            AddPlotPoint(m_memory.liveTime(v, h), m_memory.liveValue(v, h), v, samples.startsTrace(h),
                         h > 1 ? m_memory.liveTime(v, h - 1) : 0.0, m_memory.liveValue(v, h - 1));
    }
}

bool LiveGraph::ClearScreenMemory()
{
    if (MsgBoxDestructive(m_dialogs,
               QStringLiteral("This command will clear all screen memory.  Would you like to \r\n"
                              "clear the screen and all screen memory?"),
               int(Msg::YesNo) | int(Msg::Exclamation), QStringLiteral("Clear"))
        != Msg::Yes)
        return false;

    if (m_host.fileOpen() || m_host.fileLogging())
        m_host.closeLogFile();

    Session session(*this);
    Busy busy(m_host);
    m_notes.rtbNote.visible = false;
    m_notes.clearAll();
    AllShown = false;

    m_plot.clear();
    // All 22 variables: a count kept for a variable whose samples are gone would read as zeros.
    for (int v = 0; v < PollSlots; ++v) {
        m_memory.clearVariable(v);
        m_shown.PVShown[static_cast<size_t>(v)] = false;
    }
    m_host.allVariablesHidden();

    TraceAtRightEdge = false;
    m_scale.GraphStart = 0;
    m_scale.GraphEnd = m_scale.TimeLine / 24.0;

    if (m_bar.visible) {
        m_bar.visible = false;
        // When the bar comes back it must follow live data, not an old position.
        m_bar.Value = m_bar.Max;
        m_host.liveBarChanged();
        m_host.layoutMainWindow();
    }
    DrawGrid();

    DataStartTime = 0;
    m_memory.setFirstLiveTime(0);
    m_host.doForm1Strings();
    m_audit.AuditLog(QStringLiteral("Screen data deleted."));
    return true;
}

// ---- The scale, as other parts move it ----

void LiveGraph::setGridColors(quint32 dark, quint32 light)
{
    m_scale.DarkColor = dark;
    m_scale.LightColor = light;
}

void LiveGraph::startAxes()
{
    applyAxisPresets(m_scale);
    m_scale.FileResolution = 1.0;
}

void LiveGraph::endLiveWindowAt(double end)
{
    m_scale.GraphEnd = end;
    m_scale.GraphStart = end - m_scale.TimeLine / 24.0;
}

void LiveGraph::endFileView() { m_scale.GraphStart = 0; }

void LiveGraph::hideVariables(int last)
{
    for (int k = 0; k <= std::min(last, PollSlots - 1); ++k)
        m_shown.PVShown[size_t(k)] = false;
}

// ---- Drawing ----

void LiveGraph::DrawGrid()
{
    Session session(*this);
    const int last = m_host.fileOpen() ? std::clamp(m_host.filePVCount(), 0, PollSlots - 1) : lastVariable();
    for (int v = 0; v <= last; ++v)
        NewTrace[static_cast<size_t>(v)] = true;
    grid::DrawGrid(*m_canvas, m_scale);
}

void LiveGraph::DrawLiveGraph()
{
    Session session(*this);
    m_host.hideSampleSetMarks();
    if (m_memory.liveCount(0) == 0) {
        DrawGrid();
        return;
    }
    const qint64 startMs = m_clock.elapsedMs();
    {
        Busy busy(m_host);
        if (m_bar.visible) {
            if (!m_bar.atMax())
                return; // the scrolled-back view is drawn from screen memory
            if (updateLiveBarSteps(m_bar, m_scale.TimeLine, m_clock.now(), m_memory.firstLiveTime()))
                m_host.liveBarChanged();
        }
        DrawGrid();

        PlotCanvas &c = *m_canvas;
        const GraphScale &s = m_scale;
        c.setDrawWidth(m_options.HeavyLines ? 2 : 1);
        std::array<bool, PollSlots> drawn{};
        std::array<float, PollSlots> newestX{}, newestY{};
        if (timeScaleUsable(s)) {
            const TimeProjection toX(s);
            for (int v = 0; v <= lastVariable(); ++v) {
                const SampleSeries &points = m_plot.series(v);
                int n = points.size();
                if (n <= 0 || !m_shown.PVShown[static_cast<size_t>(v)])
                    continue;
                const ValueProjection toY(s, v);
                const quint32 color = hue(v);
                float px = toX(points.timeAt(n));
                float py = toY(points.valueAt(n));
                c.dot(px, py, color);
                newestX[static_cast<size_t>(v)] = px;
                newestY[static_cast<size_t>(v)] = py;
                drawn[static_cast<size_t>(v)] = true;
                // Newest to oldest, one trace at a time; point 1 is never joined, and the walk
                // ends at the first segment that reaches left of the window.
                // Walks the ring by storage position: this visits every sample in view.
                const int capacity = points.capacity();
                int p = points.position(n);
                double dayPerPixel = 0; // found at the first column a trace fills
                for (;;) {
                    const int lowest = std::max(2, points.traceStart(n));
                    drawTrace(c, m_trace, m_tracePixels, n - lowest + 1, color, px, py, [&](float &x, float &y) {
                        if (!(px >= 0 && n > lowest))
                            return false;
                        p = p == 0 ? capacity - 1 : p - 1;
                        px = toX(points.rawTime(p));
                        py = toY(points.storedValue(p));
                        --n;
                        x = px;
                        y = py;
                        return true;
                    }, [&](double lo, const PixelMap &map, float &low, float &high, float &lastY) {
                        // The same steps as above, a column at a time: every x there is >= 0.
                        float vLow, vHigh;
                        if (!(dayPerPixel > 0))
                            dayPerPixel = daysPerPixel(toX, map);
                        const int m = columnRun(points.rawTimes(), points.rawValues(), p, std::min(p, n - lowest - 1), lo,
                                                dayPerPixel, toX, map, RunRule<false>{}, vLow, vHigh);
                        if (m == 0 || !(px >= 0) || !widenSpan(toY, vLow, vHigh, low, high))
                            return 0;
                        p -= m;
                        n -= m;
                        px = toX(points.rawTime(p));
                        py = toY(points.storedValue(p));
                        lastY = py;
                        return m;
                    });
                    if (!(px >= 0) || n <= 2)
                        break;
                    // Point n starts its trace: the one before it begins, apart, at point n - 1.
                    p = p == 0 ? capacity - 1 : p - 1;
                    --n;
                    px = toX(points.rawTime(p));
                    py = toY(points.storedValue(p));
                    c.dot(px, py, color);
                }
                if (px < 0 && n > 2)
                    m_plot.dropOldest(v);
            }
        }
        float carryX = 0, carryY = 0;
        for (int v = 0; v <= lastVariable(); ++v) {
            const size_t i = static_cast<size_t>(v);
            if (drawn[i]) {
                carryX = newestX[i];
                carryY = newestY[i];
            }
            if (m_plot.PlotCount(v) <= 1) {
                NewTrace[i] = true;
            } else {
                NewTrace[i] = false;
                LastX[i] = carryX;
                LastY[i] = carryY;
            }
        }
        if (m_options.RedrawTimeShown)
            Label1Caption = QStringLiteral("Redraw Time:   ") + redrawSeconds(startMs);
        c.setDrawWidth(1);
        placeNoteMarkersLive();
        const int current = m_notes.CurrentIndex;
        if (m_notes.rtbNote.visible && m_notes.validSlot(current) && !m_notes.NoteText[static_cast<size_t>(current)].isEmpty())
            m_host.showNoteBox(current);
        ShowLargeValues();
    }
    if (m_options.ShowSamples)
        DrawSampleMarkers();
}

void LiveGraph::placeNoteMarkersLive()
{
    GraphNotes &n = m_notes;
    eachNoteMarker(n, m_scale, [&n](int i, float x, NoteMarker &m) {
        const size_t k = static_cast<size_t>(i);
        if (x > 0) {
            m.Left = x;
            if (!n.NoteText[k].isEmpty())
                m.visible = true;
            if (i == n.CurrentIndex)
                n.rtbNote.Left = x + n.markerWidth / 2;
        } else if (!n.NoteText[k].isEmpty()) {
            m.visible = false;
            const bool currentShown = n.validSlot(n.CurrentIndex) && n.shpMessage[static_cast<size_t>(n.CurrentIndex)].visible;
            if (!currentShown)
                n.rtbNote.visible = false;
        }
    });
}

void LiveGraph::placeNoteMarkersFromMemory()
{
    GraphNotes &n = m_notes;
    eachNoteMarker(n, m_scale, [&n](int, float x, NoteMarker &m) {
        if (x > 0) {
            m.Left = x;
            m.visible = true;
        } else if (!n.rtbNote.visible) {
            m.visible = false;
        }
    });
}

bool LiveGraph::PlotPoint(const QString &value, double time, int var, float &x, float &y)
{
    if (var < 0 || var >= PollSlots || !graphtext::isNumber(value))
        return false;
    const bool file = m_host.fileOpen();
    if (m_bar.visible && m_bar.Value < m_bar.Max && !file)
        return false;
    Session session(*this);
    PlotCanvas &c = *m_canvas;
    c.setDrawWidth(m_options.HeavyLines ? 2 : 1);
    float px = 0;
    if ((m_state.link.LinkLost && !file) || !SpanToX(m_scale, static_cast<float>(time - m_scale.GraphStart), px)) {
        c.setDrawWidth(1);
        return false;
    }
    const size_t i = static_cast<size_t>(var);
    const float py = YtoGraph(m_scale, value, var);
    if (NewTrace[i]) {
        c.dot(px, py, hue(var));
        NewTrace[i] = false;
    } else {
        if (file)
            c.line(LastX[i], LastY[i], px, py, hue(var));
        if (m_options.ShowSamples) {
            c.setDrawWidth(2);
            c.dot(LastX[i], LastY[i], 0x000000);
        }
    }
    LastX[i] = px;
    LastY[i] = py;
    TraceAtRightEdge = px >= 100.0f;
    c.setDrawWidth(1);
    x = px;
    y = py;
    return true;
}

void LiveGraph::DrawSampleMarkers()
{
    Session session(*this);
    const GraphScale &s = m_scale;
    if (!timeScaleUsable(s))
        return;
    PlotCanvas &c = *m_canvas;
    c.setDrawWidth(2);
    const TimeProjection toX(s);
    for (int v = 0; v <= lastVariable(); ++v) {
        const SampleSeries &samples = m_memory.series(v);
        if (samples.size() <= 0 || !m_shown.PVShown[static_cast<size_t>(v)])
            continue;
        const ValueProjection toY(s, v);
        for (int k = samples.size(); k >= 1; --k) {
            const float x = toX(samples.timeAt(k));
            c.dot(x, toY(samples.valueAt(k)), SampleMarkColor);
            if (x < 0)
                break;
        }
    }
    c.setDrawWidth(1);
}

void LiveGraph::RedrawForNewScale()
{
    Session session(*this);
    Busy busy(m_host);
    GraphScale &s = m_scale;
    const bool file = m_host.fileOpen();
    if (file) {
        m_host.setFileBarVisible(s.TimeLine <= m_host.fileSpanHours());
        m_host.layoutMainWindow();
    }
    m_host.doForm1Strings();
    if (!file) {
        if (m_memory.firstLiveTime() != 0) {
            RebuildPlotBuffer(0);
            ScrollLiveView();
        } else {
            DrawGrid();
        }
    }
    s.GraphEnd = s.GraphStart + s.TimeLine / 24.0;
}

void LiveGraph::RedrawFromMemory(int endIndex)
{
    Session session(*this);
    m_host.hideSampleSetMarks();
    const qint64 startMs = m_clock.elapsedMs();
    {
        Busy busy(m_host);
        DrawGrid();
        PlotCanvas &c = *m_canvas;
        const GraphScale &s = m_scale;
        c.setDrawWidth(m_options.HeavyLines ? 2 : 1);
        const int count0 = m_memory.liveCount(0);
        const float minDistance = m_plot.PlotMinDistance;
        const TimeProjection toX(s);
        float perDay = 0, perUnit = 0;
        for (int v = 0; v <= lastVariable() && timeScaleUsable(s); ++v) {
            if (m_plot.PlotCount(v) <= 1 || !m_shown.PVShown[static_cast<size_t>(v)])
                continue;
            // Distances use the single-precision span conversions; an axis with equal bounds
            // has none, and its variable is left out.
            if (!SpanToX(s, 1.0f, perDay) || !SpanToY(s, 1.0f, v, perUnit))
                continue;
            const ValueProjection toY(s, v);
            const SampleSeries &samples = m_memory.series(v);
            const int count = samples.size();
            int k = count;
            if (endIndex != 0 && count0 != 0)
                k = std::clamp(static_cast<int>(std::trunc(static_cast<double>(endIndex) / count0 * count)), 0, count);
            while (k < count && toX(samples.timeAt(k)) < 100.0f)
                ++k;
            const quint32 color = hue(v);
            const float firstX = toX(samples.timeAt(k)), firstY = toY(samples.valueAt(k));
            c.dot(firstX, firstY, color);
            // Walks the ring by storage position: this visits every sample in view. A sample is
            // drawn when it lies far enough from the last one drawn (the anchor).
            const int capacity = samples.capacity();
            double dayPerPixel = 0; // found at the first column a trace fills
            const double start = s.GraphStart;
            int p = k >= 1 ? samples.position(k) : 0;
            double curT = k >= 1 ? samples.rawTime(p) : 0.0, anchorT = curT;
            float curV = k >= 1 ? samples.storedValue(p) : 0.0f, anchorV = curV;
            const float xScale = perDay, yScale = perUnit / 1.6f;
            const float limit = minDistance * minDistance;
            const float valueScale = std::abs(yScale);
            const double *times = samples.rawTimes();
            const float *values = samples.rawValues();
            auto point = [&](double t, float v, float &x, float &y) {
                anchorT = t;
                anchorV = v;
                x = toX(t);
                y = toY(v);
                return true;
            };
            float x0 = firstX, y0 = firstY;
            // One trace at a time, newest first: a trace's walk ends at its oldest sample, and the
            // sample before that starts the next trace apart from it.
            for (;;) {
                const int lowest = samples.traceStart(k);
                drawTrace(c, m_trace, m_tracePixels, k - lowest + 2, color, x0, y0, [&](float &x, float &y) {
                    // Once samples are being passed over, a block none of whose samples lies far
                    // enough from the anchor is passed over whole: its oldest sample is the
                    // farthest in time, which leaves a room the values must all keep to, one
                    // compare a sample that the compiler does side by side (less a hair for
                    // rounding). A block that fails it is weighed sample by sample. Inside a block
                    // no sample is the oldest or a trace's start, the ring does not wrap and every
                    // time is inside the window.
                    int passed = 0, blockAt = 2;
                    while (k > lowest && curT > start) {
                        if (passed >= blockAt && k - PassBlock >= std::max(lowest, 2) && p >= PassBlock
                            && times[p - PassBlock + 1] > start) {
                            const float dx = static_cast<float>(anchorT - times[p - PassBlock]) * xScale;
                            const float room = limit - dx * dx;
                            const float valueRoom =
                                room > 0 ? std::sqrt(room) / valueScale * 0.999f - std::abs(anchorV) * 4e-7f : 0.0f;
                            if (valueRoom > 0
                                && !anyOutside<PassBlock>(values + (p - PassBlock), anchorV - valueRoom, anchorV + valueRoom)) {
                                p -= PassBlock;
                                k -= PassBlock;
                                curT = times[p];
                                curV = values[p];
                                continue;
                            }
                            blockAt = passed + PassBlock;
                        }
                        ++passed;
                        p = p == 0 ? capacity - 1 : p - 1;
                        const double candT = samples.rawTime(p);
                        const float candV = samples.storedValue(p);
                        const float dy = (anchorV - candV) * yScale;
                        // A step in value far enough by itself settles it, as the time's share can
                        // only add: noisy data is spared working that out.
                        bool drawn = k == 2 || dy * dy > limit;
                        if (!drawn) {
                            const float dx = static_cast<float>(anchorT - candT) * xScale;
                            drawn = dx * dx + dy * dy > limit;
                        }
                        curT = candT;
                        curV = candV;
                        --k;
                        if (drawn)
                            return point(candT, candV, x, y);
                    }
                    // The trace reaches its oldest sample even where thinning passed over it.
                    if (k == lowest && lowest > 1 && curT > start && anchorT != curT)
                        return point(curT, curV, x, y);
                    return false;
                }, [&](double lo, const PixelMap &map, float &low, float &high, float &lastY) {
                    // Noisy data: the samples of a column that the walk above would each draw
                    // for its step in value alone are taken at once.
                    if (!(anchorV == values[p]))
                        return 0;
                    float vLow, vHigh;
                    if (!(dayPerPixel > 0))
                        dayPerPixel = daysPerPixel(toX, map);
                    const int m = columnRun(times, values, p, std::min(p, k - std::max(lowest, 2) - 1), lo, dayPerPixel, toX,
                                            map, RunRule<true>{start, yScale, limit}, vLow, vHigh);
                    if (m == 0 || !widenSpan(toY, vLow, vHigh, low, high))
                        return 0;
                    lastY = toY(values[p - m]);
                    p -= m;
                    k -= m;
                    curT = anchorT = times[p];
                    curV = anchorV = values[p];
                    return m;
                });

                if (!(k == lowest && lowest > 1 && curT > start))
                    break;
                p = p == 0 ? capacity - 1 : p - 1;
                --k;
                curT = samples.rawTime(p);
                curV = samples.storedValue(p);
                point(curT, curV, x0, y0);
                c.dot(x0, y0, color);
            }
        }
        if (m_options.RedrawTimeShown)
            Label1Caption = QStringLiteral("Redraw3 Time:   ") + redrawSeconds(startMs);
        c.setDrawWidth(1);
        placeNoteMarkersFromMemory();
        if (m_bar.visible && updateLiveBarSteps(m_bar, s.TimeLine, m_clock.now(), m_memory.firstLiveTime()))
            m_host.liveBarChanged();
        const int current = m_notes.CurrentIndex;
        if (m_notes.rtbNote.visible && m_notes.validSlot(current))
            m_notes.rtbNote.Left = m_notes.shpMessage[static_cast<size_t>(current)].Left + m_notes.markerWidth / 2;
    }
    if (m_options.ShowSamples)
        DrawSampleMarkers();
}

void LiveGraph::ShowLargeValues()
{
    Session session(*this);
    if (m_bar.scrolledBack()) {
        PlaceLargeValueLabels();
        return;
    }
    m_lblLair.visible = false;
    m_lblLrh.visible = false;
    m_largeShown = LargeShown::Nothing;
    if (m_host.fileOpen())
        return;
    const auto &pv = m_state.values.PVValue;
    PlotCanvas &c = *m_canvas;
    const double savedSize = c.font().size;
    // While data are not taken what was read last is no reading now: the state stands in the
    // values' place, as large, in the LED's colour; with the values not shown too, since a
    // plot that just stops reads as data from across the room.
    const LinkCondition link = linkCondition(m_state.link, m_clock.elapsedMs(), m_scale.SampleTime);
    if (!m_options.LargeDisplay && valuesCurrent(link))
        return;
    if (!valuesCurrent(link)) {
        const LargeWords words = largeWords(link);
        c.setFontName(m_lblLair.fontName);
        c.setFontSize(words.fontSize);
        c.text(50 - c.textWidth(words.text) / 2, 98, words.text, words.color);
        c.setFontSize(savedSize);
        m_largeShown = LargeShown::Words;
        return;
    }
    if (!graphtext::isNumber(pv[0].left(5)))
        return;
    m_largeShown = LargeShown::Values;

    c.setFontName(m_lblLair.fontName);
    c.setFontSize(m_fonts.largeFontSize());
    const bool running = m_options.UnitRunning;
    const bool twoTemp = m_state.unit.ControlMode == TwoTemperatureMode;
    const QString left = largetext::temperature(pv[0], m_options.Fahrenheit);
    c.text(48 - c.textWidth(left), 98, left, running ? hue(0) : ButtonShadowColor);
    const bool humidityShown = !(m_state.unit.ControlMode == TempOnlyMode && !m_state.unit.TOFlag2005);
    if (humidityShown) {
        const QString right = twoTemp ? largetext::temperature(pv[2], m_options.Fahrenheit) : largetext::humidity(pv[1]);
        c.text(52, 98, right, running ? hue(twoTemp ? 2 : 1) : ButtonShadowColor);
    }
    c.setFontSize(savedSize);
}

LiveGraph::LargeWords LiveGraph::largeWords(LinkCondition link)
{
    LargeWords w;
    w.text = linkConditionWord(link);
    quint32 border = 0;
    linkConditionLed(link, w.color, border);
    // As large as the values, unless that would not fit across the plot.
    PlotCanvas &c = *m_canvas;
    const PlotFont saved = c.font();
    w.fontSize = m_fonts.largeFontSize();
    c.setFontName(m_lblLair.fontName);
    c.setFontSize(w.fontSize);
    const double width = c.textWidth(w.text);
    if (width > LargeWordsWidth)
        w.fontSize *= LargeWordsWidth / width;
    c.setFont(saved);
    return w;
}

bool LiveGraph::largeValuesBehind() const
{
    if (!m_options.LargeDisplay || m_host.fileOpen() || m_largeShown == LargeShown::Values)
        return false;
    return valuesCurrent(linkCondition(m_state.link, m_clock.elapsedMs(), m_scale.SampleTime)) &&
        graphtext::isNumber(m_state.values.PVValue[0].left(5));
}

void LiveGraph::PlaceLargeValueLabels()
{
    Session session(*this);
    PlotCanvas &c = *m_canvas;
    const double size = m_fonts.largeFontSize();
    LargeValueLabel &air = m_lblLair;
    LargeValueLabel &rh = m_lblLrh;
    air.rightAligned = true;
    air.height = 20;
    air.fontSize = size;
    air.color = hue(0);
    air.top = 98;
    // Sized from the caption it still shows; the new caption follows.
    const PlotFont saved = c.font();
    c.setFontSize(size);
    air.width = c.textWidth(air.caption + QStringLiteral(" "));
    air.height = c.textHeight(air.caption);
    c.setFont(saved);
    air.left = 48 - air.width;

    rh.rightAligned = false;
    rh.fontSize = size;
    rh.color = hue(1);
    rh.left = 52;
    rh.top = 98;
    rh.width = air.width;
    rh.height = air.height;

    air.centred = false;
    m_largeShown = LargeShown::Nothing;
    const LinkCondition link = linkCondition(m_state.link, m_clock.elapsedMs(), m_scale.SampleTime);
    if (!m_options.LargeDisplay && valuesCurrent(link)) {
        air.visible = false;
        rh.visible = false;
        return;
    }
    if (!valuesCurrent(link)) {
        const LargeWords words = largeWords(link);
        air.caption = words.text;
        air.color = words.color;
        air.fontSize = words.fontSize;
        air.centred = true;
        air.rightAligned = false;
        air.left = 2;
        air.width = 96;
        air.visible = true;
        rh.visible = false;
        m_largeShown = LargeShown::Words;
        return;
    }
    const auto &pv = m_state.values.PVValue;
    air.caption = largetext::temperature(pv[0], m_options.Fahrenheit);
    air.visible = true;
    m_largeShown = graphtext::isNumber(pv[0].left(5)) ? LargeShown::Values : LargeShown::Nothing;
    if (m_state.unit.ControlMode == TwoTemperatureMode) {
        rh.caption = largetext::temperature(pv[2], m_options.Fahrenheit);
        rh.color = hue(2);
    } else {
        rh.caption = largetext::humidity(pv[1]);
        rh.color = hue(1);
    }
    rh.visible = true;
}

// ---- Scrolling ----

void LiveGraph::LiveBarScrolling()
{
    Session session(*this);
    m_notes.rtbNote.visible = false;
}

void LiveGraph::ScrollLiveView()
{
    if (!AllVar())
        return;
    Session session(*this);
    GraphScale &s = m_scale;
    const int count0 = m_memory.liveCount(0);
    int j = 0;
    if (count0 > 0) {
        j = liveBarSampleIndex(m_bar.Value, m_bar.Max, count0);
        s.GraphEnd = roundToSecond(m_memory.liveTime(0, j));
        s.GraphStart = s.GraphEnd - s.TimeLine / 24.0;
    }
    // Without a sample of variable 0 there is no time to place the window by: it stays.
    if (m_bar.atMax()) {
        {
            Busy busy(m_host);
            RebuildPlotBuffer(0);
        }
        m_host.queuePollingCycle();
    } else {
        RedrawFromMemory(j);
        ShowLargeValues();
    }
}

} // namespace kv
