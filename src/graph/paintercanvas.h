#pragma once
// The plot's picture: a QImage the size of the plot, drawn without antialiasing (the printed
// legend finds traces by their exact pixel colour). Text goes through QPainter; lines and dots
// are rasterised straight into the image, which is what keeps a redraw of 22 full traces fast.
// Pixels of one colour and width may be set in any order with the same result, so while the
// colour stays the same the column spans of steep and vertical segments are gathered and each
// column is written once: the picture is the same pixel for pixel as drawing every segment by
// itself (setMergeColumnRuns(false) does that, for comparison).
#include "graph/plotcanvas.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <functional>
#include <memory>

class QPainter;
class QFontMetricsF;

namespace kv {

class PainterCanvas : public PlotCanvas {
public:
    PainterCanvas();
    ~PainterCanvas() override;
    PainterCanvas(const PainterCanvas &) = delete;
    PainterCanvas &operator=(const PainterCanvas &) = delete;

    // A new white picture of this size (nothing is drawn on an empty one).
    void resize(const QSize &size);
    QSize size() const { return m_image.size(); }
    const QImage &image() const { return m_image; }

    // Asked at the start of every drawing: the plot's size may have changed since the last one.
    void setSizeSource(std::function<QSize()> source) { m_sizeSource = std::move(source); }
    // Called by finish(), so the widget can show the new picture.
    void setChangedCallback(std::function<void()> cb) { m_changed = std::move(cb); }
    // Off only to prove that the shortcuts (joined column runs, one-column steps worked out
    // directly, a polyline's points in one column gathered first) leave the picture unchanged.
    void setMergeColumnRuns(bool on) { m_merge = on; }

    int toPixelX(double x) const;
    int toPixelY(double y) const;

    void clear() override;
    void line(double x1, double y1, double x2, double y2, quint32 bgr) override;
    void polyline(const QPointF *points, qsizetype count, quint32 bgr) override;
    // Off while the shortcuts are off, so traces then take the graph-unit path for comparison.
    bool pixelMap(PixelMap &map) override;
    void polylinePixels(const qint32 *xy, qsizetype count, quint32 bgr) override;
    void dot(double x, double y, quint32 bgr) override;
    void text(double x, double yTop, const QString &s, quint32 bgr) override;
    double textWidth(const QString &s) const override;
    double textHeight(const QString &s) const override;
    double unitsPerPixelX() const override;
    double unitsPerPixelY() const override;
    void finish() override;

    static quint32 argbOf(quint32 bgr);

    // Where the texts drawn since the last clear stand, in pixels: what lies over the picture
    // (note markers) keeps clear of the axis labels.
    const QList<QRectF> &textRects() const { return m_textRects; }

protected:
    void fontChanged() override;

private:

    void begin();
    void endPainter();
    void useBatch(quint32 argb, int width);
    void flushRun();
    void addSpan(qint64 x, qint64 lo, qint64 hi);
    qint64 pixelX(double x) const;
    qint64 pixelY(double y) const;
    void segment(qint64 x1, qint64 y1, qint64 x2, qint64 y2);
    void steep(qint64 x1, qint64 y1, qint64 x2, qint64 y2);
    void bresenham(qint64 x1, qint64 y1, qint64 x2, qint64 y2);
    void vertical(qint64 x, qint64 ya, qint64 yb);
    void horizontal(qint64 xa, qint64 xb, qint64 y);
    void stamp(qint64 x, qint64 y, int width, quint32 argb);
    const QFontMetricsF &metrics() const;
    QFont qfont() const;

    QImage m_image;
    quint32 *m_bits = nullptr;
    qsizetype m_stride = 0; // pixels per row
    int m_w = 0, m_h = 0;
    double m_sx = 0, m_sy = 0; // pixels per graph unit
    bool m_active = false;
    bool m_merge = true;
    quint32 m_argb = 0; // colour and width of the lines being drawn
    int m_width = 1;
    // Stamp origins lo..hi gathered in one column, not yet written.
    struct Span {
        bool open = false;
        int x = 0, lo = 0, hi = 0;
    };
    Span m_span;
    std::unique_ptr<QPainter> m_painter;
    mutable std::unique_ptr<QFontMetricsF> m_metrics;
    std::function<QSize()> m_sizeSource;
    std::function<void()> m_changed;
    QList<QRectF> m_textRects;
};

} // namespace kv
