// Recording changed rows: the change record against Boost.ICL's interval_set fed the same 10 000
// one-range notifications, in ascending order (rows changed one after another) and scattered. The set is
// sorted and merged after every insertion; the record sorts once, when the update reads it ("normalized"
// 1 counts that sort in, 0 measures the notifications alone).
#include "qz/models/ItemChangeRecord.h"

#include <benchmark/benchmark.h>
#include <boost/icl/interval_set.hpp>

#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kNotifications = 10000;

std::vector<std::pair<int32_t, int32_t>> changedRows(bool scattered) {
    std::vector<std::pair<int32_t, int32_t>> rows;
    uint32_t seed = 3;
    for (int32_t i = 0; i < kNotifications; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int32_t first = scattered ? int32_t((seed >> 8) % 100000u) : i * 3 + int32_t(seed % 2);
        rows.push_back({first, first + int32_t((seed >> 4) % 3)});
    }
    return rows;
}

void BM_RecordChanged_Qz(benchmark::State& state) {
    const auto rows = changedRows(state.range(0) != 0);
    const bool read = state.range(1) != 0;
    std::vector<qz::IndexRangeSet> notifications;
    for (const auto& r : rows)
        notifications.push_back(qz::IndexRangeSet{r});
    qz::ItemChangeRecord record;
    for (auto _ : state) {
        record.clear();
        for (const qz::IndexRangeSet& n : notifications)
            record.recordChanged(n);
        if (read) record.changed.normalize();
        benchmark::DoNotOptimize(record.changed.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNotifications);
}
BENCHMARK(BM_RecordChanged_Qz)
    ->ArgNames({"scattered", "normalized"})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1});

void BM_RecordChanged_BoostIcl(benchmark::State& state) {
    using Interval = boost::icl::discrete_interval<int32_t>;
    const auto rows = changedRows(state.range(0) != 0);
    std::vector<Interval> notifications;
    for (const auto& r : rows)
        notifications.push_back(Interval::closed(r.first, r.second));
    for (auto _ : state) {
        boost::icl::interval_set<int32_t> changed;
        for (const Interval& n : notifications)
            changed += n;
        benchmark::DoNotOptimize(changed.iterative_size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNotifications);
}
BENCHMARK(BM_RecordChanged_BoostIcl)->ArgName("scattered")->Arg(0)->Arg(1);

} // namespace
