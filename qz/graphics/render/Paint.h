// Paints: linear (two colours or up to 8 stops), box and radial gradients, box shadows and image
// patterns. The executor creates them in the context's tables, in device space under the state matrix of
// the moment; the renderer reads the records by index. Each record stores the inverse of the paint's
// device transform, so a device point maps straight into paint space.
#pragma once

#include "qz/graphics/render/DrawCommands.h"
#include "qz/graphics/render/VertexArray.h"

#include <cstdint>

namespace pmw {

class Context;

struct PaintRecord {
    // Inverse device transform as a 3x3 matrix in columns: a, b, 0, c, d, 0, e, f, 1.
    float inverse[9];
    float extent[2]; // half width, half height
    float radius;
    float feather;
    float inner[4]; // r, g, b, a in 0..1, not premultiplied
    float outer[4]; // box shadows keep the inset flag and the inner box here
    float stopColors[4 * kMaxGradientStops];
    float stopOffsets[kMaxGradientStops];
    uint8_t stopCount;
    uint8_t stopFlag;
    uint8_t unused[2];
    float length; // gradient length, at least 1
};
static_assert(sizeof(PaintRecord) == 63 * 4);

struct ImagePatternRecord {
    // Inverse device transform, scaled so that the pattern rectangle spans 0..1 on both axes.
    float inverse[9];
    uint32_t texture;
};

// Colour 0xAABBGGRR as four floats of byte / 255.
void colorToFloats(uint32_t color, float* out);

// The next free record of the context's tables (the fill count rises), or null when the table is full.
PaintRecord* nextPaint(Context& context);
ImagePatternRecord* nextPattern(Context& context);

// Fillers: `state` is the state matrix S; each stores the inverse of S * P, P the paint's own transform.
void makeLinearGradient(PaintRecord& paint, const Transform& state, float sx, float sy, float ex, float ey,
                        uint32_t startColor, uint32_t endColor);
// False, the record untouched, for 0 stops; at most 8 stops are kept.
bool makeLinearGradientStops(PaintRecord& paint, const Transform& state, float sx, float sy, float ex,
                             float ey, const uint32_t* colors, const float* offsets, uint32_t count,
                             uint32_t flag);
void makeBoxGradient(PaintRecord& paint, const Transform& state, float x, float y, float w, float h,
                     float radius, float feather, uint32_t innerColor, uint32_t outerColor);
void makeRadialGradient(PaintRecord& paint, const Transform& state, float cx, float cy, float innerRadius,
                        float outerRadius, uint32_t innerColor, uint32_t outerColor);
// The shadow colour is the inner colour; outer[0] is the inset flag, outer[1..3] the inner half sizes
// and radius of an inset shadow.
void makeBoxShadow(PaintRecord& paint, const Transform& state, float x, float y, float w, float h,
                   float radius, float feather, uint32_t color, bool inset, float innerWidth,
                   float innerHeight, float innerRadius);
// False, the record untouched, for the texture handle 0xFFFF.
bool makeImagePattern(ImagePatternRecord& pattern, const Transform& state, float ox, float oy, float w,
                      float h, float angle, uint16_t texture);

// Maps a device point through a record's inverse matrix.
inline void paintSpacePoint(const float* inverse, float x, float y, float& px, float& py) {
    px = inverse[0] * x + inverse[3] * y + inverse[6];
    py = inverse[1] * x + inverse[4] * y + inverse[7];
}

} // namespace pmw
