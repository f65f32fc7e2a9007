// The geometry cache of a retained list: the tessellated meshes of its fills and strokes, kept in list
// space, so that an unchanged drawing is replayed under a new transform instead of tessellated again.
// Owned by the list record; application thread only.
#pragma once

#include "qz/graphics/render/Executor.h"

#include <cstdint>
#include <vector>

namespace pmw {

struct CacheMesh {
    std::vector<float> positions; // list space
    std::vector<uint32_t> colors; // per vertex, or empty when `color` serves all
    std::vector<uint16_t> indices;
    uint32_t color = 0;
};

// One fill or stroke command of the list, in list order.
struct CacheEntry {
    uint16_t firstMesh = 0;
    uint16_t meshCount = 0;
    Cmd command = Cmd::Fill;
    Transform inverse; // of the state matrix when recorded
    // The entry's index range in the retained geometry, once uploaded.
    uint32_t retainedFirstIndex = 0;
    uint32_t retainedIndexCount = 0;
};

struct GeometryCache {
    float scale = 0.0f; // 0: never built
    bool builtInMask = false;
    bool uploaded = false;  // the meshes live only in the retained geometry
    uintptr_t retained = 0; // the renderer's handle, 0 none
    uint32_t retainedBytes = 0;
    std::vector<CacheMesh> meshes;
    uint32_t meshCount = 0;
    std::vector<CacheEntry> entries;
    uint32_t entryCount = 0;
};

// Caches are recorded for lists up to this nesting depth; deeper lists execute without one.
inline constexpr uint32_t kCacheRecordingDepth = 32;

// Decides, at the start of a list's execution, whether its cache is replayed (walk.replaying) or
// rebuilt while the list executes (walk.recording); lists without the cache flag get neither.
void prepareCache(Context& context, uint16_t handle, ListWalk& walk);
void beginCacheEntry(Context& context, GeometryCache& cache, Cmd command);
void endCacheEntry(GeometryCache& cache);
void recordMesh(Context& context, GeometryCache& cache, const MeshBatch& mesh, uint32_t color);
// After a recording: joins the meshes and hands them to the renderer's retained geometry, when it keeps
// geometry and the context draws neither a mask nor offscreen. Tried once per recording.
void offerUpload(Context& context, GeometryCache& cache);
// Emits the cached meshes of the next fill or stroke command under the current state.
void replayDrawCommand(Context& context, ListWalk& walk, Cmd type, const Payload& payload);

} // namespace pmw
