// Geometry shared by the strokes and fills: segment directions, normals, miter vectors and the
// subdivision of round joins and caps. Everything is computed in 32-bit floats.
#pragma once

#include <cmath>
#include <cstdint>

namespace pmw::stroke_geometry {

constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.57079637f;
constexpr float kTwoPi = 6.28318531f;
// Segments whose squared length is at most this take the direction (1, 0).
constexpr float kMinSegmentLength2 = 1e-12f;
constexpr uint32_t kMaxRoundSteps = 1024;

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

} // namespace pmw::stroke_geometry
