#include "graph/livescrollbar.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {
// Integer properties take a number to the nearest whole one, halves to even.
int toWhole(float v)
{
    return static_cast<int>(std::nearbyint(v));
}
} // namespace

int liveBarSampleIndex(int value, int max, int liveCount0)
{
    if (max == 0)
        return liveCount0;
    int k = static_cast<int>(std::trunc(static_cast<double>(max - value) / max * liveCount0));
    if (k == liveCount0)
        k = liveCount0 - 1;
    return std::clamp(liveCount0 - k, liveCount0 > 0 ? 1 : 0, std::max(liveCount0, 1));
}

bool updateLiveBarSteps(LiveScrollBar &bar, double timeLineHours, double now, double firstLiveTime)
{
    const float age = static_cast<float>(now - firstLiveTime);
    if (!(age > 0.0f) || !std::isfinite(timeLineHours))
        return false;
    float large = static_cast<float>(bar.Max) * (static_cast<float>(timeLineHours) / 24.0f) / age;
    if (!std::isfinite(large) || large > 32767.0f)
        large = 32767.0f;
    // A step of 0 would leave the arrows and the trough without effect.
    bar.LargeChange = std::max(1, toWhole(large));
    bar.SmallChange = std::max(1, toWhole(static_cast<float>(bar.LargeChange) / 20.0f));
    bar.setMin(toWhole(static_cast<float>(bar.LargeChange) * 0.85f));
    return true;
}

} // namespace kv
