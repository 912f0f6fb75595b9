#pragma once
// The background of every redraw, live or of a log file: time and value grid lines, value
// labels of both axes, the window's start and end times, clock labels and midnight lines.
#include "graph/plotcanvas.h"
#include "link/programstate.h"

#include <QString>

namespace kv::grid {

inline constexpr quint32 TextColor = 0x000000;
// Guards against scales whose steps would never end (a division of 1e-30 hours).
inline constexpr int MaxGridLines = 20000;
inline constexpr int MaxAxisLabels = 2000;

// Clears the plot and draws everything below. A step that cannot be drawn is left out.
void DrawGrid(PlotCanvas &c, const GraphScale &s);
void DrawValueAxisLabels(PlotCanvas &c, const GraphScale &s);
void DrawTimeAxisLabels(PlotCanvas &c, const GraphScale &s);
void DrawMidnightLines(PlotCanvas &c, const GraphScale &s);

// "01:30" for half past one, day or night.
QString clockLabel(double serial);
// The time of day of a date serial in the system's time format.
QString timeOfDayText(double serial);
// Fixed decimals in the operator's locale, without group separators ("0.00").
QString fixedText(double v, int decimals);

} // namespace kv::grid
