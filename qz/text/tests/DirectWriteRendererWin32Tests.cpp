// The DirectWrite renderer under wine: faces from memory and platform files, fontTools references,
// bitmaps against the TrueType renderer, colour glyphs, the memory loader, fallback faces and shutdown.
#include "DirectWriteTestSupport.h"
#include "FontFiles.h"

#include "qz/base/PlatformFileSystem.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/FontRendererSTB.h"
#include "qz/text/MemoryFontKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace qz;
using namespace qz::testing;

namespace {

// Signed area of an outline, curves flattened.
class DWriteAreaSink final : public GlyphOutlineSink {
public:
    // Sum over all edges, holes included: an inner contour running the other way takes its area
    // off again.
    double area = 0;
    int figures = 0;
    // Keeps the start point as well as the current one, because close() has to return to it. An
    // earlier figure that was not closed lacks its last edge in the sum.
    void moveTo(float x, float y) override { cx = sx = x, cy = sy = y, ++figures; }
    void lineTo(float x, float y) override { edge(x, y); }
    // The curve becomes 64 chords. The start point is copied first because edge() moves cx and cy,
    // while every step needs the original. At i = 64, u is 0, so the last chord ends exactly on
    // (x, y) and the next segment joins without a gap.
    void quadTo(float qx, float qy, float x, float y) override {
        const double x0 = cx, y0 = cy;
        for (int i = 1; i <= 64; ++i) {
            const double t = i / 64.0, u = 1 - t;
            edge(u * u * x0 + 2 * u * t * qx + t * t * x, u * u * y0 + 2 * u * t * qy + t * t * y);
        }
    }
    // Same scheme as quadTo with the cubic weights; (ax, ay) and (bx, by) are the two control
    // points.
    void cubicTo(float ax, float ay, float bx, float by, float x, float y) override {
        const double x0 = cx, y0 = cy;
        for (int i = 1; i <= 64; ++i) {
            const double t = i / 64.0, u = 1 - t;
            edge(u * u * u * x0 + 3 * u * u * t * ax + 3 * u * t * t * bx + t * t * t * x,
                 u * u * u * y0 + 3 * u * u * t * ay + 3 * u * t * t * by + t * t * t * y);
        }
    }
    // A figure that already ended on its start point adds nothing here, since the cross product of
    // a point with itself is 0.
    void close() override { edge(sx, sy); }

private:
    // Shoelace formula: half the cross product of the two end points. With y up, a
    // counter-clockwise figure sums to a positive area; the unit square from (0, 0) by way of (1,
    // 0) gives 0 + 0.5 + 0.5 + 0 = 1.
    void edge(double x, double y) {
        area += (cx * y - x * cy) / 2;
        cx = x, cy = y;
    }
    double cx = 0, cy = 0, sx = 0, sy = 0;
};

// Face index 0 means the face itself and n its nth fallback face. The other fields keep their
// defaults, so a caller that needs flags in the advance sets them afterwards.
FaceGlyphRecord recordOf(uint16_t id, int16_t faceIndex = 0) {
    FaceGlyphRecord r;
    r.glyph = FaceGlyph{id, faceIndex};
    return r;
}

// A copy of one rasterised glyph that owns its pixels. x and y place its top left pixel relative
// to the glyph origin, which lets bitmaps of different sizes be compared point by point.
struct Bitmap {
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0, stride = 0, format = -1, x = 0, y = 0;
    uint8_t color = 0;
};

// The size comes from the result but the offsets from the glyph record, which is where the
// synchronous path writes them. The pixels are copied, so several bitmaps can be held side by
// side.
Bitmap rasterize(FontRendererI& renderer, Font* font, uint16_t glyph, bool* drawn = nullptr) {
    AsyncGlyphResult out;
    FontGlyph record;
    const bool ok = renderer.rasterizeGlyph(font, out, record, recordOf(glyph));
    if (drawn) *drawn = ok;
    Bitmap b;
    b.width = out.width, b.height = out.height, b.stride = out.stride, b.format = out.format,
    b.color = out.color;
    b.x = record.xOffset, b.y = record.yOffset;
    // Rows are stride bytes apart, so stride times height covers the whole buffer for one-byte and
    // four-byte formats alike. A glyph that was not drawn leaves the vector empty.
    if (ok && out.pixels) b.pixels.assign(out.pixels, out.pixels + size_t(out.stride) * size_t(out.height));
    return b;
}

// Takes a point relative to the glyph origin and gives 0 outside the box. With b.x = 2 and a width
// of 10, gx from 2 to 11 hits columns 0 to 9. It reads one byte per pixel, so it fits coverage
// bitmaps and not the colour format.
uint8_t coverageAt(const Bitmap& b, int32_t gx, int32_t gy) {
    const int32_t x = gx - b.x, y = gy - b.y;
    if (x < 0 || y < 0 || x >= b.width || y >= b.height) return 0;
    return b.pixels[size_t(y) * size_t(b.stride) + size_t(x)];
}

} // namespace

using DirectWriteRenderer = DirectWriteFixture;

// The registered files compete with an installed family of the same name, and the registered ones
// must win.
TEST_F(DirectWriteRenderer, RegisteredMemoryFontsBecomeDirectWriteFaces) {
    // The probe face is deleted at the end of this statement; what counts is that the system can
    // supply the family.
    ASSERT_TRUE(std::unique_ptr<Face>(renderer->loadSystemFace("Roboto", &kRegularSpec)))
        << "Roboto must also be a system family for this test to mean anything";
    fonts.addHost("/resources/fonts/Roboto-Regular.ttf", kRobotoRegular);
    fonts.addHost("/resources/fonts/Roboto-Medium.ttf", kRobotoMedium);
    fonts.addHost("/resources/fonts/forkawesome-webfont.ttf", kForkAwesome);
    FontRegistry registry;
    // Both renderers can open these files. The dynamic_cast below checks that the faces came from
    // DirectWrite, which was added first.
    registry.addRenderer(FontRendererDirectWrite::create(&fonts.files));
    registry.addRenderer(std::make_unique<FontRendererSTB>(&fonts.files));
    registry.registerFontFile("FontAwesome", "/resources/fonts/forkawesome-webfont.ttf", 0);
    registry.registerFontFile("Roboto", "/resources/fonts/Roboto-Regular.ttf", 0);
    // Medium is registered for weight class 8 alone, so a request for class 5 must still end at
    // the regular file.
    registry.registerFace("Roboto", FontSpec::make(8, 0, 0), "/resources/fonts/Roboto-Medium.ttf", 0);
    registry.setDefaultFont("Roboto", 18.0f);
    registry.resolveDefaults();

    const auto describe = [](uint16_t family, uint32_t weight) {
        FontDescription d;
        d.family = family;
        d.word = FontSpec::make(weight, 0, 0);
        d.setSizePx(18.0f);
        return d;
    };
    const uint16_t roboto = registry.findFamily("Roboto");
    // Each font from getFont is paired with a Font::release at the end of the test.
    Font* medium = registry.getFont(describe(roboto, 8), 7);
    Font* regular = registry.getFont(describe(roboto, 5), 7);
    Font* icons = registry.getFont(describe(registry.findFamily("FontAwesome"), 5), 7);
    ASSERT_TRUE(medium && regular && icons);
    // A face loaded by system name carries that name, as InitRenderersListsDirectWriteFirst
    // checks. An empty name here therefore shows that the face came from the registered file.
    for (Font* f : {medium, regular, icons}) {
        auto* face = dynamic_cast<FaceDWrite*>(f->face);
        ASSERT_NE(face, nullptr);
        EXPECT_TRUE(face->familyName.empty());
        EXPECT_TRUE(face->fontFile.isOpen()); // the memory DirectWrite reads stays open
    }
    // Class 8 takes the Medium file's advances, not those of the system's Roboto or the regular file.
    FontRendererSTB stb(&fonts.files);
    std::unique_ptr<Face> mediumFile(
        stb.loadFaceFile("/resources/fonts/Roboto-Medium.ttf", 0, &kRegularSpec));
    ASSERT_TRUE(mediumFile);
    // Counts the letters whose advance differs between the two weights. Without it the comparison
    // with the Medium file would also pass if the two files had equal advances and so proved
    // nothing.
    int differing = 0;
    for (uint32_t cp = 'a'; cp <= 'z'; ++cp) {
        const uint32_t advance = medium->face->glyphs[medium->face->handleFor(cp)].advanceUnits();
        EXPECT_EQ(advance, mediumFile->glyphs[mediumFile->handleFor(cp)].advanceUnits()) << char(cp);
        differing += advance != regular->face->glyphs[regular->face->handleFor(cp)].advanceUnits();
    }
    EXPECT_GT(differing, 0);
    for (Font* f : {medium, regular, icons})
        Font::release(f);
}

TEST_F(DirectWriteRenderer, InitRenderersListsDirectWriteFirst) {
    FontRegistry registry;
    registry.initRenderers();
    const uint16_t family = registry.resolveFamilyList("DejaVu Sans"); // only DirectWrite knows system fonts
    // An unresolved name would give kUnknownFamily or above, which must not go into a description
    // as a family.
    ASSERT_LT(family, FontDescription::kUnknownFamily);
    FontDescription d;
    d.family = family;
    d.setSizePx(16.0f);
    Font* font = registry.getFont(d, 3);
    ASSERT_TRUE(font);
    auto* face = dynamic_cast<FaceDWrite*>(font->face);
    ASSERT_NE(face, nullptr);
    // The name is set because the face was loaded through the system collection and not from a
    // file.
    EXPECT_EQ(face->familyName, L"DejaVu Sans");
    Font::release(font);
}

// Counterpart of the memory case: a platform file is copied into fontData and closed, whereas a
// memory file stays open because DirectWrite reads its bytes in place.
TEST_F(DirectWriteRenderer, AFontOnAPlatformMountIsReadIntoTheFace) {
    FileSystem host;
    host.mount(std::make_unique<PlatformFileSystem>("/"), jx::hashId("platform"));
    auto platform = FontRendererDirectWrite::create(&host);
    ASSERT_TRUE(platform->isReady());
    std::unique_ptr<FaceDWrite> face(
        static_cast<FaceDWrite*>(platform->loadFaceFile(kDejaVuSans, 0, &kRegularSpec)));
    ASSERT_TRUE(face);
    EXPECT_FALSE(face->fontFile.isOpen());
    // The whole file must have been read; a short read would leave a face whose later tables are
    // cut off.
    EXPECT_EQ(face->fontData.size(), int32_t(readHostFile(kDejaVuSans).size()));
    const FontReference ref = readFontReference("dejavu");
    EXPECT_EQ(platform->glyphIndex(face.get(), 'A').id, ref.cmap.at('A'));
    EXPECT_EQ(platform->loadFaceFile("/no/such/font.ttf", 0, &kRegularSpec), nullptr);
    EXPECT_EQ(platform->loadFaceFile(kDejaVuSans, 1, &kRegularSpec), nullptr); // no second face in the file
}

// Walks the complete cmap and every glyph's advance of three fonts, so an error in a single range
// shows up with its code point or glyph number.
TEST_F(DirectWriteRenderer, GlyphIndicesAndAdvancesMatchFontTools) {
    for (const char* name : {"roboto", "dejavu", "forkawesome"}) {
        const FontReference ref = readFontReference(name);
        ASSERT_FALSE(ref.cmap.empty()) << name;
        std::unique_ptr<FaceDWrite> face = memoryFace(std::string("/") + name, ref.path);
        ASSERT_TRUE(face) << name;
        for (const auto& [cp, gid] : ref.cmap) {
            const FaceGlyph g = renderer->glyphIndex(face.get(), cp);
            ASSERT_EQ(g.id, gid) << name << " U+" << std::hex << cp;
            ASSERT_EQ(g.faceIndex, 0);
        }
        // The two ends of the high and of the low surrogate range, then the first value past
        // 0x10FFFF. None is a character, so each gives glyph 0 of the face itself and no fallback
        // is used.
        for (const uint32_t surrogate : {0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu, 0x110000u})
            EXPECT_EQ(renderer->glyphIndex(face.get(), surrogate), (FaceGlyph{0, 0}))
                << std::hex << surrogate;
        for (uint32_t gid = 0; gid < ref.advances.size(); ++gid) {
            FaceGlyphRecord record = recordOf(uint16_t(gid));
            // The whitespace flag shares the advance field. It is set beforehand to show that
            // glyphMetrics replaces the advance bits and leaves the flag, and that advanceUnits()
            // masks the flag out.
            record.advance = FaceGlyphRecord::kWhitespaceBit;
            ASSERT_TRUE(renderer->glyphMetrics(face.get(), record));
            ASSERT_EQ(record.advanceUnits(), ref.advances[gid]) << name << " glyph " << gid;
            ASSERT_TRUE(record.isWhitespace()); // the top bit is kept
        }
        // The face has no fallback faces, so index 5 names nothing and the call must fail.
        FaceGlyphRecord nowhere = recordOf(3, 5);
        EXPECT_FALSE(renderer->glyphMetrics(face.get(), nowhere));
    }
}

TEST_F(DirectWriteRenderer, KerningIsTheKernPairsAndNeverCrossesFonts) {
    std::unique_ptr<FaceDWrite> dejavu = memoryFace("/dejavu", kDejaVuSans);
    std::unique_ptr<FaceDWrite> fira = memoryFace("/fira", fonttest::kFiraCode);
    ASSERT_TRUE(dejavu && fira);
    EXPECT_TRUE(dejavu->hasKerning);
    // DejaVu as a fallback face of Fira Code, whose em is smaller.
    ASSERT_EQ(fira->addFallbackFace(dejavu->fontFace.Get()), 1);
    // Turns DejaVu design units into Fira Code's. If the ems were 1000 and 2048, a kern of -100
    // would become -48.83 and round to -49.
    const double scale = double(fira->designUnitsPerEm) / dejavu->designUnitsPerEm;
    // With equal ems a missing conversion would go unnoticed.
    ASSERT_NE(scale, 1.0);
    std::ifstream in(kOracleDir + "/dejavu-pairs.txt");
    ASSERT_TRUE(in) << "missing dejavu-pairs.txt: python3-fonttools";
    std::string word;
    int pairs = 0;
    uint32_t l = 0, r = 0;
    int32_t v = 0;
    // Each record is a word that is skipped, the left and right glyph ids and the expected kern.
    // The loop stops at the first record that does not parse, which is why the number of pairs is
    // checked afterwards.
    while (in >> word >> l >> r >> v) {
        ASSERT_EQ(renderer->kerning(dejavu.get(), FaceGlyph{uint16_t(l), 0}, FaceGlyph{uint16_t(r), 0}), v)
            << l << " " << r;
        ASSERT_EQ(renderer->kerning(fira.get(), FaceGlyph{uint16_t(l), 1}, FaceGlyph{uint16_t(r), 1}),
                  int32_t(std::lround(v * scale)));
        // Left glyph from the face itself, right glyph from the fallback: a kern table knows
        // nothing of another font's glyph ids, so the result is 0.
        ASSERT_EQ(renderer->kerning(fira.get(), FaceGlyph{uint16_t(l), 0}, FaceGlyph{uint16_t(r), 1}), 0);
        ++pairs;
    }
    EXPECT_GT(pairs, 100);
    EXPECT_EQ(renderer->kerning(fira.get(), FaceGlyph{36, 7}, FaceGlyph{36, 7}), 0); // no such face
    // A fallback glyph's advance lands in the face's own units.
    FaceGlyphRecord a = recordOf(uint16_t(readFontReference("dejavu").cmap.at('A')), 1);
    ASSERT_TRUE(renderer->glyphMetrics(fira.get(), a));
    const uint32_t designA = readFontReference("dejavu").advances[a.glyph.id];
    // Adding 0.5 and truncating rounds to the nearest unit, which is enough because advances are
    // not negative: 668.4 gives 668 and 668.6 gives 669.
    EXPECT_EQ(a.advanceUnits(), uint32_t(designA * scale + 0.5));
}

TEST_F(DirectWriteRenderer, FontTablesAreCopiedRaw) {
    std::unique_ptr<FaceDWrite> fira = memoryFace("/fira", fonttest::kFiraCode);
    ASSERT_TRUE(fira);
    const std::vector<uint8_t> expected =
        fonttest::fontTable(fonttest::readFileBytes(fonttest::kFiraCode), "GSUB");
    ASSERT_FALSE(expected.empty());
    // Filled beforehand so that a call which appended to the vector, or left it alone, would fail
    // the comparison.
    std::vector<uint8_t> table{1, 2, 3};
    // The tag is the four letters in ASCII with the first in the top byte: 47 53 55 42 is G S U B.
    ASSERT_TRUE(renderer->getFontTable(fira.get(), 0x47535542, table));
    EXPECT_EQ(table, expected);
    // Old bytes again: a missing table must also clear the vector, or a caller could take stale
    // data for the table.
    table = {1, 2, 3};
    EXPECT_FALSE(renderer->getFontTable(fira.get(), 0x5A5A5A5A, table)); // "ZZZZ"
    EXPECT_TRUE(table.empty());
}

TEST_F(DirectWriteRenderer, CoverageBoxesAreTheTrueTypeBoxesPlusAMargin) {
    const FontReference ref = readFontReference("roboto");
    std::unique_ptr<FaceDWrite> face = memoryFace("/roboto", ref.path);
    ASSERT_TRUE(face);
    FontRendererSTB stb(&fonts.files);
    std::unique_ptr<Face> stbFace(stb.loadFaceFile("/roboto", 0, &kRegularSpec));
    Font* font = renderer->createFont(face.get(), 20.0f);
    Font* stbFont = stb.createFont(stbFace.get(), 20.0f);
    EXPECT_GT(font->ascent, 0.0f);
    EXPECT_LT(font->descent, 0.0f);
    EXPECT_GE(font->lineHeight, font->ascent - font->descent);
    int compared = 0;
    // The 94 printable ASCII characters without the space, which has no ink and is checked at the
    // end.
    for (uint32_t cp = 33; cp < 127; ++cp) {
        const uint16_t gid = uint16_t(ref.cmap.at(cp));
        bool drawn = false, stbDrawn = false;
        const Bitmap dw = rasterize(*renderer, font, gid, &drawn);
        const Bitmap tt = rasterize(stb, stbFont, gid, &stbDrawn);
        // The renderers must agree on which glyphs have ink before their boxes can be compared.
        ASSERT_EQ(drawn, stbDrawn) << char(cp);
        if (!drawn) continue;
        EXPECT_EQ(dw.format, 0);
        EXPECT_EQ(dw.color, 0);
        EXPECT_EQ(dw.stride, dw.width);
        // Both rasterisers place the same outline; hinting moves an edge by a pixel now and then.
        EXPECT_NEAR(dw.width, tt.width + 2, 2) << char(cp);
        // One blank pixel above and one below make the box 2 taller than the TrueType one; with
        // the tolerance, a height of 14 allows 14 to 18.
        EXPECT_NEAR(dw.height, tt.height + 2, 2) << char(cp);
        // The left margin moves the offset one pixel outward, so a TrueType offset of 3 allows 1
        // to 3.
        EXPECT_NEAR(dw.x, tt.x - 1, 1) << char(cp);
        EXPECT_NEAR(dw.y, tt.y - 1, 1) << char(cp);
        // A blank pixel on every side of the ink, whose bounds lie at most one more pixel inside.
        int32_t left = dw.width, right = -1, top = dw.height, bottom = -1;
        // The bounds start inverted, so the first inked pixel sets all four. If there is no ink,
        // right stays -1 and the assertion after the loop stops the test.
        for (int32_t y = 0; y < dw.height; ++y)
            for (int32_t x = 0; x < dw.width; ++x)
                if (dw.pixels[size_t(y) * size_t(dw.stride) + size_t(x)]) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, 0) << char(cp);
        EXPECT_TRUE(left == 1 || left == 2) << char(cp) << " " << left;
        EXPECT_TRUE(top == 1 || top == 2) << char(cp) << " " << top;
        // In a box 12 wide the last column is 11 and must be blank, so the ink ends at column 10
        // or 9.
        EXPECT_TRUE(right == dw.width - 2 || right == dw.width - 3) << char(cp) << " " << right;
        EXPECT_TRUE(bottom == dw.height - 2 || bottom == dw.height - 3) << char(cp) << " " << bottom;
        ++compared;
    }
    EXPECT_GT(compared, 90);
    // Starts as true so that the false expected below must come from the call.
    bool drawn = true;
    const Bitmap space = rasterize(*renderer, font, uint16_t(ref.cmap.at(' ')), &drawn);
    EXPECT_FALSE(drawn);
    EXPECT_EQ(space.x, 0);
    EXPECT_EQ(space.y, 0);
}

TEST_F(DirectWriteRenderer, OutlinesAreInPixelsWithYUp) {
    const FontReference ref = readFontReference("roboto");
    std::unique_ptr<FaceDWrite> face = memoryFace("/roboto", ref.path);
    FontRendererSTB stb(&fonts.files);
    std::unique_ptr<Face> stbFace(stb.loadFaceFile("/roboto", 0, &kRegularSpec));
    Font* font = renderer->createFont(face.get(), 40.0f);
    Font* stbFont = stb.createFont(stbFace.get(), 40.0f);
    // Straight edges, a counter that runs the other way, a descender and mixed curves: together
    // they show a flipped axis, a wrong direction or a lost contour.
    for (const uint32_t cp : {uint32_t('H'), uint32_t('o'), uint32_t('g'), uint32_t('&')}) {
        const FaceGlyph glyph{uint16_t(ref.cmap.at(cp)), 0};
        DWriteAreaSink dw, tt;
        ASSERT_TRUE(renderer->glyphOutline(font, glyph, dw));
        ASSERT_TRUE(stb.glyphOutline(stbFont, glyph, tt));
        // The tolerance below is 4 % of this area, 16 for an area of 400. An area near 0 would
        // hide a change of sign.
        EXPECT_GT(std::abs(tt.area), 10.0);
        // Same orientation and pixel scale; wine hints its outlines, which moves stems a little.
        EXPECT_NEAR(dw.area, tt.area, std::abs(tt.area) * 0.04) << char(cp);
        // Equal counts show that no contour was dropped or split, which the area alone could miss
        // for a small one.
        EXPECT_EQ(dw.figures, tt.figures) << char(cp);
    }
    DWriteAreaSink none;
    // Neither a glyph id past the end nor a missing face may reach the sink; a moveTo before the
    // failure would show in the figure count.
    EXPECT_FALSE(renderer->glyphOutline(font, FaceGlyph{0xFFFF, 0}, none));
    EXPECT_FALSE(renderer->glyphOutline(font, FaceGlyph{5, 3}, none));
    EXPECT_EQ(none.figures, 0);
}

TEST_F(DirectWriteRenderer, ColourGlyphsPaintTheirLayers) {
    std::unique_ptr<FaceDWrite> face = memoryFace("/color", kOracleDir + "/color-fixture.ttf");
    ASSERT_TRUE(face);
    Font* font = renderer->createFont(face.get(), 48.0f);
    // The pixel checks below show how this glyph is built: the shape of H in opaque red and the
    // shape of the underscore in half-transparent blue.
    const FaceGlyph colorH = renderer->glyphIndex(face.get(), 0x1F600);
    const FaceGlyph h = renderer->glyphIndex(face.get(), 'H');
    const FaceGlyph bar = renderer->glyphIndex(face.get(), '_');
    ASSERT_NE(colorH.id, 0);
    ASSERT_EQ(colorH.faceIndex, 0);
    bool drawn = false;
    const Bitmap color = rasterize(*renderer, font, colorH.id, &drawn);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(color.format, 2);
    EXPECT_EQ(color.color, 1);
    // Four bytes per pixel and no padding at the end of a row.
    EXPECT_EQ(color.stride, color.width * 4);
    // The layer shapes are drawn alone from the same font at the same size, so their coverage
    // tells which layer should have painted each pixel of the colour bitmap.
    const Bitmap red = rasterize(*renderer, font, h.id);
    const Bitmap blue = rasterize(*renderer, font, bar.id);
    ASSERT_EQ(red.format, 0); // layer glyphs alone are ordinary
    int redOnly = 0, blueOnly = 0;
    for (int32_t y = 0; y < color.height; ++y)
        for (int32_t x = 0; x < color.width; ++x) {
            const uint8_t* p = &color.pixels[size_t(y) * size_t(color.stride) + size_t(x) * 4];
            // Adding the colour bitmap's offset gives a point relative to the origin, which
            // coverageAt turns into the layer's own column. With color.x = 3 and red.x = 4, column
            // 5 is point 8 and so column 4 of the red bitmap.
            const uint8_t r = coverageAt(red, x + color.x, y + color.y),
                          b = coverageAt(blue, x + color.x, y + color.y);
            // Judges pixels that one layer covers fully and the other not at all. Edges and
            // overlaps are mixtures whose values depend on blending, so they are passed over.
            if (r == 255 && b == 0) {
                ++redOnly;
                EXPECT_GE(p[0], 250);
                EXPECT_LE(p[1], 5);
                EXPECT_LE(p[2], 5);
                EXPECT_GE(p[3], 250);
            } else if (b == 255 && r == 0) {
                ++blueOnly;
                EXPECT_LE(p[0], 5);
                EXPECT_LE(p[1], 5);
                EXPECT_GE(p[2], 250);
                // An alpha near 128 beside a blue of at least 250 shows that the colour is stored
                // unmultiplied; premultiplied blue would be near 128 as well.
                EXPECT_NEAR(p[3], 128, 3);
            }
        }
    // Without these minimums the loop would pass when no pixel met either condition.
    EXPECT_GT(redOnly, 50);
    EXPECT_GT(blueOnly, 20);
}

TEST_F(DirectWriteRenderer, ColourJobsMatchTheSynchronousBitmap) {
    std::unique_ptr<FaceDWrite> face = memoryFace("/color", kOracleDir + "/color-fixture.ttf");
    std::unique_ptr<FaceDWrite> roboto = memoryFace("/roboto", kRobotoRegular);
    ASSERT_TRUE(face && roboto);
    Font* font = renderer->createFont(face.get(), 30.0f);
    const FaceGlyph colorO = renderer->glyphIndex(face.get(), 0x1F601);
    const Bitmap sync = rasterize(*renderer, font, colorO.id);
    ASSERT_EQ(sync.format, 2);

    AsyncGlyphJob job;
    ASSERT_TRUE(renderer->createAsyncGlyphJob(job, font, colorO));
    AsyncGlyphResult result;
    // The job is made on this thread and run on another, as it would be on the task pool. join()
    // makes the worker's write to result visible before it is read.
    std::thread worker([&] { result = job(); });
    worker.join();
    ASSERT_NE(result.pixels, nullptr);
    EXPECT_EQ(result.format, 2);
    EXPECT_EQ(result.color, 1);
    EXPECT_EQ(result.width, sync.width);
    EXPECT_EQ(result.height, sync.height);
    // A job has no glyph record to fill, so it returns the offsets in its result; they must equal
    // those the synchronous path put into the record.
    EXPECT_EQ(result.xOffset, sync.x);
    EXPECT_EQ(result.yOffset, sync.y);
    EXPECT_EQ(
        std::vector<uint8_t>(result.pixels, result.pixels + size_t(result.stride) * size_t(result.height)),
        sync.pixels);
    // The caller owns a job's pixels and gives them back with std::free.
    std::free(result.pixels);

    // A blank glyph of a colour font: an empty result with offsets 0.
    AsyncGlyphJob blank;
    // A job is offered even though the glyph has no ink; that there is nothing to draw shows in
    // its result, whose null pixels need no free.
    ASSERT_TRUE(renderer->createAsyncGlyphJob(blank, font, renderer->glyphIndex(face.get(), ' ')));
    const AsyncGlyphResult empty = blank();
    EXPECT_EQ(empty.pixels, nullptr);
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.xOffset, 0);
    EXPECT_EQ(empty.yOffset, 0);

    // Faces without colour offer no job and leave the caller's job alone.
    Font* plain = renderer->createFont(roboto.get(), 30.0f);
    // A recognisable job: if either refused call below replaced it, running it would no longer
    // return the width 77.
    AsyncGlyphJob untouched([] {
        AsyncGlyphResult marker;
        marker.width = 77;
        return marker;
    });
    EXPECT_FALSE(renderer->createAsyncGlyphJob(untouched, plain, renderer->glyphIndex(roboto.get(), 'a')));
    EXPECT_FALSE(renderer->createAsyncGlyphJob(untouched, font, FaceGlyph{3, 4})); // no such face
    EXPECT_EQ(untouched().width, 77);
}

TEST_F(DirectWriteRenderer, TheMemoryLoaderRefusesBadKeysAndReads) {
    static const uint8_t data[64] = {1, 2, 3};
    MemoryFontKey key{data, sizeof data, 0};
    // Sizes just below and just above the 16 bytes the loader accepts, and an empty key. The size
    // is checked before the key is used.
    for (const uint32_t size : {15u, 17u, 0u}) {
        // A non-null marker that is never dereferenced: a failing call must overwrite the out
        // pointer with null, or its caller might release garbage.
        IDWriteFontFileStream* stream = reinterpret_cast<IDWriteFontFileStream*>(1);
        EXPECT_EQ(renderer->memoryLoader->CreateStreamFromKey(&key, size, &stream), E_FAIL) << size;
        EXPECT_EQ(stream, nullptr);
    }
    ComPtr<IDWriteFontFileStream> stream;
    ASSERT_EQ(renderer->memoryLoader->CreateStreamFromKey(&key, 16, stream.GetAddressOf()), S_OK);
    UINT64 size = 0;
    ASSERT_EQ(stream->GetFileSize(&size), S_OK);
    EXPECT_EQ(size, sizeof data);
    struct Case {
        UINT64 offset, size;
        HRESULT hr;
    };
    // A read may reach the end but not pass it: 60 + 4 = 64 succeeds and 63 + 2 = 65 fails. An
    // empty read starting at 65 fails too, since its offset already lies outside.
    const Case cases[] = {{0, 64, S_OK},   {63, 1, S_OK},   {60, 4, S_OK},
                          {63, 2, E_FAIL}, {65, 0, E_FAIL}, {0, 65, E_FAIL}};
    for (const Case& c : cases) {
        const void* start = nullptr;
        void* context = reinterpret_cast<void*>(1);
        EXPECT_EQ(stream->ReadFileFragment(&start, c.offset, c.size, &context), c.hr)
            << c.offset << "+" << c.size;
        // A fragment points straight into the font's memory and no copy is made, so that memory
        // has to outlive the stream.
        EXPECT_EQ(start, c.hr == S_OK ? data + c.offset : nullptr);
        // No context is needed because nothing was allocated for the fragment; the marker must be
        // cleared on failure as well.
        EXPECT_EQ(context, nullptr);
    }
    ComPtr<IDWriteFontFileLoader> unknown;
    EXPECT_EQ(renderer->memoryLoader->QueryInterface(__uuidof(IDWriteFontFileStream), &unknown),
              E_NOINTERFACE);
    EXPECT_EQ(unknown, nullptr);
}

TEST_F(DirectWriteRenderer, FallbackFacesFillThirtyTwoSlots) {
    const FontReference awesome = readFontReference("forkawesome");
    const FontReference roboto = readFontReference("roboto");
    std::unique_ptr<FaceDWrite> base = memoryFace("/roboto", roboto.path);
    ASSERT_TRUE(base);
    // 33 code points Roboto lacks, each served by its own copy of Fork Awesome.
    std::vector<uint32_t> points;
    // One code point more than there are fallback slots, taken from the range at 0xF000 and up,
    // where icon fonts keep their glyphs.
    for (const auto& [cp, gid] : awesome.cmap)
        if (cp >= 0xF000 && !roboto.cmap.count(cp) && points.size() < 33) points.push_back(cp);
    ASSERT_EQ(points.size(), 33u);
    std::vector<std::unique_ptr<FaceDWrite>> copies;
    // A separate path gives each copy its own face. With a shared one, the second code point would
    // find the face already in slot 1 and the slots would never fill.
    for (size_t i = 0; i < points.size(); ++i) {
        copies.push_back(memoryFace("/awesome" + std::to_string(i), awesome.path));
        ASSERT_TRUE(copies.back());
    }
    int calls = 0;
    renderer->fallbackMapper = [&](const wchar_t* units, uint32_t count,
                                   const FaceDWrite&) -> IDWriteFontFace* {
        ++calls;
        if (count != 1) return nullptr;
        // Compares with a single UTF-16 unit, which is enough for code points below 0x10000.
        for (size_t i = 0; i < points.size(); ++i)
            if (points[i] == units[0]) return counted(*copies[i]);
        return nullptr;
    };
    for (size_t i = 0; i < 32; ++i) {
        const FaceGlyph g = renderer->glyphIndex(base.get(), points[i]);
        // Slot i is face index i + 1, since 0 stands for the face itself.
        ASSERT_EQ(g.faceIndex, int16_t(i + 1));
        ASSERT_EQ(g.id, awesome.cmap.at(points[i]));
        EXPECT_EQ(renderer->glyphIndex(base.get(), points[i]).faceIndex,
                  int16_t(i + 1)); // found again, not added
    }
    EXPECT_EQ(base->fallbackCount, 32);
    // Raw pointers are enough here, as they are just compared to see whether the extra face pushed
    // out one of the 32.
    std::vector<IDWriteFontFace*> before;
    for (const auto& f : base->fallbackFaces)
        before.push_back(f.Get());
    // The mapper does offer a face for this one, but with no free slot the lookup falls back to
    // glyph 0 of the face itself.
    EXPECT_EQ(renderer->glyphIndex(base.get(), points[32]), (FaceGlyph{0, 0}));
    EXPECT_EQ(base->fallbackCount, 32);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(base->fallbackFaces[i].Get(), before[i]);
    EXPECT_EQ(base->colorFaceMask, 0u);
    // A code point nobody maps gives glyph 0 of the face itself.
    EXPECT_EQ(renderer->glyphIndex(base.get(), 0x0F00), (FaceGlyph{0, 0}));
}

TEST_F(DirectWriteRenderer, ColourFallbackServesItsSupplementaryBlock) {
    std::unique_ptr<FaceDWrite> base = memoryFace("/roboto", kRobotoRegular);
    std::unique_ptr<FaceDWrite> color = memoryFace("/color", kOracleDir + "/color-fixture.ttf");
    std::unique_ptr<FaceDWrite> mono = memoryFace("/mono", kOracleDir + "/mono-fixture.ttf");
    ASSERT_TRUE(base && color && mono);
    int calls = 0;
    renderer->fallbackMapper = [&](const wchar_t* units, uint32_t count,
                                   const FaceDWrite&) -> IDWriteFontFace* {
        ++calls;
        // Code points from 0x10000 up arrive as a surrogate pair, hence two units.
        if (count != 2) return nullptr;
        // Joins the pair again: D83D DE00 gives 0x3D shifted left by 10, which is 0xF400, plus
        // 0x200 and 0x10000, so 0x1F600.
        const uint32_t cp = 0x10000 + ((uint32_t(units[0]) - 0xD800) << 10) + (uint32_t(units[1]) - 0xDC00);
        if (cp == 0x1F600 || cp == 0x1F601) return counted(*color);
        if (cp == 0x1F610) return counted(*mono);
        return nullptr;
    };
    // A block holds 256 code points counted from 0x10000: 0xF600 >> 8 is 246. All three code
    // points of this test fall into it.
    const int32_t block = (0x1F600 - 0x10000) >> 8;
    const FaceGlyph first = renderer->glyphIndex(base.get(), 0x1F600);
    EXPECT_EQ(first, (FaceGlyph{renderer->glyphIndex(color.get(), 0x1F600).id, 1}));
    EXPECT_EQ(calls, 1);
    // The block now remembers fallback face 1, so the next code point in it can skip the mapper.
    EXPECT_EQ(base->supplementaryFaceCache[block], 1);
    EXPECT_TRUE(base->isColorFallback(1));
    const FaceGlyph second = renderer->glyphIndex(base.get(), 0x1F601);
    EXPECT_EQ(second, (FaceGlyph{renderer->glyphIndex(color.get(), 0x1F601).id, 1}));
    EXPECT_EQ(calls, 1); // straight from the block's colour face

    // A fresh face, because the block cache of the first already points to the colour face.
    std::unique_ptr<FaceDWrite> other = memoryFace("/roboto2", kRobotoRegular);
    const int before = calls;
    EXPECT_EQ(renderer->glyphIndex(other.get(), 0x1F610).faceIndex, 1);
    EXPECT_EQ(other->supplementaryFaceCache[block], -1); // a monochrome face never serves a block
    EXPECT_FALSE(other->isColorFallback(1));
    // The mapper is asked again, as the block has no cached face, and the same face comes back. It
    // keeps index 1 and does not take a second slot, which is why the calls rise by 2.
    EXPECT_EQ(renderer->glyphIndex(other.get(), 0x1F610).faceIndex, 1);
    EXPECT_EQ(calls, before + 2);
}

TEST_F(DirectWriteRenderer, ShutdownUnregistersAndReleasesItsLoader) {
    IDWriteFontFileLoader* loader = renderer->memoryLoader.Get();
    // An own reference to the factory, so that it can still be asked after the renderer is gone.
    ComPtr<IDWriteFactory> factory = renderer->dwriteFactory;
    // References DirectWrite holds besides the renderer's own (wine holds two for a registration).
    loader->AddRef();
    // Release returns the count that remains, and taking off the renderer's own reference leaves
    // DirectWrite's. With two of those the count goes from 3 to 4 and back to 3, giving 2.
    const ULONG platformRefs = loader->Release() - 1;
    // This reference keeps the loader alive past the renderer's end, so the raw pointer can still
    // be used below.
    loader->AddRef();
    std::unique_ptr<FaceDWrite> face = memoryFace("/roboto", kRobotoRegular);
    ASSERT_TRUE(face);
    EXPECT_TRUE(face->fontFile.isOpen());
    Font* font = renderer->createFont(face.get(), 12.0f);
    // Draws a glyph so that the loader has really served a font before it is shut down.
    EXPECT_GT(rasterize(*renderer, font, renderer->glyphIndex(face.get(), 'a').id).width, 0);
    // The face goes before the renderer whose loader served its file; a reference still held
    // through the face would spoil the count below.
    face.reset();
    renderer.reset();
    // Unregistered: the factory no longer takes references through it.
    static const uint8_t bytes[16] = {};
    // A well-formed key over real memory, so the failure comes from the missing registration and
    // not from the key.
    const MemoryFontKey key{bytes, sizeof bytes, 0};
    ComPtr<IDWriteFontFile> file;
    EXPECT_TRUE(
        FAILED(factory->CreateCustomFontFileReference(&key, sizeof key, loader, file.GetAddressOf())));
    // The renderer's reference and the registration's are gone; only ours is left of what we saw.
    EXPECT_EQ(loader->Release(), platformRefs - 1);
}
