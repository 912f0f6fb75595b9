#include "graph/filegraph.h"

#include "graph/graphcoords.h"
#include "graph/graphhost.h"
#include "graph/livegraph.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kv {

FileGraphDrawer::FileGraphDrawer(LiveGraph &graph, GraphScale &scale, GraphHost &host, FileViewSource &file)
    : m_graph(graph), m_scale(scale), m_host(host), m_file(file)
{
}

void FileGraphDrawer::ScrollFileView()
{
    if (!m_file.FileOpen())
        return;
    m_host.setBusy(true);
    m_file.hideNoteBox();
    if (m_file.fileBarVisible())
        m_file.Filex() = std::trunc(m_file.fileBarValue() / FileScrollScale * static_cast<double>(m_file.textLength()));
    else
        m_file.Filex() = 0;
    DrawFileGraph();
    m_host.setBusy(false);
}

int FileGraphDrawer::takeNoteSlot(int &drawingFirst)
{
    GraphNotes &n = m_graph.notes();
    if (n.ndc >= GraphNotes::MaxSlots) {
        // The store is full: the slots of earlier drawings hold only hidden markers, so they are
        // given back and this drawing's notes move down to the front.
        if (drawingFirst <= 1)
            return 0;
        const int shift = drawingFirst - 1;
        for (int i = drawingFirst; i <= n.ndc; ++i) {
            const size_t to = static_cast<size_t>(i - shift), from = static_cast<size_t>(i);
            n.NoteText[to] = n.NoteText[from];
            n.NoteTime[to] = n.NoteTime[from];
            n.shpMessage[to] = n.shpMessage[from];
        }
        for (int i = n.ndc - shift + 1; i <= n.ndc; ++i) {
            const size_t k = static_cast<size_t>(i);
            n.NoteText[k].clear();
            n.NoteTime[k] = 0;
            n.shpMessage[k] = NoteMarker{};
        }
        n.CurrentIndex = n.CurrentIndex >= drawingFirst ? n.CurrentIndex - shift : 0;
        n.ndc -= shift;
        drawingFirst = 1;
    }
    return ++n.ndc;
}

void FileGraphDrawer::DrawFileGraph()
{
    m_host.setBusy(true);
    m_host.hideSampleSetMarks();
    GraphNotes &notes = m_graph.notes();
    for (int i = 1; i <= notes.ndc && i <= GraphNotes::MaxSlots; ++i)
        notes.shpMessage[static_cast<size_t>(i)].visible = false;
    FileDrawing = true;

    GraphScale &s = m_scale;
    const double span = m_file.FileSpanHours();
    // A file of one instant or a zero time line has no bar steps to work out.
    if (m_file.fileBarVisible() && span > 0 && s.TimeLine > 0) {
        const int max = static_cast<int>(std::lround(FileScrollScale - FileScrollScale / (span / s.TimeLine) * 0.9));
        long large = std::lround(s.TimeLine / span * FileScrollScale);
        m_file.setFileBarSteps(max, large < 1 ? 1 : static_cast<int>(large));
    }

    m_graph.TraceAtRightEdge = false;
    std::array<float, PollSlots> prevX{}, prevY{}, path{};
    const int last = std::min(m_file.FilePVCount(), PollSlots - 1);
    const float minPath = static_cast<float>((1.0 - s.FileResolution) * 5.0);
    int drawingFirst = notes.ndc + 1;
    bool first = true;
    std::array<double, PollSlots> lastT{};
    std::array<bool, PollSlots> holeBefore{}, lastPlotted{};
    std::array<QString, PollSlots> lastValue;

    while (m_file.Filex() < static_cast<double>(m_file.textLength()) && !m_graph.TraceAtRightEdge) {
        const double t = m_file.Get_TimeString();
        if (t == 0)
            break; // no further record: the old fields must not be drawn again
        if (first) {
            first = false;
            s.GraphStart = t;
            s.GraphEnd = s.GraphStart + s.TimeLine / 24.0;
            m_graph.DrawGrid();
        }
        for (int i = 0; i <= last; ++i) {
            const QLatin1StringView v = m_file.recordValue(i);
            if (v.startsWith(u'*')) {
                const QString text = v.size() >= 2 ? v.mid(1, v.size() - 2).toString() : QString();
                if (!text.isEmpty()) {
                    if (const int slot = takeNoteSlot(drawingFirst)) {
                        const size_t k = static_cast<size_t>(slot);
                        notes.NoteText[k] = text;
                        notes.NoteTime[k] = t;
                        NoteMarker &m = notes.shpMessage[k];
                        m.loaded = true;
                        m.Left = XtoGraph(s, t);
                        m.Top = NoteTop;
                        m.visible = true;
                    }
                }
                break; // a note record carries no values
            }
            const QString value = v.toString();
            if (!graphtext::isNumber(value)) {
                // "--.--" or a reply that was no number: data not taken for this column, as the
                // live graph had no sample of it; the trace does not run through it. Where the
                // log says nothing, however far apart its lines, the trace runs on.
                if (!v.isEmpty())
                    holeBefore[static_cast<size_t>(i)] = true;
                continue;
            }
            const size_t c = static_cast<size_t>(i);
            const float x = XtoGraph(s, t);
            const float y = YtoGraph(s, value, i);
            if (x < prevX[c])
                break; // the file's time runs backwards here
            if (holeBefore[c]) {
                // The trace ends at the last sample before the hole and starts again after it.
                if (m_file.FileVar(i) && lastT[c] > 0 && !lastPlotted[c]) {
                    float px = 0, py = 0;
                    m_graph.PlotPoint(lastValue[c], lastT[c], i, px, py);
                }
                m_graph.NewTrace[c] = true;
                path[c] = minPath + 1;
                holeBefore[c] = false;
            }
            const float dx = x - prevX[c], dy = y - prevY[c];
            path[c] += std::sqrt(dx * dx + dy * dy);
            lastPlotted[c] = false;
            if (m_file.FileVar(i) && path[c] > minPath) {
                float px = 0, py = 0;
                m_graph.PlotPoint(value, t, i, px, py);
                path[c] = 0;
                lastPlotted[c] = true;
            }
            prevX[c] = x;
            prevY[c] = y;
            lastT[c] = t;
            lastValue[c] = value;
        }
    }
    FileDrawing = false;
    m_host.plotChanged();
    m_host.setBusy(false);
}

} // namespace kv
