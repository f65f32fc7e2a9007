// Render targets of the reference renderer: a list rendered into a target lands in the target's image
// (cleared first, or drawn over when the clear colour is 0), another frame samples it as a texture, and a
// resized target reports and samples at its new size.
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/reference/ReferenceScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace qz::reference;

constexpr uint32_t kTargetRed = 0xFF0000FFu, kTargetGreen = 0xFF00FF00u, kTargetBlue = 0xFFFF0000u;

// The target's pixel as 0xAABBGGRR, from its float image.
uint32_t targetPixel(const FloatImage& image, uint32_t x, uint32_t y) {
    const Rgba c = image.at(x, y);
    auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return byte(c.r) | byte(c.g) << 8 | byte(c.b) << 16 | byte(c.a) << 24;
}

uint16_t makeTarget(ReferenceStage& stage, uint16_t w, uint16_t h) {
    qz::RenderTargetDesc desc;
    desc.width = w;
    desc.height = h;
    desc.wantStencil = true;
    return stage.renderer().createRenderTarget(&desc);
}

TEST(ReferenceTargets, ListsRenderIntoTheTargetClearedOrKept) {
    ReferenceStage stage;
    ASSERT_TRUE(stage.isValid());
    const uint16_t target = makeTarget(stage, 16, 16);
    ASSERT_NE(target, 0xFFFF);
    qz::DrawList first(stage.createList());
    first.fillRect(2, 2, 4, 4, kTargetRed);
    stage.renderer().renderToTarget(&first, target, {0, 0}, 1.0f, kTargetGreen);
    const FloatImage* image = stage.renderer().targetImage(target);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(targetPixel(*image, 3, 3), kTargetRed);
    EXPECT_EQ(targetPixel(*image, 10, 10), kTargetGreen) << "cleared to the given colour";

    // Clear colour 0 keeps what the target holds; the frame's size limits nothing drawn inside it.
    qz::DrawList second(stage.createList());
    second.fillRect(8, 8, 4, 4, kTargetBlue);
    stage.renderer().renderToTarget(&second, target, {0, 0}, 1.0f, 0);
    EXPECT_EQ(targetPixel(*image, 3, 3), kTargetRed);
    EXPECT_EQ(targetPixel(*image, 9, 9), kTargetBlue);
    EXPECT_EQ(targetPixel(*image, 14, 1), kTargetGreen);

    // A frame of the main target samples the rendered target as a texture.
    const uint16_t texture = stage.renderer().renderTargetTexture(target);
    qz::DrawList main(stage.createList());
    main.drawTexture(0, 0, 16, 16, 0, 0, 16, 16, texture);
    const std::vector<uint8_t> frame = stage.render(main.listHandle, 16, 16);
    auto framePixel = [&](int x, int y) {
        const uint8_t* p = &frame[(size_t(y) * 16 + size_t(x)) * 4];
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    EXPECT_EQ(framePixel(3, 3), kTargetRed);
    EXPECT_EQ(framePixel(9, 9), kTargetBlue);
    EXPECT_EQ(framePixel(14, 1), kTargetGreen);
    first.clear();
    second.clear();
    main.clear();
}

TEST(ReferenceTargets, ResizedTargetsAndBadHandles) {
    ReferenceStage stage;
    ASSERT_TRUE(stage.isValid());
    const uint16_t target = makeTarget(stage, 8, 8);
    ASSERT_TRUE(stage.renderer().resizeRenderTarget(target, 24, 12));
    EXPECT_EQ(stage.renderer().renderTargetSize(target).width, 24);
    EXPECT_EQ(stage.renderer().renderTargetSize(target).height, 12);
    const pmw::ContextTexture* wrapped =
        stage.context().texture(stage.renderer().renderTargetTexture(target));
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->width, 24);
    EXPECT_EQ(wrapped->height, 12);
    qz::DrawList list(stage.createList());
    list.fillRect(20, 8, 2, 2, kTargetRed);
    stage.renderer().renderToTarget(&list, target, {0, 0}, 1.0f, kTargetGreen);
    EXPECT_EQ(targetPixel(*stage.renderer().targetImage(target), 21, 9), kTargetRed)
        << "drawn at the new size";

    EXPECT_FALSE(stage.renderer().resizeRenderTarget(target, 0, 4));
    EXPECT_FALSE(stage.renderer().resizeRenderTarget(0, 4, 4));
    EXPECT_FALSE(stage.renderer().resizeRenderTarget(99, 4, 4));
    // Bad handles and lists render nothing and leave the target alone.
    stage.renderer().renderToTarget(&list, 99, {0, 0}, 1.0f, kTargetBlue);
    stage.renderer().renderToTarget(nullptr, target, {0, 0}, 1.0f, kTargetBlue);
    EXPECT_EQ(targetPixel(*stage.renderer().targetImage(target), 21, 9), kTargetRed);
    list.clear();
}

} // namespace
