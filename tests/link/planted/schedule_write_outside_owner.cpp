// Must not compile: a part that was not handed the schedule's times sets one through the program state.
#include "link/programstate.h"

void startAtSeven(kv::ProgramState &state) { state.schedule.ScheduleOnTime = 7.0 / 24; }
