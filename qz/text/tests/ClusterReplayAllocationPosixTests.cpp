// A cached cluster replays without touching the heap. Counted through the sanitizer runtime's malloc
// hooks, which the native test builds always have.
#include "ClusterEngine.h"

#include <gtest/gtest.h>

#include <atomic>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QZ_COUNT_ALLOCATIONS 1
#include <cstddef>
// The sanitizer runtime's hook entry (its header is not installed with the compiler here).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));
#endif

using namespace qz;
using namespace qz::testing;

namespace {

std::atomic<bool> counting{false};
std::atomic<int> heapCalls{0};

#ifdef QZ_COUNT_ALLOCATIONS
void onMalloc(const volatile void*, size_t) {
    if (counting.load()) heapCalls.fetch_add(1);
}
void onFree(const volatile void*) {}
const bool hooked = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
#else
const bool hooked = false;
#endif

} // namespace

using ClusterReplay = ClusterFixture;

TEST_F(ClusterReplay, WarmReplayAllocatesNothing) {
    ASSERT_TRUE(hooked) << "allocation counting needs a sanitizer build (the native preset)";
    ScriptedClusterEngine::Run r;
    r.ids = {70, 71};
    r.advances = {7.0f, 0.0f};
    r.clusterMap = {0, 1};
    engine.runs = {r};
    engine.width = 7.0f;
    const std::string text = "e\xCC\x81";
    int32_t map[4];
    {
        GlyphVector warm(&arena);
        shapeCluster(engine, warm, params, 0.0f, text, map, 4);
    }
    heapCalls = 0;
    counting = true;
    {
        GlyphVector replay(&arena);
        shapeCluster(engine, replay, params, 0.0f, text, map, 4);
        counting = false;
        EXPECT_EQ(replay.size(), 2u);
    }
    counting = false;
    EXPECT_EQ(engine.calls, 1);
    EXPECT_EQ(heapCalls.load(), 0);
    // The counter sees allocations at all.
    counting = true;
    auto* probe = new int(3);
    counting = false;
    delete probe;
    EXPECT_GE(heapCalls.load(), 1);
}
