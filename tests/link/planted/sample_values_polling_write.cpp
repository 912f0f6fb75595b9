// Compiles: the polling path writes the values the core hands it, so the planted faults beside
// this file fail for what they plant, not for a missing include.
#include "link/programstate.h"

void storeAir(kv::SampleValues &values) { values.PVValue[0] = QStringLiteral("21.5"); }
