// The file view: one window of an opened log file drawn from the scroll position.
#include "operatorhands.h"
#include "graph/filegraph.h"
#include "graph/plotwidget.h"
#include "graphrig.h"
#include "logging/tools/logfileviewsource.h"
#include "platform/datetime.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Date serials count days, so seconds are divided by 86400. The tests use 36 s often because it is
// one hundredth of an hour, which is one unit across the one-hour window.
QString stamp(double secondsAfterStart) { return formatDateSerial(GraphRig::Start + secondsAfterStart / 86400.0); }

// A viewed file around a graph rig: the rig's graph in file mode, the file bar as plain values.
struct FileRig {
    // The source reaches the file bar through callbacks on this object's own fields: a test sets
    // barVisible and barValue before it draws, and reads barMax, barLarge and noteBoxHidden
    // afterwards. The callbacks hold this, so a FileRig must stay where it was built.
    explicit FileRig(const QString &text, int lastColumn = 1)
        : source(files, LogFileViewSource::Bar{[this] { return barVisible; }, [this] { return barValue; },
                                               [this](int max, int large) {
                                                   barMax = max;
                                                   barLarge = large;
                                               },
                                               [this] { ++noteBoxHidden; }}),
          drawer(r.graph, r.scale, r.host, source)
    {
        r.host.file = true;
        // The last column is an index counted from 0, so the default of 1 means two values in each
        // record.
        r.host.filePV = lastColumn;
        files.FileOpen = true;
        files.FilePVCount = lastColumn;
        files.FileVar[0] = true;
        files.setCurrentFile(text.toLatin1());
        // Zero stands for a window no drawing has set. A drawing puts a record's time here, and
        // the test without an open file expects the zero to remain.
        r.scale.GraphStart = 0;
    }
    std::vector<CanvasOp> lines(int column) const { return r.drawnIn(r.hue(column), CanvasOp::Line); }
    // Dots and lines of a column: one mark per plotted sample.
    size_t plotted(int column) const
    {
        // A trace begins with a dot and goes on with lines, so ten samples give one dot and nine
        // lines. Counting lines alone would miss the first sample.
        return r.drawnIn(r.hue(column), CanvasOp::Line).size() + r.drawnIn(r.hue(column), CanvasOp::Dot).size();
    }

    // Members are built in the order declared here: r and files must stay above source, and source
    // above drawer, because the constructor hands them on in that order.
    GraphRig r;
    LogFileState files;
    bool barVisible = false;
    // The -1 tells a bar that was never set from one that was set to 0.
    int barValue = 0, barMax = -1, barLarge = -1, noteBoxHidden = 0;
    LogFileViewSource source;
    FileGraphDrawer drawer;
};

// A record ends in CR LF. Text between asterisks in place of the values makes a note, which may
// hold line breaks of its own.
QString record(double seconds, const QString &values) { return stamp(seconds) + QLatin1Char(' ') + values + QStringLiteral("\r\n"); }

} // namespace

TEST(FileGraph, DrawsShownColumnsFromTheFirstRecordWithLabelAsNote)
{
    QString text = stamp(0) + QStringLiteral(" *Unit SN: A1\r\nUnits: C*\r\n\r\nTime AP RP\r\n\r\n");
    for (int i = 1; i <= 10; ++i)
        text += record(i * 36, QStringLiteral("%1 50.0").arg(10 + i));
    FileRig f(text);
    f.drawer.ScrollFileView();

    EXPECT_DOUBLE_EQ(f.r.state.scale.GraphStart, GraphRig::Start) << "the label block is the first record read";
    EXPECT_DOUBLE_EQ(f.r.state.scale.GraphEnd, GraphRig::Start + 1.0 / 24.0);
    EXPECT_EQ(f.plotted(0), 10u) << "every moving sample of the shown column";
    EXPECT_EQ(f.plotted(1), 0u) << "column 1 is not shown";
    const auto l = f.lines(0);
    ASSERT_EQ(l.size(), 9u);
    // Record 10 lies 360 s into the 3600 s window, so x is 10; its value is 10 + 10 = 20.
    EXPECT_NEAR(l.back().x2, 10.0, 1e-3);
    EXPECT_NEAR(l.back().y2, 20.0, 1e-3);

    const GraphNotes &n = f.r.graph.notes();
    // Note slots are counted from 1. The note is only the text between the asterisks, with its
    // line break kept; the column heading after it is left out.
    ASSERT_EQ(n.ndc, 1);
    EXPECT_EQ(n.NoteText[1], QStringLiteral("Unit SN: A1\r\nUnits: C"));
    EXPECT_TRUE(n.shpMessage[1].visible);
    EXPECT_FLOAT_EQ(static_cast<float>(n.shpMessage[1].Top), 99.5f);
    EXPECT_EQ(f.noteBoxHidden, 1);
    // The drawing flag and the host's busy count must both be released when the drawing ends.
    EXPECT_FALSE(f.drawer.FileDrawing);
    EXPECT_EQ(f.r.host.busyDepth, 0);
}

TEST(FileGraph, ThinningFollowsThePathSinceTheLastPlottedSample)
{
    // Samples 1 unit apart across (36 s on a one-hour window), flat.
    struct Case {
        const char *name;
        double resolution;
        QStringList values;
        size_t plotted;
    };
    // In the flat rows the path is just the distance across. With samples at x = 1 to 12 and a
    // limit of more than 5, x = 1 is plotted, then x = 7 after 6 units, and the next would be 13:
    // two in all. A limit of 5 or more would plot 1, 6 and 11. In the gap row the numbers stand at
    // 1 and 7, so the second is plotted only if the missing values do not move the point measured
    // from.
    const Case cases[] = {
        {"full resolution plots every moving sample", 1.0, {"10", "10", "10", "10"}, 4},
        {"lowest resolution needs more than 5 units of path", 0.0, {"10", "10", "10", "10", "10", "10", "10", "10", "10", "10", "10", "10"}, 2},
        {"gap of missing values measured from the last number", 0.0, {"10", "--.--", "--.--", "--.--", "--.--", "--.--", "10"}, 2},
    };
    for (const Case &c : cases) {
        QString text;
        for (int i = 0; i < c.values.size(); ++i)
            text += record((i + 1) * 36, c.values[i] + QStringLiteral(" 1"));
        FileRig f(text);
        f.r.scale.FileResolution = c.resolution;
        f.drawer.ScrollFileView();
        EXPECT_EQ(f.plotted(0), c.plotted) << c.name;
    }
}

TEST(FileGraph, SampleOnThePreviousOneAndTimeRunningBackwardsAreSkipped)
{
    // Record 3 repeats record 2 exactly; record 4 lies before record 3 and is dropped whole.
    const QString text = record(36, QStringLiteral("10 1")) + record(72, QStringLiteral("20 1")) +
        record(72, QStringLiteral("20 1")) + record(54, QStringLiteral("90 1")) + record(108, QStringLiteral("30 1"));
    FileRig f(text);
    // With both columns shown, the test can tell a record dropped whole from one that loses only
    // its first value. Column 1 is flat, so its three marks come from 36, 72 and 108 s.
    f.files.FileVar[1] = true;
    f.drawer.ScrollFileView();
    EXPECT_EQ(f.plotted(0), 3u);
    for (const CanvasOp &op : f.lines(0))
        EXPECT_NE(op.y2, 90.0f) << "the backward record draws nothing";
    EXPECT_EQ(f.plotted(1), 3u) << "the backward record ends before column 1 is reached";
}

TEST(FileGraph, StopsAtTheRightEdgeAndSetsTheBarSteps)
{
    QString text;
    // The values all have two digits, so the records are equally long and a position in the text
    // is proportional to time. The check from the middle of the bar depends on this.
    for (int i = 0; i <= 300; ++i) // five hours, one record a minute
        text += record(i * 60, QStringLiteral("%1 1").arg(20 + i % 7));
    FileRig f(text);
    f.files.FileSpanHours = 5;
    f.barVisible = true;
    f.barValue = 0;
    f.drawer.ScrollFileView();

    EXPECT_EQ(f.barMax, 16400) << "20000 - 20000 / (5 / 1) x 0.9";
    // One window is a fifth of the file, and a fifth of the bar's 20000 is 4000.
    EXPECT_EQ(f.barLarge, 4000);
    EXPECT_TRUE(f.r.graph.TraceAtRightEdge);
    // Filex is how far into the text the drawing has read. One hour of five needs about a fifth of
    // it, so half is a generous limit.
    EXPECT_LT(f.files.Filex, f.files.CurrentFile.size() / 2.0) << "records beyond the window are not read";
    // Minutes 0 to 60 are plotted, both edges included.
    EXPECT_EQ(f.plotted(0), 61u);

    // From the middle of the bar: the window starts at the first record at or after that text position.
    f.r.canvas.forget();
    // 10000 of 20000 is half the text, so the window starts 2.5 hours in. The tolerance of 0.05
    // hours is three records.
    f.barValue = 10000;
    f.drawer.ScrollFileView();
    EXPECT_NEAR((f.r.state.scale.GraphStart - GraphRig::Start) * 24.0, 2.5, 0.05);
}

TEST(FileGraph, FileWithoutValuesDrawsGridAndNotes)
{
    const QString text = record(0, QStringLiteral("*first*")) + record(36, QStringLiteral("--.-- --.--")) +
        record(72, QStringLiteral("*second\r\nline*"));
    FileRig f(text);
    f.drawer.ScrollFileView();
    EXPECT_EQ(f.r.canvas.clearCount(), 1) << "the grid, once";
    EXPECT_EQ(f.plotted(0), 0u);
    const GraphNotes &n = f.r.graph.notes();
    ASSERT_EQ(n.ndc, 2);
    EXPECT_EQ(n.NoteText[2], QStringLiteral("second\r\nline"));
    // 72 s of 3600 s is 2 units across, even though no value was plotted before the note.
    EXPECT_NEAR(n.shpMessage[2].Left, 2.0, 1e-3);
}

TEST(FileGraph, RepeatedDrawingsNeverRunOutOfNoteSlots)
{
    const QString text = record(0, QStringLiteral("*a*")) + record(36, QStringLiteral("*b*")) + record(72, QStringLiteral("*c*"));
    FileRig f(text);
    GraphNotes &n = f.r.graph.notes();
    // Only one slot is left for three notes, so the drawing has to start again from slot 1. The
    // last slot is checked below to have stayed empty.
    n.ndc = GraphNotes::MaxSlots - 1; // earlier drawings took nearly every slot
    f.drawer.ScrollFileView();
    ASSERT_EQ(n.ndc, 3) << "the earlier drawings' slots were given back";
    EXPECT_EQ(n.NoteText[1], QStringLiteral("a"));
    EXPECT_EQ(n.NoteText[3], QStringLiteral("c"));
    EXPECT_TRUE(n.shpMessage[3].visible);
    EXPECT_TRUE(n.NoteText[GraphNotes::MaxSlots].isEmpty());

    // Now there is room, so the second drawing takes slots 4 to 6 and hides the markers of 1 to 3
    // instead of using them again.
    f.drawer.ScrollFileView();
    EXPECT_EQ(n.ndc, 6) << "each drawing takes new slots";
    EXPECT_FALSE(n.shpMessage[1].visible) << "the previous drawing's markers are hidden";
}

TEST(FileGraph, NothingHappensWithoutAnOpenFile)
{
    FileRig f(record(36, QStringLiteral("10 1")));
    f.files.FileOpen = false;
    f.drawer.ScrollFileView();
    EXPECT_TRUE(f.r.canvas.ops().empty());
    EXPECT_EQ(f.r.state.scale.GraphStart, 0);
}

// The label block's marker stands at the window's start, where the "100" of the left axis is; a note
// at the window's end meets the right axis's "100". Each marker is painted, and hit, beside the label.
TEST(FileGraph, NoteMarkersStandClearOfTheAxisLabels)
{
    for (const QSize size : {QSize(400, 210), QSize(760, 400)}) {
        QString text = stamp(0) + QStringLiteral(" *Unit SN: A1\r\nUnits: C*\r\n\r\nTime AP RP\r\n\r\n");
        for (int i = 1; i <= 10; ++i)
            text += record(i * 300, QStringLiteral("50.0 50.0"));
        // 3560 s is 98.9 units across, close enough to the right edge for the marker to meet the
        // label there.
        text += stamp(3560) + QStringLiteral(" *door opened*\r\n") + record(3600, QStringLiteral("50.0 50.0"));
        FileRig f(text);
        // The right axis must end at 100 so that its top label is as wide as the left one's.
        f.r.scale.RHLower = 0;
        f.r.scale.RHUpper = 100;
        f.r.scale.DarkColor = 0xBFBFBC; // the grid apart from the labels' black
        f.r.scale.LightColor = 0xEFEFF2;
        PlotWidget w;
        w.resize(size);
        w.setGraph(&f.r.graph);
        f.drawer.ScrollFileView();
        const GraphNotes &n = f.r.graph.notes();
        ASSERT_EQ(n.ndc, 2);
        ASSERT_LT(n.shpMessage[1].Left, 1.0);
        ASSERT_GT(n.shpMessage[2].Left, 98.0);

        const QImage &picture = w.canvas().image();
        const QImage shot = w.grab().toImage();
        // The two images are compared pixel by pixel, which needs equal sizes. The canvas image
        // has no markers and the grab has them, so the pixels that differ are the markers.
        ASSERT_EQ(shot.size(), picture.size());
        // In the top band: the labels' ink, and what the markers put over the picture, per half.
        const int band = size.height() / 8;
        const QRgb ink = PainterCanvas::argbOf(0x000000);
        // Both start as null rectangles, and uniting one with a pixel gives that pixel. Each grows
        // into the bounding box of what was found in its half.
        QRect labels[2], markers[2];
        for (int y = 0; y < band; ++y)
            for (int x = 0; x < size.width(); ++x) {
                const int half = x < size.width() / 2 ? 0 : 1;
                if (picture.pixel(x, y) == ink)
                    labels[half] |= QRect(x, y, 1, 1);
                if (shot.pixel(x, y) != picture.pixel(x, y)) {
                    markers[half] |= QRect(x, y, 1, 1);
                    EXPECT_NE(picture.pixel(x, y), ink) << "a marker covers label ink at " << x << "," << y << " on "
                                                        << size.width() << "x" << size.height();
                }
            }
        for (int half : {0, 1}) {
            SCOPED_TRACE(half == 0 ? "left" : "right");
            ASSERT_FALSE(labels[half].isEmpty()) << "the axis's 100 is drawn";
            ASSERT_GE(markers[half].width(), PlotWidget::MarkerSize - 1) << "the marker is painted whole";
            EXPECT_FALSE(markers[half].intersects(labels[half]))
                << "marker " << markers[half].x() << ".." << markers[half].right() << ", label " << labels[half].x()
                << ".." << labels[half].right();
        }
        // QRect::right() is the last column inside the rectangle, so strictly greater means no
        // shared column. For a label ending at column 30 the marker may begin at 31 to 33.
        EXPECT_GT(markers[0].left(), labels[0].right());
        EXPECT_LT(markers[1].right(), labels[1].left());
        // Near its note's moment still: beside the label, not further.
        EXPECT_LE(markers[0].left(), labels[0].right() + 3);
        EXPECT_GE(markers[1].right(), labels[1].left() - 3);

        // Where it is seen is where the mouse finds it.
        QSignalSpy clicked(&w, &PlotWidget::markerClicked);
        // The click goes to the middle of the painted pixels, not to a position worked out from
        // the note, so painting and hit testing are held to the same place. The signal carries the
        // note's slot number.
        hands::clickAt(&w, Qt::LeftButton, Qt::NoModifier, markers[0].center());
        hands::clickAt(&w, Qt::LeftButton, Qt::NoModifier, markers[1].center());
        ASSERT_EQ(clicked.count(), 2);
        EXPECT_EQ(clicked.at(0).at(0).toInt(), 1);
        EXPECT_EQ(clicked.at(1).at(0).toInt(), 2);
    }
}
