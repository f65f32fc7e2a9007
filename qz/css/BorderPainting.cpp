// Borders (uniform, per side, rounded and 3D bevels), the outline and the focus ring.
#include "qz/css/BoxGeometry.h"
#include "qz/css/BoxLayers.h"
#include "qz/css/BoxPainting.h"
#include "qz/css/CSSKeywords.h"
#include "qz/css/ComputedStyle.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <cmath>

namespace qz::css {

namespace {

// Turns borders, outlines and focus rings into stroked paths and filled quads on a draw list.
// paintBorders picks one of three routes: bevels as shaded quads, equal sides as one closed stroke
// inside the box, and unequal sides as separate lines or arcs. Outline and focus ring share a
// stroke placed outside the box. Side arrays run top, right, bottom, left by these values, while
// radius arrays start at the top-left corner and go clockwise, so the two must not be indexed
// interchangeably.
enum Side { Top = 0, Right = 1, Bottom = 2, Left = 3 };

// The first dash value grows with the stroke, 12 for a dashed and 4 for a dotted line of width 2,
// so the pattern keeps its proportions. Every other style is stroked solid, including the separate
// bands of a double line.
void strokeWithStyle(DrawList& list, uint32_t color, float width, uint32_t style) {
    if (style == KwDashed) {
        list.strokeDashed(color, width, 16, pmw::DashRecord{6 * width, 0.5f, 0});
        return;
    }
    if (style == KwDotted) {
        list.strokeDashed(color, width, 21, pmw::DashRecord{2 * width, 0.4f, 0});
        return;
    }
    list.stroke(color, width, 16);
}

// The rectangle grown by d on every side (shrunk for a negative d), rounded with radii grown by d.
void strokeRectAt(DrawList& list, const BoxF& box, const float radii[4], bool rounded, float d,
                  uint32_t color, float width, uint32_t style) {
    list.beginPath();
    // The path is the centre of the stroke, so callers choose d to place its edges. With d = -5 a
    // box at x = 10 and 100 wide gives a path at 15 that is 90 wide.
    const float x = box.x - d, y = box.y - d, w = box.w + 2 * d, h = box.h + 2 * d;
    // Shrinking can exceed a radius: 3 with d = -5 is held at 0 instead of going negative.
    if (rounded)
        list.roundedRectVarying(x, y, w, h, std::max(radii[0] + d, 0.0f), std::max(radii[1] + d, 0.0f),
                                std::max(radii[2] + d, 0.0f), std::max(radii[3] + d, 0.0f));
    else
        list.rect(x, y, w, h);
    strokeWithStyle(list, color, width, style);
}

// An outline-like ring of width w at `offset` outside the box.
void strokeRing(DrawList& list, const BoxF& box, const float radii[4], bool rounded, float w, float offset,
                uint32_t color, uint32_t style) {
    // Two bands of a third each with a gap of a third. For w = 9 and offset 2 the paths lie at 3.5
    // and 9.5, so the bands cover 2 to 5 and 8 to 11. Below a width of 3 the thirds would be under
    // one pixel, and a single solid ring is drawn.
    if (style == KwDouble && w >= 3) {
        strokeRectAt(list, box, radii, rounded, offset + w / 6, color, w / 3, style);
        strokeRectAt(list, box, radii, rounded, offset + w - w / 6, color, w / 3, style);
        return;
    }
    // Half the width is added so that the inner edge, not the centre, sits at the offset.
    strokeRectAt(list, box, radii, rounded, offset + w / 2, color, w, style);
}

// The points must follow the outline in order; the bevel sides all pass theirs clockwise.
void fillQuad(DrawList& list, uint32_t color, float x0, float y0, float x1, float y1, float x2, float y2,
              float x3, float y3) {
    list.beginPath();
    list.moveTo(x0, y0);
    list.lineTo(x1, y1);
    list.lineTo(x2, y2);
    list.lineTo(x3, y3);
    list.closePath();
    list.fill(color, 4);
}

// One pass of a bevel: widths top, right, bottom, left; dark on the top and left when `darkTopLeft`.
void paintBevelPass(DrawList& list, const BoxF& b, const float widths[4], const uint32_t light[4],
                    const uint32_t dark[4], bool darkTopLeft) {
    // Each side is a trapezoid whose slanted ends run from an outer corner to the matching inner
    // corner. Neighbours share that edge, so they meet in a mitre without overlapping even when
    // their widths differ.
    const float x = b.x, y = b.y, w = b.w, h = b.h;
    const float t = widths[Top], r = widths[Right], bo = widths[Bottom], l = widths[Left];
    // Comparing the two flags covers both halves: top and left are dark when darkTopLeft is set,
    // bottom and right when it is not.
    auto tone = [&](int side) {
        const bool topLeft = side == Top || side == Left;
        return topLeft == darkTopLeft ? dark[side] : light[side];
    };
    auto visible = [&](int side) { return widths[side] > 0 && !isTransparent(tone(side)); };
    if (visible(Top)) fillQuad(list, tone(Top), x, y, x + w, y, x + w - r, y + t, x + l, y + t);
    if (visible(Right))
        fillQuad(list, tone(Right), x + w, y, x + w, y + h, x + w - r, y + h - bo, x + w - r, y + t);
    if (visible(Bottom))
        fillQuad(list, tone(Bottom), x + w, y + h, x, y + h, x + l, y + h - bo, x + w - r, y + h - bo);
    if (visible(Left)) fillQuad(list, tone(Left), x, y + h, x, y, x + l, y + t, x + l, y + h - bo);
}

void paintBevel(DrawList& list, const ComputedStyle& s, const BoxF& b, const uint32_t colors[4],
                float scale) {
    float widths[4];
    for (int side = 0; side < 4; ++side)
        widths[side] = std::max(s.borderWidth[side] * scale, 0.0f);
    // Opposite sides may not overlap, or the trapezoids would cross. Left and right widths of 8 in
    // a box 10 wide give 0.625 and shrink to 5 each. The tighter axis sets one factor for all four
    // sides, which keeps their ratios.
    float f = 1.0f;
    if (widths[Left] + widths[Right] > b.w) f = std::min(f, b.w / (widths[Left] + widths[Right]));
    if (widths[Top] + widths[Bottom] > b.h) f = std::min(f, b.h / (widths[Top] + widths[Bottom]));
    // A negative box size would otherwise turn the widths negative.
    f = std::max(f, 0.0f);
    uint32_t dark[4];
    for (int side = 0; side < 4; ++side) {
        widths[side] *= f;
        dark[side] = shadeColor(colors[side]);
    }
    const uint32_t style = s.borderStyle;
    // These two styles need a single pass at full width; inset has the dark tone at the top left,
    // outset at the bottom right.
    if (style == KwInset || style == KwOutset) {
        paintBevelPass(list, b, widths, colors, dark, style == KwInset);
        return;
    }
    // Groove and ridge are two nested bevels of half the width with opposite shading. The inner
    // box starts exactly where the outer pass ends.
    float half[4];
    for (int side = 0; side < 4; ++side)
        half[side] = widths[side] * 0.5f;
    const BoxF inner{b.x + half[Left], b.y + half[Top], b.w - half[Left] - half[Right],
                     b.h - half[Top] - half[Bottom]};
    const bool groove = style == KwGroove;
    paintBevelPass(list, b, half, colors, dark, groove);
    paintBevelPass(list, inner, half, colors, dark, !groove);
}

// The four sides as lines along their centres across the whole box.
void paintStraightSides(DrawList& list, const BoxF& b, const float widths[4], const uint32_t colors[4],
                        const bool visible[4], uint32_t style) {
    const float x = b.x, y = b.y, w = b.w, h = b.h;
    // Rows are in Side order. Lines lie half a width inside the edge, so the stroke stays within
    // the box. They run the full length, so adjacent sides both cover the corner and the one drawn
    // later lies on top.
    const float lines[4][4] = {
        {x, y + widths[Top] / 2, x + w, y + widths[Top] / 2},
        {x + w - widths[Right] / 2, y, x + w - widths[Right] / 2, y + h},
        {x, y + h - widths[Bottom] / 2, x + w, y + h - widths[Bottom] / 2},
        {x + widths[Left] / 2, y, x + widths[Left] / 2, y + h},
    };
    for (int side = 0; side < 4; ++side) {
        if (!visible[side]) continue;
        list.beginPath();
        list.moveTo(lines[side][0], lines[side][1]);
        list.lineTo(lines[side][2], lines[side][3]);
        strokeWithStyle(list, colors[side], widths[side], style);
    }
}

// Each side through the arcs of its two corners on the rectangle inset by half the widest side.
void paintRoundedSides(DrawList& list, const BoxF& b, const float outer[4], const float widths[4],
                       const uint32_t colors[4], const bool visible[4], uint32_t style) {
    // The sides share one centre path and are stroked with the widest width. Widths 2, 2, 6, 2
    // inset the path by 3 and stroke 6, putting the outer edge on the border box.
    const float m = *std::max_element(widths, widths + 4);
    const float x = b.x + m / 2, y = b.y + m / 2, w = b.w - m, h = b.h - m;
    float r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = std::max(outer[i] - m / 2, 0.0f);
    // The radii were fitted to the larger outer box, so they are fitted again to the inset one.
    fitCornerRadii(w, h, r[0], r[1], r[2], r[3]);
    const float tl = r[0], tr = r[1], br = r[2], bl = r[3];
    for (int side = 0; side < 4; ++side) {
        if (!visible[side]) continue;
        // A box no larger than the widest side leaves no length along this axis to stroke.
        if (!((side == Top || side == Bottom) ? w > 0 : h > 0)) continue;
        list.beginPath();
        // A side starts at the far end of its first corner arc and ends at the far end of its
        // second, so two visible neighbours both draw the arc between them.
        switch (side) {
        case Top:
            list.moveTo(x, y + tl);
            list.arcTo(x, y, x + tl, y, tl);
            list.lineTo(x + w - tr, y);
            list.arcTo(x + w, y, x + w, y + tr, tr);
            break;
        case Right:
            list.moveTo(x + w - tr, y);
            list.arcTo(x + w, y, x + w, y + tr, tr);
            list.lineTo(x + w, y + h - br);
            list.arcTo(x + w, y + h, x + w - br, y + h, br);
            break;
        case Bottom:
            list.moveTo(x + w, y + h - br);
            list.arcTo(x + w, y + h, x + w - br, y + h, br);
            list.lineTo(x + bl, y + h);
            list.arcTo(x, y + h, x, y + h - bl, bl);
            break;
        default:
            list.moveTo(x + bl, y + h);
            list.arcTo(x, y + h, x, y + h - bl, bl);
            list.lineTo(x, y + tl);
            list.arcTo(x, y, x + tl, y, tl);
            break;
        }
        strokeWithStyle(list, colors[side], m, style);
    }
}

} // namespace

// Lowers the brightest channel by 0.33 of full range and scales the others by the same ratio,
// which keeps the hue. (200, 100, 50) gets a factor of about 0.579 and becomes (116, 58, 29).
// Colours whose brightest channel is at or below 0.33 become black; alpha is kept.
uint32_t shadeColor(uint32_t color) {
    const uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    const float m = float(std::max({r, g, b})) / 255.0f;
    // Black has no brightest channel to divide by.
    if (m == 0) return color;
    const float k = std::max((m - 0.33f) / m, 0.0f);
    auto shade = [k](uint32_t c) { return uint32_t(std::lround(float(c) * k)); };
    return (color & 0xFF000000u) | shade(r) | shade(g) << 8 | shade(b) << 16;
}

void paintBorders(DrawList& list, const ComputedStyle& s, const BoxGeometry& g, float scale) {
    const uint32_t style = s.borderStyle;
    if (style == KwNone || style == KwHidden) return;
    uint32_t colors[4];
    float widths[4];
    bool visible[4];
    bool any = false;
    for (int side = 0; side < 4; ++side) {
        // Drawing uses the filtered colour, while visibility below is decided by the style's
        // unfiltered alpha.
        colors[side] = applyFilterFunctions(s.borderColor[side], s.filterList, s.filterCount);
        widths[side] = s.borderWidth[side] * scale;
        visible[side] = s.borderWidth[side] > 0 && !isTransparent(s.borderColor[side]);
        any = any || visible[side];
    }
    if (!any) return;
    if (style == KwGroove || style == KwRidge || style == KwInset || style == KwOutset) {
        paintBevel(list, s, g.border, colors, scale);
        return;
    }
    const float w = widths[0];
    // Exact comparison works because all widths are multiplied by the same scale. One closed path
    // then draws the corners once, with no overlap between sides.
    const bool uniform = w > 0 && widths[1] == w && widths[2] == w && widths[3] == w &&
                         colors[1] == colors[0] && colors[2] == colors[0] && colors[3] == colors[0];
    if (uniform) {
        // Inside the border box: a ring at a negative offset.
        if (style == KwDouble && w >= 3) {
            // The same split into thirds as in strokeRing, but going inwards: w = 6 puts the paths
            // 1 and 5 inside the edge, with bands from 0 to 2 and 4 to 6.
            strokeRectAt(list, g.border, g.outer, g.hasRadii, -(w / 6), colors[0], w / 3, style);
            strokeRectAt(list, g.border, g.outer, g.hasRadii, -(w - w / 6), colors[0], w / 3, style);
            return;
        }
        strokeRectAt(list, g.border, g.outer, g.hasRadii, -(w / 2), colors[0], w, style);
        return;
    }
    // Unequal sides have no double form; that style comes out as one solid line per side.
    if (g.hasRadii)
        paintRoundedSides(list, g.border, g.outer, widths, colors, visible, style);
    else
        paintStraightSides(list, g.border, widths, colors, visible, style);
}

void paintOutline(DrawList& list, const ComputedStyle& s, const BoxGeometry& g, float scale) {
    if (s.outlineStyle == KwNone || s.outlineStyle == KwHidden) return;
    const float w = s.outlineWidth * scale;
    if (!(w > 0)) return;
    const uint32_t color = applyFilterFunctions(s.outlineColor, s.filterList, s.filterCount);
    // Tested after filtering, since it is the filtered colour that gets drawn.
    if (isTransparent(color)) return;
    strokeRing(list, g.border, g.outer, g.hasRadii, w, s.outlineOffset * scale, color, s.outlineStyle);
}

// Works without a style: sizes are used as given, with no scale, and the colour gets no filter.
// One positive radius is enough to take the rounded path for the whole ring.
void paintFocusRing(DrawList& list, float x, float y, float width, float height, float ringWidth,
                    float offset, uint32_t color, uint32_t style, float tl, float tr, float br, float bl) {
    if (!(ringWidth > 0) || isTransparent(color)) return;
    const BoxF box{x, y, width, height};
    const float radii[4] = {tl, tr, br, bl};
    const bool rounded = tl > 0 || tr > 0 || br > 0 || bl > 0;
    strokeRing(list, box, radii, rounded, ringWidth, offset, color, style);
}

} // namespace qz::css
