// Scratch arena against the heap: stack-like allocate/free pairs, a frame of nested temporaries, and a
// vector built in the arena against a standard vector.
#include "jx/Arena.h"
#include "jx/ScratchContainers.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

// Times the same three workloads on the arena and on the heap, in pairs that share sizes and
// counts so their rates can be compared. The arenas are built before the timed loops, so creating
// the first block is not measured. Passing pointers to DoNotOptimize keeps the compiler from
// removing an allocation whose memory is not used.
void BM_ArenaAllocFree(benchmark::State& state) {
    jx::Arena arena(0x40000);
    const auto size = static_cast<uint64_t>(state.range(0));
    for (auto _ : state) {
        void* p = arena.alloc(size);
        benchmark::DoNotOptimize(p);
        arena.free(p);
    }
}
BENCHMARK(BM_ArenaAllocFree)->Arg(16)->Arg(256)->Arg(4096);

void BM_MallocFree(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(256)->Arg(4096);

// 64 live temporaries of mixed sizes, freed newest first, as a layout pass would.
constexpr int kFrameAllocations = 64;

uint64_t frameSize(int i) {
    // Spreads the sizes over 16 to 215 bytes in a fixed order: i = 0 gives 16, i = 1 gives 53, i =
    // 6 gives 16 + 222 % 200 = 38.
    return 16 + static_cast<uint64_t>((i * 37) % 200);
}

void BM_ArenaFrame(benchmark::State& state) {
    // 64 payloads of at most 215 bytes, with their headers, fit easily into a block of 0x40000
    // bytes.
    jx::Arena arena(0x40000);
    void* live[kFrameAllocations];
    for (auto _ : state) {
        for (int i = 0; i < kFrameAllocations; ++i)
            live[i] = arena.alloc(frameSize(i));
        benchmark::DoNotOptimize(live);
        // Newest first lets the arena take back the space at once; in another order it would wait
        // for the newest allocation to go.
        for (int i = kFrameAllocations - 1; i >= 0; --i)
            arena.free(live[i]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrameAllocations);
}
BENCHMARK(BM_ArenaFrame);

void BM_MallocFrame(benchmark::State& state) {
    void* live[kFrameAllocations];
    for (auto _ : state) {
        for (int i = 0; i < kFrameAllocations; ++i)
            live[i] = std::malloc(frameSize(i));
        benchmark::DoNotOptimize(live);
        for (int i = kFrameAllocations - 1; i >= 0; --i)
            std::free(live[i]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrameAllocations);
}
BENCHMARK(BM_MallocFrame);

void BM_ScratchVectorPushBack(benchmark::State& state) {
    jx::Arena arena(0x40000);
    const auto n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The vector lives for one iteration, so its growth from empty is timed as well.
        qz::ScratchVector<int> v(&arena);
        for (int i = 0; i < n; ++i)
            v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_ScratchVectorPushBack)->Arg(16)->Arg(1024);

void BM_StdVectorPushBack(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<int> v;
        for (int i = 0; i < n; ++i)
            v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_StdVectorPushBack)->Arg(16)->Arg(1024);

} // namespace
