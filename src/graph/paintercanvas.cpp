#include "graph/paintercanvas.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {
constexpr double kPixelLimit = 1e9; // keeps far-off coordinates inside integer range
constexpr int kDotsPerMeter96 = 3780; // 96 dpi, so point sizes come out as on the screen
constexpr double kMinFontSize = 1.0;
constexpr double kMaxFontSize = 1000.0;


bool finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

// Liang-Barsky against [xmin, xmax] x [ymin, ymax]; false when nothing of the segment is inside.
bool clipSegment(double &x1, double &y1, double &x2, double &y2, double xmin, double ymin, double xmax, double ymax)
{
    const double dx = x2 - x1, dy = y2 - y1;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - xmin, xmax - x1, y1 - ymin, ymax - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0) {
            if (r > t1)
                return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0)
                return false;
            t1 = std::min(t1, r);
        }
    }
    const double ox = x1, oy = y1;
    x1 = ox + t0 * dx;
    y1 = oy + t0 * dy;
    x2 = ox + t1 * dx;
    y2 = oy + t1 * dy;
    return true;
}

// `rows` pixels down from p, one row `stride` pixels below the last. Four rows a step, and the
// last four written whatever is left over (some twice, in the same colour): noisy data gives
// spans tens of rows tall in every column of every trace, and a loop for the leftover rows would
// cost a mispredicted jump a column.
inline void fillColumn(quint32 *p, int rows, qsizetype stride, quint32 argb)
{
    if (rows < 4) {
        p[0] = argb;
        if (rows > 1)
            p[stride] = argb;
        if (rows > 2)
            p[2 * stride] = argb;
        return;
    }
    quint32 *const last = p + (rows - 4) * stride;
    for (; p < last; p += 4 * stride) {
        p[0] = argb;
        p[stride] = argb;
        p[2 * stride] = argb;
        p[3 * stride] = argb;
    }
    last[0] = argb;
    last[stride] = argb;
    last[2 * stride] = argb;
    last[3 * stride] = argb;
}

} // namespace

PainterCanvas::PainterCanvas() = default;

PainterCanvas::~PainterCanvas()
{
    endPainter();
}

quint32 PainterCanvas::argbOf(quint32 bgr)
{
    const quint32 r = bgr & 0xFFu, g = (bgr >> 8) & 0xFFu, b = (bgr >> 16) & 0xFFu;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

void PainterCanvas::resize(const QSize &size)
{
    endPainter();
    const int w = std::max(0, size.width()), h = std::max(0, size.height());
    if (w == 0 || h == 0) {
        m_image = QImage();
    } else {
        m_image = QImage(w, h, QImage::Format_RGB32);
        m_image.setDotsPerMeterX(kDotsPerMeter96);
        m_image.setDotsPerMeterY(kDotsPerMeter96);
        m_image.fill(0xFFFFFFFFu);
    }
    m_textRects.clear();
    m_w = m_image.isNull() ? 0 : w;
    m_h = m_image.isNull() ? 0 : h;
    m_sx = m_w / 100.0;
    m_sy = m_h / 105.0;
    m_span.open = false;
    m_bits = nullptr;
    m_active = false;
    m_metrics.reset();
}

void PainterCanvas::begin()
{
    if (m_active)
        return;
    if (m_sizeSource) {
        const QSize want = m_sizeSource();
        if (want != m_image.size() && !(m_image.isNull() && (want.width() <= 0 || want.height() <= 0)))
            resize(want);
    }
    // Taken afresh each drawing: bits() detaches the picture from any copy handed out since.
    m_bits = m_image.isNull() ? nullptr : reinterpret_cast<quint32 *>(m_image.bits());
    m_stride = m_image.isNull() ? 0 : m_image.bytesPerLine() / 4;
    m_active = true;
}

void PainterCanvas::endPainter()
{
    if (m_painter) {
        m_painter->end();
        m_painter.reset();
    }
}

void PainterCanvas::finish()
{
    flushRun();
    endPainter();
    m_active = false;
    if (m_changed)
        m_changed();
}

inline qint64 PainterCanvas::pixelX(double x) const { return floorPixel(x * m_sx); }
inline qint64 PainterCanvas::pixelY(double y) const { return floorPixel((101.0 - y) * m_sy); }
int PainterCanvas::toPixelX(double x) const { return static_cast<int>(pixelX(x)); }
int PainterCanvas::toPixelY(double y) const { return static_cast<int>(pixelY(y)); }

double PainterCanvas::unitsPerPixelX() const { return m_w > 0 ? 100.0 / m_w : 0.0; }
double PainterCanvas::unitsPerPixelY() const { return m_h > 0 ? 105.0 / m_h : 0.0; }

void PainterCanvas::clear()
{
    begin();
    endPainter();
    m_span.open = false;
    m_textRects.clear();
    if (!m_image.isNull())
        m_image.fill(0xFFFFFFFFu);
    m_bits = m_image.isNull() ? nullptr : reinterpret_cast<quint32 *>(m_image.bits());
}

void PainterCanvas::stamp(qint64 x, qint64 y, int width, quint32 argb)
{
    if (width == 1) {
        if (x >= 0 && x < m_w && y >= 0 && y < m_h)
            m_bits[y * m_stride + x] = argb;
        return;
    }
    for (int dy = 0; dy < width; ++dy) {
        const qint64 yy = y + dy;
        if (yy < 0 || yy >= m_h)
            continue;
        for (int dx = 0; dx < width; ++dx) {
            const qint64 xx = x + dx;
            if (xx >= 0 && xx < m_w)
                m_bits[yy * m_stride + xx] = argb;
        }
    }
}

// Stamps at (x, ya..yb): a column m_width pixels wide.
void PainterCanvas::vertical(qint64 x, qint64 ya, qint64 yb)
{
    const qint64 lo = std::max<qint64>(std::min(ya, yb), 0);
    const qint64 hi = std::min<qint64>(std::max(ya, yb) + m_width - 1, m_h - 1);
    const qint64 x0 = std::max<qint64>(x, 0), x1 = std::min<qint64>(x + m_width - 1, m_w - 1);
    if (lo > hi || x0 > x1)
        return;
    const quint32 argb = m_argb;
    const qsizetype stride = m_stride;
    for (qint64 xx = x0; xx <= x1; ++xx)
        fillColumn(m_bits + lo * stride + xx, static_cast<int>(hi - lo + 1), stride, argb);
}

void PainterCanvas::horizontal(qint64 xa, qint64 xb, qint64 y)
{
    const qint64 lo = std::max<qint64>(std::min(xa, xb), 0);
    const qint64 hi = std::min<qint64>(std::max(xa, xb) + m_width - 1, m_w - 1);
    const qint64 y0 = std::max<qint64>(y, 0), y1 = std::min<qint64>(y + m_width - 1, m_h - 1);
    if (lo > hi || y0 > y1)
        return;
    for (qint64 yy = y0; yy <= y1; ++yy)
        std::fill(m_bits + yy * m_stride + lo, m_bits + yy * m_stride + hi + 1, m_argb);
}

void PainterCanvas::useBatch(quint32 argb, int width)
{
    if (argb != m_argb || width != m_width) {
        flushRun();
        m_argb = argb;
        m_width = width;
    }
}

void PainterCanvas::flushRun()
{
    if (!m_span.open)
        return;
    m_span.open = false;
    if (m_bits)
        vertical(m_span.x, m_span.lo, m_span.hi);
}

inline void PainterCanvas::addSpan(qint64 x, qint64 lo, qint64 hi)
{
    if (!m_merge) {
        vertical(x, lo, hi);
        return;
    }
    if (x + m_width - 1 < 0 || x >= m_w)
        return;
    // Rows beyond the picture fold onto its edges; the visible rows stay as they are.
    const int l = static_cast<int>(std::clamp<qint64>(lo, -m_width, m_h));
    const int h = static_cast<int>(std::clamp<qint64>(hi, -m_width, m_h));
    const int c = static_cast<int>(x);
    // Touching or overlapping spans of one column make one span.
    if (m_span.open && m_span.x == c && l <= m_span.hi + 1 && h + 1 >= m_span.lo) {
        m_span.lo = std::min(m_span.lo, l);
        m_span.hi = std::max(m_span.hi, h);
        return;
    }
    flushRun();
    m_span = Span{true, c, l, h};
}

// A steep line has one contiguous span per column: row i (0..|dy|) lies in column
// round(i * |dx| / |dy|), halves rounded up. The spans come from that rule in closed form, so a
// steep line costs one step per column rather than one per pixel.
inline void PainterCanvas::steep(qint64 x1, qint64 y1, qint64 x2, qint64 y2)
{
    const qint64 adx = std::llabs(x2 - x1), ady = std::llabs(y2 - y1);
    const qint64 sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    if (adx == 1 && m_merge) { // the common case in dense data, without the divisions
        const qint64 split = (ady + 1) / 2;
        const qint64 ya = y1 + sy * (split - 1);
        addSpan(x1, std::min(y1, ya), std::max(y1, ya));
        const qint64 yb = y1 + sy * split;
        addSpan(x2, std::min(yb, y2), std::max(yb, y2));
        return;
    }
    auto firstRow = [&](qint64 j) { // smallest i with round(i * adx / ady) >= j
        if (j == 0)
            return qint64(0);
        const qint64 num = ady * (2 * j - 1), den = 2 * adx;
        return (num + den - 1) / den;
    };
    qint64 start = 0;
    for (qint64 j = 0; j <= adx; ++j) {
        const qint64 end = j == adx ? ady : firstRow(j + 1) - 1;
        const qint64 ya = y1 + sy * start, yb = y1 + sy * end;
        addSpan(x1 + sx * j, std::min(ya, yb), std::max(ya, yb));
        start = end + 1;
    }
}

void PainterCanvas::bresenham(qint64 x1, qint64 y1, qint64 x2, qint64 y2)
{
    const qint64 dx = std::llabs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const qint64 dy = -std::llabs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    qint64 err = dx + dy;
    const bool inside = std::min(x1, x2) >= 0 && std::max(x1, x2) + m_width <= m_w && std::min(y1, y2) >= 0
        && std::max(y1, y2) + m_width <= m_h;
    if (inside && m_width == 1) {
        quint32 *p = m_bits + y1 * m_stride + x1;
        const qsizetype stepY = sy * m_stride;
        for (;;) {
            *p = m_argb;
            if (x1 == x2 && y1 == y2)
                break;
            const qint64 e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x1 += sx;
                p += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y1 += sy;
                p += stepY;
            }
        }
        return;
    }
    for (;;) {
        stamp(x1, y1, m_width, m_argb);
        if (x1 == x2 && y1 == y2)
            break;
        const qint64 e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

void PainterCanvas::segment(qint64 x1, qint64 y1, qint64 x2, qint64 y2)
{
    if (x1 != x2 && y1 != y2) {
        const qint64 xmin = -2, ymin = -2, xmax = m_w + 1, ymax = m_h + 1;
        auto inside = [&](qint64 x, qint64 y) { return x >= xmin && x <= xmax && y >= ymin && y <= ymax; };
        if (!inside(x1, y1) || !inside(x2, y2)) {
            double fx1 = static_cast<double>(x1), fy1 = static_cast<double>(y1);
            double fx2 = static_cast<double>(x2), fy2 = static_cast<double>(y2);
            if (!clipSegment(fx1, fy1, fx2, fy2, double(xmin), double(ymin), double(xmax), double(ymax)))
                return;
            x1 = std::llround(fx1);
            y1 = std::llround(fy1);
            x2 = std::llround(fx2);
            y2 = std::llround(fy2);
        }
    }
    if (x1 == x2) {
        addSpan(x1, std::min(y1, y2), std::max(y1, y2));
    } else if (y1 == y2) {
        if (y1 + m_width - 1 >= 0 && y1 < m_h)
            horizontal(x1, x2, y1);
    } else if (std::llabs(y2 - y1) > std::llabs(x2 - x1)) {
        steep(x1, y1, x2, y2);
    } else {
        bresenham(x1, y1, x2, y2);
    }
}

void PainterCanvas::line(double x1, double y1, double x2, double y2, quint32 bgr)
{
    if (!finite(x1, y1) || !finite(x2, y2))
        return;
    begin();
    if (!m_bits)
        return;
    useBatch(argbOf(bgr), drawWidth());
    segment(pixelX(x1), pixelY(y1), pixelX(x2), pixelY(y2));
}

void PainterCanvas::polyline(const QPointF *points, qsizetype count, quint32 bgr)
{
    if (count < 2)
        return;
    begin();
    if (!m_bits)
        return;
    useBatch(argbOf(bgr), drawWidth());
    bool havePrev = finite(points[0].x(), points[0].y());
    qint64 px = havePrev ? pixelX(points[0].x()) : 0, py = havePrev ? pixelY(points[0].y()) : 0;
    for (qsizetype i = 1; i < count; ++i) {
        const QPointF &p = points[i];
        if (!finite(p.x(), p.y())) {
            havePrev = false;
            continue;
        }
        const qint64 nx = pixelX(p.x());
        if (havePrev && nx == px && m_merge) {
            // Dense data puts many points in one column. Their segments join into one span from
            // the highest to the lowest point, and rows fall as values rise, so only the
            // extremes and the last point need a row.
            double yMin = p.y(), yMax = p.y(), yLast = p.y();
            // Away from the clamped edges, a point is in the column when x * m_sx lies in
            // [px, px + 1): the same test as pixelX(x) == px without the rounding.
            const bool plainColumn = px > -kPixelLimit + 1 && px < kPixelLimit - 1;
            const double colLo = static_cast<double>(px), colHi = static_cast<double>(px + 1);
            qsizetype j = i + 1;
            for (; j < count; ++j) {
                const double qx = points[j].x(), qy = points[j].y();
                if (!finite(qx, qy))
                    break;
                const double v = qx * m_sx;
                if (plainColumn ? !(v >= colLo && v < colHi) : pixelX(qx) != px)
                    break;
                yMin = std::min(yMin, qy);
                yMax = std::max(yMax, qy);
                yLast = qy;
            }
            addSpan(px, std::min(py, pixelY(yMax)), std::max(py, pixelY(yMin)));
            py = pixelY(yLast);
            i = j - 1;
            continue;
        }
        const qint64 ny = pixelY(p.y());
        if (havePrev)
            segment(px, py, nx, ny);
        px = nx;
        py = ny;
        havePrev = true;
    }
}

bool PainterCanvas::pixelMap(PixelMap &map)
{
    begin();
    if (!m_bits || !m_merge)
        return false;
    map.sx = m_sx;
    map.sy = m_sy;
    return true;
}

void PainterCanvas::polylinePixels(const qint32 *xy, qsizetype count, quint32 bgr)
{
    if (count < 2)
        return;
    begin();
    if (!m_bits)
        return;
    useBatch(argbOf(bgr), drawWidth());
    // Dense traces hand over a few points a column, each column next to the last. Their spans
    // are gathered here in registers and written straight into the picture; the span kept
    // between calls is taken over first and given back for anything else.
    const int w = m_width, width = m_w, height = m_h;
    const quint32 argb = m_argb;
    const qsizetype stride = m_stride;
    quint32 *const bits = m_bits;
    bool open = m_span.open;
    int sx = m_span.x, slo = m_span.lo, shi = m_span.hi;
    auto write = [&] {
        if (w != 1) {
            vertical(sx, slo, shi);
            return;
        }
        // addSpan() kept the column inside the picture and the rows within one of its edges.
        const int lo = std::max(slo, 0), hi = std::min(shi, height - 1);
        if (lo > hi)
            return;
        fillColumn(bits + lo * stride + sx, hi - lo + 1, stride, argb);
    };
    // addSpan() with the span in registers.
    auto span = [&](qint32 x, qint32 lo, qint32 hi) {
        if (x + w - 1 < 0 || x >= width)
            return;
        const int l = std::clamp(lo, -w, height), h = std::clamp(hi, -w, height);
        if (open && sx == x && l <= shi + 1 && h + 1 >= slo) {
            slo = std::min(slo, l);
            shi = std::max(shi, h);
            return;
        }
        if (open)
            write();
        open = true;
        sx = x;
        slo = l;
        shi = h;
    };
    // Inside the box segment() clips to, so a step to the next column is never clipped.
    auto near = [&](qint32 x, qint32 y) { return x >= -2 && x <= width + 1 && y >= -2 && y <= height + 1; };
    bool havePrev = xy[0] != PixelMap::Gap;
    qint32 px = xy[0], py = xy[1];
    for (qsizetype i = 1; i < count; ++i) {
        const qint32 nx = xy[2 * i], ny = xy[2 * i + 1];
        if (nx == PixelMap::Gap) {
            havePrev = false;
            continue;
        }
        if (havePrev && nx == px) {
            // Points in one column join into one span; only its extreme rows and the last
            // point's row count.
            qint32 lo = std::min(py, ny), hi = std::max(py, ny);
            qsizetype j = i + 1;
            for (; j < count && xy[2 * j] == nx; ++j) {
                const qint32 r = xy[2 * j + 1];
                lo = std::min(lo, r);
                hi = std::max(hi, r);
            }
            span(px, lo, hi);
            py = xy[2 * (j - 1) + 1];
            i = j - 1;
            continue;
        }
        if (havePrev) {
            if (near(px, py) && near(nx, ny) && (nx - px == 1 || px - nx == 1)) {
                // A step to the next column, as segment() draws it: the first half of the rows
                // (rounded down) in this column, the rest in the next; level, a row in each.
                // Without jumps: noisy data goes up and down at random.
                const qint32 d = ny - py, ady = std::abs(d), sy = 2 * (d > 0) - 1;
                const qint32 half = (ady + 1) / 2;
                const qint32 ya = ady > 1 ? py + sy * (half - 1) : py, yb = ady > 1 ? py + sy * half : ny;
                span(px, std::min(py, ya), std::max(py, ya));
                span(nx, std::min(yb, ny), std::max(yb, ny));
            } else {
                m_span = Span{open, sx, slo, shi};
                segment(px, py, nx, ny);
                open = m_span.open;
                sx = m_span.x;
                slo = m_span.lo;
                shi = m_span.hi;
            }
        }
        px = nx;
        py = ny;
        havePrev = true;
    }
    m_span = Span{open, sx, slo, shi};
}

void PainterCanvas::dot(double x, double y, quint32 bgr)
{
    if (!finite(x, y))
        return;
    begin();
    if (!m_bits)
        return;
    flushRun();
    stamp(pixelX(x), pixelY(y), drawWidth(), argbOf(bgr));
}

QFont PainterCanvas::qfont() const
{
    QFont f(font().name);
    double size = font().size;
    if (!std::isfinite(size))
        size = kMinFontSize;
    f.setPointSizeF(std::clamp(size, kMinFontSize, kMaxFontSize));
    f.setBold(font().bold);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

const QFontMetricsF &PainterCanvas::metrics() const
{
    if (!m_metrics)
        m_metrics = std::make_unique<QFontMetricsF>(qfont(), m_image.isNull() ? nullptr : &m_image);
    return *m_metrics;
}

void PainterCanvas::fontChanged()
{
    m_metrics.reset();
}

void PainterCanvas::text(double x, double yTop, const QString &s, quint32 bgr)
{
    if (!finite(x, yTop) || s.isEmpty())
        return;
    begin();
    if (!m_bits)
        return;
    flushRun();
    const double px = std::floor(x * m_sx), py = std::floor((101.0 - yTop) * m_sy);
    // Far outside the picture: nothing of the text can show.
    if (px > m_w || py > m_h || px < -4.0 * m_w || py < -4.0 * m_h)
        return;
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>(&m_image);
        m_painter->setRenderHint(QPainter::Antialiasing, false);
        m_painter->setRenderHint(QPainter::TextAntialiasing, false);
    }
    const QFont f = qfont();
    if (m_painter->font() != f)
        m_painter->setFont(f);
    m_painter->setPen(QColor::fromRgb(argbOf(bgr)));
    m_painter->drawText(QPointF(px, py + metrics().ascent()), s);
    m_textRects.append(QRectF(px, py, metrics().horizontalAdvance(s), metrics().height()));
}

double PainterCanvas::textWidth(const QString &s) const
{
    if (m_w <= 0)
        return 0.0;
    return metrics().horizontalAdvance(s) * 100.0 / m_w;
}

double PainterCanvas::textHeight(const QString &) const
{
    if (m_h <= 0)
        return 0.0;
    return metrics().height() * 105.0 / m_h;
}

} // namespace kv
