// The renderer's per-batch decisions that need no device: sampler and blend keys, scissor rounding,
// projections and the packing of paints, patterns, dashes and rounded clips into the constant blocks.
#pragma once

#include "qz/graphics/render/FrameGeometry.h"

#include <cstdint>

namespace pmw {
struct PaintRecord;
struct ImagePatternRecord;
} // namespace pmw

namespace qz::gpu {

// Bits 0 point, 1 linear without mips, 2 clamp U, 3 clamp V from texture flag bits 0, 2, 4, 6, after a
// non-zero low nibble of the override replaced flag bits 0-3 and a non-zero second nibble bits 4-7.
uint8_t samplerKey(uint32_t textureFlags, uint32_t samplerOverride);

// A 0xAABBGGRR colour as four floats of byte / 255.
void colorFloats(uint32_t color, float* out);

// All four factors, each folded into 0..10 (other values mean one), four bits apiece.
uint32_t blendKey(const uint32_t factors[4]);
inline constexpr uint32_t kNoBlendKey = 0xFFFFFFFFu;

struct ScissorRect {
    int32_t left, top, right, bottom;
};

// A batch's device-pixel scissor moved by the layer origin and rounded half away from zero; left and top
// below 1 become 0, right and bottom are at least left and top.
ScissorRect scissorRect(const int16_t scissor[4], float originX, float originY);

// 128 bytes of vertex constants: the projection, then the paint matrix (rows: x axis, y axis,
// translation), both as rows of four floats.
struct VertexConstants {
    float projection[16] = {};
    float paint[16] = {};
};

// 96 bytes of pixel constants.
struct PixelConstants {
    float extentRadiusFeather[4] = {};
    float innerColor[4] = {};
    float outerColor[4] = {};
    float dashParams[4] = {};
    float clipExtent[4] = {};
    float clipRadii[4] = {};
};
static_assert(sizeof(VertexConstants) == 128 && sizeof(PixelConstants) == 96);

// The orthographic projection of the rectangle (x, y, width, height) to clip space. Viewports take depth
// row {0, 0, 0.5, 0} and a depth offset of 0.5; targets and layers {0, 0, -1, 0} and 0.
void projection(float* rows, float x, float y, float width, float height, bool viewportDepth);

// The paint's inverse matrix into the paint rows, its extent, radius and feather (at least minFeather, so
// the shaders never divide by zero) and its colours into the pixel constants.
void packPaint(const pmw::PaintRecord& paint, float minFeather, VertexConstants& vertex,
               PixelConstants& pixel);
void packPattern(const pmw::ImagePatternRecord& pattern, VertexConstants& vertex);
// Period, on fraction, phase in distance and 1 / period (0 for a period that is not positive: no dashes).
void packDash(const float extra[3], PixelConstants& pixel);
void packClip(const pmw::RoundedClipRecord& clip, PixelConstants& pixel);

// The batch after the layers that start at `batch` inside the target of `key` (255 the main target), or
// `batch` when none starts there.
uint32_t skipLayers(const pmw::FrameGeometry& frame, uint32_t batch, uint32_t key);

} // namespace qz::gpu
