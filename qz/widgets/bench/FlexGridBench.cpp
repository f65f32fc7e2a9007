// Flex boxes and grids. A column of 100 wrapping rows of 99 growing children (10 000 widgets) re-laid out
// after the root's width changes, against yoga-layout laying out the same tree under node
// (tools/css-oracle/bench-flex-yoga.mjs) in the same run; grids of 10 to 1000 automatically placed
// children, time per pass. Both count the heap allocations of a steady re-layout.
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/platform/testing/HeadlessBackend.h"
#include "qz/widgets/QZFlexBox.h"
#include "qz/widgets/QZGrid.h"
#include "testsupport/AllocationHooks.h"

#include "qz/widgets/bench/YogaPeer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using qzbench::LayoutLeaf;

// A started toolkit for one benchmark.
struct Toolkit {
    // The context can only be created once the toolkit has started, and is then started itself;
    // the destructor undoes these steps in reverse.
    Toolkit() {
        toolkit->start(&backend, nullptr, {});
        ui = toolkit->createUIContext(0);
        ui->start();
    }
    ~Toolkit() {
        ui->stop();
        toolkit->destroyUIContext(ui);
        toolkit->shutdown();
    }
    // The toolkit is started with a pointer to this member. The destructor's body runs before
    // members are destroyed, so the backend still exists during shutdown().
    qz::testing::HeadlessBackend backend;
    qz::ToolkitContext* toolkit = qz::toolkitContext();
    qz::UIContext* ui = nullptr;
};

// The toolkit's own pass over a tree whose root changed.
void relayout(qz::QZWidget& root, int32_t width, int32_t height) {
    // The layout is called directly instead of through a frame tick, so styling and painting of a
    // frame are not part of the measured pass.
    root.setRect({0, 0, width, height});
    root.layout({0, 0, width, height, 0, 0}, false, false);
}

void BM_FlexTreeAgainstYoga(benchmark::State& state) {
    Toolkit kit;
    {
        // The inner block ends before kit does, so the root on the stack is destroyed while the
        // toolkit is still running.
        qz::QZFlexBox root;
        root.setDirection(qz::FlexDirection::Column);
        // Each of the 100 rows counts as one widget plus its 99 leaves, which makes 10 000 below
        // the root.
        for (int r = 0; r < 100; ++r) {
            auto* row = new qz::QZFlexBox;
            row->setWrap(qz::FlexWrap::Wrap);
            root.insertChildRelative(row, qz::ChildRelation::Before, nullptr, 0);
            for (int i = 0; i < 99; ++i) {
                auto* leaf = new LayoutLeaf;
                row->insertChildRelative(leaf, qz::ChildRelation::Before, nullptr, 0);
                // The grow factors cycle through 1, 2 and 3, so leaves on the same line take
                // unequal shares of the free space.
                qz::QZFlexBox::setFlexGrow(leaf, float(1 + i % 3));
            }
        }
        // Alternating two widths gives each pass a width that differs from the last. The 20
        // warm-up passes end on 1700 and the measured ones begin with 1900.
        const int32_t widths[2] = {1900, 1700};
        for (int i = 0; i < 20; ++i)
            relayout(root, widths[i % 2], 4000);
        for (auto _ : state) {
            int runs = 0;
            const auto start = std::chrono::steady_clock::now();
            double elapsed = 0;
            uint64_t allocations = 0;
            // The body keeps its own clock and repeats passes for at least one second. As elapsed
            // starts at 0, one pass is certain and the divisions by runs below are sound.
            for (; elapsed < 1.0; ++runs) {
                qz::test::ScopedAllocationCounter counter;
                relayout(root, widths[runs % 2], 4000);
                allocations += counter.allocations();
                elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            // Seconds become microseconds per pass: 500 runs in 1.0 s would give 2000.
            const double ours = elapsed * 1e6 / runs;
            double peer = 0;
            // The peer's time comes back through the reference. On failure the break leaves the
            // loop but still reaches deleteAllChildren below.
            if (!qzbench::runYogaPeer("bench-flex-yoga.mjs", peer)) {
                state.SkipWithError("the node peer did not run: build css_oracle_install and install node");
                break;
            }
            state.counters["ours_us"] = ours;
            state.counters["yoga_us"] = peer;
            // Above 1 means this toolkit's pass was the faster: 3000 against 2000 gives 1.5.
            state.counters["speedup"] = peer / ours;
            state.counters["allocs/layout"] = double(allocations) / runs;
        }
        root.deleteAllChildren();
    }
}
// One iteration is enough because the body repeats the layout itself. The library's own time also
// includes the peer's run, so the counters carry the result.
BENCHMARK(BM_FlexTreeAgainstYoga)->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_GridPass(benchmark::State& state) {
    Toolkit kit;
    {
        qz::QZGrid grid;
        // The template makes ten columns (1 + 1 + 3 + 1 + 4) and mixes fixed, flexible and
        // content-sized tracks, so a pass has to size each kind.
        grid.setTemplateColumns("100px 1fr repeat(3, auto) minmax(20px, 2fr) repeat(4, 50px)");
        grid.setColumnGap(4);
        grid.setRowGap(2);
        for (int64_t i = 0; i < state.range(0); ++i) {
            auto* leaf = new LayoutLeaf;
            grid.insertChildRelative(leaf, qz::ChildRelation::Before, nullptr, 0);
            // Children 3, 10, 17 and so on get a fixed column, which automatic placement must work
            // around. In CSS grid terms, ten columns have eleven lines, and -2 is the tenth, the
            // start of the last column.
            if (i % 7 == 3) qz::QZGrid::setColumnStart(leaf, -2);
        }
        const int32_t widths[2] = {1900, 1700};
        for (int i = 0; i < 8; ++i)
            relayout(grid, widths[i % 2], 20000);
        int next = 0;
        uint64_t allocations = 0;
        for (auto _ : state) {
            qz::test::ScopedAllocationCounter counter;
            relayout(grid, widths[next ^= 1], 20000);
            allocations += counter.allocations();
        }
        state.counters["allocs/pass"] =
            benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
        // The leaves came from new and are deleted before the grid leaves its block.
        grid.deleteAllChildren();
    }
}
// The argument is the number of children, read through state.range(0), so the three runs show how
// the pass grows with the grid.
BENCHMARK(BM_GridPass)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
