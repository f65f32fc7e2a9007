// Sweep predicates and edge-crossing placement of the polygon tessellator.
#include "qz/graphics/render/TessellatorPredicates.h"

#include "qz/graphics/render/TessellatorMesh.h"

namespace pmw {
namespace tessellator_predicates {

// max(z, 0) that also turns NaN into 0.
double clampWeight(double z) {
    return z > 0.0 ? z : 0.0;
}

template <typename T>
void swapValues(T& a, T& b) {
    T t = a;
    a = b;
    b = t;
}

} // namespace tessellator_predicates

// Ties count as preceding, so two equal vertices precede each other. Hence !vertexPrecedes(a, b)
// is the strict test that b comes before a, and intersectEdges leaves equal ends unswapped.
bool vertexPrecedes(const MeshVertex* u, const MeshVertex* v) {
    return u->x < v->x || (u->x == v->x && u->y <= v->y);
}

bool transposedPrecedes(const MeshVertex* u, const MeshVertex* v) {
    return u->y < v->y || (u->y == v->y && u->x <= v->x);
}

bool verticesEqual(const MeshVertex* u, const MeshVertex* v) {
    return u->x == v->x && u->y == v->y;
}

// A zero-length edge goes left and right at once, since both tests accept equal ends.
bool edgeGoesLeft(const HalfEdge* e) {
    return vertexPrecedes(destination(e), e->origin);
}

bool edgeGoesRight(const HalfEdge* e) {
    return vertexPrecedes(e->origin, destination(e));
}

// Interpolates from whichever of u and w is nearer to v along x, which keeps the factor at one
// half or less. For u = (0,0), v = (1,3), w = (4,4): gl = 1, gr = 3, and 1/4 * (0 - 4) + (3 - 0) =
// 2, that is 3 minus the segment's y of 1.
double offsetFromEdge(const MeshVertex* u, const MeshVertex* v, const MeshVertex* w) {
    double gl = v->x - u->x;
    double gr = w->x - v->x;
    // The negated form catches NaN as well as a zero width before the division.
    if (!(gl + gr > 0.0)) return 0.0;
    if (gl < gr) return (gl / (gl + gr)) * (u->y - w->y) + (v->y - u->y);
    return (w->y - u->y) * (gr / (gl + gr)) + (v->y - w->y);
}

// Equals offsetFromEdge times the width gl + gr: the points of the example there give 3 * 3 + (3 -
// 4) * 1 = 8, four times 2.
double sideOfEdge(const MeshVertex* u, const MeshVertex* v, const MeshVertex* w) {
    double gl = v->x - u->x;
    double gr = w->x - v->x;
    if (!(gl + gr > 0.0)) return 0.0;
    return (v->y - u->y) * gr + (v->y - w->y) * gl;
}

double offsetFromEdgeTransposed(const MeshVertex* u, const MeshVertex* v, const MeshVertex* w) {
    double gl = v->y - u->y;
    double gr = w->y - v->y;
    if (!(gl + gr > 0.0)) return 0.0;
    if (gl < gr) return (gl / (gl + gr)) * (u->x - w->x) + (v->x - u->x);
    return (w->x - u->x) * (gr / (gl + gr)) + (v->x - w->x);
}

double sideOfEdgeTransposed(const MeshVertex* u, const MeshVertex* v, const MeshVertex* w) {
    double gl = v->y - u->y;
    double gr = w->y - v->y;
    if (!(gl + gr > 0.0)) return 0.0;
    return (v->x - u->x) * gr + (v->x - w->x) * gl;
}

// The sum is twice the triangle's signed area: (0,0), (1,0), (0,1) give 1.
bool isCounterClockwise(const MeshVertex* u, const MeshVertex* v, const MeshVertex* w) {
    double sum = (w->y - u->y) * v->x;
    sum = sum + (v->y - w->y) * u->x;
    sum = sum + (u->y - v->y) * w->x;
    return sum >= 0.0;
}

double blendByWeights(double a, double p, double b, double q) {
    if (a <= b) {
        // With weights of 0 or more, b = 0 here means that a is 0 too; the midpoint avoids 0 / 0.
        if (b == 0.0) return (p + q) * 0.5;
        return p + (q - p) * (a / (a + b));
    }
    return q + (p - q) * (b / (a + b));
}

void intersectEdges(const MeshVertex* o1, const MeshVertex* d1, const MeshVertex* o2, const MeshVertex* d2,
                    MeshVertex* out) {
    using tessellator_predicates::clampWeight;
    using tessellator_predicates::swapValues;

    // x: order the ends so that o1 <= o2, o1 <= d1 and o2 <= d2 in sweep order.
    const MeshVertex* a1 = o1;
    const MeshVertex* b1 = d1;
    const MeshVertex* a2 = o2;
    const MeshVertex* b2 = d2;
    if (!vertexPrecedes(a1, b1)) swapValues(a1, b1);
    if (!vertexPrecedes(a2, b2)) swapValues(a2, b2);
    if (!vertexPrecedes(a1, a2)) {
        swapValues(a1, a2);
        swapValues(b1, b2);
    }
    // The second edge starts strictly after the first one ends, so they share no stretch of the
    // sweep and x goes midway between them.
    if (!vertexPrecedes(a2, b1)) {
        out->x = (b1->x + a2->x) * 0.5;
    } else if (vertexPrecedes(b1, b2)) {
        // The ends run a1, a2, b1, b2. z1 and z2 are the gaps between the edges at a2 and at b1,
        // and the crossing divides that stretch in their ratio. Edges (0,0)-(4,4) and (2,4)-(6,0)
        // give z1 = z2 = 2, so x = 3.
        double z1 = offsetFromEdge(a1, a2, b1);
        double z2 = offsetFromEdge(a2, b1, b2);
        if (z1 + z2 < 0.0) {
            z1 = -z1;
            z2 = -z2;
        }
        out->x = blendByWeights(clampWeight(z1), a2->x, clampWeight(z2), b1->x);
    } else {
        // The second edge ends first, so both its ends are measured against a1-b1. The width
        // factor in sideOfEdge is then common to both weights and cancels in the blend.
        double z1 = sideOfEdge(a1, a2, b1);
        double z2 = -sideOfEdge(a1, b2, b1);
        if (z1 + z2 < 0.0) {
            z1 = -z1;
            z2 = -z2;
        }
        out->x = blendByWeights(clampWeight(z1), a2->x, clampWeight(z2), b2->x);
    }

    // y: the same with the transposed order and predicates.
    a1 = o1;
    // Starts again from the arguments, because the x half may have swapped ends that are ordered
    // differently by y.
    b1 = d1;
    a2 = o2;
    b2 = d2;
    if (!transposedPrecedes(a1, b1)) swapValues(a1, b1);
    if (!transposedPrecedes(a2, b2)) swapValues(a2, b2);
    if (!transposedPrecedes(a1, a2)) {
        swapValues(a1, a2);
        swapValues(b1, b2);
    }
    if (!transposedPrecedes(a2, b1)) {
        out->y = (b1->y + a2->y) * 0.5;
    } else if (transposedPrecedes(b1, b2)) {
        double z1 = offsetFromEdgeTransposed(a1, a2, b1);
        double z2 = offsetFromEdgeTransposed(a2, b1, b2);
        if (z1 + z2 < 0.0) {
            z1 = -z1;
            z2 = -z2;
        }
        out->y = blendByWeights(clampWeight(z1), a2->y, clampWeight(z2), b1->y);
    } else {
        // The edges of the example above arrive here: z1 = 24 at y = 0 and z2 = 8 at y = 4 give 4
        // - 4 * 8/32 = 3.
        double z1 = sideOfEdgeTransposed(a1, a2, b1);
        double z2 = -sideOfEdgeTransposed(a1, b2, b1);
        if (z1 + z2 < 0.0) {
            z1 = -z1;
            z2 = -z2;
        }
        out->y = blendByWeights(clampWeight(z1), a2->y, clampWeight(z2), b2->y);
    }
}

} // namespace pmw
