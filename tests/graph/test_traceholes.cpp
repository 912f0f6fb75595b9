// Data not taken stay visible: where samples are missing (a lost link, stopped polling, a cycle
// that read nothing) every way the graph is drawn leaves a hole in the trace instead of joining
// across it; and only there: the spacing of samples alone (a slow link's late cycle, Ctrl+R, a
// log's short first step) is no hole.
#include "graph/filegraph.h"
#include "graph/paintercanvas.h"
#include "graph/views/graphprint.h"
#include "graphrig.h"
#include "link/linkcondition.h"
#include "logging/tools/logfileviewsource.h"
#include "nullhooks.h"
#include "platform/datetime.h"
#include "platform/printing.h"
#include "realservices.h"
#include "waits.h"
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
    // Why the samples of the hole are missing.
    enum class Cause { FailedCycles, LinkLost, PollingStopped };
    void feedLive(Cause cause)
    {
        LinkState &link = writableLink(r.state);
        bool inLoss = false;
        for (double s = 0; s <= LastSample; s += 10) {
            const double t = GraphRig::Start + s / 86400.0;
            if (!inHole(s)) {
                inLoss = false;
                NoteAnswered(link, t);
                r.feed(0, s, valueAt(s));
                continue;
            }
            switch (cause) {
            case Cause::FailedCycles:
                r.graph.NoteNoSample(0);
                break;
            case Cause::LinkLost:
                if (!inLoss)
                    NoteLinkLost(link, t);
                break;
            case Cause::PollingStopped:
                if (!inLoss)
                    NoteDataStopped(link, t);
                break;
            }
            inLoss = true;
        }
    }
    // The log file of the same samples; `lostLines` writes the cycles that read nothing, else the
    // hole is the one record the writer puts where data stopped being taken (polling stopped).
    QString logText(bool lostLines) const
    {
        QString text = logHead();
        for (double s = 0; s <= LastSample; s += 10) {
            if (!inHole(s))
                text += dataLine(s, valueAt(s));
            else if (lostLines)
                text += missingLine(s);
        }
        if (!lostLines)
            text.insert(text.indexOf(stamp(HoleTo)), missingLine(HoleFrom));
        return text;
    }
    static QString missingLine(double s) { return stamp(s) + QStringLiteral(" --.-- --.--\r\n"); }
    static QString stamp(double s) { return formatDateSerial(GraphRig::Start + s / 86400.0); }
    static QString logHead() { return stamp(0) + QStringLiteral(" *Unit SN: A1\r\nUnits: C*\r\n\r\nTime AP RP\r\n\r\n"); }
    static QString dataLine(double s, double value) { return stamp(s) + QStringLiteral(" %1 50.0\r\n").arg(value, 0, 'f', 1); }
    void drawFile(bool lostLines) { drawFile(logText(lostLines)); }
    void drawFile(const QString &text)
    {
        files.FileOpen = true;
        files.FilePVCount = 1;
        files.FileVar[0] = true;
        files.setCurrentFile(text.toLatin1());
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
    EXPECT_TRUE(waitFor([&forms] {
        QWidget *d = forms.form(form::Print);
        return !d || !d->isVisible();
    }) && queuedWorkRan()) << "the print was never answered";
    return print.pageBox();
}

} // namespace

TEST(TraceHoles, NoLineCrossesThirtySecondsOfMissingSamples)
{
    enum class Way { Live, FromMemory, Rebuilt, FileWithStopRecord, FileWithLostLines, Printed };
    using Cause = HoleRig::Cause;
    const struct {
        const char *name;
        Way way;
        Cause cause;
    } cases[] = {
        {"live, cycles that read nothing", Way::Live, Cause::FailedCycles},
        {"live, link lost", Way::Live, Cause::LinkLost},
        {"live, polling stopped", Way::Live, Cause::PollingStopped},
        {"redrawn from screen memory, cycles that read nothing", Way::FromMemory, Cause::FailedCycles},
        {"redrawn from screen memory, link lost", Way::FromMemory, Cause::LinkLost},
        {"redrawn from screen memory, polling stopped", Way::FromMemory, Cause::PollingStopped},
        {"display buffer rebuilt (new scale), link lost", Way::Rebuilt, Cause::LinkLost},
        {"display buffer rebuilt (new scale), cycles that read nothing", Way::Rebuilt, Cause::FailedCycles},
        {"file with one record where data stopped (polling stopped)", Way::FileWithStopRecord, Cause::PollingStopped},
        {"file with lines that read nothing (link lost)", Way::FileWithLostLines, Cause::LinkLost},
        {"printed", Way::Printed, Cause::LinkLost},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HoleRig h;
        switch (c.way) {
        case Way::Live:
        case Way::Printed:
            h.feedLive(c.cause);
            h.r.graph.DrawLiveGraph();
            break;
        case Way::FromMemory:
            h.feedLive(c.cause);
            h.r.graph.RedrawFromMemory(0);
            break;
        case Way::Rebuilt:
            h.feedLive(c.cause);
            h.r.graph.RebuildPlotBuffer(0);
            h.r.graph.DrawLiveGraph();
            break;
        case Way::FileWithStopRecord:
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

// Steps of every length a working link gives: a short first step, ordinary ones, Ctrl+R's 2-5 s
// and a slow link's late cycles 23-26 s apart at a 10-s interval. Seconds after the start.
const double JoinedSteps[] = {0, 2, 12, 22, 32, 42, 67, 91, 101, 104, 106, 111, 121, 131, 155, 181, 191, 201, 226};
constexpr double LastJoined = 226;

TEST(TraceHoles, SpacingAloneLeavesNoHole)
{
    enum class Way { Live, FromMemory, Rebuilt };
    const struct {
        const char *name;
        Way way;
    } cases[] = {{"live", Way::Live}, {"redrawn from screen memory", Way::FromMemory}, {"display buffer rebuilt", Way::Rebuilt}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HoleRig h;
        for (double s : JoinedSteps) {
            NoteAnswered(writableLink(h.r.state), GraphRig::Start + s / 86400.0);
            h.r.feed(0, s, valueAt(s));
        }
        const SampleSeries &mem = h.r.graph.screenMemory().series(0);
        EXPECT_EQ(mem.traceStart(mem.size()), 1) << "one trace in screen memory";
        if (c.way == Way::FromMemory) {
            h.r.graph.RedrawFromMemory(0);
        } else {
            if (c.way == Way::Rebuilt)
                h.r.graph.RebuildPlotBuffer(0);
            h.r.graph.DrawLiveGraph();
        }
        h.canvas.finish();
        // Between the third sample and the one before the newest: the live trace never joins its
        // oldest point (and thinning leaves out the second, 2 s on), a rebuilt one leaves out the newest.
        const int from = h.column(JoinedSteps[2]) + 1, to = h.column(JoinedSteps[std::size(JoinedSteps) - 2]) - 1;
        EXPECT_EQ(traceColumns(h.canvas.image(), from, to), to - from + 1) << "one trace, no column left out";
    }
}

// A saved log read back: every ordinary step joined, whatever its first steps were; where the log
// says data were not taken ("--.--": a cycle that read nothing, or the one record of a stop), a
// hole; where it says nothing, however long no line came (a log written before stops were
// recorded), one trace: its spacing is no evidence.
TEST(TraceHoles, AFileDrawsHolesOnlyWhereItsDataWereNotTaken)
{
    {
        SCOPED_TRACE("a log begun by hand with Ctrl+R and slow cycles: one trace");
        HoleRig h;
        QString text = HoleRig::logHead();
        for (double s : JoinedSteps)
            text += HoleRig::dataLine(s, valueAt(s));
        h.drawFile(text);
        const int from = h.column(0) + 1, to = h.column(LastJoined) - 1;
        EXPECT_EQ(traceColumns(h.canvas.image(), from, to), to - from + 1);
    }
    // 0, 3, then every 10 s; 100..130 read nothing (lost); nothing between 200 and 290 (stopped),
    // said by one record at 200 or, in an older log, not at all.
    const auto lossAndStop = [](bool stopRecorded) {
        QString text = HoleRig::logHead() + HoleRig::dataLine(0, valueAt(0));
        for (double s = 3; s <= 400; s += (s == 3 ? 7 : 10)) {
            if (s > 200 && s < 290)
                continue;
            text += s >= 100 && s <= 130 ? HoleRig::missingLine(s) : HoleRig::dataLine(s, valueAt(s));
            if (s == 200 && stopRecorded)
                text += HoleRig::missingLine(s);
        }
        return text;
    };
    for (const bool stopRecorded : {true, false}) {
        SCOPED_TRACE(stopRecorded ? "a log with a short first step, a loss and a recorded stop: two holes"
                                  : "an older log with the loss's lines but no record of the stop: one hole");
        HoleRig h;
        h.r.scale.TimeLine = 420.0 / 3600.0;
        h.drawFile(lossAndStop(stopRecorded));
        const QImage &img = h.canvas.image();
        auto col = [&](double s) { return h.canvas.toPixelX(s * 100.0 / 420.0); };
        EXPECT_EQ(traceColumns(img, col(0) + 1, col(90) - 1), col(90) - col(0) - 1) << "joined before the loss";
        EXPECT_EQ(traceColumns(img, col(90) + 2, col(140) - 2), 0) << "the loss";
        EXPECT_EQ(traceColumns(img, col(140) + 1, col(200) - 1), col(200) - col(140) - 1) << "joined between";
        if (stopRecorded)
            EXPECT_EQ(traceColumns(img, col(200) + 2, col(290) - 2), 0) << "the stop";
        else
            EXPECT_EQ(traceColumns(img, col(200) + 1, col(290) - 1), col(290) - col(200) - 1) << "joined over the stop";
        EXPECT_EQ(traceColumns(img, col(290) + 1, col(400) - 1), col(400) - col(290) - 1) << "joined after";
    }
}
