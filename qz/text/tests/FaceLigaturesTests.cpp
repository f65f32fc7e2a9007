// A face's ligature request on hand-built "GSUB" bytes: the states it passes, the table built on the
// pool and installed on this thread, the ranges it reports (fallback glyphs match nothing), faces
// deleted while their table builds, and the shaped layout keeping the reported ranges whole.
#include "GsubBytes.h"

#include "qz/base/ThreadQueue.h"
#include "qz/core/ToolkitContext.h"
#include "qz/text/FontRendererI.h"
#include "qz/text/GlyphBaking.h"
#include "qz/text/LigatureTable.h"
#include "qz/text/TextLayout.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <new>
#include <thread>

using namespace qz;
using namespace gsubtest;

namespace {

using qz::test::allocationsDuring;

// Glyph ids are the code points, unless `fallbacks` names the glyph (and its face index) for one.
class GsubRenderer final : public FontRendererI {
public:
    std::vector<uint8_t> gsub;
    bool hasTable = true;
    int tableCalls = 0;
    std::map<uint32_t, FaceGlyph> fallbacks;
    std::map<std::pair<uint16_t, uint16_t>, int32_t> pairs;

    Face* loadFaceFile(std::string_view, int32_t, const uint32_t*) override { return nullptr; }
    Face* loadSystemFace(std::string_view, const uint32_t*) override { return nullptr; }
    Font* createFont(Face* face, float px) override {
        Font* font = new Font(face, px);
        font->scale = px / 1000.0f;
        font->ascent = px * 0.8f;
        font->descent = -px * 0.2f;
        font->lineHeight = px;
        font->hasKerning = face->hasKerning;
        face->addFont(font);
        return font;
    }
    bool rasterizeGlyph(Font*, AsyncGlyphResult&, FontGlyph&, const FaceGlyphRecord&) override {
        return false;
    }
    FaceGlyph glyphIndex(Face*, uint32_t cp) override {
        const auto found = fallbacks.find(cp);
        if (found != fallbacks.end()) return found->second;
        return FaceGlyph{uint16_t(cp < 0x10000 ? cp : 0), 0};
    }
    bool getFontTable(Face*, uint32_t tag, std::vector<uint8_t>& out) override {
        ++tableCalls;
        if (!hasTable || tag != 0x47535542) return false;
        out = gsub;
        return true;
    }
    bool glyphMetrics(Face*, FaceGlyphRecord& record) override {
        record.advance = (record.advance & FaceGlyphRecord::kWhitespaceBit) | 500;
        return true;
    }
    int32_t kerning(Face*, FaceGlyph left, FaceGlyph right) override {
        const auto found = pairs.find({left.id, right.id});
        return found == pairs.end() ? 0 : found->second;
    }
};

BlobPtr glyphs(const char* text) {
    std::vector<uint16_t> g;
    for (const char* c = text; *c; ++c)
        g.push_back(uint8_t(*c));
    return coverage1(g);
}

// "a" followed by "b" becomes "A".
std::vector<uint8_t> aBeforeB() {
    return calt({lookup(1, {single2(glyphs("a"), {'A'})}),
                 lookup(6, {chain3({}, {glyphs("a")}, {glyphs("b")}, {{0, 0}})})},
                {1});
}

using Ranges = std::vector<std::pair<int32_t, int32_t>>;

class FaceLigaturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        async::ThreadQueue::markThread();
        renderer.gsub = aBeforeB();
        face = std::make_unique<Face>(&renderer, &spec);
    }
    // Runs completions until the face's build is over (or ten seconds pass).
    static void settle(const Face& f) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (f.ligatureState == 1 && std::chrono::steady_clock::now() < deadline) {
            async::ThreadQueue::pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_NE(f.ligatureState, 1) << "the ligature build never completed";
    }
    // Pumps a while, so that completions of builds nobody waits for run and free their tables.
    static void drain() {
        for (int i = 0; i < 50; ++i) {
            async::ThreadQueue::pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    const uint32_t spec = 0x2A5 | 1u << 11;
    GsubRenderer renderer;
    std::unique_ptr<Face> face;
};

} // namespace

TEST_F(FaceLigaturesTest, RequestStatesAndTheirOutcome) {
    struct Case {
        const char* name;
        bool hasTable;
        std::vector<uint8_t> gsub;
        uint8_t atOnce;
        uint8_t settled;
    };
    const std::vector<uint8_t> whole = aBeforeB();
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + 12);
    const Case cases[] = {
        {"no table access", false, whole, 255, 255},
        {"empty table", true, {}, 255, 255},
        {"no calt feature", true, serialize(gsub({{"liga", {0}}}, {lookup(1, {single1(glyphs("a"), 1)})})), 1,
         255},
        {"calt of single substitutions only", true, calt({lookup(1, {single1(glyphs("a"), 1)})}, {0}), 1,
         255},
        {"cut table", true, cut, 1, 255},
        {"usable calt", true, whole, 1, 2},
    };
    for (const Case& c : cases) {
        renderer.hasTable = c.hasTable;
        renderer.gsub = c.gsub;
        renderer.tableCalls = 0;
        Face f(&renderer, &spec);
        toolkitContext()->platform.extraFrames = 0;
        f.requestLigatures();
        EXPECT_EQ(f.ligatureState, c.atOnce) << c.name;
        EXPECT_EQ(pendingLigatureCount(), c.atOnce == 1 ? 1u : 0u) << c.name;
        settle(f);
        EXPECT_EQ(f.ligatureState, c.settled) << c.name;
        EXPECT_EQ(pendingLigatureCount(), 0u) << c.name;
        EXPECT_EQ(f.ligatureTable != nullptr, c.settled == 2) << c.name;
        // A ready table asks for one more frame to draw with it.
        EXPECT_EQ(toolkitContext()->platform.extraFrames, c.settled == 2 ? 1 : 0) << c.name;
        f.requestLigatures(); // a face asks once
        EXPECT_EQ(renderer.tableCalls, 1) << c.name;
        EXPECT_EQ(f.ligatureState, c.settled) << c.name;
    }
}

TEST_F(FaceLigaturesTest, RangesComeFromTheTableAndFallbackGlyphsMatchNothing) {
    // 'q' is drawn from a fallback font whose glyph has the id of this face's 'a'.
    renderer.fallbacks['q'] = FaceGlyph{'a', 1};
    renderer.fallbacks['r'] = FaceGlyph{'a', 0};
    Ranges out{{7, 9}};
    face->ligatureRanges("ab", out);
    EXPECT_TRUE(out.empty()); // not asked yet
    face->requestLigatures();
    face->ligatureRanges("ab", out);
    EXPECT_TRUE(out.empty()); // still building
    settle(*face);
    ASSERT_EQ(face->ligatureState, 2);

    struct Case {
        const char* text;
        Ranges ranges;
        std::vector<uint16_t> glyphs; // the run after the lookups
    };
    const Case cases[] = {
        {"ab", {{0, 2}}, {'A', 'b'}},
        {"xab", {{1, 3}}, {'x', 'A', 'b'}},
        {"\xC3\xA9"
         "ab",
         {{2, 4}},
         {0xE9, 'A', 'b'}},           // byte offsets behind a two-byte character
        {"qb", {}, {0, 'b'}},         // a fallback glyph is no glyph of this face
        {"rb", {{0, 2}}, {'A', 'b'}}, // the face's own glyph under another code point
        {"ba", {}, {'b', 'a'}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        face->ligatureRanges(c.text, out);
        EXPECT_EQ(out, c.ranges) << c.text;
        const std::vector<uint16_t> run(face->ligatureTable->glyphs.begin(),
                                        face->ligatureTable->glyphs.end());
        EXPECT_EQ(run, c.glyphs) << c.text;
    }
}

TEST_F(FaceLigaturesTest, AFaceDeletedWhileBuildingLeavesItsTableToTheCompletion) {
    void* storage = ::operator new(sizeof(Face));
    Face* old = new (storage) Face(&renderer, &spec);
    old->requestLigatures();
    ASSERT_EQ(old->ligatureState, 1);
    old->~Face();
    EXPECT_EQ(pendingLigatureCount(), 0u);

    // A new face at the same address asks for its own table; the old completion must not install one.
    renderer.gsub = calt({lookup(1, {single1(glyphs("a"), 1)})}, {0}); // builds no lookups
    Face* fresh = new (storage) Face(&renderer, &spec);
    fresh->requestLigatures();
    settle(*fresh);
    drain();
    EXPECT_EQ(fresh->ligatureState, 255);
    EXPECT_EQ(fresh->ligatureTable, nullptr);
    fresh->~Face();
    ::operator delete(storage);
    EXPECT_EQ(pendingLigatureCount(), 0u);
}

TEST_F(FaceLigaturesTest, ShapedLayoutKeepsLigatureRangesWhole) {
    renderer.pairs[{'x', 'a'}] = -200; // -4 px at 20 px
    face->hasKerning = 1;
    Font* font = renderer.createFont(face.get(), 20.0f);
    TextDrawParams params;
    params.initFromFont(font);
    params.flags = TextDrawParams::kBaseline;
    jx::Arena arena;
    const auto xsOf = [&](uint8_t shaping) {
        params.shaping = shaping;
        GlyphVector v(&arena);
        int32_t map[4] = {};
        layoutTextShaped(v, params, 0.0f, "xab", map, nullptr, 0);
        std::vector<float> xs;
        for (uint32_t i = 0; i < v.size(); ++i)
            xs.push_back(v[i].x);
        return xs;
    };
    const std::vector<float> plain = xsOf(0);
    EXPECT_EQ(plain, (std::vector<float>{0, 6, 16}));
    EXPECT_EQ(xsOf(2), plain); // no table yet
    face->requestLigatures();
    settle(*face);
    ASSERT_EQ(face->ligatureState, 2);
    // "ab" is one range laid out on its own: no kerning reaches into it from the 'x' before.
    EXPECT_EQ(xsOf(2), (std::vector<float>{0, 10, 20}));
    EXPECT_EQ(xsOf(1), plain); // ligatures only in mode 2
    params.init(nullptr, 0, 0);
}

TEST_F(FaceLigaturesTest, WarmRangesAndShapedLayoutAllocateNothing) {
    face->requestLigatures();
    settle(*face);
    ASSERT_EQ(face->ligatureState, 2);
    Font* font = renderer.createFont(face.get(), 20.0f);
    TextDrawParams params;
    params.initFromFont(font);
    params.shaping = 2;
    std::string text;
    for (int i = 0; i < 42; ++i)
        text += "xab";
    std::vector<int32_t> map(text.size() + 1);
    Ranges ranges;
    jx::Arena arena;
    const auto shapeAll = [&] {
        face->ligatureRanges(text, ranges);
        GlyphVector run(&arena);
        layoutTextShaped(run, params, 0.0f, text, map.data(), nullptr, 0);
    };
    shapeAll(); // grows the reused lists once
    EXPECT_EQ(allocationsDuring(shapeAll), 0u);
    EXPECT_EQ(ranges.size(), 42u); // the rules did run
    params.init(nullptr, 0, 0);
}
