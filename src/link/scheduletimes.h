#pragma once
// The daily on and off times: every write of the Schedule is one of these. A handle onto the
// schedule, copied freely; only the core (and a test rig) can make one on the program's state,
// since only they reach the writable state. The Schedule window edits through it, and start-up
// clears it; the polling cycle reads ProgramState::schedule.
#include "link/programstate.h"

namespace kv {

class ScheduleTimes {
public:
    static constexpr double NotSet = 1.0;

    explicit ScheduleTimes(Schedule &schedule) : m_s(&schedule) {}

    const Schedule &times() const { return *m_s; }
    double timeOf(bool onTime) const { return onTime ? m_s->ScheduleOnTime : m_s->ScheduleOffTime; }

    // A time of day as a fraction of a day, or NotSet.
    void setTime(bool onTime, double dayFraction) { (onTime ? m_s->ScheduleOnTime : m_s->ScheduleOffTime) = dayFraction; }
    void clear() { *m_s = Schedule{}; }

private:
    Schedule *m_s;
};

} // namespace kv
