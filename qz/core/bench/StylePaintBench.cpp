// The style, layout and paint passes of the frame step over styled trees of panels (100 widgets each):
// an idle frame on 100 panels against 1 panel (its peer in the same run) with heap allocations counted,
// one leaf's hover change under a container of 100 siblings against the same change under a container of
// 4 (its peer in the same run), at depths 3 and 6, with the retained lists re-recorded, the children copied
// and the heap allocations per change, the same for a hover moving onto the container itself, a full
// style, layout and paint pass, and a row of 1,000 siblings under a general-sibling rule on hover against a
// row of 100.
#include "BenchToolkit.h"
#include "PeerTiming.h"
#include "qz/core/ChildSegments.h"
#include "qz/core/QZWidget.h"
#include "qz/css/CSSParser.h"
#include "qz/css/StyleContext.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr const char* kSheet = ".panel{padding:4px;border:1px solid #333333;background-color:#101010}"
                               ".wrap{padding:1px}"
                               ".leaf{padding:1px 2px;background-color:#202020}"
                               ".leaf:hover{background-color:#404040}"
                               ".leaf:disabled{padding:2px}";

// A started toolkit whose main root holds `panels` panels; each panel nests `depth - 2` wrappers with
// `leaves` leaves in the innermost one (by default the rest of its 100 widgets). Panels and wrappers keep
// retained lists.
class StyledToolkit : public qzbench::Toolkit {
public:
    StyledToolkit(int panels, int depth, int leafCount = 0) : qzbench::Toolkit(qzbench::roomyListTable()) {
        if (leafCount <= 0) leafCount = 100 - (depth - 1);
        auto sheet = std::make_unique<qz::css::StyleStore>();
        qz::css::parseStyleSheet(kSheet, *sheet, ui->styleContext);
        ui->styleContext->addStyleSheet(sheet.release(), qz::css::Origin::App, true);
        root = ui->viewports.getMainViewportRoot();
        for (int p = 0; p < panels; ++p) {
            qz::QZWidget* holder = add(root, "panel", {(p % 10) * 60, (p / 10) * 60, 60, 60});
            holder->setPaintCached(true);
            for (int d = 0; d < depth - 2; ++d) {
                holder = add(holder, "wrap", {0, 0, 58, 58});
                holder->setPaintCached(true);
            }
            for (int i = 0; i < leafCount; ++i)
                leaves.push_back(add(holder, "leaf", {(i % 10) * 5, (i / 10) * 5, 5, 5}));
        }
        settle();
    }
    static qz::QZWidget* add(qz::QZWidget* parent, const char* classes, jx::RectT<int32_t> r) {
        auto* w = new qz::QZWidget;
        w->setCssClass(jx::ImmutableString(classes));
        w->rect = r;
        parent->insertChildRelative(w, qz::ChildRelation::Before, nullptr, 0);
        return w;
    }
    void settle() {
        for (int i = 0; i < 16 && toolkit->frameTick() == 0; ++i) {
        }
    }

    qz::QZWidget* root = nullptr;
    std::vector<qz::QZWidget*> leaves;
};

// No hover updates from the pointer: the frame has nothing to do.
void BM_IdleStyledFrame(benchmark::State& state) {
    StyledToolkit tree(static_cast<int>(state.range(0)), 3);
    tree.toolkit->platform.hoverUpdatesOff = 1;
    tree.settle();
    uint64_t allocations = 0;
    {
        qz::test::ScopedAllocationCounter counter;
        for (auto _ : state)
            benchmark::DoNotOptimize(tree.toolkit->frameTick());
        allocations = counter.allocations();
    }
    state.counters["widgets"] = double(state.range(0)) * 100;
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IdleStyledFrame)->Arg(1)->Arg(100);

// Alternates the hover between two widgets, a frame after each change, and counts what a change costs.
void runHoverChanges(benchmark::State& state, StyledToolkit& tree, qz::QZWidget* const (&pair)[2],
                     int leafCount) {
    tree.toolkit->platform.hoverUpdatesOff = 1;
    int next = 0;
    for (int warm = 0; warm < 4; ++warm) {
        qz::QZWidget::setHoveredWidget(pair[next], 0);
        next ^= 1;
        tree.toolkit->frameTick();
    }
    const uint64_t before = qz::QZWidget::reRecordedListCount();
    const uint64_t copiedBefore = qz::ChildSegmentRecording::copiedCount();
    uint64_t allocations = 0;
    {
        qz::test::ScopedAllocationCounter counter;
        for (auto _ : state) {
            qz::QZWidget::setHoveredWidget(pair[next], 0);
            next ^= 1;
            tree.toolkit->frameTick();
        }
        allocations = counter.allocations();
    }
    state.counters["depth"] = double(state.range(0));
    state.counters["siblings"] = double(leafCount);
    state.counters["rerecorded_per_change"] = benchmark::Counter(
        double(qz::QZWidget::reRecordedListCount() - before), benchmark::Counter::kAvgIterations);
    state.counters["copied_per_change"] = benchmark::Counter(
        double(qz::ChildSegmentRecording::copiedCount() - copiedBefore), benchmark::Counter::kAvgIterations);
    state.counters["allocs_per_change"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}

// Hovering moves between two leaves of different panels (the pointer enters another container) or of one
// container (it moves to a neighbour); each frame restyles, lays out and re-records what the change
// reaches. Arguments: depth, leaves under the innermost container, whether both leaves share it.
void BM_HoverOneLeaf(benchmark::State& state) {
    const int leafCount = static_cast<int>(state.range(1));
    StyledToolkit tree(100, static_cast<int>(state.range(0)), leafCount);
    const size_t second =
        state.range(2) ? size_t(leafCount / 2 + 1) : tree.leaves.size() / 2 + size_t(leafCount / 2);
    qz::QZWidget* const pair[2] = {tree.leaves[size_t(leafCount / 2)], tree.leaves[second]};
    runHoverChanges(state, tree, pair, leafCount);
}
// Depth 6 keeps 500 lists, within the table.
BENCHMARK(BM_HoverOneLeaf)
    ->ArgNames({"depth", "siblings", "same_container"})
    ->ArgsProduct({{3, 6}, {4, 100}, {0, 1}});

// Hovering moves between a leaf and its container itself, whose own hover is handed down to every leaf;
// the leaves' style lists no rule on it. Arguments: depth, leaves under the container.
void BM_HoverOntoContainer(benchmark::State& state) {
    const int leafCount = static_cast<int>(state.range(1));
    StyledToolkit tree(100, static_cast<int>(state.range(0)), leafCount);
    qz::QZWidget* leaf = tree.leaves[size_t(leafCount / 2)];
    qz::QZWidget* const pair[2] = {leaf, leaf->getParent()};
    runHoverChanges(state, tree, pair, leafCount);
}
BENCHMARK(BM_HoverOntoContainer)->ArgNames({"depth", "siblings"})->ArgsProduct({{3, 6}, {4, 100}});

// Every widget restyled (a new style generation), re-measured and repainted (a forced scale change).
void BM_FullStyleLayoutPaint(benchmark::State& state) {
    StyledToolkit tree(100, 3);
    tree.toolkit->platform.hoverUpdatesOff = 1;
    for (auto _ : state) {
        tree.ui->styleContext->rebuild();
        tree.root->setScaleFactor(tree.root->getScaleFactor(), true);
        tree.toolkit->frameTick();
    }
    state.counters["widgets"] = 10000;
}
BENCHMARK(BM_FullStyleLayoutPaint)->Unit(benchmark::kMillisecond);

// Two rows of items under ".item:hover ~ .item": a hover change on a row's first items repaints every
// sibling after it, and each one's state key takes the hover of all siblings before it.
class SiblingRows : public qzbench::Toolkit {
public:
    static constexpr int kLongRow = 1000;
    static constexpr int kShortRow = 100;

    SiblingRows() {
        auto sheet = std::make_unique<qz::css::StyleStore>();
        qz::css::parseStyleSheet(".item{background-color:#202020}"
                                 ".item:hover ~ .item{background-color:#404040}",
                                 *sheet, ui->styleContext);
        ui->styleContext->addStyleSheet(sheet.release(), qz::css::Origin::App, true);
        qz::QZWidget* root = ui->viewports.getMainViewportRoot();
        longRow = addRow(root, {0, 0, 400, 250}, kLongRow);
        shortRow = addRow(root, {0, 300, 400, 25}, kShortRow);
        platform().hoverUpdatesOff = 1;
        for (int i = 0; i < 16 && toolkit->frameTick() == 0; ++i) {
        }
    }
    qz::PlatformState& platform() { return toolkit->platform; }
    // Items of 10 x 10 pixels, 40 to a line, all inside the viewport.
    static std::vector<qz::QZWidget*> addRow(qz::QZWidget* root, jx::RectT<int32_t> r, int count) {
        qz::QZWidget* row = StyledToolkit::add(root, "row", r);
        // Each row keeps its own list: a change in one row leaves the other's recording alone.
        row->setPaintCached(true);
        std::vector<qz::QZWidget*> items;
        for (int i = 0; i < count; ++i)
            items.push_back(StyledToolkit::add(row, "item", {(i % 40) * 10, (i / 40) * 10, 10, 10}));
        return items;
    }
    // The hover moves between the row's first two items; one frame paints the change.
    void step(const std::vector<qz::QZWidget*>& row, int& next) {
        qz::QZWidget::setHoveredWidget(row[size_t(next)], 0);
        next ^= 1;
        toolkit->frameTick();
    }

    std::vector<qz::QZWidget*> longRow;
    std::vector<qz::QZWidget*> shortRow;
};

// Counters: long_us and short_us per hover change, ratio = long / short (linear painting: about 10).
void BM_GeneralSiblingRow1000VersusRow100(benchmark::State& state) {
    SiblingRows rows;
    int nextLong = 0, nextShort = 0;
    for (auto _ : state) {
        qzbench::compareSteps(
            state, 5, 20, [&] { rows.step(rows.longRow, nextLong); },
            [&] { rows.step(rows.shortRow, nextShort); }, "long", "short");
    }
    state.counters["siblings_long"] = SiblingRows::kLongRow;
    state.counters["siblings_short"] = SiblingRows::kShortRow;
}
BENCHMARK(BM_GeneralSiblingRow1000VersusRow100)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
