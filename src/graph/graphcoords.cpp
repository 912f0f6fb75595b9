/*
 * Converts dates and values to the plot's 0..100 units and back, from the scale passed in and with
 * no state kept between calls. The single-value conversions build a projection and apply it once,
 * so they agree with loops that hold one. A zero TimeLine or an axis with equal bounds yields 0 or
 * false from the conversions to plot units, where a division would otherwise give an infinity.
 */
#include "graph/graphcoords.h"

#include <QRegularExpression>
#include <cmath>

namespace kv {

AxisBounds axisBounds(const GraphScale &s, int var)
{
    if (onLeftAxis(s, var))
        return {s.TempLower, s.TempUpper};
    return {s.RHLower, s.RHUpper};
}

bool onLeftAxis(const GraphScale &s, int var)
{
    // The range test comes first because var indexes PVAxis; a number outside the slots falls to
    // the right axis.
    return var >= 0 && var < PollSlots && s.PVAxis[static_cast<size_t>(var)] == -1;
}

void applyAxisPresets(GraphScale &s)
{
    s.PVAxis.fill(0);
    for (int v : {0, 2, 4, 6, 8, 9, 14, 15, 16, 18, 19})
        s.PVAxis[static_cast<size_t>(v)] = -1;
}

bool timeScaleUsable(const GraphScale &s)
{
    return std::isfinite(s.TimeLine) && s.TimeLine != 0 && std::isfinite(s.GraphStart);
}

ValueProjection::ValueProjection(const GraphScale &s, int var)
{
    const AxisBounds a = axisBounds(s, var);
    const double range = a.upper - a.lower;
    lower = a.lower;
    // On an axis from 20 to 70 one unit of value is 100 / 50 = 2 plot units, so 45 lands at y =
    // 50.
    perUnit = range != 0 && std::isfinite(range) && std::isfinite(a.lower) ? 100.0 / range : 0.0;
}

float XtoGraph(const GraphScale &s, double t)
{
    return TimeProjection(s)(t);
}

double GraphToX(const GraphScale &s, double x)
{
    return s.GraphStart + (x / 100.0) * s.TimeLine / 24.0;
}

float YtoGraph(const GraphScale &s, double v, int var)
{
    return ValueProjection(s, var)(v);
}

float YtoGraph(const GraphScale &s, const QString &v, int var)
{
    if (!graphtext::isNumber(v))
        return 0.0f;
    return YtoGraph(s, graphtext::toNumber(v), var);
}

double GraphToY(const GraphScale &s, double y, int var)
{
    const AxisBounds a = axisBounds(s, var);
    return a.lower + (a.upper - a.lower) * (y / 100.0);
}

bool SpanToX(const GraphScale &s, float dt, float &x)
{
    const float line = static_cast<float>(s.TimeLine);
    if (line == 0.0f || !std::isfinite(line))
        return false;
    // dt is in days and TimeLine in hours: 0.25 day on a 12-hour line is 0.25 * 24 / 12 * 100 =
    // 50.
    x = dt * 24.0f / line * 100.0f;
    return true;
}

bool SpanToY(const GraphScale &s, float dv, int var, float &y)
{
    const AxisBounds a = axisBounds(s, var);
    const float range = static_cast<float>(a.upper) - static_cast<float>(a.lower);
    if (range == 0.0f || !std::isfinite(range))
        return false;
    y = dv / range * 100.0f;
    return true;
}

namespace graphtext {

bool isNumber(const QString &text)
{
    // Exponents and decimal commas fail the match, so "1e5" and "1,5" count as text, while "5."
    // and ".5" are numbers.
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    return re.match(text.trimmed()).hasMatch();
}

double toNumber(const QString &text)
{
    if (!isNumber(text))
        return 0.0;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok); // QString::toDouble is C-locale
    return ok ? v : 0.0;
}

} // namespace graphtext

} // namespace kv
