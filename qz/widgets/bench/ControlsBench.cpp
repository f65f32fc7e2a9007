// A hover change in a panel of 1000 controls (retained lists re-recorded and heap allocations per change
// once warm), drag steps of the scroll bar and the slider (µs per step, heap allocations per step once
// warm), and a label's repaint with its measurement kept against the same repaint measuring again (the
// peer).
#include "qz/core/WidgetEvent.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/css/CSSParser.h"
#include "qz/css/StyleContext.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZCheckBox.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZScrollBar.h"
#include "qz/widgets/QZSlider.h"
#include "qz/widgets/QZSwitch.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace qz;

// One move of a captured thumb by `dx` pixels, as the input router delivers it.
template <typename Thumb>
void moveThumb(Thumb& thumb, int32_t dx) {
    WidgetEvent move(EventType::MouseMove);
    // The horizontal delta goes into the first extra slot; the other fields keep what the
    // constructor gave them, so the handler sees a purely horizontal step.
    move.extra[0] = dx;
    dispatchEvent(&thumb, move);
}

// The button's hover rule changes only the background colour, so a hover change leaves the padding
// as it was. The check box rule reaches a child, QZCheckmark, through its parent's hover state;
// the timed loop hovers buttons only.
constexpr const char* kControlSheet = "QZButton{padding:2px 6px;background-color:#303030}"
                                      "QZButton:hover{background-color:#505050}"
                                      "QZCheckmark{width:12px;height:12px;background-color:#202020}"
                                      "QZCheckBox:hover QZCheckmark{background-color:#404040}"
                                      "QZSwitch{width:30px;height:14px}"
                                      ".panel{padding:4px;background-color:#101010}";

// Ten cached panels of 100 controls each (buttons, check boxes and switches); the hover moves between
// buttons of two panels and every frame restyles, lays out and re-records what the change reaches.
void BM_HoverInThousandControls(benchmark::State& state) {
    qzbench::Toolkit kit(qzbench::roomyListTable());
    auto sheet = std::make_unique<css::StyleStore>();
    css::parseStyleSheet(kControlSheet, *sheet, kit.ui->styleContext);
    // release() gives up the unique_ptr's ownership, so nothing in this function deletes the sheet
    // afterwards.
    kit.ui->styleContext->addStyleSheet(sheet.release(), css::Origin::App, true);
    kit.toolkit->platform.hoverUpdatesOff = 1;
    QZWidget* root = kit.ui->viewports.getMainViewportRoot();
    root->rect = {0, 0, 2000, 2000};
    std::vector<QZWidget*> buttons;
    for (int p = 0; p < 10; ++p) {
        auto* panel = new QZWidget;
        panel->setCssClass(jx::ImmutableString("panel"));
        root->insertChildRelative(panel, ChildRelation::Before, nullptr, 0);
        // Five panels a row and two rows fill the 2000 x 2000 root: panel 7 lands at x = 2 * 400 =
        // 800, y = 1 * 1000 = 1000.
        panel->setRect({(p % 5) * 400, (p / 5) * 1000, 400, 1000});
        panel->setPaintCached(true);
        for (int i = 0; i < 100; ++i) {
            // The kinds cycle by i % 3, so each panel holds 34 buttons (i = 0, 3, ... 99), 33
            // check boxes and 33 switches. The casts give the three branches one common pointer
            // type, which the conditional operator needs.
            QZWidget* control = i % 3 == 0   ? static_cast<QZWidget*>(new QZButton)
                                : i % 3 == 1 ? static_cast<QZWidget*>(new QZCheckBox)
                                             : static_cast<QZWidget*>(new QZSwitch);
            panel->insertChildRelative(control, ChildRelation::Before, nullptr, 0);
            // Four columns and 25 rows fit inside the panel: control 99 sits at x = 300, y = 960
            // and ends at y = 996 of 1000.
            control->setRect({(i % 4) * 100, (i / 4) * 40, 96, 36});
            control->setText(jx::ImmutableString("Control"));
            if (i % 3 == 0) buttons.push_back(control);
        }
    }
    // The loop condition does the work: frames run until frameTick returns something other than 0,
    // but at most 16 times, so the first layout and recording stay out of the timing.
    for (int i = 0; i < 16 && kit.toolkit->frameTick() == 0; ++i) {
    }
    // With 340 buttons, index 3 is control 9 of the first panel and index 337 is control 93 of the
    // last one. A hover change therefore touches two separately cached panels, the one losing the
    // hover and the one gaining it.
    QZWidget* pair[2] = {buttons[3], buttons[buttons.size() - 3]};
    for (int i = 0; i < 8; ++i) { // warm
        // The eighth warm-up round leaves pair[1] hovered, so the first timed iteration, which
        // starts with pair[0], is already a real change.
        QZWidget::setHoveredWidget(pair[i & 1], 0);
        kit.toolkit->frameTick();
    }
    int next = 0;
    uint64_t allocations = 0;
    // The re-recording count is a running total shared by all widgets, so the warm-up's share is
    // taken off by subtracting this value at the end.
    const uint64_t before = QZWidget::reRecordedListCount();
    for (auto _ : state) {
        // A new counter for each iteration covers the hover change and its frame, and leaves out
        // what the benchmark library allocates between iterations.
        test::ScopedAllocationCounter counter;
        QZWidget::setHoveredWidget(pair[next], 0);
        // Flipping between 0 and 1 makes each iteration hover the other button; hovering the same
        // one twice would measure a frame without a change.
        next ^= 1;
        kit.toolkit->frameTick();
        allocations += counter.allocations();
    }
    state.counters["rerecorded/change"] = benchmark::Counter(double(QZWidget::reRecordedListCount() - before),
                                                             benchmark::Counter::kAvgIterations);
    state.counters["allocs/change"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    // The panels and controls came from plain new and hang under the kit's root, so they are
    // deleted here, while the toolkit is still alive.
    root->deleteAllChildren();
}
BENCHMARK(BM_HoverInThousandControls);

// Times single-pixel moves of a captured thumb. It is a template because the two controls need
// share only getValueDouble, getMinimum and getMaximum. The caller places the value between the
// limits first and still owns the control afterwards.
template <typename Control>
void dragSteps(benchmark::State& state, Control* control, QZWidget& thumb) {
    // The capture is held for the whole run and released after the loop, before the caller deletes
    // the control that owns the thumb.
    QZWidget::setCapturedWidget(&thumb, 1, false);
    int32_t direction = 1;
    // Even rounds move +1 and odd rounds -1, so the 64 warm-up moves add up to zero pixels and the
    // drag starts about where the caller put the value.
    for (int i = 0; i < 64; ++i)
        moveThumb(thumb, (i & 1) ? -1 : 1); // warm
    uint64_t allocations = 0;
    uint64_t steps = 0;
    for (auto _ : state) {
        test::ScopedAllocationCounter counter;
        moveThumb(thumb, direction);
        // The count is read before the limit check below, so the value getters are not part of it,
        // though they are part of the time.
        allocations += counter.allocations();
        ++steps;
        // Turning round at either limit keeps the thumb moving; pushing on against the end would
        // time steps that leave the value unchanged.
        if (control->getValueDouble() >= control->getMaximum() ||
            control->getValueDouble() <= control->getMinimum())
            direction = -direction;
    }
    QZWidget::setCapturedWidget(nullptr, 0, false);
    // The average is worked out by hand from the counted steps, and the fallback to 1 avoids a
    // division by zero if the loop never ran.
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
        // Dropping the cache is part of the timed work, so the remeasuring variant pays for the
        // drop as well as for the new measurement.
        if (remeasure) label->getLabelText().dropCache();
        list.clear();
        // Checked before onPaint, because the paint itself fills in a missing measurement. With
        // `remeasure` this counts one per iteration; without it, only paints that found nothing
        // kept.
        if (!label->getLabelText().isMeasured()) ++measured;
        label->onPaint(&list, props, {0, 0, 400, 24});
    }
    // The list is emptied before its handle is destroyed, and the label goes while the kit is
    // still alive.
    list.clear();
    graphics->destroyList(handle);
    // A plain total rather than an average per iteration, so it is to be read against the
    // iteration count.
    state.counters["measures"] = benchmark::Counter(double(measured));
    delete label;
}
void BM_LabelRepaintKeepsMeasure(benchmark::State& state) {
    labelRepaint(state, false);
}
void BM_LabelRepaintMeasuresAgain(benchmark::State& state) {
    labelRepaint(state, true);
}
BENCHMARK(BM_LabelRepaintKeepsMeasure);
BENCHMARK(BM_LabelRepaintMeasuresAgain);

} // namespace
