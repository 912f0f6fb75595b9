/*
 * Turns a control loop's samples into statistics text, and window lengths and spans into captions.
 * Live works on one slot's samples over a time window ending now; Picked works on a plain list of
 * values, which PickedFromMemory or PickedFromLog gathers first. Both share the deviation and
 * sigma helpers and return Labels. Nothing is kept between calls.
 */
#include "operator/tunestats.h"

#include "link/conversions.h"
#include "link/linkinterfaces.h"
#include "link/programstate.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kv::tunestats {

namespace {

QString sigmaText(double sd, double tolerance)
{
    // A deviation at or near zero would make the quotient meaningless or infinite. Otherwise the
    // result is how many deviations fit in the tolerance: 0.5 over 0.25 gives 2.
    return sd <= 9e-6 ? QStringLiteral("No sigma") : FormatDecimal(tolerance / sd, 1, 2);
}

// Sample standard deviation (divisor n - 1) around `mean`.
double sampleDeviation(std::span<const double> v, double mean)
{
    double sq = 0;
    for (double x : v)
        sq += (x - mean) * (x - mean);
    return std::sqrt(sq / double(v.size() - 1));
}

} // namespace

QString ToleranceItem(double tolerance) { return QStringLiteral("+/- ") + PlainNumberText(tolerance); }

QString SampleTimeLabel(int ntimeValue)
{
    // The sign is dropped, so the -1 from HoursToNtime reads as 1 min.
    const int m = std::abs(ntimeValue);
    if (m <= 1)
        return QString::number(m) + QStringLiteral(" min");
    if (m < 60)
        return QString::number(m) + QStringLiteral(" mins");
    if (m == 60)
        return QStringLiteral("1.00 hour");
    if (m < 1440)
        return FormatDecimal(m / 60.0, 1, 2) + QStringLiteral(" hours");
    return FormatDecimal(m / 1440.0, 1, 2) + QStringLiteral(" days");
}

int HoursToNtime(int hoursValue)
{
    // Whole hours only: 150 becomes 120, -150 becomes -120, and 45 becomes 0, which is replaced by
    // -1.
    const int v = hoursValue / 60 * 60; // integer division truncates towards zero
    return v == 0 ? -1 : v;
}

QString PickedSpanLabel(double xSpan, double timeLineHours)
{
    // The span is a percentage of the time line: 25 on an 8-hour line is 2 hours, while 1 is 0.08
    // hours and so shows as 4.8 minutes.
    const double h = xSpan / 100.0 * timeLineHours;
    if (h > 0.1)
        return FormatDecimal(h, 1, 2) + QStringLiteral(" hours");
    return FormatDecimal(h * 60.0, 1, 2) + QStringLiteral(" minutes");
}

Labels Live(const LiveSampleSource &samples, int slot, int minutes, double sampleTimeSeconds, double now,
            double tolerance)
{
    Labels out;
    const int count = samples.liveCount(slot);
    if (count <= 0) {
        out.sigma = QStringLiteral("No sigma");
        return out;
    }
    // Times are in days, so minutes are divided by 1440 and seconds by 86400. The one-second floor
    // keeps the interval from being zero.
    const double window = std::abs(minutes) / 1440.0;
    const double interval = std::max(sampleTimeSeconds, 1.0) / 86400.0;
    const double held = samples.liveTime(slot, count) - samples.liveTime(slot, 1);
    // Ties go to the even neighbour, as the estimate always has.
    long long n = std::llround(std::nearbyint(count + (window - held) / interval));
    const double start = now - window;
    const double first = samples.firstLiveTime();
    // Once sampling reaches back past the window's start, time stamps replace the estimate, so
    // gaps in polling don't pull in older samples. A sample exactly at the start is left out.
    if (first > 0 && first < start) {
        int k = count;
        while (k > 0 && samples.liveTime(slot, k) > start)
            --k;
        n = count - k;
    }

    const double newest = samples.liveValue(slot, count);
    double sum = 0, max = 0, min = 0, mean = 0;
    if (count >= n) {
        if (n <= 0) {
            // Nothing newer than the window's start (polling stopped for longer than it).
            out.sigma = QStringLiteral("No sigma");
            return out;
        }
        std::vector<double> last;
        last.reserve(size_t(n));
        max = min = newest;
        for (int k = count - int(n) + 1; k <= count; ++k) {
            const double v = samples.liveValue(slot, k);
            last.push_back(v);
            sum += v;
            max = std::max(max, v);
            min = std::min(min, v);
        }
        mean = sum / double(n);
        if (n >= 2) {
            const double sd = sampleDeviation(last, mean);
            out.sd = FormatDecimal(sd, 1, 5);
            out.sigma = sigmaText(sd, tolerance);
        } else {
            out.sigma = QStringLiteral("No sigma");
        }
    } else {
        max = -1000;
        min = 10000;
        for (int k = 1; k <= count; ++k) {
            const double v = samples.liveValue(slot, k);
            sum += v;
            max = std::max(max, v);
            min = std::min(min, v);
        }
        mean = sum / count;
        // The window isn't filled yet, so this label carries the share gathered instead of a
        // deviation: 181 of 361 gives about 50 %. Here n exceeds count, so it can't be zero.
        out.sd = FormatDecimal(double(count) / double(n) * 100.0, 1, 0) + QStringLiteral(" % of samples");
        out.sdNarrow = true;
        out.sigma = QStringLiteral("No sigma");
    }
    out.mean = FormatDecimal(mean, 1, 3);
    out.deviation = FormatDecimal(newest - mean, 1, 3);
    out.max = FormatDecimal(max, 2, 2);
    out.min = FormatDecimal(min, 2, 2);
    return out;
}

Labels Picked(std::span<const double> values, double tolerance)
{
    Labels out;
    // Set before the early returns, because a picked set has no newest value to compare with the
    // mean.
    out.deviation = QString::fromLatin1(MissingValue);
    if (values.empty()) {
        out.sigma = QStringLiteral("No sigma");
        return out;
    }
    double sum = 0;
    double max = values.front(), min = values.front();
    for (double v : values) {
        sum += v;
        max = std::max(max, v);
        min = std::min(min, v);
    }
    const double mean = sum / double(values.size());
    out.mean = FormatDecimal(mean, 1, 2);
    out.max = PlainNumberText(max);
    out.min = PlainNumberText(min);
    if (values.size() < 2) {
        // One value has no deviation.
        out.sigma = QStringLiteral("No sigma");
        return out;
    }
    const double sd = sampleDeviation(values, mean);
    out.sd = FormatDecimal(sd, 1, 5);
    out.sigma = sigmaText(sd, tolerance);
    return out;
}

std::vector<double> PickedFromMemory(const LiveSampleSource &samples, int slot, const PickedSet &pick)
{
    std::vector<double> out;
    const int count = samples.liveCount(slot);
    // For samples in memory the pick's ends are sample numbers counted from 1, both included. A
    // pick of 3 to 500 with 200 held gives 3 to 200; a reversed range gives an empty list.
    const int from = std::max(1, int(std::lround(pick.StartByte)));
    const int to = std::min(count, int(std::lround(pick.EndByte)));
    for (int k = from; k <= to && int(out.size()) < MaxPicked; ++k)
        out.push_back(samples.liveValue(slot, k));
    return out;
}

QString GetLogField(const QString &line, int n)
{
    if (n < 0)
        return {};
    const QStringList fields = line.split(QLatin1Char(' '));
    // The first field is skipped, so n = 0 gives the second. Each extra space makes an empty field
    // and shifts the count.
    return n + 1 < fields.size() ? fields.at(n + 1) : QString();
}

LogPick PickedFromLog(QByteArrayView text, int slot, const PickedSet &pick)
{
    LogPick out;
    // Positions count from 1, as the file reader's; the running offset stays in that count.
    qint64 offset = std::max<qint64>(1, std::llround(pick.StartByte));
    const qint64 end = std::llround(pick.EndByte);
    qint64 pos = offset - 1;
    if (pos >= text.size())
        return out;
    while (offset < end && int(out.values.size()) < MaxPicked && pos < text.size()) {
        qint64 eol = text.indexOf('\n', pos);
        if (eol < 0)
            eol = text.size();
        // Latin-1 gives one character per byte, so the line's length can be used to advance the
        // byte offset.
        QString line = QString::fromLatin1(text.sliced(pos, eol - pos));
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        pos = eol + 1;
        // The 2 covers CR and LF. Both positions move before the skips below, so a skipped line
        // still counts towards the end.
        offset += line.size() + 2;
        if (line.contains(QLatin1Char('*')))
            continue;
        const auto time = NumericValue(line.left(12));
        if (!time)
            continue;
        // The first line with a numeric time sets the start, even when its value field turns out
        // not to be a number.
        if (!out.startTime)
            out.startTime = NumericValue(line.section(QLatin1Char(' '), 0, 0));
        const QString field = GetLogField(line, slot);
        if (const auto v = NumericValue(field))
            out.values.push_back(*v);
    }
    return out;
}

} // namespace kv::tunestats
