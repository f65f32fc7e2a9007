// The toolkit's texture entry points on the thread's context.
#include "qz/graphics/render/Graphics.h"
#include "qz/graphics/render/RendererI.h"
#include "qz/graphics/render/tests/ContextTestSupport.h"

#include <gtest/gtest.h>

using context_test::ContextFixture;
using context_test::FakeRenderer;

namespace {

// Runs the texture entry points of the toolkit against a context whose renderer is a recording
// fake, then against a counting renderer. The fixture installs the fake's callbacks once the base
// fixture has built the context, so each test starts with a working texture path. Calls go from
// the free functions through the context bound to the thread to the renderer, and the tests
// inspect both ends. Unbinding the context must make the calls fail quietly.
class GraphicsEntryPoints : public ContextFixture {
protected:
    void SetUp() override {
        ContextFixture::SetUp();
        context->setRendererCallbacks(renderer.callbacks());
    }
};

TEST_F(GraphicsEntryPoints, TexturesThroughTheThreadContext) {
    const uint32_t pixels[2] = {0x11223344u, 0x55667788u};
    const uint16_t texture = qz::createTexture(2, 1, pixels, 1, 0x56);
    ASSERT_NE(texture, 0xFFFF);
    EXPECT_EQ(context->texture(texture)->flags, 0x56u);
    EXPECT_EQ(context->texture(texture)->format, 1u);
    EXPECT_EQ(qz::textureSize(texture).width, 2);
    EXPECT_EQ(qz::textureSize(texture).height, 1);
    const uint32_t patch = 0xAABBCCDDu;
    EXPECT_TRUE(qz::updateTexture(texture, 1, 0, 1, 1, &patch));
    auto* fake = static_cast<context_test::FakeTexture*>(context->texture(texture)->object);
    uint32_t stored[2];
    // Two pixels of four bytes make the 8 bytes compared. The patch at x = 1 must replace the
    // second pixel and leave the first alone.
    std::memcpy(stored, fake->pixels.data(), 8);
    EXPECT_EQ(stored[0], pixels[0]);
    EXPECT_EQ(stored[1], patch);
    qz::releaseTexture(texture);
    EXPECT_EQ(context->texture(texture), nullptr);
    EXPECT_EQ(qz::textureSize(0xFFFF).width, 0);
    EXPECT_FALSE(qz::isTextureHandleValid(0xFFFF));
    EXPECT_TRUE(qz::isTextureHandleValid(0));
}

TEST_F(GraphicsEntryPoints, PairSizesMustFitSixteenBits) {
    const uint16_t texture = qz::createTextureV({64, 32}, nullptr, 1, 0);
    ASSERT_NE(texture, 0xFFFF);
    EXPECT_EQ(context->textureSize(texture).width, 64);
    EXPECT_EQ(context->textureSize(texture).height, 32);
    const int created = renderer.created;
    // Cut to sixteen bits, 65536 would become 0 and 70000 would become 4464, so the range has to
    // be checked before the sizes are narrowed.
    const jx::Vec2T<int32_t> bad[] = {{0, 5}, {5, 0}, {-1, 5}, {65536, 5}, {5, 70000}};
    for (const auto& size : bad)
        EXPECT_EQ(qz::createTextureV(size, nullptr, 1, 0), 0xFFFF) << size.x << " x " << size.y;
    // An unchanged count shows that the bad sizes were refused before the renderer was asked for a
    // texture.
    EXPECT_EQ(renderer.created, created);
    EXPECT_NE(qz::createTextureV({65535, 1}, nullptr, 0, 0), 0xFFFF);
}

TEST_F(GraphicsEntryPoints, NothingHappensWithoutAContext) {
    const uint16_t texture = qz::createTexture(2, 2, nullptr, 1, 0);
    qz::setThreadRenderContext(nullptr);
    qz::releaseTexture(texture);
    EXPECT_EQ(qz::createTexture(2, 2, nullptr, 1, 0), 0xFFFF);
    EXPECT_EQ(qz::textureSize(texture).width, 0);
    EXPECT_FALSE(qz::updateTexture(texture, 0, 0, 1, 1, &texture));
    // The texture is still there after rebinding, which proves that the release made without a
    // bound context did nothing.
    qz::setThreadRenderContext(context);
    EXPECT_NE(context->texture(texture), nullptr);
}

// A renderer that records which of its operations the context's callbacks reached.
class CountingRenderer final : public qz::RendererWithoutGpuExtras {
public:
    void renderViewport(qz::Viewport*) override {}
    void endFrame() override {}
    uint32_t capabilities() override { return 7; }
    bool readViewport(qz::Viewport*, qz::BitmapData*) override { return false; }
    // The comma counts the call first, then returns the address of a member: a non-null object
    // that deleteTexture can recognise.
    void* createTexture(const pmw::ContextTexture*, const void*) override { return ++calls, &objects; }
    bool deleteTexture(void* object) override { return ++calls, object == &objects; }
    bool updateTexture(const pmw::ContextTexture*, int32_t, int32_t, int32_t w, int32_t, int32_t,
                       const void*) override {
        return ++calls, w > 0;
    }
    int32_t maxTextureSize() override { return ++calls, 512; }
    void renderBatches(pmw::Context*) override { ++calls; }
    void releaseBuffers(pmw::Context*) override { ++calls; }
    uintptr_t createRetainedGeometry(const pmw::RetainedGeometryDesc*) override { return ++calls, 0; }
    void releaseRetainedGeometry(uintptr_t) override { ++calls; }

    int calls = 0;
    int objects = 0;
};

TEST_F(GraphicsEntryPoints, RendererCallbacksForwardToTheRenderer) {
    CountingRenderer target;
    // Release the old textures while the fixture's renderer is still installed, so their objects
    // go back to the renderer that made them and the new target starts from zero calls.
    context->releaseAllTextures();
    context->setRendererCallbacks(qz::rendererCallbacks(&target));
    EXPECT_EQ(target.calls, 2); // maximum size, then the first atlas texture
    EXPECT_EQ(context->texture(context->currentAtlasTexture())->object, &target.objects);
    // Setting the count by hand gives endFrame a batch to render without drawing anything.
    context->batchCount = 1;
    context->endFrame(); // the atlas upload and the render
    EXPECT_EQ(target.calls, 4);
    context->releaseAllTextures(); // delete the atlas texture, release the buffers
    EXPECT_EQ(target.calls, 6);
}

} // namespace
