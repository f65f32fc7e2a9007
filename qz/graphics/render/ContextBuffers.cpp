// The context's buffer pools: vertex arrays and index buffers taken for a frame's geometry, handed to
// the renderer with its batches and given back by it, so that a warm frame allocates nothing.
#include "qz/graphics/render/Context.h"

#include <algorithm>

namespace pmw {
namespace {

// Hands out fixed-size vertex arrays and growable 16-bit index buffers to the frame being built
// and takes them back for reuse. openVertexBlock and reserveIndexRoom draw from the pools,
// handOverFrameBuffers marks what the renderer now holds, and recycleFrameBuffers ends the frame's
// use of it. Memory comes back by pointer, so a release searches the pool for the matching
// address. Pool state is guarded by pools.mutex, which is not recursive: code holding it must not
// call another method that locks it.
constexpr uint32_t kArrayAlignment = 16;
// Blocks aligned to 16 bytes have bit 0 clear, so that bit can mark a pool entry as free. An entry
// of 0 is a place with no array.
constexpr uintptr_t kFreeMark = 1;
constexpr uint32_t kPoolGrowth = 8;
constexpr uint32_t kBlockGrowth = 4;
constexpr uint32_t kFirstIndexCapacity = 32;

} // namespace

// Reuses the first free array, else allocates one. A reused array is not checked against `bytes`,
// so one pool must be asked for one size only; the callers here derive it from
// config.verticesPerBlock.
void* Context::takeArray(ArrayPool& pool, uint64_t bytes) {
    std::lock_guard<std::mutex> lock(pools.mutex);
    for (uintptr_t& entry : pool.entries)
        if (entry & kFreeMark) {
            entry &= ~kFreeMark;
            return reinterpret_cast<void*>(entry);
        }
    auto empty = std::find(pool.entries.begin(), pool.entries.end(), uintptr_t(0));
    if (empty == pool.entries.end()) {
        pool.entries.resize(pool.entries.size() + kPoolGrowth, 0);
        // The resize may have moved the entries, so the iterator is taken again, at the first of
        // the new places.
        empty = pool.entries.end() - kPoolGrowth;
    }
    void* array = allocator->realloc(nullptr, size_t(bytes), kArrayAlignment, nullptr, 0);
    if (!array) return nullptr;
    *empty = reinterpret_cast<uintptr_t>(array);
    stats.counters[kStatVertexMemory] += uint32_t(bytes);
    return array;
}

void Context::releaseArray(ArrayPool& pool, const void* array) {
    if (!array) return;
    std::lock_guard<std::mutex> lock(pools.mutex);
    const uintptr_t key = reinterpret_cast<uintptr_t>(array);
    // Entries in use hold the plain address, so an array that is already free carries the mark and
    // no longer matches: a second release changes nothing.
    for (uintptr_t& entry : pool.entries)
        if (entry == key) {
            entry |= kFreeMark;
            return;
        }
}

void Context::releaseVec2Array(const float* array) {
    releaseArray(pools.vec2, array);
}
void Context::releaseColorArray(const uint32_t* array) {
    releaseArray(pools.colors, array);
}
void Context::releaseExtraArray(const float* array) {
    releaseArray(pools.extra, array);
}

void Context::releaseIndexBuffer(const uint16_t* buffer) {
    if (!buffer) return;
    std::lock_guard<std::mutex> lock(pools.mutex);
    for (IndexBufferSlot& slot : pools.indexBuffers)
        if (slot.items == buffer) {
            slot.used = 0;
            return;
        }
}

VertexBlock* Context::openVertexBlock() {
    const uint64_t perBlock = config.verticesPerBlock;
    // Two floats per vertex make 8 bytes: with 65536 vertices each of these arrays takes 524288
    // bytes and its length below is 131072 floats.
    auto* positions = static_cast<float*>(takeArray(pools.vec2, perBlock * 8));
    auto* uvs = static_cast<float*>(takeArray(pools.vec2, perBlock * 8));
    auto* colors = static_cast<uint32_t*>(takeArray(pools.colors, perBlock * 4));
    // The release methods ignore null, so whichever arrays were obtained go back to their pools.
    if (!positions || !uvs || !colors) {
        releaseVec2Array(positions);
        releaseVec2Array(uvs);
        releaseColorArray(colors);
        return nullptr;
    }
    FrameGeometry& g = frame;
    // Growing may move the blocks, so a block pointer from an earlier call should not be kept
    // across this one.
    if (g.blocks.size() <= g.blockCount) g.blocks.resize(g.blockCount + kBlockGrowth);
    VertexBlock& block = g.blocks[g.blockCount++];
    block = VertexBlock();
    block.positions = {positions, uint32_t(perBlock * 2)};
    block.uvs = {uvs, uint32_t(perBlock * 2)};
    block.colors = {colors, uint32_t(perBlock)};
    return &block;
}

bool Context::addExtraArray(VertexBlock& block) {
    if (block.hasExtra) return true;
    auto* extra = static_cast<float*>(takeArray(pools.extra, uint64_t(config.verticesPerBlock) * 4));
    if (!extra) return false;
    block.extra = {extra, config.verticesPerBlock};
    block.hasExtra = true;
    return true;
}

bool Context::takeIndexBuffer() {
    std::lock_guard<std::mutex> lock(pools.mutex);
    auto& slots = pools.indexBuffers;
    auto found =
        std::find_if(slots.begin(), slots.end(), [](const IndexBufferSlot& s) { return s.used == 0; });
    if (found == slots.end()) {
        slots.emplace_back();
        found = slots.end() - 1;
    }
    // Any value but 0 keeps the slot from being taken again.
    found->used = 1; // taken; the count is set when the frame is drawn
    frame.indexBuffer = uint32_t(found - slots.begin());
    frame.indices = {found->items, found->capacity};
    return true;
}

bool Context::reserveIndexRoom(uint32_t count) {
    FrameGeometry& g = frame;
    if (g.indexBuffer == UINT32_MAX && !takeIndexBuffer()) return false;
    const uint64_t needed = uint64_t(g.indexCount) + count;
    if (needed <= g.indices.length) return true;
    // Grows by half, but at least to what is needed: 6 indices on an empty buffer give 32, and 6
    // more on a full 32 give max(38, 48) = 48.
    const uint64_t grown = std::max<uint64_t>(needed, g.indices.length ? uint64_t(g.indices.length) * 3 / 2
                                                                       : kFirstIndexCapacity);
    // Keeps the size in bytes, two per index, within 32 bits.
    if (grown > UINT32_MAX / 2) return false;
    void* bigger = allocator->realloc(g.indices.items, size_t(grown) * 2, kArrayAlignment, nullptr, 0);
    if (!bigger) return false;
    stats.counters[kStatIndexMemory] += uint32_t(grown - g.indices.length) * 2;
    g.indices = {static_cast<uint16_t*>(bigger), uint32_t(grown)};
    std::lock_guard<std::mutex> lock(pools.mutex);
    IndexBufferSlot& slot = pools.indexBuffers[g.indexBuffer];
    // The buffer may have moved. The slot must follow it, because releaseIndexBuffer finds the
    // slot by this address and freeBufferPools frees through it.
    slot.items = g.indices.items;
    slot.capacity = g.indices.length;
    return true;
}

void releaseDrawnBuffers(Context& context) {
    const FrameGeometry& g = context.frame;
    for (uint32_t i = 0; i < g.blockCount; ++i) {
        const VertexBlock& block = g.blocks[i];
        context.releaseVec2Array(block.positions.items);
        context.releaseVec2Array(block.uvs.items);
        context.releaseColorArray(block.colors.items);
        if (block.hasExtra) context.releaseExtraArray(block.extra.items);
    }
    context.releaseIndexBuffer(g.indices.items);
}

void Context::recycleFrameBuffers() {
    FrameGeometry& g = frame;
    // Handed over, they come back from the renderer once it has copied them.
    if (!g.handedOver) {
        // Runs before the blocks are cleared, as it reads their pointers, and before the lock
        // below, as each release takes the same mutex.
        releaseDrawnBuffers(*this);
        if (g.indexBuffer != UINT32_MAX) {
            std::lock_guard<std::mutex> lock(pools.mutex);
            pools.indexBuffers[g.indexBuffer].used = 0; // also when it never grew storage
        }
    }
    for (uint32_t i = 0; i < g.blockCount; ++i)
        g.blocks[i] = VertexBlock();
    g.blockCount = 0;
    g.indices = {};
    g.indexBuffer = UINT32_MAX;
    g.indexCount = 0;
    g.handedOver = false;
}

void Context::handOverFrameBuffers() {
    FrameGeometry& g = frame;
    g.handedOver = true;
    if (g.indexBuffer == UINT32_MAX) return;
    std::lock_guard<std::mutex> lock(pools.mutex);
    // At least 1, because 0 means free and a frame may hand over no indices. This has to precede
    // the render callback: set afterwards, it would undo a release made during the callback.
    pools.indexBuffers[g.indexBuffer].used = std::max<uint32_t>(g.indexCount, 1);
}

void Context::freeBufferPools() {
    std::lock_guard<std::mutex> lock(pools.mutex);
    for (ArrayPool* pool : {&pools.vec2, &pools.colors, &pools.extra}) {
        // Frees arrays in use as well as free ones, so nobody may still be reading them. The mark
        // is stripped to get the real address back.
        for (uintptr_t entry : pool->entries)
            if (entry)
                allocator->realloc(reinterpret_cast<void*>(entry & ~kFreeMark), 0, kArrayAlignment, nullptr,
                                   0);
        pool->entries.clear();
    }
    for (IndexBufferSlot& slot : pools.indexBuffers)
        if (slot.items) allocator->realloc(slot.items, 0, kArrayAlignment, nullptr, 0);
    pools.indexBuffers.clear();
    frame.blocks.clear();
    frame.blockCount = 0;
    frame.indices = {};
    frame.indexBuffer = UINT32_MAX;
}

} // namespace pmw
