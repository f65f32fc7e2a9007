// Gradient paints and glyph outlines of the SVG widget's recording.
#include "qz/widgets/SvgDrawing.h"

#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {
// Turns parsed gradients into draw list paints, tests class names and sends glyph outlines into
// the current path. Both gradient functions copy the stops into fixed arrays of this size, so
// stops past the eighth are dropped, and return what the draw list answers for the paint.
constexpr int32_t kMaxStops = 8;
}

// Adding 127 rounds the division to the nearest value, and an alpha of 255 or more leaves the
// colour unchanged. 128 times 128 plus 127 is 16511, which divided by 255 gives 64.
uint32_t svgColorWithAlpha(uint32_t color, uint32_t alpha) {
    const uint32_t a = ((color >> 24) * std::min<uint32_t>(alpha, 255) + 127) / 255;
    return (color & 0x00FFFFFFu) | (a << 24);
}

uint32_t svgGradientPaint(DrawList& list, const SvgGradient& gradient, bool radial, uint32_t alpha) {
    const int32_t count = std::clamp(gradient.stopCount, 1, kMaxStops);
    uint32_t colors[kMaxStops];
    float offsets[kMaxStops];
    for (int32_t i = 0; i < count; ++i) {
        // A parsed gradient always has its stops; one without any draws transparent.
        const bool present = i < gradient.stopCount;
        colors[i] = present ? svgColorWithAlpha(gradient.stops[i].color, alpha) : 0u;
        offsets[i] = present ? gradient.stops[i].offset : 0.0f;
    }
    // The parsed transform maps the image into gradient space; the paint wants the way back.
    float t[6];
    svgTransformInverse(t, gradient.transform);
    if (radial) {
        // The first column's length is the radius: t[0] = 3 and t[1] = 4 make r = 5, and offsets
        // 0.2 and 1 become radii 1 and 5. Stops between the first and the last are not used.
        const float r = std::sqrt(t[0] * t[0] + t[1] * t[1]);
        return list.radialGradient(t[4], t[5], r * offsets[0], r * offsets[count - 1], colors[0],
                                   colors[count - 1]);
    }
    // The axis starts at the translation and follows the second column: a translation of (10, 20)
    // and a column of (0, 100) give (10, 20) to (10, 120).
    const float sx = t[4], sy = t[5], ex = t[4] + t[2], ey = t[5] + t[3];
    if (count == 1) return list.linearGradient(sx, sy, ex, ey, colors[0], colors[0]);
    return list.linearGradientStops(sx, sy, ex, ey, colors, offsets, uint32_t(count),
                                    gradient.spread != 0 ? 1 : 0);
}

uint32_t svgTextGradientPaint(DrawList& list, const SvgGradientInfo& gradient, float x0, float y0, float x1,
                              float y1) {
    float sx = gradient.x1, sy = gradient.y1, ex = gradient.x2, ey = gradient.y2;
    // In a box from 20 to 120, an x of 0.5 lands at 20 + 0.5 * 100 = 70.
    if (!gradient.userSpace) {
        sx = x0 + sx * (x1 - x0);
        ex = x0 + ex * (x1 - x0);
        sy = y0 + sy * (y1 - y0);
        ey = y0 + ey * (y1 - y0);
    }
    const int32_t count = std::clamp(gradient.stopCount, 0, kMaxStops);
    uint32_t colors[kMaxStops];
    float offsets[kMaxStops];
    for (int32_t i = 0; i < count; ++i) {
        colors[i] = gradient.stops[i].color;
        offsets[i] = gradient.stops[i].offset;
    }
    if (count > 1) return list.linearGradientStops(sx, sy, ex, ey, colors, offsets, uint32_t(count), 0);
    const uint32_t only = count == 1 ? colors[0] : 0u;
    return list.linearGradient(sx, sy, ex, ey, only, only);
}

bool svgClassListHas(std::string_view classes, std::string_view name) {
    if (name.empty()) return false;
    // A hit inside a longer word does not end the search: for "red" in "btn-red red" the hit at 4
    // follows a hyphen and fails, the one at 8 counts.
    for (size_t at = classes.find(name); at != std::string_view::npos; at = classes.find(name, at + 1)) {
        const size_t end = at + name.size();
        const bool startsWord = at == 0 || classes[at - 1] == ' ' || classes[at - 1] == '\t';
        const bool endsWord = end == classes.size() || classes[end] == ' ' || classes[end] == '\t';
        if (startsWord && endsWord) return true;
    }
    return false;
}

void GlyphPathEmitter::moveTo(float x, float y) {
    list_.moveTo(ox_ + x, oy_ - y);
}

void GlyphPathEmitter::lineTo(float x, float y) {
    list_.lineTo(ox_ + x, oy_ - y);
}

// Control points are flipped like end points, or curves would bend the wrong way.
void GlyphPathEmitter::quadTo(float cx, float cy, float x, float y) {
    list_.quadTo(ox_ + cx, oy_ - cy, ox_ + x, oy_ - y);
}

void GlyphPathEmitter::cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    list_.bezierTo(ox_ + c1x, oy_ - c1y, ox_ + c2x, oy_ - c2y, ox_ + x, oy_ - y);
}

void GlyphPathEmitter::close() {
    list_.closePath();
}

} // namespace qz
