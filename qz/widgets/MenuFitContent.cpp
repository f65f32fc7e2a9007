// The width an open menu grows to.
#include "qz/widgets/MenuFitContent.h"

#include <algorithm>

namespace qz {

// Works out menu widths by plain arithmetic in device pixels, with minWidth converting the result
// to 96-DPI units for the list.
int32_t MenuFitContent::resolveMaxWidth(int32_t requested, int32_t defaultAt96, DpiRatio ratio) noexcept {
    if (requested >= 0) return requested;
    return std::max(0, ratio.scale(defaultAt96));
}

int32_t MenuFitContent::grow(int32_t widestSeen, int32_t preferred, int32_t maxWidth, int32_t windowWidth,
                             int32_t listInnerWidth) noexcept {
    if (preferred <= widestSeen) return widestSeen;
    if (maxWidth <= 0) return preferred;
    const int32_t padding = std::max(0, windowWidth - listInnerWidth);
    // With preferred 500, maximum 400, window 320 and list 300, the padding is 20 and the list may
    // take 380.
    return std::min(preferred, std::max(0, maxWidth - padding));
}

int32_t MenuFitContent::minWidth(int32_t widestSeen, int32_t currentMinWidth, DpiRatio ratio) noexcept {
    const int32_t logical = ratio.unscale(widestSeen);
    return logical > currentMinWidth ? logical : currentMinWidth;
}

} // namespace qz
