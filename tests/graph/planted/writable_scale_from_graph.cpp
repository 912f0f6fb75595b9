// Must not compile: a part that is not the graph's takes the writable scale from the graph.
#include "graph/livegraph.h"

kv::GraphScale &takeScale(kv::LiveGraph &graph) { return graph.writableScale(); }
