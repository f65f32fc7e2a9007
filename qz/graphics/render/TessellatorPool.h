// Pools of fixed-size records for the polygon tessellator: memory is taken a block at a time from
// the tessellator's memory record and single records are never handed back to it.
#pragma once

#include <cstdint>

namespace pmw {

struct TessellatorMemory;

struct BucketPool {
    void* freeList; // first free record; each free record holds the next one in its first 8 bytes
    void* blocks;   // newest block; each block starts with a pointer to the block before it
    uint32_t itemSize;
    uint32_t itemsPerBlock;
    const char* name; // kept for inspection only
    TessellatorMemory* memory;

    // Answers null when the pool record or its first block cannot be had.
    static BucketPool* create(TessellatorMemory* memory, const char* name, uint32_t itemSize,
                              uint32_t itemsPerBlock);
    // Answers null when the pool is empty and cannot grow; the pool stays usable.
    void* take();
    void give(void* record);
    // Adds one block of records to the free list; 0 when the block cannot be had.
    int grow();
    // Releases every block and the pool record.
    void destroy();
};

} // namespace pmw
