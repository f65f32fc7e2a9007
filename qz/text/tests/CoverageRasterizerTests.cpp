// The exact-area coverage rasterizer on shapes whose pixel coverage is known: squares on and between
// pixel edges, both windings, overlaps and holes, a diagonal, shapes reaching past the bitmap, curved
// circles against their area, and damaged input.
#include "qz/text/CoverageRasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using qz::CoverageRasterizer;

namespace {

struct Point {
    float x, y; // bitmap pixels, y down
};
using Contour = std::vector<Point>;

std::vector<uint8_t> fill(int32_t w, int32_t h, const std::vector<Contour>& contours) {
    CoverageRasterizer r;
    std::vector<uint8_t> out(size_t(w * h), 0xAB);
    EXPECT_TRUE(r.begin(w, h, 0.0f, 0.0f));
    for (const Contour& c : contours) {
        r.moveTo(c[0].x, -c[0].y); // the sink takes y up
        for (size_t i = 1; i < c.size(); ++i)
            r.lineTo(c[i].x, -c[i].y);
        r.close();
    }
    r.finish(out.data(), w);
    return out;
}

Contour square(float x0, float y0, float x1, float y1, bool clockwise = true) {
    if (clockwise) return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

double inkOf(const std::vector<uint8_t>& pixels) {
    double sum = 0;
    for (uint8_t p : pixels)
        sum += p / 255.0;
    return sum;
}

TEST(CoverageRasterizer, PixelCoverageIsTheCoveredArea) {
    struct Case {
        const char* name;
        int32_t w, h;
        std::vector<Contour> contours;
        std::vector<uint8_t> expected; // row by row
    };
    const Case cases[] = {
        {"square on pixel edges",
         4,
         4,
         {square(1, 1, 3, 3)},
         {0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0}},
        // Corners a quarter, sides a half (127.5 rounds up).
        {"square between pixel edges",
         3,
         3,
         {square(0.5f, 0.5f, 2.5f, 2.5f)},
         {64, 128, 64, 128, 255, 128, 64, 128, 64}},
        {"the other winding",
         3,
         3,
         {square(0.5f, 0.5f, 2.5f, 2.5f, false)},
         {64, 128, 64, 128, 255, 128, 64, 128, 64}},
        {"overlap of one winding stays opaque",
         3,
         1,
         {square(0, 0, 2, 1), square(1, 0, 3, 1)},
         {255, 255, 255}},
        {"opposite windings cut a hole",
         3,
         1,
         {square(0, 0, 3, 1), square(1, 0, 2, 1, false)},
         {255, 0, 255}},
        // Below the diagonal x + y = 4 whole, on it half, above it nothing.
        {"diagonal",
         4,
         4,
         {{{0, 0}, {4, 0}, {0, 4}}},
         {255, 255, 255, 128, 255, 255, 128, 0, 255, 128, 0, 0, 128, 0, 0, 0}},
        {"reaching past the top left",
         4,
         4,
         {square(-2, -2, 2, 2)},
         {255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"reaching past the bottom right",
         4,
         4,
         {square(2, 2, 6, 6)},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255}},
        {"wholly outside", 2, 2, {square(5, 5, 7, 7), square(-9, 0, -5, 2)}, {0, 0, 0, 0}},
        {"a sliver of a tenth", 1, 1, {square(0, 0, 0.1f, 1)}, {26}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fill(c.w, c.h, c.contours), c.expected) << c.name;
}

TEST(CoverageRasterizer, CurvedCirclesCoverTheirArea) {
    // A circle of radius 5 around (6, 6): four cubic quarters, then eight quadratic eighths.
    constexpr float cx = 6, cy = 6, r = 5, k = 0.5522847f * r;
    CoverageRasterizer cubic;
    std::vector<uint8_t> cubicPixels(144);
    ASSERT_TRUE(cubic.begin(12, 12, 0, 0));
    cubic.moveTo(cx + r, -cy);
    cubic.cubicTo(cx + r, -(cy + k), cx + k, -(cy + r), cx, -(cy + r));
    cubic.cubicTo(cx - k, -(cy + r), cx - r, -(cy + k), cx - r, -cy);
    cubic.cubicTo(cx - r, -(cy - k), cx - k, -(cy - r), cx, -(cy - r));
    cubic.cubicTo(cx + k, -(cy - r), cx + r, -(cy - k), cx + r, -cy);
    cubic.finish(cubicPixels.data(), 12);

    CoverageRasterizer quad;
    std::vector<uint8_t> quadPixels(144);
    ASSERT_TRUE(quad.begin(12, 12, 0, 0));
    const double pi = 3.14159265358979;
    const float control = r / float(std::cos(pi / 8));
    quad.moveTo(cx + r, -cy);
    for (int i = 0; i < 8; ++i) {
        const double mid = (i + 0.5) * pi / 4, end = (i + 1) * pi / 4;
        quad.quadTo(cx + control * float(std::cos(mid)), -(cy + control * float(std::sin(mid))),
                    cx + r * float(std::cos(end)), -(cy + r * float(std::sin(end))));
    }
    quad.close();
    quad.finish(quadPixels.data(), 12);

    // Both curve sets lie within 0.03 px of the circle; the lines they become stray at most a tenth of a
    // pixel inwards, which loses at most 2/3 of that times the perimeter, and rounding 1/510 per pixel.
    const double area = pi * r * r;
    const double bound = 2.0 / 3.0 * 0.13 * 2 * pi * r + 144 / 510.0;
    EXPECT_NEAR(inkOf(cubicPixels), area, bound);
    EXPECT_NEAR(inkOf(quadPixels), area, bound);
    EXPECT_EQ(cubicPixels[6 * 12 + 6], 255); // the middle is inside
    EXPECT_EQ(cubicPixels[0], 0);            // the corner outside
    for (size_t i = 0; i < 144; ++i)
        EXPECT_LE(std::abs(cubicPixels[i] - quadPixels[i]), 12) << i;
}

TEST(CoverageRasterizer, DamagedInputDrawsNothingOutside) {
    CoverageRasterizer r;
    for (auto [w, h] : {std::pair{0, 4}, {4, 0}, {-1, 4}, {16384, 1}, {1, 16384}, {16000, 16000}})
        EXPECT_FALSE(r.begin(w, h, 0, 0)) << w << " x " << h;

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<uint8_t> out(4, 0xAB);
    ASSERT_TRUE(r.begin(2, 2, 0, 0));
    r.moveTo(nan, 0);
    r.lineTo(1, nan);
    r.lineTo(inf, -1);
    r.quadTo(-inf, 0, 1e30f, -1e30f);
    r.cubicTo(nan, nan, 0, 0, 1, -1);
    r.lineTo(1, 0); // a line without a move starts where the pen is
    r.finish(out.data(), 2);
    // Only the finite edges count: the one from (1e30, 1e30) to (1, 1) cuts the last pixel diagonally,
    // the one from (1, 1) up to (1, 0) covers its row right of it.
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 255, 0, 128}));

    // A fresh start forgets everything drawn before.
    ASSERT_TRUE(r.begin(2, 2, 0, 0));
    r.finish(out.data(), 2);
    EXPECT_EQ(out, std::vector<uint8_t>(4, 0));
}

} // namespace
