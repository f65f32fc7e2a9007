// Cluster shaping through DirectWrite under wine, with the installed DejaVu Sans as a system face.
#include "DirectWriteTestSupport.h"

#include "qz/text/ClusterShaping.h"
#include "qz/text/TextLayout.h"
#include "qz/text/win32/ClusterShapingDWrite.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>

using namespace qz;
using namespace qz::testing;

namespace {

const std::string kEWithAcute = "e\xCC\x81"; // U+0065 U+0301

// The DirectWrite engine, counted.
class CountingEngine final : public ClusterLayoutEngine {
public:
    // Counts the layouts that really reach DirectWrite. shapeCluster() calls the engine just when
    // its cache cannot answer, so an unchanged `calls` in the tests below means a replay.
    explicit CountingEngine(FontRendererDirectWrite& renderer) : inner(renderer) {}
    Result layOut(const TextDrawParams& params, const char16_t* units, int32_t count,
                  GlyphRowCollector& collector, float& width) override {
        ++calls;
        return inner.layOut(params, units, count, collector, width);
    }
    DWriteClusterEngine inner;
    int calls = 0;
};

class DirectWriteShaping : public DirectWriteFixture {
protected:
    void SetUp() override {
        DirectWriteFixture::SetUp();
        // The cluster cache and the kept text format are reached through free functions and
        // outlive one test, so both are emptied here and again in TearDown(). Every test shapes
        // the same letter or a variant of it, and a leftover entry would spoil the call counts.
        clusterCache().clear();
        releaseClusterTextFormat();
        face.reset(static_cast<FaceDWrite*>(renderer->loadSystemFace("DejaVu Sans", &kRegularSpec)));
        ASSERT_TRUE(face) << "DejaVu Sans must be installed (fonts-dejavu-core)";
        font = renderer->createFont(face.get(), 20.0f);
        params.initFromFont(font);
        // The widths expected below are design units times scale, unrounded, so snapping must stay
        // off.
        params.pixelSnapping = 0;
    }
    void TearDown() override {
        // Order matters: the params let go of the font first, then the face goes, then the caches,
        // and the base class destroys the renderer last, since face and text format were made
        // through it.
        params.init(nullptr, 0, 0);
        face.reset();
        clusterCache().clear();
        releaseClusterTextFormat();
        DirectWriteFixture::TearDown();
    }
    // Pairs compare exactly, so two equal lists mean bit-for-bit the same positions, not just
    // close ones.
    static std::vector<std::pair<float, uint16_t>> placements(const GlyphVector& v) {
        std::vector<std::pair<float, uint16_t>> out;
        for (uint32_t i = 0; i < v.size(); ++i)
            out.emplace_back(v[i].x, v[i].glyph);
        return out;
    }

    std::unique_ptr<FaceDWrite> face;
    Font* font = nullptr;
    TextDrawParams params;
    jx::Arena arena;
};

} // namespace

TEST_F(DirectWriteShaping, ACombiningMarkClusterShapesOnceAndReplays) {
    CountingEngine engine(*renderer);
    GlyphVector first(&arena);
    // Three bytes of text need four entries, the last one for the end of the text. The -1 shows up
    // any entry that was not written.
    int32_t map[4] = {-1, -1, -1, -1};
    shapeCluster(engine, first, params, 5.0f, kEWithAcute, map, 4);
    ASSERT_GE(first.size(), 1u);
    EXPECT_EQ(engine.calls, 1);
    EXPECT_EQ(map[3], int32_t(first.size()));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(map[i] >= 0 && map[i] < int32_t(first.size())) << i;
    EXPECT_EQ(map[1], map[2]); // the two bytes of U+0301 belong to one glyph
    for (uint32_t i = 0; i < first.size(); ++i) {
        // A placed glyph is a handle into the face's records, not a glyph id of the font file, so
        // it is checked against the list before it is used as an index.
        ASSERT_LT(first[i].glyph, face->glyphs.size());
        EXPECT_EQ(face->glyphs[first[i].glyph].glyph.faceIndex, 0); // DejaVu has both characters
    }
    EXPECT_GE(font->glyphs.size(), face->glyphs.size());
    // The mark's advance is zero: the cluster is as wide as the letter.
    const uint16_t e = renderer->glyphIndex(face.get(), 'e').id;
    FaceGlyphRecord letter;
    letter.glyph = FaceGlyph{e, 0};
    renderer->glyphMetrics(face.get(), letter);
    // endX includes the start position, so the 5 px are taken off before comparing with the
    // letter's own advance.
    EXPECT_NEAR(first.endX - 5.0f, float(letter.advanceUnits()) * font->scale, 0.05f);

    GlyphVector second(&arena);
    int32_t again[4] = {};
    {
        // The counter lives just for the replay; the vectors compared afterwards allocate outside
        // its scope.
        test::ScopedAllocationCounter counter;
        shapeCluster(engine, second, params, 5.0f, kEWithAcute, again, 4);
        EXPECT_EQ(counter.allocations(), 0u); // no DirectWrite call and no heap
    }
    EXPECT_EQ(engine.calls, 1);
    EXPECT_EQ(placements(second), placements(first));
    EXPECT_EQ(second.endX, first.endX);
    EXPECT_EQ(std::vector<int32_t>(again, again + 4), std::vector<int32_t>(map, map + 4));
    // The product's entry point finds the same entry.
    GlyphVector third(&arena);
    shapeClusterDWrite(third, params, 5.0f, kEWithAcute, nullptr, 0);
    EXPECT_EQ(placements(third), placements(first));
}

// An entry shaped without a map cannot answer a caller who wants one, so the second call lays out
// again and the count goes from 1 to 2. The new entry holds the map, and the third call leaves the
// count at 2.
TEST_F(DirectWriteShaping, AMapRequestReshapesAnEntryMadeWithoutOne) {
    CountingEngine engine(*renderer);
    GlyphVector out(&arena);
    shapeCluster(engine, out, params, 0.0f, kEWithAcute, nullptr, 0);
    int32_t map[4];
    shapeCluster(engine, out, params, 0.0f, kEWithAcute, map, 4);
    EXPECT_EQ(engine.calls, 2);
    shapeCluster(engine, out, params, 0.0f, kEWithAcute, map, 4);
    EXPECT_EQ(engine.calls, 2);
}

TEST_F(DirectWriteShaping, OverFortyEightUnitsGivesNothing) {
    CountingEngine engine(*renderer);
    std::string text = "e";
    // One letter and 48 marks make 49 UTF-16 units, one over the limit. The engine is not called
    // and endX stays at the start position.
    for (int i = 0; i < 48; ++i)
        text += "\xCC\x81";
    GlyphVector out(&arena);
    shapeCluster(engine, out, params, 3.0f, text, nullptr, 0);
    EXPECT_EQ(out.size(), 0u);
    EXPECT_EQ(out.endX, 3.0f);
    EXPECT_EQ(engine.calls, 0);
}

TEST_F(DirectWriteShaping, ANewFontAtAFreedAddressMissesBothCaches) {
    CountingEngine engine(*renderer);
    GlyphVector small(&arena);
    shapeCluster(engine, small, params, 0.0f, kEWithAcute, nullptr, 0);
    ASSERT_EQ(engine.calls, 1);
    // Build a twice-as-large font in the freed font's memory.
    params.init(nullptr, 0, 0);
    // The slot is emptied before the destructor runs, so the face's list never points at a
    // destroyed font. addFont() below lists the new one.
    for (Face::FontEntry& entry : face->fonts)
        if (entry.font == font) entry.font = nullptr;
    Font* reused = font;
    reused->~Font();
    // Same address, other size: a cache that compared the font by pointer alone would take this
    // for the 20 px font and replay its positions.
    new (reused) Font(face.get(), 40.0f);
    // Constructing the font directly bypasses createFont(), so the scale has to be set here.
    reused->scale = 40.0f / face->designUnitsPerEm;
    face->addFont(reused);
    params.initFromFont(reused);
    params.pixelSnapping = 0;
    GlyphVector large(&arena);
    shapeCluster(engine, large, params, 0.0f, kEWithAcute, nullptr, 0);
    EXPECT_EQ(engine.calls, 2);
    // A text format kept for the old font would have laid the cluster out at 20 px.
    EXPECT_NEAR(large.endX, 2 * small.endX, 0.1f);
}

TEST_F(DirectWriteShaping, ShapedLayoutKeepsClustersWhole) {
    // Five bytes: 'x' at 0, the cluster at 1 to 3, 'y' at 4. The map has a sixth entry for the
    // end.
    const std::string text = "x" + kEWithAcute + "y";
    const int32_t n = int32_t(text.size());
    params.shaping = 1;
    GlyphVector shaped(&arena);
    std::vector<int32_t> map(size_t(n) + 1, -1);
    layoutTextShaped(shaped, params, 0.0f, text, map.data(), nullptr, 0);
    GlyphVector cluster(&arena);
    // The cluster shaped alone at 0 is the reference: inside the line it must show the same
    // glyphs, shifted by the advance of 'x'.
    shapeClusterDWrite(cluster, params, 0.0f, kEWithAcute, nullptr, 0);
    ASSERT_GE(cluster.size(), 1u);
    ASSERT_EQ(shaped.size(), cluster.size() + 2);
    const uint16_t x = face->handleFor('x'), y = face->handleFor('y');
    EXPECT_EQ(shaped[0].glyph, x);
    EXPECT_EQ(shaped[shaped.size() - 1].glyph, y);
    const float xAdvance = float(face->glyphs[x].advanceUnits()) * font->scale;
    for (uint32_t i = 0; i < cluster.size(); ++i) {
        EXPECT_EQ(shaped[i + 1].glyph, cluster[i].glyph);
        EXPECT_NEAR(shaped[i + 1].x, xAdvance + cluster[i].x, 0.01f);
    }
    EXPECT_EQ(map[0], 0);
    // Glyph 0 is the 'x', so the three cluster bytes may name glyphs 1 to cluster.size() and
    // nothing beyond.
    for (int32_t b = 1; b <= 3; ++b)
        EXPECT_TRUE(map[size_t(b)] >= 1 && map[size_t(b)] <= int32_t(cluster.size())) << b;
    EXPECT_EQ(map[4], int32_t(shaped.size()) - 1);
    EXPECT_EQ(map[5], int32_t(shaped.size()));
}
