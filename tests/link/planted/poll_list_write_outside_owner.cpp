// Must not compile: a part that was not handed the poll list's keeper adds a slot through the program state.
#include "link/programstate.h"

void pollOneMore(kv::ProgramState &state) { state.poll.PVCount = 8; }
