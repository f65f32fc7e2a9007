// What the gradient strip, the gradient editor's overlay and the HSL wheel record, against lists drawn by
// hand: the checkerboard and n bands of corner colours with a pixel of overlap, the centre line, midpoint
// ticks and stop handles, and the wheel's ring mesh, triangle mesh and two markers, at 96 and 192 dpi.
#include "PaintedControlsFixture.h"
#include "qz/widgets/QZGradientEditor.h"
#include "qz/widgets/QZHslColorPicker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qz::testing {
namespace {

// Every paint test here builds the expected command list by hand in the fixture's shared list,
// paints a real widget and compares the two as text, so draw order counts as much as position and
// colour. The helper methods append the pieces the widgets have in common: strip, round handle,
// straight line. A case places a widget, sets its scale and content, clears the shared list, draws
// by hand, compares, then resets the panel so that the next case starts afresh. Forgetting the
// clear would leave the previous case's commands in front of the new ones.
constexpr uint32_t kStripWhite = 0xFFFFFFFFu;
constexpr uint32_t kStripBlack = 0xFF000000u;
constexpr uint32_t kStripGrey = 0xFFD3D3D3u;

class GradientPaint : public PaintedControlsFixture {
public:
    // The cell size and band count come from the caller, so the cases state the widget's choice
    // outright. A band is one pixel wider than its pitch: 40 px in 32 bands gives a pitch of 1.25
    // and quads 2.25 wide, the last running from 38.75 to 41, one pixel past the strip.
    void stripByHand(const jx::RectT<int32_t>& r, int32_t cell, const GradientStopList& g, int32_t bands) {
        expected.fillCheckerboard(r, cell, kStripWhite, kStripGrey);
        const float band = float(r.w) / float(bands);
        for (int32_t j = 0; j < bands; ++j) {
            // A band's right colour is sampled at the same fraction as the next band's left
            // colour, so neighbours meet without a jump.
            const uint32_t left = g.colorAt(float(j) / float(bands));
            const uint32_t right = g.colorAt(float(j + 1) / float(bands));
            expected.fillRectCornerColors(float(r.x) + float(j) * band, float(r.y), band + 1.0f, float(r.h),
                                          left, right, right, left);
        }
    }
    // The fill is forced opaque, so a translucent stop still gets a solid handle. The black stroke
    // must come before the white one, which covers its inner part: with r = 6 and lw = 1.5 black
    // spans 5.625 to 7.875, white 5.25 to 6.75, and a dark rim of 1.125 px stays visible outside.
    void handleByHand(float x, float y, float r, float lw, uint32_t color) {
        expected.beginPath();
        expected.circle(x, y, r);
        expected.fill(color | 0xFF000000u, 4);
        expected.beginPath();
        expected.circle(x, y, r + lw / 2);
        expected.stroke(kStripBlack, 1.5f * lw, 25);
        expected.beginPath();
        expected.circle(x, y, r);
        expected.stroke(kStripWhite, lw, 25);
    }
    void lineByHand(float x0, float y0, float x1, float y1, uint32_t color, float width) {
        expected.beginPath();
        expected.moveTo(x0, y0);
        expected.lineTo(x1, y1);
        expected.stroke(color, width, 25);
    }
    // The hand-drawn text must not be empty, or a widget that paints nothing would match a list
    // that was never filled.
    void expectPaintedByHand(QZWidget* w) {
        const std::string byHand = drawnByHand();
        EXPECT_NE(byHand, "");
        EXPECT_EQ(painted(w), byHand);
    }
};

// The middle stop has alpha 0x40, so the bands around it are translucent and the strip depends on
// the checkerboard beneath. The stops are unevenly spaced, which shows up a strip that ignores
// positions.
GradientStopList translucentGradient() {
    GradientStopList g;
    g.insertStop(0.0f, 0xFF0000FFu, 0.5f);
    g.insertStop(0.3f, 0x4000FF00u, 0.2f);
    g.insertStop(1.0f, 0xFFFF0000u, 0.5f);
    return g;
}

TEST_F(GradientPaint, StripDrawsTheCheckerboardAndClampedBandCounts) {
    struct Case {
        const char* name;
        float scale;
        jx::RectT<int32_t> rect;
        int32_t cell, bands;
    };
    // The band counts fit half the width held between 32 and 128: 40 px would give 20 and is
    // raised to 32, 100 px gives 50, 1000 px would give 500 and is cut to 128. The cell is 5 px
    // times the scale.
    const Case cases[] = {
        {"40 px: 32 bands", 1.0f, {0, 0, 40, 16}, 5, 32},
        {"100 px: 50 bands", 1.0f, {3, 2, 100, 16}, 5, 50},
        {"1000 px: 128 bands", 1.0f, {0, 0, 1000, 20}, 5, 128},
        {"257 px at 192 dpi", 2.0f, {0, 0, 257, 32}, 10, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* swatch = place(new QZGradientSwatch, "swatch", c.rect);
        swatch->scale = c.scale;
        swatch->setGradient(translucentGradient());
        expected.clear();
        // The list starts at 0, 0 even for the swatch placed at 3, 2, because the widget records
        // in its own coordinates.
        stripByHand({0, 0, c.rect.w, c.rect.h}, c.cell, translucentGradient(), c.bands);
        expectPaintedByHand(swatch);
        resetPanel();
    }
    // Under a pixel in either direction nothing is drawn; an empty swatch draws transparent bands.
    for (jx::RectT<int32_t> r : {jx::RectT<int32_t>{0, 0, 0, 16}, jx::RectT<int32_t>{0, 0, 40, 0}}) {
        auto* swatch = place(new QZGradientSwatch, "swatch", r);
        EXPECT_EQ(painted(swatch), "");
        resetPanel();
    }
    auto* empty = place(new QZGradientSwatch, "swatch", {0, 0, 40, 16});
    expected.clear();
    stripByHand({0, 0, 40, 16}, 5, GradientStopList{}, 32);
    expectPaintedByHand(empty);
}

TEST_F(GradientPaint, EditorOverlayDrawsLineTicksAndStops) {
    struct Case {
        const char* name;
        float scale;
        int32_t selected; // pressed stop, by index
    };
    for (const Case& c : {Case{"96 dpi", 1.0f, 0}, Case{"192 dpi", 2.0f, 2}}) {
        SCOPED_TRACE(c.name);
        const jx::RectT<int32_t> r{0, 0, 300, 48};
        auto* ed = place(new QZGradientEditor, "ed", r);
        ed->scale = c.scale;
        // The changes are made before the press, so the pressed positions below already include
        // the stop at 0.8, which is 240 of 300 px.
        ed->setStopMidpoint(1, 0.25f);
        ed->insertStopAt(0.8f);
        ed->setStopColor(3, 0x60FF00FFu);
        // Selected by a press on its handle; the release lets the capture go.
        const float stopX[4] = {0.0f, 150.0f, 240.0f, 300.0f};
        run({down(int32_t(stopX[c.selected]), 24), up(int32_t(stopX[c.selected]), 24)});
        ASSERT_EQ(ed->getSelectedIndex(), c.selected);
        // Colours, positions and midpoints are read back from the editor; the handle positions are
        // not, so stopX checks independently where the stops ended up.
        const GradientStopList& g = ed->getGradient();
        const float k = c.scale;
        expected.clear();
        stripByHand(r, 5 * int32_t(k), g, 128);
        lineByHand(0, 24, 300, 24, 0xA0FFFFFFu, k);
        // Four stops make three segments, and a segment takes the midpoint of its left stop. From
        // 0.5 to 0.8 with midpoint 0.5 the tick would stand at 300 * 0.65 = 195. Ticks are rounded
        // to whole pixels.
        for (uint32_t i = 0; i < 3; ++i) {
            const float x =
                std::round(300.0f * (g[i].position + (g[i + 1].position - g[i].position) * g[i].midpoint));
            lineByHand(x, 24 - 5 * k, x, 24 + 5 * k, 0xC8000000u, 1.5f * k);
        }
        // Handles come last, over line and ticks. The selected one has radius 8 instead of 6,
        // before scaling.
        for (int i = 0; i < 4; ++i)
            handleByHand(stopX[i], 24, (i == c.selected ? 8.0f : 6.0f) * k, 1.5f * k, g[uint32_t(i)].color);
        expectPaintedByHand(ed);
        resetPanel();
    }
}

// The ring's 97 angles by hand, then the whole wheel: ring mesh, triangle mesh, hue marker, colour marker.
TEST_F(GradientPaint, WheelDrawsTheRingTriangleAndTwoMarkers) {
    // Two equal colours go in per angle, one for the inner and one for the outer vertex. Angle 96
    // repeats the position of angle 0, so the ring closes without an index that wraps round.
    std::vector<uint32_t> ringColors;
    std::vector<uint16_t> ringIndices;
    for (int i = 0; i <= 96; ++i) {
        const uint32_t c = jx::hslToColor(float(i) / 96.0f, 1.0f, 0.5f, 1.0f).toWord();
        ringColors.insert(ringColors.end(), {c, c});
    }
    for (int k = 0; k < 96; ++k) {
        // Even vertices are inner, odd ones outer. Quad 0 is the triangles 0, 2, 1 and 1, 2, 3,
        // which share the edge from 1 to 2.
        const auto a = uint16_t(2 * k);
        ringIndices.insert(ringIndices.end(), {a, uint16_t(a + 2), uint16_t(a + 1), uint16_t(a + 1),
                                               uint16_t(a + 2), uint16_t(a + 3)});
    }
    ASSERT_EQ(ringColors.size(), 194u);
    ASSERT_EQ(ringIndices.size(), 576u);

    const jx::ColorF hsla{0.3f, 0.7f, 0.4f, 1.0f};
    struct Case {
        const char* name;
        float scale;
        jx::RectT<int32_t> rect;
    };
    for (const Case& c :
         {Case{"96 dpi", 1.0f, {0, 0, 256, 256}}, Case{"192 dpi, wide", 2.0f, {4, 2, 300, 200}}}) {
        SCOPED_TRACE(c.name);
        auto* wheel = place(new QZHslColorWheel, "wheel", c.rect);
        wheel->scale = c.scale;
        wheel->setHsla(hsla, false);
        const float k = c.scale;
        // The padding rect is in the wheel's own coordinates.
        const float cx = float(c.rect.w) * 0.5f, cy = float(c.rect.h) * 0.5f;
        // A side of 256 at scale 1 gives outer 120, inner 93.6 and triangle radius 89.6; 300 × 200
        // at scale 2 gives outer 84 from the shorter side.
        const float outer = float(std::min(c.rect.w, c.rect.h)) * 0.5f - 8.0f * k;
        const float inner = 0.78f * outer, g = 0.78f * outer - 4.0f * k;
        std::vector<float> ring;
        for (int i = 0; i <= 96; ++i) {
            const float co = std::cos(float(i) * 0.06544985f), si = std::sin(float(i) * 0.06544985f);
            // The sine is subtracted because y grows downwards, so hue runs counterclockwise on
            // screen.
            ring.insert(ring.end(), {cx + co * inner, cy - si * inner, cx + co * outer, cy - si * outer});
        }
        // The colour's r, g and b hold hue, saturation and lightness here. The pure-hue corner
        // points at the hue, 108 degrees for 0.3, with white and black a third of a turn further
        // each.
        const float a = 6.2831853f * hsla.r;
        const float px[3] = {cx + std::cos(a) * g, cx + std::cos(a + 2.0943952f) * g,
                             cx + std::cos(a + 4.1887903f) * g};
        const float py[3] = {cy - std::sin(a) * g, cy - std::sin(a + 2.0943952f) * g,
                             cy - std::sin(a + 4.1887903f) * g};
        const float corners[6] = {px[0], py[0], px[1], py[1], px[2], py[2]};
        const uint32_t pure = jx::hslToColor(hsla.r, 1.0f, 0.5f, 1.0f).toWord();
        const uint32_t cornerColors[3] = {pure, kStripWhite, kStripBlack};
        const uint16_t triangle[3] = {0, 1, 2};
        expected.clear();
        expected.drawMesh(ring.data(), nullptr, 194, ringColors.data(), 194, ringIndices.data(), 576, 0xFFFF);
        expected.drawMesh(corners, nullptr, 3, cornerColors, 3, triangle, 3, 0xFFFF);
        // 0.89 is halfway between 0.78 and 1, so the hue marker sits in the middle of the ring.
        const float middle = 0.89f * outer;
        handleByHand(cx + std::cos(a) * middle, cy - std::sin(a) * middle, 6 * k, 1.5f * k, pure);
        const float s = hsla.g, l = hsla.b;
        // Saturation weighs the pure corner. For s = 0.7 and l = 0.4 white gets 0.05 and black
        // 0.25, and the three weights sum to 1.
        const float wWhite = std::max(l - s / 2, 0.0f), wBlack = std::max(1 - s - (l - s / 2), 0.0f);
        handleByHand(s * px[0] + wWhite * px[1] + wBlack * px[2], s * py[0] + wWhite * py[1] + wBlack * py[2],
                     6 * k, 1.5f * k, jx::hslToColor(hsla).toWord());
        expectPaintedByHand(wheel);
        resetPanel();
    }
    // A rect too small for the ring's margin, and one without width, draw nothing.
    for (jx::RectT<int32_t> r : {jx::RectT<int32_t>{0, 0, 16, 100}, jx::RectT<int32_t>{0, 0, 0, 100}}) {
        // A width of 16 leaves an outer radius of 8 - 8 = 0, and a width of 0 makes it negative.
        auto* wheel = place(new QZHslColorWheel, "wheel", r);
        EXPECT_EQ(painted(wheel), "");
        resetPanel();
    }
}

} // namespace
} // namespace qz::testing
