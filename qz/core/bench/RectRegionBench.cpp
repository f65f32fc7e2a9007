// Building a region from text-selection-like line rectangles (stacked lines with ragged right edges, some
// of equal width so that they merge) against pixman's region union on the same sequence.
#include "qz/core/RectRegion.h"

#include <benchmark/benchmark.h>

#ifdef QZ_HAVE_PIXMAN
#include <pixman.h>
#endif

#include <vector>

namespace {

using Rect = qz::RectRegion::Rect;

// Makes the same rectangles for the same count on every call, so both libraries get identical
// input. The lines touch without gaps: each starts 16 pixels below the last.
std::vector<Rect> selectionLines(int32_t count) {
    constexpr int32_t kLineHeight = 16;
    std::vector<Rect> lines;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = i == 0 ? 120 : 8;
        const int32_t right = (i % 5 == 4) ? 600 : 300 + (i * 53) % 280;
        lines.push_back({x, i * kLineHeight, right - x, kLineHeight});
    }
    return lines;
}

void BM_RectRegionAddUncovered(benchmark::State& state) {
    const std::vector<Rect> lines = selectionLines(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        // A new region per iteration, so its construction and destruction are timed, as init and
        // fini are on pixman's side.
        qz::RectRegion region;
        for (const Rect& r : lines)
            region.addUncovered(r);
        benchmark::DoNotOptimize(region.count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Runs with 16, 64, 256, 1024 and 4096 lines, which shows how the cost grows with the region.
BENCHMARK(BM_RectRegionAddUncovered)->RangeMultiplier(4)->Range(16, 4096);

#ifdef QZ_HAVE_PIXMAN
// The region is both source and destination of each union, so the rectangles accumulate in it one
// by one.
void BM_PixmanUnionRect(benchmark::State& state) {
    const std::vector<Rect> lines = selectionLines(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        pixman_region32_t region;
        pixman_region32_init(&region);
        for (const Rect& r : lines)
            pixman_region32_union_rect(&region, &region, r.x, r.y, static_cast<unsigned>(r.w),
                                       static_cast<unsigned>(r.h));
        benchmark::DoNotOptimize(pixman_region32_n_rects(&region));
        // Frees the rectangle storage pixman may have allocated; without it each iteration would
        // leak.
        pixman_region32_fini(&region);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PixmanUnionRect)->RangeMultiplier(4)->Range(16, 4096);
#endif

} // namespace
