// Must not compile: a part that is not the graph's takes the writable traces from the graph.
#include "graph/livegraph.h"

kv::ShownTraces &takeShown(kv::LiveGraph &graph) { return graph.writableShown(); }
