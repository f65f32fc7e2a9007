// Geometric predicates of the tessellator's sweep and the placement of edge crossings. Everything is
// evaluated in a fixed order, without tolerances: "equal" means equal coordinates.
// The sweep runs along x; "above" means larger y.
#pragma once

namespace pmw {

struct MeshVertex;
struct HalfEdge;

// Sweep order: u.x < v.x, or u.x = v.x and u.y <= v.y.
bool vertexPrecedes(const MeshVertex* u, const MeshVertex* v);
// The sweep order with x and y exchanged.
bool transposedPrecedes(const MeshVertex* u, const MeshVertex* v);
bool verticesEqual(const MeshVertex* u, const MeshVertex* v);
bool edgeGoesLeft(const HalfEdge* e);
bool edgeGoesRight(const HalfEdge* e);

// For u, v, w in sweep order: y of v minus the y of segment uw at v.x (0 when u.x = w.x).
double offsetFromEdge(const MeshVertex* u, const MeshVertex* v, const MeshVertex* w);
// A value with the sign of offsetFromEdge, computed without a division.
double sideOfEdge(const MeshVertex* u, const MeshVertex* v, const MeshVertex* w);
double offsetFromEdgeTransposed(const MeshVertex* u, const MeshVertex* v, const MeshVertex* w);
double sideOfEdgeTransposed(const MeshVertex* u, const MeshVertex* v, const MeshVertex* w);

// True when u, v, w turn counter-clockwise (y up) or are collinear.
bool isCounterClockwise(const MeshVertex* u, const MeshVertex* v, const MeshVertex* w);

// Places x between p and q, nearer the end with the smaller weight; weights are 0 or more.
double blendByWeights(double a, double p, double b, double q);

// Writes the crossing of edges o1-d1 and o2-d2 into out's x and y. The result can lie slightly
// outside the segments; the sweep clamps it.
void intersectEdges(const MeshVertex* o1, const MeshVertex* d1, const MeshVertex* o2, const MeshVertex* d2,
                    MeshVertex* out);

} // namespace pmw
