// Must not compile: a part that is not the polling path stores a value through the program state.
#include "link/programstate.h"

void storeAir(kv::ProgramState &state) { state.values.PVValue[0] = QStringLiteral("21.5"); }
