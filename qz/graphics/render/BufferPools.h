// The pools that vertex arrays and index buffers are recycled through. A frame's arrays go to the
// renderer when its batches are drawn; the renderer hands each one back once it has copied it, from
// whichever thread it likes, so the pools are the one part of the context behind a mutex.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace pmw {

// Array pointers, each aligned to 16; bit 0 set marks an array that is free for the taking, null an
// entry that has none yet.
struct ArrayPool {
    std::vector<uintptr_t> entries;
};

struct IndexBufferSlot {
    uint16_t* items = nullptr;
    uint32_t capacity = 0;
    uint32_t used = 0; // 0: free for the next frame
};

struct BufferPools {
    std::mutex mutex;
    ArrayPool vec2;   // positions and texture coordinates, 8 bytes per vertex
    ArrayPool colors; // 4 bytes per vertex
    ArrayPool extra;  // 4 bytes per vertex
    std::vector<IndexBufferSlot> indexBuffers;
};

} // namespace pmw
