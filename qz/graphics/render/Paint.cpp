// Paint records: each stores the inverse of S * P (S the state matrix, P the paint's own placement),
// its extent, radius, feather and colours.
#include "qz/graphics/render/Paint.h"

#include "qz/graphics/render/Context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pmw {
namespace {

// Gradient direction lines start this far before the start point, so paint-space y is the distance
// along the gradient plus this offset and stays positive across the drawn area.
constexpr double kLinearReach = 100000.0;

// Paint transforms are composed and inverted in double precision: a linear gradient's placement
// reaches 100000 units out, and float rounding there would swamp the paint-space offsets.
struct Affine {
    // Maps (x, y) to (a * x + c * y + e, b * x + d * y + f). The defaults are the identity, which
    // storeInverse relies on when it cannot invert.
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// Applies p first and s second. The operands from p are double, so the products are not rounded to
// float.
Affine multiplyTransforms(const Transform& s, const Affine& p) {
    Affine m;
    m.a = s.a * p.a + s.c * p.b;
    m.b = s.b * p.a + s.d * p.b;
    m.c = s.a * p.c + s.c * p.d;
    m.d = s.b * p.c + s.d * p.d;
    m.e = s.a * p.e + s.c * p.f + s.e;
    m.f = s.b * p.e + s.d * p.f + s.f;
    return m;
}

// The inverse of S * P in columns; a determinant within 1e-6 of 0 gives the identity.
void storeInverse(float* out, const Transform& state, const Affine& placement) {
    const Affine m = multiplyTransforms(state, placement);
    const double det = m.a * m.d - m.b * m.c;
    Affine inverse;
    // The determinant scales with area: a uniform scale of 0.0005 gives 2.5e-7 and already counts
    // as singular. A NaN determinant fails both tests and also leaves the identity.
    if (det <= -1e-6 || det >= 1e-6) {
        const double k = 1.0 / det;
        inverse.a = m.d * k;
        inverse.b = -m.b * k;
        inverse.c = -m.c * k;
        inverse.d = m.a * k;
        // The translation is the inverted 2x2 part applied to (-e, -f): with no rotation or scale,
        // a move by 10 becomes -10.
        inverse.e = (m.c * m.f - m.d * m.e) * k;
        inverse.f = (m.b * m.e - m.a * m.f) * k;
    }
    // Three columns of three, so x is computed from entries 0, 3 and 6 and y from 1, 4 and 7;
    // makeImagePattern scales by those indices.
    const double columns[9] = {inverse.a, inverse.b, 0.0,       inverse.c, inverse.d,
                               0.0,       inverse.e, inverse.f, 1.0};
    for (int i = 0; i < 9; ++i)
        out[i] = float(columns[i]);
}

Affine translationTo(double x, double y) {
    Affine t;
    t.e = x;
    t.f = y;
    return t;
}

void clearPaint(PaintRecord& paint) {
    std::memset(&paint, 0, sizeof(paint));
}

} // namespace

// Lowest byte first, so 0xAABBGGRR comes out as R, G, B, A in about 0..1, with the alpha not
// multiplied in.
void colorToFloats(uint32_t color, float* out) {
    for (int i = 0; i < 4; ++i)
        out[i] = float((color >> (8 * i)) & 0xFF) * 0.003921569f;
}

// Hands out the next slot of the context's fixed array, or null once paintEntries are taken, so
// callers must check. The slot is zeroed because it may still hold an earlier paint.
PaintRecord* nextPaint(Context& context) {
    if (context.paintCount >= context.config.paintEntries) return nullptr;
    PaintRecord* paint = &context.paints[context.paintCount++];
    clearPaint(*paint);
    return paint;
}

ImagePatternRecord* nextPattern(Context& context) {
    if (context.patternCount >= context.config.patternEntries) return nullptr;
    ImagePatternRecord* pattern = &context.patterns[context.patternCount++];
    std::memset(pattern, 0, sizeof(*pattern));
    return pattern;
}

// Paint space has its y axis along the gradient and its x axis across it. From (0, 0) to (0, 100),
// the start lands at y = 100000 and the end at 100100; extent[1] is the midpoint 100050 and
// feather the length 100.
void makeLinearGradient(PaintRecord& paint, const Transform& state, float sx, float sy, float ex, float ey,
                        uint32_t startColor, uint32_t endColor) {
    clearPaint(paint);
    double dx = double(ex) - sx, dy = double(ey) - sy;
    const double d = std::sqrt(dx * dx + dy * dy);
    // Points this close give no usable direction and dividing by d could blow up, so the gradient
    // runs straight along +y; feather and length then become 1.
    if (d > 0.0001) {
        dx /= d;
        dy /= d;
    } else {
        dx = 0.0;
        dy = 1.0;
    }
    Affine placement;
    placement.a = dy;
    placement.b = -dx;
    placement.c = dx;
    placement.d = dy;
    placement.e = sx - dx * kLinearReach;
    placement.f = sy - dy * kLinearReach;
    storeInverse(paint.inverse, state, placement);
    paint.extent[0] = kLinearReach;
    paint.extent[1] = float(kLinearReach + d * 0.5);
    paint.radius = 0.0f;
    paint.feather = float(std::max(d, 1.0));
    colorToFloats(startColor, paint.inner);
    colorToFloats(endColor, paint.outer);
    paint.length = float(std::max(d, 1.0));
}

bool makeLinearGradientStops(PaintRecord& paint, const Transform& state, float sx, float sy, float ex,
                             float ey, const uint32_t* colors, const float* offsets, uint32_t count,
                             uint32_t flag) {
    if (count == 0 || !colors || !offsets) return false;
    // Clears the whole record, so the stops have to be written after it.
    makeLinearGradient(paint, state, sx, sy, ex, ey, colors[0], colors[count - 1]);
    const uint32_t kept = std::min(count, kMaxGradientStops);
    for (uint32_t i = 0; i < kept; ++i) {
        colorToFloats(colors[i], paint.stopColors + 4 * i);
        const float offset = offsets[i];
        // Each offset is clamped by itself, -0.2 to 0 and 1.5 to 1, and nothing is sorted, so the
        // stops keep the caller's order.
        paint.stopOffsets[i] = offset > 0.0f ? std::min(offset, 1.0f) : 0.0f; // NaN counts as 0
    }
    paint.stopCount = uint8_t(kept);
    paint.stopFlag = flag ? 1 : 0;
    return true;
}

void makeBoxGradient(PaintRecord& paint, const Transform& state, float x, float y, float w, float h,
                     float radius, float feather, uint32_t innerColor, uint32_t outerColor) {
    clearPaint(paint);
    // The origin moves to the box's centre, so half sizes describe it: x = 10 and w = 100 put the
    // centre at 60 and the box at -50..50.
    storeInverse(paint.inverse, state, translationTo(x + w * 0.5, y + h * 0.5));
    paint.extent[0] = w * 0.5f;
    paint.extent[1] = h * 0.5f;
    paint.radius = radius;
    paint.feather = std::max(feather, 1.0f);
    colorToFloats(innerColor, paint.inner);
    colorToFloats(outerColor, paint.outer);
    paint.length = 1.0f;
}

void makeRadialGradient(PaintRecord& paint, const Transform& state, float cx, float cy, float innerRadius,
                        float outerRadius, uint32_t innerColor, uint32_t outerColor) {
    clearPaint(paint);
    storeInverse(paint.inverse, state, translationTo(cx, cy));
    // A square whose corner radius equals its half side is a circle, so the ring becomes a box
    // gradient: radii 20 and 60 give a circle of radius 40 with feather 40.
    const float middle = (innerRadius + outerRadius) * 0.5f;
    paint.extent[0] = middle;
    paint.extent[1] = middle;
    paint.radius = middle;
    paint.feather = std::max(outerRadius - innerRadius, 1.0f);
    colorToFloats(innerColor, paint.inner);
    colorToFloats(outerColor, paint.outer);
    paint.length = 1.0f;
}

void makeBoxShadow(PaintRecord& paint, const Transform& state, float x, float y, float w, float h,
                   float radius, float feather, uint32_t color, bool inset, float innerWidth,
                   float innerHeight, float innerRadius) {
    clearPaint(paint);
    // A negative size counts as 0 but still moves the centre by half of it.
    storeInverse(paint.inverse, state, translationTo(x + w * 0.5, y + h * 0.5));
    paint.extent[0] = std::max(w, 0.0f) * 0.5f;
    paint.extent[1] = std::max(h, 0.0f) * 0.5f;
    // Corners cannot exceed half the shorter side: 40 by 20 with radius 15 gets 10.
    paint.radius = std::min({paint.extent[0], paint.extent[1], std::max(radius, 0.0f)});
    paint.feather = std::max(feather, 0.5f);
    colorToFloats(color, paint.inner);
    // For a shadow, outer holds no colour: entry 0 is the inset flag and 1 to 3 are the inner
    // box's half sizes and radius, left at zero by clearPaint unless both inner sizes are
    // positive.
    paint.outer[0] = inset ? 1.0f : 0.0f;
    if (inset && innerWidth > 0.0f && innerHeight > 0.0f) {
        paint.outer[1] = innerWidth * 0.5f;
        paint.outer[2] = innerHeight * 0.5f;
        paint.outer[3] = std::min({paint.outer[1], paint.outer[2], std::max(innerRadius, 0.0f)});
    }
    paint.length = 1.0f;
}

// Places the image with its origin at (ox, oy), turned by angle in radians. On false the record is
// left untouched.
bool makeImagePattern(ImagePatternRecord& pattern, const Transform& state, float ox, float oy, float w,
                      float h, float angle, uint16_t texture) {
    // A zero-sized rectangle would divide the matrix by zero.
    if (texture == kNoHandle || w == 0.0f || h == 0.0f) return false;
    Affine placement;
    placement.a = std::cos(double(angle));
    placement.b = std::sin(double(angle));
    placement.c = -placement.b;
    placement.d = placement.a;
    placement.e = ox;
    placement.f = oy;
    storeInverse(pattern.inverse, state, placement);
    // Rows divided so that the pattern rectangle spans 0..1 on both axes.
    pattern.inverse[0] /= w;
    // The translation entry is divided along with the rest of its row, otherwise the origin would
    // shift. With w = 200, a point 50 units along the image gets 0.25.
    pattern.inverse[3] /= w;
    pattern.inverse[6] /= w;
    pattern.inverse[1] /= h;
    pattern.inverse[4] /= h;
    pattern.inverse[7] /= h;
    pattern.texture = texture;
    return true;
}

} // namespace pmw
