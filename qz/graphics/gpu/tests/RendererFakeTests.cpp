// The renderer's logic over the recording device: keys and scissors, the state cache over runs of
// batches, kinds that draw nothing, buffer growth, layers and blur, textures, swap chains and a lost
// device, render targets and custom shaders.
#include "qz/base/ThreadState.h"
#include "qz/core/Viewport.h"
#include "qz/graphics/gpu/PipelineKeys.h"
#include "qz/graphics/gpu/RendererDX11.h"
#include "qz/graphics/gpu/testing/RecordingGpuDevice.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DefaultAllocator.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/Paint.h"
#include "qz/graphics/render/TextureAtlas.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace qz {
namespace {

using gpu::Op;
using gpu::RecordingGpuDevice;

// The bits 0x1, 0x4, 0x10 and 0x40 become the key's 1, 2, 4 and 8, and other flag bits are
// ignored: 0x56 gives 2 + 4 + 8 = 14. An override replaces the half it has bits in, not single
// bits: 0x56 with 0x1 loses its 2, keeps 4 and 8 and gains 1, which is 13. With 0x10 the upper
// half of 0x55 becomes 4 beside the lower 3, which is 7.
TEST(PipelineKeys, SamplerKeysComeFromFlagsAndOverrides) {
    struct Case {
        uint32_t flags, override;
        uint8_t key;
    };
    const Case cases[] = {
        {0, 0, 0},     {0x1, 0, 1}, {0x4, 0, 2},     {0x10, 0, 4},    {0x40, 0, 8},
        {0x56, 0, 14}, {166, 0, 2}, {0x56, 0x1, 13}, {0x55, 0x10, 7}, {0x1, 0x40, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gpu::samplerKey(c.flags, c.override), c.key) << c.flags << " " << c.override;
}

// Keys look up cached blend states, so two factor sets with one key would share a state. The third
// factor differs between the first two sets; in the last it is an unknown 99, which counts as 1
// and so gives the standard key.
TEST(PipelineKeys, BlendKeysTellEveryFactorApartAndFoldUnknownsToOne) {
    const uint32_t standard[4] = {6, 7, 1, 7}, squared[4] = {6, 7, 6, 7}, unknown[4] = {6, 7, 99, 7};
    EXPECT_NE(gpu::blendKey(standard), gpu::blendKey(squared));
    EXPECT_EQ(gpu::blendKey(unknown), gpu::blendKey(standard));
}

// The rectangle is x, y, width, height and the result is its edges. Each edge is rounded by itself
// after the origin is taken off, and clamped last: with x 10, width 5 and origin 10.5 the left
// edge is -0.5, then -1, then 0, while the right edge is 4.5, then 5. Adding the width to the
// rounded left edge would give 4.
TEST(PipelineKeys, ScissorsMoveByTheOriginAndRoundHalfAwayFromZero) {
    struct Case {
        int16_t rect[4];
        float ox, oy;
        gpu::ScissorRect expected;
    };
    const Case cases[] = {
        {{10, 20, 30, 40}, 0, 0, {10, 20, 40, 60}},
        {{-5, -3, 20, 10}, 0, 0, {0, 0, 15, 7}},           // left of the target: clamped to 0
        {{10, 10, 0, 0}, 0, 0, {10, 10, 10, 10}},          // empty: right = left
        {{10, 10, -4, -4}, 0, 0, {10, 10, 10, 10}},        // negative size
        {{30, 40, 20, 20}, 25.5f, 30.5f, {5, 10, 25, 30}}, // 4.5 -> 5, 9.5 -> 10
        {{10, 10, 5, 5}, 10.5f, 10.5f, {0, 0, 5, 5}},      // -0.5 -> -1 -> 0
    };
    for (const Case& c : cases) {
        const gpu::ScissorRect r = gpu::scissorRect(c.rect, c.ox, c.oy);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

// The input is period, on-fraction and phase as a fraction of the period. A period of 8 with phase
// 0.5 gives a phase of 4 in distance and an inverse period of 1/8 = 0.125. A period of 0 must not
// be divided by, so its inverse is written as 0.
TEST(PipelineKeys, DashesPackPhaseInDistanceAndTheInversePeriod) {
    gpu::PixelConstants pixel;
    const float extra[3] = {8.0f, 0.25f, 0.5f};
    gpu::packDash(extra, pixel);
    EXPECT_FLOAT_EQ(pixel.dashParams[2], 4.0f);
    EXPECT_FLOAT_EQ(pixel.dashParams[3], 0.125f);
    const float flat[3] = {0.0f, 0.5f, 0.0f};
    gpu::packDash(flat, pixel);
    EXPECT_EQ(pixel.dashParams[3], 0.0f); // no period: the shader draws the stroke solid
}

// A renderer over the recording device with a context of its own and a layer pool.
class FakeRenderer : public ::testing::Test {
protected:
    void SetUp() override {
        auto recording = std::make_unique<RecordingGpuDevice>();
        // Taken before the move. The renderer owns the device from then on, so this pointer is
        // good only until the renderer is reset.
        device = recording.get();
        renderer = std::make_unique<RendererDX11>(std::move(recording));
        ASSERT_TRUE(renderer->createDevice());
        pmw::ContextConfig config = pmw::ContextConfig::toolkitDefaults();
        config.layerSurface = RenderTargetPool::acquireLayer;
        config.layerSurfaceUser = &pool;
        context = pmw::Context::create(&pmw::DefaultAllocator::instance(), &config);
        ASSERT_NE(context, nullptr);
        // Draw lists and the renderer reach the context through the thread, so it is made current
        // before the callbacks and the layer pool are connected.
        setThreadRenderContext(context);
        context->setRendererCallbacks(rendererCallbacks(renderer.get()));
        renderer->setLayerPool(&pool);
    }
    void TearDown() override {
        // Layers and textures are given back while the renderer behind the context's callbacks
        // still exists, and the renderer goes before the pool, which is a member and outlives it.
        pool.releaseAll();
        context->releaseAllTextures();
        setThreadRenderContext(nullptr);
        pmw::Context::destroy(context);
        renderer.reset();
    }

    // One frame of batches over one block of `vertices` vertices and `indices` indices, built with the
    // context's own block and index operations and handed to the renderer as a mid-frame flush (which
    // keeps the frame's rounded clips). `distances`, when given, become the block's stroke distances.
    void frame(const std::vector<pmw::DrawBatch>& batches, uint32_t vertices = 4, uint32_t indices = 6,
               const std::vector<float>& distances = {}) {
        buildBlock(vertices, indices, distances);
        context->frame.batches = batches;
        // The context keeps its batch count apart from the vector, so both have to be set.
        context->batchCount = uint32_t(batches.size());
        context->flushBatches();
    }
    // Takes the frame's block and index room from the context's pools and fills them.
    void buildBlock(uint32_t vertices, uint32_t indices, const std::vector<float>& distances = {}) {
        pmw::VertexBlock* block = context->openVertexBlock();
        ASSERT_NE(block, nullptr);
        // Positions and uvs take two floats a vertex, colours one 32-bit value. The values hardly
        // matter, as nothing is rasterised; tests look at sizes, counts and stream contents.
        std::fill_n(block->positions.data(), size_t(vertices) * 2, 1.0f);
        std::fill_n(block->uvs.data(), size_t(vertices) * 2, 0.0f);
        std::fill_n(block->colors.data(), vertices, 0xFFFFFFFFu);
        block->count = vertices;
        if (!distances.empty()) {
            ASSERT_TRUE(context->addExtraArray(*block));
            std::copy(distances.begin(), distances.end(), block->extra.data());
        }
        ASSERT_TRUE(context->reserveIndexRoom(indices));
        std::fill_n(context->frame.indices.data(), indices, uint16_t(0));
        context->frame.indexCount = indices;
        // The capacity, not the count asked for: the renderer sizes its index buffer by the
        // context's array, so expected byte sizes are worked out from this.
        indexCapacity = context->frame.indices.length;
    }
    // A plain six-index batch from index 0 with a scissor 64 wide and high. resource is a texture
    // handle or a paint index, depending on the kind.
    pmw::DrawBatch batch(uint32_t kind, uint16_t resource) {
        pmw::DrawBatch b;
        b.kind = kind;
        b.resource = resource;
        b.indexCount = 6;
        b.scissor[2] = b.scissor[3] = 64;
        return b;
    }
    // The record just taken is the last one, so its index is the count less one. Batches name
    // paints by this index, not by pointer.
    uint16_t paint() {
        pmw::PaintRecord* p = pmw::nextPaint(*context);
        pmw::makeBoxGradient(*p, pmw::Transform(), 0, 0, 10, 10, 2, 0, 0xFF0000FFu, 0xFFFF0000u);
        return uint16_t(context->paintCount - 1);
    }
    uint16_t rgbaTexture() { return context->createTexture(4, 4, 0, 1, nullptr); }

    RecordingGpuDevice* device = nullptr;
    std::unique_ptr<RendererDX11> renderer;
    RenderTargetPool pool;
    pmw::Context* context = nullptr;
    uint32_t indexCapacity = 0; // of the index buffer the last frame was built in

    // Pool arrays and index buffers the context has handed out and not had back.
    uint32_t heldArrays() const {
        // A pool entry is a pointer with its lowest bit used as the free mark: non-zero with that
        // bit clear means handed out, and zero is an empty entry. Index buffers carry a flag of
        // their own instead.
        uint32_t held = 0;
        for (const pmw::ArrayPool* pool :
             {&context->pools.vec2, &context->pools.colors, &context->pools.extra})
            for (uintptr_t entry : pool->entries)
                held += entry != 0 && (entry & 1) == 0;
        for (const pmw::IndexBufferSlot& slot : context->pools.indexBuffers)
            held += slot.used != 0;
        return held;
    }
};

TEST_F(FakeRenderer, CreatesEverySetOnceAndLeavesTheRestEmpty) {
    // Rows are groups, columns are sets. Groups 1 and 3, for alpha textures without and with a
    // rounded clip, have only the textured set 0. Groups 0 and 2 have the others, and set 4 is
    // empty throughout.
    const bool filled[4][8] = {{1, 1, 1, 1, 0, 1, 1, 1},
                               {1, 0, 0, 0, 0, 0, 0, 0},
                               {1, 1, 1, 0, 0, 1, 1, 1},
                               {1, 0, 0, 0, 0, 0, 0, 0}};
    for (uint32_t g = 0; g < 4; ++g)
        for (uint32_t s = 0; s < 8; ++s) {
            const gpu::Handle h = renderer->shaderSet(g, s);
            EXPECT_EQ(h != gpu::kNone, filled[g][s]) << g << "," << s;
            if (h) {
                EXPECT_EQ(device->object(h)->vertexTarget, "vs_4_0");
                EXPECT_TRUE(device->object(h)->vertexInput);
            }
        }
}

// The renderer remembers what it last set and skips a call that would set the same again, so five
// equal batches cost five draws but one call for each kind of state. This memory lasts from frame
// to frame; clearCalls empties the recording, not the renderer's cache.
TEST_F(FakeRenderer, ARunOfEqualBatchesSetsEachStateOnce) {
    const uint16_t texture = rgbaTexture();
    device->clearCalls();
    std::vector<pmw::DrawBatch> run(5, batch(pmw::kBatchTextured, texture));
    frame(run);
    EXPECT_EQ(device->count(Op::DrawIndexed), 5u);
    EXPECT_EQ(device->count(Op::SetProgram), 1u);
    EXPECT_EQ(device->count(Op::SetBlendState), 1u);
    EXPECT_EQ(device->count(Op::SetSampler), 1u);
    EXPECT_EQ(device->count(Op::SetTextures), 1u);
    EXPECT_EQ(device->count(Op::SetConstants), 1u);
    // Six writes in all: positions, uvs, colours and indices once for the frame, then one vertex
    // and one pixel constant block that the whole run shares.
    EXPECT_EQ(device->count(Op::WriteBuffer), 3u + 3u); // streams and indices, then both constant blocks

    // The next frame keeps what is set: a blend change in the middle costs one call, going back one more.
    device->clearCalls();
    run[2].blend[0] = 1;
    frame(run);
    // Batches 0 and 1 use the blend state left over from the last frame, batch 2 changes it and
    // batch 3 changes it back: two calls.
    EXPECT_EQ(device->count(Op::SetBlendState), 2u);
    EXPECT_EQ(device->count(Op::SetProgram), 0u);
    EXPECT_EQ(device->count(Op::SetSampler), 0u);
}

// In order: a mask, a kind that does not exist, retained geometry without a handle, no texture, no
// paint, and a paint index past the paints made. Each is dropped only after its scissor and blend
// are set, so the device state follows the batch list even where nothing is drawn.
TEST_F(FakeRenderer, MaskUnknownAndEmptyBatchesSetScissorAndBlendButDrawNothing) {
    pmw::DrawBatch cases[] = {batch(pmw::kBatchMask, 0),       batch(9, 0),
                              batch(pmw::kBatchRetained, 0),   batch(pmw::kBatchTextured, 0xFFFF),
                              batch(pmw::kBatchPaint, 0xFFFF), batch(pmw::kBatchPaint, 200)};
    uint32_t factor = 0;
    for (pmw::DrawBatch& b : cases) {
        b.blend[1] = factor++; // a new blend state each time, so the cache does not hide the call
        SCOPED_TRACE(b.kind);
        device->clearCalls();
        frame({b});
        EXPECT_EQ(device->count(Op::SetScissor), 1u);
        EXPECT_EQ(device->count(Op::SetBlendState), 1u);
        EXPECT_EQ(device->count(Op::DrawIndexed), 0u);
    }
}

// The two batches differ in the third factor alone, which is enough for a second state. The
// factors are read back from the created object, so the key is shown to lead to the right state
// and not merely to a different one.
TEST_F(FakeRenderer, EachFactorSetGetsItsOwnBlendState) {
    pmw::DrawBatch standard = batch(pmw::kBatchPaint, paint()), squared = standard;
    squared.blend[2] = 6;
    frame({standard, squared});
    const auto blends = device->callsOf(Op::SetBlendState);
    ASSERT_EQ(blends.size(), 2u);
    EXPECT_NE(blends[0].handle, blends[1].handle);
    EXPECT_EQ(device->object(blends[1].handle)->blend.factors[2], 6);
}

TEST_F(FakeRenderer, ShaderSetsFollowKindTextureFormatAndRoundedClip) {
    const uint16_t rgba = rgbaTexture(), alpha = context->createTexture(4, 4, 0, 0, nullptr);
    // One record, which batches name as 1: the number in a batch is one-based and 0 means no
    // rounded clip. It stays for all the cases because a mid-frame flush keeps the clips.
    context->frame.clips.assign(1, pmw::RoundedClipRecord{10, 10, 5, 5, {1, 2, 3, 4}});
    struct Case {
        pmw::DrawBatch b;
        uint32_t group, set;
    };
    pmw::DrawBatch clipped = batch(pmw::kBatchTextured, alpha);
    clipped.roundedClip = 1;
    pmw::DrawBatch shadow = batch(pmw::kBatchBoxShadow, paint());
    shadow.roundedClip = 1;
    // The group is 1 for an alpha texture plus 2 for a rounded clip, so a clipped alpha texture is
    // group 3 and a clipped shadow group 2. The set follows the batch kind.
    const Case cases[] = {{batch(pmw::kBatchTextured, rgba), 0, 0},
                          {batch(pmw::kBatchTextured, alpha), 1, 0},
                          {batch(pmw::kBatchPaint, paint()), 0, 1},
                          {batch(pmw::kBatchDashed, rgba), 0, 5},
                          {clipped, 3, 0},
                          {shadow, 2, 6}};
    for (const Case& c : cases) {
        device->clearCalls();
        // A dashed batch needs a stroke distance for each vertex, so only that case gets a
        // distance array, four long for the four vertices.
        frame({c.b}, 4, 6,
              c.b.kind == pmw::kBatchDashed ? std::vector<float>(4, 2.0f) : std::vector<float>());
        const auto programs = device->callsOf(Op::SetProgram);
        // Exactly one program call per case holds because neighbouring cases differ in group or
        // set; two alike in a row would be hidden by the state cache.
        ASSERT_EQ(programs.size(), 1u) << c.group << "," << c.set;
        EXPECT_EQ(programs[0].handle, renderer->shaderSet(c.group, c.set));
        EXPECT_EQ(device->count(Op::DrawIndexed), 1u);
    }
    // The clip record's eight floats went into the last pixel constants.
    const gpu::PixelConstants* pixel = reinterpret_cast<const gpu::PixelConstants*>(
        device->object(device->callsOf(Op::WriteBuffer).back().handle)->written.data());
    // The last case is the clipped shadow and its pixel constants are the last buffer written. The
    // first extent is the record's first value, and the last radius is its eighth.
    EXPECT_EQ(pixel->clipExtent[0], 10.0f);
    EXPECT_EQ(pixel->clipRadii[3], 4.0f);
}

TEST_F(FakeRenderer, DashedStrokesDrawFromTheDistanceStream) {
    pmw::DrawBatch dash = batch(pmw::kBatchDashed, rgbaTexture());
    dash.extra[0] = 10.0f;
    dash.extra[1] = 0.5f;
    device->clearCalls();
    frame({dash}, 4, 6, {0.0f, 3.0f, 6.0f, 9.0f});
    const auto streams = device->callsOf(Op::SetVertexStreams);
    ASSERT_EQ(streams.size(), 1u);
    // The stream call's handle is the positions; its values are colours, uvs and first vertex. For
    // a dashed batch the uv slot holds the distance buffer.
    const RecordingGpuDevice::Object* uvs = device->object(gpu::Handle(streams[0].values[1]));
    ASSERT_NE(uvs, nullptr);
    const float* pairs = reinterpret_cast<const float*>(uvs->written.data());
    // Vertex 1 starts at float 2, since each distance is widened to a pair to fit the uv layout.
    EXPECT_EQ(pairs[2], 3.0f); // (distance, 0) per vertex
    EXPECT_EQ(pairs[3], 0.0f);
    // 28 bytes a vertex: 8 for the position, 8 for the uv, 4 for the colour and 8 for the distance
    // pair, 112 in all.
    EXPECT_EQ(context->stats.counters[pmw::kStatVertexBytesUploaded], 4u * 28u);
}

// A buffer is made for the vertices needed plus 5000 more and is made again only when a frame
// exceeds that: 100 vertices give room for 5100, so 5100 still fit and 5101 do not.
TEST_F(FakeRenderer, BuffersGrowWithFiveThousandSpareAndAreKeptAcrossFrames) {
    const uint16_t texture = rgbaTexture();
    device->clearCalls();
    frame({batch(pmw::kBatchTextured, texture)}, 100, 300);
    auto created = device->callsOf(Op::CreateBuffer);
    ASSERT_EQ(created.size(), 4u); // positions, uvs, colours, indices
    // values[1] is the size in bytes: 5100 positions of 8 bytes are 40800 and 5100 colours of 4
    // bytes are 20400. Indices take 2 bytes each and count from the capacity of the context's
    // array, not from the 300 in use.
    EXPECT_EQ(created[0].values[1], (100 + 5000) * 8);
    EXPECT_EQ(created[2].values[1], (100 + 5000) * 4);
    EXPECT_EQ(created[3].values[1], 2 * (indexCapacity + 5000));

    device->clearCalls();
    frame({batch(pmw::kBatchTextured, texture)}, 5100, 5299);
    EXPECT_EQ(device->count(Op::CreateBuffer), 0u); // still within the spare room

    device->clearCalls();
    frame({batch(pmw::kBatchTextured, texture)}, 5101, 5300);
    created = device->callsOf(Op::CreateBuffer);
    // One vertex too many replaces the three streams together, sized from the new need: (5101 +
    // 5000) * 8 = 80808 bytes of positions.
    ASSERT_EQ(created.size(), 4u);
    EXPECT_EQ(created[0].values[1], (5101 + 5000) * 8);
    // The index buffer follows the context's, which grew by half its size.
    EXPECT_GT(indexCapacity, 5300u);
    EXPECT_EQ(created[3].values[1], 2 * (indexCapacity + 5000));

    // Gives up the vertex and index buffers made for this context only; the constant blocks belong
    // to the renderer.
    renderer->releaseBuffers(context);
    EXPECT_EQ(device->liveObjects(RecordingGpuDevice::Kind::Buffer), 2u); // the two constant blocks remain
}

TEST_F(FakeRenderer, GpuRecordsLiveBesideTheContextsBlocksAndSlotsAndBelongToTheirRenderer) {
    const pmw::DrawBatch drawn = batch(pmw::kBatchPaint, paint());
    frame({drawn}, 100, 300);
    ASSERT_FALSE(context->rendererBlocks.empty());
    ASSERT_FALSE(context->rendererIndexSlots.empty());
    // Copied by value, because the second renderer below overwrites the records in the context.
    const pmw::RendererBufferRecord block = context->rendererBlocks[0], slot = context->rendererIndexSlots[0];
    EXPECT_NE(block.owner, 0u);
    EXPECT_EQ(slot.owner, block.owner);
    // Capacities are counted in vertices and indices, not bytes: 100 + 5000 = 5100.
    EXPECT_EQ(block.capacity, 5100u);
    EXPECT_EQ(slot.capacity, indexCapacity + 5000);
    for (uint32_t b = 0; b < 3; ++b)
        EXPECT_NE(device->object(block.buffers[b]), nullptr) << b;
    EXPECT_EQ(block.buffers[3], 0u); // no stroke distances

    // Another renderer drawing this context makes buffers of its own rather than using these handles.
    {
        auto recording = std::make_unique<RecordingGpuDevice>();
        RecordingGpuDevice* other = recording.get();
        RendererDX11 second(std::move(recording));
        ASSERT_TRUE(second.createDevice());
        second.setLayerPool(nullptr);
        context->setRendererCallbacks(rendererCallbacks(&second));
        // Drops the calls made while creating the device, among them the two constant buffers, so
        // that the four counted below are the streams and the indices.
        other->clearCalls();
        frame({drawn}, 100, 300);
        EXPECT_EQ(other->count(Op::CreateBuffer), 4u);
        // Handles mean something only to the device that made them: two recording devices both
        // start at 1, so a handle from the first could name an unrelated object in the second. The
        // owner stored in the record is what tells them apart.
        EXPECT_NE(context->rendererBlocks[0].owner, block.owner);
        ASSERT_EQ(other->count(Op::DrawIndexed), 1u);
        EXPECT_EQ(other->callsOf(Op::SetVertexStreams)[0].handle, context->rendererBlocks[0].buffers[0]);
        second.releaseBuffers(context);
        // Owner 0 marks the record as empty, free for the next renderer to fill.
        EXPECT_EQ(context->rendererBlocks[0].owner, 0u);
        EXPECT_EQ(other->liveObjects(RecordingGpuDevice::Kind::Buffer), 2u); // its constant blocks
        context->setRendererCallbacks(rendererCallbacks(renderer.get())); // while the second can still let go
    }
    device->clearCalls();
    frame({drawn}, 100, 300);
    // The records were taken over and then emptied, so the first renderer makes its four buffers
    // again.
    EXPECT_EQ(device->count(Op::CreateBuffer), 4u);
    EXPECT_EQ(device->count(Op::DrawIndexed), 1u);
}

// Both pools and the index buffers are the context's; the renderer gives back what it drew once it is
// uploaded, also with no device to upload to, and later calls leave the next frame's arrays alone.
TEST_F(FakeRenderer, ADrawnFramesArraysGoBackOnceAfterTheUpload) {
    struct Case {
        const char* name;
        uint32_t indices;
        std::vector<float> distances;
        bool device;
    };
    const Case cases[] = {
        {"one block", 6, {}, true},
        {"a block with stroke distances", 6, {0.0f, 1.0f, 2.0f, 3.0f}, true},
        {"a frame without indices", 0, {}, true},
        {"a renderer without a device", 6, {}, false},
    };
    RendererDX11 bare; // createDevice never called: no device natively or under wine
    const uint16_t texture = rgbaTexture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context->setRendererCallbacks(
            rendererCallbacks(c.device ? static_cast<RendererI*>(renderer.get()) : &bare));
        // Three streams and the index buffer make four, and stroke distances make five. The index
        // buffer counts also in the case without indices, because room for none is still taken
        // from the pool.
        const uint32_t arrays = 3 + (c.distances.empty() ? 0 : 1) + 1; // three streams, distances, indices
        buildBlock(4, c.indices, c.distances);
        EXPECT_EQ(heldArrays(), arrays);
        // Kept to see whether the next frame gets the same memory: the arrays return to the pool
        // and are not freed, so the address should repeat.
        const float* positions = context->frame.blocks[0].positions.data();
        context->frame.batches = {batch(pmw::kBatchTextured, texture)};
        context->batchCount = 1;
        context->flushBatches();
        // Holds for the renderer without a device as well. If it returned early without giving the
        // arrays back, the pools would grow by a frame's worth on each flush.
        EXPECT_EQ(heldArrays(), 0u);
        if (c.device && c.indices) {
            EXPECT_GT(device->count(Op::DrawIndexed), 0u);
        }

        // The next frame takes the same arrays; the renderer's other calls must not give them back again.
        buildBlock(4, c.indices, c.distances);
        EXPECT_EQ(context->frame.blocks[0].positions.data(), positions);
        renderer->endFrame();
        renderer->releaseBuffers(context);
        // A second give-back would mark arrays free that the new frame is already filling, and the
        // next block could then be handed the same memory.
        EXPECT_EQ(heldArrays(), arrays);
        context->frame.batches = {batch(pmw::kBatchTextured, texture)};
        context->batchCount = 1;
        context->flushBatches();
        EXPECT_EQ(heldArrays(), 0u);
    }
    // The last case leaves the callbacks on bare, a local that is gone before TearDown releases
    // textures through them.
    context->setRendererCallbacks(rendererCallbacks(renderer.get()));
}

// Frames of rectangles and a dashed stroke through the executor, over and over: once warm, neither the
// renderer nor the context allocates, and the pools keep the arrays they have.
TEST_F(FakeRenderer, WarmFramesAllocateNothingAndThePoolsStayAsTheyAre) {
    // One list recorded once and executed again and again, so recording commands plays no part in
    // the counts.
    const uint16_t list = context->createList(0);
    {
        DrawList d(list);
        for (int i = 0; i < 8; ++i)
            d.fillRect(float(4 * i), 0, 3, 3, 0xFF0000FFu + uint32_t(i));
        d.beginPath();
        d.moveTo(2, 20);
        d.lineTo(60, 40);
        d.strokeDashed(0xFFFFFFFFu, 2, 0, pmw::DashRecord::make(8, 0.5f, 0));
    }
    // Clearing the recording each frame is part of what makes the count come out at zero: the
    // cleared vector keeps its storage, so the recorder has room for the next frame's calls and
    // does not allocate either.
    auto drawFrame = [&] {
        device->clearCalls();
        context->beginFrame(64, 64, 1.0f);
        context->executeList(list);
        context->endFrame();
    };
    // The first frames fill the pools, the buffers and the recorder's vectors. Everything measured
    // below is compared with the state after them.
    drawFrame();
    drawFrame();
    const size_t entries[3] = {context->pools.vec2.entries.size(), context->pools.colors.entries.size(),
                               context->pools.extra.entries.size()};
    const size_t indexBuffers = context->pools.indexBuffers.size();
    const uint32_t vertexMemory = context->stats.counters[pmw::kStatVertexMemory];
    const uint32_t indexMemory = context->stats.counters[pmw::kStatIndexMemory];
    EXPECT_GT(device->count(Op::DrawIndexed), 1u); // rectangles and the dashed stroke
    // Makes sure that the dashed stroke really took a distance array, or the check that this pool
    // stays the same would prove nothing.
    EXPECT_GT(context->pools.extra.entries.size(), 0u);
    uint64_t allocations = 0;
    {
        // Counts only inside this block, so the allocations of the checks themselves stay out.
        test::ScopedAllocationCounter counter;
        for (int i = 0; i < 5; ++i)
            drawFrame();
        allocations = counter.allocations();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(heldArrays(), 0u);
    EXPECT_EQ(context->pools.vec2.entries.size(), entries[0]);
    EXPECT_EQ(context->pools.colors.entries.size(), entries[1]);
    EXPECT_EQ(context->pools.extra.entries.size(), entries[2]);
    EXPECT_EQ(context->pools.indexBuffers.size(), indexBuffers);
    EXPECT_EQ(context->stats.counters[pmw::kStatVertexMemory], vertexMemory);
    EXPECT_EQ(context->stats.counters[pmw::kStatIndexMemory], indexMemory);
    context->destroyList(list);
}

// Callbacks run at their place in the batch list. One may set anything on the device, so the
// renderer must forget what it remembers: the batch after it has the same texture and program as
// the one before, and still sets them again.
TEST_F(FakeRenderer, CallbacksRunInOrderAndResetTheStateCache) {
    // Static because the callback is a plain function pointer and its lambda can capture nothing;
    // set to 0 on its own line so that a repeated run starts afresh.
    static int calls = 0;
    calls = 0;
    pmw::DrawBatch callback;
    callback.kind = pmw::kBatchCustom;
    callback.callback = [](pmw::Context*, uint64_t a, uint64_t b) { calls += int(a + b); };
    callback.values[0] = 2;
    callback.values[1] = 3;
    const uint16_t texture = rgbaTexture();
    device->clearCalls();
    frame({batch(pmw::kBatchTextured, texture), callback, batch(pmw::kBatchTextured, texture)});
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(device->count(Op::SetProgram), 2u); // set again after the callback
    EXPECT_EQ(device->count(Op::SetScissor), 2u); // the callback itself gets no scissor
}

// ---- Retained geometry ----

TEST_F(FakeRenderer, RetainedGeometryIsRefusedWhenIncompleteOrNamingAMissingVertex) {
    const float positions[8] = {0, 0, 10, 0, 10, 10, 0, 10};
    const uint32_t colors[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    // Four vertices have the indices 0 to 3, so a 4 names a missing one, and four indices are one
    // triangle and a third of another. Both are refused as a whole rather than cut short.
    const uint32_t quad[6] = {0, 1, 2, 0, 2, 3}, beyond[3] = {0, 1, 4}, partial[4] = {0, 1, 2, 0};
    struct Case {
        const char* name;
        pmw::RetainedGeometryDesc desc;
        bool kept;
    };
    const Case cases[] = {
        {"a quad", {positions, colors, 4, quad, 6}, true},
        {"no colours", {positions, nullptr, 4, quad, 6}, false},
        {"no indices", {positions, colors, 4, nullptr, 0}, false},
        {"an index past the vertices", {positions, colors, 4, beyond, 3}, false},
        {"a partial triangle", {positions, colors, 4, partial, 4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->clearCalls();
        const uintptr_t handle = renderer->createRetainedGeometry(&c.desc);
        EXPECT_EQ(handle != 0, c.kept);
        EXPECT_EQ(renderer->retainedGeometryCount(), c.kept ? 1u : 0u);
        // A refused description leaves no handle and no geometry counted, so there is nothing
        // further to check or release.
        if (!c.kept) continue;
        const auto created = device->callsOf(Op::CreateBuffer);
        // Positions take 4 * 8 = 32 bytes, colours 4 * 4 = 16 and the six indices 24, as they are
        // kept at 32 bits, unlike a frame's 16-bit ones.
        ASSERT_EQ(created.size(), 3u);
        EXPECT_EQ(created[0].values[1], 4 * 8); // positions
        EXPECT_EQ(created[1].values[1], 4 * 4); // colours
        EXPECT_EQ(created[2].values[1], 6 * 4); // 32-bit indices
        renderer->releaseRetainedGeometry(handle);
        EXPECT_EQ(renderer->retainedGeometryCount(), 0u);
        for (const gpu::Call& made : created)
            EXPECT_EQ(device->object(made.handle), nullptr);
    }
    renderer->releaseRetainedGeometry(12345); // not a handle of this renderer: ignored
}

// Retained geometry is drawn from its own buffers. The batch brings the part that can change from
// frame to frame: an index range, a matrix, an alpha and a clip.
TEST_F(FakeRenderer, RetainedBatchesDrawTheirRangeUnderTheirMatrixAndAlpha) {
    const float positions[8] = {0, 0, 10, 0, 10, 10, 0, 10};
    const uint32_t colors[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    const uint32_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 1, 3, 1, 2, 3};
    const pmw::RetainedGeometryDesc desc{positions, colors, 4, indices, 12};
    const uintptr_t handle = renderer->createRetainedGeometry(&desc);
    ASSERT_NE(handle, 0u);
    context->frame.clips.assign(1, pmw::RoundedClipRecord{10, 10, 5, 5, {1, 2, 3, 4}});
    pmw::DrawBatch retained = batch(pmw::kBatchRetained, 0xFFFF);
    retained.retained = handle;
    retained.firstIndex = 6;
    retained.indexCount = 6;
    // Two by two scale first, then the translation: doubled in size and moved by 5, 7.
    const float matrix[6] = {2, 0, 0, 2, 5, 7};
    std::copy(matrix, matrix + 6, retained.matrix);
    retained.alpha = 0.5f;
    pmw::DrawBatch clipped = retained, beyond = retained, stale = retained;
    clipped.roundedClip = 1;
    beyond.firstIndex = 9; // 9 + 6 is past the 12 indices
    // A handle that is not exactly one the renderer gave out must be looked up and refused, not
    // followed.
    stale.retained = handle + 1;
    struct Case {
        const char* name;
        pmw::DrawBatch b;
        uint32_t group; // 4: nothing drawn
    };
    const Case cases[] = {{"plain", retained, 0},
                          {"clipped", clipped, 2},
                          {"past the end", beyond, 4},
                          {"not a handle", stale, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->clearCalls();
        frame({c.b});
        if (c.group == 4) {
            EXPECT_EQ(device->count(Op::DrawIndexed), 0u);
            continue;
        }
        const auto draws = device->callsOf(Op::DrawIndexed);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].values[0], 6);
        const auto programs = device->callsOf(Op::SetProgram);
        ASSERT_FALSE(programs.empty());
        // Retained geometry has set 7, in group 0 plain and in group 2 under a rounded clip. The
        // last program set is the one the draw used.
        EXPECT_EQ(programs.back().handle, renderer->shaderSet(c.group, 7));
        const auto index = device->callsOf(Op::SetIndexBuffer);
        ASSERT_EQ(index.size(), 1u);
        EXPECT_EQ(index[0].values[0], 6); // first index
        EXPECT_EQ(index[0].values[1], 1); // 32-bit
        // The vertex constants carry the matrix by rows and the alpha.
        gpu::Handle upload = gpu::kNone;
        // Writes do not say what they are for, so the vertex constants are found by their size.
        for (const gpu::Call& w : device->callsOf(Op::WriteBuffer))
            if (w.values[0] == int64_t(sizeof(gpu::VertexConstants))) upload = w.handle;
        ASSERT_NE(upload, gpu::kNone);
        const auto* vertex =
            reinterpret_cast<const gpu::VertexConstants*>(device->object(upload)->written.data());
        // The matrix goes in as three rows of two, each padded to the four floats of a shader
        // register, so the translation 5, 7 starts at float 8 and the alpha is float 12.
        const float expected[16] = {2, 0, 0, 0, 0, 2, 0, 0, 5, 7, 0, 0, 0.5f, 0, 0, 0};
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(vertex->paint[i], expected[i]) << i;
    }
}

// Buffer contents die with a device and the caller supplies this geometry only once, so the
// renderer has to keep a copy it can upload again.
TEST_F(FakeRenderer, RetainedGeometryIsFilledAgainOnADeviceMadeAfterALoss) {
    const float positions[6] = {0, 0, 10, 0, 10, 10};
    const uint32_t colors[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    const uint32_t indices[3] = {0, 1, 2};
    const pmw::RetainedGeometryDesc desc{positions, colors, 3, indices, 3};
    const uintptr_t handle = renderer->createRetainedGeometry(&desc);
    ASSERT_NE(handle, 0u);
    Viewport viewport;
    viewport.width = viewport.height = 8;
    renderer->createSwapChain(&viewport);
    // Drops the writes made by the creation, so that those counted below can only come from the
    // refill.
    device->clearCalls();
    // The status is answered once, so the loss is met a single time and presents after it succeed.
    device->nextPresent = gpu::PresentStatus{gpu::PresentResult::DeviceLost, 0x887A0005, 0x887A0006};
    renderer->present(&viewport, 1);
    ASSERT_EQ(device->count(Op::Recreate), 1u);
    uint32_t refilled = 0;
    for (const gpu::Call& w : device->callsOf(Op::WriteBuffer)) {
        // object() answers only for live handles, so this also checks that nothing is written to a
        // released buffer.
        const auto* written = device->object(w.handle);
        ASSERT_NE(written, nullptr);
        if (written->bufferKind == gpu::BufferKind::Index) {
            EXPECT_EQ(std::memcmp(written->written.data(), indices, sizeof(indices)), 0);
        }
        ++refilled;
    }
    // Positions, colours and indices.
    EXPECT_EQ(refilled, 3u);
    renderer->releaseSwapChain(&viewport);
}

// ---- Masks ----

// Frames drawn into a viewport whose swap chain has a stencil surface.
class FakeMasks : public FakeRenderer {
protected:
    void SetUp() override {
        FakeRenderer::SetUp();
        viewport.width = viewport.height = 8;
        // Order matters: the stencil surface is made with the chain and bound with the viewport's
        // target, and masks can be written only once it is bound.
        renderer->createSwapChain(&viewport);
        renderer->renderViewportTarget(&viewport); // binds the chain with its stencil, cleared to 255
        texture = rgbaTexture();
    }
    void TearDown() override {
        // The viewport is a member and the base class resets the renderer, so the chain has to be
        // released first.
        renderer->releaseSwapChain(&viewport);
        FakeRenderer::TearDown();
    }
    // A masked batch names its group as a range in the frame's mask-batch array. Mode 0 draws
    // inside the mask and mode 1 outside it.
    pmw::DrawBatch masked(int32_t first, uint32_t count, uint32_t mode) {
        pmw::DrawBatch b = batch(pmw::kBatchTextured, texture);
        b.firstMaskBatch = first;
        b.maskBatchCount = count;
        b.maskMode = mode;
        return b;
    }
    // One frame whose mask-batch array holds `entries` entries of one triangle pair each.
    void maskedFrame(const std::vector<pmw::DrawBatch>& batches, uint32_t entries) {
        buildBlock(4, 6);
        pmw::DrawBatch entry = batch(pmw::kBatchMask, 0xFFFF);
        context->frame.maskBatches.assign(entries, entry);
        // As with the batches, the count is kept beside the array and has to agree with it.
        context->frame.maskBatchCount = entries;
        context->frame.batches = batches;
        context->batchCount = uint32_t(batches.size());
        // Cleared right before the flush, so the recording holds the drawing of this frame alone.
        device->clearCalls();
        context->flushBatches();
    }

    Viewport viewport;
    uint16_t texture = 0xFFFF;
};

TEST_F(FakeMasks, EachMaskGroupIsWrittenOnceAndItsBatchesTestedByMode) {
    // Group A (entries 0 and 1) serves two batches, group B (entry 2) an inverted one; the last is
    // unmasked.
    maskedFrame({masked(0, 2, 0), masked(0, 2, 0), masked(2, 1, 1), batch(pmw::kBatchTextured, texture)}, 3);
    std::string trace;
    // Turns the calls into text: a d for each draw, and for each stencil call its mode and
    // reference number. The names are indexed by the mode's value, so their order must follow
    // StencilMode.
    for (const gpu::Call& c : device->calls) {
        if (c.op == Op::DrawIndexed) trace += "d";
        if (c.op == Op::SetStencil) {
            static const char* const kModes[] = {" off", " write", " equal", " not-equal"};
            trace += kModes[c.values[0]] + std::to_string(c.values[1]) + " ";
        }
    }
    // Group A writes reference 1 with two draws, one for each entry, then its two batches are
    // tested for equal to 1 without writing the mask again. Group B writes 2 and its batch draws
    // where the stencil is not 2. The unmasked batch turns the test off.
    EXPECT_EQ(trace, " write1 dd equal1 dd write2 d not-equal2 d off0 d");

    // A callback after a masked batch does not inherit its stencil test.
    pmw::DrawBatch callback;
    callback.kind = pmw::kBatchCustom;
    callback.callback = [](pmw::Context*, uint64_t, uint64_t) {};
    maskedFrame({masked(0, 1, 0), callback}, 1);
    const auto stencils = device->callsOf(Op::SetStencil);
    ASSERT_FALSE(stencils.empty());
    EXPECT_EQ(stencils.back().values[0], int64_t(gpu::StencilMode::Off));
    // Mask entries write no colour.
    bool noColour = false;
    // Drawing a mask must change the stencil and nothing else, so at least one blend state set in
    // the frame has its colour writes off.
    for (const gpu::Call& c : device->callsOf(Op::SetBlendState))
        noColour = noColour || !device->object(c.handle)->blend.writesColor;
    EXPECT_TRUE(noColour);
}

TEST_F(FakeMasks, ReferencesStartAgainAfterClearingTheStencil) {
    // One group per batch: 254 references, then the stencil is cleared to its value and they restart.
    constexpr uint32_t kGroups = 300;
    std::vector<pmw::DrawBatch> batches;
    // Each batch names a different entry, so no two share a mask and each needs a reference of its
    // own.
    for (uint32_t g = 0; g < kGroups; ++g)
        batches.push_back(masked(int32_t(g), 1, 0));
    maskedFrame(batches, kGroups);
    const auto clears = device->callsOf(Op::ClearStencil);
    // One clear for 300 groups: the first 254 use up the references and the other 46 fit into a
    // second round.
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].values[0], 255);
    int64_t last = 0, highest = 0;
    for (const gpu::Call& c : device->callsOf(Op::SetStencil))
        if (c.values[0] == int64_t(gpu::StencilMode::Write)) {
            last = c.values[1];
            highest = std::max(highest, last);
        }
    // 255 is the value the stencil is cleared to. A group using it as reference would find pixels
    // no mask has touched equal to it, so references stop at 254.
    EXPECT_EQ(highest, 254);
    // Groups 255 to 300 are numbered from 1 again, so the last one gets 300 - 254 = 46.
    EXPECT_EQ(last, int64_t(kGroups - 254));
}

TEST_F(FakeRenderer, StencilSurfacesComeWithViewportsAndTargetsThatAskFollowingTheirSize) {
    using Kind = RecordingGpuDevice::Kind;
    Viewport viewport;
    viewport.width = 8, viewport.height = 6;
    renderer->createSwapChain(&viewport);
    auto surfaces = device->callsOf(Op::CreateDepthStencil);
    ASSERT_EQ(surfaces.size(), 1u);
    EXPECT_EQ(surfaces[0].values[0], 8);
    renderer->platformSetWindowSize(&viewport, 20, 10);
    surfaces = device->callsOf(Op::CreateDepthStencil);
    // A stencil surface has to match the size of the colour target it is bound with, so a resize
    // makes a new one; the count of one live surface shows that the old one was released.
    ASSERT_EQ(surfaces.size(), 2u);
    EXPECT_EQ(surfaces[1].values[0], 20);
    EXPECT_EQ(surfaces[1].values[1], 10);
    EXPECT_EQ(device->liveObjects(Kind::DepthStencil), 1u);

    RenderTargetDesc plain, stencil;
    plain.width = plain.height = stencil.width = stencil.height = 16;
    stencil.wantStencil = true;
    // Only the second target asks for a stencil, so one more surface joins the viewport's, two in
    // all.
    const uint16_t a = renderer->createRenderTarget(&plain), b = renderer->createRenderTarget(&stencil);
    EXPECT_EQ(device->liveObjects(Kind::DepthStencil), 2u);
    EXPECT_TRUE(renderer->resizeRenderTarget(b, 32, 24));
    EXPECT_EQ(device->callsOf(Op::CreateDepthStencil).back().values[1], 24);
    EXPECT_EQ(device->liveObjects(Kind::DepthStencil), 2u);

    // A target's stencil is cleared for every render, also when its colour is kept.
    const uint16_t list = context->createList(0);
    DrawList d(list);
    d.fillRect(0, 0, 4, 4, 0xFF0000FFu);
    device->clearCalls();
    // Size 0, 0 stands for the target's own size and colour 0 for keeping what is in it. The
    // stencil has no such choice: masks left from an earlier render would match references that
    // start from 1 again.
    renderer->renderToTarget(&d, b, RenderTargetSize{0, 0}, 1.0f, 0);
    EXPECT_EQ(device->count(Op::ClearTarget), 0u);
    ASSERT_EQ(device->count(Op::ClearStencil), 1u);
    EXPECT_EQ(device->callsOf(Op::ClearStencil)[0].values[0], 255);
    context->destroyList(list);

    EXPECT_TRUE(renderer->destroyRenderTarget(a));
    EXPECT_TRUE(renderer->destroyRenderTarget(b));
    // The last owner of a stencil surface; none may be left after it.
    renderer->releaseSwapChain(&viewport);
    EXPECT_EQ(device->liveObjects(Kind::DepthStencil), 0u);
}

// The switch is static and a renderer takes its value while it is being made, so it is turned back
// on once this one has its device and the renderer still reports masking off.
TEST(FakeRendererSwitch, WithStencilMaskingOffNothingGetsAStencil) {
    RendererDX11::setStencilMasking(false);
    auto recording = std::make_unique<RecordingGpuDevice>();
    RecordingGpuDevice* device = recording.get();
    RendererDX11 renderer(std::move(recording));
    ASSERT_TRUE(renderer.createDevice());
    RendererDX11::setStencilMasking(true); // later renderers mask again
    EXPECT_FALSE(renderer.stencilMasking());
    Viewport viewport;
    viewport.width = viewport.height = 8;
    renderer.createSwapChain(&viewport);
    renderer.renderViewportTarget(&viewport);
    // With the switch off neither the chain nor binding its target makes or clears a stencil
    // surface.
    EXPECT_EQ(device->count(Op::CreateDepthStencil), 0u);
    EXPECT_EQ(device->count(Op::ClearStencil), 0u);
    renderer.releaseSwapChain(&viewport);
    renderer.setLayerPool(nullptr);
}

// Layers drawn through a real context: one group with blur, one backdrop group with a callback before it.
class FakeLayers : public FakeRenderer {
protected:
    void draw(float blur, uint32_t layerFlags, bool callbackBefore) {
        // Records one list: an optional callback, a rectangle behind the group, and a 20 by 20
        // group at 4, 4 with a rectangle in it. The frame is 48 by 48, which the scissor check of
        // the backdrop relies on.
        const uint16_t list = context->createList(0);
        DrawList d(list);
        if (callbackBefore) {
            // The payload is 24 bytes: the function pointer in the first 8, then the two 64-bit
            // values passed to it, here zero. It is copied in as bytes, because the command buffer
            // is raw memory.
            uint8_t* payload = context->appendCommand(list, pmw::Cmd::CustomDraw, 24);
            ASSERT_NE(payload, nullptr);
            const pmw::CustomDrawFn fn = [](pmw::Context*, uint64_t, uint64_t) { ++callbackRuns; };
            std::memcpy(payload, &fn, sizeof(fn));
            std::memset(payload + 8, 0, 16);
        }
        d.fillRect(0, 0, 40, 40, 0xFF0000FFu);
        pmw::GroupDesc group;
        group.x = 4, group.y = 4, group.w = 20, group.h = 20;
        group.blurRadius = blur;
        group.layerFlags = layerFlags;
        d.beginGroup(group);
        d.fillRect(6, 6, 10, 10, 0xFF00FF00u);
        d.endGroup();
        // Creating and recording the list are left out; only the frame's calls are counted.
        device->clearCalls();
        context->beginFrame(48, 48, 1.0f);
        context->executeList(list);
        context->endFrame();
        context->destroyList(list);
    }
    // Static for the same reason as any callback's state here: a capture-less lambda has no other
    // way to reach it.
    static inline int callbackRuns = 0;
};

// A group's radius has to be greater than 0.5 to be blurred, so 0.5 itself is the last value that
// is not and 0.51 is blurred.
TEST_F(FakeLayers, ABlurRadiusOfHalfAPixelIsNotBlurred) {
    struct Case {
        float radius;
        bool blurred;
    };
    for (const Case c : {Case{0.5f, false}, Case{0.51f, true}, Case{3.0f, true}}) {
        SCOPED_TRACE(c.radius);
        draw(c.radius, 0, false);
        EXPECT_GT(device->count(Op::DrawIndexed), 1u);
        // Blur passes draw without indices and batches with them, so a single Draw call tells that
        // a blur ran.
        EXPECT_EQ(device->count(Op::Draw) > 0, c.blurred);
    }
}

// For a backdrop group the content behind it is drawn an extra time into a layer. A callback in
// that content would run twice in a frame if the capture did not skip it.
TEST_F(FakeLayers, CallbacksDoNotRunWhileABackdropIsCaptured) {
    callbackRuns = 0;
    draw(0.0f, 1, true);
    EXPECT_EQ(callbackRuns, 1); // the main pass only
    // The backdrop pass drew at the layer origin: its scissors are shifted by it.
    bool shifted = false;
    // The layer starts at the group's x of 4, so the frame's scissor from 0 to 48 moves to -4 and
    // 44, and the left edge is clamped to 0.
    for (const gpu::Call& c : device->callsOf(Op::SetScissor))
        shifted = shifted || (c.values[0] == 0 && c.values[2] == 44);
    EXPECT_TRUE(shifted);
}

// ---- Textures ----

TEST_F(FakeRenderer, TextureKindsPickFormatsAndLargerKindsAreRefused) {
    struct Case {
        uint32_t kind;
        bool made;
        gpu::PixelFormat format;
        int64_t pitch;
    };
    // The pitch is the width of 8 times the bytes of a pixel: 8 for one, 16 for two and 32 for
    // four. Kinds from 4 up have no format and give no texture.
    const Case cases[] = {{0, true, gpu::PixelFormat::Alpha8, 8},
                          {1, true, gpu::PixelFormat::RGBA8, 32},
                          {2, true, gpu::PixelFormat::RG8, 16},
                          {3, true, gpu::PixelFormat::RG8, 16},
                          {4, false, {}, 0},
                          {9, false, {}, 0}};
    // Sized for the largest format, four bytes a pixel, so it is long enough for each kind.
    const uint8_t pixels[8 * 8 * 4] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        pmw::ContextTexture record;
        record.width = record.height = 8;
        record.format = c.kind;
        device->clearCalls();
        void* object = renderer->createTexture(&record, pixels);
        EXPECT_EQ(object != nullptr, c.made);
        if (!object) continue;
        const auto made = device->callsOf(Op::CreateTexture);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].values[2], int64_t(c.format));
        EXPECT_EQ(made[0].values[3], c.pitch);
        EXPECT_TRUE(renderer->deleteTexture(object));
    }
    EXPECT_FALSE(renderer->deleteTexture(nullptr));
}

// Boxes are checked before the device is called, so a refused update leaves no call behind. The
// texture is 4 by 4 and the pitch of 16 is one full row.
TEST_F(FakeRenderer, UpdatesReplaceTheWholeTextureOrABoxInsideIt) {
    const uint16_t handle = rgbaTexture();
    const pmw::ContextTexture* record = context->texture(handle);
    const uint8_t pixels[4 * 4 * 4] = {};
    struct Case {
        int32_t x, y, w, h;
        bool accepted;
        int64_t left;
    };
    // The first covers the whole texture and is sent without a box, recorded as -1. The refused
    // ones, in order: x 3 + 2 passes the width of 4, x is negative, the width is 0, and the height
    // of 5 is more than 4.
    const Case cases[] = {{0, 0, 4, 4, true, -1},  {1, 2, 2, 2, true, 1},  {3, 3, 2, 1, false, 0},
                          {-1, 0, 2, 2, false, 0}, {0, 0, 0, 4, false, 0}, {2, 0, 2, 5, false, 0}};
    for (const Case& c : cases) {
        device->clearCalls();
        EXPECT_EQ(renderer->updateTexture(record, c.x, c.y, c.w, c.h, 16, pixels), c.accepted)
            << c.x << "," << c.y;
        const auto updates = device->callsOf(Op::UpdateTexture);
        ASSERT_EQ(updates.size(), c.accepted ? 1u : 0u);
        if (c.accepted) {
            EXPECT_EQ(updates[0].values[0], c.left);
        }
    }
}

// ---- Swap chains and a lost device ----

TEST_F(FakeRenderer, ResizingToTheStoredSizeDoesNothingAndFailuresAreReported) {
    Viewport viewport;
    viewport.width = 40, viewport.height = 30;
    renderer->createSwapChain(&viewport);
    ASSERT_NE(renderer->swapChainOf(&viewport), gpu::kNone);
    renderer->createSwapChain(&viewport); // once only
    EXPECT_EQ(device->count(Op::CreateSwapChain), 1u);

    // The size is compared with the one stored in the viewport, so a window message repeating it
    // costs no resize and keeps the back buffers.
    renderer->platformSetWindowSize(&viewport, 40, 30);
    EXPECT_EQ(device->count(Op::ResizeSwapChain), 0u);
    // The prepared code makes the next resize fail. The attempt is still made once and reported
    // with its code and the size asked for.
    device->nextResizeCode = 0x887A0005;
    renderer->platformSetWindowSize(&viewport, 50, 30);
    EXPECT_EQ(device->count(Op::ResizeSwapChain), 1u);
    ASSERT_EQ(device->output.size(), 1u);
    EXPECT_EQ(device->output[0], "QZR DX11: ResizeBuffers FAILED hr=887A0005 reason=887A0005 size=50x30\n");
    renderer->releaseSwapChain(&viewport);
    // The viewport points at data held by the renderer, so releasing the chain has to clear that
    // pointer too.
    EXPECT_EQ(viewport.target, nullptr);
    EXPECT_EQ(device->liveObjects(RecordingGpuDevice::Kind::SwapChain), 0u);
}

TEST_F(FakeRenderer, ARendererThatGoesForgetsTheViewportsItServed) {
    Viewport viewport;
    viewport.width = viewport.height = 8;
    renderer->createSwapChain(&viewport);
    ASSERT_NE(viewport.target, nullptr);
    // Textures are released through the renderer, so this has to come before it goes; TearDown
    // then finds nothing left to hand back.
    context->releaseAllTextures();
    renderer.reset();
    // A viewport may outlive its renderer. A pointer left in it would lead into freed memory, so
    // the renderer clears it as it goes.
    EXPECT_EQ(viewport.target, nullptr);
}

TEST_F(FakeRenderer, ViewportClearsFollowTransparencyAndTheClearColoursAlpha) {
    struct Case {
        uint32_t flags, clear;
        bool cleared;
        int64_t alpha;
    };
    // A transparent window, flag 0x40, is cleared to alpha 0 whatever the colour's own alpha is.
    // An opaque one is cleared with the colour, unless that colour's alpha is 0, which means no
    // clear at all.
    const Case cases[] = {
        {0x40, 0xFF336699u, true, 0}, {0, 0xFF336699u, true, 255}, {0, 0x00336699u, false, 0}};
    for (const Case& c : cases) {
        Viewport viewport;
        viewport.flags = c.flags;
        viewport.clearColour = c.clear;
        viewport.width = viewport.height = 8;
        renderer->createSwapChain(&viewport);
        // Transparent windows never ask for a composition chain.
        EXPECT_EQ(device->object(renderer->swapChainOf(&viewport))->composition, (c.flags & 0x40) == 0);
        device->clearCalls();
        renderer->renderViewportTarget(&viewport);
        const auto clears = device->callsOf(Op::ClearTarget);
        ASSERT_EQ(clears.size(), c.cleared ? 1u : 0u) << c.flags << " " << c.clear;
        if (c.cleared) {
            EXPECT_EQ(clears[0].values[3], c.alpha);
        }
        renderer->releaseSwapChain(&viewport);
    }
}

// Losing a device takes all its contents with it. The renderer makes it again inside present and
// gets what it can back: chains and targets under their handles, textures by raising the
// generation so that their owners supply them again, and the glyph atlas by marking it dirty.
TEST_F(FakeRenderer, ALostDeviceIsMadeAgainAndTexturesAskedForAgain) {
    Viewport viewport;
    viewport.width = viewport.height = 8;
    renderer->createSwapChain(&viewport);
    const gpu::Handle chain = renderer->swapChainOf(&viewport);
    RenderTargetDesc desc;
    desc.width = desc.height = 16;
    const uint16_t targetHandle = renderer->createRenderTarget(&desc);
    // Kept from before the loss, since only the change by one matters, not the number itself.
    const uint32_t generation = context->textureGeneration;
    ASSERT_EQ(context->repaintRequested, 0);

    // Two codes, because the message gives both: the result of the present itself and the reason
    // the device reports for its removal.
    device->nextPresent = gpu::PresentStatus{gpu::PresentResult::DeviceLost, 0x887A0005, 0x887A0006};
    renderer->present(&viewport, 1);
    EXPECT_EQ(device->count(Op::Recreate), 1u);
    EXPECT_EQ(context->repaintRequested, 1)
        << "what was presented is gone: every viewport is to be drawn again";
    EXPECT_EQ(renderer->deviceRecreations(), 1u);
    ASSERT_FALSE(device->output.empty());
    EXPECT_EQ(device->output.back(), "QZR DX11: Present device lost hr=887A0005 reason=887A0006\n");
    EXPECT_EQ(context->textureGeneration, generation + 1);
    EXPECT_TRUE(context->atlas->isDirty());
    // Handles given out earlier must go on working, because viewports and callers still hold them.
    EXPECT_EQ(renderer->swapChainOf(&viewport), chain);
    EXPECT_EQ(renderer->renderTargetSize(targetHandle).width, 16);

    renderer->present(&viewport, 0); // presents normally again
    EXPECT_EQ(device->count(Op::Recreate), 1u);
    renderer->releaseSwapChain(&viewport);
}

// ---- Render targets and custom shaders ----

TEST_F(FakeRenderer, TargetKindsChooseTheirPixelFormats) {
    struct KindCase {
        int32_t kind;
        gpu::PixelFormat format;
    };
    // Kinds 1 and 2 share a format, so the format alone does not tell a target's kind.
    const KindCase cases[] = {{0, gpu::PixelFormat::R8},
                              {1, gpu::PixelFormat::RGBA8},
                              {2, gpu::PixelFormat::RGBA8},
                              {3, gpu::PixelFormat::RG8},
                              {kFloatTargetKind, gpu::PixelFormat::RGBA16F}};
    for (const KindCase& c : cases) {
        RenderTargetDesc desc;
        desc.width = 4, desc.height = 4, desc.kind = c.kind;
        const uint16_t target = renderer->createRenderTarget(&desc);
        ASSERT_NE(target, 0xFFFF) << c.kind;
        EXPECT_EQ(device->object(device->callsOf(Op::CreateTexture).back().handle)->texture.format, c.format)
            << c.kind;
        renderer->destroyRenderTarget(target);
    }
    // Four channels of two bytes.
    EXPECT_EQ(gpu::bytesPerPixel(gpu::PixelFormat::RGBA16F), 8u);
}

// Target handles are one-based indices into a table, and a freed entry is filled again before the
// table grows, so a handle kept after its target was destroyed may come to name another one.
TEST_F(FakeRenderer, TargetHandlesAreReusedAndBadOnesRefused) {
    RenderTargetDesc desc;
    desc.width = 32, desc.height = 16, desc.kind = 0, desc.textureFlags = 0x56;
    const uint16_t a = renderer->createRenderTarget(&desc), b = renderer->createRenderTarget(&desc);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    const uint16_t texture = renderer->renderTargetTexture(a);
    ASSERT_NE(context->texture(texture), nullptr);
    EXPECT_EQ(context->texture(texture)->width, 32);
    EXPECT_EQ(device->object(device->callsOf(Op::CreateTexture).back().handle)->texture.format,
              gpu::PixelFormat::R8);

    EXPECT_TRUE(renderer->destroyRenderTarget(a));
    EXPECT_FALSE(renderer->destroyRenderTarget(a));
    // The target's context texture goes with it, so texture handles taken from a target end when
    // it does.
    EXPECT_EQ(context->texture(texture), nullptr);
    EXPECT_EQ(renderer->createRenderTarget(&desc), a); // the freed index first
    // 0 and 0xFFFF name no target, and 3 is the first index past the two that exist.
    for (uint16_t bad : {uint16_t(0), uint16_t(0xFFFF), uint16_t(3)}) {
        EXPECT_FALSE(renderer->destroyRenderTarget(bad));
        EXPECT_EQ(renderer->renderTargetTexture(bad), 0xFFFF);
        EXPECT_EQ(renderer->renderTargetSize(bad).width, 0);
        EXPECT_FALSE(renderer->resizeRenderTarget(bad, 4, 4));
    }
    desc.width = 0;
    EXPECT_EQ(renderer->createRenderTarget(&desc), 0xFFFF);
    EXPECT_EQ(renderer->createRenderTarget(nullptr), 0xFFFF);
    // The size is valid again here, so the refusal can only come from the device; no half-made
    // target is returned.
    device->failNextCreation = true;
    desc.width = 8;
    EXPECT_EQ(renderer->createRenderTarget(&desc), 0xFFFF);
}

TEST_F(FakeRenderer, ResizingATargetKeepsItsHandleAndSkipsTheSameSize) {
    RenderTargetDesc desc;
    desc.width = desc.height = 16;
    const uint16_t handle = renderer->createRenderTarget(&desc);
    device->clearCalls();
    // The size it already has counts as success without touching the texture, so a caller may ask
    // on each layout pass.
    EXPECT_TRUE(renderer->resizeRenderTarget(handle, 16, 16));
    EXPECT_EQ(device->count(Op::CreateTexture), 0u);
    EXPECT_FALSE(renderer->resizeRenderTarget(handle, 0, 16));
    device->failNextCreation = true;
    // The new texture is made before the old one is let go, so a failure leaves the target usable
    // at its old size.
    EXPECT_FALSE(renderer->resizeRenderTarget(handle, 20, 20));
    EXPECT_EQ(renderer->renderTargetSize(handle).width, 16); // the old texture stays
    EXPECT_TRUE(renderer->resizeRenderTarget(handle, 20, 24));
    EXPECT_EQ(renderer->renderTargetSize(handle).height, 24);
    // The size is kept in the target and in the context's texture record; a resize has to change
    // both.
    EXPECT_EQ(context->texture(renderer->renderTargetTexture(handle))->height, 24);
}

TEST_F(FakeRenderer, RenderingIntoATargetOfSizeZeroUsesTheTargetsSize) {
    RenderTargetDesc desc;
    desc.width = 24, desc.height = 12;
    const uint16_t handle = renderer->createRenderTarget(&desc);
    const uint16_t list = context->createList(0);
    DrawList d(list);
    d.fillRect(0, 0, 4, 4, 0xFF0000FFu);
    device->clearCalls();
    renderer->renderToTarget(&d, handle, RenderTargetSize{0, 0}, 1.0f, 0);
    // The frame was begun with the target's 24 by 12 in place of the zeros.
    EXPECT_EQ(context->viewportWidth, 24);
    EXPECT_EQ(context->viewportHeight, 12);
    EXPECT_EQ(device->count(Op::ClearTarget), 0u); // colour 0: no clear
    EXPECT_EQ(device->count(Op::DrawIndexed), 1u);
    // Rendering into a target may happen in the middle of other drawing, so the offscreen mark has
    // to be taken back and each saved device state restored.
    EXPECT_FALSE(context->offscreen);
    EXPECT_EQ(device->count(Op::SaveState), device->count(Op::RestoreState));
    context->destroyList(list);
}

TEST_F(FakeRenderer, CustomShadersClampConstantsAndBindAtMostFourLiveTextures) {
    const char* source = "float4 vs(uint id : SV_VertexID) : SV_Position { return 0; }";
    CustomShaderDesc desc;
    desc.source = source;
    desc.sourceLength = std::strlen(source);
    desc.vertexEntry = "vs";
    desc.pixelEntry = "ps";
    desc.textureCount = 6;
    // Constant buffers come in steps of 16 bytes, so 20 are rounded up to 32.
    desc.constantBytes = 20;
    const uint16_t shader = renderer->createCustomShader(&desc);
    ASSERT_EQ(shader, 1);
    const auto programs = device->callsOf(Op::CreateProgram);
    EXPECT_EQ(device->object(programs.back().handle)->pixelTarget, "ps_5_0");
    EXPECT_FALSE(device->object(programs.back().handle)->vertexInput);

    const uint16_t live = rgbaTexture();
    // A live texture, the empty handle and a handle nobody was given, then live ones again: a slot
    // that cannot be filled stays empty and does not shift those after it.
    const uint16_t textures[6] = {live, 0xFFFF, 0x3333, live, live, live};
    uint8_t constants[64];
    for (int i = 0; i < 64; ++i)
        constants[i] = uint8_t(i + 1);
    CustomShaderRun run;
    run.shader = shader;
    run.textures = textures;
    run.textureCount = 6;
    run.constants = constants;
    run.constantBytes = 64; // larger than the 32-byte buffer
    run.vertexCount = 3;
    device->clearCalls();
    renderer->runCustomShader(&run);
    const auto bound = device->callsOf(Op::SetTextures);
    ASSERT_GE(bound.size(), 1u);
    // The count is the smallest of the textures given, those the shader declares and the four
    // slots. The fifth and sixth are left out without failing the run.
    EXPECT_EQ(bound[0].values[0], 4); // min(6, 6, 4)
    EXPECT_NE(bound[0].handle, gpu::kNone);
    EXPECT_EQ(bound[0].values[1], 0); // 0xFFFF stays empty
    EXPECT_EQ(bound[0].values[2], 0); // a dead handle too
    EXPECT_EQ(device->count(Op::SetVertexTextures), 0u) << "the vertex stage reads nothing";
    const auto writes = device->callsOf(Op::WriteBuffer);
    ASSERT_EQ(writes.size(), 1u);
    // The 64 bytes given are cut to the buffer's 32, as a longer write would be refused by the
    // device. Byte i holds i + 1, so the last one kept is 32.
    EXPECT_EQ(writes[0].values[0], 32);
    EXPECT_EQ(device->object(writes[0].handle)->written[31], 32);
    EXPECT_EQ(device->callsOf(Op::Draw).at(0).values[0], 3);

    // A bad output target ends the run without drawing; a shader without constants ignores the data.
    run.target = 7;
    device->clearCalls();
    renderer->runCustomShader(&run);
    EXPECT_EQ(device->count(Op::Draw), 0u);
    // The run is given up after the state may have been saved, so the early way out has to restore
    // it too.
    EXPECT_EQ(device->count(Op::SaveState), device->count(Op::RestoreState));
    desc.constantBytes = 0;
    desc.textureCount = 2;
    const uint16_t plain = renderer->createCustomShader(&desc);
    run.shader = plain;
    run.target = 0;
    device->clearCalls();
    renderer->runCustomShader(&run);
    EXPECT_EQ(device->count(Op::WriteBuffer), 0u);
    // min(6, 2, 4): here the shader's own count is the limit.
    EXPECT_EQ(device->callsOf(Op::SetTextures).at(0).values[0], 2);

    EXPECT_TRUE(renderer->destroyCustomShader(shader));
    EXPECT_FALSE(renderer->destroyCustomShader(shader));
    // As with targets, a freed index is used before a new one.
    EXPECT_EQ(renderer->createCustomShader(&desc), shader); // the freed index first
    device->failNextCreation = true;
    EXPECT_EQ(renderer->createCustomShader(&desc), 0xFFFF);
    // Without source text there is nothing to compile, so this is refused before a program is
    // asked for.
    desc.sourceLength = 0;
    EXPECT_EQ(renderer->createCustomShader(&desc), 0xFFFF);

    // A program whose vertex stage reads its data gets the same textures in that stage, unbound after.
    desc.sourceLength = std::strlen(source);
    desc.bufferVertex = 1;
    const uint16_t reader = renderer->createCustomShader(&desc);
    ASSERT_NE(reader, 0xFFFF);
    run.shader = reader;
    device->clearCalls();
    renderer->runCustomShader(&run);
    const auto vertexBound = device->callsOf(Op::SetVertexTextures);
    // The first call binds and the second unbinds. A texture left bound for reading in the vertex
    // stage would clash with a later pass that renders into it.
    ASSERT_EQ(vertexBound.size(), 2u);
    EXPECT_EQ(vertexBound[0].handle, device->callsOf(Op::SetTextures).at(0).handle);
    EXPECT_EQ(vertexBound[0].values[0], 2);
    EXPECT_EQ(vertexBound[1].handle, gpu::kNone);
}

// Each blend mode reaches the device as its factors; the premultiplied flag wins over the mode.
TEST_F(FakeRenderer, CustomShadersBlendByTheirMode) {
    struct BlendCase {
        uint8_t mode;
        uint8_t premultiplied;
        bool enabled;
        uint8_t factors[4];
    };
    // Replace turns blending off, so its factors are not looked at. The last row sets the
    // premultiplied flag beside the additive mode and gets the premultiplied factors, not 1, 1, 1,
    // 1.
    const BlendCase cases[] = {
        {kCustomBlendReplace, 0, false, {}},
        {kCustomBlendAdd, 0, true, {1, 1, 1, 1}},
        {kCustomBlendMultiply, 0, true, {0, 6, 0, 6}},
        {kCustomBlendAdd, 1, true, {1, 7, 1, 7}},
    };
    const char* source = "float4 vs(uint id : SV_VertexID) : SV_Position { return 0; }";
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(int(c.mode) * 10 + c.premultiplied);
        CustomShaderDesc desc;
        desc.source = source;
        desc.sourceLength = std::strlen(source);
        desc.vertexEntry = "vs";
        desc.pixelEntry = "ps";
        desc.blendMode = c.mode;
        desc.premultipliedBlend = c.premultiplied;
        const uint16_t shader = renderer->createCustomShader(&desc);
        ASSERT_NE(shader, 0xFFFF);
        CustomShaderRun run;
        run.shader = shader;
        run.vertexCount = 3;
        device->clearCalls();
        renderer->runCustomShader(&run);
        const auto set = device->callsOf(Op::SetBlendState);
        // One state per run: each shader's blend differs from what was set before it, so the call
        // is not skipped as already set.
        ASSERT_EQ(set.size(), 1u);
        const gpu::BlendDesc& blend = device->object(set[0].handle)->blend;
        EXPECT_EQ(blend.enabled, c.enabled);
        for (int i = 0; c.enabled && i < 4; ++i)
            EXPECT_EQ(blend.factors[i], c.factors[i]) << i;
        renderer->destroyCustomShader(shader);
    }
}

TEST_F(FakeRenderer, ReportsItsNameToThePlatform) {
    EXPECT_STREQ(renderer->name(), "DX11");
}

TEST_F(FakeRenderer, GpuBuffersAndComputeShadersAreNeverAvailable) {
    EXPECT_EQ(renderer->createGpuBuffer(64), 0xFFFF);
    EXPECT_EQ(renderer->createComputeShader(nullptr), 0xFFFF);
    // No buffer is ever made, so destroying one fails whatever the handle, the failed create's included.
    for (const uint16_t handle : {uint16_t(0), uint16_t(1), uint16_t(0xFFFF)})
        EXPECT_FALSE(renderer->destroyGpuBuffer(handle)) << handle;
    EXPECT_EQ(renderer->capabilities(), 7u);
    EXPECT_FALSE(renderer->isTargetFlipped());
    EXPECT_EQ(renderer->maxTextureSize(), 16384);
}

} // namespace
} // namespace qz
