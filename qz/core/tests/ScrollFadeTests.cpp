// Scroll edge fades and overscroll fill: the fade rectangles for each scroll state, the corner colours
// they are painted with, and the strips an overscroll uncovers, read back from the command stream.
#include "qz/core/qz_scroll_fade.h"

#include "qz/core/PaintProps.h"
#include "qz/core/QZWidget.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/tests/ContextTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using FadeRect = jx::RectT<int32_t>;
using qz::ScrollInfo;

// Rectangles are compared as text, so a failed expectation prints all four numbers.
std::string fadeRectText(const FadeRect& r) {
    return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " " +
           std::to_string(r.h);
}

// One scroll state and its expected fades. The six numbers of info read as minimum, maximum and
// position, first horizontally and then vertically. When count is 0 the four rectangles are not
// compared.
struct FadeCase {
    const char* name;
    FadeRect area;
    ScrollInfo info;
    int32_t size;
    uint32_t color;
    int32_t count;
    FadeRect left, right, top, bottom;
};

TEST(ScrollFade, RectanglesFollowTheScrolledDistance) {
    const uint32_t black = qz::kDefaultScrollFadeColor;
    // Each fade is as long as the distance left to scroll on its side, up to size. At 3 of 300 the
    // top fade is 3 px; the bottom has 297 left, is held to 8 and starts at 50 - 8 = 42. If two
    // opposite fades do not fit, the first gets half rounded down: 9 px gives 4 and 5. In the
    // 64-bit case both distances are 2^39, whose low 32 bits are zero, so plain narrowing would
    // lose the fades.
    const FadeCase cases[] = {
        {"3 px from the top: a 3-px top fade",
         {0, 0, 100, 50},
         {0, 0, 0, 0, 300, 3},
         8,
         black,
         4,
         {0, 0, 0, 50},
         {100, 0, 0, 50},
         {0, 0, 100, 3},
         {0, 42, 100, 8}},
        {"100 px down: the full 8 px",
         {0, 0, 100, 50},
         {0, 0, 0, 0, 300, 100},
         8,
         black,
         4,
         {0, 0, 0, 50},
         {100, 0, 0, 50},
         {0, 0, 100, 8},
         {0, 42, 100, 8}},
        {"10 px wide with 8 px on both sides shares 5 and 5",
         {4, 6, 10, 30},
         {0, 100, 50, 0, 0, 0},
         8,
         black,
         4,
         {4, 6, 5, 30},
         {9, 6, 5, 30},
         {},
         {}},
        {"9 px high with 8 px above and below shares 4 and 5",
         {2, 3, 40, 9},
         {0, 0, 0, 0, 100, 50},
         8,
         black,
         4,
         {2, 3, 0, 9},
         {42, 3, 0, 9},
         {2, 3, 40, 4},
         {2, 7, 40, 5}},
        {"an odd width gives the right side the larger half",
         {0, 0, 11, 30},
         {0, 100, 50, 0, 0, 0},
         8,
         black,
         4,
         {0, 0, 5, 30},
         {5, 0, 6, 30},
         {},
         {}},
        {"top and bottom stop where the sides begin",
         {0, 0, 100, 50},
         {0, 100, 2, 0, 100, 50},
         8,
         black,
         4,
         {0, 0, 2, 50},
         {92, 0, 8, 50},
         {2, 0, 90, 8},
         {2, 42, 90, 8}},
        {"alpha 0 paints nothing", {0, 0, 100, 50}, {0, 0, 0, 0, 300, 100}, 8, 0x00FFFFFF, 0, {}, {}, {}, {}},
        {"size 0 paints nothing", {0, 0, 100, 50}, {0, 0, 0, 0, 300, 100}, 0, black, 0, {}, {}, {}, {}},
        {"no axis scrolls", {0, 0, 100, 50}, {5, 5, 5, 0, 0, 0}, 8, black, 0, {}, {}, {}, {}},
        {"an empty area", {0, 0, 0, 50}, {0, 0, 0, 0, 300, 100}, 8, black, 0, {}, {}, {}, {}},
        {"a far 64-bit position is clamped, not wrapped",
         {0, 0, 100, 50},
         {0, 0, 0, 0, int64_t(1) << 40, int64_t(1) << 39},
         8,
         black,
         4,
         {0, 0, 0, 50},
         {100, 0, 0, 50},
         {0, 0, 100, 8},
         {0, 42, 100, 8}},
    };
    for (const FadeCase& c : cases) {
        const qz::ScrollFadeRects r =
            qz::computeScrollFadeRects(c.area, c.info, qz::makeScrollFadeStyle(c.size, c.color));
        EXPECT_EQ(r.count, c.count) << c.name;
        // A count of 0 means nothing is painted, so the rectangles carry no meaning then.
        if (r.count == 0) continue;
        // The order is fixed: left, right, top, bottom. An axis that does not scroll keeps its two
        // slots, with rectangles of no extent, which is why count is 4 even for vertical scrolling
        // alone.
        EXPECT_EQ(fadeRectText(r.rects[0]), fadeRectText(c.left)) << c.name;
        EXPECT_EQ(fadeRectText(r.rects[1]), fadeRectText(c.right)) << c.name;
        EXPECT_EQ(fadeRectText(r.rects[2]), fadeRectText(c.top)) << c.name;
        EXPECT_EQ(fadeRectText(r.rects[3]), fadeRectText(c.bottom)) << c.name;
    }
}

using ScrollFadePaint = context_test::ContextFixture;

// Builds the exact line the command printer gives for one fade. Corners run top left, top right,
// bottom right, bottom left, and the indices split them into triangles 0 1 2 and 0 2 3. For {92,
// 0, 8, 50} the corners are 92 0, 100 0, 100 50 and 92 50.
std::string fadeMesh(const FadeRect& r, const char* colors) {
    const std::string x0 = std::to_string(r.x), y0 = std::to_string(r.y);
    const std::string x1 = std::to_string(r.x + r.w), y1 = std::to_string(r.y + r.h);
    return "Mesh vertices 4 " + x0 + " " + y0 + " " + x1 + " " + y0 + " " + x1 + " " + y1 + " " + x0 + " " +
           y1 + " uv 4 0 0 0 0 0 0 0 0 colors 4 " + colors + " indices 6 0 1 2 0 2 3 texture 65535\n";
}

TEST_F(ScrollFadePaint, EachFadeIsOpaqueAtItsOuterEdge) {
    qz::DrawList d(list);
    // Position 40 of 100 leaves 40 and 60 px on each axis, so all four fades have the full 8 px.
    // The transparent corners keep the colour 102030 and drop only the alpha, so the fade does not
    // shift towards another colour. Top and bottom are 100 - 8 - 8 = 84 wide, so no corner is
    // blended twice.
    qz::drawScrollFade(&d, {0, 0, 100, 50}, {0, 100, 40, 0, 100, 40}, qz::makeScrollFadeStyle(8, 0x96102030));
    // Each fade is a four-vertex mesh, corners from the top left clockwise, opaque at its outer edge.
    EXPECT_EQ(pmw::printCommands(*context, list),
              fadeMesh({0, 0, 8, 50}, "0x96102030 0x00102030 0x00102030 0x96102030") +
                  fadeMesh({92, 0, 8, 50}, "0x00102030 0x96102030 0x96102030 0x00102030") +
                  fadeMesh({8, 0, 84, 8}, "0x96102030 0x96102030 0x00102030 0x00102030") +
                  fadeMesh({8, 42, 84, 8}, "0x00102030 0x00102030 0x96102030 0x96102030"));
    d.clear();
}

// A negative dx or dy uncovers a strip at the left or top, a positive one at the right or bottom.
// expected is the whole printed stream, so an empty text means that no command was issued.
struct OverscrollCase {
    const char* name;
    int64_t dx, dy;
    uint32_t fill;
    uint8_t filled;
    const char* expected;
};

TEST_F(ScrollFadePaint, OverscrollFillsTheUncoveredStripsWithTheCornerOnce) {
    // The vertical strip takes the full height and the horizontal one gets the remaining width.
    // For -10, -5 in 100 x 50 the left strip is 10 x 50, and the top strip starts at x 10 with
    // width 90, so the 10 x 5 corner is filled once. With dx -1000 the left strip is held to 100,
    // which leaves no width for the second strip, hence a single command.
    const OverscrollCase cases[] = {
        {"pulled past the start on both axes", -10, -5, 0xFF445566, 0,
         "FillRect 0 0 10 50 0xFF445566\nFillRect 10 0 90 5 0xFF445566\n"},
        {"pulled past both ends", 10, 5, 0xFF445566, 0,
         "FillRect 90 0 10 50 0xFF445566\nFillRect 0 45 90 5 0xFF445566\n"},
        {"only vertically", 0, 7, 0xFF445566, 0, "FillRect 0 43 100 7 0xFF445566\n"},
        {"a strip wider than the area is held to it", -1000, 3, 0xFF445566, 0,
         "FillRect 0 0 100 50 0xFF445566\n"},
        {"transparent fill colour", -10, 0, 0x00445566, 0, ""},
        {"background already filled", -10, 0, 0xFF445566, 1, ""},
        {"no overscroll", 0, 0, 0xFF445566, 0, ""},
    };
    for (const OverscrollCase& c : cases) {
        qz::DrawList d(list);
        qz::PaintProps props;
        props.fillColor = c.fill;
        props.backgroundFilled = c.filled;
        qz::drawOverscrollFill(&d, props, {0, 0, 100, 50}, {c.dx, c.dy});
        EXPECT_EQ(pmw::printCommands(*context, list), c.expected) << c.name;
        // Every case draws into the same list, so it must be emptied before the next one is
        // printed.
        d.clear();
    }
}

} // namespace
