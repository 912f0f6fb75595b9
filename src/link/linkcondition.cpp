/*
 * Reduces the link's flags and time stamps to one condition, and turns that into status words and
 * LED colours. The three Note functions write the stamps: a stop or a loss opens a stretch without
 * data, and the next answer closes it and records its length. linkCondition and linkConditionText
 * only read them. Stamps are date serials in days, with 0 for unset, while late replies are timed
 * on the millisecond clock.
 */
#include "link/linkcondition.h"

#include "link/linkui.h"
#include "link/programstate.h"
#include "platform/datetime.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

QString timeOf(double serial) { return longTimeText(stampDateTime(serial).time()); }

} // namespace

// The order of the tests is the precedence: a stop hides a loss, and a loss hides slow replies.
LinkCondition linkCondition(const LinkState &ls, qint64 nowMs, double sampleSeconds)
{
    if (ls.CommStopped)
        return LinkCondition::Stopped;
    // Switched on again after a stop, the link counts as lost until the unit answers: it is
    // being reached, not lost.
    if (ls.LinkLost)
        return ls.LostAt <= 0 && ls.NoDataSince > 0 ? LinkCondition::Connecting : LinkCondition::Lost;
    if (!ls.LinkOK)
        return ls.NoDataSince > 0 ? LinkCondition::Connecting : LinkCondition::Waiting;
    // Two sample intervals plus two seconds: 5 s gives 12000 ms. An interval of zero or less
    // counts as 1 s, giving 4000 ms.
    const double cycleMs = (2.0 * (sampleSeconds > 0 ? sampleSeconds : 1.0) + 2.0) * 1000.0;
    if (ls.LastLateReplyMs >= 0 && double(nowMs - ls.LastLateReplyMs) <= cycleMs)
        return LinkCondition::Slow;
    return LinkCondition::Live;
}

QString linkConditionText(const LinkState &ls, LinkCondition c)
{
    switch (c) {
    case LinkCondition::Stopped:
        return ls.StoppedAt > 0 ? QStringLiteral("Polling stopped ") + timeOf(ls.StoppedAt) : QStringLiteral("Polling stopped");
    case LinkCondition::Lost:
        return ls.LostAt > 0 ? QStringLiteral("Link lost ") + timeOf(ls.LostAt) : QStringLiteral("Link lost");
    case LinkCondition::Connecting:
        return QStringLiteral("Connecting");
    case LinkCondition::Slow:
        return QStringLiteral("Slow replies");
    case LinkCondition::Waiting:
        return {};
    case LinkCondition::Live:
        break;
    }
    // Slow has returned by now, so only Live tells of the last gap, and only once there has been
    // one.
    if (ls.ResumedAt <= 0)
        return {};
    return (ls.ResumedFromStop ? QStringLiteral("Polling again ") : QStringLiteral("Link back ")) + timeOf(ls.ResumedAt) +
        QStringLiteral(", no data for ") + durationText(ls.NoDataSeconds);
}

QString linkConditionWord(LinkCondition c)
{
    switch (c) {
    case LinkCondition::Lost:
        return QStringLiteral("Link lost");
    case LinkCondition::Stopped:
        return QStringLiteral("Polling stopped");
    case LinkCondition::Connecting:
        return QStringLiteral("Connecting");
    case LinkCondition::Waiting:
    case LinkCondition::Live:
    case LinkCondition::Slow:
        break;
    }
    return {};
}

// fill and border are left untouched when the result is false.
bool linkConditionLed(LinkCondition c, quint32 &fill, quint32 &border)
{
    switch (c) {
    case LinkCondition::Waiting:
        return false;
    case LinkCondition::Live:
    case LinkCondition::Slow:
        fill = Led::Green;
        border = Led::DarkGreen;
        return true;
    case LinkCondition::Lost:
    case LinkCondition::Connecting:
        fill = Led::Red;
        border = Led::DarkRed;
        return true;
    case LinkCondition::Stopped:
        fill = Led::DarkRed;
        border = Led::DarkRed;
        return true;
    }
    return false;
}

namespace {

void beginNoData(LinkState &ls, double now)
{
    // A stretch already open keeps its start, so a loss followed by a stop counts once in
    // DataStops.
    if (ls.NoDataSince > 0)
        return;
    // Before any first answer there is nothing to count from, so the stretch starts now.
    ls.NoDataSince = ls.LastAnswerTime > 0 ? ls.LastAnswerTime : now;
    ++ls.DataStops;
}

} // namespace

void NoteDataStopped(LinkState &ls, double now)
{
    ls.StoppedAt = now;
    // Clearing this makes the next answer read as the end of a stop, not of a loss.
    ls.LostAt = 0;
    beginNoData(ls, now);
}

void NoteLinkLost(LinkState &ls, double now)
{
    // Repeated calls keep the time of the first loss.
    if (ls.LostAt <= 0)
        ls.LostAt = now;
    beginNoData(ls, now);
}

void NoteAnswered(LinkState &ls, double now)
{
    ls.LastAnswerTime = now;
    // With no stretch open, an answer only moves LastAnswerTime on.
    if (ls.NoDataSince <= 0)
        return;
    ls.ResumedAt = now;
    // Serials count days: a difference of 0.001 is 86.4 s.
    ls.NoDataSeconds = (now - ls.NoDataSince) * 86400.0;
    // Must be read before LostAt is cleared below, or every return would look like one from a
    // stop.
    ls.ResumedFromStop = ls.LostAt <= 0;
    ls.NoDataSince = 0;
    ls.LostAt = 0;
    ls.StoppedAt = 0;
}

QString durationText(double seconds)
{
    // Negative spans, as after a clock set back, show as "0 s".
    const qint64 s = std::llround(std::max(0.0, seconds));
    if (s < 60)
        return QStringLiteral("%1 s").arg(s);
    if (s < 3600)
        return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    // From an hour up, seconds round to the nearest minute: 7170 s gives 120 minutes, "2 h 00
    // min".
    const qint64 m = (s + 30) / 60;
    if (m < 24 * 60)
        return QStringLiteral("%1 h %2 min").arg(m / 60).arg(m % 60, 2, 10, QLatin1Char('0'));
    // Leftover minutes are dropped: 1530 minutes show as "1 d 1 h".
    return QStringLiteral("%1 d %2 h").arg(m / (24 * 60)).arg((m / 60) % 24);
}

} // namespace kv
