// Re-laying out a tree of nested box layouts (fan-out 10, depth 4, 10 000 leaves, rows and columns
// alternating) after its root's width changes, against yoga-layout laying out a flex tree of the same shape
// under node (tools/css-oracle/bench-yoga.mjs) in the same run.
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/platform/testing/HeadlessBackend.h"
#include "qz/widgets/QZBoxLayout.h"

#include "qz/widgets/bench/YogaPeer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using qzbench::LayoutLeaf;

// Builds a tree of nested boxes and times how long a full relayout takes after the root's width
// changes. The benchmark starts a headless toolkit, warms the tree up, relays it out for at least
// a second and then runs the yoga peer, reporting both times and their ratio as counters. The tree
// lives in an inner scope, so it is gone before the UI context and the toolkit shut down.
qz::QZWidget* build(int depth, int axis) {
    if (depth == 0) {
        auto* leaf = new LayoutLeaf;
        leaf->setGravity(15);
        return leaf;
    }
    auto* box = new qz::QZBoxLayout(axis);
    box->setSpacing(2);
    box->setCrossAxisSize(2);
    // The axis flips at each level. From depth 4 this gives 1 + 10 + 100 + 1000 = 1111 boxes above
    // the 10 000 leaves.
    for (int i = 0; i < 10; ++i)
        box->insertChildRelative(build(depth - 1, 1 - axis), qz::ChildRelation::Before, nullptr, 0);
    return box;
}

void BM_NestedBoxLayoutsAgainstYoga(benchmark::State& state) {
    qz::testing::HeadlessBackend backend;
    qz::ToolkitContext* toolkit = qz::toolkitContext();
    toolkit->start(&backend, nullptr, {});
    qz::UIContext* ui = toolkit->createUIContext(0);
    ui->start();
    {
        std::unique_ptr<qz::QZWidget> root(build(4, 0));
        const int32_t widths[2] = {1900, 1700};
        auto relayout = [&](int i) {
            root->setRect({0, 0, widths[i % 2], 1000});
            root->layoutNow();
        };
        // The last warm-up pass, 19, uses width 1700 and the first timed pass uses 1900, so the
        // timed passes also start with a real change of width.
        for (int i = 0; i < 20; ++i)
            relayout(i);
        for (auto _ : state) {
            int runs = 0;
            const auto start = std::chrono::steady_clock::now();
            double elapsed = 0;
            // The time is checked after each pass, so at least one pass runs and the division
            // below never sees zero.
            for (; elapsed < 1.0; ++runs) {
                relayout(runs);
                elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            // Seconds to microseconds per pass: 1 s over 500 passes gives 2000.
            const double ours = elapsed * 1e6 / runs;
            double peer = 0;
            if (!qzbench::runYogaPeer("bench-yoga.mjs", peer)) {
                state.SkipWithError("the node peer did not run: build css_oracle_install and install node");
                // Leaves the loop rather than the function, so that the shutdown below still runs.
                break;
            }
            state.counters["ours_us"] = ours;
            state.counters["yoga_us"] = peer;
            state.counters["speedup"] = peer / ours;
        }
    }
    ui->stop();
    toolkit->destroyUIContext(ui);
    toolkit->shutdown();
}
// The body does its own repetition and also waits for the peer, so one iteration is enough and the
// counters hold the result.
BENCHMARK(BM_NestedBoxLayoutsAgainstYoga)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
