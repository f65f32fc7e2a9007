// The colour picker: a drag step in its square (pointer to colour, children kept in step, hex field
// hidden) and the recording of its paint, both with heap allocations counted once warm; and recording
// plus batch execution of the 220 × 240 picker's paint against cairo drawing the same checkerboard,
// gradients and hue bands into an image surface (the peer).
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/QZColorPicker.h"
#include "qz/widgets/bench/WidgetPaintBench.h"

#include <cairo.h>

namespace {

using namespace qz;

// Measures the colour picker in two ways, a pointer drag over its square and the painting of the
// whole picker, and sets cairo drawing a like picture beside the painting. The benchmarks share
// one laid-out picker setup and this size. The cairo one reads the control rectangles from such a
// picker, so both sides cover the same areas. Each benchmark deletes its picker while the toolkit
// is still alive.
constexpr int32_t kPickerWidth = 220;
constexpr int32_t kPickerHeight = 240;

// A laid-out picker at HSVA (0.6, 0.8, 0.9, 0.5) under the main root.
QZColorPicker* makeBenchPicker(qzbench::Toolkit& kit) {
    auto* picker = new QZColorPicker;
    picker->setColorHsv({0.6f, 0.8f, 0.9f, 0.5f}, false);
    return qzbench::addLaidOut(kit, picker, {0, 0, 400, 300}, {0, 0, kPickerWidth, kPickerHeight});
}

void BM_ColorSquareDragStep(benchmark::State& state) {
    qzbench::Toolkit kit;
    QZColorPicker* picker = makeBenchPicker(kit);
    QZColorSaturationValueSelector& square = picker->getSelector();
    const jx::RectT<int32_t> r = square.getPaddingRect();
    // The square holds the capture during all the moves, so that they reach it as parts of a drag;
    // it is given back before the picker is deleted.
    QZWidget::setCapturedWidget(&square, 1, false);
    int32_t step = 0;
    auto move = [&] {
        WidgetEvent event(EventType::MouseMove);
        // Strides of 7 and 13 wrapped by the square's size keep the point inside while moving it
        // on each step: at a width of 100, step 15 lands at 105 % 100 = 5. The square must not be
        // empty, since a remainder by zero is undefined.
        event.x = r.x + (step * 7) % r.w;
        event.y = r.y + (step * 13) % r.h;
        ++step;
        dispatchEvent(&square, event);
    };
    for (int i = 0; i < 64; ++i)
        move(); // warm
    uint64_t allocations = 0;
    for (auto _ : state) {
        // Lives for one iteration and is read right after the move, so the warm-up is not counted.
        test::ScopedAllocationCounter counter;
        move();
        allocations += counter.allocations();
    }
    QZWidget::setCapturedWidget(nullptr, 0, false);
    state.counters["allocs/step"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    delete picker;
}
BENCHMARK(BM_ColorSquareDragStep);

// Records the picker's paint (and, with `execute`, turns it into batches) each iteration.
void pickerPaint(benchmark::State& state, bool execute) {
    qzbench::Toolkit kit;
    QZColorPicker* picker = makeBenchPicker(kit);
    qzbench::PaintRecording recording(kit);
    qzbench::timeFramesCountingAllocations(state, 2, [&] {
        recording.record(picker, {0, 0, kPickerWidth, kPickerHeight});
        // The record-only benchmark stops here, so the difference between the two is the cost of
        // batch execution.
        if (!execute) return;
        recording.graphics->beginFrame(kPickerWidth, kPickerHeight, 1.0f);
        recording.graphics->executeList(recording.list.listHandle);
        recording.graphics->resetCounters();
    });
    delete picker;
}
void BM_ColorPickerPaintRecord(benchmark::State& state) {
    pickerPaint(state, false);
}
void BM_ColorPickerPaintRecordAndExecute(benchmark::State& state) {
    pickerPaint(state, true);
}
BENCHMARK(BM_ColorPickerPaintRecord);
BENCHMARK(BM_ColorPickerPaintRecordAndExecute);

// The same picture by cairo: the square's white-to-hue and clear-to-black gradients, the marker, the hue
// strip's six bands in a rounded clip with its arrows, and the opacity strip's checkerboard and ramp.
void cairoArrows(cairo_t* cr, double x, double y, double sx, double sy, double width) {
    // Two triangles facing inwards, with sx as their depth and sy as half their height. With x =
    // 10, width = 22 and sx = 8 the tips lie at 18 and 24.
    const double heads[2][6] = {{x, y + sy, x, y - sy, x + sx, y},
                                {x + width, y - sy, x + width, y + sy, x + width - sx, y}};
    for (const double* p : heads) {
        cairo_move_to(cr, p[0], p[1]);
        cairo_line_to(cr, p[2], p[3]);
        cairo_line_to(cr, p[4], p[5]);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        // Keeps the path for the outline; the stroke below then clears it, so the next triangle
        // starts empty.
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
}

void drawPickerWithCairo(cairo_t* cr, const jx::RectT<int32_t>& sq, const jx::RectT<int32_t>& hue,
                         const jx::RectT<int32_t>& alpha) {
    cairo_pattern_t* across = cairo_pattern_create_linear(sq.x, 0, sq.x + sq.w, 0);
    cairo_pattern_add_color_stop_rgb(across, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(across, 1, 0.2, 0.52, 1);
    cairo_rectangle(cr, sq.x, sq.y, sq.w, sq.h);
    cairo_set_source(cr, across);
    cairo_fill(cr);
    // The context holds its own reference to its source, so this only gives up the creator's.
    cairo_pattern_destroy(across);
    cairo_pattern_t* down = cairo_pattern_create_linear(0, sq.y, 0, sq.y + sq.h);
    cairo_pattern_add_color_stop_rgba(down, 0, 0, 0, 0, 0);
    // Clear at the top and opaque black at the bottom, laid over the first gradient; drawn the
    // other way round, the opaque first gradient would hide it.
    cairo_pattern_add_color_stop_rgba(down, 1, 0, 0, 0, 1);
    cairo_rectangle(cr, sq.x, sq.y, sq.w, sq.h);
    cairo_set_source(cr, down);
    cairo_fill(cr);
    cairo_pattern_destroy(down);
    // Saturation 0.8 places the marker at 0.8 of the width, and value 0.9 places it 1 - 0.9 = 0.1
    // down from the top.
    cairo_arc(cr, sq.x + 0.8 * sq.w, sq.y + 0.1 * sq.h, 7.5, 0, 6.2831853);
    cairo_set_source_rgb(cr, 0.18, 0.48, 0.9);
    cairo_fill(cr);

    cairo_save(cr);
    cairo_new_sub_path(cr);
    const double radius = hue.w / 2.0;
    // Cairo's angles grow from the x axis towards positive y, which points down here, and an end
    // below the start is raised by a full turn. So π to 0 runs over the top, the next arc runs
    // round the bottom, and the straight sides join them into a capsule.
    cairo_arc(cr, hue.x + radius, hue.y + radius, radius, 3.14159265, 0);
    cairo_arc(cr, hue.x + radius, hue.y + hue.h - radius, radius, 0, 3.14159265);
    cairo_close_path(cr);
    cairo_clip(cr);
    // Seven colours bound six bands, with red at both ends because the hue wraps round.
    const double stops[7][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
    const double band = hue.h / 6.0;
    for (int i = 0; i < 6; ++i) {
        // Each band has its own gradient in absolute coordinates. For a strip 180 high a band is
        // 30, and band 2 runs from 60 to 90 below the top, from green to cyan.
        cairo_pattern_t* p = cairo_pattern_create_linear(0, hue.y + i * band, 0, hue.y + (i + 1) * band);
        cairo_pattern_add_color_stop_rgb(p, 0, stops[i][0], stops[i][1], stops[i][2]);
        cairo_pattern_add_color_stop_rgb(p, 1, stops[i + 1][0], stops[i + 1][1], stops[i + 1][2]);
        cairo_rectangle(cr, hue.x, hue.y + i * band, hue.w, band);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
    // Drops the rounded clip; the arrows start one pixel outside the strip and would otherwise be
    // cut.
    cairo_restore(cr);
    // The height fraction is the picker's hue, 0.6; the opacity strip's arrows use 0.5 in the same
    // way.
    cairoArrows(cr, hue.x - 1, hue.y + 0.6 * hue.h, 8, 7, hue.w + 2);

    cairo_rectangle(cr, alpha.x, alpha.y, alpha.w, alpha.h);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.827, 0.827, 0.827);
    // Grey tiles of 4 pixels at steps of 8, with odd rows shifted by 4, leave the white ground
    // showing as the other half of the checkerboard.
    for (int row = 0, y = alpha.y; y < alpha.y + alpha.h; y += 4, ++row)
        for (int x = alpha.x + (row & 1) * 4; x < alpha.x + alpha.w; x += 8) {
            cairo_rectangle(cr, x, y, 4, 4);
            cairo_fill(cr);
        }
    // Runs from corner to corner, from the opaque colour to the same colour fully clear, so the
    // checkerboard shows through more and more.
    cairo_pattern_t* ramp =
        cairo_pattern_create_linear(alpha.x, alpha.y, alpha.x + alpha.w, alpha.y + alpha.h);
    cairo_pattern_add_color_stop_rgba(ramp, 0, 0.18, 0.48, 0.9, 1);
    cairo_pattern_add_color_stop_rgba(ramp, 1, 0.18, 0.48, 0.9, 0);
    cairo_rectangle(cr, alpha.x, alpha.y, alpha.w, alpha.h);
    cairo_set_source(cr, ramp);
    cairo_fill(cr);
    cairo_pattern_destroy(ramp);
    cairoArrows(cr, alpha.x - 1, alpha.y + 0.5 * alpha.h, 8, 7, alpha.w + 2);
}

void BM_ColorPickerPaintCairoPeer(benchmark::State& state) {
    // The controls' rectangles as the picker lays them out.
    qzbench::Toolkit kit;
    // Needed only for its layout; the rectangles are copied out and it is deleted before the
    // timing starts.
    QZColorPicker* picker = makeBenchPicker(kit);
    const jx::RectT<int32_t> sq = picker->getSelector().getRootRect();
    const jx::RectT<int32_t> hue = picker->getHueSlider().getRootRect();
    const jx::RectT<int32_t> alpha = picker->getOpacitySlider().getRootRect();
    delete picker;
    // One surface serves all iterations, so its allocation is not timed, while creating the
    // context is.
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPickerWidth, kPickerHeight);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(target);
        drawPickerWithCairo(cr, sq, hue, alpha);
        cairo_destroy(cr);
        // Finishes any pending drawing, so that its cost falls inside the iteration.
        cairo_surface_flush(target);
    }
    cairo_surface_destroy(target);
}
BENCHMARK(BM_ColorPickerPaintCairoPeer);

} // namespace
