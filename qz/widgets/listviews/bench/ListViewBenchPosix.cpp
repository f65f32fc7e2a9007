// QZListView against Qt 5's QListWidget with a QLabel per row (setItemWidget, offscreen platform): two
// items inserted at the top of a 1 000-row list and the rows brought in step, then the two removed again
// and the rows brought in step, in both; each side lays its rows out after each change.
#include "ListBenchSupport.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/widgets/listviews/QZListView.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace qz;

constexpr int kListViewRows = 1000;

void BM_ListViewTwoTopInserts(benchmark::State& state) {
    qzbench::Toolkit kit;
    qzbench::BenchRowDelegate delegate;
    StringItemSource source;
    const jx::ImmutableString text("an item of the list");
    for (int i = 0; i < kListViewRows; ++i)
        source.appendItem(new StringItem(text), true);
    auto* view = new QZListView();
    kit.ui->viewports.getMainViewportRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
    view->setRect({0, 0, 300, 400});
    view->ItemSourceViewer::setSource(&source, &delegate);
    view->syncRows();
    view->layoutNow();
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k)
            source.insertBefore(source.child(0, source.rootIndex()), new StringItem(text), false);
        view->syncRows();
        view->layoutNow();
        for (int k = 0; k < 2; ++k)
            source.removeItem(source.child(0, source.rootIndex()), false);
        view->syncRows();
        view->layoutNow();
    }
    benchmark::DoNotOptimize(view->rowLayout.getChildCount());
    QZWidget::die(view);
}
BENCHMARK(BM_ListViewTwoTopInserts)->Unit(benchmark::kMicrosecond);

void BM_QListWidgetTwoTopInserts(benchmark::State& state) {
    qz::test::offscreenQtApplication();
    QListWidget list;
    list.resize(300, 400);
    const QString text("an item of the list");
    for (int i = 0; i < kListViewRows; ++i) {
        auto* item = new QListWidgetItem();
        list.addItem(item);
        list.setItemWidget(item, new QLabel(text));
    }
    list.doItemsLayout();
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            auto* item = new QListWidgetItem();
            list.insertItem(0, item);
            list.setItemWidget(item, new QLabel(text));
        }
        list.doItemsLayout();
        for (int k = 0; k < 2; ++k)
            delete list.takeItem(0);
        list.doItemsLayout();
    }
    benchmark::DoNotOptimize(list.count());
}
BENCHMARK(BM_QListWidgetTwoTopInserts)->Unit(benchmark::kMicrosecond);

} // namespace
