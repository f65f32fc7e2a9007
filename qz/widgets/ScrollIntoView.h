// qz::computeScrollIntoViewDelta: the scroll delta that brings a descendant widget into a scrolling
// container's view. This holds the placement rule the scroll helpers rely on; the scroll containers
// complete it with their own view geometry.
#pragma once

#include "jx/Geometry.h"
#include "qz/core/QZWidget.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qz {

// Placement of a widget along one axis of a view.
namespace ScrollIntoViewMode {
inline constexpr int32_t None = 0;
inline constexpr int32_t Start = 1;
inline constexpr int32_t End = 2;
inline constexpr int32_t Nearest = 3;
inline constexpr int32_t Centre = 4;
} // namespace ScrollIntoViewMode

namespace scroll_into_view_detail {

// The delta along one axis that places [start, start + size) in the view [viewStart, viewStart + viewSize),
// keeping a margin that never exceeds the free space.
inline int64_t axisDelta(int64_t start, int64_t size, int64_t viewStart, int64_t viewSize, int64_t margin,
                         int32_t mode) {
    const int64_t room = std::max<int64_t>((viewSize - size) / 2, 0);
    margin = std::min(margin, room);
    start -= margin;
    size += 2 * margin;
    const int64_t end = start + size, viewEnd = viewStart + viewSize;
    switch (mode) {
    case ScrollIntoViewMode::Start:
        return start - viewStart;
    case ScrollIntoViewMode::End:
        return end - viewEnd;
    case ScrollIntoViewMode::Nearest:
        if (start < viewStart) return start - viewStart;
        if (end > viewEnd) return std::min(end - viewEnd, start - viewStart);
        return 0;
    case ScrollIntoViewMode::Centre:
        return (start + size / 2) - (viewStart + viewSize / 2);
    default:
        return 0;
    }
}

} // namespace scroll_into_view_detail

// Added to the container's scroll position, the delta brings the widget's root rectangle, grown by a margin
// of 15 pixels at 96 DPI, into the container's padding area. Modes per axis (ScrollIntoViewMode).
inline jx::Vec2T<int32_t> computeScrollIntoViewDelta(QZWidget* container, QZWidget* widget, int32_t xMode,
                                                     int32_t yMode) {
    if (!container || !widget) return {0, 0};
    const jx::RectT<int32_t> r = widget->getRootRect();
    const jx::RectT<int32_t> view = container->getPaddingRectInRoot();
    const int64_t margin = std::lround(15.0 * container->getScaleFactor());
    using scroll_into_view_detail::axisDelta;
    const int64_t dx = axisDelta(r.x, r.w, view.x, view.w, margin, xMode);
    const int64_t dy = axisDelta(r.y, r.h, view.y, view.h, margin, yMode);
    auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {clamp32(dx), clamp32(dy)};
}

} // namespace qz
