// Arrow-key focus moves in a 32 x 32 grid inside a scroll container, against a tab move over the same grid
// (its peer); and one animation-manager pass over 1,000 running animations, against calling the same
// animations' updates directly. Each reports the heap allocations per iteration.
#include "qz/core/AnimationManager.h"
#include "qz/core/FocusNavigation.h"
#include "qz/core/QZWidget.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "testsupport/AllocationHooks.h"

#include "BenchToolkit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using qzbench::Toolkit;

constexpr int kGrid = 32;
// With 32 rows of 40 pixels the cells need 1280 pixels of height, while the box shows 400, or ten
// rows. Moves further down therefore leave the part that is visible without scrolling.
constexpr int kCell = 40;

// Reports a fixed scroll range instead of measuring its content: 32 * 40 - 400 = 880, the height
// of the grid that does not fit into the box.
class ScrollBox : public qz::QZWidget {
public:
    qz::ScrollInfo getScrollInfo() const override { return {0, 0, 0, 0, kGrid * kCell - 400, 0}; }
};

// The grid's cells in row order.
std::vector<qz::QZWidget*> buildGrid(qz::QZWidget* root) {
    // The cells are appended row by row, so the cell at (row, col) has index row * 32 + col in the
    // returned vector. BM_ArrowMoveInGrid inverts this with a division and a remainder.
    auto* box = new ScrollBox;
    box->rect = {0, 0, kGrid * kCell, 400};
    root->insertChildRelative(box, qz::ChildRelation::Before, nullptr, 0);
    std::vector<qz::QZWidget*> cells;
    for (int row = 0; row < kGrid; ++row) {
        for (int col = 0; col < kGrid; ++col) {
            auto* cell = new qz::QZWidget;
            // Four pixels less than the pitch, which leaves a gap between neighbouring cells.
            cell->rect = {col * kCell, row * kCell, kCell - 4, kCell - 4};
            cell->changeFlags(qz::WidgetFlags::Focusable, 0);
            box->insertChildRelative(cell, qz::ChildRelation::Before, nullptr, 0);
            cells.push_back(cell);
        }
    }
    return cells;
}

// Walks the whole grid by arrow keys, row by row, and starts again.
void BM_ArrowMoveInGrid(benchmark::State& state) {
    Toolkit toolkit;
    toolkit.ui->defaults().arrowKeyNavigation = 1;
    // Held until the function returns, so no move starts an animated scroll whose steps would blur
    // the timing. Being declared after the toolkit, it is destroyed before the manager it points
    // to.
    qz::AnimationSuspendScope noAnimatedScrolls(&toolkit.ui->animations);
    std::vector<qz::QZWidget*> cells = buildGrid(toolkit.ui->viewports.getMainViewportRoot());
    qz::QZWidget::setFocus(cells[0], qz::FocusReason::Programmatic, false);
    int moves = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        qz::QZWidget* focused = qz::QZWidget::getFocusedWidget();
        const int index = int(std::find(cells.begin(), cells.end(), focused) - cells.begin());
        // Right along even rows, left along odd ones, down at a row's end.
        const int row = index / kGrid, col = index % kGrid;
        // The path is a serpentine: from index 31 at the end of row 0 Down leads to 63, Left then
        // runs back to 32, and Down goes on to 64. Every step is thus a move to a direct
        // neighbour.
        uint32_t key = row % 2 ? (col > 0 ? qz::KeyCode::Left : qz::KeyCode::Down)
                               : (col < kGrid - 1 ? qz::KeyCode::Right : qz::KeyCode::Down);
        // Row 31 is odd and is walked leftwards, so the walk ends at column 0, index 992. Focus
        // returns to the first cell with the timer paused, and this iteration makes no move.
        if (row == kGrid - 1 && col == 0) {
            state.PauseTiming();
            qz::QZWidget::setFocus(cells[0], qz::FocusReason::Programmatic, false);
            state.ResumeTiming();
            continue;
        }
        qz::test::ScopedAllocationCounter counter;
        benchmark::DoNotOptimize(qz::moveFocusByKey(focused, int32_t(key), 0));
        allocations += counter.allocations();
        ++moves;
    }
    // Divided by the moves made, not by the iterations, because the iterations that only restart
    // the walk do not count as moves.
    state.counters["allocs/move"] = benchmark::Counter(moves ? double(allocations) / moves : 0.0);
}
BENCHMARK(BM_ArrowMoveInGrid);

// Uses the same grid, starting cell and suspended animations as the arrow-key benchmark, so the
// two differ in the key and in the bookkeeping around the move.
void BM_TabMoveInGrid(benchmark::State& state) {
    Toolkit toolkit;
    qz::AnimationSuspendScope noAnimatedScrolls(&toolkit.ui->animations);
    std::vector<qz::QZWidget*> cells = buildGrid(toolkit.ui->viewports.getMainViewportRoot());
    qz::QZWidget::setFocus(cells[0], qz::FocusReason::Programmatic, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            qz::moveFocusByKey(qz::QZWidget::getFocusedWidget(), int32_t(qz::KeyCode::Tab), 0));
}
BENCHMARK(BM_TabMoveInGrid);

// The update does next to nothing, so a pass mostly measures what it costs to reach each animation
// and compute its progress.
class Counting : public qz::AnimationObject {
public:
    void onAnimationUpdate(double p) override { sum += p; }
    double sum = 0.0;
};

void BM_AnimationPass1000(benchmark::State& state) {
    Toolkit toolkit;
    qz::AnimationManager& manager = toolkit.ui->animations;
    // A duration of 1e9 seconds keeps all 1000 animations running for the whole benchmark: at 1/60
    // second per pass, finishing would take 6e10 passes.
    for (int i = 0; i < 1000; ++i)
        manager.startAnimation(new Counting, jx::Easing::EaseInOutCubic, 1e9,
                               qz::AnimationTiming::AtFrameTime);
    uint64_t allocations = 0;
    for (auto _ : state) {
        // The clock is moved on by hand, one 60 Hz frame per pass, since no frame tick runs in
        // this loop.
        toolkit.ui->now += 1.0 / 60.0;
        qz::test::ScopedAllocationCounter counter;
        manager.update();
        allocations += counter.allocations();
    }
    state.counters["allocs/pass"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    // Ends the endless animations while the UI context is still running, ahead of the toolkit's
    // teardown.
    manager.abortAll();
}
BENCHMARK(BM_AnimationPass1000);

// The peer: the same updates called directly, with the same eased progress.
void BM_DirectUpdates1000(benchmark::State& state) {
    std::vector<Counting> animations(1000);
    // Looked up once before the loop, so the peer pays only for evaluating the curve and calling
    // the update.
    const jx::EasingFn easing = jx::easingFunction(jx::Easing::EaseInOutCubic);
    double now = 0.0;
    for (auto _ : state) {
        now += 1.0 / 60.0;
        for (Counting& a : animations) {
            // Calling through the base type matches how a manager that knows only AnimationObject
            // has to call.
            qz::AnimationObject& base = a;
            base.onAnimationUpdate(easing(now / 1e9));
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DirectUpdates1000);

} // namespace
