// Strokes without anti-aliasing: one template per combination of closed, cap, join and distance,
// picked once per call, so the per-point loop never branches on the style.
#include "qz/graphics/render/StrokeGeometry.h"
#include "qz/graphics/render/Stroker.h"

namespace pmw {

namespace stroke_plain {

using namespace stroke_geometry;

// Walks a polyline and lays a triangle strip along it by carrying a pair of vertex numbers, one
// per side of the line, from point to point. On an open path start writes the first pair, join
// draws the quad up to the pair its incoming segment ends on and then carries the pair the
// outgoing one begins with, and end draws the final quad. On a closed path the first join only
// sets its pair aside, and runClosed draws back to it. Room for vertices and indices is requested
// before they are written, and a refused request returns false up through the walk.
template <bool Closed, int Cap, int Join, bool WithDistance>
class PlainStroke : public StrokeWalk<PlainStroke<Closed, Cap, Join, WithDistance>, false, WithDistance> {
    using Walk = StrokeWalk<PlainStroke, false, WithDistance>;
    // The base class calls the private steps below, such as start, join and roomTest, on the
    // derived type.
    friend Walk;
    using Walk::dIn_;
    using Walk::distance_;
    using Walk::s_;
    using Walk::triangle;
    using Walk::vertex;

public:
    PlainStroke(Stroker& stroker, const float* points, uint32_t count, float width, float miterLimit,
                const MeshSink& sink)
        : Walk(stroker, points, count, sink) {
        hw_ = width * 0.5f;
        // Equals 1 / hw_², which lets join compare squared lengths with the half width without
        // dividing. Zero width gives 0 instead of a division by zero.
        overlapFactor_ = hw_ > 0.0f ? 4.0f / (width * width) : 0.0f;
        limit2_ = squaredMiterLimit(miterLimit);
        // The lower bounds keep a zero width or zero tolerance from reaching the subdivision as 0.
        round_ = roundSubdivision(larger(hw_, 1e-5f) * s_.scale, larger(s_.tolerance, 1e-5f));
        // Round caps write round_.n vertices and round joins are divided by the same subdivision,
        // so the reserve grows with n: n = 8 asks for 26.
        room_ = 2 * round_.n + 10;
    }

    bool run() { return this->walk(Closed); }

private:
    bool runClosed() {
        float closingLength = 0.0f;
        uint32_t target[2];
        // The target row comes back in the order beginPair stored it, plus before minus.
        if (!this->walkClosed(closingLength) || !this->closingRow(target, closingLength)) return false;
        return bodyQuad(target[0], target[1]);
    }

    // Hands over the batch when the next point might not fit, and carries the pair the next body
    // quad starts from.
    bool roomTest() {
        if (!this->batchFull(room_)) return true;
        // Vertex numbers are local to a batch, so both carried numbers must be replaced by those
        // carryOver writes back; the old ones would index the batch already handed over.
        uint32_t row[2] = {carriedPlus_, carriedMinus_};
        if (!this->carryOver(row)) return false;
        carriedPlus_ = row[0];
        carriedMinus_ = row[1];
        return true;
    }

    bool join(Vec2 p, Vec2 prev, Segment out, bool firstOfClosed) {
        auto in = this->enterPoint();
        Vec2 nIn = normalOf(dIn_);
        Vec2 nOut = normalOf(out.d);
        Miter miter = miterBetween(nIn, nOut);
        Vec2 v = miter.m;
        // A positive sign means the miter vector leans towards the outgoing direction, so the plus
        // side is the inside of the turn. From here on sh times a normal points inwards and its
        // negative outwards.
        float sign = (hw_ * v.x) * out.d.x + (hw_ * v.y) * out.d.y >= 0.0f ? 1.0f : -1.0f;
        // True when the shorter segment is too short for both to share one inner corner. With
        // width 4 the factor is 0.25, so a smaller length2 of 4 gives (1 + 1) * q < 1, an overlap
        // for q below 0.5. Strokes with distance take this path too, because the two inner corners
        // then need distances of their own.
        bool overlap =
            WithDistance || (smaller(this->length2In_, out.length2) * overlapFactor_ + 1.0f) * miter.q < 1.0f;
        bool exceeded = Join == kMiter && miter.q * limit2_ < 1.0f;
        float sh = sign * hw_;

        if (Join == kMiter && !overlap && !exceeded) {
            if (!s_.makeVertexRoom(2, WithDistance)) return false;
            uint32_t inner = vertex(p + sh * v, distance_);
            uint32_t outer = vertex(p - sh * v, distance_);
            // The quad still starts from the old carried pair, so the carried numbers may change
            // only after this call.
            bool ok = beginPair(sign > 0.0f ? inner : outer, sign > 0.0f ? outer : inner, firstOfClosed);
            carriedPlus_ = sign > 0.0f ? inner : outer;
            carriedMinus_ = sign > 0.0f ? outer : inner;
            this->advance(out);
            return ok;
        }

        Vec2 outerIn = p - sh * nIn;
        Vec2 outerOut = p - sh * nOut;
        uint32_t steps = 0;
        float a0 = 0.0f;
        float a1 = 0.0f;
        if (Join == kRoundJoin) {
            float sweep;
            if (sign > 0.0f) {
                a0 = angleOf(-dIn_.x, dIn_.y);
                a1 = angleOf(-out.d.x, out.d.y);
                // Unwraps the end angle so that the arc runs one way round the outside: a0 = 3.0
                // and a1 = -3.0 give a1 = 3.283 and a sweep of 0.283, not -6. The other branch
                // mirrors this with falling angles.
                if (a1 < a0) a1 += kTwoPi;
                sweep = a1 - a0;
            } else {
                a0 = angleOf(dIn_.x, -dIn_.y);
                a1 = angleOf(out.d.x, -out.d.y);
                if (a1 > a0) a1 -= kTwoPi;
                sweep = a0 - a1;
            }
            steps = roundJoinSteps(sweep, round_.theta, round_.n);
        }
        // Counts the vertices up to outerOut; the second inner corner and the miter tip ask for
        // their own room later. An overlapping round join of 4 steps needs 3 + 3 + 1 = 7. At least
        // one step is required, since steps - 1 is unsigned and the arc divides by steps.
        uint32_t group = (overlap ? 3u : 2u) + (Join == kRoundJoin ? steps - 1 : 0u) + 1u;
        if (!s_.makeVertexRoom(group, WithDistance)) return false;

        uint32_t firstStart;
        uint32_t hub;
        if (overlap) {
            Vec2 innerIn = p + sh * nIn;
            firstStart = vertex(innerIn, this->incomingDistance(innerIn, prev, p, in));
            hub = vertex(p, distance_);
        } else {
            firstStart = vertex(p + sh * v, distance_);
            // Without overlap the join fans out from the shared inner corner instead of the path
            // point.
            hub = firstStart;
        }
        uint32_t outerInIndex = vertex(outerIn, this->incomingDistance(outerIn, prev, p, in));
        if (Join == kRoundJoin) {
            float step = (a1 - a0) / float(steps);
            // Writes only the inner points of the arc. Nothing else may be written between outerIn
            // and outerOut, because the fan below counts on from outerInIndex and reaches outerOut
            // at outerInIndex + steps.
            for (uint32_t j = 1; j < steps; ++j) {
                float phi = a0 + float(j) * step;
                vertex(p + hw_ * Vec2{std::cos(phi), std::sin(phi)}, distance_);
            }
        }
        uint32_t outerOutIndex = vertex(outerOut, distance_);

        bool ok = sign > 0.0f ? beginPair(firstStart, outerInIndex, firstOfClosed)
                              : beginPair(outerInIndex, firstStart, firstOfClosed);
        if (!ok) return false;

        if (Join == kRoundJoin) {
            if (!s_.growIndices(3 * steps)) return false;
            for (uint32_t j = 0; j < steps; ++j) {
                uint32_t a = outerInIndex + j;
                // The outer side swaps with the turn, so the last two corners swap as well to keep
                // the winding of the body quads.
                if (sign > 0.0f)
                    triangle(hub, a, a + 1);
                else
                    triangle(hub, a + 1, a);
            }
        } else {
            if (!s_.growIndices(3)) return false;
            if (sign > 0.0f)
                triangle(hub, outerInIndex, outerOutIndex);
            else
                triangle(hub, outerOutIndex, outerInIndex);
        }

        uint32_t innerEnd = firstStart;
        if (overlap) {
            if (!s_.makeVertexRoom(1, WithDistance)) return false;
            // The outgoing segment gets its own inner corner, square to its direction, instead of
            // the shared one.
            innerEnd = vertex(p + sh * nOut, distance_);
        }
        // Only overlapping miters get here, as the others returned early. An exceeded limit leaves
        // the plain bevel triangle.
        if (Join == kMiter && !exceeded) {
            if (!s_.makeVertexRoom(1, WithDistance) || !s_.growIndices(3)) return false;
            uint32_t tip = vertex(p - sh * v, distance_);
            triangle(outerInIndex, outerOutIndex, tip);
        }
        carriedPlus_ = sign > 0.0f ? innerEnd : outerOutIndex;
        carriedMinus_ = sign > 0.0f ? outerOutIndex : innerEnd;
        this->advance(out);
        return true;
    }

    // The pair on which the incoming segment ends: its body quad, or the first pair of a closed path.
    bool beginPair(uint32_t plus, uint32_t minus, bool firstOfClosed) {
        if (!firstOfClosed) return bodyQuad(plus, minus);
        const uint32_t row[2] = {plus, minus};
        this->keepFirstRow(row);
        return true;
    }

    bool start(Vec2 p, Vec2 d) {
        Vec2 n = normalOf(d);
        if (Cap == kRoundCap) {
            uint32_t count = round_.n;
            // A fan over count vertices has count - 2 triangles. The count must be at least 2,
            // because the subtraction is unsigned and the step divides by count - 1.
            if (!s_.makeVertexRoom(count, WithDistance) || !s_.growIndices(3 * (count - 2))) return false;
            float a0 = angleOf(d.x, -d.y);
            float step = kPi / float(count - 1);
            for (uint32_t k = 0; k < count; ++k) {
                float a = a0 + float(k) * step;
                vertex(p + hw_ * Vec2{std::cos(a), std::sin(a)}, 0.0f);
            }
            // The fan is anchored at the literal vertex 0, so the start cap has to be the first
            // thing written into an empty batch.
            for (uint32_t k = 0; k + 2 < count; ++k)
                triangle(0, k + 1, k + 2);
            carriedPlus_ = 0;
            carriedMinus_ = count - 1;
            this->hasCarried_ = true;
            return true;
        }
        // A square cap moves the end pair back by half the width; a butt cap leaves it at the
        // point.
        Vec2 c = Cap == kSquare ? p - hw_ * d : p;
        if (!s_.makeVertexRoom(2, WithDistance)) return false;
        carriedPlus_ = vertex(c + hw_ * n, 0.0f);
        carriedMinus_ = vertex(c - hw_ * n, 0.0f);
        this->hasCarried_ = true;
        return true;
    }

    bool end(Vec2 p, Vec2 d) {
        Vec2 n = normalOf(d);
        if (Cap == kRoundCap) {
            uint32_t count = round_.n;
            // Two body triangles and count - 2 cap triangles make count triangles in all.
            if (!s_.makeVertexRoom(count, WithDistance) || !s_.growIndices(3 * count)) return false;
            uint32_t e = s_.vertexCount;
            float b0 = angleOf(d.x, -d.y);
            float step = kPi / float(count - 1);
            for (uint32_t k = 0; k < count; ++k) {
                // Angles fall here where the start cap lets them rise, so the half circle bulges
                // forwards. Vertex e meets the plus side and e + count - 1 the minus side; with 5
                // vertices the step is 45 degrees.
                float b = b0 - float(k) * step;
                vertex(p + hw_ * Vec2{std::cos(b), std::sin(b)}, distance_);
            }
            triangle(carriedPlus_, carriedMinus_, e + count - 1);
            triangle(carriedPlus_, e + count - 1, e);
            for (uint32_t k = 0; k + 2 < count; ++k)
                triangle(e, e + k + 2, e + k + 1);
            return true;
        }
        Vec2 c = Cap == kSquare ? p + hw_ * d : p;
        if (!s_.makeVertexRoom(2, WithDistance)) return false;
        uint32_t plus = vertex(c + hw_ * n, distance_);
        uint32_t minus = vertex(c - hw_ * n, distance_);
        return bodyQuad(plus, minus);
    }

    // Body of a segment from the carried pair to the pair (plus, minus) it ends on.
    bool bodyQuad(uint32_t plus, uint32_t minus) {
        // Leaves the carried pair as it is; a caller that goes on to another segment must set it
        // afterwards.
        if (!s_.growIndices(6)) return false;
        triangle(carriedPlus_, carriedMinus_, minus);
        triangle(carriedPlus_, minus, plus);
        return true;
    }

    float hw_ = 0.0f;
    float overlapFactor_ = 0.0f;
    float limit2_ = 0.0f;
    RoundSubdivision round_;
    uint32_t room_ = 0;

    uint32_t carriedPlus_ = 0;
    uint32_t carriedMinus_ = 0;
};

} // namespace stroke_plain

bool Stroker::stroke(const float* points, uint32_t count, uint8_t closed, float width, int cap, int join,
                     float miterLimit, uint8_t withDistance, const MeshSink* sink) {
    using namespace stroke_geometry;
    float single[4];
    // Rejected input returns true, since false is kept for memory failure. The sink is
    // dereferenced only once this check has passed.
    if (!prepareStrokeInput(points, count, closed, cap, join, withDistance, width, sink, single)) return true;
    return runStrokeStyle<stroke_plain::PlainStroke>(closed, cap, join, withDistance, *this, points, count,
                                                     width, miterLimit, *sink);
}

} // namespace pmw
