// Image and glyph quads: runs, atlas and texture coordinates, nine-slices, mirroring, glyph baking and
// atlas pressure.
#include "qz/graphics/render/TextureAtlas.h"
#include "qz/graphics/render/tests/ExecutorTestSupport.h"
#include "qz/text/testing/BoxFace.h"

#include <gtest/gtest.h>

namespace {

using executor_test::ExecutorFixture;
using pmw::DrawBatch;
using qz::reference::BoxFace;

// Records image and glyph draws, executes a frame and checks the vertices and batches that come
// out. The usual path is record(), frame(), then batches() and the helpers that unpack colours,
// positions and texture coordinates, four vertices to a quad. What was recorded stays in the list,
// so a further frame() draws it again, and a test that wants other content clears the list first.
// The glyph fixtures add a font source that counts its renders and an atlas small enough to
// overflow.
constexpr uint32_t kRed = 0xFF0000FFu;
// Colours are packed with alpha in the top byte and red in the lowest, so this is opaque blue.
constexpr uint32_t kBlue = 0xFFFF0000u;

class ExecuteQuads : public ExecutorFixture {
protected:
    // Adds an unpadded image to the atlas. A failed add is reported here, so it does not surface
    // later as a quad that is merely missing.
    uint16_t atlasImage(uint32_t w, uint32_t h) {
        const qz::TextureAtlas::Placement p = context->atlas->add(w, h, 0, 1, 0);
        EXPECT_NE(p.handle, qz::TextureAtlas::kNone);
        return p.handle;
    }
    // Colours of consecutive quads of a batch.
    std::vector<uint32_t> quadColors(const DrawBatch& b) const {
        std::vector<uint32_t> colors = colorsOf(b), out;
        // Colours are stored per vertex; the first of each four stands for the quad.
        for (size_t i = 0; i < colors.size(); i += 4)
            out.push_back(colors[i]);
        return out;
    }
};

TEST_F(ExecuteQuads, StaleAtlasImageAddsNothingButTheRestOfTheRunDraws) {
    const uint16_t a = atlasImage(8, 8), b = atlasImage(8, 8), c = atlasImage(8, 8);
    // Removed after its handle was taken, so the draw below uses a handle that no longer names an
    // entry.
    context->atlas->remove(c);
    record([&](qz::DrawList& d) {
        d.drawImage(a, 0, 0, 8, 8, kRed, 0);
        d.drawImage(b, 10, 0, 8, 8, kRed, 0);
        d.drawImage(c, 20, 0, 8, 8, kRed, 0);
        d.drawImage(0x8000 | a, 30, 0, 8, 8, kRed, 0); // a foreign handle is missing as well
    });
    frame();
    ASSERT_EQ(batches().size(), 1u);
    // Two quads of four vertices, from a and b. The two bad handles neither end the batch nor
    // leave empty quads in it.
    EXPECT_EQ(batches()[0].vertexCount, 8u);
    EXPECT_EQ(batches()[0].resource, context->currentAtlasTexture());
}

TEST_F(ExecuteQuads, EachColourMakesItsOwnRunAndGlobalAlphaScalesIt) {
    const uint16_t texture = context->createTexture(16, 16, 0, 1, nullptr);
    // An image word with 0xFFFF in its lower half names no atlas entry; the upper half then holds
    // the handle of a plain texture. Texture 3 would give 0x0003FFFF.
    const uint32_t image = 0xFFFFu | (uint32_t(texture) << 16);
    record([&](qz::DrawList& d) {
        d.multiplyAlpha(0.5f);
        d.drawImage(image, 0, 0, 8, 8, kRed, 0);
        d.drawImage(image, 0, 0, 8, 8, kRed, 0);
        d.drawImage(image, 0, 0, 8, 8, kBlue, 0);
        d.drawImage(image, 0, 0, 8, 8, 0x00FFFFFFu, 0); // transparent: dropped
    });
    frame();
    ASSERT_EQ(batches().size(), 1u);
    EXPECT_EQ(batches()[0].resource, texture);
    // Half of alpha 255 rounds to 0x80 while the colour bytes stay as they were. The change of
    // colour starts a new run but not a new batch.
    const std::vector<uint32_t> expected = {0x800000FFu, 0x800000FFu, 0x80FF0000u};
    EXPECT_EQ(quadColors(batches()[0]), expected);
}

TEST_F(ExecuteQuads, TextureCoordinatesFollowTheCommandAndTheMirrorFlags) {
    const uint16_t texture = context->createTexture(20, 10, 0, 1, nullptr);
    const uint32_t image = 0xFFFFu | (uint32_t(texture) << 16);
    struct Case {
        uint32_t flags;
        float u0, v0, u1, v1;
    };
    // The region starts at 5, 2 and measures 10 x 4 in a 20 x 10 texture: u goes from 5 / 20 =
    // 0.25 to 15 / 20 = 0.75, v from 2 / 10 = 0.2 to 6 / 10 = 0.6. Each mirror flag swaps the two
    // ends of its own axis.
    const Case cases[] = {{0, 0.25f, 0.2f, 0.75f, 0.6f},
                          {pmw::kImageMirrorX, 0.75f, 0.2f, 0.25f, 0.6f},
                          {pmw::kImageMirrorY, 0.25f, 0.6f, 0.75f, 0.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        context->clearList(list);
        record([&](qz::DrawList& d) { d.drawImageRegion(image, 0, 0, 30, 30, 5, 2, 10, 4, kRed, c.flags); });
        frame();
        ASSERT_EQ(batches().size(), 1u);
        const std::vector<float> uv = uvsOf(batches()[0]);
        // Entries 0 and 1 belong to the first corner, 4 and 5 to the third, which is the one
        // diagonally opposite.
        EXPECT_FLOAT_EQ(uv[0], c.u0);
        EXPECT_FLOAT_EQ(uv[1], c.v0);
        EXPECT_FLOAT_EQ(uv[4], c.u1);
        EXPECT_FLOAT_EQ(uv[5], c.v1);
        const std::vector<float> p = positionsOf(batches()[0]);
        EXPECT_FLOAT_EQ(p[0], 0.0f); // mirroring swaps coordinates, not corners
        EXPECT_FLOAT_EQ(p[4], 30.0f);
    }
}

TEST_F(ExecuteQuads, NineSlicePiecesDependOnTheDestinationSize) {
    const uint16_t texture = context->createTexture(30, 30, 0, 1, nullptr);
    const uint32_t image = 0xFFFFu | (uint32_t(texture) << 16);
    struct Case {
        const char* name;
        float w, h;
        bool borderOnly;
        uint32_t quads;
    };
    // The insets take 8 + 8 = 16 along each axis. At 60 a middle part remains, giving 3 x 3
    // pieces, or 8 when the centre is left out. At 10 there is no middle, which leaves 2 x 3 = 6
    // pieces for one short axis and 2 x 2 = 4 for both.
    const Case cases[] = {{"wide and tall", 60, 60, false, 9},
                          {"border only", 60, 60, true, 8},
                          {"narrower than the insets", 10, 60, false, 6},
                          {"lower than the insets", 60, 10, false, 6},
                          {"both", 10, 10, false, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context->clearList(list);
        record([&](qz::DrawList& d) {
            if (c.borderOnly)
                d.drawImageNineSliceBorder(image, 0, 0, c.w, c.h, 8, 8, 8, 8, kRed, 0);
            else
                d.drawImageNineSlice(image, 0, 0, c.w, c.h, 8, 8, 8, 8, kRed, 0);
        });
        frame();
        ASSERT_EQ(batches().size(), 1u);
        EXPECT_EQ(batches()[0].vertexCount, 4 * c.quads);
        // Insets clamp to half the destination: the pieces tile it exactly.
        const std::vector<float> p = positionsOf(batches()[0]);
        float area = 0;
        // Each quad has 8 floats, and its area follows from two opposite corners. For the border
        // of 60 x 60 the sum must be 3600 - 44 * 44 = 1664.
        for (size_t i = 0; i < p.size(); i += 8)
            area += (p[i + 4] - p[i]) * (p[i + 5] - p[i + 1]);
        EXPECT_FLOAT_EQ(area, c.borderOnly ? c.w * c.h - (c.w - 16) * (c.h - 16) : c.w * c.h);
    }
}

TEST_F(ExecuteQuads, AtlasImageIsPaddedOnlyWhereItIsNotEnlarged) {
    // The third argument asks for 2 texels of padding around the image.
    const qz::TextureAtlas::Placement placed = context->atlas->add(10, 10, 2, 1, 0);
    record([&](qz::DrawList& d) {
        d.drawImage(placed.handle, 100, 100, 10, 40, kRed, 0); // same width, taller
    });
    frame();
    ASSERT_EQ(batches().size(), 1u);
    const std::vector<float> p = positionsOf(batches()[0]);
    // Drawn at its own width, the quad grows by the padding on both sides, from 100..110 to
    // 98..112. The height is enlarged from 10 to 40, so there it keeps to 100..140.
    EXPECT_FLOAT_EQ(p[0], 98.0f);
    EXPECT_FLOAT_EQ(p[4], 112.0f);
    EXPECT_FLOAT_EQ(p[1], 100.0f);
    EXPECT_FLOAT_EQ(p[5], 140.0f);
}

class ExecuteGlyphs : public ExecuteQuads {
protected:
    // Places the glyphs 12 units apart, starting from 10, 50. The placements may be a local vector
    // because recording copies them into the list.
    void drawRun(qz::Font* font, std::vector<uint16_t> glyphs, uint32_t color = kRed) {
        std::vector<pmw::GlyphPlacement> placements;
        for (size_t i = 0; i < glyphs.size(); ++i)
            placements.push_back({float(i) * 12.0f, glyphs[i], 0});
        record([&](qz::DrawList& d) {
            d.drawGlyphs(10, 50, font, placements.data(), uint32_t(placements.size()), color);
        });
    }
    BoxFace face;
};

TEST_F(ExecuteGlyphs, ColourGlyphBetweenTwoOrdinaryOnesMakesThreeRuns) {
    drawRun(face.font(16, false), {1, BoxFace::kColorGlyphs, 2});
    frame();
    ASSERT_EQ(batches().size(), 1u);
    // The colour glyph is drawn in white so that its own colours come through untinted. The colour
    // changes split the line into three runs that still share one batch.
    const std::vector<uint32_t> expected = {kRed, 0xFFFFFFFFu, kRed};
    EXPECT_EQ(quadColors(batches()[0]), expected);
    EXPECT_EQ(face.renders(), 3u);
    // Baked once: the next frame draws from the atlas.
    frame();
    EXPECT_EQ(face.renders(), 3u);
    EXPECT_EQ(batches()[0].vertexCount, 12u);
}

TEST_F(ExecuteGlyphs, GlyphsThatCannotBeDrawnAreMarkedAndSkipped) {
    qz::Font* font = face.font(16, false);
    // The first glyph cannot be rendered and the second index has no glyph behind it, so only
    // glyph 3 yields a quad.
    drawRun(font, {BoxFace::kUndrawableGlyph, 0xFFFF, 3});
    frame();
    ASSERT_EQ(batches().size(), 1u);
    EXPECT_EQ(batches()[0].vertexCount, 4u);
    // The mark stays on the glyph, so the reason it draws nothing can be read from its state.
    EXPECT_EQ(font->glyph(BoxFace::kUndrawableGlyph)->state & qz::FontGlyph::kEmpty, qz::FontGlyph::kEmpty);
}

TEST_F(ExecuteGlyphs, AsynchronousGlyphsWaitOrBorrowABakedSizeScaled) {
    qz::reference::BoxFont* small = face.font(8, false);
    // The second argument makes this font bake asynchronously: a frame only queues its missing
    // glyphs, and they appear after completeBakes.
    qz::reference::BoxFont* large = face.font(16, true);
    drawRun(large, {4, 5});
    frame();
    EXPECT_TRUE(batches().empty());
    EXPECT_EQ(large->pending().size(), 2u);
    // Glyph 4 baked at size 8 stands in for size 16 at twice its size.
    context->clearList(list);
    // The small font's run comes first, so its glyph 4 is already baked when the large font looks
    // for a substitute. Glyph 5 has no baked size anywhere and is left out.
    drawRun(small, {4});
    drawRun(large, {4, 5});
    frame();
    ASSERT_EQ(batches().size(), 1u);
    const std::vector<float> p = positionsOf(batches()[0]);
    ASSERT_EQ(p.size(), 16u);
    EXPECT_FLOAT_EQ(p[12] - p[8], 2.0f * (p[4] - p[0]));
    EXPECT_EQ(large->completeBakes(*context->atlas), 2u);
    frame();
    // With both large glyphs baked, the frame has 1 + 2 = 3 quads.
    EXPECT_EQ(batches()[0].vertexCount, 12u);
}

class ExecuteGlyphPressure : public ExecuteGlyphs {
protected:
    // An atlas of 64 x 64 has room for only a few of the 20 x 40 glyph boxes used below.
    void adjust(pmw::ContextConfig& config) override { config.atlasSide = 64; }
};

TEST_F(ExecuteGlyphPressure, FullAtlasRendersWhatWasDrawnMakesRoomAndGivesUpAfterThreeResets) {
    // The limit is set before the callbacks are handed over again, and it equals the current side,
    // so a full atlas has no larger size to move to.
    renderer.maxSize = 64; // the atlas cannot grow
    context->setRendererCallbacks(renderer.callbacks());
    std::vector<uint16_t> glyphs;
    for (uint16_t g = 0; g < 40; ++g)
        glyphs.push_back(g * 3); // all 20 x 40 boxes
    qz::reference::BoxFont* font = face.font(40, false);
    drawRun(font, glyphs);
    // The frame's renders are counted as a difference, which keeps any earlier ones out of the
    // check.
    const int rendersBefore = renderer.renders;
    frame();
    // Each time the atlas fills up, what has been collected so far is rendered before its glyphs
    // are thrown out, because those quads still refer to them. After three such rounds the rest is
    // skipped, and the last glyph is left without an atlas entry.
    EXPECT_EQ(renderer.renders - rendersBefore, 3);
    EXPECT_EQ(context->atlasResets, 4u);
    EXPECT_EQ(font->glyph(glyphs.back())->atlasEntry, qz::TextureAtlas::kNone);
    // The glyphs skipped for pressure are tried again the next frame.
    frame();
    EXPECT_GT(renderer.renders - rendersBefore, 3);
}

} // namespace
