// Sweep-line polygon tessellator: closed contours (possibly overlapping and self-intersecting) go in,
// and the area that a winding rule declares inside comes out as polygons in batches addressable by
// 16-bit indices, or as its closed boundary loops. All memory comes from a TessellatorMemory record.
#pragma once

#include "qz/graphics/render/TessellatorMemory.h"

#include <cstdint>

namespace pmw {

struct BucketPool;
struct DictionaryNode;
struct HalfEdge;
struct HalfEdgeMesh;
struct MeshVertex;
struct SweepDictionary;
struct VertexQueue;

enum TessWindingRule : int32_t {
    OddCount = 0,
    NonZeroCount = 1,
    PositiveCount = 2,
    NegativeCount = 3,
    MagnitudeAtLeastTwo = 4,
    AtLeastTwo = 5,
};

// Any other value produces what PolygonList produces, in one batch.
enum TessOutputKind : int32_t {
    PolygonList = 0,
    PolygonsWithNeighbours = 1,
    OutlineLoops = 2,
};

struct TessBatch {
    int32_t firstVertex; // index of the batch's first vertex in outVertices
    int32_t vertices;
    int32_t firstPolygon; // index of the batch's first polygon in outElements, in polygons
    int32_t polygons;
};

// A region of the sweep: the area between its upper edge and the upper edge of the region below.
struct SweepRegion {
    HalfEdge* upper; // points leftward; the region is its left face
    DictionaryNode* node;
    int32_t windingNumber;
    int32_t inside;
    int32_t guard;
    int32_t marked;    // waits for settleMarkedRegions
    int32_t temporary; // upper is a temporary edge that a later vertex replaces
};

// The fields are public: the concave fills read the output arrays directly.
class PolygonTessellator {
public:
    HalfEdgeMesh* mesh; // contours added since the last tessellation
    float normal[3];    // only normal[2] is used: above 0 the sweep keeps y, otherwise it mirrors y
    double minX, minY, maxX, maxY;
    int32_t windingRule;
    SweepDictionary* dictionary;
    VertexQueue* queue;
    MeshVertex* currentVertex;
    BucketPool* regionPool;
    uint16_t nextInputIndex;
    float* outVertices;
    uint16_t* outInputIndices;
    int32_t outVertexCount;
    uint16_t* outElements;
    int32_t outElementCount;
    int32_t vertexLimit;
    TessBatch* outBatches;
    int32_t outBatchCount;
    TessellatorMemory memory;
    int64_t splitBudget; // edge splits the current sweep may still make

    // Uses the heap when memory is null. Answers null when the record cannot be allocated.
    static PolygonTessellator* create(const TessellatorMemory* memory);
    void destroy();
    void setVertexLimit(int32_t limit);
    // Points are two floats at points + i * stride bytes. Points with a NaN coordinate are skipped and
    // infinite coordinates are clamped to +-kCoordinateLimit. When memory runs out every contour added
    // so far is dropped.
    void addContour(int32_t size, const void* points, int32_t stride, int32_t count);
    // Answers 1 on success and 0 when there is no contour, when memory runs out or when the result
    // cannot be addressed by 16-bit indices; after a failure no contour remains.
    int tessellate(int32_t rule, int32_t kind, int32_t polygonSize, int32_t vertexSize, const float* normal);

    int32_t getBatchCount() const { return outBatchCount; }
    const TessBatch* getBatches() const { return outBatches; }
    int32_t getElementCount() const { return outElementCount; }
    const uint16_t* getElements() const { return outElements; }
    const float* getVertices() const { return outVertices; }

    // Infinite input coordinates become the largest finite float; the sweep works in double
    // precision, where every finite float coordinate is safe from overflow.
    static constexpr float kCoordinateLimit = 3.40282347e38f;

    // --- output (internal) ---
    void releaseOutput();
    void discardMesh();
    int emitPolygons(int32_t kind, int32_t polygonSize, int32_t vertexSize);
    int emitLoops(int32_t vertexSize);
    // With write false only counts the batches and vertices that the batch rule makes.
    int fillBatches(int32_t polygonSize, int32_t vertexSize, int32_t limit, bool write, int32_t* batchCount,
                    int32_t* vertexTotal);
    void writeVertex(const MeshVertex* v, int32_t slot, int32_t vertexSize);

    // --- sweep (internal); a false or null answer means memory ran out or the state is broken ---
    enum class Answer { No, Yes, Failed };
    bool sweep();
    HalfEdge* splitEdge(HalfEdge* e);
    bool removeDegenerateEdges();
    bool buildQueue();
    bool insertGuardRegion(double xmin, double xmax, double y);
    void abandonSweep();
    bool removeDegenerateFaces();
    bool processVertex(MeshVertex* v);
    bool processStartVertex(MeshVertex* v);
    bool processVertexOnEdge(SweepRegion* regUp, MeshVertex* v);
    bool processEndVertex(SweepRegion* regUp, HalfEdge* eBottomLeft);
    bool insertRightEdges(SweepRegion* regUp, HalfEdge* eFirst, HalfEdge* eLast, HalfEdge* eTopLeft,
                          bool settle);
    HalfEdge* closeLeftRegions(SweepRegion* first, SweepRegion* last);
    void closeRegion(SweepRegion* r);
    void removeRegion(SweepRegion* r);
    bool replaceTemporaryEdge(SweepRegion* r, HalfEdge* e);
    SweepRegion* topRegionAtOrigin(SweepRegion* r);
    SweepRegion* topRegionAtDestination(SweepRegion* r);
    SweepRegion* insertRegionBelow(SweepRegion* above, HalfEdge* e, bool directly = false);
    bool settleMarkedRegions(SweepRegion* regUp);
    Answer joinLeftEnds(SweepRegion* regUp);
    Answer joinRightEnds(SweepRegion* regUp);
    Answer resolveCrossing(SweepRegion* regUp);
    bool windingIsInside(int32_t n) const;
    static int regionPrecedes(void* context, const SweepRegion* r1, const SweepRegion* r2);
};

} // namespace pmw
