// qz::computeScrollIntoViewDelta: the scroll change that brings a descendant widget into a scroller's view,
// with a margin around it, placed by a mode per axis.
#pragma once

#include "jx/Geometry.h"

#include <cstdint>

namespace qz {

class QZWidget;

// Placement of a widget along one axis of a view.
namespace ScrollIntoViewMode {
inline constexpr int32_t None = 0;
inline constexpr int32_t Start = 1;   // shown, its start winning when it does not fit
inline constexpr int32_t End = 2;     // shown, its end winning when it does not fit
inline constexpr int32_t Nearest = 3; // the smaller of the two; nothing when it covers the view
inline constexpr int32_t Centre = 4;
} // namespace ScrollIntoViewMode

// The change along one axis for a widget at [start, start + size) and a view at [viewStart, viewStart +
// viewSize): the widget grows by the margin on both sides, never by more than the view's free space.
int64_t scrollIntoViewAxisDelta(int64_t start, int64_t size, int64_t viewStart, int64_t viewSize,
                                int64_t margin, int32_t mode);

// Both widgets' rectangles are taken in root coordinates, the view being the scroller's scroll owner's; the
// margin is 15 pixels at 96 DPI, scaled by the scroller's DPI ratio.
jx::Vec2T<int32_t> computeScrollIntoViewDelta(QZWidget* scroller, QZWidget* widget, int32_t modeX,
                                              int32_t modeY);

} // namespace qz
