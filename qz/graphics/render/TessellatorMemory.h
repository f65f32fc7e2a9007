// The memory record through which the polygon tessellator and all its pools, queues and output
// arrays take and give back memory, and the heap-backed callbacks used when the caller gives none.
#pragma once

#include <cstdint>

namespace pmw {

struct TessellatorMemory {
    // Obtains size bytes, or answers null.
    void* (*allocate)(void* user, uint32_t size);
    // Grows a block keeping its contents, or answers null (the old block then stays valid). May be
    // null: whatever would need it then cannot grow.
    void* (*reallocate)(void* user, void* pointer, uint32_t size);
    // Gives a block back; never called with null.
    void (*release)(void* user, void* pointer);
    void* user;
    // Records per block of the pools; 0 selects the default, and every count is clamped to 16..4096
    // (the clamped value is written back) when its pool is created.
    int32_t edgesPerBlock;
    int32_t verticesPerBlock;
    int32_t facesPerBlock;
    int32_t nodesPerBlock;
    int32_t regionsPerBlock;
    // Room in the vertex queue for crossing vertices beyond those of the input; below 8 counts as 8.
    int32_t queueReserve;
};

void* tessDefaultAllocate(void* user, uint32_t size);
void* tessDefaultReallocate(void* user, void* pointer, uint32_t size);
void tessDefaultRelease(void* user, void* pointer);

// Clamps a per-block count to the range every pool accepts.
int32_t clampItemsPerBlock(int32_t count);

// Size in bytes of count items of itemSize bytes, or 0 when it does not fit the 32-bit size that
// the callbacks take (callers treat 0 as a failed allocation).
uint32_t tessArrayBytes(uint64_t count, uint64_t itemSize);

} // namespace pmw
