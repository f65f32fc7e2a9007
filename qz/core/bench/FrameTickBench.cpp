// The idle frame tick (nothing to do: what the application thread pays per wake-up) with its heap
// allocations counted, and retained-list invalidation against a growing number of live lists.
#include "BenchToolkit.h"
#include "qz/core/QZWidget.h"
#include "qz/core/RetainedListTable.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

namespace {

// A started toolkit on the headless backend with one started UI context whose main root holds a small
// tree, run until nothing is left to do.
class IdleToolkit : public qzbench::Toolkit {
public:
    IdleToolkit() : qzbench::Toolkit(qzbench::roomyListTable()) {
        qz::QZWidget* root = ui->viewports.getMainViewportRoot();
        for (int i = 0; i < 16; ++i) {
            auto* child = new qz::QZWidget();
            child->rect = {i * 10, 0, 10, 10};
            root->insertChildRelative(child, qz::ChildRelation::Before, nullptr, 0);
        }
        for (int i = 0; i < 8 && toolkit->frameTick() == 0; ++i) {
        }
    }
};

void BM_IdleFrameTick(benchmark::State& state) {
    IdleToolkit idle;
    uint64_t waits = 0;
    uint64_t allocations = 0;
    {
        qz::test::ScopedAllocationCounter counter;
        for (auto _ : state)
            waits += static_cast<uint64_t>(idle.toolkit->frameTick() == qz::kNoWait);
        allocations = counter.allocations();
    }
    state.counters["allocs_per_tick"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["idle_ratio"] =
        benchmark::Counter(static_cast<double>(waits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IdleFrameTick);

// Invalidates one recorded list while `range(0)` lists are live and recorded, half of them replaying
// another: the scan reads every live list's commands once.
void BM_RetainedListInvalidate(benchmark::State& state) {
    IdleToolkit idle;
    qz::RetainedListTable& table = idle.ui->retainedLists;
    const auto live = static_cast<int>(state.range(0));
    std::vector<uint16_t> handles;
    for (int i = 0; i < live; ++i) {
        const uint16_t h = table.allocate(0);
        if (h == qz::kInvalidHandle) break;
        handles.push_back(h);
    }
    auto record = [&table](uint16_t h, uint16_t replayed) {
        qz::RetainedListEntry* e = table.entry(h);
        e->list.fillRect(0, 0, 8, 8, 0xff202020);
        e->list.fillRect(8, 0, 8, 8, 0xff404040);
        if (replayed != qz::kInvalidHandle) e->list.drawWidgetList(replayed);
        e->flags |= qz::RetainedListEntry::kRecorded;
    };
    const uint16_t target = handles.back();
    for (size_t i = 0; i + 1 < handles.size(); ++i)
        record(handles[i], i % 2 ? handles[i - 1] : qz::kInvalidHandle);
    for (auto _ : state) {
        record(target, qz::kInvalidHandle);
        table.invalidate(target);
        benchmark::ClobberMemory();
    }
    state.counters["live_lists"] = static_cast<double>(handles.size());
    for (uint16_t h : handles)
        table.release(h);
}
BENCHMARK(BM_RetainedListInvalidate)->Arg(1)->Arg(16)->Arg(64)->Arg(256)->Arg(511);

} // namespace
