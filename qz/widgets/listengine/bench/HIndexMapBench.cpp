// HIndexMapT::find against absl::flat_hash_map keyed by the same item index and hash, on 50 000 nodes,
// in the same run.
#include "qz/widgets/listengine/HIndexMap.h"

#include "qz/widgets/listengine/tests/EngineTestTree.h"

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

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
            for (int c = 0; c < 100; ++c) tree.add(top);
        }
        map.reset(&tree);
        for (qz::ItemIndex top = tree.firstChild(tree.rootIndex()); top.isValid(); top = tree.nextSibling(top))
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

} // namespace
