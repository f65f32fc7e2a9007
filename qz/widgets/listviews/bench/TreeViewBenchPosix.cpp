// The tree view against Qt 5's QTreeView (offscreen platform, QStandardItemModel, uniform row heights,
// per-pixel scrolling) over the same 100 000-item tree: one step expands a random parent, jumps to a random
// scroll offset and answers the item at the viewport's middle (our row pass; Qt's expand, scroll-bar setValue
// and indexAt, with the relayout Qt schedules itself), both sides in one run with the ratio. Neither side
// paints in the step. And a down-arrow press through the fully open tree with sticky rows on (selection,
// scrolling the current item into view, the row pass), against Qt's handling of the same key event and
// scrollTo.
#include "ListBenchSupport.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/widgets/listengine/tests/EngineTestTree.h"
#include "qz/widgets/listviews/QZTreeView.h"

#include "qz/core/WidgetEvent.h"
#include "qz/core/bench/PeerTiming.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

using namespace qz;
using qz::test::EngineTestTree;

constexpr int kTreeItems = 100000;
constexpr int kTreeTop = 20000;
constexpr int kTreeViewWidth = 300, kTreeViewHeight = 400;

// 20 000 top-level items and 80 000 below them, the same for both views; parents are the items with children.
struct BenchTree {
    EngineTestTree tree;
    std::vector<int32_t> parents;
    BenchTree() {
        std::mt19937 rng(75);
        std::vector<int32_t> ids;
        for (int i = 0; i < kTreeTop; ++i)
            ids.push_back(tree.add(-1));
        for (int i = kTreeTop; i < kTreeItems; ++i)
            ids.push_back(tree.add(ids[rng() % ids.size()]));
        for (int32_t id : ids)
            if (!tree.nodeById(id)->children.empty()) parents.push_back(id);
    }
};

BenchTree& benchTree() {
    static BenchTree* t = new BenchTree();
    return *t;
}

// Our side of the expand-and-jump step.
struct OurExpandJump {
    qzbench::Toolkit kit;
    BenchTree& bt = benchTree();
    qzbench::BenchRowDelegate delegate;
    QZTreeView* view = new QZTreeView();
    std::mt19937 rng{1};
    int64_t found = 0;
    OurExpandJump() {
        kit.ui->viewports.getMainViewportRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setRect({0, 0, kTreeViewWidth, kTreeViewHeight});
        view->setItemSource(&bt.tree, &delegate);
        view->invalidate(3, false);
        view->layoutNow();
    }
    ~OurExpandJump() { QZWidget::die(view); }
    void step() {
        const int32_t id = bt.parents[rng() % bt.parents.size()];
        view->setItemExpanded(bt.tree.indexOf(id), !view->isItemExpanded(bt.tree.indexOf(id)));
        view->setScrollPosition(0, int64_t(rng() % uint32_t(std::max<int64_t>(view->scrollInfo.maxY, 1))),
                                true);
        view->invalidate(3, false);
        view->layoutNow();
        const int64_t middle = kTreeViewHeight / 2;
        for (auto* row = static_cast<QZVirtualTreeRow*>(view->container.firstChild()); row;
             row = row->nextRow(true))
            if (!row->ownLineHidden && view->engine.rowTop(row) <= middle &&
                middle < view->engine.rowTop(row) + row->getRect().h) {
                found += row->index.row;
                break;
            }
    }
};

void BM_TreeViewExpandJumpPass(benchmark::State& state) {
    OurExpandJump ours;
    for (auto _ : state)
        ours.step();
    benchmark::DoNotOptimize(ours.found);
}
// Both sides run the same step count from the same seed, so both go through the same expansions.
BENCHMARK(BM_TreeViewExpandJumpPass)->Unit(benchmark::kMicrosecond)->Iterations(500);

// 10 000 presses, each one a step: the key event, then the layout that follows it.
constexpr int kDownPresses = 10000;

void BM_TreeViewDownArrowStickyRows(benchmark::State& state) {
    qzbench::Toolkit kit;
    BenchTree& bt = benchTree();
    qzbench::BenchRowDelegate delegate;
    auto* view = new QZTreeView();
    kit.ui->viewports.getMainViewportRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
    view->setRect({0, 0, kTreeViewWidth, kTreeViewHeight});
    view->setAutoExpand(true);
    view->setStickyScroll(true);
    view->setItemSource(&bt.tree, &delegate);
    view->invalidate(3, false);
    view->layoutNow();
    view->selection.setCurrentItem(bt.tree.indexOf(0), SelectOpReplace, SelectReasonUnknown, false);
    WidgetEvent down(EventType::KeyDown);
    down.specialKey = KeyCode::Down;
    down.target = view;
    for (auto _ : state) {
        view->onEvent(down);
        view->layoutNow();
    }
    benchmark::DoNotOptimize(view->stickyHeight);
    QZWidget::die(view);
}
BENCHMARK(BM_TreeViewDownArrowStickyRows)->Unit(benchmark::kMicrosecond)->Iterations(kDownPresses);

// --- The peer.

void copyToQt(EngineTestTree::Node* node, QStandardItem* parent, std::vector<QStandardItem*>& byId) {
    QList<QStandardItem*> row;
    for (EngineTestTree::Node* child : node->children) {
        auto* item = new QStandardItem(QStringLiteral("an item of the tree"));
        item->setSizeHint(QSize(50, 18));
        byId[size_t(child->id)] = item;
        copyToQt(child, item, byId);
        parent->appendRow(item);
    }
}

// Qt's side of the same step from the same seed, so both go through the same expansions. QTreeView lays
// its rows out again itself when an expansion changes them; `relayoutEveryStep` adds a doItemsLayout()
// call, a full relayout its users do not make (the unfair form, kept as its own row for scale).
struct QtExpandJump : qzbench::QtApplicationFirst {
    BenchTree& bt = benchTree();
    QStandardItemModel model;
    std::vector<QStandardItem*> byId = std::vector<QStandardItem*>(kTreeItems, nullptr);
    QTreeView qt;
    std::mt19937 rng{1};
    int64_t found = 0;
    bool relayoutEveryStep = false;
    QtExpandJump() {
        copyToQt(bt.tree.nodeById(-1), model.invisibleRootItem(), byId);
        qt.setModel(&model);
        qt.setHeaderHidden(true);
        qt.setUniformRowHeights(true);
        qt.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        qt.resize(kTreeViewWidth, kTreeViewHeight);
        qt.show();
        QApplication::processEvents();
    }
    void step() {
        const int32_t id = bt.parents[rng() % bt.parents.size()];
        const QModelIndex index = model.indexFromItem(byId[size_t(id)]);
        qt.setExpanded(index, !qt.isExpanded(index));
        QScrollBar* bar = qt.verticalScrollBar();
        if (relayoutEveryStep) qt.doItemsLayout();
        bar->setValue(int(rng() % uint32_t(std::max(bar->maximum(), 1))));
        found += qt.indexAt(QPoint(5, kTreeViewHeight / 2)).row();
    }
};

constexpr int kExpandJumpRounds = 5;
constexpr int kExpandJumpStepsPerRound = 100;

void BM_TreeViewExpandJumpVersusQt(benchmark::State& state) {
    OurExpandJump ours;
    QtExpandJump peer;
    for (auto _ : state)
        qzbench::compareSteps(
            state, kExpandJumpRounds, kExpandJumpStepsPerRound, [&] { ours.step(); }, [&] { peer.step(); },
            "tree_view", "qtreeview");
    benchmark::DoNotOptimize(ours.found + peer.found);
}
BENCHMARK(BM_TreeViewExpandJumpVersusQt)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_QtTreeViewExpandJumpRelayingOutEveryStep(benchmark::State& state) {
    QtExpandJump peer;
    peer.relayoutEveryStep = true;
    for (auto _ : state)
        peer.step();
    benchmark::DoNotOptimize(peer.found);
}
BENCHMARK(BM_QtTreeViewExpandJumpRelayingOutEveryStep)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(qz::test::benchSmokeRun() ? 20 : 500);

} // namespace

namespace {

void BM_QtTreeViewDownArrowScrollTo(benchmark::State& state) {
    qz::test::offscreenQtApplication();
    BenchTree& bt = benchTree();
    QStandardItemModel model;
    std::vector<QStandardItem*> byId(kTreeItems, nullptr);
    copyToQt(bt.tree.nodeById(-1), model.invisibleRootItem(), byId);
    QTreeView qt;
    qt.setModel(&model);
    qt.setHeaderHidden(true);
    qt.setUniformRowHeights(true);
    qt.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    qt.resize(kTreeViewWidth, kTreeViewHeight);
    qt.expandAll();
    qt.show();
    QApplication::processEvents();
    qt.setCurrentIndex(model.index(0, 0));
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(&qt, &press);
        qt.scrollTo(qt.currentIndex());
    }
    benchmark::DoNotOptimize(qt.currentIndex().row());
}
BENCHMARK(BM_QtTreeViewDownArrowScrollTo)->Unit(benchmark::kMicrosecond)->Iterations(kDownPresses);

} // namespace
