// pmw::Context: the per-thread vector-graphics context behind every DrawList. It owns the draw lists
// (command stream and glyph data area), the state stack, the paint and image-pattern tables, the texture
// table, the texture atlas with its GPU texture slots, the path builder and the stroker, and the renderer
// callback table. Everything belongs to the thread that created it; nothing here is locked.
#pragma once

#include "qz/graphics/render/AllocatorI.h"
#include "qz/graphics/render/BufferPools.h"
#include "qz/graphics/render/DrawCommands.h"
#include "qz/graphics/render/FrameGeometry.h"
#include "qz/graphics/render/HandleTable.h"
#include "qz/graphics/render/VertexArray.h"

#include <cstdint>

namespace qz {
class TextureAtlas;
}

namespace pmw {

class Context;
class PathBuilder;
class Stroker;
struct GeometryCache; // retained tessellation of a cached list, built by the executor
struct PaintRecord;
struct ImagePatternRecord;

inline constexpr uint16_t kNoHandle = 0xFFFF;

// One texture of the context's table; the same record is handed to the renderer's create and update
// operations. Flag bits 0 (point), 2 (linear without mip blending), 4 (clamp U) and 6 (clamp V) pick the
// sampler.
struct ContextTexture {
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t flags = 0;
    uint32_t format = 0;    // 0 alpha (1 byte), 1 RGBA (4 bytes), 2 and 3 two bytes per pixel
    void* object = nullptr; // the renderer's texture object
    uint8_t owned = 0;      // the context created the object and deletes it
};

// The joined meshes of a cached list, handed to a renderer that keeps geometry on the GPU. Positions
// are in list space; kind-7 batches draw index ranges of it under their own matrix and alpha.
struct RetainedGeometryDesc {
    const float* positions = nullptr; // x, y pairs
    const uint32_t* colors = nullptr; // one 0xAABBGGRR per vertex
    uint32_t vertexCount = 0;
    const uint32_t* indices = nullptr; // three per triangle, into the joined vertices
    uint32_t indexCount = 0;
};

// Bytes per pixel of a texture format code.
uint32_t textureBytesPerPixel(uint32_t format);

struct TextureSize {
    uint16_t width;
    uint16_t height;
};

// How the context reaches the renderer; every operation gets `user` first. Any entry may be null.
struct RendererCallbacks {
    void* user = nullptr;
    void* (*createTexture)(void* user, const ContextTexture* texture, const void* pixels) = nullptr;
    bool (*deleteTexture)(void* user, void* object) = nullptr;
    bool (*updateTexture)(void* user, const ContextTexture* texture, int32_t x, int32_t y, int32_t w,
                          int32_t h, int32_t rowPitch, const void* pixels) = nullptr;
    int32_t (*maxTextureSize)(void* user, const RendererCallbacks* table) = nullptr;
    void (*render)(void* user, Context* context) = nullptr;
    void (*release)(void* user, Context* context) = nullptr;
    // Answers a geometry handle, or 0 when the renderer keeps no geometry.
    uintptr_t (*createRetainedGeometry)(void* user, const RetainedGeometryDesc* desc) = nullptr;
    // `list` is the owning list's handle at shutdown, 0xFFFF otherwise.
    void (*releaseRetainedGeometry)(void* user, uintptr_t handle, uint16_t list) = nullptr;
};

// Asks for an offscreen surface for a group layer: true with the pool entry, its texture handle and
// whether it still holds the content rendered for `key` in an earlier frame.
using LayerSurfaceCallback = bool (*)(void* user, uint16_t width, uint16_t height, uint32_t layerFlags,
                                      uint64_t key, uint16_t* entry, uint16_t* texture, bool* reused);

struct ContextConfig {
    uint16_t paintEntries = 64;
    uint16_t patternEntries = 64;
    uint16_t stateEntries = 32;
    uint16_t textureEntries = 16;
    uint16_t listEntries = 256;
    uint16_t atlasSide = 256;          // below 32 means 256
    uint32_t verticesPerBlock = 65536; // also the stroker's batch size
    uint32_t atlasTextureFlags = 166;
    uint32_t maxExecutionDepth = 16;
    uint8_t atlasAlphaOnly = 0;
    float cacheScaleRatio = 1.1f;
    uint32_t cacheRebuildsPerFrame = 0; // 0: unlimited
    LayerSurfaceCallback layerSurface = nullptr;
    void* layerSurfaceUser = nullptr;
    uint16_t layersPerFrame = 16; // clamped to 255
    uint8_t layersFlipped = 0;

    // The set the context uses when created without one.
    static ContextConfig contextDefaults() { return ContextConfig(); }
    // The toolkit's set (its layer callback is installed by the toolkit start).
    static ContextConfig toolkitDefaults();
};

// One entry of the state stack.
struct ContextState {
    Transform matrix;
    float scissorX = 0, scissorY = 0, scissorW = 0, scissorH = 0; // device pixels
    float alpha = 1.0f;
    float miterLimit = 10.0f;
    float quantizedScale = 1.0f;
    float scale = 1.0f;
    uint32_t samplerFlags = 0;
    uint32_t blend[4] = {6, 7, 6, 7}; // source colour, destination colour, source alpha, destination alpha
};

// A draw list: its command buffer, its data area (glyph arrays) and its bookkeeping.
struct DrawListRecord {
    uint8_t* commands = nullptr; // 16-byte aligned
    uint32_t commandCapacity = 0;
    uint32_t commandUsed = 0;
    uint8_t* data = nullptr;
    uint32_t dataCapacity = 0;
    uint32_t dataUsed = 0;
    uint32_t flags = 0; // bit 0 keep a geometry cache, bit 1 skip fills and strokes under an empty scissor
    int16_t paintCounter = 0;
    int16_t patternCounter = 0;
    int32_t openGroup = -1; // payload offset of the innermost open group
    uint8_t usesMasks = 0;
    GeometryCache* geometryCache = nullptr;
};

inline constexpr uint32_t kListKeepGeometryCache = 0x1;
inline constexpr uint32_t kListSkipEmptyScissor = 0x2;

// Statistics counters, in order; the per-frame ones are zeroed by resetCounters.
enum StatCounter : uint32_t {
    kStatCommandBytesAllocated,
    kStatCommandBytesRecorded,
    kStatVertexMemory,
    kStatVertexBytesUploaded, // per frame
    kStatIndexMemory,
    kStatIndexBytesUploaded, // per frame
    kStatBatches,            // per frame
    kStatTriangles,          // per frame
    kStatCacheRebuilds,
    kStatRetainedBytesUploaded, // per frame
    kStatRetainedBytesAlive,
    kStatRetainedDraws,         // per frame
    kStatCacheRebuildsDeferred, // per frame
    kStatCacheMemory,
    kStatCount
};

// How the executor's geometry caches are freed and give back their retained geometry (the list handle
// only at shutdown, else 0xFFFF). The executor installs them with its caches; none before.
struct GeometryCacheOps {
    void (*free)(Context* context, GeometryCache* cache) = nullptr;
    void (*releaseRetained)(Context* context, GeometryCache* cache, uint16_t list) = nullptr;
};

struct ContextStats {
    uint32_t counters[kStatCount] = {};
};

class Context {
public:
    // Null when the allocator cannot provide the context or one of its parts (nothing is left behind).
    // A null config takes ContextConfig::contextDefaults().
    static Context* create(AllocatorI* allocator, const ContextConfig* config);
    // Releases retained geometry and the renderer's buffers, deletes owned and atlas textures, frees
    // every list and part, then the context. Null is allowed.
    static void destroy(Context* context);
    // The calling thread's context, or null.
    static Context* current();

    // Lists. Handles are 0xFFFF when the table is full or memory ran out.
    uint16_t createList(uint32_t flags);
    // Empties the list, keeping its buffers' capacity; frees its geometry cache.
    void clearList(uint16_t handle);
    void destroyList(uint16_t handle);
    // The record of a live list, else null.
    DrawListRecord* list(uint16_t handle);
    const DrawListRecord* list(uint16_t handle) const;

    // Appends one command to a live list and answers its payload (payloadBytes writable bytes), or null
    // when the list is not live, the command would not fit the stream's 32-bit sizes, or growth failed;
    // the list is then unchanged.
    uint8_t* appendCommand(uint16_t list, Cmd type, uint64_t payloadBytes);
    // Appends whole commands copied from a stream (of this or another list) as they are; false, the list
    // unchanged, when it is not live or cannot grow. Only commands that refer to nothing kept per list
    // (data area, paints, groups, fonts) keep their meaning in another place.
    bool appendCommandBytes(uint16_t list, const uint8_t* commands, uint32_t size);
    // Copies bytes to the end of the list's data area and answers their offset in `offset`; false, the
    // area unchanged, when it cannot grow.
    bool appendData(uint16_t list, const void* bytes, uint64_t size, uint32_t* offset);
    // Records a begin-group command and makes it the list's open group; false when nothing was recorded.
    bool beginGroup(uint16_t list, const GroupDesc& desc);
    // Records the end of the innermost open group and completes its record; false without one.
    bool endGroup(uint16_t list);
    // Marks the list as using masks and its open group (if any) as containing them.
    void markMasks(uint16_t list, bool listUsesMasks);
    // The list's open group record, or null.
    GroupRecord* openGroup(uint16_t list);

    // Textures.
    uint16_t createTexture(uint16_t width, uint16_t height, uint32_t flags, uint32_t format,
                           const void* pixels);
    // Registers a renderer object the context does not own; width and height stay 0xFFFF until the
    // caller sets them.
    uint16_t wrapTexture(uint32_t flags, uint32_t format, void* object);
    void releaseTexture(uint16_t handle);
    // Uploads a region with a row pitch of the format's bytes per pixel times the texture's width.
    // False for a dead handle, a region outside the texture or no update callback.
    bool updateTexture(uint16_t handle, int32_t x, int32_t y, int32_t w, int32_t h, const void* pixels);
    // {0xFFFF, 0xFFFF} for 0xFFFF; {0, 0} for another dead handle.
    TextureSize textureSize(uint16_t handle) const;
    ContextTexture* texture(uint16_t handle);
    static bool isTextureHandleValid(uint16_t handle) { return handle != kNoHandle; }

    // Renderer connection.
    void setRendererCallbacks(const RendererCallbacks& callbacks);
    // Shutdown, before destroy: deletes atlas and owned textures, releases retained geometry, calls the
    // release callback and forgets the callback table.
    void releaseAllTextures();

    // Frame.
    void beginFrame(uint16_t width, uint16_t height, float ratio);
    void endFrame();
    void flushBatches();
    void resetCounters();
    const ContextStats& lastFrameStats() const { return lastFrame; }
    void setOffscreen(bool on) { offscreen = on; }
    void uploadAtlas();
    void prepareAtlasTextures();
    // The atlas texture being drawn with (slot of the current index), or 0xFFFF.
    uint16_t currentAtlasTexture() const { return atlasSlots[atlasSlot]; }

    // The current state of the stack.
    ContextState& state() { return states[stateIndex]; }

    // Execution. Runs a live list's commands into the frame geometry; a dead handle or a list nested
    // deeper than the configured depth does nothing.
    void executeList(uint16_t handle);
    // Replays a list from its geometry cache (fills and strokes from their meshes).
    void runCommands(uint16_t handle);
    // The batch to write v vertices and n indices into: the last one extended, or a new one. The vertices
    // go at firstVertex + vertexCount of the block `block`, the indices at firstIndex + indexCount. Null
    // when memory for a block or the indices ran out.
    DrawBatch* openBatch(uint32_t vertexCount, uint32_t indexCount, uint32_t kind, uint16_t resource);

    // Buffer pools. A renderer hands back every array and the index buffer of the blocks it drew once
    // it has copied them; pointers the pools do not hold out are ignored. Callable from any thread.
    void releaseIndexBuffer(const uint16_t* buffer);
    void releaseVec2Array(const float* array);
    void releaseColorArray(const uint32_t* array);
    void releaseExtraArray(const float* array);
    // Ends the frame's use of its blocks and index buffer: the renderer keeps them when it drew them,
    // else they are free again at once. The next geometry takes fresh ones.
    void recycleFrameBuffers();
    // Appends a vertex block with its three arrays; null when memory ran out.
    VertexBlock* openVertexBlock();
    // Gives the block its array of extra values; false when memory ran out.
    bool addExtraArray(VertexBlock& block);
    // Makes room for `count` more indices in the frame's index buffer; false when memory ran out.
    bool reserveIndexRoom(uint32_t count);

    // Fields, in this order. The executor, the renderer and the tests read them.
    ContextConfig config;
    RendererCallbacks callbacks;
    AllocatorI* allocator = nullptr;
    uint16_t viewportWidth = 0;
    uint16_t viewportHeight = 0;
    float pixelRatio = 1.0f;
    float tolerance = 0.25f;
    float fringe = 1.0f;
    PathBuilder* pathBuilder = nullptr;
    Stroker* stroker = nullptr;

    DrawListRecord* lists = nullptr;
    uint16_t* listHandleStorage = nullptr;
    HandleTable listHandles;

    ContextState* states = nullptr;
    uint32_t stateIndex = 0;

    ContextTexture* textures = nullptr;
    uint32_t textureRecordCount = 0;
    uint16_t* textureHandleStorage = nullptr;
    HandleTable textureHandles;

    qz::TextureAtlas* atlas = nullptr;
    uint16_t atlasSlots[4] = {kNoHandle, kNoHandle, kNoHandle, kNoHandle};
    uint32_t atlasSlot = 0;
    uint32_t atlasResets = 0;
    // Raised when the renderer's device is lost and its textures with it; holders of texture handles
    // compare it with the value they created them under and upload their pixels again.
    uint32_t textureGeneration = 0;
    // Set by the renderer when what it presented is gone (a recreated device): every viewport must be drawn
    // and presented again. The frame tick takes it.
    uint8_t repaintRequested = 0;
    float whiteTexelU = 0.0f;
    float whiteTexelV = 0.0f;

    PaintRecord* paints = nullptr;
    uint32_t paintCount = 0;
    ImagePatternRecord* patterns = nullptr;
    uint32_t patternCount = 0;

    // Batches handed to the renderer at the end of the frame; the executor fills them.
    uint32_t batchCount = 0;
    uint32_t executionDepth = 0;
    bool offscreen = false;

    GeometryCacheOps geometryCacheOps;
    FrameGeometry frame;
    BufferPools pools;
    // The renderer's GPU records of each vertex block (by block index) and each index-buffer slot.
    std::vector<RendererBufferRecord> rendererBlocks;
    std::vector<RendererBufferRecord> rendererIndexSlots;

    ContextStats stats;
    ContextStats lastFrame;
    uint32_t framesEnded = 0;

private:
    Context() = default;
    ~Context() = default;

    void* allocate(uint64_t bytes, uint32_t alignment);
    void release(void* block, uint32_t alignment);
    // `needed` more bytes at the end of the list's command buffer (grown when full), counted as recorded;
    // null, nothing changed, when they do not fit.
    uint8_t* reserveCommandBytes(DrawListRecord* record, uint64_t needed);
    bool growTextureRecords(uint32_t needed);
    // A fresh record under a new handle; kNoHandle when handles or memory ran out.
    uint16_t newTextureRecord();
    void deleteTextureObject(ContextTexture& texture);
    void freeList(DrawListRecord& record);
    void releaseRetainedGeometry(bool atShutdown);
    void* takeArray(ArrayPool& pool, uint64_t bytes);
    void releaseArray(ArrayPool& pool, const void* array);
    bool takeIndexBuffer();
    // Marks the frame's blocks and index buffer as the renderer's, before it draws them.
    void handOverFrameBuffers();
    // Hands the recorded batches to the renderer; a flush within the frame keeps the frame's state.
    void renderPendingBatches(bool midFrame);
    void freeBufferPools();
    void releaseAtlasSlot(uint32_t slot);
    void updateWhiteTexel();
    uint16_t createAtlasTexture();
};

// Hands back every array of the frame's blocks and its index buffer, as a renderer does once it has
// copied all of them.
void releaseDrawnBuffers(Context& context);

} // namespace pmw
