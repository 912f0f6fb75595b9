#pragma once
// Where the plot, the scroll bars, the link LED and the status icons go when the main window
// changes size. All positions in twips (15 per pixel), measured inside the window's client area.
#include <optional>

namespace kv {

inline constexpr double TwipsPerPixel = 15.0;

struct TwipRect {
    double left = 0, top = 0, width = 0, height = 0;
};

struct MainLayoutInput {
    double innerWidth = 0;   // twips
    double innerHeight = 0;
    bool minimised = false;
    double scrollBarHeight = 255;
    bool fileBarVisible = false;  // hsbfile
    bool liveBarVisible = false;  // hsbLive
};

struct MainLayoutGeometry {
    TwipRect scrollBars;  // hsbfile and hsbLive share one place
    TwipRect plot;        // pctplot
    TwipRect connect;     // lblconnect
    TwipRect led;         // shpled
    double runIconLeft = 0;  // imgON and imgOFF
    double logLeft = 0;      // imgLOG (imgBrokeLog takes its place)
    double lowTempLeft = 0;  // shpLT
    double alarmLeft = 0;    // imgAlarm
    double stopwatchLeft = 0;
    double readOnlyLeft = 0; // imgRO
    double iconTop = 0;
    double stripLeft = 0;    // right of imgRO
};

inline constexpr double IconSize = 480;     // designed size of the status icons
inline constexpr double ReadOnlyIconSize = 375;

// Empty when the window is minimised: nothing is placed then.
std::optional<MainLayoutGeometry> computeMainLayout(const MainLayoutInput &in);

// How the plot is redrawn after a layout.
enum class LayoutRedraw { ScrollFileView, ScrollLiveView, DrawLiveGraph };
LayoutRedraw layoutRedraw(bool minimised, bool fileOpen, bool liveBarVisible, bool linkLost);

} // namespace kv
