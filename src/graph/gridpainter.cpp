/*
 * Paints the plot's background in one pass: DrawGrid clears the canvas, lays down the grid lines
 * of time and of the left axis, then has the label and midnight functions draw after them. Nothing
 * is kept between calls; positions come from the scale and from the text sizes the canvas reports.
 * Value labels start high enough to leave the bottom band to the time labels. Loop counts are
 * capped and unusable scales skipped, so a bad setting costs part of the picture instead of
 * hanging the redraw.
 */
#include "graph/gridpainter.h"

#include "platform/datetime.h"
#include "graph/graphcoords.h"

#include <QLocale>
#include <QTime>
#include <cmath>

namespace kv::grid {

namespace {

bool finiteAll(std::initializer_list<double> vs)
{
    for (double v : vs)
        if (!std::isfinite(v))
            return false;
    return true;
}

int secondsOfDay(double serial)
{
    // Dates give their parts to the nearest second.
    double frac = serial - std::floor(serial);
    // Rounding can reach a full day: 0.999999 * 86400 is 86399.9, which rounds to 86400 and wraps
    // to 0, midnight.
    qint64 secs = std::llround(frac * 86400.0);
    if (secs >= 86400)
        secs -= 86400;
    return static_cast<int>(secs);
}

QString wholeText(float v)
{
    if (std::fabs(v) < 1e15f)
        return QString::number(static_cast<qint64>(v));
    return QString::number(static_cast<double>(v), 'g', 7);
}

// One axis's labels; rightAligned puts each label's right edge at x = 99.8.
void axisLabels(PlotCanvas &c, double lowerD, double upperD, bool rightAligned, double ylim, double h)
{
    const float lower = static_cast<float>(lowerD), upper = static_cast<float>(upperD);
    const float range = upper - lower;
    if (range == 0.0f || !std::isfinite(range))
        return;
    const bool wide = range > 5.0f;
    // A range of 5 or less is labelled in tenths: a range of 2 gives count 20 and a label spacing
    // s of 5.
    const float count = wide ? range : range * 10.0f;
    const float s = 100.0f / count;
    if (!std::isfinite(s))
        return;
    const bool wholeLower = lower == std::floor(lower);
    int printed = 0;
    int steps = 0;
    for (int i = 0; static_cast<float>(i) <= count && steps < MaxGridLines; ++i, ++steps) {
        const float y = 1.0f + static_cast<float>(i) * s;
        if (y - h > PlotTop)
            break; // wholly above the plot, and every later label higher still
        if (y > ylim) {
            QString label;
            if (wide && wholeLower)
                label = wholeText(lower + static_cast<float>(i));
            else if (wide)
                label = fixedText(static_cast<double>(lower + static_cast<float>(i)), 2);
            else
                label = fixedText(static_cast<double>(lower + static_cast<float>(i) / 10.0f), 2);
            const double x = rightAligned ? 99.8 - c.textWidth(label) : 0.2;
            c.text(x, y, label, TextColor);
            if (++printed >= MaxAxisLabels)
                break;
        }
        // With labels under 5 units apart, this and the loop's own ++i keep one in five: a range
        // of 50 has s = 2, so labels come 10 units apart.
        if (s < 5.0f)
            i += 4;
    }
}

} // namespace

QString fixedText(double v, int decimals)
{
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    if (v == 0.0)
        v = 0.0; // no "-0.00"
    return loc.toString(v, 'f', decimals);
}

QString clockLabel(double serial)
{
    const int secs = secondsOfDay(serial);
    int hour = secs / 3600;
    const int minute = (secs % 3600) / 60;
    // 12 stays 12 and 0 becomes 12, so 13:30 and 01:30 both read "01:30" and 00:05 reads "12:05".
    if (hour > 12)
        hour -= 12;
    else if (hour == 0)
        hour = 12;
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

QString timeOfDayText(double serial)
{
    if (!std::isfinite(serial))
        serial = 0;
    return longTimeText(QTime::fromMSecsSinceStartOfDay(secondsOfDay(serial) * 1000));
}

void DrawGrid(PlotCanvas &c, const GraphScale &s)
{
    c.clear();
    c.setDrawWidth(1);

    // Time grid: no line at x = 0.
    const float line = static_cast<float>(s.TimeLine), division = static_cast<float>(s.TimeDivision);
    if (line != 0.0f && division != 0.0f && std::isfinite(line) && std::isfinite(division)) {
        // A 12-hour TimeLine with a 2-hour division gives a step of 16.67 and six lines, the last
        // at x = 100.
        const float step = division / line * 100.0f;
        const float last = line / division;
        for (int k = 1; static_cast<float>(k) <= last && k <= MaxGridLines; ++k)
            c.line(k * step, 0, k * step, 110, s.LightColor);
    }

    // Value grid of the left axis: dark where the value is a whole number of minor divisions.
    const float range = static_cast<float>(s.TempUpper) - static_cast<float>(s.TempLower);
    const float minor = static_cast<float>(s.MinorDiv);
    if (range != 0.0f && minor != 0.0f && std::isfinite(range) && std::isfinite(minor)) {
        const float step = minor * 100.0f / range;
        const float last = range / minor;
        for (int k = 0; static_cast<float>(k) <= last && k <= MaxGridLines; ++k) {
            // The offset from TempLower decides the colour: with MinorDiv 0.5 the lines at offsets
            // 0, 1 and 2 are dark, those at 0.5 and 1.5 light.
            const float at = static_cast<float>(k) * minor;
            const bool whole = at == std::floor(at);
            c.line(100, k * step, 0, k * step, whole ? s.DarkColor : s.LightColor);
        }
    }

    DrawValueAxisLabels(c, s);
    DrawTimeAxisLabels(c, s);
    DrawMidnightLines(c, s);
}

void DrawValueAxisLabels(PlotCanvas &c, const GraphScale &s)
{
    c.setFontName(QStringLiteral("Liberation Sans"));
    const double h = c.textHeight(QStringLiteral("100"));
    // Text hangs down from its y, so the time labels fill PlotBottom to PlotBottom + h. A value
    // label must start above twice that height to keep its foot clear of them.
    const double ylim = PlotBottom + 2 * h;
    axisLabels(c, s.TempLower, s.TempUpper, false, ylim, h);
    axisLabels(c, s.RHLower, s.RHUpper, true, ylim, h);
}

void DrawTimeAxisLabels(PlotCanvas &c, const GraphScale &s)
{
    const double h = c.textHeight(QStringLiteral("100"));
    const double top = PlotBottom + h;

    c.text(0.2, top, timeOfDayText(s.GraphStart), TextColor);
    const QString endText = timeOfDayText(s.GraphEnd);
    c.text(100 - c.textWidth(endText) - 0.2, top, endText, TextColor);

    if (!finiteAll({s.TimeLine, s.TimeDivision, s.GraphStart}) || s.TimeLine <= 0 || s.TimeDivision <= 0)
        return;
    const double gap = c.textWidth(QStringLiteral("XX:XXxxxx"));
    const double clearOfStart = c.textWidth(QStringLiteral("XX:XX:XX AM   "));
    const double labelWidth = c.textWidth(QStringLiteral("XX.XX"));
    const double clearOfEnd = 100 - c.textWidth(QStringLiteral("XX:XX:XX AM  "));
    double t = s.GraphStart;
    double last = 0;
    double x = 0;
    for (int k = 0; x <= 100 && k <= MaxGridLines; ++k) {
        t += s.TimeDivision / 24.0;
        x = (t - s.GraphStart) / (s.TimeLine / 24.0) * 100.0;
        // last moves on only when a label is drawn, so the gap is measured from the previous drawn
        // label and crowded divisions are skipped.
        if (x - last > gap && x > clearOfStart && x + labelWidth < clearOfEnd) {
            c.text(x, top, clockLabel(t), TextColor);
            c.line(x, top, x, 0, s.LightColor);
            last = x;
        }
    }
}

void DrawMidnightLines(PlotCanvas &c, const GraphScale &s)
{
    if (!timeScaleUsable(s) || !std::isfinite(s.GraphEnd))
        return;
    const double startDay = std::floor(s.GraphStart);
    if (!(std::floor(s.GraphEnd) > startDay))
        return;
    // The first line is the midnight at or before GraphStart, and the loop ends at the first one
    // at or past the right edge. A 12-hour window from 18:00 gives x = -150, 50 and 250.
    for (int day = 0; day <= MaxGridLines; ++day) {
        const float x = XtoGraph(s, startDay + day);
        c.line(x, 105, x, 0, s.DarkColor);
        if (!(x < 100.0f))
            break;
    }
}

} // namespace kv::grid
