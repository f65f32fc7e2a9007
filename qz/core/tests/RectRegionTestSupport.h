// Random rectangles for the region tests: fresh ones (some empty), repeats of earlier ones, ones grown
// or shrunk around earlier ones, and ones touching an earlier one along a whole edge.
#pragma once

#include "qz/core/RectRegion.h"

#include <random>
#include <vector>

namespace qz {

// Positions in 0..span-1, extents up to `size` (fresh ones from -2, so some are empty).
inline RectRegion::Rect randomRect(std::mt19937& rng, int32_t span, int32_t size,
                                   const std::vector<RectRegion::Rect>& before) {
    using Rect = RectRegion::Rect;
    const uint32_t kind = rng() % 10;
    if (!before.empty() && kind < 2) return before[rng() % before.size()];
    if (!before.empty() && kind < 4) {
        const Rect b = before[rng() % before.size()];
        const int32_t grow = static_cast<int32_t>(rng() % 7) - 3;
        return {b.x - grow, b.y - grow, b.w + 2 * grow, b.h + 2 * grow};
    }
    if (!before.empty() && kind < 6) {
        const Rect b = before[rng() % before.size()];
        const int32_t extent = 1 + static_cast<int32_t>(rng() % size);
        switch (rng() % 4) {
        case 0:
            return {b.x + b.w, b.y, extent, b.h};
        case 1:
            return {b.x, b.y + b.h, b.w, extent};
        case 2:
            return {b.x - extent, b.y, extent, b.h};
        default:
            return {b.x, b.y - extent, b.w, extent};
        }
    }
    return {static_cast<int32_t>(rng() % span), static_cast<int32_t>(rng() % span),
            static_cast<int32_t>(rng() % (size + 3)) - 2, static_cast<int32_t>(rng() % (size + 3)) - 2};
}

} // namespace qz
