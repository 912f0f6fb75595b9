#pragma once
// A live graph with fakes around it: fake clock, scripted dialogs, a recording audit trail,
// a host that counts what the graph asked of the main window, and a recording canvas.
#include "nullgraphhost.h"
#include "recordingaudit.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "graph/graphcoords.h"
#include "graph/graphhost.h"
#include "link/linkinterfaces.h"
#include "graph/livegraph.h"
#include "link/programstate.h"
#include "graph/recordingcanvas.h"
#include "stateaccess.h"

#include <QStringList>
#include <algorithm>

namespace kv::test {

class RecordingHost : public NullGraphHost {
public:
    bool fileOpen() const override { return file; }
    bool fileLogging() const override { return logging; }
    int filePVCount() const override { return filePV; }
    double fileSpanHours() const override { return spanHours; }
    void setFileBarVisible(bool v) override { fileBar = v; }
    void closeLogFile() override
    {
        ++closed;
        file = logging = false;
    }
    void layoutMainWindow() override { ++layouts; }
    void doForm1Strings() override { ++strips; }
    void queuePollingCycle() override { ++cycles; }
    void setBusy(bool b) override { busyDepth += b ? 1 : -1; }
    void liveBarChanged() override { ++barChanges; }
    void allVariablesHidden() override { ++hidden; }
    void showNoteBox(int i) override { noteBoxFor = i; }

    bool file = false, logging = false, fileBar = false;
    int filePV = 0;
    double spanHours = 0;
    int closed = 0, layouts = 0, strips = 0, cycles = 0, busyDepth = 0, barChanges = 0, hidden = 0;
    int noteBoxFor = 0;
};

struct GraphRig {
    static constexpr double Start = 46000.5; // noon

    GraphRig() : clock(Start), dialogs(&clock), graph(state, scale, writableShown(state), clock, dialogs, audit, host)
    {
        graph.setCanvas(&canvas);
        applyAxisPresets(scale);
        for (int v = 0; v < PollSlots; ++v)
            writablePoll(state).entries[static_cast<size_t>(v)].color = 0x000010u * static_cast<quint32>(v + 1);
        writableShown(state).PVShown[0] = true;
        // The rig feeds samples up to ten minutes apart: at the longest interval none of them is a hole.
        scale.SampleTime = 600;
        scale.TimeLine = 1.0; // one hour across
        scale.TimeDivision = 0.25;
        scale.TempLower = 0;
        scale.TempUpper = 100;
        scale.MinorDiv = 10;
        scale.GraphStart = Start;
        scale.GraphEnd = Start + 1.0 / 24.0;
    }

    // A sample at `secondsAfterStart`, stored as the polling cycle stores it.
    void feed(int var, double secondsAfterStart, double value)
    {
        const double t = Start + secondsAfterStart / 86400.0;
        clock.setNow(t);
        graph.StoreLiveSample(t, value, var);
    }

    // Lines and dots of one colour since the last clear.
    std::vector<CanvasOp> drawnIn(quint32 color, CanvasOp::Kind kind) const
    {
        std::vector<CanvasOp> out;
        for (const auto &op : canvas.sinceClear())
            if (op.kind == kind && op.color == color)
                out.push_back(op);
        return out;
    }
    quint32 hue(int v) const { return state.poll.entries[static_cast<size_t>(v)].color; }

    ProgramState state;
    GraphScale &scale = writableScale(state); // the graph's, as the core hands it
    FakeClock clock;
    ScriptedDialogs dialogs;
    RecordingAudit audit;
    RecordingHost host;
    RecordingCanvas canvas;
    LiveGraph graph;
};

} // namespace kv::test

namespace kv::test {

// Display-buffer points for a variable, at seconds after the rig's start, plus one sample of
// variable 0 in screen memory so the live drawer has something to draw.
inline void setPoints(GraphRig &r, int var, std::initializer_list<std::pair<double, double>> points)
{
    if (r.graph.screenMemory().liveCount(0) == 0)
        r.graph.screenMemory().store(0, GraphRig::Start, 1, GraphRig::Start);
    for (const auto &[seconds, value] : points)
        r.graph.plotBuffer().append(var, GraphRig::Start + seconds / 86400.0, static_cast<float>(value));
}

// x of a time `seconds` after the rig's start, on its one-hour window.
inline double xAt(double seconds) { return seconds / 36.0; }

} // namespace kv::test
