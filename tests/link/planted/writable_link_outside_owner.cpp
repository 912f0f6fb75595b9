// Must not compile: a part that is not the link's takes the writable link state from the program state.
#include "link/programstate.h"

kv::LinkState &takeLink(kv::ProgramState &state) { return state.link; }
