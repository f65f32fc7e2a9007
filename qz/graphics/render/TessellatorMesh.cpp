// Records and the eight changing operations of the tessellator's half-edge mesh.
#include "qz/graphics/render/TessellatorMesh.h"

#include "qz/graphics/render/TessellatorMemory.h"
#include "qz/graphics/render/TessellatorPool.h"
#include "qz/graphics/render/TessellatorPredicates.h"

namespace pmw {
namespace tessellator_mesh {

// Exchanges the origin rings of a and b without any vertex or face bookkeeping.
void splice(HalfEdge* a, HalfEdge* b) {
    // The mesh relies on x->originNext->twin->leftNext == x for each half-edge x, so swapping two
    // originNext links means swapping the two matching leftNext links as well. Two separate origin
    // rings become one and a shared ring becomes two; the left loops of a and b are joined or
    // split in the same way. A second call with the same arguments undoes the first.
    HalfEdge* p = a->originNext;
    HalfEdge* q = b->originNext;
    p->twin->leftNext = b;
    q->twin->leftNext = a;
    a->originNext = q;
    b->originNext = p;
}

} // namespace tessellator_mesh

// A lone edge counts as 2, because its loop runs along both halves.
int32_t countLoopEdges(const HalfEdge* start) {
    int32_t n = 0;
    const HalfEdge* e = start;
    do {
        ++n;
        e = e->leftNext;
    } while (e != start);
    return n;
}

HalfEdgeMesh* HalfEdgeMesh::create(TessellatorMemory* memory) {
    auto* mesh = static_cast<HalfEdgeMesh*>(memory->allocate(memory->user, sizeof(HalfEdgeMesh)));
    if (!mesh) return nullptr;
    memory->edgesPerBlock = clampItemsPerBlock(memory->edgesPerBlock);
    memory->verticesPerBlock = clampItemsPerBlock(memory->verticesPerBlock);
    memory->facesPerBlock = clampItemsPerBlock(memory->facesPerBlock);
    mesh->memory = memory;
    // One pool record holds both halves of an edge, so twins are adjacent in memory; newEdgePair
    // finds the second half at e + 1, and comparing addresses tells which half is the first.
    mesh->edgePool = BucketPool::create(memory, "Mesh Edges", sizeof(HalfEdge) * 2,
                                        static_cast<uint32_t>(memory->edgesPerBlock));
    mesh->vertexPool = mesh->edgePool ? BucketPool::create(memory, "Mesh Vertices", sizeof(MeshVertex),
                                                           static_cast<uint32_t>(memory->verticesPerBlock))
                                      : nullptr;
    mesh->facePool = mesh->vertexPool ? BucketPool::create(memory, "Mesh Faces", sizeof(MeshFace),
                                                           static_cast<uint32_t>(memory->facesPerBlock))
                                      : nullptr;
    // The pools are created in a chain, so a null face pool stands for a failure at any of the
    // three steps, and whatever was obtained before it is given back here.
    if (!mesh->facePool) {
        if (mesh->vertexPool) mesh->vertexPool->destroy();
        if (mesh->edgePool) mesh->edgePool->destroy();
        memory->release(memory->user, mesh);
        return nullptr;
    }

    MeshVertex* v = &mesh->vertexHead;
    v->next = v->prev = v;
    v->edge = nullptr;
    v->x = v->y = 0.0f;
    v->queueHandle = 0;
    v->outputIndex = v->inputIndex = 0xFFFF;

    MeshFace* f = &mesh->faceHead;
    f->next = f->prev = f;
    f->edge = nullptr;
    f->outputIndex = 0xFFFF;
    // linkFace copies this flag from the face it inserts before, so a loop linked before the head
    // starts as outside.
    f->inside = 0;

    HalfEdge* e = &mesh->edgeHead[0];
    HalfEdge* t = &mesh->edgeHead[1];
    for (HalfEdge* h = e; h != t + 1; ++h) {
        h->listLink = h;
        h->originNext = h->leftNext = nullptr;
        h->origin = nullptr;
        h->leftFace = nullptr;
        h->region = nullptr;
        h->winding = 0;
    }
    e->twin = t;
    t->twin = e;
    return mesh;
}

void HalfEdgeMesh::destroy() {
    TessellatorMemory* mem = memory;
    facePool->destroy();
    vertexPool->destroy();
    edgePool->destroy();
    mem->release(mem->user, this);
}

// Links the pair into the edge list ahead of `before`; passing the list head therefore appends at
// the end. First halves chain forwards and second halves backwards, which is why `before` must
// first be turned into the first half of its pair. The new edge is a separate piece: each half is
// alone in its origin ring, the two form one loop, and origins and faces are still null for the
// caller to set.
HalfEdge* HalfEdgeMesh::newEdgePair(HalfEdge* before) {
    auto* e = static_cast<HalfEdge*>(edgePool->take());
    if (!e) return nullptr;
    HalfEdge* t = e + 1;
    if (before->twin < before) before = before->twin;

    HalfEdge* previous = before->twin->listLink; // second half of the pair before `before`
    t->listLink = previous;
    previous->twin->listLink = e;
    e->listLink = before;
    before->twin->listLink = t;

    e->twin = t;
    t->twin = e;
    e->originNext = e;
    t->originNext = t;
    e->leftNext = t;
    t->leftNext = e;
    e->origin = t->origin = nullptr;
    e->leftFace = t->leftFace = nullptr;
    e->region = t->region = nullptr;
    e->winding = t->winding = 0;
    return e;
}

// Makes v the origin of the whole ring around e, so the ring must already have its final shape.
// The position starts at (0, 0) and has to be filled in by whoever asked for the vertex.
void HalfEdgeMesh::linkVertex(MeshVertex* v, HalfEdge* e, MeshVertex* before) {
    MeshVertex* previous = before->prev;
    v->prev = previous;
    previous->next = v;
    v->next = before;
    before->prev = v;
    v->edge = e;
    v->x = v->y = 0.0f;
    v->queueHandle = 0;
    v->outputIndex = 0xFFFF;
    v->inputIndex = 0xFFFF;
    HalfEdge* h = e;
    do {
        h->origin = v;
        h = h->originNext;
    } while (h != e);
}

void HalfEdgeMesh::linkFace(MeshFace* f, HalfEdge* e, MeshFace* before) {
    MeshFace* previous = before->prev;
    f->prev = previous;
    previous->next = f;
    f->next = before;
    before->prev = f;
    f->edge = e;
    f->outputIndex = 0xFFFF;
    // A face split off from another is linked before it and so keeps its inside state.
    f->inside = before->inside;
    HalfEdge* h = e;
    do {
        h->leftFace = f;
        h = h->leftNext;
    } while (h != e);
}

// Hands the ring to the replacement before the record goes back to the pool. It must run before a
// splice joins this ring to another, or the walk would cover both. A null replacement serves
// removeEdge, whose remaining half-edge is about to go too.
void HalfEdgeMesh::dropVertex(MeshVertex* v, MeshVertex* replacement) {
    HalfEdge* start = v->edge;
    HalfEdge* h = start;
    do {
        h->origin = replacement;
        h = h->originNext;
    } while (h != start);
    v->prev->next = v->next;
    v->next->prev = v->prev;
    vertexPool->give(v);
}

void HalfEdgeMesh::dropFace(MeshFace* f, MeshFace* replacement) {
    HalfEdge* start = f->edge;
    HalfEdge* h = start;
    do {
        h->leftFace = replacement;
        h = h->leftNext;
    } while (h != start);
    f->prev->next = f->next;
    f->next->prev = f->prev;
    facePool->give(f);
}

// Only leaves the edge list; both ends must already be spliced out of their origin rings.
void HalfEdgeMesh::dropEdgePair(HalfEdge* e) {
    if (e->twin < e) e = e->twin;
    HalfEdge* next = e->listLink;
    HalfEdge* previous = e->twin->listLink;
    next->twin->listLink = previous;
    previous->twin->listLink = next;
    edgePool->give(e);
}

// Takes all four records before linking anything, so a failure only has to return them. The result
// is one edge with two distinct vertices and a single face around both sides.
HalfEdge* HalfEdgeMesh::addLooseEdge() {
    auto* v1 = static_cast<MeshVertex*>(vertexPool->take());
    auto* v2 = v1 ? static_cast<MeshVertex*>(vertexPool->take()) : nullptr;
    auto* f = v2 ? static_cast<MeshFace*>(facePool->take()) : nullptr;
    HalfEdge* e = f ? newEdgePair(&edgeHead[0]) : nullptr;
    if (!e) {
        if (f) facePool->give(f);
        if (v2) vertexPool->give(v2);
        if (v1) vertexPool->give(v1);
        return nullptr;
    }
    linkVertex(v1, e, &vertexHead);
    linkVertex(v2, e->twin, &vertexHead);
    linkFace(f, e, &faceHead);
    return e;
}

// Splices a and b and repairs the vertices and faces around them. Different origins are merged
// into a's, while a shared origin is split, with b's ring getting a new vertex at (0, 0); left
// faces are treated likewise and independently. A call can thus merge vertices while splitting a
// face, or the reverse.
int HalfEdgeMesh::exchangeRings(HalfEdge* a, HalfEdge* b) {
    if (a == b) return 1;
    bool joiningVertices = b->origin != a->origin;
    bool joiningLoops = b->leftFace != a->leftFace;

    // Take what the split needs before anything changes, so that a failure leaves the mesh intact.
    MeshVertex* newVertex = nullptr;
    MeshFace* newFace = nullptr;
    if (!joiningVertices) {
        newVertex = static_cast<MeshVertex*>(vertexPool->take());
        if (!newVertex) return 0;
    }
    if (!joiningLoops) {
        newFace = static_cast<MeshFace*>(facePool->take());
        if (!newFace) {
            if (newVertex) vertexPool->give(newVertex);
            return 0;
        }
    }

    if (joiningVertices) dropVertex(b->origin, a->origin);
    if (joiningLoops) dropFace(b->leftFace, a->leftFace);
    tessellator_mesh::splice(a, b);
    if (newVertex) {
        linkVertex(newVertex, b, a->origin);
        // The old vertex may have pointed to a half-edge that now belongs to b's ring, so it is
        // pointed at a, which surely stayed.
        a->origin->edge = a;
    }
    if (newFace) {
        linkFace(newFace, b, a->leftFace);
        a->leftFace->edge = a;
    }
    return 1;
}

// Detaches the edge at its origin, then at its destination. With different faces on its sides, e's
// left face is merged into t's; with the same face on both, removal may split the loop, which
// takes a new face. If only the destination is a free end, that new face covers just the detached
// edge and is dropped again with it below.
int HalfEdgeMesh::removeEdge(HalfEdge* e) {
    HalfEdge* t = e->twin;
    bool joiningLoops = e->leftFace != t->leftFace;
    MeshFace* newFace = nullptr;
    if (!joiningLoops && e->originNext != e) {
        newFace = static_cast<MeshFace*>(facePool->take());
        if (!newFace) return 0;
    }

    if (joiningLoops) dropFace(e->leftFace, t->leftFace);

    if (e->originNext == e) {
        dropVertex(e->origin, nullptr);
    } else {
        // Face and vertex may refer to the edge being removed, so both are moved to neighbours
        // that remain while the old links can still be followed.
        t->leftFace->edge = originPrev(e);
        e->origin->edge = e->originNext;
        tessellator_mesh::splice(e, originPrev(e));
        if (newFace) linkFace(newFace, e, e->leftFace);
    }

    if (t->originNext == t) {
        dropVertex(t->origin, nullptr);
        dropFace(t->leftFace, nullptr);
    } else {
        e->leftFace->edge = originPrev(t);
        t->origin->edge = t->originNext;
        tessellator_mesh::splice(t, originPrev(t));
    }
    dropEdgePair(e);
    return 1;
}

// Connects a's destination to b's origin. In a shared loop this splits the face: the new face gets
// the loop through a, n and b, and the old one keeps the loop through m. For a quad e0, e1, e2, e3
// with a = e0 and b = e3, the new face is the triangle e0, n, e3 and the old face keeps m, e1, e2.
// Different loops are joined under a's face instead.
HalfEdge* HalfEdgeMesh::addDiagonal(HalfEdge* a, HalfEdge* b) {
    bool joiningLoops = b->leftFace != a->leftFace;
    MeshFace* newFace = nullptr;
    if (!joiningLoops) {
        newFace = static_cast<MeshFace*>(facePool->take());
        if (!newFace) return nullptr;
    }
    HalfEdge* n = newEdgePair(a);
    if (!n) {
        if (newFace) facePool->give(newFace);
        return nullptr;
    }
    HalfEdge* m = n->twin;
    if (joiningLoops) dropFace(b->leftFace, a->leftFace);

    tessellator_mesh::splice(n, a->leftNext);
    tessellator_mesh::splice(m, b);
    n->origin = destination(a);
    m->origin = b->origin;
    n->leftFace = m->leftFace = a->leftFace;
    a->leftFace->edge = m;
    if (newFace) linkFace(newFace, n, a->leftFace);
    return n;
}

// Splits e in two: e keeps its origin and now ends at the new vertex, and the returned half-edge
// runs on from there to the old destination. The new vertex is left at (0, 0) for the caller to
// place.
HalfEdge* HalfEdgeMesh::insertVertexOnEdge(HalfEdge* e) {
    auto* newVertex = static_cast<MeshVertex*>(vertexPool->take());
    if (!newVertex) return nullptr;
    HalfEdge* n = newEdgePair(e);
    if (!n) {
        vertexPool->give(newVertex);
        return nullptr;
    }
    HalfEdge* m = n->twin;
    tessellator_mesh::splice(n, e->leftNext);
    n->origin = destination(e);
    linkVertex(newVertex, m, n->origin);
    m->leftFace = n->leftFace = e->leftFace;

    // Move e's far end from its old destination to the new vertex.
    tessellator_mesh::splice(e->twin, originPrev(e->twin));
    tessellator_mesh::splice(e->twin, m);
    e->twin->origin = m->origin;
    // The old destination may have referred to e's twin, which no longer leaves it.
    n->origin->edge = n;
    n->leftFace = e->twin->leftFace;
    // Both parts must carry the same winding change, or crossing the line would count differently
    // on either side of the new vertex.
    m->winding = e->winding;
    n->winding = e->twin->winding;
    return m;
}

// Removes edges between inside faces while the joined face stays convex and within the limit.
// Loops are counted afresh for each edge, so faces can grow step by step: with a limit of 5, two
// triangles give 3 + 3 - 2 = 4 edges, a third gives 4 + 3 - 2 = 5, and a fourth is refused at 6.
int HalfEdgeMesh::mergeConvexNeighbours(int32_t maxVerticesPerFace) {
    HalfEdge* next = nullptr;
    for (HalfEdge* e = firstEdge(); e != edgeEnd(); e = next) {
        // Read before the removal, which returns e's record to the pool.
        next = e->listLink;
        HalfEdge* t = e->twin;
        if (!e->leftFace || !e->leftFace->inside || !t->leftFace || !t->leftFace->inside) continue;
        int64_t l = countLoopEdges(e);
        int64_t r = countLoopEdges(t);
        if (l + r - 2 > maxVerticesPerFace) continue;
        // Only the corners at the two ends of the edge change, so testing the new turn at each of
        // them is enough when both faces are already convex.
        if (!isCounterClockwise(leftPrev(e)->origin, e->origin, destination(t->leftNext)) ||
            !isCounterClockwise(leftPrev(t)->origin, t->origin, destination(e->leftNext)))
            continue;
        if (e == next || e == next->twin) next = next->listLink;
        if (!removeEdge(e)) return 0;
    }
    return 1;
}

} // namespace pmw
