// Must not compile: a writable reference to the poll list taken from the program state.
#include "link/programstate.h"

kv::PollList &takePollList(kv::ProgramState &state) { return state.poll; }
