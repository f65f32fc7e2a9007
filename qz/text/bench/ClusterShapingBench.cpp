// Drawing a multi-code-point cluster a second time: the cluster cache replays its glyphs, beside HarfBuzz
// shaping the same cluster with DejaVu Sans. HarfBuzz runs first and the replay right after it; the
// replay reports "x_harfbuzz", its time per cluster divided by HarfBuzz's.
#include "FontFiles.h"
#include "TableRenderer.h"

#include "qz/text/ClusterShaping.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"
#include "qz/text/bench/BenchClock.h"

#include <benchmark/benchmark.h>
#include <hb.h>

#include <chrono>
#include <map>
#include <memory>

namespace {

// A letter followed by one, two or three combining marks of two bytes each: 3, 5 and 7 bytes. The
// position map needs one entry more than the bytes, at most 8 of its 16.
const char* const kClusters[] = {"e\xCC\x81", "o\xCC\x82\xCC\xA3", "A\xCC\x8A\xCC\x81\xCC\xA7"};

// Filled by the HarfBuzz benchmark and read by the replay, keyed by cluster index.
std::map<int, double>& harfBuzzTimes() {
    static std::map<int, double> times;
    return times;
}

using textbench::nanosecondsPerIteration;

// One glyph per code point, each after the previous.
class OneGlyphPerUnit final : public qz::ClusterLayoutEngine {
public:
    Result layOut(const qz::TextDrawParams&, const char16_t*, int32_t count, qz::GlyphRowCollector& collector,
                  float& width) override {
        std::vector<uint16_t> ids, map;
        std::vector<float> advances;
        // Three units give ids 40, 41, 42, advances 9, 0, 0 and map 0, 1, 2, so the advances add
        // up to the reported width of 9.
        for (int32_t i = 0; i < count; ++i)
            ids.push_back(uint16_t(40 + i)), advances.push_back(i ? 0.0f : 9.0f), map.push_back(uint16_t(i));
        // The run only points into the local vectors, so the collector must take what it needs
        // before this method returns.
        qz::ClusterGlyphRun run;
        run.glyphCount = uint32_t(count);
        run.indices = ids.data();
        run.advances = advances.data();
        run.hasDescription = true;
        run.stringLength = uint32_t(count);
        run.clusterMap = map.data();
        collector.addRun(run);
        width = 9.0f;
        return Result::Done;
    }
};

void BM_HarfBuzzShapeCluster(benchmark::State& state) {
    const int index = int(state.range(0));
    hb_blob_t* blob = hb_blob_create_from_file(fonttest::kDejaVuSans);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_buffer_t* buffer = hb_buffer_create();
    // The clock starts once the font is loaded, which keeps setup out of the time per cluster.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Clearing also drops the guessed script and direction, so they are guessed again for each
        // shaping.
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, kClusters[index], -1, 0, -1);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(buffer, nullptr));
    }
    // A repeated run for the same cluster overwrites the earlier time.
    harfBuzzTimes()[index] = nanosecondsPerIteration(start, state);
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}

void BM_ReplayCachedCluster(benchmark::State& state) {
    const int index = int(state.range(0));
    const uint32_t spec = 0x2A5 | 1u << 11;
    qz::testing::TableRenderer renderer;
    auto face = std::make_unique<qz::Face>(&renderer, &spec);
    qz::Font* font = renderer.createFont(face.get(), 16.0f);
    qz::TextDrawParams params(font);
    OneGlyphPerUnit engine;
    jx::Arena arena;
    int32_t map[16];
    const std::string_view text = kClusters[index];
    qz::clusterCache().clear();
    {
        // Fills the freshly cleared cache before the clock starts, so the timed loop does not pay
        // for the first shaping.
        qz::GlyphVector warm(&arena);
        qz::shapeCluster(engine, warm, params, 0.0f, text, map, int32_t(text.size() + 1));
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        qz::GlyphVector out(&arena);
        // Starts at 3 where the warm-up started at 0, so the replay has to place the glyphs from a
        // new start.
        qz::shapeCluster(engine, out, params, 3.0f, text, map, int32_t(text.size() + 1));
        benchmark::DoNotOptimize(out.data());
    }
    const double ours = nanosecondsPerIteration(start, state);
    // If no HarfBuzz time was recorded, for example because a filter left that benchmark out, no
    // counter is set. 50 ns beside 200 ns gives 0.25.
    if (const auto hb = harfBuzzTimes().find(index); hb != harfBuzzTimes().end() && hb->second > 0)
        state.counters["x_harfbuzz"] = ours / hb->second;
    params.init(nullptr, 0, 0);
    qz::clusterCache().clear();
}

} // namespace

// Benchmarks run in the order they are registered; with a pair swapped, the replay would find no
// time to compare with.
BENCHMARK(BM_HarfBuzzShapeCluster)->Arg(0);
BENCHMARK(BM_ReplayCachedCluster)->Arg(0);
BENCHMARK(BM_HarfBuzzShapeCluster)->Arg(1);
BENCHMARK(BM_ReplayCachedCluster)->Arg(1);
BENCHMARK(BM_HarfBuzzShapeCluster)->Arg(2);
BENCHMARK(BM_ReplayCachedCluster)->Arg(2);
