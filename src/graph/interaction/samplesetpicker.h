#pragma once
// Picks a set of samples on the graph for the Tune window's statistics: a start point and an
// end point clicked on the plot (or the end derived from the statistics sample time with Ctrl),
// in the live view as sample indices of variable 0, in a viewed log file as record positions.
#include <QString>

namespace kv {

class Dialogs;
class EventPump;
class GraphInteraction;
class PlotKeyMap;

// What the picking needs of the window that asked for it (the Tune window).
class SampleSetClient {
public:
    virtual ~SampleSetClient() = default;
    virtual void Clear_Labels() = 0;
    virtual void minimise() = 0;
    virtual void restore() = 0; // shown again in its normal state
    virtual int sampleMinutes() const = 0; // vsbNtime's value
    // The window that asked for the pick was closed: the pick ends there.
    virtual bool closed() const = 0;
};

// The pair picked: positions of variable 0 (sample index live, text position in a file) and
// their graph-x distance (100 = the whole time line).
struct SampleSet {
    bool picked = false; // false when the pick was abandoned (its window closed, the program is ending)
    int StartByte = 0;
    int EndByte = 0;
    double xSpan = 0;
};

// What the picking needs of the main window: the redraw that clears the pick marks.
class SampleSetView {
public:
    virtual ~SampleSetView() = default;
    virtual bool fileOpen() const = 0;
    virtual void ScrollFileView() = 0;
    virtual void ScrollLiveView() = 0;
    virtual void hideSampleSetMarks() = 0;
};

class SampleSetPicker {
public:
    SampleSetPicker(Dialogs &dialogs, EventPump &pump, GraphInteraction &mouse, PlotKeyMap &keys, SampleSetView &view);

    // Runs the pick while events go on; returns once a valid pair was picked.
    SampleSet GetSDPoints(SampleSetClient &client);

private:
    bool waitForPick(const SampleSetClient &client);

    Dialogs &m_dialogs;
    EventPump &m_pump;
    GraphInteraction &m_mouse;
    PlotKeyMap &m_keys;
    SampleSetView &m_view;
};

} // namespace kv
