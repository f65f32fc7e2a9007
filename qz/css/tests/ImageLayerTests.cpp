// Background image layers and border images as recorded commands: tile sizes, positions and repeats, the
// tile budgets with their one-time warnings, edge tiling modes, and image layers inside css::paintBox.
#include "jx/Hash.h"
#include "qz/css/CSSKeywords.h"
#include "qz/css/ImageLayers.h"
#include "qz/css/tests/ImageTestSupport.h"
#include "testsupport/LogWatch.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <random>

namespace {

using namespace qz::css;
using image_test::FakeDecoder;
using image_test::ImageFixture;
using paint_test::countLines;

// Checks how background and border images turn into draw commands, mostly by comparing the text of
// the recorded list. The first tests call the sizing and tiling helpers directly, with numbers
// small enough to work out by hand; the later ones set fields on the fixture's style and go
// through paint with the context's image table. The style and the draw list live as long as the
// test, so a field set for one step stays set for the next unless it is changed or initialised
// again.
TEST(BackgroundImageSize, CoverContainExplicitAndAuto) {
    struct Case {
        uint32_t keyword;
        float x, y;
        bool xPercent, yPercent;
        SizeF natural;
        float scale;
        SizeF expected;
    };
    // A length of -1 means auto. In the 100 by 50 area a 10 by 10 image needs a factor of 10 to
    // cover and 5 to fit inside, giving 100 by 100 and 50 by 50. One explicit length sets the
    // other by the natural ratio: 40 wide at 20:10 gives 20 high. The scale multiplies plain
    // lengths but not percentages, so at scale 2 a width of 50% is 50 while a height of 10 becomes
    // 20. A natural width of zero has no ratio to scale by, and the natural size comes back.
    const Case cases[] = {
        {KwCover, -1, -1, false, false, {10, 10}, 1, {100, 100}},
        {KwContain, -1, -1, false, false, {10, 10}, 1, {50, 50}},
        {KwAuto, 40, -1, false, false, {20, 10}, 1, {40, 20}},
        {KwAuto, -1, 30, false, false, {20, 10}, 1, {60, 30}},
        {KwAuto, -1, -1, false, false, {20, 10}, 2, {20, 10}}, // natural size even at scale 2
        {KwAuto, 50, 10, true, false, {20, 10}, 2, {50, 20}},
        {KwCover, -1, -1, false, false, {0, 10}, 1, {0, 10}},
    };
    for (const Case& c : cases) {
        const SizeF size =
            backgroundImageSize(c.keyword, c.x, c.y, c.xPercent, c.yPercent, c.natural, 100, 50, c.scale);
        EXPECT_FLOAT_EQ(size.w, c.expected.w) << c.keyword << " " << c.x << " " << c.y;
        EXPECT_FLOAT_EQ(size.h, c.expected.h) << c.keyword << " " << c.x << " " << c.y;
    }
}

using ImageLayers = ImageFixture;

TEST_F(ImageLayers, TilesStartBeforeTheBoxAndStayInTheClip) {
    const BoxF origin{10, 10, 50, 20};
    // A 40 px source is drawn into 20 px tiles, so each drawn pixel takes two source pixels and
    // the 5 px left of the first tile need 10 of them. Rows do not repeat, so the count below is
    // of columns alone.
    drawTiledImage(drawList, 7, origin, origin, 20, 20, 40, 40, 5, 0, true, false, 0xFFFFFFFFu);
    const std::string text = recorded();
    // Columns start at 5 - 20 = -15: the first shows the tile's last 5 px (source 30..40).
    EXPECT_EQ(text.substr(0, text.find('\n')), "AtlasImageRegion 0xFFFFFFFF 10 10 5 20 30 0 10 40 7 0");
    EXPECT_EQ(countLines(text, "AtlasImageRegion"), 4u) << text; // -15, 5, 25, 45 (cut at 50)

    drawList.clear();
    drawTiledImage(drawList, 7, origin, {200, 200, 5, 5}, 4, 4, 4, 4, 0, 0, true, true, 0xFFFFFFFFu);
    EXPECT_EQ(recorded(), "") << "outside the origin box";
}

TEST_F(ImageLayers, TheBackgroundTileBudgetCutsAndWarnsOnce) {
    qz::test::ExpectLogWarning budget("CSS: a repeating background-image is atlas-packed");
    const BoxF box{0, 0, 100, 100};
    // One-pixel tiles would need 100 x 100 = 10000 commands. The limit is 4096, and only full rows
    // are drawn: 4096 / 100 leaves 40 rows of 100. The second round gets the same cut but must not
    // log again.
    for (int i = 0; i < 2; ++i) {
        drawList.clear();
        drawTiledImage(drawList, 7, box, box, 1, 1, 1, 1, 0, 0, true, true, 0xFFFFFFFFu);
        EXPECT_EQ(countLines(recorded(), "AtlasImageRegion"), 100u * 40u);
    }
    // A vanishing tile is counted in floating point and stays within the budget, without a second warning.
    drawList.clear();
    // Even the small 5 px clip spans 5 / 1e-20 = 5e20 tiles per axis, more than a 64-bit integer
    // can hold, so converting the count before limiting it would break.
    drawTiledImage(drawList, 7, box, {20, 10, 5, 5}, 1e-20f, 1e-20f, 1, 1, 0, 0, true, true, 0xFFFFFFFFu);
    EXPECT_LE(countLines(recorded(), "AtlasImageRegion"), 4096u);
    // The warning is written once per process; this is the only test that exceeds the budget.
    EXPECT_EQ(warnings.countContaining("CSS: a repeating background-image is atlas-packed"), 1u);

    // Random image layers with extreme sizes and positions stay finite, balanced and within the budget.
    qz::BitmapFragment* icon = context->registerImage("dot-3x2.png", "dot-3x2.png", 0, false);
    ASSERT_NE(icon, nullptr);
    // The fixed seed replays the same 300 rounds on every run, so a failing round can be
    // reproduced.
    std::mt19937 rng(99);
    // Covers auto (-1), zero, lengths far below a pixel, ordinary ones, and values so large that
    // multiplying two of them (1e30 squared) overflows a float to infinity.
    const float lengths[] = {-1, 0, 1e-20f, 0.3f, 7, 1e6f, -1e6f, 1e30f, 50};
    auto pick = [&] { return lengths[rng() % std::size(lengths)]; };
    const uint32_t repeats[] = {0, KwStretch, KwRepeat, KwRepeatX, KwRepeatY, KwNoRepeat};
    for (int round = 0; round < 300; ++round) {
        // Starts from initial values, so that a round depends on its own picks and not on what an
        // earlier one left in the style.
        qz::css::ComputedStyle::initialize(style);
        style.backgroundImage = icon->id;
        style.backgroundRepeat = repeats[rng() % std::size(repeats)];
        style.backgroundSizeMode = rng() % 3 == 0 ? KwCover : KwAuto;
        style.backgroundSize[0] = pick();
        style.backgroundSize[1] = pick();
        style.backgroundSizePercent[0] = uint8_t(rng() & 1);
        style.backgroundPosition[0] = pick();
        style.backgroundPosition[1] = pick();
        style.backgroundPositionPercent[1] = uint8_t(rng() & 1);
        for (int i = 0; i < 4; ++i) {
            style.radius[i] = pick();
            style.borderWidth[i] = pick();
        }
        const jx::RectT<int> box{int(rng() % 400) - 200, int(rng() % 400) - 200, int(rng() % 3000),
                                 int(rng() % 3000)};
        const std::string text = paint(box, 1.0f, &context->imageTable());
        EXPECT_LE(countLines(text, "AtlasImageRegion"), 4096u);
        EXPECT_EQ(text.find("nan"), std::string::npos) << text.substr(0, 400);
        EXPECT_EQ(text.find("inf"), std::string::npos) << text.substr(0, 400);
        // Stops at the first bad round instead of printing long command lists for the rest.
        if (HasFailure()) break;
    }
}

TEST_F(ImageLayers, BorderImageEdgesRoundSpaceAndRepeat) {
    qz::test::ExpectLogWarning tiles("CSS: a tiled border-image needs more tiles per edge");
    struct Case {
        uint32_t mode;
        std::vector<std::array<float, 4>> tiles; // start, length, source start, source length
    };
    const float third = 100.0f / 3;
    // All cases lay 30 px tiles along a 100 px edge. Round fits 100 / 30 to three tiles and
    // stretches each to 33.3. Space keeps three tiles of 30 and shares the remaining 10 px between
    // two gaps, so they start at 0, 35 and 70. Repeat centres four tiles, 120 px in all, from -10
    // to 110; each end loses 10 px, a third of the tile, and so a third of the 10 px source.
    const Case cases[] = {
        {KwRound, {{0, third, 0, 10}, {third, third, 0, 10}, {2 * third, third, 0, 10}}},
        {KwSpace, {{0, 30, 0, 10}, {35, 30, 0, 10}, {70, 30, 0, 10}}},
        {KwRepeat, {{0, 20, 10.0f / 3, 20.0f / 3}, {20, 30, 0, 10}, {50, 30, 0, 10}, {80, 20, 0, 20.0f / 3}}},
    };
    for (const Case& c : cases) {
        std::vector<std::array<float, 4>> drawn;
        tileBorderImageEdge(c.mode, 0, 100, 30, 0, 10, [&](float a, float b, float s, float l) {
            drawn.push_back({a, b, s, l});
        });
        // Has to end the test on a mismatch, since the loop below indexes both lists by the same
        // counter.
        ASSERT_EQ(drawn.size(), c.tiles.size()) << c.mode;
        for (size_t i = 0; i < drawn.size(); ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(drawn[i][size_t(k)], c.tiles[i][size_t(k)], 1e-3f) << c.mode << " tile " << i;
    }
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<float> lengths;
        // A thousand tiles of 1 px exceed the limit of 512 per edge. The edge is still filled from
        // end to end, because the tiles grow to 1000 / 512, about 1.95 px. The second pass shows
        // that the limit holds again without a second warning.
        tileBorderImageEdge(KwRound, 0, 1000, 1, 0, 10,
                            [&](float, float l, float, float) { lengths.push_back(l); });
        EXPECT_EQ(lengths.size(), 512u);
        EXPECT_NEAR(lengths.front(), 1000.0f / 512, 1e-4f);
    }
    EXPECT_EQ(warnings.countContaining("CSS: a tiled border-image needs more tiles per edge"), 1u);
    int calls = 0;
    tileBorderImageEdge(KwRepeat, 0, 100, 0.4f, 0, 10, [&](float, float, float, float) { ++calls; });
    tileBorderImageEdge(KwRepeat, 0, 0, 10, 0, 10, [&](float, float, float, float) { ++calls; });
    EXPECT_EQ(calls, 0) << "a tile of half a pixel or less, or an empty edge, draws nothing";
}

TEST_F(ImageLayers, ImageLayersInsidePaintBox) {
    qz::BitmapFragment* icon = context->registerImage("icon-10x10.png", "icon-10x10.png", 0, false);
    ASSERT_NE(icon, nullptr);
    style.backgroundImage = icon->id;

    // Stretch: the whole origin box.
    style.backgroundRepeat = KwStretch;
    const std::string stretched = paint({0, 0, 40, 30}, 1.0f, &context->imageTable());
    EXPECT_NE(stretched.find("0 0 40 30"), std::string::npos) << stretched;
    // A stretched image is one plain image command; the region command is for parts of an image
    // and for tiles.
    EXPECT_EQ(countLines(stretched, "AtlasImageRegion"), 0u) << stretched;

    // no-repeat at a position, partly outside: the visible part from the matching source part.
    style.backgroundRepeat = KwNoRepeat;
    // The position is in pixels: the 10 px image starts at 35 in a 40 px box, so 5 px of it show,
    // taken from the left half of the source.
    style.backgroundPosition[0] = 35;
    const std::string placed = paint({0, 0, 40, 30}, 1.0f, &context->imageTable());
    EXPECT_NE(placed.find("AtlasImageRegion 0xFFFFFFFF 35 0 5 10 0 0 5 10"), std::string::npos) << placed;

    // Unknown ids and a missing table draw nothing.
    EXPECT_EQ(paint({0, 0, 40, 30}, 1.0f, nullptr), "");
    style.backgroundImage = 0x1234;
    EXPECT_EQ(paint({0, 0, 40, 30}, 1.0f, &context->imageTable()), "");

    // Extra layers: last first, inside one rounded clip when the style has radii; the tint is icon-color.
    qz::BitmapFragment* second = context->registerImage("second-4x4.png", "second-4x4.png", 0, false);
    // An extra layer carries its image id as the raw 64 bits of a CSSValue, so the test builds the
    // values by bit cast and not through a CSSValue factory. The array must stay alive until paint
    // returns.
    const CSSValue layers[2] = {std::bit_cast<CSSValue>(uint64_t(icon->id)),
                                std::bit_cast<CSSValue>(uint64_t(second->id))};
    // With no main image, the extra layers are all that is painted. They still use the no-repeat
    // set above, so each gives a single command at its natural size.
    style.backgroundImage = 0;
    style.extraLayers = layers;
    style.extraLayerCount = 2;
    style.backgroundPosition[0] = 0;
    style.iconColorSet = 1;
    style.iconColor = 0xFF00FF00u;
    for (float& r : style.radius)
        r = 3;
    const std::string extra = paint({0, 0, 40, 30}, 1.0f, &context->imageTable());
    // Searching backwards from position 0 can match only at the very start, so the clip has to
    // come before both images.
    EXPECT_EQ(extra.rfind("PushRoundedClip", 0), 0u) << extra;
    // The two layers differ in natural size, which is what tells their commands apart: 4 by 4 is
    // the second array entry, 10 by 10 the first.
    const size_t first = extra.find("AtlasImageRegion 0xFF00FF00 0 0 4 4");
    const size_t last = extra.find("AtlasImageRegion 0xFF00FF00 0 0 10 10");
    EXPECT_NE(first, std::string::npos) << extra;
    EXPECT_LT(first, last) << "the last layer is painted first";
}

TEST_F(ImageLayers, StandaloneTexturesRepeatThroughOnePattern) {
    qz::BitmapFragment* big = context->registerImage("big-5000x4.png", "big-5000x4.png", 0, false);
    // At 5000 px the image cannot fit the fixture's 512 px atlas, so it gets a texture of its own;
    // the pattern path below depends on that.
    ASSERT_TRUE(big && big->isStandalone());
    style.backgroundImage = big->id;
    style.backgroundRepeat = KwRepeatX;
    style.backgroundSize[0] = 20;
    style.backgroundSize[1] = 8;
    style.backgroundPosition[1] = 4;
    const std::string text = paint({0, 0, 100, 50}, 1.0f, &context->imageTable());
    EXPECT_NE(text.find("ImagePattern 0 4 20 8 0 "), std::string::npos) << text;
    // Repeating along x fills the full 100 px width but just one tile height, from 4 to 12. The
    // newline in the search text makes sure that the height is exactly 8 and ends the command.
    // Five tiles are covered by the single fill checked next.
    EXPECT_NE(text.find("Rect 0 4 100 8\n"), std::string::npos) << text;
    EXPECT_EQ(countLines(text, "FillImagePattern"), 1u) << text;

    // With radii the covered part is rounded where it meets a rounded corner of the clip box.
    style.backgroundRepeat = KwRepeat;
    for (float& r : style.radius)
        r = 6;
    const std::string rounded = paint({0, 0, 100, 50}, 1.0f, &context->imageTable());
    EXPECT_NE(rounded.find("RoundedRectVarying 0 0 100 50 6 6 6 6"), std::string::npos) << rounded;
}

TEST_F(ImageLayers, BorderImagesReplaceTheBordersWhenTheImageIsKnown) {
    qz::BitmapFragment* frame = context->registerImage("frame-30x30.png", "frame-30x30.png", 0, false);
    BorderImage record;
    record.image = frame->id;
    for (int i = 0; i < 4; ++i) {
        record.slice[i] = 10;
        // Width, colour and style describe a visible ordinary border, so the missing strokes below
        // are due to the border image and not to an empty border.
        style.borderWidth[i] = 10;
        style.borderColor[i] = 0xFF0000FFu;
    }
    record.slicePercentBits = 0;
    style.borderStyle = KwSolid;
    // The style refers to this local record, so later changes to its fields reach the next paint
    // without assigning it again.
    style.borderImage = &record;
    const std::string stretch = paint({0, 0, 100, 60}, 1.0f, &context->imageTable());
    EXPECT_EQ(countLines(stretch, "AtlasNineSliceBorder"), 1u) << stretch;
    EXPECT_EQ(countLines(stretch, "Stroke"), 0u);

    record.repeat = KwRound;
    record.fill = 1;
    const std::string round = paint({0, 0, 100, 60}, 1.0f, &context->imageTable());
    // Four corners, top and bottom edges of 80 px in 8 tiles each, left and right of 40 px in 4, the middle.
    EXPECT_EQ(countLines(round, "AtlasImageRegion"), 4u + 8u + 8u + 4u + 4u + 1u) << round;

    // The id is in no table, while the solid border set at the start is still in the style.
    record.image = 0x777;
    const std::string fallback = paint({0, 0, 100, 60}, 1.0f, &context->imageTable());
    EXPECT_EQ(countLines(fallback, "Stroke"), 1u)
        << "an unknown image leaves the ordinary border: " << fallback;
}

} // namespace
