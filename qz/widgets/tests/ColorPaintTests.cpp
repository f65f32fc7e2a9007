// What the colour controls record: the checkerboard's cells, the square's two corner-colour quads and its
// marker at two DPI ratios, the hue strip's mask, bands and arrows, the opacity ramp, and the swatch as a
// rectangle (opaque, and translucent in two halves) and as a disc. The expected lists are drawn by hand.
#include "PaintedControlsFixture.h"
#include "qz/widgets/QZColorPicker.h"
#include "qz/widgets/QZColorSwatch.h"

#include <gtest/gtest.h>

namespace qz::testing {
namespace {

// Each test fills the list named expected with the drawing commands a control should issue, then
// compares the printed text of both lists. The order of the commands therefore counts as much as
// their geometry and colours, and the helpers must be called in the control's own painting order.
// Tests that loop over cases clear the expected list before drawing and reset the panel
// afterwards, so that no case sees the commands or widget of the one before. Colour words hold
// alpha in the top byte, then blue, green and red, so 0xFF0000FF is opaque red.
constexpr uint32_t kPaintWhite = 0xFFFFFFFFu;
constexpr uint32_t kPaintBlack = 0xFF000000u;
constexpr uint32_t kPaintGrey = 0xFFD3D3D3u;

class ColorPaint : public PaintedControlsFixture {
public:
    // The widget's commands against the hand-drawn ones, which are never empty.
    void expectPaintedByHand(QZWidget* w) {
        const std::string byHand = drawnByHand();
        // Without this, two empty recordings would compare equal and the test would pass having
        // checked nothing.
        EXPECT_NE(byHand, "");
        EXPECT_EQ(painted(w), byHand);
    }
    void cellByHand(float x, float y, float w, float h) {
        expected.beginPath();
        expected.rect(x, y, w, h);
        expected.fill(kPaintGrey, 0);
    }
    void boardByHand(float x, float y, float w, float h) {
        expected.beginPath();
        expected.rect(x, y, w, h);
        expected.fill(kPaintWhite, 0);
    }
    // The left head has its base on x and points right, the right head has its base on x + width
    // and points left; sx is the depth and sy half the height. The right head is the left one
    // turned by half a circle, so both wind the same way, and the starting corner matters because
    // the commands are compared in order.
    void arrowsByHand(float x, float y, float sx, float sy, float width, float line) {
        const float heads[2][6] = {{x, y + sy, x, y - sy, x + sx, y},
                                   {x + width, y - sy, x + width, y + sy, x + width - sx, y}};
        for (const float* p : heads) {
            expected.beginPath();
            expected.moveTo(p[0], p[1]);
            expected.lineTo(p[2], p[3]);
            expected.lineTo(p[4], p[5]);
            expected.closePath();
            expected.fill(kPaintWhite, 5);
            expected.stroke(kPaintBlack, line, 24);
        }
    }
};

// Grey starts the top left cell; odd rows shift by a cell; the last column and row are cut to the rect.
TEST_F(ColorPaint, CheckerboardCellsAlternateAndClipAtTheEdges) {
    list.clear();
    // Columns start at x 1, 5 and 9 and rows at y 2, 6 and 10. The rect ends at 11 both ways,
    // which leaves the last column 2 wide and the last row 1 high. White is laid under the whole
    // rect first, so only grey cells follow.
    list.fillCheckerboard({1, 2, 10, 9}, 4, kPaintWhite, kPaintGrey);
    boardByHand(1, 2, 10, 9);
    cellByHand(1, 2, 4, 4);
    cellByHand(9, 2, 2, 4);
    cellByHand(5, 6, 4, 4);
    cellByHand(1, 10, 4, 1);
    cellByHand(9, 10, 2, 1);
    EXPECT_NE(drawnByHand(), "");
    EXPECT_EQ(pmw::printCommands(*graphics, handle), drawnByHand());
}

TEST_F(ColorPaint, SquareDrawsTwoQuadsAndAMarkerKeptInside) {
    struct Case {
        const char* name;
        float scale;
        jx::ColorF hsva;
        uint32_t hueColor, current;
        float x, y, radius, line;
    };
    // The marker sits at saturation × 200 and (1 - value) × 100, so 0.25 and 0.75 give 50, 25. At
    // the corners it is held 2 px inside: 200, 0 becomes 198, 2. Radius and line width grow with
    // the scale. The marker's fill is opaque even for the case with alpha 0.5.
    const Case cases[] = {
        {"96 dpi", 1.0f, {0.5f, 0.25f, 0.75f, 0.5f}, 0xFFFFFF00u, 0xFFBFBF8Fu, 50, 25, 7.5f, 1.5f},
        {"192 dpi", 2.0f, {0.5f, 0.25f, 0.75f, 1.0f}, 0xFFFFFF00u, 0xFFBFBF8Fu, 50, 25, 15.0f, 3.0f},
        {"corner", 1.0f, {0.0f, 1.0f, 1.0f, 1.0f}, 0xFF0000FFu, 0xFF0000FFu, 198, 2, 7.5f, 1.5f},
        {"opposite corner", 1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, 0xFF0000FFu, 0xFF000000u, 2, 98, 7.5f, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* sv = place(new QZColorSaturationValueSelector, "sv", {0, 0, 200, 100});
        sv->scale = c.scale;
        sv->setColor(c.hsva, false);
        expected.clear();
        // The first quad runs from white on the left to the pure hue on the right, the second from
        // transparent at the top to black at the bottom. Drawn in this order they give saturation
        // across and value upwards.
        expected.fillRectCornerColors(0, 0, 200, 100, kPaintWhite, c.hueColor, c.hueColor, kPaintWhite);
        expected.fillRectCornerColors(0, 0, 200, 100, 0, 0, kPaintBlack, kPaintBlack);
        expected.beginPath();
        expected.circle(c.x, c.y, c.radius);
        expected.fill(c.current, 4);
        expected.beginPath();
        // At 96 dpi the black ring covers radii 7.125 to 9.375 and the white one, drawn over it,
        // 6.75 to 8.25. A black rim of 1.125 px stays visible outside the white.
        expected.circle(c.x, c.y, c.radius + c.line / 2);
        expected.stroke(kPaintBlack, 1.5f * c.line, 25);
        expected.beginPath();
        expected.circle(c.x, c.y, c.radius);
        expected.stroke(kPaintWhite, c.line, 25);
        expectPaintedByHand(sv);
        resetPanel();
    }
}

TEST_F(ColorPaint, HueStripMasksSixBandsAndPlacesArrows) {
    // The hues at each sixth of the circle, with red repeated at the end so that the sixth band
    // closes it. Each band is a sixth of the 120 px height.
    const uint32_t stops[7] = {0xFF0000FFu, 0xFF00FFFFu, 0xFF00FF00u, 0xFFFFFF00u,
                               0xFFFF0000u, 0xFFFF00FFu, 0xFF0000FFu};
    struct Case {
        const char* name;
        float scale;
        int32_t width;
        float hue, arrowY, arrowSize;
    };
    // The arrows sit at hue × 120, so hue 0.25 gives 30. At scale 2 the cap is 20 px, and 0.35 ×
    // 80 + 1 = 29 still exceeds it.
    const Case cases[] = {
        {"narrow", 1.0f, 20, 0.5f, 60, 8}, // trunc(0.35 × 20 + 1) under the 10 px cap
        {"wide", 1.0f, 80, 1.0f, 120, 10}, // the 10 px cap
        {"wide at 192 dpi", 2.0f, 80, 0.25f, 30, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* hue = place(new QZColorHueSlider, "hue", {0, 0, c.width, 120});
        hue->scale = c.scale;
        hue->setHue(c.hue, false);
        expected.clear();
        expected.beginMask(0);
        expected.beginPath();
        expected.roundedRect(0, 0, float(c.width), 120, 20);
        expected.fill(0x7F0000FFu, 4);
        expected.endMask();
        for (int i = 0; i < 6; ++i)
            expected.fillRectCornerColors(0, float(i) * 20, float(c.width), 20, stops[i], stops[i],
                                          stops[i + 1], stops[i + 1]);
        // The mask has to end before the arrows, which start 1 px outside the strip and would
        // otherwise be cut by the rounded shape.
        expected.popMask();
        // The bases lie 1 px beyond each side, and the extra pixel of depth makes up for it: with
        // width 20 the left tip is at -1 + 9 = 8 and the right one at 21 - 9 = 12.
        arrowsByHand(-1, c.arrowY, c.arrowSize + 1, c.arrowSize, float(c.width + 2), c.scale);
        expectPaintedByHand(hue);
        resetPanel();
    }
}

TEST_F(ColorPaint, OpacityStripRampsOverTheCheckerboard) {
    auto* alpha = place(new QZColorOpacitySlider, "alpha", {0, 0, 20, 40});
    alpha->setColor({0.0f, 1.0f, 1.0f, 0.25f});
    expected.clear();
    boardByHand(0, 0, 20, 40);
    for (int row = 0; row < 10; ++row)
        for (int x = (row & 1) * 4; x < 20; x += 8)
            cellByHand(float(x), float(row * 4), 4, 4);
    // Both ends have the same red and differ only in alpha, opaque at the top and clear at the
    // bottom, so the checkerboard shows through more and more. Alpha 0.25 puts the arrows at (1 -
    // 0.25) × 40 = 30.
    const uint32_t ramp = expected.linearGradient(0, 0, 20, 40, 0xFF0000FFu, 0x000000FFu);
    expected.beginPath();
    expected.rect(0, 0, 20, 40);
    expected.fillPaint(ramp, 4);
    arrowsByHand(-1, 30, 9, 8, 22, 1);
    expectPaintedByHand(alpha);
}

TEST_F(ColorPaint, SwatchShowsRectangleHalvesOrADisc) {
    struct Case {
        const char* name;
        bool circle;
        jx::Color color;
    };
    const Case cases[] = {
        {"opaque rectangle", false, jx::Color(10, 20, 30, 255)},
        {"translucent rectangle", false, jx::Color(10, 20, 30, 128)},
        {"translucent disc", true, jx::Color(10, 20, 30, 128)},
        {"opaque disc", true, jx::Color(10, 20, 30, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* swatch = place(new QZColorSwatch, "swatch", {0, 0, 16, 8});
        swatch->setCircle(c.circle);
        swatch->setColor(c.color);
        const uint32_t opaque = jx::Color(10, 20, 30, 255).toWord();
        expected.clear();
        if (c.circle) {
            if (c.color.a < 255) {
                // The disc takes the shorter side as its diameter and is centred: 8 px in a 16 px
                // width starts at x 4. Radius 4 on an 8 px square makes the clip a circle, which
                // keeps the checkerboard inside the disc.
                expected.pushRoundedClip(4, 0, 8, 8, 4, 4, 4, 4);
                boardByHand(4, 0, 8, 8);
                cellByHand(4, 0, 4, 4);
                cellByHand(8, 4, 4, 4);
                expected.popRoundedClip();
            }
            expected.beginPath();
            expected.ellipse(8, 4, 4, 4);
            expected.fill(c.color.toWord(), 4);
        } else if (c.color.a < 255) {
            boardByHand(0, 0, 16, 8);
            cellByHand(0, 0, 4, 4);
            cellByHand(8, 0, 4, 4);
            cellByHand(4, 4, 4, 4);
            cellByHand(12, 4, 4, 4);
            // The left half shows the colour with full alpha and the right half the real alpha
            // over the checkerboard, so the two can be compared side by side.
            expected.fillRect(0, 0, 8, 8, opaque);
            expected.fillRect(8, 0, 8, 8, c.color.toWord());
        } else {
            expected.fillRect(0, 0, 16, 8, opaque);
        }
        expectPaintedByHand(swatch);
        resetPanel();
    }
    // Nothing for an empty rect.
    auto* empty = place(new QZColorSwatch, "empty", {0, 0, 0, 8});
    EXPECT_EQ(painted(empty), "");
}

} // namespace
} // namespace qz::testing
