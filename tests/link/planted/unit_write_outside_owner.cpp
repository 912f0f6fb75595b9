// Must not compile: a part that was not handed the unit's record sets a flag of the unit's
// identity through the program state.
#include "link/programstate.h"

void showHumidityInTempOnly(kv::ProgramState &state) { state.unit.TOFlag2005 = true; }
