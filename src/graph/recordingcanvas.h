#pragma once
// Test backend: keeps every drawing call with its graph coordinates, so tests assert what is
// drawn (lines, labels and where) without comparing pixels. Text metrics are fixed numbers of
// graph units, so label placement rules can be checked exactly.
#include "graph/plotcanvas.h"

#include <vector>

namespace kv {

struct CanvasOp {
    enum Kind { Clear, Line, Dot, Text };
    Kind kind = Line;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    quint32 color = 0;
    int width = 1;
    QString text;
    PlotFont font;
};

class RecordingCanvas : public PlotCanvas {
public:
    // Width of one character and height of a line of text, in graph units.
    explicit RecordingCanvas(double charWidth = 0.5, double lineHeight = 2.0)
        : m_charWidth(charWidth), m_lineHeight(lineHeight) {}

    void clear() override;
    void line(double x1, double y1, double x2, double y2, quint32 bgr) override;
    void dot(double x, double y, quint32 bgr) override;
    void text(double x, double yTop, const QString &s, quint32 bgr) override;
    double textWidth(const QString &s) const override { return m_charWidth * static_cast<double>(s.size()); }
    double textHeight(const QString &) const override { return m_lineHeight; }
    double unitsPerPixelX() const override { return 0.05; }
    double unitsPerPixelY() const override { return 0.1; }
    void finish() override { ++m_finished; }

    void setMetrics(double charWidth, double lineHeight)
    {
        m_charWidth = charWidth;
        m_lineHeight = lineHeight;
    }

    const std::vector<CanvasOp> &ops() const { return m_ops; }
    std::vector<CanvasOp> ofKind(CanvasOp::Kind k) const;
    std::vector<CanvasOp> lines() const { return ofKind(CanvasOp::Line); }
    std::vector<CanvasOp> dots() const { return ofKind(CanvasOp::Dot); }
    std::vector<CanvasOp> texts() const { return ofKind(CanvasOp::Text); }
    // Ops since the last clear.
    std::vector<CanvasOp> sinceClear() const;
    int clearCount() const;
    int finishCount() const { return m_finished; }
    void forget() { m_ops.clear(); }

private:
    double m_charWidth;
    double m_lineHeight;
    int m_finished = 0;
    std::vector<CanvasOp> m_ops;
};

} // namespace kv
