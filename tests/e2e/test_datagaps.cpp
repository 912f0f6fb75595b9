// Holes where data were not taken, and only there, through the whole program against the
// simulator: what the live graph shows of a session, the log written meanwhile shows the same
// once it is opened in the file view (Ctrl+O and the real column choice). A stop parts every
// trace; one slot left unanswered parts that slot's trace only; a slow spell, a longer sample
// interval and a log of an older program, whose lines say nothing of data not taken, are joined.
#include "operatorhands.h"
#include "waits.h"
#include "wholeprogramrig.h"

#include "acquisition/acquisitionloop.h"
#include "graph/graphcoords.h"
#include "graph/livegraph.h"
#include "graph/paintercanvas.h"
#include "graph/plotwidget.h"
#include "graph/screenmemory.h"
#include "graph/views/graphwindows.h"
#include "logging/logfiles.h"
#include "logging/tools/filecolumnswindow.h"
#include "mainwindow/menucatalog.h"
#include "platform/datetime.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace kv;
using namespace kv::test;

namespace {

constexpr quint32 Air = 0x0000FF, Rh = 0xFF0000; // slots 0 and 1 (BGR)

// The plot as it stood at a moment: its picture, where a time lies on it, and the colours of
// slots 0 and 1 (a viewed file gives its columns their own).
struct Picture {
    QImage image;
    std::function<int(double)> column;
    quint32 air = 0, rh = 0;
};

Picture picture(Program &p)
{
    PainterCanvas &c = p.plot().canvas();
    const GraphScale s = p.state().scale;
    return {c.image().copy(), [&c, s](double t) { return c.toPixelX(XtoGraph(s, t)); }, p.state().poll.entries[0].color,
            p.state().poll.entries[1].color};
}

// The blank stretches of one trace: runs of three or more pixel columns without its colour,
// between the first and the last column that hold it.
struct Blank {
    int from, to;
    bool covers(int x) const { return x >= from && x <= to; }
};
std::vector<Blank> blankRuns(const QImage &img, quint32 bgr)
{
    const QRgb want = PainterCanvas::argbOf(bgr);
    std::vector<bool> has(size_t(img.width()), false);
    for (int y = 0; y < img.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (row[x] == want)
                has[size_t(x)] = true;
    }
    std::vector<Blank> runs;
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x)
        if (has[size_t(x)]) {
            if (first < 0)
                first = x;
            last = x;
        }
    for (int x = first; x >= 0 && x <= last;) {
        if (has[size_t(x)]) {
            ++x;
            continue;
        }
        const int from = x;
        while (x <= last && !has[size_t(x)])
            ++x;
        if (x - from >= 3)
            runs.push_back({from, x - 1});
    }
    return runs;
}

// Pixel columns from the first to the last that hold the colour: the trace is there at all.
int traceSpan(const QImage &img, quint32 bgr)
{
    const QRgb want = PainterCanvas::argbOf(bgr);
    int first = -1, last = -1;
    for (int y = 0; y < img.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (row[x] == want) {
                first = first < 0 ? x : std::min(first, x);
                last = std::max(last, x);
            }
    }
    return first < 0 ? 0 : last - first;
}

std::string describe(const std::vector<Blank> &runs)
{
    std::string out;
    for (const Blank &r : runs)
        out += std::to_string(r.from) + "-" + std::to_string(r.to) + " ";
    return out.empty() ? "none" : out;
}

// Slots 0 and 1 in their own colours, shown from the Graph menu; two minutes across the plot.
struct GapRig {
    GapRig()
    {
        EXPECT_TRUE(rig.tcpUnit()) << rig.sim->error().toStdString();
        rig.store({{"timeline", "0.0333333"}, {"division", "0.0083333"}, {"prompt", "False"}});
    }
    Program &start()
    {
        EXPECT_TRUE(rig.start());
        Program &p = *rig.program;
        p.window().resize(1000, 700);
        p.window().show();
        p.window().LayoutMainWindow();
        writablePoll(p.state()).entries[0].color = Air;
        writablePoll(p.state()).entries[1].color = Rh;
        p.window().action(pollItemName(0))->trigger();
        p.window().action(pollItemName(1))->trigger();
        EXPECT_TRUE(rig.waitFor([&] { return p.state().shown.PVShown[0] && p.state().shown.PVShown[1]; }, 10.0));
        return p;
    }
    Program &p() { return *rig.program; }
    int samples() { return p().core().graph().screenMemory().liveCount(0); }
    // No cycle is under way: what the cycles stored has been drawn and logged.
    bool betweenCycles() { return !p().core().loop().awaitedRuns(); }
    // `n` more cycles read slot 0, and ended.
    bool cycles(int n, double seconds = 30.0)
    {
        const int from = samples();
        return rig.waitFor([&] { return samples() >= from + n && betweenCycles(); }, seconds);
    }
    bool logTo(const QString &path)
    {
        rig.dialogs.queueFileName(path);
        hands::activate(&p().window());
        hands::press(Qt::Key_S, Qt::ControlModifier);
        return rig.waitFor([&] { return p().core().files().filelog; }, 30.0);
    }
    // Logging ended (Ctrl+X, "Yes") and the log opened with slots 0 and 1 chosen.
    bool viewLog(const QString &path)
    {
        Program &pr = p();
        hands::activate(&pr.window());
        hands::press(Qt::Key_X, Qt::ControlModifier);
        if (!rig.waitFor([&] { return !pr.core().files().filelog; }, 30.0))
            return false;
        return openInView(rig, path);
    }
    static bool openInView(ProgramRig &rig, const QString &path)
    {
        Program &pr = *rig.program;
        rig.dialogs.queueFileName(path);
        hands::activate(&pr.window());
        hands::press(Qt::Key_O, Qt::ControlModifier);
        FileColumnsWindow *w = nullptr;
        if (!rig.waitFor([&] { return (w = qobject_cast<FileColumnsWindow *>(pr.forms().form(form::OpenLog))) && w->isVisible(); }, 30.0))
            return false;
        for (int k = 0; k <= 1; ++k)
            if (!w->columnBox(k)->isChecked())
                hands::click(w->columnBox(k));
        hands::click(w->okButton());
        return rig.waitFor([&] { return pr.core().files().FileOpen && !pr.forms().IsFormLoaded(form::OpenLog); }, 30.0) &&
            queuedWorkRan();
    }
    // The time of the first data line whose value of `slot` is missing while slot 0's is not, and
    // of the line before it.
    static std::pair<double, double> firstLineMissing(const QString &text, int slot)
    {
        double before = 0;
        for (const QString &line : text.split(QStringLiteral("\r\n"))) {
            const QStringList f = line.split(QLatin1Char(' '));
            if (f.size() <= slot + 1)
                continue;
            if (f[1] != QLatin1String(MissingValue) && f[slot + 1] == QLatin1String(MissingValue))
                return {before, f[0].toDouble()};
            before = f[0].toDouble();
        }
        return {0, 0};
    }

    ProgramRig rig;
};

} // namespace

// Polling stopped for three seconds at a two-second interval, then one "?RP" left unanswered in a
// cycle whose other commands were answered: live and from the log, both traces part at the stop,
// and only the humidity trace where its one reply is missing; the strip never says the link was
// back after a loss it never had.
TEST(DataGaps, AStopPartsEveryTraceAndOneUnansweredSlotOnlyItsOwnLiveAndFromTheLog)
{
    GapRig r;
    Program &p = r.start();
    const QString path = r.rig.env.path(QStringLiteral("gaps.txt"));
    ASSERT_TRUE(r.logTo(path));
    ASSERT_TRUE(r.cycles(3));

    hands::activate(&p.window());
    hands::press(Qt::Key_F4);
    ASSERT_TRUE(r.rig.waitFor([&] { return p.state().link.CommStopped; }, 10.0));
    const double stoppedAt = p.services().clock.now();
    ASSERT_TRUE(r.rig.waitFor([&] { return p.services().clock.now() >= stoppedAt + 3.0 / 86400.0; }, 10.0));
    hands::activate(&p.window());
    hands::press(Qt::Key_F4);
    ASSERT_TRUE(r.rig.waitFor([&] { return p.state().link.LinkOK; }, 20.0));
    const double resumedAt = p.services().clock.now();
    ASSERT_TRUE(r.cycles(2));

    ASSERT_TRUE(r.rig.sim->ok(QStringLiteral("fault silence count=4 ?RP")));
    QStringList words;
    const int before = r.samples();
    ASSERT_TRUE(r.rig.waitFor([&] {
        if (words.isEmpty() || words.back() != p.window().linkStateText())
            words << p.window().linkStateText();
        return r.samples() >= before + 4 && r.betweenCycles();
    }, 30.0));
    EXPECT_FALSE(words.join(QLatin1Char('|')).contains(QLatin1String("Link"))) << words.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(p.state().link.ResumedFromStop, true) << "the last stretch said is the stop";

    const Picture live = picture(p);
    ASSERT_TRUE(r.viewLog(path));
    const Picture file = picture(p);
    const auto text = p.core().logs().ReadLogText(path);
    ASSERT_TRUE(text);
    const auto [lineBefore, missing] = GapRig::firstLineMissing(text->text, 1);
    ASSERT_GT(missing, resumedAt) << "no line with humidity missing: " << text->text.toStdString();

    EXPECT_TRUE(p.core().files().FileVar[0] && p.core().files().FileVar[1]);
    for (const auto &[name, pic] : {std::pair{"live", &live}, std::pair{"from the log", &file}}) {
        SCOPED_TRACE(name);
        const int stop = pic->column((stoppedAt + resumedAt) / 2), unanswered = pic->column((lineBefore + missing) / 2);
        ASSERT_GT(traceSpan(pic->image, pic->air), 100);
        ASSERT_GT(traceSpan(pic->image, pic->rh), 100);
        const std::vector<Blank> air = blankRuns(pic->image, pic->air), rh = blankRuns(pic->image, pic->rh);
        ASSERT_EQ(air.size(), 1u) << "air: " << describe(air) << "stop at " << stop;
        EXPECT_TRUE(air[0].covers(stop)) << describe(air) << "stop at " << stop;
        ASSERT_EQ(rh.size(), 2u) << "humidity: " << describe(rh) << "stop at " << stop << ", unanswered at " << unanswered;
        EXPECT_TRUE(rh[0].covers(stop)) << describe(rh) << "stop at " << stop;
        EXPECT_TRUE(rh[1].covers(unanswered)) << describe(rh) << "unanswered at " << unanswered;
    }
}

// A slow spell (every reply late, every one answered, cycles far apart) and the sample interval
// raised from 2 s to 10 s in the Graphing Display Properties: the log's lines lie farther apart
// than ever, but no data are missing, so no trace parts, live or from the log.
TEST(DataGaps, ASlowSpellAndALongerIntervalPartNoTraceLiveOrFromTheLog)
{
    GapRig r;
    Program &p = r.start();
    const QString path = r.rig.env.path(QStringLiteral("joined.txt"));
    ASSERT_TRUE(r.logTo(path));
    ASSERT_TRUE(r.cycles(6));

    const ScreenMemory &mem = p.core().graph().screenMemory();
    const int spellFrom = r.samples();
    ASSERT_TRUE(r.rig.sim->ok(QStringLiteral("latency 700")));
    ASSERT_TRUE(r.cycles(2, 60.0));
    ASSERT_TRUE(r.rig.sim->ok(QStringLiteral("latency 10")));
    ASSERT_TRUE(r.cycles(2));
    double longestStep = 0;
    for (int k = spellFrom + 1; k <= r.samples(); ++k)
        longestStep = std::max(longestStep, (mem.liveTime(0, k) - mem.liveTime(0, k - 1)) * 86400.0);
    EXPECT_GT(longestStep, 3 * 2.0) << "the spell was slow enough to matter";

    hands::activate(&p.window());
    hands::press(Qt::Key_F2);
    GraphPropertiesWindow *props = nullptr;
    ASSERT_TRUE(r.rig.waitFor([&] {
        props = qobject_cast<GraphPropertiesWindow *>(p.forms().form(form::GraphProperties));
        return props && props->isVisible();
    }, 20.0));
    // Eight clicks on the bar's right arrow: 2 s to 10 s.
    QScrollBar *sample = props->hsbsample();
    hands::activate(props);
    for (int step = 2; step < 10; ++step) {
        person::click(sample, QPoint(sample->width() - 4, sample->height() / 2));
        person::delivered();
    }
    // Clicked while a poll exchange is on its way, the clicks are taken after that exchange.
    ASSERT_TRUE(actionsSettled());
    ASSERT_EQ(props->hsbsample()->value(), 10);
    hands::click(props->findChild<QPushButton *>(QStringLiteral("cmdset")));
    ASSERT_TRUE(r.rig.waitFor([&] { return p.state().scale.SampleTime == 10; }, 20.0));
    ASSERT_TRUE(r.cycles(3, 60.0));

    const Picture live = picture(p);
    ASSERT_TRUE(r.viewLog(path));
    const Picture file = picture(p);
    for (const auto &[name, pic] : {std::pair{"live", &live}, std::pair{"from the log", &file}}) {
        SCOPED_TRACE(name);
        ASSERT_GT(traceSpan(pic->image, pic->air), 100);
        ASSERT_GT(traceSpan(pic->image, pic->rh), 100);
        EXPECT_EQ(blankRuns(pic->image, pic->air).size(), 0u) << describe(blankRuns(pic->image, pic->air));
        EXPECT_EQ(blankRuns(pic->image, pic->rh).size(), 0u) << describe(blankRuns(pic->image, pic->rh));
    }
}

// A log of an older program: lines every 10 s, and a minute with none that nothing explains. It
// is drawn as one trace: its spacing is no evidence of data missing.
TEST(DataGaps, ALogOfAnOlderProgramIsDrawnJoined)
{
    ProgramRig rig;
    Program &p = rig.build();
    p.window().resize(1000, 700);
    p.window().show();
    p.window().LayoutMainWindow();
    writablePoll(p.state()).entries[0].color = Air;
    writablePoll(p.state()).entries[1].color = Rh;

    const double start = std::floor(rig.clock.now()) + 0.5;
    QString text = formatDateSerial(start) + QStringLiteral(" *Unit SN: T1*\r\n\r\nTime         AP    RP\r\n");
    for (int s = 0; s <= 600; s += 10)
        if (s <= 200 || s >= 260)
            text += formatDateSerial(start + s / 86400.0) + QStringLiteral(" %1 %2\r\n").arg(20 + s / 60.0, 0, 'f', 2).arg(60 - s / 30.0, 0, 'f', 1);
    const QString path = rig.env.path(QStringLiteral("older.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toLatin1());
    f.close();

    ASSERT_TRUE(GapRig::openInView(rig, path));
    const Picture file = picture(p);
    ASSERT_GT(traceSpan(file.image, file.air), 300);
    ASSERT_GT(traceSpan(file.image, file.rh), 300);
    EXPECT_EQ(blankRuns(file.image, file.air).size(), 0u) << describe(blankRuns(file.image, file.air));
    EXPECT_EQ(blankRuns(file.image, file.rh).size(), 0u) << describe(blankRuns(file.image, file.rh));
}
