// Recording and replay of geometry caches.
#include "qz/graphics/render/GeometryCache.h"

#include <algorithm>
#include <cmath>

namespace pmw {
namespace {

// Gives the retained geometry back to the renderer. A cache whose meshes went with it has nothing left
// to replay and is built again at its next execution.
void releaseRetained(Context* context, GeometryCache* cache, uint16_t list) {
    if (!cache->retained) return;
    // The renderer's callback is optional, but the bookkeeping below runs either way, so the cache
    // never keeps a handle it has already given up.
    if (context->callbacks.releaseRetainedGeometry)
        context->callbacks.releaseRetainedGeometry(context->callbacks.user, cache->retained, list);
    uint32_t& alive = context->stats.counters[kStatRetainedBytesAlive];
    // Clamped so the unsigned counter stops at zero: with 100 bytes alive and 150 to release it
    // becomes 0 instead of wrapping to a huge value.
    alive -= std::min(alive, cache->retainedBytes);
    cache->retained = 0;
    cache->retainedBytes = 0;
    if (cache->uploaded) {
        cache->uploaded = false;
        // A scale of zero marks the cache as unbuilt, which makes needsRebuild ask for a rebuild.
        cache->scale = 0.0f;
        cache->meshCount = 0;
        cache->entryCount = 0;
    }
}

void freeCache(Context* context, GeometryCache* cache) {
    // Release comes first because it reads the handle and byte count out of the cache that is
    // deleted next.
    releaseRetained(context, cache, kNoHandle);
    delete cache;
}

// Under a mask or offscreen the retained copy is not used, and replay has to emit the recorded
// meshes instead.
bool drawsFromRetained(const Context& context, const GeometryCache& cache) {
    return cache.retained && !context.frame.maskMode && !context.offscreen;
}

// Decides whether the cached meshes can serve this execution. forScale is true only when scale is
// the reason, including a cache never built; prepareCache may postpone only those rebuilds.
bool needsRebuild(const Context& context, const GeometryCache& cache, float scale, bool& forScale) {
    forScale = false;
    const bool inMask = context.frame.maskMode;
    if (cache.builtInMask && !inMask) return true;
    // An uploaded cache has dropped its meshes, and here its retained geometry may not be drawn,
    // so nothing would be left to replay.
    if ((inMask || context.offscreen) && cache.uploaded) return true;
    if (cache.scale == 0.0f) {
        forScale = true;
        return true;
    }
    // A ratio below 1 would make the test fail even at an unchanged scale and rebuild at every
    // execution. With ratio 2 and a cache built at scale 1, scales from 0.5 to 2 are kept.
    const float ratio = std::max(context.config.cacheScaleRatio, 1.0f);
    if (scale > cache.scale * ratio || scale * ratio < cache.scale) {
        forScale = true;
        return true;
    }
    return false;
}

} // namespace

// Chooses how the list's draw commands run: replaying set, recording set, or neither, in which
// case this call assigns no cache to the walk. That last case covers lists without the flag, lists
// nested too deeply and a failed allocation.
void prepareCache(Context& context, uint16_t handle, ListWalk& walk) {
    DrawListRecord* record = context.list(handle);
    if (!(record->flags & kListKeepGeometryCache) || context.executionDepth > kCacheRecordingDepth) return;
    context.geometryCacheOps.free = freeCache;
    context.geometryCacheOps.releaseRetained = releaseRetained;
    if (!record->geometryCache) {
        record->geometryCache = new (std::nothrow) GeometryCache();
        if (!record->geometryCache) return;
    }
    GeometryCache& cache = *record->geometryCache;
    const float scale = context.state().scale;
    bool forScale = false;
    if (!needsRebuild(context, cache, scale, forScale)) {
        walk.replaying = &cache;
        return;
    }
    FrameGeometry& g = context.frame;
    const uint32_t limit = context.config.cacheRebuildsPerFrame;
    // Once the frame's rebuild limit is reached, a cache built for another scale is replayed as it
    // is, provided it still has meshes. A limit of 0 means no limit.
    if (forScale && cache.scale != 0.0f && limit && g.cacheRebuilds >= limit && cache.meshCount > 0) {
        ++context.stats.counters[kStatCacheRebuildsDeferred];
        walk.replaying = &cache;
        return;
    }
    ++g.cacheRebuilds;
    ++context.stats.counters[kStatCacheRebuilds];
    releaseRetained(&context, &cache, kNoHandle);
    cache.uploaded = false;
    cache.meshCount = 0;
    cache.entryCount = 0;
    // Set after releaseRetained, which may zero the scale; in the other order the fresh cache
    // would count as unbuilt.
    cache.scale = scale;
    cache.builtInMask = g.maskMode;
    walk.recording = &cache;
}

// Opens the entry of one draw command. Meshes recorded until endCacheEntry belong to it, and slots
// are reused between rebuilds, so every field is reset.
void beginCacheEntry(Context& context, GeometryCache& cache, Cmd command) {
    if (cache.entries.size() <= cache.entryCount)
        cache.entries.resize(std::max<size_t>(16, cache.entries.size() * 2));
    CacheEntry& entry = cache.entries[cache.entryCount++];
    entry.firstMesh = uint16_t(cache.meshCount);
    entry.meshCount = 0;
    entry.command = command;
    entry.retainedFirstIndex = 0;
    entry.retainedIndexCount = 0;
    // Recorded meshes are taken back through this inverse, so replay can apply whatever matrix is
    // current then.
    context.state().matrix.invert(entry.inverse);
}

void endCacheEntry(GeometryCache& cache) {
    CacheEntry& entry = cache.entries[cache.entryCount - 1];
    entry.meshCount = uint16_t(cache.meshCount - entry.firstMesh);
}

void recordMesh(Context&, GeometryCache& cache, const MeshBatch& mesh, uint32_t color) {
    // Entries store mesh positions and counts in 16 bits, so recording stops at 65535 meshes.
    if (cache.entryCount == 0 || cache.meshCount >= 0xFFFF) return;
    if (cache.meshes.size() <= cache.meshCount)
        cache.meshes.resize(std::max<size_t>(16, cache.meshes.size() * 2));
    CacheMesh& out = cache.meshes[cache.meshCount++];
    const CacheEntry& entry = cache.entries[cache.entryCount - 1];
    out.positions.resize(size_t(mesh.vertexCount) * 2);
    transformPoints(mesh.positions, mesh.vertexCount, out.positions.data(), entry.inverse);
    // An empty colour array means the whole mesh uses the single colour stored below.
    if (mesh.colors)
        out.colors.assign(mesh.colors, mesh.colors + mesh.vertexCount);
    else
        out.colors.clear();
    out.indices.assign(mesh.indices, mesh.indices + mesh.indexCount);
    out.color = color;
}

// Joins all meshes into one vertex and index array for the renderer and gives each entry its index
// range in it. Without a handle from the renderer, the cache goes on replaying its meshes.
void offerUpload(Context& context, GeometryCache& cache) {
    if (!context.callbacks.createRetainedGeometry || context.frame.maskMode || context.offscreen ||
        cache.meshCount == 0)
        return;
    uint64_t vertices = 0, indices = 0;
    for (uint32_t m = 0; m < cache.meshCount; ++m) {
        vertices += cache.meshes[m].positions.size() / 2;
        indices += cache.meshes[m].indices.size();
    }
    // A vertex takes 8 bytes of position and 4 of colour, an index 4: a quad with 4 vertices and 6
    // indices counts 72 bytes. The total must fit the 32-bit counters.
    const uint64_t bytes = vertices * 12 + indices * 4;
    if (bytes > UINT32_MAX) return;
    std::vector<float> positions;
    std::vector<uint32_t> colors;
    std::vector<uint32_t> joined;
    positions.reserve(size_t(vertices) * 2);
    colors.reserve(size_t(vertices));
    joined.reserve(size_t(indices));
    for (uint32_t e = 0; e < cache.entryCount; ++e) {
        CacheEntry& entry = cache.entries[e];
        entry.retainedFirstIndex = uint32_t(joined.size());
        for (uint32_t m = entry.firstMesh;
             m < uint32_t(entry.firstMesh) + entry.meshCount && m < cache.meshCount; ++m) {
            const CacheMesh& mesh = cache.meshes[m];
            // Taken before this mesh's colours are appended, so it is the number of vertices
            // already joined. After a 4-vertex mesh, index 0 of the next becomes 4; the joined
            // indices are 32-bit because the sum can pass 65535.
            const uint32_t base = uint32_t(colors.size());
            const size_t count = mesh.positions.size() / 2;
            positions.insert(positions.end(), mesh.positions.begin(), mesh.positions.end());
            if (mesh.colors.empty())
                colors.insert(colors.end(), count, mesh.color);
            else
                colors.insert(colors.end(), mesh.colors.begin(), mesh.colors.end());
            for (uint16_t index : mesh.indices)
                joined.push_back(base + index);
        }
        entry.retainedIndexCount = uint32_t(joined.size()) - entry.retainedFirstIndex;
    }
    RetainedGeometryDesc desc;
    desc.positions = positions.data();
    desc.colors = colors.data();
    desc.vertexCount = uint32_t(colors.size());
    desc.indices = joined.data();
    desc.indexCount = uint32_t(joined.size());
    // The description points into local vectors, which are gone when this function returns.
    const uintptr_t handle = context.callbacks.createRetainedGeometry(context.callbacks.user, &desc);
    if (!handle) return;
    cache.retained = handle;
    cache.retainedBytes = uint32_t(bytes);
    context.stats.counters[kStatRetainedBytesUploaded] += uint32_t(bytes);
    context.stats.counters[kStatRetainedBytesAlive] += uint32_t(bytes);
    // Lists of plain fills and strokes alone are drawn from the retained geometry only.
    for (uint32_t e = 0; e < cache.entryCount; ++e)
        if (cache.entries[e].command != Cmd::Fill && cache.entries[e].command != Cmd::Stroke) return;
    // Swapping with an empty vector frees the storage, which clear() would keep. The entries stay,
    // since they hold the index ranges that replay draws.
    std::vector<CacheMesh>().swap(cache.meshes);
    cache.meshCount = 0;
    cache.uploaded = true;
}

// Draws the next recorded entry in place of running the command. Geometry comes from the cache,
// while colour, paint, alpha and matrix come from the current payload and state.
void replayDrawCommand(Context& context, ListWalk& walk, Cmd type, const Payload& p) {
    GeometryCache& cache = *walk.replaying;
    if (walk.replayEntry >= cache.entryCount) return;
    // The position advances before any early return below, so a skipped draw still uses up its
    // entry and later commands stay matched to theirs.
    const CacheEntry& entry = cache.entries[walk.replayEntry++];
    FrameGeometry& g = context.frame;
    const ContextState& s = context.state();
    EmitStyle style;
    style.transform = &s.matrix;
    // Paint and pattern references are rebased on this execution's tables.
    uint32_t kind = 0, color = 0, index = 0, scope = 0;
    switch (type) {
    case Cmd::Fill:
        color = p.u(4);
        break;
    case Cmd::FillPaint:
        kind = 1, index = p.h(4), scope = p.h(6);
        break;
    case Cmd::FillImagePattern:
        kind = 2, color = p.u(4), index = p.h(8), scope = p.h(10);
        break;
    case Cmd::Stroke:
    case Cmd::StrokeDashed: // replayed without its dashes: the cache keeps no distances
        color = p.u(8);
        break;
    case Cmd::StrokePaint:
    case Cmd::StrokePaintDashed:
        kind = 1, index = p.h(8), scope = p.h(10);
        break;
    default:
        kind = 2, color = p.u(8), index = p.h(12), scope = p.h(14);
        break;
    }
    if (kind == 1) {
        // A list-scoped index counts from this execution's base: index 2 with base 5 refers to
        // paint 7.
        if (scope & kPaintScopeList) index += walk.paintBase;
        if (index >= context.paintCount || (index < g.emptyPaints.size() && g.emptyPaints[index])) return;
        style.kind = kBatchPaint;
        style.resource = uint16_t(index);
        color = scaleAlpha(0xFF000000u, s.alpha);
    } else if (kind == 2) {
        if (scope & kPaintScopeList) index += walk.patternBase;
        if (index >= context.patternCount || (index < g.emptyPatterns.size() && g.emptyPatterns[index]))
            return;
        style.kind = kBatchImagePattern;
        style.resource = uint16_t(index);
        color = scaleAlpha(color, s.alpha);
    } else {
        style.resource = context.currentAtlasTexture();
        style.mask = g.maskMode;
        color = scaleAlpha(color, s.alpha);
    }
    // Fully transparent draws are dropped, except plain ones under a mask, which are emitted in
    // opaque black whatever their own colour.
    if ((color >> 24) == 0 && !style.mask) return;
    if ((type == Cmd::Fill || type == Cmd::Stroke) && drawsFromRetained(context, cache)) {
        if (entry.retainedIndexCount == 0) return;
        ++context.stats.counters[kStatRetainedDraws];
        drawRetained(context, cache.retained, entry.retainedFirstIndex, entry.retainedIndexCount);
        return;
    }
    for (uint32_t i = 0; i < entry.meshCount && entry.firstMesh + i < cache.meshCount; ++i) {
        const CacheMesh& stored = cache.meshes[entry.firstMesh + i];
        MeshBatch mesh;
        mesh.positions = stored.positions.data();
        mesh.indices = stored.indices.data();
        mesh.vertexCount = uint32_t(stored.positions.size() / 2);
        mesh.indexCount = uint32_t(stored.indices.size());
        // One buffer serves all meshes and keeps its capacity; the next mesh with colours
        // overwrites it. The stored colours stay unscaled, so alpha is not applied twice on later
        // replays.
        std::vector<uint32_t>& scaled = g.replayColors;
        if (!stored.colors.empty()) {
            scaled.resize(stored.colors.size());
            for (size_t v = 0; v < scaled.size(); ++v)
                scaled[v] = scaleAlpha(stored.colors[v], s.alpha);
            mesh.colors = scaled.data();
        }
        style.color = g.maskMode ? 0xFF000000u : color;
        emitMesh(context, mesh, style);
    }
}

} // namespace pmw
