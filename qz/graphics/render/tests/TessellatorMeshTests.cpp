// The half-edge mesh of the polygon tessellator: its records, invariants and changing operations.
#include "TessTestSupport.h"

#include "qz/graphics/render/TessellatorMesh.h"
#include "qz/graphics/render/TessellatorPool.h"

#include <initializer_list>

#include <gtest/gtest.h>

namespace {

using namespace tess_test;
using pmw::HalfEdge;
using pmw::HalfEdgeMesh;
using pmw::MeshFace;
using pmw::MeshVertex;

// Builds small half-edge meshes with the mesh's own operations and checks element counts, links
// and invariants after the changes. The fixture creates a mesh on counting memory, and loop()
// grows a closed contour in it from one loose edge by repeated vertex insertion. The counters walk
// the circular vertex, face and edge lists up to their head records, while expectConsistent
// follows the rings and loops of both halves of an edge. TearDown destroys the mesh before it
// looks at the counter, so a record that is not returned fails the test that lost it.
int countVertices(HalfEdgeMesh* m) {
    int n = 0;
    for (MeshVertex* v = m->vertexHead.next; v != &m->vertexHead; v = v->next)
        ++n;
    return n;
}
int countFaces(HalfEdgeMesh* m) {
    int n = 0;
    for (MeshFace* f = m->faceHead.next; f != &m->faceHead; f = f->next)
        ++n;
    return n;
}
// Counts edges, not half-edges: the list passes through one half of each pair, so a loose edge
// counts as 1.
int countEdges(HalfEdgeMesh* m) {
    int n = 0;
    for (HalfEdge* e = m->firstEdge(); e != m->edgeEnd(); e = e->listLink)
        ++n;
    return n;
}

// Checks every invariant of the mesh: rings and loops close and agree on their vertex and face,
// twins pair up, and the edge list runs the same both ways.
void expectConsistent(HalfEdgeMesh* m) {
    for (HalfEdge* e = m->firstEdge(); e != m->edgeEnd(); e = e->listLink) {
        // The edge list reaches only one half of a pair, so the twin is checked by hand here.
        for (HalfEdge* h : {e, e->twin}) {
            EXPECT_EQ(h->twin->twin, h);
            HalfEdge* r = h;
            // The guard ends a walk that never gets back to h, which would otherwise hang the
            // test.
            int guard = 0;
            do {
                EXPECT_EQ(r->origin, h->origin);
                r = r->originNext;
            } while (r != h && ++guard < 1000);
            HalfEdge* l = h;
            guard = 0;
            do {
                EXPECT_EQ(l->leftFace, h->leftFace);
                l = l->leftNext;
            } while (l != h && ++guard < 1000);
        }
        // The twins' links run backwards through the list: the twin of the next edge must link to
        // the twin of this one. At the last edge this also checks the end record.
        EXPECT_EQ(e->listLink->twin->listLink, e->twin);
    }
    for (MeshVertex* v = m->vertexHead.next; v != &m->vertexHead; v = v->next) {
        EXPECT_EQ(v->edge->origin, v);
        EXPECT_EQ(v->next->prev, v);
    }
    for (MeshFace* f = m->faceHead.next; f != &m->faceHead; f = f->next) {
        EXPECT_EQ(f->edge->leftFace, f);
        EXPECT_EQ(f->next->prev, f);
    }
}

class TessellatorMeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The block counts are left at 0 here; create replaces them in this same record.
        memory = counter.record();
        mesh = HalfEdgeMesh::create(&memory);
        ASSERT_NE(mesh, nullptr);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so mesh may be null here.
        if (mesh) mesh->destroy();
        EXPECT_EQ(counter.inUse, 0);
    }
    // A closed loop through the points, built the way contours are added.
    HalfEdge* loop(std::initializer_list<std::pair<float, float>> points) {
        // Returns the half-edge that starts at the last point and ends at the first. For the
        // points A, B, C that is C to A, and its leftNext is A to B.
        HalfEdge* e = nullptr;
        for (auto [x, y] : points) {
            if (!e) {
                // A loose edge has two vertices; exchanging the rings of its halves fuses them,
                // giving a one-vertex loop that later points can be inserted into.
                e = mesh->addLooseEdge();
                mesh->exchangeRings(e, e->twin);
            } else {
                // The new half-edge follows e and starts at the new vertex. With A to A as the
                // loop, inserting B gives A to B and B to A; stepping to the second makes
                // e->origin the vertex to place.
                mesh->insertVertexOnEdge(e);
                e = e->leftNext;
            }
            e->origin->x = x;
            e->origin->y = y;
            e->winding = 1;
            e->twin->winding = -1;
        }
        return e;
    }

    // The memory record points to this counter and the mesh is built on that record, so both must
    // outlive the mesh.
    CountingMemory counter;
    pmw::TessellatorMemory memory{};
    HalfEdgeMesh* mesh = nullptr;
};

TEST_F(TessellatorMeshTest, CreateClampsTheBlockCountsAndNamesThePools) {
    EXPECT_EQ(memory.edgesPerBlock, 16);
    EXPECT_EQ(memory.verticesPerBlock, 16);
    EXPECT_EQ(memory.facesPerBlock, 16);
    EXPECT_STREQ(mesh->edgePool->name, "Mesh Edges");
    EXPECT_STREQ(mesh->vertexPool->name, "Mesh Vertices");
    EXPECT_STREQ(mesh->facePool->name, "Mesh Faces");
    // One pool record holds both halves of an edge.
    EXPECT_EQ(mesh->edgePool->itemSize, 2 * sizeof(HalfEdge));

    pmw::TessellatorMemory large = counter.record();
    large.edgesPerBlock = 100000;
    HalfEdgeMesh* other = HalfEdgeMesh::create(&large);
    ASSERT_NE(other, nullptr);
    // The upper bound is written back into the caller's record too: 100000 becomes 4096.
    EXPECT_EQ(large.edgesPerBlock, 4096);
    other->destroy();
}

TEST_F(TessellatorMeshTest, LooseEdgeHasTwoVerticesAndOneFace) {
    HalfEdge* e = mesh->addLooseEdge();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(countVertices(mesh), 2);
    EXPECT_EQ(countFaces(mesh), 1);
    EXPECT_EQ(countEdges(mesh), 1);
    // The single face is walked along e and back along its twin, hence two edges in the loop.
    EXPECT_EQ(pmw::countLoopEdges(e), 2);
    EXPECT_EQ(e->leftFace, e->twin->leftFace);
    EXPECT_NE(e->origin, pmw::destination(e));
    expectConsistent(mesh);
}

TEST_F(TessellatorMeshTest, ExchangingTheRingsOfALooseEdgeMakesAOneVertexLoop) {
    HalfEdge* e = mesh->addLooseEdge();
    // The two origins differ, so the exchange joins them, 2 vertices to 1, and cuts the one loop
    // in two, 1 face to 2.
    ASSERT_EQ(mesh->exchangeRings(e, e->twin), 1);
    EXPECT_EQ(countVertices(mesh), 1);
    EXPECT_EQ(countFaces(mesh), 2);
    EXPECT_EQ(e->origin, pmw::destination(e));
    EXPECT_EQ(e->leftNext, e);
    EXPECT_NE(e->leftFace, e->twin->leftFace);
    expectConsistent(mesh);
}

TEST_F(TessellatorMeshTest, InsertingAVertexSplitsTheEdgeAndCopiesTheWindings) {
    HalfEdge* e = mesh->addLooseEdge();
    mesh->exchangeRings(e, e->twin);
    e->winding = 1;
    e->twin->winding = -1;
    HalfEdge* m = mesh->insertVertexOnEdge(e);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(countVertices(mesh), 2);
    EXPECT_EQ(e->leftNext, m); // the new half-edge follows e in its loop
    EXPECT_EQ(pmw::destination(e), m->origin);
    EXPECT_EQ(pmw::destination(m), e->origin);
    EXPECT_EQ(m->winding, 1);
    EXPECT_EQ(m->twin->winding, -1);
    EXPECT_EQ(pmw::countLoopEdges(e), 2);
    expectConsistent(mesh);
}

TEST_F(TessellatorMeshTest, RemovingEdgesGivesBackTheirRecords) {
    HalfEdge* loose = mesh->addLooseEdge();
    ASSERT_EQ(mesh->removeEdge(loose), 1);
    EXPECT_EQ(countVertices(mesh), 0);
    EXPECT_EQ(countFaces(mesh), 0);
    EXPECT_EQ(countEdges(mesh), 0);

    HalfEdge* single = mesh->addLooseEdge();
    mesh->exchangeRings(single, single->twin);
    // A one-vertex loop has a face on either side; removing its only edge must take the vertex and
    // both faces with it.
    ASSERT_EQ(mesh->removeEdge(single), 1);
    EXPECT_EQ(countVertices(mesh), 0);
    EXPECT_EQ(countFaces(mesh), 0);
    EXPECT_EQ(countEdges(mesh), 0);
}

TEST_F(TessellatorMeshTest, ADiagonalSplitsAFaceAndRemovingItJoinsThem) {
    HalfEdge* e = loop({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    EXPECT_EQ(countFaces(mesh), 2);
    // e runs from (0,1) to (0,0); the diagonal joins (1,0) to (0,1).
    HalfEdge* a = e->leftNext;
    // The diagonal runs from the end of a to the start of e, closing the triangle a, d, e. Its
    // twin closes the other one with the two remaining sides, so there are two triangles and the
    // outside.
    HalfEdge* d = mesh->addDiagonal(a, e);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(a->leftNext, d);
    EXPECT_EQ(d->leftNext, e);
    EXPECT_EQ(countFaces(mesh), 3);
    EXPECT_EQ(pmw::countLoopEdges(d), 3);
    EXPECT_EQ(pmw::countLoopEdges(d->twin), 3);
    expectConsistent(mesh);
    ASSERT_EQ(mesh->removeEdge(d), 1);
    EXPECT_EQ(countFaces(mesh), 2);
    EXPECT_EQ(pmw::countLoopEdges(e), 4);
    expectConsistent(mesh);
}

TEST_F(TessellatorMeshTest, MergesTwoTrianglesOnlyIntoAConvexQuadrilateral) {
    struct Case {
        std::pair<float, float> corner; // the fourth corner of the quadrilateral
        bool merged;
    };
    // The corner (0, 1) gives the unit square. At (0.9, 0.2) the boundary arrives by (-0.1, -0.8)
    // and leaves by (-0.9, -0.2); the cross product is 0.02 - 0.72 = -0.7, a right turn, so the
    // quadrilateral is not convex.
    const Case cases[] = {{{0, 1}, true}, {{0.9f, 0.2f}, false}};
    for (const Case& c : cases) {
        HalfEdgeMesh* m = HalfEdgeMesh::create(&memory);
        ASSERT_NE(m, nullptr);
        // loop() works on the fixture's mesh, so the case's own mesh takes its place until the
        // swap back below.
        std::swap(m, mesh);
        HalfEdge* e = loop({{0, 0}, {1, 0}, {1, 1}, c.corner});
        // Counter-clockwise quadrilateral: e (from the corner to (0,0)) has the inside on its left.
        // Cut it along (1,0)-(corner).
        e->leftFace->inside = 1;
        HalfEdge* d = mesh->addDiagonal(e->leftNext, e);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(countFaces(mesh), 3);
        // The result 1 reports success, not a merge: it is also expected where both triangles stay
        // apart.
        ASSERT_EQ(mesh->mergeConvexNeighbours(6), 1);
        EXPECT_EQ(countFaces(mesh), c.merged ? 2 : 3) << c.corner.first;
        expectConsistent(mesh);
        std::swap(m, mesh);
        m->destroy();
    }
}

TEST_F(TessellatorMeshTest, AFailedOperationLeavesTheMeshAsItWas) {
    HalfEdge* e = loop({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // Use up the pools, then make every further block fail.
    std::vector<void*> held;
    // With the free lists empty, an operation that needs a new record has to ask for a block,
    // which is what fails below.
    for (pmw::BucketPool* pool : {mesh->vertexPool, mesh->facePool, mesh->edgePool}) {
        while (pool->freeList)
            held.push_back(pool->take());
    }
    // The counter refuses once allocations reaches failFrom, so the very next request fails.
    counter.failFrom = counter.allocations;
    EXPECT_EQ(mesh->addLooseEdge(), nullptr);
    EXPECT_EQ(mesh->insertVertexOnEdge(e), nullptr);
    EXPECT_EQ(mesh->addDiagonal(e->leftNext->leftNext, e), nullptr);
    // Another half-edge out of the same vertex: the exchange would need a new vertex record,
    // unlike one that joins two vertices.
    HalfEdge* sameOrigin = e->originNext;
    EXPECT_EQ(mesh->exchangeRings(e, sameOrigin), 0); // would split the vertex
    EXPECT_EQ(countVertices(mesh), 4);
    EXPECT_EQ(countFaces(mesh), 2);
    EXPECT_EQ(countEdges(mesh), 4);
    expectConsistent(mesh);
    counter.failFrom = -1;
    // With memory back, the same call succeeds, so the failures left the pools usable as well as
    // the mesh.
    EXPECT_NE(mesh->insertVertexOnEdge(e), nullptr);
    expectConsistent(mesh);
    (void)held;
}

} // namespace
