// Compiles: the link's switches are the way to write its state, so the planted faults beside this
// file fail for what they plant, not for a missing include.
#include "link/linkcontrol.h"

void switchReadOnly(kv::LinkControl link) { link.setReadOnly(true); }
