// qz::BoxLayoutParams: the parameter record a box layout builds before every measure or pass, and the
// weight rule that turns a child's drag-resize weight into its main-axis sizes. Header-only: the layout
// animation in the core reads both.
#pragma once

#include "qz/core/DpiScaling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qz {

// How a box layout shares its main axis among its children.
enum class LayoutDistribution : uint32_t { Preferred = 0, Available, Gravity, Equal, EqualAvailable };

struct BoxLayoutParams {
    int32_t axis = 0;           // 0 x, 1 y
    int32_t crossAxisSize = 0;  // 0 gravity, 1 preferred, 2 available
    int32_t crossAlignment = 0; // 0 center, 1 start, 2 end, 3 gravity
    LayoutDistribution distribution = LayoutDistribution::Gravity;
    int32_t mainAlignment = 0; // 0 start, 1 center, 2 parent-center, 3 end
    int32_t dragResize = 0;    // 0 off, 1 adaptive weights, 2 fixed sizes
    // The available size children are asked with, each 0..30000 (30000 unrestricted).
    int32_t constraintWidth = kUnrestrictedSize;
    int32_t constraintHeight = kUnrestrictedSize;
    int32_t spacing = 0;
    int32_t available = 0; // the main-axis length to fill, not clamped
    bool squeeze = false;  // children may shrink below their minimums
};

// A child's minimum, preferred and maximum size along the main axis.
struct MainAxisTriple {
    int32_t minimum = 0;
    int32_t preferred = 0;
    int32_t maximum = 0;
};

// Whether the distribution lets a child grow into spare room: always for available and equal-available,
// for gravity only when the child stretches along the main axis.
inline bool isFlexibleChild(LayoutDistribution mode, bool stretchesAlongMain) noexcept {
    return mode == LayoutDistribution::Available || mode == LayoutDistribution::EqualAvailable ||
           (mode == LayoutDistribution::Gravity && stretchesAlongMain);
}

// The weight as the mode reads it: a weight that is not a finite number acts as the mode's default
// (1.0 adaptive, 0 fixed), so no later rounding sees a NaN or an infinity.
inline double effectiveWeight(int32_t dragResize, double weight) noexcept {
    if (std::isfinite(weight)) return weight;
    return dragResize == 1 ? 1.0 : 0.0;
}

// Applies a child's weight to its main-axis triple. Fixed (2): a positive weight is the size in pixels,
// the minimum winning below it and the maximum above it. Adaptive (1), for a child that does not stretch:
// the preferred size is scaled by the weight, and a weight other than 1 pins the minimum to it. Products
// are held to 0..30000 before rounding.
inline MainAxisTriple applyWeight(MainAxisTriple t, int32_t dragResize, double weight,
                                  bool flexible) noexcept {
    const double w = effectiveWeight(dragResize, weight);
    if (dragResize == 2) {
        const int32_t n = int32_t(std::round(std::clamp(w, 0.0, double(kUnrestrictedSize))));
        if (n <= 0) return t;
        const int32_t s = t.maximum >= n ? std::max(n, t.minimum) : t.maximum;
        return {s, s, s};
    }
    if (dragResize != 1 || flexible) return t;
    const double scaled = std::clamp(double(t.preferred) * w, 0.0, double(kUnrestrictedSize));
    const int32_t v = std::max(std::min(int32_t(std::round(scaled)), t.maximum), t.minimum);
    t.preferred = v;
    if (w != 1.0) t.minimum = v;
    return t;
}

// A child's main-axis sizes from its size constraints, its gravity bits along the axis (1 start, 2 end)
// and its weight, for the layout animation.
struct MainAxisSizes {
    double minimum = 0.0;
    double preferred = 0.0;
    double maximum = 0.0;
};

inline MainAxisSizes measureBoxChild(const PreferredSize& c, const BoxLayoutParams& params,
                                     uint32_t gravityBits, double weight) {
    const MainAxisTriple own = params.axis == 0 ? MainAxisTriple{c.minWidth, c.prefWidth, c.maxWidth}
                                                : MainAxisTriple{c.minHeight, c.prefHeight, c.maxHeight};
    const MainAxisTriple t =
        applyWeight(own, params.dragResize, weight, isFlexibleChild(params.distribution, gravityBits == 3));
    return {double(t.minimum), double(t.preferred), double(t.maximum)};
}

} // namespace qz
