// One frame of a running 200-row expand animation in a 10 001-item tree: our animation step, row pass and
// paint recording at 60 fps on the frame clock, against Qt 5's QTreeView with setAnimated(true) (offscreen
// platform) painting one frame of the same expansion. Our frame only records draw commands; Qt's draws pixels
// into its offscreen backing store. Each side opens and closes the same item over and over, so every measured
// frame belongs to a running animation (the frames that start one included). Also our heap allocations in the
// frames after an animation's first.
#include "ListBenchSupport.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/listengine/tests/EngineTestTree.h"
#include "qz/widgets/listviews/QZTreeView.h"

#include "testsupport/AllocationHooks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

using namespace qz;
using qz::test::EngineTestTree;

constexpr int kTopItems = 50;
constexpr int kOpenedChildren = 200;
constexpr int kOtherChildren = 199;
constexpr int kAnimViewWidth = 300, kAnimViewHeight = 400;
constexpr int kAnimFrames = 10000;

// The first top-level item holds the 200 rows that open; the other 49 hold 199 each.
struct AnimBenchTree {
    EngineTestTree tree;
    int32_t opened = -1;
    AnimBenchTree() {
        for (int i = 0; i < kTopItems; ++i) {
            const int32_t top = tree.add(-1);
            if (i == 0) opened = top;
            for (int j = 0; j < (i == 0 ? kOpenedChildren : kOtherChildren); ++j)
                tree.add(top);
        }
    }
};

AnimBenchTree& animBenchTree() {
    static AnimBenchTree* t = new AnimBenchTree();
    return *t;
}

void BM_TreeViewExpandAnimationFrame(benchmark::State& state) {
    qzbench::Toolkit kit;
    AnimBenchTree& bt = animBenchTree();
    qzbench::BenchRowDelegate delegate;
    auto* view = new QZTreeView();
    kit.ui->viewports.getMainViewportRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
    view->setRect({0, 0, kAnimViewWidth, kAnimViewHeight});
    view->setExpandAnim(true);
    view->setItemSource(&bt.tree, &delegate);
    view->invalidate(3, false);
    view->layoutNow();
    pmw::Context* graphics = kit.ui->retainedLists.context();
    DrawList list;
    list.listHandle = graphics->createList(0);
    const PaintProps props;
    const jx::RectT<int32_t> clip{0, 0, kAnimViewWidth, kAnimViewHeight};
    const ItemIndex item = bt.tree.indexOf(bt.opened);
    auto frame = [&] {
        kit.ui->now += 1.0 / 60.0;
        kit.ui->animations.update();
        view->layoutNow();
        list.clear();
        view->paint(&list, props, clip, nullptr);
    };
    // Warm: row pool, containers, list storage and the scratch arena grown by one open and close.
    for (int i = 0; i < 2; ++i) {
        view->setItemExpanded(item, !view->isItemExpanded(item));
        while (view->runningExpandAnimations() > 0)
            frame();
    }
    uint64_t allocations = 0, steadyFrames = 0, animations = 0;
    for (auto _ : state) {
        const bool starts = view->runningExpandAnimations() == 0;
        if (starts) {
            view->setItemExpanded(item, !view->isItemExpanded(item));
            ++animations;
        }
        test::ScopedAllocationCounter counter;
        frame();
        if (!starts) {
            allocations += counter.allocations();
            ++steadyFrames;
        }
    }
    state.counters["allocs/frame after the first"] =
        benchmark::Counter(steadyFrames ? double(allocations) / double(steadyFrames) : 0.0);
    state.counters["animations"] = double(animations);
    list.clear();
    graphics->destroyList(list.listHandle);
    QZWidget::die(view);
}
BENCHMARK(BM_TreeViewExpandAnimationFrame)->Unit(benchmark::kMicrosecond)->Iterations(kAnimFrames);

// --- The peer.

void copyToQt(EngineTestTree::Node* node, QStandardItem* parent) {
    for (EngineTestTree::Node* child : node->children) {
        auto* item = new QStandardItem(QStringLiteral("an item of the tree"));
        item->setSizeHint(QSize(50, 18));
        copyToQt(child, item);
        parent->appendRow(item);
    }
}

// Qt runs its animation on the wall clock (250 ms); a frame is the event pass that advances it and the
// viewport paint that draws it. The item turns round once its animation has had its time.
void BM_QtTreeViewAnimatedExpandFrame(benchmark::State& state) {
    qz::test::offscreenQtApplication();
    AnimBenchTree& bt = animBenchTree();
    QStandardItemModel model;
    copyToQt(bt.tree.nodeById(-1), model.invisibleRootItem());
    QTreeView qt;
    qt.setModel(&model);
    qt.setHeaderHidden(true);
    qt.setUniformRowHeights(true);
    qt.setAnimated(true);
    qt.resize(kAnimViewWidth, kAnimViewHeight);
    qt.show();
    QApplication::processEvents();
    const QModelIndex index = model.index(0, 0);
    QElapsedTimer since;
    since.start();
    qt.setExpanded(index, true);
    int64_t animations = 1;
    for (auto _ : state) {
        if (since.elapsed() > 300) {
            qt.setExpanded(index, !qt.isExpanded(index));
            since.restart();
            ++animations;
        }
        QApplication::processEvents();
        qt.viewport()->repaint();
    }
    state.counters["animations"] = double(animations);
}
BENCHMARK(BM_QtTreeViewAnimatedExpandFrame)->Unit(benchmark::kMicrosecond)->Iterations(kAnimFrames);

} // namespace
