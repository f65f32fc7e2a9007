// Hit testing and point conversion on a 10,000-widget tree of depth 10, and the cost of repeated paint
// invalidation in one subtree at depth 5 against depth 50 (the early stop keeps them alike).
#include "qz/core/QZWidget.h"
#include "qz/core/UIContext.h"

#include "BenchToolkit.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using qzbench::Toolkit;

// Ten levels; each widget has about 2.5 children so that the tree holds 10,000 widgets.
qz::QZWidget* buildHitTestTree(std::vector<qz::QZWidget*>& leaves) {
    auto* root = new qz::QZWidget;
    root->rect = {0, 0, 4096, 4096};
    std::vector<qz::QZWidget*> level{root};
    int total = 1;
    for (int depth = 1; depth < 10 && total < 10000; ++depth) {
        std::vector<qz::QZWidget*> next;
        for (qz::QZWidget* parent : level) {
            const int children = (depth % 2) ? 3 : 2;
            for (int i = 0; i < children && total < 10000; ++i, ++total) {
                auto* child = new qz::QZWidget;
                child->rect = {i * (parent->rect.w / children), 0, parent->rect.w / children, parent->rect.h};
                parent->insertChildRelative(child, qz::ChildRelation::Before, nullptr, 0);
                next.push_back(child);
            }
        }
        level.swap(next);
    }
    leaves = level;
    return root;
}

void BM_FindChildAt(benchmark::State& state) {
    Toolkit toolkit;
    std::vector<qz::QZWidget*> leaves;
    qz::QZWidget* root = buildHitTestTree(leaves);
    int32_t x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(root->findChildAt({x, 100}, true, nullptr));
        x = (x + 37) & 4095;
    }
    delete root;
}
BENCHMARK(BM_FindChildAt);

void BM_ConvertFromRoot(benchmark::State& state) {
    Toolkit toolkit;
    std::vector<qz::QZWidget*> leaves;
    qz::QZWidget* root = buildHitTestTree(leaves);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(leaves[i]->convertFromRoot({100, 100}));
        i = (i + 1) % leaves.size();
    }
    delete root;
}
BENCHMARK(BM_ConvertFromRoot);

// A chain of `depth` widgets with a few siblings at the bottom; every iteration clears the siblings' own
// marks and invalidates them again, so only the first call of the run walks to the root.
void BM_InvalidatePaintBurst(benchmark::State& state) {
    Toolkit toolkit;
    auto* root = new qz::QZWidget;
    qz::QZWidget* parent = root;
    for (int64_t d = 0; d < state.range(0); ++d) {
        auto* child = new qz::QZWidget;
        parent->insertChildRelative(child, qz::ChildRelation::Before, nullptr, 0);
        parent = child;
    }
    std::vector<qz::QZWidget*> siblings;
    for (int i = 0; i < 8; ++i) {
        auto* child = new qz::QZWidget;
        parent->insertChildRelative(child, qz::ChildRelation::Before, nullptr, 0);
        siblings.push_back(child);
    }
    for (auto _ : state) {
        for (qz::QZWidget* w : siblings) {
            w->changeFlags(0, qz::WidgetFlags::NeedsPaint);
            w->invalidatePaint();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 8);
    delete root;
}
BENCHMARK(BM_InvalidatePaintBurst)->Arg(5)->Arg(50);

} // namespace
