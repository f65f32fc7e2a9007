// The per-pixel formulas of the reference renderer, shared with its tests: rounded-box distance,
// gradient, box shadow, dash and rounded-clip coverage, the blur kernel, blending and sampling.
#pragma once

#include <cstdint>

namespace qz::reference {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

// x²(3 − 2x) of an already saturated x.
float smoothstepUnit(float x);
float saturate(float x);
// Signed distance of point (qx, qy) to a rounded box centred on the origin with half extents (ex, ey)
// and corner radius `radius`.
float roundedBoxDistance(float qx, float qy, float ex, float ey, float radius);
// Five-term erf approximation of the box-shadow shader.
float shaderErf(float x);
// Shadow density 0.5 − 0.5·erf(d / (σ√2)) at signed distance d.
float shadowDensity(float distance, float sigma);
// Coverage of a rounded clip (centre, half size, radii top-left, top-right, bottom-right, bottom-left)
// at pixel position (px, py).
float clipCoverage(float px, float py, const float* centreHalf, const float* radii);
// Dash coverage at distance s along the stroke for period p, on-fraction o and phase φ (in distance).
float dashCoverage(float s, float period, float onFraction, float phase);

// The blur kernel: centre weight, then two taps (weight, offset in texels) on each side.
inline constexpr float kBlurCentreWeight = 0.2270270270f;
inline constexpr float kBlurWeights[2] = {0.3162162162f, 0.0702702703f};
inline constexpr float kBlurOffsets[2] = {1.3846153846f, 3.2307692308f};

// One blend factor (the toolkit's numbering) for a colour channel or the alpha channel.
float blendFactor(uint32_t factor, const Rgba& source, const Rgba& destination, float sourceChannel,
                  float destinationChannel, bool alphaChannel);

} // namespace qz::reference
