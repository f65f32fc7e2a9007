// Text drawn through a real vector-graphics context: decoration lines as recorded commands, and a
// recorded drawText run whose execution gives every glyph an atlas entry of its font's size.
#include "FontTestSupport.h"
#include "TableRenderer.h"

#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/TextureAtlas.h"
#include "qz/graphics/render/tests/ExecutorTestSupport.h"
#include "qz/text/FontRendererSTB.h"
#include "qz/text/TextLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

using namespace qz;

namespace {

constexpr uint32_t kColor = 0xFF102030u;
constexpr uint32_t kAntiAliased = 0x10;

class TextDrawing : public executor_test::ExecutorFixture {
protected:
    // The commands `draw` records into a fresh list.
    std::string printed(const executor_test::Recorder& draw) {
        const uint16_t handle = makeList(draw);
        std::string text = pmw::printCommands(*context, handle);
        DrawList(handle).clear();
        return text;
    }
};

} // namespace

TEST_F(TextDrawing, DecorationLinesRecordTheirStyle) {
    struct Case {
        uint32_t style;
        float width, thickness;
        executor_test::Recorder expected; // the same line drawn by hand
    };
    const Case cases[] = {
        {0, 30, 2, [](DrawList& d) { d.fillRect(10, 20, 30, 2, kColor); }},
        // Double: two lines of max(0.4 t, 1), the second max(t - 2 r, 1) below the first one's end.
        {1, 30, 1,
         [](DrawList& d) {
             d.fillRect(10, 20, 30, 1, kColor);
             d.fillRect(10, 22, 30, 1, kColor);
         }},
        {1, 30, 5,
         [](DrawList& d) {
             d.fillRect(10, 20, 30, 2, kColor);
             d.fillRect(10, 23, 30, 2, kColor);
         }},
        // Dotted: round dashes of period 2 t, 40 % on; dashed: butt dashes of period 6 t, half on.
        {2, 30, 2,
         [](DrawList& d) {
             d.beginPath();
             d.moveTo(10, 21);
             d.lineTo(40, 21);
             d.strokeDashed(kColor, 2, 1 | 1 << 2 | kAntiAliased, pmw::DashRecord::make(4, 0.4f, 0));
         }},
        {3, 30, 2,
         [](DrawList& d) {
             d.beginPath();
             d.moveTo(10, 21);
             d.lineTo(40, 21);
             d.strokeDashed(kColor, 2, kAntiAliased, pmw::DashRecord::make(12, 0.5f, 0));
         }},
        // Wavy: segments of 3 t (the last one shorter), down to y + 2 t halfway and up to y - t at the end.
        {4, 10, 2,
         [](DrawList& d) {
             d.beginPath();
             d.moveTo(10, 21);
             d.lineTo(13, 24);
             d.lineTo(16, 18);
             d.lineTo(18, 24);
             d.lineTo(20, 18);
             d.stroke(kColor, 1, kAntiAliased);
         }},
        {5, 30, 2, [](DrawList&) {}},
        {4, 10, 0,
         [](DrawList& d) { // a zero thickness must not loop forever
             d.beginPath();
             d.moveTo(10, 20);
             d.stroke(kColor, 0, kAntiAliased);
         }},
    };
    for (const Case& c : cases) {
        const DecorationLine line{10, 20, c.width, c.thickness, kColor, c.style};
        EXPECT_EQ(printed([&](DrawList& d) { drawTextDecoration(d, line); }), printed(c.expected))
            << "style " << c.style << " thickness " << c.thickness;
    }
}

TEST_F(TextDrawing, RunDecorationsGoUnderThroughAndOverInThatOrder) {
    qz::testing::TableRenderer table;
    table.ids = {{'a', 10}, {'b', 11}, {' ', 3}};
    table.advances = {{10, 350}, {11, 500}, {3, 250}};
    const uint32_t spec = 0x2A5 | 1u << 11;
    Face face(&table, &spec);
    Font* font = table.createFont(&face, 20.0f); // ascent 16, descent -4
    TextDrawParams params;
    params.initFromFont(font);
    params.flags = TextDrawParams::kBaseline;
    params.color = kColor;
    params.decorationFlags = 0x2 | 0x4 | 0x8 | 1u << 4; // double lines
    jx::Arena arena;
    GlyphVector run(&arena);
    layoutText(run, params, 0.0f, "ab ");
    // Thickness round(20 / 18) = 1; the lines end where the trailing space starts (17 px).
    EXPECT_EQ(printed([&](DrawList& d) { drawTextDecorations(d, 5, 50, params, run); }),
              printed([](DrawList& d) {
                  d.fillRect(5, 53, 17, 1, kColor); // underline at the baseline minus 0.75 descent
                  d.fillRect(5, 55, 17, 1, kColor);
                  d.fillRect(5, 42, 17, 1, kColor); // line-through half the ascent up
                  d.fillRect(5, 44, 17, 1, kColor);
                  d.fillRect(5, 34, 17, 1, kColor); // overline at the ascent
                  d.fillRect(5, 36, 17, 1, kColor);
              }));
    params.decorationColor = 0xFF0000FFu; // its own colour once it has alpha
    params.decorationThickness = 3;
    params.decorationFlags = 0x2;
    EXPECT_EQ(printed([&](DrawList& d) { drawTextDecorations(d, 5, 50, params, run); }),
              printed([](DrawList& d) { d.fillRect(5, 53, 17, 3, 0xFF0000FFu); }));
    params.decorationFlags = 0;
    EXPECT_EQ(printed([&](DrawList& d) { drawTextDecorations(d, 5, 50, params, run); }), "");
    params.init(nullptr, 0, 0);
}

TEST_F(TextDrawing, ARecordedRunGetsAtlasEntriesOfItsFontsSizes) {
    qz::testing::StbRoboto roboto;
    std::unique_ptr<Face>& face = roboto.face;
    ASSERT_NE(face, nullptr);
    Font* small = roboto.stb.createFont(face.get(), 12.0f);
    Font* large = roboto.stb.createFont(face.get(), 36.0f);
    const std::string text = "Hello, glyphs!";
    record([&](DrawList& d) {
        for (Font* font : {small, large}) {
            TextDrawParams params;
            params.initFromFont(font);
            drawText(d, params, 4, 4 + font->lineHeight, text);
        }
    });
    for (Font* font : {small, large})
        for (uint32_t i = 0; i < font->glyphs.size(); ++i)
            EXPECT_EQ(font->glyphs[i].atlasEntry, 0xFFFF) << "recording rasterises nothing";

    frame();
    const TextureAtlas& atlas = *context->atlas;
    std::set<GlyphHandle> handles;
    for (char c : text)
        handles.insert(face->handleFor(uint8_t(c)));
    for (Font* font : {small, large}) {
        for (GlyphHandle h : handles) {
            const FontGlyph& g = font->glyphs[h];
            if (face->glyphs[h].isWhitespace()) { // laid out as no glyph: nothing to draw
                EXPECT_EQ(g.atlasEntry, 0xFFFF);
                continue;
            }
            // The same glyph rasterised directly at this font's size.
            FontGlyph probe;
            AsyncGlyphResult bitmap;
            ASSERT_TRUE(roboto.stb.rasterizeGlyph(font, bitmap, probe, face->glyphs[h]));
            ASSERT_NE(g.atlasEntry, 0xFFFF) << "glyph " << h << " at " << font->description.sizePixels();
            EXPECT_EQ(g.atlasGeneration, atlas.generation());
            EXPECT_TRUE(g.height & FontGlyph::kRenderedBit);
            const TextureAtlas::Entry* entry = atlas.entry(g.atlasEntry);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->width, bitmap.width);
            EXPECT_EQ(entry->height, bitmap.height);
            EXPECT_EQ(g.width & FontGlyph::kSizeMask, bitmap.width);
            EXPECT_EQ(g.xOffset, probe.xOffset);
            EXPECT_EQ(g.yOffset, probe.yOffset);
        }
    }
    // Each size has its own bitmap: the large 'H' is three times the small one, give or take a pixel.
    const GlyphHandle h = face->handleFor('H');
    const TextureAtlas::Entry* a = atlas.entry(small->glyphs[h].atlasEntry);
    const TextureAtlas::Entry* b = atlas.entry(large->glyphs[h].atlasEntry);
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(b->height, 3 * a->height, 2);
    EXPECT_NE(small->glyphs[h].atlasEntry, large->glyphs[h].atlasEntry);

    DrawList(list).clear(); // the list's uses of the fonts end before the face goes
    face.reset();
    EXPECT_EQ(atlas.liveCount(), 0); // deleting the fonts gave their entries back
}
