// The paint-cache key of the paint properties.
#include "qz/core/PaintProps.h"

#include <cmath>

namespace qz {

namespace {

// A float scaled to an integer, truncated; 0 outside ±2,000,000,000 (and for NaN).
uint32_t fixedPoint(float value, float factor) {
    // The product is formed in double, so a huge float does not overflow before the range test; a
    // scale of 1.5 with factor 4096 gives 6144.
    const double scaled = double(value) * factor;
    if (!(scaled > -2.0e9 && scaled < 2.0e9)) return 0;
    // The step through int32_t keeps negatives defined: -1.5 by 256 is -384, which wraps to
    // 4294966912.
    return static_cast<uint32_t>(static_cast<int32_t>(scaled));
}

} // namespace

uint32_t PaintProps::cacheKey(const jx::RectT<int32_t>& rect, uint8_t extra) const noexcept {
    return cacheKeyFrom(cacheKeyBase(extra), stateBits, rect);
}

// Each field has its own odd multiplier, so equal values in different fields do not cancel.
uint32_t PaintProps::cacheKeyBase(uint8_t extra) const noexcept {
    // The shifts give each value its own bits only while the flags are 0 or 1 and the level is at
    // most 3: a level of 4 would spill into the bit of iconColorSet.
    const uint32_t packed = uint32_t(backgroundFilled) | uint32_t(paintEverything) << 8 |
                            uint32_t(noRetainedLists) << 9 | uint32_t(refreshRetainedLists) << 10 |
                            uint32_t(frameFlag) << 11 | uint32_t(level) << 12 | uint32_t(iconColorSet) << 14 |
                            uint32_t(textShadow.set) << 15 | uint32_t(textDecoration.lines & 0x7F) << 16 |
                            uint32_t(extra) << 24;
    // Without the uint16_t casts a negative offset would sign-extend over its neighbour; x = -1, y
    // = 2 packs to 0x0002FFFF.
    const uint32_t shadowOffset = uint32_t(uint16_t(textShadow.x)) | uint32_t(uint16_t(textShadow.y)) << 16;
    // Further layers enter by address and count, not content, so equal lists at two addresses give
    // different keys.
    const uint64_t moreShadows = reinterpret_cast<uintptr_t>(textShadow.more) ^ textShadow.moreCount;
    return (extraStyleBits * 0x85EBCA77u) ^ (textColor * 0xC2B2AE3Du) ^
           (static_cast<uint32_t>(textAlign) * 0x27D4EB2Fu) ^ (textDecoration.color * 0x165667B1u) ^
           (fillColor * 0xD3A2646Du) ^ (packed * 0xFD7046C5u) ^
           (fixedPoint(transformScale, 4096.0f) * 0xB55A4F09u) ^
           (fixedPoint(textDecoration.thickness, 256.0f) * 0x8EBC6AF1u) ^ (iconColor * 0x61C88647u) ^
           (textShadow.color * 0x2C1B3C6Du) ^ (shadowOffset * 0x297A2D39u) ^
           (static_cast<uint32_t>(moreShadows ^ (moreShadows >> 32)) * 0xA0761D65u);
}

uint32_t PaintProps::cacheKeyFrom(uint32_t base, uint32_t seenStateBits,
                                  const jx::RectT<int32_t>& rect) noexcept {
    // An odd multiplier is reversible modulo 2^32, so a change in just one of these inputs always
    // changes the key, while changes in several can still collide.
    return base ^ (seenStateBits * 0x9E3779B1u) ^ (static_cast<uint32_t>(rect.x) * 0x2545F491u) ^
           (static_cast<uint32_t>(rect.y) * 0x9C6E6E85u) ^ (static_cast<uint32_t>(rect.w) * 0x7FEB352Du) ^
           (static_cast<uint32_t>(rect.h) * 0x846CA68Bu);
}

} // namespace qz
