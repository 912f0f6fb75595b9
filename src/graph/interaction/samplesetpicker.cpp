/*
 * Leads the operator through picking a start and an end sample on the plot, then hands the set to
 * the client's callback. The mouse handler leaves a pick in PickedIndex and PickedX, and
 * released() takes it from there to step(). Message boxes let other events run, so m_serial,
 * raised whenever a pick starts or ends, tells code resuming after a box whether its pick still
 * stands.
 */
#include "graph/interaction/samplesetpicker.h"

#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "platform/eventpump.h"
#include "graph/interaction/graphinteraction.h"
#include "graph/interaction/plotkeys.h"
#include "windows/windowlife.h"

#include <QWidget>
#include <cmath>

namespace kv {

namespace {
const QString PickTitle = QStringLiteral("Standard Deviation");
}

SampleSetPicker::SampleSetPicker(Dialogs &dialogs, GraphInteraction &mouse, PlotKeyMap &keys, SampleSetView &view)
    : m_dialogs(dialogs), m_mouse(mouse), m_keys(keys), m_view(view)
{
}

bool SampleSetPicker::picking() const { return m_stage != Stage::Idle; }

void SampleSetPicker::start(SampleSetClient &client, Picked picked)
{
    // An earlier pick is dropped without its callback being called.
    end();
    m_client = &client;
    m_window = client.window();
    m_picked = std::move(picked);
    m_set = {};
    ++m_serial;
    client.Clear_Labels();
    askForStart();
}

void SampleSetPicker::askForStart()
{
    const int serial = m_serial;
    m_client->minimise();
    // Stage and flags are set before the box opens, so a call to picking() or end() during it sees
    // a pick in progress.
    m_stage = Stage::Start;
    m_mouse.PickingSamples = true;
    m_mouse.PickedIndex = 0;
    MsgBox(m_dialogs,
           QStringLiteral("Pick start point of sample set.\r\n"
                          "Press Ctrl and click to automatically choose end point with current sample size."),
           int(Msg::OkOnly), PickTitle);
    // A click made while the box stood was no answer to it.
    if (serial == m_serial && picking())
        m_mouse.PickedIndex = 0;
}

void SampleSetPicker::released()
{
    if (!picking() || m_mouse.PickedIndex == 0)
        return;
    if (!m_window) { // its window went without a close
        end();
        return;
    }
    // The pick is copied first, because the shared fields are cleared at once for the next click.
    const Click click{m_mouse.PickedIndex, m_mouse.PickedX, m_keys.CtrlPressed};
    m_mouse.PickedIndex = 0;
    // Ctrl belongs to this click alone.
    if (click.ctrl && m_stage == Stage::Start)
        m_keys.CtrlPressed = false;
    // Not `personGives(window, ...)`: the click is on the plot, and leaves no entry of the window.
    EventPump::personGives(m_window, [this, click, serial = m_serial, window = m_window] {
        // The pick may have ended or been replaced by the time this runs; the click then belongs
        // to nothing and is ignored.
        const WindowHandler handler(window);
        if (!handler.stopped() && serial == m_serial && picking())
            step(click);
    });
}

void SampleSetPicker::step(const Click &click)
{
    const int serial = m_serial;
    if (m_stage == Stage::Start) {
        m_set.StartByte = click.index;
        // Until the end point is known, xSpan holds the start's X; the span is worked out from it
        // below.
        m_set.xSpan = click.x;
        if (!click.ctrl) {
            m_stage = Stage::End;
            MsgBox(m_dialogs, QStringLiteral("Pick end point of sample set."), int(Msg::OkOnly), PickTitle);
            if (serial == m_serial && picking())
                m_mouse.PickedIndex = 0;
            return;
        }
        const double minutes = std::abs(m_client->sampleMinutes());
        const double timeLine = m_mouse.timeLine();
        // Turns the sample length into graph units: 30 minutes on a 10-hour graph is 0.5 / 10 *
        // 100 = 5, so a click at 40 ends at 45. A zero time line would divide by zero, so the end
        // then stays at the click.
        const double x = timeLine != 0 ? minutes / 60.0 / timeLine * 100.0 + click.x : click.x;
        const std::vector<int> found = m_mouse.FindSamplesAtX(x);
        // Element 0 serves both views: variable 0's sample index live, the record's text position
        // in a file.
        m_set.EndByte = found.empty() ? 0 : found[0];
        m_set.xSpan = std::abs(m_set.xSpan - x);
    } else {
        m_set.EndByte = click.index;
        m_set.xSpan = std::abs(m_set.xSpan - click.x);
    }
    // Equal points pass, giving a set that starts and ends at the same sample.
    if (m_set.EndByte >= m_set.StartByte) {
        finish();
        return;
    }
    MsgBox(m_dialogs, QStringLiteral("End point must be greater than start point"),
           int(Msg::OkOnly) | int(Msg::Information), PickTitle);
    if (serial != m_serial || !picking())
        return;
    // The redraw also clears the pick marks.
    m_view.hideSampleSetMarks();
    if (m_view.fileOpen())
        m_view.ScrollFileView();
    else
        m_view.ScrollLiveView();
    // A wrong end point discards the start as well, and both are asked for again.
    m_set = {};
    askForStart();
}

void SampleSetPicker::finish()
{
    // Set, client and callback are taken out first because end() clears the members. The callback
    // runs last, so it can start a new pick.
    SampleSet set = m_set;
    set.picked = true;
    SampleSetClient *client = m_client;
    Picked picked = std::move(m_picked);
    end();
    client->restore();
    if (picked)
        picked(set);
}

// Does nothing when idle, so it may be called repeatedly. The client's window is not restored
// here; finish() does that.
void SampleSetPicker::end()
{
    if (!picking())
        return;
    ++m_serial;
    m_stage = Stage::Idle;
    m_mouse.PickingSamples = false;
    m_mouse.PickedIndex = 0;
    m_client = nullptr;
    m_window = nullptr;
    m_picked = nullptr;
}

} // namespace kv
