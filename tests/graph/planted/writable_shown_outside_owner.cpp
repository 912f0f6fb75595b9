// Must not compile: a part that is not the graph's takes the writable traces from the program state.
#include "link/programstate.h"

kv::ShownTraces &takeShown(kv::ProgramState &state) { return state.shown; }
