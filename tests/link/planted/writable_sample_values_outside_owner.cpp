// Must not compile: a writable reference to the sample values taken from the program state.
#include "link/programstate.h"

kv::SampleValues &takeValues(kv::ProgramState &state) { return state.values; }
