// The half-edge mesh on which the polygon tessellator works: contours go in as loops of edges, the
// sweep cuts and joins them into regions of constant winding, and the output reads the faces back.
#pragma once

#include <cstdint>

namespace pmw {

struct TessellatorMemory;
struct BucketPool;
struct HalfEdge;
struct SweepRegion;

struct MeshVertex {
    MeshVertex* next; // circular vertex list through the mesh's vertexHead
    MeshVertex* prev;
    HalfEdge* edge; // one half-edge leaving the vertex
    // Kept in double precision: input points (floats) are exact in it, and crossings placed in it
    // stay strictly between the float positions of nearly vertical or nearly collinear edges,
    // where a float could only round onto one of the ends.
    double x;
    double y; // during a tessellation: the sweep coordinate
    int32_t queueHandle;
    uint16_t outputIndex; // 0xFFFF when not numbered
    uint16_t inputIndex;  // index given when the point was added, 0xFFFF for a crossing
};

struct MeshFace {
    MeshFace* next; // circular face list through the mesh's faceHead
    MeshFace* prev;
    HalfEdge* edge; // one half-edge of the face's loop
    uint16_t outputIndex;
    uint8_t inside;
};

// Half-edges come in pairs; the first half of a pair (the lower address) is linked into the edge list.
struct HalfEdge {
    HalfEdge* listLink; // first half: next pair's first half; second half: previous pair's second half
    HalfEdge* twin;
    HalfEdge* originNext; // next half-edge counter-clockwise around the origin
    HalfEdge* leftNext;   // next half-edge around the left face
    MeshVertex* origin;
    MeshFace* leftFace;
    SweepRegion* region; // during a sweep: the region whose upper edge this is
    int32_t winding;     // winding change when crossed from its right to its left
};

inline MeshVertex* destination(const HalfEdge* e) {
    return e->twin->origin;
}
inline MeshFace* rightFace(const HalfEdge* e) {
    return e->twin->leftFace;
}
inline HalfEdge* leftPrev(const HalfEdge* e) {
    return e->originNext->twin;
}
inline HalfEdge* originPrev(const HalfEdge* e) {
    return e->twin->leftNext;
}
inline HalfEdge* rightPrev(const HalfEdge* e) {
    return e->twin->originNext;
}
inline HalfEdge* destinationNext(const HalfEdge* e) {
    return rightPrev(e)->twin;
}

struct HalfEdgeMesh {
    MeshVertex vertexHead;
    MeshFace faceHead;
    HalfEdge edgeHead[2];
    BucketPool* edgePool;
    BucketPool* vertexPool;
    BucketPool* facePool;
    TessellatorMemory* memory;

    // Clamps the three block counts of memory (written back). Answers null when a pool or the record
    // cannot be had.
    static HalfEdgeMesh* create(TessellatorMemory* memory);
    void destroy();

    // Every operation that needs a record answers null or 0 when a pool cannot supply it, and then
    // leaves the mesh as it was.
    HalfEdge* addLooseEdge();
    int exchangeRings(HalfEdge* a, HalfEdge* b);
    int removeEdge(HalfEdge* e);
    HalfEdge* addDiagonal(HalfEdge* a, HalfEdge* b);
    HalfEdge* insertVertexOnEdge(HalfEdge* e);
    int mergeConvexNeighbours(int32_t maxVerticesPerFace);
    // Cuts every inside face (monotone in x after a sweep) into triangles; 0 when a diagonal cannot
    // be added.
    int triangulateInside();

    HalfEdge* firstEdge() { return edgeHead[0].listLink; }
    HalfEdge* edgeEnd() { return &edgeHead[0]; }

    // Internal steps.
    HalfEdge* newEdgePair(HalfEdge* before);
    void linkVertex(MeshVertex* v, HalfEdge* e, MeshVertex* before);
    void linkFace(MeshFace* f, HalfEdge* e, MeshFace* before);
    void dropVertex(MeshVertex* v, MeshVertex* replacement);
    void dropFace(MeshFace* f, MeshFace* replacement);
    void dropEdgePair(HalfEdge* e);
    int triangulateFace(MeshFace* face);
};

// The half-edges of a face's loop.
int32_t countLoopEdges(const HalfEdge* start);

} // namespace pmw
