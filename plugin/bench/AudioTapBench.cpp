// The audio tap's push of one 512-frame stereo block beside boost's single-producer single-consumer queue
// pushing the same 1024 samples, with the heap allocations of each. The tap runs second and reports
// "x_spsc", its time per push divided by the queue's, so both are measured under the same load.
#include "plugin/AudioTap.h"
#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>
#include <boost/lockfree/spsc_queue.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kTapBlock = 512;

double& spscNanoseconds() {
    static double ns = 0.0;
    return ns;
}

std::vector<float> tapBenchTone(double step) {
    std::vector<float> v(kTapBlock);
    for (uint32_t i = 0; i < kTapBlock; ++i)
        v[i] = float(std::sin(double(i) * step));
    return v;
}

template <class Push>
double tapTimeLoop(benchmark::State& state, Push&& push) {
    uint64_t allocations = 0;
    const auto start = std::chrono::steady_clock::now();
    {
        qz::test::ScopedAllocationCounter counter;
        for (auto _ : state)
            push();
        allocations = counter.allocations();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    state.counters["allocs"] = double(allocations);
    state.SetItemsProcessed(state.iterations() * 2 * kTapBlock);
    const double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
    return state.iterations() > 0 ? ns / double(state.iterations()) : 0.0;
}

void BM_SpscPushStereoBlock(benchmark::State& state) {
    boost::lockfree::spsc_queue<float> queue(1 << 16);
    const std::vector<float> left = tapBenchTone(0.1), right = tapBenchTone(0.2);
    spscNanoseconds() = tapTimeLoop(state, [&] {
        // The consumer's side is not measured: a full queue is emptied at once.
        if (queue.write_available() < 2 * kTapBlock) queue.reset();
        queue.push(left.data(), kTapBlock);
        queue.push(right.data(), kTapBlock);
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_SpscPushStereoBlock);

void BM_AudioTapPushStereoBlock(benchmark::State& state) {
    auto tap = std::make_unique<qz::AudioTap>();
    tap->addReader();
    const std::vector<float> left = tapBenchTone(0.1), right = tapBenchTone(0.2);
    const float* channels[2] = {left.data(), right.data()};
    const double ns = tapTimeLoop(state, [&] {
        tap->write(channels, 2, kTapBlock);
        benchmark::ClobberMemory();
    });
    if (spscNanoseconds() > 0.0) state.counters["x_spsc"] = ns / spscNanoseconds();
}
BENCHMARK(BM_AudioTapPushStereoBlock);

// Both pushes in turns of 64 within one loop, so that a busy machine slows both alike; reports the tap's
// time per push over the queue's, from the sums and as the median of the turns' ratios ("x_spsc_median",
// which a turn cut by preemption does not move).
void BM_AudioTapOverSpscInTurns(benchmark::State& state) {
    constexpr int kTurn = 64;
    auto tap = std::make_unique<qz::AudioTap>();
    boost::lockfree::spsc_queue<float> queue(1 << 16);
    const std::vector<float> left = tapBenchTone(0.1), right = tapBenchTone(0.2);
    const float* channels[2] = {left.data(), right.data()};
    std::chrono::steady_clock::duration tapTime{}, spscTime{};
    std::vector<double> turnRatios;
    turnRatios.reserve(size_t(1) << 20);
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kTurn; ++i) {
            if (queue.write_available() < 2 * kTapBlock) queue.reset();
            queue.push(left.data(), kTapBlock);
            queue.push(right.data(), kTapBlock);
            benchmark::ClobberMemory();
        }
        auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < kTurn; ++i) {
            tap->write(channels, 2, kTapBlock);
            benchmark::ClobberMemory();
        }
        auto t2 = std::chrono::steady_clock::now();
        spscTime += t1 - t0;
        tapTime += t2 - t1;
        if (turnRatios.size() < turnRatios.capacity() && t1 > t0)
            turnRatios.push_back(double((t2 - t1).count()) / double((t1 - t0).count()));
    }
    if (!turnRatios.empty()) {
        const auto middle = turnRatios.begin() + std::ptrdiff_t(turnRatios.size() / 2);
        std::nth_element(turnRatios.begin(), middle, turnRatios.end());
        state.counters["x_spsc_median"] = *middle;
    }
    const double pushes = double(state.iterations()) * kTurn;
    state.counters["tap_ns"] =
        double(std::chrono::duration_cast<std::chrono::nanoseconds>(tapTime).count()) / pushes;
    state.counters["spsc_ns"] =
        double(std::chrono::duration_cast<std::chrono::nanoseconds>(spscTime).count()) / pushes;
    state.counters["x_spsc"] =
        double(tapTime.count()) / double(std::max<std::chrono::steady_clock::rep>(spscTime.count(), 1));
}
BENCHMARK(BM_AudioTapOverSpscInTurns);

} // namespace
