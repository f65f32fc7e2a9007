// The CSS box painter as recorded command streams: skipping, radii, clip boxes, shadows, background
// colour, borders, outline and focus ring, transforms, and random styles that must stay finite and
// balanced.
#include "qz/core/PaintProps.h"
#include "qz/css/CSSKeywords.h"
#include "qz/css/tests/PaintTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace qz::css;
using paint_test::countLines;
using paint_test::PaintFixture;

// Checks the box painter by setting fields of the fixture's style, painting a box and comparing
// the recorded command text, mostly to the exact line. A style keeps its values from one paint to
// the next within a test, so later expectations rest on fields set earlier. The functions for
// corner radii, shading, filters and text properties are called directly with small tables of
// values. The last test paints random extreme styles and only looks for numbers that are not
// finite.
constexpr uint32_t kBoxRed = 0xFF0000FFu;
constexpr uint32_t kBoxBlue = 0xFFFF0000u;

// The amount travels as the raw bits of a float and the function type in the last argument, which
// is read back as aux.
CSSValue filterEntry(uint16_t type, float amount) {
    return CSSValue::make(ValueFloat, std::bit_cast<uint32_t>(amount), 0, type);
}

using BoxPainting = PaintFixture;

TEST_F(BoxPainting, PlainBoxIsOneFillRectAndInvisibleBoxesNothing) {
    style.backgroundColor = kBoxRed;
    EXPECT_EQ(paint({3, 4, 100, 50}), "FillRect 3 4 100 50 0xFF0000FF\n");

    style.backgroundColor = 0x00FFFFFFu;
    EXPECT_EQ(paint({3, 4, 100, 50}), "") << "transparent background, nothing else";
    // One visible side would be enough to paint, so width, style and colour are each tested as the
    // one thing missing.
    style.borderWidth[0] = 3;
    style.borderStyle = KwSolid;
    EXPECT_EQ(paint({3, 4, 100, 50}), "") << "a border with a transparent colour is not visible";
    style.borderColor[0] = kBoxBlue;
    style.borderStyle = KwNone;
    EXPECT_EQ(paint({3, 4, 100, 50}), "") << "border-style none";

    style.borderStyle = KwSolid;
    style.backgroundColor = kBoxRed;
    // Only the top side has a width, so one line is stroked at y = 4 + 3 / 2 = 5.5. Its two ends
    // coincide because the box is 0 wide.
    EXPECT_EQ(paint({3, 4, 0, 50}), "BeginPath\nMoveTo 3 5.5\nLineTo 3 5.5\nStroke 3 0x00000010 0xFFFF0000\n")
        << "an empty box keeps its border but drops the background";
}

TEST(CornerRadii, FittingScalesByTheSmallestRatio) {
    struct Case {
        float w, h, in[4], out[4];
    };
    // Corners run clockwise from the top left. For each side the length is divided by the sum of
    // its two radii, and the smallest ratio below 1 scales the four corners together: for 60s on
    // 100 x 50 that is 50 / 120, giving 25. A side with a sum of 0 is left out, which avoids
    // dividing by zero.
    const Case cases[] = {
        {100, 50, {60, 60, 60, 60}, {25, 25, 25, 25}},
        {100, 50, {10, 20, 30, 40}, {10, 20, 30, 40}},    // fits: unchanged
        {100, 50, {100, 0, 0, 0}, {50, 0, 0, 0}},         // top side 100/100, left side 50/100
        {10, 100, {0, 0, 0, 0}, {0, 0, 0, 0}},            // no sums
        {-5, 50, {10, 10, 10, 10}, {0, 0, 0, 0}},         // a negative side fits nothing
        {200, 100, {150, 150, 50, 50}, {75, 75, 25, 25}}, // left and right sides: 100/200
    };
    for (const Case& c : cases) {
        // The radii are passed by reference and changed in place, so the table's values are copied
        // first.
        float r[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        fitCornerRadii(c.w, c.h, r[0], r[1], r[2], r[3]);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(r[i], c.out[i], 1e-4f) << c.w << "x" << c.h << " corner " << i;
    }
    // A percentage is taken of the base and ignores the scale: 50 percent of 40 is 20. A plain
    // length ignores the base and is scaled: 50 x 3 = 150.
    EXPECT_FLOAT_EQ(resolveLength(50, true, 40, 3), 20);
    EXPECT_FLOAT_EQ(resolveLength(50, false, 40, 3), 150);
}

TEST_F(BoxPainting, RadiiAndClipBoxesShapeTheBackground) {
    style.backgroundColor = kBoxRed;
    for (float& r : style.radius)
        r = 60;
    EXPECT_EQ(paint({0, 0, 100, 50}),
              "BeginPath\nRoundedRectVarying 0 0 100 50 25 25 25 25\nFill 0x00000004 0xFF0000FF\n");

    // Percentages are of the smaller side: 50% of 100 x 40 is 20, which fits.
    for (int i = 0; i < 4; ++i) {
        style.radius[i] = 50;
        style.radiusPercent[i] = 1;
    }
    EXPECT_EQ(paint({0, 0, 100, 40}),
              "BeginPath\nRoundedRectVarying 0 0 100 40 20 20 20 20\nFill 0x00000004 0xFF0000FF\n");

    // padding-box with border 4 and radius 10: the background's corners are 6.
    for (int i = 0; i < 4; ++i) {
        style.radius[i] = 10;
        style.radiusPercent[i] = 0;
        style.borderWidth[i] = 4;
    }
    style.backgroundClip = KwPaddingBox;
    EXPECT_EQ(paint({0, 0, 100, 50}),
              "BeginPath\nRoundedRectVarying 4 4 92 42 6 6 6 6\nFill 0x00000004 0xFF0000FF\n");

    // content-box adds the scaled padding; without radii a non-border-box clip still takes the path.
    for (int i = 0; i < 4; ++i)
        style.radius[i] = 0;
    style.backgroundClip = KwContentBox;
    style.padding[0] = 1, style.padding[1] = 2, style.padding[2] = 3,
    style.padding[3] = 4; // left top right bottom
    // The box is already in pixels and only the style's lengths are scaled. Left is 4 x 2 + 1 x 2
    // = 10, top 4 x 2 + 2 x 2 = 12, width 100 - 16 - 8 = 76 and height 50 - 16 - 12 = 22.
    EXPECT_EQ(paint({0, 0, 100, 50}, 2.0f), "BeginPath\nRect 10 12 76 22\nFill 0x00000004 0xFF0000FF\n");
}

TEST_F(BoxPainting, ShadowsPaintLastEntryFirstAndKeepEmptyBoxes) {
    // The fields are x, y, blur, spread, colour and inset. Painting the last entry first leaves
    // the first one on top where they overlap.
    const ShadowLayer drops[2] = {{2, 2, 0, 0, 0xFF000001u, 0}, {4, 4, 0, 0, 0xFF000002u, 0}};
    style.dropShadows = drops;
    style.dropShadowCount = 2;
    const std::string text = paint({0, 0, 10, 10});
    EXPECT_EQ(text, "BeginPath\nRoundedRectVarying 4 4 10 10 0 0 0 0\nFill 0x00000004 0xFF000002\n"
                    "BeginPath\nRoundedRectVarying 2 2 10 10 0 0 0 0\nFill 0x00000004 0xFF000001\n");
    style.dropShadowCount = 0;

    // A box 0 wide with spread 5 still shows a 10-wide shadow; blur makes it a box shadow command.
    const ShadowLayer spread[2] = {{0, 0, 0, 5, 0xFF000003u, 0}, {1, 0, 4, 0, 0x00000004u, 0}};
    style.boxShadows = spread;
    style.boxShadowCount = 2;
    // Spread 5 moves each edge outwards: 10 - 5 = 5 for the position, 0 + 10 = 10 wide and 20 + 10
    // = 30 high. The corner radius grows by the same 5.
    EXPECT_EQ(paint({10, 10, 0, 20}),
              "BeginPath\nRoundedRectVarying 5 5 10 30 5 5 5 5\nFill 0x00000004 0xFF000003\n")
        << "transparent entries are skipped";
    const ShadowLayer blurred[1] = {{3, 0, 8, 0, 0xFF000005u, 0}};
    style.boxShadows = blurred;
    style.boxShadowCount = 1;
    for (float& r : style.radius)
        r = 4;
    const std::string shadow = paint({0, 0, 20, 20}, 2.0f);
    EXPECT_EQ(countLines(shadow, "BoxShadow"), 1u) << shadow;
    // At scale 2 the offset 3 becomes 6 and the radius 4 becomes 8, while the 20 x 20 box stays.
    // The last 8 before the colour is half of the scaled blur of 16.
    EXPECT_NE(shadow.find("BoxShadow 6 0 20 20 8 8 0xFF000005"), std::string::npos) << shadow;
}

TEST_F(BoxPainting, InsetShadowsNeedAnOffsetSpreadOrBlur) {
    style.backgroundColor = kBoxRed;
    // The first entry would change nothing and is left out. The second, with spread 1, starts at 0
    // + 1 + 2 = 3 and 0 + 1 + 3 = 4 and measures 38 x 28; its blur of 4 is passed on as 2.
    const ShadowLayer layers[2] = {{0, 0, 0, 0, 0xFF000001u, 1}, {2, 3, 4, 1, 0xFF000002u, 1}};
    style.boxShadows = layers;
    style.boxShadowCount = 2;
    const std::string text = paint({0, 0, 40, 30});
    EXPECT_EQ(countLines(text, "BoxShadow"), 1u) << text;
    // x + s + dx, y + s + dy, w - 2s, h - 2s; inset; hole the box, offset back by (-dx, -dy).
    EXPECT_NE(text.find("BoxShadow 3 4 38 28 0 2 0xFF000002 1 40 30 0 -2 -3"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("FillRect", 0), 0u) << "the background comes before inset shadows";
}

TEST_F(BoxPainting, UniformBordersStrokeOnceOrTwiceForDouble) {
    struct Case {
        uint32_t borderStyle;
        float width;
        const char* expected;
    };
    // A stroke is centred on its path, so the path lies half a line width inside the box. Double
    // at width 6 splits into thirds: a line of 2 centred at 1, a gap, and a line of 2 centred at
    // 5. At width 2 it falls back to a single line.
    const Case cases[] = {
        {KwSolid, 2, "BeginPath\nRect 1 1 98 48\nStroke 2 0x00000010 0xFFFF0000\n"},
        {KwDouble, 2, "BeginPath\nRect 1 1 98 48\nStroke 2 0x00000010 0xFFFF0000\n"},
        {KwDouble, 6,
         "BeginPath\nRect 1 1 98 48\nStroke 2 0x00000010 0xFFFF0000\n"
         "BeginPath\nRect 5 5 90 40\nStroke 2 0x00000010 0xFFFF0000\n"},
        {KwDashed, 2, "BeginPath\nRect 1 1 98 48\nStrokeDashed 2 0x00000010 0xFFFF0000 12 0.5 0x00000000\n"},
        {KwDotted, 2, "BeginPath\nRect 1 1 98 48\nStrokeDashed 2 0x00000015 0xFFFF0000 4 0.4 0x00000000\n"},
    };
    for (const Case& c : cases) {
        style.borderStyle = c.borderStyle;
        for (int i = 0; i < 4; ++i) {
            style.borderWidth[i] = c.width;
            style.borderColor[i] = kBoxBlue;
        }
        EXPECT_EQ(paint({0, 0, 100, 50}), c.expected) << "style " << c.borderStyle << " width " << c.width;
    }
}

TEST_F(BoxPainting, UnevenBordersStrokeEachVisibleSide) {
    style.borderStyle = KwSolid;
    // Border sides run top, right, bottom, left, unlike padding, which starts at the left. The
    // right side is 0 and gets no stroke; the bottom one is centred at 50 - 4 / 2 = 48.
    const float widths[4] = {2, 0, 4, 1};
    for (int i = 0; i < 4; ++i) {
        style.borderWidth[i] = widths[i];
        style.borderColor[i] = kBoxBlue;
    }
    EXPECT_EQ(paint({0, 0, 100, 50}),
              "BeginPath\nMoveTo 0 1\nLineTo 100 1\nStroke 2 0x00000010 0xFFFF0000\n"
              "BeginPath\nMoveTo 0 48\nLineTo 100 48\nStroke 4 0x00000010 0xFFFF0000\n"
              "BeginPath\nMoveTo 0.5 0\nLineTo 0.5 50\nStroke 1 0x00000010 0xFFFF0000\n");

    // With radii every side runs through its corner arcs at the largest width.
    for (float& r : style.radius)
        r = 10;
    const std::string text = paint({0, 0, 100, 50});
    EXPECT_EQ(countLines(text, "Stroke 4 0x00000010 0xFFFF0000"), 3u) << text;
    EXPECT_EQ(countLines(text, "ArcTo"), 6u) << text;
    // With the largest width of 4 the path lies 2 inside the box, so the arc radius is 10 - 2 = 8.
    // Three visible sides with two arcs each make the six ArcTo commands.
    EXPECT_NE(text.find("MoveTo 2 10\nArcTo 2 2 10 2 8\nLineTo 90 2\nArcTo 98 2 98 10 8\n"),
              std::string::npos)
        << text;
}

TEST_F(BoxPainting, BevelsShadeTheirSides) {
    style.borderStyle = KwInset;
    for (int i = 0; i < 4; ++i) {
        style.borderWidth[i] = 2;
        style.borderColor[i] = 0xFF8080FFu; // r 255, g 128, b 128
    }
    // The factor is 0.67: red 255 becomes 170.85, rounded to 0xAB, and 128 becomes 85.76, rounded
    // to 0x56. For inset the top is drawn with this colour and the right side with its own.
    const uint32_t dark = shadeColor(0xFF8080FFu);
    EXPECT_EQ(dark, 0xFF5656ABu) << "k = (1 - 0.33) / 1";
    const std::string text = paint({0, 0, 20, 10});
    char top[160], right[160];
    std::snprintf(top, sizeof top,
                  "MoveTo 0 0\nLineTo 20 0\nLineTo 18 2\nLineTo 2 2\nClosePath\nFill 0x00000004 0x%08X\n",
                  dark);
    std::snprintf(
        right, sizeof right,
        "MoveTo 20 0\nLineTo 20 10\nLineTo 18 8\nLineTo 18 2\nClosePath\nFill 0x00000004 0xFF8080FF\n");
    EXPECT_NE(text.find(top), std::string::npos) << text;
    EXPECT_NE(text.find(right), std::string::npos) << text;
    EXPECT_EQ(countLines(text, "Fill"), 4u);

    // Groove: two passes of half widths; widths too large for the box are scaled down together.
    style.borderStyle = KwGroove;
    // Top and bottom ask for 40 on a height of 10, so the widths are multiplied by 0.25 and become
    // 5. Two passes over four sides make eight fills.
    for (float& w : style.borderWidth)
        w = 20;
    const std::string groove = paint({0, 0, 20, 10});
    EXPECT_EQ(countLines(groove, "Fill"), 8u) << groove;
    EXPECT_NE(groove.find("LineTo 17.5 2.5\n"), std::string::npos) << "widths scaled to 5, halves 2.5\n"
                                                                   << groove;
}

TEST(ShadeColor, DarkensByTheBrightestChannel) {
    struct Case {
        uint32_t in, out;
    };
    // The factor is (m - 0.33) / m, with m the brightest channel from 0 to 1. Black would divide
    // by zero and is returned as it is; for white, 255 x 0.67 gives 171 (0xAB). Alpha is kept.
    const Case cases[] = {
        {0x80000000u, 0x80000000u}, // black stays
        {0xFFFFFFFFu, 0xFFABABABu},
        {0x40202020u, 0x40000000u}, // m = 0.125: k clamps at 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(shadeColor(c.in), c.out) << std::hex << c.in;
}

TEST_F(BoxPainting, OutlineAndFocusRingSitOutsideTheBox) {
    style.outlineStyle = KwSolid;
    style.outlineWidth = 2;
    style.outlineOffset = 1;
    style.outlineColor = kBoxBlue;
    // The line is centred offset + width / 2 = 2 outside the box, so 10 becomes 8 and 20 becomes
    // 24. Double at width 6 has lines of 2 centred 2 and 6 outside.
    EXPECT_EQ(paint({10, 10, 20, 20}), "BeginPath\nRect 8 8 24 24\nStroke 2 0x00000010 0xFFFF0000\n");
    style.outlineStyle = KwDouble;
    style.outlineWidth = 6;
    EXPECT_EQ(paint({10, 10, 20, 20}), "BeginPath\nRect 8 8 24 24\nStroke 2 0x00000010 0xFFFF0000\n"
                                       "BeginPath\nRect 4 4 32 32\nStroke 2 0x00000010 0xFFFF0000\n");

    drawList.clear();
    // The ring is written straight to the draw list, which is why it is cleared first. Its path
    // lies 1 + 2 / 2 = 2 outside, and the radii grow by that distance: 4 to 6 and 0 to 2.
    paintFocusRing(drawList, 0, 0, 10, 10, 2, 1, kBoxRed, KwSolid, 4, 0, 0, 0);
    EXPECT_EQ(recorded(),
              "BeginPath\nRoundedRectVarying -2 -2 14 14 6 2 2 2\nStroke 2 0x00000010 0xFF0000FF\n");
    drawList.clear();
    paintFocusRing(drawList, 0, 0, 10, 10, 0, 1, kBoxRed, KwSolid, 0, 0, 0, 0);
    paintFocusRing(drawList, 0, 0, 10, 10, 2, 1, 0x00FFFFFFu, KwSolid, 0, 0, 0, 0);
    EXPECT_EQ(recorded(), "") << "zero width or transparent colour";
}

TEST_F(BoxPainting, TransformsWrapEveryLayerAndForceThePath) {
    style.backgroundColor = kBoxRed;
    style.rotation = 45;
    // The origin defaults to the centre (50, 25). Moving it to zero, rotating and moving it back
    // turns the box in place; Restore ends the effect after the last layer.
    const std::string text = paint({0, 0, 100, 50});
    EXPECT_EQ(text, "Save\nTranslate 50 25\nRotate 0.785398\nTranslate -50 -25\n"
                    "BeginPath\nRect 0 0 100 50\nFill 0x00000004 0xFF0000FF\nRestore\n");
    style.rotation = 0;
    style.skew[0] = 45;
    style.scale[1] = 2;
    style.transformOrigin[0] = 0;
    style.transformOrigin[1] = 10;
    style.originPercent[1] = 0;
    const std::string skewed = paint({0, 0, 100, 50}, 2.0f);
    // The vertical origin is a length, so 10 is scaled to 20. A skew of 45 degrees is recorded as
    // its tangent, 1. The skew comes before the scale, and swapping them would give another shape.
    EXPECT_EQ(skewed.rfind("Save\nTranslate 0 20\nSkew 1 0\nScale 1 2\nTranslate -0 -20\n", 0), 0u) << skewed;
}

TEST_F(BoxPainting, FilterBlurBlursOnlyAPlainColour) {
    style.backgroundColor = kBoxRed;
    style.blurRadius = 2;
    // The rectangle grows by the radius of 2 on each side to make room for the soft edge. The
    // outer colour is the same red with alpha 0, so only the opacity fades.
    EXPECT_EQ(paint({0, 0, 10, 10}),
              "BeginPath\nRect -2 -2 14 14\nBoxGradient 0 0 10 10 0 4 0xFF0000FF 0x000000FF\n"
              "FillPaint 0x00000004 0 1\n");
    style.blurRadius = 0.4f;
    EXPECT_EQ(paint({0, 0, 10, 10}), "FillRect 0 0 10 10 0xFF0000FF\n") << "0.4 px is not a blur";
    style.blurRadius = 1;
    style.backgroundImage = 0x1234;
    EXPECT_EQ(paint({0, 0, 10, 10}), "FillRect 0 0 10 10 0xFF0000FF\n") << "an image keeps the colour sharp";
}

TEST(FilterFunctions, EachFunctionAndTheirChain) {
    struct Case {
        uint32_t color;
        std::vector<CSSValue> list;
        uint32_t expected;
    };
    // In the last case red is halved to 127.5 and then inverted to 127.5, which rounds to 0x80.
    // Rounding between the two functions would give 0x7F, and the opposite order 0xFF808000, so
    // the chain has to run unrounded and in list order.
    const Case cases[] = {
        {kBoxRed, {filterEntry(2, 1)}, 0xFF363636u},                       // grayscale: 54 everywhere
        {0xFF804020u, {filterEntry(0, 2)}, 0xFFFF8040u},                   // brightness doubles, clamps
        {0xFF804020u, {filterEntry(3, 1)}, 0xFF7FBFDFu},                   // invert
        {0xFF804020u, {filterEntry(4, 0.5f)}, 0x80804020u},                // opacity halves alpha
        {0xFF804020u, {filterEntry(1, 0)}, 0xFF808080u},                   // contrast 0 is mid grey
        {0xFF804020u, {filterEntry(9, 5)}, 0xFF804020u},                   // unknown types are skipped
        {kBoxRed, {filterEntry(7, 360)}, kBoxRed},                         // a full turn
        {kBoxRed, {filterEntry(0, 0.5f), filterEntry(3, 1)}, 0xFFFFFF80u}, // in order
    };
    for (const Case& c : cases)
        EXPECT_EQ(applyFilterFunctions(c.color, c.list.data(), uint32_t(c.list.size())), c.expected)
            << std::hex << c.color << " type " << c.list[0].aux;
    EXPECT_EQ(applyFilterFunctions(kBoxRed, nullptr, 0), kBoxRed);
}

TEST_F(BoxPainting, FilterFunctionsTintEveryPaintedColour) {
    const CSSValue invert[1] = {filterEntry(3, 1)};
    style.filterList = invert;
    style.filterCount = 1;
    style.backgroundColor = 0xFF000000u;
    style.borderStyle = KwSolid;
    for (int i = 0; i < 4; ++i) {
        style.borderWidth[i] = 1;
        style.borderColor[i] = 0xFFFFFFFFu;
    }
    EXPECT_EQ(paint({0, 0, 4, 4}), "FillRect 0 0 4 4 0xFFFFFFFF\nBeginPath\nRect 0.5 0.5 3 3\n"
                                   "Stroke 1 0x00000010 0xFF000000\n");
}

TEST(FillPaintProps, CopiesTextValuesThroughTheFilters) {
    ComputedStyle s;
    ComputedStyle::initialize(s);
    qz::PaintProps props;
    props.textColor = 1;
    props.textDecoration.lines = 2;
    fillPaintProps(s, props, 2.0f);
    EXPECT_EQ(props.textColor, 1u) << "colour not set: inherited";
    EXPECT_EQ(props.textDecoration.lines, 2);

    s.colorSet = 1;
    s.textColor = kBoxRed;
    s.decorationWord = 8; // line-through
    s.decorationColor = kBoxBlue;
    s.decorationThickness = 1.5f;
    s.textAlign = KwCenter;
    const ShadowLayer shadows[2] = {{1, -2, 0, 0, 0xFF00FF00u, 0}, {3, 3, 0, 0, 0xFF000000u, 0}};
    s.textShadows = shadows;
    s.textShadowCount = 2;
    s.textShadowSet = 1;
    // props keeps the result of the call before, which stands in for inherited values: the lines
    // were 2, so adding 8 gives 10.
    fillPaintProps(s, props, 1.25f);
    EXPECT_EQ(props.textColor, kBoxRed);
    EXPECT_EQ(props.textDecoration.lines, 2 | 8) << "lines add to the inherited ones";
    EXPECT_EQ(props.textDecoration.color, kBoxBlue);
    EXPECT_EQ(props.textAlign, 2);
    EXPECT_EQ(props.textShadow.x, 2) << "1.25 rounds away from zero";
    EXPECT_EQ(props.textShadow.y, -3);
    // The first shadow is copied with scaled offsets, while the rest stay in the style's array and
    // are only pointed to. That array must live as long as props is used.
    EXPECT_EQ(props.textShadow.more, shadows + 1);
    EXPECT_EQ(props.textShadow.moreCount, 1);

    s.decorationWord = 1;  // none replaces
    // The list still counts as declared because textShadowSet stays 1, which is what separates
    // clearing the shadow from inheriting it.
    s.textShadowCount = 0; // declared without entries: cleared
    fillPaintProps(s, props, 1.0f);
    EXPECT_EQ(props.textDecoration.lines, 1);
    EXPECT_EQ(props.textShadow.set, 0);
    s.decorationWord = 4; // an inherited none counts as no lines
    fillPaintProps(s, props, 1.0f);
    EXPECT_EQ(props.textDecoration.lines, 4);
}

TEST_F(BoxPainting, RandomExtremeStylesStayFiniteAndBalanced) {
    std::mt19937 rng(20261214);
    auto pick = [&rng](std::initializer_list<float> values) {
        return *(values.begin() + std::uniform_int_distribution<size_t>(0, values.size() - 1)(rng));
    };
    // 1e30 overflows a float when squared and 1e-20 nearly vanishes, so an unguarded length or
    // division would show up as inf or nan in the text.
    const std::initializer_list<float> lengths = {0, 1, -3, 7.5f, 1e6f, -1e6f, 1e30f, 1e-20f, 33};
    ShadowLayer shadows[3];
    for (int round = 0; round < 400; ++round) {
        // Starting from the initial values in each round keeps a failure tied to the fields set
        // below.
        ComputedStyle::initialize(style);
        style.backgroundColor = uint32_t(rng());
        style.borderStyle = uint32_t(pick({0, 2, 3, 4, 20, 41, 42, 43, 44}));
        for (int i = 0; i < 4; ++i) {
            style.borderWidth[i] = pick(lengths);
            // Setting the lowest alpha bit keeps the colour from being fully transparent, which
            // would skip the border.
            style.borderColor[i] = uint32_t(rng()) | 0x01000000u;
            style.radius[i] = pick(lengths);
            style.radiusPercent[i] = uint8_t(rng() & 1);
            style.padding[i] = pick(lengths);
        }
        style.backgroundClip = uint32_t(pick({28, 29, 45}));
        style.backgroundOrigin = uint32_t(pick({28, 29, 45}));
        style.outlineStyle = uint32_t(pick({0, 2, 20}));
        style.outlineWidth = pick(lengths);
        style.outlineOffset = pick(lengths);
        style.outlineColor = 0xFF000000u;
        style.rotation = pick({0, 30, 1e30f});
        style.blurRadius = pick(lengths);
        // The blur is masked to 15 bits so that it is not negative, while offsets and spread use
        // the full signed range.
        for (ShadowLayer& layer : shadows)
            layer = {int16_t(rng()), int16_t(rng()), int16_t(rng() & 0x7FFF),
                     int16_t(rng()), 0xFF000000u,    uint8_t(rng() & 1)};
        style.boxShadows = shadows;
        style.boxShadowCount = uint8_t(rng() % 4);
        style.dropShadows = shadows;
        style.dropShadowCount = uint8_t(rng() % 4);
        // Sides start at -5, so empty and negative boxes are painted as well.
        const jx::RectT<int> box{int(rng() % 2000) - 1000, int(rng() % 2000) - 1000, int(rng() % 3000) - 5,
                                 int(rng() % 3000) - 5};
        const std::string text = paint(box, pick({0.25f, 1, 8}));
        EXPECT_EQ(text.find("nan"), std::string::npos) << text;
        EXPECT_EQ(text.find("inf"), std::string::npos) << text;
        if (HasFailure()) break;
    }
}

} // namespace
