// Sweep predicates and edge-crossing placement of the polygon tessellator.
#include "qz/graphics/render/TessellatorMesh.h"
#include "qz/graphics/render/TessellatorPredicates.h"

#include <gtest/gtest.h>

namespace {

using pmw::MeshVertex;

MeshVertex at(float x, float y) {
    MeshVertex v{};
    v.x = x;
    v.y = y;
    return v;
}

struct OrderCase {
    float ux, uy, vx, vy;
    bool precedes, transposed, equal;
};

TEST(TessellatorPredicates, VertexOrders) {
    const OrderCase cases[] = {
        {0, 0, 1, 0, true, true, false},  {1, 0, 0, 0, false, false, false},
        {0, 0, 0, 1, true, true, false},  {0, 1, 0, 0, false, false, false},
        {2, 2, 2, 2, true, true, true},   {0, 5, 1, 0, true, false, false},
        {1, 0, 0, 5, false, true, false},
    };
    for (const OrderCase& c : cases) {
        MeshVertex u = at(c.ux, c.uy), v = at(c.vx, c.vy);
        EXPECT_EQ(pmw::vertexPrecedes(&u, &v), c.precedes)
            << c.ux << "," << c.uy << " " << c.vx << "," << c.vy;
        EXPECT_EQ(pmw::transposedPrecedes(&u, &v), c.transposed) << c.ux << "," << c.uy;
        EXPECT_EQ(pmw::verticesEqual(&u, &v), c.equal);
    }
}

struct EdgeCase {
    float u[2], v[2], w[2];
    float offset, side;
};

TEST(TessellatorPredicates, OffsetAndSideOfEdge) {
    const EdgeCase cases[] = {
        {{0, 0}, {1, 1}, {2, 0}, 1.0f, 2.0f},
        {{0, 0}, {1, -1}, {2, 0}, -1.0f, -2.0f},
        // All on one vertical: no extent in x, so 0.
        {{0, 0}, {0, 5}, {0, 10}, 0.0f, 0.0f},
        // v at the left end: the first interpolation branch (gl < gr).
        {{0, 0}, {1, 3}, {4, 4}, 2.0f, 8.0f},
        // v near the right end: the second branch.
        {{0, 0}, {3, 0}, {4, 4}, -3.0f, -12.0f},
        {{0, 0}, {2, 1}, {4, 2}, 0.0f, 0.0f},
    };
    for (const EdgeCase& c : cases) {
        MeshVertex u = at(c.u[0], c.u[1]), v = at(c.v[0], c.v[1]), w = at(c.w[0], c.w[1]);
        EXPECT_DOUBLE_EQ(pmw::offsetFromEdge(&u, &v, &w), c.offset);
        EXPECT_DOUBLE_EQ(pmw::sideOfEdge(&u, &v, &w), c.side);
        // The transposed forms are the same with x and y exchanged.
        MeshVertex tu = at(c.u[1], c.u[0]), tv = at(c.v[1], c.v[0]), tw = at(c.w[1], c.w[0]);
        EXPECT_DOUBLE_EQ(pmw::offsetFromEdgeTransposed(&tu, &tv, &tw), c.offset);
        EXPECT_DOUBLE_EQ(pmw::sideOfEdgeTransposed(&tu, &tv, &tw), c.side);
    }
}

TEST(TessellatorPredicates, CounterClockwiseCountsCollinearAsConvex) {
    MeshVertex a = at(0, 0), b = at(1, 0), c = at(1, 1), d = at(2, 0);
    EXPECT_TRUE(pmw::isCounterClockwise(&a, &b, &c));
    EXPECT_FALSE(pmw::isCounterClockwise(&c, &b, &a));
    EXPECT_TRUE(pmw::isCounterClockwise(&a, &b, &d));
}

TEST(TessellatorPredicates, BlendByWeightsLeansToTheSmallerWeight) {
    EXPECT_DOUBLE_EQ(pmw::blendByWeights(0, 2, 0, 4), 3.0f); // both 0: the midpoint
    EXPECT_DOUBLE_EQ(pmw::blendByWeights(1, 0, 3, 8), 2.0f); // a <= b: p + (q - p) * a / (a + b)
    EXPECT_DOUBLE_EQ(pmw::blendByWeights(3, 0, 1, 8), 6.0f); // a > b: q + (p - q) * b / (a + b)
    EXPECT_DOUBLE_EQ(pmw::blendByWeights(0, 5, 2, 9), 5.0f);
}

struct CrossCase {
    float e1[4], e2[4];
    float x, y;
};

TEST(TessellatorPredicates, IntersectEdgesPlacesCrossings) {
    const CrossCase cases[] = {
        {{0, 0, 2, 2}, {0, 2, 2, 0}, 1.0f, 1.0f},
        // Ends in any order give the same point.
        {{2, 2, 0, 0}, {2, 0, 0, 2}, 1.0f, 1.0f},
        {{0, 2, 2, 0}, {0, 0, 2, 2}, 1.0f, 1.0f},
        // No overlap in x: the midpoint of the inner ends; y from its own steps (no overlap in y
        // either: the midpoint of 0 and 1).
        {{0, 0, 1, 0}, {2, 1, 3, 1}, 1.5f, 0.5f},
        // Collinear overlapping edges: both weights 0, so the midpoint of the inner ends.
        {{0, 0, 2, 0}, {1, 0, 3, 0}, 1.5f, 0.0f},
        // The second edge within the first in x.
        {{0, 0, 4, 4}, {1, 3, 3, 1}, 2.0f, 2.0f},
    };
    for (const CrossCase& c : cases) {
        MeshVertex o1 = at(c.e1[0], c.e1[1]), d1 = at(c.e1[2], c.e1[3]);
        MeshVertex o2 = at(c.e2[0], c.e2[1]), d2 = at(c.e2[2], c.e2[3]);
        MeshVertex out = at(-100, -100);
        pmw::intersectEdges(&o1, &d1, &o2, &d2, &out);
        EXPECT_DOUBLE_EQ(out.x, c.x) << c.e1[0] << "," << c.e1[1] << " / " << c.e2[0] << "," << c.e2[1];
        EXPECT_DOUBLE_EQ(out.y, c.y) << c.e1[0] << "," << c.e1[1] << " / " << c.e2[0] << "," << c.e2[1];
        // Swapping the two edges changes nothing.
        pmw::intersectEdges(&o2, &d2, &o1, &d1, &out);
        EXPECT_DOUBLE_EQ(out.x, c.x);
        EXPECT_DOUBLE_EQ(out.y, c.y);
    }
}

} // namespace
