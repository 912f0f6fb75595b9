// Peak resident memory of the graph at its largest: the screen memory full (22 variables of 32700
// samples), the display buffer filled from data that defeats its thinning, and the 1920x1080
// picture drawn live and from memory. Goal: under 150 MB. A process of its own, so nothing else
// counts towards the peak.
#include "platform/clock.h"
#include "benchsupport.h"
#include "platform/dialogs.h"
#include "graph/graphcoords.h"
#include "graph/graphhost.h"
#include "link/linkinterfaces.h"
#include "graph/livegraph.h"
#include "nullgraphhost.h"
#include "stateaccess.h"
#include "graph/paintercanvas.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

using namespace kv;
using namespace kv::test;

using bench::NoAudit;

// The kernel keeps this figure as a high-water mark for the whole process, so it never falls when
// memory is freed.
double peakRssMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0; // kilobytes on Linux
}

void BM_PeakRssFullScreenMemory(benchmark::State &st)
{
    // Already includes what the process and Qt took at start-up; the difference from the final
    // figure is what the run added to the peak.
    const double before = peakRssMB();
    int samples = 0, displayPoints = 0;
    for (auto _ : st) {
        ProgramState state;
        FakeClock clock(46000.0);
        ScriptedDialogs dialogs(&clock);
        NoAudit audit;
        NullGraphHost host;
        PainterCanvas canvas;
        canvas.resize(QSize(1920, 1080));
        // The graph is declared last, so it is destroyed before the state, clock, canvas and other
        // objects it was given.
        LiveGraph graph(state, kv::test::writableScale(state), kv::test::writableShown(state), clock, dialogs, audit, host);
        graph.setCanvas(&canvas);
        applyAxisPresets(kv::test::writableScale(state));
        GraphScale &s = kv::test::writableScale(state);
        s.TempLower = s.RHLower = 0;
        s.TempUpper = s.RHUpper = 100;
        s.TimeLine = 91.0;
        s.TimeDivision = s.TimeLine / 12;
        writablePoll(state).PVCount = PollSlots - 1;
        for (int v = 0; v < PollSlots; ++v) {
            writableShown(state).PVShown[size_t(v)] = true;
            // Each variable gets its own colour; with 22 slots the largest product is 0xDCF308,
            // still within 24 bits.
            writablePoll(state).entries[size_t(v)].color = 0x0A0B0Cu * quint32(v + 1);
        }
        const int n = ScreenMemory::Capacity;
        // Times are in days and TimeLine in hours: 32700 samples 10 s apart span 90.83 h, so the
        // 91 h window holds them all.
        s.GraphEnd = 46000.0 + n * 10.0 / 86400.0;
        s.GraphStart = s.GraphEnd - s.TimeLine / 24.0;
        for (int i = 1; i <= n; ++i) {
            const double t = 46000.0 + i * 10.0 / 86400.0;
            clock.setNow(t);
            // Successive samples swing 5 units about a level of the variable's own: slot 0
            // alternates 7.5 and 2.5, slot 21 91.5 and 86.5, all inside the 0 to 100 scale.
            for (int v = 0; v < PollSlots; ++v)
                graph.StoreLiveSample(t, 5 + 4 * v + ((i & 1) ? 2.5 : -2.5), v);
        }
        graph.DrawLiveGraph();
        graph.RedrawFromMemory(graph.screenMemory().liveCount(0));
        samples = 0;
        displayPoints = 0;
        for (int v = 0; v < PollSlots; ++v) {
            samples += graph.screenMemory().liveCount(v);
            displayPoints += graph.plotBuffer().PlotCount(v);
        }
        // A partly filled memory would give a flattering peak, so the run is reported as an error
        // instead.
        if (samples != PollSlots * n)
            st.SkipWithError("the screen memory did not fill");
    }
    // Read after the graph is gone, which is harmless because the peak stays.
    st.counters["peak_rss_MB"] = peakRssMB();
    st.counters["start_rss_MB"] = before;
    st.counters["samples"] = samples;
    st.counters["display_points"] = displayPoints;
}
// One pass is enough, since a repeat could not lower the peak.
BENCHMARK(BM_PeakRssFullScreenMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return kv::bench::runOffscreenBenchmarks(argc, argv); }
