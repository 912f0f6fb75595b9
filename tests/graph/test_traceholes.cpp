// Data not taken stay visible: where samples are missing (a lost link, stopped polling) every
// way the graph is drawn leaves a hole in the trace instead of joining across it.
#include "graph/filegraph.h"
#include "graph/paintercanvas.h"
#include "graph/views/graphprint.h"
#include "graphrig.h"
#include "logging/tools/logfileviewsource.h"
#include "nullhooks.h"
#include "platform/datetime.h"
#include "platform/printing.h"
#include "realservices.h"
#include "windows/formregistry.h"
#include "windows/mainwindowstate.h"
#include "windows/printdialog.h"

#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

using namespace kv;
using namespace kv::test;

namespace {

constexpr quint32 Red = 0x0000FF; // the trace (BGR)
constexpr double HoleFrom = 90, HoleTo = 130; // seconds: the last sample before the hole, the first after
constexpr double LastSample = 240;

// Rises before the hole and falls after it: a line across would cross every column between.
double valueAt(double s) { return s <= HoleFrom ? 20 + s / 6 : 90 - (s - HoleTo) / 4; }
bool inHole(double s) { return s > HoleFrom && s < HoleTo; }

bool isTrace(QRgb p) { return qRed(p) > 160 && qGreen(p) < 110 && qBlue(p) < 110; }

// Columns [from, to] of the picture: how many hold a trace pixel.
int traceColumns(const QImage &img, int from, int to)
{
    int n = 0;
    for (int x = std::max(from, 0); x <= std::min(to, img.width() - 1); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (isTrace(img.pixel(x, y))) {
                ++n;
                break;
            }
    return n;
}

// A 1000 x 525 plot of ten minutes with samples every 10 s of slot 0 but for the hole.
struct HoleRig {
    HoleRig()
    {
        r.scale.SampleTime = 10;
        r.scale.TimeLine = 10.0 / 60.0;
        r.scale.TimeDivision = 1.0 / 60.0;
        r.scale.GraphStart = GraphRig::Start;
        r.scale.GraphEnd = GraphRig::Start + r.scale.TimeLine / 24.0;
        writablePoll(r.state).entries[0].color = Red;
        canvas.resize(QSize(1000, 525));
        canvas.clear();
        r.graph.setCanvas(&canvas);
    }
    void feedLive()
    {
        for (double s = 0; s <= LastSample; s += 10)
            if (!inHole(s))
                r.feed(0, s, valueAt(s));
    }
    // The log file of the same samples; `lostLines` writes the cycles that read nothing.
    QString logText(bool lostLines) const
    {
        auto stamp = [](double s) { return formatDateSerial(GraphRig::Start + s / 86400.0); };
        QString text = stamp(0) + QStringLiteral(" *Unit SN: A1\r\nUnits: C*\r\n\r\nTime AP RP\r\n\r\n");
        for (double s = 0; s <= LastSample; s += 10) {
            if (!inHole(s))
                text += stamp(s) + QStringLiteral(" %1 50.0\r\n").arg(valueAt(s), 0, 'f', 1);
            else if (lostLines)
                text += stamp(s) + QStringLiteral(" --.-- --.--\r\n");
        }
        return text;
    }
    void drawFile(bool lostLines)
    {
        files.FileOpen = true;
        files.FilePVCount = 1;
        files.FileVar[0] = true;
        files.setCurrentFile(logText(lostLines).toLatin1());
        r.host.file = true;
        r.host.filePV = 1;
        r.scale.GraphStart = 0;
        LogFileViewSource source(files, LogFileViewSource::Bar{});
        FileGraphDrawer drawer(r.graph, r.scale, r.host, source);
        drawer.ScrollFileView();
        canvas.finish();
    }
    int column(double s) const { return canvas.toPixelX((s * 100.0) / 600.0); }

    GraphRig r;
    PainterCanvas canvas;
    LogFileState files;
};

// The printed page as the print routine builds it beside the printer (the page box).
QImage printed(PainterCanvas &canvas, const ProgramState &state)
{
    MainWindowState ms;
    RealServices<> sv;
    FormRegistry forms;
    RecordingAudit audit;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("graph.pdf"));
    forms.registerForm(form::Print, [&ms]() -> QWidget * { return new PrintDialog(ms, PrinterList{}, nullptr); });
    GraphPrint::Hooks h;
    h.makePrinter = [&pdf](const QString &entry) { return makePrinter(entry, pdf); };
    GraphPrint print(state.poll, state.scale, ms, sv.services, forms, audit, canvas, nullHooks(std::move(h)));
    QTimer::singleShot(0, [&forms] {
        if (auto *d = qobject_cast<PrintDialog *>(forms.form(form::Print)))
            d->PrintSelected();
    });
    print.PrintGraph();
    return print.pageBox();
}

} // namespace

TEST(TraceHoles, NoLineCrossesThirtySecondsOfMissingSamples)
{
    enum class Way { Live, FromMemory, FileWithoutLines, FileWithLostLines, Printed };
    const struct {
        const char *name;
        Way way;
    } cases[] = {
        {"live", Way::Live},
        {"redrawn from screen memory", Way::FromMemory},
        {"file with no lines for the hole (polling stopped)", Way::FileWithoutLines},
        {"file with lines that read nothing (link lost)", Way::FileWithLostLines},
        {"printed", Way::Printed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HoleRig h;
        switch (c.way) {
        case Way::Live:
        case Way::Printed:
            h.feedLive();
            h.r.graph.DrawLiveGraph();
            break;
        case Way::FromMemory:
            h.feedLive();
            h.r.graph.RedrawFromMemory(0);
            break;
        case Way::FileWithoutLines:
        case Way::FileWithLostLines:
            h.drawFile(c.way == Way::FileWithLostLines);
            break;
        }
        h.canvas.finish();
        const QImage &img = h.canvas.image();
        const int from = h.column(HoleFrom), to = h.column(HoleTo);
        EXPECT_GT(traceColumns(img, h.column(0) + 2, from - 2), (from - h.column(0)) / 2) << "drawn up to the hole";
        EXPECT_GT(traceColumns(img, to + 2, h.column(LastSample) - 2), (h.column(LastSample) - to) / 2)
            << "drawn again after it";
        EXPECT_EQ(traceColumns(img, from + 2, to - 2), 0) << "no trace inside the hole";

        if (c.way != Way::Printed)
            continue;
        // On the page the picture is scaled: the trace's own extent gives the hole's place.
        const QImage page = printed(h.canvas, h.r.state);
        int left = -1, right = -1;
        for (int x = 0; x < page.width(); ++x)
            if (traceColumns(page, x, x) > 0) {
                if (left < 0)
                    left = x;
                right = x;
            }
        ASSERT_GT(right - left, 100) << "the trace is on the page";
        // The live trace starts at the second sample: the oldest is never joined.
        const double first = 10, perSecond = double(right - left) / (LastSample - first);
        const int pFrom = left + int(std::ceil((HoleFrom - first) * perSecond)), pTo = left + int((HoleTo - first) * perSecond);
        EXPECT_GT(traceColumns(page, left, pFrom - 3), 0);
        EXPECT_EQ(traceColumns(page, pFrom + 3, pTo - 3), 0) << "no trace inside the printed hole";
    }
}

TEST(TraceHoles, SamplesOneLateCycleApartStayJoined)
{
    // Two intervals and a margin are no hole: a cycle that ran late loses no data.
    HoleRig h;
    for (double s : {0.0, 10.0, 20.0, 41.0, 50.0, 60.0})
        h.r.feed(0, s, 20 + s);
    h.r.graph.DrawLiveGraph();
    h.canvas.finish();
    EXPECT_EQ(traceColumns(h.canvas.image(), h.column(20) + 1, h.column(41) - 1), h.column(41) - h.column(20) - 1);
    EXPECT_TRUE(SamplesApart(GraphRig::Start, GraphRig::Start + 23.0 / 86400.0, 10));
    EXPECT_FALSE(SamplesApart(GraphRig::Start, GraphRig::Start + 21.5 / 86400.0, 10));
    EXPECT_FALSE(SamplesApart(0, GraphRig::Start, 10)) << "no sample before";
}
