// Painting a 4000-pixel time ruler, ticks and labels, into a draw list once warm: time per paint and heap
// allocations per paint.
#include "qz/core/bench/BenchToolkit.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/QZRuler.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qz;

void BM_TimeRulerPaint(benchmark::State& state) {
    qzbench::Toolkit kit;
    QZWidget* root = kit.ui->viewports.getMainViewportRoot();
    root->rect = {0, 0, 4000, 100};
    auto* ruler = new QZRuler;
    root->insertChildRelative(ruler, ChildRelation::Before, nullptr, 0);
    ruler->setRect({0, 0, 4000, 24});
    ruler->setRanges(-2.5, 117.5, -10.0, 200.0);
    pmw::Context* graphics = kit.ui->retainedLists.context();
    DrawList list;
    list.listHandle = graphics->createList(0);
    PaintProps props;
    props.textColor = 0xFFC0C0C0u;
    const jx::RectT<int32_t> clip{0, 0, 4000, 24};
    for (int i = 0; i < 8; ++i) { // warm: glyphs baked, list storage grown
        list.clear();
        ruler->onPaint(&list, props, clip);
    }
    uint64_t allocations = 0;
    for (auto _ : state) {
        test::ScopedAllocationCounter counter;
        list.clear();
        ruler->onPaint(&list, props, clip);
        allocations += counter.allocations();
    }
    state.counters["allocs/paint"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    list.clear();
    graphics->destroyList(list.listHandle);
    root->deleteAllChildren();
}
BENCHMARK(BM_TimeRulerPaint)->Unit(benchmark::kMicrosecond);

} // namespace
