// The pools' task queue: order across wrap-around and growth, clearing, and storage kept once grown.
#include "qz/base/TaskRing.h"

#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using qz::async::TaskRing;

// Pushes tasks that append their number to `log`, taking some off the front between pushes.
struct Step {
    int push; // tasks appended, numbered on from the last one
    int take; // tasks then taken off the front and run
};

TEST(TaskRing, RunsTasksInPushOrderAcrossWrapAndGrowth) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"fill and drain", {{5, 5}}},
        {"grow from empty past two doublings", {{40, 40}}},
        {"wrap without growing", {{6, 4}, {5, 7}, {6, 6}}},
        {"grow while wrapped", {{6, 5}, {7, 0}, {9, 17}}},
        {"many small rounds", {{3, 2}, {3, 2}, {3, 2}, {3, 2}, {3, 2}, {3, 2}, {0, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskRing ring;
        std::vector<int> log;
        int next = 0, expected = 0;
        for (const Step& step : c.steps) {
            for (int i = 0; i < step.push; ++i, ++next)
                ring.push_back([&log, n = next] { log.push_back(n); });
            for (int i = 0; i < step.take; ++i)
                ring.take_front()();
            ASSERT_EQ(ring.size(), size_t(next) - log.size());
        }
        EXPECT_TRUE(ring.empty());
        for (int n : log)
            EXPECT_EQ(n, expected++);
        EXPECT_EQ(expected, next);
    }
}

TEST(TaskRing, ClearDestroysQueuedTasksWithoutRunningThem) {
    TaskRing ring;
    int ran = 0;
    auto shared = std::make_shared<int>(0);
    for (int i = 0; i < 11; ++i)
        ring.push_back([&ran, shared] { ++ran; });
    ring.take_front()();
    ring.clear();
    EXPECT_TRUE(ring.empty());
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(shared.use_count(), 1) << "every queued task was destroyed";
    ring.push_back([&ran] { ++ran; });
    ring.take_front()();
    EXPECT_EQ(ran, 2);
}

// A queue filled and drained over and over, as a scan pass fills the peek pool's, keeps its storage.
TEST(TaskRing, AWarmRingKeepsItsStorage) {
    TaskRing ring;
    struct Empty {
        void operator()() {}
    };
    for (int i = 0; i < 16; ++i)
        ring.push_back(Empty{});
    ring.clear();
    std::vector<TaskRing::Task> ready;
    for (int i = 0; i < 16 * 20; ++i)
        ready.emplace_back(Empty{});
    uint64_t allocations = 0;
    {
        qz::test::ScopedAllocationCounter counter;
        for (int round = 0; round < 20; ++round) {
            for (int i = 0; i < 16; ++i)
                ring.push_back(std::move(ready[size_t(round * 16 + i)]));
            while (!ring.empty())
                ring.take_front()();
        }
        allocations = counter.allocations();
    }
    EXPECT_EQ(allocations, 0u);
}

} // namespace
