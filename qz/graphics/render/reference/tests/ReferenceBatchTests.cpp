// Batches whose drawing depends on more than their own vertices: masked batches, which reach only
// the pixels their mask geometry covers (or, inverted, leaves out), and retained-geometry batches,
// which must draw what the same list draws from its meshes.
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/reference/ReferenceScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace qz::reference;

struct Box {
    float x, y, w, h;
    bool holds(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

TEST(ReferenceMasks, MaskedDrawingReachesOnlyThePixelsTheMaskSays) {
    constexpr uint16_t kSize = 40;
    constexpr uint32_t kRed = 0xFF0000FFu;
    struct Case {
        const char* name;
        int32_t mode; // 0 draws inside the mask geometry, anything else outside it
        std::vector<Box> mask;
        bool popBeforeFill;
    };
    const Case cases[] = {
        {"one box", 0, {{5, 5, 10, 20}}, false},
        {"two boxes in one mask", 0, {{5, 5, 10, 10}, {20, 18, 12, 6}}, false},
        {"inverted", 1, {{5, 5, 10, 20}}, false},
        {"inverted, two boxes", 1, {{5, 5, 10, 10}, {20, 18, 12, 6}}, false},
        {"popped before the fill", 0, {{5, 5, 10, 20}}, true},
        {"no mask geometry", 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReferenceStage stage;
        ASSERT_TRUE(stage.isValid());
        const std::vector<uint8_t> image = stage.draw(kSize, kSize, [&](qz::DrawList& d) {
            d.beginMask(c.mode);
            for (const Box& b : c.mask) {
                d.beginPath();
                d.rect(b.x, b.y, b.w, b.h);
                d.fill(0xFFFFFFFFu, 0);
            }
            d.endMask();
            if (c.popBeforeFill) d.popMask();
            d.fillRect(0, 0, kSize, kSize, kRed);
        });
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x) {
                bool inMask = false;
                for (const Box& b : c.mask)
                    inMask = inMask || b.holds(float(x) + 0.5f, float(y) + 0.5f);
                const bool red = c.popBeforeFill || inMask == (c.mode == 0);
                const uint8_t* p = &image[(size_t(y) * kSize + x) * 4];
                const uint8_t expected[4] = {uint8_t(red ? 255 : 255), uint8_t(red ? 0 : 255),
                                             uint8_t(red ? 0 : 255), 255};
                ASSERT_EQ(std::memcmp(p, expected, 4), 0)
                    << "pixel " << x << ", " << y << " should be " << (red ? "red" : "white");
            }
    }
}

TEST(ReferenceMasks, StencilReferencesCountUpAndStartAgainAfterAClear) {
    // One mask group per pixel of a strip, more groups than the 8-bit stencil has references: every
    // group paints only its own pixel in its own colour, inverted groups everything but theirs.
    constexpr uint16_t kWidth = 20, kHeight = 16;
    constexpr uint32_t kGroups = 300;
    struct Case {
        const char* name;
        bool inverted; // the last group draws outside its pixel
    };
    const Case cases[] = {{"inside", false}, {"last one inverted", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReferenceStage stage;
        ASSERT_TRUE(stage.isValid());
        auto colorOf = [](uint32_t g) { return 0xFF000000u | (g & 0xFF) | ((g >> 8) << 8) | (0x40u << 16); };
        const std::vector<uint8_t> image = stage.draw(kWidth, kHeight, [&](qz::DrawList& d) {
            for (uint32_t g = 0; g < kGroups; ++g) {
                const bool inverted = c.inverted && g == kGroups - 1;
                d.beginMask(inverted ? 1 : 0);
                d.beginPath();
                d.rect(float(g % kWidth), float(g / kWidth), 1, 1);
                d.fill(0xFFFFFFFFu, 0);
                d.endMask();
                d.fillRect(0, 0, kWidth, kHeight, colorOf(g));
                d.popMask();
            }
        });
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                const uint32_t pixel = y * kWidth + x;
                uint32_t expected = 0xFFFFFFFFu;
                if (pixel < kGroups) expected = colorOf(pixel);
                if (c.inverted) expected = pixel == kGroups - 1 ? 0xFFFFFFFFu : colorOf(kGroups - 1);
                uint32_t got;
                std::memcpy(&got, &image[size_t(pixel) * 4], 4);
                EXPECT_EQ(got, expected) << "pixel " << x << ", " << y;
            }
        // 254 references, a clear, then the rest.
        EXPECT_EQ(stage.renderer().mainStencil().lastReference, kGroups - 254);
    }
}

TEST(ReferenceMasks, LayersMaskWithTheirOwnStencilAndBackdropsWithTheEnclosingMask) {
    constexpr uint16_t kSize = 32;
    constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u;
    struct Case {
        const char* name;
        uint32_t layerFlags;
        bool maskOutside; // the mask is made before the group, in the enclosing target
    };
    const Case cases[] = {
        {"mask inside a layer", 0, false},
        {"backdrop layer under an enclosing mask", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReferenceStage stage;
        ASSERT_TRUE(stage.isValid());
        const std::vector<uint8_t> image = stage.draw(kSize, kSize, [&](qz::DrawList& d) {
            auto mask = [&] {
                d.beginMask(0);
                d.beginPath();
                d.rect(8, 8, 8, 8);
                d.fill(0xFFFFFFFFu, 0);
                d.endMask();
            };
            if (c.maskOutside) {
                mask();
                d.fillRect(0, 0, kSize, kSize, kRed); // masked: only the 8 x 8 square turns red
            }
            pmw::GroupDesc group;
            group.w = group.h = kSize;
            group.layerFlags = c.layerFlags;
            d.beginGroup(group);
            if (!c.maskOutside) mask();
            d.fillRect(0, 0, kSize, kSize, c.maskOutside ? 0x00000000u : kGreen);
            d.endGroup();
        });
        const uint32_t inside = c.maskOutside ? kRed : kGreen;
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x) {
                const bool in = x >= 8 && x < 16 && y >= 8 && y < 16;
                uint32_t got;
                std::memcpy(&got, &image[(size_t(y) * kSize + x) * 4], 4);
                ASSERT_EQ(got, in ? inside : 0xFFFFFFFFu) << "pixel " << x << ", " << y;
            }
    }
}

// Records command 77 naming `nested`.
void appendNested(pmw::Context& context, uint16_t list, uint16_t nested) {
    uint8_t* payload = context.appendCommand(list, pmw::Cmd::NestedList, sizeof(nested));
    ASSERT_NE(payload, nullptr);
    std::memcpy(payload, &nested, sizeof(nested));
}

// Two frames of a cached drawing moved and faded by its parent; answers the second, replayed one.
std::vector<uint8_t> replayedFrame(bool keepRetained, uint32_t& retainedDraws) {
    ReferenceStage stage;
    EXPECT_TRUE(stage.isValid());
    stage.renderer().keepRetainedGeometry(keepRetained);
    const uint16_t cached = stage.createList(pmw::kListKeepGeometryCache);
    {
        qz::DrawList d(cached);
        d.beginPath();
        d.roundedRect(4, 4, 40, 24, 6);
        d.fill(0xFF2080E0u, pmw::kFillAntiAlias);
        d.beginPath();
        d.moveTo(6, 40);
        d.lineTo(30, 52);
        d.lineTo(54, 36);
        d.stroke(0xC0203040u, 3.0f, pmw::kStrokeAntiAlias | 1u);
        d.beginPath();
        d.moveTo(50, 6);
        d.lineTo(62, 30);
        d.lineTo(40, 18);
        d.lineTo(62, 14);
        d.lineTo(44, 30);
        d.closePath();
        d.fill(0xFF30A040u, pmw::kFillAntiAlias | pmw::kFillConcave);
    }
    const uint16_t parent = stage.createList();
    {
        qz::DrawList d(parent);
        d.translate(3.25f, 2.0f);
        d.multiplyAlpha(0.6f);
    }
    appendNested(stage.context(), parent, cached);
    stage.render(parent, 72, 64);
    std::vector<uint8_t> image = stage.render(parent, 72, 64);
    retainedDraws = stage.context().lastFrameStats().counters[pmw::kStatRetainedDraws];
    return image;
}

TEST(ReferenceRetained, RetainedGeometryDrawsWhatTheCachedMeshesDraw) {
    uint32_t retainedDraws = 0, meshDraws = 0;
    const std::vector<uint8_t> retained = replayedFrame(true, retainedDraws);
    const std::vector<uint8_t> meshes = replayedFrame(false, meshDraws);
    EXPECT_EQ(retainedDraws, 3u);
    EXPECT_EQ(meshDraws, 0u);
    ASSERT_EQ(retained.size(), meshes.size());
    // The meshes' colours take the alpha rounded to a byte, the retained batch keeps it exact: a
    // channel may differ by one step, never more.
    int32_t largest = 0;
    for (size_t i = 0; i < retained.size(); ++i)
        largest = std::max(largest, std::abs(int32_t(retained[i]) - int32_t(meshes[i])));
    EXPECT_LE(largest, 1);
    // And it drew something: the fill's colour shows through the fade.
    uint32_t inked = 0;
    for (size_t i = 0; i < retained.size(); i += 4)
        inked += retained[i] != 255 || retained[i + 1] != 255 || retained[i + 2] != 255;
    EXPECT_GT(inked, 1000u);
}

} // namespace
