// Recording speed: 10 000 mixed commands into a cleared draw list, in ns per command with the
// allocations made while warm as a counter (expected 0), against cairo's recording surface recording
// the same drawing.
#include "qz/base/ThreadState.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DefaultAllocator.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/bench/CountingAllocator.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

namespace {

// Times the recording of 1000 groups of ten drawing calls, without executing them, against cairo's
// recording surface. BM_DrawListRecord records once to let the buffers grow, notes the allocation
// count, then clears and refills the same list in each iteration. BM_CairoRecord mirrors the calls
// of recordGroups but makes a new surface each time, so its set-up and teardown are part of the
// measured time.
constexpr int kGroups = 1000;
constexpr int kCommandsPerGroup = 10;

// Makes ten calls per group, the number kCommandsPerGroup stands for; adding or removing one means
// changing that constant and the cairo loop too. Group 45 lands at x = 100, y = 20.
void recordGroups(qz::DrawList& d, uint16_t texture) {
    for (int i = 0; i < kGroups; ++i) {
        const float x = float(i % 40) * 20.0f, y = float(i / 40) * 20.0f;
        d.save();
        d.translate(x, y);
        d.beginPath();
        d.roundedRect(1, 1, 16, 12, 3);
        d.fill(0xFF3366CCu, 0x4);
        d.stroke(0xFF000000u, 1.5f, 0x10);
        const uint32_t paint = d.linearGradient(0, 0, 16, 0, 0xFFFFFFFFu, 0x00FFFFFFu);
        // Fills the path begun above a second time, now with the gradient, which is why the cairo
        // side preserves its path through the first fill and the stroke.
        d.fillPaint(paint, 0x4);
        d.drawImage(0xFFFFu | (uint32_t(texture) << 16), 2, 2, 8, 8, 0xFFFFFFFFu, 0);
        d.restore();
    }
}

void BM_DrawListRecord(benchmark::State& state) {
    pmw::CountingAllocator allocator;
    pmw::Context* context = pmw::Context::create(&allocator, nullptr);
    qz::setThreadRenderContext(context);
    // No pixels are supplied; the recording needs just the handle, as the list is not executed
    // here.
    const uint16_t texture = context->createTexture(8, 8, 0, 1, nullptr);
    qz::DrawList d(context->createList(0));
    recordGroups(d, texture); // warm: the buffers reach their working size
    d.clear();
    // Taken after the warm pass, so buffer growth during that pass stays out of the reported
    // count.
    const uint64_t warm = allocator.allocations;
    for (auto _ : state) {
        // Without this the list would grow by another 1000 groups in each iteration.
        d.clear();
        recordGroups(d, texture);
        benchmark::DoNotOptimize(context->list(d.listHandle)->commandUsed);
    }
    const double commands = double(state.iterations()) * kGroups * kCommandsPerGroup;
    state.SetItemsProcessed(int64_t(commands));
    state.counters["ns_per_command"] =
        benchmark::Counter(commands, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations"] = double(allocator.allocations - warm);
    // The last iteration leaves the list full, so it is emptied while its context is still alive
    // and set for the thread.
    d.clear();
    qz::setThreadRenderContext(nullptr);
    pmw::Context::destroy(context);
}
BENCHMARK(BM_DrawListRecord)->Unit(benchmark::kMicrosecond);

// Draws the corners clockwise from the top right and lets cairo_arc add the edges between them.
// The radius must not exceed half of either side, or the corners overlap.
void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
    const double pi = 3.14159265358979323846;
    // Drops the current point, so no line leads from an earlier shape into the first arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
    cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

void BM_CairoRecord(benchmark::State& state) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    for (auto _ : state) {
        cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
        cairo_t* cr = cairo_create(surface);
        for (int i = 0; i < kGroups; ++i) {
            const double x = (i % 40) * 20.0, y = (i / 40) * 20.0;
            cairo_save(cr);
            cairo_translate(cr, x, y);
            cairo_new_path(cr);
            rounded(cr, 1, 1, 16, 12, 3);
            cairo_set_source_rgba(cr, 0.8, 0.4, 0.2, 1.0);
            cairo_fill_preserve(cr);
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
            cairo_set_line_width(cr, 1.5);
            cairo_stroke_preserve(cr);
            cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 16, 0);
            cairo_pattern_add_color_stop_rgba(gradient, 0, 1, 1, 1, 1);
            cairo_pattern_add_color_stop_rgba(gradient, 1, 1, 1, 1, 0);
            cairo_set_source(cr, gradient);
            cairo_fill(cr);
            // The context holds its own reference to its source, so the local one can be released
            // here.
            cairo_pattern_destroy(gradient);
            cairo_set_source_surface(cr, image, 2, 2);
            cairo_rectangle(cr, 2, 2, 8, 8);
            cairo_fill(cr);
            cairo_restore(cr);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    const double commands = double(state.iterations()) * kGroups * kCommandsPerGroup;
    state.SetItemsProcessed(int64_t(commands));
    state.counters["ns_per_command"] =
        benchmark::Counter(commands, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    cairo_surface_destroy(image);
}
BENCHMARK(BM_CairoRecord)->Unit(benchmark::kMicrosecond);

} // namespace
