// The column layout of 64 columns (ns per arrangement) under the gravity, available and adaptive settings,
// and a width change of a 1 000-row list box (time per relayout: the columns arranged anew, every row
// re-placing its cells once its generation check sees them move), with heap allocations counted once warm.
#include "qz/core/bench/BenchToolkit.h"
#include "qz/widgets/listviews/ListColumnLayout.h"
#include "qz/widgets/listviews/QZListBox.h"
#include "qz/widgets/listviews/QZListRow.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace qz;

// Times column arrangement at two levels: the bare function over an array of column records, and a
// whole list box whose rows hold cells of preset size. Both benchmarks flip between two widths, so
// no iteration repeats the width before it, and both report heap allocations summed over the run,
// not per iteration. The list box is filled and laid out under the toolkit's root before timing
// starts.
class BenchCell : public QZWidget {
public:
    // The minimum is a quarter of the preferred width, rounded down: a `w` of 93 gives 23, 93 and
    // 10000.
    explicit BenchCell(int32_t w) : size{w / 4, w, 10000, 18, 18, 18, 0} {}
    PreferredSize getPreferredSize(uint32_t) override { return size; }
    PreferredSize size;
};

std::vector<ListColumn> benchColumns(int count) {
    std::vector<ListColumn> columns(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        ListColumn& c = columns[size_t(i)];
        // Widths follow from the index alone, so each run gets the same columns: column 3 has min
        // 13 and preferred 40 + 111 % 90 = 61.
        c.min = 10 + i % 5;
        c.preferred = 40 + (i * 37) % 90;
        c.max = 10000;
        c.gravity = (i % 3 == 0) ? 3u : 1u;
        c.weight = 1.0 + double(i % 4) * 0.25;
        // With 64 columns this hides 10, 21, 32, 43 and 54, leaving 59 visible.
        c.flags = (i % 11 == 10) ? ColumnFlags::Hidden : 0u;
    }
    return columns;
}

void BM_ArrangeSixtyFourColumns(benchmark::State& state) {
    std::vector<ListColumn> columns = benchColumns(64);
    ColumnArrangeParams p;
    p.distribution = LayoutDistribution(state.range(0));
    p.sizingClass = int32_t(state.range(1));
    p.spacing = 6;
    uint64_t allocations = 0;
    int32_t width = 3000;
    for (auto _ : state) {
        test::ScopedAllocationCounter counter;
        p.available = width;
        width = width == 3000 ? 2000 : 3000; // both shrinking and growing runs
        const ColumnTotals t = arrangeColumnRecords(columns, p, true);
        benchmark::DoNotOptimize(t);
        allocations += counter.allocations();
    }
    state.counters["allocations"] = double(allocations);
}
BENCHMARK(BM_ArrangeSixtyFourColumns)
    ->ArgNames({"distribution", "sizing"})
    ->Args({2, 0})
    ->Args({1, 0})
    ->Args({2, 1})
    ->Args({4, 2});

void BM_ListBoxWidthChangeThousandRows(benchmark::State& state) {
    qzbench::Toolkit kit;
    QZWidget* root = kit.ui->viewports.getMainViewportRoot();
    root->rect = {0, 0, 2000, 2000};
    auto* list = new QZListBox();
    root->insertChildRelative(list, ChildRelation::Before, nullptr, 0);
    list->setGravity(GravityBits::Default);
    list->setRect({0, 0, 800, 1000});
    list->setColumnSpacing(6);
    list->setRowSpacing(1);
    for (int i = 0; i < 1000; ++i) {
        auto* row = new QZListRow();
        list->addChildRelative(row, ChildRelation::Before, nullptr, 0);
        for (int c = 0; c < 4; ++c)
            row->insertChildRelative(new BenchCell(60 + (i * 7 + c * 13) % 50), ChildRelation::Before,
                                     nullptr, 0);
    }
    // Untimed passes at width 800 keep the first layout's work out of the time and the allocation
    // count.
    for (int i = 0; i < 3; ++i)
        list->layoutNow();
    int32_t width = 800;
    uint64_t allocations = 0;
    for (auto _ : state) {
        // The first iteration moves to 801, since the list already stands at 800.
        width = width == 800 ? 801 : 800;
        test::ScopedAllocationCounter counter;
        list->setRect({0, 0, width, 1000});
        list->layoutNow();
        allocations += counter.allocations();
    }
    state.counters["allocations"] = double(allocations);
    // Detached first, so the root is not left holding a deleted child; `kit` is declared earlier
    // and outlives both steps.
    root->removeChild(list, 0);
    delete list;
}
BENCHMARK(BM_ListBoxWidthChangeThousandRows)->Unit(benchmark::kMicrosecond);

} // namespace
