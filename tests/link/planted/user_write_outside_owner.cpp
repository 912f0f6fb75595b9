// Must not compile: a part that is not the login's raises the user's level through the program state.
#include "link/programstate.h"

void promote(kv::ProgramState &state) { state.user.UserLevel = 3; }
