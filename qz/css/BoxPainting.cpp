// css::paintBox: the layer order of a CSS box, its geometry, shadows and background colour.
#include "qz/css/BoxPainting.h"

#include "qz/css/BoxGeometry.h"
#include "qz/css/BoxLayers.h"
#include "qz/css/CSSKeywords.h"
#include "qz/css/ComputedStyle.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <cmath>

namespace qz::css {

namespace {

// Paints one CSS box from back to front: shadows, background colour, gradient, images, inset
// shadows, border and outline. paintBox first rejects styles with nothing to show, then opens a
// transform if needed and derives the box geometry that all painters read. The blended composite
// is looked up before the background colour because its coverage decides whether, and around what,
// the colour is painted. The geometry helpers depend on order too: outer radii must be fitted
// before the clip and origin boxes are derived from them.
bool hasTransform(const ComputedStyle& s) {
    return s.rotation != 0 || s.scale[0] != 1 || s.scale[1] != 1 || s.skew[0] != 0 || s.skew[1] != 0;
}

// Opens a save that paintBox closes with restore. Moving to the origin and back around the other
// steps keeps the transform origin fixed on screen, and steps that would change nothing are left
// out. Rotation is passed in degrees, but skew is converted to radians.
void beginTransform(DrawList& list, const ComputedStyle& s, const BoxF& box, float scale) {
    const float ox = box.x + resolveLength(s.transformOrigin[0], s.originPercent[0], box.w, scale);
    const float oy = box.y + resolveLength(s.transformOrigin[1], s.originPercent[1], box.h, scale);
    list.save();
    list.translate(ox, oy);
    if (s.rotation != 0) list.rotateDegrees(s.rotation);
    if (s.skew[0] != 0 || s.skew[1] != 0)
        list.skew(s.skew[0] * kRadiansPerDegree, s.skew[1] * kRadiansPerDegree);
    if (s.scale[0] != 1 || s.scale[1] != 1) list.scale(s.scale[0], s.scale[1]);
    list.translate(-ox, -oy);
}

void paintDropShadows(DrawList& list, const ComputedStyle& s, const BoxGeometry& g, float scale) {
    // Runs backwards so that the first shadow in the style is painted last and ends up on top; the
    // other two shadow painters do the same.
    for (uint32_t i = s.dropShadowCount; i-- > 0;) {
        const ShadowLayer& layer = s.dropShadows[i];
        if (isTransparent(layer.color)) continue;
        const float rect[4] = {g.border.x + layer.x * scale, g.border.y + layer.y * scale, g.border.w,
                               g.border.h};
        // The shadow has the size of the border box, since a drop shadow's spread is not read
        // here.
        if (!(rect[2] > 0 && rect[3] > 0)) continue;
        const float blur = layer.blur * scale;
        if (blur > 0) {
            list.drawBoxShadowInRect(rect, g.shadowRadius, blur * 0.5f, layer.color, 0, 0, 0, 0, 0, 0);
            continue;
        }
        // Without blur the shadow is just the box shape, so a plain fill with the real corner
        // radii replaces the shadow call, which takes a single radius.
        list.beginPath();
        list.roundedRectVarying(rect[0], rect[1], rect[2], rect[3], g.outer[0], g.outer[1], g.outer[2],
                                g.outer[3]);
        list.fill(layer.color, 4);
    }
}

void paintOuterShadows(DrawList& list, const ComputedStyle& s, const BoxGeometry& g, float scale) {
    for (uint32_t i = s.boxShadowCount; i-- > 0;) {
        const ShadowLayer& layer = s.boxShadows[i];
        if (layer.inset || isTransparent(layer.color)) continue;
        // Spread grows the rectangle on both sides: 4 on a box at x = 10 and 100 wide gives x = 6
        // and width 108. A negative spread can use up the box, and the layer is then skipped.
        const float spread = layer.spread * scale;
        const float rect[4] = {g.border.x + layer.x * scale - spread, g.border.y + layer.y * scale - spread,
                               g.border.w + 2 * spread, g.border.h + 2 * spread};
        if (!(rect[2] > 0 && rect[3] > 0)) continue;
        const float blur = layer.blur * scale;
        if (blur > 0) {
            list.drawBoxShadowInRect(rect, std::max(spread + g.shadowRadius, 0.0f), blur * 0.5f, layer.color,
                                     0, 0, 0, 0, 0, 0);
            continue;
        }
        list.beginPath();
        if (!g.hasRadii && spread == 0)
            list.rect(rect[0], rect[1], rect[2], rect[3]);
        else
            list.roundedRectVarying(rect[0], rect[1], rect[2], rect[3], std::max(g.outer[0] + spread, 0.0f),
                                    std::max(g.outer[1] + spread, 0.0f), std::max(g.outer[2] + spread, 0.0f),
                                    std::max(g.outer[3] + spread, 0.0f));
        list.fill(layer.color, 4);
    }
}

void paintInsetShadows(DrawList& list, const ComputedStyle& s, const BoxGeometry& g, float scale) {
    for (uint32_t i = s.boxShadowCount; i-- > 0;) {
        const ShadowLayer& layer = s.boxShadows[i];
        if (!layer.inset || isTransparent(layer.color)) continue;
        // With no offset, spread or blur the inner shape equals the box and leaves no shadow to
        // see.
        if (layer.spread == 0 && layer.x == 0 && layer.y == 0 && layer.blur == 0) continue;
        const float spread = layer.spread * scale;
        const float dx = layer.x * scale, dy = layer.y * scale;
        // The rectangle is the unshadowed inner area, moved by the offset and shrunk by the
        // spread: spread 4 and dx 2 turn x = 10, width 100 into x = 16, width 92. The box's own
        // size and radius follow with the offset negated, because they are relative to the moved
        // shadow.
        list.drawBoxShadow(g.border.x + spread + dx, g.border.y + spread + dy, g.border.w - 2 * spread,
                           g.border.h - 2 * spread, std::max(g.shadowRadius - spread, 0.0f),
                           layer.blur * scale * 0.5f, layer.color, 1, g.border.w, g.border.h, g.shadowRadius,
                           -dx, -dy);
    }
}

void addBoxPath(DrawList& list, const BoxF& box, const float radii[4], bool rounded) {
    if (rounded)
        list.roundedRectVarying(box.x, box.y, box.w, box.h, radii[0], radii[1], radii[2], radii[3]);
    else
        list.rect(box.x, box.y, box.w, box.h);
}

void paintBackgroundColor(DrawList& list, const ComputedStyle& s, const BoxGeometry& g,
                          const Composite& composite, float scale) {
    const uint32_t color = applyFilterFunctions(s.backgroundColor, s.filterList, s.filterCount);
    const BoxF& clip = g.clip;
    const float blur = s.blurRadius * scale;
    const bool hasGradient = s.gradientPresent && s.gradientStopCount > 0;
    // A blurred plain colour is drawn as a soft-edged box. For a blur of 8 the filled rectangle
    // grows by 8 on each side and the feather is 16. The end colour keeps the rgb and only drops
    // alpha, so the edge fades without a tint.
    if (blur > 0.5f && !hasGradient && s.backgroundImage == 0) {
        list.beginPath();
        list.rect(clip.x - blur, clip.y - blur, clip.w + 2 * blur, clip.h + 2 * blur);
        const float radius = *std::max_element(g.clipRadii, g.clipRadii + 4);
        const uint32_t paint =
            list.boxGradient(clip.x, clip.y, clip.w, clip.h, radius, 2 * blur, color, color & 0x00FFFFFFu);
        list.fillPaint(paint, 4);
        return;
    }
    const bool partialCover = composite.coverage == Coverage::Ring || composite.coverage == Coverage::Partial;
    // The direct rectangle fill is taken only when the shape has no radii, no inset and no area to
    // leave out; the remaining cases need a path.
    if (!g.hasRadii && s.backgroundClip == KwBorderBox && !partialCover && list.transformMark < 0) {
        list.fillRect(clip.x, clip.y, clip.w, clip.h, color);
        return;
    }
    list.beginPath();
    addBoxPath(list, clip, g.clipRadii, g.hasRadii);
    // The composite already includes the background colour, so a translucent colour beneath it
    // would count twice; the two branches below cut its area out with a second subpath. An opaque
    // colour needs no hole, because the composite made from it is opaque and hides it.
    const bool opaque = (color >> 24) == 0xFF;
    if (!opaque && composite.coverage == Coverage::Ring) {
        addBoxPath(list, g.origin, g.originRadii, g.hasRadii);
        list.fill(color, 21);
        return;
    }
    if (!opaque && composite.coverage == Coverage::Partial) {
        // Uses the part inside the clip box, so the cut-out cannot reach beyond the area being
        // filled.
        list.rect(composite.visible.x, composite.visible.y, composite.visible.w, composite.visible.h);
        list.fill(color, 21);
        return;
    }
    list.fill(color, 4);
}

// `empty` is written only when the style has something to show; on the early return it keeps the
// caller's value. A box under one pixel is still painted for a border, outline or shadow, which
// can extend beyond it.
bool needsPainting(const ComputedStyle& s, bool visibleBorder, bool& empty, const BoxF& box) {
    const bool outline = s.hasVisibleOutline();
    const bool shadows = s.boxShadowCount > 0 || s.dropShadowCount > 0;
    if (isTransparent(s.backgroundColor) && s.backgroundImage == 0 && !visibleBorder && !outline &&
        !shadows && !s.hasBorderImage() && !(s.gradientPresent && s.gradientStopCount > 0) &&
        s.extraLayerCount == 0)
        return false;
    empty = box.w < 1 || box.h < 1;
    return !empty || visibleBorder || outline || shadows;
}

} // namespace

// All four radii shrink by one factor so the corners keep their proportions. Four radii of 30 on a
// 100 by 40 box fit the width, but 60 exceeds the height of 40, so the factor is 2/3 and each
// becomes 20.
void fitCornerRadii(float width, float height, float& tl, float& tr, float& br, float& bl) {
    float f = 1.0f;
    auto consider = [&f](float side, float sum) {
        if (sum > 0 && side < sum) f = std::min(f, side / sum);
    };
    consider(width, tl + tr);
    consider(width, bl + br);
    consider(height, tl + bl);
    consider(height, tr + br);
    if (!(f < 1.0f)) return;
    // A negative side would give a negative factor; the radii go to 0 instead.
    f = std::max(f, 0.0f);
    tl *= f, tr *= f, br *= f, bl *= f;
}

// Reads the border box, the outer radii and hasRadii from the geometry, so those must be set
// first. Any keyword other than border-box removes the border widths, and content-box removes the
// padding as well.
void insetBackgroundBox(const ComputedStyle& s, uint32_t keyword, const BoxGeometry& g, float scale,
                        BoxF& box, float radii[4]) {
    // top, right, bottom, left
    float inset[4] = {0, 0, 0, 0};
    if (keyword != KwBorderBox) {
        for (int side = 0; side < 4; ++side)
            inset[side] = s.borderWidth[side] * scale;
        if (keyword == KwContentBox) {
            // padding is left, top, right, bottom
            inset[0] += s.padding[1] * scale;
            inset[1] += s.padding[2] * scale;
            inset[2] += s.padding[3] * scale;
            inset[3] += s.padding[0] * scale;
        }
    }
    const float top = inset[0], right = inset[1], bottom = inset[2], left = inset[3];
    // Insets larger than the box leave a size of 0, not a negative one.
    box = {g.border.x + left, g.border.y + top, std::max(g.border.w - left - right, 0.0f),
           std::max(g.border.h - top - bottom, 0.0f)};
    // A corner loses the larger of its two adjacent insets: an outer radius of 10 with top 2 and
    // left 6 becomes 4.
    radii[0] = std::max(g.outer[0] - std::max(top, left), 0.0f);
    radii[1] = std::max(g.outer[1] - std::max(top, right), 0.0f);
    radii[2] = std::max(g.outer[2] - std::max(right, bottom), 0.0f);
    radii[3] = std::max(g.outer[3] - std::max(bottom, left), 0.0f);
    // Without an inset the radii are still the fitted outer ones, and a second fit would change
    // nothing.
    if (g.hasRadii && (top > 0 || right > 0 || bottom > 0 || left > 0))
        fitCornerRadii(box.w, box.h, radii[0], radii[1], radii[2], radii[3]);
}

void computeBoxGeometry(const ComputedStyle& s, const BoxF& border, float scale, BoxGeometry& g) {
    g.border = border;
    g.empty = border.w < 1 || border.h < 1;
    g.hasRadii = s.hasCornerRadii();
    // Percentage radii refer to the shorter side on both axes, so corners stay circular.
    const float reference = std::min(border.w, border.h);
    for (int i = 0; i < 4; ++i)
        g.outer[i] = resolveLength(s.radius[i], s.radiusPercent[i], reference, scale);
    if (g.hasRadii) fitCornerRadii(border.w, border.h, g.outer[0], g.outer[1], g.outer[2], g.outer[3]);
    insetBackgroundBox(s, s.backgroundClip, g, scale, g.clip, g.clipRadii);
    insetBackgroundBox(s, s.backgroundOrigin, g, scale, g.origin, g.originRadii);
    // The shadow calls take one radius, so the four are averaged: 10, 10, 0, 0 gives 5.
    g.shadowRadius = s.boxShadowCount > 0 || s.dropShadowCount > 0
                         ? (g.outer[0] + g.outer[1] + g.outer[2] + g.outer[3]) * 0.25f
                         : 0.0f;
}

bool ComputedStyle::hasVisibleBorder() const {
    if (borderStyle == KwNone || borderStyle == KwHidden) return false;
    for (int side = 0; side < 4; ++side)
        if (borderWidth[side] > 0 && (borderColor[side] >> 24) != 0) return true;
    return false;
}

bool ComputedStyle::hasBorderImage() const {
    if (!borderImage || borderImage->image == 0 || borderStyle == KwNone || borderStyle == KwHidden)
        return false;
    // A filled centre is visible even when no side has a width.
    if (borderImage->fill) return true;
    for (int side = 0; side < 4; ++side) {
        // Without widths of its own, the border image takes those of the border.
        if (!borderImage->widthsGiven) {
            if (borderWidth[side] > 0) return true;
            continue;
        }
        // Two bits per side give the kind of width, and kind 1 multiplies the border width, so it
        // needs a border to show. For example, 0x04 marks the right side as a multiple; with a
        // right border of 0 that side draws nothing.
        const bool multiple = ((borderImage->widthKinds >> (2 * side)) & 3) == 1;
        if (borderImage->width[side] > 0 && !(multiple && borderWidth[side] <= 0)) return true;
    }
    return false;
}

void paintBox(DrawList& list, const jx::RectT<int>& box, const ComputedStyle* style,
              BitmapFragmentTable* images, float scale) {
    if (!style) return;
    const ComputedStyle& s = *style;
    const BoxF border{float(box.x), float(box.y), float(box.w), float(box.h)};
    const bool visibleBorder = s.hasVisibleBorder();
    bool empty = false;
    if (!needsPainting(s, visibleBorder, empty, border)) return;

    // Opened only after the last early return, so the restore at the end always matches it.
    const bool transformed = hasTransform(s);
    if (transformed) beginTransform(list, s, border, scale);
    BoxGeometry g;
    computeBoxGeometry(s, border, scale, g);

    paintDropShadows(list, s, g, scale);
    paintOuterShadows(list, s, g, scale);
    Composite composite;
    // When skipped, the composite keeps its default coverage of None. This call also marks the
    // draw list as holding the composite it finds.
    if (!empty) findComposite(list, s, g, images, scale, composite);
    // Under a covering composite the colour is left out, since the composite contains it.
    if (!empty && !isTransparent(s.backgroundColor) && g.clip.hasArea() &&
        composite.coverage != Coverage::Covering)
        paintBackgroundColor(list, s, g, composite, scale);
    if (!empty) {
        paintBackgroundGradient(list, s, g, scale);
        paintImageLayers(list, s, g, images, composite, scale);
        paintInsetShadows(list, s, g, scale);
    }
    // The border image replaces the ordinary borders; those are drawn only when it reports that it
    // cannot be used.
    if (!paintBorderImage(list, s, g, images, scale)) paintBorders(list, s, g, scale);
    paintOutline(list, s, g, scale);
    if (transformed) list.restore();
}

} // namespace qz::css
