// Handle allocate/release throughput of the fixed and growable pools, and U64HandleMap insert/find/erase.
#include "qz/base/HandlePool.h"
#include "qz/base/U64HandleMap.h"

#include "jx/Arena.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Fill the pool, then release every other handle and allocate them again: the churn of a retained list
// table or a row pool.
void BM_FixedPoolChurn(benchmark::State& state) {
    qz::HandlePool<512> pool;
    std::vector<uint16_t> handles;
    for (int i = 0; i < 512; ++i)
        handles.push_back(pool.allocate());
    for (auto _ : state) {
        for (size_t i = 0; i < handles.size(); i += 2)
            pool.release(handles[i]);
        for (size_t i = 0; i < handles.size(); i += 2)
            handles[i] = pool.allocate();
        benchmark::DoNotOptimize(handles.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 512);
}
BENCHMARK(BM_FixedPoolChurn);

void BM_GrowablePoolChurn(benchmark::State& state) {
    qz::GrowableHandlePool<uint64_t> pool;
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<uint16_t> handles;
    for (size_t i = 0; i < n; ++i)
        handles.push_back(pool.allocate());
    for (auto _ : state) {
        for (size_t i = 0; i < n; i += 2)
            pool.release(handles[i]);
        for (size_t i = 0; i < n; i += 2)
            handles[i] = pool.allocate();
        benchmark::DoNotOptimize(handles.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * static_cast<int64_t>(n)));
}
BENCHMARK(BM_GrowablePoolChurn)->Arg(256)->Arg(16384);

// Allocation from empty to full, including the growth steps.
void BM_GrowablePoolFillFromEmpty(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        qz::GrowableHandlePool<uint32_t> pool;
        for (int i = 0; i < n; ++i)
            benchmark::DoNotOptimize(pool.allocate());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_GrowablePoolFillFromEmpty)->Arg(1024)->Arg(65535);

// Object addresses as keys: insert, find and erase, as the tooltip owner map sees them.
void BM_U64HandleMapInsertFindErase(benchmark::State& state) {
    const auto n = static_cast<uint64_t>(state.range(0));
    std::vector<uint64_t> keys;
    for (uint64_t i = 0; i < n; ++i)
        keys.push_back(0x10000000 + i * 48);
    for (auto _ : state) {
        qz::U64HandleMap map;
        for (uint64_t i = 0; i < n; ++i)
            map.insert(keys[i], static_cast<uint16_t>(i));
        for (uint64_t i = 0; i < n; ++i)
            benchmark::DoNotOptimize(map.find(keys[i]));
        for (uint64_t i = 0; i < n; ++i)
            map.erase(map.find(keys[i]));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n * 3));
}
BENCHMARK(BM_U64HandleMapInsertFindErase)->Arg(256)->Arg(8192);

// The thread arena against a private one: Arena::current costs one thread-local read on the hot path.
void BM_ThreadArenaAllocFree(benchmark::State& state) {
    for (auto _ : state) {
        jx::Arena* arena = jx::Arena::current();
        void* p = arena->alloc(64);
        benchmark::DoNotOptimize(p);
        arena->free(p);
    }
}
BENCHMARK(BM_ThreadArenaAllocFree);

} // namespace
