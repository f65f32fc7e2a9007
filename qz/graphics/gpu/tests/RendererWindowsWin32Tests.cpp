// The Direct3D 11 renderer on real windows and targets under the test display: window swap chains and
// their clears, a zero-size window, a lost device, render targets and custom shaders, read back.
#include "D3D11StageWin32.h"

#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/TextureAtlas.h"

#include <cstring>

namespace qz::testing {
namespace {

// Red is in the lowest byte, so this reads back as E0, 40, 30, FF, the bytes the tests below
// expect.
constexpr uint32_t kWindowRed = 0xFF3040E0u;

// Puts the texture number in the high half above a low half of all ones: texture 5 becomes
// 0x0005FFFF.
uint32_t windowImageOf(uint16_t texture) {
    return 0xFFFFu | (uint32_t(texture) << 16);
}

// RGBA of pixel (x, y) of tightly packed rows.
std::vector<uint8_t> pixelAt(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t x, uint32_t y) {
    // With a width of 16, pixel (12, 10) starts at byte (10 * 16 + 12) * 4 = 688. There is no
    // range check, so the buffer must already hold the pixel; widening y first keeps the product
    // in size_t.
    const size_t at = (size_t(y) * width + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

using Bytes = std::vector<uint8_t>;

// Tests that draw through a real window's swap chain. Each one keeps its TestWindow alive while
// the viewport uses it, renders, reads the pixels and then presents. The bool parameter selects
// hardware (false) or WARP (true).
class Windows : public D3D11Stage {
protected:
    // A viewport on a window whose client area sets its size.
    Viewport* windowViewport(TestWindow& window, const SceneFn& scene, uint32_t flags, uint32_t clear) {
        RECT client = {};
        GetClientRect(window.hwnd, &client);
        Viewport* v = viewportWith(scene, client.right, client.bottom, clear);
        // Flags and window handle must be in place before createSwapChain, which takes nothing but
        // the viewport.
        v->flags = flags;
        v->nativeWindow = window.hwnd;
        renderer->createSwapChain(v);
        return v;
    }
};

TEST_P(Windows, WindowSwapChainsAreTheDiscardKindAndClearAsTheViewportSays) {
    struct Case {
        uint32_t flags, clear;
        Bytes background;
    };
    // Both cases use the same green clear, so the flag alone makes the difference: a transparent
    // viewport ignores the colour and starts from zeros, an opaque one shows 0, 255, 0, 255.
    const Case cases[] = {{ViewportFlags::Transparency, 0xFF00FF00u, {0, 0, 0, 0}},
                          {0, 0xFF00FF00u, {0, 255, 0, 255}}};
    for (const Case& c : cases) {
        TestWindow window(40, 30);
        ASSERT_NE(window.hwnd, nullptr);
        Viewport* v = windowViewport(
            window, [](DrawList& d, reference::SceneAssets&) { d.fillRect(0, 0, 8, 8, kWindowRed); }, c.flags,
            c.clear);
        const gpu::Handle chain = renderer->swapChainOf(v);
        ASSERT_NE(chain, gpu::kNone);
        // Wine offers no composition, so even an opaque viewport gets the window chain.
        uint32_t buffers = 0;
        // Each output starts at a value the checks below reject, so a call that reports success
        // without filling them in still fails the test.
        bool discard = false, composed = true;
        ASSERT_TRUE(device->describeSwapChain(chain, buffers, discard, composed));
        EXPECT_EQ(buffers, 1u);
        EXPECT_TRUE(discard);
        EXPECT_FALSE(composed);

        renderer->renderViewportTarget(v);
        Bytes pixels(size_t(v->width) * v->height * 4);
        // The read has to come before present, because the discard swap effect leaves the back
        // buffer's contents undefined afterwards.
        ASSERT_TRUE(device->readTexture(chain, pixels.data(), uint32_t(v->width), uint32_t(v->height)));
        // Pixel (2, 2) is inside the 8 by 8 rectangle and (20, 20) is outside it, so one shows the
        // drawing and the other the clear.
        EXPECT_EQ(pixelAt(pixels, v->width, 2, 2), (Bytes{0xE0, 0x40, 0x30, 0xFF}));
        EXPECT_EQ(pixelAt(pixels, v->width, 20, 20), c.background);
        renderer->present(v, 0);
        renderer->endFrame();
        // The chain is released while its window still exists; the window goes away at the end of
        // this iteration.
        renderer->releaseSwapChain(v);
        EXPECT_EQ(v->target, nullptr);
    }
}

TEST_P(Windows, AZeroSizeWindowDrawsNothingAndResizesLater) {
    // A popup has no caption or border to impose a minimum size, so its client area can really be
    // 0 by 0.
    TestWindow window(0, 0, WS_POPUP);
    ASSERT_NE(window.hwnd, nullptr);
    Viewport* v = windowViewport(
        window, [](DrawList& d, reference::SceneAssets&) { d.fillRect(0, 0, 8, 8, kWindowRed); }, 0,
        0xFF000000u);
    EXPECT_EQ(v->width, 0);
    // Rendering and presenting an empty viewport must do no harm, and must leave it in a state the
    // later resize can recover from.
    renderer->renderViewportTarget(v);
    renderer->present(v, 0);
    SetWindowPos(window.hwnd, nullptr, 0, 0, 16, 12, SWP_NOZORDER | SWP_NOACTIVATE);
    // Moving the window does not update the viewport in this test, so its size is set by hand and
    // the renderer is then told, both before the next frame is drawn.
    v->width = 16, v->height = 12;
    renderer->platformSetWindowSize(v, 16, 12);
    renderer->renderViewportTarget(v);
    Bytes pixels(16 * 12 * 4);
    ASSERT_TRUE(device->readTexture(renderer->swapChainOf(v), pixels.data(), 16, 12));
    EXPECT_EQ(pixelAt(pixels, 16, 1, 1), (Bytes{0xE0, 0x40, 0x30, 0xFF}));
    // Pixel (12, 10) exists only at the new size and lies outside the rectangle, so it shows the
    // opaque black clear.
    EXPECT_EQ(pixelAt(pixels, 16, 12, 10), (Bytes{0, 0, 0, 255}));
}

TEST_P(Windows, AfterALostDeviceTheNextFrameReadsBackTheSameUnderTheSameHandles) {
    TestWindow window(48, 40);
    // An owned texture, a user render target drawn by a list, glyphs from the atlas, a blurred layer, a
    // masked fill and a cached list drawn from retained geometry.
    const uint8_t ramp[4 * 4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255,
                                     255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255,
                                     255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255,
                                     255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // The lost-device test works in three stages: draw a frame that uses many kinds of GPU
    // resource, make a present fail, then have the owners refill what they own and compare the new
    // frame with the old one. The scene holds texture numbers, so it only works afterwards if
    // those numbers still mean the same textures.
    pmw::Context& context = *toolkit->graphics;
    const uint16_t texture = context.createTexture(4, 4, 1, 1, ramp);
    RenderTargetDesc desc;
    desc.width = 8, desc.height = 8, desc.textureFlags = 0x56;
    const uint16_t target = renderer->createRenderTarget(&desc);
    ASSERT_NE(target, 0xFFFF);
    const uint16_t targetTexture = renderer->renderTargetTexture(target);
    const uint16_t targetList = context.createList(0);
    // Used twice, once at the start and once after the loss, since a target's pixels do not
    // survive the device. Clearing the list first keeps the second call from adding to the first
    // one's commands.
    auto fillTarget = [&] {
        DrawList d(targetList);
        d.clear();
        d.fillRect(0, 0, 8, 8, 0xFF20C0F0u);
        renderer->renderToTarget(&d, target, RenderTargetSize{0, 0}, 1.0f, 0xFF000000u);
    };
    fillTarget();
    const uint16_t cached = context.createList(pmw::kListKeepGeometryCache);
    {
        DrawList c(cached);
        c.beginPath();
        c.roundedRect(2, 18, 20, 10, 3);
        c.fill(0xFFD06020u, pmw::kFillAntiAlias);
    }
    auto scene = [&](DrawList& d, reference::SceneAssets& a) {
        d.drawImage(windowImageOf(texture), 0, 0, 16, 16, 0xFFFFFFFFu, 0);
        d.drawImage(windowImageOf(targetTexture), 16, 0, 8, 8, 0xFFFFFFFFu, 0);
        std::vector<pmw::GlyphPlacement> glyphs;
        for (uint16_t g = 0; g < 4; ++g)
            glyphs.push_back({float(g) * 9.0f, uint16_t(g), 0});
        d.drawGlyphs(2, 30, a.face.font(12, false), glyphs.data(), uint32_t(glyphs.size()), 0xFF302820u);
        pmw::GroupDesc group;
        // The filled square inside leaves 4 pixels free on each side of the group, which gives the
        // blur room to spread within the layer.
        group.x = 26, group.y = 4, group.w = 18, group.h = 18;
        group.blurRadius = 2.0f;
        d.beginGroup(group);
        d.fillRect(30, 8, 10, 10, kWindowRed);
        d.endGroup();
        d.beginMask(0);
        d.beginPath();
        d.rect(26, 24, 16, 12);
        d.fill(0xFFFFFFFFu, 0);
        d.endMask();
        // The fill spans (20, 20) to (48, 40) and the mask (26, 24) to (42, 36), so the mask cuts
        // it on all four sides and a lost stencil would be plain to see.
        d.fillRect(20, 20, 28, 20, 0xFF40A030u);
        d.popMask();
        if (uint8_t* payload = context.appendCommand(d.listHandle, pmw::Cmd::NestedList, sizeof(cached)))
            std::memcpy(payload, &cached, sizeof(cached));
    };
    Viewport* v = windowViewport(window, scene, 0, 0xFFFFFFFFu);
    const gpu::Handle chain = renderer->swapChainOf(v);
    read(v); // records the cached list; later frames draw it from the renderer's geometry
    // The second read is the one kept, so the reference frame is already drawn from retained
    // geometry.
    const Bytes before = read(v);
    EXPECT_EQ(renderer->retainedGeometryCount(), 1u);
    ASSERT_FALSE(before.empty());
    const uint32_t generation = context.textureGeneration;

    // A full frame is rendered first, so the failure strikes at present with work already done for
    // that frame.
    renderer->renderViewportTarget(v);
    device->failNextPresent(0x887A0005); // DXGI_ERROR_DEVICE_REMOVED
    renderer->present(v, 0);
    // The device is replaced inside present itself: the counter has moved before any other
    // renderer call. The swap chain and target texture keep their handles, and the generation goes
    // up by exactly one to tell owners that their pixels are gone.
    EXPECT_EQ(renderer->deviceRecreations(), 1u);
    EXPECT_EQ(renderer->swapChainOf(v), chain);
    EXPECT_EQ(renderer->renderTargetTexture(target), targetTexture);
    EXPECT_EQ(context.textureGeneration, generation + 1);

    // The owners see the new generation and upload again; the atlas goes up by itself.
    context.updateTexture(texture, 0, 0, 4, 4, ramp);
    fillTarget();
    const Bytes after = read(v);
    ASSERT_EQ(after.size(), before.size());
    // Both frames come from the same renderer, so a difference of 1 per channel is all that is
    // allowed.
    const PixelDiff diff = comparePixels(before, after.data(), uint32_t(v->width), uint32_t(v->height), 1);
    EXPECT_EQ(diff.over, 0u) << "worst " << diff.worst << " at " << diff.firstX << "," << diff.firstY;
    // One more ordinary frame shows that the replaced swap chain can be presented, this time with
    // no failure injected.
    renderer->renderViewportTarget(v);
    renderer->present(v, 0);
    // The scene nests the cached list, so both lists are destroyed only after the last frame.
    context.destroyList(targetList);
    context.destroyList(cached);
}

// A full-target triangle filled with the first constant; the text stays inside what every HLSL
// compiler the renderer meets accepts.
constexpr char kFillShader[] = R"(
cbuffer Params : register(b0) { float4 fillColor; };
struct VOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
VOut vs_main(uint id : SV_VertexID) {
    VOut o;
    float x = -1.0 + 4.0 * (float)(id == 2);
    float y = 1.0 - 4.0 * (float)(id == 0);
    o.pos = float4(x, y, 0.0, 1.0);
    o.uv = float2((x + 1.0) * 0.5, 1.0 - (y + 1.0) * 0.5);
    return o;
}
float4 ps_main(VOut i) : SV_Target { return fillColor; }
)";

// Tests for off-screen targets and custom shaders. A test creates a target, fills it with
// renderToTarget or runCustomShader, and looks at the result through targetPixels. Targets and
// shaders are released by handle at the end of each test or case.
class Targets : public D3D11Stage {
protected:
    // The target's pixels, drawn 1:1 into a viewport and read back.
    Bytes targetPixels(uint16_t target, int32_t width, int32_t height) {
        // Looks the texture up on each call, then draws it at the target's own size so that one
        // texel lands on one pixel. The viewport is cleared to opaque white, so target pixels with
        // alpha below 1 would come back mixed with white; the shader tests make their output
        // opaque for that reason.
        const uint16_t texture = renderer->renderTargetTexture(target);
        Viewport* v = viewportWith(
            [=](DrawList& d, reference::SceneAssets&) {
                d.setSamplerFlags(1);
                d.drawImage(windowImageOf(texture), 0, 0, float(width), float(height), 0xFFFFFFFFu, 0);
            },
            width, height, 0xFFFFFFFFu);
        return read(v);
    }
};

TEST_P(Targets, ListsRenderIntoTargetsThatListsThenDraw) {
    RenderTargetDesc desc;
    desc.width = 12, desc.height = 10;
    const uint16_t target = renderer->createRenderTarget(&desc);
    // The first target of a fresh renderer gets handle 1.
    ASSERT_EQ(target, 1);
    const uint16_t list = toolkit->graphics->createList(0);
    DrawList d(list);
    d.fillRect(0, 0, 6, 10, kWindowRed);
    renderer->renderToTarget(&d, target, RenderTargetSize{0, 0}, 1.0f, 0xFF00FF00u);
    const Bytes pixels = targetPixels(target, 12, 10);
    ASSERT_FALSE(pixels.empty());
    // The list fills only the left 6 of 12 columns: x = 2 shows the fill and x = 9 the green
    // clear, stored as 0, 255, 0, 255.
    EXPECT_EQ(pixelAt(pixels, 12, 2, 5), (Bytes{0xE0, 0x40, 0x30, 0xFF}));
    EXPECT_EQ(pixelAt(pixels, 12, 9, 5), (Bytes{0, 255, 0, 255}));

    // Resized, the handle and its texture stay and the new size draws.
    EXPECT_TRUE(renderer->resizeRenderTarget(target, 16, 8));
    // The same list is drawn again with a blue clear. Column 14 did not exist at the old width of
    // 12, so finding blue there proves the new size is in use.
    renderer->renderToTarget(&d, target, RenderTargetSize{0, 0}, 1.0f, 0xFFFF0000u);
    const Bytes resized = targetPixels(target, 16, 8);
    EXPECT_EQ(pixelAt(resized, 16, 14, 4), (Bytes{0, 0, 255, 255}));
    EXPECT_TRUE(renderer->destroyRenderTarget(target));
    // The second call must report failure, since the handle no longer names a target.
    EXPECT_FALSE(renderer->destroyRenderTarget(target));
    toolkit->graphics->destroyList(list);
}

// Reads texture 0 at the pixel and scales its colour; opaque output.
constexpr char kScaleShader[] = R"(
cbuffer Params : register(b0) { float4 scale; };
Texture2D source : register(t0);
struct VOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
VOut vs_main(uint id : SV_VertexID) {
    VOut o;
    float x = -1.0 + 4.0 * (float)(id == 2);
    float y = 1.0 - 4.0 * (float)(id == 0);
    o.pos = float4(x, y, 0.0, 1.0);
    o.uv = float2((x + 1.0) * 0.5, 1.0 - (y + 1.0) * 0.5);
    return o;
}
float4 ps_main(VOut i) : SV_Target {
    float4 c = source.Load(int3((int)i.pos.x, (int)i.pos.y, 0));
    return float4(c.rgb * scale.x, 1.0);
}
)";

// Each vertex takes its colour from a row of texels at an offset from the constants plus the vertex index:
// the vertex stage reads a texture at coordinates computed at run time. (Indexing a constant array at run
// time is what wine's compiler refuses, so per-vertex data travels in textures.)
constexpr char kIndexedTexelsShader[] = R"(
cbuffer Params : register(b0) { float4 offset; };
Texture2D values : register(t0);
struct VOut { float4 pos : SV_Position; float4 color : COLOR0; };
VOut vs_main(uint id : SV_VertexID) {
    VOut o;
    float x = -1.0 + 4.0 * (float)(id == 2);
    float y = 1.0 - 4.0 * (float)(id == 0);
    o.pos = float4(x, y, 0.0, 1.0);
    o.color = values.Load(int3((int)offset.x + (int)id, 0, 0));
    return o;
}
float4 ps_main(VOut i) : SV_Target { return i.color; }
)";

// Kind-5 targets keep sums above 1: three added fills of (0.75, 0.5, 0.25) read back at a quarter; an 8-bit
// target of the same passes saturates at 1 instead.
TEST_P(Targets, FloatTargetsAccumulateBeyondOne) {
    struct KindCase {
        int32_t kind;
        Bytes expected; // after scaling by 0.25
    };
    // Red in the float target sums to 2.25, and a quarter of that is 0.5625, or 143 of 255. The
    // 8-bit target stops at 1, so a quarter gives 64. Blue sums to only 0.75 and never saturates,
    // which is why it is 48 in both.
    const KindCase cases[] = {{kFloatTargetKind, {143, 96, 48}}, {1, {64, 64, 48}}};
    // The length is passed in because the source arrives as a pointer; callers subtract 1 from
    // sizeof to leave out the terminating zero. Sixteen constant bytes hold the single float4 each
    // shader declares.
    const auto program = [&](const char* text, size_t length, uint8_t blend, uint8_t textures) {
        CustomShaderDesc desc;
        desc.source = text;
        desc.sourceLength = length;
        desc.vertexEntry = "vs_main";
        desc.pixelEntry = "ps_main";
        desc.constantBytes = 16;
        desc.blendMode = blend;
        desc.textureCount = textures;
        return renderer->createCustomShader(&desc);
    };
    const uint16_t add = program(kFillShader, sizeof(kFillShader) - 1, kCustomBlendAdd, 0);
    const uint16_t scale = program(kScaleShader, sizeof(kScaleShader) - 1, kCustomBlendReplace, 1);
    ASSERT_NE(add, 0xFFFF);
    ASSERT_NE(scale, 0xFFFF);
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.kind);
        RenderTargetDesc desc;
        desc.width = 8, desc.height = 8, desc.kind = c.kind;
        const uint16_t sum = renderer->createRenderTarget(&desc);
        // The display target is 8-bit in both cases, so only the kind of the summing target
        // varies.
        desc.kind = 1;
        const uint16_t shown = renderer->createRenderTarget(&desc);
        ASSERT_NE(sum, 0xFFFF);
        const float fill[4] = {0.75f, 0.5f, 0.25f, 0.0f};
        CustomShaderRun run;
        run.shader = add;
        run.target = sum;
        run.constants = fill;
        run.constantBytes = sizeof fill;
        // The shaders build their vertices from the vertex index: 0, 1 and 2 give (-1, -3), (-1,
        // 1) and (3, 1). That one triangle covers the whole clip square, so three vertices fill
        // the target with no vertex buffer.
        run.vertexCount = 3;
        run.clearColor = 0xFF000000u;
        renderer->runCustomShader(&run);
        // A clear colour of 0 leaves the target as it is. Only the first pass clears; clearing
        // again would wipe the sum built so far.
        run.clearColor = 0;
        renderer->runCustomShader(&run);
        renderer->runCustomShader(&run);
        // The shader reads only scale.x, so the other three values do not matter.
        const float quarter[4] = {0.25f, 0.0f, 0.0f, 0.0f};
        const uint16_t texture = renderer->renderTargetTexture(sum);
        // The run is reused, keeping its vertex count, constant size and zero clear. No clear is
        // needed here because the replace blend overwrites the whole target. The texture variable
        // must stay alive through the call, since the run holds its address.
        run.shader = scale;
        run.target = shown;
        run.textures = &texture;
        run.textureCount = 1;
        run.constants = quarter;
        renderer->runCustomShader(&run);
        const Bytes got = pixelAt(targetPixels(shown, 8, 8), 8, 3, 3);
        // The expected lists hold three values; alpha is fixed at 1 by the scaling shader and is
        // not compared.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], c.expected[k], 1) << k;
        renderer->destroyRenderTarget(sum);
        renderer->destroyRenderTarget(shown);
    }
    renderer->destroyCustomShader(add);
    renderer->destroyCustomShader(scale);
}

TEST_P(Targets, TheVertexStageReadsTexelsAtRunTimeCoordinates) {
    CustomShaderDesc desc;
    desc.source = kIndexedTexelsShader;
    desc.sourceLength = sizeof(kIndexedTexelsShader) - 1;
    desc.vertexEntry = "vs_main";
    desc.pixelEntry = "ps_main";
    desc.constantBytes = 16;
    desc.textureCount = 1;
    // This is the one program here whose vertex stage reads a texture, and the one that sets this
    // field.
    desc.bufferVertex = 1;
    const uint16_t shader = renderer->createCustomShader(&desc);
    ASSERT_NE(shader, 0xFFFF) << "the program compiles";
    RenderTargetDesc targetDesc;
    targetDesc.width = 8, targetDesc.height = 8;
    const uint16_t target = renderer->createRenderTarget(&targetDesc);
    struct OffsetCase {
        float offset;
        Bytes expected;
    };
    // Three equal texels from the offset on, every other texel white: offsets 0 and 5 pick different triples.
    const OffsetCase cases[] = {{0.0f, {0, 255, 128}}, {5.0f, {160, 95, 128}}};
    for (const OffsetCase& c : cases) {
        uint8_t texels[8 * 4];
        for (int k = 0; k < 8; ++k) {
            const bool picked = k >= c.offset && k < c.offset + 3;
            texels[k * 4] = picked ? c.expected[0] : 255;
            texels[k * 4 + 1] = picked ? c.expected[1] : 255;
            texels[k * 4 + 2] = picked ? c.expected[2] : 255;
            texels[k * 4 + 3] = 255;
        }
        const uint16_t texture = toolkit->graphics->createTexture(8, 1, 166, 1, texels);
        const float constants[4] = {c.offset, 0.0f, 0.0f, 0.0f};
        CustomShaderRun run;
        run.shader = shader;
        run.target = target;
        run.textures = &texture;
        run.textureCount = 1;
        run.constants = constants;
        run.constantBytes = sizeof constants;
        run.vertexCount = 3;
        // Opaque red matches neither expected colour, so a run that draws nothing cannot pass. The
        // clear also removes the previous case's result from the shared target.
        run.clearColor = 0xFF0000FFu;
        renderer->runCustomShader(&run);
        const Bytes got = pixelAt(targetPixels(target, 8, 8), 8, 4, 4);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], c.expected[k], 1) << "offset " << c.offset << " channel " << k;
        // Each case makes its own texture, released only after the target has been drawn and read.
        toolkit->graphics->releaseTexture(texture);
    }
    renderer->destroyCustomShader(shader);
    renderer->destroyRenderTarget(target);
}

// Add (ONE / ONE) sums the fill with what the clear left; multiply (ZERO / SRC_ALPHA) scales it by the
// fill's alpha.
TEST_P(Targets, CustomShadersBlendByTheirMode) {
    struct BlendCase {
        uint8_t mode;
        uint32_t clear; // 0xAABBGGRR
        float fill[4];
        Bytes expected;
    };
    // For the first add case, red is 0x60 + 0.2 * 255 = 96 + 51 = 147. Over white the sum stops at
    // 255. For multiply, red 0x20 times alpha 0.5 gives 16, and the fill's own 0.9 plays no part.
    // The alpha values listed are not compared.
    const BlendCase cases[] = {
        {kCustomBlendReplace, 0xFF204060u, {0.2f, 0.4f, 0.6f, 1.0f}, {51, 102, 153, 255}},
        {kCustomBlendAdd, 0xFF204060u, {0.2f, 0.4f, 0.6f, 1.0f}, {0x60 + 51, 0x40 + 102, 0x20 + 153, 255}},
        {kCustomBlendAdd, 0xFFFFFFFFu, {0.5f, 0.5f, 0.5f, 0.0f}, {255, 255, 255, 255}},
        {kCustomBlendMultiply, 0xFF804020u, {0.9f, 0.9f, 0.9f, 0.5f}, {16, 32, 64, 128}},
    };
    // Adding (0, 0, 0, 1) afterwards makes every result opaque without touching its colour, so the read-back
    // shows the colour channels as the target holds them.
    CustomShaderDesc opaqueDesc;
    opaqueDesc.source = kFillShader;
    opaqueDesc.sourceLength = sizeof(kFillShader) - 1;
    opaqueDesc.vertexEntry = "vs_main";
    opaqueDesc.pixelEntry = "ps_main";
    opaqueDesc.constantBytes = 16;
    // Add is what lets this pass raise alpha alone: zero colour changes nothing, and alpha plus 1
    // saturates at 1.
    opaqueDesc.blendMode = kCustomBlendAdd;
    const uint16_t opaque = renderer->createCustomShader(&opaqueDesc);
    ASSERT_NE(opaque, 0xFFFF);
    const float alphaOne[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(int(c.mode));
        RenderTargetDesc desc;
        desc.width = 8, desc.height = 8;
        const uint16_t target = renderer->createRenderTarget(&desc);
        // The blend mode belongs to the shader's description, so each case needs a shader of its
        // own even though the source is the same.
        CustomShaderDesc shaderDesc;
        shaderDesc.source = kFillShader;
        shaderDesc.sourceLength = sizeof(kFillShader) - 1;
        shaderDesc.vertexEntry = "vs_main";
        shaderDesc.pixelEntry = "ps_main";
        shaderDesc.constantBytes = 16;
        shaderDesc.blendMode = c.mode;
        const uint16_t shader = renderer->createCustomShader(&shaderDesc);
        ASSERT_NE(shader, 0xFFFF);
        CustomShaderRun run;
        run.shader = shader;
        run.target = target;
        run.constants = c.fill;
        run.constantBytes = sizeof c.fill;
        run.vertexCount = 3;
        run.clearColor = c.clear;
        renderer->runCustomShader(&run);
        run.shader = opaque;
        run.constants = alphaOne;
        // Zero keeps the first pass in the target; the second pass has to add to it, not start
        // over.
        run.clearColor = 0;
        renderer->runCustomShader(&run);
        const Bytes pixels = targetPixels(target, 8, 8);
        ASSERT_FALSE(pixels.empty());
        const Bytes got = pixelAt(pixels, 8, 4, 4);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], c.expected[k], 1) << k;
        renderer->destroyCustomShader(shader);
        renderer->destroyRenderTarget(target);
    }
    renderer->destroyCustomShader(opaque);
}

TEST_P(Targets, ACustomShaderFillsATargetWithItsClampedConstants) {
    RenderTargetDesc desc;
    desc.width = 8, desc.height = 8;
    const uint16_t target = renderer->createRenderTarget(&desc);
    CustomShaderDesc shaderDesc;
    shaderDesc.source = kFillShader;
    shaderDesc.sourceLength = sizeof(kFillShader) - 1;
    shaderDesc.vertexEntry = "vs_main";
    shaderDesc.pixelEntry = "ps_main";
    shaderDesc.textureCount = 0;
    shaderDesc.constantBytes = 16;
    const uint16_t shader = renderer->createCustomShader(&shaderDesc);
    // Shader handles also start at 1 on a fresh renderer.
    ASSERT_EQ(shader, 1);

    // 64 bytes for a 16-byte buffer: only the first colour arrives.
    const float constants[16] = {0.2f, 0.4f, 0.6f, 1.0f, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    CustomShaderRun run;
    run.shader = shader;
    run.target = target;
    run.constants = constants;
    // Passes the full 64 bytes on purpose. The values past the first colour are all 1, so if they
    // reached the shader's constant the result would turn white and not 51, 102, 153.
    run.constantBytes = sizeof(constants);
    run.vertexCount = 3;
    // The red clear differs from the expected colour, so a shader that failed to run would be
    // noticed.
    run.clearColor = 0xFF0000FFu;
    renderer->runCustomShader(&run);
    const Bytes pixels = targetPixels(target, 8, 8);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixelAt(pixels, 8, 4, 4), (Bytes{51, 102, 153, 255}));

    // Broken text compiles to nothing.
    shaderDesc.source = "float4 ps_main( {";
    // Here the source is a pointer to a literal, so its length comes from strlen; sizeof would
    // give the size of the pointer.
    shaderDesc.sourceLength = std::strlen(shaderDesc.source);
    EXPECT_EQ(renderer->createCustomShader(&shaderDesc), 0xFFFF);
    // The earlier shader is still valid after the failed compile and can be destroyed as usual.
    EXPECT_TRUE(renderer->destroyCustomShader(shader));
}

// Runs without the fixture because it needs two renderers of its own, alive together and on
// different kinds of device. The compile time is a static total, so it can be read without either
// device.
TEST(ShaderText, IsCompiledOncePerProcessAndAnotherDeviceReusesIt) {
    RendererDX11 first;
    ASSERT_TRUE(first.createDevice(true));
    const double compiled = gpu::D3D11Device::compileMilliseconds();
    // The total is above zero whether the shaders were compiled just now or by an earlier test in
    // the same process, so test order does not matter.
    EXPECT_GT(compiled, 0.0);
    RendererDX11 second;
    ASSERT_TRUE(second.createDevice(false));
    // An exact comparison of doubles is right here: if nothing was compiled, nothing was added and
    // the value is unchanged. Any compile for the second device would raise it.
    EXPECT_EQ(gpu::D3D11Device::compileMilliseconds(), compiled);
    ::testing::Test::RecordProperty("shaderCompileMilliseconds", std::to_string(compiled));
}

// The generator turns the bool into a readable suffix, so results are listed as Hardware and Warp,
// not by index. The two suites are instantiated separately because each belongs to its own fixture
// class.
INSTANTIATE_TEST_SUITE_P(Devices, Windows, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Warp" : "Hardware";
                         });
INSTANTIATE_TEST_SUITE_P(Devices, Targets, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Warp" : "Hardware";
                         });

} // namespace
} // namespace qz::testing
