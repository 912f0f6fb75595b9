#pragma once
// What the graph draws on, in graph units (x 0..100 left to right, y 101 at the top edge down to
// -4 at the bottom edge). Colours are BGR numbers as the program stores them (red in the low
// byte). The drawing width and the font are the plot's current state, as on the original
// surface: a routine that changes them for its own drawing sets them back.
#include <QPointF>
#include <cmath>
#include <QString>
#include <QtGlobal>

namespace kv {

// floor() held to +-1e9 so far-off coordinates stay in integer range; no position gives 0.
// Written without a library call: it runs for every point of every trace.
inline qint32 floorPixel(double v)
{
    constexpr double limit = 1e9;
    if (!(v > -limit))
        return v != v ? 0 : static_cast<qint32>(-limit);
    if (v > limit)
        return static_cast<qint32>(limit);
    const qint32 i = static_cast<qint32>(v);
    return static_cast<double>(i) > v ? i - 1 : i;
}

// Graph units to pixels, as a canvas that draws in pixels places them.
struct PixelMap {
    static constexpr qint32 Gap = -0x7FFFFFFF - 1; // x of a point with no position: breaks the line
    double sx = 0, sy = 0; // pixels per graph unit
    // For finite x and y: floorPixel() without its branches.
    qint32 column(double x) const { return floorFinite(x * sx); }
    qint32 row(double y) const { return floorFinite((101.0 - y) * sy); }
    static qint32 floorFinite(double v)
    {
        v = v < -1e9 ? -1e9 : v;
        v = v > 1e9 ? 1e9 : v;
        const qint32 i = static_cast<qint32>(v);
        return i - (static_cast<double>(i) > v ? 1 : 0);
    }
};

struct PlotFont {
    QString name = QStringLiteral("Liberation Sans");
    double size = 8.25; // points
    bool bold = false;
    bool operator==(const PlotFont &) const = default;
};

class PlotCanvas {
public:
    virtual ~PlotCanvas() = default;

    // Pixels across for lines and dots (1 or 2 in practice).
    void setDrawWidth(int px) { m_drawWidth = px < 1 ? 1 : px; }
    int drawWidth() const { return m_drawWidth; }

    const PlotFont &font() const { return m_font; }
    void setFont(const PlotFont &f)
    {
        if (!(f == m_font)) {
            m_font = f;
            fontChanged();
        }
    }
    void setFontName(const QString &name)
    {
        PlotFont f = m_font;
        f.name = name;
        setFont(f);
    }
    void setFontSize(double points)
    {
        PlotFont f = m_font;
        f.size = points;
        setFont(f);
    }

    // White, nothing drawn.
    virtual void clear() = 0;
    virtual void line(double x1, double y1, double x2, double y2, quint32 bgr) = 0;
    // Lines joining the points in order, as that many line() calls would draw them; a point
    // that is no number breaks the line.
    virtual void polyline(const QPointF *points, qsizetype count, quint32 bgr)
    {
        for (qsizetype i = 1; i < count; ++i) {
            const QPointF &a = points[i - 1], &b = points[i];
            if (std::isfinite(a.x()) && std::isfinite(a.y()) && std::isfinite(b.x()) && std::isfinite(b.y()))
                line(a.x(), a.y(), b.x(), b.y(), bgr);
        }
    }
    // Traces may be handed over in pixels: true with the map to use for this drawing, false
    // when the canvas takes graph units only.
    virtual bool pixelMap(PixelMap &) { return false; }
    // polyline() of points already mapped: x, y pairs, x == PixelMap::Gap for a point with no
    // position. The same picture as polyline() of the points they came from.
    virtual void polylinePixels(const qint32 *, qsizetype, quint32) {}
    // A point drawWidth() pixels across.
    virtual void dot(double x, double y, quint32 bgr) = 0;
    // The text's top-left corner at (x, yTop).
    virtual void text(double x, double yTop, const QString &s, quint32 bgr) = 0;
    // Extent of a text in the current font, in graph units (both positive).
    virtual double textWidth(const QString &s) const = 0;
    virtual double textHeight(const QString &s) const = 0;
    // Graph units one pixel spans, for controls sized in pixels (note markers).
    virtual double unitsPerPixelX() const = 0;
    virtual double unitsPerPixelY() const = 0;
    // End of one drawing: pending work is done and the picture may be shown.
    virtual void finish() {}

protected:
    virtual void fontChanged() {}

private:
    int m_drawWidth = 1;
    PlotFont m_font;
};

} // namespace kv
