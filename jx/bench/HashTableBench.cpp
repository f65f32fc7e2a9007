// Hash-table throughput: inserting and looking up name-hash keys (FNV-1a of generated names), against
// std::unordered_map holding the same pointers.
#include "jx/Hash.h"
#include "jx/HashTable.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Keys as the toolkit makes them: the 32-bit identifiers of names such as "widget_123".
std::vector<uint64_t> nameKeys(int64_t n) {
    std::vector<uint64_t> keys;
    keys.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const std::string name = "widget_" + std::to_string(i);
        // The identifier is widened to 64 bits, which leaves the upper half of the key zero; the
        // miss benchmark relies on that.
        keys.push_back(jx::hashId(name));
    }
    return keys;
}

// The shared value of all entries. Its address is stored but its content is not read, so the value
// does not matter.
int gValue;

void BM_HashTableInsert(benchmark::State& state) {
    const std::vector<uint64_t> keys = nameKeys(state.range(0));
    for (auto _ : state) {
        // Built and destroyed inside the timed loop, so the cost covers construction, growth from
        // empty and destruction, as it does for the map below.
        jx::HashTable table;
        for (uint64_t key : keys)
            benchmark::DoNotOptimize(table.add(key, &gValue));
        // Makes the compiler treat the stored entries as observed, so the insertions cannot be
        // dropped as dead writes.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMapInsert(benchmark::State& state) {
    const std::vector<uint64_t> keys = nameKeys(state.range(0));
    for (auto _ : state) {
        std::unordered_map<uint64_t, void*> map;
        for (uint64_t key : keys)
            benchmark::DoNotOptimize(map.emplace(key, &gValue));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_HashTableLookup(benchmark::State& state) {
    const std::vector<uint64_t> keys = nameKeys(state.range(0));
    jx::HashTable table;
    // Filled before the timed loop, so the measurement covers lookups alone.
    for (uint64_t key : keys)
        table.add(key, &gValue);
    for (auto _ : state) {
        for (uint64_t key : keys)
            benchmark::DoNotOptimize(table.get(key));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMapLookup(benchmark::State& state) {
    const std::vector<uint64_t> keys = nameKeys(state.range(0));
    // Holds the same keys in the same insertion order as the table, so the two lookup figures
    // differ by container only.
    std::unordered_map<uint64_t, void*> map;
    for (uint64_t key : keys)
        map.emplace(key, &gValue);
    for (auto _ : state) {
        for (uint64_t key : keys)
            benchmark::DoNotOptimize(map.find(key));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Lookups of keys that are not present walk a whole chain.
void BM_HashTableLookupMiss(benchmark::State& state) {
    const std::vector<uint64_t> keys = nameKeys(state.range(0));
    jx::HashTable table;
    for (uint64_t key : keys)
        table.add(key, &gValue);
    std::vector<uint64_t> misses;
    // Flipping bit 40 sets it, as the keys have 32 significant bits: 0x1234 becomes 0x10000001234,
    // which cannot equal a stored key.
    for (uint64_t key : keys)
        misses.push_back(key ^ (uint64_t{1} << 40)); // same bucket, different key
    for (auto _ : state) {
        for (uint64_t key : misses)
            benchmark::DoNotOptimize(table.get(key));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

// The multiplier gives the sizes 16, 256, 4096 and 65536, the same for all five benchmarks.
BENCHMARK(BM_HashTableInsert)->RangeMultiplier(16)->Range(16, 65536);
BENCHMARK(BM_UnorderedMapInsert)->RangeMultiplier(16)->Range(16, 65536);
BENCHMARK(BM_HashTableLookup)->RangeMultiplier(16)->Range(16, 65536);
BENCHMARK(BM_UnorderedMapLookup)->RangeMultiplier(16)->Range(16, 65536);
BENCHMARK(BM_HashTableLookupMiss)->RangeMultiplier(16)->Range(16, 65536);
