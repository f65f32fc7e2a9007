// qz::PaintProps: the paint state handed down the widget tree by value while a viewport paints.
#pragma once

#include "jx/Geometry.h"

#include <cstdint>

namespace qz {

struct TextDecoration {
    uint8_t lines = 0; // underline, overline, line-through bits
    uint32_t color = 0;
    float thickness = 0.0f;
};

// Every field starts 0 except the transform scale (1) and the level value (2).
struct PaintProps {
    uint32_t stateBits = 0;  // state bits handed down from ancestors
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
    uint8_t frameFlag = 0; // set by the frame step when the defaults' first byte is 0
    uint8_t level = 2;     // 2 below 144 DPI, else 1

    // A key of these properties, the widget's rectangle and one extra byte, compared only for equality
    // with the key stored beside a retained draw list; never stored outside the process.
    uint32_t cacheKey(const jx::RectT<int32_t>& rect, uint8_t extra) const noexcept;
};

} // namespace qz
