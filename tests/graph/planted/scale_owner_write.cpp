// Compiles: the graph's methods are the way to move its scale, so the planted faults beside this
// file fail for what they plant, not for a missing include.
#include "graph/livegraph.h"

void endLiveWindow(kv::LiveGraph &graph, double now) { graph.endLiveWindowAt(now); }
