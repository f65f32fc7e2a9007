// The layout pass over a 10,000-widget tree: one changed leaf against a forced pass over everything (its
// peer in the same run), and size constraints answered from the cache against measured afresh.
#include "qz/core/QZWidget.h"
#include "qz/core/UIContext.h"

#include "BenchToolkit.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using qzbench::Toolkit;

// Shared by all Counted widgets. Building a tree runs a layout that counts here too, so a
// benchmark that reports visits must reset this after buildCountedTree.
int64_t visits = 0;

// Layout only counts the visit and leaves every rectangle as the builder set it, so the tree's
// geometry stays the same from pass to pass.
class Counted : public qz::QZWidget {
    QZOBJECT(Counted, qz::QZWidget)

public:
    void onLayout(const qz::LayoutArea&, bool, bool) override { ++visits; }
};

// Ten children per widget, four levels below the root: 11,111 widgets, all inside the visible area.
qz::QZWidget* buildCountedTree(std::vector<qz::QZWidget*>& leaves) {
    auto* root = new Counted;
    root->rect = {0, 0, 10000, 1000};
    std::vector<qz::QZWidget*> level{root};
    for (int depth = 1; depth <= 4; ++depth) {
        std::vector<qz::QZWidget*> next;
        for (qz::QZWidget* parent : level) {
            // Widths shrink from 10000 through 1000, 100 and 10 to 1 at the leaves, dividing
            // exactly each time. A fifth level would get width 0, so a deeper tree needs a wider
            // root.
            const int32_t w = parent->rect.w / 10;
            for (int i = 0; i < 10; ++i) {
                auto* child = new Counted;
                child->rect = {i * w, 0, w, parent->rect.h};
                parent->insertChildRelative(child, qz::ChildRelation::Before, nullptr, 0);
                next.push_back(child);
            }
        }
        // The children just made become the parents of the next round; after the last round
        // `level` holds the 10,000 leaves.
        level.swap(next);
    }
    leaves = level;
    // Gets the first layout over with and drops the paint marks left by construction, so the
    // benchmarks start from a settled tree. No paint pass runs here that would clear them.
    root->layoutNow();
    root->clearPaintMarks();
    return root;
}

void BM_LayoutOneLeafChanged(benchmark::State& state) {
    Toolkit toolkit;
    std::vector<qz::QZWidget*> leaves;
    qz::QZWidget* root = buildCountedTree(leaves);
    size_t next = 0;
    visits = 0;
    for (auto _ : state) {
        leaves[next]->invalidate(1, false);
        // 7919 shares no factor with 10,000, so the leaves are taken as 0, 7919, 5838 and so on,
        // each once before any repeats. Successive changes thus fall in distant branches.
        next = (next + 7919) % leaves.size();
        root->layoutNow();
    }
    state.counters["visits"] = benchmark::Counter(double(visits), benchmark::Counter::kAvgIterations);
    delete root;
}
BENCHMARK(BM_LayoutOneLeafChanged);

void BM_LayoutForcedFullPass(benchmark::State& state) {
    Toolkit toolkit;
    std::vector<qz::QZWidget*> leaves;
    qz::QZWidget* root = buildCountedTree(leaves);
    visits = 0;
    for (auto _ : state) {
        // Set again in every iteration, because this mark on the root is what turns the following
        // layout into a pass over everything.
        root->changeFlags(qz::WidgetFlags::NeedsPaint, 0);
        root->layoutNow();
    }
    state.counters["visits"] = benchmark::Counter(double(visits), benchmark::Counter::kAvgIterations);
    delete root;
}
BENCHMARK(BM_LayoutForcedFullPass);

void BM_SizeConstraintsCacheHit(benchmark::State& state) {
    Toolkit toolkit;
    std::vector<qz::QZWidget*> leaves;
    qz::QZWidget* root = buildCountedTree(leaves);
    const uint32_t available = qz::packAvailable(qz::kUnrestrictedSize, qz::kUnrestrictedSize);
    // Fills the cache before timing starts; the loop must ask with the same packed value to be
    // answered from it.
    root->getSizeConstraints(available);
    for (auto _ : state)
        benchmark::DoNotOptimize(root->getSizeConstraints(available));
    delete root;
}
BENCHMARK(BM_SizeConstraintsCacheHit);

void BM_SizeConstraintsMeasuredAfresh(benchmark::State& state) {
    Toolkit toolkit;
    std::vector<qz::QZWidget*> leaves;
    qz::QZWidget* root = buildCountedTree(leaves);
    const uint32_t available = qz::packAvailable(qz::kUnrestrictedSize, qz::kUnrestrictedSize);
    for (auto _ : state) {
        // Clears the valid mark on the root only, without touching the marks of its descendants.
        // Without this line, every iteration after the first would be answered from the cache.
        root->changeFlags(0, qz::WidgetFlags::SizeCacheValid);
        benchmark::DoNotOptimize(root->getSizeConstraints(available));
    }
    delete root;
}
BENCHMARK(BM_SizeConstraintsMeasuredAfresh);

} // namespace
