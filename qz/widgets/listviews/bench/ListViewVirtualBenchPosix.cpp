// The virtual list view against Qt 5's QListView (offscreen platform, QStringListModel, uniform item sizes
// as a list of equal rows sets them): attaching a 1 000 000-item source and laying out the first viewport,
// a one-pixel and a page scroll step with the heap allocations of a warm step, and a jump to the middle.
// Qt's event pass also paints its viewport (pixels in the offscreen backing store); our side only lays its
// rows out and paints nothing.
#include "ListBenchSupport.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/widgets/listviews/QZListViewVirtual.h"

#include "qz/core/bench/PeerTiming.h"
#include "testsupport/AllocationHooks.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace qz;

// A million rows; a smoke run lists a tenth as many.
const int kListRows = qz::test::benchSmokeRun() ? 100000 : 1000000;
constexpr int kVirtualViewWidth = 300, kVirtualViewHeight = 400;

StringItemSource& millionItems() {
    static StringItemSource* source = [] {
        auto* s = new StringItemSource();
        const jx::ImmutableString text("an item of the list");
        for (int i = 0; i < kListRows; ++i)
            s->appendItem(new StringItem(text), true);
        return s;
    }();
    return *source;
}

void layOut(QZListViewVirtual* view) {
    view->invalidate(3, false);
    view->layoutNow();
    view->getContainer().layoutNow();
}

struct VirtualRig {
    qzbench::Toolkit kit;
    qzbench::BenchRowDelegate delegate{0}; // each row one cell across it
    QZListViewVirtual* view = new QZListViewVirtual();
    VirtualRig() {
        kit.ui->viewports.getMainViewportRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setRect({0, 0, kVirtualViewWidth, kVirtualViewHeight});
    }
    ~VirtualRig() { QZWidget::die(view); }
    void scrollTo(int64_t y) {
        view->setScrollPosition(0, y, true);
        layOut(view);
    }
};

void BM_VirtualListAttachMillion(benchmark::State& state) {
    StringItemSource& source = millionItems();
    VirtualRig rig;
    for (auto _ : state) {
        rig.view->setItemSource(&source, {}, &rig.delegate);
        layOut(rig.view);
        const VirtualRowEngine& engine = rig.view->getContainer().engine;
        if (engine.rowCount() == 0 || engine.rowOrigin + engine.slot(engine.rowCount() - 1).y +
                                              engine.slot(engine.rowCount() - 1).pitch <
                                          kVirtualViewHeight) {
            state.SkipWithError("the first viewport has no rows");
            break;
        }
        state.PauseTiming();
        rig.view->setItemSource(nullptr, {}, nullptr);
        layOut(rig.view);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VirtualListAttachMillion)->Unit(benchmark::kMicrosecond);

void BM_VirtualListScrollStep(benchmark::State& state) {
    const int64_t step = state.range(0) ? kVirtualViewHeight : 1;
    VirtualRig rig;
    rig.view->setItemSource(&millionItems(), {}, &rig.delegate);
    layOut(rig.view);
    int64_t y = 100000;
    rig.scrollTo(y);
    for (int i = 0; i < 200; ++i) // warm the row pool
        rig.scrollTo(y += step);
    const uint64_t allocations = qz::test::allocationsDuring([&] { rig.scrollTo(y += step); });
    for (auto _ : state)
        rig.scrollTo(y += step);
    state.counters["allocs/warm step"] = double(allocations);
}
BENCHMARK(BM_VirtualListScrollStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_VirtualListJumpToMiddle(benchmark::State& state) {
    VirtualRig rig;
    rig.view->setItemSource(&millionItems(), {}, &rig.delegate);
    layOut(rig.view);
    const int64_t middle = rig.view->scrollInfo.maxY / 2;
    rig.scrollTo(middle);
    rig.scrollTo(0);
    const uint64_t allocations = qz::test::allocationsDuring([&] { rig.scrollTo(middle); });
    bool atMiddle = true;
    for (auto _ : state) {
        rig.scrollTo(atMiddle ? 0 : middle);
        atMiddle = !atMiddle;
    }
    state.counters["allocs/jump"] = double(allocations);
}
BENCHMARK(BM_VirtualListJumpToMiddle)->Unit(benchmark::kMicrosecond);

// --- The peer.

QStringList& millionStrings() {
    static QStringList list = [] {
        QStringList l;
        l.reserve(kListRows);
        for (int i = 0; i < kListRows; ++i)
            l.append(QStringLiteral("an item of the list"));
        return l;
    }();
    return list;
}

struct QtRig : qzbench::QtApplicationFirst {
    QStringListModel model;
    QListView view;
    explicit QtRig(bool uniformItemSizes) {
        view.setUniformItemSizes(uniformItemSizes);
        view.resize(kVirtualViewWidth, kVirtualViewHeight);
        view.show();
        QApplication::processEvents();
    }
    // Sets the model, lays out and paints the first viewport; answers the seconds that took, then detaches.
    double attachSeconds() {
        const double seconds = qzbench::secondsOf([&] {
            view.setModel(&model);
            view.doItemsLayout();
            QApplication::processEvents();
        });
        view.setModel(nullptr);
        QApplication::processEvents();
        return seconds;
    }
    void scrollTo(int y) {
        view.verticalScrollBar()->setValue(y);
        QApplication::processEvents();
    }
};

constexpr int kVirtualAttachRounds = 5;
constexpr int kVirtualScrollRounds = 5;
constexpr int kVirtualStepsPerRound = 200;

void BM_VirtualListAttachMillionVersusQt(benchmark::State& state) {
    StringItemSource& source = millionItems();
    VirtualRig rig;
    QtRig qt(true);
    qt.model.setStringList(millionStrings()); // filled once, as the virtual list's source is
    auto ours = [&] {
        const double seconds = qzbench::secondsOf([&] {
            rig.view->setItemSource(&source, {}, &rig.delegate);
            layOut(rig.view);
        });
        rig.view->setItemSource(nullptr, {}, nullptr);
        layOut(rig.view);
        return seconds;
    };
    for (auto _ : state)
        qzbench::reportPair(
            state, qzbench::bestOfInterleaved(kVirtualAttachRounds, ours, [&] { return qt.attachSeconds(); }),
            "virtual_list", "qlistview");
}
BENCHMARK(BM_VirtualListAttachMillionVersusQt)->Unit(benchmark::kMillisecond)->Iterations(1);

// Not a fair peer, kept for scale: without uniform item sizes QListView measures every one of the million
// rows before it shows the first.
void BM_QtListViewAttachMillionMeasuringEveryRow(benchmark::State& state) {
    QtRig qt(false);
    qt.model.setStringList(millionStrings());
    for (auto _ : state)
        state.SetIterationTime(qt.attachSeconds());
}
BENCHMARK(BM_QtListViewAttachMillionMeasuringEveryRow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Per step; Qt's step is the scroll-bar move and the event pass that lays out and paints once.
void BM_VirtualListScrollStepVersusQt(benchmark::State& state) {
    const int step = state.range(0) ? kVirtualViewHeight : 1;
    VirtualRig rig;
    rig.view->setItemSource(&millionItems(), {}, &rig.delegate);
    layOut(rig.view);
    QtRig qt(true);
    qt.model.setStringList(millionStrings());
    qt.view.setModel(&qt.model);
    QApplication::processEvents();
    // QListView scrolls per item unless told otherwise; pixels make the steps comparable.
    qt.view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    int64_t y = 100000;
    int qtY = 100000;
    rig.scrollTo(y);
    qt.scrollTo(qtY);
    auto ours = [&] { rig.scrollTo(y += step); };
    auto peer = [&] { qt.scrollTo(qtY += step); };
    for (int k = 0; k < kVirtualStepsPerRound; ++k) { // warms the row pool
        ours();
        peer();
    }
    for (auto _ : state)
        qzbench::compareSteps(state, kVirtualScrollRounds, kVirtualStepsPerRound, ours, peer, "virtual_list",
                              "qlistview");
}
BENCHMARK(BM_VirtualListScrollStepVersusQt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
