#pragma once
// Every numeric sample polled since start-up (or the last Clear All): 22 variables of up to
// 32700 samples with their times, each variable counting its own samples.
#include "link/linkinterfaces.h"
#include "link/programstate.h"
#include "graph/sampleseries.h"

#include <vector>

namespace kv {

class ScreenMemory : public LiveSampleSource {
public:
    static constexpr int Capacity = 32700;
    static constexpr int Variables = PollSlots;

    ScreenMemory();

    // LiveSampleSource: 1-based, 1 = oldest; index 0 and indices beyond the count read as 0.
    int liveCount(int var) const override { return valid(var) ? at(var).size() : 0; }
    double liveValue(int var, int index) const override { return valid(var) ? static_cast<double>(at(var).valueAt(index)) : 0.0; }
    double liveTime(int var, int index) const override { return valid(var) ? at(var).timeAt(index) : 0.0; }
    double firstLiveTime() const override { return m_firstLiveTime; }

    // False for an index that holds no sample (the empty slot 0, padding, out of range).
    bool holdsValue(int var, int index) const { return valid(var) && at(var).holdsValue(index); }

    // One variable's samples, for loops over many of them; var must be 0..21.
    const SampleSeries &series(int var) const { return at(var); }

    // Appends one sample; times are kept to six decimals of a day, as the "00000.000000" text
    // they were once held as. `now` feeds FirstLiveTime while variable 0 holds one sample.
    // Returns false (nothing stored) for a variable outside 0..21 or a value that is no number.
    // `startsTrace`: data were not taken since the variable's sample before (SampleSeries).
    bool store(int var, double time, double value, double now, bool startsTrace = false);

    // For the poll-list editor: added variables start with variable 0's count, holding nothing.
    void setLiveCount(int var, int count);

    void clearVariable(int var);
    void setFirstLiveTime(double t) { m_firstLiveTime = t; }

    static double keptTime(double t);

private:
    static bool valid(int var) { return var >= 0 && var < Variables; }
    const SampleSeries &at(int var) const { return m_series[static_cast<size_t>(var)]; }

    std::vector<SampleSeries> m_series;
    double m_firstLiveTime = 0;
};

} // namespace kv
