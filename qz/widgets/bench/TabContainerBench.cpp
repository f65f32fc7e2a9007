// Switching among the pages of a tab container (µs and heap allocations per switch), and a tab dragged
// along its strip for 600 frames (heap allocations after the lift). No other implementation runs in the
// same process to compare with: the figures are read against their own targets (none allocate).
#include "qz/core/bench/BenchToolkit.h"
#include "qz/widgets/QZTabContainer.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace qz;

QZTabContainer* makeTabs(QZWidget* root, int pages, const jx::RectT<int32_t>& r) {
    auto* tabs = new QZTabContainer;
    root->insertChildRelative(tabs, ChildRelation::Before, nullptr, 0);
    tabs->setRect(r);
    for (int i = 0; i < pages; ++i) {
        auto* page = new QZWidget;
        tabs->addChildRelative(page, ChildRelation::Before, nullptr, 0);
        tabs->setTabTitle(page, jx::ImmutableString(("Page " + std::to_string(i)).c_str()));
    }
    return tabs;
}

void settle(qzbench::Toolkit& kit) {
    for (int i = 0; i < 60; ++i) {
        kit.backend.now += 0.05;
        kit.toolkit->frameTick();
    }
}

void BM_TabSwitchAmongHundredPages(benchmark::State& state) {
    qzbench::Toolkit kit;
    QZWidget* root = kit.ui->viewports.getMainViewportRoot();
    root->rect = {0, 0, 800, 600};
    QZTabContainer* tabs = makeTabs(root, 100, {0, 0, 800, 600});
    settle(kit);
    for (int i = 0; i < 200; ++i)
        tabs->setValue(i % 100); // warm
    int next = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        test::ScopedAllocationCounter counter;
        tabs->setValue(next);
        allocations += counter.allocations();
        next = (next + 37) % 100;
    }
    state.counters["allocs/switch"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    delete tabs;
}
BENCHMARK(BM_TabSwitchAmongHundredPages)->Unit(benchmark::kMicrosecond);

// Presses the first tab, lifts it and drags it back and forth for 600 frames, then releases it; answers
// the heap allocations between the lift and the release.
uint64_t dragSixHundredFrames(qzbench::Toolkit& kit, QZTabContainer* tabs) {
    QZWidget* root = kit.ui->viewports.getMainViewportRoot();
    const jx::RectT<int32_t> r = tabs->getTabButtonAt(0)->getRootRect();
    const jx::Vec2T<int32_t> c{r.x + r.w / 2, r.y + r.h / 2};
    root->dispatchPointerAt(c, 1, 1, 0, false);
    root->invokePointerMove({c.x + 20, c.y}, 0, false);
    kit.toolkit->frameTick();
    uint64_t allocations = 0;
    {
        test::ScopedAllocationCounter counter;
        for (int frame = 0; frame < 600; ++frame) {
            const int32_t dx = 20 + (frame % 200 < 100 ? frame % 100 : 100 - frame % 100) * 4;
            root->invokePointerMove({c.x + dx, c.y}, 0, false);
            kit.backend.now += 1.0 / 60.0;
            kit.toolkit->frameTick();
        }
        allocations = counter.allocations();
    }
    root->invokePointerUp({c.x + 20, c.y}, 1, 0, false);
    settle(kit);
    return allocations;
}

void BM_TabDragSixHundredFrames(benchmark::State& state) {
    qzbench::Toolkit kit;
    QZWidget* root = kit.ui->viewports.getMainViewportRoot();
    root->rect = {0, 0, 800, 600};
    QZTabContainer* tabs = makeTabs(root, 6, {0, 0, 800, 600});
    tabs->setMovableTabs(true);
    settle(kit);
    dragSixHundredFrames(kit, tabs); // warm
    uint64_t allocations = 0;
    for (auto _ : state)
        allocations += dragSixHundredFrames(kit, tabs);
    state.counters["allocs/drag"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    delete tabs;
}
BENCHMARK(BM_TabDragSixHundredFrames)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
