// The tooltip manager's work per pointer move in a 10 000-widget tree: the hover alternates between two
// leaves of depth `depth` under a widget with a tooltip, and the move event goes through dispatch with the
// manager listening (ours) and with it detached (the peer: dispatch alone). Heap allocations per move are
// counted once warm.
#include "qz/core/WidgetEvent.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/widgets/QZTooltip.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qz;

constexpr int kTreeSize = 10000;

// Columns of chains `depth` deep under one widget with a tooltip, 10 000 widgets in all; answers two leaves
// of different columns.
void buildTree(QZWidget* root, int depth, QZWidget* leaves[2]) {
    auto* top = new QZWidget;
    root->insertChildRelative(top, ChildRelation::Before, nullptr, 0);
    top->setRect({0, 0, 1000, 1000});
    top->setTooltip(jx::ImmutableString::fromLiteral("Tip"));
    int made = 1;
    int column = 0;
    while (made + depth <= kTreeSize) {
        QZWidget* parent = top;
        for (int d = 0; d < depth; ++d) {
            auto* w = new QZWidget;
            parent->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
            w->setRect({0, 0, 10, 10});
            parent = w;
        }
        if (column < 2) leaves[column] = parent;
        made += depth;
        ++column;
    }
}

void pointerMoves(benchmark::State& state, bool listening) {
    qzbench::Toolkit kit;
    kit.toolkit->createTooltip = &QZTooltip::create;
    QZWidget* root = kit.ui->viewports.getMainViewportRoot();
    QZWidget* leaves[2] = {};
    buildTree(root, int(state.range(0)), leaves);
    if (!listening) kit.ui->tooltips.detach();
    int next = 0;
    auto move = [&] {
        kit.ui->hovered = leaves[next];
        next ^= 1;
        WidgetEvent event(EventType::MouseMove);
        dispatchEvent(kit.ui->hovered, event);
    };
    for (int i = 0; i < 16; ++i)
        move(); // warm: the show message is posted once
    uint64_t allocations = 0;
    for (auto _ : state) {
        test::ScopedAllocationCounter counter;
        move();
        allocations += counter.allocations();
    }
    kit.ui->hovered = nullptr;
    state.counters["allocs/move"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    kit.toolkit->createTooltip = nullptr;
    root->deleteAllChildren();
}

void BM_TooltipPointerMove(benchmark::State& state) {
    pointerMoves(state, true);
}
void BM_TooltipPointerMovePeerDispatchOnly(benchmark::State& state) {
    pointerMoves(state, false);
}

BENCHMARK(BM_TooltipPointerMove)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_TooltipPointerMovePeerDispatchOnly)->Arg(4)->Arg(16)->Arg(64);

} // namespace
