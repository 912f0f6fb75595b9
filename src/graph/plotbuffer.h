#pragma once
// The thinned copy of the samples that fall in the live window, which the live drawer joins.
// Sized for all 22 variables at all times, so a variable added to the poll list after the last
// rebuild still gets display points.
#include "link/programstate.h"
#include "graph/sampleseries.h"

#include <vector>

namespace kv {

class PlotBuffer {
public:
    static constexpr int Capacity = 32700;
    static constexpr int Variables = PollSlots;

    PlotBuffer();

    // 1-based like screen memory; index 0 and indices beyond the count read as 0.
    int PlotCount(int var) const;
    double plotTime(int var, int index) const;
    float plotValue(int var, int index) const;

    // One variable's points, for loops over many of them; var must be 0..21.
    const SampleSeries &series(int var) const { return m_series[static_cast<size_t>(var)]; }

    // A full buffer drops its oldest point. `startsTrace`: no line joins it to the point before.
    void append(int var, double time, float value, bool startsTrace = false);
    void dropOldest(int var);
    void clear();

    float PlotMinDistance = 0.5f; // graph units between two kept points

private:
    std::vector<SampleSeries> m_series;
};

} // namespace kv
