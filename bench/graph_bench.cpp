// Redraw and scroll costs of the live graph with a full screen memory (22 variables of 32700
// samples, with the stretches of data not taken a long run has) on a 1920x1080 plot. Goals: a full redraw under 40 ms (median) for data that defeats
// the thinning and under 8 ms for smooth data; one scroll step under 16 ms.
#include "platform/clock.h"
#include "benchsupport.h"
#include "platform/dialogs.h"
#include "graph/graphcoords.h"
#include "graph/graphhost.h"
#include "link/linkinterfaces.h"
#include "graph/livegraph.h"
#include "link/linkcondition.h"
#include "nullgraphhost.h"
#include "stateaccess.h"
#include "graph/paintercanvas.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <random>

namespace {

using namespace kv;
using namespace kv::test;

using bench::NoAudit;

enum class Data { Smooth, Noisy, FullSwing };

constexpr double Start = 46000.0;
constexpr double SampleSeconds = 10;

// A graph whose screen memory is full, drawn on a 1920x1080 picture.
struct FullGraph {
    explicit FullGraph(Data data, double timeLineHours)
        : clock(Start), dialogs(&clock), graph(state, kv::test::writableScale(state), kv::test::writableShown(state), clock, dialogs, audit, host)
    {
        canvas.resize(QSize(1920, 1080));
        graph.setCanvas(&canvas);
        applyAxisPresets(kv::test::writableScale(state));
        GraphScale &s = kv::test::writableScale(state);
        s.TempLower = s.RHLower = 0;
        s.TempUpper = s.RHUpper = 100;
        s.MinorDiv = 10;
        s.TimeLine = timeLineHours;
        s.TimeDivision = timeLineHours / 12;
        writablePoll(state).PVCount = PollSlots - 1;
        for (int v = 0; v < PollSlots; ++v) {
            writableShown(state).PVShown[static_cast<size_t>(v)] = true;
            writablePoll(state).entries[static_cast<size_t>(v)].color = 0x0A0B0Cu * static_cast<quint32>(v + 1);
            writableValues(state).PVValue[static_cast<size_t>(v)] = QStringLiteral("21.5");
        }
        const int n = ScreenMemory::Capacity;
        // The live window covers the whole memory when timeLineHours allows it.
        s.GraphEnd = Start + n * SampleSeconds / 86400.0;
        s.GraphStart = s.GraphEnd - timeLineHours / 24.0;
        std::mt19937 rng(1);
        std::uniform_real_distribution<double> jump(1.0, 3.0);
        LinkState &link = writableLink(state);
        for (int i = 1; i <= n; ++i) {
            const double t = Start + i * SampleSeconds / 86400.0;
            clock.setNow(t);
            if (bench::cycleNotTaken(i)) {
                NoteDataStopped(link, t);
                continue;
            }
            NoteAnswered(link, t);
            for (int v = 0; v < PollSlots; ++v) {
                if (bench::sampleNotTaken(i, v)) {
                    graph.NoteNoSample(v);
                    continue;
                }
                const double base = 5 + 4 * v;
                double value = base;
                switch (data) {
                case Data::Smooth:
                    value = base + 10 * std::sin(i / 600.0 + v);
                    break;
                case Data::Noisy: // every sample more than half a unit from the one before
                    value = base + ((i & 1) ? jump(rng) : -jump(rng));
                    break;
                case Data::FullSwing:
                    value = (i & 1) ? 5 : 95;
                    break;
                }
                graph.StoreLiveSample(t, value, v);
            }
        }
    }

    ProgramState state;
    FakeClock clock;
    ScriptedDialogs dialogs;
    NoAudit audit;
    NullGraphHost host;
    PainterCanvas canvas;
    LiveGraph graph;
};

FullGraph &fullGraph(Data data)
{
    // Built once per kind: filling the memory is not what is measured.
    static std::unique_ptr<FullGraph> graphs[3];
    auto &g = graphs[static_cast<int>(data)];
    if (!g)
        g = std::make_unique<FullGraph>(data, 91.0);
    return *g;
}

void BM_LiveRedraw(benchmark::State &st)
{
    FullGraph &g = fullGraph(static_cast<Data>(st.range(0)));
    for (auto _ : st)
        g.graph.DrawLiveGraph();
    int points = 0;
    for (int v = 0; v < PollSlots; ++v)
        points += g.graph.plotBuffer().PlotCount(v);
    st.counters["display_points"] = points;
}
BENCHMARK(BM_LiveRedraw)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"data"})->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MemoryRedraw(benchmark::State &st)
{
    FullGraph &g = fullGraph(static_cast<Data>(st.range(0)));
    const int newest = g.graph.screenMemory().liveCount(0);
    for (auto _ : st)
        g.graph.RedrawFromMemory(newest);
}
BENCHMARK(BM_MemoryRedraw)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"data"})->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ScrollStep(benchmark::State &st)
{
    static FullGraph g(static_cast<Data>(1), 1.0);
    LiveScrollBar &bar = g.graph.liveBar();
    bar.visible = true;
    bar.Value = bar.Max - 1;
    g.graph.ScrollLiveView(); // sets the steps
    for (auto _ : st) {
        bar.Value -= bar.SmallChange;
        if (bar.Value < bar.Min)
            bar.Value = bar.Max - 1;
        g.graph.ScrollLiveView();
    }
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_StoreCycleAtCapacity(benchmark::State &st)
{
    FullGraph &g = fullGraph(Data::Noisy);
    double t = Start + 1.0;
    for (auto _ : st) {
        t += SampleSeconds / 86400.0;
        for (int v = 0; v < PollSlots; ++v)
            g.graph.StoreLiveSample(t, 20 + v, v);
    }
}
BENCHMARK(BM_StoreCycleAtCapacity)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return kv::bench::runOffscreenBenchmarks(argc, argv); }
