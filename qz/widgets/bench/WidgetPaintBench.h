// Set-up shared by the widget paint benchmarks: a widget styled and laid out under the main root, its
// paint recorded into a retained list, and the timing loop that counts the heap allocations per frame.
#pragma once

#include "qz/core/PaintProps.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/graphics/render/DrawList.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

namespace qzbench {

// Inserts the widget under the main root (sized to rootRect), gives it `rect` and runs frames until one
// finds nothing to do, so that it is styled and laid out.
template <typename W>
W* addLaidOut(Toolkit& kit, W* widget, const jx::RectT<int32_t>& rootRect, const jx::RectT<int32_t>& rect) {
    qz::QZWidget* root = kit.ui->viewports.getMainViewportRoot();
    root->rect = rootRect;
    root->insertChildRelative(widget, qz::ChildRelation::Before, nullptr, 0);
    widget->setRect(rect);
    for (int i = 0; i < 16 && kit.toolkit->frameTick() == 0; ++i) {
    }
    return widget;
}

// A retained list of the toolkit's graphics context that paints are recorded into.
struct PaintRecording {
    explicit PaintRecording(Toolkit& kit) : graphics(kit.ui->retainedLists.context()) {
        list.listHandle = graphics->createList(0);
    }
    ~PaintRecording() {
        list.clear();
        graphics->destroyList(list.listHandle);
    }
    PaintRecording(const PaintRecording&) = delete;
    PaintRecording& operator=(const PaintRecording&) = delete;

    void record(qz::QZWidget* widget, const jx::RectT<int32_t>& clip) {
        list.clear();
        widget->paint(&list, props, clip, nullptr);
    }

    pmw::Context* graphics;
    qz::DrawList list;
    qz::PaintProps props;
};

// Runs `frame` warmFrames times (buffers in place), then once per iteration with the heap allocations
// counted into "allocs/frame".
template <typename Frame>
void timeFramesCountingAllocations(benchmark::State& state, int warmFrames, Frame&& frame) {
    for (int i = 0; i < warmFrames; ++i)
        frame();
    uint64_t allocations = 0;
    for (auto _ : state) {
        qz::test::ScopedAllocationCounter counter;
        frame();
        allocations += counter.allocations();
    }
    state.counters["allocs/frame"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}

} // namespace qzbench
