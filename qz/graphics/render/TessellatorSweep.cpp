// The sweep of the polygon tessellator: resolves crossings and coincidences of the mesh's edges into
// faces of constant winding, marks the faces that the winding rule declares inside, and cuts those
// faces into triangles. Failures (no memory, or a state the arithmetic made inconsistent) are error
// returns that unwind to tessellate, which then releases everything the sweep held.
#include "qz/graphics/render/PolygonTessellator.h"

#include "qz/graphics/render/TessellatorDictionary.h"
#include "qz/graphics/render/TessellatorMesh.h"
#include "qz/graphics/render/TessellatorPool.h"
#include "qz/graphics/render/TessellatorPredicates.h"
#include "qz/graphics/render/TessellatorQueue.h"

#include <cmath>

namespace pmw {
namespace tessellator_sweep {

// Relative distance from an edge's line beyond which a crossing is taken to be misplaced; far above
// double rounding, far below float resolution.
constexpr double kOffLineTolerance = 1e-9;

SweepRegion* regionBelow(const SweepRegion* r) {
    return r->node->down->region;
}

SweepRegion* regionAbove(const SweepRegion* r) {
    return r->node->up->region;
}

void addWinding(HalfEdge* into, const HalfEdge* from) {
    into->winding += from->winding;
    into->twin->winding += from->twin->winding;
}

int queueOrder(const MeshVertex* a, const MeshVertex* b) {
    return vertexPrecedes(a, b) ? 1 : 0;
}

void copyPosition(MeshVertex* to, const MeshVertex* from) {
    to->x = from->x;
    to->y = from->y;
}

struct Projection {
    double x, y;
    bool offLine; // p lies off the segment's line by more than rounding could explain
};

Projection projectOntoSegment(const MeshVertex* a, const MeshVertex* b, const MeshVertex& p) {
    double dx = b->x - a->x;
    double dy = b->y - a->y;
    double length2 = dx * dx + dy * dy;
    if (!(length2 > 0.0)) return {a->x, a->y, false};
    double t = ((p.x - a->x) * dx + (p.y - a->y) * dy) / length2;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    double cross = dx * (p.y - a->y) - dy * (p.x - a->x);
    double scale = std::fabs(a->x) + std::fabs(a->y) + std::fabs(b->x) + std::fabs(b->y);
    bool offLine = std::fabs(cross) > kOffLineTolerance * scale * std::sqrt(length2);
    return {a->x + t * dx, a->y + t * dy, offLine};
}

// The crossing's x and y are placed separately from weights that, for nearly collinear edges, are
// mostly rounding noise: the point can then land well off both edges. When it does, it is put back
// halfway between its nearest points on the two edges.
void keepCrossingOnEdges(MeshVertex* p, const MeshVertex* o1, const MeshVertex* d1, const MeshVertex* o2,
                         const MeshVertex* d2) {
    Projection on1 = projectOntoSegment(o1, d1, *p);
    Projection on2 = projectOntoSegment(o2, d2, *p);
    if (!on1.offLine && !on2.offLine) return;
    p->x = (on1.x + on2.x) * 0.5;
    p->y = (on1.y + on2.y) * 0.5;
}

} // namespace tessellator_sweep

bool PolygonTessellator::windingIsInside(int32_t n) const {
    switch (windingRule) {
    case OddCount:
        return (n & 1) != 0;
    case NonZeroCount:
        return n != 0;
    case PositiveCount:
        return n > 0;
    case NegativeCount:
        return n < 0;
    case MagnitudeAtLeastTwo:
        return n >= 2 || n <= -2;
    case AtLeastTwo:
        return n >= 2;
    default:
        return false;
    }
}

int PolygonTessellator::regionPrecedes(void* context, const SweepRegion* r1, const SweepRegion* r2) {
    auto* tess = static_cast<PolygonTessellator*>(context);
    const MeshVertex* v = tess->currentVertex;
    const HalfEdge* e1 = r1->upper;
    const HalfEdge* e2 = r2->upper;
    const MeshVertex* d1 = destination(e1);
    const MeshVertex* d2 = destination(e2);
    if (d1 == v) {
        if (d2 == v) {
            // Both edges end at the sweep point: compare their right ends.
            if (vertexPrecedes(e1->origin, e2->origin)) return sideOfEdge(d2, e1->origin, e2->origin) <= 0.0;
            return sideOfEdge(d1, e2->origin, e1->origin) >= 0.0;
        }
        return sideOfEdge(d2, v, e2->origin) <= 0.0;
    }
    if (d2 == v) return sideOfEdge(d1, v, e1->origin) >= 0.0;
    return offsetFromEdge(d1, v, e1->origin) >= offsetFromEdge(d2, v, e2->origin);
}

HalfEdge* PolygonTessellator::splitEdge(HalfEdge* e) {
    // Every split of a sound sweep stems from a crossing or a coincidence of the input, so their
    // number is bounded; running past the bound means rounding has led the sweep into
    // a cycle, which is reported as a failure instead of running on.
    if (--splitBudget < 0) return nullptr;
    return mesh->insertVertexOnEdge(e);
}

// --- regions --------------------------------------------------------------------------------------

SweepRegion* PolygonTessellator::insertRegionBelow(SweepRegion* above, HalfEdge* e, bool directly) {
    auto* r = static_cast<SweepRegion*>(regionPool->take());
    if (!r) return nullptr;
    r->upper = e;
    r->node =
        directly ? dictionary->insertDirectlyBelow(above->node, r) : dictionary->insertBefore(above->node, r);
    if (!r->node) {
        regionPool->give(r);
        return nullptr;
    }
    r->windingNumber = 0;
    r->inside = 0;
    r->guard = 0;
    r->marked = 0;
    r->temporary = 0;
    e->region = r;
    return r;
}

bool PolygonTessellator::insertGuardRegion(double xmin, double xmax, double y) {
    auto* r = static_cast<SweepRegion*>(regionPool->take());
    if (!r) return false;
    HalfEdge* e = mesh->addLooseEdge();
    if (!e) {
        regionPool->give(r);
        return false;
    }
    e->origin->x = xmax;
    e->origin->y = y;
    destination(e)->x = xmin;
    destination(e)->y = y;
    currentVertex = destination(e);

    r->upper = e;
    r->windingNumber = 0;
    r->inside = 0;
    r->guard = 1;
    r->marked = 0;
    r->temporary = 0;
    r->node = dictionary->insertBefore(&dictionary->head, r);
    if (!r->node) {
        regionPool->give(r);
        return false;
    }
    e->region = r;
    return true;
}

void PolygonTessellator::removeRegion(SweepRegion* r) {
    r->upper->region = nullptr;
    dictionary->remove(r->node);
    regionPool->give(r);
}

void PolygonTessellator::closeRegion(SweepRegion* r) {
    HalfEdge* e = r->upper;
    e->leftFace->inside = static_cast<uint8_t>(r->inside);
    e->leftFace->edge = e;
    removeRegion(r);
}

bool PolygonTessellator::replaceTemporaryEdge(SweepRegion* r, HalfEdge* e) {
    if (!mesh->removeEdge(r->upper)) return false;
    r->temporary = 0;
    r->upper = e;
    e->region = r;
    return true;
}

SweepRegion* PolygonTessellator::topRegionAtOrigin(SweepRegion* r) {
    const MeshVertex* origin = r->upper->origin;
    do {
        r = tessellator_sweep::regionAbove(r);
        if (!r) return nullptr;
    } while (r->upper->origin == origin);

    // A temporary upper edge would now end at a vertex left of the sweep line: replace it by an
    // edge to the region's proper left end.
    if (r->temporary) {
        SweepRegion* below = tessellator_sweep::regionBelow(r);
        HalfEdge* e = mesh->addDiagonal(below->upper->twin, r->upper->leftNext);
        if (!e || !replaceTemporaryEdge(r, e)) return nullptr;
        r = tessellator_sweep::regionAbove(r);
    }
    return r;
}

SweepRegion* PolygonTessellator::topRegionAtDestination(SweepRegion* r) {
    const MeshVertex* end = destination(r->upper);
    do {
        r = tessellator_sweep::regionAbove(r);
    } while (r && destination(r->upper) == end);
    return r;
}

HalfEdge* PolygonTessellator::closeLeftRegions(SweepRegion* first, SweepRegion* last) {
    SweepRegion* prev = first;
    HalfEdge* ePrev = first->upper;
    while (prev != last) {
        prev->temporary = 0;
        SweepRegion* r = tessellator_sweep::regionBelow(prev);
        if (!r) return nullptr;
        HalfEdge* e = r->upper;
        if (e->origin != ePrev->origin) {
            if (!r->temporary) {
                closeRegion(prev);
                break;
            }
            // The region below ends at a temporary edge: replace it with one to the current vertex.
            e = mesh->addDiagonal(leftPrev(ePrev), e->twin);
            if (!e || !replaceTemporaryEdge(r, e)) return nullptr;
        }
        // Put e next to ePrev around the current vertex.
        if (ePrev->originNext != e) {
            if (!mesh->exchangeRings(originPrev(e), e) || !mesh->exchangeRings(ePrev, e)) return nullptr;
        }
        closeRegion(prev);
        ePrev = r->upper;
        prev = r;
    }
    return ePrev;
}

bool PolygonTessellator::insertRightEdges(SweepRegion* regUp, HalfEdge* eFirst, HalfEdge* eLast,
                                          HalfEdge* eTopLeft, bool settle) {
    HalfEdge* e = eFirst;
    do {
        if (!insertRegionBelow(regUp, e->twin)) return false;
        e = e->originNext;
    } while (e != eLast);

    if (!eTopLeft) {
        SweepRegion* below = tessellator_sweep::regionBelow(regUp);
        if (!below) return false;
        eTopLeft = rightPrev(below->upper);
    }

    SweepRegion* prev = regUp;
    HalfEdge* ePrev = eTopLeft;
    bool first = true;
    for (;;) {
        SweepRegion* r = tessellator_sweep::regionBelow(prev);
        if (!r) return false;
        e = r->upper->twin;
        if (e->origin != ePrev->origin) break;
        if (e->originNext != ePrev) {
            // Make the order around the origin agree with the order of the regions.
            if (!mesh->exchangeRings(originPrev(e), e) || !mesh->exchangeRings(originPrev(ePrev), e))
                return false;
        }
        r->windingNumber = prev->windingNumber - e->winding;
        r->inside = windingIsInside(r->windingNumber) ? 1 : 0;
        prev->marked = 1;
        if (!first) {
            Answer joined = joinRightEnds(prev);
            if (joined == Answer::Failed) return false;
            if (joined == Answer::Yes) {
                tessellator_sweep::addWinding(e, ePrev);
                removeRegion(prev);
                if (!mesh->removeEdge(ePrev)) return false;
            }
        }
        first = false;
        prev = r;
        ePrev = e;
    }
    prev->marked = 1;
    if (settle) return settleMarkedRegions(prev);
    return true;
}

// --- events ---------------------------------------------------------------------------------------

bool PolygonTessellator::processVertex(MeshVertex* v) {
    currentVertex = v;
    HalfEdge* e = v->edge;
    while (!e->region) {
        e = e->originNext;
        if (e == v->edge) return processStartVertex(v);
    }

    SweepRegion* regUp = topRegionAtOrigin(e->region);
    if (!regUp) return false;
    SweepRegion* r = tessellator_sweep::regionBelow(regUp);
    if (!r) return false;
    HalfEdge* eTopLeft = r->upper;
    HalfEdge* eBottomLeft = closeLeftRegions(r, nullptr);
    if (!eBottomLeft) return false;
    if (eBottomLeft->originNext == eTopLeft) return processEndVertex(regUp, eBottomLeft);
    return insertRightEdges(regUp, eBottomLeft->originNext, eTopLeft, eTopLeft, true);
}

bool PolygonTessellator::processStartVertex(MeshVertex* v) {
    SweepRegion key{};
    key.upper = v->edge->twin;
    SweepRegion* regUp = dictionary->search(&key)->region;
    if (!regUp) return false;
    SweepRegion* regLo = tessellator_sweep::regionBelow(regUp);
    if (!regLo) return true;
    HalfEdge* eUp = regUp->upper;
    HalfEdge* eLo = regLo->upper;

    if (sideOfEdge(destination(eUp), v, eUp->origin) == 0.0) return processVertexOnEdge(regUp, v);

    SweepRegion* r = vertexPrecedes(destination(eLo), destination(eUp)) ? regUp : regLo;
    if (regUp->inside || r->temporary) {
        // The vertex lies inside the fill (or in a region whose upper edge is temporary): connect it
        // now to the nearer left end so that the region stays monotone.
        HalfEdge* eNew;
        if (r == regUp) {
            eNew = mesh->addDiagonal(v->edge->twin, eUp->leftNext);
        } else {
            HalfEdge* d = mesh->addDiagonal(destinationNext(eLo), v->edge);
            eNew = d ? d->twin : nullptr;
        }
        if (!eNew) return false;
        if (r->temporary) {
            if (!replaceTemporaryEdge(r, eNew)) return false;
        } else {
            // The search has placed v between regLo and regUp, and eNew starts at v: its region
            // belongs directly below regUp. Comparing again could disagree with the search when v
            // lies within rounding of regLo's edge, and would put the region out of order.
            SweepRegion* added = insertRegionBelow(regUp, eNew, true);
            if (!added) return false;
            added->windingNumber = tessellator_sweep::regionAbove(added)->windingNumber + eNew->winding;
            added->inside = windingIsInside(added->windingNumber) ? 1 : 0;
        }
        return processVertex(v);
    }
    return insertRightEdges(regUp, v->edge, v->edge, nullptr, true);
}

bool PolygonTessellator::processVertexOnEdge(SweepRegion* regUp, MeshVertex* v) {
    HalfEdge* e = regUp->upper;
    if (verticesEqual(e->origin, v)) {
        // e's origin is still queued: join v into it and let it be processed then.
        return mesh->exchangeRings(e, v->edge) != 0;
    }

    if (!verticesEqual(destination(e), v)) {
        // v lies inside e: split e there and join v into the split point.
        if (!splitEdge(e->twin)) return false;
        if (regUp->temporary) {
            if (!mesh->removeEdge(e->originNext)) return false;
            regUp->temporary = 0;
        }
        if (!mesh->exchangeRings(v->edge, e)) return false;
        return processVertex(v);
    }

    // v coincides with e's destination, which has already been processed.
    regUp = topRegionAtDestination(regUp);
    if (!regUp) return false;
    SweepRegion* r = tessellator_sweep::regionBelow(regUp);
    if (!r) return false;
    HalfEdge* eTopRight = r->upper->twin;
    HalfEdge* eTopLeft = eTopRight->originNext;
    HalfEdge* eLast = eTopLeft;
    if (r->temporary) {
        removeRegion(r);
        if (!mesh->removeEdge(eTopRight)) return false;
        eTopRight = originPrev(eTopLeft);
    }
    if (!mesh->exchangeRings(v->edge, eTopRight)) return false;
    if (!edgeGoesLeft(eTopLeft)) eTopLeft = nullptr;
    return insertRightEdges(regUp, eTopRight->originNext, eLast, eTopLeft, true);
}

bool PolygonTessellator::processEndVertex(SweepRegion* regUp, HalfEdge* eBottomLeft) {
    HalfEdge* eTopLeft = eBottomLeft->originNext;
    SweepRegion* regLo = tessellator_sweep::regionBelow(regUp);
    if (!regLo) return false;
    HalfEdge* eUp = regUp->upper;
    HalfEdge* eLo = regLo->upper;
    bool degenerate = false;

    if (destination(eUp) != destination(eLo)) {
        if (resolveCrossing(regUp) == Answer::Failed) return false;
    }

    // The upper or lower edge may now pass through the current vertex, or start at a crossing that
    // coincides with it.
    if (verticesEqual(eUp->origin, currentVertex)) {
        if (!mesh->exchangeRings(originPrev(eTopLeft), eUp)) return false;
        regUp = topRegionAtOrigin(regUp);
        if (!regUp) return false;
        SweepRegion* below = tessellator_sweep::regionBelow(regUp);
        if (!below) return false;
        eTopLeft = below->upper;
        if (!closeLeftRegions(below, regLo)) return false;
        degenerate = true;
    }
    if (verticesEqual(eLo->origin, currentVertex)) {
        if (!mesh->exchangeRings(eBottomLeft, originPrev(eLo))) return false;
        eBottomLeft = closeLeftRegions(regLo, nullptr);
        if (!eBottomLeft) return false;
        degenerate = true;
    }
    if (degenerate) return insertRightEdges(regUp, eBottomLeft->originNext, eTopLeft, eTopLeft, true);

    // Connect the vertex to the nearer of the two right ends with a temporary edge.
    HalfEdge* target = vertexPrecedes(eLo->origin, eUp->origin) ? originPrev(eLo) : eUp;
    HalfEdge* eNew = mesh->addDiagonal(leftPrev(eBottomLeft), target);
    if (!eNew) return false;
    // No settling yet: it could remove eNew before it is marked temporary.
    if (!insertRightEdges(regUp, eNew, eNew->originNext, eNew->originNext, false)) return false;
    if (!eNew->twin->region) return false;
    eNew->twin->region->temporary = 1;
    return settleMarkedRegions(regUp);
}

// --- settling -------------------------------------------------------------------------------------

bool PolygonTessellator::settleMarkedRegions(SweepRegion* regUp) {
    SweepRegion* regLo = tessellator_sweep::regionBelow(regUp);
    for (;;) {
        while (regLo && regLo->marked) {
            regUp = regLo;
            regLo = tessellator_sweep::regionBelow(regLo);
        }
        if (!regLo) return false;
        if (!regUp->marked) {
            regLo = regUp;
            regUp = tessellator_sweep::regionAbove(regUp);
            if (!regUp || !regUp->marked) return true;
        }
        regUp->marked = 0;
        HalfEdge* eUp = regUp->upper;
        HalfEdge* eLo = regLo->upper;

        if (destination(eUp) != destination(eLo)) {
            Answer joined = joinLeftEnds(regUp);
            if (joined == Answer::Failed) return false;
            if (joined == Answer::Yes) {
                if (regLo->temporary) {
                    removeRegion(regLo);
                    if (!mesh->removeEdge(eLo)) return false;
                    regLo = tessellator_sweep::regionBelow(regUp);
                    if (!regLo) return false;
                    eLo = regLo->upper;
                } else if (regUp->temporary) {
                    removeRegion(regUp);
                    if (!mesh->removeEdge(eUp)) return false;
                    regUp = tessellator_sweep::regionAbove(regLo);
                    if (!regUp) return false;
                    eUp = regUp->upper;
                }
            }
        }

        if (eUp->origin != eLo->origin) {
            if (destination(eUp) != destination(eLo) && !regUp->temporary && !regLo->temporary &&
                (destination(eUp) == currentVertex || destination(eLo) == currentVertex)) {
                Answer resolved = resolveCrossing(regUp);
                if (resolved == Answer::Failed) return false;
                if (resolved == Answer::Yes) return true;
            } else if (joinRightEnds(regUp) == Answer::Failed) {
                return false;
            }
        }

        if (eUp->origin == eLo->origin && destination(eUp) == destination(eLo)) {
            // A doubled edge: keep one with the summed windings.
            tessellator_sweep::addWinding(eLo, eUp);
            removeRegion(regUp);
            if (!mesh->removeEdge(eUp)) return false;
            regUp = tessellator_sweep::regionAbove(regLo);
            if (!regUp) return false;
        }
    }
}

PolygonTessellator::Answer PolygonTessellator::joinLeftEnds(SweepRegion* regUp) {
    SweepRegion* regLo = tessellator_sweep::regionBelow(regUp);
    if (!regLo) return Answer::Failed;
    HalfEdge* eUp = regUp->upper;
    HalfEdge* eLo = regLo->upper;

    if (vertexPrecedes(destination(eUp), destination(eLo))) {
        if (sideOfEdge(destination(eUp), destination(eLo), eUp->origin) < 0.0) return Answer::No;
        // eLo's left end lies on or above eUp: split eUp there.
        SweepRegion* above = tessellator_sweep::regionAbove(regUp);
        if (!above) return Answer::Failed;
        above->marked = regUp->marked = 1;
        HalfEdge* e = splitEdge(eUp);
        if (!e || !mesh->exchangeRings(eLo->twin, e)) return Answer::Failed;
        e->leftFace->inside = static_cast<uint8_t>(regUp->inside);
        return Answer::Yes;
    }

    if (sideOfEdge(destination(eLo), destination(eUp), eLo->origin) > 0.0) return Answer::No;
    // eUp's left end lies on or below eLo: split eLo there.
    regUp->marked = regLo->marked = 1;
    HalfEdge* e = splitEdge(eLo);
    if (!e || !mesh->exchangeRings(eUp->leftNext, eLo->twin)) return Answer::Failed;
    rightFace(e)->inside = static_cast<uint8_t>(regUp->inside);
    return Answer::Yes;
}

PolygonTessellator::Answer PolygonTessellator::joinRightEnds(SweepRegion* regUp) {
    SweepRegion* regLo = tessellator_sweep::regionBelow(regUp);
    if (!regLo) return Answer::Failed;
    HalfEdge* eUp = regUp->upper;
    HalfEdge* eLo = regLo->upper;

    if (vertexPrecedes(eUp->origin, eLo->origin)) {
        if (sideOfEdge(destination(eLo), eUp->origin, eLo->origin) > 0.0) return Answer::No;
        if (!verticesEqual(eUp->origin, eLo->origin)) {
            // eUp's right end lies on or below eLo: split eLo there.
            if (!splitEdge(eLo->twin) || !mesh->exchangeRings(eUp, originPrev(eLo))) return Answer::Failed;
            regUp->marked = regLo->marked = 1;
        } else if (eUp->origin != eLo->origin) {
            // Two queued vertices at the same place become one.
            queue->remove(eUp->origin->queueHandle);
            if (!mesh->exchangeRings(originPrev(eLo), eUp)) return Answer::Failed;
        }
        return Answer::Yes;
    }

    // A right end exactly on the other edge must be spliced into it, as in the branch above;
    // leaving it unspliced lets the regions go out of order and faces come out wrong.
    if (sideOfEdge(destination(eUp), eLo->origin, eUp->origin) < 0.0) return Answer::No;
    // eLo's right end lies on or above eUp: split eUp there.
    SweepRegion* above = tessellator_sweep::regionAbove(regUp);
    if (!above) return Answer::Failed;
    above->marked = regUp->marked = 1;
    if (!splitEdge(eUp->twin) || !mesh->exchangeRings(originPrev(eLo), eUp)) return Answer::Failed;
    return Answer::Yes;
}

PolygonTessellator::Answer PolygonTessellator::resolveCrossing(SweepRegion* regUp) {
    SweepRegion* regLo = tessellator_sweep::regionBelow(regUp);
    if (!regLo) return Answer::Failed;
    HalfEdge* eUp = regUp->upper;
    HalfEdge* eLo = regLo->upper;
    MeshVertex* orgUp = eUp->origin;
    MeshVertex* orgLo = eLo->origin;
    MeshVertex* dstUp = destination(eUp);
    MeshVertex* dstLo = destination(eLo);
    MeshVertex* v = currentVertex;

    if (orgUp == orgLo) return Answer::No;
    double minUp = dstUp->y < orgUp->y ? dstUp->y : orgUp->y;
    double maxLo = dstLo->y > orgLo->y ? dstLo->y : orgLo->y;
    if (minUp > maxLo) return Answer::No;
    if (vertexPrecedes(orgUp, orgLo)) {
        if (sideOfEdge(dstLo, orgUp, orgLo) > 0.0) return Answer::No;
    } else if (sideOfEdge(dstUp, orgLo, orgUp) < 0.0) {
        return Answer::No;
    }

    MeshVertex p{};
    intersectEdges(dstUp, orgUp, dstLo, orgLo, &p);
    tessellator_sweep::keepCrossingOnEdges(&p, dstUp, orgUp, dstLo, orgLo);
    // The crossing may lie neither left of the sweep line nor right of the nearer right end.
    if (vertexPrecedes(&p, v)) tessellator_sweep::copyPosition(&p, v);
    MeshVertex* orgMin = vertexPrecedes(orgUp, orgLo) ? orgUp : orgLo;
    if (vertexPrecedes(orgMin, &p)) tessellator_sweep::copyPosition(&p, orgMin);

    if (verticesEqual(&p, orgUp) || verticesEqual(&p, orgLo)) {
        if (joinRightEnds(regUp) == Answer::Failed) return Answer::Failed;
        return Answer::No;
    }

    bool beyondUp = !verticesEqual(dstUp, v) && sideOfEdge(dstUp, v, &p) >= 0.0;
    bool beyondLo = !verticesEqual(dstLo, v) && sideOfEdge(dstLo, v, &p) <= 0.0;
    if (beyondUp || beyondLo) {
        // The crossing lies beyond a left end: the edges are joined at the current vertex instead.
        if (dstLo == v) {
            if (!splitEdge(eUp->twin) || !mesh->exchangeRings(eLo->twin, eUp)) return Answer::Failed;
            regUp = topRegionAtOrigin(regUp);
            if (!regUp) return Answer::Failed;
            SweepRegion* below = tessellator_sweep::regionBelow(regUp);
            if (!below) return Answer::Failed;
            HalfEdge* e = below->upper;
            if (!closeLeftRegions(below, regLo)) return Answer::Failed;
            if (!insertRightEdges(regUp, originPrev(e), e, e, true)) return Answer::Failed;
            return Answer::Yes;
        }
        if (dstUp == v) {
            if (!splitEdge(eLo->twin) || !mesh->exchangeRings(eUp->leftNext, originPrev(eLo)))
                return Answer::Failed;
            SweepRegion* r = regUp;
            regUp = topRegionAtDestination(regUp);
            if (!regUp) return Answer::Failed;
            SweepRegion* below = tessellator_sweep::regionBelow(regUp);
            if (!below) return Answer::Failed;
            HalfEdge* e = rightPrev(below->upper);
            r->upper = originPrev(eLo);
            HalfEdge* eLoNew = closeLeftRegions(r, nullptr);
            if (!eLoNew) return Answer::Failed;
            if (!insertRightEdges(regUp, eLoNew->originNext, rightPrev(eUp), e, true)) return Answer::Failed;
            return Answer::Yes;
        }
        if (sideOfEdge(dstUp, v, &p) >= 0.0) {
            SweepRegion* above = tessellator_sweep::regionAbove(regUp);
            if (!above) return Answer::Failed;
            above->marked = regUp->marked = 1;
            if (!splitEdge(eUp->twin)) return Answer::Failed;
            tessellator_sweep::copyPosition(eUp->origin, v);
        }
        if (sideOfEdge(dstLo, v, &p) <= 0.0) {
            regUp->marked = regLo->marked = 1;
            if (!splitEdge(eLo->twin)) return Answer::Failed;
            tessellator_sweep::copyPosition(eLo->origin, v);
        }
        return Answer::No;
    }

    // The general case: split both edges and join them at a new vertex at the crossing.
    if (!splitEdge(eUp->twin) || !splitEdge(eLo->twin) || !mesh->exchangeRings(originPrev(eLo), eUp))
        return Answer::Failed;
    MeshVertex* crossing = eUp->origin;
    tessellator_sweep::copyPosition(crossing, &p);
    crossing->inputIndex = 0xFFFF;
    crossing->queueHandle = queue->insert(&memory, crossing);
    if (crossing->queueHandle == kInvalidQueueHandle) return Answer::Failed;
    SweepRegion* above = tessellator_sweep::regionAbove(regUp);
    if (!above) return Answer::Failed;
    above->marked = regUp->marked = regLo->marked = 1;
    return Answer::No;
}

// --- the sweep ------------------------------------------------------------------------------------

bool PolygonTessellator::removeDegenerateEdges() {
    HalfEdge* next = nullptr;
    for (HalfEdge* e = mesh->firstEdge(); e != mesh->edgeEnd(); e = next) {
        next = e->listLink;
        HalfEdge* l = e->leftNext;
        if (verticesEqual(e->origin, destination(e)) && l->leftNext != e) {
            // A zero-length edge in a loop of three or more: join its ends and drop it.
            if (!mesh->exchangeRings(l, e) || !mesh->removeEdge(e)) return false;
            e = l;
            l = e->leftNext;
        }
        if (l->leftNext == e) {
            // A loop of one or two edges encloses nothing.
            if (l != e) {
                if (l == next || l == next->twin) next = next->listLink;
                if (!mesh->removeEdge(l)) return false;
            }
            if (e == next || e == next->twin) next = next->listLink;
            if (!mesh->removeEdge(e)) return false;
        }
    }
    return true;
}

bool PolygonTessellator::buildQueue() {
    int64_t vertexCount = 0;
    for (MeshVertex* v = mesh->vertexHead.next; v != &mesh->vertexHead; v = v->next)
        ++vertexCount;
    int64_t reserve = memory.queueReserve < 8 ? 8 : memory.queueReserve;
    if (vertexCount + reserve > INT32_MAX / 32) return false;
    queue = VertexQueue::create(&memory, static_cast<int32_t>(vertexCount + reserve),
                                tessellator_sweep::queueOrder);
    // Each pair of edges crosses at most once and each crossing splits two edges; the margin
    // covers the splits of coincident vertices and edges.
    splitBudget = 8 * (vertexCount + 8) * (vertexCount + 8) + 4096;
    if (!queue) return false;
    for (MeshVertex* v = mesh->vertexHead.next; v != &mesh->vertexHead; v = v->next) {
        v->queueHandle = queue->insert(&memory, v);
        if (v->queueHandle == kInvalidQueueHandle) return false;
    }
    return queue->sortInitial(&memory) != 0;
}

void PolygonTessellator::abandonSweep() {
    if (dictionary) {
        while (SweepRegion* r = dictionary->head.up->region)
            removeRegion(r);
        dictionary->destroy(&memory);
        dictionary = nullptr;
    }
    if (queue) {
        queue->destroy(&memory);
        queue = nullptr;
    }
}

bool PolygonTessellator::removeDegenerateFaces() {
    MeshFace* next = nullptr;
    for (MeshFace* f = mesh->faceHead.next; f != &mesh->faceHead; f = next) {
        next = f->next;
        HalfEdge* e = f->edge;
        if (e->leftNext->leftNext != e) continue;
        // Two edges between the same vertices: fold the windings into the neighbour and drop one.
        tessellator_sweep::addWinding(e->originNext, e);
        if (!mesh->removeEdge(e)) return false;
    }
    return true;
}

bool PolygonTessellator::sweep() {
    dictionary = nullptr;
    queue = nullptr;
    currentVertex = nullptr;
    if (!removeDegenerateEdges()) return false;
    if (mesh->vertexHead.next == &mesh->vertexHead) return true;
    if (!buildQueue()) {
        abandonSweep();
        return false;
    }
    dictionary = SweepDictionary::create(&memory, this, regionPrecedes);
    if (!dictionary) {
        abandonSweep();
        return false;
    }

    double w = maxX - minX;
    double h = maxY - minY;
    double xmin = minX - (w + 0.01);
    double xmax = (maxX + w) + 0.01;
    double ymin = minY - (h + 0.01);
    double ymax = (maxY + h) + 0.01;
    if (!insertGuardRegion(xmin, xmax, ymin) || !insertGuardRegion(xmin, xmax, ymax)) {
        abandonSweep();
        return false;
    }

    while (MeshVertex* v = queue->popMin()) {
        // Vertices at the same place become one before it is processed.
        for (;;) {
            MeshVertex* u = queue->peekMin();
            if (!u || !verticesEqual(u, v)) break;
            u = queue->popMin();
            if (!mesh->exchangeRings(v->edge, u->edge)) {
                abandonSweep();
                return false;
            }
        }
        if (!processVertex(v)) {
            abandonSweep();
            return false;
        }
    }

    currentVertex = dictionary->head.up->region ? dictionary->head.up->region->upper->origin : nullptr;
    abandonSweep();
    return removeDegenerateFaces();
}

// --- triangulation --------------------------------------------------------------------------------

int HalfEdgeMesh::triangulateFace(MeshFace* face) {
    int32_t n = countLoopEdges(face->edge);
    if (n < 3) {
        // A loop of fewer than three edges encloses no area.
        face->inside = 0;
        return 1;
    }
    if (n == 3) return 1;

    // Find the rightmost vertex: up leaves it going left, lo arrives at it. The walks are bounded by
    // the loop's length so that a face that arithmetic left non-monotone cannot hold the walk.
    HalfEdge* up = face->edge;
    for (int32_t i = 0; i < n && vertexPrecedes(destination(up), up->origin); ++i)
        up = leftPrev(up);
    for (int32_t i = 0; i < n && vertexPrecedes(up->origin, destination(up)); ++i)
        up = up->leftNext;
    HalfEdge* lo = leftPrev(up);

    // Every step either adds a diagonal (the face loses an edge) or advances along the loop.
    int64_t budget = 4 * static_cast<int64_t>(n) + 16;
    while (up->leftNext != lo) {
        if (--budget < 0) return 0;
        if (vertexPrecedes(destination(up), lo->origin)) {
            while (lo->leftNext != up &&
                   (edgeGoesLeft(lo->leftNext) ||
                    sideOfEdge(lo->origin, destination(lo), destination(lo->leftNext)) <= 0.0)) {
                HalfEdge* d = addDiagonal(lo->leftNext, lo);
                if (!d) return 0;
                lo = d->twin;
            }
            lo = leftPrev(lo);
        } else {
            while (lo->leftNext != up &&
                   (edgeGoesRight(leftPrev(up)) ||
                    sideOfEdge(destination(up), up->origin, leftPrev(up)->origin) >= 0.0)) {
                HalfEdge* d = addDiagonal(up, leftPrev(up));
                if (!d) return 0;
                up = d->twin;
            }
            up = up->leftNext;
        }
    }
    // Fan out what is left from lo.
    while (lo->leftNext->leftNext != up) {
        if (lo->leftNext == up) return 0;
        HalfEdge* d = addDiagonal(lo->leftNext, lo);
        if (!d) return 0;
        lo = d->twin;
    }
    return 1;
}

int HalfEdgeMesh::triangulateInside() {
    MeshFace* next = nullptr;
    for (MeshFace* f = faceHead.next; f != &faceHead; f = next) {
        next = f->next;
        if (f->inside && !triangulateFace(f)) return 0;
    }
    return 1;
}

} // namespace pmw
