// qz::SvgImage: an SVG document parsed into shapes whose sub-paths are cubic Bezier segments only, with
// solid or resolved gradient paints. qz::svgParse builds one from SVG text; the SVG widget and the SVG
// rasterizer consume it. Text elements are not represented (see SvgScan.h).
#pragma once

#include <cstdint>

namespace qz {

struct SvgGradientStop {
    uint32_t color; // 0xAABBGGRR
    float offset;
};

// One allocation together with its stops. After parsing, `transform` maps image coordinates to gradient
// space: a linear gradient's position is the mapped y (0 start, 1 end), a radial one's the distance of
// the mapped point from the origin (0 centre, 1 radius).
struct SvgGradient {
    float transform[6];
    int8_t spread; // 0 pad, 1 reflect, 2 repeat
    float fx, fy;  // focal point divided by the radius (radial only)
    int32_t stopCount;
    SvgGradientStop stops[1];
};

enum SvgPaintKind : int8_t {
    kSvgPaintUndefined = -1, // an unresolved url() reference, only while parsing
    kSvgPaintNone = 0,
    kSvgPaintColor = 1,
    kSvgPaintLinear = 2,
    kSvgPaintRadial = 3,
};

struct SvgPaint {
    int8_t kind;
    union {
        uint32_t color; // 0xAABBGGRR
        SvgGradient* gradient;
    };
};

// 1 + 3n points: a start point, then control 1, control 2 and end of each cubic segment, already
// transformed and scaled to the image.
struct SvgPath {
    float* points; // x, y pairs
    int32_t pointCount;
    int8_t closed;
    float bounds[4]; // min x, min y, max x, max y
    SvgPath* next;
};

struct SvgShape {
    char id[64];        // inherited from the enclosing group when the element has none
    char className[64]; // the class attribute's text, inherited likewise
    SvgPaint fill;
    SvgPaint stroke;
    float opacity; // not applied to the paints
    float strokeWidth;
    float strokeDashOffset;
    float strokeDashArray[8];
    int8_t strokeDashCount; // 0 = solid
    int8_t strokeLineJoin;  // 0 miter, 1 round, 2 bevel
    int8_t strokeLineCap;   // 0 butt, 1 round, 2 square
    float miterLimit;
    int8_t fillRule; // 0 nonzero, 1 evenodd
    // Three 2-bit fields, first in bits 0-1: 0 fill, 1 markers, 2 stroke (fill-stroke-markers = 0x18).
    uint8_t paintOrder;
    uint8_t flags; // bit 0 visible
    float bounds[4];
    char fillGradient[64]; // url() ids, used only while parsing
    char strokeGradient[64];
    float transform[6]; // the element's accumulated transform
    SvgPath* paths;     // newest first: the element's last sub-path comes first
    SvgShape* next;
};

inline constexpr uint8_t kSvgShapeVisible = 1;

struct SvgImage {
    float width; // after viewport scaling, in the requested unit
    float height;
    SvgShape* shapes; // document order
};

// Parses NUL-terminated, writable SVG text (the tokenizer writes NULs into it, so pass a private copy).
// units names the output unit ("px", "pt", "pc", "mm", "cm", "in", "%", "em", "ex"; anything else is user
// units). Malformed input is never an error; null only when memory for the parser or image runs out.
SvgImage* svgParse(char* text, const char* units, float dpi);
// Frees the image, its shapes, paths and gradients; null is accepted.
void svgDelete(SvgImage* image);

// Transform helpers shared by the parser and its consumers: [a b c d e f] maps (x, y) to
// (a x + c y + e, b x + d y + f).
void svgTransformIdentity(float* t);
// t becomes "apply t, then s".
void svgTransformMultiply(float* t, const float* s);
// The inverse, or the identity when the determinant lies strictly within +-1e-6.
void svgTransformInverse(float* inverse, const float* t);

} // namespace qz
