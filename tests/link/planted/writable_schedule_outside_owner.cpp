// Must not compile: a writable reference to the schedule taken from the program state.
#include "link/programstate.h"

kv::Schedule &takeSchedule(kv::ProgramState &state) { return state.schedule; }
