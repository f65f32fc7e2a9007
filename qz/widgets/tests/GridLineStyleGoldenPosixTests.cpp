// The adaptive grid at zoom 3 drawn by the CPU reference renderer: the coarse lines through content 0 are
// whole magenta lines, and the frame equals its committed golden PNG byte for byte.
// scripts/regenerate-reference-goldens.sh rewrites the golden (it sets QZ_WRITE_REFERENCE_GOLDENS).
#include "qz/widgets/GridLineStyle.h"

#include "qz/core/tests/ToolkitFixture.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"

#include <vector>

namespace qz::testing {
namespace {

using GridLineStyleGolden = ToolkitFixture;

constexpr int32_t kGridFrameW = 192, kGridFrameH = 128;
constexpr double kGridZoom = 3.0;

TEST_F(GridLineStyleGolden, ZoomThreeFromJustLeftOfTheOrigin) {
    reference::ReferenceStage stage;
    ASSERT_TRUE(stage.isValid());
    GridLineStyle style;
    // Content from (-10, -5): 12-px spacing at zoom 3 gives a 4-unit step, 12 px on screen; content 0
    // lands at (30, 15) and is coarse on both axes.
    const GridLineStyle::Bounds view{-10.0, -5.0, -10.0 + kGridFrameW / kGridZoom,
                                     -5.0 + kGridFrameH / kGridZoom};
    const std::vector<uint8_t> pixels = stage.draw(
        kGridFrameW, kGridFrameH,
        [&](DrawList& d) {
            style.paint(&d, view, {0, 0, kGridFrameW, kGridFrameH}, {});
        },
        reference::Rgba{0, 0, 0, 1});
    ASSERT_EQ(pixels.size(), size_t(kGridFrameW * kGridFrameH * 4));
    auto at = [&](int32_t x, int32_t y) { return &pixels[size_t(y * kGridFrameW + x) * 4]; };
    int wrong = 0;
    for (int32_t y = 0; y < kGridFrameH; ++y) {
        const uint8_t* p = at(30, y);
        if (p[0] != 255 || p[1] != 0 || p[2] != 255 || p[3] != 255) ++wrong;
    }
    for (int32_t x = 0; x < kGridFrameW; ++x) {
        const uint8_t* p = at(x, 15);
        if (p[0] != 255 || p[1] != 0 || p[2] != 255 || p[3] != 255) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "the coarse lines through content 0";
    // Fine lines (4 units = 12 px apart) leave the cells between them black.
    const uint8_t* cell = at(30 + 6, 15 + 6);
    EXPECT_EQ(cell[0] + cell[1] + cell[2], 0) << "between lines";
    const uint8_t* fine = at(30 + 12, 15 + 6);
    EXPECT_GT(fine[2], 0) << "a fine line 12 px right of the coarse one";

    EXPECT_TRUE(matchesGolden(pixels, kGridFrameW, kGridFrameH, QZ_WIDGETS_GOLDENS, "grid-lines-zoom3.png"));
}

} // namespace
} // namespace qz::testing
