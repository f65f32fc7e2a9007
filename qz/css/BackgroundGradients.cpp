// Background gradients: linear ones as one stop paint, radial ones as rings of two-colour paints, conic
// ones as a coloured triangle fan.
#include "qz/css/BackgroundGradients.h"

#include "qz/css/BlendModes.h"
#include "qz/css/BoxLayers.h"
#include "qz/css/BoxPainting.h"
#include "qz/css/ComputedStyle.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qz::css {

namespace {

// Turns a style's gradient into draw-list commands for one background box. paintBackgroundGradient
// is the entry: it prepares the stop list (blended, then transparent stops expanded, then
// filtered) and hands it to the linear, radial or conic painter by gradient kind. The painters
// take geometry from the origin box and fill the clip box, so the two may differ. Linear gradients
// with many stops and conic ones sample colours through gradientColorAt, while radial ones draw
// stop pairs as rings. The scratch stops and the conic indices are shared between calls, so a
// prepared list holds until the next gradient is prepared.
constexpr float kPi = 3.14159265f;

// Receives the expanded or filtered stops of the gradient being painted. `stops` in
// paintBackgroundGradient may point here, so nothing may refill it before the painter returns.
GradientStop stopScratch[kMaxGradientStops + 1];
std::vector<uint16_t> conicIndices; // triangles (0, j + 1, j + 2), grown to the largest fan drawn

void addClipPath(DrawList& list, const BoxF& clip, const float radii[4], bool rounded) {
    if (rounded)
        list.roundedRectVarying(clip.x, clip.y, clip.w, clip.h, radii[0], radii[1], radii[2], radii[3]);
    else
        list.rect(clip.x, clip.y, clip.w, clip.h);
}

// The gradient line runs through the box centre along (sn, -cs), because y grows downwards: 0
// degrees points up and 90 degrees points right.
void paintLinear(DrawList& list, const ComputedStyle& s, const GradientStop* stops, uint32_t count,
                 const BoxGeometry& g, float scale) {
    const BoxF& o = g.origin;
    const float a = s.gradientAngle * kRadiansPerDegree;
    const float sn = std::sin(a), cs = std::cos(a);
    const float last = stops[count - 1].position;
    const bool repeating = s.gradientRepeating && count > 1;
    // The box's extent projected on the gradient direction, so the line's ends line up with the
    // corners. At 90 degrees it equals the width, at 0 the height.
    float length = std::fabs(sn) * o.w + std::fabs(cs) * o.h;
    // A repeating line covers one period. With the last stop at 25, it is a quarter of the full
    // length; the lower bound of 0.01 keeps it from collapsing to a point.
    if (repeating) length *= std::clamp(last / 100.0f, 0.01f, 1.0f);
    const float px = s.backgroundPositionPercent[0] ? 0.0f : s.backgroundPosition[0] * scale;
    const float py = s.backgroundPositionPercent[1] ? 0.0f : s.backgroundPosition[1] * scale;
    // The pixel offset projected on the gradient direction. Both ends move back by u, so the line
    // shifts without changing its length; percentage positions add no shift here.
    const float u = sn * px - cs * py;
    const float cx = o.x + o.w / 2, cy = o.y + o.h / 2;
    const float half = length / 2;
    const float sx = cx - (half + u) * sn, sy = cy + (half + u) * cs;
    const float ex = cx + (half - u) * sn, ey = cy - (half - u) * cs;
    // Offsets are relative to the last stop when repeating, so that stop lands on 1 at the end of
    // the shortened line. A stop at 10 with the last at 40 gets 0.25.
    const float q = repeating ? std::max(last, 1.0f) : 100.0f;

    uint32_t colors[8];
    float offsets[8];
    uint32_t n = count;
    if (count <= 8) {
        for (uint32_t i = 0; i < count; ++i) {
            colors[i] = stops[i].color;
            offsets[i] = std::clamp(stops[i].position / q, 0.0f, 1.0f);
        }
    } else {
        // The paint is given at most eight stops, so a longer list is resampled at eight even
        // steps from the first to the last position. For stops from 0 to 70 the samples fall at 0,
        // 10, 20 and so on up to 70. The positions increase, which lets `hint` carry the search
        // forward.
        n = 8;
        const float first = stops[0].position;
        uint32_t hint = 0;
        for (uint32_t i = 0; i < 8; ++i) {
            const float position = first + (last - first) * float(i) / 7.0f;
            colors[i] = gradientColorAt(stops, count, position, hint);
            offsets[i] = std::clamp(position / q, 0.0f, 1.0f);
        }
    }
    const uint32_t paint = list.linearGradientStops(sx, sy, ex, ey, colors, offsets, n, repeating ? 1 : 0);
    list.beginPath();
    addClipPath(list, g.clip, g.clipRadii, g.hasRadii);
    list.fillPaint(paint, 4);
}

// A radial paint between two radii; an elliptical one is made under a stretching transform.
struct RadialShape {
    // R is the radius the paint is made with, and rx and ry are the drawn radii. Where
    // `elliptical` is set, rx and ry are both positive, so the divisions by R below are defined.
    float cx, cy, rx, ry, R;
    bool elliptical;

    uint32_t paint(DrawList& list, float inner, float outer, uint32_t c0, uint32_t c1) const {
        if (!elliptical) return list.radialGradient(cx, cy, inner, outer, c0, c1);
        list.save();
        // Moving to the centre, scaling and moving back keeps (cx, cy) fixed while circles of
        // radius R become rx by ry. The save and restore confine this to making the paint; the
        // path is built outside it.
        list.translate(cx, cy);
        list.scale(rx / R, ry / R);
        list.translate(-cx, -cy);
        const uint32_t handle = list.radialGradient(cx, cy, inner, outer, c0, c1);
        list.restore();
        return handle;
    }
    void ellipse(DrawList& list, float r) const {
        if (elliptical)
            list.ellipse(cx, cy, r * rx / R, r * ry / R);
        else
            list.ellipse(cx, cy, r, r);
    }
};

// Fills the area between two radii with a two-colour paint. With `outerClip` the outer edge is the
// clip box instead of the ellipse, so the area beyond the last radius is covered too. An inner
// radius of zero or below leaves out the inner ellipse and gives a full disc.
void paintRadialRing(DrawList& list, const RadialShape& shape, float inner, float outer, uint32_t c0,
                     uint32_t c1, const BoxGeometry* outerClip) {
    const uint32_t paint = shape.paint(list, inner, outer, c0, c1);
    list.beginPath();
    if (outerClip)
        addClipPath(list, outerClip->clip, outerClip->clipRadii, outerClip->hasRadii);
    else
        shape.ellipse(list, outer);
    if (inner > 0) shape.ellipse(list, inner);
    list.fillPaint(paint, inner > 0 ? 21 : 4);
}

void paintRadial(DrawList& list, const ComputedStyle& s, const GradientStop* stops, uint32_t count,
                 const BoxGeometry& g) {
    const BoxF& o = g.origin;
    RadialShape shape{
        o.x + o.w * s.gradientCenterX / 100, o.y + o.h * s.gradientCenterY / 100, 0, 0, 0, false};
    if (s.gradientExplicitSize) {
        // The radii are percentages: 100 gives about 0.7071 of the box side, which is half the
        // side times the square root of two. An ellipse of that size around the box centre passes
        // through the corners.
        shape.rx = o.w * s.gradientRadiusX * 0.0070710676f;
        shape.ry = o.h * s.gradientRadiusY * 0.0070710676f;
        shape.R = std::max(shape.rx, shape.ry);
        shape.elliptical = shape.rx != shape.ry && shape.rx > 0 && shape.ry > 0;
    } else {
        // Half the box diagonal scaled by the percentage. A 60 by 80 box at 100 gives a radius of
        // 50.
        shape.R = std::sqrt((o.w * o.w + o.h * o.h) / 4) * s.gradientRadiusX / 100;
        shape.rx = shape.ry = shape.R;
    }
    // Rings repeat only inside a shape of two positive radii: an explicit size of 0 on either axis fills
    // the box with one paint instead.
    const bool ringsRepeat = shape.rx > 0 && shape.ry > 0;
    // Must follow the ringsRepeat test: radii of 0 and 50 become 50 and 50 here, which would hide
    // the zero axis.
    if (!shape.elliptical) shape.rx = shape.ry = shape.R;
    const float R = shape.R;
    auto position = [&](uint32_t i) { return stops[i].position / 100; };

    if (s.gradientRepeating && ringsRepeat && count > 1) {
        // The distance between repeats, at least a fiftieth of R, which bounds the number of rings
        // needed to cover the box.
        const float period = std::clamp(stops[count - 1].position / 100, 0.02f, 1.0f) * R;
        float reach = 0;
        const BoxF& c = g.clip;
        // Finds the farthest clip corner, measured with the ellipse stretched back to a circle of
        // radius R, so that it can be compared with ring radii.
        for (const float x : {c.x, c.x + c.w})
            for (const float y : {c.y, c.y + c.h})
                reach =
                    std::max(reach, std::hypot((x - shape.cx) * R / shape.rx, (y - shape.cy) * R / shape.ry));
        // The rings are whole ellipses that can run past the box, so the clip has to cut them. It
        // is popped once the last ring is drawn.
        list.pushRoundedClip(c.x, c.y, c.w, c.h, g.clipRadii[0], g.clipRadii[1], g.clipRadii[2],
                             g.clipRadii[3]);
        // With R 50 and stops at 0 and 40 the period is 20, so repeat 2 draws the ring from 40 to
        // 60. Repeats stop once they start at or beyond the farthest corner, and after 256 at the
        // latest.
        for (uint32_t k = 0; float(k) * period < reach && k <= 255; ++k) {
            for (uint32_t i = 0; i + 1 < count; ++i) {
                const float outer = position(i + 1) * R + float(k) * period;
                if (!(outer > 0)) continue;
                const float inner = position(i) * R + float(k) * period;
                paintRadialRing(list, shape, inner, outer, stops[i].color, stops[i + 1].color, nullptr);
            }
        }
        list.popRoundedClip();
        return;
    }
    if (!s.gradientRepeating && R > 0 && count > 1) {
        // Runs from the outermost stop pair inwards. Stops at 0, 50 and 100 with R 50 draw 25 to
        // 50 first, extended to the clip box, then 0 to 25. A pair whose outer radius is clamped
        // to 0 has no area and is skipped.
        for (uint32_t i = count - 1; i-- > 0;) {
            const float outer = std::clamp(position(i + 1), 0.0f, 1.0f) * R;
            if (!(outer > 0)) continue;
            const float inner = std::clamp(position(i), 0.0f, 1.0f) * R;
            paintRadialRing(list, shape, inner, outer, stops[i].color, stops[i + 1].color,
                            i + 2 == count ? &g : nullptr);
        }
        return;
    }
    // Reached with a single stop, a zero radius, or a repeating gradient with a zero axis. One
    // paint from the first to the last colour fills the clip box; with one stop both colours are
    // the same.
    const uint32_t paint = shape.paint(list, 0, R, stops[0].color, stops[count - 1].color);
    list.beginPath();
    addClipPath(list, g.clip, g.clipRadii, g.hasRadii);
    list.fillPaint(paint, 4);
}

} // namespace

// Positions outside the list take the nearest end colour. Inside it, the four colour bytes, alpha
// included, are interpolated separately. Stops must be in ascending order of position.
uint32_t gradientColorAt(const GradientStop* stops, uint32_t count, float x, uint32_t& hint) {
    if (count == 0 || !stops) return 0;
    if (x <= stops[0].position) return stops[0].color;
    if (x >= stops[count - 1].position) return stops[count - 1].color;
    // The hint is used only if it names a segment that starts at or before x; otherwise the search
    // restarts at 0. Increasing positions thus avoid rescanning, and a position that jumps back
    // still finds its segment.
    uint32_t i = hint + 1 < count && stops[hint].position <= x ? hint : 0;
    while (i + 2 < count && stops[i + 1].position < x)
        ++i;
    hint = i;
    const GradientStop& a = stops[i];
    const GradientStop& b = stops[i + 1];
    const float span = b.position - a.position;
    // Two stops at one position have no span; the guard avoids dividing by zero.
    const float t = span != 0 ? (x - a.position) / span : 0.0f;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int c0 = int((a.color >> shift) & 0xFF), c1 = int((b.color >> shift) & 0xFF);
        // Rounds the difference, not the sum, with halves going away from zero: from 0 to 255 at
        // 0.5 gives 128, from 255 to 0 gives 127.
        const int c = std::clamp(c0 + int(std::lround(float(c1 - c0) * t)), 0, 255);
        out |= uint32_t(c) << shift;
    }
    return out;
}

// Replaces the RGB of transparent stops while keeping their alpha at 0. `out` must not overlap
// `stops`, because the list can grow while the input is still being read. On false, `out` may be
// partly written but outCount is untouched, so callers must go on with the original list.
bool expandTransparentStops(const GradientStop* stops, uint32_t count, GradientStop* out,
                            uint32_t& outCount) {
    if (count < 2 || !stops) return false;
    uint32_t transparentCount = 0;
    for (uint32_t i = 0; i < count; ++i)
        transparentCount += isTransparent(stops[i].color);
    if (transparentCount == 0 || transparentCount == count) return false;
    auto rgbOf = [](uint32_t color) { return color & 0x00FFFFFFu; };
    uint32_t n = 0;
    for (uint32_t i = 0; i < count;) {
        if (!isTransparent(stops[i].color)) {
            if (n >= kMaxGradientStops) return false;
            out[n++] = stops[i++];
            continue;
        }
        uint32_t end = i;
        while (end < count && isTransparent(stops[end].color))
            ++end;
        const bool hasBefore = i > 0, hasAfter = end < count;
        // A run at the start has no earlier colour and takes the following one. stops[end] exists
        // then, because a list made up of transparent stops alone was rejected above.
        const uint32_t before = hasBefore ? rgbOf(stops[i - 1].color) : rgbOf(stops[end].color);
        const uint32_t after = hasAfter ? rgbOf(stops[end].color) : before;
        for (uint32_t k = i; k < end; ++k) {
            const bool lastOfRun = k + 1 == end;
            const float position = stops[k].position;
            // A lone transparent stop between two colours is doubled. Red at 0, transparent at 50
            // and blue at 100 become red, clear red at 50, clear blue at 50, blue, so each side
            // fades in its own hue. Longer runs need no extra stop: the last one takes the
            // following colour, the others the preceding one.
            if (lastOfRun && end - i == 1 && hasBefore && hasAfter && before != after) {
                if (n + 2 > kMaxGradientStops) return false;
                out[n++] = {before, position};
                out[n++] = {after, position};
                continue;
            }
            if (n >= kMaxGradientStops) return false;
            out[n++] = {lastOfRun ? after : before, position};
        }
        i = end;
    }
    outCount = n;
    return true;
}

// Draws a triangle fan around the centre, large enough to cover the clip box, with a colour per
// vertex. Needs at least one stop.
void paintConicGradient(DrawList& list, const ComputedStyle& s, const GradientStop* stops, uint32_t count,
                        const BoxF& origin, const BoxF& clip, const float clipRadii[4]) {
    const float cx = origin.x + origin.w * s.gradientCenterX / 100;
    const float cy = origin.y + origin.h * s.gradientCenterY / 100;
    float R = 0;
    for (const float x : {clip.x, clip.x + clip.w})
        for (const float y : {clip.y, clip.y + clip.h})
            R = std::max(R, std::hypot(x - cx, y - cy));
    // Adds a margin beyond the farthest corner, because the straight outer edges of the triangles
    // run slightly inside the circle.
    R += 1;
    // Gives rim steps about two units long: a radius of 20 yields 62 triangles. The upper bound of
    // 192 is what the arrays of 194 vertices below rely on, being the centre plus n + 1 rim
    // points.
    const uint32_t n = uint32_t(std::clamp(R * kPi, 24.0f, 192.0f));
    // A triangle's indices don't depend on n, so a smaller fan uses the front part of the list and
    // rebuilding is needed only for growth.
    if (conicIndices.size() < size_t(3) * n) {
        conicIndices.resize(size_t(3) * n);
        for (uint32_t j = 0; j < n; ++j) {
            conicIndices[3 * j] = 0;
            conicIndices[3 * j + 1] = uint16_t(j + 1);
            conicIndices[3 * j + 2] = uint16_t(j + 2);
        }
    }
    float positions[2 * 194];
    uint32_t colors[194];
    const float first = stops[0].position;
    const float span = stops[count - 1].position - first;
    const bool wraps = s.gradientRepeating && count > 1 && span > 0;
    const float start = s.gradientAngle * kRadiansPerDegree;
    uint32_t hint = 0;
    auto colorAt = [&](float position) {
        if (wraps) {
            // fmod keeps the sign of its argument, so positions before the first stop need one
            // more span. With stops from 10 to 30, position 5 gives -5, then 5, then 25.
            position = first + std::fmod(position - first, span);
            if (position < first) position += span;
        }
        return gradientColorAt(stops, count, position, hint);
    };
    positions[0] = cx, positions[1] = cy;
    colors[0] = colorAt(0);
    // The last rim point coincides with the first but has its own vertex, since it takes the
    // colour at 100 percent and the first the colour at 0. Angles start at the top and run
    // clockwise.
    for (uint32_t j = 0; j <= n; ++j) {
        const float fraction = float(j) / float(n);
        const float angle = fraction * 2 * kPi + start;
        positions[2 * (j + 1)] = cx + std::sin(angle) * R;
        positions[2 * (j + 1) + 1] = cy - std::cos(angle) * R;
        colors[j + 1] = colorAt(fraction * 100);
    }
    list.pushRoundedClip(clip.x, clip.y, clip.w, clip.h, clipRadii[0], clipRadii[1], clipRadii[2],
                         clipRadii[3]);
    list.drawMesh(positions, nullptr, n + 2, colors, n + 2, conicIndices.data(), 3 * n, 0xFFFF);
    list.popRoundedClip();
}

void paintBackgroundGradient(DrawList& list, const ComputedStyle& s, const BoxGeometry& g, float scale) {
    if (!s.gradientPresent || s.gradientStopCount == 0 || !s.gradientStops) return;
    if (!g.origin.hasArea() || !g.clip.hasArea()) return;
    const GradientStop* stops = s.gradientStops;
    uint32_t count = s.gradientStopCount;
    // Blending comes first because it works from the style's own stops. The list it returns
    // belongs to the blend cache and is read here, not changed.
    if ((s.blendModes & 0xF) != 0) {
        uint32_t blendedCount = 0;
        if (const GradientStop* blended = getBlendedGradientStops(s, blendedCount))
            stops = blended, count = blendedCount;
    }
    uint32_t expandedCount = 0;
    if (expandTransparentStops(stops, count, stopScratch, expandedCount))
        stops = stopScratch, count = expandedCount;
    // Filtering runs last, on the colours that will be drawn. `stops` may already be stopScratch;
    // that works because each element is read before it is overwritten at the same index.
    if (s.filterCount > 0) {
        for (uint32_t i = 0; i < count; ++i)
            stopScratch[i] = {applyFilterFunctions(stops[i].color, s.filterList, s.filterCount),
                              stops[i].position};
        stops = stopScratch;
    }
    switch (s.gradientKind) {
    case 0:
        paintLinear(list, s, stops, count, g, scale);
        return;
    case 1:
        paintRadial(list, s, stops, count, g);
        return;
    default:
        paintConicGradient(list, s, stops, count, g.origin, g.clip, g.clipRadii);
        return;
    }
}

} // namespace qz::css
