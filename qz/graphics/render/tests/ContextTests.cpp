// The vector-graphics context: configuration, list and texture tables, renderer callbacks and atlas
// texture slots, frame counters, and recovery from allocation failures at every point of a recording.
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/TextureAtlas.h"
#include "qz/graphics/render/tests/ContextTestSupport.h"
#include "qz/text/Font.h"

#include <gtest/gtest.h>

using context_test::ContextFixture;
using context_test::FakeRenderer;
using context_test::TestAllocator;

namespace {

// Starts from toolkitDefaults() and changes two fields to out-of-range values, so the untouched
// fields show the caller's set was taken and the changed ones show the limits.
TEST(ContextCreate, ConfigurationIsCopiedAndClamped) {
    TestAllocator allocator;
    pmw::ContextConfig config = pmw::ContextConfig::toolkitDefaults();
    // Too large for eight bits: cutting 300 to a byte would give 44, whereas the context is
    // expected to hold 255.
    config.layersPerFrame = 300;
    // Below the smallest atlas side, so both dimensions come out as 256.
    config.atlasSide = 16;
    pmw::Context* context = pmw::Context::create(&allocator, &config);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->config.layersPerFrame, 255);
    EXPECT_EQ(context->atlas->width(), 256u);
    EXPECT_EQ(context->atlas->height(), 256u);
    // These two differ from the 64 and 65536 that a null configuration yields, which tells the two
    // sources apart.
    EXPECT_EQ(context->config.paintEntries, 256);
    EXPECT_EQ(context->config.verticesPerBlock, 32768u);
    // Values for a pixel ratio of 1; beginFrame divides them by the ratio it is given.
    EXPECT_EQ(context->tolerance, 0.25f);
    EXPECT_EQ(context->fringe, 1.0f);
    const pmw::ContextState& state = context->state();
    EXPECT_EQ(state.matrix.a, 1.0f);
    EXPECT_EQ(state.miterLimit, 10.0f);
    EXPECT_EQ(state.blend[0], 6u);
    EXPECT_EQ(state.blend[3], 7u);
    // The atlas exists from creation on, but its texture needs renderer callbacks, and none are
    // installed here.
    EXPECT_EQ(context->currentAtlasTexture(), pmw::kNoHandle);
    pmw::Context::destroy(context);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(ContextCreate, WithoutAConfigurationTakesItsOwnSet) {
    TestAllocator allocator;
    pmw::Context* context = pmw::Context::create(&allocator, nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->config.paintEntries, 64);
    EXPECT_EQ(context->config.textureEntries, 16);
    EXPECT_EQ(context->config.verticesPerBlock, 65536u);
    EXPECT_EQ(context->config.maxExecutionDepth, 16u);
    pmw::Context::destroy(context);
    // A null allocator is refused with a null context, while a null configuration is accepted.
    EXPECT_EQ(pmw::Context::create(nullptr, nullptr), nullptr);
}

// A probe run counts the allocating calls of one create and destroy, then each of them is failed
// in turn on a fresh allocator. Frees do not raise the count, because the allocator returns before
// counting when the size is zero.
TEST(ContextCreate, EveryFailedAllocationLeavesNothingBehind) {
    TestAllocator probe;
    pmw::Context::destroy(pmw::Context::create(&probe, nullptr));
    const uint64_t total = probe.calls();
    ASSERT_GT(total, 3u);
    for (uint64_t k = 1; k <= total; ++k) {
        TestAllocator allocator;
        allocator.failAt(k);
        pmw::Context* context = pmw::Context::create(&allocator, nullptr);
        // The result is passed on unchecked, so destroy has to accept null as well as a context.
        pmw::Context::destroy(context);
        EXPECT_EQ(allocator.liveBlocks(), 0u) << "failing call " << k;
    }
}

using ContextLists = ContextFixture;

TEST_F(ContextLists, TableFullAnswersNoHandle) {
    std::vector<uint16_t> handles;
    for (;;) {
        const uint16_t h = context->createList(0);
        if (h == pmw::kNoHandle) break;
        handles.push_back(h);
    }
    EXPECT_EQ(handles.size() + 1, size_t(context->config.listEntries)); // the fixture holds one
    context->destroyList(handles.back());
    EXPECT_NE(context->createList(0), pmw::kNoHandle);
}

TEST_F(ContextLists, ClearKeepsCapacityAndDestroyFreesTheHandle) {
    // The DrawList is given only a handle; it finds the context through the thread's render
    // context, which the fixture has installed.
    qz::DrawList d(list);
    for (int i = 0; i < 40; ++i)
        d.fillRect(0, 0, 1, 1, 0);
    d.linearGradient(0, 0, 1, 1, 0, 0);
    // The mask and the group stay open, so clearList has to reset a list that is in the middle of
    // a recording.
    d.beginMask(0);
    d.beginGroup(pmw::GroupDesc());
    // Read before the clear, since the point is that the command buffer keeps its size while
    // commandUsed drops to 0.
    const uint32_t capacity = context->list(list)->commandCapacity;
    context->clearList(list);
    const pmw::DrawListRecord* record = context->list(list);
    EXPECT_EQ(record->commandUsed, 0u);
    EXPECT_EQ(record->commandCapacity, capacity);
    EXPECT_EQ(record->paintCounter, 0);
    EXPECT_EQ(record->usesMasks, 0);
    EXPECT_EQ(record->openGroup, -1);
    context->destroyList(list);
    EXPECT_EQ(context->list(list), nullptr);
    context->destroyList(list); // twice: nothing
    d.fillRect(0, 0, 1, 1, 0);  // a dead list records nothing
    // The fixture's member would otherwise keep the handle of a destroyed list.
    list = context->createList(0);
}

using ContextTextures = ContextFixture;

TEST_F(ContextTextures, CreateUpdateAndRelease) {
    context->setRendererCallbacks(renderer.callbacks());
    // Taken after the callbacks are installed, because installing them already creates the first
    // atlas texture.
    const int createdBefore = renderer.created;
    const uint8_t pixels[4 * 4 * 4] = {1, 2, 3, 4};
    const uint16_t texture = context->createTexture(4, 4, 0x56, 1, pixels);
    ASSERT_NE(texture, pmw::kNoHandle);
    EXPECT_EQ(renderer.created, createdBefore + 1);
    const pmw::ContextTexture* record = context->texture(texture);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->owned, 1);
    EXPECT_EQ(record->flags, 0x56u);
    auto* fake = static_cast<context_test::FakeTexture*>(record->object);
    EXPECT_EQ(fake->pixels[2], 3);

    const uint8_t patch[2 * 4] = {9, 9, 9, 9, 8, 8, 8, 8};
    EXPECT_TRUE(context->updateTexture(texture, 1, 2, 2, 1, patch));
    // The pitch is a full texture row, 4 texels of 4 bytes, not the 8 bytes of the patch. The
    // patch has one row, so the fake copies 2 * 4 bytes and reads no further.
    EXPECT_EQ(renderer.updates.back().pitch, 16);
    // Texel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36 and its right neighbour at 40, so the 9s
    // and 8s land side by side.
    EXPECT_EQ(fake->pixels[(2 * 4 + 1) * 4], 9);
    EXPECT_EQ(fake->pixels[(2 * 4 + 2) * 4], 8);
    struct Bad {
        int32_t x, y, w, h;
    };
    // In order: columns 3 and 4 of a texture whose last column is 3, an empty width, a negative
    // start, and a row just past the last one.
    for (const Bad& b : {Bad{3, 0, 2, 1}, Bad{0, 0, 0, 1}, Bad{-1, 0, 1, 1}, Bad{0, 4, 1, 1}})
        EXPECT_FALSE(context->updateTexture(texture, b.x, b.y, b.w, b.h, patch));

    EXPECT_EQ(context->textureSize(texture).width, 4);
    // kNoHandle answers 0xFFFF, while a handle that was released answers 0, as checked below.
    EXPECT_EQ(context->textureSize(pmw::kNoHandle).width, 0xFFFF);
    context->releaseTexture(texture);
    // The fake texture is already freed here; the pointer serves only as a map key and must not be
    // dereferenced.
    EXPECT_EQ(renderer.textures.count(fake), 0u);
    EXPECT_EQ(context->texture(texture), nullptr);
    EXPECT_EQ(context->textureSize(texture).width, 0);
    // Neither kNoHandle nor a second release of the same handle may reach the delete callback.
    const int deleted = renderer.deleted;
    context->releaseTexture(pmw::kNoHandle);
    context->releaseTexture(texture);
    EXPECT_EQ(renderer.deleted, deleted);
}

TEST_F(ContextTextures, FullTableCallsNoCallback) {
    context->setRendererCallbacks(renderer.callbacks());
    // The atlas texture holds an entry of the same table, so with 16 entries this loop makes 15
    // textures before it stops.
    while (context->createTexture(1, 1, 0, 1, nullptr) != pmw::kNoHandle) {
    }
    const int created = renderer.created;
    EXPECT_EQ(context->createTexture(1, 1, 0, 1, nullptr), pmw::kNoHandle);
    // Wrapped textures draw on the same handles as created ones, so a full table refuses both.
    EXPECT_EQ(context->wrapTexture(0, 1, nullptr), pmw::kNoHandle);
    EXPECT_EQ(renderer.created, created);
    EXPECT_EQ(context->textureHandles.count(), context->config.textureEntries);
}

TEST_F(ContextTextures, WrappedTexturesAreNotOwned) {
    context->setRendererCallbacks(renderer.callbacks());
    // Only the address matters. Were it handed to the delete callback, the count below would rise
    // by 3 instead of 2.
    int object = 0;
    const uint16_t wrapped = context->wrapTexture(0x56, 1, &object);
    EXPECT_EQ(context->textureSize(wrapped).width, 0xFFFF);
    EXPECT_EQ(context->texture(wrapped)->owned, 0);
    const uint16_t owned = context->createTexture(2, 2, 0, 1, nullptr);
    const int deleted = renderer.deleted;
    context->releaseAllTextures();
    // The atlas texture and the owned one go; the wrapped one is its creator's.
    EXPECT_EQ(renderer.deleted, deleted + 2);
    EXPECT_EQ(renderer.releases, 1);
    EXPECT_EQ(context->texture(owned), nullptr);
    EXPECT_NE(context->texture(wrapped), nullptr);
    // The callback table is emptied as well, so releasing the wrapped texture afterwards works
    // without a renderer.
    EXPECT_EQ(context->callbacks.createTexture, nullptr);
    context->releaseTexture(wrapped);
}

TEST_F(ContextTextures, CreateCallbackMayFail) {
    // Set before the callbacks are installed, so the atlas texture fails too and no object exists
    // that could be deleted.
    renderer.failCreate = true;
    context->setRendererCallbacks(renderer.callbacks());
    const uint16_t texture = context->createTexture(2, 2, 0, 1, nullptr);
    // A failed callback does not cost the handle: the record stays valid with a null object, and
    // releasing it skips the delete callback.
    ASSERT_NE(texture, pmw::kNoHandle);
    EXPECT_EQ(context->texture(texture)->object, nullptr);
    context->releaseTexture(texture);
    EXPECT_EQ(renderer.deleted, 0);
}

TEST_F(ContextTextures, FailedRecordGrowthGivesTheHandleBack) {
    context->setRendererCallbacks(renderer.callbacks());
    const uint32_t records = context->textureRecordCount;
    // Fill the records the table already has, so that the next texture needs growth.
    std::vector<uint16_t> made;
    while (context->textureHandles.count() < records)
        made.push_back(context->createTexture(1, 1, 0, 1, nullptr));
    const int created = renderer.created;
    // Every allocating call from the next one on fails, so the second attempt below meets the same
    // failure as the first.
    allocator.failFrom(allocator.calls() + 1);
    EXPECT_EQ(context->createTexture(1, 1, 0, 1, nullptr), pmw::kNoHandle);
    EXPECT_EQ(context->wrapTexture(0, 1, nullptr), pmw::kNoHandle);
    // Growth has to succeed before the renderer is asked for a texture; otherwise a failure would
    // leave an object that no record refers to.
    EXPECT_EQ(renderer.created, created);
    // Equal to the count before the attempts, so neither failed call kept a handle.
    EXPECT_EQ(context->textureHandles.count(), records);
    allocator.succeed();
    EXPECT_NE(context->createTexture(1, 1, 0, 1, nullptr), pmw::kNoHandle);
    EXPECT_GE(context->textureRecordCount, records + 4);
}

using ContextAtlasSlots = ContextFixture;

TEST_F(ContextAtlasSlots, CallbacksCreateTheFirstAtlasTextureAndUploadTheWhiteTexel) {
    renderer.maxSize = 1024;
    context->setRendererCallbacks(renderer.callbacks());
    const uint16_t slot = context->currentAtlasTexture();
    ASSERT_NE(slot, pmw::kNoHandle);
    EXPECT_EQ(context->textureSize(slot).width, 256);
    EXPECT_EQ(context->texture(slot)->flags, 166u);
    // The centre of the first texel in a 256-wide atlas; sampling there stays clear of the
    // neighbouring texel.
    EXPECT_EQ(context->whiteTexelU, 0.5f / 256);
    // Nothing was drawn, yet ending the frame still uploads the changed part of the atlas.
    context->endFrame();
    ASSERT_FALSE(renderer.updates.empty());
    auto* fake = static_cast<context_test::FakeTexture*>(context->texture(slot)->object);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fake->pixels[i], 0xFF);
    EXPECT_EQ(renderer.updates.back().pitch, 256 * 4);
    EXPECT_FALSE(context->atlas->isDirty());
    // A 1024 limit stops growth there.
    while (context->atlas->canGrow())
        ASSERT_TRUE(context->atlas->grow());
    EXPECT_EQ(context->atlas->width(), 1024u);
}

TEST_F(ContextAtlasSlots, GrownAtlasGetsANewTextureAndKeepsItsPixels) {
    context->setRendererCallbacks(renderer.callbacks());
    context->endFrame();
    const qz::TextureAtlas::Placement p = context->atlas->add(2, 2, 0, qz::TextureAtlas::kKept, 0);
    const uint32_t red[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
    context->atlas->upload(p.handle, 8, red, 2, false);
    const size_t texturesBefore = renderer.textures.size();
    ASSERT_TRUE(context->atlas->grow());
    // Sampled after grow(), so the one release is expected from resetCounters() or
    // currentAtlasTexture(), not from growing itself.
    const int deleted = renderer.deleted;
    context->resetCounters();
    const uint16_t after = context->currentAtlasTexture();
    // Counted, not compared by address: the heap may hand the larger texture the smaller one's address.
    EXPECT_EQ(renderer.deleted, deleted + 1) << "the smaller texture is released";
    // One texture went and one came, so the total is unchanged.
    EXPECT_EQ(renderer.textures.size(), texturesBefore);
    EXPECT_EQ(context->textureSize(after).height, 512);
    // This growth doubled only the height, so the V coordinate is halved; the row stride used
    // below is still 256 texels.
    EXPECT_EQ(context->whiteTexelV, 0.5f / 512);
    context->endFrame();
    auto* fake = static_cast<context_test::FakeTexture*>(context->texture(after)->object);
    uint32_t pixel = 0;
    // The red block was placed before the growth, so finding it here shows that the old contents
    // were carried into the new texture.
    std::memcpy(&pixel, &fake->pixels[(size_t(p.y) * 256 + p.x) * 4], 4);
    EXPECT_EQ(pixel, 0xFF0000FFu);
}

TEST_F(ContextAtlasSlots, FramesCountAndResetPerFrameCounters) {
    context->setRendererCallbacks(renderer.callbacks());
    context->beginFrame(200, 100, 2.0f);
    // With a ratio of 2, 0.25 becomes 0.125 and the fringe of 1 becomes 0.5. The scissor keeps the
    // 200 passed in and is not scaled.
    EXPECT_EQ(context->tolerance, 0.125f);
    EXPECT_EQ(context->fringe, 0.5f);
    EXPECT_EQ(context->state().scissorW, 200.0f);
    EXPECT_EQ(context->state().blend[2], 1u);
    // Set by hand, since endFrame calls the render callback only when there are batches.
    context->batchCount = 3;
    context->stats.counters[pmw::kStatTriangles] = 77;
    context->endFrame();
    EXPECT_EQ(renderer.renders, 1);
    EXPECT_EQ(context->batchCount, 0u);
    const uint32_t recorded = context->stats.counters[pmw::kStatCommandBytesRecorded];
    context->resetCounters();
    // The finished frame's numbers become readable through lastFrameStats() once resetCounters()
    // has run; the 3 comes from batchCount as it stood at endFrame.
    EXPECT_EQ(context->lastFrameStats().counters[pmw::kStatBatches], 3u);
    EXPECT_EQ(context->lastFrameStats().counters[pmw::kStatTriangles], 77u);
    EXPECT_EQ(context->stats.counters[pmw::kStatBatches], 0u);
    EXPECT_EQ(context->stats.counters[pmw::kStatTriangles], 0u);
    // Unlike the batch and triangle counters, the recorded command bytes survive the reset.
    EXPECT_EQ(context->stats.counters[pmw::kStatCommandBytesRecorded], recorded);
    EXPECT_EQ(context->framesEnded, 1u);
    context->endFrame(); // no batches: no render
    EXPECT_EQ(renderer.renders, 1);
    context->beginFrame(10, 10, 0.0f);
    // A ratio of 0 is replaced by 1, which keeps the tolerance and fringe divisions finite.
    EXPECT_EQ(context->pixelRatio, 1.0f);
}

// A recording that touches every growing buffer: commands, the data area, kept fonts, groups.
void recordScript(uint16_t list, qz::Font& font) {
    qz::DrawList d(list);
    const pmw::GlyphPlacement glyphs[3] = {{0, 1, 0}, {5, 2, 0}, {10, 3, 0}};
    const float positions[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    // Two triangles over the unit square's four corners, sharing the edge from 0 to 2.
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    d.save();
    d.beginGroup(pmw::GroupDesc());
    for (int i = 0; i < 30; ++i) {
        d.beginPath();
        d.roundedRect(float(i), 0, 10, 10, 2);
        d.fill(0xFF00FF00u, 0);
        // The list holds references to the font until it is cleared, so the font must outlive the
        // recording.
        d.drawGlyphs(float(i), 20, &font, glyphs, 3, 0xFFFFFFFFu);
    }
    d.drawMesh(positions, positions, 4, nullptr, 0, quad, 6, 0xFFFF);
    d.linearGradient(0, 0, 10, 0, 1, 2);
    d.endGroup();
    d.restore();
}

// A clean run supplies the reference text and the number of allocations. Each later run fails one
// allocation during the script, clears the list and records again, and the second recording must
// print the same text.
TEST(ContextFailures, EveryFailingAllocationOfARecordingIsSurvived) {
    // Shared by all runs, so a reference left behind by one would show up in the next.
    qz::Font font;
    std::string reference;
    uint64_t total = 0;
    {
        TestAllocator allocator;
        pmw::Context* context = pmw::Context::create(&allocator, nullptr);
        qz::setThreadRenderContext(context);
        // Taken before createList, so total also includes that call's allocations and is never
        // smaller than the script's own number.
        const uint64_t start = allocator.calls();
        const uint16_t list = context->createList(0);
        recordScript(list, font);
        total = allocator.calls() - start;
        reference = pmw::printCommands(*context, list);
        qz::DrawList(list).clear();
        qz::setThreadRenderContext(nullptr);
        pmw::Context::destroy(context);
    }
    ASSERT_GT(total, 2u);
    for (uint64_t k = 1; k <= total; ++k) {
        SCOPED_TRACE(k);
        TestAllocator allocator;
        pmw::Context* context = pmw::Context::create(&allocator, nullptr);
        ASSERT_NE(context, nullptr);
        qz::setThreadRenderContext(context);
        const uint16_t list = context->createList(0);
        allocator.failAt(allocator.calls() + k);
        recordScript(list, font);
        // Lifted before the second recording, so a k that the first one did not reach cannot fail
        // a call there.
        allocator.succeed();
        qz::DrawList d(list);
        d.clear();
        // Even a recording cut short has to give back every font reference when it is cleared.
        EXPECT_EQ(font.refCount(), 0);
        recordScript(list, font);
        EXPECT_EQ(pmw::printCommands(*context, list), reference);
        EXPECT_EQ(context->list(list)->openGroup, -1);
        d.clear();
        // Uninstalled before destruction, so the thread is not left pointing at a dead context.
        qz::setThreadRenderContext(nullptr);
        pmw::Context::destroy(context);
        EXPECT_EQ(allocator.liveBlocks(), 0u);
    }
}

} // namespace
