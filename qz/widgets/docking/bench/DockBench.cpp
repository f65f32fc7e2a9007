// Docking over a 60-window dock tree: the drag update of one frame with the pointer resting on a stable
// target (time and heap allocations per frame), and docking one window beside another and undocking it
// again (time per pair of operations). No docking system of another toolkit runs here to compare with.
#include "qz/core/UIContext.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/widgets/docking/QZDockContainer.h"
#include "qz/widgets/docking/QZDockWindow.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace qz;

constexpr int kWindows = 60;

// Ten edge strips of three windows, and thirty windows in the main layout along rows of a y split.
struct DockTree {
    explicit DockTree(qzbench::Toolkit& kit) : kit(kit) {
        root = kit.ui->viewports.getMainViewportRoot();
        root->setRect({0, 0, 1920, 1080});
        container = new QZDockContainer;
        root->insertChildRelative(container, ChildRelation::Before, nullptr, 0);
        container->setRect({0, 0, 1920, 1080});
        static const int32_t sides[] = {DockSide::Left, DockSide::Right, DockSide::Top, DockSide::Bottom};
        for (int i = 0; i < kWindows; ++i) {
            QZDockWindow* w = floating(("W" + std::to_string(i)).c_str(), {40, 40, 300, 200});
            if (i < 10)
                container->dockAtEdge(w, sides[i % 4]);
            else if (i < 30)
                w->dockTo(windows[i - 10], (i % 2) ? DockSide::Bottom : DockSide::Right);
            else if (i == 30)
                w->dockIntoContainer(container);
            else
                w->dockTo(windows[30 + (i - 31) / 2], (i % 2) ? DockSide::Right : DockSide::Bottom);
            windows.push_back(w);
        }
        settle();
    }
    QZDockWindow* floating(const char* title, jx::RectT<int32_t> r) {
        auto* w = new QZDockWindow;
        w->setText(title);
        root->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
        w->setRect(r);
        return w;
    }
    void settle() {
        for (int i = 0; i < 40; ++i) {
            kit.backend.now += 0.05;
            kit.toolkit->frameTick();
        }
    }
    qzbench::Toolkit& kit;
    QZWidget* root = nullptr;
    QZDockContainer* container = nullptr;
    std::vector<QZDockWindow*> windows;
};

jx::Vec2T<int32_t> centreOf(QZWidget* w) {
    const jx::RectT<int32_t> r = w->getRootRect();
    return {r.x + r.w / 2, r.y + r.h / 2};
}

void BM_DockDragUpdateStableTarget(benchmark::State& state) {
    qzbench::Toolkit kit;
    DockTree tree(kit);
    QZDockWindow* dragged = tree.floating("dragged", {20, 20, 240, 160});
    tree.settle();
    const jx::RectT<int32_t> title = dragged->getMover().getRootRect();
    const jx::Vec2T<int32_t> grab{title.x + 30, title.y + title.h / 2};
    tree.root->dispatchPointerAt(grab, 1, 1, 0, false);
    tree.root->invokePointerMove({grab.x + 20, grab.y + 20}, 0, false);
    // The largest docked window is the target the pointer rests on.
    QZDockWindow* target = tree.windows[0];
    for (QZDockWindow* w : tree.windows) {
        const jx::RectT<int32_t> r = w->getRootRect(), best = target->getRootRect();
        if (int64_t(r.w) * r.h > int64_t(best.w) * best.h) target = w;
    }
    const jx::Vec2T<int32_t> over = centreOf(target);
    tree.root->invokePointerMove(over, 0, false);
    for (int i = 0; i < 8; ++i) {
        kit.backend.now += 0.5;
        kit.toolkit->frameTick();
    }
    if (!dragged->isDragStarted()) state.SkipWithError("the drag did not start");
    if (!dragged->slotButtons) state.SkipWithError("the drag shows no target");
    uint64_t allocations = 0;
    for (auto _ : state) {
        test::ScopedAllocationCounter counter;
        dragged->updateDrag();
        allocations += counter.allocations();
    }
    state.counters["allocations/frame"] =
        benchmark::Counter(double(allocations) / double(state.iterations()));
    tree.root->invokePointerUp(over, 1, 0, false);
}
BENCHMARK(BM_DockDragUpdateStableTarget)->Unit(benchmark::kMicrosecond);

void BM_DockBesideAndUndockOneWindow(benchmark::State& state) {
    qzbench::Toolkit kit;
    DockTree tree(kit);
    QZDockWindow* moving = tree.floating("moving", {20, 20, 240, 160});
    QZDockWindow* target = tree.windows[40];
    int64_t pairs = 0;
    for (auto _ : state) {
        moving->dockTo(target, DockSide::Right);
        moving->undock(true, {0, 0});
        if (++pairs % 64 == 0) {
            state.PauseTiming();
            kit.toolkit->frameTick(); // the deferred deletions of emptied splits
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(pairs * 2);
}
BENCHMARK(BM_DockBesideAndUndockOneWindow)->Unit(benchmark::kMicrosecond);

} // namespace
