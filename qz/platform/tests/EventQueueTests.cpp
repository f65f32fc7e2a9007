// The window event queue: ordering, filtered pops, timeouts, node recycling, and a two-thread run of a
// million items against random pop timeouts.
#include "qz/platform/EventQueue.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace qz::detached {
namespace {

// A queued item that counts how many of its kind are alive.
struct Counted {
    static inline std::atomic<int64_t> alive{0};
    explicit Counted(uint16_t slot, uint32_t serial = 0) : slot(slot), serial(serial) { alive.fetch_add(1); }
    ~Counted() { alive.fetch_sub(1); }
    uint16_t slot;
    uint32_t serial;
};

using Queue = LinkedQueue<Counted>;

struct PopCase {
    const char* name;
    std::vector<uint16_t> queued;   // slots of the items pushed before the pops
    std::vector<uint16_t> popSlots; // the slot argument of each pop (timeout 0)
    std::vector<int> expected;      // index into `queued` each pop returns, -1 for none
};

TEST(EventQueue, PopsInPushOrderAndFiltersBySlot) {
    const PopCase cases[] = {
        {"empty queue gives none", {}, {kNoSlot, 3}, {-1, -1}},
        {"push order", {0, 1, 2}, {kNoSlot, kNoSlot, kNoSlot, kNoSlot}, {0, 1, 2, -1}},
        {"a run of one window", {0, 0, 1}, {kNoSlot, 0, 0, kNoSlot}, {0, 1, -1, 2}},
        {"another window's item stays for the next unfiltered pop",
         {1, 2},
         {1, 1, 2, kNoSlot},
         {0, -1, 1, -1}},
        {"filtered pop of an empty queue", {}, {0}, {-1}},
        {"filter on the first item", {5, 5}, {4, 5, 5}, {-1, 0, 1}},
    };
    for (const PopCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Counted*> items;
        {
            Queue queue;
            for (uint16_t slot : c.queued) {
                items.push_back(new Counted(slot));
                queue.push(items.back());
            }
            for (size_t i = 0; i < c.popSlots.size(); ++i) {
                Counted* got = queue.pop(c.popSlots[i], 0);
                Counted* want = c.expected[i] < 0 ? nullptr : items[size_t(c.expected[i])];
                EXPECT_EQ(got, want) << "pop " << i;
                delete got;
            }
        }
        EXPECT_EQ(Counted::alive.load(), 0) << "the queue destroys what it still holds";
    }
}

TEST(EventQueue, FilteredPopTakesNoCount) {
    Queue queue;
    queue.push(new Counted(7));
    // The refused pops must leave the count: the unfiltered pop then still finds the item at once.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(queue.pop(2, 0), nullptr);
    Counted* item = queue.pop(kNoSlot, 0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->slot, 7);
    delete item;
    EXPECT_EQ(queue.pop(kNoSlot, 0), nullptr);
}

TEST(EventQueue, PushRecyclesPassedNodesButNeverTheCursor) {
    Queue queue;
    std::vector<Counted*> taken;
    // The first block's nodes are the queue's first node and these items.
    const int firstItems = Queue::kBlockNodes - 1;
    for (int i = 0; i < firstItems; ++i)
        queue.push(new Counted(0));
    for (int i = 0; i < 3; ++i)
        taken.push_back(queue.pop(kNoSlot, 0));
    std::vector<Counted*> more;
    for (int i = 0; i < 4; ++i)
        more.push_back(new Counted(0));
    std::vector<uint64_t> allocations;
    for (Counted* item : more) {
        test::ScopedAllocationCounter counter;
        queue.push(item);
        allocations.push_back(counter.allocations());
    }
    // The first node and the two the consumer passed before its cursor are used again; the cursor's
    // node, whose successor the consumer reads next, is not: the fourth push needs a new block.
    const std::vector<uint64_t> expected = {0, 0, 0, 1};
    EXPECT_EQ(allocations, expected);
    for (int i = 0; i < firstItems + 1; ++i) {
        Counted* item = queue.pop(kNoSlot, 0);
        ASSERT_NE(item, nullptr) << "pop " << i;
        delete item;
    }
    EXPECT_EQ(queue.pop(kNoSlot, 0), nullptr);
    for (Counted* item : taken)
        delete item;
}

TEST(EventQueue, TimedPopOfAnEmptyQueueWaitsItsTimeout) {
    Queue queue;
    {
        // A zero timeout must not wait at all. This producer pushes as soon as the consumer announces a
        // sleep, so a pop that slept would come back with its item instead of null.
        std::atomic<bool> popped{false};
        std::thread producer([&] {
            while (!popped.load()) {
                if (queue.consumerSleeping()) {
                    queue.push(new Counted(1));
                    return;
                }
                std::this_thread::yield();
            }
        });
        Counted* item = queue.pop(kNoSlot, 0);
        popped = true;
        producer.join();
        EXPECT_EQ(item, nullptr) << "a zero-timeout pop slept until a push";
        delete item;
        delete queue.pop(kNoSlot, 0);
    }
    const auto waitStart = std::chrono::steady_clock::now();
    EXPECT_EQ(queue.pop(kNoSlot, 50), nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - waitStart, std::chrono::milliseconds(45));
}

TEST(EventQueue, PushWakesAWaitingConsumer) {
    for (int32_t timeout : {kWaitForever, -1, 5000}) {
        SCOPED_TRACE(timeout);
        Queue queue;
        // Pushed once the consumer has announced its sleep, so the push must wake it.
        std::thread producer([&] {
            while (!queue.consumerSleeping())
                std::this_thread::yield();
            queue.push(new Counted(4));
        });
        Counted* item = queue.pop(kNoSlot, timeout);
        producer.join();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->slot, 4);
        delete item;
    }
}

// A pop without a time limit returns an item, never null, however the consumer's sleeps and the
// producer's wake-ups interleave: a wake-up meant for a sleep the consumer already left must not end the
// next one empty-handed.
TEST(EventQueue, UnlimitedPopsNeverComeBackEmpty) {
    constexpr uint32_t kItems = 100000;
    uint32_t empty = 0;
    uint32_t misorders = 0;
    for (int round = 0; round < 8; ++round) {
        Queue queue;
        std::thread producer([&] {
            for (uint32_t i = 0; i < kItems; ++i)
                queue.push(new Counted(0, i));
        });
        for (uint32_t taken = 0; taken < kItems;) {
            Counted* item = queue.pop(kNoSlot, kWaitForever);
            if (!item) {
                ++empty;
                continue;
            }
            misorders += item->serial != taken++;
            delete item;
        }
        producer.join();
    }
    EXPECT_EQ(empty, 0u);
    EXPECT_EQ(misorders, 0u);
}

// The producer pushes a million numbered items; the consumer pops with random timeouts, some of them
// filtered. Every item must arrive once, in order, and every item and node must be freed.
TEST(EventQueue, MillionItemsAcrossThreadsArriveOnceInOrder) {
    constexpr uint32_t kItems = 1000000;
    {
        Queue queue;
        std::thread producer([&] {
            std::mt19937 random(7);
            for (uint32_t i = 0; i < kItems; ++i) {
                queue.push(new Counted(uint16_t(i % 3), i));
                if (random() % 4096 == 0) std::this_thread::yield();
            }
        });
        std::mt19937 random(11);
        uint32_t expected = 0;
        uint32_t misorders = 0;
        while (expected < kItems) {
            const uint32_t r = random();
            const uint16_t slot = (r & 3) == 0 ? uint16_t(r % 3) : kNoSlot;
            const int32_t timeout = int32_t((r >> 4) % 3); // 0, 1 or 2 ms
            Counted* item = queue.pop(slot, timeout);
            if (!item) continue;
            if (item->serial != expected || (slot != kNoSlot && item->slot != slot)) ++misorders;
            expected = item->serial + 1;
            delete item;
        }
        producer.join();
        EXPECT_EQ(misorders, 0u);
        EXPECT_EQ(queue.pop(kNoSlot, 0), nullptr) << "nothing doubled";
    }
    EXPECT_EQ(Counted::alive.load(), 0);
}

} // namespace
} // namespace qz::detached
