#include "qz/widgets/windowsets/WindowSetApplier.h"

#include <algorithm>

namespace qz {

WindowSetAnimationSettings& WindowSetAnimationSettings::current() {
    static WindowSetAnimationSettings settings;
    return settings;
}

jx::RectT<int32_t> WindowSetFitting::workArea(const jx::RectT<int32_t>& padding, DpiRatio ratio) {
    const int64_t inset = ratio.scale(10);
    const int64_t least = ratio.scale(40);
    int64_t x = int64_t(padding.x) + inset, y = int64_t(padding.y) + inset;
    int64_t w = int64_t(padding.w) - 2 * inset, h = int64_t(padding.h) - 2 * inset;
    if (w < least) {
        x -= (least - w) / 2;
        w = least;
    }
    if (h < least) {
        y -= (least - h) / 2;
        h = least;
    }
    auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {clamp32(x), clamp32(y), clamp32(w), clamp32(h)};
}

jx::RectT<int32_t> WindowSetFitting::fitWindowRect(const jx::RectT<int32_t>& saved, const jx::RectT<int32_t>& windowRect,
                                                   const jx::RectT<int32_t>& area, DpiRatio ratio) {
    const jx::RectT<int32_t>& from = saved.w > 0 && saved.h > 0 ? saved : windowRect;
    const int64_t least = ratio.scale(30);
    int64_t x = from.x, y = from.y;
    const int64_t w = std::max<int64_t>(from.w, least), h = std::max<int64_t>(from.h, least);
    const int64_t left = area.x, top = area.y;
    const int64_t right = left + std::max<int64_t>(area.w, 0), bottom = top + std::max<int64_t>(area.h, 0);
    x = std::max(x, left);
    y = std::max(y, top);
    if (x + w > right) x = right - w;
    if (y + h > bottom) y = bottom - h;
    // The part inside the area; an empty rect at the clamped position when nothing is.
    const int64_t x0 = std::clamp(x, left, right), y0 = std::clamp(y, top, bottom);
    const int64_t x1 = std::clamp(x + w, left, right), y1 = std::clamp(y + h, top, bottom);
    return {int32_t(x0), int32_t(y0), int32_t(std::max<int64_t>(x1 - x0, 0)), int32_t(std::max<int64_t>(y1 - y0, 0))};
}

} // namespace qz
