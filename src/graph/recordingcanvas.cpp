/*
 * Each drawing call is appended to m_ops as one CanvasOp, and the queries answer with copies
 * picked from that list. A clear is recorded as an op like the others and erases nothing, so
 * earlier pictures stay readable until forget() empties the list.
 */
#include "graph/recordingcanvas.h"

namespace kv {

namespace {

CanvasOp stroke(CanvasOp::Kind kind, double x1, double y1, double x2, double y2, quint32 bgr, int width)
{
    CanvasOp op;
    op.kind = kind;
    op.x1 = x1;
    op.y1 = y1;
    op.x2 = x2;
    op.y2 = y2;
    op.color = bgr;
    op.width = width;
    return op;
}

} // namespace

void RecordingCanvas::clear()
{
    CanvasOp op;
    op.kind = CanvasOp::Clear;
    m_ops.push_back(op);
}

void RecordingCanvas::line(double x1, double y1, double x2, double y2, quint32 bgr)
{
    m_ops.push_back(stroke(CanvasOp::Line, x1, y1, x2, y2, bgr, drawWidth()));
}

void RecordingCanvas::dot(double x, double y, quint32 bgr)
{
    m_ops.push_back(stroke(CanvasOp::Dot, x, y, x, y, bgr, drawWidth()));
}

void RecordingCanvas::text(double x, double yTop, const QString &s, quint32 bgr)
{
    // A text has no end point and takes no line width, so x2 and y2 stay 0 and the width is 1
    // whatever drawWidth() returns.
    CanvasOp op = stroke(CanvasOp::Text, x, yTop, 0, 0, bgr, 1);
    op.text = s;
    op.font = font();
    m_ops.push_back(op);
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
    // Walks back to the newest Clear: Line, Clear, Dot, Text gives Dot, Text. A trailing Clear
    // gives an empty list.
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
