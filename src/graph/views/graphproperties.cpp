/*
 * Keeps an editable copy of the graph scale, in which typed limits and bar positions are checked
 * before anything reaches the shared GraphScale. load() fills the copies, the bars and the texts.
 * After that, typed text goes through setText() and commit(), while bar moves go through the
 * setters, which clamp the value and derive labels and working copies from it. set() is the step
 * that writes to the scale, moves the displayed time span and adds the audit entry.
 */
#include "graph/views/graphproperties.h"

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "graph/graphcoords.h"
#include "link/linkinterfaces.h"
#include "link/programstate.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {
int clampTo(int v, GraphPropertiesModel::Range r) { return std::clamp(v, r.min, r.max); }
// Clamping to a million either way keeps the rounded value inside int. NaN and infinity become 0,
// which the setters then pull into their own range, so a sample time of NaN ends as 2.
int roundedPosition(double v) { return std::isfinite(v) ? static_cast<int>(std::lround(std::clamp(v, -1e6, 1e6))) : 0; }
} // namespace

GraphPropertiesModel::GraphPropertiesModel(GraphScale &scale, Clock &clock, Dialogs &dialogs, AuditLogger &audit)
    : m_scale(scale), m_clock(clock), m_dialogs(dialogs), m_audit(audit)
{
}

void GraphPropertiesModel::load(bool fahrenheit)
{
    const GraphScale &s = m_scale;
    upper = static_cast<float>(s.TempUpper);
    lower = static_cast<float>(s.TempLower);
    division = static_cast<float>(s.MinorDiv);
    rhUpper = static_cast<float>(s.RHUpper);
    rhLower = static_cast<float>(s.RHLower);
    timeDivision = static_cast<float>(s.TimeDivision);
    timeLine = static_cast<float>(s.TimeLine);
    resolution = static_cast<float>(s.FileResolution);

    // The scale holds hours and the bars hold minutes, so 0.5 becomes 30. The setters overwrite
    // timeLine, timeDivision and resolution copied above with the clamped values, so they must run
    // after those copies.
    setTimeline(roundedPosition(s.TimeLine * 60));
    setDivision(roundedPosition(s.TimeDivision * 60));
    setSample(roundedPosition(s.SampleTime));
    setResolution(roundedPosition(s.FileResolution * 10));

    for (int b = 0; b < BoxCount; ++b)
        showText(static_cast<Box>(b));
    lblDeg = fahrenheit ? QStringLiteral("Left Y Axis: deg F") : QStringLiteral("Left Y Axis: deg C");
}

// Writes the working copy into the box text with fixed decimals. It serves both to tidy an
// accepted entry and to throw away a refused one.
void GraphPropertiesModel::showText(Box b)
{
    const auto fixed = [](float v, int decimals) { return QString::number(static_cast<double>(v), 'f', decimals); };
    QString &t = m_text[static_cast<size_t>(b)];
    switch (b) {
    case Upper: t = fixed(upper, 1); break;
    case Lower: t = fixed(lower, 1); break;
    case Division: t = fixed(division, 2); break;
    case RhUpper: t = fixed(rhUpper, 1); break;
    case RhLower: t = fixed(rhLower, 1); break;
    default: break;
    }
}

void GraphPropertiesModel::commit(Box b)
{
    const QString typed = text(b);
    // Text that is not a number is replaced by the last good value before the message appears, so
    // the working copy stays as it was.
    if (!graphtext::isNumber(typed)) {
        showText(b);
        MsgBox(m_dialogs, QStringLiteral("Error 13"), int(Msg::OkOnly) | Msg::Exclamation, QStringLiteral("Textbox error"));
        return;
    }
    if (b == Division) {
        division = static_cast<float>(graphtext::toNumber(typed));
        showText(b);
        return;
    }
    commitLimit(b);
}

void GraphPropertiesModel::divisionEnter()
{
    if (text(Division).trimmed().isEmpty()) {
        division = 0;
        showText(Division);
    }
}

void GraphPropertiesModel::commitLimit(Box b)
{
    const bool left = b == Upper || b == Lower;
    const bool isUpper = b == Upper || b == RhUpper;
    const Box other = left ? (isUpper ? Lower : Upper) : (isUpper ? RhLower : RhUpper);
    if (!graphtext::isNumber(text(other))) {
        // The neighbour's text is compared with: the same error as the box's own.
        setText(b, QStringLiteral("x"));
        commit(b);
        return;
    }
    // The comparison uses the neighbour's text, not its working copy, so the new limit is judged
    // against what the operator sees. With 20 in the lower box, an upper value of 20 is refused
    // and 20.5 is accepted.
    const float value = static_cast<float>(graphtext::toNumber(text(b)));
    const float otherValue = static_cast<float>(graphtext::toNumber(text(other)));
    float &working = left ? (isUpper ? upper : lower) : (isUpper ? rhUpper : rhLower);
    const bool valid = isUpper ? (value > otherValue && value <= 1000.0f) : (value < otherValue && value >= -100.0f);
    if (valid) {
        working = value;
        showText(b);
        return;
    }
    showText(b);
    QString why;
    if (isUpper)
        why = otherValue < working ? QStringLiteral("Upper value is invalid")
                                   : QStringLiteral("Upper value may not be less than or equal to upper value");
    else
        why = otherValue > working ? QStringLiteral("Lower value is invalid")
                                   : QStringLiteral("Lower value may not be greater than or equal to upper value");
    MsgBox(m_dialogs, why);
}

void GraphPropertiesModel::setSample(int v)
{
    m_sample = clampTo(v, SampleRange);
    // A setting of 125 reads 2 min 5 sec; below 60 it is seconds alone, with 0 minutes.
    sampleMinutes = QString::number(m_sample >= 60 ? m_sample / 60 : 0);
    sampleSeconds = QString::number(m_sample >= 60 ? m_sample % 60 : m_sample);
}

void GraphPropertiesModel::setDivision(int v)
{
    m_division = clampTo(v, DivisionRange);
    divisionHours = QString::number(m_division / 60);
    divisionMinutes = QString::number(m_division % 60);
    timeDivision = static_cast<float>(m_division) / 60.0f;
}

void GraphPropertiesModel::setTimeline(int v)
{
    m_timeline = clampTo(v, TimelineRange);
    // Splits minutes into days, hours and minutes: 1530 gives 1 day, 25 - 24 = 1 hour and 30
    // minutes, and timeLine becomes 25.5 hours. Under 1440 the day labels are hidden.
    const int days = m_timeline / 1440;
    daysVisible = days > 0;
    timelineDays = QString::number(days);
    timelineHours = QString::number(m_timeline / 60 - 24 * days);
    timelineMinutes = QString::number(m_timeline % 60);
    timeLine = static_cast<float>(m_timeline) / 60.0f;
}

void GraphPropertiesModel::setResolution(int v)
{
    m_res = clampTo(v, ResolutionRange);
    resolution = static_cast<float>(m_res) / 10.0f;
}

void GraphPropertiesModel::hourSpin(int direction)
{
    // A step that would leave the range is ignored rather than clamped: at 60 minutes the left
    // arrow does nothing, since 0 lies below the minimum of 1.
    if (direction > 0 && TimelineRange.max - m_timeline > 60)
        setTimeline(m_timeline + 60);
    else if (direction < 0 && m_timeline > 60)
        setTimeline(m_timeline - 60);
}

void GraphPropertiesModel::daySpin(int direction)
{
    if (direction > 0 && TimelineRange.max - m_timeline >= 1440)
        setTimeline(m_timeline + 1440);
    else if (direction < 0 && m_timeline > 1440)
        setTimeline(m_timeline - 1440);
}

void GraphPropertiesModel::defaults()
{
    const std::array<std::pair<Box, const char *>, 5> presets{
        {{Upper, "100"}, {Lower, "0"}, {RhUpper, "100"}, {RhLower, "0"}, {Division, "1"}}};
    // The presets take the same route as typed text, so they are checked and formatted by commit()
    // and reach only the working copies until set().
    for (const auto &[box, value] : presets) {
        setText(box, QString::fromLatin1(value));
        commit(box);
    }
    setTimeline(20);
    setDivision(1);
}

bool GraphPropertiesModel::set()
{
    GraphScale &s = m_scale;
    const QString inverted = QStringLiteral("Upper value may not be less than or equal to lower value.");
    s.MinorDiv = division;
    // Written as a negated comparison so that a NaN limit is refused as well.
    if (!(upper > lower)) {
        MsgBox(m_dialogs, inverted, int(Msg::OkOnly) | Msg::Exclamation);
        return false;
    }
    s.TempUpper = upper;
    s.TempLower = lower;
    if (!(rhUpper > rhLower)) {
        MsgBox(m_dialogs, inverted, int(Msg::OkOnly) | Msg::Exclamation);
        return false;
    }
    s.RHUpper = rhUpper;
    s.RHLower = rhLower;
    s.SampleTime = m_sample;
    s.TimeDivision = timeDivision;
    s.TimeLine = timeLine;
    s.FileResolution = resolution;
    // A start of 0 is left alone. Otherwise the span is moved to end now, and dividing by 24 turns
    // hours into days: a 12 hour time line starts half a day before the end.
    if (s.GraphStart != 0) {
        s.GraphEnd = m_clock.now();
        s.GraphStart = s.GraphEnd - s.TimeLine / 24.0;
    }
    m_audit.AuditLog(QStringLiteral("Graph properties changed."));
    return true;
}

} // namespace kv
