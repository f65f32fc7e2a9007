// A texture viewer at zoom 4 drawn by the CPU reference renderer: every texel is exactly a 4 x 4 block of
// its own colour, centred on the background, and the frame equals its committed golden PNG byte for byte.
// scripts/regenerate-reference-goldens.sh rewrites the golden (it sets QZ_WRITE_REFERENCE_GOLDENS).
#include "qz/widgets/TextureViewer.h"

#include "qz/core/tests/ToolkitFixture.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"

#include <algorithm>
#include <vector>

namespace qz::testing {
namespace {

using TextureViewerGolden = ToolkitFixture;

constexpr int32_t kViewerTexels = 8;
constexpr int32_t kViewerZoom = 4;
constexpr int32_t kViewerFrame = 48; // the viewer; the 32-px picture sits 8 px in

// A distinct opaque colour per texel, as RGBA bytes.
std::vector<uint8_t> viewerTexelColours() {
    std::vector<uint8_t> rgba;
    for (int32_t y = 0; y < kViewerTexels; ++y)
        for (int32_t x = 0; x < kViewerTexels; ++x)
            rgba.insert(rgba.end(), {uint8_t(20 + 29 * x), uint8_t(230 - 27 * y),
                                     uint8_t((x * 53 + y * 97) & 0xFF), 255});
    return rgba;
}

TEST_F(TextureViewerGolden, EachTexelIsAFourByFourBlockAtZoomFour) {
    const std::vector<uint8_t> texels = viewerTexelColours();
    reference::ReferenceStage stage;
    ASSERT_TRUE(stage.isValid());
    const uint16_t texture = stage.context().createTexture(kViewerTexels, kViewerTexels, 0, 1, texels.data());
    ASSERT_NE(texture, 0xFFFF);
    TextureViewer viewer;
    viewer.setRect({0, 0, kViewerFrame, kViewerFrame});
    viewer.setTexture(texture);
    viewer.setRegion({0, 0, kViewerTexels, kViewerTexels});
    viewer.setZoom(kViewerZoom);
    ASSERT_EQ(viewer.scaledSize,
              (jx::Vec2T<int32_t>{kViewerTexels * kViewerZoom, kViewerTexels * kViewerZoom}));
    const std::vector<uint8_t> pixels = stage.draw(kViewerFrame, kViewerFrame, [&](DrawList& d) {
        viewer.onPaint(&d, {}, {0, 0, kViewerFrame, kViewerFrame});
    });
    ASSERT_EQ(pixels.size(), size_t(kViewerFrame * kViewerFrame * 4));
    const int32_t inset = (kViewerFrame - kViewerTexels * kViewerZoom) / 2;
    int wrong = 0;
    for (int32_t y = 0; y < kViewerFrame; ++y) {
        for (int32_t x = 0; x < kViewerFrame; ++x) {
            const uint8_t* got = &pixels[size_t(y * kViewerFrame + x) * 4];
            const int32_t tx = (x - inset) / kViewerZoom, ty = (y - inset) / kViewerZoom;
            const bool inside = x >= inset && y >= inset && tx < kViewerTexels && ty < kViewerTexels;
            const uint8_t black[4] = {0, 0, 0, 255};
            const uint8_t* want = inside ? &texels[size_t(ty * kViewerTexels + tx) * 4] : black;
            if (std::equal(want, want + 4, got)) continue;
            if (wrong++ < 3)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << int(got[0]) << "," << int(got[1])
                              << "," << int(got[2]) << "," << int(got[3]);
        }
    }
    EXPECT_EQ(wrong, 0);

    EXPECT_TRUE(
        matchesGolden(pixels, kViewerFrame, kViewerFrame, QZ_WIDGETS_GOLDENS, "texture-viewer-zoom4.png"));
}

} // namespace
} // namespace qz::testing
