// The window event queue against a std::mutex + std::deque queue on the same semaphore, one producer
// thread and one consumer thread.
#include "qz/platform/EventQueue.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace qz::detached {
namespace {

struct Item {
    uint16_t slot = 0;
};

// The peer: the same waits, a lock around a deque instead of the linked nodes.
class MutexDequeQueue {
public:
    ~MutexDequeQueue() {
        for (Item* item : items_)
            delete item;
    }
    void push(Item* item) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            items_.push_back(item);
        }
        semaphore_.release();
    }
    Item* pop(uint16_t, int32_t timeoutMs) {
        if (!semaphore_.wait(timeoutMs)) return nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        Item* item = items_.front();
        items_.pop_front();
        return item;
    }

private:
    Semaphore semaphore_;
    std::mutex mutex_;
    std::deque<Item*> items_;
};

template <class Queue>
void crossThreadPushPop(benchmark::State& state) {
    constexpr int kItems = 100000;
    for (auto _ : state) {
        Queue queue;
        std::thread producer([&] {
            for (int i = 0; i < kItems; ++i)
                queue.push(new Item{});
        });
        for (int i = 0; i < kItems; ++i)
            delete queue.pop(kNoSlot, kWaitForever);
        producer.join();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

// The same burst with the items made beforehand and kept by the benchmark: only the queues' own costs.
template <class Queue>
void crossThreadBurstPremade(benchmark::State& state) {
    constexpr int kItems = 100000;
    std::vector<Item> items(kItems);
    for (auto _ : state) {
        Queue queue;
        std::thread producer([&] {
            for (Item& item : items)
                queue.push(&item);
        });
        int64_t taken = 0;
        for (int i = 0; i < kItems; ++i)
            taken += queue.pop(kNoSlot, kWaitForever) != nullptr;
        producer.join();
        benchmark::DoNotOptimize(taken);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

// One item at a time: the consumer sleeps in the semaphore and the push wakes it, as the application
// thread sleeps between window events; the answer goes back through a second queue.
template <class Queue>
void crossThreadRoundTrip(benchmark::State& state) {
    constexpr int kRounds = 2000;
    for (auto _ : state) {
        Queue there, back;
        std::thread echo([&] {
            for (int i = 0; i < kRounds; ++i)
                back.push(there.pop(kNoSlot, kWaitForever));
        });
        for (int i = 0; i < kRounds; ++i) {
            there.push(new Item{});
            delete back.pop(kNoSlot, kWaitForever);
        }
        echo.join();
    }
    state.SetItemsProcessed(state.iterations() * kRounds);
}

void BM_LinkedQueueCrossThread(benchmark::State& state) {
    crossThreadPushPop<LinkedQueue<Item>>(state);
}
void BM_LinkedQueueBurstPremade(benchmark::State& state) {
    crossThreadBurstPremade<LinkedQueue<Item>>(state);
}
void BM_MutexDequeBurstPremade(benchmark::State& state) {
    crossThreadBurstPremade<MutexDequeQueue>(state);
}
void BM_LinkedQueueRoundTrip(benchmark::State& state) {
    crossThreadRoundTrip<LinkedQueue<Item>>(state);
}
void BM_MutexDequeRoundTrip(benchmark::State& state) {
    crossThreadRoundTrip<MutexDequeQueue>(state);
}
void BM_MutexDequeCrossThread(benchmark::State& state) {
    crossThreadPushPop<MutexDequeQueue>(state);
}

BENCHMARK(BM_LinkedQueueCrossThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MutexDequeCrossThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinkedQueueBurstPremade)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MutexDequeBurstPremade)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinkedQueueRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MutexDequeRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace qz::detached
