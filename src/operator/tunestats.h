#pragma once
// Control statistics of one loop: live over the newest samples of screen memory, or over a sample
// set picked on the graph (from screen memory or from the log file being viewed).
#include <QByteArrayView>
#include <QString>
#include <array>
#include <optional>
#include <span>
#include <vector>

namespace kv {

class LiveSampleSource;

// A pick as the graph's sample-set picking returns it: sample indexes of screen memory, or
// character positions in the text of the file being viewed (both counted from 1); and the pick's
// width in graph units (0..100 across the plot).
struct PickedSet {
    double StartByte = 0;
    double EndByte = 0;
    double xSpan = 0;
};

namespace tunestats {

inline constexpr int MaxPicked = 43200;
inline constexpr std::array<double, 4> ToleranceChoices{0.05, 0.1, 0.2, 0.5};
inline constexpr int NtimeMin = -10080, NtimeMax = -1, NtimeDefault = -60;

QString ToleranceItem(double tolerance); // "+/- 0.2"
// lblNtime for a sample time of |minutes|.
QString SampleTimeLabel(int ntimeValue);
// vsbHours moved towards zero to a whole hour; 0 becomes -1.
int HoursToNtime(int hoursValue);
// lblNtime after a pick: the picked width in hours or minutes.
QString PickedSpanLabel(double xSpan, double timeLineHours);

// Result labels. Empty text leaves a label empty.
struct Labels {
    QString mean, deviation, max, min, sd, sigma;
    bool sdNarrow = false; // the "% of samples" form
};

// Live statistics over the last `minutes` of the slot's samples. `now` is a date serial.
Labels Live(const LiveSampleSource &samples, int slot, int minutes, double sampleTimeSeconds, double now,
            double tolerance);
// Statistics of a picked set of values.
Labels Picked(std::span<const double> values, double tolerance);

// Samples StartByte..EndByte of a slot, in order (indexes outside what is held are skipped), at
// most MaxPicked.
std::vector<double> PickedFromMemory(const LiveSampleSource &samples, int slot, const PickedSet &pick);

// Field N + 1 of a log data line (field 0 is the time); "" when the line has fewer fields.
QString GetLogField(const QString &line, int n);

struct LogPick {
    std::vector<double> values;
    std::optional<double> startTime; // date serial of the first data line at the pick's start
};
// The loop's values of the data lines from character StartByte up to EndByte of a log text.
// Note lines, lines that do not start with a time and missing values are passed over.
LogPick PickedFromLog(QByteArrayView text, int slot, const PickedSet &pick);

} // namespace tunestats
} // namespace kv
