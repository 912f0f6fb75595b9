// A full redraw of a full screen memory (22 variables of 32700 samples, with the stretches of data
// not taken a long run has) on a 1920x1080 plot,
// by the program and, in the same run and on the same data, by two plotting libraries a lab
// would otherwise use, each with its usual settings for large data. Goal: the program's redraw
// takes at most 0.3 times as long as the fastest of them. scripts/bench works out the ratios.
//
// The libraries are linked into this benchmark only. Their settings:
//   QCustomPlot: adaptive sampling (its default), no antialiasing, fast polylines, replot.
//   Qt Charts:   QLineSeries, no animation, no antialiasing, no legend; rendered after the time
//                axis moved, so the series are mapped again as a redraw of new data would. Its
//                OpenGL series, the usual choice for large data, need a GL context, which the
//                offscreen platform does not give: the raster path is measured.
// Each drawer paints its own picture and shows nothing: the program's redraw stops at its image
// too. With KV_BENCH_PICTURES=<folder> each drawer's first picture is saved there, to compare by
// eye that all three draw the same traces.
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
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QDir>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace kv;
using namespace kv::test;

using bench::NoAudit;

enum class Data { Smooth, Noisy, Steps };
const char *const DataNames[] = {"smooth", "noisy", "steps"};

constexpr double Start = 46000.0;
constexpr double SampleSeconds = 10;
constexpr int Samples = ScreenMemory::Capacity;
const QSize PlotSize(1920, 1080);

// The same samples for every drawer: time as a date serial, one value list per variable.
struct Series {
    std::vector<double> time;
    std::vector<std::vector<double>> values; // [variable][sample]
    double start = 0, end = 0;
};

Series makeSeries(Data data)
{
    Series s;
    s.time.resize(Samples);
    s.values.assign(PollSlots, std::vector<double>(Samples));
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> jump(1.0, 3.0);
    for (int i = 0; i < Samples; ++i) {
        s.time[size_t(i)] = Start + (i + 1) * SampleSeconds / 86400.0;
        for (int v = 0; v < PollSlots; ++v) {
            const double base = 5 + 4 * v;
            double value = base;
            switch (data) {
            case Data::Smooth:
                value = base + 10 * std::sin(i / 600.0 + v);
                break;
            case Data::Noisy: // every sample more than half a unit from the one before
                value = base + ((i & 1) ? jump(rng) : -jump(rng));
                break;
            case Data::Steps: // set point changes of a test profile, a few hours apart
                value = base + 6.0 * ((i / (1000 + 37 * v)) % 3);
                break;
            }
            // Data not taken are no number: QCustomPlot parts its line there, Qt Charts is given
            // only the samples there are.
            const bool missing = bench::cycleNotTaken(i + 1) || bench::sampleNotTaken(i + 1, v);
            s.values[size_t(v)][size_t(i)] = missing ? std::nan("") : std::clamp(value, 0.0, 100.0);
        }
    }
    s.end = s.time.back();
    s.start = s.end - 91.0 / 24.0;
    return s;
}

const Series &series(Data data)
{
    static std::unique_ptr<Series> all[3];
    auto &s = all[int(data)];
    if (!s)
        s = std::make_unique<Series>(makeSeries(data));
    return *s;
}

void savePicture(const QImage &image, const char *drawer, Data data)
{
    const QString folder = qEnvironmentVariable("KV_BENCH_PICTURES");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        image.save(QStringLiteral("%1/%2-%3.png").arg(folder, QLatin1String(drawer), QLatin1String(DataNames[int(data)])));
}

quint32 traceColor(int v) { return 0x0A0B0Cu * quint32(v + 1); }
QColor traceQColor(int v) { return QColor::fromRgb(PainterCanvas::argbOf(traceColor(v))); }

// The program: its live graph with the screen memory full, drawn on its 1920x1080 picture.
struct ProgramGraph {
    explicit ProgramGraph(const Series &data)
        : clock(Start), dialogs(&clock), graph(state, kv::test::writableScale(state), kv::test::writableShown(state), clock, dialogs, audit, host)
    {
        canvas.resize(PlotSize);
        graph.setCanvas(&canvas);
        applyAxisPresets(kv::test::writableScale(state));
        GraphScale &s = kv::test::writableScale(state);
        s.TempLower = s.RHLower = 0;
        s.TempUpper = s.RHUpper = 100;
        s.MinorDiv = 10;
        s.TimeLine = 91.0;
        s.TimeDivision = s.TimeLine / 12;
        s.GraphStart = data.start;
        s.GraphEnd = data.end;
        writablePoll(state).PVCount = PollSlots - 1;
        for (int v = 0; v < PollSlots; ++v) {
            writableShown(state).PVShown[size_t(v)] = true;
            writablePoll(state).entries[size_t(v)].color = traceColor(v);
            writableValues(state).PVValue[size_t(v)] = QStringLiteral("21.5");
        }
        LinkState &link = writableLink(state);
        for (int i = 0; i < Samples; ++i) {
            const double t = data.time[size_t(i)];
            clock.setNow(t);
            if (bench::cycleNotTaken(i + 1)) {
                NoteDataStopped(link, t);
                continue;
            }
            NoteAnswered(link, t);
            for (int v = 0; v < PollSlots; ++v) {
                const double value = data.values[size_t(v)][size_t(i)];
                if (std::isnan(value))
                    graph.NoteNoSample(v);
                else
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

struct CustomPlotGraph {
    explicit CustomPlotGraph(const Series &data) : start(data.start), end(data.end)
    {
        plot.resize(PlotSize);
        plot.setNotAntialiasedElements(QCP::aeAll);
        plot.setPlottingHint(QCP::phFastPolylines, true);
        plot.setPlottingHint(QCP::phCacheLabels, true);
        plot.xAxis->setRange(start, end);
        plot.yAxis->setRange(0, 100);
        const QVector<double> keys(data.time.begin(), data.time.end());
        for (int v = 0; v < PollSlots; ++v) {
            QCPGraph *g = plot.addGraph();
            g->setAdaptiveSampling(true);
            g->setPen(QPen(traceQColor(v), 1));
            g->setData(keys, QVector<double>(data.values[size_t(v)].begin(), data.values[size_t(v)].end()), true);
        }
        plot.show();
        QCoreApplication::processEvents();
    }

    void redraw()
    {
        // The time axis moves by a hair, so nothing drawn before can be reused.
        shifted = !shifted;
        plot.xAxis->setRange(start + (shifted ? 1e-6 : 0), end);
        // Drawn into its layer buffers now; the widget's repaint is left queued.
        plot.replot(QCustomPlot::rpQueuedRefresh);
    }

    QCustomPlot plot;
    double start, end;
    bool shifted = false;
};

struct ChartsGraph {
    explicit ChartsGraph(const Series &data) : start(data.start), end(data.end), image(PlotSize, QImage::Format_RGB32)
    {
        chart = new QChart;
        chart->setAnimationOptions(QChart::NoAnimation);
        chart->legend()->hide();
        axisX = new QValueAxis;
        axisY = new QValueAxis;
        axisX->setRange(start, end);
        axisY->setRange(0, 100);
        chart->addAxis(axisX, Qt::AlignBottom);
        chart->addAxis(axisY, Qt::AlignLeft);
        for (int v = 0; v < PollSlots; ++v) {
            auto *line = new QLineSeries;
            QList<QPointF> points;
            points.reserve(Samples);
            for (int i = 0; i < Samples; ++i)
                if (!std::isnan(data.values[size_t(v)][size_t(i)]))
                    points.append(QPointF(data.time[size_t(i)], data.values[size_t(v)][size_t(i)]));
            line->replace(points);
            line->setPen(QPen(traceQColor(v), 1));
            chart->addSeries(line);
            line->attachAxis(axisX);
            line->attachAxis(axisY);
        }
        view = std::make_unique<QChartView>(chart);
        view->setRenderHint(QPainter::Antialiasing, false);
        view->resize(PlotSize);
        view->show();
        QCoreApplication::processEvents();
    }

    void redraw()
    {
        shifted = !shifted;
        axisX->setRange(start + (shifted ? 1e-6 : 0), end);
        QPainter p(&image);
        view->render(&p);
    }

    double start, end;
    QImage image;
    QChart *chart = nullptr; // owned by the view
    QValueAxis *axisX = nullptr;
    QValueAxis *axisY = nullptr;
    std::unique_ptr<QChartView> view;
    bool shifted = false;
};

// Each drawer is built once per kind of data (filling is not what is measured) and goes before
// the QApplication does.
struct Drawers {
    std::unique_ptr<ProgramGraph> program[3];
    std::unique_ptr<CustomPlotGraph> customPlot[3];
    std::unique_ptr<ChartsGraph> charts[3];

    template <class Graph>
    static Graph &get(std::unique_ptr<Graph> (&slot)[3], Data data)
    {
        auto &g = slot[int(data)];
        if (!g)
            g = std::make_unique<Graph>(series(data));
        return *g;
    }
};

// Names read by scripts/bench: GraphRedraw/<drawer>/<data>.
void registerAll(Drawers &drawers)
{
    auto add = [](const char *drawer, Data data, auto run) {
        const std::string name = std::string("GraphRedraw/") + drawer + "/" + DataNames[int(data)];
        benchmark::RegisterBenchmark(name.c_str(), run)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    };
    for (Data data : {Data::Smooth, Data::Noisy, Data::Steps}) {
        add("program_live", data, [&drawers, data](benchmark::State &st) {
            ProgramGraph &g = Drawers::get(drawers.program, data);
            g.graph.DrawLiveGraph();
            savePicture(g.canvas.image(), "program_live", data);
            for (auto _ : st)
                g.graph.DrawLiveGraph();
        });
        add("program_memory", data, [&drawers, data](benchmark::State &st) {
            ProgramGraph &g = Drawers::get(drawers.program, data);
            const int newest = g.graph.screenMemory().liveCount(0);
            for (auto _ : st)
                g.graph.RedrawFromMemory(newest);
        });
        add("qcustomplot", data, [&drawers, data](benchmark::State &st) {
            CustomPlotGraph &g = Drawers::get(drawers.customPlot, data);
            g.redraw();
            savePicture(g.plot.toPixmap(PlotSize.width(), PlotSize.height()).toImage(), "qcustomplot", data);
            for (auto _ : st)
                g.redraw();
        });
        add("qtcharts", data, [&drawers, data](benchmark::State &st) {
            ChartsGraph &g = Drawers::get(drawers.charts, data);
            g.redraw();
            savePicture(g.image, "qtcharts", data);
            for (auto _ : st)
                g.redraw();
        });
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        Drawers drawers;
        registerAll(drawers);
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
