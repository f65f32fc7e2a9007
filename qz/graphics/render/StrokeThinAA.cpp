// Thin anti-aliased strokes for widths up to the fringe: every point becomes a ridge of three
// vertices, the point in full colour and one transparent vertex a fringe width to each side.
#include "qz/graphics/render/StrokeGeometry.h"
#include "qz/graphics/render/Stroker.h"

namespace pmw {

namespace stroke_thin {

using namespace stroke_geometry;

// Vertex numbers of a ridge by side: plus, centre, minus.
struct Triple {
    // Numbers count within the current batch. Rows passed to carryOver, keepFirstRow and
    // closingRow use this same order.
    uint32_t plus = 0, centre = 0, minus = 0;
};

// A join writes at most 6 vertices and an end ridge 3. Nothing here is subdivided into arcs, so a
// constant is enough.
constexpr uint32_t kThinRoom = 20;

// Draws a line as two strips that share a coloured centre and fade to transparent edges. prev_
// holds the ridge the next strips start from: start writes it for an open path, and each join
// draws strips to its incoming ridge, fills the outer gap and leaves its outgoing ridge there. An
// open path finishes in end; a closed one keeps the first incoming ridge aside and runClosed draws
// the last strips back to it. When the batch fills up, roomTest moves prev_ into the next one.
template <bool ExtendedEnds, bool Bevel, bool WithDistance>
class ThinStroke : public StrokeWalk<ThinStroke<ExtendedEnds, Bevel, WithDistance>, true, WithDistance> {
    using Walk = StrokeWalk<ThinStroke, true, WithDistance>;
    friend Walk;
    using Walk::distance_;
    using Walk::s_;
    using Walk::triangle;
    using Walk::vertex;

public:
    ThinStroke(Stroker& stroker, const float* points, uint32_t count, uint32_t color, float miterLimit,
               const MeshSink& sink)
        : Walk(stroker, points, count, sink) {
        f_ = s_.fringeWidth;
        // A zero fringe gives 0 here instead of a division by zero.
        invF2_ = f_ > 0.0f ? 1.0f / (f_ * f_) : 0.0f;
        limit2_ = squaredMiterLimit(miterLimit);
        color_ = color;
        clear_ = transparentColor(color);
    }

    bool run(bool closed) { return this->walk(closed); }

private:
    // First ridge of an open path.
    bool start(Vec2 p, Vec2 d) {
        if (!s_.makeVertexRoom(3, WithDistance)) return false;
        // The ridge is only stored, as there is nothing before it to connect to; the strips follow
        // when the next ridge is known.
        prev_ = ridge(p, d, -1.0f, 0.0f);
        this->hasCarried_ = true;
        return true;
    }

    // Last ridge of an open path and the strips that reach it.
    bool end(Vec2 p, Vec2 d) {
        if (!s_.makeVertexRoom(3, WithDistance)) return false;
        Triple last = ridge(p, d, 1.0f, distance_);
        return strips(last);
    }

    bool runClosed() {
        float closingLength = 0.0f;
        uint32_t target[3];
        // The closing row holds the first join's incoming ridge, so the last strips end where that
        // join's outer fill begins.
        if (!this->walkClosed(closingLength) || !this->closingRow(target, closingLength)) return false;
        return strips(Triple{target[0], target[1], target[2]});
    }

    // Start (along = -1) or end (along = +1) ridge of an open path; extended ends reach one fringe
    // width beyond the point.
    Triple ridge(Vec2 p, Vec2 u, float along, float distance) {
        Vec2 n = normalOf(u);
        // Only the transparent vertices move; the centre stays on the point, so the colour fades
        // out beyond the end. With f_ = 1, u = (1, 0) and along = -1, both shift by (-1, 0).
        Vec2 e = ExtendedEnds ? (along * f_) * u : Vec2{};
        Triple t;
        t.plus = vertex(p + e + f_ * n, clear_, distance);
        t.centre = vertex(p, color_, distance);
        t.minus = vertex(p + e - f_ * n, clear_, distance);
        return t;
    }

    bool roomTest() {
        if (!this->batchFull(kThinRoom)) return true;
        uint32_t row[3] = {prev_.plus, prev_.centre, prev_.minus};
        if (!this->carryOver(row)) return false;
        // The numbers must be taken from the row again, since carryOver replaces them with those
        // valid in the new batch.
        prev_ = Triple{row[0], row[1], row[2]};
        return true;
    }

    bool join(Vec2 p, Vec2 prev, Segment out, bool firstOfClosed) {
        auto in = this->enterPoint();
        Vec2 nIn = normalOf(this->dIn_);
        Vec2 nOut = normalOf(out.d);
        Miter miter = miterBetween(nIn, nOut);
        Vec2 m = miter.m;
        // Positive when the plus side is the inside of the turn; sf then leads inwards along a
        // normal or the miter vector, and -sf outwards.
        float sign = f_ * m.y * out.d.y + f_ * m.x * out.d.x >= 0.0f ? 1.0f : -1.0f;
        // Detects segments too short to share an inner corner. With a fringe of 1 and a smaller
        // length2 of 3, the test is 4 * q < 1, so q below 0.25 overlaps.
        bool overlap = (smaller(this->length2In_, out.length2) * invF2_ + 1.0f) * miter.q < 1.0f;
        bool exceeded = !Bevel && miter.q * limit2_ < 1.0f;
        // Strokes with distance split as well, so that the side vertices of the incoming and
        // outgoing ridges can carry different distances at the same point.
        bool split = overlap || WithDistance;
        bool mitred = !Bevel && !exceeded;
        float sf = sign * f_;

        Triple incoming;
        Triple outgoing;
        uint32_t centre;
        uint32_t outerIn = 0;
        uint32_t outerOut = 0;
        uint32_t tip = 0;
        // The simple case: one ridge ends the incoming segment and starts the outgoing one,
        // leaving no gap to fill.
        if (!split && mitred) {
            if (!s_.makeVertexRoom(3, WithDistance)) return false;
            uint32_t inner = vertex(p + sf * m, clear_, distance_);
            centre = vertex(p, color_, distance_);
            uint32_t outer = vertex(p - sf * m, clear_, distance_);
            incoming = sign > 0.0f ? Triple{inner, centre, outer} : Triple{outer, centre, inner};
            outgoing = incoming;
        } else {
            // Inner, centre and two outer vertices make 4; a split adds a second inner vertex, and
            // a mitred split the tip as well, for 6.
            uint32_t group = split ? (mitred ? 6u : 5u) : 4u;
            if (!s_.makeVertexRoom(group, WithDistance)) return false;
            // A split puts the inner vertex square to the incoming segment; otherwise both
            // segments share the miter point.
            Vec2 innerPos = split ? p + sf * nIn : p + sf * m;
            Vec2 outerInPos = p - sf * nIn;
            uint32_t inner = vertex(innerPos, clear_, this->incomingDistance(innerPos, prev, p, in));
            centre = vertex(p, color_, distance_);
            outerIn = vertex(outerInPos, clear_, this->incomingDistance(outerInPos, prev, p, in));
            outerOut = vertex(p - sf * nOut, clear_, distance_);
            uint32_t innerOut = inner;
            if (split) {
                innerOut = vertex(p + sf * nOut, clear_, distance_);
                if (mitred) tip = vertex(p - sf * m, clear_, distance_);
            }
            // The plus and minus places depend on the turn, while the centre is common to both
            // ridges.
            incoming = sign > 0.0f ? Triple{inner, centre, outerIn} : Triple{outerIn, centre, inner};
            outgoing = sign > 0.0f ? Triple{innerOut, centre, outerOut} : Triple{outerOut, centre, innerOut};
        }

        if (!firstOfClosed) {
            // Must run before prev_ takes the outgoing ridge, because the strips start from the
            // old one.
            if (!strips(incoming)) return false;
        } else {
            const uint32_t row[3] = {incoming.plus, incoming.centre, incoming.minus};
            this->keepFirstRow(row);
        }

        // Two triangles meet along the line from centre to tip and fill the corner out to the
        // miter point. Without a tip, one triangle from the centre bevels it.
        if (split && mitred) {
            if (!s_.growIndices(6)) return false;
            triangle(centre, outerIn, tip);
            triangle(outerOut, centre, tip);
        } else if (split || !mitred) {
            if (!s_.growIndices(3)) return false;
            if (sign > 0.0f)
                triangle(centre, outerIn, outerOut);
            else
                triangle(centre, outerOut, outerIn);
        }
        prev_ = outgoing;
        this->advance(out);
        return true;
    }

    bool strips(const Triple& next) {
        // Four triangles, two on each side of the centre line. The colour blends from the centre
        // to the clear edges across them.
        if (!s_.growIndices(12)) return false;
        triangle(prev_.plus, prev_.centre, next.centre);
        triangle(prev_.plus, next.centre, next.plus);
        triangle(prev_.centre, prev_.minus, next.minus);
        triangle(prev_.centre, next.minus, next.centre);
        return true;
    }

    float f_ = 0.0f;
    float invF2_ = 0.0f;
    float limit2_ = 0.0f;
    uint32_t color_ = 0;
    uint32_t clear_ = 0;

    // Has to name vertices of the current batch whenever strips runs.
    Triple prev_;
};

using VariantThin = bool (Stroker::*)(const float*, uint32_t, uint32_t, bool, float, MeshSink);

} // namespace stroke_thin

// Gives each combination the same signature, so that one table of member pointers can hold them
// all.
template <bool ExtendedEnds, bool Bevel, bool WithDistance>
bool Stroker::strokeThinAAVariant(const float* points, uint32_t count, uint32_t color, bool closed,
                                  float miterLimit, MeshSink sink) {
    stroke_thin::ThinStroke<ExtendedEnds, Bevel, WithDistance> run(*this, points, count, color, miterLimit,
                                                                   sink);
    return run.run(closed);
}

bool Stroker::strokeThinAA(const float* points, uint32_t count, uint8_t closed, uint32_t color, int cap,
                           int join, float miterLimit, uint8_t withDistance, const MeshSink* sink) {
    using namespace stroke_geometry;
    // Ignored input counts as success, because false reports a memory failure. The range checks
    // also keep the withDistance index inside the table below.
    if (!points || !sink || count == 0 || cap < 0 || cap > 2 || join < 0 || join > 2 || withDistance > 1)
        return true;
    // The count is widened before doubling; in 32 bits 2147483648 * 2 would wrap to 0 and no
    // coordinate would be checked.
    if (!std::isfinite(fringeWidth) || !allFinite(points, uint64_t(count) * 2)) return true;
    float single[4];
    if (count == 1 && !widenSinglePoint(points, count, closed, cap, fringeWidth, single)) return true;
    // Ends are butt or extended (round and square alike); joins miter or bevel (round and bevel alike).
    static const stroke_thin::VariantThin variants[2][2][2] = {
        {{&Stroker::strokeThinAAVariant<false, false, false>,
          &Stroker::strokeThinAAVariant<false, true, false>},
         {&Stroker::strokeThinAAVariant<true, false, false>,
          &Stroker::strokeThinAAVariant<true, true, false>}},
        {{&Stroker::strokeThinAAVariant<false, false, true>,
          &Stroker::strokeThinAAVariant<false, true, true>},
         {&Stroker::strokeThinAAVariant<true, false, true>, &Stroker::strokeThinAAVariant<true, true, true>}},
    };
    // Round and square caps both select index 1, as do round and bevel joins. Cap 2, join 0 with
    // distance picks variants[1][1][0], which has extended ends and miter joins.
    stroke_thin::VariantThin variant = variants[withDistance][cap != 0][join != 0];
    MeshSink copy = *sink;
    return (this->*variant)(points, count, color, closed != 0, miterLimit, copy);
}

} // namespace pmw
