// Compiles: the graph's methods are the way to change the traces shown, so the planted faults
// beside this file fail for what they plant, not for a missing include.
#include "graph/livegraph.h"

void fileViewClosed(kv::LiveGraph &graph) { graph.hideVariables(7); }
