// Thin anti-aliased strokes for widths up to the fringe: every point becomes a ridge of three
// vertices, the point in full colour and one transparent vertex a fringe width to each side.
#include "qz/graphics/render/StrokeGeometry.h"
#include "qz/graphics/render/Stroker.h"

namespace pmw {

namespace stroke_thin {

using namespace stroke_geometry;

inline float projectedDistanceThin(Vec2 v, Vec2 from, Vec2 to, float fromDistance, float length,
                                   float length2) {
    if (!(length >= 1e-6f) || !(length2 >= kMinSegmentLength2)) return fromDistance;
    return fromDistance + length * dot(v - from, to - from) / length2;
}

// Vertex numbers of a ridge by side: plus, centre, minus.
struct Triple {
    uint32_t plus = 0, centre = 0, minus = 0;
};

constexpr uint32_t kThinRoom = 20;

template <bool ExtendedEnds, bool Bevel, bool WithDistance>
class ThinStroke {
public:
    ThinStroke(Stroker& stroker, const float* points, uint32_t count, uint32_t color, float miterLimit,
               const MeshSink& sink)
        : s_(stroker), points_(points), count_(count), sink_(sink) {
        f_ = s_.fringeWidth;
        invF2_ = f_ > 0.0f ? 1.0f / (f_ * f_) : 0.0f;
        limit2_ = squaredMiterLimit(miterLimit);
        color_ = color;
        clear_ = transparentColor(color);
    }

    bool run(bool closed) {
        s_.abandonBatch();
        bool ok = closed ? runClosed() : runOpen();
        if (!ok) {
            s_.abandonBatch();
            return false;
        }
        s_.handOver(sink_, true, WithDistance);
        return true;
    }

private:
    bool runOpen() {
        Vec2 p0 = pointAt(points_, 0);
        Segment first = segmentBetween(p0, pointAt(points_, 1));
        if (!s_.makeVertexRoom(3, WithDistance)) return false;
        prev_ = ridge(p0, first.d, -1.0f, 0.0f);
        hasPrev_ = true;
        dIn_ = first.d;
        length2In_ = first.length2;
        for (uint32_t i = 1; i + 1 < count_; ++i) {
            if (!roomTest()) return false;
            Vec2 p = pointAt(points_, i);
            Segment out = segmentBetween(p, pointAt(points_, i + 1));
            if (!join(p, pointAt(points_, i - 1), out, false)) return false;
        }
        if (WithDistance) distance_ += std::sqrt(length2In_);
        if (!s_.makeVertexRoom(3, WithDistance)) return false;
        Triple last = ridge(pointAt(points_, count_ - 1), dIn_, 1.0f, distance_);
        return strips(last);
    }

    bool runClosed() {
        Vec2 last = pointAt(points_, count_ - 1);
        Segment closing = segmentBetween(last, pointAt(points_, 0));
        dIn_ = closing.d;
        length2In_ = closing.length2;
        float closingLength = WithDistance ? std::sqrt(closing.length2) : 0.0f;
        for (uint32_t i = 0; i < count_; ++i) {
            if (!roomTest()) return false;
            Vec2 p = pointAt(points_, i);
            Vec2 prev = i == 0 ? last : pointAt(points_, i - 1);
            Segment out = segmentBetween(p, pointAt(points_, i + 1 < count_ ? i + 1 : 0));
            if (!join(p, prev, out, i == 0)) return false;
        }
        Triple target = first_;
        if (flushed_ || WithDistance) {
            if (!s_.makeVertexRoom(3, WithDistance)) return false;
            float end = distance_ + closingLength;
            target.plus = vertex(firstPos_[0], clear_, end);
            target.centre = vertex(firstPos_[1], color_, end);
            target.minus = vertex(firstPos_[2], clear_, end);
        }
        return strips(target);
    }

    // Start (along = -1) or end (along = +1) ridge of an open path; extended ends reach one fringe
    // width beyond the point.
    Triple ridge(Vec2 p, Vec2 u, float along, float distance) {
        Vec2 n = normalOf(u);
        Vec2 e = ExtendedEnds ? (along * f_) * u : Vec2{};
        Triple t;
        t.plus = vertex(p + e + f_ * n, clear_, distance);
        t.centre = vertex(p, color_, distance);
        t.minus = vertex(p + e - f_ * n, clear_, distance);
        return t;
    }

    bool roomTest() {
        if (uint64_t(s_.vertexCount) + kThinRoom <= s_.batchVertexLimit || !hasPrev_) return true;
        uint32_t from[3] = {prev_.plus, prev_.centre, prev_.minus};
        Vec2 pos[3];
        uint32_t col[3];
        float dist[3] = {0.0f, 0.0f, 0.0f};
        for (int i = 0; i < 3; ++i) {
            pos[i] = {s_.positions[2 * from[i]], s_.positions[2 * from[i] + 1]};
            col[i] = s_.colors[from[i]];
            if (WithDistance) dist[i] = s_.distances[from[i]];
        }
        s_.handOver(sink_, true, WithDistance);
        if (!s_.makeVertexRoom(3, WithDistance)) return false;
        prev_.plus = vertex(pos[0], col[0], dist[0]);
        prev_.centre = vertex(pos[1], col[1], dist[1]);
        prev_.minus = vertex(pos[2], col[2], dist[2]);
        flushed_ = true;
        return true;
    }

    bool join(Vec2 p, Vec2 prev, Segment out, bool firstOfClosed) {
        float lengthIn = 0.0f;
        float prevDistance = distance_;
        if (WithDistance) {
            lengthIn = std::sqrt(length2In_);
            distance_ += lengthIn;
        }
        Vec2 nIn = normalOf(dIn_);
        Vec2 nOut = normalOf(out.d);
        Miter miter = miterBetween(nIn, nOut);
        Vec2 m = miter.m;
        float sign = f_ * m.y * out.d.y + f_ * m.x * out.d.x >= 0.0f ? 1.0f : -1.0f;
        bool overlap = (smaller(length2In_, out.length2) * invF2_ + 1.0f) * miter.q < 1.0f;
        bool exceeded = !Bevel && miter.q * limit2_ < 1.0f;
        bool split = overlap || WithDistance;
        bool mitred = !Bevel && !exceeded;
        float sf = sign * f_;

        Triple incoming;
        Triple outgoing;
        uint32_t centre;
        uint32_t outerIn = 0;
        uint32_t outerOut = 0;
        uint32_t tip = 0;
        if (!split && mitred) {
            if (!s_.makeVertexRoom(3, WithDistance)) return false;
            uint32_t inner = vertex(p + sf * m, clear_, distance_);
            centre = vertex(p, color_, distance_);
            uint32_t outer = vertex(p - sf * m, clear_, distance_);
            incoming = sign > 0.0f ? Triple{inner, centre, outer} : Triple{outer, centre, inner};
            outgoing = incoming;
        } else {
            uint32_t group = split ? (mitred ? 6u : 5u) : 4u;
            if (!s_.makeVertexRoom(group, WithDistance)) return false;
            Vec2 innerPos = split ? p + sf * nIn : p + sf * m;
            Vec2 outerInPos = p - sf * nIn;
            uint32_t inner =
                vertex(innerPos, clear_,
                       projectedDistanceThin(innerPos, prev, p, prevDistance, lengthIn, length2In_));
            centre = vertex(p, color_, distance_);
            outerIn = vertex(outerInPos, clear_,
                             projectedDistanceThin(outerInPos, prev, p, prevDistance, lengthIn, length2In_));
            outerOut = vertex(p - sf * nOut, clear_, distance_);
            uint32_t innerOut = inner;
            if (split) {
                innerOut = vertex(p + sf * nOut, clear_, distance_);
                if (mitred) tip = vertex(p - sf * m, clear_, distance_);
            }
            incoming = sign > 0.0f ? Triple{inner, centre, outerIn} : Triple{outerIn, centre, inner};
            outgoing = sign > 0.0f ? Triple{innerOut, centre, outerOut} : Triple{outerOut, centre, innerOut};
        }

        if (!firstOfClosed) {
            if (!strips(incoming)) return false;
        } else {
            first_ = incoming;
            for (int i = 0; i < 3; ++i) {
                uint32_t v = i == 0 ? incoming.plus : (i == 1 ? incoming.centre : incoming.minus);
                firstPos_[i] = {s_.positions[2 * v], s_.positions[2 * v + 1]};
            }
        }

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
        hasPrev_ = true;
        dIn_ = out.d;
        length2In_ = out.length2;
        return true;
    }

    bool strips(const Triple& next) {
        if (!s_.growIndices(12)) return false;
        triangle(prev_.plus, prev_.centre, next.centre);
        triangle(prev_.plus, next.centre, next.plus);
        triangle(prev_.centre, prev_.minus, next.minus);
        triangle(prev_.centre, next.minus, next.centre);
        return true;
    }

    uint32_t vertex(Vec2 p, uint32_t color, float distance) {
        uint32_t index = s_.vertexCount++;
        s_.positions[2 * index] = p.x;
        s_.positions[2 * index + 1] = p.y;
        s_.colors[index] = color;
        if (WithDistance) s_.distances[index] = distance;
        return index;
    }

    void triangle(uint32_t a, uint32_t b, uint32_t c) {
        uint16_t* out = s_.indices + s_.indexCount;
        out[0] = uint16_t(a);
        out[1] = uint16_t(b);
        out[2] = uint16_t(c);
        s_.indexCount += 3;
    }

    Stroker& s_;
    const float* points_;
    uint32_t count_;
    MeshSink sink_;
    float f_ = 0.0f;
    float invF2_ = 0.0f;
    float limit2_ = 0.0f;
    uint32_t color_ = 0;
    uint32_t clear_ = 0;

    Vec2 dIn_;
    float length2In_ = 0.0f;
    float distance_ = 0.0f;
    Triple prev_;
    bool hasPrev_ = false;
    bool flushed_ = false;
    Triple first_;
    Vec2 firstPos_[3];
};

using VariantThin = bool (Stroker::*)(const float*, uint32_t, uint32_t, bool, float, MeshSink);

} // namespace stroke_thin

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
    if (!points || !sink || count == 0 || cap < 0 || cap > 2 || join < 0 || join > 2 || withDistance > 1)
        return true;
    if (!std::isfinite(fringeWidth) || !allFinite(points, uint64_t(count) * 2)) return true;
    float single[4];
    if (count == 1) {
        if (cap == int(LineCap::Butt)) return true;
        single[0] = points[0];
        single[1] = points[1];
        single[2] = points[0] + larger(fringeWidth * 0.001f, 1e-4f);
        single[3] = points[1];
        points = single;
        count = 2;
        closed = 0;
    }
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
    stroke_thin::VariantThin variant = variants[withDistance][cap != 0][join != 0];
    MeshSink copy = *sink;
    return (this->*variant)(points, count, color, closed != 0, miterLimit, copy);
}

} // namespace pmw
