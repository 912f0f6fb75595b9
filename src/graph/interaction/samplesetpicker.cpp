#include "graph/interaction/samplesetpicker.h"

#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "platform/eventpump.h"
#include "graph/interaction/graphinteraction.h"
#include "graph/interaction/plotkeys.h"
#include "link/programstate.h"

#include <cmath>
#include <limits>

namespace kv {

namespace {
const QString PickTitle = QStringLiteral("Standard Deviation");
}

SampleSetPicker::SampleSetPicker(Dialogs &dialogs, EventPump &pump, GraphInteraction &mouse, PlotKeyMap &keys,
                                 SampleSetView &view)
    : m_dialogs(dialogs), m_pump(pump), m_mouse(mouse), m_keys(keys), m_view(view)
{
}

bool SampleSetPicker::waitForPick(const SampleSetClient &client)
{
    // No time-out: the operator picks when ready. Closing the asking window, or the program's
    // end, abandons the wait.
    const auto abandoned = [&] { return m_pump.shuttingDown() || client.closed(); };
    while (m_mouse.PickedIndex == 0) {
        if (abandoned())
            return false;
        m_pump.waitForPerson([&] { return m_mouse.PickedIndex != 0 || abandoned(); }, 3600);
    }
    return !client.closed();
}

SampleSet SampleSetPicker::GetSDPoints(SampleSetClient &client)
{
    SampleSet set;
    client.Clear_Labels();
    for (;;) {
        client.minimise();
        m_mouse.PickingSamples = true;
        if (client.closed())
            break;
        MsgBox(m_dialogs,
               QStringLiteral("Pick start point of sample set.\r\n"
                              "Press Ctrl and click to automatically choose end point with current sample size."),
               int(Msg::OkOnly), PickTitle);
        m_mouse.PickedIndex = 0;
        if (!waitForPick(client))
            break;
        set.StartByte = m_mouse.PickedIndex;
        set.xSpan = m_mouse.PickedX;
        if (m_keys.CtrlPressed) {
            const double minutes = std::abs(client.sampleMinutes());
            const double timeLine = m_mouse.timeLine();
            const double x = timeLine != 0 ? minutes / 60.0 / timeLine * 100.0 + m_mouse.PickedX : m_mouse.PickedX;
            const std::vector<int> found = m_mouse.FindSamplesAtX(x);
            m_mouse.PickedIndex = found.empty() ? 0 : found[0];
            m_mouse.PickedX = x;
            m_keys.CtrlPressed = false;
        } else {
            MsgBox(m_dialogs, QStringLiteral("Pick end point of sample set."), int(Msg::OkOnly), PickTitle);
            m_mouse.PickedIndex = 0;
        }
        if (!waitForPick(client))
            break;
        set.EndByte = m_mouse.PickedIndex;
        set.xSpan = std::abs(set.xSpan - m_mouse.PickedX);
        if (set.EndByte >= set.StartByte) {
            set.picked = true;
            break;
        }
        MsgBox(m_dialogs, QStringLiteral("End point must be greater than start point"),
               int(Msg::OkOnly) | int(Msg::Information), PickTitle);
        // The redraw also clears the pick marks.
        m_view.hideSampleSetMarks();
        if (m_view.fileOpen())
            m_view.ScrollFileView();
        else
            m_view.ScrollLiveView();
    }
    m_mouse.PickingSamples = false;
    if (!client.closed())
        client.restore();
    return set;
}

} // namespace kv
