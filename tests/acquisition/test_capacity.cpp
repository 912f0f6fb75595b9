// Screen memory as the cycle fills it: at 32700 samples the oldest goes, and storing a cycle's 22
// values into full memory allocates nothing (days-long runs must not churn the heap each cycle).
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "graph/graphhost.h"
#include "linkrig.h"
#include "graph/livegraph.h"
#include "nullgraphhost.h"
#include "stateaccess.h"
#include "link/programstate.h"
#include "graph/screenmemory.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

namespace {
[[maybe_unused]] bool g_counting = false;
[[maybe_unused]] long g_allocations = 0;
} // namespace

// Every heap allocation of this binary passes here: Qt's containers call malloc, C++ calls new.
// The address sanitizer keeps its own heap, so it counts nothing there.
#if !defined(__SANITIZE_ADDRESS__)
#define KV_COUNT_ALLOCATIONS 1
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);

extern "C" void *malloc(size_t n)
{
    if (g_counting)
        ++g_allocations;
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t size)
{
    if (g_counting)
        ++g_allocations;
    return __libc_calloc(n, size);
}
extern "C" void *realloc(void *p, size_t n)
{
    if (g_counting)
        ++g_allocations;
    return __libc_realloc(p, n);
}
#endif

using namespace kv;
using namespace kv::test;

TEST(Capacity, FullMemoryDropsTheOldestAndStoresWithoutAllocating)
{
    ProgramState state;
    writablePoll(state).PVCount = PollSlots - 1;
    FakeClock clock;
    ScriptedDialogs dialogs{&clock};
    RecordingAudit audit;
    NullGraphHost host;
    LiveGraph graph(state, kv::test::writableScale(state), kv::test::writableShown(state), clock, dialogs, audit, host);

    const double t0 = clock.now();
    const double step = 10.0 / 86400.0;
    const int extra = 5;
    int k = 0;
    for (; k < ScreenMemory::Capacity + extra; ++k)
        for (int v = 0; v < PollSlots; ++v)
            graph.StoreLiveSample(t0 + k * step, 20.0 + (k % 7) + v, v);

    const ScreenMemory &memory = graph.screenMemory();
    for (int v = 0; v < PollSlots; ++v)
        ASSERT_EQ(memory.liveCount(v), ScreenMemory::Capacity) << v;
    EXPECT_NEAR(memory.liveTime(0, 1), t0 + extra * step, 1e-6);
    EXPECT_NEAR(memory.liveTime(0, ScreenMemory::Capacity), t0 + (k - 1) * step, 1e-6);

#if !defined(KV_COUNT_ALLOCATIONS)
    GTEST_SKIP() << "allocations are not counted under the address sanitizer";
#endif
    // The counter sees Qt's allocations at all.
    g_allocations = 0;
    g_counting = true;
    const QString probe(100, QLatin1Char('x'));
    g_counting = false;
    ASSERT_GT(g_allocations, 0);

    g_allocations = 0;
    g_counting = true;
    for (int v = 0; v < PollSlots; ++v)
        graph.StoreLiveSample(t0 + k * step, 21.5 + v, v);
    g_counting = false;
    EXPECT_EQ(g_allocations, 0);
    EXPECT_NEAR(memory.liveTime(0, 1), t0 + (extra + 1) * step, 1e-6);
    EXPECT_FLOAT_EQ(static_cast<float>(memory.liveValue(21, ScreenMemory::Capacity)), 42.5f);
}
