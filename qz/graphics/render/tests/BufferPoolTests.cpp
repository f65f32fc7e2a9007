// The pools behind a frame's vertex arrays and index buffer: arrays handed to the renderer stay its own
// until it gives them back, undrawn frames free theirs at once, warm frames allocate nothing, and
// memory failures drop geometry without harm.
#include "qz/graphics/render/tests/ExecutorTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using executor_test::ExecutorFixture;

class BufferPoolTest : public ExecutorFixture {
protected:
    void adjust(pmw::ContextConfig& config) override { config.verticesPerBlock = 64; }
    void SetUp() override {
        ExecutorFixture::SetUp();
        // 4 vertices per rectangle: 20 rectangles need two blocks of 64.
        record([](qz::DrawList& d) {
            for (int i = 0; i < 20; ++i)
                d.fillRect(float(i), 0, 5, 5, 0xFF0000FFu + uint32_t(i % 2));
        });
    }
    // One whole frame, drawn (handed to the renderer) unless the renderer callback is removed.
    void wholeFrame() {
        context->resetCounters();
        context->beginFrame(200, 200, 1.0f);
        context->executeList(list);
        pointers = arraysInUse();
        context->endFrame();
    }
    std::set<const void*> arraysInUse() const {
        std::set<const void*> used;
        const pmw::FrameGeometry& g = context->frame;
        for (uint32_t i = 0; i < g.blockCount; ++i) {
            used.insert(g.blocks[i].positions.data());
            used.insert(g.blocks[i].uvs.data());
            used.insert(g.blocks[i].colors.data());
        }
        used.insert(g.indices.data());
        return used;
    }
    std::set<const void*> pointers;
};

TEST_F(BufferPoolTest, WarmFramesAllocateNothing) {
    wholeFrame();
    wholeFrame();
    EXPECT_EQ(context->frame.blockCount, 0u);
    const uint64_t calls = allocator.calls();
    for (int i = 0; i < 5; ++i)
        wholeFrame();
    EXPECT_EQ(allocator.calls(), calls);
    // Two blocks of three arrays: positions and texture coordinates 8 bytes per vertex, colours 4.
    EXPECT_EQ(context->stats.counters[pmw::kStatVertexMemory], 2u * 64 * (8 + 8 + 4));
}

TEST_F(BufferPoolTest, DrawnArraysStayTheRenderersUntilItGivesThemBack) {
    struct Case {
        const char* name;
        bool rendererInstalled;
        bool returnsBuffers;
        bool reusedNextFrame;
    };
    const Case cases[] = {
        {"a renderer that gives them back", true, true, true},
        {"a renderer that keeps them", true, false, false},
        {"no renderer: nothing was handed over", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer.returnsBuffers = c.returnsBuffers;
        if (!c.rendererInstalled) context->callbacks.render = nullptr;
        wholeFrame();
        const std::set<const void*> first = pointers;
        EXPECT_EQ(first.size(), 7u); // two blocks and the index buffer
        wholeFrame();
        const std::set<const void*> second = pointers;
        if (c.reusedNextFrame) {
            EXPECT_EQ(second, first);
        } else {
            for (const void* p : second)
                EXPECT_EQ(first.count(p), 0u) << "an array the renderer still holds was taken again";
            // Once given back they serve the next frame again.
            renderer.returnsBuffers = true;
            for (const void* p : first) {
                context->releaseVec2Array(static_cast<const float*>(p));
                context->releaseColorArray(static_cast<const uint32_t*>(p));
                context->releaseIndexBuffer(static_cast<const uint16_t*>(p));
            }
            const uint64_t calls = allocator.calls();
            wholeFrame();
            EXPECT_EQ(allocator.calls(), calls);
        }
        context->setRendererCallbacks(renderer.callbacks());
        renderer.returnsBuffers = true;
        for (int i = 0; i < 3; ++i)
            wholeFrame(); // back to a steady state for the next case
    }
}

TEST_F(BufferPoolTest, UnknownAndRepeatedReleasesChangeNothing) {
    wholeFrame();
    const std::set<const void*> first = pointers;
    float stranger[4] = {};
    context->releaseVec2Array(stranger);
    context->releaseColorArray(reinterpret_cast<const uint32_t*>(stranger));
    context->releaseIndexBuffer(reinterpret_cast<const uint16_t*>(stranger));
    context->releaseVec2Array(nullptr);
    // Arrays already given back by the renderer, given back again.
    for (const void* p : first)
        context->releaseVec2Array(static_cast<const float*>(p));
    wholeFrame();
    // Every array of the frame is a different one: none was handed out twice.
    EXPECT_EQ(pointers.size(), 7u);
    EXPECT_EQ(pointers, first);
}

TEST_F(BufferPoolTest, MemoryFailuresDropGeometryAndTheNextFrameDrawsAgain) {
    for (uint64_t failing = 1; failing <= 4; ++failing) {
        SCOPED_TRACE(failing);
        pmw::Context::destroy(context);
        context = nullptr;
        pmw::ContextConfig config = pmw::ContextConfig::toolkitDefaults();
        adjust(config);
        makeContext(&config);
        context->setRendererCallbacks(renderer.callbacks());
        record([](qz::DrawList& d) {
            for (int i = 0; i < 20; ++i)
                d.fillRect(float(i), 0, 5, 5, 0xFF0000FFu);
        });
        allocator.failAt(allocator.calls() + failing);
        frame();
        // The rectangle whose storage failed is dropped; the rest still draws.
        uint32_t drawn = 0;
        for (const pmw::DrawBatch& b : batches())
            drawn += b.vertexCount;
        EXPECT_EQ(drawn, 76u);
        context->endFrame();
        allocator.succeed();
        frame();
        ASSERT_EQ(context->batchCount, 2u); // one batch per block
        EXPECT_EQ(batches()[0].vertexCount + batches()[1].vertexCount, 80u);
        context->endFrame();
    }
}

} // namespace
