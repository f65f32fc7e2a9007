// Geometry shared by the strokes and fills: segment directions, normals, miter vectors and the
// subdivision of round joins and caps, and the walk along a path that every stroke builds on.
// Everything is computed in 32-bit floats.
#pragma once

#include "qz/graphics/render/Stroker.h"

#include <cmath>
#include <cstdint>

namespace pmw::stroke_geometry {

constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.57079637f;
constexpr float kTwoPi = 6.28318531f;
// Segments whose squared length is at most this take the direction (1, 0).
constexpr float kMinSegmentLength2 = 1e-12f;
constexpr uint32_t kMaxRoundSteps = 1024;

// Caps and joins as template arguments of the strokes.
constexpr int kButt = int(LineCap::Butt);
constexpr int kRoundCap = int(LineCap::Round);
constexpr int kSquare = int(LineCap::Square);
constexpr int kMiter = int(LineJoin::Miter);
constexpr int kRoundJoin = int(LineJoin::Round);
constexpr int kBevel = int(LineJoin::Bevel);

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

inline Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline Vec2 operator*(Vec2 a, float s) {
    return {a.x * s, a.y * s};
}
inline Vec2 operator*(float s, Vec2 a) {
    return {a.x * s, a.y * s};
}
inline float dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
inline float cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}
inline Vec2 normalOf(Vec2 d) {
    return {-d.y, d.x};
}

inline Vec2 pointAt(const float* points, uint32_t i) {
    return {points[2 * i], points[2 * i + 1]};
}

// Direction (unit vector, or (1, 0) when degenerate) and raw squared length of a segment.
struct Segment {
    Vec2 d{1.0f, 0.0f};
    float length2 = 0.0f;
};

inline Segment segmentBetween(Vec2 a, Vec2 b) {
    Segment s;
    float dx = b.x - a.x;
    float dy = b.y - a.y;
    s.length2 = dx * dx + dy * dy;
    if (!(s.length2 > kMinSegmentLength2)) return s;
    if (s.length2 <= 3.0e38f) {
        float inv = 1.0f / std::sqrt(s.length2);
        s.d = {dx * inv, dy * inv};
        return s;
    }
    // Squares overflowed: normalise in double so that far-apart points still get a unit direction.
    double ddx = double(b.x) - double(a.x);
    double ddy = double(b.y) - double(a.y);
    double len = std::sqrt(ddx * ddx + ddy * ddy);
    if (!(len > 0.0) || !std::isfinite(len)) return s;
    s.d = {float(ddx / len), float(ddy / len)};
    return s;
}

// Mean normal of two directions' normals, scaled so that its projection on either normal is 1,
// up to a factor of 100; a near reversal keeps the unscaled (near zero) mean.
struct Miter {
    Vec2 m0;
    float q = 0.0f; // |m0|^2
    Vec2 m;
};

inline Miter miterBetween(Vec2 nIn, Vec2 nOut) {
    Miter r;
    r.m0 = (nIn + nOut) * 0.5f;
    r.q = dot(r.m0, r.m0);
    r.m = r.m0;
    if (r.q > 1e-6f) {
        float f = 1.0f / r.q;
        r.m = r.m0 * (f < 100.0f ? f : 100.0f);
    }
    return r;
}

// Angle of a direction. Signed zeros are folded so that -x reads as +pi from either side, and the
// same direction always gives the same angle.
inline float angleOf(float y, float x) {
    return std::atan2(y + 0.0f, x + 0.0f);
}

// Angle step and count of the round subdivision for radius r and tolerance tol, both in pixels:
// n = ceil((pi/2) / acos(r / (r + tol))) within 2 ... 1024. Non-finite quotients (radius far above
// the tolerance) take 1024, undefined ones (not-a-number scale or radius) 2.
struct RoundSubdivision {
    float theta = 0.0f;
    uint32_t n = 2;
};

inline RoundSubdivision roundSubdivision(float r, float tol) {
    RoundSubdivision s;
    s.theta = std::acos(r / (r + tol));
    float quotient = kHalfPi / s.theta;
    if (quotient != quotient)
        s.n = 2;
    else if (quotient >= float(kMaxRoundSteps))
        s.n = kMaxRoundSteps;
    else if (quotient <= 2.0f)
        s.n = 2;
    else
        s.n = uint32_t(std::ceil(quotient));
    return s;
}

// Arc steps of a round join sweeping `sweep` radians: sweep * (0.5 / theta), truncated, within 2 ... n.
inline uint32_t roundJoinSteps(float sweep, float theta, uint32_t n) {
    float k = sweep * (0.5f / theta);
    if (k >= float(n)) return n;
    if (k > 2.0f) return uint32_t(k);
    return 2;
}

inline float larger(float a, float b) {
    return a > b ? a : b;
}
inline float smaller(float a, float b) {
    return a < b ? a : b;
}

// Squared miter limit; a limit below 1.01, or not a number, acts as 1.01.
inline float squaredMiterLimit(float limit) {
    float l = limit > 1.01f ? limit : 1.01f;
    return l * l;
}

inline bool allFinite(const float* values, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) return false;
    }
    return true;
}

inline uint32_t transparentColor(uint32_t color) {
    return color & 0x00FFFFFFu;
}

// Appends the triangle (a, b, c) to the stroker's indices; room for it must have been made.
inline void appendTriangle(Stroker& s, uint32_t a, uint32_t b, uint32_t c) {
    uint16_t* out = s.indices + s.indexCount;
    out[0] = uint16_t(a);
    out[1] = uint16_t(b);
    out[2] = uint16_t(c);
    s.indexCount += 3;
}

// Distance of a vertex that ends the incoming segment (from -> to, `length` long, squared length
// `length2`): its projection on that segment.
inline float projectedDistance(Vec2 v, Vec2 from, Vec2 to, float fromDistance, float length, float length2) {
    if (!(length >= 1e-6f) || !(length2 >= kMinSegmentLength2)) return fromDistance;
    return fromDistance + length * dot(v - from, to - from) / length2;
}

// A path of one point becomes a short segment along +x, `length * 0.001` long (at least 1e-4), drawn
// open, in `single`. False when the point draws nothing (butt caps).
inline bool widenSinglePoint(const float*& points, uint32_t& count, uint8_t& closed, int cap, float length,
                             float (&single)[4]) {
    if (cap == kButt) return false;
    single[0] = points[0];
    single[1] = points[1];
    single[2] = points[0] + larger(length * 0.001f, 1e-4f);
    single[3] = points[1];
    points = single;
    count = 2;
    closed = 0;
    return true;
}

// The checks every stroke call starts with: false when it draws nothing (no points or sink, an unknown
// cap, join or flag, a non-finite width or point, a single point with butt caps). A single point is
// widened into `single` first.
inline bool prepareStrokeInput(const float*& points, uint32_t& count, uint8_t& closed, int cap, int join,
                               uint8_t withDistance, float width, const void* sink, float (&single)[4]) {
    if (!points || !sink || count == 0 || cap < 0 || cap > 2 || join < 0 || join > 2 || closed > 1 ||
        withDistance > 1)
        return false;
    if (!std::isfinite(width) || !allFinite(points, uint64_t(count) * 2)) return false;
    return count != 1 || widenSinglePoint(points, count, closed, cap, width, single);
}

// What the strokes share: the walk along the points, the running distance, carrying a row of
// vertices over a batch hand-over, closing a path on its first row, and writing vertices and
// triangles. A row is N vertex numbers (N at most 4). Derived supplies roomTest() and
// join(p, prev, out, firstOfClosed), which call enterPoint() first and advance(out) last; for open
// paths start(p, d) and end(p, d); for closed paths runClosed(), built on walkClosed().
template <class Derived, bool WithColors, bool WithDistance>
class StrokeWalk {
protected:
    static constexpr int kMaxRow = 4;

    StrokeWalk(Stroker& stroker, const float* points, uint32_t count, const MeshSink& sink)
        : s_(stroker), points_(points), count_(count), sink_(sink) {}

    // Builds the whole path into batches; a memory failure drops the batch being built.
    bool walk(bool closed) {
        s_.abandonBatch();
        bool ok = closed ? self().runClosed() : walkOpen();
        if (!ok) {
            s_.abandonBatch();
            return false;
        }
        s_.handOver(sink_, WithColors, WithDistance);
        return true;
    }

    // Every point of a closed path, the closing segment (last point to the first) coming in first.
    bool walkClosed(float& closingLength) {
        Vec2 last = pointAt(points_, count_ - 1);
        Segment closing = segmentBetween(last, pointAt(points_, 0));
        dIn_ = closing.d;
        length2In_ = closing.length2;
        closingLength = WithDistance ? std::sqrt(closing.length2) : 0.0f;
        for (uint32_t i = 0; i < count_; ++i) {
            if (!self().roomTest()) return false;
            Vec2 p = pointAt(points_, i);
            Vec2 prev = i == 0 ? last : pointAt(points_, i - 1);
            Segment out = segmentBetween(p, pointAt(points_, i + 1 < count_ ? i + 1 : 0));
            if (!self().join(p, prev, out, i == 0)) return false;
        }
        return true;
    }

    bool walkOpen() {
        Vec2 p0 = pointAt(points_, 0);
        Segment first = segmentBetween(p0, pointAt(points_, 1));
        if (!self().start(p0, first.d)) return false;
        dIn_ = first.d;
        length2In_ = first.length2;
        for (uint32_t i = 1; i + 1 < count_; ++i) {
            if (!self().roomTest()) return false;
            Vec2 p = pointAt(points_, i);
            Segment out = segmentBetween(p, pointAt(points_, i + 1));
            if (!self().join(p, pointAt(points_, i - 1), out, false)) return false;
        }
        if (WithDistance) distance_ += std::sqrt(length2In_);
        return self().end(pointAt(points_, count_ - 1), dIn_);
    }

    // The incoming segment of the point being joined: its length (0 without distances) and the
    // running distance at its start. Entering the point moves the running distance onto it.
    struct Incoming {
        float length = 0.0f;
        float startDistance = 0.0f;
    };

    Incoming enterPoint() {
        Incoming in;
        in.startDistance = distance_;
        if (WithDistance) {
            in.length = std::sqrt(length2In_);
            distance_ += in.length;
        }
        return in;
    }

    // Distance of a vertex that ends the incoming segment prev -> p.
    float incomingDistance(Vec2 v, Vec2 prev, Vec2 p, const Incoming& in) const {
        return projectedDistance(v, prev, p, in.startDistance, in.length, length2In_);
    }

    void advance(Segment out) {
        dIn_ = out.d;
        length2In_ = out.length2;
        hasCarried_ = true;
    }

    // Whether the next point, needing up to `room` vertices, might not fit the batch while a row
    // waits to be carried. Before the first point of a closed path there is no row to carry; that
    // point simply starts the batch.
    bool batchFull(uint32_t room) const {
        return uint64_t(s_.vertexCount) + room > s_.batchVertexLimit && hasCarried_;
    }

    // Hands the batch over and writes the row again at the start of the next one, renumbering it.
    template <int N>
    bool carryOver(uint32_t (&row)[N]) {
        Vec2 pos[N];
        uint32_t col[N] = {};
        float dist[N] = {};
        for (int i = 0; i < N; ++i) {
            pos[i] = position(row[i]);
            if (WithColors) col[i] = s_.colors[row[i]];
            if (WithDistance) dist[i] = s_.distances[row[i]];
        }
        s_.handOver(sink_, WithColors, WithDistance);
        if (!s_.makeVertexRoom(N, WithDistance)) return false;
        for (int i = 0; i < N; ++i)
            row[i] = copyVertex(pos[i], col[i], dist[i]);
        flushed_ = true;
        return true;
    }

    // Keeps the first row of a closed path, which its last segment ends on.
    template <int N>
    void keepFirstRow(const uint32_t (&row)[N]) {
        static_assert(N <= kMaxRow);
        for (int i = 0; i < N; ++i) {
            firstRow_[i] = row[i];
            firstPos_[i] = position(row[i]);
            if (WithColors) firstColor_[i] = s_.colors[row[i]];
        }
    }

    // The row a closed path ends on: the first row itself, or a copy of it at the full length of the
    // path when a batch was handed over since or the vertices carry distances.
    template <int N>
    bool closingRow(uint32_t (&row)[N], float closingLength) {
        for (int i = 0; i < N; ++i)
            row[i] = firstRow_[i];
        if (!flushed_ && !WithDistance) return true;
        if (!s_.makeVertexRoom(N, WithDistance)) return false;
        float end = distance_ + closingLength;
        for (int i = 0; i < N; ++i)
            row[i] = copyVertex(firstPos_[i], firstColor_[i], end);
        return true;
    }

    uint32_t vertex(Vec2 p, float distance) {
        uint32_t index = s_.vertexCount++;
        s_.positions[2 * index] = p.x;
        s_.positions[2 * index + 1] = p.y;
        if (WithDistance) s_.distances[index] = distance;
        return index;
    }

    uint32_t vertex(Vec2 p, uint32_t color, float distance) {
        uint32_t index = vertex(p, distance);
        s_.colors[index] = color;
        return index;
    }

    Vec2 position(uint32_t index) const { return {s_.positions[2 * index], s_.positions[2 * index + 1]}; }

    void triangle(uint32_t a, uint32_t b, uint32_t c) { appendTriangle(s_, a, b, c); }

    Stroker& s_;
    const float* points_;
    uint32_t count_;
    MeshSink sink_;

    Vec2 dIn_;
    float length2In_ = 0.0f;
    float distance_ = 0.0f; // running distance at the point being built
    bool hasCarried_ = false;
    bool flushed_ = false;

private:
    Derived& self() { return static_cast<Derived&>(*this); }

    uint32_t copyVertex(Vec2 p, uint32_t color, float distance) {
        return WithColors ? vertex(p, color, distance) : vertex(p, distance);
    }

    uint32_t firstRow_[kMaxRow] = {};
    Vec2 firstPos_[kMaxRow];
    uint32_t firstColor_[kMaxRow] = {};
};

template <class Stroke, class... Args>
bool runStroke(Stroker& stroker, const float* points, uint32_t count, const Args&... args) {
    Stroke stroke(stroker, points, count, args...);
    return stroke.run();
}

template <template <bool, int, int, bool> class Stroke, int Join, bool WithDistance, class... Args>
bool runStrokeCap(uint8_t closed, int cap, Stroker& stroker, const float* points, uint32_t count,
                  const Args&... args) {
    if (closed) return runStroke<Stroke<true, kButt, Join, WithDistance>>(stroker, points, count, args...);
    switch (cap) {
    case kRoundCap:
        return runStroke<Stroke<false, kRoundCap, Join, WithDistance>>(stroker, points, count, args...);
    case kSquare:
        return runStroke<Stroke<false, kSquare, Join, WithDistance>>(stroker, points, count, args...);
    default:
        return runStroke<Stroke<false, kButt, Join, WithDistance>>(stroker, points, count, args...);
    }
}

template <template <bool, int, int, bool> class Stroke, bool WithDistance, class... Args>
bool runStrokeJoin(uint8_t closed, int cap, int join, Stroker& stroker, const float* points, uint32_t count,
                   const Args&... args) {
    switch (join) {
    case kRoundJoin:
        return runStrokeCap<Stroke, kRoundJoin, WithDistance>(closed, cap, stroker, points, count, args...);
    case kBevel:
        return runStrokeCap<Stroke, kBevel, WithDistance>(closed, cap, stroker, points, count, args...);
    default:
        return runStrokeCap<Stroke, kMiter, WithDistance>(closed, cap, stroker, points, count, args...);
    }
}

// Runs the instance of a stroke template <Closed, Cap, Join, WithDistance> for one style, picked once
// per call so that the per-point loop never branches on the style; closed paths ignore the cap. The
// template is built from the stroker, the points and `args`, and returns its result from run().
template <template <bool, int, int, bool> class Stroke, class... Args>
bool runStrokeStyle(uint8_t closed, int cap, int join, uint8_t withDistance, Stroker& stroker,
                    const float* points, uint32_t count, const Args&... args) {
    if (withDistance) return runStrokeJoin<Stroke, true>(closed, cap, join, stroker, points, count, args...);
    return runStrokeJoin<Stroke, false>(closed, cap, join, stroker, points, count, args...);
}

} // namespace pmw::stroke_geometry
