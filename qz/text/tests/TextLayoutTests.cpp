/*
 * Pins down where text layout puts glyph records, which glyph ids they carry, how bytes map to
 * records and where the pen ends. Glyph ids and advances come from small tables filled in by
 * SetUp, so the expected positions can be worked out by hand: an advance of 350 units is 350 * 20
 * / 1000 = 7 px. Within a test the shared params are changed between layouts, and a flag, spacing
 * or clip set for one layout stays in force for the next unless it is assigned again. The order of
 * statements therefore matters, and so does giving a new layout its own glyph vector.
 */
#include "TableFontFixture.h"

#include "qz/text/TextLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace qz;
using qz::testing::TableFontFixture;

namespace {

// At 20 px and 1000 units per em: 'a' 7 px, 'b' 10 px, space 5 px, tab glyph 3 px, 'e' with acute 8 px.
class TextLayoutTest : public TableFontFixture {
protected:
    void SetUp() override {
        // Code points without an entry, such as the 'x', plain 'e' and U+0301 used further down,
        // have no glyph id in this table.
        renderer.ids = {{'a', 10}, {'b', 11}, {' ', 3}, {'\t', 4}, {0xE9, 12}};
        renderer.advances = {{10, 350}, {11, 500}, {3, 250}, {4, 150}, {12, 400}};
        openFont();
        params.flags = TextDrawParams::kBaseline;
    }
    std::vector<float> xs(const GlyphVector& v) {
        std::vector<float> out;
        for (uint32_t i = 0; i < v.size(); ++i)
            out.push_back(v[i].x);
        return out;
    }

    // The glyph vectors hold a pointer to this arena, so it has to outlive them. As a fixture
    // member it does, because they are locals of the test bodies.
    jx::Arena arena;
};

} // namespace

TEST_F(TextLayoutTest, EmptyTextRecordsNothing) {
    GlyphVector v(&arena);
    // Range and map start with values that the expected result does not contain, so the checks
    // pass only if the layout really writes to them. The map holds one entry more than the text
    // has bytes, hence one entry for empty text.
    VisibleRange range{5, 5};
    int32_t map[1] = {-9};
    layoutTextRun(v, params, 12.5f, "", map, &range);
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.endX, 12.5f);
    EXPECT_EQ(range.first, -1);
    EXPECT_EQ(range.end, -1);
    EXPECT_EQ(map[0], 0);
}

TEST_F(TextLayoutTest, TabsGoToTheNextStop) {
    params.tabSize = 4; // stops every 20 px
    GlyphVector v(&arena);
    layoutText(v, params, 0.0f, "a\tb");
    // The 'a' ends at 7, where the tab's own record sits. The next multiple of 20 is 20, so 'b'
    // starts there and ends at 30.
    EXPECT_EQ(xs(v), (std::vector<float>{0, 7, 20}));
    EXPECT_EQ(v.endX, 30.0f);
    EXPECT_EQ(v[1].glyph, kNoGlyph); // the tab is whitespace

    params.tabOrigin = 3.0f; // stops count from 3 when that is left of the start
    GlyphVector shifted(&arena);
    layoutText(shifted, params, 5.0f, "a\tb");
    // The 'a' runs from 5 to 12, and the stops lie at 3, 23, 43, so the tab leads to 23 rather
    // than 20.
    EXPECT_EQ(xs(shifted), (std::vector<float>{5, 12, 23}));

    params.tabSize = 0; // an ordinary glyph
    GlyphVector plain(&arena);
    layoutText(plain, params, 0.0f, "a\tb");
    EXPECT_EQ(xs(plain), (std::vector<float>{0, 7, 10}));
}

TEST_F(TextLayoutTest, SnappingRoundsPensOrGlyphPositions) {
    params.letterSpacing = 0.3f;
    struct Case {
        uint32_t snapping;
        std::vector<float> x;
        float end;
    };
    // With snapping 2 the two 0.3 gaps vanish, so the run ends at 24. With 1 and 0 they add up in
    // the pen to 0.6.
    const Case cases[] = {
        {2, {0, 7, 17}, 24.0f},                    // every pen advance rounded
        {1, {0, 7, 18}, 7 + 0.3f + 10 + 0.3f + 7}, // glyph x rounded (17.6 to 18), pen keeps its fractions
        {0, {0, 7.3f, 17.6f}, 24.6f},
    };
    for (const Case& c : cases) {
        params.pixelSnapping = c.snapping;
        GlyphVector v(&arena);
        layoutText(v, params, 0.0f, "aba");
        ASSERT_EQ(v.size(), 3u);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_NEAR(v[i].x, c.x[i], 1e-4) << c.snapping << " glyph " << i;
        // Letter spacing goes between glyphs and not after the last one: 17.6 + 7 = 24.6, where a
        // trailing gap would give 24.9.
        EXPECT_NEAR(v.endX, c.end, 1e-4) << c.snapping;
    }
}

TEST_F(TextLayoutTest, KerningAndWordSpacing) {
    renderer.pairs[{10, 11}] = -100; // 'a' then 'b': -2 px
    // The pair is added after SetUp opened the font, so the face is told here that it has kerning.
    face->hasKerning = 1;
    GlyphVector kerned(&arena);
    layoutText(kerned, params, 0.0f, "ab");
    EXPECT_EQ(xs(kerned), (std::vector<float>{0, 5}));
    params.flags |= TextDrawParams::kNoKerning;
    GlyphVector unkerned(&arena);
    layoutText(unkerned, params, 0.0f, "ab");
    EXPECT_EQ(xs(unkerned), (std::vector<float>{0, 7}));

    // A space now advances 5 + 4 = 9 px: 'b' starts at 7 + 9 = 16, and the last space takes the
    // pen from 26 to 35.
    params.wordSpacing = 4.0f;
    GlyphVector words(&arena);
    layoutText(words, params, 0.0f, "a b ");
    EXPECT_EQ(xs(words), (std::vector<float>{0, 7, 16, 26}));
    EXPECT_EQ(words.endX, 35.0f); // trailing spaces count, with their word spacing
    EXPECT_EQ(words[1].glyph, kNoGlyph);
    EXPECT_EQ(words[3].glyph, kNoGlyph);
}

TEST_F(TextLayoutTest, ClippingStopsUnalignedRunsOnly) {
    params.clipX = 0;
    params.clipW = 20; // right edge plus one ascent (16) is 36
    GlyphVector clipped(&arena);
    layoutText(clipped, params, 0.0f, "bbbbbbbb");
    // The fourth glyph starts at 30, short of 36, and is kept although it ends at 40. The fifth
    // would start at 40.
    EXPECT_EQ(xs(clipped), (std::vector<float>{0, 10, 20, 30}));
    // Centred and right-aligned runs can only be placed once their full width is known, so they
    // are laid out past the clip edge just as with kNoClip.
    for (uint32_t flag :
         {TextDrawParams::kAlignCenter, TextDrawParams::kAlignRight, TextDrawParams::kNoClip}) {
        params.flags = TextDrawParams::kBaseline | flag;
        GlyphVector whole(&arena);
        layoutText(whole, params, 0.0f, "bbbbbbbb");
        EXPECT_EQ(whole.size(), 8u) << flag;
        EXPECT_EQ(whole.endX, 80.0f);
    }

    params.flags = TextDrawParams::kBaseline;
    // The bound is 24: the second 'b' ends at 20 and is dropped, the third ends at 30 and stays.
    // clipW is still 20, so the right bound is 40 + 20 + 16 = 76 and the last glyph, at 70, is
    // inside.
    params.clipX = 40; // glyphs ending left of 40 - 16 are skipped
    VisibleRange range;
    GlyphVector right(&arena);
    std::vector<int32_t> map(9, -1);
    layoutTextRun(right, params, 0.0f, "bbbbbbbb", map.data(), &range);
    EXPECT_EQ(xs(right).front(), 20.0f);
    EXPECT_EQ(range.first, 0);
    EXPECT_EQ(range.end, 8);
}

TEST_F(TextLayoutTest, CharacterMapsCoverEveryByte) {
    GlyphVector v(&arena);
    std::vector<int32_t> map(5, -1);
    // The literal is split because 'b' is a hex digit and would otherwise be read as part of the
    // \xA9 escape.
    layoutTextRun(v, params, 0.0f,
                  "a\xC3\xA9"
                  "b",
                  map.data(), nullptr);
    ASSERT_EQ(v.size(), 3u);
    // Both bytes of the two-byte character point at record 1, and the extra last entry holds the
    // record count.
    EXPECT_EQ(map, (std::vector<int32_t>{0, 1, 1, 2, 3}));

    GlyphVector stopped(&arena);
    const char withNul[] = {'a', 0, 'b'};
    std::vector<int32_t> nulMap(4, -1);
    // The length is passed explicitly, since a view built from the bare pointer would end at the
    // NUL. Layout stops there itself: the NUL and the bytes after it map to record 0, and the last
    // entry is the count, 1.
    layoutTextRun(stopped, params, 0.0f, std::string_view(withNul, 3), nulMap.data(), nullptr);
    EXPECT_EQ(stopped.size(), 1u);
    EXPECT_EQ(nulMap, (std::vector<int32_t>{0, 0, 0, 1}));
}

TEST_F(TextLayoutTest, BadUtf8AndHugeTextsStaySafe) {
    GlyphVector v(&arena);
    layoutText(v, params, 0.0f,
               "\xFF\xC3"
               "a\xE2\x82");
    EXPECT_EQ(v.size(), 5u); // each undecodable byte (here all but the a) is one character on record 0
    EXPECT_EQ(v[0].glyph, 0);
    // More records than 16 bits can count: an index kept in a uint16_t would wrap to 70000 - 65536
    // = 4464.
    std::string big(70000, 'x');
    GlyphVector many(&arena);
    params.flags |= TextDrawParams::kNoClip;
    layoutText(many, params, 0.0f, big);
    EXPECT_EQ(many.size(), 70000u);
}

TEST_F(TextLayoutTest, ShapingWithoutLigaturesLaysOutLikePlainText) {
    for (const char* text : {"ab ba", "a\xC3\xA9 e\xCC\x81"
                                      "b"}) {
        GlyphVector plain(&arena), shaped(&arena);
        std::vector<int32_t> plainMap(std::strlen(text) + 1), shapedMap(std::strlen(text) + 1);
        layoutTextRun(plain, params, 3.0f, text, plainMap.data(), nullptr);
        // Shaping is switched on for this one call and off again afterwards, so that the next
        // text's plain layout is not shaped.
        params.shaping = 2;
        layoutTextShaped(shaped, params, 3.0f, text, shapedMap.data(), nullptr, 0);
        params.shaping = 0;
        EXPECT_EQ(xs(shaped), xs(plain)) << text;
        EXPECT_EQ(shaped.endX, plain.endX) << text;
        EXPECT_EQ(shapedMap, plainMap) << text;
    }
}

TEST_F(TextLayoutTest, BaselineOffsetsAndDecorations) {
    struct Case {
        uint32_t flags;
        float offset;
    };
    // Ascent 16, descent -4, line box 20 with factor 1.
    const Case cases[] = {{TextDrawParams::kBaseline, 0},
                          {TextDrawParams::kLineBoxTop, 16},
                          {TextDrawParams::kAscentTop, 16},
                          {TextDrawParams::kMiddle, 6},
                          {TextDrawParams::kDescentBottom, -4},
                          {TextDrawParams::kLineBoxBottom, -4},
                          {0, 0}};
    // kMiddle lies halfway between ascent and descent: (16 - 4) / 2 = 6.
    for (const Case& c : cases)
        EXPECT_EQ(baselineOffsetFor(c.flags, font, 1.0f), c.offset) << c.flags;
    // Factor 2 makes the line box 40 px high. The 20 px it gains are split evenly above and below,
    // so the offset is 16 + 10 = 26.
    EXPECT_EQ(baselineOffsetFor(TextDrawParams::kLineBoxTop, font, 2.0f), 26.0f);
    EXPECT_EQ(lineBoxHeight(font, 0.0f), 2.0f); // at least 0.1 of the line height
    EXPECT_EQ(lineBoxHeight(nullptr, 1.0f), 0.0f);

    GlyphVector run(&arena);
    layoutText(run, params, 0.0f, "ab ");
    DecorationLine lines[3];
    EXPECT_EQ(decorationLines(10, 50, params, run, lines), 0u);
    // Three line bits give three lines, and the style is stored from bit 4 up, so 1u << 4 comes
    // back as style 1.
    params.decorationFlags = 0x2 | 0x4 | 0x8 | 1u << 4;
    ASSERT_EQ(decorationLines(10, 50, params, run, lines), 3u);
    EXPECT_EQ(lines[0].x, 10.0f);
    EXPECT_EQ(lines[0].width, 17.0f); // ends where the space starts
    EXPECT_EQ(lines[0].y, 53.0f);     // underline: 50 + 4 * 0.75
    EXPECT_EQ(lines[1].y, 42.0f);     // line-through: 50 - 16 / 2
    EXPECT_EQ(lines[2].y, 34.0f);     // overline: 50 - 16
    EXPECT_EQ(lines[0].thickness, 1.0f);
    EXPECT_EQ(lines[0].style, 1u);
    EXPECT_EQ(lines[0].color, params.color);
}
