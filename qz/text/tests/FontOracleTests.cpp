// The TrueType renderer against fontTools' reading of the same fonts (tests/dump_fonts.py writes the
// reference files into the build tree).
#include "FontTestSupport.h"

#include "qz/text/FontRendererSTB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace qz;
using namespace qz::testing;

namespace {

const std::string kOracles = QZ_TEXT_ORACLES;
// Weight class 5, style 1 and stretch 5, with family 0 stored as one more in the bits from 11 up.
const uint32_t kSpec = 0x2A5 | 1u << 11;

struct Box {
    int32_t gid;
    double x0, y0, x1, y1, area;
};

// One reference file in memory, in design units. A upem of 0 means that nothing was read.
struct Reference {
    std::string path;
    int32_t upem = 0, ascender = 0, descender = 0, lineGap = 0, hMetrics = 0, glyphs = 0;
    bool kern0 = false;
    std::vector<uint32_t> advances;
    std::vector<std::pair<uint32_t, uint32_t>> cmap;
    std::vector<Box> boxes;
};

// Reads a key word and then the fields that key calls for, all separated by white space, so a path
// cannot contain a space. A missing file is only recorded as a failure here, because ASSERT macros
// need a void function; the caller's check of upem then stops the test.
Reference readReference(const std::string& name) {
    Reference r;
    std::ifstream in(kOracles + "/" + name + ".txt");
    EXPECT_TRUE(in) << "missing reference " << name << ": python3-fonttools (scripts/setup.sh)";
    std::string key;
    while (in >> key) {
        if (key == "path")
            in >> r.path;
        else if (key == "upem")
            in >> r.upem;
        else if (key == "hhea")
            in >> r.ascender >> r.descender >> r.lineGap >> r.hMetrics;
        else if (key == "kern0")
            in >> r.kern0;
        else if (key == "glyphs")
            in >> r.glyphs;
        else if (key == "adv") {
            uint32_t gid, advance;
            in >> gid >> advance;
            // The glyph id is read but not stored: position in the vector stands for it, so "adv"
            // lines have to come in glyph order from 0.
            r.advances.push_back(advance);
        } else if (key == "cmap") {
            uint32_t cp, gid;
            in >> cp >> gid;
            r.cmap.emplace_back(cp, gid);
        } else if (key == "box") {
            Box b;
            in >> b.gid >> b.x0 >> b.y0 >> b.x1 >> b.y1 >> b.area;
            r.boxes.push_back(b);
        }
    }
    return r;
}

// Signed area of an outline in design units, curves flattened finely.
class AreaSink final : public GlyphOutlineSink {
public:
    double area = 0;
    // Remembers the start of the contour as well as the current point, since close() needs it for
    // the last edge.
    void moveTo(float x, float y) override { cx = sx = x, cy = sy = y; }
    void lineTo(float x, float y) override { edge(x, y); }
    void quadTo(float qx, float qy, float x, float y) override {
        // The start point is copied because edge() moves cx and cy at every step.
        const double x0 = cx, y0 = cy;
        for (int i = 1; i <= kSteps; ++i) {
            const double t = double(i) / kSteps, u = 1 - t;
            edge(u * u * x0 + 2 * u * t * qx + t * t * x, u * u * y0 + 2 * u * t * qy + t * t * y);
        }
    }
    void cubicTo(float ax, float ay, float bx, float by, float x, float y) override {
        const double x0 = cx, y0 = cy;
        for (int i = 1; i <= kSteps; ++i) {
            const double t = double(i) / kSteps, u = 1 - t;
            edge(u * u * u * x0 + 3 * u * u * t * ax + 3 * u * t * t * bx + t * t * t * x,
                 u * u * u * y0 + 3 * u * u * t * ay + 3 * u * t * t * by + t * t * t * y);
        }
    }
    // When the outline already ended at its start, this edge adds zero.
    void close() override { edge(sx, sy); }

private:
    // The area lost between chords and curve shrinks with the square of the step count, here to
    // 1/65536 of what a single chord would lose.
    static constexpr int kSteps = 256;
    // Adds the signed triangle between the origin and the edge. The sum is the enclosed area only
    // once a contour is closed: the unit square (0,0), (1,0), (1,1), (0,1) collects 0 + 0.5 + 0.5
    // + 0 = 1, and -1 when walked the other way, so holes that run against their outer contour are
    // subtracted.
    void edge(double x, double y) {
        area += (cx * y - x * cy) / 2;
        cx = x, cy = y;
    }
    double cx = 0, cy = 0, sx = 0, sy = 0;
};

} // namespace

// The parameter is the name of a reference file, without its ".txt".
class FontOracle : public ::testing::TestWithParam<const char*> {};

TEST_P(FontOracle, MetricsAdvancesCmapBoxesAndAreasMatchFontTools) {
    const Reference ref = readReference(GetParam());
    ASSERT_GT(ref.upem, 0);
    MemoryFonts fonts;
    fonts.addHost("/font", ref.path);
    FontRendererSTB renderer(&fonts.files);
    // Declared after the renderer so that it is destroyed first.
    std::unique_ptr<Face> face(renderer.loadFaceFile("/font", 0, &kSpec));
    ASSERT_TRUE(face);
    const double em = ref.upem;
    EXPECT_FLOAT_EQ(face->ascent, float(ref.ascender / em));
    EXPECT_FLOAT_EQ(face->descent, float(ref.descender / em));
    // The descender is negative below the baseline, so subtracting it adds height: 1900, -500 and
    // no gap in an em of 2048 give 2400 / 2048 = 1.171875.
    EXPECT_FLOAT_EQ(face->lineHeight, float((ref.ascender + ref.lineGap - ref.descender) / em));
    EXPECT_EQ(face->hasKerning != 0, ref.kern0);

    // The loop below indexes advances by glyph id, which is in range only if there is one advance
    // per glyph.
    ASSERT_EQ(int32_t(ref.advances.size()), ref.glyphs);
    for (int32_t gid = 0; gid < ref.glyphs; ++gid) {
        FaceGlyphRecord record;
        record.glyph = FaceGlyph{uint16_t(gid), 0};
        renderer.glyphMetrics(face.get(), record);
        // Advances with the top bit of 16 set are expected as 0, so 40000 in the font reads as 0
        // while 32767 is kept.
        const uint32_t expected = ref.advances[size_t(gid)] >= 0x8000 ? 0 : ref.advances[size_t(gid)];
        ASSERT_EQ(record.advanceUnits(), expected) << "glyph " << gid;
    }
    for (const auto& [cp, gid] : ref.cmap) {
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) continue; // answered 0 without asking the font
        ASSERT_EQ(renderer.glyphIndex(face.get(), cp).id, gid) << "U+" << std::hex << cp;
    }

    // Boxes and areas agree within a thousandth of the em (and its square): CFF boxes are whole units
    // here, and implied TrueType points fall on whole units.
    Font* font = renderer.createFont(face.get(), float(ref.upem)); // one pixel per design unit
    for (const Box& b : ref.boxes) {
        int32_t box[4];
        FontRendererSTB::glyphBox(face.get(), FaceGlyph{uint16_t(b.gid), 0}, box);
        // For an em of 2048 the tolerance is about two design units.
        EXPECT_NEAR(box[0], b.x0, 1e-3 * em) << "glyph " << b.gid;
        EXPECT_NEAR(box[1], b.y0, 1e-3 * em) << "glyph " << b.gid;
        EXPECT_NEAR(box[2], b.x1, 1e-3 * em) << "glyph " << b.gid;
        EXPECT_NEAR(box[3], b.y1, 1e-3 * em) << "glyph " << b.gid;
        AreaSink sink;
        ASSERT_TRUE(renderer.glyphOutline(font, FaceGlyph{uint16_t(b.gid), 0}, sink));
        // The sign depends on the winding, and TrueType and CFF outlines conventionally run in
        // opposite directions, so only the size is compared.
        EXPECT_NEAR(std::fabs(sink.area), b.area, 1e-3 * em * em) << "glyph " << b.gid;
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontOracle,
                         ::testing::Values("roboto", "dejavu", "dejavumono", "liberation", "forkawesome",
                                           "inconsolata"));

TEST(FontOracleKerning, KernPairsMatchAFontWithoutGpos) {
    MemoryFonts fonts;
    fonts.addHost("/dejavu.ttf", kOracles + "/dejavu-nogpos.ttf");
    FontRendererSTB renderer(&fonts.files);
    std::unique_ptr<Face> face(renderer.loadFaceFile("/dejavu.ttf", 0, &kSpec));
    ASSERT_TRUE(face);
    ASSERT_EQ(face->hasKerning, 1);
    std::ifstream in(kOracles + "/dejavu-pairs.txt");
    ASSERT_TRUE(in);
    std::string key;
    int pairs = 0;
    uint32_t left = 0, right = 0;
    int32_t value = 0;
    while (in >> key >> left >> right >> value) {
        ASSERT_EQ(renderer.kerning(face.get(), FaceGlyph{uint16_t(left), 0}, FaceGlyph{uint16_t(right), 0}),
                  value)
            << left << " " << right;
        ++pairs;
    }
    // Without this, an empty or truncated pairs file would pass with little or nothing compared.
    EXPECT_GT(pairs, 100);
    EXPECT_EQ(renderer.kerning(face.get(), FaceGlyph{3, 0}, FaceGlyph{3, 0}), 0); // space, space: no pair
}

TEST(FontOracleCollection, TheSecondFontOfACollection) {
    MemoryFonts fonts;
    fonts.addHost("/two.ttc", kOracles + "/two.ttc");
    FontRendererSTB renderer(&fonts.files);
    std::unique_ptr<Face> sans(renderer.loadFaceFile("/two.ttc", 0, &kSpec));
    std::unique_ptr<Face> mono(renderer.loadFaceFile("/two.ttc", 1, &kSpec));
    ASSERT_TRUE(sans && mono);
    // The collection has no font at index 5, and the load gives null rather than some other face.
    EXPECT_FALSE(renderer.loadFaceFile("/two.ttc", 5, &kSpec));
    // Both faces, and the failed load, came from one path, which the renderer holds as a single
    // file.
    EXPECT_EQ(renderer.fileCount(), 1u);
    // The mono face gives 'i' and 'W' one advance; the proportional one does not.
    const auto advance = [](Face& f, uint32_t cp) { return f.glyphs[f.handleFor(cp)].advanceUnits(); };
    EXPECT_EQ(advance(*mono, 'i'), advance(*mono, 'W'));
    EXPECT_NE(advance(*sans, 'i'), advance(*sans, 'W'));
}
