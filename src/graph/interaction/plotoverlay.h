#pragma once
// What the mouse handlers show over the plot's cached picture: the read-out label, the zoom
// band and the six cross lines. Plain state in graph units; the plot widget paints it.
#include <QFont>
#include <QString>
#include <array>

class QPainter;

namespace kv {

class PlotWidget;

struct OverlayLine {
    bool visible = false;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// lblcoordinates: light yellow, bold, bordered. Left/Top is its top-left corner (y grows upward,
// so the label reaches down to Top - Height).
struct CoordinatesLabel {
    bool visible = false;
    bool centred = true; // else left-aligned
    QString caption;     // lines separated by "\n"
    double Left = 0, Top = 0, Width = 0, Height = 0;
};

// shpSelect: the green dotted zoom band.
struct ZoomBand {
    bool visible = false;
    double Left = 0, Top = 0, Width = 0, Height = 0;
};

struct PlotOverlay {
    CoordinatesLabel lblcoordinates;
    ZoomBand shpSelect;
    // lnX(1)..lnX(6); element 0 unused. 1-4: measure and value-list lines, 5-6: sample-set picks.
    std::array<OverlayLine, 7> lnX{};

    // A line across the plot's whole height or width (a little beyond, so nothing shows a gap).
    static OverlayLine vertical(double x) { return {true, x, -5, x, 102}; }
    static OverlayLine horizontal(double y) { return {true, -1, y, 101, y}; }
};

// The label's font: 8 points, bold.
inline constexpr double CoordinatesFontSize = 8;

QFont coordinatesFont();
void paintPlotOverlay(QPainter &p, const PlotWidget &plot, const PlotOverlay &overlay);

} // namespace kv
