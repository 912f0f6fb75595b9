#pragma once
// The Graph menu's choice of what is drawn: one item per polled variable, All Variables, Show
// Samples and the two zoom items, in live view and in file view. The menu items, the file view
// and the pointer are reached through VariableMenuHost; the drawing is the live graph's.
#include "link/programstate.h"

#include <QString>
#include <array>

namespace kv {

class Clock;
class GraphHost;
class LiveGraph;

inline const QString AllVariablesOnCaption = QStringLiteral("All &Variables <space>");
inline const QString AllVariablesOffCaption = QStringLiteral("D&eselect All Variables <space>");

// What the selection needs of the main window and of the file view. The program implements
// every member; tests start from NullVariableMenuHost (tests/support).
class VariableMenuHost {
public:
    virtual ~VariableMenuHost() = default;

    // mnupv(slot), cmdall, cmdSamples and cmdproperties.
    virtual bool variableChecked(int /*slot*/) const = 0;
    virtual void setVariableChecked(int /*slot*/, bool /*checked*/) = 0;
    virtual void setAllVariablesCaption(const QString & /*caption*/) = 0;
    virtual bool samplesChecked() const = 0;
    virtual void setSamplesChecked(bool /*checked*/) = 0;
    virtual bool propertiesEnabled() const = 0;

    // The plot's pointer: the crosshair while a zoom band is awaited, else the default.
    virtual void setCrosshairCursor(bool /*on*/) = 0;

    // The file view's column choice, and the file read again from its name with that choice.
    virtual void setFileVariable(int /*slot*/, bool /*shown*/) = 0;
    virtual void reopenFile() = 0;

    // hsbLive to its maximum; its change handler places the window at the newest samples.
    virtual void moveLiveBarToMax() = 0;
    // The span Zoom Out returns to (the one the graph properties last set).
    virtual double savedTimeLine() const = 0;
};

class VariableSelection {
public:
    // `scale` and `shown` are the graph's writable ones, handed over by the core that builds both.
    VariableSelection(const PollList &poll, GraphScale &scale, ShownTraces &shown, Clock &clock, LiveGraph &graph,
                      GraphHost &host, VariableMenuHost &menu);

    // mnupv(Index): one variable (live) or column (file view) on or off.
    void mnuPV_Click(int Index);
    // cmdall: every variable on, or every one off.
    void SelectAllVariables();
    // cmdSamples: a mark at every stored sample, or none.
    void ToggleSampleMarks();
    // cmdZoomIn: waits for a band drawn on the plot (its mouse handlers take it from here).
    void StartZoom();
    // cmdZoomOut: back to 0..100 on both axes and the span of the graph properties.
    void ZoomOut();

    // The shown variables kept by the settings: two-digit slot numbers, each followed by ";".
    // Entries that are no slot number are passed over.
    static std::array<bool, PollSlots> parseShownVariables(const QString &text);
    // Switches these variables on (and no others) as their menu items would, without a redraw:
    // the start-up draws once everything is in place.
    void restoreShownVariables(const std::array<bool, PollSlots> &shown);

    bool ZoomPending = false;    // zoom mode: the next band on the plot zooms
    bool AllFileToggle = false;  // file view: the next All Variables switches every column on

private:
    void startLiveWindow();
    void redrawLive();
    int lastSlot() const;
    int lastFileColumn() const;

    const PollList &m_poll;
    GraphScale &m_scale;
    ShownTraces &m_shown;
    Clock &m_clock;
    LiveGraph &m_graph;
    GraphHost &m_host;
    VariableMenuHost &m_menu;
};

} // namespace kv
