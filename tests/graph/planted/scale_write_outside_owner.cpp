// Must not compile: a part that is not the graph's moves the live window through the program state.
#include "link/programstate.h"

void endLiveWindow(kv::ProgramState &state, double now) { state.scale.GraphEnd = now; }
