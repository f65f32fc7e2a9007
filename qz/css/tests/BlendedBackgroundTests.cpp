// Blended background composites: sizes (scaled, least common multiples and their fallback), layer order,
// the 16 slots with their per-frame reuse and draw-list protection, and the composite inside paintBox.
#include "jx/Hash.h"
#include "qz/css/BlendModes.h"
#include "qz/css/BlendedBackground.h"
#include "qz/css/CSSKeywords.h"
#include "qz/css/tests/ImageTestSupport.h"
#include "qz/graphics/render/BlendSlots.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

using namespace qz::css;
using image_test::FakeDecoder;
using image_test::ImageFixture;
using paint_test::countLines;

// Checks how a background image, its extra layers and the background colour are blended into one
// bitmap. The fixture registers images whose sizes are part of their names and puts their ids into
// the style. Tests then call composeBlendedBackground for raw pixels, getBlendedBackground for a
// bitmap kept in one of a fixed number of slots, or paint for the recorded commands. The slots and
// the frame number outlive a single call, so tests that need free slots raise the frame number
// first.
class BlendedBackgrounds : public ImageFixture {
protected:
    uint32_t image(const std::string& name) {
        qz::BitmapFragment* fragment = context->registerImage(name, name, 0, false);
        EXPECT_NE(fragment, nullptr) << name;
        return fragment ? fragment->id : 0;
    }
    // Each id is stored as the raw 64 bits of a CSSValue. The style keeps a pointer into the
    // member vector, so the list is filled before the pointer is taken and must not grow
    // afterwards.
    void useLayers(uint32_t base, std::vector<uint32_t> extra) {
        layers.clear();
        for (uint32_t id : extra)
            layers.push_back(std::bit_cast<CSSValue>(uint64_t(id)));
        style.backgroundImage = base;
        style.extraLayers = layers.data();
        style.extraLayerCount = uint8_t(layers.size());
    }
    std::vector<CSSValue> layers;
};

TEST_F(BlendedBackgrounds, StretchedLayersScaleToTheLargestImage) {
    useLayers(image("base-100x50.png"), {image("layer-30x20.png")});
    style.backgroundColor = 0xFF808080u;
    // Each layer has four bits: the lowest belong to the background image, the next four to the
    // first extra layer.
    style.blendModes = BlendMultiply | (BlendScreen << 4);
    style.backgroundRepeat = KwStretch;
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(composeBlendedBackground(style, context->imageTable(), pixels, w, h));
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    // The extra layer first over the colour, then the background image on top.
    const uint32_t under =
        blendPixel(BlendScreen, 0xFF808080u, FakeDecoder::colorOf("layer-30x20.png"), false);
    const uint32_t expected =
        blendPixel(BlendMultiply, under, FakeDecoder::colorOf("base-100x50.png"), false);
    EXPECT_EQ(pixels[0], expected);
    // The last pixel lies outside an unscaled 30 x 20 layer, so it shows that the small layer was
    // stretched too.
    EXPECT_EQ(pixels[size_t(w) * h - 1], expected);

    // A layer that cannot be read fails the composite.
    useLayers(image("base-100x50.png"), {0x999});
    EXPECT_FALSE(composeBlendedBackground(style, context->imageTable(), pixels, w, h));
}

TEST_F(BlendedBackgrounds, RepeatingLayersUseTheLeastCommonMultiple) {
    struct Case {
        const char* a;
        const char* b;
        int32_t width;
    };
    // Widths 4 and 6 repeat together after 12. For 300 and 400 that would be 1200, which is given
    // up for the wider layer's 400.
    const Case cases[] = {
        {"a-4x2.png", "b-6x2.png", 12}, {"c-300x2.png", "d-400x2.png", 400}, {"e-5x2.png", "f-5x2.png", 5}};
    style.backgroundRepeat = KwRepeat;
    style.blendModes = BlendDarken;
    for (const Case& c : cases) {
        useLayers(image(c.a), {image(c.b)});
        std::vector<uint32_t> pixels;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(composeBlendedBackground(style, context->imageTable(), pixels, w, h));
        EXPECT_EQ(w, c.width) << c.a << " " << c.b;
        EXPECT_EQ(h, 2);
    }
    // Without repeat in x the width is the widest layer and narrower layers end there.
    style.backgroundRepeat = KwRepeatY;
    useLayers(image("a-4x2.png"), {image("b-6x2.png")});
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(composeBlendedBackground(style, context->imageTable(), pixels, w, h));
    EXPECT_EQ(w, 6);
    const uint32_t both =
        blendPixel(BlendDarken, FakeDecoder::colorOf("b-6x2.png"), FakeDecoder::colorOf("a-4x2.png"), false);
    // The 4 wide image covers x = 0 to 3, so pixel 3 is the last one where both layers blend.
    EXPECT_EQ(pixels[3], both);
    EXPECT_EQ(pixels[5], FakeDecoder::colorOf("b-6x2.png")) << "beyond the narrow layer";
}

TEST_F(BlendedBackgrounds, SixteenSlotsPerFrameAndHeldSlotsStay) {
    useLayers(image("slot-8x8.png"), {});
    style.blendModes = BlendMultiply;
    uint32_t& frame = qz::toolkitContext()->frameNumber;
    // The counter is shared through the toolkit context; moving it on keeps slots used earlier
    // from counting against this frame.
    frame += 10;
    // One composite held by a draw list.
    style.backgroundColor = 0xFF000001u;
    qz::BitmapFragment* held = getBlendedBackground(&style, &context->imageTable(), &drawList);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->isStandalone());
    EXPECT_NE(drawList.styleImageSlots, 0);
    EXPECT_EQ(getBlendedBackground(&style, &context->imageTable(), nullptr), held)
        << "found again by its key";
    ++frame;
    int made = 0;
    // The colour is part of the key, so these 38 colours ask for 38 different composites. Of the
    // 16 slots one is held, which leaves 15; the other calls return null.
    for (uint32_t i = 2; i < 40; ++i) {
        style.backgroundColor = 0xFF000000u | i;
        made += getBlendedBackground(&style, &context->imageTable(), nullptr) != nullptr;
    }
    EXPECT_EQ(made, 15) << "the other fifteen slots, then none until the next frame";
    style.backgroundColor = 0xFF000001u;
    EXPECT_EQ(context->imageTable().get(held->id), held) << "a held slot is not evicted";

    ++frame;
    // Clearing the draw list gives up its hold, so the use counters of the slots must drop back to
    // 0.
    drawList.clear();
    for (uint32_t i = 0; i < qz::css::kBlendSlotCount; ++i)
        EXPECT_EQ(qz::css::blendSlotUses[i].load(), 0) << i;
    style.backgroundColor = 0xFF0000FFu;
    EXPECT_NE(getBlendedBackground(&style, &context->imageTable(), nullptr), nullptr)
        << "a new frame frees slots";
}

TEST_F(BlendedBackgrounds, ACoveringCompositeReplacesTheBackgroundColour) {
    useLayers(image("cover-8x8.png"), {});
    style.blendModes = BlendScreen;
    style.backgroundRepeat = KwStretch;
    style.backgroundColor = 0x80FF0000u;
    ++qz::toolkitContext()->frameNumber;
    const std::string text = paint({0, 0, 40, 30}, 1.0f, &context->imageTable());
    // The colour is already blended into the composite. Since it is half transparent, filling it
    // underneath as well would count it twice.
    EXPECT_EQ(countLines(text, "FillRect"), 0u) << text;
    EXPECT_EQ(countLines(text, "TextureImage"), 1u) << text;

    // A composite inside a larger clip box leaves a ring of colour around it.
    for (float& w : style.borderWidth)
        w = 5;
    style.backgroundClip = KwBorderBox;
    style.backgroundOrigin = KwPaddingBox;
    // The origin box starts inside the 5 px borders, so the composite covers 30 x 20 at (5, 5);
    // the colour is filled with that rectangle as a hole.
    const std::string ring = paint({0, 0, 40, 30}, 1.0f, &context->imageTable());
    EXPECT_NE(ring.find("Rect 0 0 40 30\nRect 5 5 30 20\nFill 0x00000015 0x80FF0000"), std::string::npos)
        << ring;
}

} // namespace
