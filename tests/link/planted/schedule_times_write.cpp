// Compiles: the schedule's times are the way to write it, so the planted faults beside this file
// fail for what they plant, not for a missing include.
#include "link/scheduletimes.h"

void startAtSeven(kv::ScheduleTimes schedule) { schedule.setTime(true, 7.0 / 24); }
