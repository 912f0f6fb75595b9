// Compiles: the unit's record is the way to write its identity, so the planted faults beside this
// file fail for what they plant, not for a missing include.
#include "link/unitrecord.h"

void showHumidityInTempOnly(kv::UnitRecord unit) { unit.setTOFlag2005(true); }
