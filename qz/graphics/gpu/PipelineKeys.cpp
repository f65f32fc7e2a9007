// Sampler and blend keys, scissors, projections and constant packing.
#include "qz/graphics/gpu/PipelineKeys.h"

#include "qz/graphics/render/Paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qz::gpu {
namespace {

int32_t roundHalfAway(float v) {
    return int32_t(v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f));
}

// Writes 12 of the 16 paint floats. Floats 12 to 15 keep what the caller's block already held.
void matrixRows(const float* inverse, float* rows) {
    // Columns a, b, 0 / c, d, 0 / e, f, 1 become rows x axis, y axis, translation.
    for (int row = 0; row < 3; ++row) {
        rows[row * 4 + 0] = inverse[row * 3 + 0];
        rows[row * 4 + 1] = inverse[row * 3 + 1];
        rows[row * 4 + 2] = inverse[row * 3 + 2];
        rows[row * 4 + 3] = 0.0f;
    }
}

} // namespace

// The lowest byte is red and goes to out[0]: 0xff3322aa gives about 0.667, 0.133, 0.2 and 1.
void colorFloats(uint32_t color, float* out) {
    for (int i = 0; i < 4; ++i)
        out[i] = float((color >> (8 * i)) & 0xFF) / 255.0f;
}

// Each override nibble replaces its whole flag nibble or nothing. Flags 0x54 alone give key 14;
// with override 0x01 they become 0x51 and give 13. The result stays within 0..15.
uint8_t samplerKey(uint32_t textureFlags, uint32_t samplerOverride) {
    uint32_t flags = textureFlags;
    if (samplerOverride & 0xF) flags = (flags & ~0xFu) | (samplerOverride & 0xF);
    if (samplerOverride & 0xF0) flags = (flags & ~0xF0u) | (samplerOverride & 0xF0);
    return uint8_t((flags & 1) | ((flags >> 1) & 2) | ((flags >> 2) & 4) | ((flags >> 3) & 8));
}

// Factors {6, 7, 1, 7} give 0x7176. Four nibbles fill 16 bits, so no key can equal kNoBlendKey.
uint32_t blendKey(const uint32_t factors[4]) {
    uint32_t key = 0;
    for (int i = 0; i < 4; ++i)
        key |= (factors[i] <= 10 ? factors[i] : 1u) << (4 * i);
    return key;
}

// Each edge is rounded from its unrounded position, not from the rounded left plus a width. An x
// of 10, a width of 20 and an origin of 4.5 give 5.5 and 25.5, so 6 and 26.
ScissorRect scissorRect(const int16_t scissor[4], float originX, float originY) {
    const float x = float(scissor[0]) - originX, y = float(scissor[1]) - originY;
    ScissorRect r{roundHalfAway(x), roundHalfAway(y), roundHalfAway(x + float(scissor[2])),
                  roundHalfAway(y + float(scissor[3]))};
    if (r.left < 1) r.left = 0;
    if (r.top < 1) r.top = 0;
    // Runs after the clamp of left and top: an x of -30 with width 20 has right -10, which must
    // rise to the clamped left 0 to give an empty rectangle.
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    return r;
}

void projection(float* rows, float x, float y, float width, float height, bool viewportDepth) {
    std::memset(rows, 0, 16 * sizeof(float));
    // An empty side counts as 1, which avoids a division by zero.
    const float w = width > 0 ? width : 1.0f, h = height > 0 ? height : 1.0f;
    rows[0] = 2.0f / w;
    rows[5] = -2.0f / h;
    rows[10] = viewportDepth ? 0.5f : -1.0f;
    // With x 100 and width 200 the scale is 0.01 and the offset -2, so 100 maps to -1 and 300 to
    // 1. The y scale is negative because clip space points up.
    rows[12] = -1.0f - 2.0f * x / w;
    rows[13] = 1.0f + 2.0f * y / h;
    rows[14] = viewportDepth ? 0.5f : 0.0f;
    rows[15] = 1.0f;
}

// Fills the CPU blocks only; the caller must mark both dirty for the upload.
void packPaint(const pmw::PaintRecord& paint, float minFeather, VertexConstants& vertex,
               PixelConstants& pixel) {
    matrixRows(paint.inverse, vertex.paint);
    pixel.extentRadiusFeather[0] = paint.extent[0];
    pixel.extentRadiusFeather[1] = paint.extent[1];
    pixel.extentRadiusFeather[2] = paint.radius;
    pixel.extentRadiusFeather[3] = std::max(paint.feather, minFeather);
    std::memcpy(pixel.innerColor, paint.inner, sizeof(pixel.innerColor));
    std::memcpy(pixel.outerColor, paint.outer, sizeof(pixel.outerColor));
}

void packPattern(const pmw::ImagePatternRecord& pattern, VertexConstants& vertex) {
    matrixRows(pattern.inverse, vertex.paint);
}

void packDash(const float extra[3], PixelConstants& pixel) {
    const float period = extra[0];
    pixel.dashParams[0] = period;
    pixel.dashParams[1] = extra[1];
    pixel.dashParams[2] = extra[2] * period;
    // Zero, negative, NaN and infinite periods all give 0.
    pixel.dashParams[3] = period > 0.0f && std::isfinite(period) ? 1.0f / period : 0.0f;
}

void packClip(const pmw::RoundedClipRecord& clip, PixelConstants& pixel) {
    pixel.clipExtent[0] = clip.cx;
    pixel.clipExtent[1] = clip.cy;
    pixel.clipExtent[2] = clip.hw;
    pixel.clipExtent[3] = clip.hh;
    std::memcpy(pixel.clipRadii, clip.radii, sizeof(pixel.clipRadii));
}

// Several layers can start at the same batch, so all are scanned and the furthest end wins. A
// layer without batches does not move the result.
uint32_t skipLayers(const pmw::FrameGeometry& frame, uint32_t batch, uint32_t key) {
    uint32_t skipTo = batch;
    for (uint32_t l = 0; l < frame.layerCount; ++l) {
        const pmw::LayerRecord& layer = frame.layers[l];
        const uint32_t enclosing = layer.enclosing == pmw::kNoLayer ? 255u : layer.enclosing;
        if (enclosing == key && layer.firstBatch == batch && layer.endBatch > skipTo) skipTo = layer.endBatch;
    }
    return skipTo;
}

} // namespace qz::gpu
