#pragma once
// Picks a set of samples on the graph for the Tune window's statistics: a start point and an
// end point clicked on the plot (or the end derived from the statistics sample time with Ctrl),
// in the live view as sample indices of variable 0, in a viewed log file as record positions.
//
// A pick is a state of the window that asked for it, never a wait on the stack: starting it asks
// for the start point and returns, each click on the plot is an action of that window, and
// closing the window (or the program's end) ends it. The link, the queue and every other window
// are the person's meanwhile.
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

namespace kv {

class Dialogs;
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
    // The window the pick belongs to: each click is one of its actions, and its close ends the pick.
    virtual QWidget *window() const = 0;
};

// The pair picked: positions of variable 0 (sample index live, text position in a file) and
// their graph-x distance (100 = the whole time line).
struct SampleSet {
    bool picked = false;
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
    using Picked = std::function<void(const SampleSet &)>;
    SampleSetPicker(Dialogs &dialogs, GraphInteraction &mouse, PlotKeyMap &keys, SampleSetView &view);

    // Starts picking for `client` (one pick at a time: a pick under way for another ends) and
    // returns once the operator was asked for the start point. `picked` is told the pair.
    void start(SampleSetClient &client, Picked picked);
    // The plot was released: a point clicked while picking is the next step, given as an action
    // of the client's window with what was clicked (the point, Ctrl).
    void released();
    // Picking ends with nothing picked: its window closes, the program ends.
    void end();
    bool picking() const;

private:
    enum class Stage { Idle, Start, End };
    struct Click {
        int index;
        double x;
        bool ctrl;
    };
    void askForStart();
    void step(const Click &click);
    void finish();

    Dialogs &m_dialogs;
    GraphInteraction &m_mouse;
    PlotKeyMap &m_keys;
    SampleSetView &m_view;
    Stage m_stage = Stage::Idle;
    SampleSetClient *m_client = nullptr;
    QPointer<QWidget> m_window;
    Picked m_picked;
    SampleSet m_set;
    int m_serial = 0; // which pick a step given belongs to
};

} // namespace kv
