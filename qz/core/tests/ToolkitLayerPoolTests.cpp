// The toolkit start connects the graphics context to the layer pool when the renderer draws offscreen
// layers; the frame tick ages the pool's surfaces and shutdown empties it.
#include "qz/core/ToolkitContext.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/RenderTargetPool.h"
#include "qz/graphics/render/reference/ReferenceRenderer.h"
#include "qz/platform/testing/HeadlessBackend.h"

#include <gtest/gtest.h>

namespace qz::testing {
namespace {

// Checks the link between the toolkit's graphics context and the process-wide layer pool over a
// whole toolkit life. Start installs the pool's callback in the graphics configuration only when
// the renderer draws offscreen layers, frame ticks drop surfaces left unused, and shutdown
// releases the rest. Surfaces are requested through the installed callback, as the graphics
// context would do it, and then looked up in the pool.
TEST(ToolkitLayers, OnlyARendererWithOffscreenLayersGetsTheLayerPool) {
    reference::ReferenceRenderer renderer;
    struct Case {
        const char* name;
        RendererI* renderer;
        bool layered;
    };
    const Case cases[] = {{"no renderer", nullptr, false}, {"offscreen layers", &renderer, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pmw::ContextConfig config = pmw::ContextConfig::toolkitDefaults();
        config.layersFlipped = 1; // the renderer's answer replaces it
        ToolkitStartOptions options;
        options.graphicsConfig = &config;
        HeadlessBackend backend;
        ToolkitContext* toolkit = toolkitContext();
        toolkit->start(&backend, c.renderer, options);
        ASSERT_NE(toolkit->graphics, nullptr);
        const pmw::ContextConfig& installed = toolkit->graphics->config;
        EXPECT_EQ(installed.layerSurface != nullptr, c.layered);
        if (c.layered) {
            EXPECT_EQ(installed.layerSurface, &RenderTargetPool::acquireLayer);
            EXPECT_EQ(installed.layerSurfaceUser, &RenderTargetPool::instance());
            EXPECT_EQ(installed.layersFlipped, 0);
        }
        toolkit->shutdown();
    }
}

TEST(ToolkitLayers, FrameTicksAgeLayerSurfacesAndShutdownReleasesThem) {
    reference::ReferenceRenderer renderer;
    HeadlessBackend backend;
    ToolkitContext* toolkit = toolkitContext();
    toolkit->start(&backend, &renderer, {});
    ASSERT_NE(toolkit->graphics, nullptr);
    RenderTargetPool& pool = RenderTargetPool::instance();
    renderer.attach(*toolkit->graphics, pool); // the pool's surfaces become the renderer's targets
    const pmw::ContextConfig& config = toolkit->graphics->config;
    auto acquire = [&](uint64_t key) {
        // The outputs start with values the callback must overwrite: reused begins as true, so
        // reading false shows that it was written and that a new surface was made.
        uint16_t entry = 0xFFFF, texture = 0xFFFF;
        bool reused = true;
        EXPECT_TRUE(config.layerSurface(config.layerSurfaceUser, 100, 30, 2, key, &entry, &texture, &reused));
        EXPECT_FALSE(reused);
        return entry;
    };

    const uint16_t plain = acquire(0);
    ASSERT_LT(plain, RenderTargetPool::kEntryCount);
    // An unused surface survives kPlainAge ticks; the one after them releases it and brings the
    // pool's bytes back to zero.
    for (uint32_t tick = 0; tick < RenderTargetPool::kPlainAge; ++tick) {
        toolkit->frameTick();
        EXPECT_NE(pool.entry(plain).target, RenderTargetPool::kNone) << "tick " << tick;
    }
    toolkit->frameTick(); // unused for three frames
    EXPECT_EQ(pool.entry(plain).target, RenderTargetPool::kNone);
    EXPECT_EQ(pool.bytesInUse(), 0u);

    // No tick follows this request, so only shutdown can release the surface. The target number is
    // saved first because shutdown clears it from the entry, and the renderer is asked about it
    // afterwards.
    const uint16_t held = acquire(0);
    ASSERT_LT(held, RenderTargetPool::kEntryCount);
    const uint16_t target = pool.entry(held).target;
    EXPECT_NE(renderer.targetImage(target), nullptr);
    toolkit->shutdown();
    EXPECT_EQ(pool.entry(held).target, RenderTargetPool::kNone);
    EXPECT_EQ(pool.bytesInUse(), 0u);
    EXPECT_EQ(renderer.targetImage(target), nullptr);
    // The pool outlives the local renderer, so its operations are set back to default ones before
    // the renderer goes away.
    pool.setOperations(RenderTargetOps());
}

} // namespace
} // namespace qz::testing
