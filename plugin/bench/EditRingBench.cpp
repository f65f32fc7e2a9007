// The edit ring beside boost's single-producer single-consumer queue: one thread pushes edit messages
// while another drains them, as the editor and the host's UI timer do.
#include "plugin/EditRing.h"

#include <benchmark/benchmark.h>
#include <boost/lockfree/spsc_queue.hpp>

#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr int kMessagesPerIteration = 1 << 16;

qza::EditMessage benchMessage(int i) {
    qza::EditMessage m;
    m.paramIndex = static_cast<uint16_t>(i & 7);
    m.kind = static_cast<uint8_t>(i % 3);
    m.value = static_cast<float>(i);
    return m;
}

// Each thread holds the queue's address in a variable of its own: a consumer reading it through a reference
// into the producer's stack frame would share that frame's cache lines with the producer.
// The producer pushes a fixed number of messages, waiting while the ring holds a full ring's worth (so
// that the comparison measures the hand-over, not the overflow list); the consumer drains until it has
// seen them all.
void BM_EditRingHandOver(benchmark::State& state) {
    auto owner = std::make_unique<qza::EditRing>();
    qza::EditRing* const ring = owner.get();
    for (auto _ : state) {
        std::thread consumer([ring] {
            qza::EditMessage m;
            float sum = 0.0f;
            for (int seen = 0; seen < kMessagesPerIteration;) {
                if (ring->pop(&m)) {
                    sum += m.value;
                    ++seen;
                }
            }
            benchmark::DoNotOptimize(sum);
        });
        for (int i = 0; i < kMessagesPerIteration; ++i) {
            while (!ring->hasRoom()) {
            }
            ring->push(benchMessage(i));
        }
        consumer.join();
    }
    state.SetItemsProcessed(state.iterations() * kMessagesPerIteration);
}
BENCHMARK(BM_EditRingHandOver)->UseRealTime();

void BM_BoostSpscHandOver(benchmark::State& state) {
    using Queue = boost::lockfree::spsc_queue<qza::EditMessage,
                                              boost::lockfree::capacity<qza::EditRing::kCapacity + 1>>;
    auto owner = std::make_unique<Queue>();
    Queue* const queue = owner.get();
    for (auto _ : state) {
        std::thread consumer([queue] {
            qza::EditMessage m;
            float sum = 0.0f;
            for (int seen = 0; seen < kMessagesPerIteration;) {
                if (queue->pop(m)) {
                    sum += m.value;
                    ++seen;
                }
            }
            benchmark::DoNotOptimize(sum);
        });
        for (int i = 0; i < kMessagesPerIteration; ++i) {
            const qza::EditMessage m = benchMessage(i);
            while (!queue->push(m)) {
            }
        }
        consumer.join();
    }
    state.SetItemsProcessed(state.iterations() * kMessagesPerIteration);
}
BENCHMARK(BM_BoostSpscHandOver)->UseRealTime();

} // namespace
