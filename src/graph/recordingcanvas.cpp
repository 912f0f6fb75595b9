#include "graph/recordingcanvas.h"

namespace kv {

void RecordingCanvas::clear()
{
    m_ops.push_back({.kind = CanvasOp::Clear});
}

void RecordingCanvas::line(double x1, double y1, double x2, double y2, quint32 bgr)
{
    m_ops.push_back({.kind = CanvasOp::Line, .x1 = x1, .y1 = y1, .x2 = x2, .y2 = y2, .color = bgr, .width = drawWidth()});
}

void RecordingCanvas::dot(double x, double y, quint32 bgr)
{
    m_ops.push_back({.kind = CanvasOp::Dot, .x1 = x, .y1 = y, .x2 = x, .y2 = y, .color = bgr, .width = drawWidth()});
}

void RecordingCanvas::text(double x, double yTop, const QString &s, quint32 bgr)
{
    m_ops.push_back({.kind = CanvasOp::Text, .x1 = x, .y1 = yTop, .color = bgr, .text = s, .font = font()});
}

std::vector<CanvasOp> RecordingCanvas::ofKind(CanvasOp::Kind k) const
{
    std::vector<CanvasOp> out;
    for (const auto &op : m_ops)
        if (op.kind == k)
            out.push_back(op);
    return out;
}

std::vector<CanvasOp> RecordingCanvas::sinceClear() const
{
    auto it = m_ops.end();
    while (it != m_ops.begin()) {
        --it;
        if (it->kind == CanvasOp::Clear)
            return std::vector<CanvasOp>(it + 1, m_ops.end());
    }
    return m_ops;
}

int RecordingCanvas::clearCount() const
{
    int n = 0;
    for (const auto &op : m_ops)
        n += op.kind == CanvasOp::Clear ? 1 : 0;
    return n;
}

} // namespace kv
