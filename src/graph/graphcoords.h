#pragma once
// The plot's one coordinate system: x 0..100 spans GraphStart to GraphStart + TimeLine/24,
// y 0..100 spans a variable's axis from its lower to its upper value; the plot shows y from -4
// (the time-label band) to 101.
#include "link/programstate.h"

#include <QString>
#include <cmath>

namespace kv {

inline constexpr double PlotTop = 101.0;
inline constexpr double PlotBottom = -4.0;
inline constexpr double PlotHeightUnits = PlotTop - PlotBottom; // 105

struct AxisBounds {
    double lower = 0;
    double upper = 0;
};

// PVAxis -1 is the left (temperature) axis; anything else the right (percent) axis.
AxisBounds axisBounds(const GraphScale &s, int var);
bool onLeftAxis(const GraphScale &s, int var);
// Variables 0, 2, 4, 6, 8, 9, 14, 15, 16, 18 and 19 start on the left axis.
void applyAxisPresets(GraphScale &s);

// False when TimeLine is zero or no number: times then have no place on the plot.
bool timeScaleUsable(const GraphScale &s);

// x of a time, for loops over many samples; XtoGraph is this.
struct TimeProjection {
    explicit TimeProjection(const GraphScale &s)
        : start(s.GraphStart), perDay(timeScaleUsable(s) ? 2400.0 / s.TimeLine : 0.0) {}
    float operator()(double t) const { return static_cast<float>((t - start) * perDay); }
    double start;
    double perDay; // 0 when the time scale is unusable: every time at x = 0
};

// y of a value on a variable's axis; YtoGraph is this.
struct ValueProjection {
    ValueProjection(const GraphScale &s, int var);
    float operator()(double v) const { return std::isfinite(v) ? static_cast<float>((v - lower) * perUnit) : 0.0f; }
    double lower;
    double perUnit; // 0 for equal axis bounds: every value at y = 0
};

float XtoGraph(const GraphScale &s, double t);      // 0 when the time scale is unusable
double GraphToX(const GraphScale &s, double x);     // exact inverse of XtoGraph
float YtoGraph(const GraphScale &s, double v, int var); // 0 for equal axis bounds
float YtoGraph(const GraphScale &s, const QString &v, int var); // 0 for text that is no number
double GraphToY(const GraphScale &s, double y, int var);
// Differences, no offset. False (x or y untouched) for a zero span or equal axis bounds.
bool SpanToX(const GraphScale &s, float dt, float &x);
bool SpanToY(const GraphScale &s, float dv, int var, float &y);

namespace graphtext {
// Trimmed, optional sign, digits with an optional fraction: the form a polled value takes.
bool isNumber(const QString &text);
double toNumber(const QString &text); // 0 when isNumber is false
} // namespace graphtext

} // namespace kv
