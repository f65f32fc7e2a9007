// A context with the toolkit's configuration and the fake renderer installed, lists recorded through
// DrawList, and readers of the frame's batches and vertices.
#pragma once

#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/tests/ContextTestSupport.h"

#include <functional>
#include <vector>

namespace executor_test {

using Recorder = std::function<void(qz::DrawList&)>;

class ExecutorFixture : public context_test::ContextFixture {
protected:
    void SetUp() override {
        pmw::ContextConfig config = pmw::ContextConfig::toolkitDefaults();
        adjust(config);
        makeContext(&config);
        context->setRendererCallbacks(renderer.callbacks());
    }
    virtual void adjust(pmw::ContextConfig&) {}

    // A new list with `flags`, recorded by `record`.
    uint16_t makeList(const Recorder& record, uint32_t flags = 0) {
        const uint16_t handle = context->createList(flags);
        EXPECT_NE(handle, pmw::kNoHandle);
        qz::DrawList d(handle);
        record(d);
        return handle;
    }
    void record(const Recorder& recorder) {
        qz::DrawList d(list);
        recorder(d);
    }
    // Executes `handle` (the fixture's list by default) as a frame of 200 x 200 without ending it, so
    // that its geometry stays readable.
    void frame(uint16_t handle = pmw::kNoHandle, float ratio = 1.0f) {
        context->resetCounters();
        context->beginFrame(200, 200, ratio);
        context->executeList(handle == pmw::kNoHandle ? list : handle);
    }
    std::vector<pmw::DrawBatch> batches() const {
        return {context->frame.batches.begin(), context->frame.batches.begin() + context->batchCount};
    }
    std::vector<uint32_t> colorsOf(const pmw::DrawBatch& batch) const {
        const pmw::VertexBlock& block = context->frame.blocks[batch.block];
        return {block.colors.begin() + batch.firstVertex,
                block.colors.begin() + batch.firstVertex + batch.vertexCount};
    }
    std::vector<float> positionsOf(const pmw::DrawBatch& batch) const {
        const pmw::VertexBlock& block = context->frame.blocks[batch.block];
        return {block.positions.begin() + 2 * batch.firstVertex,
                block.positions.begin() + 2 * (batch.firstVertex + batch.vertexCount)};
    }
    std::vector<float> uvsOf(const pmw::DrawBatch& batch) const {
        const pmw::VertexBlock& block = context->frame.blocks[batch.block];
        return {block.uvs.begin() + 2 * batch.firstVertex,
                block.uvs.begin() + 2 * (batch.firstVertex + batch.vertexCount)};
    }
    static uint32_t maxAlpha(const std::vector<uint32_t>& colors) {
        uint32_t a = 0;
        for (uint32_t c : colors)
            a = std::max(a, c >> 24);
        return a;
    }
};

// Records command 77 naming `nested` (DrawList reaches nested lists only through retained entries).
inline void appendNested(pmw::Context& context, uint16_t list, uint16_t nested) {
    uint8_t* payload = context.appendCommand(list, pmw::Cmd::NestedList, sizeof(nested));
    ASSERT_NE(payload, nullptr);
    std::memcpy(payload, &nested, sizeof(nested));
}

inline void rectPath(qz::DrawList& d, float x, float y, float w, float h) {
    d.beginPath();
    d.rect(x, y, w, h);
}

} // namespace executor_test
