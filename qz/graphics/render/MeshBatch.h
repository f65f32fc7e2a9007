// The triangle batches that strokes and fills hand over, and the sink that receives them.
// A batch points into buffers that are reused as soon as the sink returns.
#pragma once

#include <cstdint>

namespace pmw {

struct MeshBatch {
    const float* positions = nullptr;  // vertexCount pairs (x, y) in pixels
    const uint32_t* colors = nullptr;  // per-vertex 0xAABBGGRR, or null when the paint colour applies
    const float* distances = nullptr;  // per-vertex distance along the path, or null
    const uint16_t* indices = nullptr; // triangle list relative to this batch's first vertex
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0; // a multiple of 3
};

// Called synchronously, in path order, from inside a stroke or fill. The callback must copy what it
// keeps before it returns and must not call back into the stroker that called it.
struct MeshSink {
    void* user = nullptr;
    void (*callback)(void* user, const MeshBatch* batch) = nullptr;
};

} // namespace pmw
