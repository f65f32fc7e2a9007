// The toolkit's renderer pass-throughs: each reaches the toolkit's renderer once, with its arguments,
// and without a renderer answers failure.
#include "qz/core/RendererPassThrough.h"

#include "qz/core/ToolkitContext.h"
#include "qz/core/Viewport.h"
#include "qz/graphics/image/BitmapData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz {
namespace {

// Records each call as text; render targets answer a 64 × 32 size and texture 7 for handle 3.
class PassThroughRecorder final : public RendererWithoutGpuExtras {
public:
    // Tests compare the whole list, so the order of calls and any surplus call count as well.
    std::vector<std::string> calls;

    void renderViewport(Viewport*) override {}
    void endFrame() override {}
    uint32_t capabilities() override { return 0; }
    bool readViewport(Viewport* viewport, BitmapData*) override {
        // Reads the viewport without a null check, so a capture without a viewport has to be
        // refused before it gets here. The bitmap stays untouched; only the answer is passed on.
        calls.push_back("read " + std::to_string(viewport->width));
        return true;
    }
    void* createTexture(const pmw::ContextTexture*, const void*) override { return nullptr; }
    bool deleteTexture(void*) override { return true; }
    bool updateTexture(const pmw::ContextTexture*, int32_t, int32_t, int32_t, int32_t, int32_t,
                       const void*) override {
        return true;
    }
    int32_t maxTextureSize() override { return 4096; }
    void renderBatches(pmw::Context*) override {}
    void releaseBuffers(pmw::Context*) override {}
    uintptr_t createRetainedGeometry(const pmw::RetainedGeometryDesc*) override { return 0; }
    void releaseRetainedGeometry(uintptr_t) override {}

    RenderTargetSize renderTargetSize(uint16_t handle) override {
        calls.push_back("size " + std::to_string(handle));
        return {64, 32};
    }
    void renderToTarget(DrawList*, uint16_t handle, RenderTargetSize size, float ratio,
                        uint32_t clear) override {
        // std::to_string writes a float with six decimals, so a ratio of 2 is logged as 2.000000.
        calls.push_back("render " + std::to_string(handle) + " " + std::to_string(size.width) + "x" +
                        std::to_string(size.height) + " " + std::to_string(ratio) + " " +
                        std::to_string(clear));
    }
    // Leaves no entry in the log, so the tests check its answer only. Any handle but 3 gets
    // 0xFFFF, the same value the pass-through gives when there is no renderer.
    uint16_t renderTargetTexture(uint16_t handle) override { return handle == 3 ? 7 : 0xFFFF; }
    bool resizeRenderTarget(uint16_t handle, uint16_t w, uint16_t h) override {
        calls.push_back("resize " + std::to_string(handle) + " " + std::to_string(w) + "x" +
                        std::to_string(h));
        return true;
    }
    void writeGpuBuffer(uint16_t handle, const float* data, uint32_t size, uint32_t offset) override {
        // Logs the first float only, so the data must hold at least one.
        calls.push_back("write " + std::to_string(handle) + " " + std::to_string(data[0]) + " " +
                        std::to_string(size) + " " + std::to_string(offset));
    }
};

// Puts a fresh recorder into the shared toolkit context for each test. The recorder is a member of
// the fixture, so the former renderer has to be back in the context before the fixture is
// destroyed.
class RendererPassThroughTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = toolkitContext()->renderer;
        toolkitContext()->renderer = &recorder;
    }
    void TearDown() override { toolkitContext()->renderer = saved_; }
    PassThroughRecorder recorder;

private:
    RendererI* saved_ = nullptr;
};

TEST_F(RendererPassThroughTest, RenderToTargetAsksForTheTargetsSizeOnlyWhenASideIsZero) {
    struct Case {
        RenderTargetSize size;
        std::vector<std::string> calls;
    };
    // One zero side is enough to replace both: {10, 0} is rendered as 64x32, not as 10x32. With
    // both sides given, the size query must not appear in the log at all.
    const Case cases[] = {
        {{10, 20}, {"render 3 10x20 2.000000 255"}},
        {{0, 20}, {"size 3", "render 3 64x32 2.000000 255"}},
        {{10, 0}, {"size 3", "render 3 64x32 2.000000 255"}},
        {{0, 0}, {"size 3", "render 3 64x32 2.000000 255"}},
    };
    for (const Case& c : cases) {
        recorder.calls.clear();
        renderToTarget(nullptr, 3, c.size, 2.0f, 255);
        EXPECT_EQ(recorder.calls, c.calls) << c.size.width << "x" << c.size.height;
    }
}

TEST_F(RendererPassThroughTest, TargetAndBufferCallsForwardTheirArguments) {
    EXPECT_EQ(renderTargetTexture(3), 7);
    EXPECT_EQ(renderTargetTexture(4), 0xFFFF);
    EXPECT_TRUE(resizeRenderTarget(2, 300, 200));
    const float data[2] = {1.5f, 2.5f};
    // The size is in bytes, 8 for the two floats, and is logged unchanged next to the offset of
    // 16.
    writeGpuBuffer(5, data, 8, 16);
    const std::vector<std::string> expected = {"resize 2 300x200", "write 5 1.500000 8 16"};
    EXPECT_EQ(recorder.calls, expected);
}

// The renderer is handed over as an argument here, so the missing one is a null argument and the
// toolkit context keeps its recorder.
TEST_F(RendererPassThroughTest, CaptureNeedsBothPointersAndAViewportWithPixels) {
    struct Case {
        const char* name;
        bool renderer, viewport;
        int32_t width, height;
        bool answer;
    };
    const Case cases[] = {
        {"a viewport with pixels", true, true, 40, 30, true},
        {"no renderer", false, true, 40, 30, false},
        {"no viewport", true, false, 40, 30, false},
        {"zero width", true, true, 0, 30, false},
        {"zero height", true, true, 40, 0, false},
        {"unset size", true, true, kUnsetPosition, kUnsetPosition, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.calls.clear();
        Viewport viewport;
        viewport.width = c.width;
        viewport.height = c.height;
        BitmapData image;
        EXPECT_EQ(
            captureViewportPixels(c.renderer ? &recorder : nullptr, c.viewport ? &viewport : nullptr, &image),
            c.answer);
        // A refused capture must leave the log empty, which shows that the check comes before the
        // renderer is called and not from its answer.
        EXPECT_EQ(recorder.calls.size(), c.answer ? 1u : 0u);
    }
}

// Stands outside the fixture because it needs a context with no renderer, and therefore saves and
// restores the pointer itself. The checks are EXPECT and not ASSERT, since an early return would
// skip the restore and leave later tests without the former renderer.
TEST(RendererPassThroughWithoutRenderer, AnswersFailureAndDoesNothing) {
    RendererI* saved = toolkitContext()->renderer;
    toolkitContext()->renderer = nullptr;
    const float data[1] = {1.0f};
    // A size of zero would normally make the call ask the renderer for the target's size, so this
    // also covers the null check ahead of that query.
    renderToTarget(nullptr, 1, {0, 0});
    writeGpuBuffer(1, data, 4, 0);
    EXPECT_EQ(renderTargetTexture(1), 0xFFFF);
    EXPECT_FALSE(resizeRenderTarget(1, 8, 8));
    toolkitContext()->renderer = saved;
}

} // namespace
} // namespace qz
