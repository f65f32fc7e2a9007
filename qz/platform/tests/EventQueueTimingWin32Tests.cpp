// The event queue's waits on Windows: a timed pop sleeps for its timeout, a push wakes a pop that sleeps
// without a time limit, and a blocked pop costs no processor time.
#include "qz/platform/EventQueue.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace qz::detached {
namespace {

struct Item {
    uint16_t slot = 0;
};
using TimedQueue = LinkedQueue<Item>;

double threadCpuMilliseconds(HANDLE thread) {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return -1.0;
    auto ticks = [](FILETIME t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return double(ticks(kernel) + ticks(user)) / 10000.0; // 100 ns units
}

TEST(EventQueueTiming, TimedPopOfAnEmptyQueueSleepsItsTimeout) {
    // Only the lower bound is a clock check, since a loaded machine can only add to the time. That the
    // pop comes back at all shows the timeout is honoured; misread in seconds it would outlast the test's
    // time-out (the 2000 ms pop below).
    TimedQueue queue;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(queue.pop(kNoSlot, 50), nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
    EXPECT_FALSE(queue.consumerSleeping()) << "a pop that timed out took its sleep back";
}

TEST(EventQueueTiming, PushWakesAPopThatSleepsWithoutATimeLimit) {
    // The producer pushes only once the consumer has announced its sleep, so the wake-up path is taken
    // every round; the pop has no timeout, so only the push's release can end it (a lost wake-up hangs
    // until the test's time-out). How long the wake-up took is a figure, not a check.
    auto best = std::chrono::steady_clock::duration::max();
    for (int round = 0; round < 5; ++round) {
        TimedQueue queue;
        std::chrono::steady_clock::time_point pushed;
        std::thread producer([&] {
            while (!queue.consumerSleeping())
                std::this_thread::yield();
            pushed = std::chrono::steady_clock::now();
            queue.push(new Item{});
        });
        Item* item = queue.pop(kNoSlot, kWaitForever);
        const auto woken = std::chrono::steady_clock::now();
        producer.join();
        ASSERT_NE(item, nullptr);
        delete item;
        EXPECT_FALSE(queue.consumerSleeping());
        best = std::min(best, woken - pushed);
    }
    std::printf("[ figures  ] push to woken pop, best of 5: %.3f ms\n",
                std::chrono::duration<double, std::milli>(best).count());
}

TEST(EventQueueTiming, BlockedPopUsesNoProcessorTime) {
    TimedQueue queue;
    HANDLE self = GetCurrentThread();
    const double before = threadCpuMilliseconds(self);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(queue.pop(kNoSlot, 2000), nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1995));
    const double used = threadCpuMilliseconds(self) - before;
    ASSERT_GE(before, 0.0);
    // Thread times advance in scheduler ticks (10 ms under wine, 15.6 ms on Windows), and a tick may
    // fall inside the wait; a pop that polled would use most of the 2000 ms.
    EXPECT_LE(used, 32.0);
}

} // namespace
} // namespace qz::detached
