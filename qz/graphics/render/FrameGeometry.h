// What executing draw lists produces for one frame and the renderer consumes: vertex blocks, the index
// buffer, draw batches and mask batches, rounded clips, offscreen layer records and their composite
// order. The records live in pmw::Context and keep their capacity across frames, so a warm frame
// allocates nothing. Application thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pmw {

class Context;

enum BatchKind : uint32_t {
    kBatchTextured = 0,
    kBatchPaint = 1,
    kBatchImagePattern = 2,
    kBatchMask = 3,
    kBatchCustom = 4,
    kBatchDashed = 5,
    kBatchBoxShadow = 6,
    kBatchRetained = 7,
};

using CustomDrawFn = void (*)(Context* context, uint64_t value1, uint64_t value2);

// One draw of an index range with one kind, texture or paint, scissor, blend and mask.
struct DrawBatch {
    uint32_t kind = 0;
    uint32_t maskMode = 0;
    int32_t firstMaskBatch = -1;
    uint32_t maskBatchCount = 0;
    uint32_t block = 0;
    uint32_t firstVertex = 0;
    uint32_t firstIndex = 0; // kind 7: into the retained geometry
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int16_t scissor[4] = {0, 0, 0, 0}; // x, y, w, h in device pixels, truncated
    uint16_t resource = 0xFFFF;        // texture (kinds 0, 5), paint (1, 6) or image pattern (2)
    uint16_t samplerFlags = 0;
    uint16_t roundedClip = 0; // 1-based into the frame's clip table, 0 none
    uint32_t blend[4] = {6, 7, 1, 7};
    float extra[3] = {0, 0, 0}; // kind 5: period, on-fraction, phase word; kind 6: inner offset x, y
    // Kind 4.
    CustomDrawFn callback = nullptr;
    uint64_t values[2] = {0, 0};
    // Kind 7.
    uintptr_t retained = 0;
    float matrix[6] = {1, 0, 0, 1, 0, 0};
    float alpha = 1.0f;
};

// A pooled array as the frame sees it: its storage and its length in elements. The storage belongs to
// the context's pools, or to the renderer from the drawing of the frame until it hands it back.
template <typename T>
struct PooledArray {
    T* items = nullptr;
    uint32_t length = 0;

    T* data() const { return items; }
    size_t size() const { return length; }
    bool empty() const { return length == 0; }
    T& operator[](size_t i) const { return items[i]; }
    T* begin() const { return items; }
    T* end() const { return items + length; }
};

// Four parallel vertex arrays of the configured vertices per block; `count` vertices are used. Extra
// values exist once a dashed stroke wrote.
struct VertexBlock {
    PooledArray<float> positions; // x, y pairs in device pixels
    PooledArray<float> uvs;       // u, v pairs
    PooledArray<uint32_t> colors; // 0xAABBGGRR, global alpha applied
    PooledArray<float> extra;     // distance along a dashed stroke
    uint32_t count = 0;
    bool hasExtra = false;
};

// What a renderer keeps on the GPU for one vertex block or one index-buffer slot of the context: the
// renderer's buffer objects and how many vertices or indices they hold. The context keeps the records
// beside its blocks and slots across frames; only the renderer that owns them reads or writes them.
struct RendererBufferRecord {
    uint32_t owner = 0; // the renderer that made the buffers, 0 none
    uint32_t buffers[4] = {0, 0, 0,
                           0}; // blocks: positions, texture coordinates, colours, extra values; slots: [0]
    uint32_t capacity = 0;
};

struct RoundedClipRecord {
    float cx = 0, cy = 0, hw = 0, hh = 0; // device pixels
    float radii[4] = {0, 0, 0, 0};        // top-left, top-right, bottom-right, bottom-left
};

struct LayerRecord {
    uint64_t key = 0;
    uint32_t firstBatch = 0;
    uint32_t endBatch = 0;
    uint32_t enclosingFirstBatch = 0;
    float opacity = 1.0f;
    float blurRadius = 0.0f; // device pixels
    int16_t x = 0, y = 0;    // device origin
    uint16_t width = 0, height = 0;
    int16_t changedX = 0, changedY = 0; // layer pixels
    uint16_t changedWidth = 0, changedHeight = 0;
    uint16_t poolEntry = 0xFFFF;
    uint16_t texture = 0xFFFF;
    uint8_t enclosing = 255; // layer index, 255 none
    uint8_t flags = 0;       // bit 0 backdrop, bit 1 keep for the key, bit 2 stencil
    uint8_t reused = 0;      // the surface still holds the content
    uint8_t unused = 0;
};

inline constexpr uint32_t kMaxLayerStack = 8;
inline constexpr uint32_t kMaxRoundedClips = 16;
inline constexpr uint8_t kNoLayer = 255;

struct LayerStackEntry {
    uint32_t maskMode = 0;
    int32_t firstMaskBatch = -1;
    uint32_t maskBatchCount = 0;
    uint16_t roundedClip = 0;
    uint32_t roundedClipDepth = 0;
    uint8_t layer = kNoLayer;
    uint8_t kind = 0; // 0 layer, 1 group drawn directly
};

// Everything one frame's execution writes; emptied by beginFrame, capacity kept.
struct FrameGeometry {
    std::vector<VertexBlock> blocks;
    uint32_t blockCount = 0;           // blocks in use; the last one takes new vertices
    PooledArray<uint16_t> indices;     // the frame's index buffer, taken from the index-buffer pool
    uint32_t indexBuffer = UINT32_MAX; // its slot in the pool
    uint32_t indexCount = 0;
    bool handedOver = false; // the renderer drew the blocks and the index buffer: they are its to return
    std::vector<DrawBatch> batches; // Context::batchCount are in use
    std::vector<DrawBatch> maskBatches;
    uint32_t maskBatchCount = 0;
    bool newBatch = true;
    bool newMaskBatch = true;

    // The mask in force: batches opened now carry it.
    bool maskMode = false;
    uint32_t maskModeValue = 0;
    int32_t firstMaskBatch = -1;
    uint32_t maskCount = 0;

    std::vector<RoundedClipRecord> clips;
    uint16_t clipStack[kMaxRoundedClips] = {};
    uint32_t clipDepth = 0;
    uint32_t clipsIgnored = 0; // pushes beyond the stack, whose pops are swallowed
    uint16_t currentClip = 0;

    std::vector<LayerRecord> layers;
    uint32_t layerCount = 0;
    std::vector<uint8_t> compositeOrder;
    uint32_t compositeCount = 0;
    LayerStackEntry layerStack[kMaxLayerStack];
    uint32_t layerDepth = 0;
    uint32_t directGroups = 0; // groups drawn directly beyond the layer stack

    uint32_t savesIgnored = 0;
    uint32_t cacheRebuilds =
        0; // geometry caches rebuilt this frame // saves beyond the state stack, whose restores are swallowed

    // Paints and patterns whose creation made nothing; fills with them draw nothing.
    std::vector<uint8_t> emptyPaints;
    std::vector<uint8_t> emptyPatterns;

    // Pending image and glyph quads: x0, y0, x1, y1, u0, v0, u1, v1 in user space.
    std::vector<float> quads;
    uint32_t quadCount = 0;
    uint32_t quadColor = 0;
    uint16_t quadTexture = 0xFFFF;
    uint32_t quadFamily = 0; // 0 none, 1 atlas images, 2 textures, 3 glyphs

    std::vector<float> scratch;         // transformed points of the current path
    std::vector<uint32_t> replayColors; // cached colours under the current alpha
    bool pathTransformed = false;
};

} // namespace pmw
