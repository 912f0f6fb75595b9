/*
 * Draws on a PainterCanvas, directly or through a graph and a PlotWidget, and reads the picture
 * back pixel by pixel. Graph units run from 0 to 100 across and from 101 at the top to -4 at the
 * bottom. The faster routes (joined column runs, polylines, traces handed over in pixels) are held
 * against a second canvas with setMergeColumnRuns(false), which must end with the same image.
 * Random input comes from fixed seeds, so a failure repeats. The widget tests tell the stored
 * picture from the markers and labels painted over it.
 */
#include "operatorhands.h"
#include "graphrig.h"
#include "graph/paintercanvas.h"
#include "graph/plotwidget.h"

#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

using namespace kv;
using namespace kv::test;

namespace {
// Plot colours hold blue in the high byte and red in the low one, so 0x0000FF is red.
// QImage::pixel gives ARGB, so expected colours go through the canvas's own conversion first.
QRgb rgbOf(quint32 bgr) { return PainterCanvas::argbOf(bgr); }
}

TEST(PainterCanvas, MapsGraphUnitsToPixels)
{
    PainterCanvas c;
    c.resize(QSize(200, 105)); // 2 pixels a unit across, 1 a unit down
    // Graph y grows upward over 105 units, so a row is (101 - y) * height / 105: y 50 lands on row
    // 51, 1 on row 100, 11 on row 90 and 20 on row 81.
    c.line(0, 50, 100, 50, 0x0000FF);
    c.dot(50, 1, 0xFF0000);
    c.setDrawWidth(2);
    // At width 2 the dot fills a 2 by 2 block that begins at its own pixel: x 30 is column 60 and
    // y 11 is row 90, so columns 60 and 61 are filled and 62 stays white.
    c.dot(30, 11, 0x00FF00);
    c.setDrawWidth(1);
    // Ends a billion units out must be cut to the canvas without moving the row, and the line
    // still has to reach columns 0 and 199.
    c.line(-1e9, 20, 1e9, 20, 0x0000FF);       // far beyond both edges
    c.line(10, 0, 10, 101, 0xFF0000);           // a vertical run
    c.line(std::nan(""), 1, 5, 5, 0x00FF00);   // no position: nothing
    c.finish();
    const QImage &img = c.image();
    EXPECT_EQ(img.pixel(0, 51), rgbOf(0x0000FF));
    EXPECT_EQ(img.pixel(199, 51), rgbOf(0x0000FF));
    EXPECT_EQ(img.pixel(100, 100), rgbOf(0xFF0000));
    for (QPoint p : {QPoint(60, 90), QPoint(61, 90), QPoint(60, 91), QPoint(61, 91)})
        EXPECT_EQ(img.pixel(p), rgbOf(0x00FF00)) << p.x() << "," << p.y();
    EXPECT_EQ(img.pixel(62, 90), 0xFFFFFFFFu);
    EXPECT_EQ(img.pixel(0, 81), rgbOf(0x0000FF));
    EXPECT_EQ(img.pixel(199, 81), rgbOf(0x0000FF));
    // Both ends of the vertical run are drawn: y 101 is row 0 and y 0 is row 101, which makes row
    // 102 the first white one. Horizontal lines cross this column at rows 51 and 81, so the loop
    // asks for a drawn pixel, not for a colour.
    for (int y = 0; y <= 101; ++y)
        ASSERT_NE(img.pixel(20, y), 0xFFFFFFFFu) << y;
    EXPECT_EQ(img.pixel(20, 102), 0xFFFFFFFFu);
    EXPECT_EQ(c.toPixelX(50), 100);
    // -4 is the bottom edge of the plot, one past the last image row, 104.
    EXPECT_EQ(c.toPixelY(-4), 105);
}

// Sends one stream of segments to two canvases, one joining the runs that share a column and one
// painting them singly, at both pen widths.
TEST(PainterCanvas, JoiningColumnRunsLeavesThePictureUnchanged)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-30, 30);
    for (int width : {1, 2}) {
        PainterCanvas joined, plain;
        joined.resize(QSize(640, 360));
        plain.resize(QSize(640, 360));
        plain.setMergeColumnRuns(false);
        for (PainterCanvas *c : {&joined, &plain})
            c->setDrawWidth(width);
        // Dense traces (many segments per column), with dots, a text and far-off points between.
        for (int trace = 0; trace < 4; ++trace) {
            // The trace starts 20 units left of the plot and ends about 8 units past its right
            // edge, so both sides are clipped.
            double x = -20, y = 50;
            const quint32 color = 0x102030u * static_cast<quint32>(trace + 1);
            for (int i = 0; i < 6000; ++i) {
                // With 640 pixels for 100 units, 0.025 units is 0.16 pixel, about six steps to a
                // column. Every seventh step goes back and every 997th leaps 3 units more, about
                // 19 pixels, so columns are entered again and runs break off suddenly.
                const double nx = x + 0.025 * (i % 7 == 0 ? -1 : 1) + (i % 997 == 0 ? 3 : 0);
                // The random value is taken once per step, outside the loop over the canvases;
                // taking one for each canvas would give them different traces. The fourth trace
                // swings up to 60 units around 50 and so leaves the plot at top and bottom.
                double ny = 50 + noise(rng) * (trace + 1) / 2.0;
                if (i % 1500 == 0)
                    ny = 1e7;
                for (PainterCanvas *c : {&joined, &plain}) {
                    c->line(x, y, nx, ny, color);
                    // A dot or text must land over the segments given before it and under those
                    // after it. A column run held back past this point would be painted in the
                    // wrong order.
                    if (i % 500 == 0)
                        c->dot(nx, 20, color ^ 0xFFFFFFu);
                    if (i == 3000)
                        c->text(40, 60, QStringLiteral("12:30"), 0);
                }
                x = nx;
                y = ny;
            }
        }
        joined.finish();
        plain.finish();
        EXPECT_TRUE(joined.image() == plain.image()) << "width " << width;
    }
}

// A polyline grows the open column span in place and splits one-column steps without the
// general steep walk: the picture must match drawing each segment by itself, unjoined.
TEST(PainterCanvas, DensePolylineMatchesSegmentBySegment)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> noise(-40, 40);
    struct Case {
        const char *name;
        double step;     // graph units between points (800 px: 8 px a unit)
        double spread;   // how far each point may jump
        int width;
    };
    // At 8 pixels a unit, steps of 0.01, 0.16 and 0.03125 units are 0.08, 1.28 and 0.25 pixel:
    // about twelve points a column, a little over a column a step, and four points a column.
    const Case cases[] = {
        {"many points a column", 0.01, 1.0, 1},
        {"many points a column, heavy", 0.01, 1.0, 2},
        {"one column a step", 0.16, 1.0, 1},
        {"one column a step, heavy", 0.16, 1.0, 2},
        {"small jumps", 0.02, 0.05, 1},
        {"points on column edges", 0.03125, 1.0, 1}, // a quarter pixel, exact in binary
    };
    for (const Case &tc : cases) {
        // The same points take three routes: joined gets one polyline in graph units, pixels gets
        // columns and rows worked out beforehand, and plain gets separate unjoined segments as the
        // reference.
        PainterCanvas joined, plain, pixels;
        for (PainterCanvas *c : {&joined, &plain, &pixels}) {
            c->resize(QSize(800, 360));
            c->setDrawWidth(tc.width);
        }
        plain.setMergeColumnRuns(false);
        PixelMap map;
        ASSERT_TRUE(pixels.pixelMap(map));
        // The same map is passed again here and still used for the points below, so a canvas that
        // refuses must leave it as it was filled.
        EXPECT_FALSE(plain.pixelMap(map)) << "the unjoined canvas takes graph units only";
        for (int trace = 0; trace < 3; ++trace) {
            std::vector<QPointF> pts;
            double x = -3;
            for (int i = 0; i < 12000; ++i) {
                double y = 50 + noise(rng) * tc.spread;
                if (i % 1000 == 7)
                    y = -1e7; // far below, then back
                if (i % 1000 == 500)
                    y = 1e7;
                if (i % 3000 == 900) // beyond the pixel range, and no position at all
                    y = i % 2 ? 1e300 : -std::numeric_limits<double>::infinity();
                // A point without a position breaks the trace on both sides: neither the segment
                // to it nor the one from it is drawn, and the trace resumes at the next point.
                pts.emplace_back(x, i % 2500 == 1200 ? std::nan("") : y);
                // Every eleventh step adds nothing, so two points share an x and the segment
                // between them is exactly vertical.
                x += tc.step * (i % 11 == 0 ? 0 : 1);
            }
            const quint32 color = 0x203040u * static_cast<quint32>(trace + 1);
            joined.polyline(pts.data(), static_cast<qsizetype>(pts.size()), color);
            for (size_t i = 1; i < pts.size(); ++i)
                plain.line(pts[i - 1].x(), pts[i - 1].y(), pts[i].x(), pts[i].y(), color);
            std::vector<qint32> xy;
            for (const QPointF &p : pts) {
                const bool placed = std::isfinite(p.x()) && std::isfinite(p.y());
                // NaN and infinity have no integer column, so they are marked with PixelMap::Gap.
                // The 0 pushed as their row keeps two numbers to a point.
                xy.push_back(placed ? map.column(p.x()) : PixelMap::Gap);
                xy.push_back(placed ? map.row(p.y()) : 0);
            }
            // The length is counted in points, half the number of integers in xy.
            pixels.polylinePixels(xy.data(), static_cast<qsizetype>(pts.size()), color);
            // The dot comes straight after the trace, so a span the polyline left open has to be
            // painted before it, and the next trace goes over it.
            for (PainterCanvas *c : {&joined, &plain, &pixels})
                c->dot(50, 20, color ^ 0xFFFFFFu);
        }
        joined.finish();
        plain.finish();
        pixels.finish();
        EXPECT_TRUE(joined.image() == plain.image()) << tc.name;
        EXPECT_TRUE(pixels.image() == plain.image()) << tc.name << ", in pixels";
    }
}

// Antialiasing would blend trace colours with the background, so the test collects the colours
// found in the picture and accepts just the pure ones in use.
TEST(PainterCanvas, PlotIsDrawnWithoutAntialiasing)
{
    GraphRig r;
    PainterCanvas c;
    c.resize(QSize(800, 400));
    r.graph.setCanvas(&c);
    r.graph.options().ShowSamples = true;
    r.graph.options().LargeDisplay = true;
    r.graph.options().UnitRunning = true;
    writableValues(r.state).PVValue[0] = QStringLiteral("21.5");
    writableValues(r.state).PVValue[1] = QStringLiteral("45");
    writableShown(r.state).PVShown[1] = true;
    writablePoll(r.state).entries[0].color = 0x0000FF;
    writablePoll(r.state).entries[1].color = 0x63BA45;
    // Both traces are sawteeth, 20 rising to 48 and 80 falling to 48, because smoothing shows on
    // slanted edges.
    for (int s = 0; s <= 3600; s += 20) {
        r.feed(0, s, 20 + (s % 300) / 10.0);
        r.feed(1, s, 80 - (s % 170) / 5.0);
    }
    r.graph.applyLayout(600, 800);
    r.graph.DrawLiveGraph();
    QSet<QRgb> allowed{0xFFFFFFFFu, rgbOf(0), rgbOf(r.state.scale.DarkColor), rgbOf(r.state.scale.LightColor),
                       rgbOf(0x0000FF), rgbOf(0x63BA45), rgbOf(SampleMarkColor)};
    QSet<QRgb> seen;
    const QImage &img = c.image();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            seen.insert(img.pixel(x, y));
    for (QRgb px : seen)
        EXPECT_TRUE(allowed.contains(px)) << std::hex << px;
    // Without these two checks a picture with no traces at all would pass the loop above.
    EXPECT_TRUE(seen.contains(rgbOf(0x63BA45)));
    EXPECT_TRUE(seen.contains(rgbOf(0x0000FF)));
}

// Compares what grab() shows with the canvas picture alone, then sends mouse events. At 400 by 210
// pixels a graph unit is 4 pixels wide and 2 high.
TEST(PlotWidget, ShowsThePictureWithMarkersAndLabelsPaintedOver)
{
    GraphRig r;
    PlotWidget w;
    w.resize(400, 210);
    w.setGraph(&r.graph);
    writablePoll(r.state).entries[0].color = 0x0000FF;
    for (int s = 0; s <= 1800; s += 60)
        r.feed(0, s, 50);
    r.graph.DrawLiveGraph();

    // The flat trace at value 50 lies on row (101 - 50) * 210 / 105 = 102.
    QImage shot = w.grab().toImage();
    EXPECT_EQ(shot.pixel(100, 102), rgbOf(0x0000FF));
    // The marker's width is kept in graph units, so it depends on the widget's width: a pixel is
    // 100 / 400 = 0.25 unit here.
    EXPECT_NEAR(r.graph.notes().markerWidth, PlotWidget::MarkerSize * 100.0 / 400.0, 1e-9);

    GraphNotes &n = r.graph.notes();
    n.ndc = 1;
    n.NoteText[1] = QStringLiteral("door opened");
    n.NoteTime[1] = GraphRig::Start + 900 / 86400.0;
    n.shpMessage[1].loaded = true;
    // This redraw turns the note's time into the marker's Left, which the probe point below is
    // worked out from.
    r.graph.DrawLiveGraph();
    ASSERT_TRUE(n.shpMessage[1].visible);
    // y 100 is row 2, so the probe sits on row 4, 5 pixels right of the marker's left edge and far
    // above the trace on row 102.
    const QPoint inMarker = w.toPixels(n.shpMessage[1].Left, 100).toPoint() + QPoint(5, 2);
    shot = w.grab().toImage();
    EXPECT_NE(shot.pixel(inMarker), 0xFFFFFFFFu) << "the marker is painted";
    EXPECT_EQ(w.canvas().image().pixel(inMarker), 0xFFFFFFFFu) << "over the picture, not into it";

    QSignalSpy clicked(&w, &PlotWidget::markerClicked);
    hands::clickAt(&w, Qt::LeftButton, Qt::NoModifier, inMarker);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 1);

    QSignalSpy pressed(&w, &PlotWidget::plotPressed);
    // Button and modifier arrive as plain numbers, 2 for the right button and 1 for Shift. Pixel
    // (200, 105) is 200 / 4 = 50 across and 101 - 105 / 2 = 48.5 up.
    hands::pressAt(&w, Qt::RightButton, Qt::ShiftModifier, QPoint(200, 105));
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.at(0).at(0).toInt(), 2);
    EXPECT_EQ(pressed.at(0).at(1).toInt(), 1);
    EXPECT_NEAR(pressed.at(0).at(2).toDouble(), 50, 1e-9);
    EXPECT_NEAR(pressed.at(0).at(3).toDouble(), 48.5, 1e-9);
}

TEST(PlotWidget, FloatingLargeValuesAppearOverAScrolledBackView)
{
    GraphRig r;
    PlotWidget w;
    w.resize(600, 400);
    w.setGraph(&r.graph);
    r.graph.options().LargeDisplay = true;
    writablePoll(r.state).entries[0].color = 0x0000FF;
    writableValues(r.state).PVValue[0] = QStringLiteral("88.8");
    r.graph.liveBar().visible = true;
    r.graph.liveBar().Value = 10;
    r.graph.ShowLargeValues();
    const QImage shot = w.grab().toImage();
    // The count takes strong reds instead of the exact colour, so smoothed text edges do no harm.
    // It searches the left 300 of 600 pixels in the top 150 rows.
    int red = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 300; ++x)
            red += qRed(shot.pixel(x, y)) > 200 && qGreen(shot.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(red, 50) << "large red digits left of the centre";
    const QImage &picture = w.canvas().image();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ASSERT_NE(picture.pixel(x, y), rgbOf(0x0000FF)) << "labels float over the picture";
}

TEST(PlotWidget, LiveBarWidgetFollowsTheModelQuietly)
{
    QScrollBar bar(Qt::Horizontal);
    QSignalSpy changed(&bar, &QScrollBar::valueChanged);
    LiveScrollBar model;
    model.visible = true;
    // One hour of view in ten hours of memory makes the large step 32767 / 10 = 3276.7, rounded to
    // 3277; the small step, 164, is about a twentieth of that.
    ASSERT_TRUE(updateLiveBarSteps(model, 1, 46001, 46001 - 10.0 / 24.0));
    model.Value = 20000;
    // A new QScrollBar runs from 0 to 99 and cuts values to its range, so the range must be set
    // before 20000. Raising the minimum to 2785 already moves the value, which would emit
    // valueChanged if signals were not held back.
    syncLiveScrollBar(bar, model);
    EXPECT_EQ(bar.minimum(), 2785);
    EXPECT_EQ(bar.maximum(), 32767);
    EXPECT_EQ(bar.value(), 20000);
    EXPECT_EQ(bar.pageStep(), 3277);
    EXPECT_EQ(bar.singleStep(), 164);
    EXPECT_EQ(changed.count(), 0) << "no second redraw from the bar's own signal";
}

// Traces handed over in pixels (the joined canvas) against graph units drawn segment by segment
// (the unjoined one): the live and the scrolled-back redraws give the same picture.
TEST(PainterCanvas, TraceRedrawsMatchTheGraphUnitPath)
{
    struct Case {
        const char *name;
        bool heavy;
        bool fromMemory;
        bool pastFloat; // now and then a value whose place lies past the float range: no place
        bool thinned = false; // the usual distance between kept points, with flat stretches and parted traces
        bool dense = false;   // three times as many samples a column
        bool backwards = false; // now and then a sample stamped half a column before the one ahead of it
    };
    const Case cases[] = {
        {"live", false, false, false},
        {"live, heavy", true, false, false},
        {"from memory", false, true, false},
        {"from memory, heavy", true, true, false},
        {"live, values past the float range", false, false, true},
        {"from memory, values past the float range", false, true, true},
        {"live, thinned, flat stretches, parted traces", false, false, false, true},
        {"from memory, thinned, flat stretches, parted traces", false, true, false, true},
        {"live, dense", false, false, false, false, true},
        {"from memory, dense", false, true, false, false, true},
        {"from memory, dense, thinned", false, true, false, true, true},
        {"live, dense, times going back", false, false, false, false, true, true},
        {"from memory, dense, times going back", false, true, false, false, true, true},
    };
    for (const Case &tc : cases) {
        // Two complete rigs get the same settings and samples and differ in their canvas. The
        // unjoined one offers no pixel map, so its traces have to be drawn in graph units.
        GraphRig joinedRig, plainRig;
        PainterCanvas joined, plain;
        plain.setMergeColumnRuns(false);
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> noise(-20, 20);
        for (auto [r, c] : {std::pair{&joinedRig, &joined}, std::pair{&plainRig, &plain}}) {
            c->resize(QSize(1280, 720));
            r->graph.setCanvas(c);
            r->graph.options().HeavyLines = tc.heavy;
            if (!tc.thinned)
                r->graph.plotBuffer().PlotMinDistance = 0; // every sample a display point
            writablePoll(r->state).PVCount = 2;
            writableShown(r->state).PVShown[1] = writableShown(r->state).PVShown[2] = true;
            if (tc.pastFloat) // two graph units a degree: 3e38 maps past the largest float
                r->scale.TempUpper = r->scale.RHUpper = 50;
        }
        // Several samples a column, with values far off the axis now and then.
        for (int i = 0; i < 12000; ++i) {
            for (int v = 0; v < 3; ++v) {
                double value = 50 + noise(rng) * (v + 1);
                // The factor v keeps the far-off values of the three variables on different steps:
                // 0, 13 and 26 of each 997.
                if (i % 997 == 13 * v)
                    value = v == 1 ? 1e7 : -1e7;
                // 3e38 still fits a float, whose limit is about 3.4e38, but its place at two units
                // a degree, 6e38, does not.
                if (tc.pastFloat && i % 89 == 5 + v) // inside a column's run, mostly
                    value = i % 2 ? 3e38 : -3e38;
                if (tc.thinned && i % 1500 > 1100) // steady, then a small wobble
                    value = 40 + v + (i % 7 == 0 ? 0.01 : 0);
                // With an hour across 1280 pixels a column is about 2.8 seconds, so samples 0.3 s
                // apart come to about nine a column and those 0.1 s apart to about 28.
                double at = i * (tc.dense ? 0.1 : 0.3);
                if (tc.backwards && i % 53 == 7 * v)
                    at -= 1.5;
                for (GraphRig *r : {&joinedRig, &plainRig}) {
                    // NoteNoSample replaces the feed at this step, so the next sample starts a
                    // trace apart from the one before.
                    if (tc.thinned && i % 611 == 17 * v)
                        r->graph.NoteNoSample(v);
                    else
                        r->feed(v, at, value);
                }
            }
        }
        for (GraphRig *r : {&joinedRig, &plainRig}) {
            if (tc.fromMemory)
                r->graph.RedrawFromMemory(6000);
            else
                r->graph.DrawLiveGraph();
        }
        // Two null images compare equal, so canvases that were never drawn on would pass without
        // this. finish() is not called here: the redraw itself has to leave the picture complete.
        ASSERT_FALSE(plain.image().isNull());
        EXPECT_TRUE(joined.image() == plain.image()) << tc.name;
    }
}
