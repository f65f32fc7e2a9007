// Block-wise record pools of the polygon tessellator.
#include "qz/graphics/render/TessellatorPool.h"

#include "qz/graphics/render/TessellatorMemory.h"

#include <cstring>

namespace pmw {
namespace tessellator_pool {

// Free records may be of any size of at least 8 bytes, so the link is copied rather than assigned
// through a cast pointer.
void* readLink(const void* record) {
    void* link;
    std::memcpy(&link, record, sizeof link);
    return link;
}

void writeLink(void* record, void* link) {
    std::memcpy(record, &link, sizeof link);
}

} // namespace tessellator_pool

BucketPool* BucketPool::create(TessellatorMemory* memory, const char* name, uint32_t itemSize,
                               uint32_t itemsPerBlock) {
    auto* pool = static_cast<BucketPool*>(memory->allocate(memory->user, sizeof(BucketPool)));
    if (!pool) return nullptr;
    pool->freeList = nullptr;
    pool->blocks = nullptr;
    pool->itemSize = itemSize < 8 ? 8 : itemSize;
    pool->itemsPerBlock = itemsPerBlock;
    pool->name = name;
    pool->memory = memory;
    if (!pool->grow()) {
        memory->release(memory->user, pool);
        return nullptr;
    }
    return pool;
}

int BucketPool::grow() {
    uint32_t bytes = tessArrayBytes(itemsPerBlock, itemSize);
    if (bytes == 0 || bytes > UINT32_MAX - 8) return 0;
    auto* block = static_cast<unsigned char*>(memory->allocate(memory->user, bytes + 8));
    if (!block) return 0;
    tessellator_pool::writeLink(block, blocks);
    blocks = block;

    // Thread back to front so that the block's first record is taken first and its last one leads
    // to the records that were free before.
    void* next = freeList;
    for (uint32_t i = itemsPerBlock; i-- > 0;) {
        unsigned char* record = block + 8 + static_cast<uint64_t>(i) * itemSize;
        tessellator_pool::writeLink(record, next);
        next = record;
    }
    freeList = next;
    return 1;
}

void* BucketPool::take() {
    if (!freeList && !grow()) return nullptr;
    void* record = freeList;
    freeList = tessellator_pool::readLink(record);
    return record;
}

void BucketPool::give(void* record) {
    tessellator_pool::writeLink(record, freeList);
    freeList = record;
}

void BucketPool::destroy() {
    TessellatorMemory* mem = memory;
    void* block = blocks;
    while (block) {
        void* previous = tessellator_pool::readLink(block);
        mem->release(mem->user, block);
        block = previous;
    }
    mem->release(mem->user, this);
}

} // namespace pmw
