// Shared pieces of the list executor: the walk of one list, geometry emission into batches, and the
// command groups (state, masks, clips, groups, quads) its source files split between them.
#pragma once

#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/MeshBatch.h"

#include <cstdint>
#include <cstring>

namespace pmw {

struct GeometryCache;

// Bounds-checked reads of one command's payload: a field past the end reads as zero and marks the
// payload short, so a damaged command can be dropped instead of read beyond its list.
struct Payload {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    mutable bool shortRead = false;

    template <typename T>
    T at(uint32_t offset) const {
        T value{};
        if (uint64_t(offset) + sizeof(T) > size) {
            shortRead = true;
            return value;
        }
        std::memcpy(&value, bytes + offset, sizeof(T));
        return value;
    }
    float f(uint32_t offset) const { return at<float>(offset); }
    uint32_t u(uint32_t offset) const { return at<uint32_t>(offset); }
    uint16_t h(uint32_t offset) const { return at<uint16_t>(offset); }
};

// The walk of one list.
struct ListWalk {
    uint16_t handle = kNoHandle;
    const DrawListRecord* record = nullptr;
    uint32_t paintBase = 0;
    uint32_t patternBase = 0;
    bool skipCapable = false;
    bool skip = false;
    GeometryCache* recording = nullptr; // cache being recorded, or null
    GeometryCache* replaying = nullptr; // cache being replayed, or null
    uint32_t replayEntry = 0;           // next command entry of the replayed cache
    uint32_t offset = 0;                // of the next command header
};

// How geometry handed over by the stroker becomes batch vertices.
struct EmitStyle {
    uint32_t kind = kBatchTextured;
    uint16_t resource = kNoHandle;
    uint32_t color = 0xFFFFFFFF;          // when the mesh carries no colours
    bool mask = false;                    // mask geometry: positions and indices only
    const DashRecord* dash = nullptr;     // kind 5
    const Transform* transform = nullptr; // positions are mapped through it, else taken as they are
};

// Colour alpha times `alpha`, rounded; the colour channels are kept.
uint32_t scaleAlpha(uint32_t color, float alpha);

// Emission (ExecuteBatches.cpp).
void emitMesh(Context& context, const MeshBatch& mesh, const EmitStyle& style);
// A kind-7 batch drawing an index range of retained geometry under the current matrix and alpha; extends
// the last batch when that one draws the range just before with the same geometry, matrix and alpha.
void drawRetained(Context& context, uintptr_t geometry, uint32_t firstIndex, uint32_t indexCount);
// One kind-0 quad per 8-float record (x0, y0, x1, y1, u0, v0, u1, v1), corners mapped by `matrix`.
void emitQuads(Context& context, const float* quads, uint32_t count, const Transform& matrix, uint32_t color,
               uint16_t texture);
// Empties the frame's geometry; in the middle of a frame (after its batches were rendered) the state
// stack, the clips and the open groups are kept.
void resetFrameGeometry(Context& context, bool midFrame);
void setScissorFromState(DrawBatch& batch, const ContextState& state);

// State (ExecuteState.cpp).
void saveState(Context& context);
void restoreState(Context& context);
void updateScale(ContextState& state);
// Applies commands 53 to 71; false when `type` is not one of them.
bool executeStateCommand(Context& context, ListWalk& walk, Cmd type, const Payload& payload);

// Masks, clips and groups (ExecuteGroups.cpp).
void beginMask(Context& context, int32_t mode);
void endMask(Context& context);
void popMask(Context& context);
void pushRoundedClip(Context& context, const Payload& payload);
void popRoundedClip(Context& context);
// Answers the offset to continue at (the group's end when it was culled or its surface was reused).
uint32_t beginGroup(Context& context, ListWalk& walk, const Payload& payload, uint32_t nextOffset);
void endGroup(Context& context);
uint32_t groupDepth(const Context& context);

// Image and glyph quads (ExecuteQuads.cpp, ExecuteGlyphs.cpp). A run of quads shares a family, a colour
// and (textures) a texture.
enum QuadFamily : uint32_t { kNoFamily = 0, kAtlasFamily = 1, kTextureFamily = 2, kGlyphFamily = 3 };
bool isQuadCommand(Cmd type);
void addImageQuads(Context& context, Cmd type, const Payload& payload);
void drawGlyphRun(Context& context, const ListWalk& walk, const Payload& payload);
void flushQuads(Context& context);

} // namespace pmw
