// Compiles: the keeper's methods are the way to edit the poll list, so the planted faults beside
// this file fail for what they plant, not for a missing include.
#include "link/polllist.h"

void pollOneMore(kv::PollListKeeper &keeper) { keeper.setLastSlot(8); }
