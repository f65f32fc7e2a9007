// Scroll edge fades and overscroll fill.
#include "qz/core/qz_scroll_fade.h"

#include "qz/core/PaintProps.h"
#include "qz/core/QZWidget.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <cmath>

namespace qz {

// Works out the edge fades of a scrolled area, paints them, and separately fills the strips an
// overscroll uncovers. drawScrollFade takes its rectangles from computeScrollFadeRects, which
// needs no DrawList, and paints nothing when the count is 0. The index of a rectangle says which
// side it belongs to, and both functions depend on that order. drawOverscrollFill uses neither of
// them and reads just the size of its area.
ScrollFadeRects computeScrollFadeRects(const jx::RectT<int32_t>& area, const ScrollInfo& info,
                                       ScrollFadeStyle style) {
    ScrollFadeRects out;
    const int64_t s = scrollFadeSize(style);
    if (area.w <= 0 || area.h <= 0 || s <= 0 || (scrollFadeColor(style) >> 24) == 0) return out;
    const bool x = info.minX < info.maxX;
    const bool y = info.minY < info.maxY;
    if (!x && !y) return out;
    // Distances are 64-bit: a far scroll position must not wrap before the clamp.
    auto side = [s](int64_t a, int64_t b) { return int32_t(std::clamp<int64_t>(a - b, 0, s)); };
    // With a size of 8, a range of 0 to 100 and x at 3, left is 3 and right is 8. A position
    // beyond its range, such as x at -5, clamps to 0 on that side.
    int32_t left = x ? side(info.x, info.minX) : 0;
    int32_t right = x ? side(info.maxX, info.x) : 0;
    int32_t top = y ? side(info.y, info.minY) : 0;
    int32_t bottom = y ? side(info.maxY, info.y) : 0;
    // The length is halved whatever each fade's own size was, and the odd pixel goes to the right:
    // a width of 11 gives 5 and 6.
    if (area.w < left + right) {
        left = area.w / 2;
        right = area.w - area.w / 2;
    }
    if (area.h < top + bottom) {
        top = area.h / 2;
        bottom = area.h - area.h / 2;
    }
    out.rects[0] = {area.x, area.y, left, area.h};
    out.rects[1] = {area.x + area.w - right, area.y, right, area.h};
    // Top and bottom get only the columns between the side fades, so a translucent corner is not
    // blended twice. With no columns left they keep their zero size and are skipped when drawing.
    const int32_t u = area.w - left - right;
    if (u > 0) {
        out.rects[2] = {area.x + left, area.y, u, top};
        out.rects[3] = {area.x + left, area.y + area.h - bottom, u, bottom};
    }
    out.count = 4;
    return out;
}

void drawScrollFade(DrawList* list, const jx::RectT<int32_t>& area, const ScrollInfo& info,
                    ScrollFadeStyle style) {
    const ScrollFadeRects fades = computeScrollFadeRects(area, info, style);
    if (fades.count == 0) return;
    const uint32_t a = scrollFadeColor(style);
    // The inner end keeps the colour channels and drops just the alpha, so the gradient fades out
    // without shifting toward another colour.
    const uint32_t t = a & 0x00FFFFFFu;
    // Corners top-left, top-right, bottom-right, bottom-left: opaque at the outer edge.
    const uint32_t corners[4][4] = {{a, t, t, a}, {t, a, a, t}, {a, a, t, t}, {t, t, a, a}};
    for (int i = 0; i < 4; ++i) {
        const jx::RectT<int32_t>& r = fades.rects[i];
        if (r.w <= 0 || r.h <= 0) continue;
        list->fillRectCornerColorsI(r, corners[i][0], corners[i][1], corners[i][2], corners[i][3]);
    }
}

void drawOverscrollFill(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& area,
                        jx::Vec2T<int64_t> overscroll) {
    if (props.backgroundFilled || (props.fillColor >> 24) == 0) return;
    if (overscroll.x == 0 && overscroll.y == 0) return;
    const uint32_t color = props.fillColor;
    const int64_t w = area.w;
    const int64_t h = area.h;
    auto strip = [](int64_t v, int64_t limit) { return int32_t(std::clamp<int64_t>(v, 0, limit)); };
    // The columns the vertical strip may still use once the horizontal one is filled.
    int32_t columnsStart = 0;
    int32_t columnsEnd = int32_t(w);
    // For a width of 100 and an overscroll of (-20, -10), this fills columns 0 to 20 at full
    // height, and the top strip below then covers columns 20 to 100.
    if (overscroll.x < 0) {
        const int32_t d = strip(-overscroll.x, w);
        list->fillRectI({0, 0, d, int32_t(h)}, color);
        columnsStart = d;
    } else if (overscroll.x > 0) {
        const int32_t d = strip(overscroll.x, w);
        list->fillRectI({int32_t(w) - d, 0, d, int32_t(h)}, color);
        columnsEnd = int32_t(w) - d;
    }
    const int32_t columns = columnsEnd - columnsStart;
    // A sideways overscroll of at least the full width has already filled the whole area.
    if (columns <= 0) return;
    if (overscroll.y < 0) {
        list->fillRectI({columnsStart, 0, columns, strip(-overscroll.y, h)}, color);
    } else if (overscroll.y > 0) {
        const int32_t d = strip(overscroll.y, h);
        list->fillRectI({columnsStart, int32_t(h) - d, columns, d}, color);
    }
}

} // namespace qz
