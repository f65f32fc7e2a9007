// Kinetic and animated scrolling: one frame step of the UI context's kinetic pool with 16 flinging
// scroll containers (ns per frame), and a frame of an animated wheel scroll over a 10 000-row box layout
// (time per frame, with the rows recorded anew per frame), both with their heap allocations once warm.
#include "qz/core/KineticScrollPool.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZScrollContainer.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace qz;

// A leaf of a fixed size.
class FixedRow : public QZWidget {
public:
    FixedRow(int32_t w, int32_t h) : size{w, w, w, h, h, h, 0} {}
    PreferredSize getPreferredSize(uint32_t) override { return size; }
    PreferredSize size;
};

QZScrollContainer* tallContainer(QZWidget* parent, jx::RectT<int32_t> r, int32_t contentHeight) {
    auto* c = new QZScrollContainer;
    parent->insertChildRelative(c, ChildRelation::Before, nullptr, 0);
    c->root.insertChildRelative(new FixedRow(r.w, contentHeight), ChildRelation::Before, nullptr, 0);
    c->setRect(r);
    return c;
}

void BM_KineticPoolSixteenFlings(benchmark::State& state) {
    qzbench::Toolkit kit;
    QZWidget* root = kit.ui->viewports.getMainViewportRoot();
    root->rect = {0, 0, 2000, 2000};
    std::vector<QZScrollContainer*> containers;
    for (int i = 0; i < 16; ++i)
        containers.push_back(tallContainer(root, {(i % 8) * 200, (i / 8) * 400, 180, 380}, 20000000));
    for (int i = 0; i < 4 && kit.toolkit->frameTick() == 0; ++i) {
    }
    KineticScrollPool& pool = kit.ui->kineticScroll;
    auto fling = [&] {
        for (size_t i = 0; i < containers.size(); ++i)
            if (KineticScrollState* s = pool.acquire(containers[i]))
                s->startFling(0.0, (i & 1) ? 9000.0 : -9000.0);
    };
    fling();
    constexpr double kFrame = 1.0 / 60.0;
    for (int i = 0; i < 8; ++i)
        pool.update(kFrame); // warm
    uint64_t allocations = 0;
    for (auto _ : state) {
        test::ScopedAllocationCounter counter;
        kit.ui->now += kFrame;
        pool.update(kFrame);
        allocations += counter.allocations();
        if (pool.activeCount() < 16) {
            state.PauseTiming();
            fling();
            state.ResumeTiming();
        }
    }
    state.counters["allocs/frame"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    root->deleteAllChildren();
}
BENCHMARK(BM_KineticPoolSixteenFlings)->Unit(benchmark::kNanosecond);

// A 400 x 600 view on 10 000 cached rows of 24 px; each frame runs the whole frame step of an animated
// scroll that keeps 40 px ahead (a wheel notch every frame), turning round at the ends.
void BM_AnimatedWheelScrollTenThousandRows(benchmark::State& state) {
    qzbench::Toolkit kit(qzbench::roomyListTable());
    QZWidget* root = kit.ui->viewports.getMainViewportRoot();
    root->rect = {0, 0, 400, 600};
    auto* container = new QZScrollContainer;
    root->insertChildRelative(container, ChildRelation::Before, nullptr, 0);
    auto* column = new QZBoxLayout(1);
    column->setSpacing(0);
    container->root.insertChildRelative(column, ChildRelation::Before, nullptr, 0);
    for (int i = 0; i < 10000; ++i) {
        auto* row = new FixedRow(380, 24);
        row->setPaintCached(true);
        column->insertChildRelative(row, ChildRelation::Before, nullptr, 0);
    }
    container->setRect({0, 0, 400, 600});
    for (int i = 0; i < 16 && kit.toolkit->frameTick() == 0; ++i) {
    }
    int64_t step = 40;
    auto wheel = [&] {
        const ScrollInfo info = container->getScrollInfo();
        if (info.y + step > info.maxY - 2000 || info.y + step < info.minY) step = -step;
        if (KineticScrollState* s = kit.ui->kineticScroll.acquire(container))
            s->animateScrollBy(0, step, true, 0.0, 0.0);
    };
    for (int i = 0; i < 32; ++i) { // warm
        wheel();
        kit.backend.now += 1.0 / 60.0;
        kit.toolkit->frameTick();
    }
    uint64_t allocations = 0;
    const uint64_t before = QZWidget::reRecordedListCount();
    for (auto _ : state) {
        test::ScopedAllocationCounter counter;
        wheel();
        kit.backend.now += 1.0 / 60.0;
        kit.toolkit->frameTick();
        allocations += counter.allocations();
    }
    state.counters["rerecorded/frame"] = benchmark::Counter(double(QZWidget::reRecordedListCount() - before),
                                                            benchmark::Counter::kAvgIterations);
    state.counters["allocs/frame"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    root->deleteAllChildren();
}
BENCHMARK(BM_AnimatedWheelScrollTenThousandRows)->Unit(benchmark::kMicrosecond);

} // namespace
