#pragma once
// The live scroll bar `hsbLive` as the graph sees it. The main window shows a QScrollBar and
// keeps it in step with this model (LiveGraph tells it through GraphHost::liveBarChanged).
namespace kv {

struct LiveScrollBar {
    static constexpr int DesignMax = 32767;
    bool visible = false;
    int Min = 0;
    int Max = DesignMax;
    int Value = DesignMax;
    int SmallChange = 10;
    int LargeChange = 1;

    bool atMax() const { return Value == Max; }
    // The view shows past samples and is not redrawn with each cycle.
    bool scrolledBack() const { return visible && Value != Max; }
    // Setting the minimum above the value moves the value with it, as a scroll bar does.
    void setMin(int m)
    {
        Min = m;
        if (Value < Min)
            Value = Min;
    }
};

// Index (1-based) of variable 0's sample at the right edge of the window for a bar position;
// the newest sample at Max, never 0 while samples are held.
int liveBarSampleIndex(int value, int max, int liveCount0);

// One window's share of the time held (LargeChange), a twentieth of it (SmallChange) and 0.85 of
// it (Min), from the age of screen memory. False, bar untouched, when the age is not positive.
bool updateLiveBarSteps(LiveScrollBar &bar, double timeLineHours, double now, double firstLiveTime);

} // namespace kv
