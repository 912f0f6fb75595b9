// Must not compile: a part that is not the graph's draws a variable through the program state.
#include "link/programstate.h"

void showAir(kv::ProgramState &state) { state.shown.PVShown[0] = true; }
