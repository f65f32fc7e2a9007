// The event queue's waits on Windows: a timed pop sleeps for its timeout, a push wakes a long pop at
// once, and a blocked pop costs no processor time.
#include "qz/platform/EventQueue.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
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
    TimedQueue queue;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(queue.pop(kNoSlot, 50), nullptr);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(45));
    EXPECT_LE(elapsed, std::chrono::milliseconds(150));
}

TEST(EventQueueTiming, PushWakesALongPopWithinFiveMilliseconds) {
    // Scheduler delays on a busy machine only add to the wake-up, so the best of a few rounds shows the
    // queue's own latency.
    auto best = std::chrono::steady_clock::duration::max();
    for (int round = 0; round < 5 && best > std::chrono::milliseconds(5); ++round) {
        TimedQueue queue;
        std::chrono::steady_clock::time_point pushed;
        std::thread producer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            pushed = std::chrono::steady_clock::now();
            queue.push(new Item{});
        });
        Item* item = queue.pop(kNoSlot, 5000);
        const auto woken = std::chrono::steady_clock::now();
        producer.join();
        ASSERT_NE(item, nullptr);
        delete item;
        best = std::min(best, woken - pushed);
    }
    EXPECT_LE(best, std::chrono::milliseconds(5));
}

TEST(EventQueueTiming, BlockedPopUsesNoProcessorTime) {
    TimedQueue queue;
    HANDLE self = GetCurrentThread();
    const double before = threadCpuMilliseconds(self);
    EXPECT_EQ(queue.pop(kNoSlot, 2000), nullptr);
    const double used = threadCpuMilliseconds(self) - before;
    ASSERT_GE(before, 0.0);
    // Thread times advance in scheduler ticks (10 ms under wine, 15.6 ms on Windows), and a tick may
    // fall inside the wait; a pop that polled would use most of the 2000 ms.
    EXPECT_LE(used, 32.0);
}

} // namespace
} // namespace qz::detached
