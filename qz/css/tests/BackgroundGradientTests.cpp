// Background gradients as recorded commands: linear geometry and its corner property, stop resampling,
// transparent-stop expansion, radial rings, conic fans, and pre-blended stops.
#include "qz/css/BackgroundGradients.h"
#include "qz/css/BlendModes.h"
#include "qz/css/CSSKeywords.h"
#include "qz/css/tests/PaintTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using namespace qz::css;
using paint_test::countLines;
using paint_test::PaintFixture;

// Checks background gradients in two ways: through the draw commands that painting a box records
// as text, and by calling the colour, stop and blend functions directly. In the painted tests
// useStops fills the fixture's style, paint turns that style and a box into text, and the test
// searches the text or reads numbers back out of it. The style keeps its values between paints of
// one test, so later steps build on earlier ones. Colours are packed as alpha, blue, green, red
// from the highest byte down.
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kBlue = 0xFFFF0000u;

class Gradients : public PaintFixture {
protected:
    // The style receives a raw pointer into the member vector, so the list is moved there before
    // its address is taken. The count is narrowed to eight bits, which limits a list to 255 stops.
    // Repeating, explicit size and radii stay as they were, so a test that paints twice must reset
    // those itself.
    void useStops(std::vector<GradientStop> list, uint8_t kind, float angle = 180) {
        stops = std::move(list);
        style.gradientStops = stops.data();
        style.gradientStopCount = uint8_t(stops.size());
        style.gradientPresent = 1;
        style.gradientKind = kind;
        style.gradientAngle = angle;
    }
    // Start and end of the first linear paint of a stream.
    static bool linearEnds(const std::string& text, float out[4]) {
        // The npos test comes first so that sscanf is not started from an offset outside the text.
        const size_t at = text.find("LinearGradientStops ");
        return at != std::string::npos && std::sscanf(text.c_str() + at, "LinearGradientStops %f %f %f %f",
                                                      &out[0], &out[1], &out[2], &out[3]) == 4;
    }
    std::vector<GradientStop> stops;
};

TEST_F(Gradients, LinearAnglesRunThroughTheCentre) {
    // Angle 0 points up: the line starts at the bottom middle (50, 50) and ends at the top middle
    // (50, 0).
    useStops({{kRed, 0}, {kBlue, 100}}, 0, 0);
    EXPECT_EQ(paint({0, 0, 100, 50}), "LinearGradientStops 50 50 50 0 stops 2 0 0xFF0000FF 0 0xFFFF0000 1\n"
                                      "BeginPath\nRect 0 0 100 50\nFillPaint 0x00000004 0 1\n");
    style.gradientAngle = 90;
    float ends[4];
    ASSERT_TRUE(linearEnds(paint({0, 0, 100, 50}), ends));
    const float expected[4] = {0, 25, 100, 25};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(ends[i], expected[i], 1e-3f) << i;

    // A repeating gradient shortens its line to the last stop.
    useStops({{kRed, 0}, {kBlue, 25}}, 0, 0);
    // On the 40 high box the full line would be 40 long; a last stop at 25 percent leaves 10. The
    // short line stays centred on y = 20, so it runs from 25 to 15, and the stop at 25 is rescaled
    // to 1.
    style.gradientRepeating = 1;
    const std::string repeating = paint({0, 0, 100, 40});
    EXPECT_NE(repeating.find("LinearGradientStops 50 25 50 15 stops 2 1 0xFF0000FF 0 0xFFFF0000 1\n"),
              std::string::npos)
        << repeating;
}

TEST_F(Gradients, PerpendicularsThroughTheEndsMeetOppositeCorners) {
    std::mt19937 rng(7);
    useStops({{kRed, 0}, {kBlue, 100}}, 0);
    for (int round = 0; round < 200; ++round) {
        const jx::RectT<int> box{int(rng() % 200) - 100, int(rng() % 200) - 100, 1 + int(rng() % 500),
                                 1 + int(rng() % 500)};
        style.gradientAngle = std::uniform_real_distribution<float>(-720, 720)(rng);
        float e[4];
        ASSERT_TRUE(linearEnds(paint(box), e));
        const float dx = e[2] - e[0], dy = e[3] - e[1];
        const float length = std::hypot(dx, dy);
        ASSERT_GT(length, 0);
        const float corners[4][2] = {{float(box.x), float(box.y)},
                                     {float(box.x + box.w), float(box.y)},
                                     {float(box.x + box.w), float(box.y + box.h)},
                                     {float(box.x), float(box.y + box.h)}};
        int lowest = 0, highest = 0;
        float low = 1e30f, high = -1e30f;
        for (int c = 0; c < 4; ++c) {
            // Projects the corner onto the gradient line: t is its distance from the start, in
            // pixels. If the perpendiculars through the ends touch the outermost corners, the
            // smallest t is 0 and the largest is the line's length.
            const float t = ((corners[c][0] - e[0]) * dx + (corners[c][1] - e[1]) * dy) / length;
            if (t < low) low = t, lowest = c;
            if (t > high) high = t, highest = c;
        }
        const float tolerance = 1e-3f * (box.w + box.h);
        EXPECT_NEAR(low, 0, tolerance) << "angle " << style.gradientAngle;
        EXPECT_NEAR(high, length, tolerance) << "angle " << style.gradientAngle;
        const bool diagonal = std::fabs(dx) > 1e-3f && std::fabs(dy) > 1e-3f;
        if (!diagonal) continue; // along an axis two corners tie at each end
        EXPECT_EQ((lowest + 2) % 4, highest) << "opposite corners";
    }
}

TEST_F(Gradients, MoreThanEightStopsAreResampled) {
    std::vector<GradientStop> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back({0xFF000000u | uint32_t(i * 20), float(i * 10)});
    useStops(ten, 0);
    const std::string text = paint({0, 0, 10, 10});
    // Eight colours at 0, 90/7, ... 90 percent of the stop range.
    uint32_t hint = 0;
    // Red rises by 180 over 90 percent, so 25.71 percent gives 51.43, rounded to 51. This lookup
    // runs before the one at 90 / 7, so the shared hint is then reused for a lower position.
    const uint32_t third = gradientColorAt(stops.data(), 10, 90.0f * 2 / 7, hint);
    char expected[64];
    std::snprintf(expected, sizeof expected, "stops 8 0 0xFF000000 0 0x%08X",
                  gradientColorAt(stops.data(), 10, 90.0f / 7, hint));
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    EXPECT_EQ(third, 0xFF000000u | uint32_t(std::lround(180.0f * 2 / 7)));
}

TEST(GradientColorAt, InterpolatesBetweenTheStopsAroundThePosition) {
    const GradientStop stops[3] = {{0xFF000000u, 10}, {0xFF0000C8u, 50}, {0x00FFFFFFu, 50}};
    struct Case {
        float position;
        uint32_t color;
    };
    // Red rises from 0 to 200 between 10 and 50: position 30 gives 100 (0x64) and 20 gives 50
    // (0x32). At exactly 50 the later of the two stops there wins, while 49.9 gives 199.5, rounded
    // to 0xC8. Positions outside the stops take the nearest end colour.
    const Case cases[] = {
        {-5, 0xFF000000u}, {10, 0xFF000000u}, {30, 0xFF000064u},    {20, 0xFF000032u},
        {50, 0x00FFFFFFu}, {90, 0x00FFFFFFu}, {49.9f, 0xFF0000C8u},
    };
    uint32_t hint = 1;
    for (const Case& c : cases)
        EXPECT_EQ(gradientColorAt(stops, 3, c.position, hint), c.color) << c.position;
    EXPECT_EQ(gradientColorAt(stops, 0, 20, hint), 0u);
    // Halves round away from zero in either direction.
    const GradientStop up[2] = {{0xFF000000u, 0}, {0xFF000001u, 100}};
    // The rounding applies to the change, not to the result: 1 plus the rounded -0.5 is 1 - 1 = 0,
    // whereas rounding the sum 0.5 would give 1.
    const GradientStop down[2] = {{0xFF000001u, 0}, {0xFF000000u, 100}};
    hint = 0;
    EXPECT_EQ(gradientColorAt(up, 2, 50, hint), 0xFF000001u);
    EXPECT_EQ(gradientColorAt(down, 2, 50, hint), 0xFF000000u);
}

TEST(ExpandTransparentStops, TransparentStopsTakeTheirNeighboursColour) {
    struct Case {
        std::vector<GradientStop> in;
        bool changed;
        std::vector<GradientStop> out;
    };
    // A stop with alpha 0 takes the red, green and blue of its neighbour and drops its own, as
    // with 0x00123456. Between two different colours it becomes two stops at the same position,
    // three in and four out; in a run of two, each takes the colour on its own side and none is
    // added. A list without transparent stops, or with nothing else, is reported as unchanged.
    const Case cases[] = {
        {{{0x00000000u, 0}, {kRed, 100}}, true, {{0x000000FFu, 0}, {kRed, 100}}},
        {{{kRed, 0}, {0x00000000u, 50}, {kBlue, 100}},
         true,
         {{kRed, 0}, {0x000000FFu, 50}, {0x00FF0000u, 50}, {kBlue, 100}}},
        {{{kRed, 0}, {0x00000000u, 30}, {0x00000000u, 60}, {kBlue, 100}},
         true,
         {{kRed, 0}, {0x000000FFu, 30}, {0x00FF0000u, 60}, {kBlue, 100}}},
        {{{kRed, 0}, {0x00000000u, 100}}, true, {{kRed, 0}, {0x000000FFu, 100}}},
        {{{kRed, 0}, {0x00123456u, 50}, {kRed, 100}}, true, {{kRed, 0}, {0x000000FFu, 50}, {kRed, 100}}},
        {{{kRed, 0}, {kBlue, 100}}, false, {}},
        {{{0x00000000u, 0}, {0x00FFFFFFu, 100}}, false, {}},
        {{{0x00000000u, 0}}, false, {}},
    };
    for (const Case& c : cases) {
        GradientStop out[kMaxGradientStops];
        uint32_t count = 0;
        ASSERT_EQ(expandTransparentStops(c.in.data(), uint32_t(c.in.size()), out, count), c.changed)
            << c.in.size() << " stops";
        if (!c.changed) continue;
        EXPECT_EQ(std::vector<GradientStop>(out, out + count), c.out);
    }
    // Growing past 255 stops abandons the expansion.
    std::vector<GradientStop> many;
    // Each of the 127 odd stops is transparent and sits between red and blue, so each would be
    // split in two: 255 + 127 = 382.
    for (int i = 0; i < 255; ++i)
        many.push_back({i % 2 ? 0x00000000u : (i % 4 ? kRed : kBlue), float(i)});
    GradientStop out[kMaxGradientStops];
    uint32_t count = 0;
    EXPECT_FALSE(expandTransparentStops(many.data(), 255, out, count));
}

TEST_F(Gradients, RadialRingsFromOutsideIn) {
    useStops({{kRed, 0}, {0xFF00FF00u, 50}, {kBlue, 100}}, 1);
    style.gradientExplicitSize = 0;
    // Without an explicit size, 100 gives half the diagonal: sqrt(30 x 30 + 40 x 40) = 50. Three
    // stops make two rings, and the outer one fills the whole box except for a hole of radius 25,
    // which the inner one then covers.
    style.gradientRadiusX = 100;
    const std::string text = paint({0, 0, 60, 80}); // R = 50
    EXPECT_EQ(
        text,
        "RadialGradient 30 40 25 50 0xFF00FF00 0xFFFF0000\nBeginPath\nRect 0 0 60 80\nEllipse 30 40 25 25\n"
        "FillPaint 0x00000015 0 1\n"
        "RadialGradient 30 40 0 25 0xFF0000FF 0xFF00FF00\nBeginPath\nEllipse 30 40 25 25\n"
        "FillPaint 0x00000004 1 1\n");

    // An ellipse makes its paints under a stretching transform; repeating rings stay inside a clip.
    style.gradientExplicitSize = 1;
    style.gradientRadiusY = 50;
    style.gradientRepeating = 1;
    const std::string repeating = paint({0, 0, 100, 100});
    EXPECT_EQ(countLines(repeating, "PushRoundedClip"), 1u);
    EXPECT_GT(countLines(repeating, "Scale"), 0u);
    EXPECT_LE(countLines(repeating, "RadialGradient"), 256u * 2);

    // A tiny period reaches the 256-ring limit.
    useStops({{kRed, 0}, {kBlue, 0.01f}}, 1);
    style.gradientRepeating = 1;
    // The explicit size set above still applies, so the radius is 1 percent of 4000 / sqrt(2) =
    // 28.3 and one period about 0.0028. Reaching the corners would take about a million rings.
    style.gradientRadiusX = style.gradientRadiusY = 1;
    const std::string limited = paint({0, 0, 4000, 4000});
    EXPECT_EQ(countLines(limited, "RadialGradient"), 256u);
}

// A repeating radial gradient with an explicit size of 0 on one axis has no rings to repeat: one paint from
// the centre to the other axis's radius fills the box.
TEST_F(Gradients, RepeatingRadialWithOneExplicitSizeZeroFillsWithOnePaint) {
    struct Case {
        const char* name;
        float sizeX, sizeY;
        bool rings;
    };
    const Case cases[] = {
        {"both sizes", 50, 50, true},
        {"width 0", 0, 50, false},
        {"height 0", 50, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useStops({{kRed, 0}, {kBlue, 20}}, 1);
        style.gradientExplicitSize = 1;
        style.gradientRepeating = 1;
        style.gradientRadiusX = c.sizeX;
        style.gradientRadiusY = c.sizeY;
        const std::string text = paint({0, 0, 100, 100});
        EXPECT_EQ(countLines(text, "PushRoundedClip") == 1, c.rings) << text;
        if (c.rings) continue;
        // R = 100 x 50 x 0.01 / sqrt(2), the other axis's radius.
        EXPECT_EQ(countLines(text, "RadialGradient"), 1u) << text;
        // The last stop is at 20 percent, yet the paint ends at the full 35.3553 and not at 7.07,
        // so the two colours are spread over the whole radius.
        EXPECT_NE(text.find("RadialGradient 50 50 0 35.3553 0xFF0000FF 0xFFFF0000"), std::string::npos)
            << text;
    }
}

TEST_F(Gradients, ConicFansUseBetween24And192Segments) {
    useStops({{kRed, 0}, {kBlue, 100}}, 2, 0);
    // R = half the diagonal + 1 = 6.66; 6.66 x pi = 20.9 segments rise to 24.
    const std::string small = paint({0, 0, 8, 8});
    // rfind with position 0 tests only the start of the text. The clip has to come before the mesh
    // because the fan reaches outside the box.
    EXPECT_EQ(small.rfind("PushRoundedClip", 0), 0u) << small;
    // A fan of 24 triangles uses the centre as vertex 0, 24 rim vertices and one more that closes
    // the circle: 26 vertices and 24 x 3 = 72 indices.
    EXPECT_NE(small.find("Mesh vertices 26 "), std::string::npos) << small;
    EXPECT_NE(small.find("indices 72 0 1 2 0 2 3 "), std::string::npos);
    const std::string large = paint({0, 0, 1000, 1000});
    EXPECT_NE(large.find("Mesh vertices 194 "), std::string::npos);
    EXPECT_NE(large.find("indices 576 "), std::string::npos);
    // At start angle 0 the first rim vertex points up from the centre.
    EXPECT_NE(small.find("Mesh vertices 26 4 4 4 -2.65685 "), std::string::npos) << small;
}

TEST_F(Gradients, NothingWithoutAnAreaOrStops) {
    useStops({{kRed, 0}, {kBlue, 100}}, 0);
    style.backgroundClip = KwContentBox;
    // Left and right padding of 50 each use up the width of 100, so the content box has no area.
    style.padding[0] = style.padding[2] = 50;
    EXPECT_EQ(paint({0, 0, 100, 50}), "");
    style.backgroundClip = KwBorderBox;
    style.gradientStopCount = 0;
    EXPECT_EQ(paint({0, 0, 100, 50}), "");
}

TEST(BlendedGradientStops, SubdivisionsStayWithin128Stops) {
    struct Case {
        uint8_t kind;
        uint32_t stops;
        uint32_t expected;
    };
    // Kind 0 divides each interval into 16 parts while that fits: 2 x 16 + 1 = 33. Nine intervals
    // would need 145 stops, so 14 parts are used: 9 x 14 + 1 = 127. Three stops of kind 1 stay as
    // they are, and the lists of 200 and 129 are reduced to 128.
    const Case cases[] = {{0, 3, 33}, {0, 10, 127}, {1, 200, 128}, {2, 129, 128}, {1, 3, 3}, {0, 1, 1}};
    for (const Case& c : cases) {
        ComputedStyle s;
        ComputedStyle::initialize(s);
        std::vector<GradientStop> stops;
        for (uint32_t i = 0; i < c.stops; ++i)
            stops.push_back(
                {0xFF000000u | (i * 37 % 256), c.stops > 1 ? 100.0f * float(i) / float(c.stops - 1) : 0});
        s.gradientStops = stops.data();
        s.gradientStopCount = uint8_t(c.stops);
        s.gradientPresent = 1;
        s.gradientKind = c.kind;
        s.backgroundColor = 0xFF808080u;
        // The low four bits hold the mode of the first layer, so 0x10 further down leaves that
        // layer without one.
        s.blendModes = 1;
        uint32_t count = 0;
        const GradientStop* blended = getBlendedGradientStops(s, count);
        ASSERT_NE(blended, nullptr);
        EXPECT_EQ(count, c.expected) << "kind " << int(c.kind) << ", " << c.stops << " stops";
        EXPECT_EQ(blended[count - 1].color, blendPixel(1, 0xFF808080u, stops.back().color, false));
        EXPECT_FLOAT_EQ(blended[count - 1].position, stops.back().position);
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_TRUE(std::isfinite(blended[i].position));
        uint32_t again = 0;
        EXPECT_EQ(getBlendedGradientStops(s, again), blended) << "cached";
        s.blendModes = 0x10; // the first layer is not blended
        EXPECT_EQ(getBlendedGradientStops(s, again), nullptr);
    }
}

TEST(BlendPixel, OpaqueShortcutsAndIdentities) {
    EXPECT_EQ(blendPixel(BlendNormal, 0xFF123456u, 0xFF654321u, false), 0xFF654321u);
    EXPECT_EQ(blendPixel(BlendScreen, 0xFF123456u, 0xFF654321u, true), 0xFF654321u);
    EXPECT_EQ(blendPixel(BlendMultiply, 0xFF123456u, 0xFFFFFFFFu, false), 0xFF123456u);
    EXPECT_EQ(blendPixel(BlendMultiply, 0x00000000u, 0x00000000u, false), 0u);
    EXPECT_EQ(blendPixel(BlendNormal, 0xFF0000FFu, 0x80FF0000u, false), 0xFF80007Fu);
    // The channel functions at their edges.
    EXPECT_EQ(blendChannel(BlendColorDodge, 0, 1), 0);
    // Dodge divides by 1 minus the source, which is 0 here, so the backdrop decides: 0 stays 0 and
    // 0.5 goes to 1. Burn divides by the source and mirrors this at 0.
    EXPECT_EQ(blendChannel(BlendColorDodge, 0.5f, 1), 1);
    EXPECT_EQ(blendChannel(BlendColorBurn, 1, 0), 1);
    EXPECT_EQ(blendChannel(BlendColorBurn, 0.5f, 0), 0);
    EXPECT_FLOAT_EQ(blendChannel(BlendSoftLight, 0.25f, 1),
                    0.25f + (((16 * 0.25f - 12) * 0.25f + 4) * 0.25f - 0.25f));
    float out[3];
    const float grey[3] = {0.5f, 0.5f, 0.5f}, red[3] = {1, 0, 0};
    // Raising red from luminosity 0.3 to the grey's 0.5 adds 0.2 to each channel and gives 1.2,
    // 0.2, 0.2. Bringing that back into range must keep the weighted sum at 0.5.
    blendNonSeparable(BlendLuminosity, red, grey, out);
    EXPECT_NEAR(0.3f * out[0] + 0.59f * out[1] + 0.11f * out[2], 0.5f, 1e-5f);
    float wild[3] = {1.5f, 0.2f, -0.3f};
    clipColor(wild);
    for (float c : wild) {
        EXPECT_GE(c, -1e-6f);
        EXPECT_LE(c, 1 + 1e-6f);
    }
}

} // namespace
