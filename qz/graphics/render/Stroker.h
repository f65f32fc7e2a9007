// The stroker turns flattened polylines into 16-bit indexed triangle batches: plain, anti-aliased and
// thin strokes, convex and concave fills, and bands between sampled curves. One stroker serves one
// vector-graphics context and is used only on the thread that executes that context's draw lists.
#pragma once

#include "qz/graphics/render/AllocatorI.h"
#include "qz/graphics/render/MeshBatch.h"

#include <cstdint>

namespace pmw {

class PolygonTessellator;

// Passed as two-bit ints; the value 3 of either draws nothing.
enum class LineCap : int { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin : int { Miter = 0, Round = 1, Bevel = 2 };

// Points are pairs of 32-bit floats (x, y) in pixels, y pointing down. Colours are 0xAABBGGRR.
// Every operation starts and ends with vertexCount and indexCount at 0 and hands its triangles to the
// sink passed with the call, in batches of at most batchVertexLimit vertices (as long as the limit is
// larger than one step's room) with indices local to each batch.
//
// Memory failure: every buffer grows through `allocator`; when it returns null the operation stops,
// drops the batch it was building, hands over nothing more and returns false. Batches already handed
// over stay delivered. The stroker keeps its old buffers and remains usable.
class Stroker {
public:
    // Null when the allocator cannot provide the record. The limit is clamped to at most 65535.
    static Stroker* create(AllocatorI* allocator, uint32_t batchVertexLimit);
    // Frees every buffer, the concave-fill tessellator and arena, then the record. Null is allowed.
    static void destroy(Stroker* stroker);

    // Stored as given: the transform's scale (with `tolerance` it sets how finely round joins and
    // caps are divided), the flattening tolerance and the anti-aliasing fringe width, in pixels.
    void setParams(float scale, float tolerance, float fringeWidth);

    // Grows positions and colours (and distances once they exist) to
    // max(vertexCapacity + n, 2 * vertexCapacity) vertices. False when memory ran out; the capacity
    // is then unchanged.
    bool reserve(uint32_t n);
    // Makes room for k more indices, growing to max(indexCapacity + k, 2 * indexCapacity).
    bool growIndices(uint32_t k);
    // Creates or grows `distances` to vertexCapacity when it cannot take k more vertices.
    bool growDistances(uint32_t k);

    // Strokes without anti-aliasing; batches carry positions (and distances with `withDistance`).
    bool stroke(const float* points, uint32_t count, uint8_t closed, float width, int cap, int join,
                float miterLimit, uint8_t withDistance, const MeshSink* sink);
    // Strokes with a fringe of fringeWidth on both sides; batches carry per-vertex colours.
    bool strokeAA(const float* points, uint32_t count, uint8_t closed, uint32_t color, float width, int cap,
                  int join, float miterLimit, uint8_t withDistance, const MeshSink* sink);
    // Hairline for strokes no wider than the fringe: a centre ridge in `color` fading out over one
    // fringe width on either side.
    bool strokeThinAA(const float* points, uint32_t count, uint8_t closed, uint32_t color, int cap, int join,
                      float miterLimit, uint8_t withDistance, const MeshSink* sink);

    // Convex polygon (last point joins the first) as a fan; positions only. When the polygon fits one
    // batch the sink receives the caller's point array itself.
    bool fillConvex(const float* points, uint32_t count, const MeshSink* sink);
    // The same with a fringe of fringeWidth centred on the outline; per-vertex colours.
    bool fillConvexAA(const float* points, uint32_t count, uint32_t color, const MeshSink* sink);

    // Concave fills through the polygon tessellator; defined with the polygon tessellator
    // (StrokerConcave.cpp). The context calls begin, one add per contour, then one end.
    bool beginConcaveFill();
    void addConcaveContour(const float* points, int32_t count);
    bool endConcaveFill(int evenOdd, const MeshSink* sink);
    bool endConcaveFillAA(uint32_t color, int evenOdd, const MeshSink* sink);
    // Fringe of one boundary loop (inside on its left) into the stroker's buffers.
    bool addContourFringe(const float* points, uint32_t count, uint32_t color, const MeshSink* sink);
    // Destroys `tessellator` (not the arena) and sets it to null; called by destroy when it exists.
    void releaseConcaveFill();

    // Band between two curves sampled at x0 + i * dx; samples are pairs (first value, second value).
    // The second curve takes color1, the first color2.
    bool fillBand(const float* samples, uint32_t count, float x0, float dx, uint32_t color1, uint32_t color2,
                  const MeshSink* sink);
    // The same with a fringe of at least one pixel outside each curve.
    bool fillBandAA(const float* samples, uint32_t count, float x0, float dx, uint32_t color1,
                    uint32_t color2, const MeshSink* sink);

    // Fields, in this order. Owned by the stroker, except the allocator, which must outlive it.
    AllocatorI* allocator = nullptr;
    float* positions = nullptr;  // pairs (x, y) of the current batch
    uint32_t* colors = nullptr;  // same slots as positions, same capacity
    uint16_t* indices = nullptr; // three per triangle
    float* distances = nullptr;  // same slots as positions; created by the first stroke with distance
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t vertexCapacity = 0;
    uint32_t distanceCapacity = 0;
    uint32_t indexCapacity = 0;
    uint32_t batchVertexLimit = 0;
    PolygonTessellator* tessellator = nullptr; // of the current concave fill
    void* arena = nullptr;                     // memory block that feeds the tessellator
    uint32_t arenaSize = 0;
    uint32_t arenaUsed = 0;
    float fringeWidth = 1.0f;
    float scale = 1.0f;
    float tolerance = 0.25f;

    // Hands the current batch to the sink when it holds a vertex, then empties it.
    void handOver(const MeshSink& sink, bool withColors, bool withDistances);
    // Makes room for k more vertices in positions and colours (and distances when asked).
    bool makeVertexRoom(uint32_t k, bool withDistances = false);
    // Drops the batch being built; used when an operation stops on a memory failure.
    void abandonBatch() {
        vertexCount = 0;
        indexCount = 0;
    }

private:
    Stroker() = default;

    template <bool ExtendedEnds, bool Bevel, bool WithDistance>
    bool strokeThinAAVariant(const float* points, uint32_t count, uint32_t color, bool closed,
                             float miterLimit, MeshSink sink);
};

} // namespace pmw
