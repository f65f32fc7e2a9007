// qz::ListColumn: one column shared by every row and the header of a list box, with the limits its cells
// fed in, its user weight and the x and width the last arrangement gave it.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/properties/EnumCatalogue.h"

#include <cstdint>

namespace qz {

namespace ColumnFlags {
inline constexpr uint32_t Expand = 0x1;
inline constexpr uint32_t Hidden = 0x2;
inline constexpr uint32_t NoTextSelect = 0x4;
} // namespace ColumnFlags

// The widest a column may grow, and the limit of every column's max.
inline constexpr int32_t kColumnMaxWidth = 10000;

struct ListColumn {
    int32_t x = 0; // left edge in the content widget's padding-rectangle coordinates
    int32_t width = 0;
    bool visible = true; // not hidden, as of the last arrangement
    int32_t min = 0;     // limits gathered from the cells; only ever raised
    int32_t preferred = 0;
    int32_t max = kColumnMaxWidth;
    uint32_t gravity = 0; // OR of the cells' 4-bit gravity
    double weight = 0.0;  // adaptive sizing: relative weight; fixed sizing: width chosen by the user; 0 none
    jx::ImmutableString name;
    uint32_t flags = 0; // ColumnFlags
};

// What a column sizing allows a boundary drag to change: 0 nothing, 1 adaptive weights, 2 fixed widths
// (the values of the box layout's gap-drag modes).
namespace ColumnSizingClass {
inline constexpr int32_t Off = 0;
inline constexpr int32_t Adaptive = 1;
inline constexpr int32_t Fixed = 2;
} // namespace ColumnSizingClass

inline int32_t columnSizingClass(ColumnSizing sizing) noexcept {
    switch (sizing) {
    case ColumnSizing::HeaderAdaptive:
    case ColumnSizing::FullAdaptive:
        return ColumnSizingClass::Adaptive;
    case ColumnSizing::HeaderFixed:
    case ColumnSizing::FullFixed:
        return ColumnSizingClass::Fixed;
    default:
        return ColumnSizingClass::Off;
    }
}

// The header modes let boundaries be dragged only inside the header.
inline bool columnSizingInHeaderOnly(ColumnSizing sizing) noexcept {
    return sizing == ColumnSizing::HeaderAdaptive || sizing == ColumnSizing::HeaderFixed;
}

} // namespace qz
