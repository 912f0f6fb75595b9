/*
 * Lays out the profile graph as plain lists of lines, labels and icons, then paints these lists.
 * The layout works in a square of 0 to 100 units both ways with a margin around it, and
 * ProfileToPixel turns units into pixels, so one drawing fits targets of different sizes.
 * LayoutProfile starts from the axes and adds the segments, and RenderProfile paints the result
 * into an image. LayoutPrintLegend searches a painted image for the curves' colours and returns
 * texts and leader lines in the form PaintProfile takes as its extras.
 */
#include "program/programgraph.h"
#include "platform/uistyle.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace kv {

namespace {

// The visible area in units: x runs from -4 to 104, and y from 104 at the top down to -2. The
// negative height makes y grow upwards.
constexpr double PicLeft = -4, PicWidth = 108, PicTop = 104, PicHeight = -106;
constexpr quint32 LeftGridColour = 0xDFDFDF;
constexpr quint32 RightGridColour = 0xFFDBB7;

void addScale(ProfileDrawing &d, float lower, float upper, bool grid, quint32 gridColour, bool right)
{
    const float span = upper - lower;
    // A span of zero or NaN fails both tests; the division below would give no usable position.
    if (!(span > 0) && !(span < 0))
        return;
    const int step = span > 30 ? 5 : 1;
    int v = int(std::lround(lower));
    // guard bounds the number of labels on an extreme scale.
    for (int guard = 0; v <= upper && guard < 10000; v += step, ++guard) {
        // A scale from -10 to 90 has a span of 100 and steps of 5; its value 0 lands at y = 10.
        const double y = (v - lower) / span * 100.0;
        if (grid)
            d.axisLines.push_back({QPointF(0, y), QPointF(100, y), gridColour, Qt::SolidLine});
        ProfileText t;
        const QString num = QString::number(v);
        if (right) {
            t.text = num.startsWith(QLatin1Char('1')) ? num : QLatin1Char(' ') + num;
            t.at = QPointF(100, y);
        } else {
            t.text = num + QLatin1Char(' ');
            t.at = QPointF(0, y);
            t.alignRight = true;
        }
        t.bgr = FrameColour;
        d.axisTexts.push_back(t);
        if (v == 0)
            d.axisLines.push_back({QPointF(0, y), QPointF(100, y), FrameColour, Qt::SolidLine});
    }
}

} // namespace

void LayoutProfileAxes(ProfileDrawing &d, const ProfileScales &sc)
{
    addScale(d, sc.LeftLower, sc.LeftUpper, sc.gridLeft, LeftGridColour, false);
    addScale(d, sc.RightLower, sc.RightUpper, sc.gridRight, RightGridColour, true);
    // The frame comes last, so that it is painted over grid lines lying on the border.
    const QPointF c00(0, 0), c01(0, 100), c11(100, 100), c10(100, 0);
    for (auto [a, b] : {std::pair{c00, c01}, std::pair{c01, c11}, std::pair{c11, c10}, std::pair{c10, c00}})
        d.axisLines.push_back({a, b, FrameColour, Qt::SolidLine});
}

ProfileDrawing LayoutProfile(const ProgramModel &m, float totalSeconds, quint32 ch2SlotColour, const ProfileScales &sc)
{
    ProfileDrawing d;
    LayoutProfileAxes(d, sc);
    d.drawn = true;
    d.visited = ProfileWalk(m.Start, m.From, m.To, m.SegmentCount);
    const int S = m.Start, F = m.From, T = m.To;
    const int L = std::min(m.SegmentCount, MaxProgramSegments) - 1;
    auto at = [](const auto &arr, int i) { return arr[size_t(std::clamp(i, 0, MaxProgramSegments - 1))]; };
    double x0 = 0;
    // Segments are laid side by side in walk order, x0 carrying the right edge of one over to the
    // next. Of 7200 seconds in total, a segment of 1800 has w = 0.25 and takes 25 units. With a
    // total of 0 the widths are all 0.
    for (int i : d.visited) {
        const double w = totalSeconds != 0 ? at(m.SegDuration, i) / totalSeconds : 0.0;
        d.segLabels.push_back({i, x0, w * 101, TwoDigits(i), false, 0xFFFFFF});
        // Hold and standby share one icon; when both are set, its text is the standby one.
        if (at(m.HoldForControl, i) || at(m.GoToStandby, i))
            d.holdIcons.push_back(
                {i, x0, at(m.GoToStandby, i) ? QStringLiteral("Standby Mode") : QStringLiteral("Hold For Control")});
        if (at(m.ProgramChange, i) != 0)
            d.pcbIcons.push_back({i, x0,
                                  QStringLiteral("Segment ") + QString::number(i) + QStringLiteral(" Program Change ") +
                                      ProgramChangeText(at(m.ProgramChange, i))});
        d.durLabels.push_back({i, x0, w * 101, DurationText(at(m.SegDuration, i)), false, 0xFFFFFF});
        const double x1 = x0 + w * 100;
        // i is not clamped here as it is in at(), so the walk must give valid segment numbers.
        d.SegEndX[size_t(i)] = float(x1);
        d.lines.push_back({QPointF(x1, 100), QPointF(x1, 0), FrameColour, Qt::DashDotLine});
        // Overwritten for each segment: after the loop it is the last visited one's colour, and
        // that is what LayoutPrintLegend looks for.
        d.Ch2Colour = at(m.SegmentMode, i) == 5 ? WaterLineColour : ch2SlotColour;

        // Draws both channels from a's set point at the segment's left edge to b's at its right
        // edge; with a equal to b the lines are level.
        auto ramp = [&](int a, int b, Qt::PenStyle style) {
            d.lines.push_back({QPointF(x0, sc.ToLeftScale(at(m.AirSP, a))), QPointF(x1, sc.ToLeftScale(at(m.AirSP, b))),
                               AirLineColour, style});
            d.lines.push_back({QPointF(x0, sc.ToRightScale(at(m.Ch2SP, a))),
                               QPointF(x1, sc.ToRightScale(at(m.Ch2SP, b))), d.Ch2Colour, style});
        };
        const int prev = i == 0 ? L : i - 1;
        if (i == S) {
            ramp(i, i, Qt::DotLine);
            if (F < T)
                ramp(prev, i, Qt::SolidLine);
        }
        // With S = 0, F = 3 and T = 1, segment 0 gets just its dotted level from above. Segment 1
        // is reached dotted from 0 and solid from 3, the jump back, and segments 2 and 3 get solid
        // lines from the one before.
        if (i == 0 && (F < T || S > F)) {
            ramp(L, 0, S > F ? Qt::DotLine : Qt::SolidLine);
            if (T == 0)
                ramp(F, 0, Qt::SolidLine);
        } else if (i == T) {
            if (T <= F && i > 0)
                ramp(i - 1, i, Qt::DotLine);
            ramp(F, i, Qt::SolidLine);
        } else if (i == 0) {
            // nothing more
        } else if (!(i == S && (F < i || T >= i))) {
            // For the start segment this is reached only when T < S <= F, where the loop comes
            // back through it: S = 2, T = 1, F = 3 adds the line from 1 to 2.
            ramp(i - 1, i, Qt::SolidLine);
        }
        x0 = x1;
    }
    for (ProfileLabel &l : d.segLabels) {
        if (l.segment >= T && l.segment <= F) {
            l.opaque = true;
            l.back = LoopLabelColour;
        }
    }
    // A second pass after the loop's colour, so the start segment keeps its own colour when it
    // lies inside the loop.
    for (ProfileLabel &l : d.segLabels) {
        if (l.segment == S) {
            l.opaque = true;
            l.back = StartLabelColour;
        }
    }
    return d;
}

// In a target 1080 pixels wide, x = 0 lies 40 pixels from the left edge and x = 100 lies at 1040.
QPointF ProfileToPixel(const QRectF &target, double x, double y)
{
    return QPointF(target.left() + (x - PicLeft) / PicWidth * target.width(),
                   target.top() + (y - PicTop) / PicHeight * target.height());
}

// The reverse of ProfileToPixel for x; the target's width must not be 0. Pixel 580 of 1080 gives
// 54.
double ProfileXOfPixel(const QRectF &target, double px)
{
    return PicLeft + (px - target.left()) / target.width() * PicWidth;
}

void PaintProfile(QPainter &p, const QRectF &target, const ProfileDrawing &d, double scrollX,
                  const std::vector<ProfileText> &extra, const std::vector<ProfileLine> &extraLines)
{
    p.save();
    // Without smoothing the lines keep their exact colours, which LayoutPrintLegend compares pixel
    // by pixel.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.fillRect(target, Qt::white);
    auto px = [&](const QPointF &q) { return ProfileToPixel(target, q.x(), q.y()); };
    auto drawLine = [&](const ProfileLine &l) {
        p.setPen(QPen(colorFromBgr(l.bgr), 1, l.style));
        p.drawLine(px(l.a), px(l.b));
    };
    auto drawText = [&](const ProfileText &t, double points) {
        p.setFont(sansFont(points));
        const QFontMetricsF fm(p.font());
        QPointF q = px(t.at);
        // Lifts the text by nearly half its height, so that its middle sits about level with its
        // value.
        q.ry() -= 0.45 * fm.height();
        if (t.alignRight)
            q.rx() -= fm.horizontalAdvance(t.text);
        p.setPen(colorFromBgr(t.bgr));
        p.drawText(QRectF(q, QSizeF(fm.horizontalAdvance(t.text) + 2, fm.height())), Qt::AlignLeft | Qt::AlignTop,
                   t.text);
    };
    for (const ProfileLine &l : d.axisLines)
        drawLine(l);
    for (const ProfileText &t : d.axisTexts)
        drawText(t, 8);
    if (d.drawn) {
        for (const ProfileLine &l : d.lines)
            drawLine(l);
        auto drawLabel = [&](const ProfileLabel &l, double top, double points) {
            p.setFont(sansFont(points));
            const QFontMetricsF fm(p.font());
            const QPointF a = px(QPointF(l.left, top));
            const QPointF b = px(QPointF(l.left + l.width, top));
            const QRectF r(a, QSizeF(std::max(0.0, b.x() - a.x()), fm.height()));
            if (l.opaque)
                p.fillRect(r, colorFromBgr(l.back));
            p.setPen(Qt::black);
            p.drawText(r, Qt::AlignLeft | Qt::AlignTop, l.caption);
        };
        for (const ProfileLabel &l : d.segLabels)
            drawLabel(l, 99.5, 7);
        // The segments' times in the axis texts' size: smaller, they are a few pixels high.
        for (const ProfileLabel &l : d.durLabels)
            drawLabel(l, 3, 8);
        p.setPen(Qt::black);
        for (const ProfileIcon &i : d.holdIcons) {
            const QPointF c = px(QPointF(i.left, 102));
            p.setBrush(QColor(255, 200, 0));
            p.drawEllipse(QRectF(c.x(), c.y(), 8, 8));
        }
        for (const ProfileIcon &i : d.pcbIcons) {
            const QPointF c = px(QPointF(i.left, 102));
            p.setBrush(QColor(0, 160, 0));
            // Set 10 pixels to the right, so it stands beside a hold icon of the same segment.
            // Icon sizes are in pixels and do not grow with the target.
            p.drawRect(QRectF(c.x() + 10, c.y(), 7, 7));
        }
        p.setBrush(Qt::NoBrush);
    }
    // A position outside the visible x range hides the scroll line.
    if (scrollX > -4 && scrollX < 104) {
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(px(QPointF(scrollX, 100)), px(QPointF(scrollX, 0)));
    }
    for (const ProfileLine &l : extraLines)
        drawLine(l);
    // These texts hang down from their point, without the lift or right alignment of the axis
    // texts; the legend's offsets count on that.
    for (const ProfileText &t : extra) {
        p.setFont(sansFont(8));
        const QFontMetricsF fm(p.font());
        p.setPen(colorFromBgr(t.bgr));
        p.drawText(QRectF(px(t.at), QSizeF(fm.horizontalAdvance(t.text) + 2, fm.height())),
                   Qt::AlignLeft | Qt::AlignTop, t.text);
    }
    p.restore();
}

QImage RenderProfile(const QSize &size, const ProfileDrawing &d, double scrollX, const std::vector<ProfileText> &extra,
                     const std::vector<ProfileLine> &extraLines)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    PaintProfile(p, QRectF(QPointF(0, 0), QSizeF(size)), d, scrollX, extra, extraLines);
    // The painter has to let go of the image before it is returned.
    p.end();
    return img;
}

ProfileLegend LayoutPrintLegend(const QImage &painted, const ProfileDrawing &d, bool twoTemperature,
                                const std::function<bool()> &stop)
{
    ProfileLegend out;
    if (painted.isNull())
        return out;
    const QString air = QStringLiteral("Air Set Point");
    const QString ch2 = twoTemperature ? QStringLiteral("Water Set Point") : QStringLiteral("Rh Set Point");
    const QRectF target(QPointF(0, 0), QSizeF(painted.size()));
    const QFontMetricsF fm(sansFont(8));
    const double unitsPerPxX = PicWidth / target.width();
    const double unitsPerPxY = -PicHeight / target.height();
    // In an image 1080 pixels wide a pixel is 0.1 unit, so a text 120 pixels wide puts x at 88.
    const double x = 100 - fm.horizontalAdvance(ch2 + QStringLiteral("   ")) * unitsPerPxX;
    const double textHeight = fm.height() * unitsPerPxY;
    const QRgb red = colorFromBgr(AirLineColour).rgb();
    const QRgb ch2Rgb = colorFromBgr(d.Ch2Colour).rgb();
    // Goes down one column at x, from y = 100 to -10 in steps of 0.1, and carries on after a hit,
    // as the other curve may lie lower. stop is asked before each sample, and what was found so
    // far is kept.
    for (int step = 0; step <= 1100; ++step) {
        if (stop && stop())
            break;
        const double y = 100 - step * 0.1;
        const QPointF pix = ProfileToPixel(target, x, y);
        const int ix = int(pix.x()), iy = int(pix.y());
        if (ix < 0 || iy < 0 || ix >= painted.width() || iy >= painted.height())
            continue;
        // Alpha is set to full on both sides, so only the colour itself is compared.
        const QRgb c = painted.pixel(ix, iy) | 0xFF000000u;
        const bool isAir = c == (red | 0xFF000000u);
        const bool isCh2 = c == (ch2Rgb | 0xFF000000u);
        if (!isAir && !isCh2)
            continue;
        // PaintProfile puts the text's top at this point, so 1.5 heights up leaves half a height
        // between the text and the curve.
        out.texts.push_back({QPointF(x, y + 1.5 * textHeight), isAir ? air : ch2, 0x000000, false});
        out.leaders.push_back({QPointF(x, y), QPointF(x + 1, y + 0.6 * textHeight), 0x000000, Qt::SolidLine});
    }
    return out;
}

} // namespace kv
