/*
 * Holds one ring of samples per variable, lets store() turn away what cannot be kept, and moves
 * the first live time along with variable 0.
 */
#include "graph/screenmemory.h"

#include <cmath>

namespace kv {

ScreenMemory::ScreenMemory()
{
    m_series.reserve(Variables);
    for (int v = 0; v < Variables; ++v)
        m_series.emplace_back(Capacity);
}

double ScreenMemory::keptTime(double t)
{
    // 45000.12345678 is kept as 45000.123457.
    return std::round(t * 1e6) / 1e6;
}

bool ScreenMemory::store(int var, double time, double value, double now, bool startsTrace)
{
    if (var < 0 || var >= Variables || !std::isfinite(time))
        return false;
    const float v = static_cast<float>(value);
    // Tested after the narrowing to float, so a finite double such as 1e39, which becomes infinite
    // there, is refused too.
    if (!std::isfinite(v))
        return false;
    SampleSeries &s = m_series[static_cast<size_t>(var)];
    const bool dropped = s.push(keptTime(time), v, startsTrace);
    // The former second sample is now at index 1, and its time becomes the new start.
    if (var == 0 && dropped)
        m_firstLiveTime = s.timeAt(1);
    // While variable 0 holds a single sample, every store moves the start to the present.
    if (m_series[0].size() == 1)
        m_firstLiveTime = now;
    return true;
}

void ScreenMemory::setLiveCount(int var, int count)
{
    if (var >= 0 && var < Variables)
        m_series[static_cast<size_t>(var)].resizeTo(count);
}

void ScreenMemory::clearVariable(int var)
{
    if (var >= 0 && var < Variables)
        m_series[static_cast<size_t>(var)].clear();
}

} // namespace kv
