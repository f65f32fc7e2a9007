// HIndexMapT::find against absl::flat_hash_map keyed by the same item index and hash, on 50 000 nodes,
// in the same run.
#include "qz/widgets/listengine/HIndexMap.h"

#include "qz/widgets/listengine/tests/EngineTestTree.h"

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using qz::test::EngineTestTree;

struct ItemKeyHash {
    size_t operator()(const qz::ItemIndex& index) const noexcept { return size_t(qz::hashItemIndex(index)); }
};

struct BenchMapValue {
    int32_t tag = 0;
};

// 500 top-level items with 100 children each; every child has a node.
struct FindFixture {
    EngineTestTree tree;
    qz::HIndexMapT<BenchMapValue> map;
    absl::flat_hash_map<qz::ItemIndex, uint16_t, ItemKeyHash> peer;
    std::vector<qz::ItemIndex> probes;

    FindFixture() {
        for (int t = 0; t < 500; ++t) {
            const int32_t top = tree.add(-1);
            for (int c = 0; c < 100; ++c)
                tree.add(top);
        }
        map.reset(&tree);
        for (qz::ItemIndex top = tree.firstChild(tree.rootIndex()); top.isValid();
             top = tree.nextSibling(top))
            for (qz::ItemIndex c = tree.firstChild(top); c.isValid(); c = tree.nextSibling(c)) {
                const qz::NodeRef n = map.insert(c);
                peer.emplace(c, n.handle);
                probes.push_back(c);
            }
        // A fixed shuffle so that neither container walks its table in order.
        for (size_t i = 0; i < probes.size(); ++i)
            std::swap(probes[i], probes[(i * 7919) % probes.size()]);
    }
};

FindFixture& findFixture() {
    static FindFixture fixture;
    return fixture;
}

void BM_HIndexMapFind(benchmark::State& state) {
    FindFixture& f = findFixture();
    for (auto _ : state)
        for (const qz::ItemIndex& probe : f.probes)
            benchmark::DoNotOptimize(f.map.find(probe).handle);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.probes.size()));
}
BENCHMARK(BM_HIndexMapFind);

void BM_AbslFlatHashMapFind(benchmark::State& state) {
    FindFixture& f = findFixture();
    for (auto _ : state)
        for (const qz::ItemIndex& probe : f.probes)
            benchmark::DoNotOptimize(f.peer.find(probe)->second);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.probes.size()));
}
BENCHMARK(BM_AbslFlatHashMapFind);

// Both finds over the same 1000 probes in turns within one loop, so that a busy machine slows both alike;
// reports each one's time per find and the map's speed over the peer's ("x_absl", above 1 when faster).
void BM_HIndexMapOverAbslInTurns(benchmark::State& state) {
    constexpr size_t kTurn = 1000;
    FindFixture& f = findFixture();
    std::chrono::steady_clock::duration mapTime{}, peerTime{};
    size_t at = 0;
    for (auto _ : state) {
        const size_t end = std::min(at + kTurn, f.probes.size());
        const auto t0 = std::chrono::steady_clock::now();
        for (size_t i = at; i < end; ++i)
            benchmark::DoNotOptimize(f.map.find(f.probes[i]).handle);
        const auto t1 = std::chrono::steady_clock::now();
        for (size_t i = at; i < end; ++i)
            benchmark::DoNotOptimize(f.peer.find(f.probes[i])->second);
        const auto t2 = std::chrono::steady_clock::now();
        mapTime += t1 - t0;
        peerTime += t2 - t1;
        at = end == f.probes.size() ? 0 : end;
    }
    const double finds = double(state.iterations()) * double(kTurn);
    state.counters["map_ns"] =
        double(std::chrono::duration_cast<std::chrono::nanoseconds>(mapTime).count()) / finds;
    state.counters["absl_ns"] =
        double(std::chrono::duration_cast<std::chrono::nanoseconds>(peerTime).count()) / finds;
    state.counters["x_absl"] =
        double(peerTime.count()) / double(std::max<std::chrono::steady_clock::rep>(mapTime.count(), 1));
}
BENCHMARK(BM_HIndexMapOverAbslInTurns);

} // namespace
