// A cached cluster replays without touching the heap (after the first draw warmed the arena).
#include "ClusterEngine.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

using namespace qz;
using namespace qz::testing;

using ClusterReplay = ClusterFixture;

TEST_F(ClusterReplay, WarmReplayAllocatesNothing) {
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
        ASSERT_EQ(warm.size(), 2u);
    }
    uint64_t allocations = 0;
    {
        test::ScopedAllocationCounter counter;
        GlyphVector replay(&arena);
        shapeCluster(engine, replay, params, 0.0f, text, map, 4);
        allocations = counter.allocations();
        EXPECT_EQ(replay.size(), 2u);
    }
    EXPECT_EQ(engine.calls, 1);
    EXPECT_EQ(allocations, 0u);
    // The counter does see heap use on this thread.
    test::ScopedAllocationCounter counter;
    const std::string grown(size_t(100 + engine.calls), 'x');
    EXPECT_EQ(grown.size(), 101u);
    EXPECT_GE(counter.allocations(), 1u);
}
