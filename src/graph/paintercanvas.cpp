#include "paintercanvas.h"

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

qint64 clampPixel(double v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<qint64>(std::clamp(std::floor(v), -kPixelLimit, kPixelLimit));
}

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
    m_run.open = false;
    const int w = std::max(0, size.width()), h = std::max(0, size.height());
    if (w == 0 || h == 0) {
        m_image = QImage();
    } else {
        m_image = QImage(w, h, QImage::Format_RGB32);
        m_image.setDotsPerMeterX(kDotsPerMeter96);
        m_image.setDotsPerMeterY(kDotsPerMeter96);
        m_image.fill(0xFFFFFFFFu);
    }
    m_w = m_image.isNull() ? 0 : w;
    m_h = m_image.isNull() ? 0 : h;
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

int PainterCanvas::toPixelX(double x) const
{
    return static_cast<int>(clampPixel(x * m_w / 100.0));
}

int PainterCanvas::toPixelY(double y) const
{
    return static_cast<int>(clampPixel((101.0 - y) * m_h / 105.0));
}

double PainterCanvas::unitsPerPixelX() const { return m_w > 0 ? 100.0 / m_w : 0.0; }
double PainterCanvas::unitsPerPixelY() const { return m_h > 0 ? 105.0 / m_h : 0.0; }

void PainterCanvas::clear()
{
    begin();
    endPainter();
    m_run.open = false;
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

void PainterCanvas::vertical(qint64 x, qint64 ya, qint64 yb, int width, quint32 argb)
{
    const qint64 lo = std::max<qint64>(std::min(ya, yb), 0);
    const qint64 hi = std::min<qint64>(std::max(ya, yb) + width - 1, m_h - 1);
    const qint64 x0 = std::max<qint64>(x, 0), x1 = std::min<qint64>(x + width - 1, m_w - 1);
    for (qint64 xx = x0; xx <= x1; ++xx) {
        quint32 *p = m_bits + lo * m_stride + xx;
        for (qint64 y = lo; y <= hi; ++y, p += m_stride)
            *p = argb;
    }
}

void PainterCanvas::horizontal(qint64 xa, qint64 xb, qint64 y, int width, quint32 argb)
{
    const qint64 lo = std::max<qint64>(std::min(xa, xb), 0);
    const qint64 hi = std::min<qint64>(std::max(xa, xb) + width - 1, m_w - 1);
    const qint64 y0 = std::max<qint64>(y, 0), y1 = std::min<qint64>(y + width - 1, m_h - 1);
    for (qint64 yy = y0; yy <= y1; ++yy)
        std::fill(m_bits + yy * m_stride + lo, m_bits + yy * m_stride + hi + 1, argb);
}

void PainterCanvas::bresenham(qint64 x1, qint64 y1, qint64 x2, qint64 y2, int width, quint32 argb)
{
    const qint64 dx = std::llabs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const qint64 dy = -std::llabs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    qint64 err = dx + dy;
    for (;;) {
        stamp(x1, y1, width, argb);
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

void PainterCanvas::segment(qint64 x1, qint64 y1, qint64 x2, qint64 y2, int width, quint32 argb)
{
    if (x1 == x2) {
        if (x1 + width - 1 >= 0 && x1 < m_w)
            vertical(x1, y1, y2, width, argb);
        return;
    }
    if (y1 == y2) {
        if (y1 + width - 1 >= 0 && y1 < m_h)
            horizontal(x1, x2, y1, width, argb);
        return;
    }
    const double xmin = -2, ymin = -2, xmax = m_w + 1, ymax = m_h + 1;
    auto inside = [&](qint64 x, qint64 y) { return x >= xmin && x <= xmax && y >= ymin && y <= ymax; };
    if (inside(x1, y1) && inside(x2, y2)) {
        bresenham(x1, y1, x2, y2, width, argb);
        return;
    }
    double fx1 = static_cast<double>(x1), fy1 = static_cast<double>(y1);
    double fx2 = static_cast<double>(x2), fy2 = static_cast<double>(y2);
    if (!clipSegment(fx1, fy1, fx2, fy2, xmin, ymin, xmax, ymax))
        return;
    bresenham(std::llround(fx1), std::llround(fy1), std::llround(fx2), std::llround(fy2), width, argb);
}

void PainterCanvas::flushRun()
{
    if (!m_run.open)
        return;
    m_run.open = false;
    if (m_bits)
        vertical(m_run.x, m_run.lo, m_run.hi, m_run.width, m_run.argb);
}

void PainterCanvas::line(double x1, double y1, double x2, double y2, quint32 bgr)
{
    if (!finite(x1, y1) || !finite(x2, y2))
        return;
    begin();
    if (!m_bits)
        return;
    const qint64 px1 = clampPixel(x1 * m_w / 100.0), py1 = clampPixel((101.0 - y1) * m_h / 105.0);
    const qint64 px2 = clampPixel(x2 * m_w / 100.0), py2 = clampPixel((101.0 - y2) * m_h / 105.0);
    const quint32 argb = argbOf(bgr);
    const int width = drawWidth();
    if (m_merge && px1 == px2) {
        if (m_run.open && m_run.x == px1 && m_run.endY == py1 && m_run.argb == argb && m_run.width == width) {
            m_run.lo = static_cast<int>(std::min<qint64>(m_run.lo, py2));
            m_run.hi = static_cast<int>(std::max<qint64>(m_run.hi, py2));
            m_run.endY = static_cast<int>(py2);
            return;
        }
        flushRun();
        if (px1 + width - 1 < 0 || px1 >= m_w) {
            // Off the picture: nothing to draw, and nothing later can join it visibly.
            return;
        }
        m_run.open = true;
        m_run.x = static_cast<int>(px1);
        m_run.endY = static_cast<int>(py2);
        m_run.lo = static_cast<int>(std::min(py1, py2));
        m_run.hi = static_cast<int>(std::max(py1, py2));
        m_run.width = width;
        m_run.argb = argb;
        return;
    }
    flushRun();
    segment(px1, py1, px2, py2, width, argb);
}

void PainterCanvas::dot(double x, double y, quint32 bgr)
{
    if (!finite(x, y))
        return;
    begin();
    if (!m_bits)
        return;
    flushRun();
    stamp(clampPixel(x * m_w / 100.0), clampPixel((101.0 - y) * m_h / 105.0), drawWidth(), argbOf(bgr));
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
    const double px = std::floor(x * m_w / 100.0), py = std::floor((101.0 - yTop) * m_h / 105.0);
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
