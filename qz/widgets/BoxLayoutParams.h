// qz::BoxLayoutParams: the parameter record of a box layout's pass, and the box layout's measuring of one
// child along its main axis. This holds what the layout animation relies on; the box layout completes it.
#pragma once

#include "qz/core/DpiScaling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qz {

// How a box layout shares its main axis among its children.
enum class LayoutDistribution : int32_t { Preferred = 0, Available = 1, Gravity = 2, Equal = 3, EqualAvailable = 4 };

struct BoxLayoutParams {
    int32_t axis = 0; // 0 horizontal, 1 vertical
    int32_t crossAxisSize = 0;
    int32_t crossAlignment = 0;
    LayoutDistribution distribution = LayoutDistribution::Preferred;
    int32_t mainAlignment = 0;
    int32_t dragResize = 0; // 0 off; 1 and 2 size children by their weights
    int32_t constraintWidth = kUnrestrictedSize;
    int32_t constraintHeight = kUnrestrictedSize;
    double spacing = 0.0;
    double minimumCell = 0.0;
    double available = 0.0; // the main-axis size to fill
};

// A child's minimum, preferred and maximum size along the main axis.
struct MainAxisSizes {
    double minimum = 0.0;
    double preferred = 0.0;
    double maximum = 0.0;
};

// The child's main-axis sizes from its size constraints, its gravity bits along the axis (1 start, 2 end)
// and its weight: with drag-resize 1 (outside the modes that stretch, and children stretched by gravity in
// mode 2) the weight scales the preferred size; with drag-resize 2 a positive weight is the size.
inline MainAxisSizes measureBoxChild(const PreferredSize& c, const BoxLayoutParams& params, uint32_t gravityBits,
                                     double weight) {
    MainAxisSizes s = params.axis == 0 ? MainAxisSizes{double(c.minWidth), double(c.prefWidth), double(c.maxWidth)}
                                       : MainAxisSizes{double(c.minHeight), double(c.prefHeight), double(c.maxHeight)};
    const LayoutDistribution mode = params.distribution;
    const bool stretched = mode == LayoutDistribution::Available || mode == LayoutDistribution::EqualAvailable ||
                           (mode == LayoutDistribution::Gravity && gravityBits == 3);
    if (params.dragResize == 1 && !stretched) {
        s.preferred = std::clamp(std::round(s.preferred * weight), s.minimum, std::max(s.minimum, s.maximum));
        if (weight != 1.0) s.minimum = s.preferred;
    } else if (params.dragResize == 2 && weight > 0.0) {
        const double size = std::clamp(std::round(weight), s.minimum, std::max(s.minimum, s.maximum));
        s = {size, size, size};
    }
    return s;
}

} // namespace qz
