// Execution speed: a 10 000-command list (paths, fills, strokes, images, glyph runs, groups) turned
// into batches, in ns per command, with the batches made and the allocations while warm as counters
// (expected 0); against cairo rasterising the same drawing into an image surface.
#include "qz/base/ThreadState.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DefaultAllocator.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/bench/CountingAllocator.h"
#include "qz/text/testing/BoxFace.h"
#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

namespace {

// Times a draw list that is recorded once and executed repeatedly, next to cairo drawing a
// comparable scene. ExecuteList fills the list through recordItems, counts its commands by walking
// the raw buffer, runs two untimed frames to warm the context, then times whole frames.
// CairoRasterise repeats the same grid of items with direct cairo calls, so a shape changed on one
// side has to change on the other for the two times to stay comparable.
constexpr int kItems = 1135;
constexpr int kCommandsPerItem = 10; // save, translate, path (2), fill, stroke, image, glyphs, restore, group
constexpr int kWidth = 800, kHeight = 500;

// Lays the items on a grid 40 wide in steps of 20 pixels: i = 45 lands at x = 100, y = 20. Items
// 0, 50, ... 1100 are groups, 23 in all, and the other 1112 take the longer path.
void recordItems(qz::DrawList& d, uint16_t texture, qz::Font* font) {
    const pmw::GlyphPlacement glyphs[4] = {{0, 1, 0}, {7, 2, 0}, {14, 3, 0}, {21, 4, 0}};
    for (int i = 0; i < kItems; ++i) {
        const float x = float(i % 40) * 20.0f, y = float(i / 40) * 20.0f;
        // The group branch uses absolute coordinates and leaves before save and translate, so it
        // owes no restore.
        if (i % 50 == 0) {
            pmw::GroupDesc group;
            group.x = x, group.y = y, group.w = 18, group.h = 18, group.opacity = 0.8f;
            d.beginGroup(group);
            d.fillRect(x + 2, y + 2, 10, 10, 0xFF00AA00u);
            d.endGroup();
            continue;
        }
        d.save();
        d.translate(x, y);
        d.beginPath();
        d.roundedRect(1, 1, 16, 12, 3);
        d.fill(0xFF3366CCu, pmw::kFillAntiAlias);
        d.stroke(0xFF000000u, 1.5f, pmw::kStrokeAntiAlias);
        // The texture handle sits in the upper 16 bits of the image argument: handle 3 gives
        // 0x0003FFFF.
        d.drawImage(0xFFFFu | (uint32_t(texture) << 16), 2, 2, 8, 8, 0xFFFFFFFFu, 0);
        d.drawGlyphs(1, 17, font, glyphs, 4, 0xFF202020u);
        d.restore();
    }
}

void ExecuteList(benchmark::State& state) {
    // Declared before the context, which allocates through it, so it is still alive when the
    // context is destroyed.
    pmw::CountingAllocator allocator;
    pmw::ContextConfig config = pmw::ContextConfig::toolkitDefaults();
    pmw::Context* context = pmw::Context::create(&allocator, &config);
    // The DrawList below is given only a list handle, so the thread's context is set before
    // anything is recorded.
    qz::setThreadRenderContext(context);
    std::vector<uint8_t> pixels(16 * 16 * 4, 200);
    const uint16_t texture = context->createTexture(16, 16, 0, 1, pixels.data());
    qz::reference::BoxFace face;
    const uint16_t list = context->createList(0);
    qz::DrawList d(list);
    recordItems(d, texture, face.font(8, false));
    uint64_t commands = 0;
    // Each command has a 16-byte header with its payload size at byte 4, so a payload of 24 moves
    // the offset by 40. The size is copied out with memcpy, which needs no alignment.
    for (uint32_t at = 0; at < context->list(list)->commandUsed; ++commands) {
        uint32_t size = 0;
        std::memcpy(&size, context->list(list)->commands + at + 4, 4);
        at += 16 + size;
    }
    auto frame = [&] {
        context->beginFrame(kWidth, kHeight, 1.0f);
        context->executeList(list);
        context->resetCounters();
    };
    frame(); // warm: buffers and glyphs in place
    frame();
    uint32_t batches = 0;
    uint64_t warmAllocations = 0;
    qz::test::ScopedAllocationCounter heap;
    for (auto _ : state) {
        const uint64_t before = allocator.allocations + heap.allocations();
        frame();
        // Adds only what this frame allocated, counting both the context's allocator and the heap
        // hooks.
        warmAllocations += allocator.allocations + heap.allocations() - before;
        batches = context->batchCount;
        benchmark::DoNotOptimize(context->frame.blocks.data());
    }
    state.counters["commands"] = double(commands);
    state.counters["batches"] = batches;
    state.counters["warm_allocations"] = double(warmAllocations);
    // The inverted rate is time per command: 10 000 000 commands in 0.5 s give 5e-8 s, that is 50
    // ns.
    state.counters["ns_per_command"] =
        benchmark::Counter(double(state.iterations()) * double(commands),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Cleared first so that the thread is not left pointing at a destroyed context.
    qz::setThreadRenderContext(nullptr);
    pmw::Context::destroy(context);
}
BENCHMARK(ExecuteList)->Unit(benchmark::kMicrosecond);

void CairoRasterise(benchmark::State& state) {
    // Both surfaces outlive the loop, so their creation is not timed, while the new cairo_t in
    // each iteration starts from default state.
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(target);
        for (int i = 0; i < kItems; ++i) {
            const double x = (i % 40) * 20.0, y = (i / 40) * 20.0;
            if (i % 50 == 0) {
                cairo_push_group(cr);
                cairo_set_source_rgb(cr, 0, 0.67, 0);
                cairo_rectangle(cr, x + 2, y + 2, 10, 10);
                cairo_fill(cr);
                cairo_pop_group_to_source(cr);
                cairo_paint_with_alpha(cr, 0.8);
                continue;
            }
            cairo_save(cr);
            cairo_translate(cr, x, y);
            cairo_new_path(cr);
            // Same rounded rectangle as in recordItems: x 1 to 17, y 1 to 13, radius 3, hence arc
            // centres at x 4 and 14, y 4 and 10. cairo_arc joins each arc to the previous point,
            // which draws the straight edges.
            cairo_move_to(cr, 4, 1);
            cairo_arc(cr, 14, 4, 3, -1.5708, 0);
            cairo_arc(cr, 14, 10, 3, 0, 1.5708);
            cairo_arc(cr, 4, 10, 3, 1.5708, 3.14159);
            cairo_arc(cr, 4, 4, 3, 3.14159, 4.71239);
            cairo_close_path(cr);
            cairo_set_source_rgb(cr, 0.8, 0.4, 0.2);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
            // The inner save keeps the half scale, which shrinks the 16-pixel image to 8, away
            // from the glyph boxes below.
            cairo_save(cr);
            cairo_translate(cr, 2, 2);
            cairo_scale(cr, 0.5, 0.5);
            cairo_set_source_surface(cr, image, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_set_source_rgb(cr, 0.12, 0.12, 0.12);
            for (int g = 0; g < 4; ++g) // the glyph boxes
                cairo_rectangle(cr, 1 + 7 * g, 13, 5, 4);
            cairo_fill(cr);
            cairo_restore(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(target);
    }
    state.counters["ns_per_command"] =
        benchmark::Counter(double(state.iterations()) * kItems * kCommandsPerItem,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    cairo_surface_destroy(image);
    cairo_surface_destroy(target);
}
BENCHMARK(CairoRasterise)->Unit(benchmark::kMicrosecond);

} // namespace
