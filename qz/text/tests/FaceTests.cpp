#include "qz/text/Face.h"
#include "qz/text/FontRendererDummy.h"
#include "qz/text/IntHashMap.h"

#include "TableRenderer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace qz;
using qz::testing::TableRenderer;

TEST(IntHashMap, GrowsBeforeTheInsertionThatFindsItThreeQuartersFull) {
    IntHashMap map;
    // 192 is three quarters of 256. The fill is checked before inserting, so the 192nd key still
    // sees 191 entries and the capacity stays; the next one sees 192 and doubles it to 512. The
    // loop after that shows that growing kept the old entries.
    for (uint32_t k = 0; k < 192; ++k)
        ASSERT_TRUE(map.insert(k * 7919u, uint16_t(k)));
    EXPECT_EQ(map.capacity(), 256u);
    ASSERT_TRUE(map.insert(0xABCDEF, 999));
    EXPECT_EQ(map.capacity(), 512u);
    for (uint32_t k = 0; k < 192; ++k)
        EXPECT_EQ(map.find(k * 7919u), k);
    EXPECT_EQ(map.find(0xABCDEF), 999);

    EXPECT_TRUE(map.insert(0xABCDEF, 5)); // present: unchanged
    EXPECT_EQ(map.find(0xABCDEF), 999);
    // This key marks a free slot, so it can be neither stored nor found.
    EXPECT_FALSE(map.insert(IntHashMap::kEmptyKey, 1));
    EXPECT_EQ(map.find(IntHashMap::kEmptyKey), IntHashMap::kAbsent);
    EXPECT_EQ(map.find(12345), IntHashMap::kAbsent);
    map.clear();
    EXPECT_EQ(map.count(), 0u);
    // Key 0 was stored by the first loop, so it is an ordinary key, and clear() must have removed
    // it.
    EXPECT_EQ(map.find(0), IntHashMap::kAbsent);
}

TEST(Face, CodePointsShareRecordsPerGlyphAndMissingOnesLandOnRecordZero) {
    TableRenderer renderer;
    renderer.ids = {{'A', 36}, {0x391, 36}, {'B', 200}, {' ', 3}, {'\t', 3}};
    const uint32_t spec = 0x2A5 | 1u << 11;
    Face face(&renderer, &spec);
    // Record 0 exists from construction on, before any code point is asked for.
    EXPECT_EQ(face.glyphs.size(), 1u);

    const GlyphHandle a = face.handleFor('A');
    EXPECT_EQ(face.handleFor('A'), a);
    EXPECT_EQ(face.handleFor(0x391), a); // Greek Alpha maps to the same glyph
    EXPECT_EQ(renderer.metricCalls, 1);
    // The table renderer's advances here are the glyph id plus 100: 136 for glyph 36, and 103 for
    // the space, glyph 3.
    EXPECT_EQ(face.glyphs[a].advanceUnits(), 136u);

    const GlyphHandle b = face.handleFor('B'); // glyph above 96 goes through the glyph map
    EXPECT_NE(b, a);
    EXPECT_EQ(face.findGlyph(FaceGlyph{200, 0}), b);

    EXPECT_EQ(face.handleFor(0x1F600), 0); // an emoji the face lacks
    EXPECT_EQ(face.handleFor(0x1F600), 0);
    EXPECT_EQ(renderer.metricCalls, 3); // B and record 0, each once

    const GlyphHandle space = face.handleFor(' ');
    EXPECT_EQ(face.handleFor('\t'), space);
    EXPECT_TRUE(face.glyphs[space].isWhitespace());
    // spaceAdvance is read after this call has succeeded.
    ASSERT_TRUE(face.ensureSpaceGlyph());
    EXPECT_EQ(face.spaceAdvance, 103.0f);
}

TEST(Face, FontsAreListedBySizeAndEmptySlotsReused) {
    TableRenderer renderer;
    const uint32_t spec = 0x2A5 | 1u << 11;
    Face face(&renderer, &spec);
    Font* twelve = renderer.createFont(&face, 12.0f);
    Font* quarter = renderer.createFont(&face, 12.25f);
    // Each font holds one reference to its face.
    EXPECT_EQ(face.refCount(), 2);
    EXPECT_EQ(face.findFontBySize(12.0f), twelve);
    EXPECT_EQ(face.findFontBySize(12.25f), quarter);
    // Sizes match exactly: 12.5 does not fall back to the nearby 12.25.
    EXPECT_EQ(face.findFontBySize(12.5f), nullptr);
    EXPECT_EQ(twelve->description.family, 0);
    EXPECT_EQ(twelve->description.word & 0x7FF, 0x2A5u);

    delete twelve;
    // The slot is emptied by hand after the delete. The next font takes slot 0, so the list stays
    // at two entries.
    face.fonts[0].font = nullptr;
    Font* fourteen = renderer.createFont(&face, 14.0f);
    EXPECT_EQ(face.fonts[0].font, fourteen);
    EXPECT_EQ(face.fonts.size(), 2u);
}

TEST(FontRendererDummy, DrawsHollowBoxesStandingOnTheBaseline) {
    FontRendererDummy dummy;
    Face& face = dummy.face();
    EXPECT_EQ(FontSpec::family(face.spec), 0xFFFEu);
    Font* font = dummy.createFont(&face, 20.0f);
    EXPECT_EQ(font->ascent, 16.0f);
    EXPECT_EQ(font->descent, -4.0f);
    EXPECT_EQ(font->lineHeight, 20.0f);
    EXPECT_FLOAT_EQ(font->scale, 20.0f / 2048.0f);

    const GlyphHandle letter = face.handleFor('x');
    EXPECT_EQ(letter, 0);
    EXPECT_EQ(face.glyphs[0].advanceUnits(), 1300u);
    const GlyphHandle space = face.handleFor(' ');
    EXPECT_EQ(face.handleFor('\t'), space);
    EXPECT_NE(space, 0);
    EXPECT_TRUE(face.glyphs[space].isWhitespace());

    FontGlyph record;
    AsyncGlyphResult out;
    ASSERT_TRUE(face.renderGlyph(font, out, record, face.glyphs[letter]));
    ASSERT_EQ(out.width, 8);
    ASSERT_EQ(out.height, 14);
    EXPECT_EQ(out.stride, 8);
    EXPECT_EQ(record.xOffset, 0);
    // The offset is the box's top relative to the baseline: 14 rows up, so the last row stands
    // right on it.
    EXPECT_EQ(record.yOffset, -14);
    for (int r = 0; r < 14; ++r)
        for (int c = 0; c < 8; ++c) {
            const bool edge = r == 0 || r == 13 || c == 0 || c == 7;
            ASSERT_EQ(out.pixels[r * 8 + c], edge ? 0xFF : 0) << r << "," << c;
        }

    FontGlyph blank;
    AsyncGlyphResult none;
    // Whitespace counts as rendered successfully without any pixels; the flags on the record tell
    // it from a glyph still to be drawn.
    EXPECT_TRUE(face.renderGlyph(font, none, blank, face.glyphs[space]));
    EXPECT_EQ(none.pixels, nullptr);
    EXPECT_TRUE(blank.state & FontGlyph::kEmpty);
    EXPECT_TRUE(blank.height & FontGlyph::kRenderedBit);

    dummy.deleteFonts();
    EXPECT_TRUE(face.fonts.empty());
    EXPECT_EQ(face.refCount(), 0);
}

TEST(FontRendererDummy, TinyAndHugeSizesStayWithinTheBuffer) {
    FontRendererDummy dummy;
    for (float px : {0.0f, 0.5f, 3.0f, 16383.75f}) {
        Font* font = dummy.createFont(&dummy.face(), px);
        FontGlyph record;
        AsyncGlyphResult out;
        ASSERT_TRUE(dummy.rasterizeGlyph(font, out, record, dummy.face().glyphs[0])) << px;
        EXPECT_GE(out.width, 0);
        EXPECT_EQ(record.yOffset, -out.height);
        // A tiny size may give a box without area, which has no first pixel to read.
        if (out.width * out.height > 0) {
            EXPECT_EQ(out.pixels[0], 0xFF);
        }
    }
    dummy.deleteFonts();
}

TEST(Face, AFaceFullOfRecordsAnswersRecordZero) {
    // Every code point its own glyph (the face index takes the high bits), so records run out.
    struct Distinct final : FontRendererI {
        Face* loadFaceFile(std::string_view, int32_t, const uint32_t*) override { return nullptr; }
        Face* loadSystemFace(std::string_view, const uint32_t*) override { return nullptr; }
        Font* createFont(Face*, float) override { return nullptr; }
        bool rasterizeGlyph(Font*, AsyncGlyphResult&, FontGlyph&, const FaceGlyphRecord&) override {
            return false;
        }
        FaceGlyph glyphIndex(Face*, uint32_t cp) override {
            // 0x10001 becomes id 1 with face index 1, a different glyph from code point 1, which
            // is id 1 with index 0.
            return FaceGlyph{uint16_t(cp), int16_t(cp >> 16)};
        }
        bool glyphMetrics(Face*, FaceGlyphRecord& record) override {
            // Just the units are replaced; the whitespace bit shares the field and must survive.
            record.advance = (record.advance & FaceGlyphRecord::kWhitespaceBit) | 7;
            return true;
        }
        int32_t kerning(Face*, FaceGlyph, FaceGlyph) override { return 0; }
    } renderer;
    const uint32_t spec = 0x2A5 | 1u << 11;
    Face face(&renderer, &spec);
    // Record 0 is already there, so code point 1 gets record 1 and so on, and the loop ends with
    // the list exactly full.
    for (uint32_t cp = 1; cp < Face::kMaxRecords; ++cp)
        ASSERT_EQ(face.handleFor(cp), GlyphHandle(cp)) << cp;
    EXPECT_EQ(face.glyphs.size(), size_t(Face::kMaxRecords));
    EXPECT_EQ(face.handleFor(0x10001), 0); // the 65536th record is never made
    EXPECT_EQ(face.handleFor(0x10002), 0);
    EXPECT_EQ(face.glyphs.size(), size_t(Face::kMaxRecords));
    EXPECT_EQ(face.handleFor('A'), GlyphHandle('A')); // known code points keep their records
    // Asked directly, a full face answers kNoGlyph; handleFor() turns the same situation into
    // record 0.
    EXPECT_EQ(face.addGlyphRecord(FaceGlyph{5, 3}), kNoGlyph);
}
