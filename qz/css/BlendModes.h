// The blend modes of background-blend-mode: per-pixel source-over compositing with blending on 8-bit RGBA
// colours (0xAABBGGRR), and gradient stops pre-blended over the background colour.
#pragma once

#include "qz/css/StyleStore.h"

#include <cstdint>

namespace qz::css {

struct ComputedStyle;

enum BlendMode : uint8_t {
    BlendNormal = 0,
    BlendMultiply = 1,
    BlendScreen = 2,
    BlendOverlay = 3,
    BlendDarken = 4,
    BlendLighten = 5,
    BlendColorDodge = 6,
    BlendColorBurn = 7,
    BlendHardLight = 8,
    BlendSoftLight = 9,
    BlendDifference = 10,
    BlendExclusion = 11,
    BlendHue = 12,
    BlendSaturation = 13,
    BlendColor = 14,
    BlendLuminosity = 15,
};

// The source blended onto the backdrop with `mode` and composited source-over. An opaque source is
// returned unchanged for mode normal, or for any mode with `copyWhenOpaque`.
uint32_t blendPixel(uint32_t mode, uint32_t backdrop, uint32_t source, bool copyWhenOpaque);
// Separable modes 1..11 on channels in 0..1.
float blendChannel(uint32_t mode, float backdrop, float source);
// Non-separable modes 12..15 on rgb triples in 0..1; the result goes to `out`.
void blendNonSeparable(uint32_t mode, const float backdrop[3], const float source[3], float out[3]);
// Brings a colour back into 0..1 keeping its luminosity.
void clipColor(float rgb[3]);

// The style's gradient stops blended over its background colour with the first layer's mode, from a
// 16-entry cache; null unless the style has a gradient, blend modes and a non-zero first mode. `count`
// receives the stop count (at most 128).
const GradientStop* getBlendedGradientStops(const ComputedStyle& style, uint32_t& count);

} // namespace qz::css
