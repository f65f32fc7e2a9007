// Atlas packing of glyph-sized rectangles against stb_rect_pack on the same sequence: rectangles per
// second for adding (and, for the atlas, removing) them, and the area each packer used.
#include "qz/graphics/render/TextureAtlas.h"

#include <benchmark/benchmark.h>

#define STB_RECT_PACK_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_rect_pack.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Runs two packers over one fixed list of glyph-like sizes, each iteration starting from an empty
// square target. Both benchmarks take the list from glyphSizes and reserve the same area per
// glyph, so their used_rows counters show how tightly each one packs. Setup is kept out of the
// timing by pausing the clock.
constexpr uint32_t kSide = 1024;
constexpr int kGlyphs = 2000;
constexpr int kPadding = 1;

struct Size {
    uint16_t w, h;
};

const std::vector<Size>& glyphSizes() {
    static const std::vector<Size> sizes = [] {
        std::mt19937 random(5);
        std::vector<Size> out;
        // The fixed seed and plain modulo give the same list on every run, without a
        // library-dependent distribution. Braces evaluate left to right, so the width takes the
        // first draw: 4 to 24, then the height: 6 to 24.
        for (int i = 0; i < kGlyphs; ++i)
            out.push_back({uint16_t(4 + random() % 21), uint16_t(6 + random() % 19)});
        return out;
    }();
    return sizes;
}

void BM_AtlasAddRemove(benchmark::State& state) {
    const auto& sizes = glyphSizes();
    std::vector<uint16_t> handles(sizes.size());
    uint32_t usedRows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qz::TextureAtlas atlas(kSide, kSide);
        state.ResumeTiming();
        // Strategy 0 neither grows nor repacks, so the loop times placement alone.
        for (size_t i = 0; i < sizes.size(); ++i)
            handles[i] = atlas.add(sizes[i].w, sizes[i].h, kPadding, qz::TextureAtlas::kTransient, 0).handle;
        state.PauseTiming();
        usedRows = 0;
        // Each node holds the top of the used area over its span, so the largest y is the number
        // of rows reached: tops 40, 57 and 33 give 57.
        for (uint32_t n = 0; n < atlas.nodeCount(); ++n)
            usedRows = std::max<uint32_t>(usedRows, atlas.nodes()[n].y);
        state.ResumeTiming();
        for (uint16_t h : handles)
            atlas.remove(h);
        benchmark::DoNotOptimize(atlas.liveCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGlyphs);
    state.counters["used_rows"] = usedRows;
}
BENCHMARK(BM_AtlasAddRemove)->Unit(benchmark::kMicrosecond);

void BM_StbRectPack(benchmark::State& state) {
    const auto& sizes = glyphSizes();
    // With at least as many nodes as the target is wide, stb_rect_pack need not round widths up.
    std::vector<stbrp_node> nodes(kSide);
    uint32_t usedRows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        stbrp_context context;
        stbrp_init_target(&context, kSide, kSide, nodes.data(), int(nodes.size()));
        state.ResumeTiming();
        usedRows = 0;
        // One at a time, as an atlas receives glyphs; the same reserved size (padding on both sides plus
        // one spacing pixel).
        for (const Size& s : sizes) {
            // A 10 x 12 glyph reserves 13 x 15.
            stbrp_rect rect = {};
            rect.w = s.w + 2 * kPadding + 1;
            rect.h = s.h + 2 * kPadding + 1;
            // The context carries the skyline from call to call, and a batch of one leaves the
            // library nothing to sort by height.
            stbrp_pack_rects(&context, &rect, 1);
            // A rectangle that found no room has no usable position, so it must not raise the
            // maximum.
            if (rect.was_packed) usedRows = std::max<uint32_t>(usedRows, uint32_t(rect.y + rect.h));
        }
        benchmark::DoNotOptimize(usedRows);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGlyphs);
    state.counters["used_rows"] = usedRows;
}
BENCHMARK(BM_StbRectPack)->Unit(benchmark::kMicrosecond);

} // namespace
