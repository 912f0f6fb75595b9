/*
 * Keeps one series of fixed capacity per variable and checks the variable number on the way in: a
 * read with a number out of range gives 0, a write or drop with one does nothing.
 */
#include "graph/plotbuffer.h"

namespace kv {

PlotBuffer::PlotBuffer()
{
    // Room for every series is taken first, so adding one never moves those already built.
    m_series.reserve(Variables);
    for (int v = 0; v < Variables; ++v)
        m_series.emplace_back(Capacity);
}

int PlotBuffer::PlotCount(int var) const
{
    return var >= 0 && var < Variables ? m_series[static_cast<size_t>(var)].size() : 0;
}

double PlotBuffer::plotTime(int var, int index) const
{
    return var >= 0 && var < Variables ? m_series[static_cast<size_t>(var)].timeAt(index) : 0.0;
}

float PlotBuffer::plotValue(int var, int index) const
{
    return var >= 0 && var < Variables ? m_series[static_cast<size_t>(var)].valueAt(index) : 0.0f;
}

void PlotBuffer::append(int var, double time, float value, bool startsTrace)
{
    if (var >= 0 && var < Variables)
        m_series[static_cast<size_t>(var)].push(time, value, startsTrace);
}

void PlotBuffer::dropOldest(int var)
{
    if (var >= 0 && var < Variables)
        m_series[static_cast<size_t>(var)].popFront();
}

void PlotBuffer::clear()
{
    for (auto &s : m_series)
        s.clear();
}

} // namespace kv
