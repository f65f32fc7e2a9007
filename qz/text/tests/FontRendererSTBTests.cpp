/*
 * Runs the renderer over fonts served from memory and checks faces, glyph lookup, metrics, bitmaps
 * and outlines. The tests put bytes into the fixture's memory file system and load a face by path;
 * from there a code point becomes a handle, and the handle indexes the face's glyph records.
 * Rasterising also needs a font, which ties the face to a pixel size, so the face comes first and
 * the font second. Other cases rewrite or cut the bytes before loading, or watch the renderer's
 * count of open files as faces come and go.
 */
#include "FontTestSupport.h"

#include "qz/text/FontRendererSTB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

using namespace qz;
using namespace qz::testing;

namespace {

// The shift binds tighter than the or, so this is 0x2A5 | 0x800 = 0xAA5. Loading takes its
// address, and static storage keeps that address valid for longer than the faces made from it.
const uint32_t kStbSpec = 0x2A5 | 1u << 11;

// Reads big-endian, so bytes 0x01 0x02 give 258. Nothing checks the range: at + 1 must lie inside
// the data.
uint32_t be16(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) << 8 | d[at + 1];
}
uint32_t be32(const std::vector<uint8_t>& d, size_t at) {
    return be16(d, at) << 16 | be16(d, at + 2);
}

// Offset of a table in a single font file, 0 when absent.
size_t tableOffset(const std::vector<uint8_t>& d, const char* tag) {
    // The table count is at byte 4 of the header. The 16-byte table records start at byte 12, with
    // the tag first and the table's offset 8 bytes in.
    const uint32_t count = be16(d, 4);
    for (uint32_t i = 0; i < count; ++i)
        if (std::memcmp(d.data() + 12 + i * 16, tag, 4) == 0) return be32(d, 12 + i * 16 + 8);
    // Zero can stand for absence because offset 0 is the font header, where no table can start.
    return 0;
}

// Counts outline calls and ignores coordinates. Quadratic and cubic segments share one counter, so
// the totals do not depend on which kind of curve a font uses.
struct OutlineCounter final : GlyphOutlineSink {
    int moves = 0, lines = 0, curves = 0, closes = 0;
    void moveTo(float, float) override { ++moves; }
    void lineTo(float, float) override { ++lines; }
    void quadTo(float, float, float, float) override { ++curves; }
    void cubicTo(float, float, float, float, float, float) override { ++curves; }
    void close() override { ++closes; }
};

class FontRendererSTBTest : public ::testing::Test {
protected:
    // Takes ownership of the raw pointer, so a failed load becomes an empty pointer that tests can
    // check as a bool.
    std::unique_ptr<Face> load(const std::string& path, int32_t index = 0) {
        return std::unique_ptr<Face>(renderer.loadFaceFile(path, index, &kStbSpec));
    }
    MemoryFonts fonts;
    // Must stay below the fonts member: it is built with a pointer to that file system, and
    // members are destroyed in reverse order, so the files outlive the renderer.
    FontRendererSTB renderer{&fonts.files};
};

} // namespace

TEST_F(FontRendererSTBTest, KerningIsReportedOnlyForFormat0KernTables) {
    struct Case {
        const char* host;
        bool kerns;
    };
    const Case cases[] = {
        {kRobotoRegular, false}, {kDejaVuSans, true}, {kLiberationSans, true}, {kInconsolata, false}};
    for (const Case& c : cases) {
        fonts.addHost(c.host, c.host);
        auto face = load(c.host);
        ASSERT_TRUE(face) << c.host;
        EXPECT_EQ(face->hasKerning != 0, c.kerns) << c.host;
        EXPECT_GT(face->ascent, 0.0f);
        EXPECT_LT(face->descent, 0.0f);
        // Descent is negative, so the subtraction adds the two extents: ascent 0.9 and descent
        // -0.2 require a line height of at least 1.1.
        EXPECT_GE(face->lineHeight, face->ascent - face->descent);
    }
}

TEST_F(FontRendererSTBTest, GlyphsMetricsBitmapsAndOutlines) {
    fonts.addHost("/f/roboto.ttf", kRobotoRegular);
    auto face = load("/f/roboto.ttf");
    ASSERT_TRUE(face);
    // A surrogate, zero and a value past the last Unicode code point 0x10FFFF must all fall back
    // to glyph 0, the missing glyph.
    EXPECT_EQ(renderer.glyphIndex(face.get(), 0xD800).id, 0);
    EXPECT_EQ(renderer.glyphIndex(face.get(), 0).id, 0);
    EXPECT_EQ(renderer.glyphIndex(face.get(), 0x110000).id, 0);
    EXPECT_NE(renderer.glyphIndex(face.get(), 'A').id, 0);

    Font* font = renderer.createFont(face.get(), 32.0f);
    EXPECT_FLOAT_EQ(font->scale, 32.0f / 2048.0f); // Roboto has 2048 units per em
    // The face keeps its ascent as a fraction of the em, so multiplying by the pixel size gives
    // the font's value.
    EXPECT_FLOAT_EQ(font->ascent, 32.0f * face->ascent);

    const GlyphHandle a = face->handleFor('A');
    FontGlyph record;
    AsyncGlyphResult out;
    ASSERT_TRUE(face->renderGlyph(font, out, record, face->glyphs[a]));
    EXPECT_GT(out.width, 10);
    EXPECT_GT(out.height, 15);
    EXPECT_LT(record.yOffset, -15); // the cap stands above the baseline
    int ink = 0;
    // Reads the pixels as one run without the stride, so the count relies on rows being packed at
    // exactly the width.
    for (int i = 0; i < out.width * out.height; ++i)
        ink += out.pixels[i] > 127;
    EXPECT_GT(ink, out.width * out.height / 8);

    const GlyphHandle space = face->handleFor(' ');
    EXPECT_GT(face->glyphs[space].advanceUnits(), 0u);
    // A space has an advance but no ink, so rasterising reports false. Its outline below still
    // succeeds, with no contours.
    EXPECT_FALSE(renderer.rasterizeGlyph(font, out, record, face->glyphs[space]));

    OutlineCounter outline;
    ASSERT_TRUE(renderer.glyphOutline(font, face->glyphs[a].glyph, outline));
    EXPECT_EQ(outline.moves, outline.closes);
    EXPECT_EQ(outline.moves, 2); // the outer contour and the counter
    OutlineCounter empty;
    EXPECT_TRUE(renderer.glyphOutline(font, face->glyphs[space].glyph, empty));
    EXPECT_EQ(empty.moves, 0);
    // An id the font does not have is a failure, unlike the blank glyph above, which is a success
    // with nothing to draw.
    EXPECT_FALSE(renderer.glyphOutline(font, FaceGlyph{0xFFFF, 0}, empty));
}

TEST_F(FontRendererSTBTest, FacesShareTheirFileAndTheLastOneClosesIt) {
    fonts.addHost("/f/dejavu.ttf", kDejaVuSans);
    auto first = load("/f/dejavu.ttf");
    auto second = load("/f/./dejavu.ttf"); // the same file after normalising
    ASSERT_TRUE(first && second);
    EXPECT_EQ(renderer.fileCount(), 1u);
    // The second face still uses the file, so dropping the first must leave it open.
    first.reset();
    EXPECT_EQ(renderer.fileCount(), 1u);
    second.reset();
    EXPECT_EQ(renderer.fileCount(), 0u);
}

TEST_F(FontRendererSTBTest, PathsWithTheSameHashAreDifferentFiles) {
    // Guards the premise: if these two paths stopped colliding, the rest would pass without
    // testing anything about equal hashes.
    ASSERT_EQ(jx::hashId("/resources/fonts/f80628.ttf"), jx::hashId("/resources/fonts/f724496.ttf"));
    fonts.addHost("/resources/fonts/f80628.ttf", kRobotoRegular);
    fonts.addHost("/resources/fonts/f724496.ttf", kDejaVuSans);
    auto roboto = load("/resources/fonts/f80628.ttf");
    auto dejavu = load("/resources/fonts/f724496.ttf");
    ASSERT_TRUE(roboto && dejavu);
    EXPECT_EQ(renderer.fileCount(), 2u);
    EXPECT_EQ(roboto->hasKerning, 0);
    EXPECT_EQ(dejavu->hasKerning, 1);
}

TEST_F(FontRendererSTBTest, HmtxAdvancesAtOrAbove0x8000ReadAsZero) {
    std::vector<uint8_t> bytes = readHostFile(kDejaVuSans);
    ASSERT_FALSE(bytes.empty());
    const size_t hmtx = tableOffset(bytes, "hmtx");
    ASSERT_NE(hmtx, 0u);
    fonts.add("/f/plain.ttf", bytes);
    auto plain = load("/f/plain.ttf");
    ASSERT_TRUE(plain);
    const FaceGlyph glyphA = renderer.glyphIndex(plain.get(), 'A');
    // An hmtx entry is four bytes, a big-endian advance and then a side bearing, so these two
    // writes set the advance of 'A' to 0x8000. The plain face keeps its own copy of the bytes and
    // serves as the control.
    bytes[hmtx + glyphA.id * 4] = 0x80;
    bytes[hmtx + glyphA.id * 4 + 1] = 0x00;
    fonts.add("/f/odd.ttf", bytes);
    auto odd = load("/f/odd.ttf");
    ASSERT_TRUE(odd);
    EXPECT_GT(plain->glyphs[plain->handleFor('A')].advanceUnits(), 0u);
    EXPECT_EQ(odd->glyphs[odd->handleFor('A')].advanceUnits(), 0u);
}

TEST_F(FontRendererSTBTest, BadFilesGiveNoFace) {
    // Six bytes end before the 12-byte font header does.
    fonts.add("/f/short.ttf", std::vector<uint8_t>{0, 1, 0, 0, 0, 0});
    fonts.add("/f/text.ttf", std::vector<uint8_t>(200, 'x'));
    // A collection header that claims 0x7FFFFFFF fonts but ends before the first font offset.
    std::vector<uint8_t> collection = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF};
    fonts.add("/f/collection.ttc", collection);
    for (const char* path : {"/f/missing.ttf", "/f/short.ttf", "/f/text.ttf", "/f/collection.ttc"})
        EXPECT_FALSE(load(path)) << path;
    fonts.addHost("/f/roboto.ttf", kRobotoRegular);
    EXPECT_FALSE(load("/f/roboto.ttf", 1)); // a single font has no second face
    EXPECT_FALSE(load("/f/roboto.ttf", -1));
    EXPECT_TRUE(load("/f/roboto.ttf", 0));
}

// Cut and garbled copies either load or not; whatever loads must map, measure, outline and rasterise
// without reading outside the file (the sanitizers watch).
TEST_F(FontRendererSTBTest, CutAndGarbledFontsAreSafe) {
    for (const char* host : {kDejaVuMono, kInconsolata, kForkAwesome}) {
        const std::vector<uint8_t> original = readHostFile(host);
        ASSERT_FALSE(original.empty()) << host;
        // The fixed seed repeats the same damage on every run, so a failing trial can be
        // reproduced.
        std::mt19937 random(1234);
        int loaded = 0;
        for (int trial = 0; trial < 24; ++trial) {
            std::vector<uint8_t> bytes = original;
            if (trial % 3 == 0) {
                // The new length runs from 1 to the full size, never 0, because the memory file
                // system must not be given empty files.
                bytes.resize(size_t(random() % bytes.size()) + 1);
            } else {
                // Damage grows with the trial: trial 1 overwrites up to 5 bytes and trial 23 up to
                // 93.
                for (int k = 0; k < 1 + trial * 4; ++k)
                    bytes[random() % bytes.size()] = uint8_t(random());
            }
            const std::string path = "/garbled/" + std::to_string(trial) + ".ttf";
            fonts.add(path, bytes);
            auto face = load(path);
            if (!face) continue;
            ++loaded;
            Font* font = renderer.createFont(face.get(), 24.0f);
            for (uint32_t cp : {uint32_t('A'), uint32_t('g'), uint32_t(' '), 0xF00Du, 0x4E00u}) {
                const GlyphHandle h = face->handleFor(cp);
                FontGlyph record;
                AsyncGlyphResult out;
                if (renderer.rasterizeGlyph(font, out, record, face->glyphs[h])) {
                    EXPECT_GE(out.stride, out.width);
                    EXPECT_EQ(record.xOffset, out.xOffset);
                }
                OutlineCounter outline;
                renderer.glyphOutline(font, face->glyphs[h].glyph, outline);
                if (face->hasKerning)
                    renderer.kerning(face.get(), face->glyphs[h].glyph, face->glyphs[0].glyph);
            }
        }
        // Light damage leaves some copies loadable, so the checks above run on damaged fonts.
        EXPECT_GT(loaded, 0) << host;
    }
}

TEST_F(FontRendererSTBTest, ExtremeSizesGiveABitmapOrNoneSafely) {
    fonts.addHost("/roboto.ttf", kRobotoRegular);
    std::unique_ptr<Face> face = load("/roboto.ttf");
    ASSERT_NE(face, nullptr);
    const GlyphHandle h = face->handleFor('H');
    // A capital H is roughly 0.7 em tall, so 2000 px needs about 1400 rows, while 16383.75 px
    // would need over 11000 and passes the limit.
    struct Case {
        float px;
        bool drawn; // a bitmap, or none at all
    };
    // 0.25 px rounds to a pixel of ink; a glyph taller than 8000 pixels is not filled; NaN draws nothing.
    const Case cases[] = {{0.25f, true}, {12.0f, true}, {2000.0f, true}, {16383.75f, false}, {NAN, false}};
    for (const Case& c : cases) {
        Font* font = renderer.createFont(face.get(), c.px);
        FontGlyph record;
        AsyncGlyphResult out;
        EXPECT_EQ(face->renderGlyph(font, out, record, face->glyphs[h]), c.drawn) << c.px;
        if (c.drawn) {
            // Stops the test here on null, since the loop below reads through this pointer.
            ASSERT_NE(out.pixels, nullptr);
            EXPECT_GT(out.width * out.height, 0) << c.px;
            int ink = 0;
            for (int32_t i = 0; i < out.width * out.height; ++i)
                ink += out.pixels[i];
            EXPECT_GT(ink, 0) << c.px;
        }
    }
}
