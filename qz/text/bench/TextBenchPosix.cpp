// Glyph baking against FreeType and text measuring against HarfBuzz, on Roboto Regular, plus the warm
// line-breaking and draw-text loops.
#include "jx/Arena.h"
#include "jx/Hash.h"
#include "qz/base/FileSystem.h"
#include "qz/base/MemoryFileSystem.h"
#include "qz/base/ThreadState.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DefaultAllocator.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/text/FontRendererSTB.h"
#include "qz/text/TextLayout.h"
#include "qz/text/TextMeasure.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// All benchmarks read one copy of the font bytes, which StbFont mounts as a file in memory and
// FreeType and HarfBuzz take directly. The two baking runs rasterise the same 94 characters at the
// same sizes and count glyphs, while the text runs process one paragraph and count its bytes, so
// items per second can be compared within each group. Runs that depend on warm caches make one
// pass before their loop.
const char* const kRoboto = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";

const std::string kParagraph =
    "The quick brown fox jumps over the lazy dog while the compressor's attack and release settle the "
    "bus. Threshold -18 dB, ratio 4:1, knee 6 dB; makeup gain follows the detector. Every label, "
    "tooltip and readout of the editor is measured like this line, again and again, frame after frame, "
    "so measuring must cost a few nanoseconds per character and never touch the heap.";

std::vector<uint8_t>& robotoBytes() {
    // The lambda runs once, on the first call. A missing file leaves an empty vector instead of an
    // error, and the benchmarks notice it when no face can be made from it.
    static std::vector<uint8_t> bytes = [] {
        std::ifstream in(kRoboto, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// A Roboto face of the TrueType renderer at one size.
struct StbFont {
    explicit StbFont(float px) {
        auto memory = std::make_unique<qz::MemoryFileSystem>();
        memory->addFile("/roboto.ttf", robotoBytes().data(), robotoBytes().size());
        files.mount(std::move(memory), jx::hashId("bench"));
        const uint32_t spec = 0x2A5 | 1u << 11;
        face.reset(renderer.loadFaceFile("/roboto.ttf", 0, &spec));
        // Without a face the font stays null, which is what callers test before they use anything
        // else here.
        if (face) font = renderer.createFont(face.get(), px);
    }
    // The order of these members matters: the renderer holds a pointer to files, and destruction
    // runs backwards, so the face goes first, then the renderer, then the files. The font is a
    // plain pointer that this struct does not delete.
    qz::FileSystem files;
    qz::FontRendererSTB renderer{&files};
    std::unique_ptr<qz::Face> face;
    qz::Font* font = nullptr;
};

void BM_BakeTrueType(benchmark::State& state) {
    StbFont stb(float(state.range(0)));
    if (!stb.font) return state.SkipWithError("Roboto missing: run scripts/setup.sh");
    std::vector<qz::GlyphHandle> handles;
    // Code points 33 to 126 are the 94 visible ASCII characters. Their handles are looked up here
    // so that the loop times rasterising alone.
    for (uint32_t cp = 33; cp < 127; ++cp)
        handles.push_back(stb.face->handleFor(cp));
    for (auto _ : state) {
        for (qz::GlyphHandle h : handles) {
            // A new record and result for each glyph, so that nothing from an earlier bake can
            // shorten this one.
            qz::FontGlyph record;
            qz::AsyncGlyphResult out;
            benchmark::DoNotOptimize(stb.face->renderGlyph(stb.font, out, record, stb.face->glyphs[h]));
        }
    }
    // One iteration bakes the whole set, so 1000 iterations count as 94,000 items.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(handles.size()));
}
BENCHMARK(BM_BakeTrueType)->Arg(12)->Arg(18)->Arg(48);

void BM_BakeFreeType(benchmark::State& state) {
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library)) return state.SkipWithError("FreeType init");
    // FreeType does not copy the bytes, so they must outlive the face; the static vector does.
    if (FT_New_Memory_Face(library, robotoBytes().data(), FT_Long(robotoBytes().size()), 0, &face))
        return state.SkipWithError("Roboto missing: run scripts/setup.sh");
    // A width of 0 means the same as the height.
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(state.range(0)));
    std::vector<FT_UInt> glyphs;
    // As in the TrueType run, indices are resolved before the loop.
    for (uint32_t cp = 33; cp < 127; ++cp)
        glyphs.push_back(FT_Get_Char_Index(face, cp));
    for (auto _ : state) {
        for (FT_UInt g : glyphs)
            benchmark::DoNotOptimize(FT_Load_Glyph(face, g, FT_LOAD_NO_HINTING | FT_LOAD_RENDER));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(glyphs.size()));
    // The face belongs to the library and has to be released before it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_BakeFreeType)->Arg(12)->Arg(18)->Arg(48);

void BM_MeasureText(benchmark::State& state) {
    StbFont stb(18.0f);
    if (!stb.font) return state.SkipWithError("Roboto missing: run scripts/setup.sh");
    qz::TextDrawParams params(stb.font);
    benchmark::DoNotOptimize(qz::measureText(params, kParagraph)); // warm the glyph caches
    for (auto _ : state)
        benchmark::DoNotOptimize(qz::measureText(params, kParagraph));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParagraph.size()));
    // Initialised again with a null font while the font of stb still exists.
    params.init(nullptr, 0, 0);
}
BENCHMARK(BM_MeasureText);

void BM_HarfBuzzShape(benchmark::State& state) {
    hb_blob_t* blob =
        hb_blob_create(reinterpret_cast<const char*>(robotoBytes().data()), unsigned(robotoBytes().size()),
                       HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    // Sets 1152 units per em, which is 18 pixels in 64ths, the size the TrueType runs use. An
    // advance of 576 is then 9 pixels.
    hb_font_set_scale(font, 18 * 64, 18 * 64);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_feature_t features[2];
    hb_feature_from_string("-liga", -1, &features[0]);
    hb_feature_from_string("-kern", -1, &features[1]);
    for (auto _ : state) {
        // The buffer holds glyphs after shaping, so the text must be put in anew each time.
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, kParagraph.data(), int(kParagraph.size()), 0, -1);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, features, 2);
        unsigned count = 0;
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        int64_t advance = 0;
        // Adding up the advances gives the width of the line, so this run ends with a measurement
        // and not just with shaped glyphs.
        for (unsigned i = 0; i < count; ++i)
            advance += positions[i].x_advance;
        benchmark::DoNotOptimize(advance);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParagraph.size()));
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}
BENCHMARK(BM_HarfBuzzShape);

void BM_BreakLines(benchmark::State& state) {
    StbFont stb(18.0f);
    if (!stb.font) return state.SkipWithError("Roboto missing: run scripts/setup.sh");
    qz::TextDrawParams params(stb.font);
    qz::TextRow rows[64];
    // An untimed first pass with the same arguments: rows up to 200 wide, and room for at most 64
    // of them.
    benchmark::DoNotOptimize(qz::breakTextLines(params, kParagraph, 200.0f, rows, 64));
    for (auto _ : state)
        benchmark::DoNotOptimize(qz::breakTextLines(params, kParagraph, 200.0f, rows, 64));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParagraph.size()));
    params.init(nullptr, 0, 0);
}
BENCHMARK(BM_BreakLines);

void BM_DrawText(benchmark::State& state) {
    StbFont stb(18.0f);
    if (!stb.font) return state.SkipWithError("Roboto missing: run scripts/setup.sh");
    pmw::Context* context = pmw::Context::create(&pmw::DefaultAllocator::instance(), nullptr);
    // The context is set for this thread before the list is made from its handle, and the inner
    // block makes sure that list and params are gone before it is unset and destroyed.
    qz::setThreadRenderContext(context);
    const uint16_t handle = context->createList(0);
    {
        qz::DrawList list(handle);
        qz::TextDrawParams params(stb.font);
        qz::drawText(list, params, 0, 0, kParagraph); // warm caches, arena and list storage
        list.clear();
        for (auto _ : state) {
            qz::drawText(list, params, 0, 0, kParagraph);
            // Emptied after each drawing, so the list does not grow with the number of iterations.
            list.clear();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParagraph.size()));
        params.init(nullptr, 0, 0);
    }
    qz::setThreadRenderContext(nullptr);
    pmw::Context::destroy(context);
}
BENCHMARK(BM_DrawText);

} // namespace
