/*
 * Turns clicks on the Graph menu into check marks, shown flags and scale values, then has the
 * picture drawn again. With a file open, a choice of variables goes to the file view's columns and
 * the file is read again; otherwise it goes to PVShown and the live graph. A GraphStart of 0 means
 * that no live window has begun, so the first variable switched on starts one. The two views
 * remember separately what All Variables does next: AllFileToggle for files, AllShown for live.
 */
#include "graph/variableselection.h"

#include "platform/clock.h"
#include "graph/graphhost.h"
#include "graph/livegraph.h"

#include <QStringList>
#include <algorithm>

namespace kv {

VariableSelection::VariableSelection(const PollList &poll, GraphScale &scale, ShownTraces &shown, Clock &clock,
                                     LiveGraph &graph, GraphHost &host, VariableMenuHost &menu)
    : m_poll(poll), m_scale(scale), m_shown(shown), m_clock(clock), m_graph(graph), m_host(host), m_menu(menu)
{
}

int VariableSelection::lastSlot() const
{
    // PVCount serves as the highest slot in use, not as a number of slots: 5 means slots 0 to 5.
    // At -1 the loops up to lastSlot() do not run at all.
    return std::clamp(m_poll.PVCount, -1, PollSlots - 1);
}

int VariableSelection::lastFileColumn() const
{
    return std::clamp(m_host.filePVCount(), -1, PollSlots - 1);
}

void VariableSelection::startLiveWindow()
{
    GraphScale &s = m_scale;
    const double now = m_clock.now();
    s.GraphStart = now;
    // TimeLine is in hours and the graph's times are in days, so a TimeLine of 6 puts the end 0.25
    // after the start.
    s.GraphEnd = s.GraphStart + s.TimeLine / 24.0;
    m_graph.DataStartTime = now;
}

void VariableSelection::redrawLive()
{
    // Scrolled back, the live drawer leaves the picture as it is: the view is drawn from screen
    // memory instead, or as the bare grid once nothing is left to draw.
    if (m_graph.liveBar().scrolledBack()) {
        if (m_graph.AllVar())
            m_graph.ScrollLiveView();
        else
            m_graph.DrawGrid();
        return;
    }
    m_graph.DrawLiveGraph();
}

void VariableSelection::mnuPV_Click(int Index)
{
    if (Index < 0 || Index >= PollSlots)
        return;
    // The menu's check mark, not PVShown, is the state being toggled, which lets the same click
    // serve both views.
    const bool on = !m_menu.variableChecked(Index);
    m_menu.setVariableChecked(Index, on);
    const size_t i = static_cast<size_t>(Index);

    if (m_host.fileOpen()) {
        // Returns without touching PVShown, so choosing columns in a file leaves the live
        // selection as it was.
        m_menu.setFileVariable(Index, on);
        m_menu.reopenFile();
        return;
    }
    m_shown.PVShown[i] = on;
    if (on) {
        m_graph.NewTrace[i] = true;
        if (m_scale.GraphStart == 0)
            startLiveWindow();
    }
    // The status strip redraws the graph after it.
    m_host.doForm1Strings();
}

void VariableSelection::SelectAllVariables()
{
    if (m_host.fileOpen()) {
        // The flag starts out false, so the first use with a file open switches the columns off
        // and the next one switches them on.
        if (AllFileToggle) {
            m_menu.setAllVariablesCaption(AllVariablesOffCaption);
            AllFileToggle = false;
            for (int k = 0; k <= lastFileColumn(); ++k) {
                m_menu.setFileVariable(k, true);
                m_menu.setVariableChecked(k, true);
            }
        } else {
            m_menu.setAllVariablesCaption(AllVariablesOnCaption);
            AllFileToggle = true;
            // Runs over every slot, not just the file's columns, so no check mark stays behind
            // beyond the last column.
            for (int k = 0; k < PollSlots; ++k) {
                m_menu.setFileVariable(k, false);
                m_menu.setVariableChecked(k, false);
            }
        }
        m_menu.reopenFile();
        return;
    }

    auto &shown = m_shown.PVShown;
    if (m_graph.AllShown) {
        m_graph.AllShown = false;
        m_menu.setAllVariablesCaption(AllVariablesOnCaption);
        for (int k = 0; k <= lastSlot(); ++k) {
            m_menu.setVariableChecked(k, false);
            shown[static_cast<size_t>(k)] = false;
        }
    } else {
        m_graph.AllShown = true;
        m_menu.setAllVariablesCaption(AllVariablesOffCaption);
        for (int k = 0; k <= lastSlot(); ++k) {
            m_menu.setVariableChecked(k, true);
            shown[static_cast<size_t>(k)] = true;
            m_graph.NewTrace[static_cast<size_t>(k)] = true;
        }
        // A window already running keeps its start; only a GraphStart of 0 is replaced.
        if (m_scale.GraphStart == 0)
            startLiveWindow();
    }
    redrawLive();
}

void VariableSelection::ToggleSampleMarks()
{
    const bool on = !m_menu.samplesChecked();
    m_menu.setSamplesChecked(on);
    m_graph.options().ShowSamples = on;
    if (m_host.fileOpen())
        m_graph.RedrawForNewScale();
    else
        redrawLive();
}

void VariableSelection::StartZoom()
{
    if (!m_menu.propertiesEnabled())
        return;
    m_menu.setCrosshairCursor(true);
    ZoomPending = true;
}

void VariableSelection::ZoomOut()
{
    if (!m_menu.propertiesEnabled())
        return;
    ZoomPending = false;
    GraphScale &s = m_scale;
    // Fixed bounds, whatever the ranges were before the zoom.
    s.TempUpper = 100;
    s.TempLower = 0;
    s.RHUpper = 100;
    s.RHLower = 0;
    s.TimeLine = m_menu.savedTimeLine();

    // The scale is already reset here, because the bar test and the redraws below work from it.
    if (m_host.fileOpen()) {
        // The bar shows while the span fits in the file: with 24 hours of data, a TimeLine of 6 or
        // 24 shows it and 48 hides it.
        m_host.setFileBarVisible(s.TimeLine <= m_host.fileSpanHours());
    } else if (m_graph.screenMemory().firstLiveTime() != 0) {
        m_graph.RebuildPlotBuffer(0);
        m_menu.moveLiveBarToMax();
    } else {
        m_graph.DrawGrid();
    }
    m_graph.RedrawForNewScale();
    m_menu.setCrosshairCursor(false);
}

std::array<bool, PollSlots> VariableSelection::parseShownVariables(const QString &text)
{
    std::array<bool, PollSlots> shown{};
    const QStringList parts = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QString slot = part.trimmed();
        bool ok = false;
        // toInt also fails on a number too large for an int, so such an entry is passed over.
        // "03;21;22;x" switches on slots 3 and 21, since 22 is past the last slot.
        const int k = slot.toInt(&ok);
        // Digits only: "+3" or " 3e0" is not how a slot is written.
        const bool digits = !slot.isEmpty() && std::all_of(slot.begin(), slot.end(), [](QChar c) { return c.isDigit(); });
        if (ok && digits && k >= 0 && k < PollSlots)
            shown[static_cast<size_t>(k)] = true;
    }
    return shown;
}

void VariableSelection::restoreShownVariables(const std::array<bool, PollSlots> &shown)
{
    bool any = false;
    for (int k = 0; k < PollSlots; ++k) {
        const size_t i = static_cast<size_t>(k);
        // Written for every slot, so variables shown before but absent from the array are switched
        // off.
        m_shown.PVShown[i] = shown[i];
        m_menu.setVariableChecked(k, shown[i]);
        if (shown[i]) {
            m_graph.NewTrace[i] = true;
            any = true;
        }
    }
    if (any && m_scale.GraphStart == 0)
        startLiveWindow();
}

} // namespace kv
