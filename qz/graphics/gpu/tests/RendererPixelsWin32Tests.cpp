// Pixels of the Direct3D 11 renderer, read back with readViewport on the hardware and the forced WARP
// device, against the CPU reference renderer: the scripted scene, one small scene per batch kind and
// rounded-clip variant, every blend mode and composite operation over a known destination.
#include "D3D11StageWin32.h"

#include "qz/graphics/render/Context.h"

#include <cstring>

namespace qz::testing {
namespace {

// Colours are packed as 0xAABBGGRR, so the lowest byte is red: 0xFF3040E0 reads back as the bytes
// E0, 40, 30, FF. The alpha-zero clear test below depends on this order when it expects pixels[0]
// to be 0xE0.
constexpr uint32_t kRed = 0xFF3040E0u;
constexpr uint32_t kBlue = 0xFFD06020u;
constexpr uint32_t kGreen = 0xFF40A030u;

// Starts a new path first, so the rectangle does not join whatever the scene built before; the
// caller still has to fill it.
void rect(DrawList& d, float x, float y, float w, float h) {
    d.beginPath();
    d.rect(x, y, w, h);
}

// Writes the command straight into the list's stream. A null from appendCommand leaves the payload
// unwritten, and memcpy avoids assuming that the byte pointer is aligned for a uint32_t.
void compositeOperation(DrawList& d, uint32_t op) {
    pmw::Context* context = pmw::Context::current();
    if (uint8_t* payload = context->appendCommand(d.listHandle, pmw::Cmd::CompositeOperation, 4))
        std::memcpy(payload, &op, 4);
}

// The four factors travel in the order source colour, destination colour, source alpha,
// destination alpha. The array parameter is really a pointer, so the caller must supply four
// values.
void blendFactors(DrawList& d, const uint32_t factors[4]) {
    pmw::Context* context = pmw::Context::current();
    if (uint8_t* payload = context->appendCommand(d.listHandle, pmw::Cmd::BlendFactors, 16))
        std::memcpy(payload, factors, 16);
}

// An alpha (kind 0) texture: a diagonal ramp.
uint16_t alphaTexture() {
    // One byte per pixel. The largest value is (15 + 15) * 8 = 240, so the ramp never wraps around
    // a byte.
    uint8_t pixels[16 * 16];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels[y * 16 + x] = uint8_t((x + y) * 8);
    return pmw::Context::current()->createTexture(16, 16, 0x50, 0, pixels);
}

// The texture number goes in the high half and the low half is all ones: texture 3 becomes
// 0x0003FFFF.
uint32_t imageOf(uint16_t texture) {
    return 0xFFFFu | (uint32_t(texture) << 16);
}

struct KindCase {
    const char* name;
    SceneFn draw;
};

// One scene per kind; each is drawn plain and under a rounded clip.
const KindCase kKindCases[] = {
    {"texture",
     [](DrawList& d, reference::SceneAssets& a) {
         d.drawImage(imageOf(a.checker), 6, 6, 40, 30, 0xFFFFFFFFu, 0);
     }},
    {"alpha texture",
     [](DrawList& d, reference::SceneAssets&) {
         d.drawImage(imageOf(alphaTexture()), 4, 4, 48, 32, kBlue, 0);
     }},
    {"linear gradient",
     [](DrawList& d, reference::SceneAssets&) {
         // The gradient runs from x = 4 to 52 while the rectangle spans 2 to 54, so two pixels
         // beyond each end are compared as well.
         const uint32_t paint = d.linearGradient(4, 0, 52, 0, kRed, kBlue);
         rect(d, 2, 2, 52, 36);
         d.fillPaint(paint, 0);
     }},
    {"box gradient",
     [](DrawList& d, reference::SceneAssets&) {
         const uint32_t paint = d.boxGradient(10, 8, 36, 24, 6, 8, kGreen, 0x00FFFFFFu);
         rect(d, 2, 2, 52, 36);
         d.fillPaint(paint, 0);
     }},
    {"radial gradient",
     [](DrawList& d, reference::SceneAssets&) {
         // The centre (28, 20) is also the centre of the rectangle, which reaches 26 pixels
         // sideways and 18 up and down. Both exceed the outer radius of 16, so the area past the
         // last colour is drawn too.
         const uint32_t paint = d.radialGradient(28, 20, 3, 16, 0xFFFFFFFFu, kRed);
         rect(d, 2, 2, 52, 36);
         d.fillPaint(paint, 0);
     }},
    {"image pattern",
     [](DrawList& d, reference::SceneAssets& a) {
         const uint32_t paint = d.imagePattern(4, 4, 16, 16, 0.3f, a.checker);
         rect(d, 2, 2, 52, 36);
         d.fillPaint(paint, 0);
     }},
    {"dashes",
     [](DrawList& d, reference::SceneAssets&) {
         d.beginPath();
         d.moveTo(4, 20);
         d.lineTo(54, 20);
         d.strokeDashed(kRed, 4.0f, pmw::kStrokeAntiAlias, pmw::DashRecord{10.0f, 0.5f, 0});
     }},
    {"box shadow",
     [](DrawList& d, reference::SceneAssets&) {
         // The argument after the colour is 0 here and 1 for the inset shadow below, which also
         // fills in the five trailing values.
         d.drawBoxShadow(12, 10, 30, 18, 5, 4, 0xA0000000u, 0, 0, 0, 0, 0, 0);
     }},
    {"inset shadow",
     [](DrawList& d, reference::SceneAssets&) {
         d.drawBoxShadow(6, 4, 44, 30, 6, 3, 0xC0000000u, 1, 30, 14, 4, 2, 2);
     }},
};

// Whatever is filled between beginMask and endMask becomes the mask shape, not visible colour. The
// mask stays in force after this returns, so later draws are limited by it until it is popped.
// Mode 1 keeps what lies outside the shape.
void maskRect(DrawList& d, int32_t mode, float x, float y, float w, float h) {
    d.beginMask(mode);
    d.beginPath();
    d.rect(x, y, w, h);
    d.fill(0xFFFFFFFFu, 0);
    d.endMask();
}

// Masked drawing, which goes through the stencil.
const KindCase kMaskCases[] = {
    {"inside a circle",
     [](DrawList& d, reference::SceneAssets&) {
         d.beginMask(0);
         d.beginPath();
         d.circle(20, 16, 11);
         d.fill(0xFFFFFFFFu, pmw::kFillAntiAlias);
         d.endMask();
         const uint32_t paint = d.linearGradient(4, 0, 40, 0, kRed, kBlue);
         rect(d, 0, 0, 48, 32);
         d.fillPaint(paint, 0);
         d.popMask();
         d.fillRect(30, 20, 14, 10, kGreen); // after the pop: unmasked
     }},
    {"inverted",
     [](DrawList& d, reference::SceneAssets& a) {
         maskRect(d, 1, 10, 6, 20, 14);
         d.drawImage(imageOf(a.checker), 2, 2, 40, 28, 0xFFFFFFFFu, 0);
         d.popMask();
     }},
    {"two groups in a row",
     [](DrawList& d, reference::SceneAssets&) {
         maskRect(d, 0, 4, 4, 16, 16);
         d.fillRect(0, 0, 48, 32, kRed);
         d.popMask();
         maskRect(d, 1, 12, 10, 20, 16);
         d.fillRect(0, 0, 48, 32, 0x8040A030u);
         d.popMask();
     }},
    {"more groups than stencil references",
     [](DrawList& d, reference::SceneAssets&) {
         // An 8-bit stencil has 256 values, so 300 groups force references to be used again. The 2
         // by 2 masks form rows of 24 and end at y = 26, inside the 48 by 32 viewport. Every
         // seventh mask is inverted and repaints nearly everything; the last of these is g = 293,
         // so the final picture rests on groups drawn after the references ran out.
         for (uint32_t g = 0; g < 300; ++g) {
             maskRect(d, g % 7 == 6 ? 1 : 0, float(g % 24) * 2, float(g / 24) * 2, 2, 2);
             // The factor is odd, so each group gets its own colour. From g = 254 on the product
             // no longer fits 24 bits, and the mask keeps the excess out of the alpha byte.
             d.fillRect(0, 0, 48, 32, 0xFF000000u | (g * 0x010305u & 0xFFFFFFu));
             d.popMask();
         }
     }},
    {"inside a layer",
     [](DrawList& d, reference::SceneAssets&) {
         pmw::GroupDesc group;
         group.x = 2, group.y = 2, group.w = 44, group.h = 28;
         group.opacity = 0.8f;
         d.beginGroup(group);
         maskRect(d, 0, 8, 6, 24, 14);
         d.fillRect(0, 0, 48, 32, kBlue);
         d.endGroup();
     }},
    {"a backdrop under an enclosing mask",
     [](DrawList& d, reference::SceneAssets&) {
         maskRect(d, 0, 6, 6, 30, 18);
         d.fillRect(0, 0, 48, 32, kRed);
         // The group spans (4, 4) to (40, 28) and the mask only (6, 6) to (36, 24), so the layer
         // sticks out on all four sides and the enclosing mask must still cut it when it is put
         // back.
         pmw::GroupDesc group;
         group.x = 4, group.y = 4, group.w = 36, group.h = 24;
         group.layerFlags = 1;
         d.beginGroup(group);
         d.fillRect(4, 4, 36, 24, 0x4000FF00u);
         d.endGroup();
         d.popMask();
     }},
};

// The bool parameter picks the device, false for hardware and true for WARP. Most tests hand a
// scene to expectMatchesReference; those that look at exact bytes or counters build a viewport
// with viewportWith and read it themselves.
class Pixels : public D3D11Stage {};

TEST_P(Pixels, ScriptedSceneMatchesTheReference) {
    expectMatchesReference([](DrawList& d, reference::SceneAssets& a) { reference::recordScene(d, a); },
                           reference::kSceneWidth, reference::kSceneHeight);
}

TEST_P(Pixels, EveryKindMatchesTheReferencePlainAndUnderARoundedClip) {
    for (const KindCase& c : kKindCases) {
        for (bool clipped : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (clipped ? " clipped" : ""));
            expectMatchesReference(
                [&](DrawList& d, reference::SceneAssets& a) {
                    // Four different radii make a mix-up of corners visible. The clip covers (6,
                    // 4) to (50, 36), so it trims the gradient rectangles, which span (2, 2) to
                    // (54, 38), on each side.
                    if (clipped) d.pushRoundedClip(6, 4, 44, 32, 10, 2, 8, 14);
                    c.draw(d, a);
                    if (clipped) d.popRoundedClip();
                },
                56, 40);
        }
    }
}

TEST_P(Pixels, MaskedDrawingMatchesTheReference) {
    for (const KindCase& c : kMaskCases) {
        SCOPED_TRACE(c.name);
        expectMatchesReference(c.draw, 48, 32);
    }
}

TEST_P(Pixels, RetainedGeometryMatchesTheReference) {
    // A cached list of fills and strokes, drawn three times: moved and faded, under a rounded clip, and
    // under a mask. Once its geometry is uploaded the renderer draws it from its own buffers.
    auto scene = [](DrawList& d, reference::SceneAssets&) {
        pmw::Context* context = pmw::Context::current();
        const uint16_t cached = context->createList(pmw::kListKeepGeometryCache);
        {
            // The inner scope ends this DrawList before the outer list nests the cached one.
            DrawList c(cached);
            c.beginPath();
            c.roundedRect(2, 2, 24, 14, 5);
            c.fill(kRed, pmw::kFillAntiAlias);
            c.beginPath();
            c.moveTo(3, 20);
            c.lineTo(26, 17);
            c.stroke(kBlue, 3.0f, 0);
        }
        auto nested = [&] {
            if (uint8_t* payload = context->appendCommand(d.listHandle, pmw::Cmd::NestedList, sizeof(cached)))
                std::memcpy(payload, &cached, sizeof(cached));
        };
        d.save();
        d.translate(1.5f, 2);
        d.multiplyAlpha(0.7f);
        nested();
        d.restore();
        d.save();
        // The clip is set before the translation, so its position is given in viewport
        // coordinates. Moved by (32, 3), the rounded rectangle lands at (34, 5) to (58, 19),
        // against the clip's left and right edges.
        d.pushRoundedClip(34, 4, 24, 20, 8, 2, 8, 2);
        d.translate(32, 3);
        nested();
        d.popRoundedClip();
        d.restore();
        maskRect(d, 0, 10, 26, 12, 12);
        d.save();
        d.translate(4, 22);
        nested();
        d.restore();
        d.popMask();
    };
    Viewport* v = viewportWith(scene, 64, 48);
    ASSERT_NE(v, nullptr);
    read(v); // records the cache and uploads its geometry
    const std::vector<uint8_t> pixels = read(v);
    ASSERT_EQ(pixels.size(), 64u * 48u * 4u);
    EXPECT_EQ(renderer->retainedGeometryCount(), 1u);
    // The scene nests the list three times, so at least three draws must have come from retained
    // geometry.
    EXPECT_GE(toolkit->graphics->lastFrameStats().counters[pmw::kStatRetainedDraws], 3u);
    const std::vector<uint8_t> expected = referencePixels(scene, 64, 48);
    const PixelDiff diff = comparePixels(expected, pixels.data(), 64, 48, 3);
    EXPECT_EQ(diff.over, 0u) << "worst " << diff.worst << ", first at " << diff.firstX << "," << diff.firstY;
}

TEST_P(Pixels, BlendModesAndCompositeOperationsMatchTheReference) {
    // A known destination (opaque, and half-transparent over the white clear), then the source on top.
    auto over = [](std::function<void(DrawList&)> mode) {
        // The mode is captured by value because the parameter is gone once this returns, while the
        // scene runs later.
        return [mode](DrawList& d, reference::SceneAssets&) {
            d.fillRect(2, 2, 20, 20, 0xFF70A0C0u);
            d.fillRect(22, 2, 20, 20, 0x8040C080u);
            d.save();
            mode(d);
            // The source spans x = 8 to 36 and the two destinations meet at x = 22, so 14 columns
            // blend over each. Its own alpha is below 1, which lets source and destination factors
            // both matter.
            d.fillRect(8, 6, 28, 12, 0xB02060E0u);
            d.restore();
        };
    };
    for (int32_t mode = 1; mode <= 6; ++mode) {
        SCOPED_TRACE("blend mode " + std::to_string(mode));
        expectMatchesReference(over([mode](DrawList& d) { d.setBlendMode(mode); }), 44, 24);
    }
    for (uint32_t op = 1; op <= 10; ++op) {
        SCOPED_TRACE("composite operation " + std::to_string(op));
        expectMatchesReference(over([op](DrawList& d) { compositeOperation(d, op); }), 44, 24);
    }
}

TEST_P(Pixels, AlphaFactorsAreKeptApartInTheBlendCache) {
    // Over the opaque clear, (6, 7, 1, 7) keeps alpha 1 while (6, 7, 6, 7) lowers it.
    const uint32_t standard[4] = {6, 7, 1, 7}, squared[4] = {6, 7, 6, 7};
    auto scene = [&](DrawList& d, reference::SceneAssets&) {
        d.save();
        blendFactors(d, standard);
        d.fillRect(0, 0, 8, 8, 0x80FF0000u);
        blendFactors(d, squared);
        d.fillRect(8, 0, 8, 8, 0x80FF0000u);
        d.restore();
    };
    Viewport* v = viewportWith(scene, 16, 8);
    const std::vector<uint8_t> pixels = read(v);
    ASSERT_EQ(pixels.size(), 16u * 8u * 4u);
    EXPECT_EQ(pixels[3], 255);
    EXPECT_NEAR(pixels[8 * 4 + 3], 255 - 64, 2); // a·a + (1 − a) with a = 128/255
    expectMatchesReference(scene, 16, 8);
}

TEST_P(Pixels, AlphaZeroClearColourReadsBackOverBlack) {
    Viewport* v = viewportWith([](DrawList& d, reference::SceneAssets&) { d.fillRect(0, 0, 2, 2, kRed); }, 4,
                               4, 0x00FFFFFFu);
    const std::vector<uint8_t> pixels = read(v);
    ASSERT_EQ(pixels.size(), 64u);
    const uint8_t black[4] = {0, 0, 0, 255};
    // Pixel (3, 3) lies outside the 2 by 2 rectangle. The clear's white must not show, since its
    // alpha is zero, and the result must come back opaque.
    EXPECT_EQ(std::memcmp(&pixels[(3 * 4 + 3) * 4], black, 4), 0);
    EXPECT_EQ(pixels[0], 0xE0);
}

TEST_P(Pixels, ReadViewportRefusesAnEmptyViewport) {
    Viewport* v =
        viewportWith([](DrawList& d, reference::SceneAssets&) { d.fillRect(0, 0, 2, 2, kRed); }, 4, 4);
    // The viewport is built at 4 by 4 and emptied afterwards, so the refusal has to come from its
    // current size.
    v->width = 0;
    BitmapData bitmap;
    EXPECT_FALSE(renderer->readViewport(v, &bitmap));
}

INSTANTIATE_TEST_SUITE_P(Devices, Pixels, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Warp" : "Hardware";
                         });

} // namespace
} // namespace qz::testing
