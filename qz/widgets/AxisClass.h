// The CSS classes "axis-x" and "axis-y" that horizontal and vertical controls carry.
#pragma once

#include "jx/Hash.h"
#include "qz/core/QZWidget.h"

#include <cstdint>

namespace qz {

inline QZID axisClassId(int32_t axis) {
    return jx::hashId(axis == 0 ? "axis-x" : "axis-y");
}

// Takes the other axis's class off the widget and gives it this axis's.
inline void applyAxisClass(QZWidget& w, int32_t axis) {
    w.removeClass(axisClassId(1 - axis));
    w.addCssClass(axisClassId(axis));
}

} // namespace qz
