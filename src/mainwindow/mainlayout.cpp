/*
 * Works out the main window's geometry from its inner size and the visible scroll bars, and
 * chooses the redraw that follows, without touching a widget.
 */
#include "mainwindow/mainlayout.h"

namespace kv {

std::optional<MainLayoutGeometry> computeMainLayout(const MainLayoutInput &in)
{
    if (in.minimised || (in.innerHeight <= 0 && in.innerWidth <= 0))
        return std::nullopt;

    MainLayoutGeometry g;
    const double sb = in.scrollBarHeight;
    const bool barShown = in.fileBarVisible || in.liveBarVisible;
    g.scrollBars = {0, in.innerHeight - 2 * sb, in.innerWidth, sb};

    double h = in.innerHeight - sb;
    if (barShown)
        h -= sb;
    g.plot = {0, 0, in.innerWidth, h > sb ? h : 0};

    g.connect.height = 180;
    g.connect.width = 375;
    // The row stays put when a bar comes or goes. With height 9000 and bars of 255, a shown bar
    // gives 8490 + 14.4 + 255 = 8759.4, and no bar gives 8745 + 14.4, the same.
    g.connect.top = g.plot.top + g.plot.height + 0.08 * g.connect.height + (barShown ? sb : 0);
    g.connect.left = g.plot.left + 0.01 * in.innerWidth;

    g.led.height = 0.8 * g.connect.height;
    g.led.width = 1.6 * g.led.height;
    g.led.left = g.connect.left;
    g.led.top = g.connect.top + 0.15 * g.connect.height;

    g.iconTop = g.connect.top;
    g.runIconLeft = g.led.left + 1.5 * g.led.width;
    g.logLeft = g.runIconLeft + 230;
    g.lowTempLeft = g.logLeft + 230;
    g.alarmLeft = g.lowTempLeft + 210;
    g.stopwatchLeft = g.alarmLeft + 300;
    g.readOnlyLeft = g.stopwatchLeft + IconSize;
    g.stripLeft = g.readOnlyLeft + ReadOnlyIconSize;
    return g;
}

LayoutRedraw layoutRedraw(bool minimised, bool fileOpen, bool liveBarVisible, bool linkLost)
{
    // An open file comes before the live view, except while minimised.
    if (!minimised && fileOpen)
        return LayoutRedraw::ScrollFileView;
    if (liveBarVisible || linkLost)
        return LayoutRedraw::ScrollLiveView;
    return LayoutRedraw::DrawLiveGraph;
}

} // namespace kv
