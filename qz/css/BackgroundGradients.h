// Background gradients: stop preparation (pre-blended, transparent stops expanded, filtered) and the
// linear, radial and conic painters. Application thread only: the stop scratch and the conic index list
// are process-wide.
#pragma once

#include "qz/css/BoxGeometry.h"
#include "qz/css/StyleStore.h"

#include <cstdint>

namespace qz {
class DrawList;
}

namespace qz::css {

struct ComputedStyle;

inline constexpr uint32_t kMaxGradientStops = 255;

// The colour at `position` percent; `hint` (in-out) is the segment a search starts from.
uint32_t gradientColorAt(const GradientStop* stops, uint32_t count, float position, uint32_t& hint);

// Gives transparent stops the colour of their neighbours so that fading to transparent does not pass
// through dark: true with the new list in `out` (room for kMaxGradientStops), false when nothing changes
// or the list would grow beyond kMaxGradientStops.
bool expandTransparentStops(const GradientStop* stops, uint32_t count, GradientStop* out, uint32_t& outCount);

// The conic gradient of the style's stops around its centre in the origin box, clipped to the clip box.
void paintConicGradient(DrawList& list, const ComputedStyle& style, const GradientStop* stops, uint32_t count,
                        const BoxF& origin, const BoxF& clip, const float clipRadii[4]);

} // namespace qz::css
