// Pixel formulas of the reference renderer.
#include "qz/graphics/render/reference/ReferenceShading.h"

#include <algorithm>
#include <cmath>

namespace qz::reference {

// Computes coverage, shadow density and blend factors from the arguments alone, with no shared
// state. Clips and shadows start from a signed distance, negative inside the shape, and turn it
// into a value from 0 to 1. Values are saturated before smoothstepUnit, whose cubic is meant for
// that range only.
float saturate(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}

float smoothstepUnit(float x) {
    return x * x * (3.0f - 2.0f * x);
}

// Folds the point into one quadrant and measures from the box shrunk by the radius. With half
// extents 10 and radius 2, (13, 0) gives 5 - 2 = 3 and the centre gives -8 - 2 = -10.
float roundedBoxDistance(float qx, float qy, float ex, float ey, float radius) {
    const float dx = std::fabs(qx) - (ex - radius), dy = std::fabs(qy) - (ey - radius);
    const float ox = std::max(dx, 0.0f), oy = std::max(dy, 0.0f);
    return std::min(std::max(dx, dy), 0.0f) + std::sqrt(ox * ox + oy * oy) - radius;
}

float shaderErf(float x) {
    const float sign = x < 0.0f ? -1.0f : 1.0f;
    const float ax = std::fabs(x);
    const float t = 1.0f / (1.0f + 0.327591f * ax);
    const float poly = t * (0.25483f + t * (-0.284497f + t * (1.42141f + t * (-1.45315f + t * 1.06141f))));
    return sign * (1.0f - poly * std::exp(-ax * ax));
}

float shadowDensity(float distance, float sigma) {
    // The floor on sigma avoids a division by zero and leaves a nearly hard edge.
    return 0.5f - 0.5f * shaderErf(distance / (std::max(sigma, 1e-4f) * 1.41421356f));
}

float clipCoverage(float px, float py, const float* centreHalf, const float* radii) {
    const float qx = px - centreHalf[0], qy = py - centreHalf[1];
    const float radius = qy < 0.0f ? (qx < 0.0f ? radii[0] : radii[1]) : (qx < 0.0f ? radii[3] : radii[2]);
    const float d = roundedBoxDistance(qx, qy, centreHalf[2], centreHalf[3], radius);
    // The edge is one pixel wide: d = -0.5 gives 1, 0 gives 0.5 and 0.5 gives 0.
    return 1.0f - smoothstepUnit(saturate(d + 0.5f));
}

namespace {
float smoothstep(float e0, float e1, float x) {
    // Equal edges would divide by zero, so they act as a hard step.
    if (e1 == e0) return x < e0 ? 0.0f : 1.0f;
    return smoothstepUnit(saturate((x - e0) / (e1 - e0)));
}
} // namespace

float dashCoverage(float s, float period, float onFraction, float phase) {
    if (!(period > 0.0f)) return 1.0f;
    const float w = 1.0f / period; // the stroke distance grows one unit per pixel along the stroke
    const float u = (s + phase) / period;
    // floor keeps t in one period even for negative distances. Period 12, on-fraction 0.5 and s =
    // 15 give t = 0.25, fully on; s = 20 gives 0.67, off.
    const float t = u - std::floor(u);
    const float a = smoothstep(0.0f, 1.5f * w, t);
    const float b = 1.0f - smoothstep(onFraction - 1.5f * w, onFraction, t);
    const float coverage = std::min(a, b);
    return coverage < 0.001f ? 0.0f : coverage;
}

float blendFactor(uint32_t factor, const Rgba& s, const Rgba& d, float sc, float dc, bool alphaChannel) {
    switch (factor) {
    case 0:
        return 0.0f;
    case 2:
        return sc;
    case 3:
        return 1.0f - sc;
    case 4:
        return dc;
    case 5:
        return 1.0f - dc;
    case 6:
        return s.a;
    case 7:
        return 1.0f - s.a;
    case 8:
        return d.a;
    case 9:
        return 1.0f - d.a;
    case 10:
        return alphaChannel ? 1.0f : std::min(s.a, 1.0f - d.a);
    default:
        // Covers factor 1 and any number not listed.
        return 1.0f;
    }
}

} // namespace qz::reference
