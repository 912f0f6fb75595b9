// Must not compile: a part that is not the login's takes the writable user state from the program state.
#include "link/programstate.h"

kv::UserState &takeUser(kv::ProgramState &state) { return state.user; }
