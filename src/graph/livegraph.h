#pragma once
// The live graph's data and drawing: screen memory and the thinned display buffer, the live
// drawer, the redraw of a scrolled-back window from screen memory, the large-value display and
// the live scroll bar's handler. It owns no widget: it draws through a PlotCanvas (the plot
// widget's picture, or a recording one in tests) and reaches the main window through GraphHost.
#include "graph/graphnotes.h"
#include "graph/largevalues.h"
#include "graph/livescrollbar.h"
#include "graph/plotbuffer.h"
#include "graph/plotcanvas.h"
#include "graph/plotfonts.h"
#include "link/linkcondition.h"
#include "link/programstate.h"
#include "graph/screenmemory.h"

#include <QPointF>
#include <array>
#include <vector>
#include <memory>

namespace kv {

class AuditLogger;
class Clock;
class Dialogs;
class GraphHost;
class GraphInteraction;
class Program;
class ProgramCore;

// Menu check marks and window states the drawing reads.
struct GraphViewOptions {
    bool HeavyLines = false;      // cmdThick: traces two pixels wide
    bool ShowSamples = false;     // cmdSamples: a mark at every sample
    bool LargeDisplay = false;    // cmdLargeAR
    bool Fahrenheit = false;      // cmdFahrenheit
    bool UnitRunning = false;     // imgON shown
    bool RedrawTimeShown = false; // Label1 shown
};

inline constexpr quint32 SampleMarkColor = 0x808000;

class LiveGraph {
public:
    // `scale` and `shown` are the writable GraphScale and ShownTraces the core hands their owner;
    // everyone else reads ProgramState::scale and ::shown and moves them through the methods below.
    LiveGraph(ProgramState &state, GraphScale &scale, ShownTraces &shown, Clock &clock, Dialogs &dialogs,
              AuditLogger &audit, GraphHost &host);
    ~LiveGraph();
    LiveGraph(const LiveGraph &) = delete;
    LiveGraph &operator=(const LiveGraph &) = delete;

    // Null: drawing goes nowhere, the state still moves as it would.
    void setCanvas(PlotCanvas *canvas);
    PlotCanvas &canvas() { return *m_canvas; }

    ScreenMemory &screenMemory() { return m_memory; }
    const ScreenMemory &screenMemory() const { return m_memory; }
    PlotBuffer &plotBuffer() { return m_plot; }
    const PlotBuffer &plotBuffer() const { return m_plot; }
    GraphNotes &notes() { return m_notes; }
    const GraphNotes &notes() const { return m_notes; }
    LiveScrollBar &liveBar() { return m_bar; }
    const LiveScrollBar &liveBar() const { return m_bar; }
    GraphViewOptions &options() { return m_options; }
    const GraphViewOptions &options() const { return m_options; }
    PlotFonts &fonts() { return m_fonts; }
    LargeValueLabel &lblLair() { return m_lblLair; }
    LargeValueLabel &lblLrh() { return m_lblLrh; }
    const LargeValueLabel &lblLair() const { return m_lblLair; }
    const LargeValueLabel &lblLrh() const { return m_lblLrh; }
    const GraphScale &scale() const { return m_scale; }

    // The scale's writes that other parts make, each what it does:
    // the grid's colours until the settings load their own;
    void setGridColors(quint32 dark, quint32 light);
    // the axes and file resolution a start begins with (the presets of applyAxisPresets);
    void startAxes();
    // the live window ends at `end`, as wide as the time line (the polling loop follows the clock);
    void endLiveWindowAt(double end);
    // a file view closed: the live window has not started.
    void endFileView();
    // The traces' write that other parts make: a file view closed draws slots 0..last no more.
    void hideVariables(int last);

    // Samples and the display buffer.
    void StoreLiveSample(double time, double value, int var);
    // A cycle read nothing for the variable: its next sample starts a new trace.
    void NoteNoSample(int var);
    // `startsTrace`: no line joins the point to the one before; `previous` is the time of the
    // sample before it (0: none) and `previousValue` its value, where that trace ends.
    void AddPlotPoint(double time, double value, int var, bool startsTrace = false, double previous = 0,
                      double previousValue = 0);
    void RebuildPlotBuffer(float from = 0);
    bool ClearScreenMemory(); // false when the operator said No

    // Drawing.
    void DrawGrid();
    void DrawLiveGraph();
    // One value of the polling cycle (live) or of the file drawer; false when nothing was placed.
    bool PlotPoint(const QString &value, double time, int var, float &x, float &y);
    void DrawSampleMarkers();
    void RedrawForNewScale();
    void RedrawFromMemory(int endIndex);
    void ShowLargeValues();
    // The large values are on and the link current, but what they show is no value while slot 0
    // now holds one (the first value after a loss): the display is behind and wants drawing.
    bool largeValuesBehind() const;
    // What the large display shows now: nothing, the values, or the link's state in their place.
    enum class LargeShown { Nothing, Values, Words };
    LargeShown largeShown() const { return m_largeShown; }
    void PlaceLargeValueLabels();

    // The live scroll bar's change handler; the main window sets liveBar().Value first.
    void ScrollLiveView();
    // While its thumb is dragged: the note box goes at once, the redraw follows the new value.
    void LiveBarScrolling();
    bool AllVar() const; // any variable drawn

    // The main window's layout reports the inner size; the plot font follows it.
    void applyLayout(double innerHeight, double innerWidth);

    // Per-variable trace state.
    std::array<bool, PollSlots> NewTrace;
    std::array<float, PollSlots> LastX{};
    std::array<float, PollSlots> LastY{};
    bool TraceAtRightEdge = false;
    bool AllShown = false;      // All Variables switched everything on
    double DataStartTime = 0;   // when the live window was started from the menu
    QString Label1Caption = QStringLiteral("Redraw");

private:
    // The link's state where the large values were, while they are not current.
    struct LargeWords {
        QString text;
        quint32 color = 0;
        double fontSize = 0;
    };
    static constexpr double LargeWordsWidth = 96; // graph units, of the plot's 100
    LargeWords largeWords(LinkCondition link);
    LargeShown m_largeShown = LargeShown::Nothing; // what ShowLargeValues left on the plot or its labels
    // For the graph's own parts (its dialogs, file drawer, mouse and variable menu), handed over
    // by the core and the shell that build them; no other part reaches the writable scale.
    friend class ProgramCore;
    friend class Program;
    friend class GraphInteraction;
    GraphScale &writableScale() { return m_scale; }
    ShownTraces &writableShown() { return m_shown; }

    class Session;
    class Busy;
    int lastVariable() const;
    quint32 hue(int var) const;
    void placeNoteMarkersLive();
    void placeNoteMarkersFromMemory();
    QString redrawSeconds(qint64 startMs) const;

    ProgramState &m_state;
    GraphScale &m_scale;
    ShownTraces &m_shown;
    Clock &m_clock;
    Dialogs &m_dialogs;
    AuditLogger &m_audit;
    GraphHost &m_host;
    std::unique_ptr<PlotCanvas> m_nullCanvas;
    PlotCanvas *m_canvas;
    int m_sessionDepth = 0;
    std::vector<QPointF> m_trace; // points of the trace being drawn, kept between redraws
    std::vector<qint32> m_tracePixels; // the same in pixels, for a canvas that takes them
    std::array<bool, PollSlots> m_noSample{}; // a cycle read nothing since the variable's last sample
    std::array<int, PollSlots> m_stopsSeen{}; // the link's DataStops at the variable's last sample

    ScreenMemory m_memory;
    PlotBuffer m_plot;
    GraphNotes m_notes;
    LiveScrollBar m_bar;
    GraphViewOptions m_options;
    PlotFonts m_fonts;
    LargeValueLabel m_lblLair;
    LargeValueLabel m_lblLrh;
};

} // namespace kv
