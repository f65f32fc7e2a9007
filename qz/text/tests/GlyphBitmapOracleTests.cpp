// Glyph bitmaps of the TrueType renderer against FreeType's unhinted rendering of the same glyphs
// (tests/render_freetype.py writes them into the build tree).
#include "FontTestSupport.h"

#include "qz/text/FontRendererSTB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

using namespace qz;
using namespace qz::testing;

namespace {

// One expected glyph. Here top is the height of the first row above the baseline, with y growing
// upwards, and pixels holds width * rows coverage bytes without padding, or nothing for a blank
// glyph.
struct BitmapReference {
    std::string font;
    int size = 0;
    uint32_t cp = 0;
    int left = 0, top = 0, width = 0, rows = 0;
    std::vector<uint8_t> pixels;
};

std::vector<BitmapReference> readReferences() {
    std::vector<BitmapReference> out;
    std::ifstream in(std::string(QZ_TEXT_ORACLES) + "/freetype.txt");
    // A non-fatal check, because the fatal kind cannot be used in a function that returns a value.
    // The caller's check on the number of references then stops the test.
    EXPECT_TRUE(in) << "missing FreeType references: python3-freetype (scripts/setup.sh)";
    BitmapReference r;
    std::string hex;
    // Reading ends at the first record that does not parse, so a damaged file gives a shorter
    // list, not an error.
    while (in >> r.font >> r.size >> r.cp >> r.left >> r.top >> r.width >> r.rows >> hex) {
        // The record is reused between lines, so the previous glyph's pixels must go before new
        // ones are appended. A "-" keeps the last field present for blank glyphs.
        r.pixels.clear();
        if (hex != "-")
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                r.pixels.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
        out.push_back(r);
    }
    return out;
}

} // namespace

TEST(GlyphBitmapOracle, BitmapsMatchFreeTypeWithoutHinting) {
    const std::vector<BitmapReference> refs = readReferences();
    ASSERT_GT(refs.size(), 500u);
    MemoryFonts fonts;
    fonts.addHost("/roboto", kRobotoRegular);
    fonts.addHost("/forkawesome", kForkAwesome);
    FontRendererSTB renderer(&fonts.files);
    const uint32_t spec = 0x2A5 | 1u << 11;
    // Declared after the renderer and the fonts, so the faces are destroyed before what they were
    // loaded from.
    std::map<std::string, std::unique_ptr<Face>> faces;
    faces["roboto"].reset(renderer.loadFaceFile("/roboto", 0, &spec));
    faces["forkawesome"].reset(renderer.loadFaceFile("/forkawesome", 0, &spec));
    ASSERT_TRUE(faces["roboto"] && faces["forkawesome"]);

    double differenceSum = 0, pixelCount = 0;
    int exactBoxes = 0, compared = 0;
    for (const BitmapReference& ref : refs) {
        // Indexing the map with an unknown name would insert a null face and dereference it, so
        // the reference file may only name the two fonts loaded above.
        Face& face = *faces[ref.font];
        // References at the same size share one font; a new one is made only the first time a size
        // appears.
        Font* font = face.findFontBySize(float(ref.size));
        if (!font) font = renderer.createFont(&face, float(ref.size));
        const GlyphHandle handle = face.handleFor(ref.cp);
        FontGlyph record;
        AsyncGlyphResult out;
        const bool drawn = face.renderGlyph(font, out, record, face.glyphs[handle]);
        const std::string where =
            ref.font + " " + std::to_string(ref.size) + "px U+" + std::to_string(ref.cp);
        if (ref.pixels.empty()) {
            EXPECT_FALSE(drawn && out.width * out.height > 0) << where;
            continue;
        }
        ASSERT_TRUE(drawn) << where;
        ++compared;
        // Boxes: the same, or a little off where a glyph's stored bounds differ from its outline.
        const int left = record.xOffset, top = -record.yOffset;
        exactBoxes += left == ref.left && top == ref.top && out.width == ref.width && out.height == ref.rows;
        EXPECT_LE(std::abs(left - ref.left), 2) << where;
        EXPECT_LE(std::abs(top - ref.top), 2) << where;
        EXPECT_LE(std::abs(left + out.width - ref.left - ref.width), 2) << where;
        // Compares bottom edges, top minus height. Ours at 20 - 20 = 0 against 19 - 20 = -1
        // differs by 1 and passes.
        EXPECT_LE(std::abs(top - out.height - ref.top + ref.rows), 2) << where;

        // Ink, and pixel differences over the union of both boxes in glyph coordinates.
        const auto ours = [&](int x, int y) -> int {
            // Turns glyph coordinates into a row and column: y equal to top is row 0, and rows
            // count downwards. Points outside the box read as 0, so boxes of different sizes can
            // be compared.
            const int c = x - left, r = top - y;
            return c >= 0 && c < out.width && r >= 0 && r < out.height ? out.pixels[r * out.stride + c] : 0;
        };
        const auto theirs = [&](int x, int y) -> int {
            const int c = x - ref.left, r = ref.top - y;
            return c >= 0 && c < ref.width && r >= 0 && r < ref.rows ? ref.pixels[size_t(r * ref.width + c)]
                                                                     : 0;
        };
        double inkOurs = 0, inkTheirs = 0;
        const int x0 = std::min(left, ref.left), x1 = std::max(left + out.width, ref.left + ref.width);
        // The lower bound is exclusive. With top 3 and 3 rows it is 0, and the loop visits y = 3,
        // 2, 1.
        const int y1 = std::max(top, ref.top), y0 = std::min(top - out.height, ref.top - ref.rows);
        for (int y = y1; y > y0; --y)
            for (int x = x0; x < x1; ++x) {
                inkOurs += ours(x, y);
                inkTheirs += theirs(x, y);
                differenceSum += std::abs(ours(x, y) - theirs(x, y));
                pixelCount += 1;
            }
        // Below four fully covered pixels, 1020 in total, an 8% tolerance would be smaller than
        // ordinary rounding differences, so such faint glyphs count only towards the mean.
        if (inkTheirs >= 255 * 4) {
            EXPECT_NEAR(inkOurs, inkTheirs, 0.08 * inkTheirs) << where;
        }
    }
    ASSERT_GT(compared, 0);
    // The mean is over the pixels of all compared glyphs together, on a 0 to 255 scale. The
    // exact-box share below is only recorded, not required.
    EXPECT_LE(differenceSum / pixelCount, 1.0);
    RecordProperty("exact_boxes_percent", std::to_string(100 * exactBoxes / compared));
    RecordProperty("mean_difference", std::to_string(differenceSum / pixelCount));
    std::printf("bitmaps vs FreeType: %d glyphs, %d%% boxes exact, mean difference %.1f/255\n", compared,
                100 * exactBoxes / compared, differenceSum / pixelCount);
}
