// Anti-aliased strokes: a full-colour core bordered on both sides by a fringe one fringeWidth wide
// whose outer vertices carry the paint colour with alpha 0. One template per combination of closed,
// cap, join and distance; the open-path caps (butt, square, round) replace only the two ends.
#include "qz/graphics/render/StrokeGeometry.h"
#include "qz/graphics/render/Stroker.h"

namespace pmw {

namespace stroke_aa {

using namespace stroke_geometry;

// Four vertex numbers by side: plus fringe, plus edge, minus edge, minus fringe.
struct Row {
    // The plus side is the one normalOf(d) points to: for a segment along (1, 0) that is +y. The
    // numbers index the current batch only, so a row that outlives a hand-over must be renumbered.
    uint32_t pf = 0, pe = 0, me = 0, mf = 0;
};

// The base class walks the points and calls back start, join and end, or runClosed for closed
// paths. A join ends the incoming segment on one row and leaves in carried_ the row the outgoing
// segment starts from; nothing is drawn along a segment until its far end is known.
template <bool Closed, int Cap, int Join, bool WithDistance>
class AAStroke : public StrokeWalk<AAStroke<Closed, Cap, Join, WithDistance>, true, WithDistance> {
    using Walk = StrokeWalk<AAStroke, true, WithDistance>;
    // The base reaches the private callbacks below through a static cast, with no virtual calls.
    friend Walk;
    using Walk::dIn_;
    using Walk::distance_;
    using Walk::s_;
    using Walk::triangle;
    using Walk::vertex;

public:
    AAStroke(Stroker& stroker, const float* points, uint32_t count, float width, uint32_t color,
             float miterLimit, const MeshSink& sink)
        : Walk(stroker, points, count, sink) {
        fringe_ = s_.fringeWidth;
        // The fringe straddles the nominal outline, so the stroke is at half alpha exactly at
        // width / 2. With width 4 and fringe 1, h_ is 1.5 and H_ is 2.5.
        h_ = (width - fringe_) * 0.5f;
        H_ = h_ + fringe_;
        // With H_ at zero or below this stays 0, which avoids a division by zero and makes the
        // overlap test in join() depend on the angle alone.
        invH2_ = H_ > 0.0f ? 1.0f / (H_ * H_) : 0.0f;
        // Subdivision is chosen in pixels, hence the scale. The lower bounds keep the quotient
        // inside roundSubdivision() away from 0 / 0.
        round_ = roundSubdivision(larger(h_, 1e-5f) * s_.scale, larger(s_.tolerance, 1e-5f));
        // A join adds at most 2n + 7 vertices, and the end cap after the last join adds up to 2n
        // more without a room test of its own. The bound must cover both, so raise it if either
        // starts to emit more.
        room_ = 4 * round_.n + 16;
        limit2_ = squaredMiterLimit(miterLimit);
        edge_ = color;
        clear_ = transparentColor(color);
    }

    bool run() { return this->walk(Closed); }

private:
    bool runClosed() {
        float closingLength = 0.0f;
        uint32_t target[4];
        // The walk must finish first: closingRow() needs the row kept at point 0, the final
        // running distance, and whether a hand-over has made the kept vertex numbers stale.
        if (!this->walkClosed(closingLength) || !this->closingRow(target, closingLength)) return false;
        return segment(Row{target[0], target[1], target[2], target[3]}, nullptr, 0.0f);
    }

    // Hands the batch over when the next point might not fit and carries the row the next segment
    // starts from.
    bool roomTest() {
        if (!this->batchFull(room_)) return true;
        // carryOver() reads these vertices before handing the batch over and writes their new
        // numbers back into the array, so carried_ must be reloaded from it.
        uint32_t row[4] = {carried_.pf, carried_.pe, carried_.me, carried_.mf};
        if (!this->carryOver(row)) return false;
        carried_ = Row{row[0], row[1], row[2], row[3]};
        return true;
    }

    bool join(Vec2 p, Vec2 prev, Segment out, bool firstOfClosed) {
        // This moves distance_ onto p, so it has to run before any vertex here takes a distance.
        // The returned value keeps the distance at the start of the incoming segment.
        auto in = this->enterPoint();
        Vec2 nIn = normalOf(dIn_);
        Vec2 nOut = normalOf(out.d);
        Miter miter = miterBetween(nIn, nOut);
        Vec2 m = miter.m;
        // The sign is +1 when the path bends towards its plus side. Below, p + sign * ... is
        // therefore the inner side of the bend and p - sign * ... the outer side. A straight
        // continuation counts as +1.
        float sign = dot(m, out.d) >= 0.0f ? 1.0f : -1.0f;
        // The miter is 1 / sqrt(q) times the half width, so this compares squares without a root.
        // A right angle has q = 0.5: limit 4 gives 8 and passes, limit 1.2 gives 0.72 and fails.
        bool within = miter.q * limit2_ >= 1.0f;
        // True when the inner miter corner would lie beyond the end of the shorter segment. With
        // H_ = 2.5 and a right angle, length 2 gives (4 / 6.25 + 1) * 0.5 = 0.82, an overlap;
        // length 3 gives 1.22, none.
        bool overlap = (smaller(this->length2In_, out.length2) * invH2_ + 1.0f) * miter.q < 1.0f;
        // Zero for turns up to a right angle, then falling to -fringe_ at a full reversal. It
        // draws the core back from the corner so that the fringe has room to fade across the blunt
        // end of a sharp turn.
        float pull = Join == kRoundJoin ? 0.0f : smaller(dot(dIn_, out.d), 0.0f) * fringe_;
        float sh = sign * h_;
        float sH = sign * H_;

        // The cheap case: both segments share one mitered row. Distances rule it out, because the
        // vertices ending one segment and those starting the next may need different values.
        if (Join == kMiter && !WithDistance && within && !overlap) {
            if (!s_.makeVertexRoom(4)) return false;
            uint32_t a = vertex(p + sH * m, clear_, 0.0f);
            uint32_t b = vertex(p + sh * m, edge_, 0.0f);
            uint32_t c = vertex(p - sh * m, edge_, 0.0f);
            uint32_t d = vertex(p - sH * m, clear_, 0.0f);
            // For a negative sign, a and b lie on the minus side, so the order is reversed to keep
            // the row running from plus to minus.
            Row row = sign > 0.0f ? Row{a, b, c, d} : Row{d, c, b, a};
            if (!enter(row, nullptr, 0.0f, firstOfClosed)) return false;
            carried_ = row;
            this->advance(out);
            return true;
        }

        // In this layout the inner side gets separate vertices for the two segments, and a pivot
        // on the core joins them. Otherwise both segments share the inner miter corner.
        bool overlapLayout = WithDistance || overlap;
        uint32_t steps = 0;
        float arcStart = 0.0f;
        float arcStep = 0.0f;
        if (Join == kRoundJoin) {
            // This is the angle of -sign * nIn, the outer normal of the incoming segment; the next
            // line does the same for the outgoing one.
            float aIn = angleOf(-sign * dIn_.x, sign * dIn_.y);
            float aOut = angleOf(-sign * out.d.x, sign * out.d.y);
            float span;
            if (sign > 0.0f) {
                // Adding a full turn makes the arc sweep the way the path bends, even across the
                // jump at pi. From (1, 0) to (0, 1) the angles are -pi/2 and 0, a span of pi/2.
                if (aOut < aIn) aOut += kTwoPi;
                span = aOut - aIn;
            } else {
                if (aIn < aOut) aIn += kTwoPi;
                span = aIn - aOut;
            }
            steps = roundJoinSteps(span, round_.theta, round_.n);
            arcStart = aIn;
            arcStep = sign * (span / float(steps));
        }
        // Outer vertex pairs strictly between the first and last: the arc points, the miter tip,
        // or none for a bevel. A round join has at least 2 steps, so the subtraction cannot wrap.
        uint32_t middle = Join == kRoundJoin ? steps - 1 : (Join == kMiter && within ? 1u : 0u);
        // Counts the inner pair, the first and last outer pairs, the middle pairs and the pivot if
        // used. vertex() writes without checking, so room must come first.
        if (!s_.makeVertexRoom((overlapLayout ? 7u : 6u) + 2 * middle, WithDistance)) return false;

        Vec2 back = pull * dIn_;
        Vec2 innerFringe = overlapLayout ? p + sH * nIn + back : p + sH * m;
        Vec2 innerEdge = overlapLayout ? p + sh * nIn + back : p + sh * m;
        uint32_t inF = vertex(innerFringe, clear_, this->incomingDistance(innerFringe, prev, p, in));
        uint32_t inE = vertex(innerEdge, edge_, this->incomingDistance(innerEdge, prev, p, in));
        Vec2 outerEdgeIn = p - sh * nIn + back;
        Vec2 outerEdgeOut = p - sh * nOut - pull * out.d;
        uint32_t pivot = inE;
        if (overlapLayout) {
            Vec2 pivotPos = p;
            if (Join != kRoundJoin) {
                float det = cross(dIn_, out.d);
                if (std::fabs(det) > 1e-8f) {
                    // The crossing of the two core end lines after the pull, so both cores end
                    // straight through it. With directions (1, 0) and (-0.6, 0.8) and fringe 1,
                    // pull is -0.6, det is 0.8 and the pivot sits at p + (-0.6, 0.3).
                    pivotPos = p + Vec2{pull * (out.d.y + dIn_.y) / det, -pull * (dIn_.x + out.d.x) / det};
                } else {
                    // Nearly parallel directions have no usable crossing. At a full reversal the
                    // midpoint falls on the shared, pulled-back end line.
                    pivotPos = (outerEdgeIn + outerEdgeOut) * 0.5f;
                }
            }
            pivot = vertex(pivotPos, edge_, distance_);
        }
        // From here to outF the vertices must be emitted as consecutive edge, fringe pairs,
        // because the fan below derives their numbers from chainStart alone.
        uint32_t chainStart = vertex(outerEdgeIn, edge_, distance_);
        vertex(p - sH * nIn, clear_, distance_);
        if (Join == kMiter && within) {
            vertex(p - sh * m, edge_, distance_);
            vertex(p - sH * m, clear_, distance_);
        } else if (Join == kRoundJoin) {
            for (uint32_t k = 1; k < steps; ++k) {
                float a = arcStart + float(k) * arcStep;
                Vec2 u{std::cos(a), std::sin(a)};
                vertex(p + h_ * u, edge_, distance_);
                vertex(p + H_ * u, clear_, distance_);
            }
        }
        uint32_t outE = vertex(outerEdgeOut, edge_, distance_);
        uint32_t outF = vertex(p - sH * nOut, clear_, distance_);

        Row incoming = sign > 0.0f ? Row{inF, inE, chainStart, chainStart + 1}
                                   : Row{chainStart + 1, chainStart, inE, inF};
        // Must run before carried_ is replaced at the end of the join, since segment() starts from
        // the old row.
        if (!enter(incoming, overlapLayout ? &pivot : nullptr, sign, firstOfClosed)) return false;

        uint32_t chainSteps = middle + 1;
        if (!s_.growIndices(9 * chainSteps)) return false;
        // The fan that fills the outer wedge of the core turns around the pivot, or around the
        // shared inner corner when there is no pivot.
        uint32_t hub = overlapLayout ? pivot : inE;
        for (uint32_t k = 0; k < chainSteps; ++k) {
            uint32_t e0 = chainStart + 2 * k, f0 = e0 + 1, e1 = e0 + 2, f1 = e0 + 3;
            // The bend direction mirrors the wedge, so the vertex order is swapped to keep the
            // same winding.
            if (sign > 0.0f) {
                triangle(hub, e0, e1);
                triangle(e0, f0, f1);
                triangle(e0, f1, e1);
            } else {
                triangle(hub, e1, e0);
                triangle(e0, f1, f0);
                triangle(e0, e1, f1);
            }
        }

        uint32_t innerF = inF;
        uint32_t innerE = inE;
        if (overlapLayout) {
            // The outgoing segment gets its own inner pair, square to its direction, pushed
            // forward by the same pull and starting at the distance of p.
            if (!s_.makeVertexRoom(2, WithDistance)) return false;
            Vec2 forward = pull * out.d;
            innerF = vertex(p + sH * nOut - forward, clear_, distance_);
            innerE = vertex(p + sh * nOut - forward, edge_, distance_);
        }
        carried_ = sign > 0.0f ? Row{innerF, innerE, outE, outF} : Row{outF, outE, innerE, innerF};
        this->advance(out);
        return true;
    }

    // The row on which the incoming segment ends: its segment, or the first row of a closed path.
    bool enter(const Row& incoming, const uint32_t* pivot, float sign, bool firstOfClosed) {
        // At the first point of a closed path no row is carried yet, so there is nothing to draw
        // from. The row is kept, and runClosed() draws the closing segment onto it.
        if (!firstOfClosed) return segment(incoming, pivot, sign);
        const uint32_t row[4] = {incoming.pf, incoming.pe, incoming.me, incoming.mf};
        this->keepFirstRow(row);
        return true;
    }

    // Strips from the carried row to row b; a pivot splits the core strip into three triangles.
    bool segment(const Row& b, const uint32_t* pivot, float sign) {
        const Row& a = carried_;
        // Two triangles for each fringe strip, plus two for the core or three with a pivot: 18 or
        // 21 indices.
        if (!s_.growIndices(pivot ? 21 : 18)) return false;
        triangle(a.pf, a.pe, b.pe);
        triangle(a.pf, b.pe, b.pf);
        if (!pivot) {
            triangle(a.pe, a.me, b.me);
            triangle(a.pe, b.me, b.pe);
        } else if (sign > 0.0f) {
            triangle(a.pe, *pivot, b.pe);
            triangle(a.pe, a.me, *pivot);
            triangle(a.me, b.me, *pivot);
        } else {
            triangle(a.pe, b.pe, *pivot);
            triangle(a.pe, *pivot, a.me);
            triangle(a.me, *pivot, b.me);
        }
        triangle(a.me, a.mf, b.mf);
        triangle(a.me, b.mf, b.me);
        return true;
    }

    // The triangles below use literal vertex numbers from 0, so the cap must be the first thing in
    // an empty batch; walk() abandons any earlier batch before it gets here.
    bool start(Vec2 p, Vec2 d) {
        Vec2 n = normalOf(d);
        if (Cap == kRoundCap) {
            uint32_t count = round_.n;
            if (!s_.makeVertexRoom(2 * count, WithDistance) || !s_.growIndices(9 * count - 12)) return false;
            // The arc starts at the plus normal and turns by +pi through -d, behind the first
            // point, to the minus normal.
            float a0 = angleOf(d.x, -d.y);
            float step = kPi / float(count - 1);
            for (uint32_t k = 0; k < count; ++k) {
                float a = a0 + float(k) * step;
                Vec2 u{std::cos(a), std::sin(a)};
                vertex(p + h_ * u, edge_, 0.0f);
                vertex(p + H_ * u, clear_, 0.0f);
            }
            // The core is a fan of count - 2 triangles and the fringe a band of 2 * (count - 1).
            // With count 5 that is 3 + 8 triangles, or 33 indices. Writing k + 2 < count avoids
            // unsigned wrap at the minimum of 2.
            for (uint32_t k = 0; k + 2 < count; ++k)
                triangle(0, 2 * k + 2, 2 * k + 4);
            for (uint32_t k = 0; k + 1 < count; ++k) {
                triangle(2 * k, 2 * k + 1, 2 * k + 3);
                triangle(2 * k, 2 * k + 3, 2 * k + 2);
            }
            // Even numbers are edge vertices and odd ones fringe, so the first pair reads 1, 0 and
            // the last pair closes the minus side.
            carried_ = Row{1, 0, 2 * count - 2, 2 * count - 1};
            this->hasCarried_ = true;
            return true;
        }
        // Butt: the core ends on the point and the fringe runs one fringe width beyond it. Square:
        // the whole row moves out by h.
        Vec2 edgeBack = Cap == kSquare ? h_ * d : Vec2{};
        Vec2 fringeBack = Cap == kSquare ? H_ * d : fringe_ * d;
        if (!s_.makeVertexRoom(4, WithDistance) || !s_.growIndices(6)) return false;
        carried_.pf = vertex(p + H_ * n - fringeBack, clear_, 0.0f);
        carried_.pe = vertex(p + h_ * n - edgeBack, edge_, 0.0f);
        carried_.me = vertex(p - h_ * n - edgeBack, edge_, 0.0f);
        carried_.mf = vertex(p - H_ * n - fringeBack, clear_, 0.0f);
        triangle(0, 2, 1);
        triangle(0, 3, 2);
        this->hasCarried_ = true;
        return true;
    }

    // Draws the last segment and the cap together: the cap's own first and last vertices form the
    // row on which the segment ends.
    bool end(Vec2 p, Vec2 d) {
        Vec2 n = normalOf(d);
        const Row a = carried_;
        if (Cap == kRoundCap) {
            uint32_t count = round_.n;
            if (!s_.makeVertexRoom(2 * count, WithDistance) || !s_.growIndices(9 * count + 6)) return false;
            uint32_t k0 = s_.vertexCount;
            // Sweeps by -pi, opposite to the start cap, so that the arc passes through d, ahead of
            // the last point.
            float b0 = angleOf(d.x, -d.y);
            float step = kPi / float(count - 1);
            for (uint32_t k = 0; k < count; ++k) {
                float b = b0 - float(k) * step;
                Vec2 u{std::cos(b), std::sin(b)};
                vertex(p + h_ * u, edge_, distance_);
                vertex(p + H_ * u, clear_, distance_);
            }
            uint32_t lastEdge = k0 + 2 * count - 2;
            triangle(a.pf, a.pe, k0);
            triangle(a.pf, k0, k0 + 1);
            triangle(a.pe, a.me, lastEdge);
            triangle(a.pe, lastEdge, k0);
            triangle(a.me, a.mf, lastEdge + 1);
            triangle(a.me, lastEdge + 1, lastEdge);
            for (uint32_t k = 0; k + 2 < count; ++k)
                triangle(k0, k0 + 2 * k + 4, k0 + 2 * k + 2);
            for (uint32_t k = 0; k + 1 < count; ++k) {
                triangle(k0 + 2 * k, k0 + 2 * k + 3, k0 + 2 * k + 1);
                triangle(k0 + 2 * k, k0 + 2 * k + 2, k0 + 2 * k + 3);
            }
            return true;
        }
        // Mirrors the start cap, with the offsets pointing forward along d.
        Vec2 edgeOut = Cap == kSquare ? h_ * d : Vec2{};
        Vec2 fringeOut = Cap == kSquare ? H_ * d : fringe_ * d;
        if (!s_.makeVertexRoom(4, WithDistance) || !s_.growIndices(24)) return false;
        uint32_t k0 = vertex(p + H_ * n + fringeOut, clear_, distance_);
        vertex(p + h_ * n + edgeOut, edge_, distance_);
        vertex(p - h_ * n + edgeOut, edge_, distance_);
        vertex(p - H_ * n + fringeOut, clear_, distance_);
        triangle(a.pf, a.pe, k0 + 1);
        triangle(a.pf, k0 + 1, k0);
        triangle(a.pe, a.me, k0 + 2);
        triangle(a.pe, k0 + 2, k0 + 1);
        triangle(a.me, a.mf, k0 + 3);
        triangle(a.me, k0 + 3, k0 + 2);
        triangle(k0, k0 + 1, k0 + 2);
        triangle(k0, k0 + 2, k0 + 3);
        return true;
    }

    float fringe_ = 0.0f;
    float h_ = 0.0f;
    float H_ = 0.0f;
    float invH2_ = 0.0f;
    float limit2_ = 0.0f;
    RoundSubdivision round_;
    uint32_t room_ = 0;
    uint32_t edge_ = 0;
    uint32_t clear_ = 0;

    // Start row of the segment not yet drawn. It is valid only once hasCarried_ is set, and
    // roomTest() renumbers it at a hand-over.
    Row carried_;
};

} // namespace stroke_aa

bool Stroker::strokeAA(const float* points, uint32_t count, uint8_t closed, uint32_t color, float width,
                       int cap, int join, float miterLimit, uint8_t withDistance, const MeshSink* sink) {
    using namespace stroke_geometry;
    // Backing store for a widened single point. points may refer to it afterwards, so it has to
    // live until the stroke has run.
    float single[4];
    // Input that draws nothing counts as success; false is left for a stroke that failed while
    // being built. The call may also change points, count and closed, so the dispatch below must
    // use the updated values.
    if (!std::isfinite(fringeWidth) ||
        !prepareStrokeInput(points, count, closed, cap, join, withDistance, width, sink, single))
        return true;
    return runStrokeStyle<stroke_aa::AAStroke>(closed, cap, join, withDistance, *this, points, count, width,
                                               color, miterLimit, *sink);
}

} // namespace pmw
