// Drag steps of the scroll bar and the slider (µs per step, heap allocations per step once warm), and a
// label's repaint with its measurement kept against the same repaint measuring again (the peer).
#include "qz/core/bench/BenchToolkit.h"
#include "qz/core/WidgetEvent.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZScrollBar.h"
#include "qz/widgets/QZSlider.h"

#include "tools/testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace qz;

// One move of a captured thumb by `dx` pixels, as the input router delivers it.
template <typename Thumb>
void moveThumb(Thumb& thumb, int32_t dx) {
    WidgetEvent move(EventType::MouseMove);
    move.extra[0] = dx;
    dispatchEvent(&thumb, move);
}

template <typename Control>
void dragSteps(benchmark::State& state, Control* control, QZWidget& thumb) {
    QZWidget::setCapturedWidget(&thumb, 1, false);
    int32_t direction = 1;
    for (int i = 0; i < 64; ++i) moveThumb(thumb, (i & 1) ? -1 : 1); // warm
    uint64_t allocations = 0;
    uint64_t steps = 0;
    for (auto _ : state) {
        test::ScopedAllocationCounter counter;
        moveThumb(thumb, direction);
        allocations += counter.allocations();
        ++steps;
        if (control->getValueDouble() >= control->getMaximum() || control->getValueDouble() <= control->getMinimum())
            direction = -direction;
    }
    QZWidget::setCapturedWidget(nullptr, 0, false);
    state.counters["allocs/step"] = benchmark::Counter(double(allocations) / double(steps ? steps : 1));
}

void BM_ScrollBarDragStep(benchmark::State& state) {
    qzbench::Toolkit kit;
    QZWidget* root = kit.ui->viewports.getMainViewportRoot();
    auto* bar = new QZScrollBar;
    root->insertChildRelative(bar, ChildRelation::Before, nullptr, 0);
    bar->setRect({0, 0, 1000, 12});
    bar->setLimits(0, 100000, 1000);
    bar->setValueDouble(50000);
    dragSteps(state, bar, bar->getThumb());
    delete bar;
}
BENCHMARK(BM_ScrollBarDragStep);

void BM_SliderDragStep(benchmark::State& state) {
    qzbench::Toolkit kit;
    QZWidget* root = kit.ui->viewports.getMainViewportRoot();
    auto* slider = new QZSlider;
    root->insertChildRelative(slider, ChildRelation::Before, nullptr, 0);
    slider->setRect({0, 0, 1000, 20});
    slider->setRange(-10, 10);
    slider->setPower(2);
    slider->setValueDouble(0.5);
    dragSteps(state, slider, slider->getThumb());
    delete slider;
}
BENCHMARK(BM_SliderDragStep);

// Repaints of a label whose text and font stay; with `remeasure` the cache is dropped each time, as a
// label without one would measure on every paint.
void labelRepaint(benchmark::State& state, bool remeasure) {
    qzbench::Toolkit kit;
    QZWidget* root = kit.ui->viewports.getMainViewportRoot();
    auto* label = new QZLabel;
    root->insertChildRelative(label, ChildRelation::Before, nullptr, 0);
    label->setRect({0, 0, 400, 24});
    label->setText(jx::ImmutableString("The quick brown fox jumps over the lazy dog, twice over"));
    pmw::Context* graphics = kit.ui->retainedLists.context();
    const uint16_t handle = graphics->createList(0);
    DrawList list;
    list.listHandle = handle;
    PaintProps props;
    props.textColor = 0xFF000000u;
    uint64_t measured = 0;
    for (auto _ : state) {
        if (remeasure) label->getLabelText().dropCache();
        list.clear();
        if (!label->getLabelText().isMeasured()) ++measured;
        label->onPaint(&list, props, {0, 0, 400, 24});
    }
    list.clear();
    graphics->destroyList(handle);
    state.counters["measures"] = benchmark::Counter(double(measured));
    delete label;
}
void BM_LabelRepaintKeepsMeasure(benchmark::State& state) { labelRepaint(state, false); }
void BM_LabelRepaintMeasuresAgain(benchmark::State& state) { labelRepaint(state, true); }
BENCHMARK(BM_LabelRepaintKeepsMeasure);
BENCHMARK(BM_LabelRepaintMeasuresAgain);

} // namespace
