// Must not compile: a part that is not the graph's takes the writable scale from the program state.
#include "link/programstate.h"

kv::GraphScale &takeScale(kv::ProgramState &state) { return state.scale; }
