// Applying a built ligature table to an 83-character code line beside HarfBuzz shaping the same line with
// "calt" alone on the same font (Fira Code, JetBrains Mono). HarfBuzz runs first and ours right after it;
// ours reports "x_harfbuzz", its time per line divided by HarfBuzz's, so both see the same machine load.
// The build benchmarks report the time of one table build and the peak heap it needed ("peak_bytes").
#include "FontFiles.h"
#include "qz/text/LigatureBuilder.h"
#include "qz/text/bench/BenchClock.h"
#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>
#include <hb.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <unordered_map>

namespace {

// Each HarfBuzz run leaves its time per line in a map keyed by font index, and the ligature run
// registered right after it reads that entry to compute its ratio. Both work on the same line, and
// the ligature code gets its glyph ids from HarfBuzz's own character lookup through a callback.
// The build runs share only the font list with them: they load the table bytes first, then time
// and measure nothing but the building.
const char kLine[] = "if (a->b != nullptr && x >= 10 || y <= -1) { return a::b<c>(d) |> e; } // a === b;;";
// The array also holds the terminating null, so 84 bytes make 83 characters. Editing the line
// stops the build here until the stated length is changed with it.
static_assert(sizeof(kLine) - 1 == 83);

// The Arg values of the registrations index this array without a check, so its order and length
// must match them.
const char* const kFonts[] = {fonttest::kFiraCode, fonttest::kJetBrainsMono};

using textbench::nanosecondsPerIteration;

// HarfBuzz's nanoseconds per line of the last run, by font.
std::map<int, double>& ligatureHarfBuzzTimes() {
    // Built on first use and kept until the program ends, which is how a result outlives the
    // benchmark function that measured it.
    static std::map<int, double> times;
    return times;
}

struct HbFont {
    hb_blob_t* blob;
    hb_face_t* face;
    hb_font_t* font;
    // Members are initialised in the order of their declaration, so blob, face and font must stay
    // in that order: each is made from the one before.
    explicit HbFont(const char* path)
        : blob(hb_blob_create_from_file(path)), face(hb_face_create(blob, 0)), font(hb_font_create(face)) {}
    ~HbFont() {
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    uint16_t glyph(uint32_t codePoint) const {
        hb_codepoint_t g = 0;
        // A code point the font lacks gives glyph 0, and ids are cut to the 16 bits the ligature
        // table works with.
        return hb_font_get_nominal_glyph(font, codePoint, &g) ? static_cast<uint16_t>(g) : 0;
    }
};

uint16_t hbGlyph(void* context, uint32_t codePoint) {
    // The context must point to an HbFont; the benchmark passes the address of its local font,
    // which outlives the calls.
    return static_cast<const HbFont*>(context)->glyph(codePoint);
}

void BM_HarfBuzzCalt(benchmark::State& state) {
    const int fontIndex = static_cast<int>(state.range(0));
    HbFont font(kFonts[fontIndex]);
    hb_feature_t features[9];
    // A leading minus switches a feature off and a plus switches it on; several of these would
    // otherwise be applied by default and add work that is not compared.
    const char* names[] = {"-liga", "-clig", "-dlig", "-kern", "-ccmp", "-locl", "-rlig", "-rclt", "+calt"};
    for (int i = 0; i < 9; ++i)
        hb_feature_from_string(names[i], -1, &features[i]);
    hb_buffer_t* buffer = hb_buffer_create();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Shaping replaces the characters in the buffer by glyphs, so each iteration has to clear
        // it, add the text and guess script and direction again. Only the buffer object is reused.
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, kLine, -1, 0, -1);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font.font, buffer, features, 9);
        benchmark::DoNotOptimize(hb_buffer_get_glyph_infos(buffer, nullptr));
    }
    // The library may call this function several times while it looks for an iteration count;
    // assigning keeps just the last result.
    ligatureHarfBuzzTimes()[fontIndex] = nanosecondsPerIteration(start, state);
    hb_buffer_destroy(buffer);
    state.SetLabel(kFonts[fontIndex]);
}

void BM_ApplyLigatures(benchmark::State& state) {
    const int fontIndex = static_cast<int>(state.range(0));
    HbFont font(kFonts[fontIndex]);
    const std::vector<uint8_t> gsub = fonttest::fontTable(fonttest::readFileBytes(kFonts[fontIndex]), "GSUB");
    qz::LigatureTable table;
    qz::buildLigatureTable(table, gsub.data(), gsub.size());
    if (!table.usable()) {
        state.SkipWithError("no ligature table (missing font package?)");
        return;
    }
    std::vector<qz::LigatureSpan> spans;
    spans.reserve(64);
    // One application before the clock starts, so that first-use costs and growth of the span
    // vector stay out of the loop.
    qz::applyLigatures(table, kLine, hbGlyph, &font, spans);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        qz::applyLigatures(table, kLine, hbGlyph, &font, spans);
        benchmark::DoNotOptimize(spans.data());
    }
    const double ours = nanosecondsPerIteration(start, state);
    // The entry is missing when a filter left the HarfBuzz run out, and then no ratio is reported.
    // As an example, 500 ns against 2000 ns gives 0.25.
    if (const auto hb = ligatureHarfBuzzTimes().find(fontIndex);
        hb != ligatureHarfBuzzTimes().end() && hb->second > 0)
        state.counters["x_harfbuzz"] = ours / hb->second;
    state.counters["spans"] = static_cast<double>(spans.size());
    state.SetLabel(kFonts[fontIndex]);
}

void BM_BuildLigatureTable(benchmark::State& state) {
    const char* path = kFonts[state.range(0)];
    const std::vector<uint8_t> gsub = fonttest::fontTable(fonttest::readFileBytes(path), "GSUB");
    int64_t peak = 0;
    size_t tableBytes = 0;
    for (auto _ : state) {
        // Declared before the table, so it covers every allocation of the build and is destroyed
        // after the table. The font bytes were read outside the loop and do not count.
        qz::test::ScopedPeakHeap heap;
        qz::LigatureTable table;
        qz::buildLigatureTable(table, gsub.data(), gsub.size());
        peak = std::max(peak, heap.peakBytes());
        // Counts the elements in use, not the capacity of the vectors, so it can be lower than
        // what the heap holds.
        tableBytes = table.nodes.size() * sizeof(qz::LigatureNode) +
                     table.edges.size() * sizeof(qz::LigatureEdge) +
                     table.rules.size() * sizeof(qz::LigatureRule) + table.outputs.size() * 2 +
                     table.lookups.size() * sizeof(qz::LigatureLookup) + table.glyphLookups.size() * 4 +
                     table.glyphIndex.size() * sizeof(qz::LigatureGlyphEntry);
    }
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["table_bytes"] = static_cast<double>(tableBytes);
    state.SetLabel(path);
}

} // namespace

// The order of these lines matters: each HarfBuzz run must come before the ligature run with the
// same argument, which otherwise finds no time to divide by.
BENCHMARK(BM_HarfBuzzCalt)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyLigatures)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HarfBuzzCalt)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyLigatures)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildLigatureTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
