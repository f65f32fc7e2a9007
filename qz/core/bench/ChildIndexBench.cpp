// Child access by index and index lookup among 1000 children through the child array against the list
// walk, and removing the last child (then appending it again) among 1000 and 16 000 children.
#include "qz/core/QZWidgetArrayBased.h"

#include "BenchToolkit.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using qzbench::Toolkit;

// Builds a parent with `count` plain children. Inserting Before a null sibling appends, so
// children[i] is also the parent's child i; the index benchmarks rely on this to know which widget
// belongs to an index.
qz::QZWidget* parentWithChildren(bool arrayBased, int32_t count, std::vector<qz::QZWidget*>& children) {
    qz::QZWidget* parent = arrayBased ? new qz::QZWidgetArrayBased : new qz::QZWidget;
    for (int32_t i = 0; i < count; ++i) {
        auto* child = new qz::QZWidget;
        parent->insertChildRelative(child, qz::ChildRelation::Before, nullptr, 0);
        children.push_back(child);
    }
    return parent;
}

// range(0): 1 through the array, 0 the list walk.
void BM_GetChildAt(benchmark::State& state) {
    // The toolkit comes first and the parent is deleted before this function returns, so the
    // widgets live entirely within the toolkit's started state.
    Toolkit toolkit;
    std::vector<qz::QZWidget*> children;
    qz::QZWidget* parent = parentWithChildren(state.range(0) != 0, 1000, children);
    int32_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parent->getChildAt(index));
        // The stride shares no factor with 1000, so the walk goes 0, 379, 758, 137 and touches
        // every index once before it repeats. A walk in order would favour neighbouring children.
        index = (index + 379) % 1000;
    }
    delete parent;
}
BENCHMARK(BM_GetChildAt)->ArgName("array")->Arg(0)->Arg(1);

void BM_IndexOfChild(benchmark::State& state) {
    Toolkit toolkit;
    std::vector<qz::QZWidget*> children;
    qz::QZWidget* parent = parentWithChildren(state.range(0) != 0, 1000, children);
    size_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parent->indexOfChild(children[index]));
        index = (index + 379) % children.size();
    }
    delete parent;
}
BENCHMARK(BM_IndexOfChild)->ArgName("array")->Arg(0)->Arg(1);

void BM_RemoveLastChild(benchmark::State& state) {
    Toolkit toolkit;
    std::vector<qz::QZWidget*> children;
    qz::QZWidget* parent = parentWithChildren(true, static_cast<int32_t>(state.range(0)), children);
    for (auto _ : state) {
        qz::QZWidget* last = parent->lastChild();
        parent->removeChild(last, 0);
        // Putting the same widget back at the end keeps the child count constant for the next
        // iteration. The measured time therefore covers a removal and an append together.
        parent->insertChildRelative(last, qz::ChildRelation::Before, nullptr, 0);
    }
    delete parent;
}
BENCHMARK(BM_RemoveLastChild)->ArgName("children")->Arg(1000)->Arg(16000);

} // namespace
