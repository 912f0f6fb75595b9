// Must not compile: a writable reference to the unit's identity taken from the program state.
#include "link/programstate.h"

kv::UnitIdentity &takeUnit(kv::ProgramState &state) { return state.unit; }
