#pragma once
// The plot's mouse: cursor read-out, measure, zoom band, value list, new note markers and the
// picks of a sample set, plus the sample search under a graph position. It owns no widget: the
// plot forwards its events here in graph units with the platform's button and shift codes, and
// paints `overlay()` over its cached picture.
#include "graph/interaction/plotoverlay.h"
#include "link/usersession.h"

#include <QString>
#include <vector>

namespace kv {

struct ProgramState;
class Clock;
class LiveGraph;
class VariableSelection;
class NoteCommands;

// What the mouse handlers need of the main window and of the file view. The program implements
// every member; tests start from NullInteractionHost (tests/support).
class InteractionHost {
public:
    virtual ~InteractionHost() = default;

    // Label text measures in graph units, in the label's font.
    virtual double labelTextWidth(const QString &text) const = 0;
    virtual double labelTextHeight(const QString &text) const = 0;

    virtual bool fahrenheitChecked() const = 0; // cmdFahrenheit
    virtual bool deleteNoteEnabled() const = 0; // cmdDelNote
    virtual bool propertiesEnabled() const = 0; // cmdproperties
    virtual bool rightButtonDown() const = 0; // RightButton
    virtual void showGraphProperties() = 0;
    virtual void hideInfoPanel() = 0; // lblInfo
    virtual void setDefaultCursor() = 0;
    virtual void overlayChanged() = 0; // repaint the plot's overlay

    // The file view (a log file shown instead of live data).
    virtual bool fileOpen() const = 0;
    virtual int filePVCount() const = 0;
    virtual QString recordValue(int /*i*/) const = 0; // RecordValues(i)
    virtual double dataStartTime() const = 0;
    virtual double fileSpanHours() const = 0;
    virtual int currentFileLength() const = 0;
    virtual double filex() const = 0;
    virtual void setFilex(double) = 0;
    // Reads the next record at or after Filex, moves Filex behind it and returns its time.
    virtual double getTimeString() = 0;
    // hsbfile: value, large change and maximum.
    virtual int fileScrollValue() const = 0;
    virtual int fileScrollLargeChange() const = 0;
    virtual int fileScrollMax() const = 0;
    // hsbfile shown with maximum `max` and value `value`; its change handler redraws the view.
    virtual void setFileScroll(int /*max*/, int /*value*/) = 0;
    virtual void doForm1Strings() = 0;
};

class GraphInteraction {
public:
    static constexpr int FileScrollScale = 20000;

    // `user`: moving over the plot is the operator's input, which renews the login session.
    GraphInteraction(ProgramState &state, UserSession user, Clock &clock, LiveGraph &graph,
                     VariableSelection &selection, InteractionHost &host);

    void setNoteCommands(NoteCommands *notes) { m_notes = notes; }

    // Button 1 left, 2 right, 4 middle; Shift a sum of 1 Shift, 2 Ctrl, 4 Alt; X, Y in graph units.
    void ClickPlot(int Button, int Shift, double X, double Y);
    // Why no note can be placed on the graph now (the operator is told before typing one), or
    // empty when one can.
    QString noteRefusal() const;
    void TrackPlot(int Button, int Shift, double X, double Y);
    void ReleasePlot(int Button, int Shift, double X, double Y);
    void PlotDoubleClicked();

    // Per variable 0..PVCount the sample index under X (live view), or in element 0 the text
    // position of the record under X (file view). Draws the pick marks while picking.
    std::vector<int> FindSamplesAtX(double X);

    double timeLine() const; // hours across the graph
    // lnX(5) and lnX(6) hidden: a redraw clears the pick marks.
    void hideSampleSetMarks();

    PlotOverlay &overlay() { return m_overlay; }
    const PlotOverlay &overlay() const { return m_overlay; }

    // The pick protocol with the sample-set picking.
    bool PickingSamples = false;
    int PickedIndex = 0;
    double PickedX = 0;

    double ZoomAnchorX = 0, ZoomAnchorY = 0, ZoomCornerX = 0, ZoomCornerY = 0;
    double MeasureX = 0, MeasureY = 0;

    // Caption texts, for the handlers and their tests.
    QString readoutText(double X, double Y) const;
    QString measureText(double X, double Y) const;
    static QString measureSpan(double days);

private:
    double timeAt(double X) const;
    void sizeLabelToCaption();
    void buildValueList(double X, double t, int N);
    void zoomFileView(double s);
    void zoomLiveView(double e);
    void placeNewNoteMarker(double X);

    ProgramState &m_state;
    UserSession m_user;
    Clock &m_clock;
    LiveGraph &m_graph;
    VariableSelection &m_selection;
    InteractionHost &m_host;
    NoteCommands *m_notes = nullptr;
    PlotOverlay m_overlay;
};

} // namespace kv
