// The soft shadow along the edges behind which scrolled content lies hidden, and the fill of the strip a
// rubber-band overscroll uncovers. Scrolled widgets call these from their painting.
#pragma once

#include "jx/Geometry.h"

#include <cstdint>

namespace qz {

class DrawList;
class QZWidget;
struct PaintProps;
struct ScrollInfo;

// The fade size in device pixels in the high 32 bits, the fade colour (0xAABBGGRR) in the low 32 bits.
using ScrollFadeStyle = uint64_t;

inline constexpr int32_t kDefaultScrollFadeSize = 8;
inline constexpr uint32_t kDefaultScrollFadeColor = 0x96000000;

inline ScrollFadeStyle makeScrollFadeStyle(int32_t size, uint32_t color) noexcept {
    return (uint64_t(uint32_t(size)) << 32) | color;
}
inline int32_t scrollFadeSize(ScrollFadeStyle style) noexcept {
    return int32_t(uint32_t(style >> 32));
}
inline uint32_t scrollFadeColor(ScrollFadeStyle style) noexcept {
    return uint32_t(style);
}

// The widget's fade from its current style entry ("scroll-fade-size", "scroll-fade-color"), scaled to its
// DPI; 8 px of black at alpha 0x96 where the style sets nothing; 0 for no widget. Defined with the widget's
// style look-up.
ScrollFadeStyle getScrollFadeStyle(const QZWidget* widget);

// The four fade rectangles: left, right, top, bottom; an empty one has no width or height.
struct ScrollFadeRects {
    jx::RectT<int32_t> rects[4]{};
    int32_t count = 0; // 0: nothing to paint
};

// Each side fades as far as content is scrolled away behind it, up to the style's size; opposite fades
// that would overlap share the length.
ScrollFadeRects computeScrollFadeRects(const jx::RectT<int32_t>& area, const ScrollInfo& info,
                                       ScrollFadeStyle style);
void drawScrollFade(DrawList* list, const jx::RectT<int32_t>& area, const ScrollInfo& info,
                    ScrollFadeStyle style);
// Fills the strips uncovered by an overscroll of (dx, dy) in an area at the origin with the paint's fill
// colour; the corner is filled once.
void drawOverscrollFill(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& area,
                        jx::Vec2T<int64_t> overscroll);

} // namespace qz
