// qz::PaintProps: the paint state handed down the widget tree by value while a viewport paints.
#pragma once

#include "jx/Geometry.h"

#include <cstdint>

namespace qz {

namespace css {
struct ShadowLayer;
}

struct TextDecoration {
    uint8_t lines = 0; // 1 none, 2 underline, 4 overline, 8 line-through
    uint32_t color = 0;
    float thickness = 0.0f;
};

// The first text-shadow layer in device pixels; further layers stay in the style sheet that declared them.
struct TextShadowProps {
    int16_t x = 0;
    int16_t y = 0;
    uint32_t color = 0;
    const css::ShadowLayer* more = nullptr; // layers after the first, in CSS px
    uint8_t moreCount = 0;
    uint8_t set = 0; // 0: no shadow
};

// Every field starts 0 except the transform scale (1) and the level value (2).
struct PaintProps {
    // State bits handed down from ancestors. Only the base paint's style match reads them: a widget's own
    // drawing must not, so that a caching parent may replay a childless child's commands across changes of
    // bits its style ignores.
    uint32_t stateBits = 0;
    uint32_t extraStyleBits = 0;
    uint32_t textColor = 0;
    int32_t textAlign = 0;
    TextDecoration textDecoration{};
    uint32_t fillColor = 0;
    uint8_t backgroundFilled = 0;
    float transformScale = 1.0f;
    uint8_t paintEverything = 0; // children are painted without clip culling
    uint8_t noRetainedLists = 0;
    uint8_t refreshRetainedLists = 0;
    uint8_t frameFlag = 0; // set by the frame step while the UI context's draw-list cache is off
    uint8_t level = 2;     // 2 below 144 DPI, else 1
    uint32_t iconColor = 0;
    uint8_t iconColorSet = 0;
    TextShadowProps textShadow{};

    // A key of these properties, the widget's rectangle and one extra byte, compared only for equality
    // with the key stored beside a retained draw list; never stored outside the process.
    uint32_t cacheKey(const jx::RectT<int32_t>& rect, uint8_t extra) const noexcept;
    // The same key in two steps, for keying many rectangles under the same properties: the part of every
    // property but the handed-down state bits, then the key from it with `seenStateBits` standing for them.
    uint32_t cacheKeyBase(uint8_t extra) const noexcept;
    static uint32_t cacheKeyFrom(uint32_t base, uint32_t seenStateBits,
                                 const jx::RectT<int32_t>& rect) noexcept;
};

} // namespace qz
