// The SVG rasterizer: coverage, compositing, colour bleeding, strokes, dashes, paints and hostile input.
#include "ImageTestSupport.h"

#include "qz/graphics/image/SvgRasterizer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

namespace {

using qztest::rasterizeSvg;

struct Rgba {
    int r, g, b, a;
};

Rgba pixelAt(const std::vector<uint8_t>& pixels, int width, int x, int y) {
    const uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
    return Rgba{p[0], p[1], p[2], p[3]};
}

std::string doc(int w, int h, const std::string& body) {
    return "<svg width='" + std::to_string(w) + "' height='" + std::to_string(h) + "' viewBox='0 0 " +
           std::to_string(w) + " " + std::to_string(h) + "'>" + body + "</svg>";
}

TEST(SvgRasterizer, CoverageAndColourOfSinglePixels) {
    struct Case {
        const char* what;
        std::string body;
        int width;
        int x;
        Rgba expected;
        int alphaTolerance;
    } const cases[] = {
        {"covered pixel", "<rect width='1' height='1' fill='red'/>", 1, 0, {255, 0, 0, 255}, 0},
        {"half covered pixel", "<rect width='0.5' height='1' fill='red'/>", 1, 0, {255, 0, 0, 128}, 4},
        {"opacity", "<rect width='1' height='1' fill='red' opacity='0.5'/>", 1, 0, {255, 0, 0, 127}, 0},
        {"fill opacity",
         "<rect width='1' height='1' fill='red' fill-opacity='0.5'/>",
         1,
         0,
         {255, 0, 0, 127},
         0},
        {"empty pixel takes its neighbour's colour",
         "<rect width='1' height='1' fill='blue'/>",
         2,
         1,
         {0, 0, 255, 0},
         0},
        {"empty pixel between two averages them",
         "<rect width='1' height='1' fill='red'/><rect x='2' width='1' height='1' fill='blue'/>",
         3,
         1,
         {127, 0, 127, 0},
         0},
        {"source over",
         "<rect width='1' height='1' fill='red'/><rect width='1' height='1' fill='blue' opacity='0.5'/>",
         1,
         0,
         {128, 0, 127, 255},
         0},
    };
    for (const Case& c : cases) {
        const auto pixels = rasterizeSvg(doc(c.width, 1, c.body), c.width, 1);
        const Rgba p = pixelAt(pixels, c.width, c.x, 0);
        EXPECT_NEAR(p.a, c.expected.a, c.alphaTolerance) << c.what;
        EXPECT_NEAR(p.r, c.expected.r, 1) << c.what;
        EXPECT_NEAR(p.g, c.expected.g, 1) << c.what;
        EXPECT_NEAR(p.b, c.expected.b, 1) << c.what;
    }
}

// Full-coverage fills at every opacity step: the premultiplied channels of white equal their alpha and
// those of black are 0, so turning them straight must give 255 and 0 back exactly, whatever the alpha.
TEST(SvgRasterizer, StraightColourIsExactAtEveryAlpha) {
    struct Case {
        const char* fill;
        int channel;
    } const cases[] = {{"#ffffff", 255}, {"#000000", 0}};
    constexpr int kWidth = 256;
    for (const Case& c : cases) {
        std::string body;
        for (int x = 0; x < kWidth; ++x)
            body += "<rect x='" + std::to_string(x) + "' width='1' height='1' fill='" + c.fill +
                    "' fill-opacity='" + std::to_string((x + 1) / 256.0) + "'/>";
        const auto pixels = rasterizeSvg(doc(kWidth, 1, body), kWidth, 1);
        std::set<int> alphas;
        for (int x = 0; x < kWidth; ++x) {
            const Rgba p = pixelAt(pixels, kWidth, x, 0);
            if (p.a == 0) continue;
            alphas.insert(p.a);
            ASSERT_EQ(p.r, c.channel) << c.fill << " at alpha " << p.a;
            ASSERT_EQ(p.g, c.channel) << c.fill << " at alpha " << p.a;
            ASSERT_EQ(p.b, c.channel) << c.fill << " at alpha " << p.a;
        }
        EXPECT_GE(alphas.size(), 250u) << c.fill; // nearly every alpha from 1 to 255 was met
    }
}

// Over whole pictures with gaps, holes, soft edges and shapes at the borders: every transparent pixel
// holds the mean colour of its non-transparent neighbours (left, right, above, below), or black
// without any, and every other pixel keeps its own.
TEST(SvgRasterizer, EveryTransparentPixelTakesItsNeighboursMeanColour) {
    struct Case {
        const char* what;
        int width, height;
        std::string body;
    } const cases[] = {
        {"shapes with gaps", 37, 23,
         "<rect x='1' y='1' width='9' height='7' fill='#c05030'/><circle cx='24' cy='12' r='7.3' "
         "fill='#3050c0'/>"
         "<rect x='12.5' y='15.2' width='6' height='5' fill='#20a020' fill-opacity='0.5'/>"},
        {"a ring with a hole and a soft stroke", 29, 29,
         "<path fill-rule='evenodd' d='M2 2 H27 V27 H2 Z M8 8 H21 V21 H8 Z' fill='#802080'/>"
         "<circle cx='14.5' cy='14.5' r='3' fill='none' stroke='#208080' stroke-width='0.7'/>"},
        {"shapes touching every border", 16, 9,
         "<rect x='-2' y='-2' width='5' height='4' fill='red'/><rect x='13' y='6' width='5' height='5' "
         "fill='blue'/>"},
    };
    for (const Case& c : cases) {
        const auto pixels = rasterizeSvg(doc(c.width, c.height, c.body), c.width, c.height);
        int transparent = 0, bled = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const Rgba p = pixelAt(pixels, c.width, x, y);
                if (p.a != 0) continue;
                ++transparent;
                int sum[3] = {0, 0, 0}, n = 0;
                const int around[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
                for (const auto& q : around) {
                    if (q[0] < 0 || q[1] < 0 || q[0] >= c.width || q[1] >= c.height) continue;
                    const Rgba o = pixelAt(pixels, c.width, q[0], q[1]);
                    if (o.a == 0) continue;
                    sum[0] += o.r, sum[1] += o.g, sum[2] += o.b, ++n;
                }
                bled += n > 0;
                const Rgba expected = n ? Rgba{sum[0] / n, sum[1] / n, sum[2] / n, 0} : Rgba{0, 0, 0, 0};
                ASSERT_EQ(p.r, expected.r) << c.what << " at " << x << "," << y;
                ASSERT_EQ(p.g, expected.g) << c.what << " at " << x << "," << y;
                ASSERT_EQ(p.b, expected.b) << c.what << " at " << x << "," << y;
            }
        EXPECT_GT(bled, 10) << c.what;
        EXPECT_GT(transparent, bled) << c.what; // some transparent pixels lie away from any paint
    }
}

TEST(SvgRasterizer, ClearsTheTargetAndHonoursScaleAndOffset) {
    auto image = qztest::parseSvg(doc(2, 2, "<rect width='1' height='1' fill='red'/>"));
    qz::SvgRasterizer* r = qz::svgCreateRasterizer();
    std::vector<uint8_t> pixels(4 * 4 * 4, 0xEE);
    qz::svgRasterize(r, image.get(), 1.0f, 1.0f, 2.0f, pixels.data(), 4, 4, 16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixelAt(pixels, 4, x, y).a, (x >= 1 && x <= 2 && y >= 1 && y <= 2) ? 255 : 0)
                << x << "," << y;
    // A wider target than any before grows the scanline first.
    std::vector<uint8_t> wide(200 * 1 * 4);
    auto wideImage = qztest::parseSvg(doc(200, 1, "<rect x='150' width='50' height='1' fill='red'/>"));
    qz::svgRasterize(r, wideImage.get(), 0.0f, 0.0f, 1.0f, wide.data(), 200, 1, 800);
    EXPECT_EQ(pixelAt(wide, 200, 199, 0).a, 255);
    EXPECT_EQ(pixelAt(wide, 200, 149, 0).a, 0);
    qz::svgDeleteRasterizer(r);
}

TEST(SvgRasterizer, FillRules) {
    const std::string squares = "d='M0 0 H8 V8 H0 Z M2 2 H6 V6 H2 Z'";
    const auto nonzero = rasterizeSvg(doc(8, 8, "<path " + squares + "/>"), 8, 8);
    const auto evenodd = rasterizeSvg(doc(8, 8, "<path fill-rule='evenodd' " + squares + "/>"), 8, 8);
    EXPECT_EQ(pixelAt(nonzero, 8, 4, 4).a, 255);
    EXPECT_EQ(pixelAt(evenodd, 8, 4, 4).a, 0);
    EXPECT_EQ(pixelAt(evenodd, 8, 1, 1).a, 255);
}

TEST(SvgRasterizer, StrokeIsDrawnAfterFillAndNotWhenTooThin) {
    const auto order =
        rasterizeSvg(doc(8, 8,
                         "<rect x='2' y='2' width='4' height='4' fill='red' stroke='blue' stroke-width='2' "
                         "paint-order='stroke'/>"),
                     8, 8);
    const Rgba edge = pixelAt(order, 8, 2, 4); // inside the fill, under the stroke's inner half
    EXPECT_EQ(edge.b, 255);
    EXPECT_EQ(edge.r, 0);
    const auto thin = rasterizeSvg(doc(8, 8, "<path d='M0 4 H8' stroke='blue' stroke-width='0.005'/>"), 8, 8);
    for (size_t i = 3; i < thin.size(); i += 4)
        ASSERT_EQ(thin[i], 0);
}

int alphaAt(const std::string& body, int x, int y) {
    return pixelAt(rasterizeSvg(doc(24, 24, body), 24, 24), 24, x, y).a;
}

TEST(SvgRasterizer, CapsAndJoinsShapeTheOutline) {
    const std::string line =
        "<path d='M4 8.5 H12' stroke='red' stroke-width='4' fill='none' stroke-linecap='";
    EXPECT_EQ(alphaAt(line + "butt'/>", 2, 8), 0);
    EXPECT_EQ(alphaAt(line + "square'/>", 2, 8), 255);
    const int round = alphaAt(line + "round'/>", 2, 8);
    EXPECT_GT(round, 0);
    EXPECT_LT(round, 255);

    // A wide stroke, so the round join has a point between its two ends.
    const std::string corner = "<path d='M10 10 H30 V30' stroke='red' stroke-width='12' fill='none' ";
    auto cornerAlpha = [&](const std::string& join) {
        return pixelAt(rasterizeSvg(doc(40, 40, corner + join + "/>"), 40, 40), 40, 34, 5).a;
    };
    const int miter = cornerAlpha("");
    const int bevel = cornerAlpha("stroke-linejoin='bevel'");
    const int roundJoin = cornerAlpha("stroke-linejoin='round'");
    const int limited = cornerAlpha("stroke-miterlimit='1'");
    EXPECT_EQ(miter, 255);
    EXPECT_EQ(bevel, 0);
    EXPECT_GT(roundJoin, bevel);
    EXPECT_LT(roundJoin, miter);
    EXPECT_EQ(limited, bevel); // a miter beyond its limit is bevelled
}

TEST(SvgRasterizer, DashPatternsRepeatAndWrapTheirOffset) {
    const std::string line = "<path d='M0 2.5 H60' stroke='red' stroke-width='2' ";
    auto raster = [&](const std::string& dash) {
        return rasterizeSvg(doc(60, 5, line + dash + "/>"), 60, 5);
    };
    EXPECT_EQ(raster("stroke-dasharray='4 2 6'"), raster("stroke-dasharray='4 2 6 4 2 6'"));
    EXPECT_EQ(raster("stroke-dasharray='4 2 6' stroke-dashoffset='-3'"),
              raster("stroke-dasharray='4 2 6' stroke-dashoffset='21'"));
    const auto dashed = raster("stroke-dasharray='4 2'");
    EXPECT_EQ(pixelAt(dashed, 60, 1, 2).a, 255); // on
    EXPECT_EQ(pixelAt(dashed, 60, 4, 2).a, 0);   // off
    EXPECT_EQ(pixelAt(dashed, 60, 7, 2).a, 255); // on again
}

TEST(SvgRasterizer, GradientsSampleAlongTheirAxis) {
    const std::string defs = "<linearGradient id='l'><stop offset='0' stop-color='red'/>"
                             "<stop offset='1' stop-color='blue'/></linearGradient>"
                             "<radialGradient id='r'><stop offset='0' stop-color='white'/>"
                             "<stop offset='1' stop-color='black'/></radialGradient>";
    const auto linear =
        rasterizeSvg(doc(256, 1, defs + "<rect width='256' height='1' fill='url(#l)'/>"), 256, 1);
    EXPECT_GE(pixelAt(linear, 256, 0, 0).r, 250);
    EXPECT_GE(pixelAt(linear, 256, 255, 0).b, 250);
    EXPECT_NEAR(pixelAt(linear, 256, 128, 0).r, 127, 3);
    for (int x = 1; x < 256; ++x)
        ASSERT_LE(pixelAt(linear, 256, x, 0).r, pixelAt(linear, 256, x - 1, 0).r) << x;
    const auto radial =
        rasterizeSvg(doc(64, 64, defs + "<rect width='64' height='64' fill='url(#r)'/>"), 64, 64);
    EXPECT_GE(pixelAt(radial, 64, 32, 32).r, 250);
    EXPECT_LE(pixelAt(radial, 64, 63, 32).r, 10);
    EXPECT_LE(pixelAt(radial, 64, 0, 0).r, 5); // beyond the radius the last stop holds (no spread)
}

TEST(SvgRasterizer, SpreadMethodsAndGroupOpacityAreNotComposited) {
    // Colours clamp at both ends of a gradient whatever its spread method.
    const std::string stops = "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>";
    auto end = [&](const char* spread) {
        const auto pixels =
            rasterizeSvg(doc(40, 1,
                             std::string("<linearGradient id='g' x2='50%' spreadMethod='") + spread + "'>" +
                                 stops + "</linearGradient><rect width='40' height='1' fill='url(#g)'/>"),
                         40, 1);
        return pixelAt(pixels, 40, 35, 0);
    };
    for (const char* spread : {"pad", "reflect", "repeat"}) {
        EXPECT_GE(end(spread).b, 250) << spread;
        EXPECT_LE(end(spread).r, 5) << spread;
    }
    // A child's opacity replaces its group's instead of multiplying with it.
    const auto nested = rasterizeSvg(
        doc(1, 1, "<g opacity='0.5'><rect width='1' height='1' fill='red' opacity='1'/></g>"), 1, 1);
    EXPECT_EQ(pixelAt(nested, 1, 0, 0).a, 255);
}

TEST(SvgRasterizer, HostileGeometryFinishes) {
    const char* bodies[] = {
        "<path d='M0 0 L1e30 5 L-1e30 9 Z' fill='red'/>",
        "<path d='M0 2 H1e7' stroke='red' stroke-dasharray='0.0001'/>",
        "<path d='M0 2 H8' stroke='red' stroke-width='1e30' stroke-linecap='round' stroke-linejoin='round'/>",
        "<path d='M0 2 L8 2.0000001 L0 2' stroke='red' stroke-width='3'/>",
        "<circle cx='4' cy='4' r='3' stroke='red' stroke-dasharray='1 1' stroke-dashoffset='1e30'/>",
    };
    for (const char* body : bodies) {
        const auto pixels = rasterizeSvg(doc(8, 8, body), 8, 8);
        EXPECT_EQ(pixels.size(), 8u * 8 * 4) << body;
    }
}

// One call cuts a bounded number of dash pieces over all its paths: a first path that uses the budget up
// leaves a later path's dashes undrawn, and the next call with the same rasterizer has the whole budget.
TEST(SvgRasterizer, DashPiecesShareOneBudgetPerCall) {
    const std::string later = "<path d='M0 4 H8' stroke='blue' stroke-width='2' stroke-dasharray='2 1'/>";
    const auto spent =
        qztest::parseSvg(doc(8, 8, "<path d='M0 0 H1e7' stroke='red' stroke-dasharray='1 1'/>" + later));
    const auto alone = qztest::parseSvg(doc(8, 8, later));
    ASSERT_TRUE(spent && alone);
    struct RasterizerDeleter {
        void operator()(qz::SvgRasterizer* r) const { qz::svgDeleteRasterizer(r); }
    };
    std::unique_ptr<qz::SvgRasterizer, RasterizerDeleter> rasterizer(qz::svgCreateRasterizer());
    ASSERT_TRUE(rasterizer);
    std::vector<uint8_t> pixels(8 * 8 * 4);
    qz::svgRasterize(rasterizer.get(), spent.get(), 0, 0, 1, pixels.data(), 8, 8, 8 * 4);
    EXPECT_GT(pixelAt(pixels, 8, 0, 0).a, 0); // the first path's first dash
    EXPECT_EQ(pixelAt(pixels, 8, 0, 4).a, 0);
    qz::svgRasterize(rasterizer.get(), alone.get(), 0, 0, 1, pixels.data(), 8, 8, 8 * 4);
    EXPECT_EQ(pixelAt(pixels, 8, 0, 4).b, 255);
    EXPECT_EQ(pixelAt(pixels, 8, 0, 4).a, 255);
    // Shifted three pixels left, the dash from 3 to 5 lands on columns 0 and 1 and the gap from 5 to 6 on
    // column 2: dashes are skipped only where the target really ends.
    qz::svgRasterize(rasterizer.get(), alone.get(), -3, 0, 1, pixels.data(), 8, 8, 8 * 4);
    EXPECT_EQ(pixelAt(pixels, 8, 0, 4).a, 255);
    EXPECT_EQ(pixelAt(pixels, 8, 1, 4).a, 255);
    EXPECT_EQ(pixelAt(pixels, 8, 2, 4).a, 0);
}

// A radius of 1e38 squares past float range while the gradient transform is inverted; every pixel lies
// at a vanishing fraction of that radius, so the first stop's colour fills the shape, on its
// anti-aliased edge as inside.
TEST(SvgRasterizer, GradientBeyondFloatRangeTakesItsFirstColour) {
    const auto pixels = rasterizeSvg(doc(20, 20,
                                         "<radialGradient id='r' r='1e38'><stop offset='0' stop-color='red'/>"
                                         "<stop offset='1' stop-color='blue'/></radialGradient>"
                                         "<circle cx='10' cy='10' r='9.5' fill='url(#r)'/>"),
                                     20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const Rgba p = pixelAt(pixels, 20, x, y);
            if (p.a == 0) continue;
            ASSERT_EQ(p.r, 255) << x << ", " << y;
            ASSERT_EQ(p.b, 0) << x << ", " << y;
        }
    EXPECT_EQ(pixelAt(pixels, 20, 10, 10).a, 255);
}

} // namespace
