// Shapes filled by the shape widget through the CPU reference renderer against the same outlines filled
// by cairo (make_shape_cairo_cases.py, run at build time): every pixel more than 1.5 px from the edge
// matches.
#include "qz/widgets/QZShape.h"

#include "qz/core/tests/ToolkitFixture.h"
#include "qz/graphics/render/reference/ReferenceScene.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// One reference picture with the shape settings that produced it. Pixels are stored row by row
// from the top: rgba holds four bytes for each and far holds one, so entry i of far belongs to
// bytes 4 * i to 4 * i + 3 of rgba.
struct CairoShapeCase {
    int32_t type = 0;
    int32_t corners = 0;
    float ratio = 0.0f;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t fill = 0; // 0xAABBGGRR
    std::vector<uint8_t> rgba;
    std::vector<uint8_t> far; // 1 where the pixel lies more than 1.5 px from the edge
};

// Reads a header line starting with "shape", then one line per pixel row with entries of the form
// r,g,b,a,far. Anything malformed gives an empty list instead of the cases read so far, and a file
// that cannot be opened does the same, so the caller's minimum count catches both.
std::vector<CairoShapeCase> readCairoShapeCases() {
    std::vector<CairoShapeCase> cases;
    std::ifstream in(QZ_SHAPE_CAIRO_CASES);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream head(line);
        std::string word, color;
        CairoShapeCase c;
        head >> word >> c.type >> c.corners >> c.ratio >> c.width >> c.height >> color;
        if (word != "shape" || color.size() != 8) return {};
        const uint32_t rgbaValue = uint32_t(std::stoul(color, nullptr, 16));
        // The file writes the colour as RRGGBBAA, while the fill word has red in its lowest byte,
        // so the four bytes are reversed: 11223344 becomes 0x44332211.
        c.fill = ((rgbaValue >> 24) & 0xFF) | ((rgbaValue >> 8) & 0xFF00) | ((rgbaValue << 8) & 0xFF0000) |
                 ((rgbaValue & 0xFF) << 24);
        // The height is tested before getline, so the loop stops without consuming the next case's
        // header.
        for (int32_t y = 0; y < c.height && std::getline(in, line); ++y) {
            std::istringstream row(line);
            for (std::string px; row >> px;) {
                int r = 0, g = 0, b = 0, a = 0, f = 0;
                if (std::sscanf(px.c_str(), "%d,%d,%d,%d,%d", &r, &g, &b, &a, &f) != 5) return {};
                c.rgba.insert(c.rgba.end(), {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)});
                c.far.push_back(uint8_t(f));
            }
        }
        // Catches rows that are too short or too long in total, as well as a file that ends in the
        // middle of a case.
        if (c.far.size() != size_t(c.width) * size_t(c.height)) return {};
        cases.push_back(std::move(c));
    }
    return cases;
}

using ShapeAgainstCairo = ToolkitFixture;

// Edge pixels are left out because the two renderers may blend coverage differently there; what
// remains must agree in all four channels.
TEST_F(ShapeAgainstCairo, FilledShapesMatchAwayFromTheirEdges) {
    const std::vector<CairoShapeCase> cases = readCairoShapeCases();
    ASSERT_GE(cases.size(), 5u) << "the cairo cases were not generated: " << QZ_SHAPE_CAIRO_CASES;
    for (const CairoShapeCase& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + ", " + std::to_string(c.corners) + " corners");
        QZShape shape;
        shape.setRect({0, 0, c.width, c.height});
        shape.shape.type = ShapeType(c.type);
        shape.shape.cornerCount = c.corners;
        shape.shape.ratio = c.ratio;
        shape.shape.blendMode = BlendMode::None;
        shape.fill.type = ShapeFillType::Color;
        shape.fill.color = jx::Color::fromWord(c.fill);
        // Without a stroke, the only edge is that of the fill, which is the edge the far flags
        // were measured from.
        shape.stroke.type = ShapeStrokeType::None;

        reference::ReferenceStage stage;
        ASSERT_TRUE(stage.isValid());
        const std::vector<uint8_t> pixels =
            stage.draw(uint16_t(c.width), uint16_t(c.height), [&](DrawList& d) {
                shape.onPaint(&d, {}, {0, 0, c.width, c.height});
            });
        // Fatal, because the loop below indexes both buffers with the same offsets.
        ASSERT_EQ(pixels.size(), c.rgba.size());
        int compared = 0, differing = 0;
        std::string first;
        for (size_t i = 0; i < c.far.size(); ++i) {
            if (!c.far[i]) continue;
            ++compared;
            for (size_t k = 0; k < 4; ++k) {
                // A difference of one step in a channel passes as rounding.
                if (std::abs(int(pixels[4 * i + k]) - int(c.rgba[4 * i + k])) <= 1) continue;
                // Only the first mismatch is described, to keep the failure message short. The
                // index is turned back into a position: with a width of 100, i = 205 is pixel (5,
                // 2).
                if (differing++ == 0)
                    first = "pixel (" + std::to_string(i % size_t(c.width)) + ", " +
                            std::to_string(i / size_t(c.width)) + ") channel " + std::to_string(k) + ": " +
                            std::to_string(pixels[4 * i + k]) + " against " +
                            std::to_string(c.rgba[4 * i + k]);
                // Stops at the first bad channel, so differing counts pixels and not channels.
                break;
            }
        }
        // Guards against an empty comparison: if few pixels were flagged as far, the check for
        // zero differences would pass without proving anything.
        EXPECT_GT(compared, c.width * c.height / 2);
        EXPECT_EQ(differing, 0) << first;
    }
}

} // namespace
} // namespace qz::testing
