// A 256-entry colour map from an 8-stop gradient, built whole by GradientStopList::fillColorMap and entry
// by entry with colorAt at j / 255, with the heap allocations counted (expected 0: the stops live
// inline), against cairo building the same 8-stop linear
// gradient, rendering it into a 256 × 1 image surface and reading the row back, set-up included, as a
// colour-map build needs. Run both with --benchmark_enable_random_interleaving and repetitions.
#include "qz/graphics/render/GradientStopList.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr int kEntries = 256;
constexpr int kStops = 8;
// Opaque and translucent stops at uneven positions, 0xAABBGGRR.
constexpr uint32_t kStopColors[kStops] = {0xFF000000u, 0xFF800020u, 0xC0FF0040u, 0xFF00A0FFu,
                                          0x80FFFF00u, 0xFF00FF80u, 0xFFFFFFFFu, 0xFF4080C0u};
constexpr float kStopPositions[kStops] = {0.0f, 0.1f, 0.25f, 0.4f, 0.55f, 0.7f, 0.9f, 1.0f};

qz::GradientStopList eightStops() {
    qz::GradientStopList stops;
    for (int i = 0; i < kStops; ++i)
        stops.insertStop(kStopPositions[i], kStopColors[i], 0.5f);
    return stops;
}

void BM_GradientStopListColorMapFill(benchmark::State& state) {
    const qz::GradientStopList stops = eightStops();
    uint32_t map[kEntries];
    uint64_t allocations = 0;
    for (auto _ : state) {
        qz::test::ScopedAllocationCounter counter;
        stops.fillColorMap(map, kEntries);
        benchmark::DoNotOptimize(map);
        allocations += counter.allocations();
    }
    state.counters["allocs/map"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GradientStopListColorMapFill);

void BM_GradientStopListColorMap(benchmark::State& state) {
    const qz::GradientStopList stops = eightStops();
    uint32_t map[kEntries];
    uint64_t allocations = 0;
    for (auto _ : state) {
        qz::test::ScopedAllocationCounter counter;
        for (int j = 0; j < kEntries; ++j)
            map[j] = stops.colorAt(float(j) / float(kEntries - 1));
        benchmark::DoNotOptimize(map);
        allocations += counter.allocations();
    }
    state.counters["allocs/map"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GradientStopListColorMap);

void BM_GradientColorMapCairoPeer(benchmark::State& state) {
    uint32_t map[kEntries];
    for (auto _ : state) {
        cairo_pattern_t* pattern = cairo_pattern_create_linear(0.5, 0, kEntries - 0.5, 0);
        for (int i = 0; i < kStops; ++i) {
            const uint32_t c = kStopColors[i];
            cairo_pattern_add_color_stop_rgba(pattern, kStopPositions[i], (c & 0xFF) / 255.0,
                                              ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0,
                                              (c >> 24) / 255.0);
        }
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kEntries, 1);
        cairo_t* cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source(cr, pattern);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        std::memcpy(map, cairo_image_surface_get_data(surface), sizeof map);
        benchmark::DoNotOptimize(map);
        cairo_surface_destroy(surface);
        cairo_pattern_destroy(pattern);
    }
}
BENCHMARK(BM_GradientColorMapCairoPeer);

} // namespace
