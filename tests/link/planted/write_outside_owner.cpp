// Must not compile: a part that is not the link's writes the link's state through the program state.
#include "link/programstate.h"

void switchReadOnly(kv::ProgramState &state) { state.link.ReadOnlyMode = true; }
